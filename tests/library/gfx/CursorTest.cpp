// The software cursor on the headless screen: drawn at each present, taken
// out afterwards with background restore, clipped, moved on the front
// surface by mouse movement, and its image checked.
#include <gtest/gtest.h>

#include <cstring>

#include "InputTestSupport.h"
#include "ScreenTestSupport.h"

namespace {

using inputtest::WaitUntil;

constexpr uint32_t kBackground = 0x000080; // navy
constexpr uint32_t kRed = 0xFF0000;
constexpr int32_t kWidth = 640, kHeight = 480;

// Gives each test a 640 x 480 screen at 32 bits, a working mouse, a hand-driven clock and an 8 x 8
// cursor image. The image is only prepared here; a test has to call SetImage before a cursor
// appears.
class CursorTest : public screentest::ScreenFixture {
protected:
    void SetUp() override
    {
        platform::ResetInputState();
        // The clock is in place before the screen and the input system start, and TearDown drops
        // it after both are down.
        clock = std::make_unique<platform::ManualClock>(1000000);
        ScreenFixture::SetUp();
        SetMainWindow(GetScreenWindow());
        ResetInputSystem();
        // Starting from 1 shows that the call really wrote its 0. The same habit recurs with the
        // other calls that return their result through a pointer.
        int32_t result = 1;
        ASSERT_EQ(*InitMouse(&result), 0);
        Mode(kScreenBlitPresent);
    }
    void TearDown() override
    {
        ResetInputSystem();
        image.Release();
        SetMainWindow(nullptr);
        ScreenFixture::TearDown();
        clock.reset();
        platform::ResetInputState();
    }

    // May be called again within a test to change the mode. An ASSERT in here leaves just this
    // helper, so the calling test carries on after a failure.
    void Mode(uint32_t flags)
    {
        // The old image goes before the mode changes, and a new one is made once the mode is set.
        image.Release();
        ASSERT_EQ(SetScreenMode(kWidth, kHeight, 32, flags, nullptr), 0);
        // Every buffer of the mode starts with the background.
        FillScreenSurface(*GetCurrentDrawSurface(), nullptr, 0xFF000000u | kBackground, 0, 0);
        FillScreenSurface(GetPrimarySurface(), nullptr, 0xFF000000u | kBackground, 0, 0);
        // An 8 x 8 image: transparent black with a red 4 x 4 square at 2, 2.
        ASSERT_EQ(image.Create(QvSize{8, 8}, 0x800), 0);
        FillScreenSurface(image.surface, nullptr, 0xFF000000u, 0, 0);
        QvRect square;
        // Right and bottom are exclusive, so red covers pixels 2 to 5 in both directions.
        square.Set(2, 2, 6, 6);
        FillScreenSurface(image.surface, &square, 0xFF000000u | kRed, 0, 0);
    }

    // Sets the 8 x 8 frame with its hot spot on the square's top-left.
    int32_t SetImage(QvPoint hotSpot = QvPoint{2, 2})
    {
        QvRect frame;
        frame.Set(0, 0, 8, 8);
        int32_t result = 1;
        return *SetCursorImage(&result, &image.surface, &frame, &hotSpot);
    }

    // Sets an absolute position, unlike platform::InjectMouseMove, which adds a distance to the
    // current one.
    static void MoveTo(int32_t x, int32_t y)
    {
        const QvPoint p{x, y};
        SetMousePosition(&p);
    }

    static uint32_t PixelAt(QvScreenSurface& surface, int32_t x, int32_t y)
    {
        uint8_t* pixels = nullptr;
        // The error value has bits above the low 24, so it can never equal a masked colour and a
        // failed lock makes the comparison fail.
        if (LockScreenSurface(surface, &pixels) != 0)
            return 0xDEADBEEF;
        uint32_t value = 0;
        std::memcpy(&value, pixels + size_t(y) * size_t(surface.desc.pitch) + size_t(x) * 4, 4);
        UnlockScreenSurface(surface);
        // The top byte is dropped so that the result compares with kRed and kBackground, which
        // carry no alpha.
        return value & 0xFFFFFF;
    }

