/*
 * Runs the sound output: it opens a driver, hands channels to starting voices, passes volume, fade
 * and position changes to the driver, and keeps the table of open bank files. A voice starts in
 * StartVoice or QueueVoice, which find a channel, hang a source chain on it and return an id;
 * Activate then has the driver play it, and Control and ApplyVoice act on it through that id. An
 * id goes stale once its chain is gone, so calls look it up again under the channel's lock. Open
 * builds the channel table once; after ReleaseDriver, Reopen puts a new driver on the same table.
 */
#include "sound/SoundDevice.h"

#include <cmath>
#include <cstring>

#include "library/Log.h"
#include "sound/A3DDriver.h"
#include "sound/BankDataFile.h"
#include "sound/QMixerDriver.h"
#include "sound/SoundDriver.h"
#include "sound/SoundFontManager.h"
#include "sound/VoiceDescriptor.h"

namespace {

// Written in ApplyDescriptor, and only when a descriptor names an output rate, so it keeps its
// last value across descriptors that name none and across devices.
std::atomic<bool> g_decoderHalfRate{false};

// Keeps slot 0 from producing handle 0, which means no source. The slot sits in the low 16 bits:
// slot 3 gives 65,539, and 65,539 & 0xFFFF is 3 again.
constexpr uint32_t kSourceHandleBase = 65536;

} // namespace

bool DecoderHalfRate()
{
    return g_decoderHalfRate.load(std::memory_order_acquire);
}

// The order matters. ReleaseDriver walks the channel table to drop the chains, so it runs before
// the table is deleted; the bank files go before the SoundFont manager, since SoundFont banks hold
// on to it.
SoundDevice::~SoundDevice()
{
    ReleaseDriver();
    delete m_table;
    m_table = nullptr;
    for (QvBankDataFile* file : m_sources)
        if (file)
            file->Release();
    if (m_soundFont) {
        m_soundFont->Shutdown();
        m_soundFont->Release();
        m_soundFont = nullptr;
    }
}

void SoundDevice::OpenSoundFont()
{
    // The reverb interface's SoundFont manager, when one opens; without it
    // SoundFont banks fall back to their sample data.
    if (!m_soundFont)
        m_soundFont = new QvSoundFontManager;
    int32_t r = -1;
    // Runs on every Reopen too, so a manager kept from before is initialised again.
    m_soundFont->Init(&r);
    if (r != 0) {
        // A null manager is how CreateSource tells the source factory that no synthesiser is
        // available.
        m_soundFont->Release();
        m_soundFont = nullptr;
    }
}

int32_t* SoundDevice::Open(int32_t* result, SoundOpenDescriptor* descriptor)
{
    *result = -1;
    // A second Open is refused once a table exists. The table also survives a failed driver open,
    // so a retry goes through Reopen.
    if (!descriptor || m_table)
        return result;
    m_table = new StreamChannelTable(descriptor->channelCount);
    if (!m_table->Start()) {
        LogMessage("Sound device: the stream thread did not start\n");
        return result;
    }
    return Reopen(result, descriptor);
}

int32_t* SoundDevice::Reopen(int32_t* result, SoundOpenDescriptor* descriptor)
{
    *result = -1;
    // Needs the table from Open and no current driver: ReleaseDriver has to come first when
    // changing drivers.
    if (!descriptor || !m_table || m_driver)
        return result;
    if (!OpenDriver(descriptor))
        return result;
    OpenSoundFont();
    // The result is dropped on purpose of the contract: a refused reverb does not make the open
    // fail. The open flag is set last, so calls that check it are turned away until the settings
    // are in place.
    ApplyDescriptor(descriptor);
    m_flags |= kDeviceOpen;
    *result = 0;
    return result;
}

