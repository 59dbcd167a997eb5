/*
 * Builds the input system, connects its stages and offers it as plain functions. Devices and the
 * message poster feed the modifier filter, the mouse stage and the queue; polling pops the queue
 * through the key-state stage to the callback listener or, for a single event, the recorder. One
 * global object is built early but stays idle until the first keyboard or mouse is created, so the
 * functions check for missing stages. On teardown the producers leave the wait thread before it
 * stops.
 */
#include "library/gfx/InputSystem.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "library/LibraryCore.h"
#include "library/gfx/Screen.h"

namespace {

const int32_t kScreenChannels[] = {kEventChannelDisplay, kChannelListEnd};

// Empties the slot before Release, so code reached from the release finds null and not a dying
// object.
template <class T>
void DropReference(T*& slot)
{
    if (slot) {
        T* old = slot;
        slot = nullptr;
        old->Release();
    }
}

} // namespace

// ---- capture part -----------------------------------------------------------------------

QvInputCapture::~QvInputCapture()
{
    // The devices go while the thread still runs, because their removal is a command it has to
    // answer.
    int32_t result;
    QvInputCapture::ReleaseMouse(&result);
    QvInputCapture::ReleaseKeyboard(&result);
    DropReference(m_queue);
    DropReference(m_mouseStage);
    DropReference(m_modifierFilter);
    m_thread.Stop();
    m_subscription.Unsubscribe();
}

// The thread starts first because a later Add waits for its answer. An early return leaves
// finished parts to the destructor.
int32_t* QvInputCapture::Init(int32_t* out)
{
    if (*m_thread.Start(out) < 0)
        return out;
    if (*QvModifierFilter::Create(out, &m_modifierFilter) < 0)
        return out;
    if (*QvMouseStage::Create(out, &m_mouseStage) < 0)
        return out;
    if (*QvInputQueue::Create(out, &m_queue) < 0)
        return out;
    m_mouseStage->SetNext(m_queue);
    m_modifierFilter->SetNext(m_mouseStage);
    m_subscription.Subscribe(kScreenChannels, this);
    *out = 0;
    return out;
}

int32_t* QvInputCapture::CreateKeyboard(int32_t* out)
{
    if (m_keyboard) {
        *out = kInputAlreadyExists;
        return out;
    }
    if (*QvKeyboardDevice::Create(out, &m_keyboard) < 0) {
        m_keyboard = nullptr;
        return out;
    }
    if (*m_thread.Add(out, m_keyboard) < 0)
        return out;
    m_keyboard->SetTarget(m_modifierFilter);
    int32_t ignored;
    m_modifierFilter->SetKeyboard(&ignored, m_keyboard);
    // Acquired last, when the path for its events stands. The result is ignored, as
    // ReacquireDevices tries again when the window becomes active.
    m_keyboard->Binding().Acquire(&ignored);
    *out = 0;
    return out;
}

int32_t* QvInputCapture::CreateMouse(int32_t* out)
{
    if (m_mouse) {
        *out = kInputAlreadyExists;
        return out;
    }
    if (*QvMouseDevice::Create(out, &m_mouse) < 0) {
        m_mouse = nullptr;
        return out;
    }
    if (*m_thread.Add(out, m_mouse) < 0)
        return out;
    m_mouse->SetTarget(m_modifierFilter);
    int32_t ignored;
    m_mouse->Binding().Acquire(&ignored);
    *out = 0;
    return out;
}

int32_t* QvInputCapture::ReleaseKeyboard(int32_t* out)
{
    if (m_keyboard) {
        int32_t ignored;
        // Removal waits for the thread's answer, so the thread no longer runs the device. Its
        // queued events go next, as their records live in the device's pools, and the reference
        // last.
        m_thread.Remove(&ignored, m_keyboard);
        if (m_modifierFilter)
            m_modifierFilter->SetKeyboard(&ignored, nullptr);
        DropQueuedEvents(m_keyboard);
        DropReference(m_keyboard);
    }
    *out = 0;
    return out;
}

int32_t* QvInputCapture::ReleaseMouse(int32_t* out)
{
    if (m_mouse) {
        int32_t ignored;
        m_thread.Remove(&ignored, m_mouse);
        DropQueuedEvents(m_mouse);
        DropReference(m_mouse);
    }
    *out = 0;
    return out;
}

