/*
 * Carries pooled input events from stage to stage and runs the thread that waits for their
 * producers. An event picks its handler through DispatchTo; a stage does its own work and then
 * calls the base handler, which forwards to the next stage or, at the end, clears inUse so that
 * the pool may refill the record. The queue splits this path between two threads, keeping the
 * pointer until PopTo dispatches it. The wait thread pairs handles with waitables, and other
 * threads change both through commands it answers.
 */
#include "library/gfx/InputEvents.h"

#include <algorithm>
#include <new>

#include "library/gfx/InputDevices.h"
#include "platform/Clock.h"

uint32_t InputTimeMilliseconds()
{
    return platform::MonotonicMilliseconds();
}

// ---- subscriptions ----------------------------------------------------------------------

int32_t EventSubscription::Trampoline(int channel, void* data, void* user)
{
    return static_cast<QvEventListener*>(user)->OnEvent(channel, data);
}

// An earlier registration is taken back first, while its own list is still stored. Only the list's
// pointer is kept, so the array must outlive the subscription.
void EventSubscription::Subscribe(const int32_t* channels, QvEventListener* listener)
{
    Unsubscribe();
    m_channels = channels;
    m_listener = listener;
    if (!channels || !listener)
        return;
    for (const int32_t* c = channels; *c != kChannelListEnd; ++c)
        EventDispatcher::Add(*c, &Trampoline, listener);
}

// Clearing both pointers makes a second call do nothing, so an owner may unsubscribe early and
// still leave the destructor to run.
void EventSubscription::Unsubscribe()
{
    if (m_channels && m_listener)
        for (const int32_t* c = m_channels; *c != kChannelListEnd; ++c)
            EventDispatcher::Remove(*c, &Trampoline, m_listener);
    m_channels = nullptr;
    m_listener = nullptr;
}

// ---- events -----------------------------------------------------------------------------

void QvMessageEvent::DispatchTo(QvInputSink* stage)
{
    stage->OnMessage(this);
}

void QvAxisEvent::DispatchTo(QvInputSink* stage)
{
    stage->OnAxis(this);
}

void QvKeyEvent::DispatchTo(QvInputSink* stage)
{
    stage->OnKey(this);
}

// ---- stages -----------------------------------------------------------------------------

QvInputSink::~QvInputSink()
{
    if (m_next)
        m_next->Release();
}

// Clearing inUse lets the producer refill the record at once, so an override must finish reading
// the event before it calls this.
void QvInputSink::OnMessage(QvMessageEvent* event)
{
    if (m_next)
        m_next->OnMessage(event);
    else
        event->inUse = 0;
}

void QvInputSink::OnAxis(QvAxisEvent* event)
{
    if (m_next)
        m_next->OnAxis(event);
    else
        event->inUse = 0;
}

void QvInputSink::OnKey(QvKeyEvent* event)
{
    if (m_next)
        m_next->OnKey(event);
    else
        event->inUse = 0;
}

namespace {

// On failure *result stays as it was and only *out tells. The allocation comes in as a lambda made
// inside the class's own Create, which may call a private constructor such as QvKeyStateStage's.
template <class T>
int32_t* MakeStage(int32_t* out, T** result, T* (*make)())
{
    if (!result) {
        *out = kInputPointerError;
        return out;
    }
    T* object = make();
    if (!object) {
        *out = kInputOutOfMemory;
        return out;
    }
    *result = object;
    *out = 0;
    return out;
}

} // namespace

int32_t* QvInputQueue::Create(int32_t* out, QvInputQueue** queue)
{
    return MakeStage<QvInputQueue>(out, queue, [] { return new (std::nothrow) QvInputQueue; });
}

// Does not forward the event, so inUse stays 1 and the producer's pool cannot refill the record
// while it waits. m_count shadows the deque's size because Count() reads it without the lock.
void QvInputQueue::Append(QvInputEvent* event)
{
    platform::CriticalSectionLock lock(m_lock);
    m_events.push_back(event);
    ++m_count;
}

void QvInputQueue::OnMessage(QvMessageEvent* event)
{
    Append(event);
}

void QvInputQueue::OnKey(QvKeyEvent* event)
{
    Append(event);
}

