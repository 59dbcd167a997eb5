// The thieving jobs: stealing gold from a hostile player's treasury and
// carrying it home (job 25, states 170-172), and the raids of the treasury
// (job 13, states 163-165), the library (job 14, states 160-162) and the
// workshop (job 17, states 166-168) whose raiders leave the map with their
// loot where they were made (state 169).
//
// Positions in world units (4096 a tile); gold in coins.
//
// The take states collect the tags of the things on their tile before they
// act: taking gold empties and removes piles along the room's chain, and
// releasing a crate re-arranges the workshop's crates, so a list walked
// while they act could lose its place.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/RenderInfo.h"
#include "game/things/Thing.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "sound/SoundSystem.h"

namespace thiefjobs {

constexpr uint8_t kRoomTreasury = 1;
constexpr uint8_t kRoomLibrary = 6;
constexpr uint8_t kRoomWorkshop = 10;

constexpr int32_t kJobRaidTreasury = 13;
constexpr int32_t kJobRaidLibrary = 14;
constexpr int32_t kJobRaidWorkshop = 17;

constexpr int32_t kStateLibraryGo = 160;
constexpr int32_t kStateLibraryFind = 161;
constexpr int32_t kStateLibraryTake = 162;
constexpr int32_t kStateTreasuryGo = 163;
constexpr int32_t kStateTreasuryFind = 164;
constexpr int32_t kStateTreasuryTake = 165;
constexpr int32_t kStateWorkshopGo = 166;
constexpr int32_t kStateWorkshopFind = 167;
constexpr int32_t kStateWorkshopTake = 168;
constexpr int32_t kStateEscape = 169;
constexpr int32_t kStateStealFind = 170;
constexpr int32_t kStateStealTake = 171;
constexpr int32_t kStateStealHome = 172;
constexpr int32_t kStateFollowLeader = 222;
constexpr int32_t kStateDoGoodJob = 226;

// Movement flags of the walks.
constexpr int32_t kMoveIntoRoom = 0x69;
constexpr int32_t kMoveToPoint = 0x68;
constexpr int32_t kMoveRaidRoom = 0x01;
constexpr int32_t kMoveReachTest = 3;

// The raider's player: the third record of the player manager.
constexpr int32_t kRaidedPlayerNumber = 3;

constexpr int32_t kTriggerStealing = 13;
constexpr int32_t kEffectEscape = 15;
constexpr int32_t kMusicRaise = 256;
// Type flag word: the creature leaves without the escape effect.
constexpr uint32_t kTypeNoEscapeEffect = 1u << 10;
// Percent of the stolen gold a thief loses on reaching home.
constexpr uint64_t kHomeLossPercent = 75;

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

CFixedVector CreationPoint(const CCreature& c)
{
    return TileCentre(c.CreatedAtMapX, c.CreatedAtMapY);
}

uint32_t ObjectFlags(const CObject& object)
{
    return object.TypeData ? object.TypeData->Flags : 0;
}

// The room under the creature when it is the given player's room of the
// type, else null.
CRoom* PlayersRoomUnder(CWorld& world, const CCreature& c, uint8_t type, uint16_t player)
{
    MapElement* tile = world.GetMapElementAtPoint(c.Position);
    if (!tile || !tile->IsPlayersRoomOfType(type, player, 0))
        return nullptr;
    return tile->GetRoom();
}

// The room under the creature, of any type and owner.
CRoom* RoomUnder(CWorld& world, const CCreature& c)
{
    MapElement* tile = world.GetMapElementAtPoint(c.Position);
    return tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
}

// The tags of the things on the creature's tile, in list order.
std::vector<uint16_t> ThingsUnder(CWorld& world, const CCreature& c)
{
    std::vector<uint16_t> tags;
    if (const MapElement* tile = world.GetMapElementAtPoint(c.Position))
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode,
                            [&](CThing* thing) { tags.push_back(thing->TagId); });
    return tags;
}

