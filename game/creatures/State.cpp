/*
 * Runs a creature's state machine: it decides which state may follow which, drives the current
 * state once a turn, and saves, loads and dumps the whole record. States belong to groups, and
 * SetState runs the exit handler of the group being left and the enter handler of the one joined.
 * A utility state, such as a walk, sits between two groups: StateBeforeUtilityState keeps the
 * group still entered and UtilityNewState names where the creature is going. Process runs the
 * group's process handler and then the state's own handler, and a 0 from either sends the creature
 * to idle through SetState. BuildStatePermissionTable has to run before the first state change,
 * and Init before a state object is used.
 */
#include "game/creatures/State.h"

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/gfx/SystemServices.h"

// Shared by all creatures and added to in Process for workers alone; nothing here feeds back into
// the game.
uint32_t CState::WorkerHandlerTime = 0;
uint32_t CState::WorkerHandlerMaximum = 0;
uint32_t CState::WorkerHandlerCalls = 0;

namespace {

// State ids also come from saved games and callers, so they are checked here before they index
// StateTable.
bool ValidState(int32_t id) { return id >= 0 && id < kCreatureStateCount; }

// An id out of range reads as state 0, so a caller gets a row in every case and needs no null
// check.
const StateDescriptor& Row(int32_t id) { return StateTable[ValidState(id) ? id : 0]; }

// Falls back to group 0 in the same way as Row.
const StateGroupDescriptor& GroupRow(int32_t group)
{
    return StateGroupTable[(group >= 0 && group < kStateGroupCount) ? group : 0];
}

} // namespace

// --- Set-up and release ---

uint32_t CState::CurrentTurn() const
{
    // Init can be given a null world; the turn then counts as 0.
    return World ? World->GetGameTurn() : 0;
}

// Writes the fields directly instead of going through SetState, so no exit or enter handler runs
// and whatever the record held before is simply dropped.
void CState::Init(CCreature* creature, CWorld* world)
{
    Creature = creature;
    World = world;
    // The spread keeps the turn's multiple of 8 and replaces the rest by the tag's low three bits:
    // turn 1003 with tag 13 gives 1000 + 5 = 1005. The result can therefore lie up to 7 turns
    // before or after the present turn.
    const int32_t turn = int32_t(CurrentTurn());
    // The periodic checks of different creatures fall on eight neighbouring
    // turns, by the low bits of the tag.
    const int32_t spread = (turn & ~7) + (creature ? (creature->TagId & 7) : 0);
    CurrentState = kCreatureStateIdle;
    GameTickLastUpdated = 0;
    StartedAt = turn;
    Age = 0;
    Anger.Init();
    StateBeforeUtilityState = 0;
    SuspendTime = 0;
    HungerNeed = 0;
    SleepNeeded = 0;
    // The needs and pay times share the one spread value, so for a given creature they start out
    // level with each other.
    LastAteTime = LastAttemptedHunger = LastSleptTime = LastAttemptedSleep = PayCheckedTime = spread;
    CurrentlyDoingJobId = ReturnToJobId = 0;
    ReturnRoomTagId = 0;
    DroppedToDoJobId = InitiatedEndOfLevelGems = 0;
    DataStartedAt = DataCarriedGold = DataTimerTick = DataIdleCounter = 0;
    DataLastGameTickInterrupted = turn;
    ImpTaskID = 0;
    ImpTaskPositionX = ImpTaskPositionY = 0;
    ImpTaskSurface = ImpTaskSlot = 0;
    LastTaskType = 0;
    JustDropped = 0;
    DroppedTask = 0;
    LastEvaluate = 0;
    ScanningJob = 0;
    ScanningData = 0;
    Data.Clear();
    UtilityNewState = 0;
    for (uint8_t& b : UtilityStateData)
        b = 0;
    LastGameTickSuccessfullyChoseUnhappyJob = LastGameTickSuccessfullyChoseHappyJob = 0;
    LastGameTickSuccessfullyChoseAngryJob = 0;
    LairCalculated = LairAvailability = 0;
    Lair = 0;
    PrisonCalculated = PrisonAvailability = 0;
    Prison = 0;
    TorturingTargetPositionX = TorturingTargetPositionY = 0;
    // SetState refuses everything while this is 0, so from here on the state can change.
    Opened = 1;
}