    std::unique_ptr<platform::ManualClock> clock;
    OffscreenSurfaceHolder image;
};

TEST_F(CursorTest, DrawnAtEachPresentAndLeftInTheFrameWithoutRestore)
{
    ASSERT_EQ(SetImage(), 0);
    MoveTo(10, 10);
    ASSERT_EQ(PresentScreen(0), 0);
    // The hot spot sits on the position; the key colour stays transparent.
    EXPECT_EQ(ShownPixel(10, 10), kRed);
    // With hot spot 2, 2 at position 10, 10 the frame starts at 8, 8 and red covers 10 to 13,
    // which makes 13 the last red pixel and 9 and 14 transparent.
    EXPECT_EQ(ShownPixel(13, 13), kRed);
    EXPECT_EQ(ShownPixel(14, 14), kBackground);
    EXPECT_EQ(ShownPixel(9, 9), kBackground);
    // Without the restore option the draw surface keeps the cursor.
    EXPECT_EQ(PixelAt(*GetCurrentDrawSurface(), 10, 10), kRed);
}

TEST_F(CursorTest, BackgroundRestoreTakesTheCursorOutAfterThePresent)
{
    ASSERT_EQ(SetImage(), 0);
    SetCursorBackgroundRestore(1);
    MoveTo(20, 30);
    ASSERT_EQ(PresentScreen(0), 0);
    EXPECT_EQ(ShownPixel(20, 30), kRed);
    // The screen shows the cursor while the draw surface is already clean, so the restore must
    // come after the present has taken its picture.
    EXPECT_EQ(PixelAt(*GetCurrentDrawSurface(), 20, 30), kBackground);
    // The next present draws it again at the new place.
    MoveTo(40, 5);
    ASSERT_EQ(PresentScreen(0), 0);
    EXPECT_EQ(ShownPixel(40, 5), kRed);
    EXPECT_EQ(ShownPixel(20, 30), kBackground);
    EXPECT_EQ(PixelAt(*GetCurrentDrawSurface(), 40, 5), kBackground);
}

TEST_F(CursorTest, PageFlippingWithRestoreLeavesNoCursorInTheDrawSurface)
{
    Mode(kScreenPageFlip);
    ASSERT_EQ(SetImage(), 0);
    SetCursorBackgroundRestore(1);
    // Several frames are presented so that flipped buffers come round again, and a cursor left
    // behind in one of them would be found.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        MoveTo(10 + 8 * frame, 10);
        ASSERT_EQ(PresentScreen(0), 0);
        EXPECT_EQ(ShownPixel(10 + 8 * frame, 10), kRed);
        // Row 11 cuts through the red square, and columns 0 to 63 take in all three positions, the
        // last of which has red at 26 to 29.
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(PixelAt(*GetCurrentDrawSurface(), x, 11), kBackground) << x;
    }
}

TEST_F(CursorTest, PartlyOffTheRightEdgeIsClipped)
{
    ASSERT_EQ(SetImage(QvPoint{0, 0}), 0);
    MoveTo(kWidth - 4, 10);
    ASSERT_EQ(PresentScreen(0), 0);
    QvCursorRenderer* renderer = GetCursorRenderer();
    // The frame starts at column 636, so four of its eight columns fit. Red begins at image column
    // 2, which puts it at 638, while 636 shows a transparent column.
    const QvBox source = renderer->LayerSourceRect(0);
    EXPECT_EQ(source, (QvBox{0, 0, 4, 8}));
    EXPECT_EQ(renderer->LayerScreenRect(0), (QvBox{kWidth - 4, 10, kWidth, 18}));
    EXPECT_EQ(ShownPixel(kWidth - 2, 12), kRed);
    EXPECT_EQ(ShownPixel(kWidth - 4, 12), kBackground);
}

TEST_F(CursorTest, WhollyOffTheScreenDrawsNothingAndRestoresTheOldArea)
{
    ASSERT_EQ(SetImage(), 0);
    QvCursorRenderer* renderer = GetCursorRenderer();
    QvScreenSurface& draw = *GetCurrentDrawSurface();
    // Calling Render directly leaves the present out, so the draw surface can be examined after
    // each single step.
    renderer->Render(QvPoint{10, 10}, &draw);
    EXPECT_EQ(PixelAt(draw, 10, 10), kRed);
    EXPECT_NE(renderer->SavedLayer(), 0);
    // A hot spot far to the left puts the frame beyond the right edge.
    int32_t result;
    QvRect frame;
    frame.Set(0, 0, 8, 8);
    // The frame now starts at 10 + 1000 = 1010, past the 640 columns. Nothing is drawn, yet the
    // old area must still be put back, after which no saved layer remains.
    renderer->SetImage(&result, &image.surface, &frame, QvPoint{-1000, 0});
    renderer->Render(QvPoint{10, 10}, &draw);
    EXPECT_EQ(PixelAt(draw, 10, 10), kBackground);
    EXPECT_EQ(renderer->SavedLayer(), 0);
}