int32_t QvInputCapture::ReacquireDevices()
{
    QvInputDevice* devices[2] = {m_keyboard, m_mouse};
    for (QvInputDevice* device : devices) {
        if (!device)
            continue;
        int32_t result;
        device->Binding().Acquire(&result);
        // kInputUnchanged is non-negative too, so it is ruled out by name: a device already held
        // needs no new snapshot. The notice for a fresh one makes the key-state stage reread it.
        if (result >= 0 && result != kInputUnchanged) {
            InputNotice notice;
            notice.kind = kInputNoticeAcquired;
            notice.binding = &device->Binding();
            EventDispatcher::Dispatch(kEventChannelInput, &notice);
        }
    }
    return kInputUnchanged;
}

int QvInputCapture::OnEvent(int channel, void* data)
{
    if (channel != kEventChannelDisplay || !data)
        return 0;
    const ScreenEvent* event = static_cast<const ScreenEvent*>(data);
    switch (event->kind) {
    case kScreenEventActivate:
        platform::OutputDebugText("Activate Message Recieved\n");
        // The platform devices lose foreground input with the focus, as the
        // system does for the device layer this stands in for.
        platform::SetInputFocus(event->active != 0);
        platform::ShowSystemCursor(event->active == 0);
        // During a mode change activation does not acquire anything; the mode-set event does so
        // once the new cooperative flags are in place.
        if (!m_modeChange && event->active) {
            if (m_keyboard)
                m_keyboard->Binding().acquireWanted = 1;
            if (m_mouse)
                m_mouse->Binding().acquireWanted = 1;
            ReacquireDevices();
        }
        break;
    case kScreenEventSetting:
        m_modeChange = 1;
        break;
    case kScreenEventModeSet: {
        int32_t result;
        // In a window both devices work in the background; in full screen only the mouse is
        // exclusive.
        if (event->windowed) {
            if (m_keyboard)
                m_keyboard->Binding().SetCooperativeFlags(&result, kCoopNonExclusive | kCoopBackground);
            if (m_mouse)
                m_mouse->Binding().SetCooperativeFlags(&result, kCoopNonExclusive | kCoopBackground);
        } else {
            if (m_keyboard)
                m_keyboard->Binding().SetCooperativeFlags(&result, kCoopNonExclusive | kCoopForeground);
            if (m_mouse)
                m_mouse->Binding().SetCooperativeFlags(&result, kCoopExclusive | kCoopForeground);
        }
        ReacquireDevices();
        m_modeChange = 0;
        break;
    }
    default:
        break;
    }
    return 0;
}

// ---- the input system -------------------------------------------------------------------

QvInputSystem::~QvInputSystem()
{
    // The devices leave the input thread first: the removal is a round trip,
    // so no movement is still on its way to the cursor deleted below.
    int32_t released;
    QvInputCapture::ReleaseMouse(&released);
    QvInputCapture::ReleaseKeyboard(&released);
    // The mouse stage lives until the base destructor, so it has to forget the cursor before the
    // cursor is deleted.
    if (m_cursor && m_mouseStage)
        m_mouseStage->SetCursor(nullptr);
    delete m_cursor;
    m_cursor = nullptr;
    DropReference(m_recorder);
    if (m_poster) {
        // The input thread must not call the poster after its last reference.
        int32_t ignored;
        m_thread.Remove(&ignored, m_poster);
    }
    DropReference(m_poster);
    DropReference(m_keyState);
    DropReference(m_callbackListener);
}

namespace {
void ShutdownInputSystemAtExit();
}

int32_t* QvInputSystem::Init(int32_t* out)
{
    // The input thread waits on the synchronisation layer's shared state.
    // Setting an event makes that state now, so the shut-down handler
    // registered after it runs before it is destroyed at exit.
    static std::once_flag registered;
    // Once per process: ResetInputSystem can lead to further Init calls, but one handler serves
    // whichever system exists at exit.
    std::call_once(registered, [] {
        platform::Event probe(false, false);
        probe.Set();
        std::atexit(&ShutdownInputSystemAtExit);
    });
    if (*QvInputCapture::Init(out) < 0)
        return out;
    if (*QvCallbackListener::Create(out, &m_callbackListener) < 0)
        return out;
    if (*QvKeyStateStage::Create(out, &m_keyState) < 0)
        return out;
    if (*QvMessagePoster::Create(out, &m_poster) < 0)
        return out;
    if (*QvEventRecorder::Create(out, &m_recorder) < 0)
        return out;
    // Messages enter where keys do, so both share one queue. The target is set before Add, as a
    // poster without one frees its messages undelivered.
    m_poster->SetTarget(m_modifierFilter);
    if (*m_thread.Add(out, m_poster) >= 0)
        m_keyState->SetNext(m_callbackListener);
    return out;
}

