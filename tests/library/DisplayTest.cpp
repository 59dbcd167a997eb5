/*
 * Drives the display object headless: it opens, changes modes, draws, presents and saves
 * screenshots, and the tests read back the presented frame, the log or the written file. The
 * display and its settings are global, so the fixture saves the video settings and folders, sets
 * known values, and restores them after closing the display. A shared vector of handler events
 * shows what the display sent and in which order. Tests outside the fixture cover palette colours
 * and the library window procedure, and put back the palette and the hook they replace.
 */
#include "library/Display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "library/Console.h"
#include "library/DisplayDevice.h"
#include "library/ErrorScreen.h"
#include "library/FilePath.h"
#include "library/LibraryCore.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"

namespace {

std::vector<int32_t> g_handlerEvents;
// Adds 100 when a user pointer is passed, so one vector tells the registrations apart: event 1 is
// recorded as 1 without a user and as 101 with one.
void RecordHandler(int32_t event, int32_t, int32_t, void* user)
{
    g_handlerEvents.push_back(event + (user ? 100 : 0));
}
// Records nothing; it serves as a second callback address that removal must not confuse with
// RecordHandler.
void OtherHandler(int32_t, int32_t, int32_t, void*) {}

class DisplayTest : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        m_savedBase = GetBaseDirectory();
        // Screenshots go below the base directory and MESSAGE.LOG into the log directory. Both are
        // set to one temporary folder, where ReadWork looks.
        SetBaseDirectory(m_work.Path().c_str());
        m_savedLogDirectory = GetLogDirectory(); // the test program's own log folder
        SetLogDirectory(m_work.Path().c_str());
        // A fixed desktop mode keeps the results independent of the machine the tests run on.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 16);
        ResetDisplayDeviceTable();
        g_handlerEvents.clear();
        CVideoSettings& video = GetSettings().Video;
        m_savedVideo = {video.ScreenWidth, video.ScreenHeight, video.ScreenDepth,
                        video.ScreenWindowed, video.ScreenSwap, video.ScreenHardware3D};
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 16;
        video.ScreenWindowed = 0;
        video.ScreenSwap = 0;
        video.ScreenHardware3D = 1;
    }
    void TearDown() override
    {
        CDisplay& display = GetDisplay();
        // Removal takes out one entry and answers its slot, or kDisplayHandlerSlots when nothing
        // matches, so each loop runs until no copy is left. Both users are tried because the pair
        // must match. The display outlives the test, and an entry left behind would hold a pointer
        // into a destroyed fixture.
        for (void* user : {static_cast<void*>(nullptr), static_cast<void*>(&m_user)}) {
            while (display.RemoveMessageHandler(&RecordHandler, user) != kDisplayHandlerSlots) {
            }
            while (display.RemoveMessageHandler(&OtherHandler, user) != kDisplayHandlerSlots) {
            }
        }
        display.Close();
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = m_savedVideo.width;
        video.ScreenHeight = m_savedVideo.height;
        video.ScreenDepth = m_savedVideo.bitsPerPixel;
        video.ScreenWindowed = m_savedVideo.windowed;
        video.ScreenSwap = m_savedVideo.swap;
        video.ScreenHardware3D = m_savedVideo.hardware3D;
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        SetLogDirectory(m_savedLogDirectory.c_str());
        SetBaseDirectory(m_savedBase.c_str());
        SetCloseRequested(0);
        SettingsTestBase::TearDown();
    }
    std::string ReadWork(const std::string& name)
    {
        // The outcome of the read is ignored, so a missing file gives an empty string. The
        // screenshot test uses that to show that a number was not taken.
        std::string content;
        fixtures::ReadFileBytes(m_work.File(name), content);
        return content;
    }

    fixtures::TempDir m_work;
    int m_user = 0; // the user pointer the handlers of a test are added with
    std::string m_savedLogDirectory;
    std::string m_savedBase;
    QvDisplayMode m_savedVideo;
};

