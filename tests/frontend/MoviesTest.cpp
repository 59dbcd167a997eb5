// Movies: the idle attract by the front end's clock, the movie list's rows
// and slider, availability, the locked entry's message, the closing's kind
// per level and the closing speech's bounded wait.
#include <gtest/gtest.h>

#include <string>

#include <filesystem>

#include "FrontEndSupport.h"
#include "fixtures/TempDir.h"
#include "fixtures/WadWriter.h"
#include "frontend/ArchivePictures.h"
#include "library/DataPaths.h"
#include "tools/MovieArt.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/Movies.h"
#include "game/gui/Sliders.h"
#include "library/LibraryCore.h"
#include "platform/Input.h"
#include "sound/SpeechSystem.h"

namespace movies_test {

// The tests compare just the end of a path, since the folder in front may differ. The length check
// comes first because the subtraction would wrap round for a text shorter than the ending.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The played movies, the last built name and the idle clock live outside the fixture, so they are
// reset both before and after each test. The player's language is saved and put back as well.
class MoviesTest : public fetest::FrontEndFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        PlayedMovies().clear();
        LastBuiltMovieName().clear();
        ResetIdleAttract();
        m_language = GetSettings().Player.Language;
    }
    void TearDown() override
    {
        GetSettings().Player.Language = m_language;
        PlayedMovies().clear();
        LastBuiltMovieName().clear();
        ResetIdleAttract();
        fetest::FrontEndFixture::TearDown();
    }
    void SetAllLevels(int32_t status)
    {
        // Levels count from 1 but their states are stored from 0, so level 25 is element 24.
        for (int32_t level = 1; level <= 25; ++level)
            GetSettings().Player.LevelStatus[level - 1] = status;
    }
    uint16_t m_language = 0;
};

TEST_F(MoviesTest, TheAttractNamesTheMakersIntroThenTheGamesButNeverOnTheLobby)
{
    ShowMainMenu();
    MoveTo(2, 2);
    // Uses up the pointer move, so that the idle time is counted from here and not from a move
    // still waiting.
    Frame(2);
    PlayedMovies().clear();
    // Stops 100 ms short of the limit; the 200 ms below then carry it 100 ms past.
    clock->AdvanceMilliseconds(kIdleAttractMs - 100);
    Frame();
    EXPECT_TRUE(PlayedMovies().empty()) << "not idle long enough";
    clock->AdvanceMilliseconds(200);
    Frame();
    ASSERT_EQ(PlayedMovies().size(), 1u);
    EXPECT_TRUE(EndsWith(PlayedMovies()[0], "\\MarlpikeIntro.tgq")) << PlayedMovies()[0];
    // Playing a movie starts the wait over, so each further one needs a whole idle period again.
    clock->AdvanceMilliseconds(kIdleAttractMs + 1);
    Frame();
    ASSERT_EQ(PlayedMovies().size(), 2u);
    EXPECT_TRUE(EndsWith(PlayedMovies()[1], "\\Intro.tgq")) << PlayedMovies()[1];
    clock->AdvanceMilliseconds(kIdleAttractMs + 1);
    Frame();
    ASSERT_EQ(PlayedMovies().size(), 3u);
    EXPECT_TRUE(EndsWith(PlayedMovies()[2], "\\MarlpikeIntro.tgq"));

    // The lobby (window 32): nothing, however long.
    SwitchFrontEndWindow(frontEnd(), 32, 1);
    PlayedMovies().clear();
    // Three full periods would give three movies in another window.
    for (int32_t i = 0; i < 3; ++i) {
        clock->AdvanceMilliseconds(kIdleAttractMs + 1);
        Frame();
    }
    EXPECT_TRUE(PlayedMovies().empty());
}

TEST_F(MoviesTest, AKeyOrAMoveRestartsTheIdleClock)
{
    ShowMainMenu();
    MoveTo(2, 2);
    Frame(2);
    PlayedMovies().clear();
    // One second short of the limit. With the 2000 ms after the key the total would be a second
    // over it, so silence proves that the key restarted the count.
    clock->AdvanceMilliseconds(kIdleAttractMs - 1000);
    platform::InjectKey(0x39, true);
    platform::InjectKey(0x39, false);
    // The injected press and release arrive by way of the input queue; the frame must not run
    // before both are in it.
    ASSERT_TRUE(WaitUntil([](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); }, 2, 0));
    Frame();
    clock->AdvanceMilliseconds(2000);
    Frame();
    EXPECT_TRUE(PlayedMovies().empty()) << "the key restarted the clock";
    // By now 2000 ms have passed since the key, so this goes a second past the limit. The move
    // made before the frame still holds the movie back.
    clock->AdvanceMilliseconds(kIdleAttractMs - 1000);
    MoveTo(20, 20);
    Frame();
    clock->AdvanceMilliseconds(2000);
    Frame();
    EXPECT_TRUE(PlayedMovies().empty()) << "the move restarted the clock";
    clock->AdvanceMilliseconds(kIdleAttractMs);
    Frame();
    EXPECT_EQ(PlayedMovies().size(), 1u);
}