// An empty queue counts as success. The event stays at the front until its handlers have returned;
// a null stage discards it unhandled.
int32_t* QvInputQueue::PopTo(int32_t* out, QvInputSink* stage)
{
    *out = 0;
    if (m_events.empty())
        return out;
    QvInputEvent* event = m_events.front();
    if (stage)
        event->DispatchTo(stage);
    event->inUse = 0;
    m_events.pop_front();
    --m_count;
    // Give the memory back once the queue has drained.
    if (m_events.empty())
        m_events.shrink_to_fit();
    return out;
}

// ---- key-state stage --------------------------------------------------------------------

namespace {
const int32_t kInputChannels[] = {kEventChannelInput, kChannelListEnd};
}

QvKeyStateStage::QvKeyStateStage()
{
    m_subscription.Subscribe(kInputChannels, this);
}

QvKeyStateStage::~QvKeyStateStage()
{
    m_subscription.Unsubscribe();
    if (m_keyboard)
        m_keyboard->Release();
    if (m_mouse)
        m_mouse->Release();
}

int32_t* QvKeyStateStage::Create(int32_t* out, QvKeyStateStage** stage)
{
    return MakeStage<QvKeyStateStage>(out, stage, [] { return new (std::nothrow) QvKeyStateStage; });
}

void QvKeyStateStage::OnKey(QvKeyEvent* event)
{
    // The mask keeps the index inside the 256 entries. The table changes before the event moves
    // on, so a callback asking for this key sees the new value.
    m_table[event->code & 0xFF] = event->rawState;
    QvInputSink::OnKey(event);
}

int QvKeyStateStage::OnEvent(int channel, void* data)
{
    if (channel == kEventChannelInput && data) {
        const InputNotice* notice = static_cast<const InputNotice*>(data);
        if (notice->kind == kInputNoticeAcquired)
            Reread(notice->binding);
    }
    return 0;
}

// Replaces one device's share of the table with a snapshot. The binding is matched by address, so
// another device's notice changes nothing; a failed read leaves the old entries.
void QvKeyStateStage::Reread(QvDeviceBinding* binding)
{
    if (!binding)
        return;
    if (m_keyboard && binding == &m_keyboard->Binding()) {
        platform::InputDevice* device = binding->Device();
        uint8_t state[platform::kKeyboardStateSize];
        // Stops at 240 because entries 240..243 belong to the mouse buttons.
        if (device && device->GetDeviceState(state, sizeof(state)) >= 0)
            std::copy(state, state + 240, m_table);
    } else if (m_mouse && binding == &m_mouse->Binding()) {
        platform::InputDevice* device = binding->Device();
        uint8_t state[platform::kMouseStateSize];
        // Bytes 12..15 go to entries 240..243, so byte 13 lands in entry 241, in line with
        // kMouseButton0 to kMouseButton3.
        if (device && device->GetDeviceState(state, sizeof(state)) >= 0)
            std::copy(state + 12, state + 16, m_table + 240);
    }
}

int32_t* QvKeyStateStage::SetKeyboard(int32_t* out, QvInputDevice* keyboard)
{
    AssignReference(m_keyboard, keyboard);
    if (keyboard)
        Reread(&keyboard->Binding());
    *out = 0;
    return out;
}

int32_t* QvKeyStateStage::SetMouse(int32_t* out, QvInputDevice* mouse)
{
    AssignReference(m_mouse, mouse);
    if (mouse)
        Reread(&mouse->Binding());
    *out = 0;
    return out;
}

// ---- callback listener and recorder -----------------------------------------------------

int32_t* QvCallbackListener::Create(int32_t* out, QvCallbackListener** listener)
{
    return MakeStage<QvCallbackListener>(out, listener, [] { return new (std::nothrow) QvCallbackListener; });
}

// down is the flag bit itself, so callbacks get 8 or 0, not 1: flags 10 give down 8 and modifiers
// 2. Where both forms of a callback are set, both run, the Ex form first.
void QvCallbackListener::OnKey(QvKeyEvent* event)
{
    const InputCallbacks* c = m_callbacks;
    const uint32_t down = event->flags & kKeyDown;
    const uint32_t modifiers = event->flags & kKeyModifierMask;
    if (c) {
        if (event->code >= kMouseButton0 && event->code <= kMouseButton3) {
            if (c->OnMouseButtonEx)
                c->OnMouseButtonEx(event->code, down, modifiers, event->x, event->y, m_user);
            if (c->OnMouseButton)
                c->OnMouseButton(event->code, down, event->x, event->y, m_user);
        } else {
            if (c->OnKeyEx)
                c->OnKeyEx(event->code, down, modifiers, m_user);
            if (c->OnKey)
                c->OnKey(event->code, down, m_user);
        }
    }
    QvInputSink::OnKey(event);
}