TEST_F(DisplayTest, OpensHeadlessSetsModesSwapsAndClears)
{
    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    EXPECT_TRUE(display.IsOpen());
    EXPECT_EQ(display.CurrentMode().width, 640);
    EXPECT_EQ(display.CurrentMode().bitsPerPixel, 16);
    EXPECT_EQ(GetSettings().Video.EngineId, kEngineSoftware3DMmx); // no hardware 3-D device
    EXPECT_EQ(GetSettings().Video.GuidIndexVerifiedWorking, 1);
    EXPECT_EQ(display.GetChosenDeviceGuid(), nullptr);              // the primary driver
    EXPECT_GT(display.VideoMemory(), 0u);
    EXPECT_FALSE(display.HasZBuffer());                             // no 3-D device layer attaches one
    // Opening installs the display's own assertion handler and window hook; after Close the
    // assertion handler is LibraryAssertBox again.
    EXPECT_EQ(GetAssertHandler(), &ReportAssertion);
    EXPECT_EQ(GetWindowProcHook(), &DisplayWindowHook);

    // Draw, present, and read the frame back from the headless window.
    ASSERT_EQ(display.LockScreen(), 1);
    const QvSurface& desc = display.DrawSurfaceDesc();
    ASSERT_NE(desc.data, nullptr);
    EXPECT_EQ(desc.width, 640);
    reinterpret_cast<uint16_t*>(desc.data)[0] = 0xF800; // red in 565
    display.UnlockScreen();
    // Success is 0 here, while Open and LockScreen answer 1.
    EXPECT_EQ(display.SwapScreen(), 0);
    platform::PresentedFrame frame;
    ASSERT_TRUE(platform::GetPresentedFrame(GetScreenWindow(), frame));
    ASSERT_EQ(frame.width, 640);
    // The five red bits of 0xF800 are all set and widen to 255, giving 0xFF0000. The mask drops
    // the top byte, which carries no colour.
    EXPECT_EQ(frame.pixels[0] & 0xFFFFFF, 0xFF0000u);

    display.ClearScreen();
    ASSERT_EQ(display.LockScreen(), 1);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(display.DrawSurfaceDesc().data)[0], 0);
    display.UnlockScreen();

    // Another listed mode, then one that is not listed.
    g_handlerEvents.clear();
    display.AddMessageHandler(&RecordHandler, nullptr);
    ASSERT_EQ(display.SetScreenMode({800, 600, 32, 0, 0, 1}), 1);
    EXPECT_EQ(display.CurrentMode().bitsPerPixel, 32);
    // One mode change reaches a handler as event 2 and then event 3. No user was given, so nothing
    // is added to the numbers.
    EXPECT_EQ(g_handlerEvents, (std::vector<int32_t>{2, 3}));
    // A refused mode leaves the current one in force, and the reason goes to the log.
    EXPECT_EQ(display.SetScreenMode({801, 600, 32, 0, 0, 1}), 0);
    EXPECT_EQ(display.CurrentMode().width, 800);
    EXPECT_NE(ReadWork("MESSAGE.LOG").find("Screen Mode 801*600 (32 bpp) is not available\n"), std::string::npos);

    display.Close();
    EXPECT_FALSE(display.IsOpen());
    EXPECT_FALSE(IsScreenOpen());
    EXPECT_EQ(GetAssertHandler(), &LibraryAssertBox);
}

TEST_F(DisplayTest, FallsBackTo640x480)
{
    // No listed mode is 999 wide. Open then falls back to 640 by 480, where SetScreenMode would
    // refuse the mode and change nothing.
    GetSettings().Video.ScreenWidth = 999;
    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    EXPECT_EQ(display.CurrentMode().width, 640);
    EXPECT_EQ(display.CurrentMode().height, 480);
}

TEST_F(DisplayTest, WindowedModeOpensTheLibraryWindow)
{
    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    // The values are width, height, depth, windowed, swap and 3-D hardware, so the fourth one asks
    // for a window.
    ASSERT_EQ(display.SetScreenMode({400, 300, 16, 1, 0, 1}), 1);
    CWindowTest& window = display.LibraryWindow();
    ASSERT_TRUE(window.IsOpen());
    QvRect client;
    window.GetClientRect(client);
    // The mode gives the size of the client area; the window's frame is not counted in it.
    EXPECT_EQ(client.Width(), 400);
    EXPECT_EQ(client.Height(), 300);
    ASSERT_NE(display.GetDrawSurface(), nullptr);
    // In a window the drawing goes straight to the window's own surface.
    EXPECT_EQ(display.GetDrawSurface(), window.GetSurface());
    EXPECT_EQ(display.LockScreen(), 1);
    EXPECT_EQ(display.DrawSurfaceDesc().width, 400);
    display.UnlockScreen();
    display.ClearScreen();
    display.SwapScreen();
    // Back to full screen closes the window.
    ASSERT_EQ(display.SetScreenMode({640, 480, 16, 0, 0, 1}), 1);
    EXPECT_FALSE(window.IsOpen());
}

