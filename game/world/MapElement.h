#pragma once
// MapElement: one tile of the map grid, and the terrain type table.
//
// A tile holds the head of its list of things, its room and block distance,
// the link to the next tile of its room, its health for digging, claiming
// and reinforcing, its owner with four flag bits, its terrain type, a flag
// byte and its neighbour mask: 16 bytes in memory, 10 of them saved.
//
// Element operations act on one element of the open map's array; the few
// that need the tile's column and row derive them from the element's place
// in that array (index = column + row x width), so they are only valid on
// elements of the open map (CMap publishes its array, see Map.h).
//
// The reveal flag (owner-word bit 13) and the seen flag (flag-byte bit 6)
// say what the local player knows: they differ between the machines of a
// multiplayer game and stay out of the checksum. Everything else is part of
// the deterministic simulation.
#include <cstddef>
#include <cstdint>

#include "game/world/TerrainDefinition.h"
#include "library/Vector.h"

class ByteReader;
class ByteWriter;
class QvStringTable;
class CObject;
class CPlayer;
class CRoom;
class CThing;
class CWorld;
namespace FileSystem {
class QvFile;
}

// The terrain type table: one record pointer per terrain id, null where the
// level defines no terrain. Built when the map opens.
inline constexpr int32_t kTerrainTypeCount = 256;
extern TerrainDefinition* TerrainTypeTable[kTerrainTypeCount];

// Clears the 256 entries, then stores each terrain the world defines (index
// 0 .. the world's terrain count - 1) under the id the world gives for that
// index. Returns the number of terrains stored.
int32_t BuildTerrainTypeTable(CWorld* world);

// The record of a terrain id; an id the level does not define reads as an
// all-zero record (no flags, no health, no light), so a tile never reaches
// a missing record.
extern const TerrainDefinition* const NoTerrainRecord;
inline const TerrainDefinition& GetTerrainRecord(uint8_t id)
{
    const TerrainDefinition* terrain = TerrainTypeTable[id];
    return terrain ? *terrain : *NoTerrainRecord;
}

// The kinds of terrain the map's rules test.
inline bool IsSolidTerrain(const TerrainDefinition& terrain)
{
    return (terrain.Flags & kTerrainSolid) != 0;
}
inline bool IsWaterTerrain(const TerrainDefinition& terrain)
{
    return (terrain.Flags & kTerrainWater) != 0;
}
inline bool IsLavaTerrain(const TerrainDefinition& terrain)
{
    return (terrain.Flags & kTerrainLava) != 0;
}

// Terrain ids the map's rules name.
inline constexpr uint8_t kTerrainInitial = 1;          // a freshly opened map
inline constexpr uint8_t kTerrainWallOfTremors = 9;    // also the terrain whose completion effect goes four ways
inline constexpr uint8_t kTerrainManaVault17 = 17;     // room floors worth one mana a second
inline constexpr uint8_t kTerrainManaVault26 = 26;
inline constexpr uint8_t kTerrainClaimedSpecial31 = 31;// tiles that carry an object of type 101
inline constexpr uint8_t kTerrainClaimedSpecial32 = 32;// tiles that carry an object of type 108
inline constexpr uint8_t kTerrainSeenUnrevealed = 38;  // drawn for seen but unrevealed tiles

// Room types the tile tests name.
inline constexpr uint8_t kRoomTypeEntrance = 3;
inline constexpr uint8_t kRoomTypeDungeonHeart = 5;

// The owner word.
inline constexpr uint16_t kOwnerTagMask = 0x0FFF;
inline constexpr uint16_t kOwnerLavaUnderRoom = 0x1000;  // set for lava, clear for water
inline constexpr uint16_t kOwnerRevealed = 0x2000;       // per machine
inline constexpr uint16_t kOwnerObstructed = 0x4000;     // set and cleared by rooms
inline constexpr uint16_t kOwnerDoor = 0x8000;           // set and cleared by doors

// The flag byte.
inline constexpr uint8_t kTileDoorFlag = 0x01;
inline constexpr uint8_t kTileRoomCounterMask = 0x1E;    // bits 1-4
inline constexpr uint8_t kTileSettled = 0x20;
// The same bit as the creatures and objects read it: a tile of a level
// objective.
inline constexpr uint8_t kTileObjective = kTileSettled;
inline constexpr uint8_t kTileSeen = 0x40;               // per machine

// A room tile whose eight neighbours all belong to its room.
inline constexpr uint8_t kInteriorMask = 255;

