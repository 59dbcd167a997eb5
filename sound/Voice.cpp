/*
 * Plays the samples of sound banks: a voice picks a variation and an entry, turns them into a
 * VoiceDescriptor and hands that to the current SoundOutput, which answers with a device id for
 * later updates and stops. Setup must succeed before Start; Move, UpdateDistance and FadeStep then
 * carry the voice along, and DeviceDone reports that its channel has gone. A stream voice attaches
 * its next part to the channel it already has, while a chain voice keeps a list of parts with a
 * channel each. The flag word ties these together: kStarted means a channel is in use, kFinished
 * that the voice is over.
 */
#include "sound/Voice.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "platform/Clock.h"
#include "sound/SoundOutput.h"
#include "sound/SoundRandom.h"

namespace {

// A value between two bounds put in order: driven by a parameter (percent
// of the way), or drawn at random from [low, high).
int32_t RangeValue(int32_t a, int32_t b, bool driven, uint8_t parameter)
{
    const int32_t low = std::min(a, b);
    const int32_t high = std::max(a, b);
    if (driven)
        return low + int32_t(parameter) * (high - low) / 100;
    // For 40 and 80, parameter 25 gives 40 + 25 * 40 / 100 = 50.
    if (low == high)
        return low;
    // The span is positive even when low is negative: -50 and 50 give -50 to 49. Equal bounds have
    // returned above, so the modulo never divides by zero.
    return low + int32_t(SoundRandom::Next() % uint32_t(high - low));
}

bool After(uint32_t now, uint32_t time)
{
    // The signed difference keeps the order right when the millisecond counter wraps: now 5 is 10
    // after 0xFFFFFFFB. It holds for times less than 2^31 ms apart; equal times are not after each
    // other.
    return int32_t(now - time) > 0;
}

// A pool of released part objects under a lock of its own: a part is
// destroyed on release and its memory kept for the next one.
template <typename Part>
class PartPool {
public:
    ~PartPool()
    {
        for (void* memory : m_free)
            ::operator delete(memory);
    }
    Part* Take()
    {
        void* memory = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_free.empty()) {
                memory = m_free.back();
                m_free.pop_back();
            }
        }
        if (!memory)
            memory = ::operator new(sizeof(Part));
        // Constructing in place gives a reused part the same fresh state as a new one. Only the
        // list needs the lock, so allocation and construction stay outside it.
        return new (memory) Part;
    }
    void Give(Part* part)
    {
        part->~Part();
        std::lock_guard<std::mutex> hold(m_lock);
        m_free.push_back(part);
    }
    uint32_t Size()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return uint32_t(m_free.size());
    }

private:
    std::mutex m_lock;
    std::vector<void*> m_free;
};

PartPool<ChainPart>& ChainPool()
{
    static PartPool<ChainPart> pool;
    return pool;
}

PartPool<LinkedChainPart>& LinkedPool()
{
    static PartPool<LinkedChainPart> pool;
    return pool;
}

} // namespace

uint32_t ChainPartPoolSize() { return ChainPool().Size(); }
uint32_t LinkedChainPartPoolSize() { return LinkedPool().Size(); }

SoundOutput* Voice::Output() const
{
    return SoundOutput::Current();
}

// ---------------------------------------------------------------------------
// Choices.

const SfxVariation* Voice::VariationByWeight() const
{
    if (!m_sample || m_sample->variationCount == 0 || !m_sample->variations)
        return nullptr;
    if (m_sample->variationCount == 1)
        return m_sample->variations;
    // The draw is 0 to 65535 and the first weight that reaches it wins, so the weights are running
    // totals in rising order. With 20000 and 65535, a draw of 20000 takes the first and 20001 the
    // second. If no weight reaches the draw, the first variation is used.
    const uint32_t r = SoundRandom::Next() >> 16;
    for (uint32_t i = 0; i < m_sample->variationCount; ++i)
        if (m_sample->variations[i].weight >= r)
            return &m_sample->variations[i];
    return m_sample->variations;
}

