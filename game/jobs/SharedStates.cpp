// The small states every creature may pass through: strolls, timed waits,
// short pauses, the knock-down and get-up sequence, the collapse, falls,
// growing to full size, stepping out of a room, frozen creatures, the walk
// to an alarm, the escape from lava, the idle after a drop and the
// front-end idles; and the operations they share: the side order of a job
// tile, a free spot near a creature, lengthening a knock-down, the door
// attack after getting up and the cheer.
//
// Positions in world units (4096 a tile); times in game turns; angles in
// 2048ths of a turn; scales in 4096ths.
#include <algorithm>
#include <cstdlib>

#include "game/bridge/BridgeThingFollow.h"
#include "game/creatures/Creature.h"
#include "game/creatures/FightSupport.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/RenderInfo.h"
#include "game/things/Thing.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

// The states hand over in chains: a knock-down enters 255, which leads to 257 once the stun time
// has run out; a collapse enters 263 and then 264; 243 walks to land and arrives in 244, which
// goes back to 243 while the creature still stands on lava. A walking state passes its follow-up
// state to InitMovementToPosition together with the target, so that number must stay in step with
// the handler it belongs to.
constexpr int32_t kStateWanderInArea = 86;
constexpr int32_t kStateCheer = 211;
constexpr int32_t kStateFallToFloor = 214;
constexpr int32_t kStateReaperIdle = 238;
constexpr int32_t kStateReaperAfterFall = 235;
constexpr int32_t kStateSeekLand = 243;
constexpr int32_t kStateLeaveLava = 244;
constexpr int32_t kStateLyingStunned = 255;
constexpr int32_t kStateGetUp = 257;
constexpr int32_t kStateGetUpFromCollapse = 263;
constexpr int32_t kStateWaitGetUp = 264;
constexpr int32_t kStateNoCheer = 193;

constexpr int32_t kSampleFallDown = 199;
constexpr int32_t kSampleMood = 203;
constexpr int32_t kEffectStunned = 101;
constexpr int32_t kStunnedMeshPoint = 5000;
constexpr int32_t kEffectWorkerLanded = 29;

constexpr int32_t kInstancePause = 20;
constexpr int32_t kInstanceCheer = 35;
constexpr int32_t kInstanceIdle = 43;
constexpr int32_t kInstanceFallDown = 52;
constexpr int32_t kInstanceGetUp = 53;
constexpr int32_t kInstanceCollapse = 64;

constexpr int32_t kFullScale = 4096;
constexpr int32_t kGrowStep = 600;
constexpr int32_t kFrontEndScale = 3072;
constexpr int32_t kVariableStunExtension = 181;