// The first device brings up the whole system. The key-state stage is told of the current device,
// null included, while *out keeps the base call's result.
int32_t* QvInputSystem::CreateKeyboard(int32_t* out)
{
    if (!m_callbackListener && *Init(out) < 0)
        return out;
    QvInputCapture::CreateKeyboard(out);
    int32_t ignored;
    if (m_keyState)
        m_keyState->SetKeyboard(&ignored, m_keyboard);
    return out;
}

int32_t* QvInputSystem::CreateMouse(int32_t* out)
{
    if (!m_callbackListener && *Init(out) < 0)
        return out;
    QvInputCapture::CreateMouse(out);
    int32_t ignored;
    if (m_keyState)
        m_keyState->SetMouse(&ignored, m_mouse);
    return out;
}

// Built on first use, once Init has made the mouse stage. The stage learns of the cursor last,
// when the cursor already has its position, as movement arrives on another thread.
QvSoftwareCursor* QvInputSystem::Cursor()
{
    if (m_cursor)
        return m_cursor;
    if (!m_mouseStage)
        return nullptr;
    QvSoftwareCursor* cursor = new (std::nothrow) QvSoftwareCursor(&m_screenView);
    if (!cursor)
        return nullptr;
    cursor->Init(m_mouseStage->Position());
    m_cursor = cursor;
    m_mouseStage->SetCursor(&cursor->Controller());
    return m_cursor;
}

namespace {

QvInputSystem* g_inputSystem = nullptr;

struct InputSystemHolder {
    InputSystemHolder() { g_inputSystem = new QvInputSystem; }
    // The exit handler deletes the same object, and earlier, as it was registered later. It clears
    // the pointer, so this delete then gets null and does nothing.
    ~InputSystemHolder()
    {
        delete g_inputSystem;
        g_inputSystem = nullptr;
    }
};

InputSystemHolder& Holder()
{
    static InputSystemHolder holder;
    return holder;
}

void ShutdownInputSystemAtExit()
{
    delete g_inputSystem;
    g_inputSystem = nullptr;
}

// Built during static initialisation, as the program's other statics.
const bool g_built = (Holder(), true);

const QvPoint g_zeroPair;
QvSharedPoint g_noPosition; // stays at 0, 0
QvPoint g_noMovement;

} // namespace

QvInputSystem& GetInputSystem()
{
    Holder();
    if (!g_inputSystem) // asked for again after the shut-down at exit
        g_inputSystem = new QvInputSystem;
    return *g_inputSystem;
}

// Leaves a fresh, uninitialised system: devices must be created again, and pointers from
// GetMousePosition or GetMouseMovement fetched again.
void ResetInputSystem()
{
    Holder();
    delete g_inputSystem;
    g_inputSystem = new QvInputSystem;
}

// ---- the input functions ----------------------------------------------------------------

int IsKeyDown(uint32_t scanCode)
{
    // Returns the state byte, 0x80 while held, not 1. The mask folds larger codes: 0x12A reads
    // entry 0x2A, which is 42.
    QvKeyStateStage* stage = GetInputSystem().KeyStateStage();
    return stage ? stage->State(scanCode & 0xFF) : 0;
}

// Two scan codes share each bit, so either is enough: 42 and 29 held give kModShift | kModCtrl. A
// key event still queued has not changed the result yet.
uint32_t GetModifierKeys()
{
    uint32_t bits = 0;
    if (IsKeyDown(54) || IsKeyDown(42))
        bits |= kModShift;
    if (IsKeyDown(157) || IsKeyDown(29))
        bits |= kModCtrl;
    if (IsKeyDown(184) || IsKeyDown(56))
        bits |= kModAlt;
    return bits;
}

// Pops at most the events present when the lock is taken; later ones wait for the next poll. With
// 7 waiting, maximum 3 gives 3, and maximum 0, meaning no limit, gives 7. Messages count as well
// as keys.
int PollInput(const InputCallbacks* callbacks, uint32_t maximum, uint32_t user, int noPump)
{
    if (!noPump)
        PumpMessages();
    platform::ApplyRelativeMouseMode();
    QvInputSystem& system = GetInputSystem();
    QvInputQueue* queue = system.Queue();
    if (!system.IsInitialised() || !queue)
        return 0;
    system.CallbackListener()->SetCallbacks(callbacks, user);
    // PopTo needs the lock held. It stays held during the callbacks, so a slow callback keeps the
    // input thread waiting in Append.
    queue->Lock();
    uint32_t n = queue->Count();
    if (maximum && maximum < n)
        n = maximum;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t result;
        queue->PopTo(&result, system.KeyStateStage());
    }
    queue->Unlock();
    return int(n);
}

