// The idle states: state 1 (the fall-back every creature returns to), the
// timed idles 2 to 4, the neutral idle 5, the ruling players' idle 89, the
// heroes' idle 90, the good job 226, and the shared idle action and the
// spurring of a room mate (states 59 and 109).
//
// A handler answers 0 to give up (the state machine then sets state 1).
// Game turns; a second is GetTurnsPerSecond() turns.
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr int32_t kStateHeroIdle = 90;
constexpr int32_t kStateNeutralIdle = 5;
constexpr int32_t kStateWorkerIdle = 10;
constexpr int32_t kStatePlayerIdle = 89;
constexpr int32_t kStateReaperVanishing = 242;
constexpr int32_t kStateReaperIdle = 238;
constexpr int32_t kStateWanderNearby = 87;
constexpr int32_t kStatePartyMember = 222;
constexpr int32_t kStateCasinoBigWin = 155;
constexpr int32_t kStatePitFighter = 138;
constexpr int32_t kStateCallToArmsArrival = 191;

// The idle timers of states 2 to 5, in turns.
constexpr int32_t kIdleTimerTurns = 12;
// After an idle walk, the next idle action waits this many turns.
constexpr int32_t kIdleActionTurns = 132;
// A remembered fight position is forgotten after this many turns.
constexpr int32_t kReturnPositionTurns = 500;

constexpr int32_t kMessageCallToArmsUnreachable = 84;
constexpr int32_t kInstanceIdleFirst = 43;
constexpr int32_t kInstanceIdleSecond = 44;
constexpr int32_t kInstanceSpur = 40;
constexpr uint8_t kShotTypeIdleSpark = 53;

// The result goes to InitMovementToPosition as its last argument: 128 for creature type 1, 0 for
// the others.
int32_t MovementFlagsOf(const CCreature& creature)
{
    return creature.TypeId == 1 ? 128 : 0;
}

// A lair id counts only while its tag is alive and names an object. A stale id reads as no lair,
// which lets spPlayerIdle try to make a new one.
bool HasLiveLair(const CCreature& creature)
{
    const uint16_t tag = creature.LairId;
    if (tag == 0 || !IsTagAlive(tag))
        return false;
    const CThing* thing = TagCast<const CThing>(ThingTagTable[tag]);
    return thing && thing->Type == kThingObject;
}

// Answers null for tag 0, a dead tag or a thing of another type. The type test comes before the
// static_cast, which checks nothing itself.
CCreature* LiveCreature(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type == kThingCreature ? static_cast<CCreature*>(thing) : nullptr;
}

} // namespace