CFixedVector TileCentre(int32_t column, int32_t row)
{
    // Tile 3 gives 3 * 4096 + 2048 = 14336. The height is always 0 and not the floor's, so the
    // result serves as a walking target in x and y, not as a full position.
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// The point of nine-point index k inside a tile (corner plus offsets).
CFixedVector SubTilePoint(int32_t column, int32_t row, uint32_t k)
{
    // k must be 0 to 8: the remainder picks the x offset and the quotient the y offset, so k = 5
    // takes offset 2 in x and offset 1 in y.
    return CFixedVector{column * 4096 + kNinePointOffsets[k % 3], row * 4096 + kNinePointOffsets[k / 3], 0};
}

bool IsRoomTypeForFreeSpot(uint8_t type)
{
    switch (type) {
    case 1: case 2: case 4: case 6: case 7: case 26:
        return true;
    default:
        return type >= 9 && type <= 16;
    }
}

bool HasPlacementBlocker(const MapElement& tile)
{
    CThing* blocker = nullptr;
    return tile.FindPlacementBlocker(&blocker) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared operations.

void GetSideOrder(int32_t dx, int32_t dy, int32_t* step, uint16_t* side)
{
    // The side returned first lies along the larger of the two offsets, and going on from it by
    // step, wrapping at four, reaches the side of the smaller one next. With dx = 3, dy = 5 the
    // order starts at side 2 with step -1, so side 1 follows; with dx = 5, dy = 3 it starts at
    // side 1 with step 1, so side 2 follows. Equal offsets count as the x direction, and 0, 0
    // gives side 0 with step 1.
    int32_t s = 0, st = 1;
    if (dx == 0) {
        s = dy > 0 ? 2 : 0;
    } else if (dx > 0) {
        if (dy == 0) s = 1;
        else if (dy > dx) { s = 2; st = -1; }
        else if (dy > 0) s = 1;
        else if (-dy > dx) s = 0;
        else { s = 1; st = -1; }
    } else {
        if (dy == 0) s = 3;
        else if (dy > -dx) s = 2;
        else if (dy > 0) { s = 3; st = -1; }
        else if (-dy > -dx) { s = 0; st = -1; }
        else s = 3;
    }
    // Either result may be left out by passing null.
    if (step)
        *step = st;
    if (side)
        *side = uint16_t(s);
}

// Writes the centre of a usable tile to out and returns 1; on 0 out is untouched. One call in
// eight first tries the rooms of the creature's owner, however far away they are, so a caller
// can't rely on the result lying within the radius. Otherwise, or when no room gives a tile, tiles
// at distance d around the creature are tried.
int32_t CCreature::FindFreePositionNear(CFixedVector& out, int32_t radius)
{
    CWorld* world = GetCurrentWorld();
    if (!world)
        return 0;
    const int32_t x = Position.x >> 12, y = Position.y >> 12;
    // Only the low byte of the radius counts, and at least 1 is used: 0 and 256 both become 1.
    // This also keeps the divisions by 2 * d below valid.
    const int32_t d = std::max<int32_t>(1, radius & 0xFF);

    if (Random(8, &world->GameSeed, "SharedStates", __LINE__) == 0) {
        CPlayer* owner = GetOwner();
        int32_t eligible = 0;
        if (owner)
            WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                if (IsRoomTypeForFreeSpot(room->TypeId))
                    ++eligible;
            });
        if (eligible > 0) {
            bool found = false;
            bool asking = false;
            WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                // Once a position is found the remaining rooms are passed over, so the first hit
                // stands.
                if (found)
                    return;
                if (!asking && IsRoomTypeForFreeSpot(room->TypeId) && --eligible == 0)
                    asking = true;
                if (!asking)
                    return;
                int32_t column = 0, row = 0;
                if (!room->GetRandomFreeTilePosition(&column, &row))
                    return;
                MapElement* tile = world->GetMapElement(column, row);
                if (!tile || HasPlacementBlocker(*tile))
                    return;
                out = TileCentre(column, row);
                found = true;
            });
            if (found)
                return 1;
        }
    }

    // Tiles are numbered along four edges of 2 * d steps each, and the random start keeps
    // creatures from favouring one direction. With d = 2 and i = 5, o is 1 and e is 1, which is
    // the tile (x + 2, y - 1). Only this distance is tested, not the tiles inside it; WanderNearby
    // covers those by calling again with smaller values.
    const int32_t count = 8 * d;
    const int32_t start = int32_t(Random(uint32_t(count), &world->GameSeed, "SharedStates", __LINE__));
    for (int32_t n = 0; n < count; ++n) {
        const int32_t i = (start + n) % count;
        const int32_t o = i % (2 * d);
        const int32_t e = i / (2 * d);
        int32_t cx = 0, cy = 0;
        switch (e) {
        case 0: cx = x + o - d; cy = y - d; break;
        case 1: cx = x + d; cy = y + o - d; break;
        case 2: cx = x + o - d; cy = y + d; break;
        default: cx = x - d; cy = y + o - d; break;
        }
        // The map test has to come first, since near the border the computed tile can lie outside
        // the map.
        if (!world->IsTileOnMap(cx, cy) || world->IsTileBlocked(cx, cy))
            continue;
        MapElement* tile = world->GetMapElement(cx, cy);
        if (!tile || tile->IsRoomOfType(kRoomTypeDungeonHeart))
            continue;
        // The tile must belong to the creature's own player, except for a creature with the
        // leaving flag, which may stop on anyone's ground.
        if (tile->GetOwnerTag() != (PlayerId & kOwnerTagMask) && !(Flags & kCreatureLeaving))
            continue;
        if (HasPlacementBlocker(*tile))
            continue;
        out = TileCentre(cx, cy);
        return 1;
    }
    return 0;
}

