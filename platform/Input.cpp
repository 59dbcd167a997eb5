// Keyboard and mouse devices over injected records (tests and the SDL2
// back end both feed them through the Inject* functions).
#include "platform/Input.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

struct InputDevice::State {
    std::atomic<uint32_t> references{1};
    WindowHandle window = InvalidWindowHandle();
    uint32_t flags = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool cooperativeSet = false;
    Event* notify = nullptr;
    uint32_t bufferSize = 0; // records; 0 buffers nothing
    bool acquired = false;
    bool lost = false;       // reports DIERR_INPUTLOST at the next read
    std::deque<InputDeviceData> records;
    int32_t stateMoveX = 0, stateMoveY = 0, stateMoveZ = 0; // mouse movement since the last state read
    uint32_t dropped = 0;    // records lost at the hard limit since the device was made
};

namespace {

// One lock guards every device and the held state: injection comes from the
// main thread, reads from the input thread. Both live until the process
// ends, so devices released by other statics' destructors at exit still
// find them.
std::mutex& InputLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<InputDevice*>& Devices()
{
    static std::vector<InputDevice*>* devices = new std::vector<InputDevice*>;
    return *devices;
}

uint8_t g_keyState[kKeyboardStateSize] = {};
uint8_t g_buttonState[4] = {};
bool g_focused = true;
uint32_t g_sequence = 0;
std::atomic<bool> g_relativeWanted{false};
std::atomic<uint32_t> g_doubleClickTime{500};
std::atomic<bool> g_buttonsSwapped{false};

} // namespace

struct InputBackend {
    static bool IsMotion(uint32_t offset)
    {
        return offset == DIMOFS_X || offset == DIMOFS_Y || offset == DIMOFS_Z;
    }

    // Keeps one record for the reader; lock held. A whole frame of
    // back-end events arrives at once, faster than the reader takes them,
    // so the buffer size is a soft limit: past it, a movement record is
    // summed into the movement of its axis still waiting at the end of the
    // buffer (behind the last key or button record), so waiting movement
    // keeps its total and its place between the buttons; key and button
    // records are always kept, in order. Only a reader that has stopped
    // altogether lets the buffer reach the hard limit, where the newest
    // record is dropped and counted. False when nothing was kept.
    static bool Hold(InputDevice::State& s, uint32_t offset, uint32_t data, uint32_t now)
    {
        if (s.records.size() >= s.bufferSize && IsMotion(offset)) {
            for (auto it = s.records.rbegin(); it != s.records.rend() && IsMotion(it->offset); ++it) {
                if (it->offset != offset)
                    continue;
                // Summed and moved to the end, so time stamps keep rising.
                InputDeviceData merged = *it;
                s.records.erase(std::next(it).base());
                merged.data = uint32_t(int32_t(merged.data) + int32_t(data));
                merged.timeStamp = now;
                merged.sequence = g_sequence;
                s.records.push_back(merged);
                return true;
            }
        }
        if (s.records.size() >= kMaxHeldRecords || s.bufferSize == 0) {
            if (s.bufferSize != 0)
                ++s.dropped;
            return false;
        }
        s.records.push_back(InputDeviceData{offset, data, now, g_sequence});
        return true;
    }

    // Appends a record to every acquired device of the kind; lock held.
    static void Deliver(InputDeviceKind kind, uint32_t offset, uint32_t data)
    {
        const uint32_t now = MonotonicMilliseconds();
        ++g_sequence;
        for (InputDevice* device : Devices()) {
            InputDevice::State& s = *device->m_state;
            if (device->m_kind != kind || !s.acquired)
                continue;
            if (kind == InputDeviceKind::Mouse) {
                if (offset == DIMOFS_X)
                    s.stateMoveX += int32_t(data);
                else if (offset == DIMOFS_Y)
                    s.stateMoveY += int32_t(data);
                else if (offset == DIMOFS_Z)
                    s.stateMoveZ += int32_t(data);
            }
            if (!Hold(s, offset, data, now))
                continue;
            if (s.notify)
                s.notify->Set();
        }
    }

    // Losing the focus takes foreground devices away: each reports the
    // input lost once and has its event signalled. Lock held.
    static void SetFocus(bool focused)
    {
        g_focused = focused;
        if (focused)
            return;
        for (InputDevice* device : Devices()) {
            InputDevice::State& s = *device->m_state;
            if (!s.acquired || !(s.flags & DISCL_FOREGROUND))
                continue;
            s.acquired = false;
            s.lost = true;
            s.records.clear();
            if (s.notify)
                s.notify->Set();
        }
        UpdateRelativeWanted();
    }

