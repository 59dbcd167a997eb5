/*
 * Reads the keyboard and mouse through buffered platform devices, turns their records into pooled
 * events and passes these along a chain of sinks. A signal on a device's event leads to
 * OnSignalled, then ConvertRecords, then the device's target; the modifier filter and the mouse
 * stage each amend an event before handing it on through QvInputSink. A device comes out of its
 * static Create initialised but not acquired, so its binding must still acquire it before input
 * flows. The binding holds the wanted window and flags beside the ones last applied, and compares
 * the two to decide what to change. Notices about acquisition and screen modes reach the stages
 * separately, through their event subscriptions.
 */
#include "library/gfx/InputDevices.h"

#include <new>

#include "library/LibraryCore.h"
#include "library/gfx/Cursor.h"
#include "library/gfx/Screen.h"

namespace {

int32_t Unchanged(int32_t result)
{
    return result == platform::DI_NOEFFECT ? kInputUnchanged : result;
}

const int32_t kScreenChannels[] = {kEventChannelDisplay, kChannelListEnd};
const int32_t kInputChannels[] = {kEventChannelInput, kChannelListEnd};

} // namespace

// ---- device binding ---------------------------------------------------------------------

QvDeviceBinding::~QvDeviceBinding()
{
    if (m_device)
        m_device->Release();
}

// Opens the new device before releasing the old one, so a failed call leaves the binding with the
// device it had.
int32_t* QvDeviceBinding::Create(int32_t* out)
{
    platform::InputDevice* device = nullptr;
    *out = platform::InputDevice::Create(DeviceKind(), &device);
    if (*out < 0)
        return out;
    if (m_device)
        m_device->Release();
    m_device = device;
    return out;
}

// Brings the platform device to the wanted window and flags. The device may be left unacquired on
// return; Acquire calls this first and then takes the device again.
int32_t* QvDeviceBinding::ApplyCooperativeLevel(int32_t* out)
{
    if (!m_device) {
        *out = kInputPointerError;
        return out;
    }
    platform::WindowHandle w = wantedWindow == platform::InvalidWindowHandle() ? GetMainWindow() : wantedWindow;
    const uint32_t wanted = wantedFlags.load();
    int32_t result = kInputUnchanged;
    const bool windowChanges = w && w != currentWindow;
    // DirectInput refuses a new cooperative level while the device is acquired, so it is let go
    // before either kind of change. It is also let go when acquisition is no longer wanted, even
    // if nothing else differs.
    if (!acquireWanted.load() || windowChanges || currentFlags != wanted) {
        const int32_t r = m_device->Unacquire();
        if (r < 0) {
            *out = r;
            return out;
        }
    }
    if (w != currentWindow) {
        // Lets go of the old window; before any window was set this fails
        // harmlessly.
        result = m_device->SetCooperativeLevel(currentWindow, kCoopNonExclusive | kCoopBackground);
        if (result >= 0)
            currentFlags = kCoopNonExclusive | kCoopBackground;
    }
    // The window test is needed as well as the flag test: after the step above currentFlags may be
    // 10 (non-exclusive, background), and if 10 is also what is wanted, only windowChanges makes
    // the new window take effect.
    if (windowChanges || currentFlags != wanted) {
        result = m_device->SetCooperativeLevel(w, wanted);
        // The applied values are recorded only on success, so after a failure they still differ
        // from the wanted ones and the next call tries again.
        if (result >= 0) {
            currentWindow = w;
            currentFlags = wanted;
        }
    }
    *out = Unchanged(result);
    return out;
}

int32_t* QvDeviceBinding::Acquire(int32_t* out)
{
    if (!m_device) {
        *out = kInputNoDevice;
        return out;
    }
    // With acquireWanted at 0 the device stays released and the caller gets the result of the
    // level change alone.
    if (*ApplyCooperativeLevel(out) >= 0 && acquireWanted.load())
        *out = Unchanged(m_device->Acquire());
    return out;
}

int32_t* QvDeviceBinding::SetCooperativeFlags(int32_t* out, uint32_t flags)
{
    const uint32_t exclusive = flags & (kCoopExclusive | kCoopNonExclusive);
    const uint32_t ground = flags & (kCoopForeground | kCoopBackground);
    // Rejects a pair with neither or both bits set: 5 (exclusive, foreground) passes, while 7
    // names both exclusive and non-exclusive and 1 names no ground.
    if (exclusive == 0 || exclusive == (kCoopExclusive | kCoopNonExclusive) || ground == 0 ||
        ground == (kCoopForeground | kCoopBackground)) {
        *out = kInputInvalid;
        return out;
    }
    // Replaces the four cooperative bits and keeps any higher ones: wanted 6 with flags 5 becomes
    // 5.
    wantedFlags = (wantedFlags.load() & ~15u) | exclusive | ground;
    return Acquire(out);
}

