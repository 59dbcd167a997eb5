#pragma once
// VoiceManager: owns every voice, hands out their handles, and once per
// frame gives device channels to the most important audible voices only,
// so that many more sounds can play than there are channels. A thread of
// its own starts the deferred voices within 40 ms.
//
// Voices live in blocks of 100 slots kept until destruction; a handle is
// its slot's ordinal (low 16 bits) plus 65,536 x the generations the slot
// has seen, so an old handle of a reused slot no longer matches.
//
// Threads: the game thread calls everything; the lock guards the slot
// lists and blocks. The deferred slots are handed to the voice-start thread
// without it: a slot is filled, then published (release) and the work flag
// set; the thread takes it (acquire), starts it and empties it (release).
// Lock order: the voice manager's, the channel table's, a channel's.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/PlayRequest.h"
#include "sound/Voice.h"

class VoiceManager {
public:
    static constexpr uint32_t kBlockSize = 100;
    static constexpr uint32_t kMaxSlots = 65536;
    static constexpr uint32_t kMaxActive = 12;
    static constexpr uint32_t kStartPeriodMs = 40;

    VoiceManager(uint32_t channelCount, const float* listener);
    ~VoiceManager();
    VoiceManager(const VoiceManager&) = delete;
    VoiceManager& operator=(const VoiceManager&) = delete;

    Voice* Find(SoundHandle handle);
    // A new voice of the kind the sample's flags select; its handle, or 0.
    SoundHandle PlayNow(const SfxBankRecord* bank, const SfxSampleRecord* sample, const PlayRequest& request);
    // Hands a deferred sample to the voice-start thread; 0, or -1 when all
    // deferred slots are taken (the sound is dropped).
    int32_t PlayDeferred(const SfxBankRecord* bank, const SfxSampleRecord* sample, const PlayRequest& request);
    int32_t* Stop(int32_t* result, SoundHandle handle);
    int32_t* StopWithFade(int32_t* result, SoundHandle handle, uint8_t fade);
    // Flags a voice to stop at the next update.
    void RequestStop(SoundHandle handle);
    SoundHandle Move(SoundHandle handle, const float position[3]);
    SoundHandle SetParameter(SoundHandle handle, uint32_t id, uint32_t value);
    // Squared world range; voices beyond it (and positioned) wait.
    void Update(const float* listener, float range);

    uint32_t Count() const { return m_count; }
    uint32_t BusyCount();
    uint32_t BlockCount();
    // The voices of the last update's active set, most important first.
    std::vector<SoundHandle> ActiveHandles();
    // The voice-start thread has emptied every deferred slot.
    bool DeferredIdle() const;

    // The voice kinds by the sample's flags (3, 2, 1, 5, 6 or 4).
    static int32_t KindFor(uint16_t sampleFlags);

private:
    struct Slot;
    struct Block;

    Slot* TakeSlot();
    void FreeSlot(Slot* slot);
    void Unlink(Slot*& head, Slot* slot);
    void Push(Slot*& head, Slot* slot);
    Slot* SlotOf(SoundHandle handle);
    void ThreadMain();

    std::mutex m_lock;
    std::vector<Block*> m_blocks;
    Slot* m_free = nullptr;
    Slot* m_busy = nullptr;
    uint32_t m_slotCounter = 0;
    uint32_t m_generation = 0;
    std::vector<Voice*> m_active; // m_count + 1, the last always null
    uint32_t m_activeCount = 0;
    std::atomic<uint8_t> m_quitAck{0};
    std::atomic<uint8_t> m_quit{0};
    std::atomic<int32_t> m_work{0};
    DeferredVoice m_deferredVoices[kMaxActive];
    std::atomic<DeferredVoice*> m_deferred[kMaxActive];
    uint32_t m_lowest = 0;
    uint32_t m_count = 0;
    const float* m_listener = nullptr;
    std::thread m_thread;
};
