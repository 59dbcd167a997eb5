#pragma once
// Keyboard and mouse devices in the vocabulary of the buffered input
// interface the library was written against: devices that buffer 16-byte
// records {offset, data, time stamp, sequence}, signal an auto-reset event
// when data arrives or the device is lost, are acquired and unacquired under
// a cooperative level, and report their whole state on request.
//
// Keyboard records: offset = scan code (the DIK set: 1 Escape, 14 Backspace,
// 28 Return, 200 Up, 208 Down...), data = 0x80 pressed or 0 released.
// Mouse records: offset 0 X, 4 Y, 8 wheel with a signed delta in data;
// offsets 12 to 15 buttons 0 to 3 with data 0x80 or 0.
//
// Two back ends feed the devices: SDL2 events (HandleInputPlatformEvent,
// called on the main thread for each WM_PLATFORMEVENT the window procedure
// sees) and the Inject* functions with which tests push records. Time stamps
// are readings of the one monotonic clock (Clock.h), in milliseconds.
#include <cstdint>

#include "platform/Sync.h"
#include "platform/Window.h"

namespace platform {

// Results.
constexpr int32_t DI_OK = 0;
constexpr int32_t DI_NOEFFECT = 1; // also "already acquired"
constexpr int32_t DIERR_INPUTLOST = int32_t(0x8007001E);
constexpr int32_t DIERR_NOTACQUIRED = int32_t(0x8007000C);
constexpr int32_t DIERR_ACQUIRED = int32_t(0x800700AA);
constexpr int32_t DIERR_INVALIDPARAM = int32_t(0x80070057);
constexpr int32_t DIERR_OTHERAPPHASPRIO = int32_t(0x80070005);
constexpr int32_t DIERR_HANDLE = int32_t(0x80070006);
constexpr int32_t DIERR_DEVICENOTREG = int32_t(0x80040154);

// Cooperative flags.
constexpr uint32_t DISCL_EXCLUSIVE = 1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 2;
constexpr uint32_t DISCL_FOREGROUND = 4;
constexpr uint32_t DISCL_BACKGROUND = 8;

// Mouse record offsets.
constexpr uint32_t DIMOFS_X = 0;
constexpr uint32_t DIMOFS_Y = 4;
constexpr uint32_t DIMOFS_Z = 8;
constexpr uint32_t DIMOFS_BUTTON0 = 12;

// The size of a keyboard state (one byte per scan code) and of a mouse
// state (x, y and wheel movement as 32-bit values, then four button bytes).
constexpr uint32_t kKeyboardStateSize = 256;
constexpr uint32_t kMouseStateSize = 16;

// Records one device keeps for a reader that has stopped reading; past
// this the newest record is dropped (DroppedRecordCount counts them).
constexpr uint32_t kMaxHeldRecords = 65536;

// One buffered record: 16 bytes.
struct InputDeviceData {
    uint32_t offset = 0;
    uint32_t data = 0;
    uint32_t timeStamp = 0; // monotonic milliseconds
    uint32_t sequence = 0;
};
static_assert(sizeof(InputDeviceData) == 16, "device records are 16 bytes");

enum class InputDeviceKind { Keyboard, Mouse };

// "Invalid window" as the device bindings keep it before any window is set.
inline WindowHandle InvalidWindowHandle() { return reinterpret_cast<WindowHandle>(intptr_t(-1)); }

// One opened device (the system keyboard or mouse). Reference counted;
// created with one reference.
class InputDevice {
public:
    // DI_OK and a new device in *out, or DIERR_INVALIDPARAM for a null out.
    static int32_t Create(InputDeviceKind kind, InputDevice** out);

    uint32_t AddRef();
    uint32_t Release();

    InputDeviceKind Kind() const { return m_kind; }

