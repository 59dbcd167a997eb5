/*
 * Turns calls about voices, volumes, quality and reverb into requests to one SoundDevice, which
 * exists from a successful Open until Close. Calls with a result pointer write their answer
 * through it, -1 standing for a refusal. The sample database reads the root folder, quality and
 * reverb state back through the source context, so a change of quality or of the reverb switch
 * stores the new state before it stops the voices and drops the sources. The derived output adds
 * the play test and the room reverb, and remembers the last accepted setting so that repeated
 * queries do not reach the device.
 */
#include "sound/SoundOutput.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <cstring>

#include "platform/Clock.h"
#include "sound/RoomGrid.h"
#include "sound/SoundRandom.h"

namespace {

// The release store pairs with the acquire load in Current, so a thread that sees the pointer also
// sees the object as it was built before.
std::atomic<SoundOutput*> g_current{nullptr};

int32_t* Answer(int32_t* result, int32_t value)
{
    *result = value;
    return result;
}

// Rate bits of the open descriptor by quality: 11,025, 22,050, 44,100 Hz.
uint32_t RateBits(uint32_t quality)
{
    return quality == 1 ? 0x200u : quality == 3 ? 0x800u : 0x400u;
}

const ReverbSetting kDefaultReverb{13, 0.15f, 5.0f, 0.8f, 0.0f, 0.0f, 0.0f};

} // namespace

SoundOutput* SoundOutput::Current()
{
    return g_current.load(std::memory_order_acquire);
}

void SoundOutput::SetCurrent(SoundOutput* output)
{
    g_current.store(output, std::memory_order_release);
}

SoundOutput::SoundOutput() = default;

SoundOutput::~SoundOutput()
{
    Close();
    if (Current() == this)
        SetCurrent(nullptr);
}

void SoundOutput::SetFlag(uint32_t bit, bool on)
{
    // One atomic step, so two threads changing different bits do not lose each other's change. The
    // argument may hold several flags at once, as in ApplyDefaultReverb.
    if (on)
        m_flags.fetch_or(bit, std::memory_order_acq_rel);
    else
        m_flags.fetch_and(~bit, std::memory_order_acq_rel);
}

int32_t* SoundOutput::FillOpenDescriptor(int32_t* result, SoundOpenDescriptor* d, uint32_t channelCount)
{
    *d = SoundOpenDescriptor{};
    d->channelCount = channelCount;
    // The audio plane is (x, z) with y up; the rate follows the quality.
    d->options = 0x40 | RateBits(Quality());
    // Quality 3 adds 0x0C, quality 2 adds 0x04, quality 1 nothing: with QSound on, medium quality
    // ends at 0x40 | 0x400 | 0x04 = 0x444. ModeBits follows the same steps for each voice.
    if (GetFlags() & kQSound)
        d->options |= Quality() == 3 ? 0x0Cu : Quality() == 2 ? 0x04u : 0u;
    d->flags = 0x04;
    // The descriptor only points at m_origin, so it must not outlive this object. The listener
    // stays at the origin because voice positions arrive relative to it.
    d->listenerPosition = m_origin;
    return Answer(result, 0);
}

int32_t* SoundOutput::Open(int32_t* result, const char* rootFolder, uint32_t channelCount)
{
    *result = -1;
    // An open device is kept: the root folder and channel count of a second call are then ignored,
    // and only the steps below this block run again.
    if (!m_device) {
        m_device = new SoundDevice;
        m_root = rootFolder ? rootFolder : "";
        if (!m_root.empty() && m_root.back() != '/' && m_root.back() != '\\')
            m_root += '/';
        SoundOpenDescriptor d;
        int32_t r;
        FillOpenDescriptor(&r, &d, channelCount);
        m_device->Open(&r, &d);
        if (r != 0) {
            m_device->Release();
            m_device = nullptr;
            return result;
        }
    }
    SoundOpenDescriptor query;
    query.options = 0x1000;
    int32_t r;
    m_device->Query(&r, &query);
    // This answer picks the branch in GameSoundOutput::GetReverbLevelAt: with the flag set, the
    // room's size goes to the driver and voices get no send of their own.
    SetFlag(kOwnEnvironment, r == 0);
    for (float& v : m_volumes)
        v = 1.0f;
    SoundDatabase::Instance().SetSourceContext(this);
    return Answer(result, 0);
}

