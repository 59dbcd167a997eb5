// Prayer: a creature walks to a temple, picks a place a quarter tile out
// from the temple's centre, faces the centre and prays; the prayer group
// calms, heals and pays mana once a second. A creature that lands in the
// pool (floor height 0) is offered up instead, and a creature given by a
// recipe walks off into the temple.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

constexpr uint8_t kRoomTemple = 13;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateArrived = 101;
constexpr int32_t kStateChoosePlace = 103;
constexpr int32_t kStateFaceCentre = 104;
constexpr int32_t kStatePraying = 105;
constexpr int32_t kInstancePray = 27;
constexpr int32_t kAnimationPray = 23;
constexpr int32_t kSamplePray = 212;
constexpr int32_t kSampleSplash = 226;
constexpr int32_t kCreatureOffering = 1;
constexpr int32_t kPlaceOffset = 1024;     // a quarter tile out from the centre
constexpr uint32_t kNeighbourChance = 35;  // in 100: look for a neighbouring place anyway

// The job data of the prayer states.
constexpr int32_t kLastX = StateData::kJobFieldsStart;
constexpr int32_t kLastY = StateData::kJobFieldsStart + 4;

uint32_t Draw(CWorld* world, uint32_t range, int line)
{
    return range == 0 ? 0 : Random(range, &world->GameSeed, "TempleStates", line);
}

bool AnotherCreatureOnTile(CWorld* world, const CCreature& c)
{
    const MapElement* tile = world->GetMapElementAtPoint(c.Position);
    if (!tile)
        return false;
    bool found = false;
    mapdetail::FindThing(*tile, [&](CThing* thing) {
        found = thing != &c && thing->Type == kThingCreature;
        return found;
    });
    return found;
}

// The temple type's effect of a creature a recipe gave: its second room
// effect, the one the temple's own effects leave free.
int32_t RewardEffect(const CRoom& room)
{
    return room.TypeData ? room.TypeData->EffectIds[1] : 0;
}

CFixedVector TileCentreOf(const CFixedVector& p)
{
    return CFixedVector{(p.x >> 12) * 4096 + 2048, (p.y >> 12) * 4096 + 2048, 0};
}

} // namespace

int32_t CState::TryJobPray()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    CRoom* temple = nullptr;
    if (!owner || !owner->FindTemple(c.Position, &temple, &c) || !temple)
        return 0;
    return CreatureInitMovement(temple, kStateArrived, kMoveCheckAllDoors) ? 1 : 0;
}

// State 101: arrived in a temple: pray on its floor, or be offered up in
// its pool.
template <>
int32_t CState::spJobState<101>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StopNavigation();
    MapElement* tile = World->GetMapElementAtPoint(c.Position);
    if (!tile || !tile->IsRoomOfType(kRoomTemple))
        return 0;
    CRoom* temple = tile->GetRoom();
    if (!temple)
        return 0;
    if (tile->GetFloorHeight(c.Position) != 0) {
        if (!tile->IsPlayersRoomOfType(kRoomTemple, c.PlayerId, 0))
            return 0;
        SetState(kStateChoosePlace);
        return 1;
    }
    // The pool: the creature goes without a trace, then the recipes are
    // tried.
    const uint8_t typeId = c.TypeId;
    const uint8_t level = uint8_t(c.Level);
    c.PlaySample(kSampleSplash);
    c.Flags &= ~kCreatureDeadBodyOnDestroy;
    c.Flags |= kCreatureLeaveNoTrace;
    c.Kill();
    temple->OfferSacrifice(kCreatureOffering, typeId, level);
    return 0;
}

template <>
int32_t CState::spJobState<102>()
{
    return SetState(kStateArrived) ? 1 : 0;
}

