// The worker's hauling: loose gold picked up and stored in a treasury or
// the heart (27 to 29), library items and crates dragged to their rooms
// (30 to 33), crates taken to trap and door blueprints (34 to 37), dead
// bodies dragged to a graveyard (40, 41), and knocked-out creatures dragged
// to a prison (42 to 44, 46 to 48) or, the owner's own, to their lair (45).
//
// Positions in world units (4096 a tile); gold in units; game turns.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/players/TaskStack.h"
#include "game/rooms/Room.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Thing.h"
#include "game/things/Trap.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateFindWork = 10;
constexpr int32_t kStateAtTreasuryTile = 28;
constexpr int32_t kStateDropGold = 29;
constexpr int32_t kStateBodyAtGraveyard = 41;
constexpr int32_t kStatePrisonerAtDoor = 43;
constexpr int32_t kStatePrisonerInside = 44;
constexpr int32_t kStateOwnToLair = 45;
constexpr int32_t kStateOutOfPrison = 46;
constexpr int32_t kStateLeavePrison = 47;
constexpr int32_t kStatePutPrisonerDown = 48;
constexpr int32_t kStateSleepInLair = 79;
constexpr int32_t kMoveCarry = 232;
constexpr int32_t kMoveCreature = 224;
constexpr int32_t kMoveReach = 128;
constexpr int32_t kTaskGold = 7;
constexpr int32_t kTaskBody = 12;
constexpr int32_t kTaskRescue = 13;
constexpr int32_t kMessageNoTreasurySpace = 42;
constexpr int32_t kMessageNoTreasuryReachable = 43;
constexpr int32_t kVariableGoldPerTile = 24;
// The heart has no treasury size to multiply by, so state 29 counts it as this many tiles when it
// works out its capacity.
constexpr int32_t kHeartTiles = 16;
// About a third of a tile (4096 / 3), tested on x and y apart with >=, so a thing 1364 units off
// is in reach and one 1365 off is not.
constexpr int32_t kPickUpReach = 1365;
constexpr int32_t kSampleGoldStored = 196;
constexpr int32_t kSampleBodyDelivered = 269;
constexpr uint8_t kCarryBits = kCreatureFighter | kCreatureWorkerFlag;   // bits 0 and 3
// State 27 picks up object types 1 to 3; the search for a treasury tile looks at the gold held by
// type 3 alone.
constexpr uint8_t kGoldObject = 1;
constexpr uint8_t kGoldPile = 3;
enum : uint8_t {
    kRoomTreasury = 1,
    kRoomLair = 2,
    kRoomHeart = 5,
    kRoomPrison = 11,
    kRoomGraveyard = 14,
};
// The eight spots of a treasury tile a worker stores gold from.
constexpr int32_t kGoldSpots[8][2] = {{682, 682},   {2047, 682},  {3412, 682},  {682, 2047},
                                      {3412, 2047}, {682, 3412},  {2047, 3412}, {3412, 3412}};

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// The differences are widened to 64 bits before squaring, as a span of many tiles would overflow
// 32. Each term is divided on its own, so an offset below 64 units counts as nothing: 63 x 63 /
// 4096 = 0, 64 x 64 / 4096 = 1.
int64_t Distance2(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx / 4096 + dy * dy / 4096;
}

// Turns a stored tag back into a thing, or null for tag 0, a dead tag or a kind outside the table.
// Tags are kept across kills and moves, so they must go through here again before each use.
CThing* LiveThing(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}

// The kind test is what makes the static_cast valid: T must be the class that belongs to the given
// kind.
template <class T>
T* LiveOfKind(uint16_t tag, int32_t kind)
{
    CThing* thing = LiveThing(tag);
    return thing && thing->Type == kind ? static_cast<T*>(thing) : nullptr;
}

// The things on a tile, collected: the caller may kill or move them.
std::vector<uint16_t> ThingsOnTile(const MapElement* tile)
{
    // A null tile gives an empty list, so callers can loop over the result without testing the
    // tile first.
    std::vector<uint16_t> tags;
    if (tile)
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode,
                            [&](CThing* thing) { tags.push_back(thing->TagId); });
    return tags;
}

CRoom* RoomOf(const MapElement* tile)
{
    return tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
}

uint16_t BodySize(const CDeadBody& body)
{
    return body.TypeData ? body.TypeData->RoomValue : 0;
}

