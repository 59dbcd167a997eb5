// Prisoners: a creature held in a prison wanders from tile to tile, kicks
// the prison's toys, rattles its cage and eats the food laid there; a
// released one walks out through the door, a rescuer of its side opens the
// door and lets it out, and a skeleton risen in the prison walks out.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

// Runs the handlers of states 114 to 119 and 121 to 126, for creatures held in a prison or leaving
// it. A prisoner enters by 114 and alternates between walking (115) and idling on a tile (116);
// hunger sends it from 115 to 117 for food, 118 to eat and 119 to finish. The ways out share the
// prison's door and activation, which can only be toggled, so the handlers read the present value
// before each toggle. Longer walks are split into stages: a movement names the state to enter on
// arrival, often the same one, which then looks at the position again.
constexpr uint8_t kRoomPrison = 11;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateAfterWalk = 87;
constexpr int32_t kStateIdleInPrison = 115;
constexpr int32_t kStateIdleOnTile = 116;
constexpr int32_t kStateLookForFood = 117;
constexpr int32_t kStateEat = 118;
constexpr int32_t kStateAfterEating = 119;
constexpr int32_t kStatePrisoner = 114;
constexpr int32_t kStateReleased = 121;
constexpr int32_t kStateRescuer = 122;
constexpr int32_t kStateSkeletonAtDoor = 124;
constexpr int32_t kStateSkeletonLeaves = 125;
constexpr int32_t kMoveReachable = 0x68;
constexpr int32_t kMoveAny = 0x6C;
constexpr int32_t kMessageImprisoned = 60;
constexpr int32_t kMessageNoFood = 64;
constexpr int32_t kInstanceRattle = 41;
constexpr int32_t kInstanceEat = 26;
constexpr int32_t kObjectKicked = 28;
constexpr int32_t kObjectHeld = 8;
constexpr int32_t kAngerHunger = 1;
constexpr int32_t kVarMealInterval = 21;
constexpr uint32_t kFoodFlag = objectflag::kRoomWalker;   // food: bit 7 of the type's flags

// Job data: 1 while the creature still turns towards a toy; the eating
// states' more-hunger word shares its place.
constexpr int32_t kKickPending = StateData::kJobFieldsStart;
constexpr int32_t kMoreHunger = StateData::kJobFieldsStart;

// The shift divides by 4096 and rounds down, so x = 10000 gives column 2 and x = -1 gives -1,
// which is off the map, not column 0. Null without an opened map or outside it.
const MapElement* TileUnder(const CFixedVector& p)
{
    const int32_t x = p.x >> 12;
    const int32_t y = p.y >> 12;
    return OpenMap && OpenMap->Opened && OpenMap->IsTileOnMap(x, y)
               ? OpenMap->GetMapElement(uint32_t(x), uint32_t(y))
               : nullptr;
}

// A non-null result implies that TileUnder finds a tile for the same position. States 114 and 121
// rely on this when they use their tile after testing only the prison.
CRoom* PrisonUnder(const CCreature& c)
{
    const MapElement* tile = TileUnder(c.Position);
    if (!tile || !tile->IsRoomOfType(kRoomPrison))
        return nullptr;
    return tile->GetRoom();
}

bool IsFood(const CObject& o)
{
    return (o.TypeFlags() & kFoodFlag) != 0;
}

// The world must not be null; callers check it first. A range of 0 gives 0 without using the seed.
uint32_t Draw(CWorld* world, uint32_t range, int line)
{
    return range == 0 ? 0 : Random(range, &world->GameSeed, "PrisonStates", line);
}

CFixedVector Centre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

} // namespace

template <>
int32_t CState::spJobState<114>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.StopNavigation();
    const MapElement* tile = TileUnder(c.Position);
    CRoom* prison = PrisonUnder(c);
    // The state change is the last condition, so it is tried only on a placement tile of a prison,
    // and the prison's owner is noted only after it succeeds.
    if (!prison || !tile->IsRoomPlacementTile() || !SetState(kStateIdleInPrison))
        return 0;
    c.PrisonOwner = prison->Owner;
    CPlayer* holder = tile->GetOwner();
    // No message goes out during the first four game turns, nor when the tile's owner is allied
    // with the creature's player.
    if (holder && !holder->IsAlliedWith(c.PlayerId) && World->GetGameTurn() > 4)
        World->MessageQueue.AddMessage(kMessageImprisoned, c.PlayerId, c.TagId, 0, 1);
    return 1;
}

