// Guarding and the alarm: guards walk the border of their guard post from
// corner to corner and now and then stand at a guard-spot trap or a random
// tile; a creature of an alarm-raising type that meets enemies runs to the
// nearest post and sends its guards to where the enemy was seen.
//
// Positions in world units (4096 a tile); turns are game turns.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr uint8_t kRoomGuardPost = 9;
constexpr int32_t kGuardJob = 6;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateWalking = 6;
constexpr int32_t kStateGuardArrive = 97;
constexpr int32_t kStateGuardPatrol = 98;
constexpr int32_t kStateGuardBlocked = 99;
constexpr int32_t kStateGuardSpot = 100;
constexpr int32_t kStateStartFighting = 199;
constexpr int32_t kStateAlarmSummon = 251;
constexpr int32_t kStateAlarmWait = 252;
constexpr int32_t kStateAlarmArrive = 254;
constexpr int32_t kSamplePatrolBlocked = 221;
constexpr int32_t kSampleAlarmRun = 220;
constexpr int32_t kSampleSummon = 762;
constexpr int32_t kInstanceSummon = 79;
constexpr uint8_t kAlarmClassRaiser = 3;
constexpr uint32_t kTypeFlagWorker = 0x1;
constexpr uint32_t kTypeFlagReaper = 0x4000;
constexpr uint32_t kTrapGuardSpot = kTrapFlagAlarm;   // a trap type whose traps are guard spots
constexpr int64_t kAlarmNear = 102400;                // 5 tiles, in the (d x d) >> 12 measure
constexpr int32_t kSummonedRunTurns = 30;
constexpr int32_t kVarGuardLookRandom = 30;
constexpr int32_t kVarGuardArriveRandom = 152;        // 8-bit

// Job data of the guard states.
constexpr int32_t kGuardCorner = StateData::kJobFieldsStart;          // 32-bit class 0..7, 8 none
constexpr int32_t kGuardPostTag = StateData::kJobFieldsStart + 4;     // 16-bit
constexpr int32_t kGuardLookTime = StateData::kJobFieldsStart + 8;    // 32-bit game turn
// Job data of the alarm states.
constexpr int32_t kAlarmX = StateData::kJobFieldsStart;
constexpr int32_t kAlarmY = StateData::kJobFieldsStart + 4;
// The budget and the post tag fill the four bytes that the guard states use as kGuardLookTime, and
// the alarm point lies over the guard corner and post tag. A state of one set must not read the
// fields of the other.
constexpr int32_t kAlarmBudget = StateData::kJobFieldsStart + 8;      // signed 16-bit
constexpr int32_t kAlarmPostTag = StateData::kJobFieldsStart + 10;    // 16-bit

// Offsets inside a tile of the guard's standing points by corner class.
constexpr int32_t kCornerOffsets[8][2] = {{1536, 1536}, {2560, 1536}, {2560, 2560}, {1536, 2560},
                                          {1536, 1536}, {2560, 1536}, {2560, 2560}, {1536, 2560}};

// Takes from the world's shared GameSeed, so adding, dropping or reordering a call shifts what
// later draws from that seed give. GoToGuardSpot uses the result as an index and relies on it
// being below the range.
uint32_t Draw(CWorld* world, uint32_t range, int line)
{
    // A range of 0 draws nothing and leaves the seed as it is.
    return range == 0 ? 0 : Random(range, &world->GameSeed, "GuardStates", line);
}

// Without the global variables the value is 0, which makes Draw return 0 and leaves the fixed part
// of a delay, such as 75 turns, on its own.
uint32_t GlobalValue(int32_t id)
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetU32(id) : 0;
}

// Squared distance divided by 4096, worked in 64 bits because the square of a few tiles' distance
// nears the 32-bit limit. Five tiles along one axis are 20480 units, and 20480 x 20480 >> 12 =
// 102400, which is kAlarmNear. Limits compared with it must be in the same measure.
int64_t Measure(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    const int64_t dx = ax - bx;
    const int64_t dy = ay - by;
    return ((dx * dx) >> 12) + ((dy * dy) >> 12);
}

// Off-map tiles answer false before the casts to unsigned, so callers may probe column - 1 or row
// + 1 at the map's edge and see it as the outside of the post. The test goes by room type and
// player, not by a room tag, so touching posts of one player are walked as one.
bool IsOwnPost(int32_t column, int32_t row, uint16_t player)
{
    return OpenMap && OpenMap->Opened && OpenMap->IsTileOnMap(column, row) &&
           OpenMap->GetMapElement(uint32_t(column), uint32_t(row))->IsPlayersRoomOfType(kRoomGuardPost, player, 0);
}

