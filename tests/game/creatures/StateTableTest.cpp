// The state and group tables against the range lists as the rules give
// them, typed here apart from the table's own source.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"

namespace {

// "1, 89-90" -> {1, 89, 90}.
std::vector<int32_t> Ids(const std::string& list)
{
    // Both ends of a range are included, and a single number counts as a range of one. An empty
    // list gives an empty vector.
    std::vector<int32_t> ids;
    std::stringstream in(list);
    std::string item;
    // Splitting at the comma leaves a leading blank on each later item, which std::stoi skips. For
    // "1, 89-90" the items are "1" and " 89-90"; the second has its dash at index 3 and gives 89
    // and 90.
    while (std::getline(in, item, ',')) {
        const size_t dash = item.find('-');
        // Without a dash, find returns npos and substr(0, npos) is the whole item, so both forms
        // go through this line. The first dash is taken as the range sign, so a negative id cannot
        // be written in a list.
        const int32_t first = std::stoi(item.substr(0, dash));
        const int32_t last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int32_t id = first; id <= last; ++id)
            ids.push_back(id);
    }
    return ids;
}

// Expected StateClass to the states that carry it. The lists together must name each state exactly
// once, so a state that changes class has to leave its old list. A std::map drops a second entry
// with the same key without a word, so extend the existing entry instead of adding another.
const std::map<int32_t, std::string> kClasses = {
    {0, "1, 89-90"},
    {1, "72-74, 106, 114-125, 130-134, 137-140, 155-158, 193-198, 214, 228-244, 247-249, 278"},
    {2, "2-5, 60-62, 68-70, 99, 107, 113, 126, 136, 141, 154, 211-213, 215, 245, 258, 262"},
    {3, "71, 75-78, 96, 207-210, 216-219, 246, 255-257, 263-264, 269-273"},
    {4, "199-203, 251-252, 259-260"},
    {6, "85"},
    {7, "79-84, 91-95, 187-189"},
    {8, "10-59, 63-67, 97-98, 100-105, 108-112, 127-129, 142-153, 159-186, 222-227, 250, 261, 266-268, 274-277"},
    {9, "6-9, 88"},
    {10, "190-192"},
    {11, "253-254"},
    {12, "204-206"},
    {13, "220-221, 265"},
    {50, "86-87"},
    {100, "0, 135"},
};

// The keys are whole Flags values compared for equality, not single bits: a state with 0x03 stands
// under 0x03 and not under 0x01 as well. A state in none of these lists is expected to have Flags
// 0.
const std::map<int32_t, std::string> kFlags = {
    {0x01, "2, 5-12, 27-49, 55, 57-62, 66-71, 85-92, 96-113, 134, 137-144, 160-192, 194-196, 204-206, 212-215, "
           "219-227, 231-232, 234, 238-241, 243-246, 258, 261-262, 266"},
    {0x02, "120-121, 130-133, 136, 257, 260"},
    {0x03, "72-74, 114-119, 122-126, 199-203, 251-254, 259, 265"},
    {0x04, "75, 83"},
    {0x05, "76, 79-82, 84, 235-237, 242"},
    {0x19, "145-152, 154"},
    {0x1C, "159"},
    {0x1D, "155-157"},
    {0x40, "209"},
    {0x42, "210, 255-256, 263-264"},
    {0x44, "269, 272-273"},
    {0x46, "193, 278"},
    {0x5C, "153"},
    {0x5D, "158"},
};