const SfxEntry* Voice::EntryByWeight(const SfxVariation* v)
{
    if (!v || v->entryCount == 0 || !v->entries)
        return nullptr;
    if (v->entryCount == 1)
        return v->entries;
    const uint32_t r = SoundRandom::Next() >> 16;
    for (uint32_t i = 0; i < v->entryCount; ++i)
        if (v->entries[i].weight >= r)
            return &v->entries[i];
    return v->entries;
}

const SfxVariation* Voice::VariationByLinks(const SfxVariation* from)
{
    // Read once, so that the counting pass and the picking pass below test the same value even if
    // the parameter changes between them.
    const uint8_t value = m_params[0].load(std::memory_order_acquire);
    const SfxVariation* chosen = nullptr;
    if (from && from->links) {
        uint32_t eligible = 0;
        for (uint32_t i = 0; i < from->linkCount; ++i)
            if (from->links[i].lowValue <= value && value <= from->links[i].highValue && from->links[i].target)
                ++eligible;
        if (eligible) {
            uint32_t pick = SoundRandom::Next() % eligible;
            for (uint32_t i = 0; i < from->linkCount; ++i) {
                const SfxLink& link = from->links[i];
                // The decrement comes last in the condition, so only eligible links count down.
                // With value 7 and links 0-10, 30-40 and 5-20, two are eligible; pick 1 passes the
                // first, ignores the second and takes the third.
                if (link.lowValue <= value && value <= link.highValue && link.target && pick-- == 0) {
                    chosen = link.target;
                    break;
                }
            }
        }
    }
    if (!chosen) {
        // Finding no link is remembered in two places: kNoPart marks the voice as waiting, and the
        // marker value in slot 0 lets LinkedStreamVoice::Move notice when a new parameter has been
        // set.
        AddFlags(kNoPart);
        m_params[0].store(kNoLinkValue, std::memory_order_release);
    }
    return chosen;
}

const SfxVariation* Voice::VariationInOrder(const SfxVariation* from) const
{
    if (!m_sample || !m_sample->variations || m_sample->variationCount == 0)
        return nullptr;
    if (!from)
        return m_sample->variations;
    // The index comes from pointer subtraction, so from must point into this sample's own
    // variation array. After the last variation a looped sample wraps to the first; otherwise null
    // ends the sequence.
    const size_t next = size_t(from - m_sample->variations) + 1;
    if (next < m_sample->variationCount)
        return &m_sample->variations[next];
    return (FlagsNow() & kLooped) ? m_sample->variations : nullptr;
}

const SfxVariation* Voice::ChooseVariation()
{
    return VariationByWeight();
}

uint32_t Voice::ChooseInterval()
{
    const SfxVariation* v = CurrentVariation();
    if (!v)
        return 0;
    const uint32_t low = std::min(v->intervalMinMs, v->intervalMaxMs);
    const uint32_t high = std::max(v->intervalMinMs, v->intervalMaxMs);
    // The upper bound itself is never drawn unless both bounds are equal. A chain takes an
    // interval of 0 as its end.
    return low == high ? low : low + SoundRandom::Next() % (high - low);
}

int32_t Voice::Volume() const
{
    const SfxVariation* v = CurrentVariation();
    if (!v)
        return 100;
    // Bit 1 of a slot's flags lets that slot drive the volume, and slot 1 wins when both have it.
    // With neither, the volume is drawn at random, so each call may answer differently.
    const bool one = (v->slot1Flags & 1) != 0;
    const bool two = !one && (v->slot2Flags & 1) != 0;
    return RangeValue(v->volumeMin, v->volumeMax, one || two, one ? m_params[1].load() : m_params[2].load());
}

int32_t Voice::Pitch() const
{
    const SfxVariation* v = CurrentVariation();
    if (!v)
        return 0;
    // The same rule as for the volume, but with bit 2 of the slot flags.
    const bool one = (v->slot1Flags & 2) != 0;
    const bool two = !one && (v->slot2Flags & 2) != 0;
    return RangeValue(v->pitchMin, v->pitchMax, one || two, one ? m_params[1].load() : m_params[2].load());
}