// The bytes of one element's saved form.
inline constexpr int32_t kSavedElementSize = 10;

// The tile's text under the cursor: at most this many wide characters.
inline constexpr size_t kTileInfoTextLength = 512;

struct MapElement {
    uint16_t MapWhoHead = 0;     // tag of the first thing on the tile, 0 = none
    uint16_t RoomWord = 0;       // bits 0-11 room tag; 12-15 block distance (quarter tiles, 0..15)
    uint8_t NextRoomTile[2] = {};// column, row of the room's next tile; (0, 0) ends the chain
    uint16_t Health = 0;         // 0..32000
    uint16_t OwnerWord = 0;      // bits 0-11 owner tag; kOwner* flags above
    uint8_t TerrainType = 0;     // index into TerrainTypeTable
    uint8_t FlagByte = 0;        // kTile* bits
    uint8_t NeighbourMask = 0;   // bit k: neighbour k (order of CMap) differs / is open
    // 1 only while the tile's thing list is known to be in ascending tag
    // order: set when the list is sorted, cleared when a thing joins it out
    // of order (leaving keeps the order). Not saved, not checksummed.
    uint8_t ThingListSorted = 0;
    uint8_t Spare[2] = {};       // unused; a tile takes 16 bytes, a power of two

    static constexpr uint16_t kRevealedBit = kOwnerRevealed;
    static constexpr uint16_t kObstructedBit = kOwnerObstructed;

    // --- Plain fields ---
    uint16_t GetOwnerTag() const { return uint16_t(OwnerWord & kOwnerTagMask); }
    uint16_t GetRoomTag() const { return uint16_t(RoomWord & kOwnerTagMask); }
    uint16_t GetBlockDistance() const { return uint16_t(RoomWord >> 12); }
    bool IsRevealed() const { return (OwnerWord & kOwnerRevealed) != 0; }
    bool IsSeen() const { return (FlagByte & kTileSeen) != 0; }
    bool IsSettled() const { return (FlagByte & kTileSettled) != 0; }
    bool HasDoorFlag() const { return (FlagByte & kTileDoorFlag) != 0; }
    bool IsInterior() const { return NeighbourMask == kInteriorMask; }
    const TerrainDefinition& GetTerrain() const { return GetTerrainRecord(TerrainType); }
    // Flag-byte bits 1-4 = value & 15 (a counter kept by a room on lava).
    // Also a wooden bridge tile's burn stage (SetBurnStage).
    void SetRoomCounter(int32_t value) { FlagByte = uint8_t((FlagByte & ~kTileRoomCounterMask) | ((value & 15) << 1)); }

    // The tile's column and row, from the element's place in the open map.
    int32_t GetColumn() const;
    int32_t GetRow() const;

    // The owning player and the room, or null (a tag that names no live
    // player or room gives null too).
    CPlayer* GetOwner() const;
    CRoom* GetRoom() const;

    // --- Storage and checksum ---
    // The sum of the neighbour mask, terrain type, health, the two
    // next-room-tile bytes, room tag, owner tag, settled flag, room counter,
    // owner-word bits 12, 14 and 15 (each 0 or 1), door flag, block distance
    // and map-who head. The reveal and seen flags are left out.
    uint32_t GetChecksum() const
    {
        return uint32_t(NeighbourMask) + TerrainType + Health + NextRoomTile[0] + NextRoomTile[1] + GetRoomTag() +
               GetOwnerTag() + ((FlagByte >> 5) & 1u) + ((FlagByte >> 1) & 0x0Fu) + ((OwnerWord >> 12) & 1u) +
               ((OwnerWord >> 14) & 1u) + ((OwnerWord >> 15) & 1u) + (FlagByte & 1u) + GetBlockDistance() +
               MapWhoHead;
    }
    // The 10-byte saved form: room word, next-room column and row, health,
    // owner word, terrain type, flag byte.
    void WriteSavedForm(ByteWriter& out) const;
    // Writes the saved form; 1, or 0 when it was not written in full.
    int32_t Save(FileSystem::QvFile* file) const;
    // Reads the saved form and re-applies it (Apply); 0 on a short read,
    // and then nothing is re-applied.
    int32_t Load(FileSystem::QvFile* file);
    // Re-applies a saved form already read into its bytes: the terrain and
    // owner through CMap::ChangeTerrain, the saved room tag and health put
    // back, a room floor rebuilt by its owner, the reveal flag made equal
    // to the saved one. 0 when the saved room tile cannot be rebuilt in
    // its saved room.
    int32_t ApplySavedForm(const uint8_t form[kSavedElementSize]);

