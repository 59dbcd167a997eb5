// The fighting states (group 22): closing in on the target, striking with
// the melee and spell instances, backing away when afraid, withdrawing
// when hurt far from home, dealing with a dead body after a kill; and
// following the creature the player possesses (group 29), and a hero's
// recovery walk.
//
// Handlers return nonzero to stay and 0 to give up (the state machine then
// puts the creature into state 1). Velocities are in 1/16 world unit per
// turn, angles 2048 to a turn, squared distances as the fight code's.
#include <algorithm>
#include <climits>

#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/creatures/FightWalks.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavMath.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ActionPoint.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

// State numbers that the handlers below pass to SetState or give a walk as its destination state;
// 199 and 203 hand a creature back and forth between fighting and backing off.
constexpr int32_t kStateStartFighting = 199;
constexpr int32_t kStateRetreatArrived = 202;
constexpr int32_t kStateBackOff = 203;
constexpr int32_t kStateFollowPossessed = 246;
constexpr int32_t kStateAfterKill = 260;
constexpr int32_t kStateKeepUpWithPossessed = 261;
constexpr int32_t kStateHeroRecover = 266;
constexpr int32_t kInstanceRangedAttack = 16;
constexpr int32_t kInstanceMeleeAttack = 17;
constexpr int32_t kInstanceAfterKill = 55;
constexpr int32_t kMessageFightStarted = 6;
constexpr int32_t kSampleWithdraw = 220;
constexpr int32_t kSampleCloseIn = 214;
constexpr uint8_t kHeartRoomType = 5;
constexpr uint32_t kTerrainNotAStep = 1u << 8;
// A tile is 4096 units wide and one tile squared counts as 4096 here, so 20480 is 5 squared tiles,
// a distance of about 2.24 tiles.
constexpr int32_t kThreatPassRadiusSquared = 20480;   // about 2.2 tiles: walk nearer, run farther
constexpr uint8_t kHeroWithdraws = 0x10;              // the level-data flag byte's bit 4
// The action point flag that marks a hero's withdrawal point.
constexpr uint8_t kActionPointFlagWithdraw = 0x01;

const char* const kWithdrawSource = "FightWithDrawState";

// Takes tile numbers and gives world units: column 3 becomes 3 * 4096 + 2048 = 14336, the middle
// of that tile. The height is left at 0.
CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// A creature's own tile's room hears that a fight goes on there.
void NoticeFightInRoom(CCreature& creature)
{
    CWorld* world = fight::World();
    if (!world)
        return;
    // A coordinate below zero turns into a huge unsigned tile number, so the map test has to come
    // before GetMapElement.
    const uint32_t column = uint32_t(creature.Position.x >> 12), row = uint32_t(creature.Position.y >> 12);
    if (!world->Map.IsTileOnMap(column, row))
        return;
    const uint16_t tag = world->Map.GetMapElement(column, row)->GetRoomTag();
    // Tag 0 means the tile has no room. The tag must be alive before its table entry is used, and
    // the cast filters out things that are not rooms.
    if (tag != 0 && IsTagAlive(tag))
        if (CRoom* room = TagCast<CRoom>(ThingTagTable[tag]))
            room->ReactToFight(&creature);
}

// The target still worth attacking: alive for a creature attack (0, 1),
// alive with health above 0 for the others.
bool IsTargetValid(const CCreature& creature, CThing* target)
{
    // Callers look the tag up first and pass null for a dead one, so for the two creature attacks
    // a non-null target is already enough.
    if (!target)
        return false;
    const int32_t type = creature.Fight.GetAttackType();
    if (type == CCreature::kAttackRangedCreature || type == CCreature::kAttackMeleeCreature)
        return true;
    const CPhysicalThing* physical = target->IsPhysical() ? static_cast<CPhysicalThing*>(target) : nullptr;
    return physical && physical->Health > 0;
}

// Handlers call this first, so that a tag whose thing has gone is given up through StopAttacking
// before a new choice is made.
void DropDeadTarget(CCreature& creature)
{
    if (creature.Fight.Attacking != 0 && !fight::LiveThing(creature.Fight.Attacking))
        creature.StopAttacking();
}

void ClearBlocker(CCreature& creature)
{
    creature.Pilot.is_blocker = 0;
    creature.Pilot.ignore_blocker = 0;
}

// Withdrawing passes through blockers, except for the hero player's.
void SetWithdrawBlocker(CCreature& creature)
{
    creature.Pilot.is_blocker = 0;
    creature.Pilot.ignore_blocker = creature.PlayerId == GoodPlayerId ? 0 : 1;
}

