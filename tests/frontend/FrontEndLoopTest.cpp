// The front end's component: the campaign reset of a first run, the next
// level Enter opens, the title time of the first entry only, the loop's
// minimised and skipped iterations, and the starting of games.
#include "FrontEndSupport.h"

#include <string>

#include "fixtures/TempDir.h"
#include "game/loop/GameComponent.h"
#include "library/LogFile.h"

using namespace fetest;

namespace {

// Drives the front end component through its life: settings are prepared, the component is
// initialised or entered, frames or commands are run, and the exit flag, next component and
// settings are checked. Settings, player progress and the component are shared by the cases inside
// a test, so the looping tests write their starting values anew and call Leave before the next
// entry. NextDrawTime serves as the evidence of drawing: it moves when a frame is drawn and stands
// still when one is skipped. The later tests run the game component as well, to follow the
// handover between the two in both directions.
class FrontEndLoopTest : public FrontEndFixture {};

// Init resets the campaign only while the new-campaign setting is 1, and clears that setting
// itself. The second Init therefore finds 0 and has to leave progress alone.
TEST_F(FrontEndLoopTest, AFirstRunLeavesLevelOneAvailableAndTheRestLocked)
{
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    // Every level starts as completed (1) and the level number as 9, so the 2, the 0s and the 1
    // expected below can only come from the reset.
    for (int32_t level = 1; level <= 25; ++level)
        player.SetLevelStatus(level, 1);
    player.SetLevelNumber(9);
    settings.Game.SetNewCampaign(1);
    ASSERT_EQ(frontEnd().Init(), 1);
    EXPECT_EQ(settings.Game.GetNewCampaign(), 0);
    EXPECT_EQ(player.GetLevelStatus(1), 2);
    for (int32_t level = 2; level <= 25; ++level)
        EXPECT_EQ(player.GetLevelStatus(level), 0) << level;
    EXPECT_EQ(player.LevelNumber, 1);
    EXPECT_EQ(FrontEndEntryWindow(), 1);
    // "NewCampaign" 0: progress stays.
    player.SetLevelStatus(2, 1);
    // Level 2 was locked by the first Init and then set to 1; a second reset would turn it back to
    // 0.
    ASSERT_EQ(frontEnd().Init(), 1);
    EXPECT_EQ(player.GetLevelStatus(2), 1);
}

// Entering turns the first level with status 0 into 2, passing those completed (1) or closed (3).
// With 1-5 completed, 6 becomes 2; with 6 closed as well, 7 does. If an available level comes
// first, as level 3 does in the second row, level 4 stays 0.
TEST_F(FrontEndLoopTest, EnterOpensTheFirstLockedLevelBeforeAnyAvailableOne)
{
    CPlayerSettings& player = GetSettings().Player;
    struct Case {
        const char* name;
        int32_t completedUpTo;   // levels 1..n status 1 (n 0: none)
        int32_t extraLevel, extraStatus;
        int32_t checkLevel, expected;
    };
    const Case cases[] = {
        {"1-5 done, 6 locked", 5, 0, 0, 6, 2},
        {"3 available, 4 locked", 2, 3, 2, 4, 0},
        {"1-24 done, 25 never", 24, 0, 0, 25, 0},
        {"closed levels are passed", 5, 6, 3, 7, 2},
    };
    for (const Case& c : cases) {
        for (int32_t level = 1; level <= CPlayerSettings::kCampaignLevels; ++level)
            player.LevelStatus[level - 1] = level <= c.completedUpTo ? 1 : 0;
        // An extraLevel of 0 means no override; without this test it would index element -1, since
        // levels count from 1 and the array from 0.
        if (c.extraLevel)
            player.LevelStatus[c.extraLevel - 1] = c.extraStatus;
        EnterWith(1);
        EXPECT_EQ(player.GetLevelStatus(c.checkLevel), c.expected) << c.name;
        frontEnd().Leave();
    }
}

// Time is read from the fixture's clock in microseconds and compared exactly in milliseconds. The
// first entry takes the title time plus the black pause, the second the pause alone.
TEST_F(FrontEndLoopTest, TheTitleAndIntrosComeOnTheFirstEntryOnly)
{
    const uint64_t start = clock->NowMicroseconds();
    EnterWith(1, true);
    EXPECT_EQ(frontEnd().IntroShown, 1);
    EXPECT_EQ((clock->NowMicroseconds() - start) / 1000, kTitleScreenMs + kEnterBlackPauseMs);
    frontEnd().Leave();
    const uint64_t again = clock->NowMicroseconds();
    // Enter is called directly, so the test asks for no title this time and the component's own
    // state decides.
    ASSERT_EQ(frontEnd().Enter(), 1);
    EXPECT_EQ((clock->NowMicroseconds() - again) / 1000, kEnterBlackPauseMs);
}

bool AlwaysMinimised()
{
    return true;
}

// A minimised iteration must still empty the input queue and notice a close request, while
// NextDrawTime stays where it was.
TEST_F(FrontEndLoopTest, MinimisedTheLoopPollsInputDrawsNothingAndStillCloses)
{
    ShowMainMenu();
    frontEnd().IsMinimised = AlwaysMinimised;
    const uint32_t nextDraw = frontEnd().NextDrawTime;
    platform::InjectMouseButton(0, true);
    // Waits until the press is really queued; otherwise the count of 0 after the frame could
    // merely mean that nothing had arrived yet.
    ASSERT_TRUE(WaitUntil([](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); }, 1, 0));
    Frame();
    EXPECT_EQ(GetPendingInputCount(), 0u);
    EXPECT_EQ(frontEnd().NextDrawTime, nextDraw);
    EXPECT_FALSE(frontEnd().GetExitFlag());
    SetCloseRequested(1);
    Frame();
    EXPECT_TRUE(frontEnd().GetExitFlag());
    EXPECT_EQ(frontEnd().Run(), nullptr);
    platform::InjectMouseButton(0, false);
}