bool SoundDevice::OpenDriver(SoundOpenDescriptor* descriptor)
{
    // The 3-D driver first; where its library is absent (always, on this
    // platform) the mixer driver.
    QvDriverSettings settings;
    settings.channelCount = m_table->Count();
    settings.flags = descriptor->options;
    // Both candidates are made up front and the loop disposes of the one not kept. Once a driver
    // has opened, the remaining candidate is deleted without being tried.
    QvSoundDriver* candidates[2] = {new QvA3DDriver(m_table), new QvQMixerDriver};
    for (QvSoundDriver* driver : candidates) {
        int32_t opened = -1;
        if (!m_driver) {
            driver->Open(&opened, &settings);
            if (opened == 0) {
                m_driver = driver;
                // Skips the delete below, as m_driver now owns this candidate.
                continue;
            }
            driver->Close();
        }
        delete driver;
    }
    return m_driver != nullptr;
}

int32_t* SoundDevice::Apply(int32_t* result, SoundOpenDescriptor* descriptor)
{
    *result = -1;
    if (!descriptor || !IsOpenDevice() || !m_driver)
        return result;
    *result = ApplyDescriptor(descriptor);
    return result;
}

// Options are applied on every call, while the listener, speakers and reverb are touched only when
// their bit in flags is set. Only the reverb decides the return value; what the driver answers to
// the other settings does not reach the caller.
int32_t SoundDevice::ApplyDescriptor(SoundOpenDescriptor* d)
{
    int32_t r = 0;
    m_driver->SetOptions(&r, d->options);
    if (d->options & 0x40)
        m_driver->SetFlags(kDriverUpIsSecond);
    else
        m_driver->ClearFlags(kDriverUpIsSecond);
    if (d->options & 0x20)
        m_flags |= kDeviceKeep3D;
    else
        m_flags &= ~uint32_t(kDeviceKeep3D);
    // With none of the three rate bits set, both the driver's rate and the decoders' flag stay as
    // they are. 0x200 turns the decoders' half rate on; 0x400 or 0x800 alone turns it off.
    if (d->options & 0xE00) {
        g_decoderHalfRate.store((d->options & 0x200) != 0, std::memory_order_release);
        m_driver->SetSampleRate(&r, d->options & 0xE00);
    }
    if ((d->flags & 0x04) && d->listenerPosition) {
        // The driver gets the previous position along with the new one, and is told when there is
        // no real previous one. Flag and stored position change only on success, so after a
        // refusal the next call still reports the same starting point.
        const int32_t first = (m_driver->GetFlags() & kDriverNoListenerYet) ? 1 : 0;
        m_driver->SetListenerPosition(&r, m_listener, d->listenerPosition, first, (d->options & 0x40) ? 0 : 1);
        if (r == 0) {
            m_driver->ClearFlags(kDriverNoListenerYet);
            for (int i = 0; i < 3; ++i)
                m_listener[i] = d->listenerPosition[i];
        }
    }
    if (d->flags & 0x08) {
        float front[3] = {d->front[0], d->front[1], d->front[2]};
        const float length = std::sqrt(front[0] * front[0] + front[1] * front[1] + front[2] * front[2]);
        // A zero vector is passed on unscaled, which avoids a division by zero.
        if (length > 0.0f)
            for (float& f : front)
                f /= length;
        m_driver->SetListenerOrientation(&r, front, d->top);
    }
    if (d->flags & 0x10)
        m_driver->SetSpeakerPlacement(&r, d->headphones);
    if (d->flags & 0xC0) {
        // No reverb interface exists: the driver's own environment, which
        // the mixer driver refuses, so reverb stays off.
        float environment[8] = {};
        // Fills the first seven of the eight floats; the last stays 0.
        if (d->flags & 0x80)
            std::memcpy(environment, d->reverbValues, sizeof d->reverbValues);
        // Comes after the copy, so when both bits are set the separate environment number replaces
        // the one in the seven values.
        if (d->flags & 0x40)
            environment[0] = float(d->reverbEnvironment);
        m_driver->SetEnvironment(&r, environment);
        return r == 0 ? 0 : -1;
    }
    return 0;
}