// The velocity that backs the creature away from the way it faces: speed
// s (negative) along its angle, 16.16 sine products in 64 bits.
CFixedVector BackingVelocity(const CCreature& creature, int64_t s)
{
    // The facing direction is (sine, -cosine), so a negative s points behind the creature. With s
    // = -160 and a sine of 32768 (one half), x becomes -80.
    const int64_t sine = SineOf(creature.Angle), cosine = CosineOf(creature.Angle);
    return CFixedVector{int32_t((s * sine) >> 16), int32_t(-((s * cosine) >> 16)), 0};
}

int32_t RunSpeed(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->MovementSpeeds[1] : 0;
}

int32_t BackingSpeed(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->MovementSpeeds[2] : 0;
}

// The sight distance is squared in 64 bits and scaled to the fight code's squared distances: a
// sight of 7 gives 7 * 7 * 4096 = 200704. Without type data the limit is 0.
int64_t SightLimit(const CCreature& creature)
{
    const int64_t sight = creature.TypeData ? creature.TypeData->SightDistance : 0;
    return sight * sight * 4096;
}

// Reaches a point (world units, on the map) by its terrain solidity.
bool IsSolidAt(const CFixedVector& point)
{
    // Points off the map count as solid, which also keeps them away from the terrain lookup.
    if (!thingmap::IsOnMap(point))
        return true;
    return (thingmap::TerrainFlagsAt(point) & thingmap::kTerrainFlagSolid) != 0;
}

} // namespace

// --- Backing away ---

int32_t CCreature::AdjustStepForWalls(CFixedVector& v)
{
    // Tests the step v from the present position and returns 1 when a step can be made, 0 when
    // none can. v may be replaced on the way, so callers must use it only after a nonzero result.
    const CFixedVector p{int32_t(int64_t(Position.x) + v.x), int32_t(int64_t(Position.y) + v.y), Position.z};
    const CFixedVector alongY{Position.x, p.y, Position.z};
    const CFixedVector alongX{p.x, Position.y, Position.z};
    // Even with the full step open, it is refused when both of its single-axis points are solid:
    // the creature would otherwise slip diagonally between two blocked corners.
    if (IsCreatureRouteAvailable(this, p, 128))
        return IsSolidAt(alongY) && IsSolidAt(alongX) ? 0 : 1;
    // The diagonal is blocked, so the step slides along one axis, y before x. Only the sign of v
    // survives: a v.y of -480 becomes -12288, and a v.y of 0 also goes negative.
    if (IsCreatureRouteAvailable(this, alongY, 128)) {
        v = CFixedVector{0, v.y <= 0 ? -12288 : 12288, 0};
        return 1;
    }
    if (IsCreatureRouteAvailable(this, alongX, 128)) {
        v = CFixedVector{v.x <= 0 ? -12288 : 12288, 0, 0};
        return 1;
    }
    return 0;
}

// --- Withdrawal ---