// The owner pointer is cast back unchecked, so this callback may only be set on windows whose
// owner is the front end component.
int32_t SkipFromTheWindow(CWindow*, int32_t, void* owner)
{
    static_cast<CFrontEndComponent*>(owner)->FrameSkip = 1;
    return 0;
}

void SkipFromTheGadget(CButton*, void* owner)
{
    static_cast<CFrontEndComponent*>(owner)->FrameSkip = 1;
}

// Both callbacks run in the same frame and assign 1 to FrameSkip instead of adding to it, so two
// requests cost one draw, not two.
TEST_F(FrontEndLoopTest, TwoFrameSkipSettersSuppressOneDraw)
{
    ShowMainMenu();
    CWindow* menu = frontEnd().Gui.FindWindow(1);
    ASSERT_NE(menu, nullptr);
    menu->OnCount = SkipFromTheWindow;
    menu->FirstGadget->OnFrame = SkipFromTheGadget;
    const uint32_t nextDraw = frontEnd().NextDrawTime;
    Frame();
    EXPECT_EQ(frontEnd().NextDrawTime, nextDraw);
    // Both callbacks have to go before the next frame, or they would ask for another skip and
    // NextDrawTime would not move.
    menu->OnCount = nullptr;
    menu->FirstGadget->OnFrame = nullptr;
    Frame();
    EXPECT_NE(frontEnd().NextDrawTime, nextDraw);
    // At most one draw per 16 ms.
    const uint32_t drawn = frontEnd().NextDrawTime;
    clock->AdvanceMilliseconds(5);
    frontEnd().RunIteration();
    EXPECT_EQ(frontEnd().NextDrawTime, drawn);
}