// Lengthens the rest of a knock-down by a percentage, by moving StartedAt forward, since
// LieStunned measures the time from there. The duration must be read from the same field in both
// methods, or the limit below would no longer match the real end.
void CState::ExtendStun()
{
    if (!Creature || !Creature->TypeData)
        return;
    const int64_t duration = Creature->TypeData->Times120to123[0];
    const int64_t elapsed = int64_t(CurrentTurn()) - StartedAt;
    const int64_t left = duration - elapsed;
    const GlobalVariables* globals = GetGlobalVariables();
    const int64_t percent = globals ? globals->GetI16(kVariableStunExtension) : 0;
    // With a duration of 100, 60 turns elapsed and 50 percent, 40 turns are left and 20 are
    // gained, leaving 60. At 200 percent the gain would be 80 and the rest 120, more than a whole
    // knock-down, so the time restarts at the current turn and exactly 100 are left. Without
    // global variables the percentage is 0.
    const int64_t gain = percent * left / 100;
    if (left + gain > duration)
        StartedAt = int32_t(CurrentTurn());
    else
        StartedAt = int32_t(StartedAt + gain);
}

// Cuts a knock-down short. The caller's value is handed back unchanged unless the creature is in
// state 255 and its animation has reached its end or wrapped, so a creature still falling is not
// pulled upright halfway; state 256 is not affected.
int32_t CState::GetUpWhenSlapped(int32_t previous)
{
    if (!Creature || CurrentState != kStateLyingStunned)
        return previous;
    const CRenderInfo& info = Creature->RenderInfo;
    if (!info.HasFlag(kRenderReachedEnd) && !info.HasFlag(kRenderWrapped))
        return previous;
    if (!Creature->StartInstanceWithPlayCount(kInstanceGetUp, 1))
        return 0;
    return SetState(kStateGetUp);
}

// Returns 1 when a fight or a door attack was begun, and 0 when the creature was already fighting
// or can't fight, or nothing was found. GetUp relies on the 0 to go on to room work.
int32_t CState::AttackNearbyDoor()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (GetGroup() == kStateGroupFighting || !c.IsAvailableToFight(0))
        return 0;
    // An ordinary victim goes before a door: SelectAVictim shows its success only through the
    // state group, which is why the group is read again afterwards.
    c.SelectAVictim();
    if (GetGroup() == kStateGroupFighting)
        return 1;
    CPlayer* owner = c.GetOwner();
    const int32_t x = c.Position.x >> 12, y = c.Position.y >> 12;
    for (int32_t side = 0; side < 4; ++side) {
        const int32_t nx = x + kSideOffsets[side][0], ny = y + kSideOffsets[side][1];
        if (!World->IsTileOnMap(nx, ny))
            continue;
        MapElement* tile = World->GetMapElement(nx, ny);
        if (!tile)
            continue;
        // Tag 0 means no door yet, and the first match on the tile is kept. Doors with a Blueprint
        // value are passed over, as are those of allied players; neutral doors qualify, and for a
        // creature without an owner every other door does.
        uint16_t door = 0;
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            if (door != 0 || thing->Type != kThingDoor)
                return;
            const CDoor* d = static_cast<const CDoor*>(thing);
            if (d->Blueprint != 0)
                return;
            if (thing->PlayerId == NeutralPlayerId || !owner || !owner->IsAlliedWith(thing->PlayerId))
                door = thing->TagId;
        });
        if (door != 0) {
            c.AttackSpecificCreature(door);
            c.SelectAVictim();
            return 1;
        }
    }
    return 0;
}

int32_t CState::StartCheering()
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    // The old state is remembered because the cheer state is entered before it is known whether
    // the animation can play. If the type lacks animation 8 or the start fails, the creature is
    // put back into it and 0 is returned.
    const int32_t previous = CurrentState;
    if (previous == kStateNoCheer || !SetState(kStateCheer))
        return 0;
    if (c.TypeData->HasAnimation(8)) {
        if (c.IsInstanceActive())
            c.CancelInstance();
        // Two to four plays.
        const int32_t n = int32_t(Random(3, &World->GameSeed, "SharedStates", __LINE__)) + 2;
        if (c.StartInstanceWithPlayCountAt(kInstanceCheer, n, c.Position, 0, 0, 0)) {
            c.StopNavigation();
            return 1;
        }
    }
    SetState(previous);
    return 0;
}

