// A creature's needs (food, sleep, pay), the anger they cause, and the
// choice of its next job from the weighted job lists of its type.
//
// Units: game turns; a second is GetTurnsPerSecond() turns. Level-scaled
// type values use the creature's Level. Every random draw is the world's
// synchronous Random, so every machine of a game makes the same choices.
#include <algorithm>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/JobChoice.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

// Type flag bits read here.
constexpr uint32_t kTypeNoAnger = 1u << 18;
// Stops only job 4 in TryRoomActivityJobs; a type with this bit is still offered jobs 26 and 9
// there.
constexpr uint32_t kTypeNoRoomActivities = 1u << 21;

// Player messages.
constexpr int32_t kMessageCreatureUnhappy = 17;
constexpr int32_t kMessageCreatureAngry = 18;

// Creature trigger events.
constexpr int32_t kEventCreatureAngry = 11;
constexpr int32_t kEventNoLongerHungry = 54;

// Room availability code of a room type the player may build.
constexpr int32_t kAvailable = 3;

// The need checks try at most once every this many turns.
constexpr int32_t kNeedAttemptTurns = 4;

// Health a second while a sleep need goes unmet (16-bit signed).
constexpr int32_t kVariableSleepHealthChange = 82;

// The group of states whose entry the need checks ask about.
constexpr int32_t kGroupEating = 8;
constexpr int32_t kGroupSleeping = 9;
constexpr int32_t kGroupPay = 20;

// An id outside the table reads row 0, so callers may pass CurrentState without a range test of
// their own.
const StateDescriptor& RowOf(int32_t id)
{
    return StateTable[id >= 0 && id < kCreatureStateCount ? id : 0];
}

bool HasLiveLair(const CCreature& creature)
{
    // Tag 0 means no lair. The tag must be alive before the table is read, and the type test
    // rejects a tag that now names something other than an object.
    const uint16_t tag = creature.LairId;
    if (tag == 0 || !IsTagAlive(tag))
        return false;
    const CThing* thing = TagCast<const CThing>(ThingTagTable[tag]);
    return thing && thing->Type == kThingObject;
}

bool RoomTypeWanted(const CPlayer* owner, uint8_t roomType)
{
    // A room the owner already has counts even when its type cannot be built. Without an owner
    // nothing is wanted.
    return owner && (owner->GetRoomAvailability(roomType) == kAvailable || owner->CountRoomsOfType(roomType) > 0);
}

} // namespace

// --- Small helpers ---

int32_t CState::CanEnterGroup(int32_t group) const
{
    // Refused here because the group indexes StateGroupTable just below.
    if (group < 0 || group >= kStateGroupCount)
        return 0;
    const int32_t current = GetGroup();
    const uint32_t allowed = StateGroupTable[group].AllowedFromGroups;
    // A mask of 0 means the group has no entry restriction, and a group may always be entered from
    // itself.
    if (group == current || allowed == 0)
        return 1;
    // Each bit stands for a group one may come from: out of group 8 the test reads bit 8 (value
    // 256). The & 31 keeps the shift inside the 32-bit word.
    return (allowed >> (current & 31)) & 1u ? 1 : 0;
}

int32_t CState::GetHungerAmount() const
{
    if (!Creature || !Creature->TypeData)
        return 0;
    // CheckNeeds uses this one value twice, as the portion added each time hunger grows and as the
    // level at which the creature looks for food. 0 means the creature has no hunger at all.
    return GetLevelScaled(Creature->TypeData->HungerValue, kLevelTableHungerValue, Creature->Level);
}

// --- Needs ---

int32_t CState::IsNeedBlocked()
{
    if (!Creature)
        return 1;
    const CCreature& c = *Creature;
    const int32_t lastDroppedWindow = 5 * GetTurnsPerSecond();
    // Being blocked stops only the attempts to meet a need; CheckNeeds still lets hunger and sleep
    // need grow. The drop test needs both the flag and a young counter: at 4 turns a second the
    // window is 20, so a counter of 19 blocks and 20 does not.
    return RowOf(CurrentState).StateClass == kStateClassBlocksNeeds || c.PrisonOwner != 0 ||
                   (c.Flags & kCreatureCombatPitFighter) || GetGroup() == kStateGroupFighting ||
                   c.PossessedCreatureFollowing != 0 || c.IsKnockedDown() || c.CreatureAlertTimer != 0 ||
                   c.IsInCallToArms() || (c.Flags & kCreatureRebelActive) || (c.Flags & kCreatureLeaving) ||
                   ((c.Flags & kCreatureWasLastDroppedOnARoom) && c.LastDroppedCounter < lastDroppedWindow) ||
                   c.CasinoBigWinnerGameTickRemaining != 0
               ? 1
               : 0;
}