int32_t* SoundOutput::Reopen(int32_t* result, uint32_t channelCount)
{
    *result = -1;
    if (!m_device)
        return result;
    SoundOpenDescriptor d;
    int32_t r;
    FillOpenDescriptor(&r, &d, channelCount);
    return m_device->Reopen(result, &d);
}

float SoundOutput::GetReverbLevelAt(const float*) { return 0.0f; }
float SoundOutput::GetAudibleRange() { return 4294967296.0f; }
int32_t SoundOutput::CanPlay(const PlayRequest&, const SfxSampleRecord&) { return 1; }

void SoundOutput::StopAllAndRelease()
{
    int32_t r;
    if (m_device)
        m_device->Control(&r, 0, kControlStop, kScopeAll);
    SoundDatabase::Instance().ReleaseAllSources();
}

void SoundOutput::Close()
{
    if (!m_device)
        return;
    // Needs the device, so it comes before the release. With the pointer null afterwards, a second
    // Close, such as the destructor's, does nothing.
    StopAllAndRelease();
    SoundDatabase& db = SoundDatabase::Instance();
    db.SetSourceContext(nullptr);
    m_device->Release();
    m_device = nullptr;
    m_reverbCached = false;
}

void SoundOutput::Release()
{
    if (m_device)
        m_device->ReleaseDriver();
}

void SoundOutput::FrameService()
{
    if (m_device)
        m_device->Commit();
}

int32_t* SoundOutput::SetVolume(int32_t* result, uint32_t category, float value)
{
    if (category >= kCategoryCount)
        return Answer(result, -1);
    // Stored before the device check, so the value is kept even when the answer is -1. 1.7 becomes
    // 1 and -0.2 becomes 0. Open sets all four back to 1.
    m_volumes[category] = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    if (!m_device)
        return Answer(result, -1);
    m_device->RefreshVolumes();
    return Answer(result, 0);
}

int32_t* SoundOutput::StopCategory(int32_t* result, uint32_t category)
{
    if (!m_device || category >= kCategoryCount)
        return Answer(result, -1);
    return m_device->Control(result, 1u << category, kControlStop, kScopeAll | kScopeCategory);
}

bool SoundOutput::CategoryAllowed(uint32_t mask) const
{
    if (mask & 0x10)
        return false;
    // Master, bit 0, is not tested here. A mask of 0x0A asks for music and effects, and one of
    // them switched off is enough to refuse.
    for (uint32_t c = 1; c <= 3; ++c)
        if ((mask & (1u << c)) && !m_enables[c])
            return false;
    return true;
}

void SoundOutput::SetCategoryEnable(uint32_t category, uint8_t on)
{
    if (category < kCategoryCount)
        m_enables[category] = on;
}

int32_t* SoundOutput::PauseAll(int32_t* result)
{
    if (!m_device)
        return Answer(result, -1);
    return m_device->Control(result, 0, kControlPause, kScopeAll);
}

int32_t* SoundOutput::ResumeAll(int32_t* result)
{
    if (!m_device)
        return Answer(result, -1);
    return m_device->Control(result, 0, kControlResume, kScopeAll);
}

int32_t* SoundOutput::SetHeadphones(int32_t* result, uint32_t on)
{
    if (!m_device)
        return Answer(result, -1);
    SoundOpenDescriptor d;
    d.flags = 0x10;
    d.headphones = on ? 1 : 0;
    d.options = 0x40 | RateBits(Quality());
    return m_device->Apply(result, &d);
}

