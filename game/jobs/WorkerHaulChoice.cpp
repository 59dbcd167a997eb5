// The worker's choice of a hauling job: loose gold on its land (type 7),
// a neutral dead body for a graveyard (type 12) and a knocked-out creature
// for a prison or a lair (type 13), at one tile and, for bodies and
// creatures, over the lists of things.
//
// Positions in world units (4096 a tile); distances compared squared,
// (dx x dx) / 4096 + (dy x dy) / 4096 in 64 bits.
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/players/TaskStack.h"
#include "game/rooms/Room.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/Thing.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kStateFindWork = 10;
constexpr int32_t kStatePickUpGold = 27;
constexpr int32_t kStateAtBody = 40;
constexpr int32_t kStateAtCreature = 42;
constexpr int32_t kMoveReach = 128;
constexpr int32_t kMoveWorker = 232;
constexpr int32_t kTaskGold = 7;
constexpr int32_t kTaskBody = 12;
constexpr int32_t kTaskRescue = 13;
constexpr uint32_t kTerrainNoClaimA = 0x80;
constexpr uint8_t kRoomLair = 2;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomGraveyard = 14;
constexpr int32_t kBuildable = 3;
// Availability of a lair or prison for a rescue.
enum : int32_t {
    kNoRoomNotBuildable = 0,
    kNoRoomBuildable = 1,
    kNoneReachable = 2,
    kNoneWithSpace = 3,
    kRoomReady = 4,
};
// Player messages by availability 1, 2, 3.
constexpr int32_t kAvailabilityMessage[4] = {0, 41, 43, 42};

int64_t Distance2(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx / 4096 + dy * dy / 4096;
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

template <class T>
T* LiveOfKind(uint16_t tag, int32_t kind)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type == kind ? static_cast<T*>(thing) : nullptr;
}

std::vector<uint16_t> TagsOnTile(const MapElement* tile, int32_t kind)
{
    std::vector<uint16_t> tags;
    if (tile)
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            if (thing->Type == kind)
                tags.push_back(thing->TagId);
        });
    return tags;
}

uint16_t BodySize(const CDeadBody& body)
{
    return body.TypeData ? body.TypeData->RoomValue : 0;
}

// Knocked out and free to be carried: dying, alive, in no room, not dragged.
bool IsRescuable(CCreature& creature)
{
    return creature.IsDying() && !creature.IsDead() && creature.IsBeingDragged() == 0 &&
           (creature.RoomId == 0 || !creature.GetRoom());
}

} // namespace

// ---------------------------------------------------------------------------
// Loose gold.

int32_t CState::ImpEvaluateLooseGold(int32_t column, int32_t row, MapElement* tile)
{
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !tile || !Creature || !World)
        return 0;
    if (tile->GetOwnerTag() != owner->TagId && !(tile->GetTerrain().Flags & kTerrainNoClaimA))
        return 0;
    if (ImpHasGold(1))
        return 0;
    CCreature& c = *Creature;
    for (uint16_t tag : TagsOnTile(tile, kThingObject)) {
        CObject* gold = LiveOfKind<CObject>(tag, kThingObject);
        if (!gold || gold->IsDead() || gold->PlayerId != NeutralPlayerId || !(gold->TypeFlags() & objectflag::kGoldFlag))
            continue;
        uint16_t id = 0;
        if (!tasks->FindTask(kTaskGold, column, row, &id) && !tasks->AddTask(kTaskGold, column, row, &id))
            return 0;
        if (!CanMoveToPosition(gold->Position, kMoveReach))
            continue;
        CCreature* holder = ImpHolderOf(id, 0, 0);
        if (holder) {
            if (!ImpMayDisplace(*holder) ||
                !(Distance2(c.Position, gold->Position) < Distance2(holder->Position, gold->Position)))
                continue;
            if (!holder->SetState(kStateFindWork))
                return 0;
        }
        ImpReleaseTask();
        if (!ImpMoveTo(gold->Position, kStatePickUpGold, kMoveWorker, 0))
            return 0;
        ImpRecordJob(id, column, row, 0, 0, kTaskGold, 0);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Dead bodies.

namespace {

// A neutral body in no room, not dragged, on a tile of the player.
bool IsBodyCandidate(CWorld& world, CDeadBody* body, uint16_t player)
{
    if (!body || body->IsDead() || body->PlayerId != NeutralPlayerId || body->RoomId != 0 ||
        body->IsBeingDragged())
        return false;
    const MapElement* tile = world.GetMapElementAtPoint(body->Position);
    return tile && tile->GetOwnerTag() == player;
}

} // namespace

// One neutral body on a tile of the owner: a graveyard must take it and be
// reachable, and so must the body. A search that already knows that the
// owner has a graveyard with space passes known = true and draws nothing
// for it.
int32_t CState::ImpTakeBody(CDeadBody* body, bool known)
{
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !Creature || !World || !IsBodyCandidate(*World, body, owner->TagId))
        return 0;
    const int32_t column = body->Position.x >> 12, row = body->Position.y >> 12;
    CCreature& c = *Creature;
    const uint16_t size = BodySize(*body);
    CRoom* any = nullptr;
    if (!known && (!owner->ChooseRandomRoomOfTypeWithSpace(kRoomGraveyard, size, &any) || !any))
        return 0;
    CRoom* graveyard = nullptr;
    if (!owner->FindNearestReachableRoomWithSpace(&c, kRoomGraveyard, size, c.Position, &graveyard, kMoveReach) ||
        !graveyard || !CanMoveToPosition(TileCentre(graveyard->FirstSlab[0], graveyard->FirstSlab[1]), kMoveReach))
        return 0;
    if (!CanMoveToPosition(body->Position, kMoveReach))
        return 0;
    uint16_t id = 0;
    if (!tasks->FindTask(kTaskBody, column, row, &id) && !tasks->AddTask(kTaskBody, column, row, &id))
        return 0;
    CCreature* holder = ImpHolderOf(id, 0, 0);
    if (holder) {
        if (!ImpMayDisplace(*holder) ||
            !(Distance2(c.Position, body->Position) < Distance2(holder->Position, body->Position)))
            return 0;
        if (!holder->SetState(kStateFindWork))
            return 0;
    }
    ImpReleaseTask();
    if (!ImpMoveTo(body->Position, kStateAtBody, kMoveWorker, 0))
        return 0;
    ImpRecordJob(id, column, row, 0, 0, kTaskBody, 0);
    return 1;
}

