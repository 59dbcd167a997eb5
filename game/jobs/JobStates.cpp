/*
 * Maps job ids to the CState methods that start them, and holds small handlers that wait on an
 * instance or change one creature setting on entering or leaving a group.
 */
#include "game/jobs/JobStates.h"

#include "game/creatures/Creature.h"

int32_t CState::WaitForInstance()
{
    // Stays while the creature's current instance runs (0 and 21 are none).
    if (!Creature)
        return 0;
    const int32_t type = Creature->Instance.Type;
    return type != 0 && type != 21 ? 1 : 0;
}

int32_t CState::spJobSharedState()
{
    // Gives up at once, as the general spJobState body does.
    return 0;
}

int32_t CState::CallToArmsEnterGroup()
{
    // Mode 1 holds until CallToArmsExitGroup sets mode 0; both return 1 even without a creature.
    if (Creature)
        Creature->SetMovementMode(1, 0);
    return 1;
}

int32_t CState::CallToArmsExitGroup()
{
    if (Creature)
        Creature->SetMovementMode(0, 0);
    return 1;
}

int32_t CState::ExitReaperGroup()
{
    // Clears the bit that TryJobRebel and state 271 set, but leaves kCreatureRebelLeader as it is.
    if (Creature)
        Creature->Flags &= ~kCreatureRebelActive;
    return 1;
}

// --- Job starters ---

StateHandler CState::GetJobStarter(int32_t jobId)
{
    // The index is the job id, so order matters: entry 10 is TryJobLeave, and the null entries 0,
    // 20 and 21 hold places.
    static const StateHandler kStarters[29] = {
        nullptr,                     &CState::TryJobSleep,     &CState::TryJobEat,
        &CState::TryJobResearch,     &CState::TryJobTrain,     &CState::TryJobManufacture,
        &CState::TryJobGuard,        &CState::TryJobTorture,   &CState::TryJobPray,
        &CState::TryJobCasino,       &CState::TryJobLeave,     &CState::TryJobRaidRooms,
        &CState::TryJobRaidWalls,     &CState::TryJobRaidTreasury,  &CState::TryJobRaidLibrary,
        &CState::TryJobSulk,         &CState::TryJobRebel,     &CState::TryJobRaidWorkshop,
        &CState::TryJobHuntCreatures,     &CState::TryJobAttackHeart,  nullptr,
        nullptr,                     &CState::TryJobWait,      &CState::TryJobPatrol,
        &CState::TryJobExplore,      &CState::TryJobStealGold,  &CState::TryJobWatchPit,
        &CState::StartVisitPrisonJob, &CState::TryJobCrypt,
    };
    // Ids outside 0 to 28 give null just as the empty entries do, so test the result before
    // calling it; the bound must follow the table's size.
    return jobId >= 0 && jobId <= 28 ? kStarters[jobId] : nullptr;
}