// The change to idle comes first because SetState needs the creature, the world and Opened; with
// the links cleared earlier the group's exit handler would not run. The change may still be
// refused, for example while the creature is in the hand, and the links are cleared all the same.
void CState::Release()
{
    SetState(kCreatureStateIdle);
    Creature = nullptr;
    World = nullptr;
    Opened = 0;
}

// --- Groups ---

int32_t CState::GetGroup(int32_t stateId)
{
    // An invalid id answers group 0, which the permission rule never accepts as a shared group
    // between states of one class.
    return ValidState(stateId) ? StateTable[stateId].GroupId : 0;
}

// Answers the group the creature counts in: during a utility state that is the group of
// UtilityNewState, while rawGroup receives the utility group itself. Callers that must tell
// walking from being there need the raw value.
int32_t CState::GetGroup(int32_t* rawGroup) const
{
    const int32_t raw = GetGroup(CurrentState);
    if (rawGroup)
        *rawGroup = raw;
    return raw == kStateGroupUtility ? GetGroup(UtilityNewState) : raw;
}

// A walking creature shows the text of the state it is heading for, not that of the walk.
int32_t CState::GetStateTextId() const
{
    const int32_t id = GetGroup(CurrentState) == kStateGroupUtility ? UtilityNewState : CurrentState;
    return Row(id).TextId;
}

// --- The permission rule and the state change ---

namespace {

// The permission rule on valid state ids: a handful of table reads.
int32_t Permits(int32_t current, int32_t utilityNew, int32_t next)
{
    // The order of the tests matters: a shared class is settled first and never reaches the group
    // mask. There, dying is open to class 3 and otherwise both states must share a group other
    // than 0.
    const StateDescriptor& to = StateTable[next];
    const StateDescriptor& from = StateTable[current];
    const int32_t raw = from.GroupId;
    if (to.StateClass == from.StateClass) {
        if (to.StateClass == 3 && to.GroupId == kStateGroupDying)
            return 1;
        return to.GroupId != 0 && to.GroupId == raw ? 1 : 0;
    }
    // A creature walking towards a job counts as in that job's group.
    const int32_t group = raw == kStateGroupUtility ? StateTable[utilityNew].GroupId : raw;
    // A mask of 0 means no restriction, not that nothing is allowed. Otherwise bit n admits
    // creatures in group n: a mask of 0x12 lets in groups 1 and 4.
    const uint32_t allowed = StateGroupTable[to.GroupId].AllowedFromGroups;
    if (to.GroupId == group || allowed == 0)
        return 1;
    // The group is cut to 0..31 to keep the shift within the 32-bit mask.
    return (allowed >> (group & 31)) & 1u ? 1 : 0;
}

// The rule's answers, worked out once from the tables: one bit per pair of
// a state the creature is in and a state it asks for; for a walk (group 2,
// all of one class) the answer depends only on the group walked to, so a
// walk's row is kept per that group. A state change then costs one load.
constexpr int32_t kPermissionWords = (kCreatureStateCount + 63) / 64;
// A row is a bit set over the states asked for: state 70 is word 70 >> 6 = 1, bit 70 & 63 = 6.
// With 279 states a row takes five words.
struct PermissionTable {
    // Rows of utility states are filled as well but not read, since Allowed takes those from
    // FromWalk.
    uint64_t FromState[kCreatureStateCount][kPermissionWords] = {};
    // Indexed by the group of UtilityNewState, which is all that Permits takes from that state.
    uint64_t FromWalk[kStateGroupCount][kPermissionWords] = {};
};

// Constant-initialised, filled once with the tables at start-up.
PermissionTable g_permissions;

// A state that belongs to each group, to stand for "walking to that group".
int32_t StateOfGroup(int32_t group)
{
    // The first match is enough, because Permits reads nothing but the group from the state walked
    // to. A group without states gives -1.
    for (int32_t id = 0; id < kCreatureStateCount; ++id)
        if (StateTable[id].GroupId == group)
            return id;
    return -1;
}

// The rule for valid state ids, from the bit table.
inline int32_t Allowed(int32_t current, int32_t utilityNew, int32_t next)
{
    // Does no range checks: all three ids must have passed ValidState, as CanSetState and SetState
    // make sure. The result must stay the same as that of Permits for the same ids.
    const int32_t raw = StateTable[current].GroupId;
    const uint64_t* row = raw == kStateGroupUtility ? g_permissions.FromWalk[StateTable[utilityNew].GroupId]
                                                    : g_permissions.FromState[current];
    return int32_t((row[next >> 6] >> (next & 63)) & 1u);
}

} // namespace