// Expected GroupId to its states, again with each state named once. Group 19 has no entry because
// no state belongs to it, although StateGroupTable still has a row for it.
const std::map<int32_t, std::string> kGroups = {
    {0, "0, 2-5, 60-62, 68-74, 86-87, 99, 107, 113, 122, 126-129, 134-136, 141, 152, 154-158, 170-172, 207-208, "
        "211-213, 215, 245, 250, 258, 262"},
    {1, "1, 89-90"},
    {2, "6-9, 88"},
    {3, "10-52"},
    {4, "53-59"},
    {5, "63-67"},
    {6, "79-81"},
    {7, "75-78, 96, 193-198, 209-210, 214, 243-244, 255-257, 263-264, 269-273, 278"},
    {8, "91-95"},
    {9, "82-84"},
    {10, "85"},
    {11, "97-98, 100, 274-277"},
    {12, "101-106"},
    {13, "108-112"},
    {14, "114-121, 123-125"},
    {15, "130-133"},
    {16, "137-140"},
    {17, "145-151, 153"},
    {18, "159-169, 173-186, 222-227, 266-268"},
    {20, "187-189"},
    {21, "219"},
    {22, "199-203, 251-252, 259-260"},
    {23, "216-218"},
    {24, "204-206"},
    {25, "190-192"},
    {26, "253-254"},
    {27, "220-221, 265"},
    {28, "228-242"},
    {29, "246, 261"},
    {30, "247-249"},
    {31, "142-144"},
};

// A few text ids by state, from the rule's list.
const std::map<int32_t, int32_t> kTextIds = {
    {0, 2599}, {1, 2599}, {2, 2675}, {6, 2670}, {10, 2599}, {13, 2600}, {28, 2786}, {29, 2786}, {38, 2600},
    {50, 2599}, {53, 2625}, {62, 2625}, {63, 2624}, {70, 2624}, {121, 2636}, {122, 2636}, {123, 2674},
    {129, 2635}, {136, 2634}, {199, 2787}, {207, 2597}, {216, 2598}, {218, 2656}, {224, 2629}, {245, 2787},
    {250, 2661}, {265, 2658}, {268, 2602}, {271, 2599}, {272, 0}, {278, 0},
};

// Checks only the states that the lists name; a state left out of them goes unnoticed here, so
// callers test coverage themselves. Each id indexes StateTable directly and must therefore be a
// valid row.
template <class Get>
void ExpectEachStateOnce(const std::map<int32_t, std::string>& lists, Get get, const char* what)
{
    // One set serves all the lists, so an id repeated under another value is caught as well as one
    // repeated within its own list.
    std::set<int32_t> seen;
    for (const auto& [value, list] : lists) {
        for (int32_t id : Ids(list)) {
            EXPECT_TRUE(seen.insert(id).second) << what << ": state " << id << " listed twice";
            EXPECT_EQ(get(StateTable[id]), value) << what << " of state " << id;
        }
    }
}

} // namespace

// The two lists must split the states completely: the helper proves the values and that nothing
// repeats, and the set sizes below prove that nothing is missing.
TEST(StateTable, ClassesAndGroupsNameEveryStateOnce)
{
    ExpectEachStateOnce(kClasses, [](const StateDescriptor& r) { return int32_t(r.StateClass); }, "class");
    ExpectEachStateOnce(kGroups, [](const StateDescriptor& r) { return int32_t(r.GroupId); }, "group");
    std::set<int32_t> grouped;
    for (const auto& [group, list] : kGroups)
        for (int32_t id : Ids(list))
            grouped.insert(id);
    // A state forgotten in kGroups passes the helper, but leaves this set one short of
    // kCreatureStateCount.
    EXPECT_EQ(grouped.size(), size_t(kCreatureStateCount)) << "every state in exactly one group";
    std::set<int32_t> classed;
    for (const auto& [c, list] : kClasses)
        for (int32_t id : Ids(list))
            classed.insert(id);
    EXPECT_EQ(classed.size(), size_t(kCreatureStateCount));
}

