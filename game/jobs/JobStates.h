#pragma once
// The handlers of the job states (the state table's job rows) and the group
// handlers that belong to the creature jobs. Each job state's own handler
// comes with its job's issue; until then a job row gives up (0), which sends
// the creature back to the idle state on its next processed turn.
#include "game/creatures/State.h"

template <int32_t Id>
int32_t CState::spJobState()
{
    return 0;
}

// --- The knocked-out body and vanishing (game/creatures/CreatureDeath.cpp) ---
// State 216 (falling) and state 217 (lying and bleeding).
template <>
int32_t CState::spJobState<216>();
template <>
int32_t CState::spJobState<217>();
// State 242 (vanishing).
template <>
int32_t CState::spJobState<242>();

// --- A worker held and thrown by the possessed creature
// (game/jobs/PossessionStates.cpp) ---
// State 247 (held), 248 (thrown), 249 (sliding).
template <>
int32_t CState::spJobState<247>();
template <>
int32_t CState::spJobState<248>();
template <>
int32_t CState::spJobState<249>();