// Two engines (or worlds) share one callback with their own user: removing
// one's handler leaves the other's, which still hears the display's events.
TEST_F(DisplayTest, RemovingAHandlerMatchesItsUserToo)
{
    CDisplay& display = GetDisplay();
    display.AddMessageHandler(&RecordHandler, nullptr);
    display.AddMessageHandler(&RecordHandler, &m_user);
    // Answers the slot that was freed: the entry with a user was added second and sat in slot 1.
    // Asking again finds no match and answers the slot count.
    EXPECT_EQ(display.RemoveMessageHandler(&RecordHandler, &m_user), 1);
    EXPECT_EQ(display.RemoveMessageHandler(&RecordHandler, &m_user), kDisplayHandlerSlots);
    g_handlerEvents.clear();
    display.CallMessageHandlers(1);
    EXPECT_EQ(g_handlerEvents, std::vector<int32_t>{1}); // the one without a user is left
    EXPECT_EQ(display.RemoveMessageHandler(&RecordHandler, nullptr), 0);
    g_handlerEvents.clear();
    display.CallMessageHandlers(1);
    EXPECT_TRUE(g_handlerEvents.empty());
}

TEST_F(DisplayTest, MessageHandlersAndActivation)
{
    CDisplay& display = GetDisplay();
    // The same pair goes into all eight slots: duplicates are stored, and each copy is called.
    for (int i = 0; i < kDisplayHandlerSlots; ++i)
        display.AddMessageHandler(&RecordHandler, &m_user);
    display.AddMessageHandler(&OtherHandler, nullptr); // a ninth is not stored
    EXPECT_EQ(display.RemoveMessageHandler(&OtherHandler, nullptr), kDisplayHandlerSlots);
    // Only the first match is removed, which frees slot 0. OtherHandler then takes that slot, and
    // seven copies of RecordHandler remain.
    EXPECT_EQ(display.RemoveMessageHandler(&RecordHandler, &m_user), 0);
    display.AddMessageHandler(&OtherHandler, nullptr);
    EXPECT_EQ(display.RemoveMessageHandler(&OtherHandler, nullptr), 0);

    g_handlerEvents.clear();
    DisplayWindowHook(nullptr, platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
    // Losing the focus sends event 1 but asks for no reset; the request comes with the return of
    // the focus.
    EXPECT_EQ(display.ModeResetRequested(), 0);
    DisplayWindowHook(nullptr, platform::WM_ACTIVATE, platform::WA_ACTIVE, 0);
    EXPECT_EQ(display.ModeResetRequested(), 1);
    EXPECT_EQ(g_handlerEvents.size(), 14u); // 7 handlers, events 1 then 0
    EXPECT_EQ(g_handlerEvents.front(), 101);
    EXPECT_EQ(g_handlerEvents.back(), 100);

    // The next swap performs the reset.
    ASSERT_EQ(display.Open(), 1);
    DisplayWindowHook(nullptr, platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
    DisplayWindowHook(nullptr, platform::WM_ACTIVATE, platform::WA_ACTIVE, 0);
    display.SwapScreen();
    EXPECT_EQ(display.ModeResetRequested(), 0);
    // Holds for a single swap: 1 after the one that performed the reset, 0 after the next.
    EXPECT_EQ(display.ModeResetDone(), 1);
    display.SwapScreen();
    EXPECT_EQ(display.ModeResetDone(), 0);

    // The input layer sees every message first; its own events stop there.
    static std::vector<uint32_t> seen;
    seen.clear();
    DisplayInputHooks hooks;
    // Returning true ends the handling of a message. The platform event stops here, while the
    // activation message gets false and goes on to the handlers.
    hooks.windowMessage = [](platform::WindowHandle, uint32_t message, uintptr_t, intptr_t) {
        seen.push_back(message);
        return message == platform::WM_PLATFORMEVENT;
    };
    SetDisplayInputHooks(hooks);
    g_handlerEvents.clear();
    EXPECT_EQ(DisplayWindowHook(nullptr, platform::WM_PLATFORMEVENT, 0, 0), 0);
    DisplayWindowHook(nullptr, platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{platform::WM_PLATFORMEVENT, platform::WM_ACTIVATE}));
    // One event for each of the seven handlers, from the deactivation alone.
    EXPECT_EQ(g_handlerEvents.size(), 7u);
    SetDisplayInputHooks(DefaultDisplayInputHooks());

    int32_t kind = 7;
    EXPECT_EQ(DisplayEventHandler(0, &kind, nullptr), 0);
    kind = 5;
    EXPECT_NE(DisplayEventHandler(0, &kind, nullptr), 0);
}

// The BMP layout for a locked screen surface, built by hand.
std::vector<uint8_t> ExpectedScreenshot(const QvSurface& surface, const QvPaletteEntry* palette)
{
    const uint32_t bits = surface.format.bitsPerPixel;
    const uint32_t row = bits / 8 * uint32_t(surface.width);
    // Rows in a BMP are padded to a multiple of four bytes: 401 would become 404. The 400-pixel
    // rows tested here take 400 or 1200 bytes and need no padding.
    const uint32_t padded = (row + 3) / 4 * 4;
    // The headers take 14 + 40 = 54 bytes. At 8 bits a palette of 256 entries of 4 bytes follows,
    // and 54 + 1024 = 1078.
    const uint32_t offset = bits == 8 ? 1078 : 54;
    std::vector<uint8_t> out;
    // The low byte goes first, and u32 writes its low half first, so the layout does not depend on
    // the byte order of the machine.
    auto u16 = [&out](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&u16](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    // The size of the whole file; 400 by 300 at 24 bits gives 1200 * 300 + 54 = 360054.
    u32(padded * uint32_t(surface.height) + offset);
    u32(0);
    u32(offset);
    u32(40);
    u32(uint32_t(surface.width));
    u32(uint32_t(surface.height));
    u16(1);
    u16(bits);
    u32(0);
    u32(0);
    // Horizontal and vertical resolution in pixels per metre.
    u32(3000);
    u32(3000);
    u32(bits == 8 ? 256 : 0);
    u32(0);
    // The file wants blue, green, red and a zero, so the order is turned round and the flags byte
    // of the entry is not copied.
    if (bits == 8) {
        for (int i = 0; i < 256; ++i)
            out.insert(out.end(), {palette[i].blue, palette[i].green, palette[i].red, 0});
    }
    // A positive height in the header means that the bottom row is stored first.
    for (int32_t y = surface.height - 1; y >= 0; --y) {
        // Rows lie pitch bytes apart in memory, which may be more than they hold, so only the
        // row's own bytes are copied.
        const uint8_t* p = surface.data + y * surface.pitch;
        out.insert(out.end(), p, p + row);
        out.insert(out.end(), padded - row, 0);
    }
    return out;
}

TEST_F(DisplayTest, ScreenshotsMatchTheLayoutAt8And24Bits)
{
    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    // The order matters: the 24-bit shot takes number 0000 and the 8-bit one 0001.
    for (int32_t bits : {24, 8}) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(display.SetScreenMode({400, 300, bits, 0, 0, 0}), 1);
        ASSERT_EQ(display.LockScreen(), 1);
        const QvSurface& desc = display.DrawSurfaceDesc();
        // The value changes by 7 per byte and by 13 per row, so a flipped or shifted row shows up.
        // The inner loop counts bytes, not pixels: 1200 at 24 bits and 400 at 8.
        for (int32_t y = 0; y < desc.height; ++y)
            for (int32_t x = 0; x < desc.width * bits / 8; ++x)
                desc.data[y * desc.pitch + x] = uint8_t(x * 7 + y * 13);
        display.UnlockScreen();

        ASSERT_EQ(display.SaveScreenshot(), 1);
        ASSERT_EQ(display.LockScreen(), 1);
        QvPaletteEntry palette[256];
        GetPaletteEntries(palette, 0, 256);
        const std::vector<uint8_t> expected = ExpectedScreenshot(display.DrawSurfaceDesc(), palette);
        display.UnlockScreen();
        const std::string name = bits == 24 ? "SCRSHOTS/SHOT0000.BMP" : "SCRSHOTS/SHOT0001.BMP";
        const std::string written = ReadWork(name);
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(std::memcmp(written.data(), expected.data(), expected.size()) == 0);
    }
    // A freed number is used again.
    ASSERT_EQ(std::remove(m_work.File("SCRSHOTS/SHOT0000.BMP").c_str()), 0);
    ASSERT_EQ(display.SaveScreenshot(), 1);
    EXPECT_FALSE(ReadWork("SCRSHOTS/SHOT0000.BMP").empty());
    // Number 0001 is still taken, so an empty 0002 shows that the search starts from the lowest
    // number and not after the last one used.
    EXPECT_TRUE(ReadWork("SCRSHOTS/SHOT0002.BMP").empty());
}

TEST_F(DisplayTest, SixteenBitScreenshotIsTwentyFourBit)
{
    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    ASSERT_EQ(display.SaveScreenshot(), 1);
    const std::string written = ReadWork("SCRSHOTS/SHOT0000.BMP");
    // Each 16-bit pixel is widened to three bytes. A row takes 1920 bytes, a multiple of four, so
    // the file has 921654 bytes and no padding.
    ASSERT_EQ(written.size(), 54u + 640u * 3u * 480u);
    // Byte 28 of a BMP holds the low byte of the bits per pixel.
    EXPECT_EQ(uint8_t(written[28]), 24);
}

TEST_F(DisplayTest, ConsoleDrawsAtTheBottomInTheTextColour)
{
    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    // At 32 bits a row can be read as one uint32_t for each pixel.
    ASSERT_EQ(display.SetScreenMode({640, 480, 32, 0, 0, 0}), 1);
    CConsole console;
    console.Print("hello");
    console.HandleChar('W');
    display.ClearScreen();
    ASSERT_EQ(display.LockScreen(), 1);
    console.Draw();
    const QvSurface& desc = display.DrawSurfaceDesc();
    // Looks for a white pixel from fromX up to but not including toX; white is the text colour.
    auto rowLit = [&desc](int32_t y, int32_t fromX, int32_t toX) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(desc.data + y * desc.pitch);
        for (int32_t x = fromX; x < toX; ++x)
            if ((row[x] & 0xFFFFFF) == 0xFFFFFF)
                return true;
        return false;
    };
    bool prompt = false, input = false, printed = false, above = false;
    // The input line fills rows 464 to 471. The prompt stands in the first 8 pixels and the typed
    // W in the next 8.
    for (int32_t y = 480 - 16; y < 480 - 8; ++y) {
        prompt = prompt || rowLit(y, 0, 8);
        input = input || rowLit(y, 8, 16);
    }
    // The printed line stands 16 rows higher, in rows 448 to 455; five letters of 8 pixels make
    // 40.
    for (int32_t y = 480 - 32; y < 480 - 24; ++y)
        printed = printed || rowLit(y, 0, 40);
    // Rows 0 to 439 must stay dark, as only one line was printed.
    for (int32_t y = 0; y < 480 - 40; ++y)
        above = above || rowLit(y, 0, 640);
    display.UnlockScreen();
    EXPECT_TRUE(prompt);
    EXPECT_TRUE(input);
    EXPECT_TRUE(printed);
    EXPECT_FALSE(above);
}