int32_t CState::StartWithdraw()
{
    // Picks a point to flee to, then starts the walk. A keeper's creature tries its lair, a tile
    // near the heart room, the centre of a random room and last a neighbouring tile; a hero uses
    // an action point. On a return of 0 the state may still have changed, because state 199 is
    // entered before the walk is tried.
    CCreature& c = *Creature;
    const bool hero = c.PlayerId == GoodPlayerId;
    const bool worker = c.TypeId == CCreature::kWorkerTypeId;
    const int32_t routeFlags = worker ? 128 : 0;
    CFixedVector point;
    bool found = false;
    if (!hero) {
        if (const CThing* lair = fight::LiveThingOfKind(c.LairId, kThingObject)) {
            // A live lair with x at 0 ends the attempt at once; the later choices are not tried.
            if (lair->Position.x == 0)
                return 0;
            point = lair->Position;
            found = true;
        }
        CPlayer* owner = c.GetOwner();
        if (!found && owner) {
            if (CRoom* heart = owner->ChooseRandomRoomOfType(kHeartRoomType)) {
                // The offsets pick one of four tiles diagonal to the room's centre: with the
                // centre at (20, 30), draws of 0 and 1 give (22, 28). There is one try; if no
                // route leads there, the random rooms come next.
                const int32_t dx = Random(2, fight::Seed(), kWithdrawSource, __LINE__) == 0 ? 2 : -2;
                const int32_t dy = Random(2, fight::Seed(), kWithdrawSource, __LINE__) == 0 ? 2 : -2;
                int32_t column = 0, row = 0;
                heart->GetCentreTile(&column, &row);
                const CFixedVector candidate = TileCentre(column + dx, row + dy);
                if (IsCreatureRouteAvailable(&c, candidate, routeFlags)) {
                    point = candidate;
                    found = true;
                }
            }
        }
        if (!found) {
            // Up to three random rooms are tried. Having no owner or getting no room ends the
            // withdrawal, so the neighbouring tiles below are reached only after three rooms
            // without a route.
            for (int32_t attempt = 0; attempt < 3 && !found; ++attempt) {
                CRoom* room = owner ? owner->ChooseRandomRoom() : nullptr;
                if (!room)
                    return 0;
                int32_t column = 0, row = 0;
                room->GetCentreTile(&column, &row);
                const CFixedVector candidate = TileCentre(column, row);
                if (IsCreatureRouteAvailable(&c, candidate, routeFlags)) {
                    point = candidate;
                    found = true;
                }
            }
        }
        if (!found) {
            // A creature with a live creature or trap as its target gets two tries at a
            // neighbouring tile, others get five.
            const bool busy = fight::LiveThingOfKind(c.Fight.Attacking, kThingCreature) ||
                              fight::LiveThingOfKind(c.Fight.Attacking, kThingTrap);
            CWorld* world = fight::World();
            for (int32_t attempt = 0; attempt < (busy ? 2 : 5) && !found; ++attempt) {
                // The draw is made signed before 1 is taken off, giving -1, 0 or 1. Both offsets
                // can be 0, in which case the candidate is the creature's own position.
                const int32_t dx = int32_t(Random(3, fight::Seed(), kWithdrawSource, __LINE__)) - 1;
                const int32_t dy = int32_t(Random(3, fight::Seed(), kWithdrawSource, __LINE__)) - 1;
                const CFixedVector candidate{c.Position.x + dx * 4096, c.Position.y + dy * 4096, c.Position.z};
                if (world && world->IsPointOnMap(candidate) && fight::IsLineClear(c.Position, candidate, 0)) {
                    point = candidate;
                    found = true;
                }
            }
        }
    } else if (c.FlagsByte & kHeroWithdraws) {
        // The first flagged action point whose top-left tile the creature
        // can reach.
        if (CWorld* world = fight::World()) {
            // The walk over the list cannot be broken off, so once a point is found the remaining
            // things are skipped by the test on found. The type is checked before Flags is read
            // through the cast pointer.
            WalkTagList<CThing>(world->Things.GetListHead(kThingActionPoint), &CThing::TypeNode, [&](CThing* thing) {
                const CActionPoint* area = static_cast<const CActionPoint*>(thing);
                if (found || thing->Type != kThingActionPoint || !(area->Flags & kActionPointFlagWithdraw))
                    return;
                const CFixedVector candidate = TileCentre(area->X1, area->Y1);
                if (IsCreatureRouteAvailable(&c, candidate, 0)) {
                    point = candidate;
                    found = true;
                }
            });
        }
    }
    if (!found)
        return 0;
    // A creature coming from outside the fighting group must enter it first; one already fighting
    // or backing off keeps its state until the walk is set up.
    if (GetGroup() != kStateGroupFighting && !SetState(kStateStartFighting))
        return 0;
    const int32_t destination = hero ? kStateHeroRecover : kStateRetreatArrived;
    // The second try uses the same flags less the 128 bit (232 - 128 = 104). Heroes walk towards
    // their recovery state, others towards spRetreatArrived.
    if (!fightwalk::InitMovementToPosition(c, point, destination, 232) &&
        !fightwalk::InitMovementToPosition(c, point, destination, 104))
        return 0;
    c.SetMovementMode(1);
    c.PlaySample(kSampleWithdraw);
    // Keeps the tile where the withdrawal began, not its goal, along with the turn. Workers leave
    // no such record.
    if (!worker) {
        c.Fight.OldFightPos[0] = uint16_t(c.Position.x >> 12);
        c.Fight.OldFightPos[1] = uint16_t(c.Position.y >> 12);
        c.Fight.OldFightTick = int32_t(CurrentTurn());
    }
    return 1;
}

// Ends the run that StartWithdraw began by setting mode 0 again; returning 0 lets the state
// machine choose what comes next.
int32_t CState::spRetreatArrived()
{
    Creature->SetMovementMode(0);
    return 0;
}

// --- After a kill ---

