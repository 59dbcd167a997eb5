#include "game/world/LevelRecords.h"

#include <algorithm>
#include <cstring>

namespace {

using K = LevelFieldKind;

constexpr LevelField V(int32_t offset, int32_t count, int32_t width) { return {offset, count, width, K::Value}; }
constexpr LevelField Blk(int32_t offset, int32_t count, int32_t width) { return {offset, count, width, K::Block}; }
constexpr LevelField Name(int32_t offset, int32_t width) { return {offset, 1, width, K::Name}; }
constexpr LevelField Wide(int32_t offset, int32_t count, int32_t width) { return {offset, count, width, K::WideName}; }
constexpr LevelField Copy(int32_t offset, int32_t width) { return {offset, 1, width, K::Copied}; }
constexpr LevelField Skip(int32_t offset, int32_t width) { return {offset, 1, width, K::NotRead}; }

// Level information (item 223), 25,683 bytes, 77 flags.
constexpr LevelField kLevelInformationLayout[] = {
    Wide(0, 1, 128),      Wide(128, 1, 2048),   Wide(2176, 1, 128),   Wide(2304, 1, 128),  Wide(2432, 1, 2048),
    V(4480, 1, 2),        V(4482, 1, 2),        Skip(4484, 520),      Wide(5004, 20, 1024), V(25484, 1, 2),
    Name(25486, 32),      V(25518, 1, 1),       V(25519, 4, 1),       V(25523, 4, 1),      V(25527, 1, 1),
    V(25528, 1, 1),       V(25529, 4, 2),       Skip(25537, 2),       V(25539, 3, 2),      V(25545, 1, 1),
    V(25546, 1, 1),       V(25547, 8, 1),       V(25555, 8, 2),       Name(25571, 32),     V(25603, 1, 1),
    V(25604, 1, 1),       V(25605, 1, 1),       V(25606, 1, 1),       V(25607, 1, 2),      V(25609, 5, 2),
    Wide(25619, 1, 64),
};

// File entry (item 222), 72 bytes: the entry value, 4 reserved bytes, the
// 64-character file name.
constexpr LevelField kFileEntryLayout[] = {V(0, 1, 4), Skip(4, 4), Name(8, 64)};

// Trigger entries: Data1, Data2, Id, Next, Child, Type and (When only)
// RepeatCount.
constexpr LevelField kWhenLayout[] = {V(0, 2, 4), V(8, 3, 2), V(14, 1, 1), V(15, 1, 1)};
constexpr LevelField kActionLayout[] = {V(0, 2, 4), V(8, 3, 2), V(14, 1, 1), Skip(15, 1)};

// Things. Column and row lead every positioned kind; the unused int32 at 8
// and every field the world does not read carry no flag.
constexpr LevelField kObjectLayout[] = {
    V(0, 2, 4), Skip(8, 4), V(12, 1, 4), V(16, 1, 4), Skip(20, 2), V(22, 1, 1), V(23, 1, 1),
};
constexpr LevelField kTrapLayout[] = {
    V(0, 2, 4), Skip(8, 4), V(12, 1, 1), V(13, 1, 1), V(14, 1, 1), Skip(15, 1),
};
constexpr LevelField kDoorLayout[] = {
    V(0, 2, 4), Skip(8, 6), V(14, 1, 1), V(15, 1, 1), V(16, 1, 1), Skip(17, 3),
};
// The four corner values, the wait, the flags, the trigger root, the id and
// the next waypoint; the name is not used by the world.
constexpr LevelField kActionPointLayout[] = {
    V(0, 4, 4), V(16, 1, 2), V(18, 1, 1), Skip(19, 1), V(20, 1, 2), V(22, 1, 1), V(23, 1, 1), Skip(24, 32),
};
// The creature kinds read their level and flags bytes (14 and 15) as one
// 16-bit field with one flag.
constexpr LevelField kNeutralCreatureLayout[] = {
    V(0, 2, 4), Skip(8, 4), V(12, 1, 2), V(14, 1, 2), V(16, 1, 4), V(20, 1, 2), V(22, 1, 1), V(23, 1, 1),
};
constexpr LevelField kHeroCreatureLayout[] = {
    V(0, 2, 4),   Skip(8, 4),   V(12, 1, 2),  V(14, 1, 2),  V(16, 1, 4),  V(20, 1, 4), V(24, 1, 2),
    V(26, 1, 1),  V(27, 1, 1),  V(28, 1, 1),  V(29, 1, 1),  V(30, 1, 1),  V(31, 1, 1),
};
constexpr LevelField kPlayerCreatureLayout[] = {
    V(0, 2, 4), Skip(8, 4), V(12, 1, 2), V(14, 1, 2), V(16, 1, 4), V(20, 1, 4), V(24, 1, 2), V(26, 1, 1), V(27, 1, 1),
};
// The current party layout: the name, the root, the index, 8 carried bytes
// and the sixteen 32-byte member records.
constexpr LevelField kInvasionPartyLayout[] = {
    Name(0, 32), V(32, 1, 2), V(34, 1, 1), Copy(35, 8), Blk(43, 16, 32),
};
constexpr LevelField kDeadBodyLayout[] = {
    V(0, 2, 4), Skip(8, 6), V(14, 1, 1), V(15, 1, 1),
};
constexpr LevelField kEffectGeneratorLayout[] = {
    V(0, 2, 4), Skip(8, 8), V(16, 2, 2), V(20, 4, 2), V(28, 1, 1), V(29, 1, 1), Skip(30, 6),
};
constexpr LevelField kRoomSettingsLayout[] = {
    V(0, 2, 4), V(8, 1, 4), Skip(12, 4), V(16, 1, 2), V(18, 1, 1), V(19, 1, 1),
};
// The camera mode definition: two arrays of eight and nine int32 values
// with a flag each; the rest of the definition goes to the camera as
// stored, but for its last, unread byte.
constexpr LevelField kCameraModeLayout[] = {
    V(0, 8, 4), V(32, 9, 4), Copy(68, 15), Skip(83, 1),
};

constexpr LevelRecordKind kLevelInformation{kLevelInformationItemId, kLevelInformationSize,
                                            kLevelInformationFlagCount, kLevelInformationLayout};
constexpr LevelRecordKind kFileEntry{kLevelFileListItemId, kLevelFileEntrySize, kLevelFileEntryFlagCount,
                                     kFileEntryLayout};
constexpr LevelRecordKind kWhen{kTriggerWhenEntry, kTriggerEntrySize, 7, kWhenLayout};
constexpr LevelRecordKind kAction{kTriggerActionEntry, kTriggerEntrySize, 6, kActionLayout};

constexpr LevelRecordKind kThingKinds[] = {
    {kLevelThingObject, 24, 6, kObjectLayout},
    {kLevelThingTrap, 16, 5, kTrapLayout},
    {kLevelThingDoor, 20, 5, kDoorLayout},
    {kLevelThingActionPoint, 56, 9, kActionPointLayout},
    {kLevelThingNeutralCreature, 24, 8, kNeutralCreatureLayout},
    {kLevelThingHeroCreature, 32, 13, kHeroCreatureLayout},
    {kLevelThingPlayerCreature, 28, 9, kPlayerCreatureLayout},
    {kLevelThingInvasionParty, 555, 19, kInvasionPartyLayout},
    {kLevelThingDeadBody, 16, 4, kDeadBodyLayout},
    {kLevelThingEffectGenerator, 36, 10, kEffectGeneratorLayout},
    {kLevelThingRoomSettings, 20, 6, kRoomSettingsLayout},
    {kLevelThingCameraMode, 84, 17, kCameraModeLayout},
};

// The flags a layout declares: one for each entry of a flagged field.
constexpr int32_t CountFlags(std::span<const LevelField> layout)
{
    int32_t n = 0;
    for (const LevelField& field : layout)
        if (field.kind != K::Copied && field.kind != K::NotRead)
            n += field.count;
    return n;
}

// The layouts cover their records exactly, field after field.
constexpr bool CoversExactly(std::span<const LevelField> layout, int32_t size)
{
    int32_t at = 0;
    for (const LevelField& field : layout) {
        if (field.offset != at)
            return false;
        at += field.count * field.width;
    }
    return at == size;
}

constexpr bool CheckKind(const LevelRecordKind& kind)
{
    return CountFlags(kind.layout) == kind.flagCount && CoversExactly(kind.layout, kind.currentSize);
}

constexpr bool CheckThingKinds()
{
    for (const LevelRecordKind& kind : kThingKinds)
        if (!CheckKind(kind))
            return false;
    return true;
}

static_assert(CheckKind(kLevelInformation), "level information layout");
static_assert(kLevelInformation.CallbackSize() == kLevelInformationCallbackSize);
static_assert(CheckKind(kFileEntry) && kFileEntry.CallbackSize() == kLevelFileEntryCallbackSize);
static_assert(CheckKind(kWhen) && kWhen.CallbackSize() == kTriggerWhenCallbackSize);
static_assert(CheckKind(kAction) && kAction.CallbackSize() == kTriggerActionCallbackSize);
static_assert(CheckThingKinds(), "thing layouts");

} // namespace

