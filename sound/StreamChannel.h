#pragma once
// StreamChannel: one channel of the sound device. It holds a voice's source
// chain (as its inner source, so the chain's filters relink below it), and
// a block of decoded sample data that its table's stream thread refills and
// the driver's fill requests copy out. StreamChannelTable: the channels,
// their events and the stream thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Sync.h"
#include "platform/Thread.h"
#include "sound/AudioSource.h"
#include "sound/BankDataFile.h"
#include "sound/SoundDriver.h"
#include "sound/StreamEventSet.h"
#include "sound/VoiceDescriptor.h"

class QvSoundDriver;

// One block, in bytes, inside an allocation of 32 more so that it starts
// on a 32-byte boundary.
constexpr uint32_t kStreamBlockBytes = 9216;
constexpr uint32_t kStreamBlockAllocation = 9248;
// How long a fill request of a headless sink waits for its block, in ms.
constexpr uint32_t kHeadlessFillWaitMs = 5000;
// Channel ids: index << 26 + a serial of 26 bits that is never 0.
constexpr uint32_t kChannelIndexShift = 26;
constexpr uint32_t kChannelSerialMask = (1u << kChannelIndexShift) - 1;
constexpr uint32_t kMaxStreamChannels = 12;

class StreamChannel : public QvAudioSource, public QvStreamRefill {
public:
    StreamChannel(uint32_t index, platform::Event* refill);
    ~StreamChannel() override;

    // The stream thread's refill: reads one block from the chain (under
    // the channel's lock), pads it with silence, releases the chain at its
    // end, then hands the block to the driver.
    void Refill() override;
    // A driver's fill request: waits at most timeoutMs for the block, copies
    // bytes of it (silence beyond the block or after a timeout) and asks for
    // the next. Answers nonzero while more data follows.
    int32_t Fill(uint8_t* buffer, uint32_t bytes, uint32_t timeoutMs);
    // Reads the chain into buffer (zeroed first: silent leaves and overlaps
    // report bytes they do not write); 1 when it ended.
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    uint16_t GetSampleRate() override { return m_header.sampleRate; }

    // Under the channel's lock: the source of the chain carrying id.
    QvAudioSource* FindLocked(uint32_t id);
    // Tells the chain its end (with the stolen flag) and releases it.
    void ReleaseChain();
    // Makes source the channel's chain, releasing an old one.
    void AttachChain(QvAudioSource* source);
    // Under the channel's lock: the stream thread releases a chain that has
    // ended while the game or voice-start thread looks for a free channel.
    bool HasChain()
    {
        platform::CriticalSectionLock lock(m_lock);
        return m_inner != nullptr;
    }

    // The next id of this channel (the serial goes up, within 26 bits,
    // skipping 0).
    uint32_t NextId();
    uint32_t CurrentId() const { return m_currentId.load(std::memory_order_acquire); }
    // Sets the serial the next id counts on from (tests reach the wrap).
    void SeedSerial(uint32_t serial)
    {
        platform::CriticalSectionLock lock(m_lock);
        m_serial = serial & kChannelSerialMask;
    }
    uint32_t Index() const { return m_index; }

    platform::CriticalSection& Lock() { return m_lock; }
    platform::Event& BlockReady() { return m_blockReady; }
    platform::Event* RefillEvent() { return m_refill; }

    // The format the driver plays: the stored rate, the header's bits and
    // stereo flag.
    QvFormatRecord FormatRecord();
    uint32_t ModeWord() const { return mode; }
    uint32_t BufferSize() const { return kStreamBlockBytes; }

    // The header copy and the stored rate (set by each chain build).
    void StoreHeader(const uint8_t* header);
    const SampleEntryHeader& Header() const { return m_header; }
    uint32_t StoredRate()
    {
        platform::CriticalSectionLock lock(m_lock);
        return m_header.sampleRate;
    }
    void SetStoredRate(uint32_t hz) { m_header.sampleRate = static_cast<uint16_t>(hz); }
    bool HalfRate() const { return m_halfRate; }
    void SetHalfRate(bool on) { m_halfRate = on; }

    // Written when a chain starts (on the stream thread for a next part),
    // read by the game thread and the driver: atomics.
    std::atomic<bool> stolen{false};
    std::atomic<uint32_t> mode{0};  // the descriptor's mode word
    std::atomic<uint32_t> flags{0}; // the descriptor's flag word
    std::atomic<int32_t> priority{0};
    std::atomic<int32_t> volume{100}; // percent
    std::atomic<const void*> sampleRecord{nullptr};
    std::atomic<const float*> categoryVolumes{nullptr};
    std::atomic<int32_t> categoryCount{0};
    std::atomic<uint32_t> categoryMask{0};

    const uint8_t* Block() const { return m_block; }
    bool MoreData() const { return m_more.load(std::memory_order_acquire); }

private:
    uint32_t m_index;
    uint32_t m_serial = 0;
    std::atomic<uint32_t> m_currentId{0}; // read by the game thread while a next part starts
    platform::CriticalSection m_lock;
    std::unique_ptr<uint8_t[]> m_allocation;
    uint8_t* m_block = nullptr;
    platform::Event m_blockReady{true, false};
    platform::Event* m_refill; // owned by the table's event set
    std::atomic<bool> m_more{false};
    std::atomic<bool> m_timeoutReported{false};
    SampleEntryHeader m_header;
    bool m_halfRate = false;
};

class StreamChannelTable {
public:
    // count is clamped to 1..12.
    explicit StreamChannelTable(uint32_t count);
    // Releases every chain, stops the thread, frees the channels.
    ~StreamChannelTable();
    StreamChannelTable(const StreamChannelTable&) = delete;
    StreamChannelTable& operator=(const StreamChannelTable&) = delete;

    // False when the stream thread did not start.
    bool Start();

    uint32_t Count() const { return static_cast<uint32_t>(m_channels.size()); }
    StreamChannel* Channel(uint32_t index) { return index < m_channels.size() ? m_channels[index].get() : nullptr; }
    // The channel an id names (its index bits), without the table's lock;
    // null for an index beyond the table. The id may still be stale.
    StreamChannel* ChannelOf(uint32_t id) { return Channel(id >> kChannelIndexShift); }
    platform::CriticalSection& Lock() { return m_lock; }
    QvStreamEventSet& Events() { return m_events; }

private:
    static uint32_t ThreadMain(void* user);

    std::vector<std::unique_ptr<StreamChannel>> m_channels;
    QvStreamEventSet m_events;
    platform::CriticalSection m_lock;
    platform::Thread m_thread;
};
