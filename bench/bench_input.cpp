// Input and event paths of the main thread: dispatching an event to the
// listeners of a channel, PollInput handing queued key events to its
// callbacks, and the software cursor's save, draw and restore around a
// present, on the headless display and synthetic devices.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "library/EventDispatcher.h"
#include "library/LibraryCore.h"
#include "library/gfx/Cursor.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"
#include "library/gfx/ScreenSurface.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

int32_t CountEvent(int, void* data, void* user)
{
    ++*static_cast<int64_t*>(user);
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(data) & 1);
}

// One event to four listeners of a channel that carries nothing else here.
void BM_EventDispatch(benchmark::State& state)
{
    constexpr int kChannel = 3;
    int64_t calls[4] = {};
    for (int64_t& c : calls)
        EventDispatcher::Add(kChannel, &CountEvent, &c);
    uintptr_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(EventDispatcher::Dispatch(kChannel, reinterpret_cast<void*>(n++)));
    for (int64_t& c : calls)
        EventDispatcher::Remove(kChannel, &CountEvent, &c);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventDispatch);

// PollInput over 32 key events that the input thread has queued: the
// queueing is left out of the time.
void BM_PollInput(benchmark::State& state)
{
    platform::ResetInputState();
    auto clock = std::make_unique<platform::ManualClock>(1000000);
    platform::WindowDesc desc;
    platform::WindowHandle window = platform::CreateAppWindow(desc);
    SetMainWindow(window);
    ResetInputSystem();
    int32_t result = 1;
    if (*InitKeyboard(&result) != 0) {
        state.SkipWithError("no keyboard");
    } else {
        static int64_t keys = 0;
        InputCallbacks callbacks;
        callbacks.OnKey = [](uint32_t, uint32_t, uint32_t) { ++keys; };
        constexpr uint32_t kEvents = 32;
        for (auto _ : state) {
            state.PauseTiming();
            for (uint32_t i = 0; i < kEvents / 2; ++i) {
                platform::InjectKey(static_cast<uint8_t>(0x10 + i % 12), true);
                platform::InjectKey(static_cast<uint8_t>(0x10 + i % 12), false);
            }
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (GetPendingInputCount() < kEvents && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
            state.ResumeTiming();
            benchmark::DoNotOptimize(PollInput(&callbacks, 0, 0, 1));
        }
        state.SetItemsProcessed(state.iterations() * kEvents);
    }
    ResetInputSystem();
    SetMainWindow(nullptr);
    platform::DestroyAppWindow(window);
    clock.reset();
    platform::ResetInputState();
}
BENCHMARK(BM_PollInput);

// A 32 x 32 cursor drawn into a 32-bit draw surface (its background saved,
// the previous position's restored) and taken out again after the present,
// at two positions in turn.
void BM_CursorDrawAndRestore(benchmark::State& state)
{
    platform::ResetInputState();
    auto clock = std::make_unique<platform::ManualClock>(1000000);
    if (OpenScreen(nullptr, 1, nullptr, nullptr) != 0) {
        state.SkipWithError("no headless screen");
        return;
    }
    SetMainWindow(GetScreenWindow());
    ResetInputSystem();
    int32_t result = 1;
    {
        OffscreenSurfaceHolder image;
        if (SetScreenMode(640, 480, 32, kScreenBlitPresent, nullptr) != 0 || *InitMouse(&result) != 0 ||
            image.Create(QvSize{32, 32}, 0x800) != 0) {
            state.SkipWithError("screen, mouse or cursor image");
        } else {
            FillScreenSurface(image.surface, nullptr, 0xFF000000u, 0, 0); // the colour key
            QvRect arrow{4, 4, 28, 20};
            FillScreenSurface(image.surface, &arrow, 0xFFFFFFFFu, 0, 0);
            QvRect frame{0, 0, 32, 32};
            const QvPoint hotSpot{0, 0};
            SetCursorImage(&result, &image.surface, &frame, &hotSpot);
            QvCursorRenderer* renderer = GetCursorRenderer();
            QvScreenSurface& draw = *GetCurrentDrawSurface();
            int64_t n = 0;
            for (auto _ : state) {
                const QvPoint at{(n & 1) ? 200 : 210, 150};
                ++n;
                renderer->Render(at, &draw);
                renderer->RestoreAfterPresent(&draw, &draw, 1, 0);
            }
            state.SetItemsProcessed(state.iterations());
        }
    }
    ResetInputSystem();
    SetMainWindow(nullptr);
    CloseScreen();
    clock.reset();
    platform::ResetInputState();
}
BENCHMARK(BM_CursorDrawAndRestore);

} // namespace