uint16_t CreatureSize(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->RoomValue : 0;
}

// An exact fit is accepted: with a capacity of 20 and 17 used, a body of size 3 still goes in. A
// body without type data has size 0.
bool GraveyardTakes(const CRoom& room, const CDeadBody& body)
{
    return room.TypeId == kRoomGraveyard && int32_t(room.TotalCapacity) >= int32_t(room.UsedCapacity) + BodySize(body);
}

void PlayWorkerSample(CCreature& worker, int32_t sample)
{
    worker.PlaySample(sample);
}

} // namespace

// ---------------------------------------------------------------------------
// Gold.

int32_t CState::ImpTakeGoldToTreasury()
{
    // Returns 1 when the worker is on its way to a store, 0 when no room or tile was found or the
    // move failed. It first picks the nearest reachable room with space, then a tile in it, then a
    // spot on that tile.
    CPlayer* owner = ImpOwner();
    if (!Creature || !owner || !World)
        return 0;
    CCreature& c = *Creature;
    // Set before the path test, so that the message below can tell a full treasury from one that
    // cannot be reached.
    bool spaceExists = false;
    bool hasTreasury = false;
    CRoom* best = nullptr;
    int64_t bestDistance = 0;
    WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId == kRoomTreasury)
            hasTreasury = true;
        // The heart also takes gold, but only while bit 0 of its FlagByte is clear; state 29 makes
        // the same test on arrival, and the two must agree.
        if (room->TypeId != kRoomTreasury && !(room->TypeId == kRoomHeart && !(room->FlagByte & 1)))
            return;
        // The tally is raised to 0 before it becomes unsigned: a tally of -1 would otherwise turn
        // into 4294967295 and make the room look full.
        if (uint32_t(std::max(room->GetGoldTally(), 0)) >= room->GetGoldCapacity())
            return;
        spaceExists = true;
        const CFixedVector centre = TileCentre(room->FirstSlab[0], room->FirstSlab[1]);
        const int64_t d = Distance2(c.Position, centre);
        // The distance is compared before the path is asked for, so reachability is tested only
        // for rooms nearer than the best so far. On a tie the room earlier in the list stays.
        if (best && d >= bestDistance)
            return;
        if (!CanMoveToPosition(centre, kMoveReach))
            return;
        best = room;
        bestDistance = d;
    });
    if (!best) {
        // Without a treasury no message goes out, even when the heart is full. Message 43 says
        // that a room with space exists but none can be reached, 42 that none has space.
        if (hasTreasury)
            World->MessageQueue.AddMessage(spaceExists ? kMessageNoTreasuryReachable : kMessageNoTreasurySpace,
                                           owner->TagId, 1, 0, 1);
        return 0;
    }
    const GlobalVariables* globals = GetGlobalVariables();
    // Without the globals this is 0, no pile then counts as having room, and just a tile free of
    // objects is accepted below.
    const int64_t perTile = globals ? globals->GetU32(kVariableGoldPerTile) : 0;
    CFixedVector start;
    // The walk along the room's tiles begins at a random one, so workers do not all fill the room
    // from its first tile.
    best->GetRandomTilePosition(start, 1, 0);
    const int32_t startColumn = start.x >> 12, startRow = start.y >> 12;
    int32_t column = startColumn, row = startRow;
    // At most one round of the chain (and never more steps than the map has
    // tiles, so a broken chain cannot loop).
    const int32_t limit = std::max(best->Size, 1) + 1;
    bool found = false;
    for (int32_t step = 0; step < limit; ++step) {
        const MapElement* tile = World->GetMapElement(column, row);
        if (!tile)
            break;
        // A tile will do when it holds no object at all, or when one of its gold piles is below
        // the tile's limit. With a limit of 250, a pile of 200 is accepted, while a tile with a
        // pile of 250 and nothing else is passed over.
        bool free = true;
        bool roomForGold = false;
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            if (thing->Type != kThingObject)
                return;
            free = false;
            const CObject* object = static_cast<CObject*>(thing);
            if (object->TypeId == kGoldPile && int64_t(object->GoldHeld) < perTile)
                roomForGold = true;
        });
        if (free || roomForGold) {
            found = true;
            break;
        }
        int32_t nextColumn = tile->NextRoomTile[0], nextRow = tile->NextRoomTile[1];
        // The pair 0, 0 marks the end of the chain. Going on from the first slab lets a walk that
        // began in the middle reach the tiles before its start as well.
        if (nextColumn == 0 && nextRow == 0) {
            nextColumn = best->FirstSlab[0];
            nextRow = best->FirstSlab[1];
        }
        column = nextColumn;
        row = nextRow;
        // Back at the start, every tile of the chain has been seen.
        if (column == startColumn && row == startRow)
            break;
    }
    // The room's tally promised space but no tile offers any; the worker gets no move and the
    // player no message.
    if (!found)
        return 0;
    // The draw indexes kGoldSpots, so its bound must stay equal to the table's eight rows. The
    // middle of the tile is not among the spots, which leaves state 28 a centre to turn to.
    const uint32_t spot = Random(8, &World->GameSeed, "WorkerHauling", __LINE__);
    // Column 10 with the first spot gives x = 10 x 4096 + 682 = 41642.
    const CFixedVector point{column * 4096 + kGoldSpots[spot][0], row * 4096 + kGoldSpots[spot][1], 0};
    return ImpMoveTo(point, kStateAtTreasuryTile, kMoveCarry, 0) ? 1 : 0;
}