int32_t* QvDeviceBinding::GetDevice(int32_t* out, platform::InputDevice** holder)
{
    if (!holder) {
        *out = kInputPointerError;
        return out;
    }
    *holder = m_device;
    // A binding without a device still succeeds and gives a null holder, so callers must test the
    // holder and not just the result.
    if (m_device)
        m_device->AddRef();
    *out = 0;
    return out;
}

// ---- devices ----------------------------------------------------------------------------

QvInputDevice::~QvInputDevice()
{
    // Detaches the event first, because a reference handed out by GetDevice can keep the platform
    // device alive after this object and its event are gone. m_binding drops its own reference
    // after this body.
    if (platform::InputDevice* device = m_binding.Device())
        device->SetEventNotification(nullptr);
    delete[] m_buffer;
}

// The order matters: the base Init comes first because m_event is passed to the device, and the
// event and buffer size are set before anything acquires the device, as DirectInput rejects both
// changes afterwards. A failure returns at once without undoing earlier steps; MakeDevice then
// releases the object.
int32_t* QvInputDevice::Init(int32_t* out)
{
    if (*QvWaitable::Init(out) < 0)
        return out;
    if (*m_binding.Create(out) < 0)
        return out;
    platform::InputDevice* device = m_binding.Device();
    *out = device->SetEventNotification(m_event.get());
    if (*out < 0)
        return out;
    m_buffer = new (std::nothrow) platform::InputDeviceData[kBufferRecords];
    if (!m_buffer) {
        *out = kInputOutOfMemory;
        return out;
    }
    *out = device->SetBufferSize(kBufferRecords);
    return out;
}

void QvInputDevice::OnSignalled()
{
    platform::InputDevice* device = m_binding.Device();
    if (!device || !m_buffer)
        return;
    // Passes in the room in the buffer and receives the number of records read.
    uint32_t n = kBufferRecords;
    const int32_t result = device->GetDeviceData(m_buffer, &n);
    // The device was taken away, for example by a change of foreground window. This signal only
    // tries to get it back; no records are converted.
    if (result == platform::DIERR_INPUTLOST) {
        int32_t acquired;
        m_binding.Acquire(&acquired);
        return;
    }
    if (n > kBufferRecords)
        n = kBufferRecords;
    if (n)
        ConvertRecords(n);
}

namespace {

// Builds and initialises a device, writing *result only on success. The make functions are lambdas
// inside the classes' static members because the constructors are private.
template <class T>
int32_t* MakeDevice(int32_t* out, T** result, T* (*make)())
{
    if (!result) {
        *out = kInputPointerError;
        return out;
    }
    T* device = make();
    if (!device) {
        *out = kInputOutOfMemory;
        return out;
    }
    if (*device->Init(out) < 0) {
        device->Release();
        return out;
    }
    *result = device;
    return out;
}

} // namespace

int32_t* QvKeyboardDevice::Create(int32_t* out, QvKeyboardDevice** device)
{
    return MakeDevice<QvKeyboardDevice>(out, device, [] { return new (std::nothrow) QvKeyboardDevice; });
}

int32_t* QvMouseDevice::Create(int32_t* out, QvMouseDevice** device)
{
    return MakeDevice<QvMouseDevice>(out, device, [] { return new (std::nothrow) QvMouseDevice; });
}

void QvKeyboardDevice::ConvertRecords(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const platform::InputDeviceData& record = m_buffer[i];
        QvKeyEvent* event = m_keys.TakeFree();
        event->code = record.offset & 0xFF;
        // A press has 0x80 set in the data, which the shift brings down to 8 before the mask; a
        // release gives 0.
        event->flags = (record.data >> 4) & kKeyDown;
        event->rawState = uint8_t(record.data);
        event->x = event->y = 0;
        event->time = record.timeStamp;
        event->inUse = 1;
        // With a target, inUse stays 1 and clearing it falls to whoever finishes with the event;
        // without one the record is given back here.
        if (m_target)
            m_target->OnKey(event);
        else
            event->inUse = 0;
    }
}

void QvMouseDevice::ConvertRecords(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const platform::InputDeviceData& record = m_buffer[i];
        if (record.offset == platform::DIMOFS_X || record.offset == platform::DIMOFS_Y ||
            record.offset == platform::DIMOFS_Z) {
            QvAxisEvent* event = m_axes.TakeFree();
            event->axis = int32_t(record.offset);
            // The data word is unsigned but carries a signed relative movement: 0xFFFFFFFF becomes
            // -1.
            event->delta = int32_t(record.data);
            event->time = record.timeStamp;
            event->inUse = 1;
            if (m_target)
                m_target->OnAxis(event);
            else
                event->inUse = 0;
        } else if (record.offset >= platform::DIMOFS_BUTTON0 && record.offset <= platform::DIMOFS_BUTTON0 + 3) {
            QvKeyEvent* event = m_keys.TakeFree();
            // Maps the first four buttons onto consecutive codes, so the third gives kMouseButton0
            // + 2. Records for further buttons match neither branch and are skipped.
            event->code = kMouseButton0 + (record.offset - platform::DIMOFS_BUTTON0);
            event->flags = (record.data >> 4) & kKeyDown;
            event->rawState = uint8_t(record.data);
            event->x = event->y = 0;
            event->time = record.timeStamp;
            event->inUse = 1;
            if (m_target)
                m_target->OnKey(event);
            else
                event->inUse = 0;
        }
    }
}

