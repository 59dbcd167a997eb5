// Loading screens on a headless 640 x 480 display: the single-player bar's
// rectangle and colour at stages 33 and 0, four players' bars in their
// colours with peers' stages kept to 0..33, the picture names, and a
// missing picture that leaves the screen as it was, and the default loader
// showing a picture from the front-end files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/loop/GameManager.h"
#include "game/loop/LocalCommunication.h"
#include "game/world/LoadingScreen.h"
#include "game/world/World.h"
#include "fixtures/PngWriter.h"
#include "game/loop/LockstepTestSupport.h"
#include "fixtures/TempDir.h"
#include "library/DiscFileStorage.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"

namespace {

// Plays the session that feeds the multiplayer bars. A test fills Names and Stages before the bars
// are drawn, and the timed-message calls are logged in Added and Removed so that a test can check
// that they pair up.
class FakeSession : public CLoadingSession {
public:
    int32_t GetPlayerList(std::vector<std::u16string>& names) override
    {
        names = Names;
        return 1;
    }
    int32_t GetLoadingStage(int32_t index) override
    {
        // An index outside Stages answers 0, which draws as an empty bar, so a test may give fewer
        // stages than names.
        return index >= 0 && size_t(index) < Stages.size() ? Stages[size_t(index)] : 0;
    }
    // Kind and interval are folded into one number so that a call compares as a single value: kind
    // 1 every 800 ms is logged as 10800. The middle argument is not recorded.
    void AddTimedMessage(int32_t kind, int32_t, int32_t interval) override { Added.push_back(kind * 10000 + interval); }
    void RemoveTimedMessage(int32_t kind, int32_t, int32_t interval) override
    {
        Removed.push_back(kind * 10000 + interval);
    }
    std::vector<std::u16string> Names;
    std::vector<int32_t> Stages;
    std::vector<int32_t> Added, Removed;
};

// A turn source that keeps what the loading screens send and ask.
class WaitingTurnSource : public CLocalCommunication {
public:
    void SendValue31(int32_t index, int32_t value) override { Sent.push_back({index, value}); }
    // Returns at once instead of blocking. It logs the point, runs the installed callback once on
    // the calling thread, and hands back Answer, so a test chooses how the wait ends.
    int32_t WaitForPlayers(int32_t point) override
    {
        Points.push_back(point);
        if (Callback)
            Callback(User);  // one redraw while waiting
        return Answer;
    }
    void SetProgressCallback(TurnSourceProgressCallback callback, int32_t user) override
    {
        Callback = callback;
        User = user;
    }
    std::vector<std::pair<int32_t, int32_t>> Sent;
    std::vector<int32_t> Points;
    // Stays set until the caller installs null again; a test reads it after the wait to see that
    // the callback was taken out.
    TurnSourceProgressCallback Callback = nullptr;
    int32_t User = 0;
    int32_t Answer = 1;
};

// Opens a 640 x 480 display for each test and puts back the global state the tests change: video
// settings, game mode, picture loader and the first colour of the eight players. m_world is a bare
// world with no level loaded, on which the loading-screen calls are made directly.
class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();
        // The old values are saved before anything that can fail. TearDown runs even when the
        // assertion on Open stops SetUp, and it writes these saved values back.
        CVideoSettings& video = GetSettings().Video;
        m_savedVideo[0] = video.ScreenWidth;
        m_savedVideo[1] = video.ScreenHeight;
        m_savedVideo[2] = video.ScreenDepth;
        m_savedVideo[3] = video.ScreenWindowed;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        m_savedMode = GetSettings().Game.GameMode;
        m_savedLoader = GetLoadingPictureLoader();
        for (int32_t n = 0; n < 8; ++n)
            m_savedColours[n] = PlayerColours[n][0];
        ASSERT_EQ(GetDisplay().Open(), 1);
        Clear();
    }
    void TearDown() override
    {
        // The session goes first. A FakeSession is a local of the test body and is already
        // destroyed here, so EndLoadingProgress below must not find a pointer to it.
        SetLoadingSession(nullptr);
        SetLoadingPictureLoader(m_savedLoader);
        m_world.EndLoadingProgress();
        GetDisplay().Close();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = m_savedVideo[0];
        video.ScreenHeight = m_savedVideo[1];
        video.ScreenDepth = m_savedVideo[2];
        video.ScreenWindowed = m_savedVideo[3];
        GetSettings().Game.GameMode = m_savedMode;
        for (int32_t n = 0; n < 8; ++n)
            PlayerColours[n][0] = m_savedColours[n];
    }
    // A black frame, presented.
    void Clear()
    {
        // Clearing on both sides of the swap leaves the presented frame black and also the buffer
        // that the next drawing goes to.
        GetDisplay().ClearScreen();
        GetDisplay().SwapScreen();
        GetDisplay().ClearScreen();
    }
    platform::PresentedFrame Frame()
    {
        // If no frame was presented, the expectation fails and an empty frame is returned; LitBox
        // then finds nothing in it, but At has no pixels to read.
        platform::PresentedFrame frame;
        EXPECT_TRUE(platform::GetPresentedFrame(GetScreenWindow(), frame));
        return frame;
    }
    static uint32_t At(const platform::PresentedFrame& frame, int32_t x, int32_t y)
    {
        // Pixels are stored row by row. The top byte is masked off, so colours compare by red,
        // green and blue alone. x and y are not checked against the frame's size.
        return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] & 0xFFFFFFu;
    }
    // The lit pixels' bounding box, right and bottom exclusive.
    static LoadingBarRect LitBox(const platform::PresentedFrame& frame, uint32_t colour)
    {
        // The box starts inside out, so the first match sets all four sides. With no match Right
        // stays 0, which the tests read as "no bar drawn". A bar lit from x = 23 to x = 187 gives
        // Left 23 and Right 188.
        LoadingBarRect box{frame.width, frame.height, 0, 0};
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                if (At(frame, x, y) == (colour & 0xFFFFFFu)) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }

    CWorld m_world;
    int32_t m_savedVideo[4] = {};
    int32_t m_savedMode = 0;
    LoadingPictureLoader m_savedLoader = nullptr;
    uint32_t m_savedColours[8] = {};
};

