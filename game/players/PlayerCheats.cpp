// The cheat commands of a player (command types 67 to 85 of the world's
// command table). They change the player's situation outright; like every
// command they run inside the game turn on every machine, except that the
// map reveal acts only where the player is the local player.
#include "game/players/Player.h"

#include "game/creatures/Creature.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/things/DoorTypeData.h"
#include "game/world/World.h"

namespace {

constexpr uint8_t kRoomTypeTreasury = 1;
constexpr uint8_t kRoomTypeHeart = 5;
constexpr uint8_t kRoomDestroyedBit = 0x01;
// A trap type with this bit set in Flags is passed over by CheatAllTraps. Doors are tested against
// a different bit, so the two masks can't be swapped.
constexpr uint32_t kTrapTypeNotACheat = 0x8000;
constexpr uint32_t kDoorTypeNotACheat = 0x80;
constexpr uint8_t kObjectTypeHeart = 13;
constexpr uint8_t kMaxCreatureLevel = 10;

// Gives null for a player without a manager, so callers test the result before using it.
CWorld* WorldOf(const CPlayer* player)
{
    return player->Manager ? player->Manager->World : nullptr;
}

// Visits the player's things of one kind; the next link is read before a
// visit, so a visit may kill the thing it is given.
template <class T, class Visit>
void ForEachOwned(CPlayer* player, int32_t kind, Visit&& visit)
{
    // Things in the list that don't cast to T are skipped silently, so a visit never receives
    // null.
    WalkTagList<CThing>(player->ThingsOwnedList[kind], &CThing::PlayerNode, [&](CThing* thing) {
        if (T* typed = TagCast<T>(thing))
            visit(typed);
    });
}

void KillCreaturesOf(CPlayer* player)
{
    if (player)
        ForEachOwned<CCreature>(player, kThingCreature, [](CCreature* creature) { creature->Kill(); });
}

// The tag is tested before the table is read. A dead tag gives null, which KillCreaturesOf accepts
// as nothing to do.
CPlayer* LivePlayerOf(uint16_t tag)
{
    return IsTagAlive(tag) ? TagCast<CPlayer>(ThingTagTable[tag]) : nullptr;
}

} // namespace

// Pours the gold into the player's rooms in list order. Each StoreGoldOnTile result becomes the
// amount offered to the next room: with 1000 to add, a first room that returns 600 leaves 600 for
// the second. Whatever remains after the last room is dropped, because the remainder is local.
void CPlayer::CheatAddGold(int32_t amount)
{
    int32_t left = amount;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        // The visitor can't end the walk, so once nothing is left the remaining rooms are passed
        // over one by one.
        if (left <= 0)
            return;
        const bool treasury = room->TypeId == kRoomTypeTreasury;
        // A heart takes gold only while its destroyed bit is clear; treasuries aren't tested for
        // that bit.
        const bool heart = room->TypeId == kRoomTypeHeart && !(room->FlagByte & kRoomDestroyedBit);
        if (!treasury && !heart)
            return;
        // Full rooms are skipped and leave the remainder unchanged. Both sides are widened to 64
        // bits so the comparison doesn't depend on their own integer types.
        if (int64_t(room->GetGoldTally()) < int64_t(room->GetGoldCapacity()))
            left = room->StoreGoldOnTile(room->FirstSlab[0], room->FirstSlab[1], left);
    });
}

void CPlayer::CheatAllRooms()
{
    CWorld* world = WorldOf(this);
    if (!world || world->GetNumberOfRoomTypes() == 0)
        return;
    for (int32_t i = 0; i < world->GetNumberOfRoomTypes(); ++i)
        SetRoomAvailability(world->GetRoomTypeIdAt(i), 3);
}

void CPlayer::CheatAllTraps()
{
    CWorld* world = WorldOf(this);
    if (!world)
        return;
    for (int32_t i = 0; i < world->GetNumberOfTrapTypes(); ++i) {
        // Availability is set by type id, so the table position is turned into an id first.
        const uint8_t id = world->GetTrapTypeIdAt(i);
        const TrapTypeData* type = world->GetTrapType(id);
        if (type && !(type->Flags & kTrapTypeNotACheat))
            SetTrapAvailability(id, 3);
    }
}

