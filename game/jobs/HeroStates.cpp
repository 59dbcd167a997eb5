// The jobs of hero-side creatures that belong to no room: hunting the
// creatures of the player under attack (job 18, state 177), walking to that
// player's heart room (job 19, state 178), following a party leader (222)
// or a party tunneller (223, 224), appearing from a level trigger (269) and
// rising out of a hero portal (278); and the search for a free tile of the
// creature's own player on a ring round it, which the hero's recovery after
// a withdrawal uses.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn;
// heights in world units (4096 the floor of a tile one level up).
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/RenderInfo.h"
#include "game/things/Thing.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Random.h"

namespace herojobs {

constexpr const char* kSource = "HeroStates";

constexpr int32_t kStateMoveTo = 6;
constexpr int32_t kStateHunt = 177;
constexpr int32_t kStateAtHeart = 178;
constexpr int32_t kStateFollowLeader = 222;
constexpr int32_t kStateFollowTunneller = 223;
constexpr int32_t kStateCollapse = 210;

constexpr int32_t kMoveHuntTest = 0x40;
constexpr int32_t kMoveHunt = 0x41;
constexpr int32_t kMoveOutOfPortal = 0x6E;

constexpr int32_t kMaxFailedSteps = 5;
constexpr int32_t kAppearTurn = 8;
constexpr int32_t kAppearHeight = 8192;
constexpr int32_t kRiseStep = 512;
constexpr int32_t kRiseTop = 4096;

// The party's direction k as a (column, row) step: behind, left, ahead and
// right of a leader facing south.
constexpr int32_t kPartyDirections[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// The party direction of a followed creature's angle: the quarter round
// angle 0 is 0, round 512 is 1, round 1024 is 2; the two quarter borders
// 256 and 768 and everything from 1280 to 1792 give 3.
int32_t DirectionFromAngle(int32_t angle)
{
    if (angle > 1792 || angle < 256)
        return 0;
    if (angle > 256 && angle < 768)
        return 1;
    if (angle > 768 && angle < 1280)
        return 2;
    return 3;
}

// The 8-bit score value of a creature type, which the leading player's
// search sums.
int32_t ScoreValueOf(const CCreature& creature)
{
    return creature.TypeData ? int32_t(creature.TypeData->Property129) : 0;
}

// The sum of the score values of the player's creatures (64 bits: a full
// pool of high values stays exact).
int64_t TotalCreatureValue(const CPlayer& player)
{
    int64_t total = 0;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type == kThingCreature)
            total += ScoreValueOf(*static_cast<const CCreature*>(thing));
    });
    return total;
}

// The creature at place k (from 0) of the player's creature list, or null
// when the list is shorter.
CCreature* CreatureAtPlace(const CPlayer& player, int32_t k)
{
    CCreature* found = nullptr;
    int32_t place = 0;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (!found && place++ == k && thing->Type == kThingCreature)
            found = static_cast<CCreature*>(thing);
    });
    return found;
}

// A party member whose leader is gone leaves the party as a knocked-out
// member does.
void LeaveParty(CCreature& creature)
{
    creature.PartyId = 0;
    creature.MyLeadersId = 0;
    creature.FlagsByte &= uint8_t(~(kCreaturePartyLeader | kCreaturePartyMember));
}

// The live creature of a tag on the creature's own side, or null.
CCreature* LiveSideMember(uint16_t tag, const CCreature& creature)
{
    CCreature* other = worldcommand::LiveCreature(tag);
    return other && other->PlayerId == creature.PlayerId ? other : nullptr;
}

// Walks `steps` tiles from (column, row) along party direction d, turning
// left (d - 1) at each blocked tile (and, for a member following its
// leader, at each tile it cannot reach, its push zeroed); stops after five
// failures in a row. Then starts the walk to a random one of the nine
// points of the tile reached, arriving in arrivalState.
void FollowFrom(CState& state, int32_t column, int32_t row, int32_t steps, int32_t d, bool testReach,
                int32_t arrivalState)
{
    CCreature& c = *state.Creature;
    CWorld& world = *state.World;
    int32_t failures = 0;
    while (steps > 0 && failures < kMaxFailedSteps) {
        const int32_t nextColumn = column + kPartyDirections[d][0];
        const int32_t nextRow = row + kPartyDirections[d][1];
        if (world.IsTileBlocked(nextColumn, nextRow) || (testReach && !c.CanReachTile(nextColumn, nextRow, 0))) {
            if (testReach)
                c.ForceVelocity = CFixedVector{0, 0, 0};
            d = (d - 1) & 3;
            ++failures;
        } else {
            column = nextColumn;
            row = nextRow;
            --steps;
            failures = 0;
        }
    }
    const uint32_t k = Random(9, &world.GameSeed, kSource, __LINE__);
    state.InitMovementToPosition(column * 4096 + kNinePointOffsets[k % 3], row * 4096 + kNinePointOffsets[k / 3],
                                 arrivalState, kMoveCheckAllDoors);
}

} // namespace herojobs

