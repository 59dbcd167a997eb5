/*
 * Plays samples through pooled voices and decides at each update which of them may start. PlayNow
 * takes a free slot, builds a voice in it and puts it on the busy list; Update walks that list,
 * frees what has ended, ranks the rest by priority and starts the winners. Deferred samples bypass
 * slots and handles: PlayDeferred publishes them in a small array that ThreadMain polls. SlotOf,
 * TakeSlot and FreeSlot expect their caller to hold the lock.
 */
#include "sound/VoiceManager.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <new>

#include "platform/Clock.h"

namespace {

// Large enough for any kind a slot holds.
constexpr size_t kSlotBytes =
    std::max({sizeof(SingleVoice), sizeof(OrderedStreamVoice), sizeof(LinkedStreamVoice), sizeof(RandomStreamVoice),
              sizeof(ChainVoice), sizeof(LinkedChainVoice)});

uint32_t Now()
{
    return platform::MonotonicMilliseconds();
}

} // namespace

// The voice is built in place inside storage, so its destructor has to be called by hand before
// the slot is reused or its block deleted. SlotOf relies on a null voice marking an empty slot.
struct VoiceManager::Slot {
    alignas(std::max_align_t) unsigned char storage[kSlotBytes];
    Voice* voice = nullptr;
    uint32_t handle = 0;
    Slot* next = nullptr;
    Slot* previous = nullptr;
};

struct VoiceManager::Block {
    Slot slots[kBlockSize];
};

// The tests run in order of precedence: without kSampleSequence the other flags are ignored, and
// kSampleInOrder beats the last two. A continuous, linked sequence gives 1, but with
// kSampleInOrder added it gives 2.
int32_t VoiceManager::KindFor(uint16_t f)
{
    if (!(f & kSampleSequence))
        return 3;
    if (f & kSampleInOrder)
        return 2;
    if (f & kSampleContinuous)
        return (f & kSampleLinked) ? 1 : 5;
    return (f & kSampleLinked) ? 6 : 4;
}

// The count is capped at kMaxActive because the deferred arrays have that many entries: 32
// channels give 12. The thread starts last, once the count, listener and emptied slots it reads
// are in place.
VoiceManager::VoiceManager(uint32_t channelCount, const float* listener)
    : m_count(std::min(channelCount, kMaxActive)), m_listener(listener)
{
    m_active.assign(m_count + 1, nullptr);
    for (auto& slot : m_deferred)
        slot.store(nullptr);
    m_thread = std::thread([this] { ThreadMain(); });
}

VoiceManager::~VoiceManager()
{
    // The thread looks at m_quit after it has taken the work flag, so quit is stored first and the
    // flag raised second; without the flag the wait below would not end.
    m_quit.store(1, std::memory_order_release);
    m_work.exchange(1, std::memory_order_acq_rel);
    while (!m_quitAck.load(std::memory_order_acquire))
        std::this_thread::yield();
    m_thread.join();
    std::lock_guard<std::mutex> hold(m_lock);
    for (Slot* slot = m_busy; slot; slot = slot->next) {
        slot->voice->Release();
        slot->voice->~Voice();
        slot->voice = nullptr;
    }
    for (Block* block : m_blocks)
        delete block;
}

void VoiceManager::ThreadMain()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kStartPeriodMs));
        // Taking the flag before the scan means that a voice published during the scan raises it
        // again and gets another pass.
        while (m_work.exchange(0, std::memory_order_acq_rel) == 1) {
            if (m_quit.load(std::memory_order_acquire)) {
                m_quitAck.store(1, std::memory_order_release);
                return;
            }
            const uint32_t now = Now();
            for (uint32_t i = 0; i < m_count; ++i) {
                DeferredVoice* voice = m_deferred[i].load(std::memory_order_acquire);
                if (!voice)
                    continue;
                if (m_listener) {
                    voice->UpdateDistance(m_listener, now);
                    voice->Start(now);
                }
                // Emptied after Start, since PlayDeferred may refill the voice object as soon as
                // it sees null here.
                m_deferred[i].store(nullptr, std::memory_order_release);
            }
        }
    }
}

bool VoiceManager::DeferredIdle() const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_deferred[i].load(std::memory_order_acquire))
            return false;
    return true;
}

void VoiceManager::Push(Slot*& head, Slot* slot)
{
    slot->previous = nullptr;
    slot->next = head;
    if (head)
        head->previous = slot;
    head = slot;
}

