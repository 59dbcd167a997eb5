// The room's information text for the interface (its health and, for the
// local player's own rooms, how many rooms of the kind the player has and
// what this one holds), and the room type's name text.
//
// Texts come from the main language table by row; every number goes in as
// a wide "%d". Buffers are kRoomTextLength wide characters.
#include "game/rooms/Room.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/StringTable.h"
#include "library/TextFormat.h"
#include "library/TextSystem.h"

namespace {

// Text rows.
constexpr uint32_t kTextEnemyRoom = 2471;
constexpr uint32_t kTextHeroGate = 2468;
constexpr uint32_t kTextPrisonOpen = 2454;
constexpr uint32_t kTextPrisonClosed = 2455;
constexpr uint32_t kTextCasinoLose = 2509;
constexpr uint32_t kTextCasinoWin = 2508;
constexpr uint32_t kTextKindPlain = 2199;
constexpr uint32_t kTextKindThree = 2200;
constexpr uint32_t kTextKindFive = 2201;

// Variable keys.
constexpr uint32_t kVarHealth = 36;
constexpr uint32_t kVarUsed = 37;
constexpr uint32_t kVarTotal = 38;
constexpr uint32_t kVarKind = 21;

constexpr uint8_t kObjectResearchBook = 4;
constexpr uint8_t kObjectBookCase = 64;
constexpr uint8_t kObjectHeart = 13;
constexpr uint32_t kObjectTypeFlagBook = 0x4;
constexpr uint32_t kObjectTypeFlagCrate = 0x10;
constexpr int32_t kVariableHeartHealthFull = 174;

// Per-type data offsets the texts read.
constexpr int32_t kDataWorkshopMaxCrates = 16;
// Read from Data as two bytes, low byte first, unlike the 32-bit value above, which goes through
// GetData32.
constexpr int32_t kDataPrisonSafeCapacity = 2;   // 16-bit

// Narrows a 64-bit result for a "%d" variable. A value out of range sticks at the nearest limit
// instead of wrapping: 3,000,000,000 comes out as 2,147,483,647.
int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Counts the objects of a room list that pass a test, following the list's
// own link: RoomNode for ObjectList, AutoPlacedObjectNode for the
// auto-placed list (ThingList). The walk stops at a tag that names no live
// object.
template <class Test>
int32_t CountObjects(uint16_t head, TagLink CObject::*link, Test test)
{
    int32_t count = 0;
    // The guard ends the walk after kTagIdCount steps, so a list whose links run in a circle still
    // gives a count.
    for (int32_t guard = 0; head != 0 && guard < kTagIdCount; ++guard) {
        const CObject* object = LiveObjectOfTag(head);
        if (!object)
            break;
        if (test(*object))
            ++count;
        // The caller must pass the link that belongs to the head it gives. The same object can sit
        // on both lists, and the wrong link would lead off into the other one.
        head = (object->*link).Next;
    }
    return count;
}

// Gives null without a table. The callers put "" in its place before they build a string variable
// from it.
const char* GetTextFromTable(const QvStringTable* table, uint32_t row)
{
    return table ? table->GetText(row) : nullptr;
}

// An object without type data reads as having no flags, so it fails each flag test instead of
// being followed through a null pointer.
uint32_t ObjectTypeFlags(const CObject& object)
{
    return object.TypeData ? object.TypeData->Flags : 0;
}

} // namespace

int32_t CRoom::GetHealthPercent() const
{
    // Health / (Size x full health a tile) in 20.12, then in percent; 0
    // when the room has no full health to measure by.
    const int64_t full = int64_t(Size) * GetMaxHealthForSize(1);
    if (full == 0)
        return 0;
    // Both divisions round down, so the result can be one below the exact percentage: 29 of 100
    // gives 1187 of 4096, then 118700 / 4096 = 28. A full room gives exactly 4096 and so exactly
    // 100.
    const int64_t ratio = int64_t(Health) * 4096 / full;
    return Saturate(ratio * 100 / 4096);
}

char16_t* CRoom::GetInfoText(char16_t* buffer)
{
    return GetInfoText(buffer, GetTextTable());
}