// State 27: picking up loose gold.
template <>
int32_t CState::spJobState<27>()
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    TaskStack* tasks = ImpTasks();
    if (tasks && ImpTaskIs(kTaskGold)) {
        // The task goes first, and the id is cleared with it: ImpReleaseTask skips giving back a
        // place when the id is 0, and the slot may soon belong to another task.
        tasks->RemoveTaskById(ImpTaskID);
        ImpTaskID = 0;
        // What the worker can still carry. It is negative when the worker holds more than its
        // level allows; the clamp below then takes 0 from the pile.
        int64_t room = int64_t(c.TypeData->GetMaxGold(c.Level)) - c.GoldHeld;
        const MapElement* tile = World->GetMapElementAtPoint(c.Position);
        for (uint16_t tag : ThingsOnTile(tile)) {
            CObject* pile = LiveOfKind<CObject>(tag, kThingObject);
            if (!pile || pile->PlayerId != NeutralPlayerId || pile->TypeId < kGoldObject || pile->TypeId > kGoldPile ||
                std::abs(pile->Position.x - c.Position.x) >= kPickUpReach ||
                std::abs(pile->Position.y - c.Position.y) >= kPickUpReach)
                continue;
            // With room for 50 and a pile of 200, m is 50 and the pile stays with 150. With a pile
            // of 30, m is 30, the pile is emptied and killed, and room for 20 is left for the next
            // one.
            const int32_t m = int32_t(std::clamp<int64_t>(std::min<int64_t>(pile->GoldHeld, room), 0, INT32_MAX));
            if (pile->AddGoldHeld(-m) == 0)
                pile->Kill();
            c.AddGold(m);
            if (ImpHasGold(1))
                break;
            room -= m;
        }
        // If no store can be had, the worker goes back to finding work with the gold still on it.
        if (ImpHasGold(1) && ImpTakeGoldToTreasury())
            return 1;
    } else {
        ImpTaskID = 0;
    }
    return SetState(kStateFindWork);
}

// State 28: at the treasury tile, facing its centre.
template <>
int32_t CState::spJobState<28>()
{
    if (!Creature)
        return 0;
    const CFixedVector centre = TileCentre(Creature->Position.x >> 12, Creature->Position.y >> 12);
    // A result other than 0 means the turn is not finished: the state stays as it is and the gold
    // is not dropped yet.
    if (Creature->TurnTowards(centre) != 0)
        return 1;
    return SetState(kStateDropGold);
}