template <>
int32_t CState::spJobState<115>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const uint32_t fill = uint32_t(GetHungerAmount());
    const GlobalVariables* globals = GetGlobalVariables();
    const int64_t interval = globals ? globals->GetI32(kVarMealInterval) : 0;
    const int64_t now = World->GetGameTurn();
    // A meal is due when the need has reached a full hunger amount and the interval since the last
    // attempt has passed. With an interval of 200 and an attempt at turn 1000, the next comes at
    // turn 1200 at the earliest. The sum is made in 64 bits so it cannot overflow.
    if (fill != 0 && HungerNeed >= fill && now >= int64_t(LastAttemptedHunger) + interval) {
        // Stored before the search, so an attempt that finds no food also has to wait out the
        // interval.
        LastAttemptedHunger = int32_t(now);
        SetState(kStateLookForFood);
        return 1;
    }
    CRoom* room = c.GetRoom();
    CFixedVector p;
    if (room && room->FindNeighbourTile(c.Position, p, 4, 0, 0)) {
        const MapElement* tile = TileUnder(p);
        // The neighbour must itself be a placement tile; otherwise the prisoner idles where it
        // stands instead of walking.
        if (tile && tile->IsRoomPlacementTile()) {
            InitMovementToPosition(p.x, p.y, kStateIdleOnTile, kMoveCheckAllDoors);
            return 1;
        }
    }
    SetState(kStateIdleOnTile);
    return 1;
}

template <>
int32_t CState::spJobState<116>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // The toy is looked for on the first turn, and on later turns only while a turn towards it is
    // unfinished. The pending word carries that over from turn to turn.
    if (Age <= 1 || Data.I32(kKickPending)) {
        CThing* first = nullptr;
        const MapElement* tile = TileUnder(c.Position);
        if (tile && tile->FindThingOfKind(kThingObject, &first) && first) {
            CObject* toy = static_cast<CObject*>(first);
            if (toy->RoomId == c.RoomId && toy->TypeId >= 49 && toy->TypeId <= 51) {
                if (c.TurnTowards(toy->Position) != 0) {
                    Data.SetI32(kKickPending, 1);
                    return 1;
                }
                // The sine tables give 65536 for 1.0, so the shift by 4 makes a kick of 4096
                // units, one tile a turn, along the creature's facing. At angle 0 that is (0,
                // -4096), with no lift.
                toy->AddForceVelocity(CFixedVector{SineOf(c.Angle) >> 4, -(CosineOf(c.Angle) >> 4), 0});
                toy->SetState(kObjectKicked);
                Data.SetI32(kKickPending, 0);
                return 1;
            }
        }
        // With no toy left to kick, the pending word is cleared so that later turns do not search
        // again.
        Data.SetI32(kKickPending, 0);
    }
    if (c.IsInstanceActive())
        return 1;
    // One draw serves both choices. With animation 9, values 0 to 9 rattle the cage and 10 to 19
    // move on to 115; without it, all of 0 to 19 move on. Higher values leave the prisoner idling
    // until the next turn.
    const uint32_t r = Draw(World, 100, __LINE__);
    if (c.TypeData && c.TypeData->HasAnimation(9) && r < 10)
        c.StartInstanceWithPlayCount(kInstanceRattle, 2 + int32_t(Draw(World, 3, __LINE__)));
    else if (r < 20)
        SetState(kStateIdleInPrison);
    return 1;
}

template <>
int32_t CState::spJobState<117>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (CRoom* prison = PrisonUnder(c)) {
        CObject* best = nullptr;
        int64_t bestMeasure = 0;
        ForEachRoomTile(*prison, [&](int32_t x, int32_t y) {
            // Answering false keeps the search going, so every food object on each tile is
            // measured and not just the first one.
            mapdetail::FindThing(*OpenMap->GetMapElement(uint32_t(x), uint32_t(y)), [&](CThing* thing) {
                if (thing->Type != kThingObject || !IsFood(*static_cast<CObject*>(thing)))
                    return false;
                const int64_t dx = int64_t(thing->Position.x) - c.Position.x;
                const int64_t dy = int64_t(thing->Position.y) - c.Position.y;
                // A squared distance, scaled down, is enough to compare by. For dx = 8192 and dy =
                // 4096 it is 16384 + 4096 = 20480. The 64-bit differences keep the squares from
                // overflowing, and at equal distance the food found first stays.
                const int64_t d = ((dx * dx) >> 12) + ((dy * dy) >> 12);
                if (!best || d < bestMeasure) {
                    best = static_cast<CObject*>(thing);
                    bestMeasure = d;
                }
                return false;
            });
        });
        if (best) {
            // The food is held in place only once the walk is accepted. A refused walk leaves it
            // untouched and ends in 116, without the anger and message reserved for a prison with
            // no food.
            if (InitMovementToPosition(best->Position.x, best->Position.y, kStateEat, kMoveCheckAllDoors)) {
                best->SetStayThere(1);
                best->SetState(kObjectHeld);
                Data.SetI32(kMoreHunger, 0);
                return 1;
            }
        } else {
            AddAnger(kAngerHunger, c.TypeData ? c.TypeData->AngerAmounts[1] : 0, 1);
            World->MessageQueue.AddMessage(kMessageNoFood, prison->Owner, c.TagId, 0, 1);
        }
    }
    SetState(kStateIdleOnTile);
    return 1;
}