// PrepareGame stores the mode and level, and command 12 starts the game. Each mode leaves its own
// return window: 1 gives 26, 2 gives 45, 3 gives 27 and 4 gives 42. FrontEndRequested becomes 1
// only when the game starts over the front end.
TEST_F(FrontEndLoopTest, StartingAGameWritesTheSettingsAndSwitchesToTheGame)
{
    CGameSettings& game = GetSettings().Game;
    struct Case {
        int32_t mode, entry;
        bool overTheGame;
    };
    for (const Case& c : {Case{1, 26, true}, Case{2, 45, false}, Case{3, 27, true}, Case{4, 42, false}}) {
        ShowMainMenu();
        frontEnd().StartGameOverFrontEnd = c.overTheGame ? 1 : 0;
        game.FrontEndRequested = 0;
        game.LocalPlayerNumber = 0;
        ASSERT_EQ(PrepareGame(c.mode, u"Level7"), 1);
        FrontEndCommand(0, 12, &frontEnd());
        EXPECT_EQ(game.GameMode, c.mode);
        EXPECT_EQ(std::u16string(game.LevelName), u"Level7");
        EXPECT_EQ(game.LocalPlayerNumber, 3);
        EXPECT_EQ(GetSettings().Player.ReturnMenu, c.entry);
        EXPECT_EQ(game.FrontEndRequested, c.overTheGame ? 1 : 0);
        // The shift and mask pick bits 10 and 11 of FrontEndFlags (0xC00); both are set for a
        // start without the game beneath and clear otherwise.
        EXPECT_EQ((frontEnd().FrontEndFlags >> 8) & 12, c.overTheGame ? 0 : 12);
        EXPECT_TRUE(frontEnd().GetExitFlag());
        EXPECT_EQ(frontEnd().GetNextComponent(), GetRegisteredComponent(kGameComponent));
        frontEnd().Leave();
        frontEnd().ClearExit();
    }
}

// Command 7 takes the selected file name, drops a .sav ending in either case and starts the game
// only if a plain name remains: "Dungeon2.SAV" gives "Dungeon2". Names with a slash or colon, or
// with nothing before the ending, leave the previous name in place. The list is emptied either
// way.
TEST_F(FrontEndLoopTest, ASavedGameStartsWithoutItsEndingAndOnlyByAPlainName)
{
    CGameSettings& game = GetSettings().Game;
    struct Case {
        const char16_t* file;
        const char16_t* name;   // null: nothing starts
    };
    const Case cases[] = {
        {u"Dungeon1.sav", u"Dungeon1"}, {u"Dungeon2.SAV", u"Dungeon2"}, {u"Plain", u"Plain"},
        {u"../up.sav", nullptr},        {u"a/b.sav", nullptr},          {u"c:x.sav", nullptr},
        {u".sav", nullptr},
    };
    for (const Case& c : cases) {
        ShowMainMenu();
        game.LoadSavedGame = 0;
        game.SetSavedGameName(u"Before");
        // Zeroed again after SetSavedGameName, so that the 1 checked later comes from the command
        // whatever that call does to the flag.
        game.LoadSavedGame = 0;
        frontEnd().SavedGames = {c.file};
        frontEnd().SelectedSavedGame = 0;
        FrontEndCommand(0, 7, &frontEnd());
        EXPECT_TRUE(frontEnd().SavedGames.empty());
        if (c.name) {
            EXPECT_EQ(std::u16string(game.SavedGameName), c.name);
            EXPECT_EQ(game.LoadSavedGame, 1);
            EXPECT_EQ(game.LocalPlayerNumber, 3);
            EXPECT_TRUE(frontEnd().GetExitFlag());
        } else {
            EXPECT_EQ(std::u16string(game.SavedGameName), u"Before");
            EXPECT_FALSE(frontEnd().GetExitFlag());
        }
        frontEnd().Leave();
        frontEnd().ClearExit();
    }
    // An empty list starts nothing.
    ShowMainMenu();
    frontEnd().SavedGames.clear();
    FrontEndCommand(0, 7, &frontEnd());
    EXPECT_FALSE(frontEnd().GetExitFlag());
}

// The game component runs the flat front end over itself (a plain start):
// once the main menu shows, a campaign start from it ends the game
// component's run with the game component chosen next; the game's end
// brings the front end back at the campaign's result window.
int32_t g_loopHookCalls = 0;
int32_t g_loopSeenWindow = 0;

// Runs after each front end frame. It does nothing until a window is visible, nor once an exit is
// pending, so a start is not repeated. Window 1 starts the campaign; if PrepareGame fails there,
// the next frame tries again. Any other window ends the run.
void StartTheCampaignFromTheMenu(CFrontEndComponent& fe)
{
    ++g_loopHookCalls;
    CWindow* visible = fe.FindVisibleWindow();
    if (!visible || fe.GetExitFlag())
        return;
    g_loopSeenWindow = visible->Id;
    if (visible->Id == 1 && PrepareGame(1, u"Level1"))
        FrontEndCommand(0, 12, &fe);
    else if (visible->Id != 1)
        fe.RequestExit();
}