bool Voice::SetParameter(uint32_t id, uint8_t value)
{
    bool any = false;
    // The loop does not stop at the first match, because one id may sit in several slots. The
    // value is only stored here; SendVolumeAndPitch carries it to a playing channel.
    for (int i = 0; i < 4; ++i)
        if (m_paramIds[i] == id) {
            m_params[i].store(value, std::memory_order_release);
            any = true;
        }
    return any;
}

void Voice::SendVolumeAndPitch()
{
    SoundOutput* output = Output();
    const uint32_t id = DeviceId();
    if (!output || !id || !(FlagsNow() & kStarted))
        return;
    VoiceDescriptor d;
    // Only the fields named in the flags are filled, so this update carries nothing but volume and
    // pitch. A range that no parameter drives is drawn afresh here.
    d.flags = kVoiceVolume | kVoicePitch;
    d.volume = Volume();
    d.pitch = Pitch();
    output->UpdateChannel(id, &d);
}

bool Voice::TimedOut(uint32_t now) const
{
    return !(FlagsNow() & kNoTimeEnd) && After(now, m_endTime + m_interval);
}

// ---------------------------------------------------------------------------

int32_t Voice::Setup(const SfxBankRecord* bank, const SfxSampleRecord* sample, const float position[3],
                     float distanceOverride, uint32_t handle, uint32_t now, const SfxVariation* variation)
{
    m_sample = sample;
    for (int i = 0; i < 3; ++i)
        m_position[i] = position ? position[i] : 0.0f;
    m_category = bank ? bank->categoryMask : 0;
    m_paramIds[0] = sample ? sample->slot0Id : 0;
    uint32_t flags = 0;
    const uint16_t sf = sample ? sample->flags : 0;
    if (sf & kSampleLooped)
        flags |= kNoTimeEnd | kLooped;
    if (sf & kSampleSequence)
        flags |= kNoTimeEnd;
    if (sf & kSampleNotPositioned) {
        flags |= kNotPositioned;
        m_position[0] = 0.0f;
        m_position[1] = 1.0f;
        m_position[2] = 0.0f;
    }
    if (sf & kSampleInstrument)
        flags |= kInstrument;
    m_distanceOverride = distanceOverride;
    if (distanceOverride != 0.0f)
        flags |= kDistanceGiven;
    // This replaces the whole flag word, so flags meant to last must be added after Setup, as
    // ChainPart::Inherit does.
    m_flags.store(flags, std::memory_order_release);
    m_handle.store(handle, std::memory_order_release);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    // The qualified call skips ChainVoice's override, which would walk and start parts. It gives a
    // first priority as if the listener stood at the origin, and needs the sample and position set
    // above.
    Voice::UpdateDistance(origin, now);
    const SfxVariation* v = variation ? variation : ChooseVariation();
    if (!v)
        return -1;
    m_variation.store(v, std::memory_order_release);
    m_paramIds[1] = v->slot1Id;
    m_paramIds[2] = v->slot2Id;
    m_paramIds[3] = 0;
    m_params[3].store(0);
    const SfxEntry* entry = EntryByWeight(v);
    if (!entry)
        return -1;
    m_entry.store(entry, std::memory_order_release);
    // The end time carries 250 ms of slack: now 10000 and a length of 3000 give 13250.
    // FillDescriptor and PartFinished work back from this sum to the start time, so the three must
    // agree.
    m_endTime = now + entry->lengthMs + 250;
    return 0;
}

float Voice::UpdateDistance(const float* listener, uint32_t)
{
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = m_position[i] - (listener ? listener[i] : 0.0f);
        d2 += d * d;
    }
    // The sample's priority fills the upper 16 bits and nearness the lower 16, so distance only
    // decides between samples of equal priority.
    const uint32_t base = (m_sample ? m_sample->priority & 0xFFFFu : 0u) << 16;
    if (d2 == 0.0f) {
        m_priority = base + 65535u;
    } else {
        // One step of nearness is a squared distance of 4096 * 4096. At distance 40960 that makes
        // 100 steps, and the low half becomes 65435. Beyond 65535 steps only the base is left,
        // which also keeps the conversion to an integer in range.
        const double b = std::nearbyint(double(d2) / 16777216.0);
        m_priority = b <= 65535.0 ? base + 65535u - uint32_t(b) : base;
    }
    return d2;
}