// Tries every pair through Permits, so a change to the state tables or to the rule takes effect
// only once this has run again. Until the first run all bits are 0 and every state change is
// refused.
void BuildStatePermissionTable()
{
    // Bits are only ever set below, so the table has to start from zero for a second run to drop
    // old permissions.
    g_permissions = PermissionTable{};
    int32_t walk = 6;   // any state of group 2
    for (int32_t id = 0; id < kCreatureStateCount; ++id)
        if (StateTable[id].GroupId == kStateGroupUtility)
            walk = id;
    // The 0 for the state walked to has no effect on the rows that are read, because Permits looks
    // at it only when the creature is in a utility state.
    for (int32_t from = 0; from < kCreatureStateCount; ++from)
        for (int32_t to = 0; to < kCreatureStateCount; ++to)
            if (Permits(from, 0, to))
                g_permissions.FromState[from][to >> 6] |= uint64_t(1) << (to & 63);
    for (int32_t group = 0; group < kStateGroupCount; ++group) {
        // For a group without states the row is worked out as if for state 0. It is never looked
        // up, since Allowed gets its group from an existing state.
        const int32_t target = StateOfGroup(group);
        for (int32_t to = 0; to < kCreatureStateCount; ++to)
            if (Permits(walk, target < 0 ? 0 : target, to))
                g_permissions.FromWalk[group][to >> 6] |= uint64_t(1) << (to & 63);
    }
}

// Answers the table rule alone. SetState can still refuse afterwards, when the creature is in the
// hand, the record is not open or the new group's enter handler answers 0.
int32_t CState::CanSetState(int32_t stateId) const
{
    if (!ValidState(stateId) || !ValidState(CurrentState) || !ValidState(UtilityNewState))
        return 0;
    return Allowed(CurrentState, UtilityNewState, stateId);
}

// A group without an enter handler counts as entered; a handler answering 0 stops the change in
// SetState.
int32_t CState::RunEnter(int32_t group)
{
    const StateHandler enter = GroupRow(group).EnterHandler;
    return enter ? (this->*enter)() : 1;
}

// An exit handler has no say in the change: its answer is dropped.
void CState::RunExit(int32_t group)
{
    const StateHandler exit = GroupRow(group).ExitHandler;
    if (exit)
        (this->*exit)();
}

// Returns 1 when the creature is in the new state. A 0 does not always mean that nothing happened:
// if the enter handler refuses, the old group has already been left and the creature stays idle.
// changedGroup is set to 1 as soon as a group is left, even if the entry then fails.
int32_t CState::SetState(int32_t stateId, int32_t* changedGroup)
{
    if (!World || !Creature || !Opened || (Creature->Flags & kCreatureInHand))
        return 0;
    if (changedGroup)
        *changedGroup = 0;
    // The ids are checked before Allowed, which indexes the tables with them unchecked.
    if (!ValidState(stateId) || !ValidState(CurrentState) || !ValidState(UtilityNewState) ||
        !Allowed(CurrentState, UtilityNewState, stateId))
        return 0;
    const int32_t oldGroup = StateTable[CurrentState].GroupId;
    const int32_t newGroup = StateTable[stateId].GroupId;
    // The nested change leaves the group from which the first walk set out, unless idle shares it,
    // and makes idle the state before the new walk. Without it StateBeforeUtilityState would be
    // set to the old walk, and the group to leave on arrival would be lost.
    if (oldGroup == kStateGroupUtility && newGroup == kStateGroupUtility) {
        // One walk replaced by another passes through the idle state.
        if (!SetState(kCreatureStateIdle))
            return 0;
    }
    // Setting out on a walk runs no handlers: the old group stays entered until the creature
    // arrives. Someone in group A who walks to another state of A thus sees neither exit nor
    // enter, while a walk to group B runs A's exit and then B's enter on arrival.
    if (newGroup == kStateGroupUtility) {
        StateBeforeUtilityState = CurrentState;
    } else {
        const int32_t current = StateTable[CurrentState].GroupId;
        const int32_t leaving = current == kStateGroupUtility ? GetGroup(StateBeforeUtilityState) : current;
        if (leaving != newGroup) {
            // The exit handler still finds the old CurrentState; the enter handler finds idle,
            // which is also where the creature remains if that handler answers 0.
            RunExit(leaving);
            CurrentState = kCreatureStateIdle;
            if (changedGroup)
                *changedGroup = 1;
            if (!RunEnter(newGroup))
                return 0;
        }
    }
    // Written after the enter handler, so a state that a successful handler sets itself is
    // replaced by the one asked for.
    CurrentState = stateId;
    StartedAt = int32_t(CurrentTurn());
    Age = 0;
    // A change of state ends a suspension, so a handler that wants the new state to wait must set
    // SuspendTime after calling SetState.
    SuspendTime = 0;
    return 1;
}