TEST_F(FrontEndLoopTest, AStartOverTheRealGameComponentSwitchesToTheGameAndComesBack)
{
    CSettings& settings = GetSettings();
    CGameSettings& game = settings.Game;
    const int32_t savedEngine = settings.Video.EngineId;
    settings.Video.EngineId = kEngineSoftware3DMmx;
    game.FrontEndActive = 1;
    game.FrontEnd2DPreferred = 1;
    game.FrontEndRequested = 0;
    game.GameMode = 5;
    game.LoadSavedGame = 0;
    game.SetLevelName(u"FrontEnd3DLevel");
    ASSERT_EQ(frontEnd().Init(), 1);
    // Marks the titles as already shown, so the entry goes to the menu without them.
    frontEnd().IntroShown = 1;
    frontEnd().AfterFrameForTest = StartTheCampaignFromTheMenu;
    g_loopHookCalls = 0;
    g_loopSeenWindow = 0;

    CGameComponent& component = GetGameComponent();
    const int32_t savedRate = component.MaxFramesPerSecond;
    component.MaxFramesPerSecond = 0;
    ASSERT_EQ(component.Enter(), 1);
    EXPECT_EQ(component.Run(), static_cast<CComponent*>(&component));
    EXPECT_EQ(g_loopSeenWindow, 1);
    EXPECT_EQ(game.GameMode, 1);
    EXPECT_EQ(std::u16string(game.LevelName), u"Level1");
    EXPECT_EQ(game.LocalPlayerNumber, 3);
    EXPECT_EQ(settings.Player.ReturnMenu, 26);
    EXPECT_EQ(game.FrontEndRequested, 1);
    EXPECT_EQ(game.FrontEndActive, 0);
    EXPECT_EQ(frontEnd().Entered, 0);

    // What the game component does when that game ends with the
    // return-to-front-end flag set.
    game.FrontEndActive = 1;
    // The finished game's mode must be copied before GameMode is overwritten; the other way round
    // PreviousGameMode would be 5 instead of the campaign's 1.
    game.PreviousGameMode = game.GameMode;
    game.GameMode = 5;
    game.SetLevelName(u"FrontEnd3DLevel");
    game.LocalPlayerNumber = 3;
    ASSERT_EQ(component.Enter(), 1);
    // The hook sees window 26, the return window stored by the campaign start, and requests an
    // exit, so no component follows.
    EXPECT_EQ(component.Run(), nullptr);
    EXPECT_EQ(g_loopSeenWindow, 26);
    EXPECT_EQ(frontEnd().FrontEndScreen, 13);

    // The component outlives this test, so the hook and the saved values are put back.
    frontEnd().AfterFrameForTest = nullptr;
    component.MaxFramesPerSecond = savedRate;
    settings.Video.EngineId = savedEngine;
}

} // namespace

namespace {

// -FE: the flat front end without the game component under it; the game
// component hands over to the front end, whose Enter shows the main menu.
TEST_F(FrontEndLoopTest, TheFlatStartWithoutTheGameComponentRunsTheFrontEndByItself)
{
    CGameSettings& game = GetSettings().Game;
    game.FrontEndActive = 0;
    game.FrontEnd2D = 1;
    game.FrontEnd2DPreferred = 1;
    game.GameMode = 1;   // as the start-up's -FE leaves it
    game.LoadSavedGame = 0;
    CGameComponent& component = GetGameComponent();
    ASSERT_EQ(component.Enter(), 1);
    CComponent* next = component.Run();
    component.Leave();
    ASSERT_EQ(next, GetRegisteredComponent(kFrontEndComponent));
    EnterWith(1);
    EXPECT_EQ(frontEnd().FlatFrontEnd, 1);
    EXPECT_EQ(frontEnd().StartGameOverFrontEnd, 0);
    // Two frames are needed because the main menu becomes visible on the second one after entry.
    Frame(2);
    EXPECT_EQ(VisibleWindowId(), 1);
    // A game started from it runs in the game component.
    frontEnd().Leave();
    EXPECT_EQ(game.FrontEnd2D, 0);
    EnterWith(1);
    // Closing the window ends the front end's own loop with nothing next.
    SetCloseRequested(1);
    EXPECT_EQ(frontEnd().Run(), nullptr);
}

} // namespace