void SoundDevice::ReleaseDriver()
{
    // Cleared before the driver goes, so calls that check IsOpenDevice from here on turn back, the
    // stream thread's StartVoice among them.
    m_flags &= ~uint32_t(kDeviceOpen);
    if (m_driver) {
        int32_t r;
        m_driver->StopAllChannels(&r);
        m_driver->Close();
        delete m_driver;
        m_driver = nullptr;
    }
    // The chains go even when no driver was open. The table is null if Open never got as far as
    // making one.
    if (m_table)
        for (uint32_t i = 0; i < m_table->Count(); ++i)
            m_table->Channel(i)->ReleaseChain();
}

int32_t* SoundDevice::Query(int32_t* result, SoundOpenDescriptor* d)
{
    *result = -1;
    if (!d)
        return result;
    // This question is answered by the result alone and returns early, so the query bits are not
    // looked at in the same call.
    if (d->options & 0x1000) {
        *result = (m_driver && m_driver->HasOwnEnvironment()) ? 0 : -1;
        return result;
    }
    if ((d->query & 0x01) && m_driver)
        d->directSound = m_driver->GetDirectSound();
    *result = 0;
    return result;
}

void SoundDevice::Commit()
{
    if (m_driver)
        m_driver->Update();
}

StreamChannel* SoundDevice::LiveChannel(uint32_t id)
{
    // The id's index bits only say which channel to look at, and that channel may since have been
    // given to another voice. FindLocked settles it by checking that a source in the chain still
    // carries the id. The lock is let go on return, so the answer describes the moment of the
    // call.
    if (!IsOpenDevice() || !m_table || id == 0)
        return nullptr;
    StreamChannel* channel = m_table->ChannelOf(id);
    if (!channel)
        return nullptr;
    platform::CriticalSectionLock lock(channel->Lock());
    return channel->FindLocked(id) ? channel : nullptr;
}

// Multiplies in the volume of each category whose bit is set, looking at bits 0 to 3 within the
// count. Volume 100 with mask 0x6 and factors of 0.5 for both categories gives 25. With no
// category volumes the voice's own volume comes back. The result is not clamped: callers bring it
// into 0 to 127 before it reaches the driver.
int32_t SoundDevice::EffectiveVolume(StreamChannel& channel)
{
    float volume = float(channel.volume.load());
    const float* volumes = channel.categoryVolumes.load();
    const int32_t count = channel.categoryCount.load();
    const uint32_t mask = channel.categoryMask.load();
    for (int32_t bit = 0; bit < 4 && bit < count; ++bit)
        if ((mask & (1u << bit)) && volumes)
            volume *= volumes[bit];
    return int32_t(std::lround(volume));
}

void SoundDevice::RefreshVolumes()
{
    if (!IsOpenDevice())
        return;
    for (uint32_t i = 0; i < m_table->Count(); ++i) {
        StreamChannel* channel = m_table->Channel(i);
        if (!channel->HasChain())
            continue;
        int32_t r;
        const int32_t volume = EffectiveVolume(*channel);
        m_driver->SetChannelVolume(&r, i, volume < 0 ? 0 : volume > 127 ? 127 : volume);
    }
}

// The driver is told to stop before the chain it plays from is released. Releasing the chain also
// makes the voice's id stale.
void SoundDevice::StopAndRelease(StreamChannel* channel)
{
    int32_t r;
    m_driver->StopChannel(&r, channel->Index());
    channel->ReleaseChain();
}