// Works down a list of claims on the creature, and the first that succeeds ends the turn:
// following a possessed creature, the pit fight, the walk back to an old fight, then the idle
// state that fits its owner or type.
int32_t CState::spIdle()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    c.RevealMapAround();
    c.ForceVelocity = CFixedVector{};
    c.Flags2 &= ~kCreatureFleeing;

    if (c.PossessedCreatureFollowing != 0 && StartFollowingPossessed(c.PossessedCreatureFollowing))
        return 1;
    if ((c.Flags & kCreatureCombatPitFighter) && !c.IsDying()) {
        SetState(kCreatureStateIdle);
        // When the pit state is refused the flag is dropped, so the next pass goes on to the
        // choices below instead of stopping here again.
        if (!SetState(kStatePitFighter))
            c.Flags &= ~kCreatureCombatPitFighter;
        return 1;
    }
    c.PrisonOwner = 0;
    CurrentlyDoingJobId = 0;

    // Back to where a fight took the creature from, while that is recent
    // and the creature is fit.
    if (c.Fight.OldFightPos[0] != 0) {
        const int64_t turn = CurrentTurn();
        // A fight remembered at turn 1000 is still used at turn 1499 and forgotten at turn 1500.
        // The sum is taken in 64 bits so it cannot overflow.
        if (turn >= int64_t(c.Fight.OldFightTick) + kReturnPositionTurns) {
            c.Fight.OldFightPos[0] = c.Fight.OldFightPos[1] = 0;
            // Health must be above three quarters: with a maximum of 1000, 751 is enough and 750
            // is not. A creature that fails this, or finds no way, keeps the position for a later
            // pass until it expires.
            c.Fight.OldFightTick = 0;
        } else if (int64_t(c.Health) > int64_t(c.GetMaxHealth()) * 3 / 4 &&
                   InitMovementToPosition(c.Fight.OldFightPos[0] * 4096 + 2048, c.Fight.OldFightPos[1] * 4096 + 2048,
                                          kCreatureStateIdle, MovementFlagsOf(c))) {
            // Cleared once the walk has begun, because the walk ends in state 1 and would
            // otherwise start over from there.
            c.Fight.OldFightPos[0] = c.Fight.OldFightPos[1] = 0;
            c.Fight.OldFightTick = 0;
            return 1;
        }
    }

    // The owner is tested before the type, so a worker of the good or neutral player gets that
    // player's idle state, not the worker's.
    if (c.PlayerId == GoodPlayerId) {
        SetState(kStateHeroIdle);
    } else if (c.PlayerId == NeutralPlayerId) {
        DataTimerTick = int32_t(CurrentTurn()) + kIdleTimerTurns;
        SetState(kStateNeutralIdle);
    } else if (c.TypeData->TypeFlags & kCreatureTypeWorker) {
        SetState(kStateWorkerIdle);
    } else if (c.TypeData->TypeFlags & kCreatureTypeOneShotReaper) {
        // A reaper that is already vanishing is left in that state.
        if (CurrentState != kStateReaperVanishing)
            SetState(kStateReaperIdle);
    } else {
        SetState(kStatePlayerIdle);
    }
    return 1;
}

// Idles until the deadline its caller put in DataTimerTick. Set at turn 100 it is 112: turns up to
// 111 act, and turn 112 answers 0, which leads back to state 1 and a new choice.
int32_t CState::spIdleTimed()
{
    if (int64_t(CurrentTurn()) < int64_t(DataTimerTick))
        return DoIdleAction();
    return 0;
}

// A running instance is allowed to finish even past the deadline; the timer is looked at only
// afterwards.
int32_t CState::spIdleTimedAfterInstance()
{
    if (Creature && Creature->IsInstanceActive())
        return 1;
    return spIdleTimed();
}

int32_t CState::spIdleNeutral()
{
    return DoIdleAction();
}

// Alternates walks with animations. A walk leaves a nonzero idle action turn, which permits an
// animation; playing one sets it to 0, so the next call walks.
int32_t CState::DoIdleAction()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Data.GetIdleActionTurn() != 0) {
        const uint32_t draw = Random(100, &World->GameSeed, "StateIdle", __LINE__);
        // Of 100 draws, 0 to 24 walk, 25 to 74 take the first animation and 75 to 99 the second. A
        // creature without the chosen animation walks too.
        if (draw >= 25) {
            const int32_t instance = draw < 75 ? kInstanceIdleFirst : kInstanceIdleSecond;
            if (c.HasInstanceAnimation(instance)) {
                Data.SetIdleActionTurn(0);
                c.StartInstanceWithPlayCount(instance, 1);
                if (c.TypeId == 3 && Random(100, &World->GameSeed, "StateIdle", __LINE__) < 10)
                    if (ThingManager* things = GetThingManager())
                        things->CreateShot(kShotTypeIdleSpark, c.PlayerId, c.Position, 0, nullptr, 0);
                return 1;
            }
        }
    }
    if (SetState(kStateWanderNearby)) {
        Data.SetIdleActionTurn(int32_t(CurrentTurn()) + kIdleActionTurns);
        return 1;
    }
    return 0;
}