TEST_F(CursorTest, AMoveSmallerThanTheCursorOverlapsWithoutLeavingTrails)
{
    ASSERT_EQ(SetImage(QvPoint{0, 0}), 0);
    QvCursorRenderer* renderer = GetCursorRenderer();
    QvScreenSurface& draw = *GetCurrentDrawSurface();
    renderer->Render(QvPoint{10, 10}, &draw); // red at 12..15
    renderer->Render(QvPoint{12, 10}, &draw); // red at 14..17
    EXPECT_EQ(renderer->OverlapFlag(), 1);
    // Row 13 is image row 3, inside the red square. Columns 8 to 21 span both frames, 10 to 17 and
    // 12 to 19, with two more on each side.
    for (int x = 8; x < 22; ++x) {
        const bool red = x >= 14 && x < 18;
        EXPECT_EQ(PixelAt(draw, x, 13), red ? kRed : kBackground) << x;
    }
    // Back to the first place: the area of the second is clean again.
    renderer->Render(QvPoint{10, 10}, &draw);
    // Red from the first cursor would reappear here if it had been saved as part of the second
    // one's background.
    for (int x = 8; x < 22; ++x) {
        const bool red = x >= 12 && x < 16;
        EXPECT_EQ(PixelAt(draw, x, 13), red ? kRed : kBackground) << x;
    }
    // Touching rectangles count as overlapping.
    renderer->Render(QvPoint{18, 10}, &draw);
    EXPECT_EQ(renderer->OverlapFlag(), 1);
    EXPECT_EQ(PixelAt(draw, 13, 13), kBackground);
}

TEST_F(CursorTest, SameImageTwiceStillRedraws)
{
    ASSERT_EQ(SetImage(), 0);
    QvCursorRenderer* renderer = GetCursorRenderer();
    QvScreenSurface& draw = *GetCurrentDrawSurface();
    renderer->Render(QvPoint{10, 10}, &draw);
    FillScreenSurface(draw, nullptr, 0xFF000000u | kBackground, 0, 0); // the frame is drawn afresh
    // Position and image are the same as last time, so this call does nothing and the freshly
    // filled frame stays without a cursor.
    renderer->Render(QvPoint{10, 10}, &draw);
    EXPECT_EQ(PixelAt(draw, 10, 10), kBackground); // unchanged position: skipped
    // Setting the image again, even the same one, makes the next Render draw at an unchanged
    // position.
    ASSERT_EQ(SetImage(), 0);
    renderer->Render(QvPoint{10, 10}, &draw);
    EXPECT_EQ(PixelAt(draw, 10, 10), kRed);
}

TEST_F(CursorTest, FramesOutsideTheImageAreRefused)
{
    ASSERT_EQ(SetImage(), 0);
    // In order: left below zero, right past 8, bottom past 8, right before left, no height, and an
    // end far outside the image.
    const QvRect bad[] = {{-1, 0, 4, 4}, {0, 0, 9, 8}, {0, 0, 8, 9}, {4, 4, 2, 6}, {0, 4, 8, 4}, {6, 6, 100, 100}};
    for (const QvRect& frame : bad) {
        // Starts at 0 here, so the -1 must have been written by the call.
        int32_t result = 0;
        const QvPoint hot{0, 0};
        EXPECT_EQ(*SetCursorImage(&result, &image.surface, &frame, &hot), -1)
            << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom;
    }
    // The cursor set before is still the one drawn.
    MoveTo(10, 10);
    ASSERT_EQ(PresentScreen(0), 0);
    EXPECT_EQ(ShownPixel(10, 10), kRed);
    EXPECT_EQ(GetCursorRenderer()->LayerWidth(), 8);
}

TEST_F(CursorTest, ALargerFrameRecreatesTheLayers)
{
    ASSERT_EQ(SetImage(), 0);
    MoveTo(10, 10);
    ASSERT_EQ(PresentScreen(0), 0);
    OffscreenSurfaceHolder big;
    ASSERT_EQ(big.Create(QvSize{16, 12}, 0x800), 0);
    FillScreenSurface(big.surface, nullptr, 0xFF00FF00u, 0, 0);
    QvRect frame;
    frame.Set(0, 0, 16, 12);
    const QvPoint hot{0, 0};
    int32_t result = 1;
    EXPECT_EQ(*SetCursorImage(&result, &big.surface, &frame, &hot), 0);
    EXPECT_EQ(GetCursorRenderer()->LayerWidth(), 16);
    EXPECT_EQ(GetCursorRenderer()->LayerHeight(), 12);
    // Background restore is off, so the first cursor is still in the draw surface and has to be
    // painted over.
    FillScreenSurface(*GetCurrentDrawSurface(), nullptr, 0xFF000000u | kBackground, 0, 0);
    ASSERT_EQ(PresentScreen(0), 0);
    // From 10, 10 the 16 x 12 frame ends at 25, 21. That pixel and the next one outside pin its
    // size.
    EXPECT_EQ(ShownPixel(25, 21), 0x00FF00u);
    EXPECT_EQ(ShownPixel(26, 22), kBackground);
}