// ---- modifier filter --------------------------------------------------------------------

QvModifierFilter::QvModifierFilter()
{
    m_subscription.Subscribe(kInputChannels, this);
}

int32_t* QvModifierFilter::Create(int32_t* out, QvModifierFilter** filter)
{
    if (!filter) {
        *out = kInputPointerError;
        return out;
    }
    *filter = new (std::nothrow) QvModifierFilter;
    *out = *filter ? 0 : kInputOutOfMemory;
    return out;
}

void QvModifierFilter::OnKey(QvKeyEvent* event)
{
    uint32_t bits = m_modifiers.load();
    const uint32_t code = event->code;
    if (event->flags & kKeyDown) {
        // The event ends here, so its record must be released here too. The modifier state is
        // unchanged by Tab and needs no store.
        if (code == 15 && (bits & kModAlt)) {
            event->inUse = 0; // the desktop's task switch, not ours
            return;
        }
        if (code == 29 || code == 157)
            bits |= kModCtrl;
        else if (code == 42 || code == 54)
            bits |= kModShift;
        else if (code == 56 || code == 184)
            bits |= kModAlt;
    } else {
        if (code == 29 || code == 157)
            bits &= ~kModCtrl;
        else if (code == 42 || code == 54)
            bits &= ~kModShift;
        else if (code == 56 || code == 184)
            bits &= ~kModAlt;
    }
    m_modifiers = bits;
    // The bits were updated first, so pressing ctrl yields an event that already carries kModCtrl,
    // and its release yields one without it.
    event->flags = (event->flags & ~kKeyModifierMask) | bits;
    QvInputSink::OnKey(event);
}

int QvModifierFilter::OnEvent(int channel, void* data)
{
    if (channel == kEventChannelInput && data) {
        const InputNotice* notice = static_cast<const InputNotice*>(data);
        // Key changes made while the keyboard was not acquired produced no records, so the tracked
        // bits may be stale and are read afresh.
        if (notice->kind == kInputNoticeAcquired)
            Reread(notice->binding);
    }
    return 0;
}

void QvModifierFilter::Reread(QvDeviceBinding* binding)
{
    // Cleared first, so a keyboard that is absent or cannot be read leaves no modifier stuck on.
    m_modifiers = 0;
    if (!m_keyboard || binding != &m_keyboard->Binding() || !binding->Device())
        return;
    uint8_t state[platform::kKeyboardStateSize];
    if (binding->Device()->GetDeviceState(state, sizeof(state)) < 0)
        return;
    uint32_t bits = 0;
    // Each state byte has 0x80 set while its key is down; joining left and right with OR sets the
    // bit if either is held.
    if ((state[56] | state[184]) & 0x80)
        bits |= kModAlt;
    if ((state[29] | state[157]) & 0x80)
        bits |= kModCtrl;
    if ((state[42] | state[54]) & 0x80)
        bits |= kModShift;
    m_modifiers = bits;
}

int32_t* QvModifierFilter::SetKeyboard(int32_t* out, QvInputDevice* keyboard)
{
    // The pointer is kept without a reference and used by later notices, so pass null before the
    // keyboard goes away. Null also clears the modifiers.
    m_keyboard = keyboard;
    Reread(keyboard ? &keyboard->Binding() : nullptr);
    *out = 0;
    return out;
}

// ---- mouse stage ------------------------------------------------------------------------

QvMouseStage::QvMouseStage() : m_doubleClickTime(platform::GetDoubleClickTime())
{
    // Asking for no swap reports whether the buttons were swapped; the
    // system setting is then put back.
    if (platform::SwapMouseButton(false)) {
        m_swapped = true;
        platform::SwapMouseButton(true);
    }
    // Until a mode set or SetBounds supplies a rectangle, all bounds are 0 and Clamp holds the
    // position at 0, 0.
    m_subscription.Subscribe(kScreenChannels, this);
}

int32_t* QvMouseStage::Create(int32_t* out, QvMouseStage** stage)
{
    if (!stage) {
        *out = kInputPointerError;
        return out;
    }
    *stage = new (std::nothrow) QvMouseStage;
    *out = *stage ? 0 : kInputOutOfMemory;
    return out;
}