    static void UpdateRelativeWanted()
    {
        bool wanted = false;
        for (InputDevice* device : Devices()) {
            const InputDevice::State& s = *device->m_state;
            if (device->m_kind == InputDeviceKind::Mouse && s.acquired && (s.flags & DISCL_EXCLUSIVE))
                wanted = true;
        }
        g_relativeWanted = wanted;
    }
};

bool IsRelativeMouseModeWanted()
{
    return g_relativeWanted;
}

InputDevice::InputDevice(InputDeviceKind kind) : m_kind(kind), m_state(new State) {}

InputDevice::~InputDevice()
{
    delete m_state;
}

int32_t InputDevice::Create(InputDeviceKind kind, InputDevice** out)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    InputDevice* device = new InputDevice(kind);
    {
        std::lock_guard<std::mutex> lock(InputLock());
        Devices().push_back(device);
    }
    *out = device;
    return DI_OK;
}

uint32_t InputDevice::AddRef()
{
    return ++m_state->references;
}

uint32_t InputDevice::Release()
{
    const uint32_t left = --m_state->references;
    if (left == 0) {
        {
            std::lock_guard<std::mutex> lock(InputLock());
            auto& devices = Devices();
            devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
            InputBackend::UpdateRelativeWanted();
        }
        delete this;
    }
    return left;
}

int32_t InputDevice::SetCooperativeLevel(WindowHandle window, uint32_t flags)
{
    const uint32_t exclusive = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const uint32_t ground = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    if (exclusive == 0 || exclusive == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || ground == 0 ||
        ground == (DISCL_FOREGROUND | DISCL_BACKGROUND))
        return DIERR_INVALIDPARAM;
    if (window == InvalidWindowHandle() || !IsWindowAlive(window))
        return DIERR_HANDLE;
    std::lock_guard<std::mutex> lock(InputLock());
    if (m_state->acquired)
        return DIERR_ACQUIRED;
    m_state->window = window;
    m_state->flags = flags & 15;
    m_state->cooperativeSet = true;
    return DI_OK;
}

int32_t InputDevice::SetEventNotification(Event* event)
{
    std::lock_guard<std::mutex> lock(InputLock());
    if (m_state->acquired)
        return DIERR_ACQUIRED;
    m_state->notify = event;
    return DI_OK;
}

int32_t InputDevice::SetBufferSize(uint32_t records)
{
    if (records > 1024)
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(InputLock());
    if (m_state->acquired)
        return DIERR_ACQUIRED;
    m_state->bufferSize = records;
    return DI_OK;
}

int32_t InputDevice::Acquire()
{
    std::lock_guard<std::mutex> lock(InputLock());
    State& s = *m_state;
    if (s.acquired)
        return DI_NOEFFECT;
    if ((s.flags & DISCL_FOREGROUND) && !g_focused)
        return DIERR_OTHERAPPHASPRIO;
    s.acquired = true;
    s.lost = false;
    s.stateMoveX = s.stateMoveY = s.stateMoveZ = 0;
    InputBackend::UpdateRelativeWanted();
    return DI_OK;
}

int32_t InputDevice::Unacquire()
{
    std::lock_guard<std::mutex> lock(InputLock());
    if (!m_state->acquired)
        return DI_NOEFFECT;
    // Records that arrived while acquired stay for the next acquisition:
    // a cooperative-level change (a mode change) must not cost the key
    // releases and clicks that were still waiting. Only a loss of focus
    // throws them away.
    m_state->acquired = false;
    InputBackend::UpdateRelativeWanted();
    return DI_OK;
}

bool InputDevice::IsAcquired() const
{
    std::lock_guard<std::mutex> lock(InputLock());
    return m_state->acquired;
}

uint32_t InputDevice::HeldRecordCount() const
{
    std::lock_guard<std::mutex> lock(InputLock());
    return uint32_t(m_state->records.size());
}

uint32_t InputDevice::DroppedRecordCount() const
{
    std::lock_guard<std::mutex> lock(InputLock());
    return m_state->dropped;
}

bool InputDevice::IsLossPending() const
{
    std::lock_guard<std::mutex> lock(InputLock());
    return m_state->lost;
}

