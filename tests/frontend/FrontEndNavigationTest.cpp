// The front end's menus driven through injected pointer input and its
// handlers: the hover test of menu buttons, the quit box, the new-campaign
// question, window 2's back button, the once-only message, every
// navigation target's state, and the campaign's opening table.
#include "FrontEndSupport.h"

#include <string>
#include <vector>

#include "library/Settings.h"

using namespace fetest;

namespace {

// Exercises the menus in two ways: by moving the pointer, drawing a frame and pressing, or by
// calling the handlers directly with packed parameters. Results are read from the state number,
// the visible windows and the exit flag. The frame between pointing and pressing matters, because
// buttons act on the highlight left by the last draw. The closing tests set level statuses by hand
// and check what the campaign opens, closes and moves on to. Parameters carry two 16-bit halves,
// with the low one masked so that a negative value cannot spill into the high one: 1 and 255 give
// 16711681.
constexpr int32_t NavHalves(int32_t low, int32_t high)
{
    return (low & 0xFFFF) | (high << 16);
}

class FrontEndNavigationTest : public FrontEndFixture {};

// The state goes from 1 to 12 to 0, one step a frame, and the menu window appears only with the
// last step. Other tests rely on this when they run two frames after an entry.
TEST_F(FrontEndNavigationTest, TheEntryShowsTheMainMenuOnTheSecondFrame)
{
    EnterWith(1);
    EXPECT_EQ(frontEnd().FrontEndState, 1);
    EXPECT_EQ(VisibleWindowId(), 0);
    Frame();
    EXPECT_EQ(frontEnd().FrontEndState, 12);
    Frame();
    EXPECT_EQ(frontEnd().FrontEndState, 0);
    EXPECT_EQ(VisibleWindowId(), 1);
}

// A press counts only if the last draw set the button's entry in HoverFlags; the pointer's
// position at the time of the press is not enough. The same press is therefore ignored before the
// frame and opens window 44 after it.
TEST_F(FrontEndNavigationTest, AMenuButtonNotDrawnHighlightedDoesNothing)
{
    UseSampleData();
    ShowMainMenu();
    // The pointer reaches the quit button's label after the last draw: no
    // draw has highlighted it yet.
    PointAtLabel(1, 5);
    PressAndRelease();
    EXPECT_TRUE(Visible(1));
    EXPECT_FALSE(Visible(44));
    // Drawn under the pointer, it works.
    Frame();
    EXPECT_EQ(frontEnd().HoverFlags[GetWindowHoverSlot(1)][2], 1);
    PressAndRelease();
    EXPECT_FALSE(Visible(1));
    EXPECT_TRUE(Visible(44));
}

// The box's gadgets carry their commands in Param2: 667 has 111 and confirms, 668 has 112 and
// cancels. Cancelling must bring the menu back in state 0 with no exit pending, so that the box
// can be opened a second time.
TEST_F(FrontEndNavigationTest, QuitsBoxCancelsToTheMainMenuWithoutAMoveAndConfirmExits)
{
    UseSampleData();
    ShowMainMenu();
    PointAtLabel(1, 5);
    Frame();
    PressAndRelease();
    ASSERT_TRUE(Visible(44));
    EXPECT_EQ(frontEnd().MessageTitle, 28);
    EXPECT_EQ(frontEnd().MessageText, 15);
    ASSERT_NE(Gadget(44, 668), nullptr);
    EXPECT_EQ(Gadget(44, 667)->Param2, 111);
    EXPECT_EQ(Gadget(44, 668)->Param2, 112);
    PointAt(44, 668);
    Frame();
    PressAndRelease();
    EXPECT_FALSE(Visible(44));
    EXPECT_TRUE(Visible(1));
    EXPECT_EQ(frontEnd().FrontEndState, 0);
    EXPECT_FALSE(frontEnd().GetExitFlag());

    // The pointer was left on the cancel gadget, so it has to return to the quit label and be
    // drawn there before the next press.
    PointAtLabel(1, 5);
    Frame();
    PressAndRelease();
    PointAt(44, 667);
    Frame();
    PressAndRelease();
    EXPECT_TRUE(frontEnd().GetExitFlag());
    // A null next component sets quitting apart from starting a game, which also raises the exit
    // flag.
    EXPECT_EQ(frontEnd().GetNextComponent(), nullptr);
}

// The question is skipped only for status 2 with no attempts. One attempt, or a completed level 1,
// means there is progress to lose, and box 44 asks first.
TEST_F(FrontEndNavigationTest, NewCampaignStartsAtOnceOnlyWhenLevelOneIsAvailableAndUnattempted)
{
    struct Case {
        int32_t status, attempts;
        bool asks;
    };
    for (const Case& c : {Case{2, 0, false}, Case{2, 1, true}, Case{1, 0, true}}) {
        ShowMainMenu();
        CPlayerSettings& player = GetSettings().Player;
        player.LevelStatus[0] = c.status;
        // Attempts have no direct setter here: they are cleared and then counted up, so that the
        // row's number is exact whatever the previous row left.
        player.ClearLevelAttempts(1);
        for (int32_t i = 0; i < c.attempts; ++i)
            player.IncrementLevelAttempts(1);
        // Window 2 must be the open one, since the navigation below names it as the window being
        // left.
        ShowFrontEndWindow(frontEnd(), 0, 1);
        ShowFrontEndWindow(frontEnd(), 1, 2);
        FrontEndNavigate(NavHalves(2, 0), NavHalves(1, 255), &frontEnd());
        EXPECT_EQ(Visible(44), c.asks) << c.status << " " << c.attempts;
        if (c.asks) {
            EXPECT_EQ(frontEnd().MessageTitle, 140);
            EXPECT_EQ(frontEnd().MessageText, 2847);
            EXPECT_EQ(Gadget(44, 667)->Param2, 109);
            EXPECT_EQ(Gadget(44, 668)->Param2, 110);
        } else {
            EXPECT_EQ(frontEnd().FrontEndState, 2);
        }
        frontEnd().Leave();
    }
}

TEST_F(FrontEndNavigationTest, WindowTwosBackButtonWorksByItsGadgetFields)
{
    ShowMainMenu();
    ShowFrontEndWindow(frontEnd(), 0, 1);
    ShowFrontEndWindow(frontEnd(), 1, 2);
    Frame();
    PointAt(2, 9);
    Frame();
    PressAndRelease();
    EXPECT_FALSE(Visible(2));
    EXPECT_TRUE(Visible(1));
    EXPECT_EQ(frontEnd().FrontEndState, 0);
    // Its command id runs no command.
    const int32_t state = frontEnd().FrontEndState;
    FrontEndCommand(0, 262144, &frontEnd());
    EXPECT_EQ(frontEnd().FrontEndState, state);
    EXPECT_FALSE(frontEnd().GetExitFlag());
}

// The block belongs to the message number and outlasts both closing the box and leaving the front
// end.
TEST_F(FrontEndNavigationTest, MessageTwentyOneFifteenIsShownOncePerRun)
{
    ShowMainMenu();
    ShowMessageBox(frontEnd(), 0, 2115, 0, 105, 0, 1, nullptr, 0, 0);
    EXPECT_TRUE(Visible(44));
    FrontEndCommand(0, 112, &frontEnd());
    EXPECT_FALSE(Visible(44));
    ShowMessageBox(frontEnd(), 0, 2115, 0, 105, 0, 1, nullptr, 0, 0);
    EXPECT_FALSE(Visible(44));
    // Another entry in the same run does not show it again either.
    frontEnd().Leave();
    EnterWith(1);
    Frame(2);
    ShowMessageBox(frontEnd(), 0, 2115, 0, 105, 0, 1, nullptr, 0, 0);
    EXPECT_FALSE(Visible(44));
    // A different number still opens the box, which shows that the refusals above concern 2115
    // alone and not the box as such.
    ShowMessageBox(frontEnd(), 0, 2116, 0, 105, 0, 1, nullptr, 0, 0);
    EXPECT_TRUE(Visible(44));
}

// Navigation closes the main menu and sets the state at once, while the target's window follows in
// later frames. Target 10, for instance, sets state 26 and window 9 appears only after state 7.
// Rows with window 0 check the state alone.
TEST_F(FrontEndNavigationTest, EachTargetReachesItsStateAndWindowInTheFlatFrontEnd)
{
    struct Case {
        int32_t target, state, window;   // window 0: none shown by the state machine
    };
    const Case cases[] = {
        {2, 5, 3},  {5, 8, 4},   {6, 25, 6},  {7, 6, 8},   {10, 26, 9}, {11, 16, 38},
        {12, 17, 40}, {13, 2, 0}, {15, 28, 1}, {16, 28, 1}, {3, 0, 0},  {4, 0, 0}, {9, 0, 0}, {14, 0, 0},
    };
    for (const Case& c : cases) {
        ShowMainMenu();
        FrontEndNavigate(NavHalves(1, 0), NavHalves(c.target, 255), &frontEnd());
        EXPECT_EQ(frontEnd().FrontEndState, c.state) << "target " << c.target;
        EXPECT_FALSE(Visible(1));
        if (c.window) {
            // Four frames at most: 26 goes to 7 first, 28 to a path and 12.
            for (int32_t i = 0; i < 4 && !Visible(c.window); ++i)
                Frame();
            EXPECT_TRUE(Visible(c.window)) << "target " << c.target;
        }
        frontEnd().Leave();
    }
}

// The same call is made twice: it returns 0 and changes nothing while the button's hover flag is
// clear, then returns 1 and swaps window 4 for 16.
TEST_F(FrontEndNavigationTest, OptionMenuButtonsSwapWindowsOnlyWhenHighlighted)
{
    ShowMainMenu();
    ShowFrontEndWindow(frontEnd(), 0, 1);
    ShowFrontEndWindow(frontEnd(), 1, 4);
    EXPECT_EQ(FrontEndSwapWindowsCall(NavHalves(4, 16), NavHalves(1, 26), &frontEnd()), 0);
    EXPECT_TRUE(Visible(4));
    // Set by hand in place of a draw with the pointer on the button.
    frontEnd().HoverFlags[GetWindowHoverSlot(4)][1] = 1;
    EXPECT_EQ(FrontEndSwapWindowsCall(NavHalves(4, 16), NavHalves(1, 26), &frontEnd()), 1);
    EXPECT_FALSE(Visible(4));
    EXPECT_TRUE(Visible(16));
    EXPECT_EQ(frontEnd().FrontEndScreen, 3);
}

// An entry number that names no usable window is replaced by 1 in the stored entry itself, zero
// and negative numbers included. The menu then takes its usual two frames, whereas window 6 is
// visible straight after entering.
TEST_F(FrontEndNavigationTest, AnUnknownEntryWindowOpensTheMainMenu)
{
    for (int32_t entry : {0, 41, 12345, -7}) {
        EnterWith(entry);
        EXPECT_EQ(FrontEndEntryWindow(), 1);
        EXPECT_EQ(frontEnd().FrontEndState, 1);
        Frame(2);
        EXPECT_EQ(VisibleWindowId(), 1) << entry;
        frontEnd().Leave();
    }
    // A known window opens at once.
    EnterWith(6);
    EXPECT_TRUE(Visible(6));
}

// ---- Campaign progress ------------------------------------------------------

struct OpeningCase {
    // The level just completed; the levels in available should then get status 2 and those in
    // closed status 3, unless they are already completed.
    int32_t level;
    std::vector<int32_t> available;
    std::vector<int32_t> closed;
};

// Most levels open just the next one. After 5, 11 and 17 the path forks, and completing one branch
// closes its siblings and opens the level where the paths meet: 6 closes 7 and opens 8, 12 closes
// 13 and 14 and opens 15. Level 24 opens nothing, so 25 stays locked.
std::vector<OpeningCase> OpeningTable()
{
    std::vector<OpeningCase> table;
    for (int32_t level = 1; level <= 24; ++level) {
        switch (level) {
        case 5: table.push_back({5, {6, 7}, {}}); break;
        case 6: table.push_back({6, {8}, {7}}); break;
        case 7: table.push_back({7, {8}, {6}}); break;
        case 11: table.push_back({11, {12, 13, 14}, {}}); break;
        case 12: table.push_back({12, {15}, {13, 14}}); break;
        case 13: table.push_back({13, {15}, {12, 14}}); break;
        case 14: table.push_back({14, {15}, {12, 13}}); break;
        case 17: table.push_back({17, {18, 19}, {}}); break;
        case 18: table.push_back({18, {20}, {19}}); break;
        case 19: table.push_back({19, {20}, {18}}); break;
        case 24: table.push_back({24, {}, {}}); break;
        default: table.push_back({level, {level + 1}, {}}); break;
        }
    }
    return table;
}

// Entering at window 26 after a campaign game applies the opening table to the level in
// LevelNumber. Since all levels up to that one are completed, a sibling with a lower number keeps
// its 1: after 7, level 6 stays completed although the table closes it, and 8 becomes 2.
TEST_F(FrontEndNavigationTest, AGamesEndOpensTheCampaignsNextLevels)
{
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    ASSERT_EQ(frontEnd().Init(), 1);
    for (const OpeningCase& c : OpeningTable()) {
        // Every level up to L completed, the rest locked.
        for (int32_t level = 1; level <= CPlayerSettings::kCampaignLevels; ++level)
            player.LevelStatus[level - 1] = level <= c.level ? 1 : 0;
        player.LevelNumber = uint8_t(c.level);
        player.SecretLevelNumber = 0;
        settings.Game.PreviousGameMode = 1;
        // A completed level keeps its status whatever the table says.
        const int32_t keep = c.level == 12 ? 15 : 0;
        if (keep == 15)
            player.LevelStatus[keep - 1] = 1;
        FrontEndEntryWindow() = 26;
        frontEnd().IntroShown = 1;
        ASSERT_EQ(frontEnd().Enter(), 1);
        EXPECT_EQ(frontEnd().FrontEndState, 3);
        EXPECT_TRUE(Visible(26));
        for (int32_t level = 1; level <= 25; ++level) {
            // Completed levels keep their status.
            int32_t expected = level <= c.level ? 1 : 0;
            // Status 1 wins over both lists, so neither loop may replace it.
            for (int32_t a : c.available)
                expected = a == level && expected != 1 ? 2 : expected;
            for (int32_t closed : c.closed)
                expected = closed == level && expected != 1 ? 3 : expected;
            if (level == keep && keep == 15)
                expected = 1;
            EXPECT_EQ(player.GetLevelStatus(level), expected) << "after " << c.level << ", level " << level;
        }
        frontEnd().Leave();
    }
}

// Command 85 moves LevelNumber on only if the level is completed, no secret level was played and
// the next level is locked or available. Level 7 with level 8 at status 2 gives 8, while level 3
// with level 4 at 1 or 3 stays at 3.
TEST_F(FrontEndNavigationTest, TheResultsOkAdvancesTheCampaignLevelNumber)
{
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    ShowMainMenu();
    struct Case {
        int32_t level, status, secret, nextStatus, number;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 2},   {5, 1, 0, 0, 6},  {6, 1, 0, 0, 8},   {7, 1, 0, 2, 8},   {12, 1, 0, 0, 15},
        {13, 1, 0, 0, 15}, {14, 1, 0, 0, 15}, {18, 1, 0, 0, 20}, {19, 1, 0, 0, 20}, {23, 1, 0, 0, 24},
        {24, 1, 0, 0, 25},
        // Not completed, a secret level, or a next level already completed
        // or closed: the number stays.
        {3, 2, 0, 0, 3},   {3, 1, 2, 0, 3},  {3, 1, 0, 1, 3},   {3, 1, 0, 3, 3},
    };
    for (const Case& c : cases) {
        for (int32_t& status : player.LevelStatus)
            status = 0;
        player.LevelNumber = uint8_t(c.level);
        player.LevelStatus[c.level - 1] = c.status;
        // The next level follows the forks, so for level 12 this writes the status of 15 and not
        // of 13.
        player.LevelStatus[NextCampaignLevelNumber(c.level) - 1] = c.nextStatus;
        player.SecretLevelNumber = c.secret;
        settings.Game.PreviousGameMode = 1;
        FrontEndCommand(0, 85, &frontEnd());
        EXPECT_EQ(player.LevelNumber, c.number) << "level " << c.level;
        // Secret levels are numbered after the 25 campaign levels: secret 2 gives result level 27.
        EXPECT_EQ(frontEnd().ResultLevel, c.secret ? c.secret + 25 : c.level);
        EXPECT_EQ(frontEnd().FrontEndState, 18);
    }
}

} // namespace