const LevelRecordKind& LevelInformationKind() { return kLevelInformation; }
const LevelRecordKind& LevelFileEntryKind() { return kFileEntry; }
const LevelRecordKind& TriggerWhenKind() { return kWhen; }
const LevelRecordKind& TriggerActionKind() { return kAction; }

const LevelRecordKind* FindLevelThingKind(int32_t thingKind)
{
    for (const LevelRecordKind& kind : kThingKinds)
        if (kind.id == thingKind)
            return &kind;
    return nullptr;
}

void FinishLevelRecord(const LevelRecordKind& kind, uint8_t* callbackRecord)
{
    for (int32_t i = 0; i < kind.flagCount; ++i) {
        uint8_t* flag = callbackRecord + 4 * i;
        flag[0] = 1;
        flag[1] = flag[2] = flag[3] = 0;
    }
    uint8_t* values = callbackRecord + kind.FlagBytes();
    for (const LevelField& field : kind.layout) {
        uint8_t* at = values + field.offset;
        switch (field.kind) {
        case K::NotRead:
            std::memset(at, 0, size_t(field.count) * size_t(field.width));
            break;
        case K::Name:
            for (int32_t i = 0; i < field.count; ++i)
                at[i * field.width + field.width - 1] = 0;
            break;
        case K::WideName:
            for (int32_t i = 0; i < field.count; ++i) {
                at[i * field.width + field.width - 2] = 0;
                at[i * field.width + field.width - 1] = 0;
            }
            break;
        default:
            break;
        }
    }
}