// ---------------------------------------------------------------------------
// States.

// Stroll inside a square area until AreaEndTurn.
int32_t CState::WanderInArea()
{
    if (!Creature || !World)
        return 0;
    // The turns are compared as unsigned values, so the end turn must be stored in the same form.
    if (uint32_t(CurrentTurn()) >= uint32_t(Data.I32(kAreaEndTurnAt)))
        return 0;
    const int32_t x = Creature->Position.x >> 12, y = Creature->Position.y >> 12;
    const int32_t cx = Data.I32(kAreaCentreXAt), cy = Data.I32(kAreaCentreYAt);
    const uint32_t radius = uint32_t(Data.I32(kAreaRadiusAt));
    const uint32_t s = Random(4, &World->GameSeed, "SharedStates", __LINE__);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t side = (s + i) % 4;
        const int32_t nx = x + kSideOffsets[side][0], ny = y + kSideOffsets[side][1];
        // The larger of the two axis distances makes the area a square. With centre column 10 and
        // radius 3, column 13 is allowed and 14 is not. A creature more than one tile outside
        // finds all four sides too far and gets 0, as it does when every side is blocked. The
        // 64-bit subtraction avoids overflow.
        const int64_t far = std::max(std::llabs(int64_t(nx) - cx), std::llabs(int64_t(ny) - cy));
        if (far > int64_t(radius) || !World->IsTileOnMap(nx, ny) || World->IsTileBlocked(nx, ny))
            continue;
        // The point is drawn anew for each side that passes, and a side to which no walk can be
        // started falls through to the next one.
        const CFixedVector point = SubTilePoint(nx, ny, Random(9, &World->GameSeed, "SharedStates", __LINE__));
        if (InitMovementToPosition(point.x, point.y, kStateWanderInArea, kMoveCheckAllDoors))
            return 1;
    }
    return 0;
}

// Stroll to a free spot near the creature.
int32_t CState::WanderNearby()
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    // Starts at a distance of 4 to 7 tiles and shrinks to 1, so longer strolls are preferred. If
    // nothing is free d ends at 0 and the creature only shifts to another point of its own tile.
    int32_t d = int32_t(Random(4, &World->GameSeed, "SharedStates", __LINE__)) + 4;
    CFixedVector point = c.Position;
    for (; d >= 1; --d)
        if (c.FindFreePositionNear(point, d))
            break;
    if (d < 1)
        point = c.Position;
    point = SubTilePoint(point.x >> 12, point.y >> 12, Random(9, &World->GameSeed, "SharedStates", __LINE__));
    // One-shot reapers have an idle state of their own; arriving in the common one would take them
    // out of it.
    const int32_t arrival = (c.TypeData->TypeFlags & kCreatureTypeOneShotReaper) ? kStateReaperIdle
                                                                                  : kCreatureStateIdle;
    return InitMovementToPosition(point.x, point.y, arrival, kMoveCheckAllDoors);
}

// Utility wait: WaitFor turns, then UtilityNewState.
template <>
int32_t CState::spJobState<88>()
{
    if (!Creature)
        return 0;
    // The time is looked at only between idle animations, each played once, so a wait lasts at
    // least WaitFor turns and may run over until the current animation ends.
    if (Creature->IsInstanceActive())
        return 1;
    if (int64_t(CurrentTurn()) - StartedAt >= int64_t(GetWaitFor())) {
        // The follow-up state is used before it is reset. After the reset a later wait that names
        // no follow-up ends in idle rather than repeating this one.
        const int32_t taken = SetState(UtilityNewState);
        UtilityNewState = kCreatureStateIdle;
        return taken;
    }
    Creature->StartInstanceWithPlayCount(kInstanceIdle, 1);
    return 1;
}

int32_t CState::PauseBrieflyWithInstance()
{
    if (!Creature)
        return 0;
    // Started only when another instance is set, or the animation would begin again on every turn.
    if (Creature->Instance.Type != kInstancePause)
        Creature->StartInstance(kInstancePause, 0, 0, 0);
    // Eight turns after the start is the first time this holds.
    if (int64_t(CurrentTurn()) - StartedAt > 7)
        SetState(kCreatureStateIdle);
    return 1;
}

