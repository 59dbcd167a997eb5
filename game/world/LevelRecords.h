#pragma once
// Stored layouts of the level's own records and the callback records built
// from them: the level main file (chunk 220: the level information record,
// the file entries and the creature-type entries), the trigger node entries
// (chunk 210) and the twelve kinds of things placed on a level (chunk 190).
// The player (180) and level variable (230) records are counted kinds of
// game/world/DefinitionRecords.h.
//
// As for every world data record, a callback record is the kind's 32-bit
// present flags (all 1) followed by the stored record at its current size:
// a shorter stored record reads as zeros beyond its end, a longer one has
// its extra bytes ignored. One flag stands for each field (each entry of an
// array) that the record carries: the level information record flags all
// of its fields but its two reserved areas, a trigger entry all of its
// fields (an Action entry's byte 15 is not read), and a thing record the
// fields the world reads. Fields without a flag read as 0, so that the
// level checksum, which counts every byte of every callback record, does
// not depend on what a file left in them. The 8-bit and 16-bit text fields
// are always terminated (their last character is forced to 0).
//
// A few thing kinds hold fields that the world passes on whole without a
// flag (the invasion party's 8 carried bytes, the camera mode definition's
// fields after its two arrays); they are copied as stored.
#include <cstdint>
#include <span>

// How the callback record treats one run of a stored layout.
enum class LevelFieldKind : uint8_t {
    Value,     // numbers: one flag an entry, copied
    Block,     // an opaque block: one flag an entry, copied
    Name,      // 8-bit text: one flag an entry, last character forced to 0
    WideName,  // 16-bit text: one flag an entry, last character forced to 0
    Copied,    // copied without a flag
    NotRead,   // no flag; 0 in the callback record
};

// count entries of width bytes at offset.
struct LevelField {
    int32_t offset;
    int32_t count;
    int32_t width;
    LevelFieldKind kind;
};

// One record kind: its current stored size, its flags and its layout.
struct LevelRecordKind {
    int32_t id;              // thing kind, entry kind or item id
    int32_t currentSize;     // bytes of one stored record at the current version
    int32_t flagCount;
    std::span<const LevelField> layout;

    constexpr int32_t FlagBytes() const { return 4 * flagCount; }
    constexpr int32_t CallbackSize() const { return FlagBytes() + currentSize; }
};

// ---- Chunk 220: the level main file --------------------------------------

inline constexpr int32_t kLevelBlockHeaderSize = 36;        // block 221, size, two uint16 counts, 24 bytes
inline constexpr int32_t kLevelHeaderCallbackSize = 28;     // the two counts and the header data
inline constexpr int32_t kLevelInformationItemId = 223;
inline constexpr int32_t kLevelFileListItemId = 222;
inline constexpr int32_t kLevelInformationSize = 25683;
inline constexpr int32_t kLevelInformationFlagCount = 77;
inline constexpr int32_t kLevelInformationCallbackSize = 4 * kLevelInformationFlagCount + kLevelInformationSize;  // 25991
inline constexpr int32_t kLevelFileEntrySize = 72;
inline constexpr int32_t kLevelFileEntryFlagCount = 2;
inline constexpr int32_t kLevelFileEntryCallbackSize = 4 * kLevelFileEntryFlagCount + kLevelFileEntrySize;      // 80
inline constexpr int32_t kLevelFileNameAt = 8;              // 64 characters
inline constexpr int32_t kLevelFileNameSize = 64;
inline constexpr int32_t kLevelCreatureEntrySize = 4;       // byte 0 the type id, 1-3 not read
inline constexpr int32_t kLevelCreatureEntryCallbackSize = 8;  // one flag, the id widened to 32 bits