int32_t CState::AfterKill()
{
    // Called when no new victim is found after the target died. A type without the dead-body flag,
    // or a creature without type data, enters state 260 and plays its instance once where it
    // stands.
    CCreature& c = *Creature;
    const uint32_t typeFlags = c.TypeData ? c.TypeData->TypeFlags : 0;
    if (!(typeFlags & CCreature::kTypeSeeksDeadBodies)) {
        if (!SetState(kStateAfterKill))
            return 0;
        fightwalk::StartInstanceWithPlayCountAt(c, kInstanceAfterKill, 1, c.Position, 0, 0, 0);
        return 1;
    }
    // The nearest free dead body within reach: none are kept until dead
    // bodies land.
    return 0;
}

// The body is kept as a tag and looked up again on each call, since it may vanish while the
// creature turns. Once the creature faces it, the ending is the same as in AfterKill.
int32_t CState::spApproachDeadBody()
{
    CCreature& c = *Creature;
    const CThing* body = fight::LiveThingOfKind(Data.U16(kDeadBodyWord), kThingDeadBody);
    if (!body) {
        Data.SetU16(kDeadBodyWord, 0);
        return 0;
    }
    if (c.TurnTowards(body->Position) != 0)
        return 1;
    if (!SetState(kStateAfterKill))
        return 0;
    fightwalk::StartInstanceWithPlayCountAt(c, kInstanceAfterKill, 1, c.Position, 0, 0, 0);
    return 1;
}

// --- Fighting ---

int32_t CState::spStartFighting()
{
    CCreature& c = *Creature;
    DropDeadTarget(c);
    // True only on the turn in which the state was entered, so the run mode is set and the message
    // sent once per entry. A support attack sends no message.
    if (CurrentTurn() == uint32_t(StartedAt)) {
        c.SetMovementMode(1);
        if (c.Fight.GetAttackType() != CCreature::kAttackSupport)
            if (CWorld* world = fight::World())
                world->MessageQueue.AddMessage(kMessageFightStarted, c.PlayerId, c.Position.x >> 12,
                                               c.Position.y >> 12, 1);
    }
    // Fighting begins in the same turn, but its withdrawal test compares StartedAt too, so the
    // creature cannot withdraw before the next turn.
    return spFighting();
}

namespace {

// A category-4 creature re-chooses its target every turn. 1: a different
// target was taken; 0: the same one (go on); -1: none was found and the
// old one could not be taken back.
int32_t Rechoose(CCreature& c, bool diagnose)
{
    (void)diagnose;   // the diagnostic texts are not formatted
    // The four values are saved because StopAttacking lets go of the target; they are needed below
    // if no victim turns up.
    const uint16_t target = c.Fight.Attacking;
    const int32_t type = c.Fight.GetAttackType();
    const int32_t spell = c.Fight.GetSpellNo();
    const int32_t range = c.Fight.AttackRangeSquared;
    c.StopAttacking();
    if (c.SelectAVictim() && c.Fight.Attacking != 0) {
        if (c.Fight.Attacking != target)
            return 1;
        // The target is the same, but its attack type may have changed, so callers read the type
        // again.
        return 0;
    }
    c.Fight.Attacking = target;
    c.Fight.SetAttackType(type);
    c.Fight.SetSpellNo(spell);
    // A live creature has to be engaged anew, which can fail and leave Attacking at 0. For support
    // attacks and other targets the saved range is simply put back.
    if (fight::LiveCreature(target) && type != CCreature::kAttackSupport) {
        c.EngageTarget();
        if (c.Fight.Attacking == 0)
            return -1;
    } else {
        c.Fight.AttackRangeSquared = range;
    }
    return 0;
}

} // namespace