// The tags of a room's stored objects, in list order.
std::vector<uint16_t> RoomObjects(const CRoom& room)
{
    std::vector<uint16_t> tags;
    WalkTagList<CObject>(room.ObjectList, &CObject::RoomNode,
                         [&](CObject* object) { tags.push_back(object->TagId); });
    return tags;
}

// The live player of the manager's third record, or null.
CPlayer* RaidedPlayer(CWorld& world)
{
    return world.Players.FindLivePlayer(kRaidedPlayerNumber);
}

// How much more gold the creature can carry: its type's maximum at its
// level less what it holds, never below 0.
int32_t GoldWanted(const CCreature& c)
{
    const int64_t capacity = c.TypeData ? c.TypeData->GetMaxGold(c.Level) : 0;
    const int64_t wanted = capacity - int64_t(c.GoldHeld);
    return wanted > 0 ? int32_t(wanted) : 0;
}

// A party leader's followers (its owner's creatures of the same party with
// the follower bit, following it in state 222 or walking there) take the
// leader's job against the leader's target player.
void CallFollowers(CCreature& leader, int32_t job)
{
    if (!(leader.FlagsByte & kCreaturePartyLeader))
        return;
    CPlayer* owner = leader.GetOwner();
    if (!owner)
        return;
    std::vector<uint16_t> followers;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type != kThingCreature || thing == &leader)
            return;
        const CCreature& member = *static_cast<const CCreature*>(thing);
        if (member.PartyId == leader.PartyId && (member.FlagsByte & kCreaturePartyMember) &&
            (member.State.CurrentState == kStateFollowLeader || member.State.UtilityNewState == kStateFollowLeader))
            followers.push_back(member.TagId);
    });
    for (uint16_t tag : followers) {
        CCreature* member = worldcommand::LiveCreature(tag);
        if (!member)
            continue;
        member->SetGoodJob(job, leader.GoodAttackPlayerId, 0);
        member->SetState(kStateDoGoodJob);
    }
}

// The victim of a gold thief: the first live player in the manager's order
// that the owner is hostile to and that has a treasury holding gold, with
// that treasury (nearest the creature). With walk set the thief must also
// reach the treasury and set off into it (arriving in state 170).
CPlayer* FindGoldVictim(CState& state, CRoom** treasury, bool walk)
{
    CCreature& c = *state.Creature;
    CWorld& world = *state.World;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return nullptr;
    std::vector<uint16_t> players;
    WalkTagList<CPlayer>(world.Players.AllocatedList, &CPlayer::PlayerManagerNode,
                         [&](CPlayer* player) { players.push_back(player->TagId); });
    for (uint16_t tag : players) {
        CPlayer* player = world.GetPlayer(tag);
        if (!player || !owner->IsEnemyOf(tag))
            continue;
        CRoom* room = nullptr;
        if (!player->FindNearestTreasuryWithGold(c.Position, &room) || !room)
            continue;
        if (walk && (!state.CanMoveToRoom(room, kMoveReachTest) ||
                     !state.CreatureInitMovement(room, kStateStealFind, kMoveIntoRoom)))
            continue;
        *treasury = room;
        return player;
    }
    return nullptr;
}

// The first gold pile of the treasury to which the creature sets off,
// arriving in the given state: 1 when it set off.
int32_t GoToFirstPile(CState& state, const CRoom& treasury, int32_t arrival)
{
    for (uint16_t tag : RoomObjects(treasury)) {
        CObject* pile = LiveObjectOfTag(tag);
        if (!pile || pile->TypeId != objecttype::kGoldBag)
            continue;
        if (state.InitMovementToPosition(pile->Position.x, pile->Position.y, arrival, kMoveToPoint))
            return 1;
    }
    return 0;
}

// The first object of the room whose type has one of the flags to which the
// creature sets off, arriving in the given state.
int32_t GoToFirstFlagged(CState& state, const CRoom& room, uint32_t flags, int32_t arrival)
{
    for (uint16_t tag : RoomObjects(room)) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object || !(ObjectFlags(*object) & flags))
            continue;
        if (state.InitMovementToPosition(object->Position.x, object->Position.y, arrival, 0))
            return 1;
    }
    return 0;
}