// The full bar is 188 - 23 = 165 pixels wide at 640 x 480, so each of the 33 stages adds 5 pixels.
// Stage 0 has no width: Right equals Left.
TEST(LoadingScreenGeometry, BarsFollowTheDisplaySize)
{
    const LoadingBarRect full = SinglePlayerLoadingBar(640, 480, 33);
    EXPECT_EQ(full.Left, 23);
    EXPECT_EQ(full.Top, 445);
    EXPECT_EQ(full.Right, 188);
    EXPECT_EQ(full.Bottom, 457);
    EXPECT_EQ(SinglePlayerLoadingBar(640, 480, 0).Right, 23);
    EXPECT_EQ(SinglePlayerLoadingBar(1280, 960, 33).Right, 376);
    EXPECT_EQ(SinglePlayerLoadingBar(640, 480, 99).Right, 188);  // never past full
    // Player index 3 is the fourth row. At 800 x 600 the whole-number divisions give a top of 451
    // + 3 * 35 = 556, a bottom of 466 + 105 = 571, a left of 28 and a right of 235.
    const LoadingBarRect fourth = PlayerLoadingBar(800, 600, 3);
    EXPECT_EQ(fourth.Top, 361 * 600 / 480 + 3 * (28 * 600 / 480));
    EXPECT_EQ(fourth.Bottom, 373 * 600 / 480 + 3 * (28 * 600 / 480));
    EXPECT_EQ(fourth.Left, 23 * 800 / 640);
    EXPECT_EQ(fourth.Right, 188 * 800 / 640);
}

// The third argument picks the file: 3 puts "M-" before the name, while 1 and 2 do not. The fourth
// picks the folder: 17 gives the Japanese one and 9 the plain one.
TEST(LoadingScreenGeometry, PictureNames)
{
    EXPECT_EQ(LoadingPictureName(640, 480, 1, 9), "LoadingScreen\\LoadingScreen640x480");
    EXPECT_EQ(LoadingPictureName(1024, 768, 3, 9), "LoadingScreen\\M-LoadingScreen1024x768");
    EXPECT_EQ(LoadingPictureName(640, 480, 2, 17), "LoadingScreen-Japanese\\LoadingScreen640x480");
    EXPECT_EQ(LoadingPictureName(640, 480, 3, 17), "LoadingScreen-Japanese\\M-LoadingScreen640x480");
}

