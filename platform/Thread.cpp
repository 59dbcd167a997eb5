/*
 * Start draws the thread's number before the thread exists and hands it over, so that Id() and
 * CurrentThreadId() agree; a thread started elsewhere draws one from the same counter when it
 * first asks. The exit code travels through m_exitCode, which Join reads only after the join has
 * ordered it behind the worker's write.
 */
#include "platform/Thread.h"

#include <atomic>
#include <system_error>

namespace platform {
namespace {

std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t t_threadId = 0;

uint32_t NewThreadId()
{
    // Relaxed order is enough: the number only has to be unique, and no other data is published
    // through it.
    uint32_t id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
    // After 2^32 threads the numbers would wrap; skip 0, which means none.
    if (id == 0)
        id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return id;
}

} // namespace

uint32_t CurrentThreadId()
{
    if (t_threadId == 0)
        t_threadId = NewThreadId();
    return t_threadId;
}

Thread::~Thread()
{
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool Thread::Start(ThreadFunction function, void* user)
{
    if (!function || m_thread.joinable())
        return false;
    const uint32_t id = NewThreadId();
    m_exitCode = 0; // before the thread exists: the thread writes it
    try {
        m_thread = std::thread([this, function, user, id] {
            t_threadId = id;
            m_exitCode = function(user);
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_id = id;
    return true;
}

bool Thread::Join(uint32_t* exitCode)
{
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return false;
    m_thread.join();
    if (exitCode)
        *exitCode = m_exitCode;
    return true;
}

} // namespace platform