// State 29: storing the gold, up to the room's capacity.
template <>
int32_t CState::spJobState<29>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // The room is looked up again from where the worker stands, because it may have been sold or
    // have changed hands during the walk.
    CRoom* room = RoomOf(World->GetMapElementAtPoint(c.Position));
    if (!room || room->Owner != c.PlayerId)
        return 0;
    int64_t tiles = 0;
    if (room->TypeId == kRoomHeart && !(room->FlagByte & 1))
        tiles = kHeartTiles;
    else if (room->TypeId == kRoomTreasury)
        tiles = room->Size;
    else
        return 0;
    const GlobalVariables* globals = GetGlobalVariables();
    // A treasury of 9 tiles at 250 a tile holds 2250. The product is made in 64 bits.
    const int64_t capacity = tiles * (globals ? globals->GetU32(kVariableGoldPerTile) : 0);
    const int64_t total = room->GetGoldTally();
    // Only a room below its capacity takes gold: one holding more (its
    // tiles sold) must not hand gold back to the worker.
    if (total < capacity) {
        // With 2200 of 2250 stored and 120 carried, 50 go into the room and the worker keeps 70.
        const int32_t amount = int32_t(std::min<int64_t>(c.GoldHeld, capacity - total));
        // A worker that arrives with no gold stores nothing and makes no sound.
        if (amount > 0) {
            room->StoreGold(c.Position.x >> 12, c.Position.y >> 12, amount);
            c.RemoveGold(amount);
            if (CSoundSystemInterface* sound = GetSoundSystem()) {
                const ObjectTypeData* gold = World->GetObjectType(kGoldObject);
                const int32_t at[3] = {c.Position.x, c.Position.y, c.Position.z};
                if (gold)
                    sound->PlaySoundAt(0, gold->SoundBank, kSampleGoldStored, at);
            }
        }
    }
    // Gold that did not fit stays with the worker, and the search for work starts over.
    return SetState(kStateFindWork);
}

// ---------------------------------------------------------------------------
// Dead bodies.

namespace {

// The graveyard a body can go to, for the worker: first the nearest
// reachable one with space, when it has a free body tile; else the last of
// the owner's graveyards in room-list order with capacity and a free body
// tile. The point is the free tile's (2047, 682) spot.
CRoom* FindGraveyard(CState& state, CCreature& worker, CDeadBody& body, bool nearestFirst, CFixedVector* point)
{
    // State 40 calls this with nearestFirst false to choose the first target, state 41 with true
    // when the graveyard it reached refuses the body. On null the point is left unwritten.
    CPlayer* owner = worker.GetOwner();
    if (!owner)
        return nullptr;
    CFixedVector tile;
    auto spotOf = [&](const CFixedVector& t) {
        // Clearing the low 12 bits gives the tile's corner: x = 43100 becomes 40960, and the
        // spot's x is 43007.
        return CFixedVector{(t.x & ~4095) + 2047, (t.y & ~4095) + 682, 0};
    };
    if (nearestFirst) {
        CRoom* nearest = nullptr;
        // Space in the capacity count does not mean that a body tile is free, so both are tested;
        // if either fails, the search goes on over the room list.
        if (owner->FindNearestReachableRoomWithSpace(&worker, kRoomGraveyard, BodySize(body), worker.Position,
                                                     &nearest, kMoveReach) &&
            nearest && GraveyardTakes(*nearest, body) && nearest->FindFreeBodyTile(tile)) {
            *point = spotOf(tile);
            return nearest;
        }
    }
    CRoom* last = nullptr;
    CFixedVector lastTile;
    // In room-list order; the first pass finds the first that fits, the
    // body job's own search the last.
    WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        // With nearestFirst false the first fitting graveyard is kept and the rest are skipped;
        // with true each later one that fits replaces it. This pass does not test for a path, so
        // the caller must check the result of ImpMoveTo.
        if (!nearestFirst && last)
            return;
        CFixedVector t;
        if (GraveyardTakes(*room, body) && room->FindFreeBodyTile(t)) {
            last = room;
            lastTile = t;
        }
    });
    (void)state;
    if (last)
        *point = spotOf(lastTile);
    return last;
}

} // namespace