// Answers 1 when a need has taken this turn. The order is the priority: hunger, sleep, pay, then
// rest when hurt, and the first that succeeds returns before the later ones are looked at.
int32_t CState::CheckNeeds()
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    CCreature& c = *Creature;
    const CreatureTypeData& type = *c.TypeData;
    const StateDescriptor& row = RowOf(CurrentState);
    // This return comes before the counters, so needs do not grow in such a state either.
    if (row.StateClass == kStateClassNeverInterrupted)
        return 0;
    const int32_t turn = int32_t(CurrentTurn());
    const int32_t blocked = IsNeedBlocked();
    const int32_t group = GetGroup();

    // Hunger.
    const int32_t hunger = GetHungerAmount();
    if (hunger != 0) {
        // LastAteTime also marks the last growth, so each interval adds one portion. With
        // Property82 at 100 and LastAteTime at 500, turn 600 adds a portion and the next is due at
        // 700; a long gap still adds just one. The 64-bit sum cannot overflow.
        if (int64_t(turn) >= int64_t(LastAteTime) + type.Property82 && !(row.Flags & kStateFlagNoHunger)) {
            LastAteTime = turn;
            HungerNeed += uint32_t(hunger);
        }
        if (int64_t(HungerNeed) >= hunger && CanEnterGroup(kGroupEating) && group != kGroupEating &&
            int64_t(turn) >= int64_t(LastAttemptedHunger) + kNeedAttemptTurns) {
            // Stored before the blocked test, so a blocked try uses up the attempt as well: after
            // turn 100 the next one comes at turn 104.
            LastAttemptedHunger = turn;
            if (!blocked && TryJobEat())
                return 1;
        }
    }

    // Sleep.
    if (type.SleepTurns != 0) {
        if (int64_t(turn) >= int64_t(LastSleptTime) + type.TimeValueA && !(row.Flags & kStateFlagNoSleepRenewal)) {
            // Set, not added: sleep that was missed does not pile up the way hunger does.
            SleepNeeded = uint32_t(type.SleepTurns);
            LastSleptTime = turn;
        }
        if (SleepNeeded != 0) {
            // The health change runs on every turn the need stays open, whether or not the
            // creature may try to sleep. A dying combat pit fighter is spared.
            if (group != kGroupSleeping && !(c.IsDying() && (c.Flags & kCreatureCombatPitFighter))) {
                const GlobalVariables* globals = GetGlobalVariables();
                // The variable is per second and the division drops the remainder: at 4 turns a
                // second, -10 becomes -2 a turn and -3 becomes 0, which changes nothing.
                const int32_t amount = (globals ? globals->GetI16(kVariableSleepHealthChange) : 0) / GetTurnsPerSecond();
                if (amount != 0)
                    c.ChangeHealth(amount, c.PlayerId, 0);
            }
            if (CanEnterGroup(kGroupSleeping) && group != kGroupSleeping &&
                int64_t(turn) >= int64_t(LastAttemptedSleep) + kNeedAttemptTurns) {
                LastAttemptedSleep = turn;
                if (!blocked && TryJobSleep())
                    return 1;
            }
        }
    }

    // Pay.
    if (CanEnterGroup(kGroupPay) && turn >= PayCheckedTime) {
        PayCheckedTime = turn + kNeedAttemptTurns;
        if (!blocked)
            TryToGetPaid();
        // Returns 1 even when blocked or unpaid, so a turn with a pay check never reaches the rest
        // test below. After a check at turn 100, turns 101 to 103 skip this branch and can reach
        // it.
        return 1;
    }

    // Rest when badly hurt.
    if (!c.IsHealthBelowSleepThreshold())
        return 0;
    // Asks neither for an open sleep need nor for the four-turn wait: low health alone is enough.
    return CanEnterGroup(kGroupSleeping) && group != kGroupSleeping && !blocked && TryJobSleep() ? 1 : 0;
}