TEST(StateTable, FlagsTextIdsAndRowIds)
{
    // Collected first so that the loop can tell the states that must have zero flags from those
    // whose value is compared afterwards through kFlags.
    std::set<int32_t> flagged;
    for (const auto& [flags, list] : kFlags)
        for (int32_t id : Ids(list))
            flagged.insert(id);
    for (int32_t id = 0; id < kCreatureStateCount; ++id) {
        // The row's own id must equal its index, since the tests here look rows up by position.
        EXPECT_EQ(StateTable[id].StateId, id);
        if (!flagged.count(id)) {
            EXPECT_EQ(StateTable[id].Flags, 0) << "state " << id << " has no flags";
        }
        // 0xA0 is 0x80 | 0x20, that is bits 7 and 5. The test runs on each row, flagged or not.
        EXPECT_EQ(StateTable[id].Flags & 0xA0, 0) << "bits 5 and 7 are never set";
    }
    ExpectEachStateOnce(kFlags, [](const StateDescriptor& r) { return int32_t(r.Flags); }, "flags");
    for (const auto& [id, text] : kTextIds)
        EXPECT_EQ(StateTable[id].TextId, text) << "text of state " << id;
    // These are the states of group 2. kFlags gives them exactly 0x01, so the steer flag has to
    // include bit 0.
    for (int32_t id : {6, 7, 8, 9, 88})
        EXPECT_TRUE(StateTable[id].Flags & kStateFlagSteer) << "a walking creature is steered: " << id;
}

TEST(StateTable, HandlersAreSetAndSharedWhereTheRulesShareThem)
{
    // State 0 is the one row without a handler, which is why the loop below starts at 1.
    EXPECT_EQ(StateTable[0].Handler, nullptr);
    for (int32_t id = 1; id < kCreatureStateCount; ++id)
        EXPECT_NE(StateTable[id].Handler, nullptr) << "state " << id;
    const std::vector<std::vector<int32_t>> shared = {
        {55, 58, 132, 178, 201, 221, 253}, {50, 227, 241, 270}, {77, 67, 120}, {95, 211, 252, 260, 264, 268},
        {3, 4}};
    // Each set is compared with its own first member. This proves sharing within a set, but not
    // that two sets differ.
    for (const auto& set : shared)
        for (int32_t id : set)
            EXPECT_EQ(StateTable[id].Handler, StateTable[set[0]].Handler) << "state " << id;
    // Keeps the first two sets apart; the loop above would also pass if both used one handler.
    EXPECT_NE(StateTable[55].Handler, StateTable[50].Handler);
    // The manufacture and prison groups' slapped states run the hand's; the disturbed
    // trainee's state goes on to training after the disturbance, and the
    // disturbed researcher walks on once the room mate is spurred.
    EXPECT_EQ(StateTable[67].Handler, &CState::spJobState<77>);
    EXPECT_EQ(StateTable[120].Handler, &CState::spJobState<77>);
    EXPECT_EQ(StateTable[59].Handler, &CState::spJobState<59>);
    EXPECT_EQ(StateTable[109].Handler, &CState::spJobState<109>);
    EXPECT_NE(StateTable[10].Handler, StateTable[11].Handler) << "each job row has its own handler";
    EXPECT_EQ(StateTable[1].Handler, &CState::spIdle);
    EXPECT_EQ(StateTable[89].Handler, &CState::spPlayerIdle);
    EXPECT_EQ(StateTable[226].Handler, &CState::spDoGoodJob);
}

