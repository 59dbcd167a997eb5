#include "game/creatures/State.h"

StateDescriptor StateTable[kCreatureStateCount] = {};

int32_t CState::GetGroup(int32_t stateId)
{
    if (stateId < 0 || stateId >= kCreatureStateCount)
        return 0;
    return StateTable[stateId].GroupId;
}

// The state machine belongs to the creatures issue: until it lands a state
// change is refused and the flight and follow requests do nothing.
int32_t CState::SetState(int32_t)
{
    return 0;
}

int32_t CState::StartRunningAway(int32_t, int32_t, int32_t)
{
    return 0;
}

int32_t CState::StartFollowingPossessed(uint16_t)
{
    return 0;
}

void CState::AddAnger(int32_t, int32_t, int32_t) {}

void CState::ExtendStun() {}
