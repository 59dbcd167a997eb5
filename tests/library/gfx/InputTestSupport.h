#pragma once
// Shared fixture of the input tests: a headless main window, a fresh input
// system, synthetic devices, a manual clock, and a log of every callback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "library/LibraryCore.h"
#include "library/gfx/InputSystem.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace inputtest {

// Waits for a condition that the input thread makes true, yielding between
// looks; a generous limit so that a loaded machine never fails the test.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct CallRecord {
    std::string kind; // "key", "keyex", "button", "buttonex", "message"
    uint32_t code = 0;
    uint32_t down = 0;
    uint32_t modifiers = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t user = 0;
};

inline std::vector<CallRecord>& Calls()
{
    static std::vector<CallRecord> calls;
    return calls;
}

inline const InputCallbacks& RecordingCallbacks()
{
    static InputCallbacks callbacks = [] {
        InputCallbacks c;
        c.OnKey = [](uint32_t code, uint32_t down, uint32_t user) {
            Calls().push_back({"key", code, down, 0, 0, 0, user});
        };
        c.OnMouseButton = [](uint32_t code, uint32_t down, int32_t x, int32_t y, uint32_t user) {
            Calls().push_back({"button", code, down, 0, x, y, user});
        };
        c.OnMessage = [](uint32_t id, uint32_t value, uint32_t zero, uint32_t user) {
            Calls().push_back({"message", id, value, zero, 0, 0, user});
        };
        c.OnKeyEx = [](uint32_t code, uint32_t down, uint32_t modifiers, uint32_t user) {
            Calls().push_back({"keyex", code, down, modifiers, 0, 0, user});
        };
        c.OnMouseButtonEx = [](uint32_t code, uint32_t down, uint32_t modifiers, int32_t x, int32_t y,
                               uint32_t user) { Calls().push_back({"buttonex", code, down, modifiers, x, y, user}); };
        return c;
    }();
    return callbacks;
}

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetInputState();
        platform::SwapMouseButton(false);
        platform::SetDoubleClickTime(500);
        Calls().clear();
        clock = std::make_unique<platform::ManualClock>(1000000);
        platform::WindowDesc desc;
        window = platform::CreateAppWindow(desc);
        SetMainWindow(window);
        ResetInputSystem();
    }

    void TearDown() override
    {
        ResetInputSystem();
        SetMainWindow(nullptr);
        platform::DestroyAppWindow(window);
        clock.reset();
        platform::ResetInputState();
        platform::SwapMouseButton(false);
    }

    void OpenDevices()
    {
        int32_t result = 1;
        ASSERT_EQ(*InitKeyboard(&result), 0);
        ASSERT_EQ(*InitMouse(&result), 0);
    }

    // Waits until count events wait in the queue.
    static bool WaitQueued(uint32_t count)
    {
        return WaitUntil([count] { return GetPendingInputCount() >= count; });
    }

    // After a focus loss: waits until the input thread has read the loss of
    // every device and finished its attempt to acquire them again (a command
    // round trip ends after the service in progress).
    static bool SettleLoss()
    {
        QvInputSystem& system = GetInputSystem();
        QvInputDevice* devices[2] = {system.Keyboard(), system.Mouse()};
        for (QvInputDevice* device : devices)
            if (device && !WaitUntil([device] { return !device->Binding().Device()->IsLossPending(); }))
                return false;
        int32_t result;
        system.WaitThread().Add(&result, nullptr);
        return result == kInputPointerError;
    }

    static int Poll(uint32_t maximum = 0, uint32_t user = 77)
    {
        return PollInput(&RecordingCallbacks(), maximum, user, 1);
    }

    static void SetBounds(int32_t width, int32_t height)
    {
        const int32_t rect[4] = {0, 0, width, height};
        SetMouseBounds(rect);
    }

    std::unique_ptr<platform::ManualClock> clock;
    platform::WindowHandle window = nullptr;
};

} // namespace inputtest