TEST_F(DisplayTest, StandardColoursAndMoon)
{
    QvStandardColour colours[kStandardColours];
    // Without a palette there is nothing to match, so the index stays 0 and only the colour is
    // set.
    SetStandardColours(colours, nullptr);
    EXPECT_EQ(colours[kColourRed].Value(), 0xFFFF0000u);
    EXPECT_EQ(colours[kColourWhite].Value(), 0xFFFFFFFFu);
    EXPECT_EQ(colours[kColourBlue].index, 0);
    QvPaletteEntry palette[256] = {};
    palette[9] = {0, 0, 250, 0};
    palette[200] = {255, 255, 255, 0};
    palette[17] = {240, 10, 0, 0};
    // With a palette the index is that of the closest entry, not of an exact one: red finds 240,
    // 10, 0 at 17. Black matches many entries, and the lowest of them, 0, is taken.
    SetStandardColours(colours, palette);
    EXPECT_EQ(colours[kColourBlue].index, 9);
    EXPECT_EQ(colours[kColourWhite].index, 200);
    EXPECT_EQ(colours[kColourRed].index, 17);
    EXPECT_EQ(colours[kColourBlack].index, 0);
    EXPECT_EQ(GetDisplay().TextColour(), 0xFFFFFFFFu);
    EXPECT_EQ(GetDisplay().HighlightColour(), 0xFFFF0000u);
}

