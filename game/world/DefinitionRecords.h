#pragma once
// Stored layouts of the world data records and the callback records built
// from them.
//
// A record is stored in a chunk of a world data file at the size its file
// was written with; the reader reads it into a zeroed area of the kind's
// current size (a shorter record reads as zeros beyond its end, a longer one
// has its extra bytes ignored) and hands the callback a callback record:
// the kind's 32-bit present flags, every one 1, then the stored record at its
// current size, byte for byte. Builders address the values by their stored
// offset plus FlagBytes(kind). Bytes the layout marks "not read" are 0 in the
// callback record, and the last character of every 8-bit name field is 0,
// so a name is always terminated and the record checksum sees the same bytes
// whatever a file left in them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "library/ByteStream.h"

// Chunk ids of the world data files. The block id of a chunk is its id + 1,
// the item id its id + 2 (the level information chunk has the item ids 223
// and 222).
enum WorldDataChunkId : int32_t {
    kChunkMap = 100,
    kChunkTerrain = 110,
    kChunkRoom = 120,
    kChunkTrap = 130,
    kChunkDoor = 140,
    kChunkUmbrexSpell = 150,
    kChunkCreatureSpell = 160,
    kChunkCreature = 170,
    kChunkPlayer = 180,
    kChunkThings = 190,
    kChunkTriggers = 210,
    kChunkLevelInformation = 220,
    kChunkVariables = 230,
    kChunkObject = 240,
    kChunkEffectElement = 250,
    kChunkShot = 260,
    kChunkEffect = 270,
};

// Current stored sizes, in bytes.
inline constexpr int32_t kTerrainRecordSize = 552;
inline constexpr int32_t kRoomRecordSize = 1055;
inline constexpr int32_t kDoorRecordSize = 616;
inline constexpr int32_t kTrapRecordSize = 579;
inline constexpr int32_t kObjectRecordSize = 894;
inline constexpr int32_t kUmbrexSpellRecordSize = 406;
inline constexpr int32_t kCreatureSpellRecordSize = 266;
inline constexpr int32_t kCreatureRecordSize = 5449;
inline constexpr int32_t kShotRecordSize = 239;
inline constexpr int32_t kEffectElementRecordSize = 182;
inline constexpr int32_t kEffectRecordSize = 246;
inline constexpr int32_t kPlayerRecordSize = 205;
inline constexpr int32_t kVariableRecordSize = 16;
inline constexpr int32_t kMapTileSize = 4;

// Present-flag counts of the callback records (one 32-bit word each).
inline constexpr int32_t kTerrainFlagCount = 46;
inline constexpr int32_t kRoomFlagCount = 53;
inline constexpr int32_t kCreatureFlagCount = 252;
inline constexpr int32_t kDoorFlagCount = 29;
inline constexpr int32_t kTrapFlagCount = 42;
inline constexpr int32_t kObjectFlagCount = 32;
inline constexpr int32_t kUmbrexSpellFlagCount = 30;
inline constexpr int32_t kCreatureSpellFlagCount = 20;
inline constexpr int32_t kShotFlagCount = 34;
inline constexpr int32_t kEffectElementFlagCount = 27;
inline constexpr int32_t kEffectFlagCount = 45;
inline constexpr int32_t kPlayerFlagCount = 8;
inline constexpr int32_t kVariableFlagCount = 4;
inline constexpr int32_t kMapTileFlagCount = 3;

// Callback record sizes: four bytes a flag plus the current stored size.
inline constexpr int32_t kTerrainCallbackSize = 4 * kTerrainFlagCount + kTerrainRecordSize;                   // 736
inline constexpr int32_t kRoomCallbackSize = 4 * kRoomFlagCount + kRoomRecordSize;                            // 1267
inline constexpr int32_t kCreatureCallbackSize = 4 * kCreatureFlagCount + kCreatureRecordSize;                // 6457
inline constexpr int32_t kDoorCallbackSize = 4 * kDoorFlagCount + kDoorRecordSize;                            // 732
inline constexpr int32_t kTrapCallbackSize = 4 * kTrapFlagCount + kTrapRecordSize;                            // 747
inline constexpr int32_t kObjectCallbackSize = 4 * kObjectFlagCount + kObjectRecordSize;                      // 1022
inline constexpr int32_t kUmbrexSpellCallbackSize = 4 * kUmbrexSpellFlagCount + kUmbrexSpellRecordSize;       // 526
inline constexpr int32_t kCreatureSpellCallbackSize = 4 * kCreatureSpellFlagCount + kCreatureSpellRecordSize; // 346
inline constexpr int32_t kShotCallbackSize = 4 * kShotFlagCount + kShotRecordSize;                            // 375
inline constexpr int32_t kEffectElementCallbackSize = 4 * kEffectElementFlagCount + kEffectElementRecordSize; // 290
inline constexpr int32_t kEffectCallbackSize = 4 * kEffectFlagCount + kEffectRecordSize;                      // 426
inline constexpr int32_t kPlayerCallbackSize = 4 * kPlayerFlagCount + kPlayerRecordSize;                      // 237
inline constexpr int32_t kVariableCallbackSize = 4 * kVariableFlagCount + kVariableRecordSize;                // 32
// A map tile's callback record: three flags, the terrain, owner and flag
// bytes, and the unread fourth byte as 0.
inline constexpr int32_t kMapTileCallbackSize = 4 * kMapTileFlagCount + kMapTileSize;                         // 16