// One turn of fighting, as a chain of early returns: check the target, then fear and withdrawal,
// wait for a running instance, close the distance, turn, and strike last. Each step relies on the
// ones before it, so a strike happens only at a valid target that is in range and faced.
int32_t CState::spFighting()
{
    CCreature& c = *Creature;
    DropDeadTarget(c);
    ClearBlocker(c);
    const bool byOrder = (c.Flags & kCreatureAttackAbnormalTargets) != 0;
    const bool fighter = (c.FlagsByte & kCreatureFighter) != 0;
    if ((c.Flags & kCreaturePossessed) || (!fighter && !byOrder))
        return 0;
    // Used both when there was no target on entry and when the old one proved invalid. Finding a
    // victim is enough for this turn; the attack itself starts on a later one.
    auto withoutTarget = [&]() -> int32_t {
        if (c.SelectAVictim())
            return 1;
        return c.Fight.GetAttackType() == CCreature::kAttackTargetDied ? AfterKill() : 0;
    };
    if (c.Fight.Attacking == 0)
        return withoutTarget();
    NoticeFightInRoom(c);

    CThing* target = fight::LiveThing(c.Fight.Attacking);
    bool valid = IsTargetValid(c, target) && target->MapWhoType != kMapWhoOffMap;
    // A creature that may not be attacked is dropped, except by a combat pit fighter. The test on
    // valid comes first and guarantees that target is not null.
    if (valid && target->Type == kThingCreature && !(static_cast<CCreature*>(target)->Flags2 & kCreatureIsAttackable) &&
        !(c.Flags & kCreatureCombatPitFighter))
        valid = false;
    // A fighter acting without an order goes on with a null target, so that fear and withdrawal
    // are still considered before it looks for another victim.
    if (!valid) {
        c.StopAttacking();
        if (!fighter || byOrder)
            return 0;
        target = nullptr;
    }

    // A surrounded creature skips both ways out and has to fight on.
    if (!c.IsSurrounded()) {
        if (c.WantsToRetreatHome() && CurrentTurn() != uint32_t(StartedAt) && StartWithdraw()) {
            SetWithdrawBlocker(c);
            return 1;
        }
        if (c.IsScared()) {
            // The leader's follower count must go down while the tag still names the leader;
            // clearing the tag first would leave the count too high.
            if (CCreature* leader = fight::LiveCreature(c.PossessedCreatureFollowing))
                --leader->PossessedNumberOfFollowers;
            c.PossessedCreatureFollowing = 0;
            c.SetBackOffTimerFromFear();
            const CCreature* enemy = target && target->Type == kThingCreature ? static_cast<CCreature*>(target)
                                                                                : nullptr;
            // A zero timer makes spBackOff skip the backing steps and withdraw or raise the alarm.
            // That is chosen when there is nothing to back away from, or when the enemy runs
            // faster, say 96 against 64, and would catch up anyway.
            if (!target || (c.TypeData && c.TypeData->FightCategory == 0) ||
                (enemy && uint32_t(RunSpeed(*enemy)) > uint32_t(RunSpeed(c))))
                c.Fight.BackOffTimer = 0;
            SetState(kStateBackOff);
            return 1;
        }
    }
    // While an attack instance is playing no new move or strike is begun, but the fear checks
    // above still run each turn.
    if (fightwalk::IsInstanceActive(c))
        return 1;
    if (!target)
        return withoutTarget();
    // Set while the creature stands and fights; cleared again below if it has to walk.
    c.Pilot.is_blocker = 1;
    c.Pilot.ignore_blocker = 0;

    if (c.TypeData && c.TypeData->FightCategory == 4 && !byOrder) {
        const int32_t result = Rechoose(c, true);
        if (result == 1)
            return 1;
        if (result < 0)
            return 0;
        target = fight::LiveThing(c.Fight.Attacking);
        if (!target)
            return 0;
    }

    // Read after the re-choice above, which may have changed it. The switch below uses this value
    // even if a later re-choice changes the type once more.
    const int32_t type = c.Fight.GetAttackType();
    if (!c.IsTargetInRange()) {
        if (fightwalk::IsInstanceActive(c))
            return 1;
        ClearBlocker(c);
        // A creature out of reach is not chased blindly: the choice is made afresh and may settle
        // on a nearer one. An ordered target is kept.
        if (target->Type == kThingCreature && !byOrder) {
            c.StopAttacking();
            c.SelectAVictim();
            target = fight::LiveThing(c.Fight.Attacking);
            if (!target)
                return 0;
        }
        if (target->Type == kThingCreature && !static_cast<CCreature*>(target)->IsRetreating())
            c.Fight.CreatureRetreatingCounter = 0;
        // CurrentState is passed as the walk's state, so that the fight can be taken up again by
        // the handler it left.
        if (fightwalk::InitMoveWithinRangeOfThing(c, target->TagId, c.Fight.AttackRangeSquared, CurrentState)) {
            c.PlaySample(kSampleCloseIn);
            return 1;
        }
        // Read again because SelectAVictim may have changed the attack since type was stored.
        const int32_t nowType = c.Fight.GetAttackType();
        if ((nowType == CCreature::kAttackRangedCreature || nowType == CCreature::kAttackRangedThing) &&
            fight::IsLineClear(c.Position, target->Position, 0)) {
            // One tile straight towards the target (its length measured in
            // x, y and z), tried whole and at a half, a third and a quarter.
            const int64_t dx = int64_t(target->Position.x) - c.Position.x;
            const int64_t dy = int64_t(target->Position.y) - c.Position.y;
            const int64_t dz = int64_t(target->Position.z) - c.Position.z;
            // Gives the distance in whole tiles. For dx = 12288 and dy = 16384 on level ground,
            // sum is 102400, the root of 16 times that is 1280, and 1280 / 256 = 5 tiles; the step
            // is then (2457, 3276), about one tile long. The lower bound of 1 prevents a division
            // by zero when the two stand close together.
            const uint64_t sum = uint64_t(((dx * dx) >> 12) + ((dy * dy) >> 12) + ((dz * dz) >> 12));
            const int64_t length = std::max<int64_t>(int64_t(IntSqrt64(sum * 16)) / 256, 1);
            const int64_t stepX = dx / length, stepY = dy / length;
            CFixedVector point{};
            bool found = false;
            for (int32_t k = 1; k <= 4 && !found; ++k) {
                point = CFixedVector{int32_t(c.Position.x + stepX / k), int32_t(c.Position.y + stepY / k),
                                     c.Position.z};
                found = thingmap::IsOnMap(point) && !(thingmap::TerrainFlagsAt(point) & kTerrainNotAStep);
            }
            return fightwalk::InitMovementToPosition(c, point, CurrentState, 0) ? 1 : 0;
        }
        return 0;
    }

    if (c.TurnTowards(target->Position) != 0)
        return 1;

    const uint32_t turn = CurrentTurn();
    // The mask leaves 0 to 3, of which 3 stands for no usable slot; the tests against 3 keep it
    // from indexing TimeLastFiredSpell.
    const int32_t slot = c.Fight.GetSpellNo() & 3;
    switch (type) {
    case CCreature::kAttackRangedCreature:
    case CCreature::kAttackRangedThing: {
        if (slot < 3 && c.IsSpellReady(slot)) {
            // If the instance does not start, neither the hit count nor the firing time is
            // touched, so the spell stays ready for another try next turn.
            if (!fightwalk::StartInstanceWithPlayCount(c, kInstanceRangedAttack, 1, slot, c.Fight.Attacking, 0))
                return 1;
            ++c.AttackCreatureHits;
            c.TimeLastFiredSpell[slot] = int32_t(turn);
            if (target->Type == kThingCreature)
                static_cast<CCreature*>(target)->RespondToAttack(c.TagId, 0);
            return 1;
        }
        if (!byOrder) {
            const int32_t result = Rechoose(c, false);
            if (result == 1)
                return 1;
            // The same target is now to be fought hand to hand. The switch has already taken the
            // ranged case, so the blow waits for the next turn.
            if (result == 0 && c.Fight.GetAttackType() == CCreature::kAttackMeleeCreature)
                return 1;
        } else if (!(c.TypeData && c.TypeData->FightCategory == 4)) {
            // The ordered target's tag is kept aside, released and attacked anew, so that a
            // different spell or attack can be chosen against it.
            const uint16_t ordered = c.Fight.Attacking;
            c.StopAttacking();
            c.AttackSpecificCreature(ordered);
            return c.SelectAVictim();
        }
        // Waiting for the spell: too near a target, it backs away.
        if (fightwalk::IsInstanceActive(c))
            return 1;
        // Looked up again, as the re-choice may have replaced or lost the target. With none, the
        // distance is INT64_MAX and no backing takes place.
        const CThing* current = fight::LiveThing(c.Fight.Attacking);
        const int64_t d = current ? c.GetDistanceSquaredTo(current->Position) : INT64_MAX;
        // A quarter of a squared distance is half the distance: a range of 65536 (4 tiles) makes
        // the creature back off below 16384 (2 tiles). Half its sight must also exceed the
        // distance.
        if (d < c.Fight.AttackRangeSquared / 4 && d < SightLimit(c) / 4) {
            CFixedVector v = BackingVelocity(c, -int64_t(BackingSpeed(c)) * 16);
            if (c.AdjustStepForWalls(v)) {
                c.SetMovementMode(2);
                c.AddTransitiveVelocity(v);
                return 1;
            }
        }
        c.SetMovementMode(1);
        return 1;
    }
    case CCreature::kAttackMeleeCreature:
    case CCreature::kAttackMeleeThing:
        // A melee fighter whose blow is not ready holds its place in front of the target.
        if (!c.IsMeleeReady())
            return 1;
        if (!fightwalk::StartInstanceWithPlayCount(c, kInstanceMeleeAttack, 1, c.Fight.Attacking, 0, 0))
            return 1;
        ++c.AttackCreatureHits;
        c.TimeLastUsedMelee = int32_t(turn);
        if (target->Type == kThingCreature)
            static_cast<CCreature*>(target)->RespondToAttack(c.TagId, 1);
        return 1;
    case CCreature::kAttackSupport:
        if (slot >= 3 || !c.IsSpellReady(slot))
            return 1;
        if (!fightwalk::StartInstanceWithPlayCount(c, kInstanceRangedAttack, 1, slot, c.Fight.Attacking, 0))
            return 1;
        ++c.AttackCreatureHits;
        c.TimeLastFiredSpell[slot] = int32_t(turn);
        // A support spell is cast once per choice: the tag is cleared and the type set back to an
        // ordinary ranged attack, so the next turn looks for a victim again.
        c.Fight.Attacking = 0;
        c.Fight.SetAttackType(CCreature::kAttackRangedCreature);
        return 1;
    default:
        return 0;
    }
}