    // The window must be alive; flags one of exclusive and non-exclusive and
    // one of foreground and background. Refused while acquired.
    int32_t SetCooperativeLevel(WindowHandle window, uint32_t flags);
    // The event to signal when records arrive or the device is lost; null
    // stops the signalling. Refused while acquired.
    int32_t SetEventNotification(Event* event);
    // Records kept for the reader (1..1024; 0 keeps none); refused while
    // acquired. Unlike the buffers of the interface this stands in for, a
    // full buffer loses nothing: every key and button record is kept, in
    // order, and movement waiting behind the last of them is summed per
    // axis. Only a reader that stops altogether meets the hard limit below.
    int32_t SetBufferSize(uint32_t records);
    // DI_OK when newly acquired, DI_NOEFFECT when it already was,
    // DIERR_OTHERAPPHASPRIO for a foreground device while the program has
    // no input focus. Records that waited when the device was unacquired
    // are read after it is acquired again; a loss of focus discards them.
    int32_t Acquire();
    int32_t Unacquire();
    bool IsAcquired() const;
    // Test hook: the device was lost and has not yet reported it to a read.
    bool IsLossPending() const;
    // Test hooks: records waiting for the reader, and records lost because
    // nobody read them before the hard limit (kMaxHeldRecords) was reached.
    uint32_t HeldRecordCount() const;
    uint32_t DroppedRecordCount() const;
    // Takes up to *count records (oldest first) into records; *count gets
    // the number taken. When records are left over, the notification event
    // is signalled again. DIERR_INPUTLOST once after the device was lost,
    // then DIERR_NOTACQUIRED while it stays unacquired.
    int32_t GetDeviceData(InputDeviceData* records, uint32_t* count);
    // The keyboard state (256 bytes, 0x80 for a held key) or the mouse state
    // (16 bytes: movement since the last state read, then four buttons).
    int32_t GetDeviceState(void* state, uint32_t size);

    uint32_t CooperativeFlags() const;
    WindowHandle CooperativeWindow() const;

private:
    explicit InputDevice(InputDeviceKind kind);
    ~InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    friend struct InputBackend;
    struct State;
    InputDeviceKind m_kind;
    State* m_state;
};

// ---- feeding the devices ----------------------------------------------------------------
// Every acquired device of the kind gets the record (stamped with the
// monotonic clock) and has its event signalled; the held state is kept
// whether or not a device is acquired.
void InjectKey(uint8_t scanCode, bool down);
void InjectMouseMove(int32_t dx, int32_t dy);
void InjectMouseWheel(int32_t delta);
void InjectMouseButton(int button, bool down); // button 0..3
// The program gains or loses the input focus. Losing it takes foreground
// devices away (each reports the input lost once and has its event
// signalled); gaining it changes nothing until they are acquired again.
void SetInputFocus(bool focused);
bool HasInputFocus();
// Test hook: forgets the held keys and buttons and gives the focus back.
void ResetInputState();
// A typed character: one WM_CHAR message per UTF-16 unit, posted to window.
void PostCharacterMessage(WindowHandle window, char16_t unit);

// The system's mouse settings: the double-click time in milliseconds (500
// unless a test sets another) and the left-right button swap.
uint32_t GetDoubleClickTime();
void SetDoubleClickTime(uint32_t milliseconds);
// Sets the swap and answers whether the buttons were swapped before.
bool SwapMouseButton(bool swap);

// The system cursor's display count: shown while it is 0 or more. Answers
// the new count. The SDL back end shows or hides the pointer to match.
int ShowSystemCursor(bool show);
// A line for an attached debugger: written to standard error when
// DEEPS_DEBUG_OUTPUT=1.
void OutputDebugText(const char* text);

// ---- the SDL2 back end ------------------------------------------------------------------
// The scan code of an SDL scancode, 0 for keys without one. One table holds
// the whole mapping.
uint8_t ScanCodeFromSdlScancode(int sdlScancode);
// Feeds one SDL event carried by a WM_PLATFORMEVENT message (lParam points
// at it) to the devices: keys, mouse motion, buttons and wheel become
// records, text input becomes WM_CHAR messages for window, motion outside
// relative mode a WM_MOUSEMOVE, focus changes take devices away. True when
// the event was input. Main thread only. Without SDL2 it does nothing.
bool HandleInputPlatformEvent(WindowHandle window, const PlatformEventData* event);
// Whether an acquired exclusive mouse holds SDL's relative mouse mode.
bool IsRelativeMouseModeWanted();
// Puts SDL's relative mouse mode in line with the devices (main thread;
// the devices may be acquired on the input thread, where SDL must not be
// called). Nothing without SDL2 or with the headless back end.
void ApplyRelativeMouseMode();

} // namespace platform
