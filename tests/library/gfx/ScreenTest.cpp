/*
 * Exercises the screen module on a simulated display, from opening the window to the pixels that a
 * present leaves on it. Most tests run on ScreenFixture, which opens the screen over a 1280 x
 * 1024, 16-bit desktop and records each display and present event. The usual path is to set a
 * mode, fill the back buffer, present, and then compare return codes, event order and shown
 * pixels. Simulated failures, the floating-point control word and the window hook outlive a single
 * call, so the order in which a test sets and resets them matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ScreenTestSupport.h"
#include "fixtures/TempDir.h"

namespace {

using screentest::ScreenFixture;
using namespace platform;

using ScreenTest = ScreenFixture;

// The upper bounds are the desktop size that the fixture sets in SetUp, so changing it there
// changes what this test accepts. The four flags gather matches over the whole walk because the
// list order is not part of the check.
TEST_F(ScreenTest, ModeListHoldsTheVideoSettingsModesUpToTheDesktop)
{
    bool has400 = false, has512 = false, has640x16 = false, has640x32 = false;
    int count = 0;
    for (const DisplayMode* m = GetFirstDisplayMode(); m; m = GetNextDisplayMode(m)) {
        ++count;
        EXPECT_LE(m->width, 1280u);
        EXPECT_LE(m->height, 1024u);
        has400 |= m->width == 400 && m->height == 300 && m->bitsPerPixel == 16;
        has512 |= m->width == 512 && m->height == 384 && m->bitsPerPixel == 16;
        has640x16 |= m->width == 640 && m->height == 480 && m->bitsPerPixel == 16;
        has640x32 |= m->width == 640 && m->height == 480 && m->bitsPerPixel == 32;
        // Checks the back link for each neighbouring pair. The last mode has no successor and is
        // skipped.
        if (const DisplayMode* next = GetNextDisplayMode(m)) {
            EXPECT_EQ(next->previous, m);
        }
    }
    EXPECT_TRUE(has400 && has512 && has640x16 && has640x32);
    EXPECT_GT(count, 8);
}

// The fixture has already opened the screen, so the open in this test is the second one. It
// reports success but must keep the same window and the same list head, which is why both pointers
// are saved first.
TEST_F(ScreenTest, SecondOpenChangesNothingAndCloseEmptiesTheList)
{
    WindowHandle window = GetMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsAppWindowTopmost(window));
    EXPECT_STREQ(GetAppWindowTitle(window), GetAppName());
    const DisplayMode* first = GetFirstDisplayMode();
    EXPECT_EQ(OpenScreen(nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetMainWindow(), window);
    EXPECT_EQ(GetFirstDisplayMode(), first);
    CloseScreen();
    EXPECT_FALSE(IsScreenOpen());
    EXPECT_EQ(GetFirstDisplayMode(), nullptr);
    // Asks about the handle saved before the close, which shows that the window itself was
    // destroyed and not merely forgotten.
    EXPECT_FALSE(IsWindowAlive(window));
    CloseScreen(); // closed: only empties the (empty) list
    EXPECT_EQ(GetFirstDisplayMode(), nullptr);
}

TEST_F(ScreenTest, FailedOpenKeepsNoWindow)
{
    // The screen must be closed first. Otherwise the next open would be a second open, which
    // succeeds without creating anything, and the simulated failure would not be reached.
    CloseScreen();
    SimulateDisplayDeviceCreateFailures(1);
    EXPECT_EQ(OpenScreen(nullptr, 1, nullptr, nullptr), -1);
    EXPECT_FALSE(IsScreenOpen());
    EXPECT_EQ(GetMainWindow(), nullptr);
    // The single simulated failure was used up by the open above, so this one succeeds and shows
    // that a failed open leaves nothing that blocks a retry.
    EXPECT_EQ(OpenScreen(nullptr, 0, nullptr, nullptr), 0);
    EXPECT_NE(GetMainWindow(), nullptr);
}

// Follows the events through a first mode set, a change of mode and a release. The record is
// cleared between the steps so that each comparison sees the events of one step.
TEST_F(ScreenTest, ModeSetEventsComeInOrder)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    EXPECT_EQ(Kinds(), (std::vector<int>{kScreenEventSetting, kScreenEventModeSet}));
    const ScreenEvent& set = events.back().screen;
    EXPECT_EQ(set.width, 640);
    EXPECT_EQ(set.height, 480);
    EXPECT_EQ(set.bitsPerPixel, 16);
    EXPECT_EQ(set.windowed, 0);
    EXPECT_EQ(IsScreenActive(), 1);

    events.clear();
    ASSERT_EQ(SetScreenMode(800, 600, 32, 0, nullptr), 0);
    // A mode was already set, so its release is reported between the announcement and the
    // completion of the new one. The first mode set above had nothing to release and sent two
    // events.
    EXPECT_EQ(Kinds(), (std::vector<int>{kScreenEventSetting, kScreenEventRelease, kScreenEventModeSet}));

    events.clear();
    EXPECT_EQ(ReleaseScreenMode(), 0);
    EXPECT_EQ(Kinds(), (std::vector<int>{kScreenEventRelease}));
    EXPECT_EQ(IsScreenActive(), 0);
    EXPECT_EQ(GetDirectDraw(0), nullptr);
}

// Covers three refusals at different depths of the mode set: before any event, after the first
// event, and at the display itself. The first two return -1, while the last passes on the
// DirectDraw error code.
TEST_F(ScreenTest, RefusedModesFailWithTheirEvents)
{
    // Windowed with page flipping: refused before anything is sent.
    EXPECT_EQ(SetScreenMode(640, 480, 16, kScreenWindowed | kScreenPageFlip, nullptr), -1);
    EXPECT_TRUE(events.empty());

    // A windowed depth other than the desktop's: refused after event 6.
    SetDesktopDisplayModeOverride(1280, 1024, 32);
    EXPECT_EQ(SetScreenMode(640, 480, 16, kScreenWindowed, nullptr), -1);
    EXPECT_EQ(Kinds(), (std::vector<int>{kScreenEventSetting}));

    // A mode the display does not list.
    events.clear();
    // A width of 641 is one pixel off a listed mode. After the refusal neither the display object
    // nor a primary surface may remain.
    EXPECT_EQ(SetScreenMode(641, 480, 16, kScreenBlitPresent, nullptr), DDERR_INVALIDMODE);
    EXPECT_EQ(GetDirectDraw(0), nullptr);
    EXPECT_EQ(GetPrimarySurface().surface, nullptr);
}

TEST_F(ScreenTest, FailedDisplayCreationShowsItsMessage)
{
    // The box count is compared with its value before the call, so boxes shown earlier do not
    // affect the result.
    const uint32_t boxes = MessageBoxCount();
    // Set after the fixture has opened the screen, so the one failure hits the mode set and not
    // the open.
    SimulateDisplayDeviceCreateFailures(1);
    EXPECT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), -1);
    EXPECT_EQ(MessageBoxCount(), boxes + 1);
    EXPECT_STREQ(LastMessageBoxText(), "Failed to create Direct Draw object");
    EXPECT_STREQ(LastMessageBoxCaption(), "TO DO");
    // The next attempt creates the display again.
    EXPECT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
}

TEST_F(ScreenTest, FormattedMessageIsCutToItsBuffer)
{
    const std::string longText(5000, 'a');
    ShowFormattedMessage("%s%d", longText.c_str(), 42);
    // 2047 characters and the terminating zero fill 2048 bytes. The text is 5000 characters long
    // before the number is added, so the "42" falls entirely past the cut.
    EXPECT_EQ(std::strlen(LastMessageBoxText()), 2047u);
    EXPECT_STREQ(LastMessageBoxCaption(), "TO DO");
    // The screen window is top-most again after the box.
    EXPECT_TRUE(IsAppWindowTopmost(GetMainWindow()));
}

// The alternative flag alone must give a real flip chain. The primary's creation flags then hold
// both flip flags, although the caller passed one.
TEST_F(ScreenTest, FlagFourMeansAFlipChain)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenPageFlipAlt, nullptr), 0);
    QvScreenSurface& back = GetBackBufferSurface();
    ASSERT_NE(back.surface, nullptr);
    DisplaySurfaceDesc desc;
    ASSERT_EQ(back.surface->GetSurfaceDesc(desc), DD_OK);
    EXPECT_TRUE(desc.caps & DDSCAPS_BACKBUFFER);
    EXPECT_EQ(GetPrimarySurface().creationFlags, uint32_t(kScreenPageFlipAlt | kScreenPageFlip));
    events.clear();
    EXPECT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(Kinds(), (std::vector<int>{100 + kPresentBeforeFlip, 100 + kPresentAfterFlip}));
    // The event carries the address of the library's own surface object, so a listener can draw
    // into the back buffer before it is flipped.
    EXPECT_EQ(events[0].present.surface, &back);
}

// Follows the contents of two buffers through two flips. Red is drawn and shown, the old black
// front becomes the back buffer, blue is drawn over it and shown, and red returns to the back. A
// present that copied instead of swapping would leave red in the back buffer after the first step.
TEST_F(ScreenTest, FlipsReallySwapBuffers)
{
    ASSERT_EQ(SetScreenMode(640, 480, 32, kScreenPageFlip, nullptr), 0);
    QvScreenSurface& back = GetBackBufferSurface();
    ASSERT_EQ(FillScreenSurface(back, nullptr, 0xFFFF0000, 0, 0), 0);
    ASSERT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(ShownPixel(10, 10), 0xFF0000u);
    // An argument of 0 makes the flip wait for the display. The second present below passes 1 and
    // must reach the surface with no flags.
    EXPECT_EQ(GetPrimarySurface().surface->LastFlipFlags(), DDFLIP_WAIT);

    // The back buffer now holds the old front: black.
    uint8_t* pixels = nullptr;
    ASSERT_EQ(LockScreenSurface(back, &pixels), 0);
    uint32_t first;
    // The mode is 32 bits deep, so four bytes are exactly one pixel. Copying them avoids reading a
    // byte buffer through a pointer of another type.
    std::memcpy(&first, pixels, 4);
    EXPECT_EQ(first, 0u);
    UnlockScreenSurface(back);

    ASSERT_EQ(FillScreenSurface(back, nullptr, 0xFF0000FF, 0, 0), 0);
    ASSERT_EQ(PresentScreen(1), DD_OK);
    // The last pixel of the 640 x 480 frame, so the fill and the flip must reach the far corner.
    EXPECT_EQ(ShownPixel(639, 479), 0x0000FFu);
    EXPECT_EQ(GetPrimarySurface().surface->LastFlipFlags(), 0u);
    ASSERT_EQ(LockScreenSurface(back, &pixels), 0);
    std::memcpy(&first, pixels, 4);
    // Only the 24 colour bits are compared, so the contents of the top byte do not matter.
    EXPECT_EQ(first & 0xFFFFFF, 0xFF0000u); // red came back
    UnlockScreenSurface(back);
    EXPECT_EQ(GetPresentCount(GetScreenWindow()), 2u);
}

// One front and two back buffers make three surfaces, and three rounds take each of them to the
// front once. The same reference is filled in each round, so after a flip it must stand for the
// buffer that is next to be shown. If it did not, a later round would show an old colour.
TEST_F(ScreenTest, TwoBackBuffersRotate)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenPageFlip | kScreenTwoBackBuffers, nullptr), 0);
    QvScreenSurface& back = GetBackBufferSurface();
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    const uint32_t shown[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(FillScreenSurface(back, nullptr, colours[i], 0, 0), 0);
        ASSERT_EQ(PresentScreen(0), DD_OK);
        EXPECT_EQ(ShownPixel(0, 0), shown[i]);
    }
}

TEST_F(ScreenTest, BusyFlipsAreRetriedButNotForever)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenPageFlip, nullptr), 0);
    DisplaySurface* primary = GetPrimarySurface().surface;

    primary->SimulateFlipResults(DDERR_WASSTILLDRAWING, 5);
    EXPECT_EQ(PresentScreen(0), DD_OK);
    // Five busy results and the sixth, successful attempt give six calls.
    EXPECT_EQ(primary->FlipCalls(), 6u);

    // A display that never stops drawing: the present gives up and says so.
    events.clear();
    // The number of busy results is far above the retry limit, so the limit and not the simulation
    // ends the loop. If the limit were raised past it, the present would succeed and the test
    // would fail.
    primary->SimulateFlipResults(DDERR_SURFACEBUSY, 1000000);
    EXPECT_EQ(PresentScreen(0), DDERR_SURFACEBUSY);
    // The call counter keeps running across presents, so the six calls from the first part are
    // added to the limit.
    EXPECT_EQ(primary->FlipCalls(), 6u + uint32_t(kMaxFlipAttempts));
    // The closing event is sent even though the flip failed, so listeners can rely on the pair.
    EXPECT_EQ(Kinds(), (std::vector<int>{100 + kPresentBeforeFlip, 100 + kPresentAfterFlip}));

    // Any other error ends the present at once.
    primary->SimulateFlipResults(DDERR_GENERIC, 1);
    const uint32_t before = primary->FlipCalls();
    EXPECT_EQ(PresentScreen(0), DDERR_GENERIC);
    EXPECT_EQ(primary->FlipCalls(), before + 1);
}

// In a full-screen mode the argument decides whether the copy waits: 0 gives the wait flag and 1
// gives no flags. The windowed test further down shows the other case, where the argument makes no
// difference.
TEST_F(ScreenTest, FullScreenBlitPresentWaitsUnlessAskedNotTo)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    DisplaySurface* primary = GetPrimarySurface().surface;
    ASSERT_EQ(FillScreenSurface(GetBackBufferSurface(), nullptr, 0xFF00FF00, 0, 0), 0);
    events.clear();
    EXPECT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(primary->LastBltFlags(), DDBLTFAST_WAIT);
    EXPECT_EQ(Kinds(), (std::vector<int>{100 + kPresentBeforeBlit, 100 + kPresentAfterBlit}));
    EXPECT_EQ(ShownPixel(100, 100), 0x00FF00u);
    EXPECT_EQ(PresentScreen(1), DD_OK);
    EXPECT_EQ(primary->LastBltFlags(), 0u);
}

// Listeners see the events of a blit present, yet the primary counts one flip. The frame is drawn
// to an off-screen back buffer and reaches the display through the primary's own chain.
TEST_F(ScreenTest, ModeXPrimaryPresentsThroughItsOwnFlipChain)
{
    SimulateModeXPrimaries(true);
    const int32_t result = SetScreenMode(400, 300, 8, kScreenBlitPresent, nullptr);
    // Switched off before the result is checked. A failing ASSERT leaves the test at once and
    // would otherwise leave the simulation on for the tests that follow.
    SimulateModeXPrimaries(false);
    ASSERT_EQ(result, 0);
    QvScreenSurface& back = GetBackBufferSurface();
    DisplaySurfaceDesc desc;
    ASSERT_EQ(back.surface->GetSurfaceDesc(desc), DD_OK);
    EXPECT_FALSE(desc.caps & DDSCAPS_BACKBUFFER); // an off-screen back buffer
    // In an 8-bit mode the fill takes the palette index, here 255, and not the colour argument,
    // which is 0. Were the colour used, the pixel checked below would not be magenta.
    ASSERT_EQ(FillScreenSurface(back, nullptr, 0, 255, 0), 0);
    events.clear();
    ASSERT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(Kinds(), (std::vector<int>{100 + kPresentBeforeBlit, 100 + kPresentAfterBlit}));
    EXPECT_EQ(GetPrimarySurface().surface->FlipCalls(), 1u);
    EXPECT_EQ(ShownPixel(399, 299), 0xFF00FFu); // entry 255 of the default palette
    ReleaseScreenMode();
}

TEST_F(ScreenTest, WindowedPresentAlwaysWaitsAndFillsTheClientArea)
{
    // The depth must equal that of the fixture's 16-bit desktop, or the windowed mode is refused.
    // No present method is given, and the creation flags below show that blitting is chosen.
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenWindowed, nullptr), 0);
    EXPECT_EQ(GetPrimarySurface().creationFlags, uint32_t(kScreenWindowed | kScreenBlitPresent));
    EXPECT_EQ(events.back().screen.windowed, 0);
    ASSERT_EQ(FillScreenSurface(GetBackBufferSurface(), nullptr, 0xFF0000FF, 0, 0), 0);
    // Passes 1, which drops the wait in full-screen modes. In a window the copy still carries the
    // wait flag.
    EXPECT_EQ(PresentScreen(1), DD_OK);
    EXPECT_EQ(GetPrimarySurface().surface->LastBltFlags(), DDBLT_WAIT);
    PresentedFrame frame;
    ASSERT_TRUE(GetPresentedFrame(GetScreenWindow(), frame));
    EXPECT_EQ(frame.width, 1280); // the created window covers the desktop
    // The 640 x 480 back buffer is stretched over the larger client area, so the first and the
    // last pixel must both have the fill colour.
    EXPECT_EQ(frame.pixels.front(), 0x0000FFu);
    EXPECT_EQ(frame.pixels.back(), 0x0000FFu);
}

// With no palette given, entry 200 of the default one is red 200, green 0, blue 200. Since 200 is
// 0xC8, a surface filled with index 200 shows as 0xC800C8, and the white colour argument plays no
// part.
TEST_F(ScreenTest, EightBitModeShowsThroughThePalette)
{
    ASSERT_EQ(SetScreenMode(640, 480, 8, kScreenBlitPresent, nullptr), 0);
    QvPaletteEntry* palette = GetLibraryPalette();
    EXPECT_EQ(palette[200].red, 200);
    EXPECT_EQ(palette[200].green, 0);
    EXPECT_EQ(palette[200].blue, 200);
    QvScreenSurface& back = GetBackBufferSurface();
    EXPECT_EQ(back.palette, palette);
    ASSERT_EQ(FillScreenSurface(back, nullptr, 0xFFFFFFFF, 200, 0), 0);
    ASSERT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(ShownPixel(5, 5), 0xC800C8u);

    // Only the palette entry changes and the back buffer is not filled again. The stored index 200
    // now leads to green, so the next present shows the new colour.
    QvPaletteEntry green{0, 255, 0, 0};
    SetPaletteEntries(&green, 200, 1);
    ASSERT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(ShownPixel(5, 5), 0x00FF00u);

    QvPaletteEntry read[2];
    // Reads entries 199 and 200. The first must be untouched and the second must be the new green,
    // which shows that the change covered exactly one entry.
    GetPaletteEntries(read, 199, 2);
    EXPECT_EQ(read[0].red, 199);
    EXPECT_EQ(read[1].green, 255);
}

TEST_F(ScreenTest, GivenPaletteIsUsedAndAFailedReadLeavesTheBufferAlone)
{
    QvPaletteEntry given[256];
    for (int i = 0; i < 256; ++i)
        given[i] = QvPaletteEntry{uint8_t(255 - i), uint8_t(i), 7, 0};
    ASSERT_EQ(SetScreenMode(640, 480, 8, kScreenPageFlip, given), 0);
    // Entry 10 of the given palette has red 255 - 10 = 245. In the default palette red follows the
    // index, so the value shows which palette is in use.
    EXPECT_EQ(GetLibraryPalette()[10].red, 245);
    ASSERT_NE(GetScreenPalette(), nullptr);
    GetScreenPalette()->SimulateReadFailure(true);
    QvPaletteEntry buffer[4] = {};
    // A marker for the failed read. Entry 0 of the given palette has red 255, so a read that went
    // through would replace the 99.
    buffer[0].red = 99;
    EXPECT_EQ(GetPaletteEntries(buffer, 0, 4), buffer);
    EXPECT_EQ(buffer[0].red, 99);
    GetScreenPalette()->SimulateReadFailure(false);
}

TEST_F(ScreenTest, WindowedEightBitModeTakesTheSystemPalette)
{
    // A windowed mode must have the desktop's depth, so the desktop has to be 8 bits deep before
    // this mode can be set.
    SetDesktopDisplayModeOverride(1280, 1024, 8);
    ASSERT_EQ(SetScreenMode(640, 480, 8, kScreenWindowed, nullptr), 0);
    const QvPaletteEntry& entry = GetLibraryPalette()[100];
    EXPECT_EQ(entry.red, 100);
    // Green tells the palettes apart: the system palette is grey here, while the default palette's
    // checked entry has green 0.
    EXPECT_EQ(entry.green, 100);
    EXPECT_EQ(entry.blue, 100);
}

// The failing present restores both the primary and the back buffer but still returns the error.
// DirectDraw does not bring back the contents of a restored surface, so a caller should draw the
// frame again before the next present.
TEST_F(ScreenTest, LostSurfacesAreRestoredByThePresentWhichStillFails)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    GetDirectDraw(0)->SimulateLoseAllSurfaces();
    EXPECT_EQ(GetPrimarySurface().surface->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(PresentScreen(0), DDERR_SURFACELOST);
    EXPECT_EQ(GetPrimarySurface().surface->IsLost(), DD_OK);
    EXPECT_EQ(GetBackBufferSurface().surface->IsLost(), DD_OK);
    EXPECT_EQ(PresentScreen(0), DD_OK);
}

TEST_F(ScreenTest, PresentAndClearFillsTheDrawSurfaceAfterPresenting)
{
    ASSERT_EQ(SetScreenMode(640, 480, 32, kScreenBlitPresent, nullptr), 0);
    ASSERT_EQ(FillScreenSurface(GetBackBufferSurface(), nullptr, 0xFFFFFFFF, 0, 0), 0);
    EXPECT_EQ(PresentAndClearScreen(0xFF102030, 0), DD_OK);
    // White on the display shows that the clear did not run before the present. The clear colour
    // appears only with the second present, which shows that it went to the draw surface.
    EXPECT_EQ(ShownPixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(ShownPixel(1, 1), 0x102030u);
}

TEST_F(ScreenTest, CurrentDrawSurfaceChoosesWhatIsPresented)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    OffscreenSurfaceHolder other;
    ASSERT_EQ(other.Create(QvSize{640, 480}, 0), 0);
    ASSERT_EQ(FillScreenSurface(other.surface, nullptr, 0xFFFF0000, 0, 0), 0);
    SetCurrentDrawSurface(&other.surface);
    EXPECT_EQ(GetCurrentDrawSurface(), &other.surface);
    EXPECT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(ShownPixel(0, 0), 0xFF0000u);
    // Null selects the back buffer again. This is done while the local surface still exists,
    // because the fixture closes the screen after it has been destroyed.
    SetCurrentDrawSurface(nullptr);
    EXPECT_EQ(GetCurrentDrawSurface(), &GetBackBufferSurface());
}

// The six low bits of the x87 control word mask its exceptions. Starting from 0x0300, with none
// masked, the mode set gives 0x0300 | 0x003F = 0x033F and keeps the precision bits. The release
// must bring back 0x0300 even after two mode sets.
TEST_F(ScreenTest, FpuSetupMasksExceptionsUntilTheModeIsReleased)
{
    FpuControlWord::Load(0x0300);
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent | kScreenFpuSetup, nullptr), 0);
    EXPECT_EQ(FpuControlWord::Current(), 0x033F);
    EXPECT_TRUE(GetDirectDraw(0)->CooperativeLevel() & DDSCL_FPUSETUP);
    // Something else changed the word: the next mode set puts it back.
    FpuControlWord::Load(0x0300);
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent | kScreenFpuSetup, nullptr), 0);
    EXPECT_EQ(FpuControlWord::Current(), 0x033F);
    ReleaseScreenMode();
    EXPECT_EQ(FpuControlWord::Current(), 0x0300);
    // 0x037F is the x87 default word. It is loaded so that later tests do not run with unmasked
    // exceptions.
    FpuControlWord::Load(0x037F);
}

// Set takes the bits to switch on and the bits to switch off, and remembers the old state of both
// groups. From 0x1234 it clears 0x0030 and sets 0x0003, giving 0x1207, with saved bits 0x1234 &
// 0x0033 = 0x0030. Reapply returns 0 when the word already has the wanted bits and 1 when it had
// to put them back.
TEST(FpuControlWordTest, SetUndoRestoreAndReapply)
{
    FpuControlWord::Load(0x1234);
    {
        FpuControlWord word;
        word.Set(0x0003, 0x0030);
        EXPECT_EQ(FpuControlWord::Current(), (0x1234 & ~0x0030) | 0x0003);
        EXPECT_EQ(word.savedBits, 0x1234 & 0x0033);
        EXPECT_EQ(word.Reapply(), 0);
        FpuControlWord::Load(0x1234);
        EXPECT_EQ(word.Reapply(), 1);
        EXPECT_EQ(FpuControlWord::Current(), (0x1234 & ~0x0030) | 0x0003);
        FpuControlWord::Load(uint16_t(FpuControlWord::Current() | 0x8000)); // an unrelated change survives
    }
    // The object's end restores only the bits it had changed. 0x9207 without 0x0033 is 0x9204, and
    // the saved 0x0030 makes it 0x9234, so the unrelated top bit stays.
    EXPECT_EQ(FpuControlWord::Current(), 0x1234 | 0x8000);
    FpuControlWord::Load(0x037F);
}

TEST_F(ScreenTest, WindowProcedureHandlesActivationCloseAndTheAltKey)
{
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    WindowHandle window = GetMainWindow();
    events.clear();
    // The cursor is made visible before each activation message. Otherwise a cursor that was
    // already hidden would let the check pass without the handler doing anything.
    SetSystemCursorVisible(true);
    PostWindowMessage(window, WM_ACTIVATE, WA_INACTIVE, 0);
    PumpMessages();
    EXPECT_EQ(IsScreenActive(), 0);
    EXPECT_FALSE(IsSystemCursorVisible()); // hidden on deactivation as on activation
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].screen.kind, kScreenEventActivate);
    EXPECT_EQ(events[0].screen.active, 0);
    SetSystemCursorVisible(true);
    PostWindowMessage(window, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    PumpMessages();
    EXPECT_EQ(IsScreenActive(), 1);
    EXPECT_FALSE(IsSystemCursorVisible());
    EXPECT_EQ(events.back().screen.active, 1);

    // Activation of another window is not the screen's.
    WindowDesc desc;
    // The other window shares the screen's procedure, so the handle alone can tell the two apart.
    desc.proc = &ScreenWindowProc;
    WindowHandle other = CreateAppWindow(desc);
    events.clear();
    PostWindowMessage(other, WM_ACTIVATE, WA_INACTIVE, 0);
    PumpMessages();
    EXPECT_TRUE(events.empty());
    DestroyAppWindow(other);

    // A lambda without captures is needed for a plain function pointer, so the counter has to be
    // static. It is set to zero separately because a static keeps its value when the test is
    // repeated in one process.
    static int s_hooked = 0;
    s_hooked = 0;
    SetWindowProcHook([](WindowHandle, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        ++s_hooked;
        return message == WM_USER ? 55 : 0;
    });
    // The Alt key's menu command is swallowed before the hook sees it. WM_USER below does reach
    // the hook, and its non-zero answer becomes the result.
    EXPECT_EQ(ScreenWindowProc(window, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
    EXPECT_EQ(s_hooked, 0);
    EXPECT_EQ(ScreenWindowProc(window, WM_USER, 0, 0), 55);
    EXPECT_EQ(s_hooked, 1);
    EXPECT_EQ(ScreenWindowProc(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(s_hooked, 1);
    EXPECT_EQ(IsCloseRequested(), 1);
    // The hook is not reset by the fixture, so it must be removed here or it would see the
    // messages of later tests.
    SetWindowProcHook(nullptr);
}

TEST_F(ScreenTest, ModeSetDropsMessagesThatWereWaiting)
{
    // Posted but not pumped, so the message is still waiting when the mode is set. An empty queue
    // alone could also mean that it was handled; the absent close request shows that it was
    // dropped.
    PostWindowMessage(GetMainWindow(), WM_CLOSE, 0, 0);
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    EXPECT_EQ(PendingWindowMessageCount(), 0u);
    EXPECT_EQ(IsCloseRequested(), 0);
    EXPECT_TRUE(IsAppWindowVisible(GetMainWindow()));
}

TEST_F(ScreenTest, PresentedFrameCanBeWrittenAsPng)
{
    ASSERT_EQ(SetScreenMode(400, 300, 24, kScreenBlitPresent, nullptr), 0);
    // The right edge is exclusive, so columns 0 to 199 are filled and column 399 stays black. At
    // 24 bits each channel keeps all eight bits and the colour comes back unchanged.
    QvRect half{0, 0, 200, 300};
    ASSERT_EQ(FillScreenSurface(GetBackBufferSurface(), &half, 0xFF804020, 0, 0), 0);
    ASSERT_EQ(PresentScreen(0), DD_OK);
    EXPECT_EQ(ShownPixel(0, 0), 0x804020u);
    EXPECT_EQ(ShownPixel(399, 0), 0u);
    fixtures::TempDir work;
    const std::string path = work.File("frame.png");
    ASSERT_TRUE(WritePresentedFramePng(GetScreenWindow(), path.c_str()));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char magic[8] = {};
    EXPECT_EQ(std::fread(magic, 1, 8, f), 8u);
    std::fclose(f);
    // A PNG file starts with an eight-byte signature whose second to fourth bytes are these
    // letters.
    EXPECT_EQ(magic[1], 'P');
    EXPECT_EQ(magic[2], 'N');
    EXPECT_EQ(magic[3], 'G');
}

} // namespace