// --- The per-turn update ---

bool CState::IsWorkerType() const
{
    // The creature and its type data may both be missing; the answer is then no.
    return Creature && Creature->TypeData && (Creature->TypeData->TypeFlags & kCreatureTypeWorker);
}

bool CState::IsHeroCreature() const
{
    return Creature && Creature->PlayerId == GoodPlayerId;
}

bool CState::IsNeutralCreature() const
{
    return Creature && Creature->PlayerId == NeutralPlayerId;
}

// Tells whether the creature must not drop its present state for a mood job. It uses Creature
// unchecked, so the caller has to test it first, as Process does. The fighting test goes by the
// group walked to as well, so a creature on its way to a fight is also left alone.
bool CState::MoodJobBlocked() const
{
    const CCreature& c = *Creature;
    const uint32_t typeFlags = c.TypeData ? c.TypeData->TypeFlags : 0;
    return (c.Flags & kCreatureFlagDying) || (Row(CurrentState).Flags & kStateFlagNoMoodJob) ||
           c.PossessedCreatureFollowing != 0 || c.IsInCallToArms() || c.PrisonOwner != 0 ||
           (c.Flags & kCreatureRebelActive) || (typeFlags & kCreatureTypeOneShotReaper) ||
           (c.Flags & kCreatureHeldByPossessed) || GetGroup() == kStateGroupFighting ||
           (c.Flags & kCreatureThrownByPossessed) || Anger.State == kAngerContent ||
           Row(CurrentState).StateClass == kStateClassNeverInterrupted;
}

