#pragma once
// Threads: start a function with a user value on a thread of its own, wait
// for it to end and read its exit code, and ask which thread is running.
#include <cstdint>
#include <thread>

namespace platform {

// The function a thread runs; its answer is the thread's exit code.
using ThreadFunction = uint32_t (*)(void* user);

// A small nonzero number naming the calling thread, unique within the run
// (never reused, unlike the system's ids).
uint32_t CurrentThreadId();

// One thread. Start runs the function on a new thread; Join waits for it.
// Destroying a Thread that was started and not joined joins it first, so a
// thread never outlives the object that started it.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when this object already runs a thread (not yet joined), when
    // function is null or when the system cannot start one.
    bool Start(ThreadFunction function, void* user);

    // Waits for the thread to end; its exit code goes to *exitCode when
    // given. False when no thread was started (or it was already joined).
    // A thread must not join itself: that answers false.
    bool Join(uint32_t* exitCode = nullptr);

    bool IsStarted() const { return m_thread.joinable(); }
    // The started thread's CurrentThreadId(), known as soon as Start
    // returns; 0 when no thread was started.
    uint32_t Id() const { return m_id; }

private:
    std::thread m_thread;
    uint32_t m_id = 0;
    uint32_t m_exitCode = 0;
};

} // namespace platform