int32_t* SoundOutput::SetQSound(int32_t* result, uint32_t on)
{
    SetFlag(kQSound, on != 0);
    return Answer(result, 0);
}

int32_t* SoundOutput::SetListenerDirection(int32_t* result, const float front[3])
{
    if (!m_device)
        return Answer(result, -1);
    SoundOpenDescriptor d;
    d.flags = 0x08;
    d.options = 0x40 | RateBits(Quality());
    for (int i = 0; i < 3; ++i)
        d.front[i] = front[i];
    d.top[0] = 0.0f;
    d.top[1] = -1.0f;
    d.top[2] = 0.0f;
    return m_device->Apply(result, &d);
}

int32_t* SoundOutput::SetEnvironmentalReverb(int32_t* result, uint32_t on)
{
    if (!(GetFlags() & kReverbAvailable))
        return Answer(result, -1);
    const bool want = on != 0;
    if (((GetFlags() & kReverbOn) != 0) == want)
        return Answer(result, 0);
    // Stored before the sources are dropped, because sources opened again ask
    // EnvironmentalReverbOn.
    SetFlag(kReverbOn, want);
    // The sample data is reopened on demand, now with the other suffix
    // preferred.
    SetFlag(kBusy, true);
    StopAllAndRelease();
    SetFlag(kBusy, false);
    return Answer(result, 0);
}

int32_t* SoundOutput::SetQuality(int32_t* result, uint32_t quality)
{
    if (quality < 1 || quality > 3)
        return Answer(result, -1);
    if (quality == Quality())
        return Answer(result, 0);
    SetFlag(kBusy, true);
    // The new quality must be in place before the release, as files opened again ask
    // SourceQuality.
    m_quality.store(quality, std::memory_order_release);
    SoundOpenDescriptor d;
    d.options = 0x40 | RateBits(quality);
    if (GetFlags() & kQSound)
        d.options |= quality == 3 ? 0x0Cu : quality == 2 ? 0x04u : 0u;
    StopAllAndRelease();
    *result = 0;
    // Without a device the change still counts as done and the answer stays 0; the next Open
    // builds its descriptor from the stored quality.
    if (m_device)
        m_device->Apply(result, &d);
    SetFlag(kBusy, false);
    return result;
}

int32_t* SoundOutput::FlushBank(int32_t* result, SoundBankHandle bank)
{
    if (bank == 0 || !m_device)
        return Answer(result, -1);
    SoundDatabase& db = SoundDatabase::Instance();
    std::vector<uint32_t> files;
    db.CollectExclusiveFiles(bank, files);
    for (uint32_t index : files)
        db.ReleaseFileSource(index);
    return Answer(result, 0);
}

void SoundOutput::SetDistanceScale(float worldSize, float divisor)
{
    if (worldSize != 0.0f)
        m_distanceScale = divisor / worldSize;
}

uint32_t SoundOutput::ModeBits() const
{
    uint32_t mode = kModeOutput40 | kModeOutput80;
    const uint32_t quality = Quality();
    if ((GetFlags() & kQSound) && quality >= 2) {
        mode |= kModeOption02;
        if (quality == 3)
            mode |= kModeOption10;
    }
    return mode;
}

uint32_t SoundOutput::StartVoice(VoiceDescriptor* d)
{
    if (!m_device || !d)
        return 0;
    d->mode |= ModeBits();
    // The 0 means there is no chain yet. If a channel is taken for the end notice, its id becomes
    // the voice's id and the started one is not returned.
    const uint32_t queued = m_device->QueueVoice(0, d);
    const uint32_t started = m_device->StartVoice(queued, d);
    if (!started) {
        if (queued) {
            // The end-notify filter took a channel: give it back.
            int32_t r;
            m_device->Control(&r, queued, kControlStop, kScopeChannel);
        }
        return 0;
    }
    const uint32_t id = queued ? queued : started;
    int32_t r;
    // Position, distances, pitch and reverb send reach the driver before
    // the channel plays.
    m_device->ApplyVoice(&r, id, d);
    m_device->Activate(&r, id);
    return id;
}