void CState::UpdateNeedAnger()
{
    if (!Creature || !Creature->TypeData)
        return;
    CCreature& c = *Creature;
    const CreatureTypeData& type = *c.TypeData;
    // In these situations unmet needs cause no anger; the needs themselves are left as they are.
    if ((RowOf(CurrentState).Flags & kStateFlagNoMoodJob) || c.PossessedCreatureFollowing != 0 ||
        c.IsInCallToArms() || c.PrisonOwner != 0 || (c.Flags & kCreatureRebelActive) ||
        (type.TypeFlags & kCreatureTypeOneShotReaper) || (c.Flags & kCreatureHeldByPossessed) ||
        GetGroup() == kStateGroupFighting || (c.Flags & kCreatureThrownByPossessed))
        return;
    const CPlayer* owner = c.GetOwner();
    // A saved lair tag counts only while it names a live object.
    if (!HasLiveLair(c) && type.LairKind != 0 && RoomTypeWanted(owner, 2))
        AddAnger(2, type.AngerAmounts[0], 0);
    const int32_t hunger = GetHungerAmount();
    // The first argument picks the kind of anger, the last is the reason passed on to the owner's
    // message. They are numbered separately: a missing lair is kind 2 with reason 0, hunger is 1
    // with 1, pay is 4 with 2.
    if (hunger != 0 && int64_t(HungerNeed) >= hunger && RoomTypeWanted(owner, 4))
        AddAnger(1, type.AngerAmounts[1], 1);
    // Pay needs no room test, unlike the two above, but a creature whose scaled pay is 0 never
    // gets angry over it.
    if (c.PaymentNeeded != 0 && GetLevelScaled(type.Pay, kLevelTablePay, c.Level) != 0)
        AddAnger(4, type.AngerAmounts[2], 2);
}

// --- Anger ---

namespace {

// Reports a worse mood to the owner: message 17 for unhappy, 18 and the
// creature's trigger event 11 for angry.
void ReportMood(CCreature& creature, CWorld* world, int32_t state, int32_t reason)
{
    if (state == kAngerUnhappy) {
        if (world)
            world->MessageQueue.AddMessage(kMessageCreatureUnhappy, creature.PlayerId, reason, creature.TagId, 1);
    } else if (state == kAngerAngry) {
        if (world)
            world->MessageQueue.AddMessage(kMessageCreatureAngry, creature.PlayerId, reason, creature.TagId, 1);
        // Fired even without a world, since only the message depends on one.
        creature.FireTriggerEvent(kEventCreatureAngry);
    }
}

} // namespace

void CState::AddAnger(int32_t kind, int32_t amount, int32_t reason)
{
    if (Creature && Creature->TypeData && (Creature->TypeData->TypeFlags & kTypeNoAnger))
        return;
    const int32_t before = Anger.State;
    Anger.Add(kind, amount);
    // The owner hears only of a change of mood caused by a positive amount. More anger within the
    // same mood, or a drop to a better one, stays silent.
    if (Anger.State == before || amount <= 0 || !Creature)
        return;
    ReportMood(*Creature, World, Anger.State, reason);
}

void CState::AddAngerPercent(int32_t kind, int32_t percent, int32_t reason)
{
    if (Creature && Creature->TypeData && (Creature->TypeData->TypeFlags & kTypeNoAnger))
        return;
    const int32_t before = Anger.State;
    // Follows the same reporting rule as AddAnger, with the sign of the percentage deciding.
    Anger.AddPercent(kind, percent);
    if (Anger.State == before || percent <= 0 || !Creature)
        return;
    ReportMood(*Creature, World, Anger.State, reason);
}

void CState::MakeFurious()
{
    if (Creature && Creature->TypeData && (Creature->TypeData->TypeFlags & kTypeNoAnger))
        return;
    // No mood is reported on this path: neither the message nor the trigger event goes out.
    Anger.SetAllMaximum();
}

uint32_t CState::ReduceHungerNeed(int32_t amount)
{
    // A negative amount is no meal: it leaves the need as it is.
    const uint32_t n = amount < 0 ? 0u : uint32_t(amount);
    // The need is unsigned, so a plain subtraction would wrap; a meal of 50 against a need of 30
    // leaves 0.
    HungerNeed = n > HungerNeed ? 0u : HungerNeed - n;
    // The test looks at the result alone, so the event fires again when the need was already 0.
    if (HungerNeed == 0 && Creature)
        Creature->FireTriggerEvent(kEventNoLongerHungry);
    return HungerNeed;
}

