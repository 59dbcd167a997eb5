/*
 * Passes decoded sample data from a voice's source chain to the driver, one block per channel. The
 * table's stream thread waits on the refill events; Refill reads a block from the chain and sets
 * block-ready, and Fill, woken by that, copies the block out and sets the refill event again while
 * more data follows. The chain is released as soon as a read reports its end. The channel's lock
 * covers chain and block, and is taken again by nested calls on the same thread, so it must be
 * recursive.
 */
#include "sound/StreamChannel.h"

#include <cstring>

#include "library/Log.h"

StreamChannel::StreamChannel(uint32_t index, platform::Event* refill)
    : m_index(index), m_allocation(new uint8_t[kStreamBlockAllocation]()), m_refill(refill)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(m_allocation.get());
    // Moves up to the next 32-byte boundary, by at most 31 bytes, which the larger allocation
    // covers. An address ending in 8 moves by 24; the outer mask turns 32 into 0 for one already
    // aligned.
    m_block = m_allocation.get() + ((32 - (at & 31)) & 31);
}

StreamChannel::~StreamChannel()
{
    ReleaseChain();
}

uint32_t StreamChannel::NextId()
{
    platform::CriticalSectionLock lock(m_lock);
    // Serial 0x3FFFFFF wraps to 0 and becomes 1. Channel 2 with serial 1 gets id 134217729.
    m_serial = (m_serial + 1) & kChannelSerialMask;
    if (m_serial == 0)
        m_serial = 1; // id 0 asks for a new channel
    const uint32_t id = (m_index << kChannelIndexShift) + m_serial;
    m_currentId.store(id, std::memory_order_release);
    return id;
}

QvAudioSource* StreamChannel::FindLocked(uint32_t id)
{
    if (id == 0 || !m_inner)
        return nullptr;
    return m_inner->Find(id);
}

void StreamChannel::ReleaseChain()
{
    platform::CriticalSectionLock lock(m_lock);
    QvAudioSource* chain = m_inner;
    if (chain) {
        // The chain hears of its end before it is let go. Without a chain, a call only resets the
        // fields below.
        chain->NotifyEnd(stolen.load() ? 1 : 0);
        m_inner = nullptr;
        chain->Release();
    }
    m_halfRate = false;
    categoryMask = 0;
    sampleRecord = nullptr;
}

void StreamChannel::AttachChain(QvAudioSource* source)
{
    platform::CriticalSectionLock lock(m_lock);
    SetInner(source);
}

void StreamChannel::StoreHeader(const uint8_t* header)
{
    m_header = ParseEntryHeader(header);
}

QvFormatRecord StreamChannel::FormatRecord()
{
    platform::CriticalSectionLock lock(m_lock);
    QvFormatRecord record;
    record.sampleRate = m_header.sampleRate;
    record.bitsPerSample = m_header.bitsPerSample == 16 ? 16 : 8;
    record.stereo = (m_header.format & kEntryStereo) ? 1 : 0;
    return record;
}

int32_t StreamChannel::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    std::memset(buffer, 0, wanted);
    *delivered = 0;
    platform::CriticalSectionLock lock(m_lock);
    if (!m_inner)
        return 1;
    uint32_t got = 0;
    uint32_t local = 0;
    const int32_t ended = m_inner->Read(buffer, wanted, &got, &ReadFlags(flags, local));
    *delivered = got > wanted ? wanted : got;
    if (ended != 0)
        ReleaseChain();
    return ended != 0 ? 1 : 0;
}

void StreamChannel::Refill()
{
    // The hand-over happens under the channel's lock, so that Activate
    // (which resets block-ready under it) never sees a block of the chain
    // it replaced arrive after its reset.
    platform::CriticalSectionLock lock(m_lock);
    uint32_t delivered = 0;
    uint32_t readFlags = 0;
    const int32_t ended = Read(m_block, kStreamBlockBytes, &delivered, &readFlags);
    m_more.store(ended == 0, std::memory_order_release);
    // The request is cleared before block-ready is set, since the fill that this wakes may ask for
    // the next block. After the last block the event stays down and the thread sleeps.
    m_refill->Reset();
    m_blockReady.Set();
}

int32_t StreamChannel::Fill(uint8_t* buffer, uint32_t bytes, uint32_t timeoutMs)
{
    if (!m_blockReady.Wait(timeoutMs)) {
        std::memset(buffer, 0, bytes);
        if (!m_timeoutReported.exchange(true))
            LogMessage("Sound channel %u: no data within %u ms, playing silence\n", m_index, timeoutMs);
        return 1; // the block is still coming: keep the channel
    }
    // The copy is made under the channel's lock, so that a refill that an
    // activation asks for meanwhile never writes the block under it.
    platform::CriticalSectionLock lock(m_lock);
    const uint32_t copied = bytes < kStreamBlockBytes ? bytes : kStreamBlockBytes;
    std::memcpy(buffer, m_block, copied);
    if (bytes > copied)
        std::memset(buffer + copied, 0, bytes - copied);
    m_blockReady.Reset();
    const bool more = m_more.load(std::memory_order_acquire);
    if (more)
        m_refill->Set();
    return more ? 1 : 0;
}

// ---------------------------------------------------------------------------

StreamChannelTable::StreamChannelTable(uint32_t count)
{
    if (count < 1)
        count = 1;
    if (count > kMaxStreamChannels)
        count = kMaxStreamChannels;
    std::vector<QvStreamRefill*> records;
    std::vector<platform::Event*> refills;
    for (uint32_t i = 0; i < count; ++i)
        refills.push_back(new platform::Event(true, false));
    for (uint32_t i = 0; i < count; ++i) {
        m_channels.push_back(std::make_unique<StreamChannel>(i, refills[i]));
        records.push_back(m_channels.back().get());
    }
    // Setup makes the count + 1 slots, and SetHandle deletes an event that has no slot, so this
    // order matters. The channels keep plain pointers to events the set owns.
    m_events.Setup(records.data(), count);
    for (uint32_t i = 0; i < count; ++i)
        m_events.SetHandle(i, refills[i]);
    m_events.SetHandle(count, new platform::Event(true, false));
}

StreamChannelTable::~StreamChannelTable()
{
    for (auto& channel : m_channels)
        channel->ReleaseChain();
    // The wait loop calls the channels through plain pointers, so the thread must have ended
    // before they are freed. The events go later still, with the set.
    m_events.RequestStop();
    m_thread.Join();
    m_channels.clear();
}

bool StreamChannelTable::Start()
{
    return m_thread.Start(&ThreadMain, this);
}

uint32_t StreamChannelTable::ThreadMain(void* user)
{
    static_cast<StreamChannelTable*>(user)->m_events.RunWaitLoop();
    return 0;
}