int32_t CState::ImpEvaluateBody(int32_t, int32_t, MapElement* tile)
{
    CPlayer* owner = ImpOwner();
    if (!owner || !tile || tile->GetOwnerTag() != owner->TagId)
        return 0;
    for (uint16_t tag : TagsOnTile(tile, kThingDeadBody))
        if (ImpTakeBody(LiveOfKind<CDeadBody>(tag, kThingDeadBody), false))
            return 1;
    return 0;
}

int32_t CState::ImpFindBodyTask()
{
    CPlayer* owner = ImpOwner();
    if (!owner || !World)
        return 0;
    const CPlayer* neutral = World->GetPlayer(NeutralPlayerId);
    if (!neutral)
        return 0;
    std::vector<uint16_t> bodies;
    WalkTagList<CThing>(neutral->ThingsOwnedList[kThingDeadBody], &CThing::PlayerNode,
                        [&](CThing* body) { bodies.push_back(body->TagId); });
    // The owner's graveyards are looked at once, at the first body that
    // could go to one; none with space ends the search.
    bool known = false;
    for (uint16_t tag : bodies) {
        CDeadBody* body = LiveOfKind<CDeadBody>(tag, kThingDeadBody);
        if (!IsBodyCandidate(*World, body, owner->TagId))
            continue;
        if (!known) {
            CRoom* any = nullptr;
            if (!owner->ChooseRandomRoomOfTypeWithSpace(kRoomGraveyard, BodySize(*body), &any) || !any)
                return 0;
            known = true;
        }
        if (ImpTakeBody(body, true))
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Knocked-out creatures.

// Whether a lair (2) or a prison (11) can take a carried creature, worked out
// once per turn of the state machine: 0 no room and none buildable, 1 none
// but buildable, 2 none with space reachable, 3 none with space, 4 one
// ready (kept).
int32_t CState::ImpRoomAvailability(uint8_t type)
{
    int32_t& calculated = type == kRoomLair ? LairCalculated : PrisonCalculated;
    int32_t& availability = type == kRoomLair ? LairAvailability : PrisonAvailability;
    uint16_t& kept = type == kRoomLair ? Lair : Prison;
    if (calculated)
        return availability;
    calculated = 1;
    kept = 0;
    CPlayer* owner = ImpOwner();
    if (!owner || !Creature) {
        availability = kNoRoomNotBuildable;
        return availability;
    }
    CCreature& c = *Creature;
    CRoom* room = nullptr;
    if (owner->GetNumberOfRoomsOfType(type) == 0)
        availability = owner->GetRoomAvailability(type) == kBuildable ? kNoRoomBuildable : kNoRoomNotBuildable;
    else if (!owner->FindNearestRoomOfTypeWithSpace(type, 1, c.Position, &room) || !room)
        availability = kNoneWithSpace;
    else {
        CRoom* reachable = nullptr;
        if (!owner->FindNearestReachableRoomWithSpace(&c, type, 1, c.Position, &reachable, kMoveReach) || !reachable) {
            availability = kNoneReachable;
        } else {
            availability = kRoomReady;
            kept = reachable->TagId;
        }
    }
    return availability;
}

// Takes the rescue job of one creature: the task at its tile, the creature
// reachable, the place free or held by a farther worker.
int32_t CState::ImpTakeRescue(CCreature& k)
{
    TaskStack* tasks = ImpTasks();
    if (!tasks || !Creature)
        return 0;
    CCreature& c = *Creature;
    const int32_t column = k.Position.x >> 12, row = k.Position.y >> 12;
    uint16_t id = 0;
    if (!tasks->FindTask(kTaskRescue, column, row, &id) && !tasks->AddTask(kTaskRescue, column, row, &id))
        return 0;
    if (!CanMoveToPosition(k.Position, kMoveReach))
        return 0;
    CCreature* holder = ImpHolderOf(id, 0, 0);
    if (holder) {
        if (!ImpMayDisplace(*holder) || !(Distance2(c.Position, k.Position) < Distance2(holder->Position, k.Position)))
            return 0;
        if (!holder->SetState(kStateFindWork))
            return 0;
    }
    ImpReleaseTask();
    if (!ImpMoveTo(k.Position, kStateAtCreature, kMoveWorker, 0))
        return 0;
    ImpRecordJob(id, column, row, 0, 0, kTaskRescue, 0);
    return 1;
}

int32_t CState::ImpEvaluateRescue(int32_t, int32_t, MapElement* tile)
{
    CPlayer* owner = ImpOwner();
    if (!owner || !tile || !Creature || !World || tile->GetOwnerTag() != owner->TagId)
        return 0;
    const std::vector<uint16_t> tags = TagsOnTile(tile, kThingCreature);
    const uint16_t maskBit = owner->Number >= 1 && owner->Number <= 16 ? uint16_t(1u << (owner->Number - 1)) : 0;
    auto message = [&](int32_t availability, uint8_t roomType) {
        World->MessageQueue.AddMessage(kAvailabilityMessage[availability], owner->TagId, roomType, 0, 1);
    };
    auto enemy = [&](CCreature* k) {
        return k && k != Creature && k->PlayerId != owner->TagId && IsRescuable(*k);
    };
    // Enemies the owner marked first.
    for (uint16_t tag : tags) {
        CCreature* k = LiveOfKind<CCreature>(tag, kThingCreature);
        if (!enemy(k) || !(k->HighPriorityBody & maskBit))
            continue;
        const int32_t prison = ImpRoomAvailability(kRoomPrison);
        if (prison == kRoomReady) {
            if (ImpTakeRescue(*k))
                return 1;
            continue;
        }
        if (prison != kNoRoomNotBuildable)
            message(prison, kRoomPrison);
        break;
    }
    // Then the owner's own, to their lairs.
    for (uint16_t tag : tags) {
        CCreature* k = LiveOfKind<CCreature>(tag, kThingCreature);
        if (!k || k == Creature || k->PlayerId != owner->TagId || !IsRescuable(*k))
            continue;
        if (k->LairId != 0) {
            if (!LiveOfKind<CObject>(k->LairId, kThingObject)) {
                k->LairId = 0;
                continue;
            }
        } else {
            const int32_t lair = ImpRoomAvailability(kRoomLair);
            if (lair != kRoomReady) {
                if (lair != kNoRoomNotBuildable)
                    message(lair, kRoomLair);
                continue;
            }
        }
        if (ImpTakeRescue(*k))
            return 1;
    }
    // Last the other enemies.
    for (uint16_t tag : tags) {
        CCreature* k = LiveOfKind<CCreature>(tag, kThingCreature);
        if (!enemy(k) || (k->HighPriorityBody & maskBit))
            continue;
        const int32_t prison = ImpRoomAvailability(kRoomPrison);
        if (prison != kRoomReady) {
            if (prison != kNoRoomNotBuildable)
                message(prison, kRoomPrison);
            return 0;
        }
        if (ImpTakeRescue(*k))
            return 1;
    }
    return 0;
}

int32_t CState::ImpFindRescueTask()
{
    CPlayer* owner = ImpOwner();
    if (!owner || !World)
        return 0;
    // Collected first: an evaluation may send another worker back to
    // state 10 while the lists are walked.
    std::vector<uint16_t> candidates;
    WalkTagList<CPlayer>(World->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            CCreature* k = static_cast<CCreature*>(thing);
            const MapElement* tile = World->GetMapElementAtPoint(k->Position);
            if (tile && tile->GetOwnerTag() == owner->TagId && IsRescuable(*k))
                candidates.push_back(k->TagId);
        });
    });
    for (uint16_t tag : candidates) {
        CCreature* k = LiveOfKind<CCreature>(tag, kThingCreature);
        if (!k || !IsRescuable(*k))
            continue;
        const int32_t column = k->Position.x >> 12, row = k->Position.y >> 12;
        if (ImpEvaluateRescue(column, row, World->GetMapElement(column, row)))
            return 1;
    }
    return 0;
}