// Bar n takes colour entry n + 3, so bars 0 to 4 use entries 3 to 7. Bar 5 would need entry 8,
// past the end of the eight, and falls back to entry 1.
TEST(LoadingScreenGeometry, BarColoursPastTheTableTakePlayerOne)
{
    // This test has no fixture to restore the colours, so it saves them itself. The checks are
    // EXPECT rather than ASSERT, which lets a failure still reach the loop that puts them back.
    uint32_t saved[8];
    for (int32_t n = 0; n < 8; ++n) {
        saved[n] = PlayerColours[n][0];
        PlayerColours[n][0] = 0xFF000000u + uint32_t(n);
    }
    EXPECT_EQ(PlayerLoadingBarColour(0), 0xFF000003u);
    EXPECT_EQ(PlayerLoadingBarColour(4), 0xFF000007u);
    EXPECT_EQ(PlayerLoadingBarColour(5), 0xFF000001u);
    EXPECT_EQ(PlayerLoadingBarColour(7), 0xFF000001u);
    for (int32_t n = 0; n < 8; ++n)
        PlayerColours[n][0] = saved[n];
}

// The bar is driven through the world's callback: StartLoadingProgress installs it,
// CallLoadingCallback moves it, and EndLoadingProgress takes it out. Stage 33 must fill exactly
// the rectangle that SinglePlayerLoadingBar gives for the same display.
TEST_F(LoadingScreenTest, SinglePlayerBarAtStages)
{
    GetSettings().Game.GameMode = 1;
    m_world.StartLoadingProgress();
    m_world.CallLoadingCallback(0, 1);
    EXPECT_EQ(LitBox(Frame(), kLoadingBarColour).Right, 0);  // nothing at stage 0
    m_world.CallLoadingCallback(33, 0);                      // a second value of 0 draws nothing
    EXPECT_EQ(LitBox(Frame(), kLoadingBarColour).Right, 0);
    m_world.CallLoadingCallback(33, 1);
    const LoadingBarRect box = LitBox(Frame(), kLoadingBarColour);
    EXPECT_EQ(box.Left, 23);
    EXPECT_EQ(box.Top, 445);
    EXPECT_EQ(box.Right, 188);
    EXPECT_EQ(box.Bottom, 457);
    m_world.EndLoadingProgress();
    EXPECT_EQ(m_world.LoadingCallback, nullptr);
}

TEST_F(LoadingScreenTest, FourPlayersBars)
{
    GetSettings().Game.GameMode = 3;
    const uint32_t colours[4] = {0xFF10E010u, 0xFF2020F0u, 0xFFE0E020u, 0xFF30C0C0u};
    // The bars' colours start at entry 3. Four different colours let LitBox pick one player's bar
    // out of a frame that holds them all.
    for (int32_t i = 0; i < 4; ++i)
        PlayerColours[i + 3][0] = colours[i];
    FakeSession session;
    session.Names = {u"Ann", u"Bo", u"Cy", u"Di"};
    session.Stages = {33, 0, 16, 400};  // a peer's stage past 33 is a full bar
    SetLoadingSession(&session);
    m_world.StartLoadingProgress();
    EXPECT_EQ(m_world.MultiplayerLoading, 1);
    EXPECT_EQ(session.Added, std::vector<int32_t>{10800});
    // No stage has been reported yet: StartLoadingProgress alone has to draw and present the bars.
    const platform::PresentedFrame frame = Frame();
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const LoadingBarRect full = PlayerLoadingBar(640, 480, i);
        const LoadingBarRect box = LitBox(frame, colours[i]);
        // The expected width uses the stage limited to 33. Stage 16 ends at 23 + 165 * 16 / 33 =
        // 103, and 400 counts as 33 and ends at 188.
        const int32_t stage = std::min(session.Stages[size_t(i)], 33);
        // An empty bar lights no pixel, so LitBox has no left, top or bottom to compare.
        if (stage == 0) {
            EXPECT_EQ(box.Right, 0);
            continue;
        }
        EXPECT_EQ(box.Left, full.Left);
        EXPECT_EQ(box.Top, full.Top);
        EXPECT_EQ(box.Bottom, full.Bottom);
        EXPECT_EQ(box.Right, full.Left + (full.Right - full.Left) * stage / 33);
    }
    m_world.EndLoadingProgress();
    EXPECT_EQ(m_world.MultiplayerLoading, 0);
    EXPECT_EQ(m_world.LoadingBuffers[0], nullptr);
    // The same kind and interval that were added must be removed, or the progress message would go
    // on after loading.
    EXPECT_EQ(session.Removed, std::vector<int32_t>{10800});
}