void VoiceManager::Unlink(Slot*& head, Slot* slot)
{
    if (slot->previous)
        slot->previous->next = slot->next;
    else
        head = slot->next;
    if (slot->next)
        slot->next->previous = slot->previous;
    slot->next = slot->previous = nullptr;
}

VoiceManager::Slot* VoiceManager::TakeSlot()
{
    if (!m_free) {
        if (m_slotCounter >= kMaxSlots)
            return nullptr;
        Block* block = new (std::nothrow) Block;
        if (!block)
            return nullptr;
        m_blocks.push_back(block);
        // Pushed last first, so that the lowest ordinal is taken first.
        for (uint32_t i = kBlockSize; i-- > 0;) {
            block->slots[i].handle = m_slotCounter + i;
            // The last block reaches past the limit: it covers ordinals 65,500 to 65,599, and just
            // its first 36 slots enter the free list, as larger ordinals would not fit the
            // handle's low 16 bits.
            if (m_slotCounter + i < kMaxSlots)
                Push(m_free, &block->slots[i]);
        }
        m_slotCounter += kBlockSize;
    }
    Slot* slot = m_free;
    if (!slot)
        return nullptr;
    Unlink(m_free, slot);
    m_generation = m_generation == 0xFFFFFFFFu ? 1u : m_generation + 1u;
    // Adding a multiple of 65,536 leaves the ordinal alone. The first slot taken gets 0 + 1 x
    // 65,536 = 65,536, the second 1 + 2 x 65,536 = 131,073; if the first is then reused,
    // generation 3 lifts it to 262,144.
    slot->handle += m_generation * 65536u;
    // Handle 0 means none: that slot's sum skips it.
    if (slot->handle == 0)
        slot->handle += 65536u;
    return slot;
}

// The slot must be on the busy list. It keeps its handle, so that the next TakeSlot builds on it.
void VoiceManager::FreeSlot(Slot* slot)
{
    Unlink(m_busy, slot);
    if (slot->voice) {
        slot->voice->Release();
        slot->voice->~Voice();
        slot->voice = nullptr;
    }
    Push(m_free, slot);
}

VoiceManager::Slot* VoiceManager::SlotOf(SoundHandle handle)
{
    const uint32_t ordinal = handle & 0xFFFFu;
    const uint32_t block = ordinal / kBlockSize;
    if (handle == 0 || block >= m_blocks.size())
        return nullptr;
    Slot* slot = &m_blocks[block]->slots[ordinal % kBlockSize];
    return (slot->voice && slot->voice->Handle() == handle) ? slot : nullptr;
}

Voice* VoiceManager::Find(SoundHandle handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Slot* slot = SlotOf(handle);
    return slot ? slot->voice : nullptr;
}

SoundHandle VoiceManager::PlayNow(const SfxBankRecord* bank, const SfxSampleRecord* sample,
                                  const PlayRequest& request)
{
    if (!sample)
        return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    Slot* slot = TakeSlot();
    if (!slot)
        return 0;
    Voice* voice = nullptr;
    switch (KindFor(sample->flags)) {
    case 2: voice = new (slot->storage) OrderedStreamVoice; break;
    case 1: voice = new (slot->storage) LinkedStreamVoice; break;
    case 5: voice = new (slot->storage) RandomStreamVoice; break;
    case 6: voice = new (slot->storage) LinkedChainVoice; break;
    case 4: voice = new (slot->storage) ChainVoice; break;
    default: voice = new (slot->storage) SingleVoice; break;
    }
    slot->voice = voice;
    // On the busy list before Setup, because FreeSlot unlinks from there when Setup fails.
    Push(m_busy, slot);
    if (voice->Setup(bank, sample, request.position, request.distanceOverride, slot->handle, Now()) != 0) {
        FreeSlot(slot);
        return 0;
    }
    return slot->handle;
}

// Fills the first empty entry without taking the lock. A failed Setup also gives -1 and leaves the
// entry empty. The voice gets handle 0, so it cannot be looked up later.
int32_t VoiceManager::PlayDeferred(const SfxBankRecord* bank, const SfxSampleRecord* sample,
                                   const PlayRequest& request)
{
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_deferred[i].load(std::memory_order_acquire))
            continue;
        DeferredVoice& voice = m_deferredVoices[i];
        if (voice.Setup(bank, sample, request.position, request.distanceOverride, 0, Now()) != 0)
            return -1;
        m_deferred[i].store(&voice, std::memory_order_release);
        m_work.exchange(1, std::memory_order_acq_rel);
        return 0;
    }
    return -1;
}