void CPlayer::CheatAllDoors()
{
    CWorld* world = WorldOf(this);
    if (!world)
        return;
    for (int32_t i = 0; i < world->GetNumberOfDoorTypes(); ++i) {
        const uint8_t id = world->GetDoorTypeIdAt(i);
        const DoorTypeData* type = world->GetDoorType(id);
        if (type && !(type->Flags & kDoorTypeNotACheat))
            SetDoorAvailability(id, 3);
    }
}

void CPlayer::CheatAllSpells()
{
    CWorld* world = WorldOf(this);
    if (!world)
        return;
    for (int32_t i = 0; i < world->GetNumberOfUmbrexSpellTypes(); ++i)
        SetUmbrexSpellAvailability(world->GetUmbrexSpellTypeIdAt(i), 3);
}

void CPlayer::CheatBuildTraps()
{
    ForEachOwned<CTrap>(this, kThingTrap, [&](CTrap* trap) {
        if (!trap->Blueprint)
            return;
        // Only traps with Blueprint set get this far. The tag must also leave the player's
        // Blueprints, or the list would still name a trap that has been armed.
        CTrap::Arm(trap);
        Blueprints.Remove(trap->TagId);
    });
}

void CPlayer::CheatBuildDoors()
{
    ForEachOwned<CDoor>(this, kThingDoor, [&](CDoor* door) {
        if (!door->Blueprint)
            return;
        CDoor::SetBlueprint(door, 0);
        Blueprints.Remove(door->TagId);
    });
}

void CPlayer::CheatRevealMap()
{
    CWorld* world = WorldOf(this);
    if (world && world->LocalPlayerId == TagId && world->Map.Opened)
        world->Map.RefreshAll();
}

void CPlayer::CheatClearInvulnerability()
{
    ForEachOwned<CCreature>(this, kThingCreature, [](CCreature* creature) { creature->InvulnerableTimer = 0; });
}

void CPlayer::CheatMaxLevels()
{
    ForEachOwned<CCreature>(this, kThingCreature, [](CCreature* creature) {
        // LevelUp stops at 10; the count bounds the loop should a level
        // ever refuse to rise.
        for (int32_t step = 0; step < kMaxCreatureLevel; ++step) {
            // The level is checked after the call, so a creature already at 10 still gets one
            // LevelUp. If each call adds one level, a creature at 7 leaves the loop on its third
            // step.
            creature->LevelUp();
            if (creature->Level >= kMaxCreatureLevel)
                break;
        }
    });
}

void CPlayer::CheatKillHeroCreatures()
{
    KillCreaturesOf(LivePlayerOf(GoodPlayerId));
}

void CPlayer::CheatKillNeutralCreatures()
{
    KillCreaturesOf(LivePlayerOf(NeutralPlayerId));
}

void CPlayer::CheatKillEnemyCreatures()
{
    if (!Manager)
        return;
    // The good and neutral players are left out here because they have kill cheats of their own.
    WalkTagList<CPlayer>(Manager->AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* other) {
        if (other != this && other->TagId != GoodPlayerId && other->TagId != NeutralPlayerId)
            KillCreaturesOf(other);
    });
}

void CPlayer::CheatDestroyHearts()
{
    if (!Manager)
        return;
    WalkTagList<CPlayer>(Manager->AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* other) {
        if (other == this || other->TagId == GoodPlayerId || other->TagId == NeutralPlayerId)
            return;
        // The walk only picks the first heart object; the kill waits until it has finished, so the
        // owned list isn't changed from inside the visit. A player without a heart object is
        // passed over.
        CObject* heart = nullptr;
        ForEachOwned<CObject>(other, kThingObject, [&](CObject* object) {
            if (!heart && object->TypeId == kObjectTypeHeart)
                heart = object;
        });
        if (heart)
            heart->Kill();
    });
}