int32_t CState::PauseBriefly()
{
    if (int64_t(CurrentTurn()) - StartedAt > 7)
        SetState(kCreatureStateIdle);
    return 1;
}

int32_t CState::PauseAWhile()
{
    if (int64_t(CurrentTurn()) - StartedAt > 14)
        SetState(kCreatureStateIdle);
    return 1;
}

int32_t CState::PauseAWhileWithMoodSound()
{
    if (Creature)
        Creature->PlaySample(kSampleMood);
    return PauseAWhile();
}

// The start of a knock-down.
int32_t CState::FallDown()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    c.PlaySample(kSampleFallDown);
    // The animation and the new state must both be accepted before the creature is turned and
    // shifted off the walls, so a refused knock-down leaves it where it stood.
    if (!c.StartInstanceWithPlayCount(kInstanceFallDown, 1))
        return 0;
    if (!SetState(kStateLyingStunned))
        return 0;
    c.Angle = c.PickOpenDirection(0);
    CFixedVector away = c.Position;
    c.GetPositionAwayFromWalls(away);
    c.MoveTo(away);
    return 1;
}

// The start of a collapse.
int32_t CState::Collapse()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    c.PlaySample(kSampleFallDown);
    // Unlike FallDown, a collapse first cancels whatever the creature is playing.
    if (c.IsInstanceActive())
        c.CancelInstance();
    if (!c.StartInstanceWithPlayCount(kInstanceCollapse, 1))
        return 0;
    return SetState(kStateGetUpFromCollapse) ? 1 : 0;
}

// Lying knocked down (255 and 256 share the handler).
int32_t CState::LieStunned()
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    CCreature& c = *Creature;
    const int64_t duration = c.TypeData->Times120to123[0];
    if (int64_t(CurrentTurn()) - StartedAt >= duration) {
        // PrisonOwner is cleared only after both the animation and the state change have
        // succeeded; on a failure it keeps its value.
        if (!c.StartInstanceWithPlayCount(kInstanceGetUp, 1) || !SetState(kStateGetUp))
            return 0;
        c.PrisonOwner = 0;
        return 1;
    }
    // Limited to the first turn, or a new effect would be created on every turn of the knock-down.
    if (Age == 1) {
        // Presentation: the stars over the stunned creature, at its mesh
        // point 5000 (its position without a mesh), following it.
        CFixedVector point = c.Position;
        fight::MeshPointOf(c, kStunnedMeshPoint, point);
        CEffect* stars = nullptr;
        if (World->CreateEffectAt(kEffectStunned, c.PlayerId, point, int16_t(c.Angle), &stars))
            BridgeFollow::AttachEffect(stars, c.TagId, kStunnedMeshPoint);
    }
    return 1;
}

template <>
int32_t CState::spJobState<255>()
{
    return LieStunned();
}

template <>
int32_t CState::spJobState<256>()
{
    return LieStunned();
}

// Get up, then attack a door beside the creature or go back to room work.
int32_t CState::GetUp()
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    // Once the animation is over the position is shifted by -a along the facing, where forward is
    // (sine, -cosine). At angle 512 the sine is 65536 and the cosine 0, so a = 400 moves x by -400
    // and leaves y alone.
    const int64_t a = c.TypeData->GetAnimationOffset(2).y;
    const int32_t g = c.Angle & 2047;
    CFixedVector point = c.Position;
    point.x = int32_t(point.x + ((int64_t(SineOf(g)) * -a) >> 16));
    point.y = int32_t(point.y - ((int64_t(CosineOf(g)) * -a) >> 16));
    const int32_t nx = point.x >> 12, ny = point.y >> 12;
    // The shift is dropped when it would end off the map or in solid terrain; the creature then
    // stays where it lay. LastPosition is set along with the position so that the jump does not
    // remain as a difference between the two.
    if (World->IsTileOnMap(nx, ny)) {
        const MapElement* tile = World->GetMapElement(nx, ny);
        if (tile && !IsSolidTerrain(tile->GetTerrain())) {
            c.MoveTo(point);
            c.LastPosition = point;
        }
    }
    if (AttackNearbyDoor())
        return 1;
    return c.TryStartRoomWork(0);
}