// Pulls the position into the bounds and publishes it as whole pixels. With bounds {0, 0, 640,
// 480}, an x of 700 becomes 639; with an empty rectangle both limits fall back to left and top.
void QvMouseStage::Clamp()
{
    const int32_t left = m_left, top = m_top;
    // Right and bottom are one past the last column and row.
    const int32_t right = std::max(left, m_right - 1);
    const int32_t bottom = std::max(top, m_bottom - 1);
    float fx = m_fx.load(std::memory_order_relaxed);
    float fy = m_fy.load(std::memory_order_relaxed);
    if (fx < float(left))
        fx = float(left);
    if (fx > float(right))
        fx = float(right);
    if (fy < float(top))
        fy = float(top);
    if (fy > float(bottom))
        fy = float(bottom);
    // Storing the clamped value back discards movement past an edge, so the pointer responds at
    // once when the mouse turns round.
    m_fx.store(fx, std::memory_order_relaxed);
    m_fy.store(fy, std::memory_order_relaxed);
    m_position.x = int32_t(fx);
    m_position.y = int32_t(fy);
}

void QvMouseStage::OnAxis(QvAxisEvent* event)
{
    if (event->axis == kAxisX) {
        m_fx.fetch_add(float(event->delta), std::memory_order_relaxed);
        // The accumulators are not clamped, so Movement still reports motion while the position
        // rests against an edge.
        m_accumulatedX.fetch_add(float(event->delta), std::memory_order_relaxed);
    } else if (event->axis == kAxisY) {
        m_fy.fetch_add(float(event->delta), std::memory_order_relaxed);
        m_accumulatedY.fetch_add(float(event->delta), std::memory_order_relaxed);
    }
    Clamp();
    if (QvCursorController* cursor = m_cursor.load())
        cursor->Tick(event->time);
    QvInputSink::OnAxis(event);
}

void QvMouseStage::OnKey(QvKeyEvent* event)
{
    // Done before the double-click test, so that test and the later sinks work with the exchanged
    // codes.
    if (m_swapped) {
        if (event->code == kMouseButton0)
            event->code = kMouseButton0 + 1;
        else if (event->code == kMouseButton0 + 1)
            event->code = kMouseButton0;
    }
    // Releases arm the deadline as well as presses. With a 500 ms limit, a press at 1000 sets
    // 1500, its release at 1080 moves that to 1580, and a press of the same button at 1300 is
    // marked as a double click.
    if (event->code == m_lastButton && (event->flags & kKeyDown)) {
        // The signed difference survives wrapping of the millisecond clock: time 0xFFFFFFF0
        // against deadline 0x10 gives -32, still before it.
        if (int32_t(event->time - m_doubleClickDeadline) < 0)
            event->flags |= kKeyDoubleClick;
        m_lastButton = 0;
    } else if (event->code >= kMouseButton0 && event->code <= kMouseButton3) {
        m_lastButton = event->code;
        m_doubleClickDeadline = event->time + m_doubleClickTime;
    }
    event->x = m_position.x;
    event->y = m_position.y;
    QvInputSink::OnKey(event);
}

int QvMouseStage::OnEvent(int channel, void* data)
{
    if (channel == kEventChannelDisplay && data) {
        const ScreenEvent* event = static_cast<const ScreenEvent*>(data);
        if (event->kind == kScreenEventModeSet) {
            // Replaces any rectangle given to SetBounds. The position itself is brought inside at
            // the next movement or SetPosition.
            m_left = 0;
            m_top = 0;
            m_right = event->width;
            m_bottom = event->height;
        }
    }
    return 0;
}

QvPoint* QvMouseStage::Movement()
{
    // Reading and zeroing in one exchange keeps movement that the input thread adds meanwhile for
    // the next call. The returned pointer refers to a member that the next call overwrites.
    m_movement.x = int32_t(m_accumulatedX.exchange(0.0f, std::memory_order_relaxed));
    m_movement.y = int32_t(m_accumulatedY.exchange(0.0f, std::memory_order_relaxed));
    return &m_movement;
}

void QvMouseStage::SetPosition(const QvPoint& position)
{
    m_fx.store(float(position.x), std::memory_order_relaxed);
    m_fy.store(float(position.y), std::memory_order_relaxed);
    // Drops pending movement, so motion from before the jump is not reported after it.
    m_accumulatedX.store(0.0f, std::memory_order_relaxed);
    m_accumulatedY.store(0.0f, std::memory_order_relaxed);
    Clamp();
}

void QvMouseStage::SetBounds(const int32_t* rect)
{
    if (!rect)
        return;
    m_left = rect[0];
    m_top = rect[1];
    m_right = rect[2];
    m_bottom = rect[3];
}