uint32_t SoundOutput::AttachNextPart(uint32_t chainId, VoiceDescriptor* d)
{
    if (!m_device || !d)
        return 0;
    d->mode |= ModeBits();
    // The part joins a chain that is already running, so no position is applied and nothing is
    // activated here.
    const uint32_t queued = m_device->QueueVoice(chainId, d);
    return m_device->StartVoice(queued ? queued : chainId, d);
}

int32_t SoundOutput::StopChannel(uint32_t id)
{
    int32_t r = -1;
    if (m_device && id)
        m_device->Control(&r, id, kControlStop, kScopeChannel);
    return r;
}

int32_t SoundOutput::UpdateChannel(uint32_t id, VoiceDescriptor* d)
{
    int32_t r = -1;
    if (m_device && id && d)
        m_device->ApplyVoice(&r, id, d);
    return r;
}

const VoiceCategoryData* SoundOutput::CategoryData(uint32_t mask, VoiceCategoryData* out) const
{
    // Refers to the live array, not a copy: later SetVolume calls show through, and the filled
    // structure must not outlive this output.
    out->volumes = m_volumes;
    out->count = kCategoryCount;
    out->mask = mask;
    return out;
}

int32_t SoundOutput::SendReverb(const ReverbSetting& setting, bool always)
{
    if (!m_device)
        return -1;
    // The forced path skips both tests, as ApplyDefaultReverb has to send before the flags
    // ReverbActive looks for are set.
    if (!always) {
        if (!ReverbActive())
            return -1;
        if (m_reverbCached && m_reverbCache == setting)
            return 0;
    }
    SoundOpenDescriptor d;
    d.options = 0x40 | RateBits(Quality());
    d.flags = 0x40 | 0x80;
    d.reverbEnvironment = setting.environment;
    const float values[7] = {float(setting.environment), setting.volume, setting.decayTime, setting.damping,
                             setting.width, setting.height, setting.depth};
    std::memcpy(d.reverbValues, values, sizeof values);
    int32_t r;
    m_device->Apply(&r, &d);
    // Only an accepted setting is remembered, so a refused one is tried again at the next call.
    if (r == 0) {
        m_reverbCache = setting;
        m_reverbCached = true;
    }
    return r;
}

// ---------------------------------------------------------------------------

int32_t* GameSoundOutput::FillOpenDescriptor(int32_t* result, SoundOpenDescriptor* d, uint32_t channelCount)
{
    SoundOutput::FillOpenDescriptor(result, d, channelCount);
    d->flags |= 0x40;
    d->reverbEnvironment = 13;
    return result;
}

void GameSoundOutput::ApplyDefaultReverb()
{
    const bool accepted = SendReverb(kDefaultReverb, true) == 0;
    SetFlag(kReverbAvailable | kReverbOn, accepted);
}

int32_t* GameSoundOutput::Open(int32_t* result, const char* rootFolder, uint32_t channelCount)
{
    SoundOutput::Open(result, rootFolder, channelCount);
    if (*result != 0)
        return result;
    ApplyDefaultReverb();
    m_seed = platform::MonotonicMilliseconds();
    return result;
}

int32_t* GameSoundOutput::Reopen(int32_t* result, uint32_t channelCount)
{
    SoundOutput::Reopen(result, channelCount);
    if (*result == 0) {
        // The send below is forced anyway; clearing matters when it is refused, since LastReverb
        // then answers null instead of the setting from before the reopening.
        m_reverbCached = false;
        ApplyDefaultReverb();
    }
    return result;
}

float GameSoundOutput::GetAudibleRange() { return kAudibleRange; }

