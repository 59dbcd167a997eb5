// The screen on a real display (SDL2). Runs only when DEEPS_TEST_DISPLAY=1
// and DISPLAY is set, e.g.: DEEPS_TEST_DISPLAY=1 xvfb-run -a ctest -R ScreenDisplay
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/LibraryCore.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEEPS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DEEPS_ASAN 1
#endif

#ifdef DEEPS_ASAN
// The system's D-Bus library, which SDL's video start-up loads, keeps a
// buffer for the whole run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

namespace {

using namespace platform;

bool DisplayTestsWanted()
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    return wanted && std::strcmp(wanted, "1") == 0 && display && display[0] != '\0';
}

// Counts the pixels of the X server's root window that have the colour
// (red, green, blue), read back with xwd; -1 when xwd is not installed or
// its picture has a layout this reader does not know (then the check is
// left out).
long CountRootPixels(uint8_t red, uint8_t green, uint8_t blue)
{
    std::FILE* pipe = popen("xwd -root -silent 2>/dev/null", "r");
    if (!pipe)
        return -1;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const int status = pclose(pipe);
    if (status != 0 || bytes.size() < 100)
        return -1;
    // The XWD header: 25 big-endian 32-bit fields, then the window name.
    auto field = [&bytes](size_t index) {
        const uint8_t* p = bytes.data() + index * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    const uint32_t step = bitsPerPixel / 8; // bytes a pixel; lines may be padded beyond width x step
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || redMask != 0xFF0000 || greenMask != 0xFF00 ||
        blueMask != 0xFF || size_t(bytesPerLine) < size_t(width) * step ||
        pixels + size_t(bytesPerLine) * height > bytes.size())
        return -1;
    const uint32_t wanted = (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
    long count = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = bytes.data() + pixels + size_t(y) * bytesPerLine + size_t(x) * step;
            uint32_t value = byteOrder == 0 ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16))
                                            : ((uint32_t(p[step - 3]) << 16) | (uint32_t(p[step - 2]) << 8) | p[step - 1]);
            if ((value & 0xFFFFFF) == wanted)
                ++count;
        }
    }
    return count;
}

TEST(ScreenDisplayTest, RealWindowPresentsFramesAndClosesOnRequest)
{
    if (!DisplayTestsWanted())
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    ASSERT_TRUE(SelectDisplayBackend(DisplayBackend::Sdl));
    SetCloseRequested(0);
    ASSERT_EQ(OpenScreen(nullptr, 1, nullptr, nullptr), 0);
    ASSERT_EQ(SetScreenMode(640, 480, 16, kScreenBlitPresent, nullptr), 0);
    WindowHandle window = GetScreenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsAppWindowVisible(window));

    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int frame = 0; frame < 30; ++frame) {
        PumpMessages();
        ASSERT_EQ(FillScreenSurface(GetBackBufferSurface(), nullptr, colours[frame % 3], 0, 0), 0);
        ASSERT_EQ(PresentScreen(0), DD_OK);
    }
    EXPECT_GE(GetPresentCount(window), 30u);
    PresentedFrame shown;
    ASSERT_TRUE(GetPresentedFrame(window, shown));
    EXPECT_EQ(shown.width, 640);
    EXPECT_EQ(shown.pixels[0], 0x0000FFu); // frame 29 was blue

    // What the X server shows: the whole 640 x 480 window in the last
    // frame's colour.
    for (int pump = 0; pump < 10; ++pump)
        PumpMessages();
    const long blue = CountRootPixels(0, 0, 255);
    if (blue >= 0) {
        EXPECT_GE(blue, 640L * 480L);
    }

#ifdef DEEPS_HAVE_SDL2
    // Events without a message of their own reach the application's hook.
    static int s_keys = 0;
    s_keys = 0;
    SetWindowProcHook([](WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (message == WM_PLATFORMEVENT && wParam == SDL_KEYDOWN &&
            reinterpret_cast<const SDL_Event*>(lParam)->key.keysym.scancode == SDL_SCANCODE_A)
            ++s_keys;
        return 0;
    });
    SDL_Event key;
    std::memset(&key, 0, sizeof(key));
    key.type = SDL_KEYDOWN;
    key.key.windowID = 1; // the screen window is the first SDL window of this process
    key.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&key);
    for (int pump = 0; pump < 100 && s_keys == 0; ++pump)
        PumpMessages();
    EXPECT_EQ(s_keys, 1);
    SetWindowProcHook(nullptr);
#endif

    // A close request from the window reaches the run loop's test.
    SimulateWindowCloseRequest(window);
    for (int pump = 0; pump < 100 && !IsCloseRequested(); ++pump)
        PumpMessages();
    EXPECT_EQ(IsCloseRequested(), 1);

    CloseScreen();
    SetCloseRequested(0);
    EXPECT_TRUE(SelectDisplayBackend(DisplayBackend::Headless));
}

} // namespace