TEST_F(LoadingScreenTest, NetworkPlayersBarsAreFedByTheirMessagesAndTheProgressGoesOutEvery800ms)
{
    GetSettings().Game.GameMode = 3;
    const uint32_t colours[3] = {0xFF10E010u, 0xFF2020F0u, 0xFFE0E020u};
    for (int32_t i = 0; i < 3; ++i)
        PlayerColours[i + 3][0] = colours[i];
    // Three machines over the in-memory network; this one is player 1, and
    // its turn source installs the loading screens' session.
    lockstep_test::Machines m(3, false);
    m.Sources[1] = std::make_unique<CNetworkCommunication>(m.Network.At(1), &SetLoadingSession);
    // The timer is woken by hand, so the test decides when a pass looks at the clock.
    m.Sources[1]->SetTimerManualWakeUps(true);
    for (auto& source : m.Sources)
        ASSERT_EQ(source->Attach(), 1);
    // Attaching machine 1 has installed its session through the function given to its constructor,
    // which is how the bars find the peers' stages.
    ASSERT_EQ(GetLoadingSession(), &m[1].LoadingSession());
    CGameManager manager;
    manager.TurnSource = &m[1];
    m_world.GameManager = &manager;

    // The peers report before this machine starts its loading screen, so their stages must be kept
    // until the bars are drawn.
    m[0].SendValue31(0, 33);
    m[2].SendValue31(0, 11);
    m.Network.Deliver();
    m_world.StartLoadingProgress();
    m_world.CallLoadingCallback(22, 1);   // this machine's stage, to everybody
    m.Network.Deliver();
    // Drops the stage message that CallLoadingCallback sent straight away, so that the counts
    // below see just what the timer sends.
    m.Network.ClearSent();
    m_world.RedrawLoadingProgress();
    const platform::PresentedFrame frame = Frame();
    // With a full width of 165, these stages end the bars at 188, 133 and 78.
    const int32_t stages[3] = {33, 22, 11};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const LoadingBarRect full = PlayerLoadingBar(640, 480, i);
        const LoadingBarRect box = LitBox(frame, colours[i]);
        EXPECT_EQ(box.Top, full.Top);
        EXPECT_EQ(box.Right, full.Left + (full.Right - full.Left) * stages[i] / 33);
    }

    // The timer thread announces the stage once 800 ms have passed.
    const auto wakeAfter = [&](uint32_t ms) {
        m.Clock.Advance(ms);
        // The pass count is read before the kick. Read afterwards, it could already include the
        // pass being waited for, and the wait would run out.
        const uint32_t passes = m[1].TimerPasses();
        m[1].KickTimer();
        ASSERT_TRUE(lockstep_test::WaitFor([&] { return m[1].TimerPasses() > passes; }));
    };
    const auto announced = [&] {
        size_t n = 0;
        // Counts the copies going to player 0, so a message sent to both peers counts once. The
        // bytes are 31, an index of 0 and the stage 22, both numbers as four bytes with the low
        // byte first.
        for (const auto& d : m.Network.Sent())
            n += d.From == 1 && d.To == 0 && d.Bytes == std::vector<uint8_t>{31, 0, 0, 0, 0, 22, 0, 0, 0} ? 1 : 0;
        return n;
    };
    wakeAfter(500);
    EXPECT_EQ(announced(), 0u);
    // 1301 ms have now passed in all, which is over one interval, and exactly one announcement is
    // expected.
    wakeAfter(801);
    EXPECT_EQ(announced(), 1u);
    m_world.EndLoadingProgress();
    // An answer of 0 here shows that EndLoadingProgress had already taken the timed message out.
    EXPECT_EQ(m[1].RemoveTimedMessage(kLoadingProgressMessage, kLoadingStageValue), 0);
    // The manager is a local and m_world outlives it: TearDown still calls EndLoadingProgress on
    // the world, so the pointer is cleared here.
    m_world.GameManager = nullptr;
    m[1].Detach();
    EXPECT_EQ(GetLoadingSession(), nullptr);
}

// With no session there are no names or stages to show, so StartLoadingProgress must leave the
// world as it was, with no callback installed.
TEST_F(LoadingScreenTest, MultiplayerWithoutSessionShowsNoBars)
{
    GetSettings().Game.GameMode = 3;
    m_world.StartLoadingProgress();
    EXPECT_EQ(m_world.MultiplayerLoading, 0);
    EXPECT_EQ(m_world.LoadingCallback, nullptr);
}

