/*
 * Plays stream channels through a 3-D audio library, with one source per channel and a wave buffer
 * of two halves. PlayChannel creates the source and fills the first half; after that, library
 * events wake EventLoop, and Refill writes the free half until the stream has no more. Setters
 * reach a playing source directly, or store the value with a pending bit that PlayChannel applies
 * later. Dropped sources collect on a retired list that Update and Close empty. Where locks nest,
 * the order is m_lock, then the record's lock, then g_retiredLock.
 */
#include "sound/A3DDriver.h"

#include <cmath>
#include <mutex>

#include "library/Log.h"
#include "sound/StreamChannel.h"

namespace {

// Stopped sources wait here until the thread that updates the driver
// releases them: never on the event thread.
std::mutex g_retiredLock;
// One list serves all driver objects. Retire creates it on first use, and it stays allocated
// because EmptyRetired only swaps its contents out.
std::vector<platform::Audio3DSource*>* g_retired = nullptr;

// Rejects a null pointer as well as NaN and infinity, so the setters can use it as their only
// check on a vector.
bool Finite3(const float* v)
{
    return v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

QvA3DDriver::QvA3DDriver(StreamChannelTable* table) : m_table(table) {}

QvA3DDriver::~QvA3DDriver()
{
    Close();
}

// Swaps the list out under the lock and deletes afterwards, so a Retire on the event thread never
// waits for a source to be destroyed.
void QvA3DDriver::EmptyRetired()
{
    std::vector<platform::Audio3DSource*> sources;
    {
        std::lock_guard<std::mutex> lock(g_retiredLock);
        if (g_retired)
            sources.swap(*g_retired);
    }
    for (platform::Audio3DSource* source : sources)
        delete source;
}

// The caller holds record.lock. Clearing record.source is what makes the channel idle: later
// settings then go to the pending bits, and a second call does nothing.
void QvA3DDriver::Retire(ChannelRecord& record)
{
    if (!record.source)
        return;
    record.source->Stop();
    std::lock_guard<std::mutex> lock(g_retiredLock);
    if (!g_retired)
        g_retired = new std::vector<platform::Audio3DSource*>;
    g_retired->push_back(record.source);
    record.source = nullptr;
}

int32_t* QvA3DDriver::Open(int32_t* result, const QvDriverSettings* settings)
{
    // A root left from an earlier Open also fails here; Close resets it, after which Open can run
    // again.
    if (!settings || m_root)
        return Fail(result);
    m_root = platform::CreateAudio3DRoot();
    if (!m_root)
        return Fail(result); // no 3-D library: the device falls back
    m_channelCount = settings->channelCount;
    m_records = std::make_unique<ChannelRecord[]>(m_channelCount);
    // Two events per channel plus the quit event. With 8 channels there are 17: 0 to 7 for the
    // start of each buffer, 8 to 15 for its middle, 16 to quit.
    for (uint32_t i = 0; i < 2 * m_channelCount + 1; ++i)
        m_events.push_back(std::make_unique<platform::Event>(false, false));
    // Set before the thread starts, because EventLoop tests it first and would otherwise leave at
    // once.
    m_threadRun.store(true);
    m_flags |= kDriverThreadRun;
    if (!m_thread.Start(&ThreadMain, this)) {
        // Cleared again so that Close does not join a thread that never started.
        m_threadRun.store(false);
        return Fail(result);
    }
    return Ok(result);
}

// The thread ends first, since Refill uses the records and the events. The sources go before the
// root that created them and before the events they were given. A repeated call finds the flag
// clear and no records, and passes through.
void QvA3DDriver::Close()
{
    if (m_threadRun.exchange(false)) {
        // The loop waits without a timeout, so clearing the flag alone would not wake it.
        m_events.back()->Set();
        m_thread.Join();
    }
    m_flags &= ~uint32_t(kDriverThreadRun | kDriverThreadInLoop);
    for (uint32_t i = 0; m_records && i < m_channelCount; ++i) {
        platform::CriticalSectionLock lock(m_records[i].lock);
        Retire(m_records[i]);
    }
    // Deletes what the loop above has just retired, without waiting for another Update.
    EmptyRetired();
    m_root.reset();
    m_events.clear();
    m_records.reset();
}

uint32_t QvA3DDriver::ThreadMain(void* user)
{
    static_cast<QvA3DDriver*>(user)->EventLoop();
    return 0;
}

// Collects the raw event pointers once, so m_events must not change while the thread runs: Open
// fills it before the start and Close clears it after the join.
void QvA3DDriver::EventLoop()
{
    m_threadInLoop.store(true);
    std::vector<platform::Event*> events;
    for (auto& e : m_events)
        events.push_back(e.get());
    const int quit = int(events.size()) - 1;
    while (m_threadRun.load()) {
        const int i = platform::WaitForAnyEvent(events.data(), events.size(), platform::kWaitInfinite);
        // m_threadRun stays set here, so Close still joins the thread, while ThreadRunning already
        // answers false.
        if (i < 0) {
            LogMessage("3-D sound: waiting for a refill failed, refills stop\n");
            break;
        }
        if (i == quit)
            break;
        Refill(uint32_t(i));
    }
    m_threadInLoop.store(false);
}

// The event index carries both channel and half. With 8 channels and a size of 4096, event 2 fills
// channel 2 at offset 4096, and event 10 fills the same channel at offset 0.
void QvA3DDriver::Refill(uint32_t event)
{
    const uint32_t c = event % m_channelCount;
    StreamChannel* stream = m_table ? m_table->Channel(c) : nullptr;
    if (!stream)
        return;
    // Must match the size PlayChannel computes, which sets the buffer length and the position of
    // the middle event.
    const uint32_t size = stream->BufferSize() ? stream->BufferSize() : kStreamBlockBytes;
    // Playback just passed the start: the second half is free, and the
    // other way round.
    const uint32_t offset = event < m_channelCount ? size : 0;
    ChannelRecord& record = m_records[c];
    platform::CriticalSectionLock lock(record.lock);
    // Tested under the lock, because another thread may have retired the source since the event
    // was signalled.
    if (!record.source)
        return;
    uint8_t* part = record.source->Lock(offset, size);
    // Starts at 0 so that a failed Lock ends the channel just as a stream with no more data does.
    int32_t more = 0;
    if (part) {
        more = stream->Fill(part, size, kHeadlessFillWaitMs);
        record.source->Unlock();
    }
    if (!more)
        Retire(record);
}

// Has to be called regularly: sources retired by Refill or StopChannel are deleted here, and a new
// room size takes effect only here.
void QvA3DDriver::Update()
{
    platform::CriticalSectionLock lock(m_lock);
    if (!m_root)
        return;
    EmptyRetired();
    // A change of either the width or the depth rebuilds the room.
    if (m_requested[0] != m_built[0] || m_requested[1] != m_built[1]) {
        // Recorded even when a side is 0, so an empty room is cleared once and not again on each
        // call.
        m_built[0] = m_requested[0];
        m_built[1] = m_requested[1];
        m_root->ClearGeometry();
        if (m_built[0] != 0.0f && m_built[1] != 0.0f) {
            // The room is centred on the origin: width 8 and depth 6 put the walls at x = -4 and 4
            // and at z = -3 and 3. Heights do not depend on the request.
            const float w = m_built[0] * 0.5f;
            const float d = m_built[1] * 0.5f;
            const float quads[6][12] = {
                {-w, 0, -d, -w, 0, d, -w, 5, d, -w, 5, -d}, // x = -w
                {-w, 0, d, w, 0, d, w, 5, d, -w, 5, d},     // z = +d
                {w, 0, d, w, 0, -d, w, 5, -d, w, 5, d},     // x = +w
                {w, 0, -d, -w, 0, -d, -w, 5, -d, w, 5, -d}, // z = -d
                {-w, 5, -d, -w, 5, d, w, 5, d, w, 5, -d},   // ceiling
                {-w, -2, -d, w, -2, -d, w, -2, d, -w, -2, d}, // floor
            };
            for (uint32_t tag = 1; tag <= 6; ++tag)
                m_root->AddQuad(tag, quads[tag - 1]);
        }
    }
    m_root->Flush();
}

int32_t* QvA3DDriver::SetEnvironment(int32_t* result, const float* record)
{
    if (!m_root || !m_root->HasGeometry() || !record)
        return Fail(result);
    // Only stores the request, under the lock Update holds, so Update never sees a new width with
    // an old depth.
    platform::CriticalSectionLock lock(m_lock);
    m_requested[0] = record[4];
    m_requested[1] = record[6];
    return Ok(result);
}

// Needs a source in the record and the record's lock held by the caller.
void QvA3DDriver::ApplyDistances(ChannelRecord& r)
{
    r.source->SetMinMaxDistance(r.distances.minDistance, r.distances.maxDistance);
    r.source->SetDistanceScale(r.distances.scale);
}

// Replaces whatever the channel was playing. The source is set up under the record lock, the lock
// is released for Refill, which takes it itself, and then it is taken again to apply the pending
// settings and start.
int32_t* QvA3DDriver::PlayChannel(int32_t* result, StreamChannel* stream, uint32_t channel)
{
    platform::CriticalSectionLock driverLock(m_lock);
    if (!m_root || !stream || channel >= m_channelCount)
        return Fail(result);
    const bool threeD = (stream->ModeWord() & 0x1) != 0;
    platform::Audio3DSource* source = m_root->CreateSource(threeD ? 7 : 6);
    if (!source)
        return Fail(result);
    ChannelRecord& r = m_records[channel];
    {
        platform::CriticalSectionLock lock(r.lock);
        // Without this the pointer to the previous source would be overwritten and the source
        // never stopped or deleted.
        Retire(r);
        r.source = source;
        r.pending = threeD ? (r.pending | kSource3D) : (r.pending & ~uint32_t(kSource3D));
        const QvFormatRecord format = stream->FormatRecord();
        const uint32_t size = stream->BufferSize() ? stream->BufferSize() : kStreamBlockBytes;
        // The buffer holds two blocks. Reaching offset 0 signals the channel's start event,
        // reaching offset size its middle event; a nonzero answer from any call gives the source
        // up.
        if (source->SetWaveFormat((format.stereo & 1) ? 2 : 1, format.sampleRate, format.bitsPerSample) != 0 ||
            source->AllocateWaveData(2 * size) != 0 ||
            source->SetNotifications(0, m_events[channel].get(), size, m_events[m_channelCount + channel].get()) != 0) {
            Retire(r);
            return Fail(result);
        }
    }
    // The first half now, as if playback had passed the middle.
    Refill(m_channelCount + channel);
    // The record was unlocked in between, so the source has to be tested again before use.
    platform::CriticalSectionLock lock(r.lock);
    if (!r.source)
        return Fail(result); // its data ended in the first half
    // Applied before Play, so the first sound heard already has the settings made while the
    // channel was idle.
    if (r.pending & kPendingDistances)
        ApplyDistances(r);
    if (r.pending & kPendingPosition)
        r.source->SetPosition(r.position[0], 0.0f, r.position[2]);
    if (r.pending & kPendingPitch)
        r.source->SetPitch(PitchRatio(r.pitch));
    if (r.pending & kPendingVolume)
        r.source->SetGain(float(r.volume) / 127.0f);
    if (r.pending & kPendingParameter)
        r.source->SetSourceParameter(r.parameter);
    // Drops the bits just applied and keeps the source kind: 0x4A becomes 0x40.
    r.pending &= kSource3D;
    return r.source->Play(true) == 0 ? Ok(result) : Fail(result);
}

// Succeeds on an idle channel too. The source stops now but is deleted later, by Update or Close.
int32_t* QvA3DDriver::StopChannel(int32_t* result, uint32_t channel)
{
    if (!m_records || channel >= m_channelCount)
        return Fail(result);
    platform::CriticalSectionLock lock(m_records[channel].lock);
    Retire(m_records[channel]);
    return Ok(result);
}

// Active means a source is attached; the playback state itself is not asked.
int32_t QvA3DDriver::IsChannelActive(uint32_t channel)
{
    if (!m_records || channel >= m_channelCount)
        return 0;
    platform::CriticalSectionLock lock(m_records[channel].lock);
    return m_records[channel].source ? 1 : 0;
}

int32_t* QvA3DDriver::SetChannelSourceParameter(int32_t* result, uint32_t channel, int32_t value)
{
    if (!m_records || channel >= m_channelCount)
        return Fail(result);
    ChannelRecord& r = m_records[channel];
    platform::CriticalSectionLock lock(r.lock);
    if (!r.source) {
        r.parameter = value;
        r.pending |= kPendingParameter;
        // As in the setters below, a failure on an idle channel still leaves the value stored.
        return Fail(result); // kept until the channel plays
    }
    return r.source->SetSourceParameter(value) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvA3DDriver::SetChannelDistance(int32_t* result, uint32_t channel, const QvDistanceRecord* record)
{
    if (!m_records || channel >= m_channelCount || !record)
        return Fail(result);
    ChannelRecord& r = m_records[channel];
    platform::CriticalSectionLock lock(r.lock);
    r.distances = *record;
    if (!r.source) {
        r.pending |= kPendingDistances;
        return Fail(result);
    }
    ApplyDistances(r);
    return Ok(result);
}

int32_t* QvA3DDriver::SetChannelPosition(int32_t* result, uint32_t channel, const float* position, int32_t,
                                         uint32_t, uint32_t)
{
    if (!m_records || channel >= m_channelCount || !Finite3(position))
        return Fail(result);
    ChannelRecord& r = m_records[channel];
    platform::CriticalSectionLock lock(r.lock);
    for (int i = 0; i < 3; ++i)
        r.position[i] = position[i];
    if (!r.source) {
        r.pending |= kPendingPosition;
        return Fail(result);
    }
    return r.source->SetPosition(position[0], 0.0f, position[2]) == 0 ? Ok(result) : Fail(result);
}

// Volume 0 to 127 maps to gain 0 to 1: 127 gives 1.0 and 64 about 0.504.
int32_t* QvA3DDriver::SetChannelVolume(int32_t* result, uint32_t channel, int32_t volume)
{
    if (!m_records || channel >= m_channelCount || volume < 0 || volume > 127)
        return Fail(result);
    ChannelRecord& r = m_records[channel];
    platform::CriticalSectionLock lock(r.lock);
    r.volume = volume;
    if (!r.source) {
        r.pending |= kPendingVolume;
        return Fail(result);
    }
    return r.source->SetGain(float(volume) / 127.0f) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvA3DDriver::SetChannelPitch(int32_t* result, uint32_t, uint32_t channel, int32_t index)
{
    if (!m_records || channel >= m_channelCount)
        return Fail(result);
    ChannelRecord& r = m_records[channel];
    platform::CriticalSectionLock lock(r.lock);
    r.pitch = index;
    if (!r.source) {
        r.pending |= kPendingPitch;
        return Fail(result);
    }
    return r.source->SetPitch(PitchRatio(index)) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvA3DDriver::SetListenerPosition(int32_t* result, const float*, const float* current, int32_t, int32_t)
{
    if (!m_root || !Finite3(current))
        return Fail(result);
    return m_root->SetListenerPosition(current[0], current[1], current[2]) == 0 ? Ok(result) : Fail(result);
}

// Drops the vertical part of the view direction: front (0.6, 0.5, 0.6) is passed on as (0.6, 0,
// 0.6), while up goes through unchanged.
int32_t* QvA3DDriver::SetListenerOrientation(int32_t* result, const float* front, const float* up)
{
    if (!m_root || !Finite3(front) || !Finite3(up))
        return Fail(result);
    const float flat[3] = {front[0], 0.0f, front[2]};
    return m_root->SetListenerOrientation(flat, up) == 0 ? Ok(result) : Fail(result);
}