// State 40: at a dead body.
template <>
int32_t CState::spJobState<40>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    TaskStack* tasks = ImpTasks();
    if (tasks && ImpTaskIs(kTaskBody)) {
        // Removed before the body is looked for, so the task does not outlive a body that is gone;
        // ImpTakeBody adds a new one if the body is still there.
        tasks->RemoveTaskById(ImpTaskID);
        ImpTaskID = 0;
        const MapElement* tile = World->GetMapElementAtPoint(c.Position);
        for (uint16_t tag : ThingsOnTile(tile)) {
            CDeadBody* body = LiveOfKind<CDeadBody>(tag, kThingDeadBody);
            if (!body || body->Health <= 0 || body->BeingDragged ||
                std::abs(body->Position.x - c.Position.x) >= kPickUpReach ||
                std::abs(body->Position.y - c.Position.y) >= kPickUpReach)
                continue;
            CFixedVector point;
            // A body without a graveyard, or a move that fails, ends the look at this tile: the
            // other bodies on it are not tried.
            if (!FindGraveyard(*this, c, *body, false, &point))
                break;
            // The last argument keeps ImpMoveTo from teleporting. The drag starts after the move
            // has been set up, because ImpReleaseTask lets go of whatever the worker drags.
            if (!ImpMoveTo(point, kStateBodyAtGraveyard, kMoveCarry, 1))
                break;
            // The body's task is gone: the drag holds none, so the exit
            // handler releases no place.
            ImpTaskID = 0;
            ImpTaskPositionX = c.Position.x >> 12;
            ImpTaskPositionY = c.Position.y >> 12;
            if (c.DraggingId != body->TagId) {
                c.StopDragging();
                c.StartDragging(body->TagId);
            }
            return 1;
        }
    }
    ImpTaskID = 0;
    return SetState(kStateFindWork);
}

// State 41: with the body at the graveyard.
template <>
int32_t CState::spJobState<41>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // The body may have gone during the walk, so it is looked up by its tag again.
    CDeadBody* body = LiveOfKind<CDeadBody>(c.DraggingId, kThingDeadBody);
    if (!body)
        return 0;
    PlayWorkerSample(c, kSampleBodyDelivered);
    CRoom* room = RoomOf(World->GetMapElementAtPoint(c.Position));
    // The body is let go only once the room has accepted it; until then it stays with the worker
    // and can be taken elsewhere.
    if (room && room->CanTakeDeadBodyAt(body, c.Position) && room->AddDeadBody(body)) {
        c.StopDragging();
        body->MoveTo(body->Position);
        return SetState(kStateFindWork);
    }
    CFixedVector point;
    // Refused here, the body goes on to another graveyard in this same state; with none to go to
    // it is left where it is.
    if (!FindGraveyard(*this, c, *body, true, &point) || !ImpMoveTo(point, kStateBodyAtGraveyard, kMoveCarry, 0)) {
        c.StopDragging();
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Knocked-out creatures.

int32_t CState::ImpStartCarryingCreature(CCreature* k)
{
    // Chooses the target from the creature's owner: the worker's own side goes to a lair (state
    // 45), others to a prison (state 43). Nothing is changed before ImpMoveTo, so a refusal up to
    // there leaves worker and creature as they were.
    if (!Creature || !World || !k || k == Creature)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner || !k->IsDying() || k->IsDead() || k->Health <= 0)
        return 0;
    // A creature dragged by someone else is refused, but one already in this worker's tow passes:
    // state 45 calls this again to find a new target for it.
    if (k->IsBeingDragged() && c.DraggingId != k->TagId)
        return 0;
    // A room id whose room no longer exists does not hold the creature back.
    if (k->RoomId != 0 && k->GetRoom())
        return 0;
    CFixedVector target;
    int32_t arrival = 0;
    if (k->PlayerId == c.PlayerId) {
        const CThing* lair = LiveThing(k->LairId);
        // The creature's own lair comes first; without one, or without a path to it, a random free
        // tile in the nearest lair room with space will do.
        if (lair && lair->Type == kThingObject && CanMoveToPosition(lair->Position, kMoveCreature)) {
            target = lair->Position;
        } else {
            CRoom* room = nullptr;
            int32_t column = 0, row = 0;
            if (!owner->FindNearestReachableRoomWithSpace(&c, kRoomLair, CreatureSize(*k), c.Position, &room,
                                                          kMoveReach) ||
                !room || !room->GetRandomFreeTilePosition(&column, &row))
                return 0;
            target = TileCentre(column, row);
        }
        arrival = kStateOwnToLair;
    } else {
        CRoom* prison = nullptr;
        if (!owner->FindNearestReachableRoomWithSpace(&c, kRoomPrison, CreatureSize(*k), c.Position, &prison,
                                                      kMoveReach) ||
            !prison)
            return 0;
        target = prison->GetPrisonDoorPosition();
        // Column 0 stands for a prison without a usable door position.
        if ((target.x >> 12) == 0)
            return 0;
        arrival = kStatePrisonerAtDoor;
    }
    if (!ImpMoveTo(target, arrival, kMoveCreature, 1))
        return 0;
    // The rescue task is gone: the drag holds none, so the exit handler
    // releases no place.
    ImpTaskID = 0;
    ImpTaskPositionX = c.Position.x >> 12;
    ImpTaskPositionY = c.Position.y >> 12;
    // Already in tow: starting over would drop the creature and pick it up again.
    if (c.DraggingId == k->TagId)
        return 1;
    c.StopDragging();
    c.StartDragging(k->TagId);
    return 1;
}