// Tries duties in falling priority, from dying down to room activities, and stops at the first
// that takes hold. With none, it idles in state 3 for a short time and then searches again by way
// of state 1.
int32_t CState::spPlayerIdle()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsDying()) {
        EnterDyingState();
        return 1;
    }
    // Cleared on each pass; the call to arms flag is set again below only if the walk to the
    // banner tile starts.
    c.Flags &= ~(kCreatureCallToArmsOn | kCreatureRebelActive);
    if (c.CasinoBigWinnerGameTickRemaining != 0) {
        SetState(kCreatureStateIdle);
        if (SetState(kStateCasinoBigWin))
            return 1;
    }
    CPlayer* owner = c.GetOwner();
    if (owner && owner->IsCallToArmsOn()) {
        int32_t column = 0, row = 0;
        owner->GetCallToArmsTile(&column, &row);
        // Tile numbers become the world position of the tile's centre: column 10 gives 10 * 4096 +
        // 2048 = 43008.
        if (InitMovementToPosition(column * 4096 + 2048, row * 4096 + 2048, kStateCallToArmsArrival,
                                   MovementFlagsOf(c))) {
            c.Flags |= kCreatureCallToArmsOn;
            return 1;
        }
        // An unreachable call does not hold the creature: after the message it goes on to lair and
        // jobs.
        World->MessageQueue.AddMessage(kMessageCallToArmsUnreachable, owner->TagId, 0, 0, 1);
    }
    if (!HasLiveLair(c) && TryToMakeLair())
        return 1;
    // Saved job ids pass the dispatcher's range test.
    if (DroppedToDoJobId != 0) {
        if (TryJob(DroppedToDoJobId))
            return 1;
        // A refused drop job is forgotten, whereas ReturnToJobId below is kept and tried again on
        // later passes.
        DroppedToDoJobId = 0;
    }
    if (ReturnToJobId != 0 && TryJob(ReturnToJobId))
        return 1;
    if (ChooseHappyJob() || TryRoomActivityJobs())
        return 1;
    // Must be set before state 3 is processed, since the timed idle compares it with the current
    // turn.
    DataTimerTick = int32_t(CurrentTurn()) + kIdleTimerTurns;
    return SetState(3) ? 1 : 0;
}

int32_t CState::spHeroIdle()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.IsDying()) {
        EnterDyingState();
        return 1;
    }
    if (c.FlagsByte & kCreaturePartyMember) {
        SetState(kStatePartyMember);
        return 1;
    }
    if (TryJob(c.GoodJob))
        return 1;
    // Tested again because the job attempt may have changed the flag even though it answered 0.
    if (c.FlagsByte & kCreaturePartyMember) {
        SetState(kStatePartyMember);
        return 1;
    }
    DataTimerTick = int32_t(CurrentTurn()) + kIdleTimerTurns;
    return SetState(4) ? 1 : 0;
}

int32_t CState::spDoGoodJob()
{
    return Creature ? TryJob(Creature->GoodJob) : 0;
}

// The first turn (Age 1) picks the mate and starts the instance; later turns face the mate, and
// the state lasts while the instance plays. Anger is added on every turn, including one that gives
// up.
int32_t CState::SpurRoomMate()
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    CCreature& c = *Creature;
    AddAnger(3, c.TypeData->JoblessAnger, 3);
    if (Age == 1) {
        MapElement* element = World->GetMapElementAtPoint(c.Position);
        CRoom* room = element && element->GetRoomTag() != 0 ? element->GetRoom() : nullptr;
        if (!room)
            return 0;
        const uint16_t mate = room->FindNearestOutsideCreature(&c);
        if (mate == 0)
            return 0;
        // The tag is kept, not a pointer, because the mate may be gone by a later turn.
        Data.SetRoomMateTag(mate);
        if (c.TypeData->HasAnimation(1))
            c.RenderInfo.SetAnimation(&c.TypeData->GetAnimation(1), 4096, 1, 1);
        c.StartInstance(kInstanceSpur, mate, 0, 0, 0);
        return 1;
    }
    // The stored tag counts only while it names a live creature.
    CCreature* mate = LiveCreature(Data.GetRoomMateTag());
    if (!mate)
        return 0;
    const int32_t left = c.TurnTowards(mate->Position);
    // The boost can come only on the second turn, so a mate is sped up at most once per spurring,
    // and only if the remaining turn is under 128 by then.
    if (left < 128 && Age == 2)
        mate->ChangeSpeedTemporarily(200, 2);   // twice its speed for two seconds
    return c.IsInstanceActive() ? 1 : 0;
}
