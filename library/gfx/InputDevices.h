#pragma once
// The keyboard and mouse devices, their binding to the platform device with
// its cooperative level and acquisition, and the two capture stages that
// follow them on the input thread: the modifier filter and the mouse stage.
#include <cstdint>

#include "library/gfx/InputEvents.h"
#include "library/gfx/Surface.h"
#include "platform/Input.h"

// Cooperative flags.
constexpr uint32_t kCoopExclusive = 1;
constexpr uint32_t kCoopNonExclusive = 2;
constexpr uint32_t kCoopForeground = 4;
constexpr uint32_t kCoopBackground = 8;

// Ties one device object to its platform device and the window it is
// bound to.
class QvDeviceBinding {
public:
    explicit QvDeviceBinding(platform::InputDeviceKind kind, uint32_t flags) :
        wantedFlags(flags), currentFlags(flags), m_kind(kind)
    {
    }
    virtual ~QvDeviceBinding();
    QvDeviceBinding(const QvDeviceBinding&) = delete;
    QvDeviceBinding& operator=(const QvDeviceBinding&) = delete;

    virtual platform::InputDeviceKind DeviceKind() const { return m_kind; }

    // Opens the platform device of this kind.
    int32_t* Create(int32_t* out);
    int32_t* ApplyCooperativeLevel(int32_t* out);
    int32_t* Acquire(int32_t* out);
    // Exactly one of exclusive/non-exclusive and one of foreground/
    // background; else -1 and nothing changes. Acquires with the new flags.
    int32_t* SetCooperativeFlags(int32_t* out, uint32_t flags);
    // The device with one more reference into *holder (the caller releases
    // it); E_POINTER for a null holder.
    int32_t* GetDevice(int32_t* out, platform::InputDevice** holder);
    platform::InputDevice* Device() const { return m_device; }

    std::atomic<uint32_t> wantedFlags;
    uint32_t currentFlags;
    std::atomic<int32_t> acquireWanted{1};
    platform::WindowHandle currentWindow = platform::InvalidWindowHandle();
    platform::WindowHandle wantedWindow = platform::InvalidWindowHandle(); // -1: the main window

private:
    platform::InputDevice* m_device = nullptr;
    platform::InputDeviceKind m_kind;
};

// The base of the keyboard and the mouse: a buffered device read on its
// event by the input thread.
class QvInputDevice : public QvWaitable {
public:
    static constexpr uint32_t kBufferRecords = 32;

    int32_t* Init(int32_t* out) override;
    void OnSignalled() override;
    QvDeviceBinding& Binding() { return m_binding; }
    // True when the event record is one of this device's.
    virtual bool OwnsEvent(const QvInputEvent* event) const = 0;

protected:
    QvInputDevice(platform::InputDeviceKind kind, uint32_t flags) : m_binding(kind, flags) {}
    ~QvInputDevice() override;
    virtual void ConvertRecords(uint32_t count) = 0;

    QvDeviceBinding m_binding;
    platform::InputDeviceData* m_buffer = nullptr; // kBufferRecords records
};

class QvKeyboardDevice : public QvInputDevice {
public:
    static int32_t* Create(int32_t* out, QvKeyboardDevice** device);
    const QvInputEventPool<QvKeyEvent>& KeyPool() const { return m_keys; }
    bool OwnsEvent(const QvInputEvent* event) const override { return m_keys.Owns(event); }

protected:
    void ConvertRecords(uint32_t count) override;

private:
    QvKeyboardDevice() : QvInputDevice(platform::InputDeviceKind::Keyboard, kCoopNonExclusive | kCoopForeground) {}
    QvInputEventPool<QvKeyEvent> m_keys;
};

class QvMouseDevice : public QvInputDevice {
public:
    static int32_t* Create(int32_t* out, QvMouseDevice** device);
    bool OwnsEvent(const QvInputEvent* event) const override { return m_keys.Owns(event) || m_axes.Owns(event); }

protected:
    void ConvertRecords(uint32_t count) override;

private:
    QvMouseDevice() : QvInputDevice(platform::InputDeviceKind::Mouse, kCoopExclusive | kCoopForeground) {}
    QvInputEventPool<QvAxisEvent> m_axes;
    QvInputEventPool<QvKeyEvent> m_keys;
};

// Modifier bits.
constexpr uint32_t kModShift = 1;
constexpr uint32_t kModCtrl = 2;
constexpr uint32_t kModAlt = 4;

// Tracks shift, ctrl and alt and stamps them on every key event; drops Tab
// pressed while alt is held (the desktop's task switch).
class QvModifierFilter : public QvInputSink, public QvEventListener {
public:
    static int32_t* Create(int32_t* out, QvModifierFilter** filter);
    void OnKey(QvKeyEvent* event) override;
    int OnEvent(int channel, void* data) override;
    int32_t* SetKeyboard(int32_t* out, QvInputDevice* keyboard);
    uint32_t Modifiers() const { return m_modifiers.load(); }

private:
    QvModifierFilter();
    ~QvModifierFilter() override = default;
    void Reread(QvDeviceBinding* binding);
    EventSubscription m_subscription;
    QvInputDevice* m_keyboard = nullptr; // not reference counted
    std::atomic<uint32_t> m_modifiers{0};
};

class QvCursorController;

// Turns relative movement into a clamped position and accumulated movement,
// undoes a swap of the mouse buttons, marks double clicks and stamps button
// events with the position.
//
// The clamp rectangle is {left, top, right, bottom} with right and bottom
// one past the last column and row (a screen of width w gives {0, 0, w, h}):
// the position stays within left..right - 1 and top..bottom - 1, and at
// left, top when the rectangle is empty.
class QvMouseStage : public QvInputSink, public QvEventListener {
public:
    static int32_t* Create(int32_t* out, QvMouseStage** stage);
    void OnAxis(QvAxisEvent* event) override;
    void OnKey(QvKeyEvent* event) override;
    int OnEvent(int channel, void* data) override;

    const QvSharedPoint* Position() const { return &m_position; }
    QvPoint* Movement();
    void SetPosition(const QvPoint& position);
    void SetBounds(const int32_t* rect); // {left, top, right, bottom}; null changes nothing
    void SetCursor(QvCursorController* cursor) { m_cursor.store(cursor); }
    bool ButtonsSwapped() const { return m_swapped; }

private:
    QvMouseStage();
    ~QvMouseStage() override = default;
    void Clamp();

    EventSubscription m_subscription;
    std::atomic<QvCursorController*> m_cursor{nullptr};
    // The position, the accumulators and the bounds are written and read
    // by both threads without a lock, each word whole (atomic, relaxed).
    QvSharedPoint m_position;          // what GetMousePosition points at
    QvPoint m_movement;                // handed out by the last GetMouseMovement (main thread)
    std::atomic<float> m_fx{0}, m_fy{0}; // position before truncation
    std::atomic<float> m_accumulatedX{0}, m_accumulatedY{0};
    std::atomic<int32_t> m_left{0}, m_top{0}, m_right{0}, m_bottom{0};
    uint32_t m_doubleClickTime;        // milliseconds
    uint32_t m_lastButton = 0;         // 0 when no double click is armed
    uint32_t m_doubleClickDeadline = 0; // milliseconds
    bool m_swapped = false;
};