// --- The player under attack ---

CPlayer* CState::GetGoodAttackPlayer() const
{
    if (!Creature || !World)
        return nullptr;
    if (Creature->GoodAttackPlayerId != 0)
        return World->GetPlayer(Creature->GoodAttackPlayerId);
    CPlayer* best = nullptr;
    int64_t bestValue = 0;
    WalkTagList<CPlayer>(World->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        const int64_t value = herojobs::TotalCreatureValue(*player);
        if (value > bestValue) {
            best = player;
            bestValue = value;
        }
    });
    return best;
}

namespace herojobs {

// The player under attack, stored in the creature's good job when the
// search chose it.
CPlayer* TakeGoodAttackPlayer(CState& state)
{
    CPlayer* player = state.GetGoodAttackPlayer();
    CCreature& c = *state.Creature;
    if (player && c.GoodAttackPlayerId != player->TagId)
        c.SetGoodJob(c.GoodJob, player->TagId, c.GoodJobData);
    return player;
}

} // namespace herojobs

// --- Job starters ---

// Job 18: off to the first creature of the player under attack that the
// hunter can reach.
int32_t CState::TryJobHuntCreatures()
{
    if (!Creature || !World)
        return 0;
    CPlayer* player = herojobs::TakeGoodAttackPlayer(*this);
    if (!player)
        return 0;
    CCreature* chosen = nullptr;
    WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (!chosen && thing->Type == kThingCreature && CanMoveToPosition(thing->Position, herojobs::kMoveHuntTest))
            chosen = static_cast<CCreature*>(thing);
    });
    if (!chosen || chosen == Creature)
        return 0;
    return InitMovementToPosition(chosen->Position.x, chosen->Position.y, herojobs::kStateHunt, herojobs::kMoveHunt)
               ? 1
               : 0;
}

// Job 19: off to a random tile of the heart room of the player under
// attack.
int32_t CState::TryJobAttackHeart()
{
    if (!Creature || !World)
        return 0;
    CPlayer* player = herojobs::TakeGoodAttackPlayer(*this);
    if (!player)
        return 0;
    uint16_t column = 0, row = 0;
    player->GetDungeonHeartPosition(&column, &row);
    if (!World->IsTileOnMap(column, row))
        return 0;
    const MapElement* tile = World->GetMapElement(column, row);
    CRoom* room = tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
    if (!room)
        return 0;
    CFixedVector point;
    room->GetRandomTilePosition(point, 0, 0);
    return InitMovementToPosition(point.x, point.y, herojobs::kStateAtHeart, kMoveMaySendParty) ? 1 : 0;
}

// --- States ---

// Hunt: on to a random creature of the player under attack, or to its
// heart when that is the hunter itself or cannot be walked to.
template <>
int32_t CState::spJobState<177>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // A player that has gone ends the hunt.
    CPlayer* player = World->GetPlayer(c.GoodAttackPlayerId);
    if (!player)
        return 0;
    const int32_t n = player->TotalNumberOfOwnedThings[kThingCreature];
    if (n > 0) {
        const int32_t k = int32_t(Random(uint32_t(n), &World->GameSeed, herojobs::kSource, __LINE__));
        CCreature* other = herojobs::CreatureAtPlace(*player, k);
        if (other && other != &c &&
            InitMovementToPosition(other->Position.x, other->Position.y, herojobs::kStateHunt, 0))
            return 1;
    }
    uint16_t column = 0, row = 0;
    player->GetDungeonHeartPosition(&column, &row);
    const CFixedVector heart = herojobs::TileCentre(column, row);
    return InitMovementToPosition(heart.x, heart.y, herojobs::kStateAtHeart, 0) ? 1 : 0;
}