// Writes into the caller's buffer and returns that same pointer. Ownership is settled first, so
// the switch below runs only for a room of the local player; there the room type picks the row and
// the variables that go with it. A variable's key must match what the row's text asks for, so row
// and keys have to be changed together.
char16_t* CRoom::GetInfoText(char16_t* buffer, const QvStringTable* table)
{
    if (!buffer)
        return buffer;
    int32_t percent = GetHealthPercent();
    CWorld* world = OpenRoomManager ? OpenRoomManager->World : nullptr;
    // Without a room manager or a world the local player is 0, which the ownership test below
    // treats as nobody.
    const uint16_t local = world ? world->GetLocalPlayerId() : 0;
    const size_t size = kRoomTextLength;
    // The tags are taken by value, so they live until FormatWide returns and their addresses stay
    // good during the call. Clearing the first character leaves an empty text if nothing gets
    // written, and the last character is forced to zero so that the text ends inside the buffer.
    auto format = [&](uint32_t row, auto... tags) {
        buffer[0] = 0;
        QvStringTable::FormatWide(table, buffer, size, row, &tags...);
        buffer[size - 1] = 0;
    };
    // The second half matters for a room with owner 0 while there is no local player: the two ids
    // would be equal, and the room would pass as the player's own.
    if (Owner != local || local == 0) {
        // Both conditions are needed for the gate text: a type 20 room of GoodPlayerId gets
        // kTextHeroGate, while a type 10 room of the same owner gets kTextEnemyRoom, as does a
        // type 20 room of another player.
        format(Owner == GoodPlayerId && Owner != 0 && TypeId >= 18 && TypeId <= 23 ? kTextHeroGate : kTextEnemyRoom);
        return buffer;
    }
    CPlayer* owner = GetOwner();
    const int32_t rooms = owner ? owner->GetNumberOfRoomsOfType(TypeId) : 0;
    // Shared by the cases that show the room's plain capacity. Cases 6 and 16 fill the same two
    // keys with their own counts, so they build their own tags.
    const QvIntegerVTag used(kVarUsed, UsedCapacity);
    const QvIntegerVTag total(kVarTotal, TotalCapacity);
    switch (TypeId) {
    case 1:
        format(2581, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(46, rooms),
               QvIntegerVTag(74, GetGoldTally()), QvIntegerVTag(75, Saturate(GetGoldCapacity())));
        break;
    case 2:
        format(2435, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(44, rooms), used, total);
        break;
    case 3:
        format(2790, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(43, rooms),
               QvIntegerVTag(42, owner ? owner->GetPortalCreatureLimit() : 0));
        break;
    case 4:
        format(2580, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(45, rooms));
        break;
    case 5: {
        // A destroyed heart has nothing to tell.
        if (IsDestroyed()) {
            // Leaves without formatting, so the buffer has to be emptied here.
            buffer[0] = 0;
            break;
        }
        // The heart object's own health, against a full heart's, when the
        // room has one; a full heart's health of 0 or less reads as full.
        // The heart is one of the objects the room placed itself, chained
        // through their auto-placed links (the furnishing puts its guards,
        // plinth and glows on the same chain).
        const CObject* heart = nullptr;
        for (uint16_t tag = ThingList, guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
            const CObject* object = LiveObjectOfTag(tag);
            if (!object)
                break;
            if (object->TypeId == kObjectHeart) {
                heart = object;
                break;
            }
            tag = object->AutoPlacedObjectNode.Next;
        }
        if (heart) {
            const GlobalVariables* globals = GetGlobalVariables();
            const int32_t full = globals ? globals->GetI32(kVariableHeartHealthFull) : 0;
            // Replaces the room's own percentage worked out above: a heart with 500 of 2000 health
            // shows 25. Without global variables the full health is 0, which takes the 100 branch
            // and avoids a division by zero.
            percent = full > 0 ? Saturate(int64_t(heart->Health) * 100 / full) : 100;
        }
        format(2579, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(39, owner ? owner->CurrentMana : 0),
               QvIntegerVTag(40, owner ? owner->MaxMana : 0));
        break;
    }
    case 6: {
        // A book is known by its type id or by a flag of its type, so either one is enough, and an
        // object with both still counts once.
        const int32_t books = CountObjects(ObjectList, &CObject::RoomNode, [](const CObject& o) {
            return o.TypeId == kObjectResearchBook || (ObjectTypeFlags(o) & kObjectTypeFlagBook);
        });
        // The cases come from the auto-placed list, not from ObjectList as the books do. Each case
        // stands for two books in the total below, so 3 cases give 6.
        const int32_t cases = CountObjects(ThingList, &CObject::AutoPlacedObjectNode,
                                           [](const CObject& o) { return o.TypeId == kObjectBookCase; });
        format(2582, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(47, rooms), QvIntegerVTag(kVarUsed, books),
               QvIntegerVTag(kVarTotal, Saturate(int64_t(cases) * 2)), QvIntegerVTag(76, UsedCapacity),
               QvIntegerVTag(77, TotalCapacity));
        break;
    }
    case 7:
        format(2583, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(48, rooms), used, total);
        break;
    case 8:
        format(2463, QvIntegerVTag(kVarHealth, percent));
        break;
    case 9: {
        int32_t alarms = 0;
        // The traps come from the owner's list, not from one of the room. A trap counts when it is
        // no blueprint, its type has the alarm flag and its NearestRoom is this room, so without
        // an owner the count stays 0.
        if (owner)
            WalkTagList<CThing>(owner->ThingsOwnedList[kThingTrap], &CThing::PlayerNode, [&](CThing* thing) {
                const CTrap* trap = TagCast<CTrap>(thing);
                if (trap && !trap->Blueprint && trap->TypeData && (trap->TypeData->Flags & kTrapFlagAlarm) &&
                    trap->NearestRoom == TagId)
                    ++alarms;
            });
        format(2585, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(50, rooms), QvIntegerVTag(51, alarms),
               QvIntegerVTag(80, UsedCapacity), QvIntegerVTag(81, TotalCapacity));
        break;
    }
    case 10: {
        const int32_t crates =
            CountObjects(ObjectList, &CObject::RoomNode,
                         [](const CObject& o) { return (ObjectTypeFlags(o) & kObjectTypeFlagCrate) != 0; });
        format(2584, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(49, rooms), QvIntegerVTag(78, crates),
               QvIntegerVTag(79, GetData32(kDataWorkshopMaxCrates)), used, total);
        break;
    }
    case 11: {
        // Puts the 16-bit value together from its bytes: 0x2C followed by 0x01 gives 0x012C, which
        // is 300.
        const int32_t safe = Data[kDataPrisonSafeCapacity] | (Data[kDataPrisonSafeCapacity + 1] << 8);
        const char* door = GetTextFromTable(table, GetActivated() ? kTextPrisonOpen : kTextPrisonClosed);
        // The same number goes in under keys 55 and 83, so a change to the value has to reach
        // both. The used capacity has a key of its own here instead of kVarUsed.
        format(2586, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(84, rooms), QvIntegerVTag(55, safe),
               QvIntegerVTag(83, safe), QvIntegerVTag(82, UsedCapacity), QvMBStringVTag(56, door ? door : ""));
        break;
    }
    case 12:
        format(2451, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(53, rooms), used, total);
        break;
    case 13:
        format(2459, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(61, rooms), used, total);
        break;
    case 14:
        // The total capacity goes in twice, under kVarTotal and under key 85.
        format(2587, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(60, rooms), used, total,
               QvIntegerVTag(85, TotalCapacity));
        break;
    case 15: {
        const char* mode = GetTextFromTable(table, GetCasinoModeSwitch() ? kTextCasinoLose : kTextCasinoWin);
        format(2781, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(62, rooms), used, total,
               QvMBStringVTag(86, mode ? mode : ""));
        break;
    }
    case 16: {
        int32_t fighters = 0;
        int32_t interior = 0;
        ForEachRoomTile(*this, [&](int32_t column, int32_t row) {
            const MapElement* tile = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
            // Only interior tiles count, both for the total and for the fighters, so a fighter
            // standing on another tile of the room is left out.
            if (!tile->IsRoomPlacementTile())
                return;
            ++interior;
            WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
                // The type is checked before the cast, so other things on the tile are passed
                // over, and only creatures with the fighter flag add to the count.
                const CCreature* creature = thing->Type == kThingCreature ? TagCast<CCreature>(thing) : nullptr;
                if (creature && (creature->Flags & kCreatureCombatPitFighter))
                    ++fighters;
            });
        });
        format(2449, QvIntegerVTag(kVarHealth, percent), QvIntegerVTag(52, rooms), QvIntegerVTag(kVarUsed, fighters),
               QvIntegerVTag(kVarTotal, interior));
        break;
    }
    case 17:
        format(2465, QvIntegerVTag(kVarHealth, percent));
        break;
    default:
        // The hero gates and the front-end types (18 to 26) have no text.
        buffer[0] = 0;
        break;
    }
    return buffer;
}

char16_t* RoomDefinition::GetNameText(char16_t* buffer) const
{
    return GetNameText(buffer, GetTextTable());
}

char16_t* RoomDefinition::GetNameText(char16_t* buffer, const QvStringTable* table) const
{
    if (!buffer)
        return buffer;
    buffer[0] = 0;
    // KindByte 3 gives row 2200 and 5 gives row 2201. Each other value falls back to the plain row
    // 2199, so an unexpected byte still gives a text.
    const uint32_t kindRow = KindByte == 3 ? kTextKindThree : KindByte == 5 ? kTextKindFive : kTextKindPlain;
    const char* kind = GetTextFromTable(table, kindRow);
    const QvMBStringVTag variable(kVarKind, kind ? kind : "");
    // The kind's text goes into the name's row as a variable, so this takes two look-ups: first
    // the kind's row, then the row named by the definition's text id.
    QvStringTable::FormatWide(table, buffer, kRoomTextLength, GetNameTextId(), &variable);
    buffer[kRoomTextLength - 1] = 0;
    return buffer;
}