bool StandsOnOwnPost(const CCreature& c)
{
    return IsOwnPost(c.Position.x >> 12, c.Position.y >> 12, c.PlayerId);
}

// Rooms are kept as tags and looked up again at each use, since a room can vanish between turns.
// Tag 0, a dead tag and a room of type 0 all come back as null, which callers must check.
CRoom* LiveRoom(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CRoom* room = TagCast<CRoom>(ThingTagTable[tag]);
    return room && room->TypeId != 0 ? room : nullptr;
}

int32_t StateClassOf(int32_t state)
{
    return state >= 0 && state < kCreatureStateCount ? StateTable[state].StateClass : 0;
}

// The alarm budget is stored in 16 signed bits. Without the clamp an excess of 40000 would read
// back as -25536, and the summons would stop before sending anyone.
int16_t Saturated16(int32_t value)
{
    return int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

int32_t GuardStrength(const CCreature& c)
{
    return c.TypeData ? c.TypeData->GetThreatAtLevel(c.Level) : 0;
}

std::vector<CCreature*> CreaturesOf(const CPlayer& player)
{
    std::vector<CCreature*> list;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type == kThingCreature)
            list.push_back(static_cast<CCreature*>(thing));
    });
    return list;
}

} // namespace

// ---------------------------------------------------------------------------
// The job and the patrol.

