#pragma once
// The input system: one static object that owns the keyboard and mouse
// devices, the input thread, the capture and poll stages and the software
// cursor, behind the plain input functions below.
//
// The input thread reads the devices and posted messages into the input
// queue; the main thread takes the queued events with PollInput, which
// calls the application's callbacks with the queue's lock held (a callback
// must not wait for the input thread).
#include <cstdint>

#include "library/gfx/Cursor.h"
#include "library/gfx/InputDevices.h"
#include "library/gfx/InputEvents.h"

class QvInputCapture : public QvEventListener {
public:
    QvInputCapture() = default;
    ~QvInputCapture() override;

    int OnEvent(int channel, void* data) override;
    virtual int32_t* Init(int32_t* out);
    virtual int32_t* CreateMouse(int32_t* out);
    virtual int32_t* CreateKeyboard(int32_t* out);
    virtual int32_t* ReleaseKeyboard(int32_t* out);
    virtual int32_t* ReleaseMouse(int32_t* out);

    QvKeyboardDevice* Keyboard() const { return m_keyboard; }
    QvMouseDevice* Mouse() const { return m_mouse; }
    QvModifierFilter* ModifierFilter() const { return m_modifierFilter; }
    QvMouseStage* MouseStage() const { return m_mouseStage; }
    QvInputQueue* Queue() const { return m_queue; }
    QvEventWaitThread& WaitThread() { return m_thread; }

protected:
    // Removes the device's events still waiting in the queue (before the
    // device, which owns their records, is released).
    void DropQueuedEvents(const QvInputDevice* device)
    {
        if (m_queue && device)
            m_queue->DropIf([device](const QvInputEvent* event) { return device->OwnsEvent(event); });
    }
    // Re-acquires keyboard then mouse; a newly acquired device is announced
    // on channel 5. Answers 0x4FFE0002.
    int32_t ReacquireDevices();

    EventSubscription m_subscription;
    QvEventWaitThread m_thread;
    int32_t m_modeChange = 0; // 1 between the screen events before and after a mode set
    QvKeyboardDevice* m_keyboard = nullptr;
    QvMouseDevice* m_mouse = nullptr;
    QvModifierFilter* m_modifierFilter = nullptr;
    QvMouseStage* m_mouseStage = nullptr;
    QvInputQueue* m_queue = nullptr;
};

class QvInputSystem : public QvInputCapture {
public:
    QvInputSystem() = default;
    ~QvInputSystem() override;

    int32_t* Init(int32_t* out) override;
    int32_t* CreateMouse(int32_t* out) override;
    int32_t* CreateKeyboard(int32_t* out) override;

    bool IsInitialised() const { return m_callbackListener != nullptr; }
    QvCallbackListener* CallbackListener() const { return m_callbackListener; }
    QvKeyStateStage* KeyStateStage() const { return m_keyState; }
    QvMessagePoster* MessagePoster() const { return m_poster; }
    QvEventRecorder* EventRecorder() const { return m_recorder; }
    // Makes the software cursor when there is none; null when out of memory
    // or before the first device (the mouse stage does not exist yet).
    QvSoftwareCursor* Cursor();
    QvSoftwareCursor* ExistingCursor() const { return m_cursor; }
    QvCursorScreenView& ScreenView() { return m_screenView; }

private:
    QvCallbackListener* m_callbackListener = nullptr;
    QvKeyStateStage* m_keyState = nullptr;
    QvMessagePoster* m_poster = nullptr;
    QvEventRecorder* m_recorder = nullptr;
    QvSoftwareCursor* m_cursor = nullptr;
    QvCursorScreenView m_screenView;
};

// The one input system.
QvInputSystem& GetInputSystem();
// Test hook: destroys the input system (thread, devices, stages, cursor) and
// builds a fresh one.
void ResetInputSystem();

// ---- the input functions ----------------------------------------------------------------
int IsKeyDown(uint32_t scanCode);
// 1 shift, 2 ctrl, 4 alt, from the key-state table.
uint32_t GetModifierKeys();
// Pumps window messages unless noPump, then handles at most maximum queued
// events (0: all); answers how many were handled.
int PollInput(const InputCallbacks* callbacks, uint32_t maximum, uint32_t user, int noPump);
uint32_t GetPendingInputCount();
int32_t* InitKeyboard(int32_t* out);
int32_t* InitMouse(int32_t* out);
int32_t* ReleaseKeyboard(int32_t* out);
int32_t* ReleaseMouse(int32_t* out);
// Before the first device these point at a zero pair. The position is the
// mouse stage's own, which the input thread updates: read it through the
// pointer each time (each coordinate is read whole).
const QvSharedPoint* GetMousePosition();
QvPoint* GetMouseMovement();
void SetMousePosition(const QvPoint* position);
void SetMouseBounds(const int32_t* rect);
void PostInputMessage(uint32_t id, uint32_t value);
// 1 when an event was taken into record, 0 when the queue was empty.
int GetNextInputEvent(InputEventRecord* record);

// Feeds one window message to the input devices: the display object's
// window-procedure hook calls it for every message; it answers true for
// the back end's input events (WM_PLATFORMEVENT), which need nothing more.
bool HandleInputWindowMessage(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Cursor functions (the cursor is made on first use).
int32_t* SetCursorImage(int32_t* out, QvScreenSurface* image, const QvRect* frame, const QvPoint* hotSpot);
void FreezeCursorAnimation(int flag);
void SetCursorBackgroundRestore(int flag);
void SetCursorColourKey(const QvColour* key);