void CState::AddHungerNeed(int32_t amount)
{
    HungerNeed += uint32_t(amount);
}

uint32_t CState::ReduceSleepNeeded(int32_t amount)
{
    const uint32_t n = amount < 0 ? 0u : uint32_t(amount);
    // Clamped at 0 like the hunger need, but no event is fired.
    SleepNeeded = n > SleepNeeded ? 0u : SleepNeeded - n;
    return SleepNeeded;
}

// --- Job choice ---

int32_t CState::MayTryJob(int32_t jobId) const
{
    if (!Creature || GetGroup() == kStateGroupFighting)
        return 0;
    const CPlayer* owner = Creature->GetOwner();
    // While the owner's call to arms is on, only jobs 10 and 16 may start.
    if (owner && owner->IsCallToArmsOn() && jobId != 10 && jobId != 16)
        return 0;
    // Also the range test of saved job ids: an id outside 1..28 has no
    // starter.
    return jobId >= 1 && jobId <= 28 && GetJobStarter(jobId) != nullptr ? 1 : 0;
}

int32_t CState::TryJob(int32_t jobId)
{
    if (!MayTryJob(jobId))
        return 0;
    const StateHandler starter = GetJobStarter(jobId);
    const int32_t result = (this->*starter)();
    // Set on success only; a failed starter leaves the earlier job id in place.
    if (result)
        CurrentlyDoingJobId = jobId;
    return result;
}

int32_t CState::ChooseJobByWeight(const CreatureJobEntry* list, int32_t count)
{
    const uint32_t draw = World ? Random(100, &World->GameSeed, "StateNeeds", __LINE__) : 0;
    // The callback really starts the job, so choosing and starting are one step and a nonzero
    // result means the creature is already on it. Without a world the draw is 0.
    return ChooseWeightedJob(list, count, draw, [this](int32_t job) { return TryJob(job); });
}

namespace {

// A successful choice of a list blocks that list for five seconds.
bool ChoiceThrottled(int32_t last, int32_t turn)
{
    // A last turn of 0 means no choice yet. At 4 turns a second, a choice on turn 100 blocks up to
    // turn 119 and turn 120 is free.
    return last != 0 && int64_t(turn) - last < 5 * int64_t(GetTurnsPerSecond());
}

} // namespace

int32_t CState::ChooseHappyJob()
{
    if (!Creature || !Creature->TypeData || GetGroup() == kStateGroupFighting)
        return 0;
    const CreatureTypeData& type = *Creature->TypeData;
    if (type.TypeFlags & kCreatureTypeOneShotReaper) {
        // A reaper already in state 242 is left alone; from any other state it is sent to 238.
        // Both count as a choice, with no throttle and no list.
        if (CurrentState != 242)
            SetState(238);
        return 1;
    }
    const int32_t turn = int32_t(CurrentTurn());
    if (ChoiceThrottled(LastGameTickSuccessfullyChoseHappyJob, turn))
        return 0;
    // At most three entries are read, whatever count the type data gives.
    if (ChooseJobByWeight(type.JobPreferences, std::min<int32_t>(type.JobPreferenceCount, 3))) {
        LastGameTickSuccessfullyChoseHappyJob = turn;
        return 1;
    }
    // Reached only when a real attempt found no job; a throttled call returned earlier and adds no
    // anger.
    AddAnger(3, type.JoblessAnger, 3);
    return 0;
}

namespace {

// The unhappy and angry choosers after their own gate: a one-shot reaper
// goes to its state; otherwise, at most once per throttle, a creature
// without a lair tries to make one, then takes a job of its mood's list.
int32_t ChooseMoodJob(CState& state, const CreatureJobEntry* list, int32_t count, int32_t& lastChosen,
                      int32_t turn)
{
    // Read without a null test: both callers check Creature and TypeData first.
    const CreatureTypeData& type = *state.Creature->TypeData;
    if (type.TypeFlags & kCreatureTypeOneShotReaper) {
        if (state.CurrentState != 242)
            state.SetState(238);
        return 1;
    }
    if (ChoiceThrottled(lastChosen, turn))
        return 0;
    // A lair that gets started skips the weighted draw. Either success is written through
    // lastChosen, which is the caller's own field, so the unhappy and angry lists are throttled
    // apart.
    if ((!HasLiveLair(*state.Creature) && state.TryToMakeLair()) || state.ChooseJobByWeight(list, count)) {
        lastChosen = turn;
        return 1;
    }
    return 0;
}

} // namespace

