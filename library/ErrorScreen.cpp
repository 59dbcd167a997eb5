/*
 * Runs a modal loop that draws an error report, polls for keys and repeats until a key, or the
 * lack of anyone to press one, ends it. Each default poll gathers its key events into a list and
 * then replays them to the key handler, which sets g_done and stores the answer in the display's
 * log holder. ShowErrorScreen checks g_done after each poll and returns the stored answer.
 */
#include "library/ErrorScreen.h"

#include <cstdio>
#include <vector>

#include "library/Display.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/gfx/Draw.h"
#include "library/gfx/InputSystem.h"
#include "platform/Window.h"

namespace {

// The keys of one PollInput, handed to the screen's handler after the poll
// has released the input queue: Escape ends the program, whose shut-down
// waits for the input thread, and that thread may itself be waiting for the
// queue. Main thread only.
struct PolledKey {
    uint32_t code;
    uint32_t down;
    uint32_t modifiers;
};
std::vector<PolledKey>* g_polledKeys = nullptr;

void KeyFromInput(uint32_t code, uint32_t down, uint32_t modifiers, uint32_t /*user*/)
{
    if (g_polledKeys)
        g_polledKeys->push_back({code, down, modifiers});
}

InputPollFunction g_poll = &PollInputForErrorScreen;
// The screen being shown: its done flag (the result and switches live in
// the log holder).
int32_t g_done = 0;

} // namespace

void SetErrorScreenInputPoll(InputPollFunction poll)
{
    g_poll = poll ? poll : &PollInputForErrorScreen;
}

int32_t PollInputForErrorScreen(InputKeyHandler handler, void* user)
{
    InputCallbacks callbacks;
    callbacks.OnKeyEx = &KeyFromInput;
    std::vector<PolledKey> keys;
    std::vector<PolledKey>* const saved = g_polledKeys;
    g_polledKeys = &keys;
    const int32_t events = PollInput(&callbacks, 0, 0, 0);
    // Restored before the replay, so a handler that polls again fills a list of its own and cannot
    // append to the one being walked.
    g_polledKeys = saved;
    // Every key of the batch is replayed, even after one has ended the screen, so the last answer
    // wins: SPACE then F10 in one poll sets the result to 1, then to 0.
    for (const PolledKey& key : keys) {
        if (handler)
            handler(int32_t(key.code), int32_t(key.down), key.modifiers, user);
    }
    return events;
}

void ErrorScreenKeyHandler(int32_t scanCode, int32_t down, uint32_t /*modifiers*/, void* user)
{
    if (!down || !user)
        return;
    CDisplay& display = *static_cast<CDisplay*>(user);
    QvLogHolder& logs = display.Logs();
    switch (scanCode) {
    case kScanEscape:
        logs.quit = 1;
        FatalExit();
    case kScanE:
        // Leaves g_done alone: the screen stays up and the next draw shows the switched label.
        logs.errorScreens = logs.errorScreens ? 0 : 1;
        break;
    case kScanSpace:
        logs.screenResult = 1;
        g_done = 1;
        break;
    case kScanF10:
        logs.screenResult = 0;
        g_done = 1;
        break;
    default:
        break;
    }
}

void DrawErrorScreen(CDisplay& display, const char* kind, const char* fileName, int32_t line, const char* text)
{
    display.ClearScreen();
    if (display.LockScreen()) {
        const QvLogHolder& logs = display.Logs();
        const uint32_t colour = display.TextColour();
        const uint8_t index = display.TextColourIndex();
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, "%s(%d)[GT %d]: %s at line %d", kind, logs.errorCount,
                      GetCurrentGameTurn(), fileName, line);
        DrawDebugText(0, 0, buffer, colour, index);
        DrawDebugText(0, 12, text, colour, index);
        std::snprintf(buffer, sizeof buffer, kErrorScreenKeyLine, logs.errorScreens ? "OFF" : "ON");
        DrawDebugText(0, 24, buffer, colour, index);
        display.UnlockScreen();
    }
    display.SwapScreen();
}

int32_t ShowErrorScreen(CDisplay& display, const char* kind, const char* fileName, int32_t line, const char* text)
{
    QvLogHolder& logs = display.Logs();
    // DrawErrorScreen takes and drops the lock itself, so a lock held by the caller is let go here
    // and taken again before returning.
    const bool wasLocked = display.IsLocked();
    if (wasLocked)
        display.UnlockScreen();

    g_done = 0;
    const bool headless = platform::ActiveDisplayBackend() == platform::DisplayBackend::Headless;
    while (!g_done) {
        if (display.IsOpen())
            DrawErrorScreen(display, kind ? kind : "", fileName ? fileName : "", line, text ? text : "");
        // Nobody can answer: continue as F10 would.
        if (!display.IsOpen() || !g_poll || IsCloseRequested()) {
            logs.screenResult = 0;
            break;
        }
        const int32_t events = g_poll(&ErrorScreenKeyHandler, &display);
        // Tested before the failure cases, so a key answered in the same poll that lost the input
        // keeps its result.
        if (g_done)
            break;
        // Zero events end the screen only when headless; with a window the loop simply draws and
        // polls again.
        if (events < 0 || (events == 0 && headless) || IsCloseRequested()) {
            logs.screenResult = 0;
            break;
        }
    }
    g_done = 0;

    if (wasLocked)
        display.LockScreen();
    return logs.screenResult;
}