int32_t CState::TryJobGuard()
{
    // A remembered guard post is tried first and the search for the best one runs if that fails.
    // Both paths walk to the arrive state, which then chooses the first corner.
    if (!Creature || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    const uint16_t size = c.TypeData->RoomValue;
    if (ReturnToJobId == kGuardJob) {
        CRoom* room = LiveRoom(ReturnRoomTagId);
        // The remembered post may have been lost, changed hands or filled up since the last visit,
        // so type, owner and capacity are checked anew.
        if (room && room->TypeId == kRoomGuardPost && room->Owner == c.PlayerId && room->HasCapacityFor(size) &&
            CreatureInitMovement(room, kStateGuardArrive, kMoveCheckAllDoors))
            return 1;
    }
    CPlayer* owner = c.GetOwner();
    CRoom* room = nullptr;
    if (!owner || !owner->FindBestRoomForCreature(kRoomGuardPost, size, c.Position, &room, &c) || !room ||
        !CreatureInitMovement(room, kStateGuardArrive, kMoveCheckAllDoors))
        return 0;
    // Reached once the walk has begun, so a failed search leaves the remembered job alone. The
    // alarm summons later compares ReturnToJobId and ReturnRoomTagId with its post to find guards
    // who are away from it.
    Data.SetU16(kGuardPostTag, room->TagId);
    ReturnRoomTagId = room->TagId;
    ReturnToJobId = kGuardJob;
    return 1;
}

// Gives 0 to 3 for an outer corner of the post and 8 for other tiles, and stores the class in
// kGuardCorner when it is not 8. Classes 4 to 7, the inner corners, do not come from here but from
// the patrol walk in state 98.
int32_t CState::ClassifyGuardTile(int32_t column, int32_t row)
{
    if (!Creature)
        return 8;
    const uint16_t player = Creature->PlayerId;
    // Only a tile of the creature's own post has a class: another room's
    // tile would end the patrol there.
    if (!IsOwnPost(column, row, player))
        return 8;
    // One bit for each neighbour on the post: 1 left, 2 right, 4 the row above, 8 the row below.
    // The top left tile of a 3 x 3 post has right and below, 2 + 8 = 10, so class 0; the tile to
    // its right has 1 + 2 + 8 = 11 and is no corner.
    const int32_t m = (IsOwnPost(column - 1, row, player) ? 1 : 0) | (IsOwnPost(column + 1, row, player) ? 2 : 0) |
                      (IsOwnPost(column, row - 1, player) ? 4 : 0) | (IsOwnPost(column, row + 1, player) ? 8 : 0);
    int32_t cls = 8;
    switch (m) {
    case 0: case 1: case 8: case 9: cls = 1; break;
    case 2: case 10: cls = 0; break;
    case 4: case 6: cls = 3; break;
    case 5: cls = 2; break;
    default: break;
    }
    if (cls != 8)
        Data.SetI32(kGuardCorner, cls);
    return cls;
}

// Arrival on the post: searches outwards from the creature's tile for an outer corner, sets the
// time of the first look around and walks to that corner, where state 98 takes over. Answers 0 if
// the creature is not on its own post or no corner is found.
template <>
int32_t CState::spJobState<97>()
{
    if (!Creature || !World || !OpenMap)
        return 0;
    CCreature& c = *Creature;
    if (!StandsOnOwnPost(c))
        return 0;
    const int32_t x0 = c.Position.x >> 12;
    const int32_t y0 = c.Position.y >> 12;
    // The square spiral: the tile itself, (x + 1, y), then runs of 1, 2, 2,
    // 3, 3, ... tiles, y runs first (down, then each reversed), each x run
    // opposite to the y run before it; it stops once it covered the map.
    int32_t fx = -1;
    int32_t fy = -1;
    int32_t cls = 8;
    // An off-map tile is a miss and not the end of the search, because the spiral can leave the
    // map and come back. On a hit ClassifyGuardTile has already stored the class the patrol will
    // start from.
    const auto test = [&](int32_t x, int32_t y) {
        if (!OpenMap->IsTileOnMap(x, y))
            return false;
        cls = ClassifyGuardTile(x, y);
        if (cls == 8)
            return false;
        fx = x;
        fy = y;
        return true;
    };
    if (!test(x0, y0)) {
        // The square around the start must cover the map even when the start is in a map corner,
        // hence twice the longer side. For an 85 x 85 map the side is 173 and the budget 29929
        // tiles.
        const int64_t side = 2 * int64_t(std::max(OpenMap->Width, OpenMap->Height)) + 3;
        int64_t budget = side * side;
        int32_t x = x0 + 1;
        int32_t y = y0;
        bool found = test(x, y);
        int32_t length = 1;
        int32_t ySign = 1;
        // From (10, 10), with (11, 10) already tested, the runs are (11, 11); (10, 11), (9, 11);
        // (9, 10), (9, 9); then (10, 9), (11, 9), (12, 9). The first hit ends both loops, since
        // further steps would overwrite cls.
        while (!found && budget > 0) {
            for (int32_t i = 0; i < length && !found && budget > 0; ++i, --budget) {
                y += ySign;
                found = test(x, y);
            }
            ++length;
            for (int32_t i = 0; i < length && !found && budget > 0; ++i, --budget) {
                x -= ySign;
                found = test(x, y);
            }
            ySign = -ySign;
        }
        if (!found)
            return 0;
    }
    // The low 12 bits of a tile's origin are zero, so the OR adds the offset: tile 10 with class 0
    // gives 40960 + 1536 = 42496, which is 512 units from the tile's centre towards the corner.
    const int32_t tx = (fx * 4096) | kCornerOffsets[cls][0];
    const int32_t ty = (fy * 4096) | kCornerOffsets[cls][1];
    Data.SetI32(kGuardLookTime,
                int32_t(World->GetGameTurn() + 75 + Draw(World, GlobalValue(kVarGuardArriveRandom) & 0xFF, __LINE__)));
    return InitMovementToPosition(tx, ty, kStateGuardPatrol, kMoveCheckAllDoors) ? 1 : 0;
}

// Runs when the guard reaches a patrol point: it either leaves for a guard spot, if the look time
// has passed, or walks to the next corner of the border and comes back to this state there.
template <>
int32_t CState::spJobState<98>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // The counter's bits are cleared first, as an OR alone would mix 10 with the old count.
    c.Flags = (c.Flags & ~kCreatureFightProcessCounter) | (10u << kCreatureFightProcessCounterShift);
    const uint32_t now = World->GetGameTurn();
    // On success the look time stays expired, and state 100 sets a new one at the spot. If no spot
    // can be reached a new delay is set here, so that the traps are not searched again at the very
    // next corner.
    if (int32_t(now) > Data.I32(kGuardLookTime)) {
        if (GoToGuardSpot())
            return 1;
        Data.SetI32(kGuardLookTime, int32_t(now + 75 + Draw(World, GlobalValue(kVarGuardLookRandom), __LINE__)));
    }
    if (!StandsOnOwnPost(c))
        return 0;
    const uint16_t player = c.PlayerId;
    const auto own = [player](int32_t x, int32_t y) { return IsOwnPost(x, y, player); };
    int32_t x = c.Position.x >> 12;
    int32_t y = c.Position.y >> 12;
    // Class 8 or a value out of range skips the walk, leaves next at -1 and so ends in the blocked
    // state.
    const int32_t corner = Data.I32(kGuardCorner);
    int32_t next = -1;
    if (corner >= 0 && corner <= 7) {
        // Each step keeps to the post, so the walk round its border ends
        // within as many steps as the map has tiles.
        for (int64_t guard = int64_t(OpenMap->Width) * OpenMap->Height + 1; next < 0 && guard > 0; --guard) {
            // Classes 0 and 5 lead right, 1 and 6 down, 2 and 7 left, 3 and 4 up, with the outside
            // on the guard's left. No tile ahead means an outer corner; a post tile on the left
            // after the step means an inner one. The increment inside the second condition is the
            // step itself, so it happens even when that test fails. On a post from (10, 10) to
            // (12, 12), class 0 steps to x = 12 and turns to class 1 there.
            switch (corner) {
            case 0: case 5:
                if (!own(x + 1, y)) next = 1;
                else if (own(++x, y - 1)) next = 4;
                break;
            case 1: case 6:
                if (!own(x, y + 1)) next = 2;
                else if (own(x + 1, ++y)) next = 5;
                break;
            case 2: case 7:
                if (!own(x - 1, y)) next = 3;
                else if (own(--x, y + 1)) next = 6;
                break;
            default:   // 3, 4
                if (!own(x, y - 1)) next = 0;
                else if (own(x - 1, --y)) next = 7;
                break;
            }
        }
    }
    if (next >= 0) {
        // Stored before the walk because this state reads it on arrival. If the walk is refused,
        // the blocked state leads back to state 97, which classifies a corner afresh.
        Data.SetI32(kGuardCorner, next);
        if (InitMovementToPosition((x * 4096) | kCornerOffsets[next][0], (y * 4096) | kCornerOffsets[next][1],
                                   kStateGuardPatrol, kMoveCheckAllDoors))
            return 1;
    }
    c.PlaySample(kSamplePatrolBlocked);
    SetState(kStateGuardBlocked);
    return 1;
}