TEST(DisplayColours, ColourFromPaletteIndexReadsTheCurrentPalette)
{
    // The palette belongs to the whole program, so all 256 entries are saved and put back at the
    // end.
    QvPaletteEntry saved[256];
    GetPaletteEntries(saved, 0, 256);
    const QvPaletteEntry entries[2] = {{12, 34, 56, 0x40}, {200, 100, 0, 0}};
    SetPaletteEntries(entries, 77, 2);
    const QvStandardColour a = ColourFromPaletteIndex(77);
    // 12, 34 and 56 are 0C, 22 and 38 in hexadecimal, placed below the alpha byte.
    EXPECT_EQ(a.Value(), 0xFF0C2238u); // alpha 255 whatever the flags byte
    EXPECT_EQ(a.index, 77);
    const QvStandardColour b = ColourFromPaletteIndex(78);
    EXPECT_EQ(b.red, 200);
    EXPECT_EQ(b.green, 100);
    EXPECT_EQ(b.blue, 0);
    EXPECT_EQ(b.index, 78);
    SetPaletteEntries(saved, 0, 256);
}

} // namespace

namespace {

int g_hookCalls = 0;
// Answers 7, which the window procedure does not return for a message it swallows, so the result
// tells whether the hook was reached.
intptr_t CountingHook(platform::WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    ++g_hookCalls;
    return 7;
}
int32_t g_mouseX = -1, g_mouseY = -1;
void MouseSink(int32_t x, int32_t y)
{
    g_mouseX = x;
    g_mouseY = y;
}

TEST(LibraryWindowProc, ActivationSystemMenuAndMouse)
{
    const platform::WindowProc saved = GetWindowProcHook();
    SetWindowProcHook(&CountingHook);
    SetLibraryWindowMouseSink(&MouseSink);
    g_hookCalls = 0;

    // The procedure notes the active state itself and still passes the message on, returning the
    // hook's answer.
    EXPECT_EQ(LibWindowProc(nullptr, platform::WM_ACTIVATE, platform::WA_CLICKACTIVE, 0), 7);
    EXPECT_TRUE(CWindowTest::IsActive());
    EXPECT_EQ(LibWindowProc(nullptr, platform::WM_ACTIVATE, platform::WA_INACTIVE, 0), 7);
    EXPECT_FALSE(CWindowTest::IsActive());
    EXPECT_EQ(g_hookCalls, 2);

    // 0xF093 and 0xF163 are 0xF090 and 0xF160 with low bits set. Windows uses the low four bits of
    // a system command itself, so they must not take part in the comparison.
    for (uintptr_t command : {0xF090u, 0xF093u, 0xF100u, 0xF160u, 0xF163u})
        EXPECT_EQ(LibWindowProc(nullptr, platform::WM_SYSCOMMAND, command, 0), 0);
    EXPECT_EQ(g_hookCalls, 2); // swallowed before the hook
    // A system command outside the swallowed ones goes on to the hook.
    EXPECT_EQ(LibWindowProc(nullptr, platform::WM_SYSCOMMAND, 0xF020, 0), 7);

    // The position is packed into one value, with x in the low 16 bits and y above them.
    LibWindowProc(nullptr, platform::WM_MOUSEMOVE, 0, intptr_t((120 << 16) | 33));
    EXPECT_EQ(g_mouseX, 33);
    EXPECT_EQ(g_mouseY, 120);

    // Sink and hook are shared by the program, so later tests must not find these functions
    // installed.
    SetLibraryWindowMouseSink(nullptr);
    SetWindowProcHook(saved);
}

} // namespace
