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

// --- The shared small states (game/jobs/SharedStates.cpp) ---
#define DEEPS_JOB_STATE(id) \
    template <>             \
    int32_t CState::spJobState<id>();
DEEPS_JOB_STATE(86)
DEEPS_JOB_STATE(87)
DEEPS_JOB_STATE(88)
DEEPS_JOB_STATE(207)
DEEPS_JOB_STATE(208)
DEEPS_JOB_STATE(209)
DEEPS_JOB_STATE(210)
DEEPS_JOB_STATE(212)
DEEPS_JOB_STATE(213)
DEEPS_JOB_STATE(214)
DEEPS_JOB_STATE(215)
DEEPS_JOB_STATE(218)
DEEPS_JOB_STATE(219)
DEEPS_JOB_STATE(243)
DEEPS_JOB_STATE(244)
DEEPS_JOB_STATE(245)
DEEPS_JOB_STATE(250)
DEEPS_JOB_STATE(255)
DEEPS_JOB_STATE(256)
DEEPS_JOB_STATE(257)
DEEPS_JOB_STATE(263)
DEEPS_JOB_STATE(272)

// --- The worker jobs (game/jobs/Worker*.cpp) ---
DEEPS_JOB_STATE(10)
DEEPS_JOB_STATE(11)
DEEPS_JOB_STATE(12)
DEEPS_JOB_STATE(13)
DEEPS_JOB_STATE(14)
DEEPS_JOB_STATE(15)
DEEPS_JOB_STATE(16)
DEEPS_JOB_STATE(17)
DEEPS_JOB_STATE(18)
DEEPS_JOB_STATE(19)
DEEPS_JOB_STATE(20)
DEEPS_JOB_STATE(21)
DEEPS_JOB_STATE(22)
DEEPS_JOB_STATE(23)
DEEPS_JOB_STATE(24)
DEEPS_JOB_STATE(25)
DEEPS_JOB_STATE(26)
DEEPS_JOB_STATE(38)
DEEPS_JOB_STATE(39)
DEEPS_JOB_STATE(49)
DEEPS_JOB_STATE(51)
DEEPS_JOB_STATE(52)
DEEPS_JOB_STATE(273)

// --- The worker's hauling (game/jobs/WorkerHauling.cpp) ---
DEEPS_JOB_STATE(27)
DEEPS_JOB_STATE(28)
DEEPS_JOB_STATE(29)
DEEPS_JOB_STATE(40)
DEEPS_JOB_STATE(41)
DEEPS_JOB_STATE(42)
DEEPS_JOB_STATE(43)
DEEPS_JOB_STATE(44)
DEEPS_JOB_STATE(45)
DEEPS_JOB_STATE(46)
DEEPS_JOB_STATE(47)
DEEPS_JOB_STATE(48)

// --- The hand's states (game/jobs/HandStates.cpp) ---
DEEPS_JOB_STATE(75)
DEEPS_JOB_STATE(76)
DEEPS_JOB_STATE(77)
DEEPS_JOB_STATE(78)
// --- Getting paid (game/jobs/PayStates.cpp) ---
DEEPS_JOB_STATE(187)
DEEPS_JOB_STATE(188)
DEEPS_JOB_STATE(189)

// --- Sleeping and the lair (game/jobs/SleepStates.cpp) ---
DEEPS_JOB_STATE(79)
DEEPS_JOB_STATE(80)
DEEPS_JOB_STATE(81)
DEEPS_JOB_STATE(82)
DEEPS_JOB_STATE(83)
DEEPS_JOB_STATE(84)

// --- Eating (game/jobs/EatStates.cpp) ---
DEEPS_JOB_STATE(91)
DEEPS_JOB_STATE(92)
DEEPS_JOB_STATE(93)
DEEPS_JOB_STATE(94)
DEEPS_JOB_STATE(96)

// --- The guard post and the alarm (game/jobs/GuardStates.cpp) ---
DEEPS_JOB_STATE(97)
DEEPS_JOB_STATE(98)
DEEPS_JOB_STATE(99)
DEEPS_JOB_STATE(100)
DEEPS_JOB_STATE(251)
DEEPS_JOB_STATE(254)

// --- Prisoners (game/jobs/PrisonStates.cpp) ---
DEEPS_JOB_STATE(114)
DEEPS_JOB_STATE(115)
DEEPS_JOB_STATE(116)
DEEPS_JOB_STATE(117)
DEEPS_JOB_STATE(118)
DEEPS_JOB_STATE(119)
DEEPS_JOB_STATE(121)
DEEPS_JOB_STATE(122)
DEEPS_JOB_STATE(123)
DEEPS_JOB_STATE(124)
DEEPS_JOB_STATE(125)
DEEPS_JOB_STATE(126)
#undef DEEPS_JOB_STATE