// The gold thief's way home: into its owner's nearest treasury holding gold,
// else to its owner's heart tile; 1 when it set off.
int32_t LeaveHome(CState& state)
{
    CCreature& c = *state.Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    CRoom* own = nullptr;
    if (owner->FindNearestTreasuryWithGold(c.Position, &own) && own &&
        state.CreatureInitMovement(own, kStateStealHome, kMoveIntoRoom))
        return 1;
    uint16_t column = 0, row = 0;
    owner->GetDungeonHeartPosition(&column, &row);
    if (!state.World->IsTileOnMap(column, row))
        return 0;
    const CFixedVector heart = TileCentre(column, row);
    return state.InitMovementToPosition(heart.x, heart.y, kStateStealHome, kMoveToPoint) ? 1 : 0;
}

// The raider's way out: back to where it was made, where it vanishes.
int32_t LeaveWithLoot(CState& state)
{
    const CFixedVector point = CreationPoint(*state.Creature);
    return state.InitMovementToPosition(point.x, point.y, kStateEscape, 0) ? 1 : 0;
}

// Takes gold from the piles on the creature's tile and sets off with it;
// back to the previous state (answering 1) when no pile let it leave.
int32_t TakeGold(CState& state, int32_t previous, int32_t (*leave)(CState&))
{
    CCreature& c = *state.Creature;
    CWorld& world = *state.World;
    c.FireTriggerEvent(kTriggerStealing);
    const int32_t column = c.Position.x >> 12, row = c.Position.y >> 12;
    for (uint16_t tag : ThingsUnder(world, c)) {
        CObject* pile = LiveObjectOfTag(tag);
        if (!pile || pile->TypeId != objecttype::kGoldBag)
            continue;
        if (CRoom* room = RoomUnder(world, c)) {
            const int32_t taken = room->TakeGoldFromTile(column, row, GoldWanted(c));
            // Half of what was taken is lost.
            if (taken > 0)
                c.AddGold(int32_t(uint32_t(taken) / 2));
        }
        if (leave(state))
            return 1;
    }
    state.SetState(previous);
    return 1;
}

// Takes a crate off the floor of the room under the creature, when the room
// holds it, and picks it up.
void TakeCrate(CWorld& world, CCreature& c, CObject& crate)
{
    CRoom* room = RoomUnder(world, c);
    if (room && crate.RoomId == room->TagId)
        room->ReleaseObject(&crate);
    for (int16_t& word : crate.RenderInfo.Rotation)
        word = 0;
    crate.RenderInfo.Advance();
    c.PickUpThing(&crate);
}

// A raid starter's check: the raided player is another player, and its
// nearest room of the type holding at least one thing can be reached.
// Gives that room, or null.
CRoom* FindRaidedRoom(CState& state, uint8_t type, bool testReach)
{
    CCreature& c = *state.Creature;
    CPlayer* raided = RaidedPlayer(*state.World);
    if (!raided || raided->TagId == c.PlayerId)
        return nullptr;
    CRoom* room = nullptr;
    if (!raided->FindNearestRoomOfTypeWithCapacity(type, 1, c.Position, &room) || !room)
        return nullptr;
    if (testReach && !state.CanMoveToRoom(room, kMoveReachTest))
        return nullptr;
    return room;
}

// States 161 and 167: at a raided room, off to its first object of the
// kind; the leader's followers come along.
int32_t FindLoot(CState& state, uint8_t type, uint32_t flags, int32_t arrival, int32_t job)
{
    CCreature& c = *state.Creature;
    CPlayer* raided = RaidedPlayer(*state.World);
    if (!raided)
        return 0;
    CRoom* room = PlayersRoomUnder(*state.World, c, type, raided->TagId);
    if (!room || !GoToFirstFlagged(state, *room, flags, arrival))
        return 0;
    CallFollowers(c, job);
    return 1;
}

} // namespace thiefjobs

// --- Job starters ---

