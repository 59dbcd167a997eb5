#pragma once
// TerrainDefinition: the read-only record of one terrain type, built from a
// terrain definition record (chunk 110) while a level's definitions load and
// kept in the world's Terrain table at the index of its id. The map reads it
// through the world's terrain queries.
//
// Build fills it from the definition's callback record (its values
// addressed by the stored offsets of game/world/DefinitionRecords.h): the
// simulation values, the record's checksum, the sound banks (through the
// global sound system) and, when an engine is given, the engine resources.
// Handles and the resource references are presentation: they are neither
// saved nor checksummed, and no simulation code reads them.
#include <cstddef>
#include <cstdint>

#include "game/world/ResourceReference.h"
#include "sound/SoundSystem.h"

class CEngineInterface;

// Terrain flags (Flags).
inline constexpr uint32_t kTerrainSolid = 0x1;
inline constexpr uint32_t kTerrainIndestructible = 0x2;
inline constexpr uint32_t kTerrainOwnable = 0x4;
inline constexpr uint32_t kTerrainDiggable = 0x8;
inline constexpr uint32_t kTerrainRoomFloor = 0x10;
inline constexpr uint32_t kTerrainClaimable = 0x20;
inline constexpr uint32_t kTerrainLitFromNeighbours = 0x40;
inline constexpr uint32_t kTerrainWater = 0x80;
inline constexpr uint32_t kTerrainLava = 0x100;
inline constexpr uint32_t kTerrainRevealedAtStart = 0x200;
inline constexpr uint32_t kTerrainSideResources = 0x800;     // with 0x2000: resources 2 and 4 are loaded
inline constexpr uint32_t kTerrainNumberedVariants = 0x1000;  // eight "%s%d" variants; also same-terrain joining
inline constexpr uint32_t kTerrainSkipResources = 0x2000;     // the usual resources are not loaded
inline constexpr uint32_t kTerrainHiddenFromOthers = 0x4000;
inline constexpr uint32_t kTerrainTakesWallItems = 0x10000;
inline constexpr uint32_t kTerrainDamageStages = 0x20000;
inline constexpr uint32_t kTerrainVisibleWhenSeen = 0x1000000;
inline constexpr uint32_t kTerrainOwnTop = 0x10000000;

// Extra flags (ExtraFlags).
inline constexpr uint8_t kTerrainExtraClaimableNeutralFloor = 0x1;
// Resources 2 and 3 were named and an engine was given: depends on the
// engine, so simulation code never reads it.
inline constexpr uint8_t kTerrainExtraHasSideResources = 0x2;

// A terrain's light: offset from the tile corner and radius in world units,
// light flags (bit 0: the terrain has a light; bits 11, 12, 13 add 256 to the
// red, green, blue components) and the colour.
struct TerrainLight {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    int32_t Radius = 0;
    uint32_t Flags = 0;
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    uint8_t Spare = 0;  // the stored block's 24th byte, copied with it
};

struct TerrainDefinition {
    static constexpr int32_t kVariantCount = 8;
    // Wide characters GetNameText writes at most, terminator included.
    static constexpr size_t kNameTextLength = 128;

    ResourceReference Resources[4];
    TerrainLight Light;
    uint32_t Checksum = 0;                  // byte sum of the 736-byte callback record
    ResourceReference Variants[kVariantCount];
    ResourceReference Solid;                // the "SOLID" form of a water or lava terrain
    uint32_t Flags = 0;                     // kTerrain* bits
    int16_t Value392 = 0;                   // low 16 bits of the stored 32-bit value at 392
    int16_t Value406 = 0;
    int16_t Value408 = 0;
    int16_t SpecialValue = 0;               // the value a valuable wall holds; 0 for other terrains
    int16_t ManaGainPerTile = 0;
    int16_t MaxManaGainPerTile = 0;
    int16_t Value416 = 0;
    uint16_t NameTextId = 0;                // row of the language text table
    int16_t Value424 = 0;
    int16_t Value426 = 0;
    int16_t Value428 = 0;
    SoundBankHandle SoundBank = 0;          // also the terrain's ambience value
    SoundBankHandle AlternativeAmbience = 0;
    SoundBankHandle FirstPersonAmbience = 0;
    uint8_t Bytes[8] = {};                  // stored 462, 463-465, 466, 467-469
    uint16_t Value404 = 0;
    uint16_t InitialHealth = 0;             // given to a tile that takes this terrain
    uint16_t FullHealth = 0;
    uint16_t FirstColour[3] = {};           // 0..510
    uint32_t Value548 = 0;
    uint16_t SecondColour[3] = {};          // 0..510
    uint32_t Value396 = 0;
    uint8_t DamageStages = 0;
    uint8_t Id = 0;                         // the terrain's own id; 0 for an empty slot of the table
    uint8_t TerrainAtFullHealth = 0;
    uint8_t TerrainAtZeroHealth = 0;        // also the neutral version of an owned wall
    uint16_t EffectAtFullHealth = 0;        // 0 = none
    uint16_t EffectAtZeroHealth = 0;
    uint8_t ExtraFlags = 0;                 // kTerrainExtra* bits

    // Fills the record from a terrain definition's callback record
    // (kTerrainCallbackSize bytes); engine may be null, and then no engine
    // resource is loaded.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);

    // The language text of NameTextId as wide text, at most
    // min(capacity, kNameTextLength) characters with the terminator; empty
    // when the text is missing. Returns buffer.
    char16_t* GetNameText(char16_t* buffer, size_t capacity) const;
};
