#pragma once
// QvStreamEventSet: the events that wake a channel table's stream thread
// (one refill event per stream channel, then the quit event, last), the
// thread's wait loop and the stop handshake with the thread that shuts the
// table down.
#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {
class Event;
}

// A stream the wait loop serves: its event asks it to refill its block.
class QvStreamRefill {
public:
    virtual void Refill() = 0;

protected:
    ~QvStreamRefill() = default;
};

class QvStreamEventSet {
public:
    QvStreamEventSet() = default;
    virtual ~QvStreamEventSet();
    QvStreamEventSet(const QvStreamEventSet&) = delete;
    QvStreamEventSet& operator=(const QvStreamEventSet&) = delete;

    // Keeps the n stream records (not owned) and makes room for n + 1
    // events; the owner stores them with SetHandle, the quit event last.
    void Setup(QvStreamRefill* const* streams, uint32_t n);
    // Takes ownership of the event at index (0..n).
    void SetHandle(uint32_t index, platform::Event* event);
    platform::Event* Handle(uint32_t index) const;
    uint32_t HandleCount() const { return static_cast<uint32_t>(m_handles.size()); }

    // Sets the stop flag and signals the quit event.
    void RequestStop();
    bool IsRunning() const { return (m_flags.load(std::memory_order_acquire) & kRunning) != 0; }
    // The stream thread's body. A wait that cannot be made (an event
    // missing) ends the loop with one log line.
    void RunWaitLoop();

private:
    static constexpr uint32_t kStopRequested = 0x1;
    static constexpr uint32_t kRunning = 0x2;

    std::vector<platform::Event*> m_handles; // owned; the quit event is last
    std::atomic<uint32_t> m_flags{0};
    std::vector<QvStreamRefill*> m_streams; // in event order
};