// Looks for a free channel first, and otherwise steals the one with the lowest priority, but only
// if that is strictly below the voice's. A voice of priority 5 facing channels at 7, 5 and 5 gets
// null; facing 7, 4 and 4 it takes the first of the 4s. A voice without the priority flag counts
// as 0.
StreamChannel* SoundDevice::TakeChannel(VoiceDescriptor* voice)
{
    platform::CriticalSectionLock lock(m_table->Lock());
    const int32_t priority = (voice->flags & kVoicePriority) ? voice->priority : 0;
    for (uint32_t i = 0; i < m_table->Count(); ++i) {
        StreamChannel* channel = m_table->Channel(i);
        // Both tests are needed: a channel can have lost its chain while the driver still reports
        // it active.
        if (!channel->HasChain() && !m_driver->IsChannelActive(i))
            return channel;
    }
    StreamChannel* lowest = nullptr;
    for (uint32_t i = 0; i < m_table->Count(); ++i) {
        StreamChannel* channel = m_table->Channel(i);
        if (!lowest || channel->priority < lowest->priority)
            lowest = channel;
    }
    if (!lowest || lowest->priority >= priority)
        return nullptr;
    lowest->stolen.store(true);
    // The id must be read before the release below, while the old voice is still on the channel.
    // It tells the caller which voice was cut off.
    voice->stolenChannelId = lowest->CurrentId();
    StopAndRelease(lowest);
    // StartVoice copies this field to the channel, so a voice on a stolen channel starts there
    // without a sample record.
    voice->sampleRecord = nullptr;
    return lowest;
}

// False for a handle naming no file as well as for a file without sample data; PlayWithoutChannel
// tells the two apart by acquiring the file again.
bool SoundDevice::HasData(const VoiceDescriptor* voice)
{
    QvBankDataFile* file = AcquireSource(voice->sourceHandle);
    if (!file)
        return false;
    const bool has = file->HasSampleData() != 0;
    file->Release();
    return has;
}

void SoundDevice::PlayWithoutChannel(VoiceDescriptor* voice)
{
    // A note needs no channel: taking one could steal a playing sound. The
    // start reports no channel, and the voice finishes.
    QvBankDataFile* file = AcquireSource(voice->sourceHandle);
    if (!file)
        return;
    uint8_t copy[kEntryHeaderSize] = {};
    const uint8_t* header = copy;
    int32_t result = -1;
    // Takes the address of the pointer, so header need not point at the local buffer afterwards.
    // Parse through header, and before the file is released.
    file->ReadEntryHeader(&result, &header, voice->sampleNumber);
    if (result == 0 && (ParseEntryHeader(header).format & kEntrySoundFont))
        file->PlaySoundFontNote(&result, voice);
    file->Release();
}

// With id 0 a fresh voice takes a channel; with any other id the voice becomes the next part of
// the chain carrying that id. Returns the new id, or 0 when nothing was put on a channel, which
// includes a SoundFont note. The caller's descriptor is changed: flags that apply once are
// cleared.
uint32_t SoundDevice::StartVoice(uint32_t id, VoiceDescriptor* voice)
{
    if (!IsOpenDevice() || !voice)
        return 0;
    if ((voice->flags & (kVoiceSampleNumber | kVoiceSourceHandle)) != (kVoiceSampleNumber | kVoiceSourceHandle))
        return 0;
    if (!HasData(voice)) {
        PlayWithoutChannel(voice);
        return 0;
    }
    StreamChannel* channel = id == 0 ? TakeChannel(voice) : m_table->ChannelOf(id);
    if (!channel)
        return 0;
    // The stream thread may arrive here already holding this lock, so it has to be re-entrant.
    platform::CriticalSectionLock lock(channel->Lock());
    QvAudioSource* holder = nullptr;
    if (id != 0) {
        holder = channel->FindLocked(id);
        if (!holder)
            return 0; // a stale id
    }
    // Taken before the build because the new sources are created with it.
    const uint32_t newId = channel->NextId();
    channel->stolen.store(false);
    channel->mode = 0;
    channel->flags = 0;
    QvAudioSource* chain = SourceFactory::BuildChain(channel, voice, newId, this);
    if (!chain) {
        // A fresh voice whose entry cannot be read leaves no chain behind; a
        // next part that cannot be read leaves the running chain to end.
        if (!holder)
            channel->ReleaseChain();
        return 0;
    }
    // A next part goes beneath the source that carried the old id, so the sources above it stay in
    // place; a fresh voice becomes the channel's chain.
    if (holder)
        holder->SetInner(chain);
    else
        channel->AttachChain(chain);
    // The flag is used up here, so a later part started from the same descriptor keeps the
    // channel's priority unless the caller sets the flag again.
    if (voice->flags & kVoicePriority) {
        channel->priority = voice->priority;
        voice->flags &= ~uint32_t(kVoicePriority);
    }
    channel->mode = voice->mode;
    channel->flags = voice->flags;
    channel->sampleRecord = voice->sampleRecord;
    channel->volume = voice->volume;
    if (voice->categoryData) {
        channel->categoryVolumes = voice->categoryData->volumes;
        channel->categoryCount = voice->categoryData->count;
        channel->categoryMask = voice->categoryData->mask;
    }
    // These belong to the part just started; left set, they would apply again when the descriptor
    // is reused for the next part.
    voice->flags &= ~uint32_t(kVoiceSequenceOwner | kVoiceHandle | kVoiceOverlapLength | kVoiceFadeLength |
                              kVoiceCallbackOwner);
    return newId;
}