int32_t* VoiceManager::Stop(int32_t* result, SoundHandle handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Slot* slot = SlotOf(handle);
    *result = slot ? 0 : -1;
    if (slot)
        slot->voice->Stop();
    return result;
}

int32_t* VoiceManager::StopWithFade(int32_t* result, SoundHandle handle, uint8_t fade)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Slot* slot = SlotOf(handle);
    *result = slot ? 0 : -1;
    if (slot)
        slot->voice->FadeOut(fade);
    return result;
}

void VoiceManager::RequestStop(SoundHandle handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (Slot* slot = SlotOf(handle))
        slot->voice->AddFlags(Voice::kStopRequested);
}

SoundHandle VoiceManager::Move(SoundHandle handle, const float position[3])
{
    std::lock_guard<std::mutex> hold(m_lock);
    Slot* slot = SlotOf(handle);
    if (!slot || !position || (slot->voice->FlagsNow() & Voice::kFinished))
        return 0;
    return slot->voice->Move(position, Now()) ? handle : 0;
}

SoundHandle VoiceManager::SetParameter(SoundHandle handle, uint32_t id, uint32_t value)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Slot* slot = SlotOf(handle);
    if (!slot)
        return 0;
    // Just the low 8 bits of value reach the voice, so 300 arrives as 44. The handle is returned
    // whatever the voice answers.
    if (slot->voice->SetParameter(id, uint8_t(value)))
        slot->voice->SendVolumeAndPitch();
    return handle;
}

void VoiceManager::Update(const float* listener, float range)
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::fill(m_active.begin(), m_active.end(), nullptr);
    m_activeCount = 0;
    m_lowest = 0;
    const uint32_t now = Now();
    for (Slot* slot = m_busy; slot;) {
        // Read ahead, as FreeSlot moves the slot to the free list and rewrites its next.
        Slot* next = slot->next;
        Voice* voice = slot->voice;
        bool audible = true;
        if (voice->FlagsNow() & Voice::kFading) {
            voice->FadeStep();
        } else {
            const float d2 = voice->UpdateDistance(listener, now);
            audible = d2 <= range || (voice->FlagsNow() & Voice::kNotPositioned);
        }
        const uint32_t flags = voice->FlagsNow();
        if ((flags & Voice::kFinished) || voice->TimedOut(now)) {
            FreeSlot(slot);
        } else if (flags & Voice::kStopRequested) {
            voice->Stop();
        } else if (m_count > 0 && audible && !(flags & Voice::kNoPart) && voice->Priority() > m_lowest) {
            // Sorted by descending priority; an equal one does not displace.
            uint32_t at = m_activeCount;
            while (at > 0 && m_active[at - 1]->Priority() < voice->Priority())
                --at;
            // With three channels holding 9, 5, 5, a new 7 goes to index 1: the shift starts at
            // the last index, drops the second 5 and leaves 9, 7, 5.
            for (uint32_t i = std::min(m_activeCount, m_count - 1); i > at; --i)
                m_active[i] = m_active[i - 1];
            m_active[at] = voice;
            m_activeCount = std::min(m_activeCount + 1, m_count);
            // While there is room the bar stays at 0, so a voice of priority 0 never gets in; a
            // full set raises it to its last member's priority.
            m_lowest = m_activeCount == m_count ? m_active[m_count - 1]->Priority() : 0;
        }
        slot = next;
    }
    // Started after the walk, so that a voice pushed out by a later one is not started in this
    // update.
    for (uint32_t i = 0; i < m_activeCount; ++i)
        m_active[i]->Start(now);
}

uint32_t VoiceManager::BusyCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    uint32_t n = 0;
    for (Slot* slot = m_busy; slot; slot = slot->next)
        ++n;
    return n;
}

uint32_t VoiceManager::BlockCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_blocks.size());
}

std::vector<SoundHandle> VoiceManager::ActiveHandles()
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<SoundHandle> out;
    for (uint32_t i = 0; i < m_activeCount; ++i)
        out.push_back(m_active[i]->Handle());
    return out;
}