// Size of a resource description (a 64-character resource name and a
// 20-byte parameter block) and of the common 24-byte block.
inline constexpr int32_t kResourceDescriptionSize = 84;
inline constexpr int32_t kResourceNameSize = 64;
inline constexpr int32_t kResourceParameterSize = 20;
inline constexpr int32_t kNameFieldSize = 32;

// Stored offsets of the type ids, order keys and other keys that the
// definition tables read.
inline constexpr int32_t kTerrainIdOffset = 470;
inline constexpr int32_t kRoomIdOffset = 914;
inline constexpr int32_t kRoomTerrainKeyOffset = 916;  // the room's own floor terrain
inline constexpr int32_t kRoomOrderOffset = 962;
inline constexpr int32_t kDoorIdOffset = 580;
inline constexpr int32_t kDoorOrderOffset = 581;
inline constexpr int32_t kTrapIdOffset = 524;
inline constexpr int32_t kTrapOrderOffset = 560;
inline constexpr int32_t kObjectIdOffset = 858;
inline constexpr int32_t kUmbrexSpellIdOffset = 238;
inline constexpr int32_t kUmbrexSpellOrderOffset = 219;
inline constexpr int32_t kUmbrexSpellHandlerAOffset = 239;
inline constexpr int32_t kUmbrexSpellHandlerBOffset = 218;
inline constexpr int32_t kCreatureSpellIdOffset = 230;
inline constexpr int32_t kShotIdOffset = 190;
inline constexpr int32_t kEffectElementIdOffset = 160;  // 16-bit
inline constexpr int32_t kEffectIdOffset = 184;         // 16-bit
inline constexpr int32_t kCreatureOrderOffset = 3318;
inline constexpr int32_t kCreatureOwnIdOffset = 3387;
inline constexpr int32_t kCreatureTypeFlagsOffset = 3836;
inline constexpr int32_t kCreatureBaseIdOffset = 3915;
inline constexpr int32_t kCreatureMaxHealthOffset = 3852;
inline constexpr int32_t kCreatureMaxGoldOffset = 3870;
// Type flag bit 27: the creature's type id is its own id, not its base id.
inline constexpr uint32_t kCreatureTypeFlagOwnId = 1u << 27;

// What a field of a stored layout holds, as far as the reader cares.
enum class RecordFieldKind : uint8_t {
    Value,     // numbers (or an array of them), copied unchanged
    Name,      // 8-bit characters; the last one is forced to 0
    Resource,  // an 84-byte resource description, copied whole
    Block,     // an opaque block, copied whole
    NotRead,   // left 0 in the callback record
};

// One run of a stored layout: count entries of width bytes at offset.
struct RecordField {
    int32_t offset;
    int32_t count;
    int32_t width;
    RecordFieldKind kind;
};

// What the reader knows of a counted chunk kind.
struct WorldDataKind {
    int32_t chunkId;
    int32_t currentSize;     // bytes of one stored record at the current version
    int32_t flagCount;       // present flags of its callback record
    int32_t progressBefore;  // progress codes around the chunk, 0 when none
    int32_t progressAfter;
    bool fixedSize;          // read at currentSize whatever the item says (level variables)
    std::span<const RecordField> layout;

    int32_t FlagBytes() const { return 4 * flagCount; }
    int32_t CallbackSize() const { return FlagBytes() + currentSize; }
};

// The counted kinds (110 to 180, 230, 240, 250, 260, 270); null for any
// other chunk id.
const WorldDataKind* FindCountedKind(int32_t chunkId);

// Every counted kind, in chunk id order.
std::span<const WorldDataKind> CountedKinds();

// The stored layout of the creature definition record.
std::span<const RecordField> CreatureRecordLayout();

// Turns a stored record, already placed at FlagBytes() into the callback
// record and zero-filled to the current size, into the callback record:
// writes the present flags (all 1), clears the unread bytes and ends every
// 8-bit name.
void FinishCallbackRecord(const WorldDataKind& kind, uint8_t* callbackRecord);

// The checksum of a callback record: the sum of all its bytes, each taken as
// an unsigned byte (present flags included).
uint32_t CallbackRecordChecksum(const uint8_t* callbackRecord, size_t size);

// Little-endian reads of a callback record at a stored offset (the callback
// record's values start after its flags), through the byte reader.
inline uint8_t RecordU8(const uint8_t* values, int32_t offset) { return values[offset]; }
inline uint16_t RecordU16(const uint8_t* values, int32_t offset) { return ByteReader(values + offset, 2).U16(); }
inline uint32_t RecordU32(const uint8_t* values, int32_t offset) { return ByteReader(values + offset, 4).U32(); }
inline int16_t RecordI16(const uint8_t* values, int32_t offset) { return static_cast<int16_t>(RecordU16(values, offset)); }
inline int32_t RecordI32(const uint8_t* values, int32_t offset) { return static_cast<int32_t>(RecordU32(values, offset)); }
// The present flag (0 or 1 as stored) of field index i.
inline uint32_t RecordFlag(const uint8_t* callbackRecord, int32_t index) { return RecordU32(callbackRecord, 4 * index); }

// A definition's time in seconds (20.12 fixed point) as game turns, with
// the level's game turns per second: the product in 32-bit arithmetic,
// wrapping as a 32-bit product does, then shifted (times of definition files
// stay far below the wrap).
inline int32_t DefinitionSecondsToTurns(int32_t seconds, int32_t ticksPerSecond)
{
    return int32_t(uint32_t(seconds) * uint32_t(ticksPerSecond)) >> 12;
}
