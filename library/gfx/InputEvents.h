#pragma once
// Input events and the stages they travel through.
//
// Producers (the devices and the message poster) fill pooled event records
// on the input thread and push them through the capture chain (modifier
// filter, mouse stage) into the input queue; on the main thread PollInput
// and GetNextInputEvent take them out through the key-state stage to the
// callback listener or the event recorder.
//
// Results of the input and cursor objects are signed 32-bit codes written
// through an out pointer that the call returns; non-negative is success.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "library/EventDispatcher.h"
#include "library/RefCounted.h"
#include "library/gfx/Surface.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

// ---- result codes -----------------------------------------------------------------------
constexpr int32_t kInputUnchanged = 0x4FFE0002;             // success, nothing had to change
constexpr int32_t kInputOutOfMemory = int32_t(0xCFFE0100);
constexpr int32_t kInputNotFound = int32_t(0xCFFE0101);
constexpr int32_t kInputAlreadyExists = int32_t(0xCFFE0102);
constexpr int32_t kInputNoDevice = int32_t(0xCFFD0200);
constexpr int32_t kInputPointerError = int32_t(0x80004003); // E_POINTER
constexpr int32_t kInputInvalid = -1;

// The milliseconds of the one monotonic clock: message time stamps, device
// time stamps and the cursor's redraw timing all read it, so they compare.
uint32_t InputTimeMilliseconds();

// ---- values shared between the input thread and the main thread -------------------------
// A 32-bit word that one thread writes and another reads without a lock.
// Each read and write is whole; relaxed order is enough, since no other
// data is published through it.
class QvSharedInt {
public:
    constexpr QvSharedInt(int32_t value = 0) : m_value(value) {}
    QvSharedInt(const QvSharedInt&) = delete;
    QvSharedInt& operator=(const QvSharedInt&) = delete;
    operator int32_t() const { return m_value.load(std::memory_order_relaxed); }
    QvSharedInt& operator=(int32_t value)
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<int32_t> m_value;
};

// The mouse position as the mouse stage keeps it: written on the input
// thread, read on the main thread (and by the cursor's redraw). x and y are
// each read whole; a reader may see x of one movement and y of the next,
// as the two axes arrive as separate events anyway.
struct QvSharedPoint {
    QvSharedInt x;
    QvSharedInt y;
    operator QvPoint() const { return QvPoint{x, y}; }
};

// ---- event-dispatcher listeners ---------------------------------------------------------
class QvEventListener {
public:
    virtual ~QvEventListener() = default;
    virtual int OnEvent(int channel, void* data) = 0;
};

// One listener's registrations with the event dispatcher. The channel list
// ends with the value 6.
class EventSubscription {
public:
    EventSubscription() = default;
    ~EventSubscription() { Unsubscribe(); }
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    void Subscribe(const int32_t* channels, QvEventListener* listener);
    void Unsubscribe();

private:
    static int32_t Trampoline(int channel, void* data, void* user);
    const int32_t* m_channels = nullptr;
    QvEventListener* m_listener = nullptr;
};

constexpr int32_t kChannelListEnd = 6;

// The input notice on channel 5: a device was newly acquired.
class QvDeviceBinding;
constexpr int32_t kInputNoticeAcquired = 11;
struct InputNotice {
    int32_t kind = kInputNoticeAcquired;
    QvDeviceBinding* binding = nullptr;
};

// ---- event records ----------------------------------------------------------------------
class QvInputSink;

class QvInputEvent {
public:
    virtual ~QvInputEvent() = default;
    virtual void DispatchTo(QvInputSink* stage) = 0;
    uint32_t time = 0;              // milliseconds of the one monotonic clock
    std::atomic<int32_t> inUse{0};  // 1 from filling until the journey ends
};

class QvMessageEvent : public QvInputEvent {
public:
    void DispatchTo(QvInputSink* stage) override;
    uint16_t id = 0;
    uint32_t value = 0;
};

constexpr int32_t kAxisX = 0;
constexpr int32_t kAxisY = 4;
constexpr int32_t kAxisWheel = 8;

class QvAxisEvent : public QvInputEvent {
public:
    void DispatchTo(QvInputSink* stage) override;
    int32_t axis = 0;  // 0 X, 4 Y, 8 wheel
    int32_t delta = 0;
};

// Key flags: modifiers in bits 0..2 (1 shift, 2 ctrl, 4 alt).
constexpr uint32_t kKeyModifierMask = 7;
constexpr uint32_t kKeyDown = 8;
constexpr uint32_t kKeyDoubleClick = 16;
constexpr uint32_t kMouseButton0 = 240;
constexpr uint32_t kMouseButton3 = 243;