int32_t Voice::FillDescriptor(uint32_t now, VoiceDescriptor* d)
{
    const SfxEntry* entry = CurrentEntry();
    const SfxVariation* variation = CurrentVariation();
    SoundOutput* output = Output();
    if (!entry || !variation || !output)
        return 0;
    const uint32_t source = SoundDatabase::Instance().GetSource(entry->fileIndex);
    if (!source)
        return 0;
    const uint32_t flags = FlagsNow();
    d->sampleNumber = entry->sampleNumber;
    d->sourceHandle = source;
    d->flags |= kVoiceSampleNumber | kVoiceSourceHandle;
    if (flags & kInstrument) {
        d->sampleRecord = m_sample;
        d->flags |= kVoiceSampleRecord;
    }
    d->volume = Volume();
    d->categoryData = output->CategoryData(m_category, &m_categoryData);
    d->pitch = Pitch();
    d->priority = int32_t(m_priority);
    d->callbackOwner = this;
    d->handle = Handle();
    d->flags |= kVoiceVolume | kVoiceCategoryData | kVoicePitch | kVoicePriority | kVoiceCallbackOwner | kVoiceHandle;
    // The interval must be drawn before TimedOut, which adds it to the end time. Each start draws
    // a new one.
    m_interval = ChooseInterval();
    if (TimedOut(now))
        return 0;
    if (!(flags & kNotPositioned) && output->ReverbActive()) {
        d->reverbMix = output->GetReverbLevelAt(m_position);
        d->flags |= kVoiceReverbMix;
    }
    if (flags & kNotPositioned) {
        m_scaled[0] = 0.0f;
        m_scaled[1] = 1.0f;
        m_scaled[2] = 0.0f;
        d->mode |= kModeNotPositioned;
    } else {
        const uint32_t length = entry->lengthMs;
        uint32_t offset = 0;
        // A given start fraction serves one start and is then cleared: 0.25 of 8000 ms starts at
        // 2000. Later starts work from the clock instead.
        if (m_startFraction != 0.0f) {
            offset = uint32_t(float(length) * m_startFraction);
            m_startFraction = 0.0f;
        } else {
            // Undoes the sum made in Setup to get the start time back, so a voice that starts late
            // joins where it would be by now. With length 4000 and 9500 ms elapsed, a looped voice
            // starts at 1500.
            const uint32_t start = m_endTime - length - 250;
            const uint32_t elapsed = now - start;
            if (int32_t(elapsed) > 0) {
                // An entry of no length starts at its beginning.
                offset = length ? elapsed % length : 0;
                // A timed entry of 5000 ms is refused at 4200 elapsed, since 5200 is more than
                // 5000. Entries of up to 1000 ms are exempt, as they never have more than a second
                // left. The 64-bit sum cannot wrap.
                if (!(flags & kNoTimeEnd) && length > 1000 && uint64_t(elapsed) + 1000 > length)
                    return 0; // less than a second of it is left
            }
        }
        // An offset of a second or less is dropped and the entry plays from its beginning.
        if (offset > 1000) {
            d->startOffsetMs = offset;
            d->flags |= kVoiceStartOffset;
        }
        float maximum = (flags & kDistanceGiven) ? output->DistanceScale() * m_distanceOverride
                                                 : variation->distanceFactor;
        // Keeps the maximum distance above the 2.0 stored as the first distance.
        if (maximum <= 2.0f)
            maximum = 2.1f;
        d->distances[0] = 2.0f;
        d->distances[1] = maximum;
        d->distances[2] = 0.5f;
        for (int i = 0; i < 3; ++i)
            m_scaled[i] = m_position[i] * output->DistanceScale();
        d->mode |= kModePositioned3D;
        d->flags |= kVoiceDistances;
    }
    // The descriptor holds a pointer, so the scaled position lives in the voice and not on this
    // function's stack.
    d->position = m_scaled;
    d->flags |= kVoicePosition;
    if (flags & kLooped) {
        d->loopCount = kLoopForever;
        d->flags |= kVoiceLoopCount;
    }
    return 1;
}