// Holds a blocked guard until Age passes 1, so that it does not retry at once, then starts over
// from the search for a corner. Off its own post it answers 0 instead.
template <>
int32_t CState::spJobState<99>()
{
    if (!Creature)
        return 0;
    if (Age <= 1)
        return 1;
    if (!StandsOnOwnPost(*Creature))
        return 0;
    SetState(kStateGuardArrive);
    return 1;
}

// Reached at a guard spot: the guard goes on to a random tile of the room it counts as being in
// and resumes the patrol from there, with kGuardCorner unchanged.
template <>
int32_t CState::spJobState<100>()
{
    if (!Creature || !World)
        return 0;
    // The old look time has expired by now; left as it was, state 98 would send the guard straight
    // back to a spot.
    Data.SetI32(kGuardLookTime, int32_t(World->GetGameTurn() + 50 +
                                        Draw(World, GlobalValue(kVarGuardArriveRandom) & 0xFF, __LINE__)));
    CRoom* room = LiveRoom(Creature->RoomId);
    CFixedVector point;
    if (!room || !room->GetRandomTilePosition(&point))
        return 0;
    return InitMovementToPosition(point.x, point.y, kStateGuardPatrol, kMoveCheckAllDoors) ? 1 : 0;
}

// Starts a walk to a guard-spot trap whose nearest room is the one the creature is in, skipping
// blueprints. Answers 0 if there is none or no walk can start, and the patrol then goes on.
int32_t CState::GoToGuardSpot()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    std::vector<CTrap*> spots;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingTrap], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type != kThingTrap)
            return;
        CTrap* trap = static_cast<CTrap*>(thing);
        if (trap->Blueprint == 0 && trap->TypeData && (trap->TypeData->Flags & kTrapGuardSpot) &&
            trap->NearestRoom == c.RoomId)
            spots.push_back(trap);
    });
    if (spots.empty())
        return 0;
    // The draw picks where to begin, and later entries serve as fallbacks if a route fails. With 5
    // spots and k = 3, entries 3 and 4 are tried. An empty list has returned above, so no draw is
    // spent on it.
    const size_t k = Draw(World, uint32_t(spots.size()), __LINE__);
    for (size_t i = k; i < spots.size(); ++i)
        if (InitMovementToPosition(spots[i]->Position.x, spots[i]->Position.y, kStateGuardSpot, kMoveCheckAllDoors))
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The alarm.

