#pragma once
// The GUI tests' set-up: a headless display at 640 x 480 (or another mode)
// with its input system, a sound double that records bank loads and plays,
// and input injected through the platform devices and handed to a manager
// by the input callbacks, as an owner's PollInput would.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/InjectedPointer.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/GuiManager.h"
#include "game/support/WorldDoubles.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"

namespace guitest {

// Records plays as well as bank loads.
class GuiSound : public gametest::RecordingSound {
public:
    SoundHandle PlaySound(SoundHandle handle, SoundBankHandle bank, int32_t sample) override
    {
        played.push_back(Played{handle, bank, sample, 0, 0, 0});
        return 1;
    }
};

// Every press callback lands here as "name:param1,param2".
inline std::vector<std::string>& GuiCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

inline void Record(const char* name, int32_t a, int32_t b)
{
    GuiCalls().push_back(std::string(name) + ":" + std::to_string(a) + "," + std::to_string(b));
}

class GuiDisplayFixture : public ::testing::Test {
protected:
    void SetUp() override { OpenDisplay(640, 480); }
    void TearDown() override { CloseDisplay(); }

    void OpenDisplay(int32_t width, int32_t height)
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        m_savedVideo[0] = video.ScreenWidth;
        m_savedVideo[1] = video.ScreenHeight;
        m_savedVideo[2] = video.ScreenDepth;
        m_savedVideo[3] = video.ScreenWindowed;
        video.ScreenWidth = width;
        video.ScreenHeight = height;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        ASSERT_EQ(GetDisplay().Open(), 1);
        SetSoundSystem(&sound);
        ResetGadgetSoundBanks();
        GuiCalls().clear();
        Target() = nullptr;
    }
    void CloseDisplay()
    {
        Target() = nullptr;
        SetSoundSystem(nullptr);
        ResetGadgetSoundBanks();
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = m_savedVideo[0];
        video.ScreenHeight = m_savedVideo[1];
        video.ScreenDepth = m_savedVideo[2];
        video.ScreenWindowed = m_savedVideo[3];
        FrontEnd3DScene = 0;
        FrontEndDirectMenus = 0;
    }

    // The manager the input callbacks feed.
    static CGuiManager*& Target()
    {
        static CGuiManager* target = nullptr;
        return target;
    }
    static const InputCallbacks& Callbacks()
    {
        static InputCallbacks callbacks = [] {
            InputCallbacks c;
            c.OnMouseButton = [](uint32_t code, uint32_t down, int32_t x, int32_t y, uint32_t) {
                if (Target())
                    Target()->MouseButtonEvent(x, y, int32_t(code), down ? 1 : 0);
            };
            c.OnMessage = [](uint32_t id, uint32_t value, uint32_t, uint32_t) {
                // Characters come as message 258 while an entry runs.
                if (id == 258 && Target() && Target()->IsTextEntryActive())
                    Target()->KeyInput(char16_t(value), nullptr);
            };
            return c;
        }();
        return callbacks;
    }

    static bool WaitUntil(bool (*condition)(int32_t, int32_t), int32_t a, int32_t b)
    {
        return fixtures::WaitUntil(condition, a, b);
    }

    // Moves the pointer to a screen pixel by injected movement.
    static void MoveTo(int32_t x, int32_t y) { ASSERT_TRUE(fixtures::MovePointerTo(x, y)); }
    // A button (0 left, 1 right, 2 middle) at a screen pixel, handed to the
    // target manager; answers nothing (the callbacks call the manager).
    static void Button(int32_t x, int32_t y, int button, bool down)
    {
        MoveTo(x, y);
        platform::InjectMouseButton(button, down);
        ASSERT_TRUE(WaitUntil([](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); }, 1, 0));
        PollInput(&Callbacks(), 0, 0, 1);
    }
    // Types characters through the window's character messages.
    static void Type(const std::u16string& text)
    {
        for (char16_t unit : text)
            platform::PostCharacterMessage(GetMainWindow(), unit);
        // The messages reach the input queue when the window's messages are
        // pumped; PollInput pumps them first.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        uint32_t seen = 0;
        while (seen < text.size() && std::chrono::steady_clock::now() < limit) {
            seen += uint32_t(PollInput(&Callbacks(), 0, 0, 0));
            std::this_thread::yield();
        }
        ASSERT_EQ(seen, text.size());
    }

    GuiSound sound;
    int32_t m_savedVideo[4] = {};
};

// Screen pixels of a virtual point at 640 x 480 (a quarter in each axis),
// rounded up so that the point maps back inside the same virtual unit.
inline int32_t PixelX(int32_t virtualX) { return (virtualX * 640 + 2559) / 2560; }
inline int32_t PixelY(int32_t virtualY) { return (virtualY * 480 + 1919) / 1920; }

} // namespace guitest