// Like StartVoice, but puts a notify chain on the channel and insists on a callback owner. The
// voice's mode, volume and categories are not copied to the channel, and the descriptor's flags
// stay set.
uint32_t SoundDevice::QueueVoice(uint32_t id, VoiceDescriptor* voice)
{
    if (!IsOpenDevice() || !voice || !(voice->flags & kVoiceCallbackOwner) || !HasData(voice))
        return 0;
    StreamChannel* channel = id == 0 ? TakeChannel(voice) : m_table->ChannelOf(id);
    if (!channel)
        return 0;
    platform::CriticalSectionLock lock(channel->Lock());
    QvAudioSource* holder = nullptr;
    if (id != 0) {
        holder = channel->FindLocked(id);
        if (!holder)
            return 0;
    }
    QvAudioSource* filter = SourceFactory::BuildNotifyChain(voice);
    if (!filter)
        return 0;
    if (holder)
        holder->SetInner(filter);
    else
        channel->AttachChain(filter);
    // Here the id is drawn after the build and stamped on the filter, so a failed build uses up no
    // id.
    const uint32_t newId = channel->NextId();
    channel->stolen.store(false);
    filter->SetId(newId);
    if (voice->flags & kVoicePriority)
        channel->priority = voice->priority;
    return newId;
}

int32_t* SoundDevice::Activate(int32_t* result, uint32_t id)
{
    *result = -1;
    StreamChannel* channel = LiveChannel(id);
    if (!channel)
        return result;
    {
        // Under the channel's lock, so that a refill of the channel's old
        // chain still running cannot hand its block over after this reset.
        platform::CriticalSectionLock lock(channel->Lock());
        // Drops the mark for a block made from the old chain, then asks for a refill, so playback
        // begins with the new chain's data.
        channel->BlockReady().Reset();
        channel->RefillEvent()->Set();
    }
    return m_driver->PlayChannel(result, channel, channel->Index());
}