void QvCallbackListener::OnMessage(QvMessageEvent* event)
{
    if (m_callbacks && m_callbacks->OnMessage)
        m_callbacks->OnMessage(event->id, event->value, 0, m_user);
    QvInputSink::OnMessage(event);
}

int32_t* QvEventRecorder::Create(int32_t* out, QvEventRecorder** recorder)
{
    return MakeStage<QvEventRecorder>(out, recorder, [] { return new (std::nothrow) QvEventRecorder; });
}

void QvEventRecorder::OnKey(QvKeyEvent* event)
{
    record.kind = 1;
    record.code = uint8_t(event->code);
    record.downOrId = uint16_t(event->flags & kKeyDown);
    // x is masked because a negative value would spill ones into the upper half: x -2 and y 3 give
    // 0x0003FFFE.
    record.position = (uint32_t(event->x) & 0xFFFF) | (uint32_t(event->y) << 16);
    record.flags = event->flags;
    QvInputSink::OnKey(event);
}

void QvEventRecorder::OnMessage(QvMessageEvent* event)
{
    record.kind = 3;
    record.downOrId = event->id;
    record.position = event->value;
    record.flags = 0;
    QvInputSink::OnMessage(event);
}

// ---- waitables --------------------------------------------------------------------------

QvWaitable::~QvWaitable()
{
    if (m_target)
        m_target->Release();
}

// After a failure Handle() is null, as the old event is destroyed first. The wait thread stores
// the bare handle, so this must not run on a waitable already added.
int32_t* QvWaitable::Init(int32_t* out)
{
    m_event.reset();
    m_event.reset(new (std::nothrow) platform::Event(false, false));
    *out = m_event ? 0 : kInputOutOfMemory;
    return out;
}

int32_t* QvMessagePoster::Create(int32_t* out, QvMessagePoster** poster)
{
    if (!poster) {
        *out = kInputPointerError;
        return out;
    }
    QvMessagePoster* object = new (std::nothrow) QvMessagePoster;
    if (!object) {
        *out = kInputOutOfMemory;
        return out;
    }
    if (*object->Init(out) < 0) {
        object->Release();
        return out;
    }
    *poster = object;
    return out;
}

void QvMessagePoster::Post(uint16_t id, uint32_t value)
{
    platform::CriticalSectionLock lock(m_lock);
    // TakeFree does not mark the record, so the lock has to hold until inUse is 1; a second poster
    // could otherwise be given the same one.
    QvMessageEvent* event = m_pool.TakeFree();
    event->id = id;
    event->value = value;
    event->time = InputTimeMilliseconds();
    event->inUse = 1;
    m_pending.push_back(event);
    if (m_event)
        m_event->Set();
}

void QvMessagePoster::OnSignalled()
{
    platform::CriticalSectionLock lock(m_lock);
    for (QvMessageEvent* event : m_pending) {
        if (m_target)
            m_target->OnMessage(event);
        else
            event->inUse = 0;
    }
    m_pending.clear();
    // Post signals under the same lock, so a signal set up to now belongs to the messages just
    // sent and can be cleared without losing one.
    if (m_event)
        m_event->Reset();
}

// ---- the event-wait thread --------------------------------------------------------------

QvEventWaitThread::~QvEventWaitThread()
{
    Stop();
    if (!m_handles.empty() && m_handles.front() == m_control.get())
        m_handles.erase(m_handles.begin());
    m_control.reset();
    m_reply.reset();
    m_handles.clear();
    m_waitables.clear();
}

int32_t* QvEventWaitThread::Start(int32_t* out)
{
    if (m_thread) {
        *out = kInputAlreadyExists;
        return out;
    }
    if (!m_control) {
        m_control.reset(new platform::Event(false, false));
        // The control event must stay at index 0: Run treats that index as a command, and waitable
        // i pairs with handle i + 1. It survives Stop, so a restart does not insert it twice.
        m_handles.insert(m_handles.begin(), m_control.get());
    }
    if (!m_reply)
        m_reply.reset(new platform::Event(false, false));
    m_quit = 0;
    m_thread.reset(new platform::Thread);
    if (!m_thread->Start(&ThreadMain, this)) {
        m_thread.reset();
        *out = int32_t(0x80070000u | 8); // not enough resources to start a thread
        return out;
    }
    *out = 0;
    return out;
}