uint32_t Voice::StartOnDevice(uint32_t now, bool notify)
{
    SoundOutput* output = Output();
    VoiceDescriptor d;
    if (!output || !FillDescriptor(now, &d))
        return 0;
    if (!notify) {
        // FillDescriptor has named this voice as callback owner; pointer and flag are both taken
        // back so that the descriptor carries neither.
        d.callbackOwner = nullptr;
        d.flags &= ~uint32_t(kVoiceCallbackOwner);
    }
    return output->StartVoice(&d);
}

void Voice::Start(uint32_t now)
{
    if (FlagsNow() & kStarted)
        return;
    // Raised before the device is asked, so that a DeviceDone arriving before StartVoice returns
    // clears a flag that is already up. Raising it afterwards could mark a dead channel as
    // started.
    AddFlags(kStarted);
    const uint32_t id = StartOnDevice(now, true);
    m_deviceId.store(id, std::memory_order_release);
    if (!id) {
        ClearFlags(kStarted);
        AddFlags(kFinished);
    }
}

void DeferredVoice::Start(uint32_t now)
{
    // Unlike Voice::Start, this neither checks for an earlier start nor finishes the voice on
    // failure. A failed start leaves kStarted up with device id 0, which SendPosition and FadeStep
    // test for.
    AddFlags(kStarted);
    m_deviceId.store(StartOnDevice(now, false), std::memory_order_release);
}

void Voice::Stop()
{
    // kStopRequested is up only while the channel is being stopped. kStarted is left for
    // DeviceDone to clear, but kFinished is set here whatever the device reports.
    AddFlags(kStopRequested);
    if (FlagsNow() & kStarted)
        if (SoundOutput* output = Output())
            output->StopChannel(DeviceId());
    AddFlags(kFinished);
    ClearFlags(kStopRequested);
}

void Voice::Release()
{
    if (FlagsNow() & kStarted)
        if (SoundOutput* output = Output())
            output->StopChannel(DeviceId());
    ClearFlags(kStarted);
    ReleaseChildren();
    // With the handle at 0, DeviceDone and NextPart ignore reports that still arrive for the old
    // handle.
    m_handle.store(0, std::memory_order_release);
}

void Voice::SendPosition()
{
    SoundOutput* output = Output();
    if (!output || !(FlagsNow() & kStarted) || !DeviceId())
        return;
    if (FlagsNow() & kNotPositioned) {
        m_scaled[0] = 0.0f;
        m_scaled[1] = 1.0f;
        m_scaled[2] = 0.0f;
    } else {
        for (int i = 0; i < 3; ++i)
            m_scaled[i] = m_position[i] * output->DistanceScale();
    }
    VoiceDescriptor d;
    d.position = m_scaled;
    d.mode = (FlagsNow() & kNotPositioned) ? kModeNotPositioned : kModePositioned3D;
    d.flags = kVoicePosition;
    output->UpdateChannel(DeviceId(), &d);
}

int32_t Voice::Move(const float position[3], uint32_t now)
{
    if (!(FlagsNow() & kNotPositioned))
        for (int i = 0; i < 3; ++i)
            m_position[i] = position[i];
    // An ended chain also finishes by the clock, once its last part's end time and interval have
    // passed. The answer 0 tells the caller that the voice is over.
    if ((FlagsNow() & kChainEnded) && After(now, m_endTime + m_interval))
        AddFlags(kFinished);
    SendPosition();
    return (FlagsNow() & kFinished) ? 0 : 1;
}

void Voice::FadeOut(uint8_t fade)
{
    m_fade = fade;
    AddFlags(kFading);
}