CFixedVector CState::GetAlarmPoint() const
{
    // The raiser keeps the point in its job data, both on the run to the post and afterwards. A
    // summoned guard has no copy: its point is the target of its walk, and once it has arrived its
    // own position stands in.
    const CFixedVector here = Creature ? Creature->Position : CFixedVector{};
    if (CurrentState == kStateAlarmSummon || CurrentState == kStateAlarmWait ||
        (CurrentState == kStateWalking && UtilityNewState == kStateAlarmSummon))
        return CFixedVector{Data.I32(kAlarmX), Data.I32(kAlarmY), 0};
    if (CurrentState == kStateWalking && UtilityNewState == kStateAlarmArrive)
        return CFixedVector{GetUtilityTargetX(), GetUtilityTargetY(), 0};
    return here;
}

namespace {

bool RaisesOrAnswers(const CState& s)
{
    // A walking creature is judged by the state it will enter on arrival. The wait state is not
    // counted, so a raiser that has finished its summons does not hold back a new alarm.
    const int32_t state = s.CurrentState == kStateWalking ? s.UtilityNewState : s.CurrentState;
    return state == kStateAlarmSummon || state == kStateAlarmArrive;
}

// Whether a creature of the player raises or answers an alarm whose point
// lies below the limit (in the (d x d) >> 12 measure) from the point.
bool AlarmGoalWithin(const CPlayer& player, const CFixedVector& point, int64_t limit)
{
    bool found = false;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (found || thing->Type != kThingCreature)
            return;
        const CState& s = static_cast<CCreature*>(thing)->State;
        if (!RaisesOrAnswers(s))
            return;
        const CFixedVector at = s.GetAlarmPoint();
        // The comparison is strict, so a point at exactly the limit does not count.
        found = Measure(at.x, at.y, point.x, point.y) < limit;
    });
    return found;
}

} // namespace

int32_t CState::FindAlarmRaiserNear(CPlayer* player, const CFixedVector& point)
{
    return player && AlarmGoalWithin(*player, point, kAlarmNear) ? 1 : 0;
}

int32_t CPlayer::IsAnsweringAlarmNear(const CFixedVector& point, int32_t radius) const
{
    // Brings the radius into the measure of the distance: 20480 becomes 20480 x 5 = 102400. The
    // shift drops part tiles, so 6144 gives 6144 and not 9216, and a radius from 0 to 4095 gives
    // 0, which matches nothing.
    return AlarmGoalWithin(*this, point, int64_t(radius) * (radius >> 12)) ? 1 : 0;
}

// Sends the creature running to the guard post nearest the threat, not nearest itself, with the
// threat's position and the excess strength kept for state 251. Refused during a call to arms, for
// other display categories, and when an alarm is already under way near that point.
int32_t CState::RaiseAlarm(const CFixedVector& threatPosition, int32_t excessThreat)
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner || owner->IsCallToArmsOn() || c.TypeData->DisplayCategory != kAlarmClassRaiser)
        return 0;
    if (FindAlarmRaiserNear(owner, threatPosition))
        return 0;
    CRoom* post = nullptr;
    int64_t best = 0;
    WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomGuardPost)
            return;
        const int64_t d = Measure(int64_t(room->CentrePos[0]) * 4096 + 2048, int64_t(room->CentrePos[1]) * 4096 + 2048,
                                  threatPosition.x, threatPosition.y);
        // The test for no post yet is needed because best starts at 0, which no distance could
        // beat.
        if (!post || d < best) {
            post = room;
            best = d;
        }
    });
    if (!post)
        return 0;
    CFixedVector target;
    if (!post->GetRandomTilePosition(&target))
        return 0;
    if (GetGroup() != kStateGroupFighting && !SetState(kStateStartFighting))
        return 0;
    if (!InitMovementToPosition(target.x, target.y, kStateAlarmSummon, c.TypeId == 1 ? kMoveCheckAllDoors : 0))
        return 0;
    // Written after the state change and the start of the walk have both succeeded, as these bytes
    // serve other states too. Walking with state 251 as its goal, the creature now reports this
    // point through GetAlarmPoint.
    Data.SetI32(kAlarmX, threatPosition.x);
    Data.SetI32(kAlarmY, threatPosition.y);
    Data.SetU16(kAlarmBudget, uint16_t(Saturated16(excessThreat)));
    Data.SetU16(kAlarmPostTag, post->TagId);
    c.SetMovementMode(1, 0);
    c.PlaySample(kSampleAlarmRun);
    return 1;
}