// State 42: at a knocked-out creature.
template <>
int32_t CState::spJobState<42>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    TaskStack* tasks = ImpTasks();
    if (tasks && ImpTaskIs(kTaskRescue)) {
        tasks->RemoveTaskById(ImpTaskID);
        ImpTaskID = 0;
        const MapElement* tile = World->GetMapElementAtPoint(c.Position);
        // Tries the creatures on the tile in turn until one can be carried; those not knocked out,
        // held by a room or without a place to go are refused by ImpStartCarryingCreature.
        for (uint16_t tag : ThingsOnTile(tile)) {
            CCreature* k = LiveOfKind<CCreature>(tag, kThingCreature);
            if (k && ImpStartCarryingCreature(k))
                return 1;
        }
    }
    ImpTaskID = 0;
    return SetState(kStateFindWork);
}

// State 45: with one of the owner's creatures, to its lair.
template <>
int32_t CState::spJobState<45>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CCreature* k = LiveOfKind<CCreature>(c.DraggingId, kThingCreature);
    if (!k) {
        c.StopDragging();
        return 0;
    }
    if (k->TypeData && (k->TypeData->TypeFlags & kCreatureTypeWorker)) {
        // A worker is not carried to a lair: it is put down and revived.
        c.StopDragging();
        k->ClearDying();
        k->SetState(kStateIdle);
        return 0;
    }
    const CRoom* room = RoomOf(World->GetMapElementAtPoint(c.Position));
    // Any tile of a lair room counts as arrival; the position of the creature's own lair is not
    // compared.
    if (room && room->TypeId == kRoomLair) {
        c.StopDragging();
        k->ClearDying();
        k->SetState(kStateIdle);
        if (!k->SetState(kStateSleepInLair))
            return 0;
        if (!SetState(kStateFindWork))
            return 0;
        if (!ImpStartCarryingCreature(k))
            SetState(kStateFindWork);
        return 0;
    }
    if (ImpStartCarryingCreature(k))
        return 1;
    SetState(kStateFindWork);
    return 0;
}

// State 43: with a prisoner, at or towards a prison's door.
template <>
int32_t CState::spJobState<43>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CCreature* k = LiveOfKind<CCreature>(c.DraggingId, kThingCreature);
    if (!k)
        return 0;
    CPlayer* owner = c.GetOwner();
    CRoom* room = RoomOf(World->GetMapElementAtPoint(c.Position));
    // Three cases: on the door tile the worker goes inside, elsewhere in the prison it walks to
    // the door, and outside a prison that is active and has space it looks for another one.
    if (room && room->TypeId == kRoomPrison && room->GetData32(kRoomDataPrisonActivation) &&
        room->HasCapacityFor(CreatureSize(*k))) {
        const CFixedVector door = room->GetPrisonDoorPosition();
        if ((door.x >> 12) == (c.Position.x >> 12) && (door.y >> 12) == (c.Position.y >> 12)) {
            // The centre of the tile one row further on (4096 + 2048 = 6144): a door on tile (10,
            // 20) gives (43008, 88064), which lies on tile (10, 21).
            const CFixedVector inside{(door.x >> 12) * 4096 + 2048, (door.y >> 12) * 4096 + 6144, 0};
            if (ImpMoveTo(inside, kStatePrisonerInside, 228, 1)) {
                // Cleared after the move is set up, since ImpReleaseTask sets the same bits for
                // state 43. States 46 and 47 set them again on the way out.
                c.FlagsByte &= uint8_t(~kCarryBits);
                return 1;
            }
            return 1;
        }
        room->OpenPrisonDoorForWorker();
        ImpMoveTo(door, kStatePrisonerAtDoor, kMoveCreature, 1);
        return 1;
    }
    CRoom* prison = nullptr;
    if (owner && owner->FindNearestReachableRoomWithSpace(&c, kRoomPrison, CreatureSize(*k), c.Position, &prison,
                                                          kMoveReach) &&
        prison) {
        ImpMoveTo(prison->GetPrisonDoorPosition(), kStatePrisonerAtDoor, kMoveCreature, 1);
        return 1;
    }
    c.StopDragging();
    return 0;
}

