#include "game/jobs/JobStates.h"

#include "game/creatures/Creature.h"

int32_t CState::spWaitForInstance()
{
    // Stays while the creature's current instance runs (0 and 21 are none).
    if (!Creature)
        return 0;
    const int32_t type = Creature->Instance.Type;
    return type != 0 && type != 21 ? 1 : 0;
}

int32_t CState::spJobSharedState()
{
    return 0;
}

int32_t CState::ImpReleaseTask()
{
    // The worker's task goes back to its owner with the worker jobs.
    return 1;
}

int32_t CState::ExitTrapDisarm()
{
    // The disarm ends with the trap-disarming job.
    return 1;
}

int32_t CState::EnterCallToArms()
{
    if (Creature)
        Creature->SetMovementMode(1, 0);
    return 1;
}

int32_t CState::ExitCallToArms()
{
    if (Creature)
        Creature->SetMovementMode(0, 0);
    return 1;
}

int32_t CState::ExitReaperGroup()
{
    if (Creature)
        Creature->Flags &= ~kCreatureRebelActive;
    return 1;
}