// State 103: choose a place to pray and walk there.
template <>
int32_t CState::spJobState<103>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const MapElement* tile = World->GetMapElementAtPoint(c.Position);
    const int32_t directions = tile && tile->IsRoomPlacementTile() ? 8 : 4;
    CRoom* room = c.GetRoom();
    CFixedVector place{};
    bool found = false;
    bool search = AnotherCreatureOnTile(World, c);
    if (!search) {
        search = Draw(World, 100, __LINE__) <= kNeighbourChance;
        if (!search) {
            place = c.Position;
            found = true;
        }
    }
    if (search && room)
        found = room->FindNeighbourTile(c.Position, place, directions, 1, 1) != 0;
    CFixedVector target = c.Position;
    if (found && room) {
        const CFixedVector centre = TileCentreOf(place);
        const int32_t dx = ((place.x >> 12) - int32_t(room->CentrePos[0])) * 4096;
        const int32_t dy = ((place.y >> 12) - int32_t(room->CentrePos[1])) * 4096;
        const int32_t a = IntArcTan2(dx, dy) & 2047;
        target.x = centre.x + int32_t((int64_t(SineOf(a)) * kPlaceOffset) >> 16);
        target.y = centre.y + int32_t((-(int64_t(CosineOf(a)) * kPlaceOffset)) >> 16);
    }
    if (InitMovementToPosition(target.x, target.y, kStateFaceCentre, kMoveCheckAllDoors))
        return 1;
    SetState(kStateIdle);
    CPlayer* owner = c.GetOwner();
    CRoom* temple = nullptr;
    if (owner && owner->FindTemple(c.Position, &temple, &c) && temple &&
        CreatureInitMovement(temple, kStateArrived, kMoveCheckAllDoors))
        return 1;
    return 0;
}

// State 104: face the temple's centre and start the prayer.
template <>
int32_t CState::spJobState<104>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (AnotherCreatureOnTile(World, c))
        return SetState(kStateChoosePlace) ? 1 : 0;
    CRoom* room = c.GetRoom();
    if (room) {
        const CFixedVector centre{room->CentrePos[0] * 4096 + 2048, room->CentrePos[1] * 4096 + 2048, 0};
        if (c.TurnTowards(centre) != 0)
            return 1;
    }
    if (c.TypeData && c.TypeData->HasAnimation(kAnimationPray)) {
        const int32_t count = 2 + int32_t(Draw(World, 2, __LINE__));
        if (c.StartInstanceWithPlayCountAt(kInstancePray, count, c.Position, 0, 0, 0))
            c.PlaySample(kSamplePray);
    }
    SetState(kStatePraying);
    return 1;
}

// State 105: praying until the instance ends, then a step back and a new
// place.
template <>
int32_t CState::spJobState<105>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age > 1 && (c.Position.x != Data.I32(kLastX) || c.Position.y != Data.I32(kLastY))) {
        if (SetState(kStateArrived)) {
            if (c.IsInstanceActive())
                c.CancelInstance();
            return 1;
        }
    }
    Data.SetI32(kLastX, c.Position.x);
    Data.SetI32(kLastY, c.Position.y);
    if (c.IsInstanceActive())
        return 1;
    const int32_t d = c.TypeData ? c.TypeData->GetAnimationOffset(1).y : 0;
    CFixedVector back = c.Position;
    back.x += int32_t((int64_t(SineOf(c.Angle)) * -d) >> 16);
    back.y -= int32_t((int64_t(CosineOf(c.Angle)) * -d) >> 16);
    c.MoveTo(back);
    c.LastPosition = back;
    Data.SetI32(kLastX, back.x);
    Data.SetI32(kLastY, back.y);
    SetState(kStateChoosePlace);
    return 1;
}

// State 106: a creature a recipe gave walks off into the temple.
template <>
int32_t CState::spJobState<106>()
{
    if (!Creature || !World || Age > 1)
        return 0;
    CCreature& c = *Creature;
    CRoom* room = c.GetRoom();
    if (!room) {
        const MapElement* tile = World->GetMapElementAtPoint(c.Position);
        room = tile && tile->IsRoomOfType(kRoomTemple) ? tile->GetRoom() : nullptr;
    }
    if (!room)
        return 0;
    if (const int32_t effect = RewardEffect(*room))
        World->CreateEffectAt(effect, room->Owner, c.Position, 0, nullptr);
    int32_t column = 0;
    int32_t row = 0;
    if (!room->GetRandomFreeTilePosition(&column, &row))
        return 0;
    return InitMovementToPosition(column * 4096 + 2048, row * 4096 + 2048, kStateIdle, kMoveCheckAllDoors) ? 1 : 0;
}

// State 107: the temple changed; pray again when still on one's own temple.
template <>
int32_t CState::spJobState<107>()
{
    if (!Creature || !World)
        return 0;
    if (Age == 1)
        return 1;
    CCreature& c = *Creature;
    const MapElement* tile = World->GetMapElementAtPoint(c.Position);
    if (tile && tile->IsPlayersRoomOfType(kRoomTemple, c.PlayerId, 0))
        return SetState(kStateArrived) ? 1 : 0;
    return 0;
}