TEST(StateGroupTable, MasksDisplayIndexesAndHandlers)
{
    // The mask shared by nine of the rows below. Bit n stands for group n, so it names groups 0,
    // 1, 3, 4, 5, 11, 12, 13, 17 and 31.
    const uint32_t w = 0x8002383B;
    EXPECT_EQ(w, (1u << 0) | (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 11) | (1u << 12) | (1u << 13) |
                     (1u << 17) | (1u << 31));
    // Other masks read the same way: 0x3 is groups 0 and 1, and 0x800A3C3B is w with groups 10 and
    // 19 added. 0xFFFFFFFF has the bit of every group.
    const struct {
        int32_t group;
        uint32_t mask;
        int32_t display;
    } rows[] = {
        {0, 0, 2},           {1, 0xFFFFFFFF, 5},  {2, 0, 5},          {3, 0x3, 29},        {4, w, 20},
        {5, w, 20},          {6, 0x800A3C3B, 6},  {7, 0xFFFFFFFF, 6}, {8, 0x800A3C3B, 6},  {9, 0x800A3C3B, 12},
        {10, w, 5},          {11, w, 22},         {12, w, 18},        {13, w, 21},         {14, 0, 16},
        {15, 0, 17},         {16, 0, 21},         {17, w, 19},        {18, 0x3, 6},        {19, w, 5},
        {20, 0x800A3C3B, 6}, {21, 0x80123B7B, 6}, {22, 0xFFFFFFFF, 4}, {23, 0xFFFFFFFF, 5}, {24, 0xFFFFFFFF, 6},
        {25, 0x801A3F7B, 6}, {26, 0xFFFFFFFF, 5}, {27, 0xFFFFFFFF, 5}, {28, 0xFFFFFFFF, 5}, {29, 0xFFFFFFFF, 5},
        {30, 0xFFFFFFFF, 5}, {31, w, 21},
    };
    for (const auto& r : rows) {
        const StateGroupDescriptor& g = StateGroupTable[r.group];
        EXPECT_EQ(g.GroupId, r.group);
        // The literal must be unsigned: group 31 needs bit 31, which a signed 32-bit 1 cannot
        // reach as a positive value.
        EXPECT_EQ(g.Bit, 1u << r.group);
        EXPECT_EQ(g.AllowedFromGroups, r.mask) << "group " << r.group;
        EXPECT_EQ(g.DisplayIndex, r.display) << "group " << r.group;
    }
    // The group without states has no handlers either, yet its mask and display index are filled
    // in and checked above.
    const StateGroupDescriptor& nineteen = StateGroupTable[19];
    EXPECT_EQ(nineteen.EnterHandler, nullptr);
    EXPECT_EQ(nineteen.ProcessHandler, nullptr);
    EXPECT_EQ(nineteen.ExitHandler, nullptr);
    EXPECT_EQ(StateGroupTable[0].ExitHandler, &CState::ExitUngrouped);
    EXPECT_EQ(StateGroupTable[4].EnterHandler, &CState::EnterRoomGroup);
    EXPECT_EQ(StateGroupTable[22].ProcessHandler, &CState::ProcessFightExperience);
    EXPECT_NE(StateGroupTable[25].EnterHandler, nullptr);
    EXPECT_NE(StateGroupTable[26].ExitHandler, nullptr);
    // A null process handler is a regular value for these groups, so code that runs one has to
    // test the pointer first.
    for (int32_t g : {1, 2, 7, 18, 20, 21, 27, 29, 30})
        EXPECT_EQ(StateGroupTable[g].ProcessHandler, nullptr) << "group " << g;
}

TEST(JobStarters, ByJobId)
{
    EXPECT_EQ(CState::GetJobStarter(1), &CState::TryJobSleep);
    EXPECT_EQ(CState::GetJobStarter(7), &CState::TryJobTorture);
    EXPECT_EQ(CState::GetJobStarter(9), &CState::TryJobCasino);
    EXPECT_EQ(CState::GetJobStarter(10), &CState::TryJobLeave);
    EXPECT_EQ(CState::GetJobStarter(26), &CState::TryJobWatchPit);
    EXPECT_EQ(CState::GetJobStarter(27), &CState::StartVisitPrisonJob);
    EXPECT_EQ(CState::GetJobStarter(28), &CState::TryJobCrypt);
    // Ids without a starter give a null pointer instead of an error. They lie below the range (0,
    // -1), just after the last id checked above (29) and in the middle of it (20, 21), so a caller
    // cannot rely on a range check alone.
    for (int32_t id : {0, 20, 21, 29, -1})
        EXPECT_EQ(CState::GetJobStarter(id), nullptr) << id;
}