// Follow the party leader: stand about half the member's place in the
// party away from the leader (or from where the leader walks to), along
// the party direction of the leader's angle, turning left round blocked or
// unreachable tiles.
template <>
int32_t CState::spJobState<222>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CCreature* leader = herojobs::LiveSideMember(c.MyLeadersId, c);
    if (!leader || leader == &c) {
        herojobs::LeaveParty(c);
        return 0;
    }
    c.TurnTowards(leader->Position);
    int32_t steps = c.PositionInParty / 2;
    if (steps < 1)
        steps = 1;
    const int32_t d = herojobs::DirectionFromAngle(leader->Angle);
    int32_t column = leader->Position.x >> 12, row = leader->Position.y >> 12;
    if (leader->State.CurrentState == herojobs::kStateMoveTo) {
        column = leader->State.GetUtilityTargetX() >> 12;
        row = leader->State.GetUtilityTargetY() >> 12;
    }
    herojobs::FollowFrom(*this, column, row, steps, d, true, herojobs::kStateFollowLeader);
    return 1;
}

// Follow the party tunneller one step behind it until it has rejoined the
// party.
template <>
int32_t CState::spJobState<223>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CCreature* tunneller = worldcommand::LiveCreature(c.MyLeadersId);
    if (!tunneller || tunneller == &c || tunneller->State.CurrentState == herojobs::kStateFollowLeader) {
        c.MyLeadersId = 0;
        return 0;
    }
    c.TurnTowards(tunneller->Position);
    const int32_t d = herojobs::DirectionFromAngle(tunneller->Angle);
    const int32_t column = tunneller->Position.x >> 12, row = tunneller->Position.y >> 12;
    herojobs::FollowFrom(*this, column, row, 1, d, false, herojobs::kStateFollowTunneller);
    return 1;
}

// The tunneller has arrived where its party asked to go: the member that
// asked goes back to choosing a job and the tunneller rejoins the party.
template <>
int32_t CState::spJobState<224>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CCreature* asker = herojobs::LiveSideMember(c.MyLeadersId, c);
    if (!asker || asker == &c) {
        herojobs::LeaveParty(c);
        return 0;
    }
    asker->SetState(kCreatureStateIdle);
    SetState(herojobs::kStateFollowLeader);
    return 1;
}

// Appear: hidden for eight turns, then shown two tiles up to fall in.
template <>
int32_t CState::spJobState<269>()
{
    if (!Creature)
        return 0;
    if (Age != herojobs::kAppearTurn)
        return 1;
    CCreature& c = *Creature;
    const CFixedVector above{c.Position.x, c.Position.y, herojobs::kAppearHeight};
    c.MoveTo(above);
    c.LastPosition = above;
    c.RenderInfo.StateByte |= kRenderVisible;
    c.SetState(herojobs::kStateCollapse);
    return 1;
}

// Rise out of a hero portal by 512 a turn, then walk one tile south.
template <>
int32_t CState::spJobState<278>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    const int32_t height = c.Position.z + herojobs::kRiseStep;
    if (height < herojobs::kRiseTop) {
        c.MoveToWithoutFloorCheck(CFixedVector{c.Position.x, c.Position.y, height});
        return 1;
    }
    c.MoveTo(CFixedVector{c.Position.x, c.Position.y, herojobs::kRiseTop});
    const int32_t column = c.Position.x >> 12, row = c.Position.y >> 12;
    return InitMovementToPosition(column * 4096 + 2048, row * 4096 + 6144, kCreatureStateIdle,
                                  herojobs::kMoveOutOfPortal)
               ? 1
               : 0;
}

// --- The own tile on a ring ---

int32_t CState::FindHeroRandomPosition(int32_t tiles, CFixedVector& out)
{
    if (!Creature || !World)
        return 0;
    const int32_t d = tiles & 0xFF;
    if (d == 0)
        return 0;
    const CCreature& c = *Creature;
    const int32_t cx = c.Position.x >> 12, cy = c.Position.y >> 12;
    const int32_t places = 8 * d;
    const int32_t start = int32_t(Random(uint32_t(places), &World->GameSeed, herojobs::kSource, __LINE__));
    for (int32_t n = 0; n < places; ++n) {
        const int32_t i = (start + n) % places;
        const int32_t side = i / (2 * d), m = i % (2 * d);
        int32_t column = 0, row = 0;
        switch (side) {
        case 0: column = cx - d + m; row = cy - d; break;
        case 1: column = cx + d; row = cy - d + m; break;
        case 2: column = cx - d + m; row = cy + d; break;
        default: column = cx - d; row = cy - d + m; break;
        }
        if (!World->IsTileOnMap(column, row) || World->IsTileBlocked(column, row))
            continue;
        const MapElement* tile = World->GetMapElement(column, row);
        if (!tile || tile->GetOwnerTag() != (c.PlayerId & kOwnerTagMask))
            continue;
        CThing* blocker = nullptr;
        if (tile->FindPlacementBlocker(&blocker))
            continue;
        out = herojobs::TileCentre(column, row);
        return 1;
    }
    return 0;
}
