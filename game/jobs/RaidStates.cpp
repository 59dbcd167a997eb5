// Hero raids: smashing the rooms of the player under attack (job 11,
// states 179 to 181), breaking its walls (job 12, states 182 to 185), the
// walk up to an enemy trap to disarm it (204) and the strike at the room a
// room wrecker has walked into (267).
//
// The wall being broken is kept in the state's job data (two words from
// byte 20, below). A saved wall tile off the map is no wall of anybody's,
// and the search for a wall and its standing tile passes over tiles off
// the map.
//
// Positions in world units (4096 a tile); tiles as (column, row).
#include <iterator>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Thing.h"
#include "game/things/Trap.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "sound/SoundSystem.h"

namespace raiding {

// The wall tile in the job data: two int32 words, tiles.
constexpr int32_t kRaidWallColumnAt = 20;
constexpr int32_t kRaidWallRowAt = 24;

constexpr int32_t kStateGoToRoom = 179;
constexpr int32_t kStateStrikeRoom = 180;
constexpr int32_t kStateNextRoomTile = 181;
constexpr int32_t kStateFindWallAgain = 182;
constexpr int32_t kStateAtWall = 184;
constexpr int32_t kStateStrikeWall = 185;
constexpr int32_t kStatePrepareDisarm = 205;
constexpr int32_t kStateFollowLeader = 222;
constexpr int32_t kStateDoGoodJob = 226;
constexpr int32_t kStateStrikeRoomHere = 267;

constexpr int32_t kJobRaidRooms = 11;
constexpr int32_t kJobRaidWalls = 12;

constexpr int32_t kInstanceStrikeWall = 9;
constexpr int32_t kInstanceStrikeRoom = 11;

constexpr int32_t kRoomTypeLair = 2;
constexpr int32_t kMoveToRoom = 0x01;
constexpr int32_t kMoveToLair = 0x61;
constexpr int32_t kMoveToWall = 0x01;
constexpr int32_t kMoveRoomFlags = 3;
constexpr int32_t kMusicRaise = 256;

// The point of a trap's tile the disarmer walks to (world units from the
// tile's corner).
constexpr int32_t kTrapApproachX = 2047;
constexpr int32_t kTrapApproachY = 682;

// The wall search's spiral round the chosen room tile: its run lengths.
// Runs alternate between the row and the column; the row runs go +1, -1,
// ...; the column runs -1, +1, ...
constexpr int32_t kSpiralRuns[] = {1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7};

// A wall tile's neighbours in the order a standing tile is chosen.
constexpr int32_t kStandOffsets[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};

void RaiseMusic()
{
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->RaiseMusicLevel(kMusicRaise);
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// The player under attack, stored in the creature's good job when the
// world chose it; null when GoodAttackPlayerId names no live player or no
// player has creatures of any value.
CPlayer* ChooseTarget(CState& state)
{
    CPlayer* player = state.GetGoodAttackPlayer();
    CCreature& c = *state.Creature;
    if (player && c.GoodAttackPlayerId != player->TagId)
        c.SetGoodJob(c.GoodJob, player->TagId, c.GoodJobData);
    return player;
}

// The player already under attack, without choosing one.
CPlayer* CurrentTarget(CState& state)
{
    const uint16_t tag = state.Creature->GoodAttackPlayerId;
    return tag != 0 ? state.World->GetPlayer(tag) : nullptr;
}

// The nearest room of the target's that heroes visit (type flag 0x80).
CRoom* NearestVisitableRoom(CPlayer& target, const CCreature& c)
{
    CRoom* room = nullptr;
    return target.FindNearestFlaggedRoom(c.Position, &room) ? room : nullptr;
}

bool OnRoomTile(CWorld& world, const CCreature& c)
{
    const MapElement* tile = world.GetMapElementAtPoint(c.Position);
    return tile && tile->GetRoomTag() != 0;
}

// A plain wall of the target on the map.
bool IsTargetsWall(CWorld& world, int32_t column, int32_t row, uint16_t target)
{
    if (!world.IsTileOnMap(column, row))
        return false;
    const MapElement* tile = world.GetMapElement(column, row);
    return tile && tile->GetOwnerTag() == (target & kOwnerTagMask) && tile->IsOwnedPlainWall();
}

// A party leader sends its waiting followers to the same good job.
void HandJobToFollowers(CState& state, int32_t job)
{
    CCreature& leader = *state.Creature;
    if (!(leader.FlagsByte & kCreaturePartyLeader))
        return;
    CPlayer* owner = leader.GetOwner();
    if (!owner)
        return;
    const uint16_t target = leader.GoodAttackPlayerId;
    // Collected first: the state changes below run group handlers that may
    // touch the owner's list.
    std::vector<uint16_t> followers;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type != kThingCreature || thing == &leader)
            return;
        const CCreature& member = *static_cast<const CCreature*>(thing);
        if (member.PartyId != leader.PartyId || !(member.FlagsByte & kCreaturePartyMember))
            return;
        const CState& s = member.State;
        if (s.CurrentState == kStateFollowLeader || s.UtilityNewState == kStateFollowLeader)
            followers.push_back(member.TagId);
    });
    for (uint16_t tag : followers) {
        CCreature* member = worldcommand::LiveCreature(tag);
        if (!member)
            continue;
        member->SetGoodJob(job, target, 0);
        member->SetState(kStateDoGoodJob);
    }
}