// One turn of the state. Answers 1 only for a turn spent suspended; a turn that ran answers 0
// whether or not its handlers succeeded. GameTickLastUpdated moves only when no handler answered
// 0.
int32_t CState::Process()
{
    if (!Creature)
        return 0;
    const bool worker = IsWorkerType();
    // The lair and prison results last for one turn at most. They are cleared ahead of the
    // suspension test, so a suspended creature does not keep old ones either.
    LairCalculated = LairAvailability = 0;
    Lair = 0;
    PrisonCalculated = PrisonAvailability = 0;
    Prison = 0;
    // Both counters come from saved games too: they count down and up in
    // 32-bit wrap-around, so an extreme saved value cannot overflow.
    if (SuspendTime != 0) {
        // The turn that counts down to 0 is still a suspended one: a value of 3 skips three turns
        // and the fourth runs. Age stands still meanwhile.
        SuspendTime = int32_t(uint32_t(SuspendTime) - 1u);
        return 1;
    }
    Age = int32_t(uint32_t(Age) + 1u);

    int32_t raw = 0;
    GetGroup(&raw);
    StateHandler process = nullptr;
    if (raw == kStateGroupUtility) {
        // During a walk the group's process handler runs only if the walk stays within the group
        // the creature set out from. The group of another destination has not been entered yet,
        // since SetState runs its enter handler on arrival.
        const int32_t walkingTo = GetGroup(UtilityNewState);
        if (walkingTo == GetGroup(StateBeforeUtilityState))
            process = GroupRow(walkingTo).ProcessHandler;
    } else {
        process = GroupRow(raw).ProcessHandler;
    }
    // The group comes before the state: if its process handler gives up, the state's own handler
    // does not run this turn.
    if (process && !(this->*process)()) {
        SetState(kCreatureStateIdle);
        return 0;
    }

    // Heroes run their handler; the neutral player's creatures first try
    // to be claimed; workers run theirs; the others may take a mood job
    // instead.
    bool runHandler = true;
    if (IsHeroCreature()) {
        runHandler = true;
    } else if (IsNeutralCreature()) {
        // The state's handler runs afterwards whatever the claim brought.
        CheckNeutralClaim();
    } else if (worker) {
        runHandler = true;
    } else {
        // The order gives needs priority over mood: when CheckNeeds answers nonzero no mood job is
        // sought, and the handler below runs for whatever CurrentState is by then.
        UpdateNeedAnger();
        if (!CheckNeeds() && !MoodJobBlocked()) {
            bool took = false;
            // An angry creature that finds no angry job falls back to the unhappy ones; any other
            // mood that passed MoodJobBlocked tries those directly.
            if (Anger.State == kAngerAngry)
                took = ChooseAngryJob() != 0;
            if (!took)
                took = ChooseUnhappyJob() != 0;
            // When a mood job was taken, the state's handler waits until the next turn, but the
            // turn still counts as updated.
            runHandler = !took;
        }
    }

    if (runHandler) {
        const uint32_t startMs = worker ? GetTimerMilliseconds() : 0;
        int32_t result = 1;
        // CurrentState is read here and not at the top, because the steps above may have changed
        // it. The empty state runs no handler and, like a state without one, counts as a success.
        if (CurrentState != kCreatureStateEmpty) {
            const StateHandler handler = Row(CurrentState).Handler;
            result = handler ? (this->*handler)() : 1;
            if (!result)
                SetState(kCreatureStateIdle);
        }
        if (worker) {
            // Performance statistics only.
            const uint32_t elapsed = GetTimerMilliseconds() - startMs;
            // The difference is taken unsigned, so it stays right when the millisecond counter
            // wraps around to 0 between the two readings.
            WorkerHandlerTime += elapsed;
            if (elapsed > WorkerHandlerMaximum)
                WorkerHandlerMaximum = elapsed;
            ++WorkerHandlerCalls;
        }
        if (!result)
            return 0;
    }
    GameTickLastUpdated = int32_t(CurrentTurn());
    return 0;
}

// --- Activity ---

int32_t CState::GetActivityIndex() const
{
    // Workers get an index from their task, not from the group table: idleness is tested first, so
    // an idle worker answers 5 even in the fighting group.
    if (IsWorkerType()) {
        if ((Creature && Creature->Idle) || LastTaskType == 6)
            return 5;
        return GetGroup() == kStateGroupFighting ? 4 : 6;
    }
    return GroupRow(GetGroup()).DisplayIndex;
}

// Mood hides activity: an unhappy or angry creature answers 26 or 25 whatever it is doing, and a
// content one answers its activity.
int32_t CState::GetActivityIndexWithMood() const
{
    if (Anger.State == kAngerUnhappy)
        return 26;
    if (Anger.State == kAngerAngry)
        return 25;
    return GetActivityIndex();
}



// The needs and anger operations are in StateNeeds.cpp.

// --- Save, load, dump ---