int32_t CState::GetUpFromCollapse()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    // The delay flag holds the creature down for one more call and is used up by it; setting it
    // again delays again.
    if (c.Flags & kCreatureShouldDelayGetUp) {
        c.Flags &= ~kCreatureShouldDelayGetUp;
        return 1;
    }
    if (!c.StartInstanceWithPlayCount(kInstanceGetUp, 1))
        return 0;
    return SetState(kStateWaitGetUp) ? 1 : 0;
}

// Fall until the floor is reached.
int32_t CState::FallToFloor()
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    CCreature& c = *Creature;
    // Nothing moves the creature here; the handler only waits until its height is no longer above
    // the floor.
    if (c.Position.z > c.FloorHeight)
        return 1;
    c.SetScale(kFullScale);
    c.SkipScaleSetting = 0;
    const uint32_t flags = c.TypeData->TypeFlags;
    // The reaper test comes first, so a type with both flags takes this branch and not the
    // worker's landing.
    if (flags & kCreatureTypeOneShotReaper) {
        SetState(kCreatureStateIdle);
        SetState(kStateReaperAfterFall);
        return 1;
    }
    if (flags & kCreatureTypeWorker) {
        World->CreateEffectAt(kEffectWorkerLanded, c.PlayerId, c.Position, 0, nullptr);
        return DropLanding();
    }
    return 0;
}

// Walk beside the room under the creature, then fall to the floor there.
int32_t CState::StepOutOfRoom()
{
    if (!Creature)
        return 0;
    // Without a room under the creature there is nothing to step out of;
    // waiting would last for ever.
    const MapElement* tile = World ? World->GetMapElementAtPoint(Creature->Position) : nullptr;
    CRoom* room = tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
    if (!room)
        return 0;
    CFixedVector point;
    // If no exit is found or the walk can't start, the state stays as it is and the search is
    // repeated on the next call. A successful walk ends in the falling state, which restores the
    // full scale.
    if (room->FindExitPosition(point, Creature))
        InitMovementToPosition(point.x, point.y, kStateFallToFloor, 0);
    return 1;
}

int32_t CState::StayFrozen()
{
    if (!Creature)
        return 0;
    // The timer is only read here.
    if (Creature->FreezeTimer != 0)
        return 1;
    SetState(kCreatureStateIdle);
    return 0;
}

int32_t CState::GoToAlarm()
{
    if (!Creature)
        return 0;
    // The alarm position is kept in tiles, not world units, so it has to be converted.
    const CFixedVector point = TileCentre(Creature->AlarmPosition[0], Creature->AlarmPosition[1]);
    return InitMovementToPosition(point.x, point.y, kCreatureStateIdle, kMoveCheckAllDoors);
}

namespace {

bool IsLand(CWorld& world, int32_t x, int32_t y)
{
    // A tile off the map is simply not land, which lets the search below run across the border and
    // come back.
    if (!world.IsTileOnMap(x, y))
        return false;
    const MapElement* tile = world.GetMapElement(x, y);
    return tile && tile->TerrainType != world.GetLavaTerrainTypeId() && !IsSolidTerrain(tile->GetTerrain());
}

} // namespace

