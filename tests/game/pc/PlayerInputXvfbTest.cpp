// The interface's input in a real SDL window on an X display: a key typed
// and mouse buttons clicked with xdotool reach its callbacks through the
// input step (F1 becomes the camera-mode command on the game manager's
// ring, the middle button ends a drag). Runs only when DEEPS_TEST_DISPLAY=1
// and DISPLAY is set (e.g. under Xvfb); skipped otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/EventDispatcher.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

const char* const kXvfbTitle = "deeps-player-input-xvfb-test";

class XvfbInputEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    CCamera camera;
};

class XvfbInputWorld : public CWorld {
public:
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    CPlayer player;
};

intptr_t XvfbInputWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (HandleInputWindowMessage(window, message, wParam, lParam))
        return 0;
    if (message == platform::WM_CHAR)
        PostInputMessage(platform::WM_CHAR, uint32_t(wParam));
    return platform::DefaultWindowProc(window, message, wParam, lParam);
}

bool XvfbRun(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

bool XvfbDisplayWanted()
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    return wanted && std::string(wanted) == "1" && display && *display;
}

TEST(PlayerInputXvfbTest, KeysAndButtonsInTheRealWindowReachTheInterface)
{
    if (!XvfbDisplayWanted())
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 and DISPLAY to run against an X display";
    if (!platform::SelectDisplayBackend(platform::DisplayBackend::Sdl))
        GTEST_SKIP() << "SDL2 cannot open the display";

    CGameSettings& game = GetSettings().Game;
    const int32_t savedMode = game.GameMode;
    game.GameMode = 1;
    platform::ResetInputState();
    platform::WindowDesc desc;
    desc.title = kXvfbTitle;
    desc.width = 320;
    desc.height = 240;
    desc.visible = true;
    desc.proc = &XvfbInputWindowProc;
    platform::WindowHandle window = platform::CreateAppWindow(desc);
    ASSERT_NE(window, nullptr);
    SetMainWindow(window);
    ResetInputSystem();
    int32_t result = 1;
    ASSERT_EQ(*InitKeyboard(&result), 0);
    ASSERT_EQ(*InitMouse(&result), 0);
    ScreenEvent set;
    set.kind = kScreenEventModeSet;
    set.width = 320;
    set.height = 240;
    set.windowed = 1;
    EventDispatcher::Dispatch(kEventChannelDisplay, &set);
    const QvPoint centre{160, 120};
    SetMousePosition(&centre);
    for (int i = 0; i < 10; ++i)
        PumpMessages();

    XvfbInputEngine engine;
    engine.camera.Mode = 3;
    XvfbInputWorld world;
    CGameManager manager;
    manager.Engine = &engine;
    manager.World = &world;
    CDefaultPlayerInterface ui;
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, world.player.TagId), 1);
    // Opening the panel at the GUI's set-up brought the input's pointer to
    // the panel's button; the real pointer stayed where it was, so the two
    // are put together again before the real pointer moves.
    SetMousePosition(&centre);
    for (int i = 0; i < 10; ++i)
        PumpMessages();

    std::vector<PlayerCommand> ring;
    // Frames until condition holds (20 s at most); the ring's commands kept.
    const auto frameUntil = [&](const std::function<bool()>& condition) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            PumpMessages();
            ui.ProcessInput(1);
            PlayerCommand command;
            while (manager.CommandRing.Pop(&command))
                ring.push_back(command);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const auto issued = [&](int32_t type, int32_t p1) {
        for (const PlayerCommand& c : ring)
            if (c.Type == type && c.Param1 == p1)
                return true;
        return false;
    };

    const std::string find = std::string("xdotool search --sync --name ") + kXvfbTitle;
    // Focus first: without a window manager an activation waits in vain.
    ASSERT_TRUE(XvfbRun(find + " windowfocus --sync %1 >/dev/null 2>&1 || " + find +
                        " windowactivate --sync %1 >/dev/null 2>&1"));
    ASSERT_TRUE(XvfbRun(find + " mousemove --sync --window %1 150 110 >/dev/null 2>&1"));
    // F1: the first view's camera mode.
    ASSERT_TRUE(XvfbRun("xdotool key F1 >/dev/null 2>&1"));
    EXPECT_TRUE(frameUntil([&] { return issued(15, 3); }));
    // The middle button ends a drag in progress.
    ui.DragFlag = 1;
    ASSERT_TRUE(XvfbRun("xdotool click 2 >/dev/null 2>&1"));
    EXPECT_TRUE(frameUntil([&] { return ui.DragFlag == 0; }));
    EXPECT_EQ(ui.Pick.ScreenX, 150);
    EXPECT_EQ(ui.Pick.ScreenY, 110);

    manager.DetachPlayerInterface();
    manager.Engine = nullptr;
    manager.World = nullptr;
    ResetInputSystem();
    SetMainWindow(nullptr);
    platform::DestroyAppWindow(window);
    game.GameMode = savedMode;
}

}  // namespace