// The raiser has reached the post: it sends guards of that post to the alarm point until their
// strength exceeds the budget, then goes over to waiting.
template <>
int32_t CState::spJobState<251>()
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    // The tags first: a creature sent off changes state, which may change
    // the owner's list.
    const std::vector<CCreature*> creatures = CreaturesOf(*owner);
    std::vector<uint16_t> tags;
    tags.reserve(creatures.size());
    const int32_t column = c.Position.x >> 12;
    const int32_t row = c.Position.y >> 12;
    for (CCreature* q : creatures) {
        tags.push_back(q->TagId);
        // A fellow creature already waiting 8 or more tiles away in column or row ends the summons
        // before anyone is sent.
        if (q->State.CurrentState == kStateAlarmWait &&
            (std::abs((q->Position.x >> 12) - column) >= 8 || std::abs((q->Position.y >> 12) - row) >= 8))
            return 0;
    }
    const uint16_t postTag = Data.U16(kAlarmPostTag);
    const int32_t x = Data.I32(kAlarmX);
    const int32_t y = Data.I32(kAlarmY);
    // The cast restores the sign: a stored 0xFFFF is -1, not 65535.
    int32_t budget = int16_t(Data.U16(kAlarmBudget));
    const int32_t runSpeed = c.TypeData->MovementSpeeds[1];
    for (uint16_t tag : tags) {
        // Tested before each guard, so the last one may overshoot: with a budget of 100 and guards
        // of strength 60 it goes 100, 40, -20, and two are sent. A budget of 0 still sends one.
        if (budget < 0)
            break;
        // Looked up again by tag, since sending an earlier guard may have changed which creatures
        // are alive.
        CCreature* q = LiveCreatureOfTag(tag);
        if (!q || !q->TypeData || q->PlayerId != c.PlayerId)
            continue;
        CState& s = q->State;
        if ((q->TypeData->TypeFlags & (kTypeFlagWorker | kTypeFlagReaper)) || q->IsInCallToArms() ||
            s.GetGroup() == kStateGroupFighting || !q->IsAvailableToFight(0))
            continue;
        // A guard belongs to the post if it stands in it or if its remembered job is guarding
        // there, which includes those out at a guard spot.
        if (q->RoomId != postTag && (s.ReturnToJobId != kGuardJob || s.ReturnRoomTagId != postTag))
            continue;
        const int32_t cls = StateClassOf(s.CurrentState);
        // The health limit is inclusive: of 100 points, a creature with 25 stays and one with 26
        // goes. A guard already on its way to an alarm is not redirected.
        if (q->Health <= q->GetMaxHealth() / 4 || s.Anger.State == kAngerAngry || cls == 7 || cls == 3 ||
            (s.CurrentState == kStateWalking && s.UtilityNewState == kStateAlarmArrive))
            continue;
        if (!s.InitMovementToPosition(x, y, kStateAlarmArrive, q->TypeId == 1 ? kMoveCheckAllDoors : 0))
            continue;
        q->SetMovementMode(1, runSpeed);
        // State 254 counts from this zero after the run. The strength is charged below only for a
        // guard whose walk has started.
        s.DataTimerTick = 0;
        budget -= GuardStrength(*q);
    }
    Data.SetU16(kAlarmBudget, uint16_t(Saturated16(budget)));
    c.PlaySample(kSampleSummon);
    SetState(kStateIdle);
    if (!SetState(kStateAlarmWait))
        return 0;
    if (c.TypeData->TypeFlags & kTypeFlagWorker)
        c.StartInstanceWithPlayCount(kInstanceSummon, 1);
    return 1;
}

// Keeps a summoned guard at the alarm point for 30 turns of this state, then undoes the running
// mode set by the summons and answers 0. The count relies on the summoner having zeroed
// DataTimerTick.
template <>
int32_t CState::spJobState<254>()
{
    if (!Creature)
        return 0;
    // Added as unsigned because signed overflow is undefined in C++.
    DataTimerTick = int32_t(uint32_t(DataTimerTick) + 1u);
    if (DataTimerTick <= kSummonedRunTurns)
        return 1;
    Creature->SetMovementMode(0, 0);
    return 0;
}