int32_t InputDevice::GetDeviceData(InputDeviceData* records, uint32_t* count)
{
    if (!count || (*count && !records))
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(InputLock());
    State& s = *m_state;
    if (!s.acquired) {
        *count = 0;
        if (s.lost) {
            s.lost = false;
            return DIERR_INPUTLOST;
        }
        return DIERR_NOTACQUIRED;
    }
    const uint32_t n = std::min<uint32_t>(*count, uint32_t(s.records.size()));
    for (uint32_t i = 0; i < n; ++i) {
        records[i] = s.records.front();
        s.records.pop_front();
    }
    *count = n;
    // The event was signalled once for all of them: what is left over
    // signals it again, so the reader comes back for the rest.
    if (!s.records.empty() && s.notify)
        s.notify->Set();
    return DI_OK;
}

int32_t InputDevice::GetDeviceState(void* state, uint32_t size)
{
    if (!state)
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(InputLock());
    State& s = *m_state;
    const uint32_t wanted = m_kind == InputDeviceKind::Keyboard ? kKeyboardStateSize : kMouseStateSize;
    if (size != wanted)
        return DIERR_INVALIDPARAM;
    if (!s.acquired)
        return s.lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    uint8_t* out = static_cast<uint8_t*>(state);
    if (m_kind == InputDeviceKind::Keyboard) {
        std::memcpy(out, g_keyState, kKeyboardStateSize);
    } else {
        const int32_t moves[3] = {s.stateMoveX, s.stateMoveY, s.stateMoveZ};
        for (int i = 0; i < 3; ++i)
            for (int b = 0; b < 4; ++b)
                out[i * 4 + b] = uint8_t(uint32_t(moves[i]) >> (8 * b));
        std::memcpy(out + 12, g_buttonState, 4);
        s.stateMoveX = s.stateMoveY = s.stateMoveZ = 0;
    }
    return DI_OK;
}

uint32_t InputDevice::CooperativeFlags() const
{
    std::lock_guard<std::mutex> lock(InputLock());
    return m_state->flags;
}

WindowHandle InputDevice::CooperativeWindow() const
{
    std::lock_guard<std::mutex> lock(InputLock());
    return m_state->window;
}

void InjectKey(uint8_t scanCode, bool down)
{
    std::lock_guard<std::mutex> lock(InputLock());
    g_keyState[scanCode] = down ? 0x80 : 0;
    InputBackend::Deliver(InputDeviceKind::Keyboard, scanCode, down ? 0x80 : 0);
}

void InjectMouseMove(int32_t dx, int32_t dy)
{
    std::lock_guard<std::mutex> lock(InputLock());
    if (dx)
        InputBackend::Deliver(InputDeviceKind::Mouse, DIMOFS_X, uint32_t(dx));
    if (dy)
        InputBackend::Deliver(InputDeviceKind::Mouse, DIMOFS_Y, uint32_t(dy));
}

void InjectMouseWheel(int32_t delta)
{
    std::lock_guard<std::mutex> lock(InputLock());
    if (delta)
        InputBackend::Deliver(InputDeviceKind::Mouse, DIMOFS_Z, uint32_t(delta));
}

void InjectMouseButton(int button, bool down)
{
    if (button < 0 || button > 3)
        return;
    std::lock_guard<std::mutex> lock(InputLock());
    g_buttonState[button] = down ? 0x80 : 0;
    InputBackend::Deliver(InputDeviceKind::Mouse, DIMOFS_BUTTON0 + uint32_t(button), down ? 0x80 : 0);
}

void SetInputFocus(bool focused)
{
    std::lock_guard<std::mutex> lock(InputLock());
    InputBackend::SetFocus(focused);
}

bool HasInputFocus()
{
    std::lock_guard<std::mutex> lock(InputLock());
    return g_focused;
}

void ResetInputState()
{
    std::lock_guard<std::mutex> lock(InputLock());
    std::memset(g_keyState, 0, sizeof(g_keyState));
    std::memset(g_buttonState, 0, sizeof(g_buttonState));
    g_focused = true;
}

uint32_t GetDoubleClickTime()
{
    return g_doubleClickTime;
}

void SetDoubleClickTime(uint32_t milliseconds)
{
    g_doubleClickTime = milliseconds;
}

bool SwapMouseButton(bool swap)
{
    return g_buttonsSwapped.exchange(swap);
}

void OutputDebugText(const char* text)
{
    static const bool enabled = [] {
        const char* value = std::getenv("DEEPS_DEBUG_OUTPUT");
        return value && value[0] == '1';
    }();
    if (enabled && text)
        std::fputs(text, stderr);
}

void PostCharacterMessage(WindowHandle window, char16_t unit)
{
    PostWindowMessage(window, WM_CHAR, uintptr_t(unit), 0);
}

} // namespace platform
