// The state table (279 rows) and the state-group table (32 rows), filled
// once by static initialisation before the first level and read-only
// afterwards. Classes, flags, text ids and groups are given as lists of
// state ranges, each state in exactly one range of each list.
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"

// Indexed by state id. Static storage starts zeroed, and the rows hold their real values only once
// the builder object at the end has been constructed. A static initialiser in another source file
// cannot count on that, because C++ leaves the order between files open.
StateDescriptor StateTable[kCreatureStateCount];
// Indexed by the GroupId that a state row carries: state 108 has group 13, so StateGroupTable[13]
// holds its enter, process and exit handlers.
StateGroupDescriptor StateGroupTable[kStateGroupCount];

namespace {

// Both ends are included: {72, 74} covers three states, and a single state is written with the
// same id twice.
struct Range {
    int16_t First;
    int16_t Last;
};

// The initializer_list does not own its elements; a copied row would view the same array. The rows
// therefore stay in the static lists and are passed by reference.
template <class T>
struct RangeRow {
    T Value;
    std::initializer_list<Range> Ranges;
};

// The ranges cover 0 to 278 without gap or overlap, so a state put into one row has to be taken
// out of another. If a state were listed twice, the lower row would win, because rows are applied
// from top to bottom.
const RangeRow<uint8_t> kClasses[] = {
    {0, {{1, 1}, {89, 90}}},
    {1, {{72, 74}, {106, 106}, {114, 125}, {130, 134}, {137, 140}, {155, 158}, {193, 198}, {214, 214},
         {228, 244}, {247, 249}, {278, 278}}},
    {2, {{2, 5}, {60, 62}, {68, 70}, {99, 99}, {107, 107}, {113, 113}, {126, 126}, {136, 136}, {141, 141},
         {154, 154}, {211, 213}, {215, 215}, {245, 245}, {258, 258}, {262, 262}}},
    {3, {{71, 71}, {75, 78}, {96, 96}, {207, 210}, {216, 219}, {246, 246}, {255, 257}, {263, 264}, {269, 273}}},
    {4, {{199, 203}, {251, 252}, {259, 260}}},
    {6, {{85, 85}}},
    {7, {{79, 84}, {91, 95}, {187, 189}}},
    {8, {{10, 59}, {63, 67}, {97, 98}, {100, 105}, {108, 112}, {127, 129}, {142, 153}, {159, 186}, {222, 227},
         {250, 250}, {261, 261}, {266, 268}, {274, 277}}},
    {9, {{6, 9}, {88, 88}}},
    {10, {{190, 192}}},
    {11, {{253, 254}}},
    {12, {{204, 206}}},
    {13, {{220, 221}, {265, 265}}},
    {50, {{86, 87}}},
    {100, {{0, 0}, {135, 135}}},
};

// A row gives the whole flag byte, not a bit to be added: state 76 takes 0x05 from its one row and
// is not listed under 0x01 or 0x04. States found in no row, such as 0, 1, 3 and 4, keep the 0
// written by the reset in BuildStateTable.
const RangeRow<uint8_t> kFlags[] = {
    {0x01, {{2, 2},     {5, 12},    {27, 49},   {55, 55},   {57, 62},   {66, 71},   {85, 92},
            {96, 113},  {134, 134}, {137, 144}, {160, 192}, {194, 196}, {204, 206}, {212, 215},
            {219, 227}, {231, 232}, {234, 234}, {238, 241}, {243, 246}, {258, 258}, {261, 262},
            {266, 266}}},
    {0x02, {{120, 121}, {130, 133}, {136, 136}, {257, 257}, {260, 260}}},
    {0x03, {{72, 74}, {114, 119}, {122, 126}, {199, 203}, {251, 254}, {259, 259}, {265, 265}}},
    {0x04, {{75, 75}, {83, 83}}},
    {0x05, {{76, 76}, {79, 82}, {84, 84}, {235, 237}, {242, 242}}},
    {0x19, {{145, 152}, {154, 154}}},
    {0x1C, {{159, 159}}},
    {0x1D, {{155, 157}}},
    {0x40, {{209, 209}}},
    {0x42, {{210, 210}, {255, 256}, {263, 264}}},
    {0x44, {{269, 269}, {272, 273}}},
    {0x46, {{193, 193}, {278, 278}}},
    {0x5C, {{153, 153}}},
    {0x5D, {{158, 158}}},
};

// These ids exceed 255, hence uint16_t where the other lists use uint8_t. One text may serve
// scattered states, as 2629 does for 88 and 224.
const RangeRow<uint16_t> kTextIds[] = {
    {2599, {{0, 1}, {10, 12}, {49, 50}, {71, 78}, {89, 90}, {173, 176}, {212, 215}, {219, 219}, {226, 242},
            {246, 246}, {258, 258}, {262, 262}, {269, 271}}},
    {2597, {{207, 210}, {255, 257}, {263, 264}}},
    {2598, {{216, 217}}},
    {2600, {{13, 14}, {38, 39}}},
    {2601, {{15, 16}, {19, 20}}},
    {2602, {{17, 18}, {267, 268}}},
    {2603, {{21, 22}}},
    {2604, {{23, 24}}},
    {2605, {{25, 26}}},
    {2606, {{27, 27}}},
    {2608, {{30, 30}, {32, 32}}},
    {2609, {{31, 31}}},
    {2610, {{33, 33}}},
    {2611, {{34, 35}}},
    {2614, {{36, 37}}},
    {2617, {{42, 42}}},
    {2618, {{40, 41}}},
    {2619, {{45, 45}}},
    {2620, {{43, 44}, {46, 48}}},
    {2623, {{51, 52}}},
    {2624, {{63, 70}}},
    {2625, {{53, 62}}},
    {2626, {{79, 79}}},
    {2627, {{80, 80}}},
    {2628, {{86, 87}}},
    {2629, {{88, 88}, {224, 224}}},
    {2630, {{91, 96}}},
    {2632, {{101, 107}}},
    {2633, {{108, 113}}},
    {2634, {{127, 128}, {130, 130}, {133, 136}}},
    {2635, {{129, 129}, {131, 132}}},
    {2636, {{121, 122}}},
    {2637, {{137, 141}}},
    {2638, {{142, 144}}},
    {2639, {{145, 147}, {154, 154}}},
    {2640, {{148, 152}, {155, 159}}},
    {2641, {{153, 153}}},
    {2642, {{160, 168}, {170, 171}}},
    {2643, {{169, 169}, {172, 172}}},
    {2644, {{179, 181}}},
    {2645, {{177, 178}}},
    {2646, {{182, 185}}},
    {2647, {{186, 186}}},
    {2648, {{190, 192}}},
    {2649, {{194, 197}}},
    {2651, {{222, 223}}},
    {2653, {{204, 206}}},
    {2654, {{211, 211}, {259, 260}}},
    {2655, {{247, 249}}},
    {2656, {{218, 218}}},
    {2658, {{201, 203}, {220, 221}, {265, 265}}},
    {2659, {{225, 225}}},
    {2660, {{243, 244}}},
    {2661, {{97, 99}, {250, 250}}},
    {2662, {{100, 100}}},
    {2664, {{251, 252}}},
    {2665, {{253, 254}}},
    {2666, {{261, 261}}},
    {2667, {{266, 266}}},
    {2669, {{187, 189}}},
    {2670, {{6, 9}}},
    {2671, {{81, 81}}},
    {2672, {{82, 84}}},
    {2673, {{85, 85}}},
    {2674, {{114, 120}, {123, 126}}},
    {2675, {{2, 5}}},
    {2786, {{28, 29}}},
    {2787, {{199, 200}, {245, 245}}},
    {2788, {{193, 193}, {198, 198}}},
    {0, {{272, 278}}},
};

// The value is an index into StateGroupTable and must stay below kStateGroupCount. No state is put
// in group 19, yet that group keeps its row in the specs so that the later rows still sit at their
// own numbers.
const RangeRow<uint8_t> kGroups[] = {
    {0, {{0, 0},     {2, 5},     {60, 62},   {68, 74},   {86, 87},   {99, 99},   {107, 107}, {113, 113},
         {122, 122}, {126, 129}, {134, 136}, {141, 141}, {152, 152}, {154, 158}, {170, 172}, {207, 208},
         {211, 213}, {215, 215}, {245, 245}, {250, 250}, {258, 258}, {262, 262}}},
    {1, {{1, 1}, {89, 90}}},
    {2, {{6, 9}, {88, 88}}},
    {3, {{10, 52}}},
    {4, {{53, 59}}},
    {5, {{63, 67}}},
    {6, {{79, 81}}},
    {7, {{75, 78}, {96, 96}, {193, 198}, {209, 210}, {214, 214}, {243, 244}, {255, 257}, {263, 264},
         {269, 273}, {278, 278}}},
    {8, {{91, 95}}},
    {9, {{82, 84}}},
    {10, {{85, 85}}},
    {11, {{97, 98}, {100, 100}, {274, 277}}},
    {12, {{101, 106}}},
    {13, {{108, 112}}},
    {14, {{114, 121}, {123, 125}}},
    {15, {{130, 133}}},
    {16, {{137, 140}}},
    {17, {{145, 151}, {153, 153}}},
    {18, {{159, 169}, {173, 186}, {222, 227}, {266, 268}}},
    {20, {{187, 189}}},
    {21, {{219, 219}}},
    {22, {{199, 203}, {251, 252}, {259, 260}}},
    {23, {{216, 218}}},
    {24, {{204, 206}}},
    {25, {{190, 192}}},
    {26, {{253, 254}}},
    {27, {{220, 221}, {265, 265}}},
    {28, {{228, 242}}},
    {29, {{246, 246}, {261, 261}}},
    {30, {{247, 249}}},
    {31, {{142, 144}}},
};

// The array reference lets N be deduced, so rows can be added without updating a count. The
// caller's lambda decides which field is written, which lets one loop serve all four lists.
template <class T, size_t N, class Apply>
void ApplyRows(const RangeRow<T> (&rows)[N], Apply apply)
{
    // Nothing checks the ids against the table size: a range ending past 278 would write beyond
    // StateTable. The counter is wider than the int16_t ends, so the step past Last cannot
    // overflow.
    for (const RangeRow<T>& row : rows)
        for (const Range& range : row.Ranges)
            for (int32_t id = range.First; id <= range.Last; ++id)
                apply(StateTable[id], row.Value);
}

// The handlers of the job rows: the job code's own, one per state.
template <size_t... Ids>
void SetJobHandlers(std::index_sequence<Ids...>)
{
    // A list expansion, not a fold: 279 terms are more than some compilers
    // nest.
    static const StateHandler handlers[] = {&CState::spJobState<int32_t(Ids)>...};
    // Position id of the array holds spJobState<id>, so a state that no later list mentions still
    // has a handler for its own id.
    for (size_t id = 0; id < sizeof...(Ids); ++id)
        StateTable[id].Handler = handlers[id];
}

// The job rows whose handlers are named members of the state machine.
struct NamedHandler {
    int16_t State;
    StateHandler Handler;
};

// These entries replace the spJobState instance of the same state, so they take effect only when
// applied after SetJobHandlers. No state occurs twice here or recurs in the list inside
// SetHandlers, so the order of the entries is free.
const NamedHandler kNamedJobHandlers[] = {
    {86, &CState::WanderInArea}, {87, &CState::WanderNearby}, {207, &CState::PauseBrieflyWithInstance},
    {208, &CState::PauseBriefly}, {209, &CState::FallDown}, {210, &CState::Collapse}, {212, &CState::PauseAWhile},
    {213, &CState::PauseAWhileWithMoodSound}, {214, &CState::FallToFloor}, {215, &CState::StepOutOfRoom},
    {218, &CState::StayFrozen}, {219, &CState::GoToAlarm}, {243, &CState::SeekLandOffLava},
    {244, &CState::LeaveLava}, {245, &CState::GrowToFullSize}, {250, &CState::IdleAfterDrop},
    {257, &CState::GetUp}, {263, &CState::GetUpFromCollapse}, {272, &CState::FrontEndIdle},
    {137, &CState::PitEnter}, {138, &CState::PitCheckFloor}, {139, &CState::PitFight},
    {140, &CState::PitAfterFight}, {141, &CState::PitRecheck}, {142, &CState::PitChooseSpot},
    {143, &CState::PitWatch}, {144, &CState::PitCheer},
    {145, &CState::CasinoChooseGame}, {146, &CState::CasinoAtBar}, {147, &CState::CasinoDrinking},
    {148, &CState::CasinoAtTable}, {149, &CState::CasinoPlaying}, {150, &CState::CasinoWander},
    {151, &CState::CasinoWanderPlay}, {152, &CState::CasinoWinnerCelebrate}, {153, &CState::CasinoDance},
    {154, &CState::CasinoLeave}, {155, &CState::CasinoWinnerGoToTreasury}, {156, &CState::CasinoWinnerAtTreasury},
    {157, &CState::CasinoWinnerCollect}, {158, &CState::ClockPartyDance},
    {160, &CState::RaidLibraryGo}, {161, &CState::RaidLibraryFindItem}, {162, &CState::RaidLibraryTake},
    {163, &CState::RaidTreasuryGo}, {164, &CState::RaidTreasuryFindPile}, {165, &CState::RaidTreasuryTake},
    {166, &CState::RaidWorkshopGo}, {167, &CState::RaidWorkshopFindCrate}, {168, &CState::RaidWorkshopTake},
    {169, &CState::EscapeWithLoot}, {170, &CState::StealGoldFindPile}, {171, &CState::StealGoldTake},
    {172, &CState::StealGoldHome},
    {179, &CState::RaidGoToRoom}, {180, &CState::RaidStrikeRoom}, {181, &CState::RaidNextRoomTile},
    {182, &CState::RaidFindWallAgain}, {183, &CState::RaidFindWall}, {184, &CState::RaidAtWall},
    {185, &CState::RaidStrikeWall}, {204, &CState::GoToTrap}, {267, &CState::StrikeRoomHere},
    {190, &CState::CallToArmsGo}, {191, &CState::CallToArmsArrive}, {192, &CState::CallToArmsGather},
    {247, &CState::HeldByPossessedCreature}, {249, &CState::ThrownSliding},
    {274, &CState::GoToCrypt}, {275, &CState::LieInCrypt}, {276, &CState::WaitAtCrypt},
};

struct Handlers {
    std::initializer_list<int16_t> States;
    StateHandler Handler;
};

// Fills the handler column in layers, from general to special, each overwriting the one before:
// the job instance of each id, the named members, the list below, and last the null of state 0.
// State 86 first holds spJobState<86> and ends with WanderInArea. Swapping layers would put
// general handlers back over special ones.
void SetHandlers()
{
    SetJobHandlers(std::make_index_sequence<kCreatureStateCount>{});
    for (const NamedHandler& entry : kNamedJobHandlers)
        StateTable[entry.State].Handler = entry.Handler;
    // Row order matters here, because some states are listed twice and the later row wins. States
    // 67 and 120 take spJobSharedState and end with spJobState<77>; 59 and 109 take spSpurRoomMate
    // and end with the spJobState instance of their own id. Sorting the list could change which
    // handler runs.
    const Handlers own[] = {
        {{1}, &CState::spIdle},
        {{2}, &CState::spIdleTimed},
        {{3, 4}, &CState::spIdleTimedAfterInstance},
        {{5}, &CState::spIdleNeutral},
        {{89}, &CState::spPlayerIdle},
        {{90}, &CState::spHeroIdle},
        {{226}, &CState::spDoGoodJob},
        {{6}, &CState::spMoveTo},
        {{7}, &CState::spMoveToRoom},
        {{8}, &CState::spMoveWithinRangeOfThing},
        {{9}, &CState::spMoveToForNTurns},
        {{199}, &CState::spStartFighting},
        {{200}, &CState::spFighting},
        {{202}, &CState::spRetreatArrived},
        {{203}, &CState::spBackOff},
        {{246}, &CState::spFollowPossessed},
        {{259}, &CState::spApproachDeadBody},
        {{261}, &CState::spKeepUpWithPossessed},
        {{266}, &CState::spHeroRecover},
        {{55, 58, 132, 178, 201, 221, 253}, &CState::spGiveUp},
        {{50, 227, 241, 270}, &CState::spDoNothing},
        {{67, 120}, &CState::spJobSharedState},
        {{95, 211, 252, 260, 264, 268}, &CState::WaitForInstance},
        {{59, 109}, &CState::spSpurRoomMate},
        // The manufacture and prison groups' slapped states run the hand's
        // slapped state, which puts the creature back to its room's work
        // (a prisoner back to its idle in the cell) when the slap is over.
        {{67, 120}, &CState::spJobState<77>},
        // The disturbed trainee goes back to training after the disturbance.
        {{109}, &CState::spJobState<109>},
        // The disturbed researcher walks on after the room mate is spurred.
        {{59}, &CState::spJobState<59>},
    };
    for (const Handlers& entry : own)
        for (int16_t id : entry.States)
            StateTable[id].Handler = entry.Handler;
    // This has to come last, since the first layer gave state 0 the handler spJobState<0>. Calling
    // through a null member pointer is undefined, so whoever runs a state's handler must rule out
    // state 0 first.
    StateTable[0].Handler = nullptr;
}

// Holds what cannot be derived from a group's position; Bit and GroupId are computed from the
// index. Any of the three handlers may be null, and group 1 has none, so each needs a test before
// it is called.
struct GroupSpec {
    StateHandler Enter;
    StateHandler Process;
    StateHandler Exit;
    uint32_t Allowed;
    int32_t DisplayIndex;
};

} // namespace