// The scope decides what idOrMask means: a voice id for kScopeChannel, a category mask for
// kScopeAll with kScopeCategory. Scope 0x41 with mask 0x4 reaches only channels whose category
// mask has that bit. kScopeAll wins over kScopeChannel, and kScopeCategory alone gives -1. What
// the driver answers is not reported.
int32_t* SoundDevice::Control(int32_t* result, uint32_t idOrMask, uint32_t action, uint32_t scope)
{
    *result = -1;
    if (!IsOpenDevice() || action < kControlStop || action > kControlResume)
        return result;
    auto act = [&](StreamChannel* channel) {
        int32_t r;
        const uint32_t index = channel->Index();
        // Stop ends the voice and its id; pause and resume leave the chain, so the id remains
        // usable.
        if (action == kControlStop)
            StopAndRelease(channel);
        else if (action == kControlPause)
            m_driver->PauseChannel(&r, index);
        else
            m_driver->RestartChannel(&r, index);
    };
    if (scope & kScopeAll) {
        platform::CriticalSectionLock lock(m_table->Lock());
        for (uint32_t i = 0; i < m_table->Count(); ++i) {
            StreamChannel* channel = m_table->Channel(i);
            if ((scope & kScopeCategory) && !(channel->categoryMask & idOrMask))
                continue;
            act(channel);
        }
        *result = 0;
        return result;
    }
    if (scope & kScopeChannel) {
        StreamChannel* channel = LiveChannel(idOrMask);
        if (!channel)
            return result;
        act(channel);
        *result = 0;
    }
    return result;
}

// Sends the driver only what the voice's flags and mode ask for. The result is -1 for a stale id,
// a null voice or a fade that reached zero; driver refusals do not change it.
int32_t* SoundDevice::ApplyVoice(int32_t* result, uint32_t id, VoiceDescriptor* voice)
{
    *result = -1;
    StreamChannel* channel = LiveChannel(id);
    if (!channel || !voice)
        return result;
    const uint32_t index = channel->Index();
    const uint32_t f = voice->flags;
    int32_t r;
    if (voice->mode & (kModeOption02 | kModeOption08 | kModeOption10))
        m_driver->EnableChannel(&r, index, voice->mode);
    if (f & kVoiceVolume) {
        channel->volume = voice->volume;
        const int32_t volume = EffectiveVolume(*channel);
        m_driver->SetChannelVolume(&r, index, volume < 0 ? 0 : volume > 127 ? 127 : volume);
    }
    if (f & kVoiceFade) {
        // Scales the stored volume, after any new volume above, so fades add up: 80 with a fade of
        // 50 becomes 40, and the same fade again makes it 20.
        channel->volume = voice->fade * channel->volume.load() / 100;
        // The -1 set at the top tells the caller to end the voice; the settings below are skipped.
        if (channel->volume.load() == 0)
            return result; // faded out: the voice ends
        const int32_t volume = EffectiveVolume(*channel);
        m_driver->SetChannelVolume(&r, index, volume < 0 ? 0 : volume > 127 ? 127 : volume);
    }
    // Reverb mix (0x80000): needs the reverb interface's EAX property set,
    // which no output here offers (a SoundFont note carries its own reverb
    // send as controller 91), so none is sent.
    if ((f & kVoiceSourceParameter) && voice->sourceParameter != 0)
        m_driver->SetChannelSourceParameter(&r, index, voice->sourceParameter);
    if (f & kVoicePitch)
        m_driver->SetChannelPitch(&r, channel->StoredRate(), index, voice->pitch);
    if (f & kVoiceLoopCount) {
        // Held because the stream thread can hang a next part into this chain meanwhile. Opening
        // the running chain again hands it the new loop count.
        platform::CriticalSectionLock lock(channel->Lock());
        if (QvAudioSource* chain = channel->GetInner())
            chain->Open(&r, voice);
    }
    if (f & kVoiceDistances) {
        const QvDistanceRecord distance{voice->distances[0], voice->distances[1], voice->distances[2]};
        m_driver->SetChannelDistance(&r, index, &distance);
    }
    if ((f & kVoicePosition) && voice->position) {
        // Either the device-wide option or the voice's own mode is enough to ask for 3-D
        // placement.
        const int32_t positioned = ((m_flags & kDeviceKeep3D) || (voice->mode & kModePositioned3D)) ? 1 : 0;
        m_driver->SetChannelPosition(&r, index, voice->position, positioned, 0, 0);
    }
    if ((f & kVoiceCone) && voice->cone) {
        QvConeRecord cone;
        for (int i = 0; i < 3; ++i)
            cone.direction[i] = voice->cone->direction[i];
        cone.value1 = voice->cone->value1;
        cone.value2 = voice->cone->value2;
        m_driver->SetChannelCone(&r, index, &cone);
    }
    *result = 0;
    return result;
}