TEST_F(LoadingScreenTest, MultiplayerStagesTravelAndTheWaitAnswers)
{
    GetSettings().Game.GameMode = 3;
    PlayerColours[3][0] = 0xFF10E010u;
    FakeSession session;
    session.Names = {u"Ann"};
    session.Stages = {0};
    SetLoadingSession(&session);
    CGameManager manager;
    WaitingTurnSource source;
    m_world.GameManager = &manager;
    manager.TurnSource = &source;

    m_world.StartLoadingProgress();
    m_world.CallLoadingCallback(12, 1);
    m_world.CallLoadingCallback(13, 0);  // a second value of 0 sends nothing
    // Also shows that StartLoadingProgress sends no stage of its own: the single entry is the
    // reported 12.
    EXPECT_EQ(source.Sent, (std::vector<std::pair<int32_t, int32_t>>{{0, 12}}));
    m_world.EndLoadingProgress();

    // The wait's own answer; point 2 while a saved game is read.
    source.Answer = 0;
    session.Stages = {33};
    // Blanks what the earlier progress drew, so the full bar found below can only come from the
    // redraw during the wait.
    Clear();
    EXPECT_EQ(m_world.WaitForPlayersToLoad(), 0);
    EXPECT_EQ(source.Points, std::vector<int32_t>{1});
    EXPECT_EQ(LitBox(Frame(), 0xFF10E010u).Right, 188);  // the redraw while waiting
    // The wait must undo its own set-up even when it answers 0: callback out, multiplayer flag
    // down and buffers freed.
    EXPECT_EQ(source.Callback, nullptr);
    EXPECT_EQ(m_world.MultiplayerLoading, 0);
    EXPECT_EQ(m_world.LoadingBuffers[0], nullptr);
    m_world.Status |= kWorldReadingSavedGame;
    source.Answer = 1;
    EXPECT_EQ(m_world.WaitForPlayersToLoad(), 1);
    EXPECT_EQ(source.Points.back(), 2);
    m_world.Status &= uint8_t(~kWorldReadingSavedGame);
    // Covers the progress run and both waits: as many timed messages were removed as were added.
    EXPECT_EQ(session.Added.size(), session.Removed.size());
    manager.TurnSource = nullptr;
    m_world.GameManager = nullptr;
}

// A loader that fails whatever name it is asked for; TearDown puts the real one back.
int32_t MissingPicture(QvScreenSurface&, const char*, int32_t)
{
    return -1;
}

TEST_F(LoadingScreenTest, MissingPictureLeavesTheScreen)
{
    GetSettings().Game.GameMode = 1;
    m_world.CallLoadingCallback(0, 0);
    const platform::PresentedFrame before = Frame();
    SetLoadingPictureLoader(&MissingPicture);
    m_world.ShowLoadingScreen();
    EXPECT_EQ(m_world.LoadingScreenLoaded, 0);
    // Presents whatever ShowLoadingScreen may have left in the drawing buffer, so a partly drawn
    // picture would show up in the comparison too.
    GetDisplay().SwapScreen();
    EXPECT_EQ(Frame().pixels, before.pixels);
}

// By default the picture is the art file of that name among the front-end
// files, loaded into the display's format and shown.
TEST_F(LoadingScreenTest, DefaultLoaderShowsTheFrontEndPicture)
{
    fixtures::TempDir dir;
    std::filesystem::create_directories(dir.File("LoadingScreen"));
    fixtures::PngImage image;
    image.width = 640;
    image.height = 480;
    // PNG colour type 2 is plain red, green and blue, so three samples are added for each pixel.
    // They come back from the screen as 0x204060.
    image.colourType = 2;
    for (int32_t i = 0; i < 640 * 480; ++i)
        image.samples.insert(image.samples.end(), {0x20, 0x40, 0x60});
    const std::vector<uint8_t> png = fixtures::EncodePng(image);
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("LoadingScreen/LoadingScreen640x480.png"), png.data(), png.size()));
    CFileManager& files = GetSettings().Paths.FrontEndFiles;
    // Other mounted folders are removed first, so the picture can only come from the temporary
    // one.
    files.UnmountAll();
    QvDiscFileStorage storage;
    int32_t result = -1;
    ASSERT_EQ(storage.Open(&result, dir.Path().c_str()), 0);
    files.Mount(&result, storage);
    GetSettings().Game.GameMode = 1;
    m_world.ShowLoadingScreen();
    EXPECT_EQ(m_world.LoadingScreenLoaded, 1);
    // This point lies well above the bar's rows, which start at 445, so it shows the picture
    // alone.
    EXPECT_EQ(At(Frame(), 320, 100), 0x204060u);
    m_world.FreeLoadingScreen();
    // The storage is a local, so it is unmounted before it goes out of scope and the shared file
    // manager keeps no pointer to it.
    files.UnmountAll();
}

} // namespace