// Running it again gives the same result, because the reset comes first and the rest depends only
// on constant lists. The lists write different fields, so their order among themselves is free.
// State 109, for example, ends as class 8, flags 0x01, text 2633, group 13.
void BuildStateTable()
{
    // The zeroes matter as well as the id: for a state missing from kFlags, this is the only write
    // to its flags.
    for (int32_t id = 0; id < kCreatureStateCount; ++id)
        StateTable[id] = StateDescriptor{nullptr, id, 0, 0, 0, 0};
    ApplyRows(kClasses, [](StateDescriptor& row, uint8_t v) { row.StateClass = v; });
    ApplyRows(kFlags, [](StateDescriptor& row, uint8_t v) { row.Flags = v; });
    ApplyRows(kTextIds, [](StateDescriptor& row, uint16_t v) { row.TextId = v; });
    ApplyRows(kGroups, [](StateDescriptor& row, uint8_t v) { row.GroupId = v; });
    SetHandlers();
}

void BuildStateGroupTable()
{
    using S = CState;
    // The position in this array is the group id; the numbers in the comments are not checked by
    // anything. A row inserted in the middle would renumber the groups after it while kGroups kept
    // the old numbers, and a row left off the end would compile and turn into nulls and zeroes.
    const GroupSpec specs[kStateGroupCount] = {
        /* 0 */ {nullptr, nullptr, &S::ExitUngrouped, 0, 2},
        /* 1 */ {nullptr, nullptr, nullptr, kGroupsAny, 5},
        /* 2 */ {nullptr, nullptr, nullptr, 0, 5},
        /* 3 */ {nullptr, nullptr, &S::ImpReleaseTask, kGroupsUngroupedIdle, 29},
        /* 4 */ {&S::EnterRoomGroup, &S::ProcessResearch, &S::ExitRoomGroup, kGroupsWorking, 20},
        /* 5 */ {&S::EnterManufacture, &S::ProcessManufacture, &S::ExitManufacture, kGroupsWorking, 20},
        /* 6 */ {&S::ReturnOne, &S::ProcessLair, nullptr, kGroupsWorkingRest, 6},
        /* 7 */ {nullptr, nullptr, nullptr, kGroupsAny, 6},
        /* 8 */ {nullptr, &S::ReturnOne, nullptr, kGroupsWorkingRest, 6},
        /* 9 */ {&S::ReturnOne, &S::ProcessSleep, &S::ExitSleep, kGroupsWorkingRest, 12},
        /* 10 */ {&S::ReturnOne, &S::ProcessSulk, nullptr, kGroupsWorking, 5},
        /* 11 */ {&S::EnterRoomGroup, nullptr, &S::ExitRoomGroup, kGroupsWorking, 22},
        /* 12 */ {&S::EnterPray, &S::ProcessPray, &S::ExitRoomGroup, kGroupsWorking, 18},
        /* 13 */ {&S::EnterTraining, &S::ProcessTraining, &S::ExitRoomGroup, kGroupsWorking, 21},
        /* 14 */ {&S::EnterPrison, &S::ProcessPrison, &S::ExitRoomGroup, 0, 16},
        /* 15 */ {&S::EnterTorture, &S::ProcessTorture, &S::ExitTorture, 0, 17},
        /* 16 */ {&S::EnterPitFight, &S::ReturnOne, &S::ExitRoomGroup, 0, 21},
        /* 17 */ {&S::EnterCasino, &S::ProcessCasino, &S::ExitCasino, kGroupsWorking, 19},
        /* 18 */ {nullptr, nullptr, nullptr, kGroupsUngroupedIdle, 6},
        /* 19 */ {nullptr, nullptr, nullptr, kGroupsWorking, 5},
        /* 20 */ {nullptr, nullptr, nullptr, kGroupsWorkingRest, 6},
        /* 21 */ {nullptr, nullptr, nullptr, kGroupsWorkingRooms, 6},
        /* 22 */ {&S::EnterFight, &S::ProcessFightExperience, &S::ExitFight, kGroupsAny, 4},
        /* 23 */ {nullptr, &S::ReturnOne, nullptr, kGroupsAny, 5},
        /* 24 */ {nullptr, nullptr, &S::ExitTrapDisarm, kGroupsAny, 6},
        /* 25 */ {&S::CallToArmsEnterGroup, nullptr, &S::CallToArmsExitGroup, kGroupsWorkingAll, 6},
        /* 26 */ {nullptr, nullptr, &S::ExitReaperGroup, kGroupsAny, 5},
        /* 27 */ {nullptr, nullptr, nullptr, kGroupsAny, 5},
        /* 28 */ {nullptr, &S::ProcessReaper, nullptr, kGroupsAny, 5},
        /* 29 */ {nullptr, nullptr, nullptr, kGroupsAny, 5},
        /* 30 */ {nullptr, nullptr, nullptr, kGroupsAny, 5},
        /* 31 */ {&S::EnterPitWatch, &S::ProcessPitWatch, &S::ExitRoomGroup, kGroupsWorking, 21},
    };
    for (int32_t g = 0; g < kStateGroupCount; ++g) {
        StateGroupDescriptor& row = StateGroupTable[g];
        // One separate bit per group lets a set of groups fit in a uint32_t: group 4 gives 0x10
        // and group 31 gives 0x80000000. The literal is unsigned so that it can reach bit 31. A
        // 33rd group would need a shift by 32, which is undefined at this width.
        row.Bit = 1u << g;
        row.EnterHandler = specs[g].Enter;
        row.ProcessHandler = specs[g].Process;
        row.ExitHandler = specs[g].Exit;
        row.AllowedFromGroups = specs[g].Allowed;
        row.GroupId = g;
        row.DisplayIndex = specs[g].DisplayIndex;
    }
}

namespace {

// Both tables are ready before the first level starts.
struct TableBuilder {
    // Constructing g_tableBuilder is what triggers the builds. Objects in one source file are
    // initialised in order of definition, so it must stay below the tables and lists that the
    // builds use.
    TableBuilder()
    {
        BuildStateTable();
        BuildStateGroupTable();
        BuildStatePermissionTable();
    }
} g_tableBuilder;

} // namespace