// Steps 1 to 4 of the wall search; raiseMusic for the first search of a
// raid.
int32_t FindWall(CState& state, CPlayer& target, bool raiseMusic)
{
    CWorld& world = *state.World;
    CRoom* room = nullptr;
    if (!target.ChooseRandomRoom(&room) || !room)
        return 0;
    CFixedVector point;
    if (!room->GetRandomTilePosition(&point))
        return 0;
    const uint16_t owner = target.TagId;
    int32_t column = point.x >> 12, row = point.y >> 12;
    if (!IsTargetsWall(world, column, row, owner)) {
        // The spiral round (c, r), from (c + 1, r); each tile is tested
        // before the step that leaves it, so it reaches 3 tiles each way.
        column += 1;
        int32_t rowStep = 1, columnStep = -1;
        bool found = false;
        for (size_t run = 0; run < std::size(kSpiralRuns) && !found; ++run) {
            const bool alongRow = run % 2 == 0;
            for (int32_t n = 0; n < kSpiralRuns[run]; ++n) {
                if (IsTargetsWall(world, column, row, owner)) {
                    found = true;
                    break;
                }
                if (alongRow)
                    row += rowStep;
                else
                    column += columnStep;
            }
            if (alongRow)
                rowStep = -rowStep;
            else
                columnStep = -columnStep;
        }
        if (!found)
            return 0;
    }
    state.Data.SetI32(kRaidWallColumnAt, column);
    state.Data.SetI32(kRaidWallRowAt, row);
    for (const auto& offset : kStandOffsets) {
        const int32_t standColumn = column + offset[0], standRow = row + offset[1];
        if (!world.IsTileOnMap(standColumn, standRow))
            continue;
        const MapElement* tile = world.GetMapElement(standColumn, standRow);
        if (!tile || tile->GetOwnerTag() != (owner & kOwnerTagMask) || world.IsTileBlocked(standColumn, standRow))
            continue;
        const CFixedVector stand = TileCentre(standColumn, standRow);
        if (!state.InitMovementToPosition(stand.x, stand.y, kStateAtWall, kMoveToWall))
            return 0;
        if (raiseMusic)
            RaiseMusic();
        return 1;
    }
    return 0;
}

} // namespace raiding

// --- Job starters ---

// Job 11: into the raid on the rooms when the nearest room of the player
// under attack that heroes visit can be walked into.
int32_t CState::TryJobRaidRooms()
{
    using namespace raiding;
    if (!Creature || !World)
        return 0;
    CPlayer* target = ChooseTarget(*this);
    if (!target)
        return 0;
    CRoom* room = NearestVisitableRoom(*target, *Creature);
    if (!room || !CanMoveToRoom(room, kMoveRoomFlags))
        return 0;
    return SetState(kStateGoToRoom) ? 1 : 0;
}

// Job 12: the wall search itself decides.
int32_t CState::TryJobRaidWalls()
{
    if (!Creature || !World)
        return 0;
    return SetState(183) ? 1 : 0;
}

// The room wrecker's strike where it stands: off to its own tile's centre.
int32_t CState::StartStrikingRoomHere()
{
    if (!Creature)
        return 0;
    const CFixedVector centre = raiding::TileCentre(Creature->Position.x >> 12, Creature->Position.y >> 12);
    return InitMovementToPosition(centre.x, centre.y, raiding::kStateStrikeRoomHere, 0);
}