// Steps backwards while the timer runs and keeps facing the enemy. When it reaches 0 the next call
// ends the retreat in one of two ways: raising the alarm in a guard area, or withdrawing.
int32_t CState::spBackOff()
{
    CCreature& c = *Creature;
    DropDeadTarget(c);
    ClearBlocker(c);
    if (c.Fight.BackOffTimer == 0) {
        if (c.IsTargetInGuardArea()) {
            const CCreature* enemy = fight::LiveCreature(c.Fight.Attacking);
            if (!enemy)
                return 0;
            // In a guard area the creature leaves its post only if it is outnumbered and the alarm
            // succeeds; excess carries the size of the surplus from one call to the other.
            int32_t excess = 0;
            if (!c.IsOutnumberedBy(*enemy, &excess) || !RaiseAlarm(enemy->Position, excess))
                return 0;
            c.StopAttacking();
            c.Pilot.is_blocker = 0;
            c.Pilot.ignore_blocker = 1;
            return 1;
        }
        c.StopAttacking();
        return StartWithdraw() ? 1 : 0;
    }
    --c.Fight.BackOffTimer;
    NoticeFightInRoom(c);
    if (c.Fight.Attacking != 0 && !IsTargetValid(c, fight::LiveThing(c.Fight.Attacking)))
        c.StopAttacking();
    if (c.WantsToRetreatHome() && CurrentTurn() != uint32_t(StartedAt) && StartWithdraw()) {
        SetWithdrawBlocker(c);
        return 1;
    }
    const bool scared = c.IsScared() != 0;
    // Courage regained or a target lost sends it back to fighting. A creature following a
    // possessed leader is exempt and stays in this state.
    if ((!scared || c.Fight.Attacking == 0) && c.PossessedCreatureFollowing == 0) {
        SetState(kStateStartFighting);
        return 1;
    }
    if (!c.IsAvailableToFight(0))
        return 0;
    if (!fight::LiveThing(c.Fight.Attacking))
        return 1;
    const uint16_t other = c.ChooseAmongAttackers();
    if (other != 0 && other != c.Fight.Attacking) {
        if (CCreature* next = fight::LiveCreature(other)) {
            c.StopAttacking();
            c.Fight.Attacking = other;
            // Attacking is written before the new enemy accepts the attacker. If it refuses, the
            // tag is cleared by hand, so that no target remains that the enemy does not know of.
            if (!next->AddAttacker(c.TagId, c.Fight.GetAttackType())) {
                c.Fight.Attacking = 0;
                return 0;
            }
        }
    }
    const CThing* target = fight::LiveThing(c.Fight.Attacking);
    if (!target)
        return 1;
    c.TurnTowards(target->Position);
    const int64_t d = c.GetDistanceSquaredTo(target->Position);
    // The distance to keep is at least 2 tiles (16384), or the enemy's own attack range if that is
    // larger and it is fighting.
    int64_t e = 16384;
    if (target->Type == kThingCreature) {
        const CCreature* enemy = static_cast<const CCreature*>(target);
        if (enemy->State.GetGroup() == kStateGroupFighting)
            e = std::max<int64_t>(e, enemy->Fight.AttackRangeSquared);
    }
    // The extra quarter is a margin: with e = 16384 the creature stops and stands once d is above
    // 20480, about 2.24 tiles.
    if (d > e * 5 / 4) {
        c.SetMovementMode(1);
        return 1;
    }
    // One and a half times the backing speed in 1/16 units, cut down to a whole unit: a speed of 5
    // gives 120, then 112, which is 7 units per turn.
    const int64_t speed = (int64_t(BackingSpeed(c)) * 24) & ~int64_t(15);
    CFixedVector v = BackingVelocity(c, -speed);
    if (c.AdjustStepForWalls(v)) {
        c.SetMovementMode(2);
        c.AddTransitiveVelocity(v);
    } else if (c.IsSurrounded()) {
        SetState(kStateStartFighting);
    } else {
        c.Fight.BackOffTimer = 0;
    }
    return 1;
}