TEST_F(MoviesTest, TheListShowsEntriesTwentyAndTwentyOneAtTheSlidersEnd)
{
    ShowMainMenu();
    SwitchFrontEndWindow(frontEnd(), 5, 1);
    frontend_screens::FillMovieList(frontEnd());
    CButton* sliderGadget = Gadget(5, kMovieSlider);
    ASSERT_NE(sliderGadget, nullptr);
    auto* slider = static_cast<CVerticalSlider*>(sliderGadget);
    EXPECT_EQ(slider->GetMinimum(), 0);
    // The value is the first entry shown. 22 entries less 5 rows gives 17, and there the last row
    // shows entry 21.
    EXPECT_EQ(slider->GetMaximum(), 17);
    for (int32_t first : {16, 17}) {
        slider->SetValue(first);
        // Called directly to refill the rows from the slider's new value.
        OnMovieScroll(slider, &frontEnd());
        for (int32_t row = 0; row < kMovieRows; ++row) {
            const int32_t entry = first + row;
            CButton* text = Gadget(5, kMovieFirstText + row);
            CButton* button = Gadget(5, kMovieFirstButton + row);
            EXPECT_EQ(text->Arg3, kMovieTextShown) << first << " row " << row;
            EXPECT_EQ(text->Options, MovieList()[entry].TextId) << first << " row " << row;
            // The button carries the entry and not the row, so a click after scrolling still picks
            // the right movie.
            EXPECT_EQ(button->Arg1, entry);
            EXPECT_EQ(button->Param1, entry);
        }
    }
    EXPECT_EQ(Gadget(5, kMovieFirstText + 4)->Options, 0) << "entry 21 has no text";
    // Past the end (not reachable by the slider): the last row draws nothing.
    ShowMovieRows(frontEnd(), 18);
    // Starting at 18 the last row would be entry 22, one past the end, so its text is marked as
    // not drawn. Entry 21 above is different: it counts as shown although it has no text.
    EXPECT_EQ(Gadget(5, kMovieFirstText + 4)->Arg3, kMovieTextNone);
}

TEST_F(MoviesTest, AvailabilityFollowsTheCompletedLevelsAndTheLanguage)
{
    SetAllLevels(0);
    GetSettings().Player.Language = 9;
    ComputeMovieAvailability();
    // With no level completed, the intro at entry 0 is the one movie open in language 9.
    for (int32_t entry = 0; entry < kMovieEntries; ++entry)
        EXPECT_EQ(MovieList()[entry].Available, entry == 0 ? 1 : 0) << entry;
    // Completing the level alone must open the entry. Some levels share one: 6 and 7 both open
    // entry 6, 12 and 14 open entry 11, and 18 and 19 open entry 15.
    const struct {
        int32_t level;
        int32_t entry;
    } cases[] = {{1, 1}, {5, 5}, {6, 6}, {7, 6}, {8, 7}, {11, 10}, {12, 11}, {14, 11}, {15, 12},
                 {16, 13}, {17, 14}, {18, 15}, {19, 15}, {20, 16}, {24, 20}};
    for (const auto& c : cases) {
        // Cleared for each case, so that an entry cannot be open because of a level from the case
        // before.
        SetAllLevels(0);
        GetSettings().Player.LevelStatus[c.level - 1] = 1;
        ComputeMovieAvailability();
        EXPECT_EQ(MovieList()[c.entry].Available, 1) << "level " << c.level;
        EXPECT_EQ(MovieThumbnailName(c.entry).find("Unavailable"), std::string::npos);
    }
    SetAllLevels(1);
    GetSettings().Player.Language = 7;
    ComputeMovieAvailability();
    // In language 7 entry 13 stays closed even with every level completed, while entry 21 is open.
    EXPECT_EQ(MovieList()[13].Available, 0);
    EXPECT_EQ(MovieList()[21].Available, 1);
    SetAllLevels(0);
    ComputeMovieAvailability();
    EXPECT_EQ(MovieThumbnailName(0), "Mov_Shots\\M-Intro-0");
    EXPECT_EQ(MovieThumbnailName(3), "Mov_Shots\\M-Unavailable-0");
    // In language 7 entry 21 has the outro picture even when no level is completed.
    EXPECT_EQ(MovieThumbnailName(21), "Mov_Shots\\M-Outro-0");
    SetAllLevels(1);
    ComputeMovieAvailability();
    // The number in the picture's name is one lower than the entry: entry 3 uses 002.
    EXPECT_EQ(MovieThumbnailName(3), "Mov_Shots\\M-002-0");
    EXPECT_EQ(MovieThumbnailName(20), "Mov_Shots\\M-Outro-0");
}

