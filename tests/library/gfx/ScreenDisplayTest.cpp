// The screen on a real display (SDL2). Runs only when DEEPS_TEST_DISPLAY=1
// and DISPLAY is set, e.g.: DEEPS_TEST_DISPLAY=1 xvfb-run -a ctest -R ScreenDisplay
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