int32_t CState::ChooseUnhappyJob()
{
    if (!Creature || !Creature->TypeData || GetGroup() == kStateGroupFighting)
        return 0;
    const CreatureTypeData& type = *Creature->TypeData;
    return ChooseMoodJob(*this, type.SecondJobList, std::min<int32_t>(type.SecondJobCount, 2),
                         LastGameTickSuccessfullyChoseUnhappyJob, int32_t(CurrentTurn()));
}

int32_t CState::ChooseAngryJob()
{
    // The gate is the creature being in hand, not fighting as in the other two choosers. During a
    // fight MayTryJob still refuses the jobs of the list.
    if (!Creature || !Creature->TypeData || (Creature->Flags & kCreatureInHand))
        return 0;
    const CreatureTypeData& type = *Creature->TypeData;
    return ChooseMoodJob(*this, type.ThirdJobList, std::min<int32_t>(type.ThirdJobCount, 3),
                         LastGameTickSuccessfullyChoseAngryJob, int32_t(CurrentTurn()));
}

int32_t CState::TryRoomActivityJobs()
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    CPlayer* owner = Creature->GetOwner();
    if (!owner)
        return 0;
    // Owning the room is not enough here, unlike in RoomTypeWanted: its type must be available to
    // build. Jobs are tried in the fixed order 4, 26, 9.
    if (!(Creature->TypeData->TypeFlags & kTypeNoRoomActivities) && owner->GetRoomAvailability(7) == kAvailable &&
        TryJob(4))
        return 1;
    if ((owner->GetRoomAvailability(16) == kAvailable && TryJob(26)) ||
        (owner->GetRoomAvailability(15) == kAvailable && TryJob(9)))
        return 1;
    if (CRoom* room = owner->ChooseRandomRoomOfType(5)) {
        // Two separate statements fix the order of the synchronous draws; swapping them would
        // change the spot chosen from the same seed.
        const int32_t dx = Random(2, &World->GameSeed, "StateNeeds", __LINE__) ? -2 : 2;
        const int32_t dy = Random(2, &World->GameSeed, "StateNeeds", __LINE__) ? -2 : 2;
        int32_t column = 0, row = 0;
        room->GetCentreTile(&column, &row);
        // Turns a tile into the world point at its middle: column 10 with dx 2 gives 12 * 4096 +
        // 2048 = 51200. The result is ignored and the method answers 0, so this walk does not
        // count as a job.
        InitMovementToPosition((column + dx) * 4096 + 2048, (row + dy) * 4096 + 2048, kCreatureStateIdle, 128);
    }
    return 0;
}

// --- The neutral creatures ---

int32_t CState::CheckNeutralClaim()
{
    if (!Creature || !World || !Creature->TypeData)
        return 1;
    CCreature& self = *Creature;
    // The answer is 1 while the creature stays as it is and 0 only once it has changed owner.
    if (CurrentTurn() < 4 || self.PrisonOwner != 0)
        return 1;
    const int32_t reach = self.TypeData->SightDistance;
    const int32_t cx = self.Position.x >> 12, cy = self.Position.y >> 12;
    ThingManager* things = GetThingManager();
    if (!things)
        return 1;
    CCreature* claimer = nullptr;
    WalkTagList<CThing>(things->ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        // The first match in list order wins, not the nearest; once one is found, the rest of the
        // walk does nothing. Creatures of the good player never claim.
        if (claimer || thing->PlayerId == self.PlayerId || thing->PlayerId == GoodPlayerId)
            return;
        const int32_t px = thing->Position.x >> 12, py = thing->Position.y >> 12;
        // The area is a square in tiles with its edges left out: at cx 20 and reach 5, columns 16
        // to 24 pass. It comes before the costlier line test.
        if (px <= cx - reach || px >= cx + reach || py <= cy - reach || py >= cy + reach)
            return;
        if (World->Map.IsLineClear(thing->Position, self.Position, 0, 1) == 1)
            claimer = static_cast<CCreature*>(thing);
    });
    if (!claimer)
        return 1;
    const uint16_t newOwner = claimer->PlayerId;
    self.SetOwner(newOwner);
    // Looked up after SetOwner, so the arrival is noted for the new owner.
    if (CPlayer* player = self.GetOwner())
        player->SetCreatureTypeArrived(self.TypeId);
    SetState(kCreatureStateIdle);
    return 0;
}
