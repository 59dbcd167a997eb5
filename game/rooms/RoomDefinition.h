#pragma once
// RoomDefinition: the in-game record of one room type, filled from the
// level's room definition record (RoomRecordLayout.h) by ApplyRecord.
#include <cstddef>
#include <cstdint>

#include "game/world/ResourceReference.h"

class CWorld;
class CEngineInterface;
class QvStringTable;

// Wide characters of the room and room type texts, terminator included.
inline constexpr size_t kRoomTextLength = 512;

inline constexpr int32_t kRoomTilePieceCount = 32;
// Graphics of the five further pieces (each with its start and end
// animations in the reference's user words).
inline constexpr int32_t kRoomFurtherGraphicCount = 5;

// Bits of the 16-bit flag word.
inline constexpr uint32_t kRoomFlagOnWater = 0x1;       // built across terrain flag 0x80
inline constexpr uint32_t kRoomFlagOnLava = 0x2;        // built across terrain flag 0x100
inline constexpr uint32_t kRoomFlagOnOwnFloor = 0x4;
inline constexpr uint32_t kRoomFlagWholeLayout = 0x8;   // layout kinds 1, 5, 7, 9, 12, 13
inline constexpr uint32_t kRoomFlagFloorFurniture = 0x20;
inline constexpr uint32_t kRoomFlagPillars = 0x80;      // pillars; built by players; refreshed by area updates
inline constexpr uint32_t kRoomFlagWallFurniture = 0x100;
inline constexpr uint32_t kRoomFlagRedBoost = 0x200;    // +255 to the tile light's red
inline constexpr uint32_t kRoomFlagGreenBoost = 0x400;
inline constexpr uint32_t kRoomFlagBlueBoost = 0x800;
inline constexpr uint32_t kRoomFlagBorderSpark = 0x1000;

struct RoomDefinition {
    uint8_t TypeId = 0;               // sort key of the Room table
    uint8_t OrderKey = 0;             // place in the interface's panel (first of the three 8-bit values)
    uint8_t FloorTerrainId = 0;       // the terrain the room places (FindRoomTypeIdByKey)
    uint32_t Flags = 0;               // the 16-bit flag word (kRoomFlag* bits)
    uint8_t FlagByte = 0;             // the flag word's low byte (bit 7: built by players, set up at level load)
    uint8_t SecondFlagByte = 0;       // its high byte (bit 0: reacts to changes beside it)
    uint8_t TileKind = 0;             // tile layout kind 1..13
    uint16_t AlternateWallItems = 0;  // nonzero: wall items alternate by the room's phases
    uint32_t DefinitionChecksum = 0;  // byte sum of the callback record
    uint8_t FurtherByte = 0;
    uint16_t CostPerTile = 0;         // gold per tile built
    int32_t HealthRegeneration = 0;   // health a room gains per turn below full health
    uint8_t ExtraBytes[2] = {};
    // The six work objects (the first four serve the floor, the fourth to
    // sixth the walls), then two more object types.
    uint8_t WorkObjectTypes[6] = {};
    uint8_t ExtraObjectTypes[2] = {};
    uint16_t EffectIds[8] = {};       // room type effects 1 to 5, then three more
    // The tile light: colour (0..510 each), height (world units),
    // intensity and radius (world units).
    uint16_t LightColour[3] = {};
    uint16_t LightHeight = 0;
    uint8_t LightIntensity = 0;
    uint32_t LightRadius = 0;
    uint16_t TextValues[4] = {};      // the third is the name text id
    uint8_t KindByte = 0;             // the second of the three 8-bit values
    uint8_t LastByte = 0;             // the third
    // Not 0 when the room's tiles carry lights of their own.
    int32_t LightValue = 0;
    uint32_t SoundBank = 0;           // the floor terrain's
    // 1 when the level named a floor terrain the world lacks: the type is
    // never built.
    int32_t TerrainRefused = 0;

    // Graphics (presentation: engine handles).
    ResourceReference MainGraphic;
    ResourceReference FurtherGraphics[kRoomFurtherGraphicCount];
    ResourceReference TilePieces[kRoomTilePieceCount];
    ResourceReference DestroyedPieces[kRoomTilePieceCount];
    ResourceReference WaterPiece;
    ResourceReference WaterSurface;
    ResourceReference BaseGraphic;

    uint16_t GetNameTextId() const { return TextValues[2]; }
    // The type's name text (kRoomTextLength wide characters) with its kind
    // word in variable 21; the second form formats from the given table.
    char16_t* GetNameText(char16_t* buffer) const;
    char16_t* GetNameText(char16_t* buffer, const QvStringTable* table) const;
    // CostPerTile x level variable 104 (a percentage) / 100.
    int32_t GetSellValue() const;
    // May rooms of this type be built at all.
    bool IsBuildable() const { return TerrainRefused == 0; }

    // Fills the definition from a callback record (kRoomCallbackSize bytes:
    // the present flags, then the stored record). 1 when done; 0 when the
    // floor terrain is unknown (after the id and the checksum were taken)
    // or the base graphic's name is empty (after everything else).
    int32_t ApplyRecord(const uint8_t* callbackRecord, CWorld* world, CEngineInterface* engine);
    void Build(const uint8_t* callbackRecord, CWorld* world, CEngineInterface* engine)
    {
        ApplyRecord(callbackRecord, world, engine);
    }
};