template <>
int32_t CState::spJobState<118>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CObject* food = nullptr;
    // The food is searched for again on arrival, since no pointer is kept from 117 and the meal
    // may be gone by now. The search stops at the first food on the tile; if there is none, 117
    // starts over.
    if (const MapElement* tile = TileUnder(c.Position))
        mapdetail::FindThing(*tile, [&](CThing* thing) {
            if (thing->Type == kThingObject && IsFood(*static_cast<CObject*>(thing)))
                food = static_cast<CObject*>(thing);
            return food != nullptr;
        });
    if (!food) {
        SetState(kStateLookForFood);
        return 1;
    }
    Anger.Clear(kAngerHunger);
    if (!c.IsDying() && c.TypeData)
        c.ChangeHealth(c.TypeData->FoodHealth, c.PlayerId, 0);
    // The flag has to be cleared before the kill, while the object can still be changed.
    food->ObjectFlagWord &= ~kObjectEnableDeathEffect;
    food->Kill();
    // A result above 0 sends the prisoner straight to the next search, skipping the eating
    // instance and the wait in 119.
    if (ReduceHungerNeed(GetHungerAmount()) > 0) {
        SetState(kStateLookForFood);
        return 1;
    }
    if (c.TypeData && c.TypeData->HasAnimation(13))
        c.StartInstanceAt(kInstanceEat, c.Position, 0, 0, 0);
    SetState(kStateAfterEating);
    return 1;
}

template <>
int32_t CState::spJobState<119>()
{
    if (!Creature)
        return 0;
    // Holds the state until the eating instance has ended, so the next walk does not cut it short.
    if (Creature->IsInstanceActive())
        return 1;
    SetState(kStateLookForFood);
    return 1;
}

// The way out is taken in stages, each arriving back in this state: first a point on the tile one
// row below the door, then the door tile, then idle and state 87.
template <>
int32_t CState::spJobState<121>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const MapElement* tile = TileUnder(c.Position);
    CRoom* prison = PrisonUnder(c);
    if (!prison || !tile->IsRoomPlacementTile())
        return 0;
    if (c.RoomId == 0)
        return 1;
    int32_t doorX = 0;
    int32_t doorY = 0;
    prison->GetPrisonDoorTile(&doorX, &doorY);
    const int32_t x = c.Position.x >> 12;
    const int32_t y = c.Position.y >> 12;
    // While the prison has no door, the creature walks to random free tiles and comes back here,
    // so a door built later is noticed.
    if (!prison->HasPrisonDoor()) {
        int32_t column = 0;
        int32_t row = 0;
        if (prison->GetRandomFreeTilePosition(&column, &row)) {
            InitMovementToPosition(column * 4096 + 2048, row * 4096 + 2048, kStateReleased, kMoveAny);
            DroppedToDoJobId = 0;
        }
        return 1;
    }
    if (x == doorX && y == doorY) {
        // Idle is set before the movement starts; set afterwards, it would replace the movement's
        // state.
        SetState(kStateIdle);
        DroppedToDoJobId = 0;
        InitMovementToPosition(c.Position.x, c.Position.y, kStateAfterWalk, kMoveCheckAllDoors);
        return 1;
    }
    if (x == doorX && y == doorY + 1) {
        // The door is touched only after the step onto its tile is accepted; a refused step is
        // tried again from the same tile.
        if (!InitMovementToPosition(doorX * 4096 + 2048, doorY * 4096 + 2048, kStateReleased, kMoveAny))
            return 1;
        if (prison->GetActivated() == 0)
            prison->TogglePrisonActivation();
        if (prison->GetPrisonDoorOpen() == 0)
            prison->TogglePrisonDoor();
        DroppedToDoJobId = 0;
        return 1;
    }
    // Any point of the tile below the door will do. With the door at column 10, row 20, x starts
    // at 40960 and y at 86016, each plus its own draw over one tile's width.
    const int32_t tx = doorX * 4096 + int32_t(Draw(World, 4096, __LINE__));
    const int32_t ty = (doorY + 1) * 4096 + int32_t(Draw(World, 4096, __LINE__));
    InitMovementToPosition(tx, ty, kStateReleased, c.CanReachTile(doorX, doorY + 1, 0) ? kMoveReachable : kMoveAny);
    return 1;
}