// State 44: inside the prison with the prisoner.
template <>
int32_t CState::spJobState<44>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CCreature* k = LiveOfKind<CCreature>(c.DraggingId, kThingCreature);
    if (!k)
        return 0;
    CPlayer* owner = c.GetOwner();
    MapElement* tile = World->GetMapElementAtPoint(c.Position);
    CRoom* room = RoomOf(tile);
    // The room test must come first: RoomOf gives null for a null tile, so a room here proves that
    // the tile can be read.
    if (room && room->TypeId == kRoomPrison && tile->IsRoomPlacementTile() &&
        room->GetData32(kRoomDataPrisonActivation) && room->HasCapacityFor(CreatureSize(*k))) {
        // The creature is brought round and let go before the room takes it, so the worker walks
        // out with nothing in tow.
        k->ClearDying();
        c.StopDragging();
        room->ImprisonCreature(k);
        k->PrisonOwner = c.PlayerId;
        c.FlagsByte &= uint8_t(~kCarryBits);
        room->OpenPrisonDoorFromOutside();
        // State 46 at the door gives the worker its carry bits back.
        return ImpMoveTo(room->GetPrisonDoorPosition(), kStateOutOfPrison, 236, 1);
    }
    CRoom* prison = nullptr;
    if (owner && owner->FindNearestReachableRoomWithSpace(&c, kRoomPrison, CreatureSize(*k), c.Position, &prison,
                                                          kMoveReach) &&
        prison) {
        ImpMoveTo(prison->GetPrisonDoorPosition(), kStatePrisonerAtDoor, kMoveCreature, 1);
        return 1;
    }
    // No prison can take the creature, but the worker stands in one: it must first walk out by the
    // door, still dragging, and state 47 finds a place to put the creature down.
    if (room && room->TypeId == kRoomPrison) {
        const CFixedVector door = room->GetPrisonDoorPosition();
        if ((door.x >> 12) > 0 && (door.y >> 12) > 0) {
            ImpMoveTo(door, kStateLeavePrison, 236, 1);
            return 1;
        }
    }
    // Nowhere to go and no door to leave by: the creature is let go and revived on the spot, and
    // the bits state 43 cleared are set here, as state 46 will not run.
    c.StopDragging();
    k->ClearDying();
    c.FlagsByte |= kCarryBits;
    return SetState(kStateFindWork);
}

// State 46: out of the prison door.
template <>
int32_t CState::spJobState<46>()
{
    if (!Creature)
        return 0;
    Creature->FlagsByte |= kCarryBits;
    return SetState(kStateFindWork);
}

// State 47: leaving a prison with a prisoner it could not put in.
template <>
int32_t CState::spJobState<47>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.FlagsByte |= kCarryBits;
    CRoom* room = RoomOf(World->GetMapElementAtPoint(c.Position));
    int32_t column = 0, row = 0;
    // Still in the prison, the worker carries the creature to a random free tile of the room;
    // otherwise state 48 follows at once, without a walk.
    if (room && room->TypeId == kRoomPrison && room->GetRandomFreeTilePosition(&column, &row)) {
        ImpMoveTo(TileCentre(column, row), kStatePutPrisonerDown, 236, 1);
        return 1;
    }
    SetState(kStateIdle);
    return SetState(kStatePutPrisonerDown);
}

// State 48: the prisoner put down.
template <>
int32_t CState::spJobState<48>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (CCreature* k = LiveOfKind<CCreature>(c.DraggingId, kThingCreature)) {
        // A quarter tile in from the corner of the creature's tile, height kept: x = 43100 gives
        // 40960 + 1024 = 41984.
        const CFixedVector spot{(k->Position.x & ~4095) + 1024, (k->Position.y & ~4095) + 1024, k->Position.z};
        k->MoveTo(spot);
    }
    // Runs even when the tag no longer names a live creature, so the worker does not go back to
    // work with a stale drag.
    c.StopDragging();
    return SetState(kStateFindWork);
}