uint32_t GetPendingInputCount()
{
    QvInputQueue* queue = GetInputSystem().Queue();
    return queue ? queue->Count() : 0;
}

int32_t* InitKeyboard(int32_t* out)
{
    return GetInputSystem().CreateKeyboard(out);
}

int32_t* InitMouse(int32_t* out)
{
    return GetInputSystem().CreateMouse(out);
}

int32_t* ReleaseKeyboard(int32_t* out)
{
    GetInputSystem().ReleaseKeyboard(out);
    *out = 0;
    return out;
}

int32_t* ReleaseMouse(int32_t* out)
{
    GetInputSystem().ReleaseMouse(out);
    *out = 0;
    return out;
}

// Gives the live position, which the input thread keeps changing; before the first device it is a
// shared point that stays 0, 0.
const QvSharedPoint* GetMousePosition()
{
    QvMouseStage* stage = GetInputSystem().MouseStage();
    if (stage)
        return stage->Position();
    return &g_noPosition;
}

QvPoint* GetMouseMovement()
{
    QvMouseStage* stage = GetInputSystem().MouseStage();
    if (stage)
        return stage->Movement();
    // The caller may write through the returned pointer, so the fallback is zeroed again on each
    // call.
    g_noMovement = g_zeroPair;
    return &g_noMovement;
}

void SetMousePosition(const QvPoint* position)
{
    QvMouseStage* stage = GetInputSystem().MouseStage();
    if (stage && position)
        stage->SetPosition(*position);
}

void SetMouseBounds(const int32_t* rect)
{
    QvMouseStage* stage = GetInputSystem().MouseStage();
    if (stage)
        stage->SetBounds(rect);
}

// The id is cut to 16 bits: 0x10005 arrives as 5. Before the first device there is no poster and
// the message is dropped.
void PostInputMessage(uint32_t id, uint32_t value)
{
    QvMessagePoster* poster = GetInputSystem().MessagePoster();
    if (poster)
        poster->Post(uint16_t(id), value);
}

// Takes one event without running callbacks: the recorder replaces the callback listener behind
// the key-state stage for a single pop, so the key table is still updated.
int GetNextInputEvent(InputEventRecord* record)
{
    QvInputSystem& system = GetInputSystem();
    QvInputQueue* queue = system.Queue();
    if (!system.IsInitialised() || !queue || !record)
        return 0;
    queue->Lock();
    int taken = 0;
    if (queue->Count() > 0) {
        QvEventRecorder* recorder = system.EventRecorder();
        QvKeyStateStage* keyState = system.KeyStateStage();
        recorder->record.kind = 0;
        keyState->SetNext(recorder);
        int32_t result;
        queue->PopTo(&result, keyState);
        // Put back before the lock is released, or the next poll would feed the recorder in place
        // of the callbacks.
        keyState->SetNext(system.CallbackListener());
        *record = recorder->record;
        taken = 1;
    }
    queue->Unlock();
    return taken;
}

bool HandleInputWindowMessage(platform::WindowHandle window, uint32_t message, uintptr_t, intptr_t lParam)
{
    if (message != platform::WM_PLATFORMEVENT)
        return false;
    return platform::HandleInputPlatformEvent(window, reinterpret_cast<const platform::PlatformEventData*>(lParam));
}

// ---- cursor functions -------------------------------------------------------------------

int32_t* SetCursorImage(int32_t* out, QvScreenSurface* image, const QvRect* frame, const QvPoint* hotSpot)
{
    QvSoftwareCursor* cursor = GetInputSystem().Cursor();
    if (!cursor) {
        // Before the first device there is no mouse position to draw at.
        *out = kInputNoDevice;
        return out;
    }
    const QvPoint spot = hotSpot ? *hotSpot : QvPoint{};
    return cursor->Controller().SetImage(out, image, frame, spot);
}

// Cursor() builds the cursor on demand, so no image need be set first; before the first device the
// call has no effect.
void FreezeCursorAnimation(int flag)
{
    if (QvSoftwareCursor* cursor = GetInputSystem().Cursor())
        cursor->Controller().SetFrozen(flag);
}

void SetCursorBackgroundRestore(int flag)
{
    if (QvSoftwareCursor* cursor = GetInputSystem().Cursor())
        cursor->Controller().SetBackgroundRestore(flag);
}

void SetCursorColourKey(const QvColour* key)
{
    QvSoftwareCursor* cursor = GetInputSystem().Cursor();
    if (cursor && key)
        cursor->Controller().SetColourKey(*key);
}