template <>
int32_t CState::spJobState<122>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CRoom* prison = PrisonUnder(c);
    if (!prison || !prison->HasPrisonDoor())
        return 0;
    int32_t doorX = 0;
    int32_t doorY = 0;
    prison->GetPrisonDoorTile(&doorX, &doorY);
    if (doorY == 0)
        return 0;
    // Everything below needs the rescuer on the door tile itself, so from elsewhere it walks there
    // first and returns to this state.
    if ((c.Position.x >> 12) != doorX || (c.Position.y >> 12) != doorY)
        return InitMovementToPosition(doorX * 4096 + 2048, doorY * 4096 + 2048, kStateRescuer, kMoveCheckAllDoors)
                   ? 1
                   : 0;
    if (c.TurnTowards(Centre(prison->CentrePos[0], prison->CentrePos[1])) != 0)
        return 1;
    if (prison->GetActivated() == 0)
        prison->TogglePrisonActivation();
    // Opening and releasing take separate turns: a closed door is toggled and the state kept, and
    // the next turn finds it open and lets the prisoners out.
    if (prison->GetPrisonDoorOpen()) {
        prison->ReleasePrisoners(1, c.PlayerId, 0);
        SetState(kStateIdle);
        SetState(kStateAfterWalk);
    } else {
        prison->TogglePrisonDoor();
    }
    return 1;
}

// Sends the skeleton to the centre of the tile one row below the door, where 124 takes over.
template <>
int32_t CState::spJobState<123>()
{
    if (!Creature)
        return 0;
    CRoom* prison = PrisonUnder(*Creature);
    // Without a door there is no way out to walk to.
    if (!prison || !prison->HasPrisonDoor())
        return 0;
    int32_t doorX = 0;
    int32_t doorY = 0;
    prison->GetPrisonDoorTile(&doorX, &doorY);
    return InitMovementToPosition(doorX * 4096 + 2048, (doorY + 1) * 4096 + 2048, kStateSkeletonAtDoor, kMoveReachable)
               ? 1
               : 0;
}

template <>
int32_t CState::spJobState<124>()
{
    if (!Creature)
        return 0;
    CRoom* prison = PrisonUnder(*Creature);
    // Off the prison the state is simply held, while a prison without a door ends it with 0.
    if (!prison)
        return 1;
    if (!prison->HasPrisonDoor())
        return 0;
    if (prison->GetPrisonDoorOpen() == 0)
        prison->TogglePrisonDoor();
    if (prison->GetActivated() == 0)
        prison->TogglePrisonActivation();
    int32_t doorX = 0;
    int32_t doorY = 0;
    prison->GetPrisonDoorTile(&doorX, &doorY);
    InitMovementToPosition(doorX * 4096 + 2048, doorY * 4096 + 2048, kStateSkeletonLeaves, kMoveAny);
    return 1;
}

// Runs on arrival at the door tile and shuts an open door behind the skeleton. It turns idle
// whether or not a prison is underfoot.
template <>
int32_t CState::spJobState<125>()
{
    if (!Creature)
        return 0;
    CRoom* prison = PrisonUnder(*Creature);
    if (prison && prison->GetPrisonDoorOpen() == 1)
        prison->TogglePrisonDoor();
    SetState(kStateIdle);
    return 1;
}

template <>
int32_t CState::spJobState<126>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (Age <= 1)
        return 1;
    const MapElement* tile = TileUnder(c.Position);
    if (!tile || !tile->IsRoomOfType(kRoomPrison))
        return 0;
    // A neutral creature joins the owner of the tile, if there is one. This comes before the
    // change to 114, whose alliance test then sees the new owner.
    if (c.PlayerId == NeutralPlayerId && tile->GetOwnerTag() != 0)
        c.SetOwner(tile->GetOwnerTag());
    return SetState(kStatePrisoner) ? 1 : 0;
}