void ConvertInvasionParty(const uint8_t* stored, int32_t storedSize, uint8_t* values)
{
    constexpr int32_t kCurrent = 555;
    constexpr int32_t kOldMembers = 8;
    constexpr int32_t kMemberBytes = 32;
    std::memset(values, 0, kCurrent);
    if (storedSize <= 0)
        return;
    int32_t membersAt = -1;
    int32_t nameAt = -1;
    switch (storedSize) {
    case kPartyStoredSize264: membersAt = 8; break;
    case kPartyStoredSize268: membersAt = 12; break;
    case kPartyStoredSize300: membersAt = 12; nameAt = 268; break;
    default: break;
    }
    if (membersAt < 0) {
        std::memcpy(values, stored, size_t(std::min(storedSize, kCurrent)));
        return;
    }
    // The older layouts: the root at 0, the index at 2, eight members, and
    // (300 bytes) the name after them.
    values[kPartyTriggerRootAt] = stored[0];
    values[kPartyTriggerRootAt + 1] = stored[1];
    values[kPartyIndexAt] = stored[2];
    std::memcpy(values + kPartyMembersAt, stored + membersAt, size_t(kOldMembers * kMemberBytes));
    if (nameAt >= 0)
        std::memcpy(values + kPartyNameAt, stored + nameAt, 32);
}