class QvKeyEvent : public QvInputEvent {
public:
    void DispatchTo(QvInputSink* stage) override;
    uint32_t code = 0; // scan code 0..255 or mouse button 240..243
    int32_t x = 0;
    int32_t y = 0;
    uint8_t rawState = 0; // the device's data byte: 0x80 while pressed
    uint32_t flags = 0;
};

// Recycles records of one kind for one producer. Starts with one record and
// grows by one whenever every record is in use; never shrinks.
template <class T>
class QvInputEventPool {
public:
    QvInputEventPool() { m_records.push_back(std::make_unique<T>()); }

    // A free record (not yet marked in use); the next search starts there.
    T* TakeFree()
    {
        const size_t start = m_cursor;
        while (m_records[m_cursor]->inUse.load()) {
            m_cursor = (m_cursor + 1) % m_records.size();
            if (m_cursor == start) {
                m_records.push_back(std::make_unique<T>());
                m_cursor = m_records.size() - 1;
                break;
            }
        }
        return m_records[m_cursor].get();
    }
    size_t Size() const { return m_records.size(); }
    T* Record(size_t i) const { return m_records[i].get(); }
    bool Owns(const QvInputEvent* event) const
    {
        for (const std::unique_ptr<T>& record : m_records)
            if (record.get() == event)
                return true;
        return false;
    }

private:
    std::vector<std::unique_ptr<T>> m_records;
    size_t m_cursor = 0;
};

// ---- stages -----------------------------------------------------------------------------
// A stage passes what it does not consume to its next stage; without one
// the event's journey ends and its record is freed.
class QvInputSink : public QvRefCounted {
public:
    virtual void Reserved(int32_t) {}
    virtual void OnMessage(QvMessageEvent* event);
    virtual void OnAxis(QvAxisEvent* event);
    virtual void OnKey(QvKeyEvent* event);

    void SetNext(QvInputSink* next) { AssignReference(m_next, next); }
    QvInputSink* Next() const { return m_next; }

protected:
    ~QvInputSink() override;
    QvInputSink* m_next = nullptr;
};

// The FIFO between the input thread and the main thread. Key and message
// events wait here; movement is freed at once (it has no next stage).
class QvInputQueue : public QvInputSink {
public:
    static int32_t* Create(int32_t* out, QvInputQueue** queue);

    void OnMessage(QvMessageEvent* event) override;
    void OnKey(QvKeyEvent* event) override;
    // Read without the lock.
    uint32_t Count() const { return m_count.load(); }
    // Caller holds the lock: dispatches the front event to stage (when not
    // null), frees and removes it.
    int32_t* PopTo(int32_t* out, QvInputSink* stage);
    void Lock() { m_lock.Enter(); }
    void Unlock() { m_lock.Leave(); }
    // Removes, undelivered, the waiting events that owned(event) names. A
    // device's events live in the device's own pools, so the device's
    // owner calls this before releasing it: a key still waiting would
    // otherwise be delivered from freed memory at the next poll.
    template <class Owned>
    void DropIf(Owned owned)
    {
        platform::CriticalSectionLock lock(m_lock);
        for (auto it = m_events.begin(); it != m_events.end();) {
            if (owned(static_cast<const QvInputEvent*>(*it))) {
                it = m_events.erase(it);
                --m_count;
            } else {
                ++it;
            }
        }
    }

private:
    void Append(QvInputEvent* event);
    std::deque<QvInputEvent*> m_events;
    std::atomic<uint32_t> m_count{0};
    platform::CriticalSection m_lock;
};

class QvInputDevice;

// Keeps the 256-entry key-state table: 0..239 scan codes, 240..243 mouse
// buttons; an entry holds the device's state byte (0x80 while held).
class QvKeyStateStage : public QvInputSink, public QvEventListener {
public:
    static int32_t* Create(int32_t* out, QvKeyStateStage** stage);

    void OnKey(QvKeyEvent* event) override;
    int OnEvent(int channel, void* data) override;
    int32_t* SetKeyboard(int32_t* out, QvInputDevice* keyboard);
    int32_t* SetMouse(int32_t* out, QvInputDevice* mouse);
    uint8_t State(uint32_t code) const { return code < 256 ? m_table[code] : 0; }

private:
    QvKeyStateStage();
    ~QvKeyStateStage() override;
    void Reread(QvDeviceBinding* binding);
    EventSubscription m_subscription;
    uint8_t m_table[256] = {};
    QvInputDevice* m_keyboard = nullptr;
    QvInputDevice* m_mouse = nullptr;
};