void Voice::FadeStep()
{
    SoundOutput* output = Output();
    const uint32_t id = DeviceId();
    // Stays -1 without a channel and for a fade of 100 or more, so both stop the voice in this
    // same step. Below 100 the device's answer decides: 0 keeps the fade running, anything else
    // ends it.
    int32_t r = -1;
    if (output && id && (FlagsNow() & kStarted)) {
        VoiceDescriptor d;
        if (m_fade >= 100) {
            d.flags = kVoiceVolume;
            d.volume = 0;
            output->UpdateChannel(id, &d);
        } else {
            d.flags = kVoiceFade;
            d.fade = m_fade;
            r = output->UpdateChannel(id, &d);
        }
    }
    if (r != 0) {
        ClearFlags(kFading);
        Stop();
    }
}

void Voice::DeviceDone(uint32_t, uint32_t handle, int32_t keep)
{
    // Reports for a released voice, or for a handle this voice no longer has, are dropped.
    if (handle == 0 || handle != Handle())
        return;
    ClearFlags(kStarted);
    // With keep nonzero the voice has lost its channel but is not over, so Start can give it
    // another.
    if (!keep)
        AddFlags(kFinished);
}

void Voice::NextPart(uint32_t, uint32_t) {}

// ---------------------------------------------------------------------------
// Continuous voices.

int32_t StreamVoice::FillDescriptor(uint32_t now, VoiceDescriptor* d)
{
    if (!Voice::FillDescriptor(now, d))
        return 0;
    // The parts follow each other: a looped stream wraps to its first
    // variation instead of repeating one entry.
    d->flags &= ~uint32_t(kVoiceLoopCount);
    d->sequenceOwner = this;
    d->flags |= kVoiceSequenceOwner;
    return 1;
}

void StreamVoice::NextPart(uint32_t chainId, uint32_t handle)
{
    if (handle == 0 || handle != Handle())
        return;
    SoundOutput* output = Output();
    const SfxVariation* next = ChooseNext(CurrentVariation());
    const SfxEntry* entry = next ? EntryByWeight(next) : nullptr;
    if (!output || !entry)
        return;
    const uint32_t source = SoundDatabase::Instance().GetSource(entry->fileIndex);
    if (!source)
        return;
    // Stored only once the source is known, so a failed step leaves the current part in place.
    // Returning early attaches nothing to the channel.
    m_variation.store(next, std::memory_order_release);
    m_entry.store(entry, std::memory_order_release);
    VoiceDescriptor d;
    d.sampleNumber = entry->sampleNumber;
    d.sourceHandle = source;
    d.sequenceOwner = this;
    d.handle = handle;
    // Volume, pitch and position are left out of the flags, as this part goes on in a channel that
    // is already playing.
    d.flags = kVoiceSampleNumber | kVoiceSourceHandle | kVoiceSequenceOwner | kVoiceHandle;
    output->AttachNextPart(chainId, &d);
}

void StreamVoice::DeviceDone(uint32_t chainId, uint32_t handle, int32_t keep)
{
    // A linked stream that found no link waits for a parameter change.
    if (handle != 0 && handle == Handle() && (FlagsNow() & kNoPart)) {
        ClearFlags(kStarted);
        return;
    }
    Voice::DeviceDone(chainId, handle, keep);
}

int32_t LinkedStreamVoice::Move(const float position[3], uint32_t now)
{
    // Waits until slot 0 no longer holds the marker that VariationByLinks left there. If the new
    // value matches no link either, that call puts the marker back and the wait goes on.
    if ((FlagsNow() & kNoPart) && !(FlagsNow() & kStarted) && ParameterValue(0) != kNoLinkValue) {
        if (const SfxVariation* next = VariationByLinks(CurrentVariation())) {
            if (const SfxEntry* entry = EntryByWeight(next)) {
                m_variation.store(next, std::memory_order_release);
                m_entry.store(entry, std::memory_order_release);
                // The voice gets a full new running time but is not started here; dropping kNoPart
                // and leaving kStarted down makes it ready for the next Start.
                m_endTime = now + entry->lengthMs + 250;
                ClearFlags(kNoPart);
            }
        }
    }
    return Voice::Move(position, now);
}