int32_t GameSoundOutput::CanPlay(const PlayRequest& request, const SfxSampleRecord& sample)
{
    if (sample.flags & kSampleNotPositioned)
        return 1;
    const float x = request.position[0];
    const float z = request.position[2];
    switch (sample.id) {
    case 202: case 203: case 204: case 208: case 222: {
        // The hand's own sounds: near the hand, else one time in sixteen.
        const float dx = m_hand[0] - x;
        // Hand and request are both relative to the listener, and height is ignored. Offsets of
        // 2000 and 3000 give 13,000,000, below 4096 squared = 16,777,216, so the sound plays.
        const float dz = m_hand[2] - z;
        if (dx * dx + dz * dz < 4096.0f * 4096.0f)
            return 1;
        return (SoundRandom::Step(m_seed) % 128) >= 120 ? 1 : 0;
    }
    default:
        if ((sample.flags & kSampleDeferred) && x * x + z * z > kAudibleRange)
            return 0;
        return 1;
    }
}

void GameSoundOutput::SetHandPosition(float x, float z)
{
    m_hand[0] = x;
    m_hand[1] = 0.0f;
    m_hand[2] = z;
}

void GameSoundOutput::SetView(SoundBankHandle bank)
{
    m_viewSet = false;
    m_viewHasEnvironment = false;
    if (bank == 0) {
        SendReverb(kDefaultReverb);
        return;
    }
    m_viewSet = true;
    const SfxBankRecord* record = SoundDatabase::Instance().GetBank(bank);
    // A bank without an environment leaves m_viewHasEnvironment false and sends nothing;
    // GetReverbLevelAt then takes the record of the room at the centre.
    if (record && record->reverbEnvironment != 0) {
        m_viewBank = bank;
        m_viewHasEnvironment = true;
        SendReverb({record->reverbEnvironment, record->reverbVolume, record->decayTime, record->damping, 0.0f, 0.0f,
                    0.0f});
    }
}

float GameSoundOutput::GetReverbLevelAt(const float* position)
{
    // Deferred voices ask on the voice-start thread.
    std::lock_guard<std::mutex> hold(m_reverbLock);
    SoundDatabase& db = SoundDatabase::Instance();
    const RoomGrid& grid = RoomGrid::Instance();
    if (!m_viewSet) {
        float extent = 0.0f;
        // A null position takes bank 0 with an extent of 0. Otherwise a room with volume 0.5 and
        // an extent of 0.4 gives a send of 0.2.
        const uint16_t h = position ? grid.GetCellAt(position[0], position[2], &extent) : 0;
        const SfxBankRecord* record = db.GetBank(h);
        if (!record)
            return db.GetBank(0)->reverbVolume;
        return record->reverbVolume * extent;
    }
    // With a view set the position is not used: the listener's reverb follows the centre cell.
    // This runs for each voice that asks, and the cache in SendReverb drops the repeats.
    float extent = 0.0f;
    const uint16_t centre = grid.GetCentreCell(&extent);
    const SfxBankRecord* centreRecord = db.GetBank(centre);
    if (!centreRecord)
        centreRecord = db.GetBank(0);
    uint32_t horizontal = 0, vertical = 0;
    grid.GetRuns(RoomGrid::kCentre, &horizontal, &vertical);
    if (GetFlags() & kOwnEnvironment) {
        SendReverb({centreRecord->reverbEnvironment, centreRecord->reverbVolume, centreRecord->decayTime,
                    centreRecord->damping, float(horizontal), 5.0f, float(vertical)});
        return 0.0f;
    }
    const SfxBankRecord* record = centreRecord;
    if (m_viewHasEnvironment)
        if (const SfxBankRecord* view = db.GetBank(m_viewBank))
            record = view;
    float damping = record->damping;
    // A run of one cell in either direction marks a narrow room: damping drops by 0.2 but ends no
    // lower than 0.2, so 0.8 becomes 0.6 and 0.3 becomes 0.2.
    if (horizontal == 1 || vertical == 1)
        damping = std::max(0.2f, damping - 0.2f);
    SendReverb({record->reverbEnvironment, record->reverbVolume, record->decayTime, damping, 0.0f, 0.0f, 0.0f});
    return extent;
}