// Job 25: off into a hostile player's treasury to steal gold.
int32_t CState::TryJobStealGold()
{
    if (!Creature || !World)
        return 0;
    CRoom* treasury = nullptr;
    return thiefjobs::FindGoldVictim(*this, &treasury, true) ? 1 : 0;
}

// Job 13: raid the treasury of the player under attack.
int32_t CState::TryJobRaidTreasury()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* target = GetGoodAttackPlayer();
    if (!target || target->TagId == c.PlayerId)
        return 0;
    CRoom* treasury = target->FindNearestRoomOfType(thiefjobs::kRoomTreasury, c.Position);
    if (!treasury || !CanMoveToRoom(treasury, thiefjobs::kMoveReachTest))
        return 0;
    return SetState(thiefjobs::kStateTreasuryGo);
}

// Job 14: raid a library holding an item.
int32_t CState::TryJobRaidLibrary()
{
    if (!Creature || !World)
        return 0;
    if (!thiefjobs::FindRaidedRoom(*this, thiefjobs::kRoomLibrary, true))
        return 0;
    return SetState(thiefjobs::kStateLibraryGo);
}

// Job 17: raid a workshop holding a crate.
int32_t CState::TryJobRaidWorkshop()
{
    if (!Creature || !World)
        return 0;
    if (!thiefjobs::FindRaidedRoom(*this, thiefjobs::kRoomWorkshop, true))
        return 0;
    return SetState(thiefjobs::kStateWorkshopGo);
}

// --- Job 25: stealing gold ---

// In the victim's treasury: off to its first gold pile.
int32_t CState::StealGoldFindPile()
{
    if (!Creature || !World)
        return 0;
    CRoom* treasury = nullptr;
    CPlayer* victim = thiefjobs::FindGoldVictim(*this, &treasury, false);
    if (!victim)
        return 0;
    CRoom* room = thiefjobs::PlayersRoomUnder(*World, *Creature, thiefjobs::kRoomTreasury, victim->TagId);
    if (!room)
        return 0;
    return thiefjobs::GoToFirstPile(*this, *room, thiefjobs::kStateStealTake);
}

int32_t CState::StealGoldTake()
{
    if (!Creature || !World)
        return 0;
    return thiefjobs::TakeGold(*this, thiefjobs::kStateStealFind, thiefjobs::LeaveHome);
}

// Home: three quarters of the stolen gold are gone on the way.
int32_t CState::StealGoldHome()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    const uint64_t lost = uint64_t(uint32_t(c.GoldHeld)) * thiefjobs::kHomeLossPercent / 100;
    c.RemoveGold(int32_t(uint32_t(lost)));
    if (c.CarryingId != 0)
        c.PutDownThing();
    return 0;
}

// --- Job 13: raiding a treasury ---

int32_t CState::RaidTreasuryGo()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* raided = thiefjobs::RaidedPlayer(*World);
    if (!raided || raided->TagId == c.PlayerId)
        return 0;
    CRoom* treasury = raided->FindNearestRoomOfType(thiefjobs::kRoomTreasury, c.Position);
    if (!treasury ||
        !CreatureInitMovement(treasury, thiefjobs::kStateTreasuryFind, thiefjobs::kMoveIntoRoom))
        return 0;
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->RaiseMusicLevel(thiefjobs::kMusicRaise);
    return 1;
}

int32_t CState::RaidTreasuryFindPile()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const uint16_t victim = c.PlayerId == GoodPlayerId ? c.GoodAttackPlayerId : c.PlayerId;
    CRoom* room = thiefjobs::PlayersRoomUnder(*World, c, thiefjobs::kRoomTreasury, victim);
    if (!room || !thiefjobs::GoToFirstPile(*this, *room, thiefjobs::kStateTreasuryTake))
        return 0;
    thiefjobs::CallFollowers(c, thiefjobs::kJobRaidTreasury);
    return 1;
}

int32_t CState::RaidTreasuryTake()
{
    if (!Creature || !World)
        return 0;
    return thiefjobs::TakeGold(*this, thiefjobs::kStateTreasuryFind, thiefjobs::LeaveWithLoot);
}