// ---------------------------------------------------------------------------
// Chains.

const SfxVariation* ChainPart::ChooseNextVariation(uint8_t)
{
    return VariationByWeight();
}

const SfxVariation* LinkedChainPart::ChooseNextVariation(uint8_t slot0Value)
{
    // The chain's current value is copied in first, because it may have changed since this part
    // started and the links are tested against it.
    m_params[0].store(slot0Value, std::memory_order_release);
    return VariationByLinks(CurrentVariation());
}

bool ChainPart::PartFinished(uint32_t now) const
{
    const SfxEntry* entry = CurrentEntry();
    const uint32_t length = entry ? entry->lengthMs : 0;
    // Subtracting the length makes the interval count from the part's start, not its end. A part
    // set up at 10000 with length 3000 ends at 13250; with interval 2000 it is finished from 12250
    // on.
    return int32_t(now - (m_endTime + m_interval - length)) >= 0;
}

void ChainPart::Inherit(const Voice& parent, uint32_t flags, uint32_t priority)
{
    // Only the lasting traits pass down; the chain's own started, fading or ended state must not.
    // This also drops the kNoTimeEnd that Setup gives looped and sequence samples, so the parts do
    // time out.
    m_flags.store(flags & (kLooped | kNotPositioned | kInstrument | kDistanceGiven), std::memory_order_release);
    m_priority = priority;
    (void)parent;
}

void ChainPart::Place(const float position[3])
{
    for (int i = 0; i < 3; ++i)
        m_position[i] = position[i];
}

ChainVoice::~ChainVoice()
{
    ReleaseChildren();
}

ChainPart* ChainVoice::CreatePart() { return ChainPool().Take(); }
void ChainVoice::DestroyPart(ChainPart* part) { ChainPool().Give(part); }
ChainPart* LinkedChainVoice::CreatePart() { return LinkedPool().Take(); }
// The cast holds because this class's CreatePart makes only linked parts. Memory must return to
// the pool it came from, since the next part is built in it.
void LinkedChainVoice::DestroyPart(ChainPart* part) { LinkedPool().Give(static_cast<LinkedChainPart*>(part)); }

uint32_t ChainVoice::PartCount() const
{
    uint32_t n = 0;
    for (const Voice* p = m_first; p; p = p->nextVoice)
        ++n;
    return n;
}

ChainPart* ChainVoice::StartPart(const SfxVariation* variation, uint32_t now)
{
    if (!variation)
        return nullptr;
    ChainPart* part = CreatePart();
    const SfxBankRecord bank{0, nullptr, m_category, 0, 0.0f, 0.0f, 0.0f};
    // The order matters: Setup resets flags and takes the slot ids from the variation, Inherit
    // then replaces the flags, and the parameters must be in before Start reads volume and pitch.
    if (part->Setup(&bank, m_sample, m_position, m_distanceOverride, Handle(), now, variation) != 0) {
        DestroyPart(part);
        return nullptr;
    }
    part->Inherit(*this, FlagsNow(), m_priority);
    for (int i = 0; i < 4; ++i)
        part->SetParameter(m_paramIds[i], m_params[i].load());
    part->SetVariationForLinks(m_params[0].load());
    part->Start(now);
    // The part is not in the list yet, so a failed start needs no unlinking.
    if (!(part->FlagsNow() & kStarted)) {
        DestroyPart(part);
        return nullptr;
    }
    if (m_last)
        m_last->nextVoice = part;
    else
        m_first = part;
    m_last = part;
    // The chain takes on the times of its newest part, so the time checks in Voice::Move apply to
    // that part.
    m_endTime = part->EndTime();
    m_interval = part->Interval();
    return part;
}