// The application's callback table. All arguments are 32-bit; results are
// ignored. Null entries are skipped.
struct InputCallbacks {
    void (*OnKey)(uint32_t code, uint32_t down, uint32_t user) = nullptr;
    void (*OnMouseButton)(uint32_t code, uint32_t down, int32_t x, int32_t y, uint32_t user) = nullptr;
    void (*OnMessage)(uint32_t id, uint32_t value, uint32_t zero, uint32_t user) = nullptr;
    void (*OnKeyEx)(uint32_t code, uint32_t down, uint32_t modifiers, uint32_t user) = nullptr;
    void (*OnMouseButtonEx)(uint32_t code, uint32_t down, uint32_t modifiers, int32_t x, int32_t y,
                            uint32_t user) = nullptr;
};

class QvCallbackListener : public QvInputSink {
public:
    static int32_t* Create(int32_t* out, QvCallbackListener** listener);
    void SetCallbacks(const InputCallbacks* callbacks, uint32_t user)
    {
        m_callbacks = callbacks;
        m_user = user;
    }
    void OnMessage(QvMessageEvent* event) override;
    void OnKey(QvKeyEvent* event) override;

private:
    const InputCallbacks* m_callbacks = nullptr;
    uint32_t m_user = 0;
};

// The 12-byte record GetNextInputEvent fills.
struct InputEventRecord {
    uint8_t kind = 0;       // 1 key or button, 3 posted message
    uint8_t code = 0;       // scan code or 240..243; a message leaves it as it was
    uint16_t downOrId = 0;  // 8 pressed / 0 released, or the message id
    uint32_t position = 0;  // x in the low, y in the high 16 bits; or the message value
    uint32_t flags = 0;     // modifiers, 8 pressed, 16 double click; 0 for messages
};

class QvEventRecorder : public QvInputSink {
public:
    static int32_t* Create(int32_t* out, QvEventRecorder** recorder);
    void OnMessage(QvMessageEvent* event) override;
    void OnKey(QvKeyEvent* event) override;
    InputEventRecord record;
};

// ---- waitables and the event-wait thread ------------------------------------------------
// Something the input thread waits on: an auto-reset event and a target
// stage for the events it produces.
class QvWaitable : public QvRefCounted {
public:
    virtual void OnSignalled() = 0;
    // Replaces the event with a new auto-reset, unsignalled one.
    virtual int32_t* Init(int32_t* out);
    void SetTarget(QvInputSink* target) { AssignReference(m_target, target); }
    QvInputSink* Target() const { return m_target; }
    platform::Event* Handle() const { return m_event.get(); }

protected:
    ~QvWaitable() override;
    std::unique_ptr<platform::Event> m_event;
    QvInputSink* m_target = nullptr;
};

// Queues messages from the main thread; the input thread sends them down
// the capture chain in posting order.
class QvMessagePoster : public QvWaitable {
public:
    static int32_t* Create(int32_t* out, QvMessagePoster** poster);
    void Post(uint16_t id, uint32_t value);
    void OnSignalled() override;

private:
    QvInputEventPool<QvMessageEvent> m_pool;
    std::vector<QvMessageEvent*> m_pending;
    platform::CriticalSection m_lock;
};

class QvEventWaitThread {
public:
    QvEventWaitThread() = default;
    ~QvEventWaitThread();
    QvEventWaitThread(const QvEventWaitThread&) = delete;
    QvEventWaitThread& operator=(const QvEventWaitThread&) = delete;

    int32_t* Start(int32_t* out);
    void Stop();
    int32_t* Add(int32_t* out, QvWaitable* waitable);
    int32_t* Remove(int32_t* out, QvWaitable* waitable);
    bool IsRunning() const { return m_thread != nullptr; }

    // The waitables in wait order (tests look at the fairness swap). Read
    // only while the thread is idle.
    std::vector<QvWaitable*> Waitables() const;

private:
    static uint32_t ThreadMain(void* self);
    uint32_t Run();
    int32_t* Send(int32_t* out, int32_t command, QvWaitable* argument);
    void RunCommand();

    int32_t m_command = 0; // 1 add, 2 remove, 3 quit
    QvWaitable* m_argument = nullptr;
    int32_t m_result = 0;
    std::atomic<int32_t> m_quit{0};
    std::unique_ptr<platform::Thread> m_thread;
    std::unique_ptr<platform::Event> m_control;
    std::unique_ptr<platform::Event> m_reply;
    std::vector<platform::Event*> m_handles;
    std::vector<QvWaitable*> m_waitables;
    mutable platform::CriticalSection m_listLock; // only for Waitables()
};