// ---------------------------------------------------------------------------
// The source table.

uint32_t SoundDevice::CreateSource(uint32_t kind, const char* path)
{
    // The files hold no reference on the device: the device holds theirs, and
    // a reference each way would keep both alive for ever.
    QvBankDataFile* file = SourceFactory::CreateBankFile(kind, path, nullptr, m_soundFont);
    if (!file)
        return 0;
    std::lock_guard<std::mutex> lock(m_sourcesLock);
    size_t slot = 0;
    // The first empty slot is reused, so a handle value can come back later for a different file;
    // drop a handle once it is released.
    while (slot < m_sources.size() && m_sources[slot])
        ++slot;
    if (slot == m_sources.size()) {
        // Slots must fit the handle's low 16 bits. Growing by 10, the table stops at 65,530 slots,
        // since 65,540 would pass 0xFFFF. The file made above is then released, as no slot took
        // it.
        if (m_sources.size() + 10 > 0xFFFF) {
            file->Release();
            return 0;
        }
        m_sources.resize(m_sources.size() + 10, nullptr);
    }
    m_sources[slot] = file;
    return uint32_t(slot) + kSourceHandleBase;
}

int32_t* SoundDevice::ReleaseSource(int32_t* result, uint32_t handle)
{
    *result = -1;
    QvBankDataFile* file = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_sourcesLock);
        const size_t slot = handle & 0xFFFF;
        if (handle == 0 || slot >= m_sources.size())
            return result;
        file = m_sources[slot];
        // The slot is emptied under the lock but the file is released after it, so a file's
        // teardown does not hold up other lookups. Anyone who acquired the file keeps it alive;
        // releasing the handle again gives -1 while the slot is empty.
        m_sources[slot] = nullptr;
    }
    if (!file)
        return result;
    file->Release();
    *result = 0;
    return result;
}

QvBankDataFile* SoundDevice::AcquireSource(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_sourcesLock);
    const size_t slot = handle & 0xFFFF;
    if (handle == 0 || slot >= m_sources.size() || !m_sources[slot])
        return nullptr;
    // The reference is added under the lock, so ReleaseSource cannot drop the last one between the
    // lookup and here. The caller must release it.
    m_sources[slot]->AddRef();
    return m_sources[slot];
}

namespace {

// Asks a question of the bank file behind a source handle, holding a
// reference on it for the call; a handle naming no file answers 0.
template <typename Query>
auto AskSource(QvBankDataFile* file, Query query) -> decltype(query(*file))
{
    if (!file)
        return 0;
    // Kept in a local because the release may destroy the file.
    const auto answer = query(*file);
    file->Release();
    return answer;
}

} // namespace

// The reference from AcquireSource passes to AskSource, which releases it; the three queries below
// work the same way. A 0 can mean an unknown handle as well as a file with no entries.
uint32_t SoundDevice::GetSourceEntryCount(uint32_t handle)
{
    return AskSource(AcquireSource(handle), [](QvBankDataFile& file) { return file.GetEntryCount(); });
}

int32_t SoundDevice::GetSourceDurationMs(uint32_t handle, uint32_t index)
{
    return AskSource(AcquireSource(handle), [index](QvBankDataFile& file) { return file.GetEntryDurationMs(index); });
}

int32_t SoundDevice::SourceHasSampleData(uint32_t handle)
{
    return AskSource(AcquireSource(handle), [](QvBankDataFile& file) { return file.HasSampleData(); });
}

int32_t SoundDevice::SourceIsStreamed(uint32_t handle)
{
    return AskSource(AcquireSource(handle), [](QvBankDataFile& file) { return file.IsStreamed(); });
}