// Stored offsets of the level information record (wide texts are 16-bit
// characters).
inline constexpr int32_t kLevelInfoNameAt = 0;              // 64 wide characters
inline constexpr int32_t kLevelInfoTextAt = 128;            // 1024 wide characters
inline constexpr int32_t kLevelInfoTriggerRootAt = 4480;    // uint16 node id
inline constexpr int32_t kLevelInfoTicksPerSecondAt = 4482; // uint16
inline constexpr int32_t kLevelInfoTextsAt = 5004;          // 20 texts of 512 wide characters
inline constexpr int32_t kLevelInfoTextCount = 20;
inline constexpr int32_t kLevelInfoTextBytes = 1024;
inline constexpr int32_t kLevelInfoFlagsAt = 25484;         // uint16; bits 2-12 to the global values
inline constexpr int32_t kLevelInfoSoundBankAt = 25486;     // 32 characters
inline constexpr int32_t kLevelInfoGlobalByte1At = 25518;
inline constexpr int32_t kLevelInfoPreviousRewardAt = 25519;  // 4 bytes, ids 0-3
inline constexpr int32_t kLevelInfoCurrentRewardAt = 25523;   // 4 bytes, ids 0-3
inline constexpr int32_t kLevelInfoSoundCategoryAt = 25527;
inline constexpr int32_t kLevelInfoLevelNumberAt = 25528;
inline constexpr int32_t kLevelInfoTextId0At = 25529;       // uint16
inline constexpr int32_t kLevelInfoTextId1At = 25531;
inline constexpr int32_t kLevelInfoTextId3At = 25535;
inline constexpr int32_t kLevelInfoTextId6At = 25539;
inline constexpr int32_t kLevelInfoTextId4At = 25541;
inline constexpr int32_t kLevelInfoTextId5At = 25543;
inline constexpr int32_t kLevelInfoSecretLevelAt = 25545;
inline constexpr int32_t kLevelInfoUniqueCreatureAt = 25546;
inline constexpr int32_t kLevelInfoIntroKindsAt = 25547;    // 8 bytes
inline constexpr int32_t kLevelInfoIntroValuesAt = 25555;   // 8 uint16
inline constexpr int32_t kLevelInfoResourcePrefixAt = 25571;  // 32 characters
inline constexpr int32_t kLevelInfoGlobalByte2At = 25603;
inline constexpr int32_t kLevelInfoPreviousReward4At = 25605;
inline constexpr int32_t kLevelInfoCurrentReward4At = 25606;
inline constexpr int32_t kLevelInfoGlobalByte3At = 25607;   // uint16, its low byte kept
inline constexpr int32_t kLevelInfoLevelValuesAt = 25609;   // 5 uint16
inline constexpr int32_t kLevelInfoTitleAt = 25619;         // 32 wide characters
inline constexpr int32_t kLevelInfoTitleLength = 32;

const LevelRecordKind& LevelInformationKind();
const LevelRecordKind& LevelFileEntryKind();

// ---- Chunk 210: trigger nodes --------------------------------------------

inline constexpr int32_t kTriggerBlockHeaderSize = 40;      // block 211, size, When count, Action count, 24 bytes
inline constexpr int32_t kTriggerHeaderCallbackSize = 32;
inline constexpr int32_t kTriggerWhenEntry = 213;
inline constexpr int32_t kTriggerActionEntry = 214;
inline constexpr int32_t kTriggerEntrySize = 16;
inline constexpr int32_t kTriggerWhenCallbackSize = 44;     // seven flags and the 16 bytes
inline constexpr int32_t kTriggerActionCallbackSize = 40;   // six flags and the 16 bytes (byte 15 is 0)
// The node tables are counted in 16 bits and node ids are signed 16-bit:
// a file may declare at most this many nodes of each kind.
inline constexpr int32_t kTriggerMaxCount = 32767;

const LevelRecordKind& TriggerWhenKind();
const LevelRecordKind& TriggerActionKind();

// ---- Chunk 190: things ---------------------------------------------------

inline constexpr int32_t kThingHeaderSize = 8;              // thing kind, stored size
enum LevelThingKind : int32_t {
    kLevelThingObject = 194,
    kLevelThingTrap = 195,
    kLevelThingDoor = 196,
    kLevelThingActionPoint = 197,
    kLevelThingNeutralCreature = 198,
    kLevelThingHeroCreature = 199,
    kLevelThingPlayerCreature = 200,
    kLevelThingInvasionParty = 201,
    kLevelThingDeadBody = 202,
    kLevelThingEffectGenerator = 203,
    kLevelThingRoomSettings = 204,
    kLevelThingCameraMode = 205,
};

// The older stored sizes of the invasion party record, converted to the
// current layout.
inline constexpr int32_t kPartyStoredSize264 = 264;
inline constexpr int32_t kPartyStoredSize268 = 268;
inline constexpr int32_t kPartyStoredSize300 = 300;
inline constexpr int32_t kPartyNameAt = 0;
inline constexpr int32_t kPartyTriggerRootAt = 32;
inline constexpr int32_t kPartyIndexAt = 34;
inline constexpr int32_t kPartyMembersAt = 43;

// The kind of a thing kind 194..205, or null for any other.
const LevelRecordKind* FindLevelThingKind(int32_t thingKind);

// ---- Building callback records -------------------------------------------

// Turns a stored record, already placed after the flags of the callback
// record and zero-filled to the kind's current size, into the callback
// record: writes the flags, clears the unread fields and ends every text.
void FinishLevelRecord(const LevelRecordKind& kind, uint8_t* callbackRecord);

// The current layout of an invasion party from one stored at storedSize
// bytes, of which stored holds the first min(storedSize, 555): the three
// older sizes are moved to their current places, any other size is taken as
// the current layout (cut, or zero-filled beyond its end). values receives
// kind 201's current size.
void ConvertInvasionParty(const uint8_t* stored, int32_t storedSize, uint8_t* values);