TEST_F(CursorTest, AModeChangeHidesTheCursorUntilTheNextImage)
{
    ASSERT_EQ(SetImage(), 0);
    Mode(kScreenBlitPresent);
    MoveTo(10, 10);
    ASSERT_EQ(PresentScreen(0), 0);
    EXPECT_EQ(ShownPixel(10, 10), kBackground);
    // The mode change dropped the cursor's picture, and setting it once more is enough to bring it
    // back.
    ASSERT_EQ(SetImage(), 0);
    ASSERT_EQ(PresentScreen(0), 0);
    EXPECT_EQ(ShownPixel(10, 10), kRed);
}

TEST_F(CursorTest, MouseMovementRedrawsOnTheFrontSurfaceOnlyWhenNotFrozen)
{
    ASSERT_EQ(SetImage(), 0);
    MoveTo(10, 10);
    ASSERT_EQ(PresentScreen(0), 0);
    ASSERT_EQ(ShownPixel(10, 10), kRed);
    // Taken after the explicit present, so a later increase can come only from a redraw caused by
    // the mouse.
    const uint64_t presents = platform::GetPresentCount(GetScreenWindow());

    // Frozen (as after construction): the position moves, the picture not.
    clock->AdvanceMilliseconds(100);
    platform::InjectMouseMove(20, 0);
    // Injected movement is handled on the input thread, so the test waits for the position, 10 +
    // 20 = 30, before it checks that nothing was drawn.
    ASSERT_TRUE(WaitUntil([] { return GetMousePosition()->x == 30; }));
    EXPECT_EQ(platform::GetPresentCount(GetScreenWindow()), presents);
    EXPECT_EQ(ShownPixel(30, 10), kBackground);

    // Free: the next movement after the interval redraws on the front.
    FreezeCursorAnimation(0);
    clock->AdvanceMilliseconds(100);
    platform::InjectMouseMove(10, 0);
    ASSERT_TRUE(WaitUntil([this] { return ShownPixel(40, 10) == kRed; }));
    // The cursor was last drawn at 10, since the frozen move to 30 left no picture. That older
    // place is the one to be cleaned.
    EXPECT_TRUE(WaitUntil([this] { return ShownPixel(10, 10) == kBackground; }));
    EXPECT_EQ(ShownPixel(39, 10), kBackground);
}

TEST_F(CursorTest, ReleasedSurfacesLeaveNoRendererUntilTheNextModeSet)
{
    ASSERT_EQ(SetImage(), 0);
    QvSoftwareCursor* cursor = GetInputSystem().ExistingCursor();
    ASSERT_NE(cursor, nullptr);
    ScreenEvent release;
    release.kind = kScreenEventRelease;
    // The event is sent by hand, so the cursor loses its renderer while the screen itself stays up
    // and can still present.
    EventDispatcher::Dispatch(kEventChannelDisplay, &release);
    EXPECT_EQ(cursor->Controller().Renderer(), nullptr);
    int32_t result = 1;
    QvRect frame;
    frame.Set(0, 0, 8, 8);
    const QvPoint hot{0, 0};
    // Setting an image succeeds without a renderer, and both forms of the colour key call must get
    // through as well.
    EXPECT_EQ(*SetCursorImage(&result, &image.surface, &frame, &hot), 0);
    SetCursorColourKey(nullptr);
    const QvColour key{0xFF00FF00u, 3};
    SetCursorColourKey(&key);
    ASSERT_EQ(PresentScreen(0), 0); // nothing reaches the missing renderer
    ScreenEvent set;
    set.kind = kScreenEventModeSet;
    set.width = kWidth;
    set.height = kHeight;
    EventDispatcher::Dispatch(kEventChannelDisplay, &set);
    EXPECT_NE(cursor->Controller().Renderer(), nullptr);
}

} // namespace

namespace {

TEST_F(CursorTest, ProgramExitWithLiveDevicesAndCursorEndsCleanly)
{
    // The threadsafe style runs the test afresh in a new process. A plain fork would copy only the
    // calling thread, leaving the child without the input thread whose shutdown is being tested.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(SetImage(), 0);
    int32_t result;
    ASSERT_EQ(*InitKeyboard(&result), 0);
    // Static destruction stops the input thread and drops the cursor and
    // its renderer in whatever order the statics go.
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
}

} // namespace