    // --- Owner, terrain, health ---
    // Moves the tile to another owner, keeping both players' dungeon area,
    // mana gains and (pet-dungeon games) the level score right.
    void SetOwner(uint16_t playerTag);
    // Sets the terrain type, keeping the owner's ManaGainPerSecond right.
    void SetTerrainType(const TerrainDefinition& terrain);
    // Changes the health by *amount for the acting player; at 0 or at full
    // health the terrain may change. Answers the health after the change
    // (exactly full when a full tile keeps its terrain), even when a terrain
    // change has since given the tile its new terrain's initial health.
    int32_t ChangeHealth(const int32_t* amount, uint16_t actingPlayer);

    // --- Reveal and seen flags (per machine) ---
    void MarkChanged();
    void SetRevealed();
    void Hide();
    void ClearRevealed();
    void SetSeen();
    // After a tile lost its owner's floor: owned walls beside it that no
    // longer touch their owner's floor fall back to the neutral player.
    void ReleaseOrphanedWalls();

    // --- Tile tests ---
    bool IsRoomOfType(uint8_t roomType) const;
    bool IsPlayersRoomOfType(uint8_t roomType, uint16_t player, int32_t allies) const;
    bool IsDestructibleSolid() const;
    bool IsFullOwnedWall() const;
    bool IsOwnedPlainWall() const;
    bool IsNeutralSpecialWall() const;
    bool CanStartReinforcing(uint16_t player) const;
    bool CanContinueReinforcing(uint16_t player) const;
    bool IsWeakenedWall(uint16_t player) const;
    bool IsDamagedNeutralWall() const;   // the workers call it IsNeutralPlainWallBelowFull
    bool IsOwnedAndDamaged(uint16_t player) const;
    bool IsBesideOwnedFloor(uint16_t player) const;
    bool IsNeutralFloorSpecial() const;
    bool IsEnemyFloorSpecial(uint16_t player) const;
    bool IsAttackableByPlayer(uint16_t player) const;
    bool IsObstructed() const;
    bool IsSpecialUnoccupied(int32_t column, int32_t row) const;
    bool IsRoomPlacementTile() const;
    int32_t GetRoomTileClass() const;
    bool TestRoomPart(int32_t partKind) const;

    // --- Searches of the tile's things (first match; 1 and the thing) ---
    int32_t FindThingOfKind(int32_t kind, CThing** out) const;
    int32_t FindThingOfKindAndId(int32_t kind, uint16_t player, CThing** out) const;
    int32_t FindObjectOfType(uint8_t objectType, CObject** out) const;
    int32_t FindPlacementBlocker(CThing** out) const;
    CObject* FindRoomObject() const;
    int32_t FindOtherPlayersCreature(uint16_t player, CThing** out) const;
    int32_t FindForeignCreature(uint16_t player, CThing** out) const;
    // Adds the number of creatures on the tile to *count and returns it.
    int32_t CountActiveThings(int32_t* count) const;
    // A square spiral of at most 12 rings round the tile (the tile itself
    // not included) for an object of the type standing on its floor.
    int32_t FindObjectOfTypeNearby(uint8_t objectType, CObject** out, int32_t rings) const;   // the reaper calls it FindObjectOfTypeNear

    // --- Geometry and drawing ---
    // The floor height (world units, 4096 the normal floor) under a point
    // on the tile.
    int32_t GetFloorHeight(const CFixedVector& point) const;
    // For a room tile, the first side (0 up, 1 right, 2 down, 3 left) on
    // which a wall item may stand: 1 and the side, else 0.
    int32_t GetRoomWallSides(int32_t* side) const;
    bool IsWallItemRowPhase(int32_t value, const CRoom* room) const;
    bool IsWallItemColumnPhase(int32_t value, const CRoom* room) const;
    // Which terrain the engine draws on the tile's top: 1 and the terrain,
    // or 0 when the tile has no top.
    int32_t GetDrawnTerrain(int32_t column, int32_t row, const TerrainDefinition** out) const;
    // The text shown for the tile under the cursor, into a wide buffer of
    // kTileInfoTextLength characters (empty when the terrain has none), from
    // the language's main text table or the table given.
    char16_t* GetInfoText(char16_t* buffer) const;
    char16_t* GetInfoText(char16_t* buffer, const QvStringTable* table) const;
};

static_assert(sizeof(MapElement) == 16, "a tile is 16 bytes in memory");