// --- Job 14: raiding a library ---

int32_t CState::RaidLibraryGo()
{
    if (!Creature || !World)
        return 0;
    CRoom* library = thiefjobs::FindRaidedRoom(*this, thiefjobs::kRoomLibrary, false);
    return library && CreatureInitMovement(library, thiefjobs::kStateLibraryFind, thiefjobs::kMoveRaidRoom) ? 1
                                                                                                                : 0;
}

int32_t CState::RaidLibraryFindItem()
{
    if (!Creature || !World)
        return 0;
    return thiefjobs::FindLoot(*this, thiefjobs::kRoomLibrary, objectflag::kSparkles, thiefjobs::kStateLibraryTake,
                               thiefjobs::kJobRaidLibrary);
}

// At an item: picks up the first research item or crate on the tile and
// sets off with it.
int32_t CState::RaidLibraryTake()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.FireTriggerEvent(thiefjobs::kTriggerStealing);
    for (uint16_t tag : thiefjobs::ThingsUnder(*World, c)) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object)
            continue;
        const uint32_t flags = thiefjobs::ObjectFlags(*object);
        if (flags & objectflag::kSparkles) {
            CRoom* room = thiefjobs::RoomUnder(*World, c);
            if (room && object->RoomId == room->TagId)
                room->ReleaseResearchItem(object);
            c.PickUpThing(object);
            if (thiefjobs::LeaveWithLoot(*this))
                return 1;
        } else if (flags & objectflag::kCrate) {
            thiefjobs::TakeCrate(*World, c, *object);
            if (thiefjobs::LeaveWithLoot(*this))
                return 1;
        }
    }
    SetState(thiefjobs::kStateLibraryFind);
    return 1;
}

// --- Job 17: raiding a workshop ---

int32_t CState::RaidWorkshopGo()
{
    if (!Creature || !World)
        return 0;
    CRoom* workshop = thiefjobs::FindRaidedRoom(*this, thiefjobs::kRoomWorkshop, false);
    return workshop && CreatureInitMovement(workshop, thiefjobs::kStateWorkshopFind, thiefjobs::kMoveRaidRoom)
               ? 1
               : 0;
}

int32_t CState::RaidWorkshopFindCrate()
{
    if (!Creature || !World)
        return 0;
    return thiefjobs::FindLoot(*this, thiefjobs::kRoomWorkshop, objectflag::kCrate, thiefjobs::kStateWorkshopTake,
                               thiefjobs::kJobRaidWorkshop);
}

// At a crate: picks up the first crate on the tile and sets off with it.
int32_t CState::RaidWorkshopTake()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.FireTriggerEvent(thiefjobs::kTriggerStealing);
    for (uint16_t tag : thiefjobs::ThingsUnder(*World, c)) {
        CObject* crate = LiveObjectOfTag(tag);
        if (!crate || !(thiefjobs::ObjectFlags(*crate) & objectflag::kCrate))
            continue;
        thiefjobs::TakeCrate(*World, c, *crate);
        if (thiefjobs::LeaveWithLoot(*this))
            return 1;
        break;
    }
    SetState(thiefjobs::kStateWorkshopFind);
    return 1;
}

// --- The raiders' end ---

// At the creation point: the raider leaves the map with its loot; the loot
// is destroyed and no body is left.
int32_t CState::EscapeWithLoot()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.RemoveGold(c.GoldHeld);
    if (c.CarryingId != 0) {
        const uint16_t carried = c.CarryingId;
        c.PutDownThing();
        if (CThing* thing = worldcommand::LiveThing(carried))
            thing->Kill();
    }
    c.Flags &= ~kCreatureDeadBodyOnDestroy;
    c.Kill();
    if (!c.TypeData || !(c.TypeData->TypeFlags & thiefjobs::kTypeNoEscapeEffect))
        World->CreateEffectAt(thiefjobs::kEffectEscape, c.PlayerId, c.Position, 0, nullptr);
    return 0;
}