TEST_F(MoviesTest, ALockedEntryShowsTheNotAvailableMessage)
{
    ShowMainMenu();
    SetAllLevels(0);
    SwitchFrontEndWindow(frontEnd(), 5, 1);
    frontend_screens::FillMovieList(frontEnd());
    // Entry 3 is still locked, so the message window opens and no movie is played.
    FrontEndPlayMovieButton(3, 0, &frontEnd());
    EXPECT_TRUE(Visible(44));
    EXPECT_EQ(frontEnd().MessageSecond, 2805);
    EXPECT_EQ(Gadget(44, 667)->Param2, 106);
    EXPECT_TRUE(PlayedMovies().empty());

    // The intro entry plays; a cut scene's name is only built.
    FrontEndPlayMovieButton(0, 0, &frontEnd());
    ASSERT_EQ(PlayedMovies().size(), 1u);
    EXPECT_TRUE(EndsWith(PlayedMovies()[0], "\\Intro.tgq"));
    SetAllLevels(1);
    // The list has to be filled again after the levels change, or the entries would keep their old
    // availability.
    frontend_screens::FillMovieList(frontEnd());
    FrontEndPlayMovieButton(6, 0, &frontEnd());
    EXPECT_TRUE(EndsWith(LastBuiltMovieName(), "\\CutSceneLevel6.tgq")) << LastBuiltMovieName();
    FrontEndPlayMovieButton(20, 0, &frontEnd());
    EXPECT_TRUE(EndsWith(LastBuiltMovieName(), "\\Outro.tgq"));
    // Still the intro alone: the two names built above did not count as played.
    EXPECT_EQ(PlayedMovies().size(), 1u);
}

// The movie pictures of the sample archive, mounted as the front-end files.
class MovieThumbnailsTest : public MoviesTest {
protected:
    void SetUp() override
    {
        MoviesTest::SetUp();
        std::string why;
        fixtures::WadWriter wad;
        ASSERT_TRUE(tools::AddMovieArt(wad, &why)) << why;
        std::filesystem::create_directories(std::filesystem::path(m_root.Path()) / "data");
        ASSERT_TRUE(wad.WriteTo((std::filesystem::path(m_root.Path()) / "data" / "FrontEnd.wad").string()));
        CFileManager& files = GetSettings().Paths.FrontEndFiles;
        // Whatever was mounted before is removed first, so the pictures can come from no archive
        // but this one.
        files.UnmountAll();
        int32_t result = -1;
        const std::string root = m_root.Path() + "/";
        ASSERT_EQ(MountWadArchive(&result, files, "%sdata\\FrontEnd.wad", root.c_str()), 0);
    }
    void TearDown() override
    {
        // The pictures are freed and the archive is unmounted before the base is torn down; the
        // folder itself goes last, with the fixture's members.
        frontend_screens::FreeMovieThumbnails(frontEnd());
        GetSettings().Paths.FrontEndFiles.UnmountAll();
        MoviesTest::TearDown();
    }
    fixtures::TempDir m_root;
};

TEST_F(MovieThumbnailsTest, TheListLoadsEveryThumbnailAndTheHighlight)
{
    ShowMainMenu();
    SetAllLevels(0);
    // With level 1 alone completed, entry 1 is open while 2 and 3 are locked, which gives both
    // sides of the comparison below.
    GetSettings().Player.LevelStatus[0] = 1;
    SwitchFrontEndWindow(frontEnd(), 5, 1);
    frontend_screens::FillMovieList(frontEnd());
    for (int32_t entry = 0; entry < kMovieEntries; ++entry) {
        EXPECT_EQ(MovieThumbnail(entry).Width, tools::kMovieThumbnailWidth) << entry;
        EXPECT_EQ(MovieThumbnail(entry).Height, tools::kMovieThumbnailHeight) << entry;
    }
    EXPECT_TRUE(MovieHighlight().Loaded());
    // A locked entry shows the unavailable picture, an open one its own.
    EXPECT_EQ(MovieThumbnail(2).Pixels, MovieThumbnail(3).Pixels);
    EXPECT_NE(MovieThumbnail(1).Pixels, MovieThumbnail(2).Pixels);
    frontend_screens::FreeMovieThumbnails(frontEnd());
    EXPECT_FALSE(MovieThumbnail(0).Loaded());
    EXPECT_FALSE(MovieHighlight().Loaded());
}

