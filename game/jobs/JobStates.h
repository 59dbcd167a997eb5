#pragma once
// The handlers of the job states (the state table's job rows) that have no
// name of their own, and the group handlers that belong to the creature jobs
// (the named job-state handlers are members of CState). The general body
// gives up (0), which sends the creature back to the idle state on its next
// processed turn; every job row of the state table names a specialised
// handler, so no game path runs the general one.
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
// State 248 (thrown); the held (247) and sliding (249) states are named
// members.
template <>
int32_t CState::spJobState<248>();

// --- The shared small states (game/jobs/SharedStates.cpp) ---
#define DEEPS_JOB_STATE(id) \
    template <>             \
    int32_t CState::spJobState<id>();
DEEPS_JOB_STATE(88)
DEEPS_JOB_STATE(255)
DEEPS_JOB_STATE(256)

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

// --- Sulking (game/jobs/SulkStates.cpp) ---
DEEPS_JOB_STATE(85)

// --- The crypt (game/jobs/CryptStates.cpp) ---
DEEPS_JOB_STATE(277)

// --- Patrol, explore, wait and run away (game/jobs/PatrolStates.cpp) ---
DEEPS_JOB_STATE(173)
DEEPS_JOB_STATE(174)
DEEPS_JOB_STATE(175)
DEEPS_JOB_STATE(176)
DEEPS_JOB_STATE(220)
DEEPS_JOB_STATE(225)
DEEPS_JOB_STATE(265)

// --- Arrival, leaving and rebels (game/jobs/LeaveStates.cpp) ---
DEEPS_JOB_STATE(193)
DEEPS_JOB_STATE(194)
DEEPS_JOB_STATE(195)
DEEPS_JOB_STATE(196)
DEEPS_JOB_STATE(197)
DEEPS_JOB_STATE(198)
DEEPS_JOB_STATE(271)

// --- Heart drop, the salute and gate creatures (game/jobs/HeartDropStates.cpp) ---
DEEPS_JOB_STATE(71)
DEEPS_JOB_STATE(72)
DEEPS_JOB_STATE(73)
DEEPS_JOB_STATE(74)
DEEPS_JOB_STATE(159)

// --- Manufacture (game/jobs/ManufactureStates.cpp) ---
DEEPS_JOB_STATE(63)
DEEPS_JOB_STATE(64)
DEEPS_JOB_STATE(65)
DEEPS_JOB_STATE(66)
DEEPS_JOB_STATE(68)
DEEPS_JOB_STATE(69)
DEEPS_JOB_STATE(70)

// --- Training (game/jobs/TrainingStates.cpp) ---
DEEPS_JOB_STATE(108)
DEEPS_JOB_STATE(109)
DEEPS_JOB_STATE(110)
DEEPS_JOB_STATE(111)
DEEPS_JOB_STATE(112)
DEEPS_JOB_STATE(113)

// --- The worker's crate hauling (game/jobs/WorkerCrateHauling.cpp) ---
DEEPS_JOB_STATE(32)
DEEPS_JOB_STATE(34)
DEEPS_JOB_STATE(35)
DEEPS_JOB_STATE(36)
DEEPS_JOB_STATE(37)

// --- Research (game/jobs/ResearchStates.cpp) ---
DEEPS_JOB_STATE(53)
DEEPS_JOB_STATE(54)
DEEPS_JOB_STATE(56)
DEEPS_JOB_STATE(57)
DEEPS_JOB_STATE(59)
DEEPS_JOB_STATE(60)
DEEPS_JOB_STATE(61)
DEEPS_JOB_STATE(62)

// --- The worker's hauling of library items (game/jobs/WorkerBookHauling.cpp) ---
DEEPS_JOB_STATE(30)
DEEPS_JOB_STATE(31)
DEEPS_JOB_STATE(33)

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

// --- Prayer (game/jobs/TempleStates.cpp) ---
DEEPS_JOB_STATE(101)
DEEPS_JOB_STATE(102)
DEEPS_JOB_STATE(103)
DEEPS_JOB_STATE(104)
DEEPS_JOB_STATE(105)
DEEPS_JOB_STATE(106)
DEEPS_JOB_STATE(107)

// --- Torture (game/jobs/TortureStates.cpp) ---
DEEPS_JOB_STATE(127)
DEEPS_JOB_STATE(128)
DEEPS_JOB_STATE(129)
DEEPS_JOB_STATE(130)
DEEPS_JOB_STATE(131)
DEEPS_JOB_STATE(132)
DEEPS_JOB_STATE(133)
DEEPS_JOB_STATE(134)
DEEPS_JOB_STATE(135)
DEEPS_JOB_STATE(136)

// --- Hero jobs and party following (game/jobs/HeroStates.cpp) ---
DEEPS_JOB_STATE(177)
DEEPS_JOB_STATE(222)
DEEPS_JOB_STATE(223)
DEEPS_JOB_STATE(224)
DEEPS_JOB_STATE(269)
DEEPS_JOB_STATE(278)

// --- Tunnelling (game/jobs/TunnelStates.cpp) ---
DEEPS_JOB_STATE(186)

// --- Trap disarming (game/jobs/DisarmStates.cpp) ---
DEEPS_JOB_STATE(205)
DEEPS_JOB_STATE(206)

// --- The reaper and the reactions to it (game/jobs/ReaperStates.cpp) ---
DEEPS_JOB_STATE(228)
DEEPS_JOB_STATE(229)
DEEPS_JOB_STATE(230)
DEEPS_JOB_STATE(231)
DEEPS_JOB_STATE(232)
DEEPS_JOB_STATE(233)
DEEPS_JOB_STATE(234)
DEEPS_JOB_STATE(235)
DEEPS_JOB_STATE(236)
DEEPS_JOB_STATE(237)
DEEPS_JOB_STATE(238)
DEEPS_JOB_STATE(239)
DEEPS_JOB_STATE(240)
DEEPS_JOB_STATE(258)
DEEPS_JOB_STATE(262)
#undef DEEPS_JOB_STATE