void CState::WriteBlock(ByteWriter& out) const
{
    // The order and width of these writes are the saved format, and ReadBlock must take the fields
    // in the same sequence. The owner links and Opened are not stored, so a new field here changes
    // both functions and the block size that Load reads.
    out.I32(CurrentState);
    out.I32(GameTickLastUpdated);
    out.I32(StartedAt);
    out.I32(Age);
    Anger.Write(out);
    out.I32(StateBeforeUtilityState);
    out.I32(SuspendTime);
    out.I32(LastAteTime);
    out.U32(HungerNeed);
    out.I32(LastAttemptedHunger);
    out.I32(LastSleptTime);
    out.U32(SleepNeeded);
    out.I32(LastAttemptedSleep);
    out.I32(PayCheckedTime);
    out.I32(CurrentlyDoingJobId);
    out.I32(ReturnToJobId);
    out.U16(ReturnRoomTagId);
    out.I32(DroppedToDoJobId);
    out.I32(InitiatedEndOfLevelGems);
    out.I32(DataStartedAt);
    out.I32(DataCarriedGold);
    out.I32(DataTimerTick);
    out.I32(DataLastGameTickInterrupted);
    out.I32(DataIdleCounter);
    out.U16(ImpTaskID);
    out.I32(ImpTaskPositionX);
    out.I32(ImpTaskPositionY);
    out.U16(ImpTaskSurface);
    out.U16(ImpTaskSlot);
    out.U8(LastTaskType);
    out.I32(JustDropped);
    out.U8(DroppedTask);
    out.I32(LastEvaluate);
    out.U8(ScanningJob);
    out.I32(ScanningData);
    out.Bytes(Data.Bytes, kStateDataSize);
    out.I32(UtilityNewState);
    out.Bytes(UtilityStateData, kUtilityStateDataSize);
    out.I32(LastGameTickSuccessfullyChoseUnhappyJob);
    out.I32(LastGameTickSuccessfullyChoseHappyJob);
    out.I32(LastGameTickSuccessfullyChoseAngryJob);
    out.I32(LairCalculated);
    out.I32(LairAvailability);
    out.U16(Lair);
    out.I32(PrisonCalculated);
    out.I32(PrisonAvailability);
    out.U16(Prison);
    out.I32(TorturingTargetPositionX);
    out.I32(TorturingTargetPositionY);
}

// Takes the fields in the order of WriteBlock, and replaces this state only after the length, the
// three state ids and the worker's job record have been checked.
bool CState::ReadBlock(ByteReader& in)
{
    // Read into a copy: a bad block changes nothing.
    CState read;
    read.CurrentState = in.I32();
    read.GameTickLastUpdated = in.I32();
    read.StartedAt = in.I32();
    read.Age = in.I32();
    if (!read.Anger.Read(in))
        return false;
    read.StateBeforeUtilityState = in.I32();
    read.SuspendTime = in.I32();
    read.LastAteTime = in.I32();
    read.HungerNeed = in.U32();
    read.LastAttemptedHunger = in.I32();
    read.LastSleptTime = in.I32();
    read.SleepNeeded = in.U32();
    read.LastAttemptedSleep = in.I32();
    read.PayCheckedTime = in.I32();
    read.CurrentlyDoingJobId = in.I32();
    read.ReturnToJobId = in.I32();
    read.ReturnRoomTagId = in.U16();
    read.DroppedToDoJobId = in.I32();
    read.InitiatedEndOfLevelGems = in.I32();
    read.DataStartedAt = in.I32();
    read.DataCarriedGold = in.I32();
    read.DataTimerTick = in.I32();
    read.DataLastGameTickInterrupted = in.I32();
    read.DataIdleCounter = in.I32();
    read.ImpTaskID = in.U16();
    read.ImpTaskPositionX = in.I32();
    read.ImpTaskPositionY = in.I32();
    read.ImpTaskSurface = in.U16();
    read.ImpTaskSlot = in.U16();
    read.LastTaskType = in.U8();
    read.JustDropped = in.I32();
    read.DroppedTask = in.U8();
    read.LastEvaluate = in.I32();
    read.ScanningJob = in.U8();
    read.ScanningData = in.I32();
    in.Bytes(read.Data.Bytes, kStateDataSize);
    read.UtilityNewState = in.I32();
    in.Bytes(read.UtilityStateData, kUtilityStateDataSize);
    read.LastGameTickSuccessfullyChoseUnhappyJob = in.I32();
    read.LastGameTickSuccessfullyChoseHappyJob = in.I32();
    read.LastGameTickSuccessfullyChoseAngryJob = in.I32();
    read.LairCalculated = in.I32();
    read.LairAvailability = in.I32();
    read.Lair = in.U16();
    read.PrisonCalculated = in.I32();
    read.PrisonAvailability = in.I32();
    read.Prison = in.U16();
    read.TorturingTargetPositionX = in.I32();
    read.TorturingTargetPositionY = in.I32();
    // Asked once after the last field, so until this point the values read may not be used: a
    // block that ran short is caught here.
    if (!in.Ok())
        return false;
    // All three ids matter, not just the current one: the other two decide the group that is left
    // and the group walked to, and one bad id makes SetState refuse every later change.
    for (const int32_t id : {read.CurrentState, read.StateBeforeUtilityState, read.UtilityNewState}) {
        if (!ValidState(id)) {
            LogMessage("CState::Load: state id %d lies outside 0..278\n", id);
            return false;
        }
    }
    // The worker's job record indexes the task tables: a task type 0..16
    // and a place 0..2 on a side.
    if (read.LastTaskType > 16 || read.DroppedTask > 16 || read.ImpTaskSlot > 2) {
        LogMessage("CState::Load: worker job record out of range (task types %d, %d, place %d)\n",
                   read.LastTaskType, read.DroppedTask, read.ImpTaskSlot);
        return false;
    }
    // Everything but the owner links, which stay.
    CCreature* creature = Creature;
    // The assignment below overwrites every field, so these are set aside and put back; without
    // that a loaded state would lose its creature and world.
    CWorld* world = World;
    const int32_t opened = Opened;
    *this = read;
    Creature = creature;
    World = world;
    Opened = opened;
    return true;
}