void ChainVoice::Start(uint32_t now)
{
    if (FlagsNow() & (kChainEnded | kFinished))
        return;
    // The first call starts the first part; later calls only look after the last one. If no first
    // part starts, the chain is marked ended and the next UpdateDistance finishes it.
    if (!m_last) {
        if (!StartPart(CurrentVariation(), now))
            AddFlags(kChainEnded);
        return;
    }
    m_last->Place(m_position);
    if (FlagsNow() & kFading)
        m_last->FadeOut(m_fade);
    // A part that lost its channel starts again while it has time left.
    if (!(m_last->FlagsNow() & (kStarted | kFinished)) && !m_last->PartFinished(now))
        m_last->Start(now);
}

float ChainVoice::UpdateDistance(const float* listener, uint32_t now)
{
    const float d2 = Voice::UpdateDistance(listener, now);
    ChainPart* previous = nullptr;
    for (ChainPart* part = m_first; part;) {
        if (part->FlagsNow() & kStopRequested)
            part->Stop();
        const bool over = part->PartFinished(now);
        if (over && part == m_last && !(FlagsNow() & (kStopRequested | kFading | kChainEnded))) {
            // The chain ends when the part has no interval, was fading, or no successor can be
            // started. The part itself may go on playing after that.
            if (part->Interval() == 0 || part->WasFading() ||
                !StartPart(part->ChooseNextVariation(m_params[0].load()), now))
                AddFlags(kChainEnded);
        }
        // Read only now, because StartPart may just have linked a successor behind this part. An
        // earlier read would give null, and removing the part would then lose the new one. The
        // last part is never removed here, so m_last stays valid.
        ChainPart* next = static_cast<ChainPart*>(part->nextVoice);
        if (over && part != m_last) {
            // A part whose successor has started goes back to its pool.
            part->Release();
            if (previous)
                previous->nextVoice = next;
            else
                m_first = next;
            DestroyPart(part);
        } else {
            previous = part;
        }
        part = next;
    }
    // An ended chain is done once its last part has stopped playing.
    if ((FlagsNow() & kChainEnded) && (!m_last || !(m_last->FlagsNow() & kStarted)))
        AddFlags(kFinished);
    return d2;
}

int32_t ChainVoice::Move(const float position[3], uint32_t now)
{
    const int32_t alive = Voice::Move(position, now);
    // The parts get m_position rather than the argument, since a chain that is not positioned
    // keeps its fixed point.
    for (ChainPart* part = m_first; part; part = static_cast<ChainPart*>(part->nextVoice))
        part->Move(m_position, now);
    return alive;
}

void ChainVoice::Stop()
{
    // The stopped parts stay in the list; ReleaseChildren returns them to their pool.
    for (ChainPart* part = m_first; part; part = static_cast<ChainPart*>(part->nextVoice))
        part->Stop();
    AddFlags(kFinished);
    ClearFlags(kStopRequested);
}

void ChainVoice::FadeOut(uint8_t fade)
{
    Voice::FadeOut(fade);
    for (ChainPart* part = m_first; part; part = static_cast<ChainPart*>(part->nextVoice))
        part->FadeOut(fade);
}

void ChainVoice::FadeStep()
{
    bool any = false;
    for (ChainPart* part = m_first; part; part = static_cast<ChainPart*>(part->nextVoice)) {
        if (!(part->FlagsNow() & kFinished)) {
            // The fade is set again at each step, so every unfinished part has it. The second test
            // below sees a part that this very step has stopped, and an empty list ends the fade
            // at once.
            part->FadeOut(m_fade);
            part->FadeStep();
        }
        if (!(part->FlagsNow() & kFinished))
            any = true;
    }
    if (!any) {
        ClearFlags(kFading);
        AddFlags(kFinished);
    }
}

void ChainVoice::ReleaseChildren()
{
    while (m_first) {
        ChainPart* part = m_first;
        // The link is read before DestroyPart, which destroys the part and may hand its memory to
        // another chain.
        m_first = static_cast<ChainPart*>(part->nextVoice);
        part->Release();
        DestroyPart(part);
    }
    m_last = nullptr;
}

void ChainVoice::Release()
{
    // The channels belong to the parts, so releasing them stops the sound; the chain has none of
    // its own to stop.
    ReleaseChildren();
    ClearFlags(kStarted);
    m_handle.store(0, std::memory_order_release);
}