// Find the nearest tile off lava and walk there.
int32_t CState::SeekLandOffLava()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    int32_t x = c.Position.x >> 12, y = c.Position.y >> 12;
    // A creature already on land skips the search and walks to the centre of its own tile.
    bool found = IsLand(*World, x, y);
    if (!found) {
        // The search is a square spiral. Relative to the start its corners are (1, 0), (1, 1),
        // (-1, 1), (-1, -1), (2, -1), (2, 2) and so on. A leg of length n reaches about n / 2
        // tiles from the start, so twice the larger map side covers the map even from a corner,
        // and a map without land still ends the loop.
        const int64_t limit = 2 * int64_t(std::max(World->GetMapWidth(), World->GetMapHeight()));
        x += 1;
        found = IsLand(*World, x, y);
        int32_t ySign = 1;
        int64_t length = 1;
        // Legs: y by length (ySign), then x by length + 1 against ySign,
        // then y by length + 1 with that x direction, and so on.
        int32_t xSign = 0;
        bool yLeg = true;
        while (!found) {
            const int32_t sx = yLeg ? 0 : xSign;
            const int32_t sy = yLeg ? ySign : 0;
            for (int64_t i = 0; i < length && !found; ++i) {
                x += sx;
                y += sy;
                found = IsLand(*World, x, y);
            }
            if (found)
                break;
            if (!yLeg && length >= limit)
                break;
            if (yLeg) {
                // The length grows only after a y leg, so each length serves one x leg and the y
                // leg after it; that keeps neighbouring rings one tile apart.
                xSign = -ySign;
                ++length;
            } else {
                ySign = xSign;
            }
            yLeg = !yLeg;
        }
    }
    // Land in column 0 or row 0 counts as none found.
    if (!found || x == 0 || y == 0)
        return 0;
    const CFixedVector point = TileCentre(x, y);
    if (!InitMovementToPosition(point.x, point.y, kStateLeaveLava, 0))
        return 0;
    // Set only once the walk has been accepted; LeaveLava clears it when the creature is off the
    // lava.
    c.Flags |= kCreatureLeavingLava;
    return 1;
}

int32_t CState::LeaveLava()
{
    if (!Creature || !World)
        return 0;
    const MapElement* tile = World->GetMapElementAtPoint(Creature->Position);
    // The walk can end on lava again, and then a new search starts from there.
    if (tile && tile->TerrainType == World->GetLavaTerrainTypeId()) {
        SetState(kStateSeekLand);
        return 1;
    }
    Creature->Flags &= ~kCreatureLeavingLava;
    return 0;
}

int32_t CState::GrowToFullSize()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    // The last step may go past the full size: from 4000 the scale is set to 4600, and the next
    // call brings it back to 4096 after the change to idle has succeeded.
    if (c.RenderInfo.Scale < kFullScale) {
        c.SetScale(c.RenderInfo.Scale + kGrowStep);
        return 1;
    }
    c.SkipScaleSetting = 0;
    if (!SetState(kCreatureStateIdle))
        return 0;
    c.SetScale(kFullScale);
    return 1;
}

int32_t CState::IdleAfterDrop()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    // New idle animations start only within 50 turns of the timer tick. One begun just before the
    // limit still plays to its end.
    if (int64_t(CurrentTurn()) < int64_t(DataTimerTick) + 50 && c.HasInstanceAnimation(kInstanceIdle)) {
        c.StartInstanceWithPlayCount(kInstanceIdle, 1);
        return 1;
    }
    return 0;
}

namespace {

// A row maps the drawn numbers Low to High, both included, to an instance. The loop in
// FrontEndIdle has no other bound than the row with Low 101, so each table must end with it.
struct FrontEndRow {
    int32_t Low, High, Instance;
};

constexpr FrontEndRow kWorkerFrontEnd[] = {
    {0, 29, 71}, {30, 59, 72}, {60, 89, 73}, {90, 99, 76}, {100, 100, 76}, {101, 101, 0}};
constexpr FrontEndRow kOtherFrontEnd[] = {{0, 19, 71},  {20, 39, 72},  {40, 54, 73},   {55, 64, 74},
                                          {65, 74, 75}, {75, 84, 77},  {85, 94, 78},   {95, 99, 76},
                                          {100, 100, 76}, {101, 101, 0}};

} // namespace

int32_t CState::FrontEndIdle()
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    // The draw is 0 to 99, so the width of a row is its chance in percent. A draw of 72 gives a
    // worker instance 73 and any other creature instance 75. If that instance can't start, no
    // other row fits the number and the result is 0.
    const int32_t r = int32_t(Random(100, &World->GameSeed, "SharedStates", __LINE__));
    const FrontEndRow* row = (c.TypeData->TypeFlags & kCreatureTypeWorker) ? kWorkerFrontEnd : kOtherFrontEnd;
    for (; row->Low != 101; ++row) {
        if (row->Low <= r && r <= row->High && c.StartInstanceWithPlayCount(row->Instance, 1)) {
            c.SetScale(kFrontEndScale);
            return 1;
        }
    }
    return 0;
}