TEST(MovieKinds, EachCampaignMapHasItsClosingKind)
{
    // The index is the map number. Kinds fall behind where maps share one: 6 and 7 give 6, 12 to
    // 14 give 11, and 18 and 19 give 15, so map 24 ends at kind 20.
    const int32_t kinds[26] = {0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 11, 11, 12, 13, 14, 15, 15, 16, 17, 18, 19, 20, 0};
    for (int32_t map = 0; map <= 25; ++map)
        EXPECT_EQ(GetCampaignMovieKind(map), kinds[map]) << map;
    // Numbers outside the table, below or above, give kind 0.
    EXPECT_EQ(GetCampaignMovieKind(-1), 0);
    EXPECT_EQ(GetCampaignMovieKind(30), 0);
}

// A mentor whose speech never ends by itself: each update moves the clock
// on by a step, or ends the speech when asked to.
class StuckSpeech : public CSpeechSystem {
public:
    void Update(int32_t) override
    {
        ++updates;
        if (clock)
            clock->AdvanceMilliseconds(stepMs);
        // The count of queued speech going to 0 is how the wait learns that all has been said.
        // With endAfter at 0 this never happens here.
        if (endAfter > 0 && updates >= endAfter)
            QueuedCount = 0;
    }
    // Borrowed from the fixture; when null, time simply stands still during an update.
    platform::ManualClock* clock = nullptr;
    uint32_t stepMs = 0;
    int32_t updates = 0;
    int32_t endAfter = 0;
};

class LevelClosingTest : public MoviesTest {
protected:
    void SetUp() override
    {
        MoviesTest::SetUp();
        // Gives the double a ready state and a bank, so that the closing treats it as a mentor
        // able to speak.
        m_speech.Initialised = 1;
        m_speech.SpeechBank = 7;
        m_speech.clock = clock.get();
        SetSpeechSystem(&m_speech);
        // The closing runs only after this game mode; the last test sets 2 and expects nothing.
        GetSettings().Game.PreviousGameMode = 1;
        GetSettings().Player.Language = 9;
    }
    void TearDown() override
    {
        // Unhooked before the base is torn down and before m_speech itself is destroyed.
        SetSpeechSystem(nullptr);
        MoviesTest::TearDown();
    }
    StuckSpeech m_speech;
};

TEST_F(LevelClosingTest, TheSpeechWaitEndsWhenSaidOnACloseRequestOrAfterAMinute)
{
    ShowMainMenu();
    // Said after three updates: the cut scene's name follows.
    m_speech.endAfter = 3;
    ShowLevelClosing(frontEnd(), 6);
    // The clock does not move in this case, so it is the third update that ends the wait and not
    // the time limit.
    EXPECT_EQ(m_speech.updates, 3);
    EXPECT_TRUE(EndsWith(LastBuiltMovieName(), "\\CutSceneLevel6.tgq"));

    // Never said, but the window is closed: at once.
    m_speech.endAfter = 0;
    m_speech.updates = 0;
    LastBuiltMovieName().clear();
    SetCloseRequested(1);
    ShowLevelClosing(frontEnd(), 6);
    SetCloseRequested(0);
    // The close request is noticed before the first update, yet the movie's name is still built
    // afterwards.
    EXPECT_EQ(m_speech.updates, 0);
    EXPECT_TRUE(EndsWith(LastBuiltMovieName(), "\\CutSceneLevel6.tgq"));

    // Never said: a minute of 10 s steps.
    m_speech.updates = 0;
    m_speech.stepMs = 10000;
    ShowLevelClosing(frontEnd(), 6);
    // Six updates of 10,000 ms make 60,000 ms, and the wait gives up without a seventh.
    EXPECT_EQ(m_speech.updates, 6);
}

TEST_F(LevelClosingTest, TheOutroAndTheLanguagesWithoutKind13)
{
    ShowMainMenu();
    // The second argument is the closing kind and not the map: kind 20 builds the outro's name and
    // plays the maker's own outro.
    ShowLevelClosing(frontEnd(), 20);
    EXPECT_TRUE(EndsWith(LastBuiltMovieName(), "\\Outro.tgq"));
    ASSERT_EQ(PlayedMovies().size(), 1u);
    EXPECT_TRUE(EndsWith(PlayedMovies()[0], "\\MarlpikeOutro.tgq"));

    GetSettings().Player.Language = 18;
    LastBuiltMovieName().clear();
    // In language 18 kind 13 has no movie, so the name cleared above stays empty.
    ShowLevelClosing(frontEnd(), 13);
    EXPECT_TRUE(LastBuiltMovieName().empty());
    // Only after a campaign game.
    GetSettings().Player.Language = 9;
    GetSettings().Game.PreviousGameMode = 2;
    ShowLevelClosing(frontEnd(), 6);
    EXPECT_TRUE(LastBuiltMovieName().empty());
}

} // namespace movies_test