// --- Following the possessed creature ---

int32_t CState::StartFollowingPossessed(uint16_t possessedTag)
{
    CCreature& c = *Creature;
    // An existing link to the same leader is removed first, so that CanFollowPossessed judges the
    // creature as one that follows nobody.
    if (possessedTag != 0 && possessedTag == c.PossessedCreatureFollowing)
        c.PossessedCreatureFollowing = 0;
    // The tag may come from a player command: only a live creature of the
    // same player is followed.
    const CCreature* leader = fight::LiveCreature(possessedTag);
    // SetState stands last in the chain, so the state is not changed unless the other tests have
    // passed.
    if (!leader || leader == &c || leader->PlayerId != c.PlayerId || !c.CanFollowPossessed() ||
        !SetState(kStateFollowPossessed)) {
        c.PossessedCreatureFollowing = 0;
        return 0;
    }
    c.PossessedCreatureFollowing = possessedTag;
    // The delay is a turn number, not a length. Set to the present turn, it lets spFollowPossessed
    // start walking without a wait.
    c.FollowingPossessedDelay = int32_t(CurrentTurn());
    fightwalk::StopNavigation(c);
    return 1;
}

int32_t CState::spFollowPossessed()
{
    CCreature& c = *Creature;
    const CCreature* leader = fight::LiveCreature(c.PossessedCreatureFollowing);
    // Checked on each call, since the leader may die, change owner or stop being possessed while
    // the follower is under way.
    if (!leader || leader->PlayerId != c.PlayerId || !(leader->Flags & kCreaturePossessed)) {
        c.PossessedCreatureFollowing = 0;
        return 0;
    }
    const uint32_t turn = CurrentTurn();
    if (uint32_t(c.FollowingPossessedDelay) > turn)
        return 1;
    if (!fightwalk::InitMovementToPosition(c, leader->Position, kStateFollowPossessed, 128)) {
        // After a failed walk the next try waits a second, which spares a route search each turn
        // while the leader cannot be reached.
        c.FollowingPossessedDelay = int32_t(turn + uint32_t(fight::TurnsPerSecond()));
        return 1;
    }
    c.SetMovementMode(uint64_t(c.GetDistanceSquaredTo(leader->Position)) < uint64_t(kThreatPassRadiusSquared) ? 0 : 1);
    return 1;
}