// Builds the whole block in memory and writes it with one call; 1 only if all of it was written.
int32_t CState::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    WriteBlock(out);
    int32_t result = 0;
    return FileWriteExact(&result, file, out.Data().data(), int32_t(out.Data().size())) == 1 ? 1 : 0;
}

// Returns 1 when the block was read and accepted. When ReadBlock rejects it the state is
// unchanged, but the file already stands behind the block.
int32_t CState::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kStateBlockSize];
    // The exact read answers 1 only when the whole block came.
    int32_t result = 0;
    if (FileReadExact(&result, file, bytes, kStateBlockSize) != 1) {
        LogMessage("CState::Load: the state block is short\n");
        return 0;
    }
    ByteReader in(bytes, sizeof bytes);
    return ReadBlock(in) ? 1 : 0;
}

// UtilityStateData has no layout of its own: CurrentState decides how the bytes are read, so the
// cases must match what is stored for each state. The fields are packed without padding; in state
// 7 the failed-move state starts at byte 2 + 1 + 8 = 11.
void CState::DumpUtilityData() const
{
    ByteReader in(UtilityStateData, kUtilityStateDataSize);
    switch (CurrentState) {
    case 6: {
        // The coordinates are read into variables first because C++ leaves open the order in which
        // call arguments are evaluated; two reads inside the log call could swap x and y.
        const int32_t x = in.I32(), y = in.I32();
        LogMessage("        MoveTo (%d, %d)\n", x, y);
        LogMessage("        FailedMoveState %d\n", in.I32());
        break;
    }
    case 7: {
        const uint16_t room = in.U16();
        const uint8_t roomType = in.U8();
        const int32_t x = in.I32(), y = in.I32();
        LogMessage("        RoomId %d\n", room);
        LogMessage("        RoomTypeId %d\n", roomType);
        LogMessage("        MoveToRoom (%d, %d)\n", x, y);
        LogMessage("        FailedMoveState %d\n", in.I32());
        break;
    }
    case 8: {
        const int32_t x = in.I32(), y = in.I32();
        LogMessage("        MoveWithinRangeOfThing (%d, %d)\n", x, y);
        LogMessage("        FailedMoveState %d\n", in.I32());
        LogMessage("        ThingId %d\n", in.U16());
        LogMessage("        RangeSquared %d\n", in.I32());
        LogMessage("        ReCalcNavCounter %d\n", in.I32());
        break;
    }
    case 9: {
        const int32_t x = in.I32(), y = in.I32();
        LogMessage("        MoveToForNTurns (%d, %d)\n", x, y);
        LogMessage("        FailedMoveState %d\n", in.I32());
        LogMessage("        TurnCounter %d\n", in.I32());
        break;
    }
    case 88:
        LogMessage("        WaitFor %d\n", in.I32());
        break;
    default:
        LogMessage("        Not in Utility State\n");
        break;
    }
}