void QvEventWaitThread::Stop()
{
    if (!m_thread)
        return;
    int32_t result;
    if (*Send(&result, 3, nullptr) >= 0)
        m_thread->Join();
    m_thread.reset();
}

int32_t* QvEventWaitThread::Add(int32_t* out, QvWaitable* waitable)
{
    return Send(out, 1, waitable);
}

int32_t* QvEventWaitThread::Remove(int32_t* out, QvWaitable* waitable)
{
    return Send(out, 2, waitable);
}

std::vector<QvWaitable*> QvEventWaitThread::Waitables() const
{
    platform::CriticalSectionLock lock(m_listLock);
    return m_waitables;
}

// Blocks until the wait thread has run the command. The single slot has no lock, so callers must
// take turns; a call from the wait thread itself would wait forever for a reply only that thread
// can give.
int32_t* QvEventWaitThread::Send(int32_t* out, int32_t command, QvWaitable* argument)
{
    if (command == 0) {
        *out = kInputInvalid;
        return out;
    }
    if (!m_thread || !m_control || !m_reply) {
        // Nobody would answer: the same as a failed wait for the reply.
        *out = int32_t(0x80070000u | 6);
        return out;
    }
    m_command = command;
    m_argument = argument;
    m_control->Set();
    m_reply->Wait(platform::kWaitInfinite);
    *out = m_result;
    return out;
}

uint32_t QvEventWaitThread::ThreadMain(void* self)
{
    return static_cast<QvEventWaitThread*>(self)->Run();
}

// Runs on the wait thread between two waits, so a command never changes the lists under a wait.
// Once Remove is answered, the thread no longer touches that waitable.
void QvEventWaitThread::RunCommand()
{
    QvWaitable* waitable = m_argument;
    switch (m_command) {
    case 1:
        if (!waitable) {
            m_result = kInputPointerError;
            break;
        }
        {
            platform::CriticalSectionLock lock(m_listLock);
            m_waitables.push_back(waitable);
            m_handles.push_back(waitable->Handle());
        }
        m_result = 0;
        break;
    case 2: {
        if (!waitable) {
            m_result = kInputPointerError;
            break;
        }
        auto found = std::find(m_waitables.begin(), m_waitables.end(), waitable);
        if (found == m_waitables.end()) {
            m_result = kInputNotFound;
            break;
        }
        const size_t index = size_t(found - m_waitables.begin());
        platform::CriticalSectionLock lock(m_listLock);
        m_waitables.erase(found);
        // Offset by one for the control event: waitable 2 has handle 3.
        m_handles.erase(m_handles.begin() + ptrdiff_t(index + 1));
        m_result = 0;
        break;
    }
    case 3:
        m_quit = 1;
        m_result = 0;
        break;
    default:
        m_result = 0;
        break;
    }
    // Each path has to reach this, or Send would never return.
    m_reply->Set();
}

uint32_t QvEventWaitThread::Run()
{
    while (m_quit.load() == 0) {
        const int index = platform::WaitForAnyEvent(m_handles.data(), m_handles.size(), platform::kWaitInfinite);
        if (index < 0) {
            // A failed wait: every waitable is dropped (not released).
            platform::CriticalSectionLock lock(m_listLock);
            m_waitables.clear();
            // Only the control event is kept, so commands still get through.
            m_handles.resize(1);
            continue;
        }
        if (size_t(index) >= m_handles.size())
            continue;
        if (index == 0) {
            RunCommand();
            continue;
        }
        m_waitables[size_t(index) - 1]->OnSignalled();
        // The waitable just served moves one place back, so that one busy
        // device cannot keep the others waiting: the wait reports the first
        // signalled handle.
        if (size_t(index) < m_handles.size() - 1) {
            platform::CriticalSectionLock lock(m_listLock);
            // Both lists swap together to stay paired: with handles control, A, B, serving A at
            // index 1 gives control, B, A and waitables B, A. The last waitable keeps its place.
            std::swap(m_handles[size_t(index)], m_handles[size_t(index) + 1]);
            std::swap(m_waitables[size_t(index) - 1], m_waitables[size_t(index)]);
        }
    }
    return 0;
}