int32_t CState::spKeepUpWithPossessed()
{
    CCreature& c = *Creature;
    const CCreature* leader = fight::LiveCreature(c.PossessedCreatureFollowing);
    if (!leader || leader->PlayerId != c.PlayerId) {
        c.PossessedCreatureFollowing = 0;
        return 0;
    }
    const uint32_t turn = CurrentTurn();
    // Until the delay runs out the creature walks its present path; after that the path is planned
    // anew, about once a second, because the leader keeps moving.
    if (uint32_t(c.FollowingPossessedDelay) > turn) {
        fightwalk::RunMoveTo(c);
        return 1;
    }
    UtilityNewState = kStateKeepUpWithPossessed;
    c.FollowingPossessedDelay = int32_t(turn + uint32_t(fight::TurnsPerSecond()));
    // On the leader's own tile there is nothing to plan, and if the leader's position is blocked
    // the creature waits. Only a failed path plan gives up.
    if ((c.Position.x >> 12) == (leader->Position.x >> 12) && (c.Position.y >> 12) == (leader->Position.y >> 12))
        return 1;
    if (!IsPositionUnblocked(leader->Position))
        return 1;
    return c.Pilot.PlanPathTo(&c, leader->Position, 0) ? 1 : 0;
}

int32_t CState::spHeroRecover()
{
    CCreature& c = *Creature;
    // Full health ends the state; until then the hero keeps being sent to random positions. If
    // none is found it stays and tries again on a later call.
    if (c.IsAtFullHealth())
        return 0;
    CFixedVector point;
    if (FindHeroRandomPosition(10, point))
        fightwalk::InitMovementToPosition(c, point, kStateHeroRecover, 128);
    return 1;
}