// Changes nothing and works without a creature or world, since it prints the record's own fields
// and does not follow the links.
void CState::Dump() const
{
    LogMessage("    State:\n");
    LogMessage("      Opened %d\n", Opened);
    LogMessage("      CurrentStateId %d\n", CurrentState);
    LogMessage("      GameTickLastUpdated %d\n", GameTickLastUpdated);
    LogMessage("      StartedAt %d\n", StartedAt);
    LogMessage("      Age %d\n", Age);
    Anger.Dump();
    LogMessage("      StateBeforeUtilityState %d\n", StateBeforeUtilityState);
    LogMessage("      SuspendTime %d\n", SuspendTime);
    LogMessage("      LastAteTime %d\n", LastAteTime);
    // The need counters are unsigned and are cast to suit %d, so a value above 2147483647 prints
    // as negative.
    LogMessage("      HungerNeed %d\n", int32_t(HungerNeed));
    LogMessage("      LastAttemptedHunger %d\n", LastAttemptedHunger);
    LogMessage("      LastSleptTime %d\n", LastSleptTime);
    LogMessage("      SleepNeeded %d\n", int32_t(SleepNeeded));
    LogMessage("      LastAttemptedSleep %d\n", LastAttemptedSleep);
    LogMessage("      PayCheckedTime %d\n", PayCheckedTime);
    LogMessage("      CurrentlyDoingJobId %d\n", CurrentlyDoingJobId);
    LogMessage("      ReturnToJobId %d\n", ReturnToJobId);
    LogMessage("      ReturnRoomTagId %d\n", ReturnRoomTagId);
    LogMessage("      DroppedToDoJobId %d\n", DroppedToDoJobId);
    LogMessage("      InitiatedEndOfLevelGems %d\n", InitiatedEndOfLevelGems);
    LogMessage("      Data.StartedAt %d\n", DataStartedAt);
    LogMessage("      Data.CarriedGold %d\n", DataCarriedGold);
    LogMessage("      Data.TimerTick %d\n", DataTimerTick);
    LogMessage("      Data.LastGameTickInterrupted %d\n", DataLastGameTickInterrupted);
    LogMessage("      Data.IdleCounter %d\n", DataIdleCounter);
    LogMessage("      ImpJobData.ImpTaskID %d\n", ImpTaskID);
    LogMessage("      ImpJobData.ImpTaskPositionX %d\n", ImpTaskPositionX);
    LogMessage("      ImpJobData.ImpTaskPositionY %d\n", ImpTaskPositionY);
    LogMessage("      ImpJobData.ImpTaskSurface %d\n", ImpTaskSurface);
    LogMessage("      ImpJobData.ImpTaskSlot %d\n", ImpTaskSlot);
    LogMessage("      ImpJobData.LastTaskType %d\n", LastTaskType);
    LogMessage("      ImpJobData.JustDropped %d\n", JustDropped);
    LogMessage("      ImpJobData.DroppedTask %d\n", DroppedTask);
    LogMessage("      ImpJobData.LastEvaluate %d\n", LastEvaluate);
    LogMessage("      ImpJobData.ScanningJob %d\n", ScanningJob);
    LogMessage("      ImpJobData.ScanningData %d\n", ScanningData);
    LogMessage("      UtilityNewState %d\n", UtilityNewState);
    LogMessage("      Utility State Data:\n");
    DumpUtilityData();
    LogMessage("      LastGameTickSuccessfullyChoseUnhappyJob %d\n", LastGameTickSuccessfullyChoseUnhappyJob);
    LogMessage("      LastGameTickSuccessfullyChoseHappyJob %d\n", LastGameTickSuccessfullyChoseHappyJob);
    LogMessage("      LastGameTickSuccessfullyChoseAngryJob %d\n", LastGameTickSuccessfullyChoseAngryJob);
    LogMessage("      LairCalculated %d\n", LairCalculated);
    LogMessage("      LairAvailability %d\n", LairAvailability);
    LogMessage("      Lair %d\n", Lair);
    LogMessage("      PrisonCalculated %d\n", PrisonCalculated);
    LogMessage("      PrisonAvailability %d\n", PrisonAvailability);
    LogMessage("      Prison %d\n", Prison);
    LogMessage("      TorturingTargetPositionX %d\n", TorturingTargetPositionX);
    LogMessage("      TorturingTargetPositionY %d\n", TorturingTargetPositionY);
}
