#include "sound/StreamEventSet.h"

#include "library/Log.h"
#include "platform/Sync.h"

QvStreamEventSet::~QvStreamEventSet()
{
    for (platform::Event* event : m_handles)
        delete event;
}

void QvStreamEventSet::Setup(QvStreamRefill* const* streams, uint32_t n)
{
    m_streams.assign(streams, streams + n);
    for (platform::Event* event : m_handles)
        delete event;
    m_handles.assign(n + 1, nullptr);
}

void QvStreamEventSet::SetHandle(uint32_t index, platform::Event* event)
{
    if (index >= m_handles.size()) {
        delete event;
        return;
    }
    delete m_handles[index];
    m_handles[index] = event;
}

platform::Event* QvStreamEventSet::Handle(uint32_t index) const
{
    return index < m_handles.size() ? m_handles[index] : nullptr;
}

void QvStreamEventSet::RequestStop()
{
    m_flags.fetch_or(kStopRequested, std::memory_order_acq_rel);
    if (!m_handles.empty() && m_handles.back())
        m_handles.back()->Set();
}

void QvStreamEventSet::RunWaitLoop()
{
    m_flags.fetch_or(kRunning, std::memory_order_acq_rel);
    bool usable = !m_handles.empty();
    for (platform::Event* event : m_handles)
        usable = usable && event != nullptr;
    if (!usable) {
        LogMessage("Stream thread: its events are missing, refills stop\n");
    } else {
        const uint32_t quit = static_cast<uint32_t>(m_handles.size()) - 1;
        // A stop asked for before the loop starts ends it at once; one asked
        // for while a refill is pending costs that refill (the lowest
        // signalled event is served first), then the flag ends the loop.
        bool stop = (m_flags.load(std::memory_order_acquire) & kStopRequested) != 0;
        while (!stop) {
            const int index = platform::WaitForAnyEvent(m_handles.data(), m_handles.size(), platform::kWaitInfinite);
            if (index < 0 || static_cast<uint32_t>(index) > quit) {
                LogMessage("Stream thread: waiting for a refill failed, refills stop\n");
                break;
            }
            if (static_cast<uint32_t>(index) == quit)
                break;
            if (QvStreamRefill* stream = m_streams[index])
                stream->Refill();
            else
                m_handles[index]->Reset(); // no stream behind it: do not spin
            stop = (m_flags.load(std::memory_order_acquire) & kStopRequested) != 0;
        }
    }
    m_flags.fetch_and(~kRunning, std::memory_order_acq_rel);
}