// --- States ---

// Off to the nearest visitable room of the player under attack.
int32_t CState::RaidGoToRoom()
{
    using namespace raiding;
    if (!Creature || !World)
        return 0;
    CPlayer* target = ChooseTarget(*this);
    CRoom* room = target ? NearestVisitableRoom(*target, *Creature) : nullptr;
    if (!room)
        return 0;
    const int32_t flags = room->TypeId == kRoomTypeLair ? kMoveToLair : kMoveToRoom;
    if (!CreatureInitMovement(room, kStateStrikeRoom, flags))
        return 0;
    RaiseMusic();
    return 1;
}

// The first strike at the room; a leader brings its waiting party along.
int32_t CState::RaidStrikeRoom()
{
    using namespace raiding;
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    if (!c.StartInstanceAt(kInstanceStrikeRoom, c.Position, 0, 0, 0))
        return 0;
    if (!SetState(kStateNextRoomTile))
        return 0;
    HandJobToFollowers(*this, kJobRaidRooms);
    return 1;
}

// One more strike on a room tile (then the job is chosen again), or off to
// a random tile of the nearest visitable room.
int32_t CState::RaidNextRoomTile()
{
    using namespace raiding;
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    if (OnRoomTile(*World, c)) {
        c.StartInstanceAt(kInstanceStrikeRoom, c.Position, 0, 0, 0);
        return 0;
    }
    CPlayer* target = ChooseTarget(*this);
    CRoom* room = target ? NearestVisitableRoom(*target, c) : nullptr;
    CFixedVector point;
    if (!room || !room->GetRandomTilePosition(&point))
        return 0;
    return InitMovementToPosition(point.x, point.y, kStateStrikeRoom, 0) ? 1 : 0;
}

// A wall again, for the same player.
int32_t CState::RaidFindWallAgain()
{
    if (!Creature || !World)
        return 0;
    CPlayer* target = raiding::CurrentTarget(*this);
    return target ? raiding::FindWall(*this, *target, false) : 0;
}

// A wall of the player under attack near one of its rooms.
int32_t CState::RaidFindWall()
{
    if (!Creature || !World)
        return 0;
    CPlayer* target = raiding::ChooseTarget(*this);
    return target ? raiding::FindWall(*this, *target, true) : 0;
}

// At the wall: a leader brings its waiting party along.
int32_t CState::RaidAtWall()
{
    using namespace raiding;
    if (!Creature || !World)
        return 0;
    HandJobToFollowers(*this, kJobRaidWalls);
    SetState(kStateStrikeWall);
    return 1;
}

// Strike the wall until it is no wall of the target's any more.
int32_t CState::RaidStrikeWall()
{
    using namespace raiding;
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    const int32_t column = Data.I32(kRaidWallColumnAt), row = Data.I32(kRaidWallRowAt);
    CPlayer* target = CurrentTarget(*this);
    if (!target || !IsTargetsWall(*World, column, row, target->TagId)) {
        SetState(kStateFindWallAgain);
        return 1;
    }
    const CFixedVector wall = TileCentre(column, row);
    if (c.TurnTowards(wall) != 0)
        return 1;
    if (!c.StartInstanceAt(kInstanceStrikeWall, wall, 0, 0, 0))
        SetState(kStateFindWallAgain);
    return 1;
}

// Walk up to the trap being disarmed.
int32_t CState::GoToTrap()
{
    using namespace raiding;
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CTrap* trap = worldcommand::LiveTrap(c.TrapTagId);
    if (!trap || trap->IsDead()) {
        c.TrapTagId = 0;
        return 0;
    }
    const int32_t x = (trap->Position.x & ~4095) + kTrapApproachX;
    const int32_t y = (trap->Position.y & ~4095) + kTrapApproachY;
    if (InitMovementToPosition(x, y, kStatePrepareDisarm, 0))
        return 1;
    if (trap->BeingDisarmed == c.TagId)
        trap->BeingDisarmed = 0;
    c.TrapTagId = 0;
    return 0;
}

// The room wrecker strikes the room it stands in, once a strike.
int32_t CState::StrikeRoomHere()
{
    using namespace raiding;
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    if (!OnRoomTile(*World, c))
        return 0;
    return c.StartInstanceWithPlayCountAt(kInstanceStrikeRoom, 1, c.Position, 0, 0, 0) ? 1 : 0;
}
