/*
 * Lets the game play, move and stop sounds through one CSoundSystem that owns the audio engine,
 * and keeps the music, ambience and atmosphere loops running. Init has to succeed first: until
 * then plays answer handle 0 and commands answer -1. Update ticks the repeat limiter, then starts
 * a loop whose handle is 0 or refreshes the running one. One-shot sounds pass the limiter, which
 * thins out a fixed list of samples when the time between ticks grows, and their world positions
 * become vectors relative to the listener. Settings arrive through a listener object registered at
 * static initialisation and leave as engine commands.
 */
#include "sound/SoundSystem.h"

#include <cstring>

#include "library/Settings.h"
#include "library/SoundSettings.h"
#include "library/gfx/SystemServices.h"
#include "sound/AudioSystem.h"
#include "sound/RoomGrid.h"
#include "sound/SoundDatabase.h"
#include "sound/SoundOutput.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"

namespace {

// The music loop's and the ambience loop's loudness live in parameter
// slot 2 of their samples (0 to 100).
constexpr uint32_t kLoudnessParameter = 2;
constexpr int32_t kAmbienceSample = 341;
constexpr int32_t kAtmosphereSample = 746;
// Entry 0 is never chosen, as MusicSampleForTrack clamps the track to 1 to 3: track 2 plays sample
// 344.
constexpr int32_t kMusicTracks[4] = {341, 343, 344, 345};
// A tile of 4096 world units is 2 audio distance units.
constexpr float kWorldUnitsPerTile = 4096.0f;
constexpr float kAudioUnitsPerTile = 2.0f;

const float kAtListener[3] = {0.0f, 0.0f, 0.0f};

MusicTrackQuery g_musicTrackQuery = nullptr;

// The ground plane maps onto the audio x-z plane; world height is ignored
// and the vector runs from the source to the listener.
void Relative(const int32_t listener[3], const int32_t position[3], float out[3])
{
    // Index 1 of a world position is the second ground axis and lands in z. The 64-bit difference
    // keeps far-apart coordinates from overflowing: listener (4096, 0) and source (0, 8192) give
    // (4096, 0, -8192).
    out[0] = float(int64_t(listener[0]) - position[0]);
    out[1] = 0.0f;
    out[2] = float(int64_t(listener[1]) - position[1]);
}

// ---------------------------------------------------------------------------
// The repeat limiter's state.

struct LimiterState {
    // 0 means not limited, 1 ready to play, more than 1 the ticks left plus one.
    uint8_t counters[RepeatLimiter::kCounterCount] = {};
    uint32_t lastTime = 0;      // milliseconds
    bool timeTaken = false;     // lastTime holds a reading of the clock
    int32_t mode = 1;           // 0 off, 1 on
    int32_t savedMode = 1;
    // Set by Tick: 0 up to 300 ms between ticks, 1 from 301 to 499, 2 from 500.
    int32_t intervalClass = 0;  // 0, 1 or 2
    int32_t ringPosition = 0;
};

LimiterState g_limiter;

void ArmCounters()
{
    std::memset(g_limiter.counters, 0, sizeof g_limiter.counters);
    // The index is not checked, so each id in kLimitedIds must lie below kCounterCount. The id
    // table is constant data, ready before this runs at static initialisation.
    for (int32_t id : RepeatLimiter::kLimitedIds)
        g_limiter.counters[id] = 1;
}

// The limiter is armed before the first turn. The clock is not read among
// the static initialisers: the first tick takes its time instead.
const bool g_limiterReset = (ArmCounters(), true);

// ---------------------------------------------------------------------------
// The sound settings reach the sound and speech systems through this one
// listener.

class SoundSettingsHook final : public CSoundSettingsListener {
public:
    void ApplySetting(int32_t setting, int32_t value) override
    {
        // The system is looked up on each call, so settings also reach one put in by
        // SetSoundSystem later.
        if (CSoundSystemInterface* sound = GetSoundSystem())
            sound->ApplySetting(setting, value);
    }
    void SetMusicSwitch(int32_t on) override
    {
        if (CSoundSystemInterface* sound = GetSoundSystem())
            sound->SetMusicSwitch(on);
    }
    void EnableSFX(int32_t on) override
    {
        if (CSoundSystemInterface* sound = GetSoundSystem())
            sound->EnableSFX(on);
    }
    void SetSpeechSwitch(int32_t on) override { GetSpeechSystem().SetEnabled(on); }
};

SoundSettingsHook g_settingsHook;
const bool g_settingsHooked = (SetSoundSettingsListener(&g_settingsHook), true);

CSoundSystem g_soundSystemObject;
CSoundSystemInterface* g_soundSystem = &g_soundSystemObject;

} // namespace

CSoundSystemInterface* GetSoundSystem()
{
    return g_soundSystem;
}

void SetSoundSystem(CSoundSystemInterface* system)
{
    g_soundSystem = system ? system : &g_soundSystemObject;
}

void SetMusicTrackQuery(MusicTrackQuery query)
{
    g_musicTrackQuery = query;
}

// ---------------------------------------------------------------------------

const int32_t RepeatLimiter::kLimitedIds[kLimitedCount] = {229, 788, 818, 789, 819, 817, 823, 824, 327, 831,
                                                           220, 336, 214, 219, 276, 443, 444, 215, 216, 820,
                                                           265, 241, 244, 272, 203, 204, 202, 208, 783};
const uint8_t RepeatLimiter::kDelayRing[kRingLength] = {4, 1, 5, 2, 6, 3, 1, 3, 5, 4, 2, 4, 5, 2, 6, 2, 1};

void RepeatLimiter::Tick(int32_t mode)
{
    const uint32_t now = GetTimerMilliseconds();
    if (!g_limiter.timeTaken) {
        // The first tick takes its own time as the last one, giving an interval of 0 and class 0.
        g_limiter.lastTime = now;
        g_limiter.timeTaken = true;
    }
    // A change of mode drops the running delays: turned off, all counters are 0; turned on, the
    // listed ids are ready again. The time restarts as well, so this tick counts as class 0.
    if (mode != g_limiter.mode) {
        g_limiter.mode = mode;
        std::memset(g_limiter.counters, 0, sizeof g_limiter.counters);
        if (mode != 0)
            ArmCounters();
        g_limiter.lastTime = now;
    }
    // Unsigned subtraction stays right when the millisecond clock wraps past 32 bits.
    const uint32_t elapsed = now - g_limiter.lastTime;
    g_limiter.intervalClass = elapsed <= 300 ? 0 : elapsed < 500 ? 1 : 2;
    g_limiter.lastTime = now;
    // Counters stop at 1, ready to play; falling to 0 would take the sample out of the limiter.
    for (int32_t id : kLimitedIds)
        if (g_limiter.counters[id] > 1)
            --g_limiter.counters[id];
}

bool RepeatLimiter::Check(int32_t sample)
{
    if (g_limiter.mode == 0 || sample < 0 || sample >= kCounterCount)
        return true;
    uint8_t& counter = g_limiter.counters[sample];
    if (g_limiter.intervalClass == 0 || counter == 0)
        return true;
    // At class 2 every limited sample is refused; at class 1 only those still counting down.
    if (g_limiter.intervalClass == 2 || counter > 1)
        return false;
    // The ring moves on one step for each play let through here, whichever sample it is. From
    // position 0 it goes to 1, where the delay is 1: the counter becomes 2, and the sample may
    // play again after one tick. The next play takes 5 from position 2 and waits five ticks.
    g_limiter.ringPosition = (g_limiter.ringPosition + 1) % kRingLength;
    counter = uint8_t(kDelayRing[g_limiter.ringPosition] + 1);
    return true;
}

int32_t RepeatLimiter::Mode()
{
    return g_limiter.mode;
}

int32_t RepeatLimiter::IntervalClass()
{
    return g_limiter.intervalClass;
}

uint8_t RepeatLimiter::Counter(int32_t sample)
{
    return sample >= 0 && sample < kCounterCount ? g_limiter.counters[sample] : 0;
}

void ResetRepeatLimiter()
{
    ArmCounters();
    g_limiter.mode = 1;
    g_limiter.savedMode = 1;
    g_limiter.intervalClass = 0;
    g_limiter.lastTime = GetTimerMilliseconds();
    g_limiter.timeTaken = true;
}

void PushRepeatLimiterMode(int32_t mode)
{
    // There is one saved slot, so pushes do not nest. The counters are left alone, and the next
    // Tick with another mode, such as Update's Tick(1), replaces the pushed one.
    g_limiter.savedMode = g_limiter.mode;
    g_limiter.mode = mode;
}

void PopRepeatLimiterMode()
{
    g_limiter.mode = g_limiter.savedMode;
}

// ---------------------------------------------------------------------------

CSoundSystem::CSoundSystem() : m_audio(std::make_unique<GameAudioSystem>())
{
    // The database and the room grid are built now, so that they outlive
    // the program's sound system at exit.
    SoundDatabase::Instance();
    RoomGrid::Instance();
}

CSoundSystem::~CSoundSystem()
{
    if (m_initialised)
        Shutdown();
}

int32_t CSoundSystem::MusicSampleForTrack(int32_t track)
{
    if (track < 1)
        track = 1;
    if (track > 3)
        track = 3;
    return kMusicTracks[track];
}

int32_t CSoundSystem::MusicVolumeForLevel(int32_t level)
{
    // Levels 256 to 259 give 20, 40, 60 and 80; 255, the level set by Init, gives 0.
    return level >= 256 && level <= 259 ? (level - 255) * 20 : 0;
}

int32_t CSoundSystem::RunCommand(const QvSysCommand& command)
{
    int32_t result = -1;
    ExecuteCommand(&result, command);
    return result;
}

int32_t CSoundSystem::IsInitialised()
{
    return m_initialised;
}

int32_t CSoundSystem::Init(int32_t channelCount)
{
    int32_t result = -1;
    m_channelCount = uint32_t(channelCount > 0 ? channelCount : 0);
    m_audio->ExecuteCommand(&result, QvSysCommand::SetNumberOfChannels(m_channelCount));
    m_audio->Startup(&result, GetSettings().Paths.SoundEffectsPath);
    if (result != 0)
        return 0;
    m_audio->Output()->SetDistanceScale(kWorldUnitsPerTile, kAudioUnitsPerTile);
    // Set before the banks load, since LoadSoundBank and SetView do nothing until it is 1.
    m_initialised = 1;
    if (m_handBank == 0)
        m_handBank = LoadSoundBank("GLOBAL\\", "HAND");
    if (m_musicBank == 0)
        m_musicBank = LoadSoundBank("GLOBAL\\", "MUSIC");
    if (m_ambienceBank == 0)
        m_ambienceBank = LoadSoundBank("GLOBAL\\", "AMBIENCE");
    if (m_atmosphereBank == 0)
        m_atmosphereBank = LoadSoundBank("GLOBAL\\", "ONE_SHOT_ATMOS");
    m_musicLevel = 255;
    SetView(0);
    m_listener[0] = m_listener[1] = m_listener[2] = 0;
    return 1;
}

int32_t CSoundSystem::ResetDriver()
{
    if (!m_initialised || !m_audio->Output())
        return 0;
    // Forgetting the music handle lets the next Update start the track anew; the ambience and
    // atmosphere handles stay.
    m_musicHandle = 0;
    int32_t result = -1;
    m_audio->Output()->Reopen(&result, m_audio->ChannelCount());
    return result == 0 ? 1 : 0;
}

void CSoundSystem::Shutdown()
{
    FlushBanks();
    int32_t result;
    m_audio->Shutdown(&result);
    m_initialised = 0;
}

void CSoundSystem::ReleaseDriver()
{
    if (m_initialised && m_audio->Output())
        m_audio->Output()->Release();
}

void CSoundSystem::PlayLoop(SoundHandle* handle, SoundBankHandle bank, int32_t sample)
{
    PlayRequest request;
    request.bank = bank;
    request.sampleId = uint32_t(sample);
    *handle = m_audio->Play(0, request);
}

void CSoundSystem::Update()
{
    // Ticks before the initialised test, so the limiter's clock runs on even with no engine.
    RepeatLimiter::Tick(1);
    if (!m_initialised)
        return;
    const CSoundSettings& settings = GetSettings().Sound;
    // Taken before the level falls back below, so the ambience loop gets the same raised level.
    const int32_t volume = MusicVolumeForLevel(m_musicLevel);

    if (settings.MusicSwitch != 0) {
        int32_t track = -1;
        // Without a player the track stays -1 and no music starts; with a player but no query it
        // is 1. The track counts only when the loop starts: a running one is not changed here.
        if (m_player)
            track = g_musicTrackQuery ? g_musicTrackQuery(m_player) : 1;
        if (track >= 0 && m_musicHandle == 0) {
            PlayLoop(&m_musicHandle, m_musicBank, MusicSampleForTrack(track));
        } else {
            // The handle is written back after each call; once it comes back as 0, a later Update
            // starts the loop again.
            m_musicHandle = m_audio->SetVoiceParameter(m_musicHandle, kLoudnessParameter, uint32_t(volume));
            m_musicHandle = m_audio->MoveVoice(m_musicHandle, kAtListener);
        }
        // A raise lasts one Update: 258 sets 60, then the level drops to 256, which gives 20.
        if (m_musicLevel > 256)
            m_musicLevel = 256;
    }

    if (m_ambienceHandle == 0) {
        PlayLoop(&m_ambienceHandle, m_ambienceBank, kAmbienceSample);
    } else {
        // Low quality adds 20, so loudness runs from 0 to 100, the top being level 259 at quality
        // 1.
        const int32_t loudness = volume + (settings.SoundQuality == 1 ? 20 : 0);
        m_ambienceHandle = m_audio->SetVoiceParameter(m_ambienceHandle, kLoudnessParameter, uint32_t(loudness));
        m_ambienceHandle = m_audio->MoveVoice(m_ambienceHandle, kAtListener);
    }

    if (m_atmosphereHandle == 0)
        PlayLoop(&m_atmosphereHandle, m_atmosphereBank, kAtmosphereSample);
    else
        m_atmosphereHandle = m_audio->MoveVoice(m_atmosphereHandle, kAtListener);
}

SoundBankHandle CSoundSystem::LoadSoundBank(const char* directory, const char* bankName)
{
    if (!m_initialised || !bankName || !bankName[0])
        return 0;
    int32_t result = -1;
    // Stays 0, which the play calls refuse, if the engine writes no handle.
    SoundBankHandle handle = 0;
    // A bank loaded before answers its first handle.
    m_audio->LoadBankDirectory(&result, directory, bankName, &handle);
    return handle;
}

SoundHandle CSoundSystem::PlaySoundAt(SoundHandle handle, SoundBankHandle bank, int32_t sample,
                                      const int32_t position[3])
{
    if (!m_initialised || !m_sfxEnabled || bank == 0 || sample == 0 || !position)
        return 0;
    // The limiter is asked last, because a yes may start this sample's delay; a call refused for
    // another reason must not use it up.
    if (!RepeatLimiter::Check(sample))
        return 0;
    PlayRequest request;
    request.bank = bank;
    request.sampleId = uint32_t(sample);
    Relative(m_listener, position, request.position);
    return m_audio->Play(handle, request);
}

SoundHandle CSoundSystem::PlaySound(SoundHandle handle, SoundBankHandle bank, int32_t sample)
{
    if (!m_initialised || !m_sfxEnabled || bank == 0 || sample == 0)
        return 0;
    if (!RepeatLimiter::Check(sample))
        return 0;
    PlayRequest request;
    request.bank = bank;
    request.sampleId = uint32_t(sample);
    return m_audio->Play(handle, request);
}

SoundHandle CSoundSystem::PlaySoundData(SoundHandle, const void*)
{
    // A data pointer does not fit the 32-bit sample field, and the engine
    // refuses bank 0 anyway; no game code plays raw data.
    return 0;
}

SoundHandle CSoundSystem::CentreSound(SoundHandle handle)
{
    if (!m_initialised || !m_sfxEnabled)
        return 0;
    return m_audio->MoveVoice(handle, kAtListener);
}

SoundHandle CSoundSystem::MoveSound(SoundHandle handle, const int32_t position[3])
{
    if (!m_initialised || !m_sfxEnabled || handle == 0 || !position)
        return 0;
    float relative[3];
    Relative(m_listener, position, relative);
    return m_audio->MoveVoice(handle, relative);
}

SoundHandle CSoundSystem::SetSoundParameter(SoundHandle handle, int32_t parameter, int32_t value)
{
    if (!m_initialised || handle == 0)
        return 0;
    return m_audio->SetVoiceParameter(handle, uint32_t(parameter), uint32_t(value));
}

int32_t* CSoundSystem::ExecuteCommand(int32_t* result, const QvSysCommand& command)
{
    if (!result)
        return result;
    if (!m_initialised) {
        *result = -1;
        return result;
    }
    return m_audio->ExecuteCommand(result, command);
}

void CSoundSystem::UpdateRoomAmbience(int32_t width, int32_t height, const uint16_t* grid)
{
    if (m_initialised)
        RunCommand(QvSysCommand::UpdateRoomAmbience(width, height, grid));
}

void CSoundSystem::SetPlayer(CWorld* world)
{
    m_player = world;
}

void CSoundSystem::ClearPlayer()
{
    m_player = nullptr;
}

void CSoundSystem::SetListenerDirection(const int16_t* angle)
{
    // Going through uint16_t stops sign extension: an angle of -1 reaches the command as 65535,
    // not 4294967295.
    if (m_initialised && angle)
        RunCommand(QvSysCommand::SetListenerDirection(uint32_t(uint16_t(*angle))));
}

void CSoundSystem::RaiseMusicLevel(int32_t level)
{
    // Only upward, so the highest request between two Updates wins; SetMusicLevel is the way down.
    if (level > m_musicLevel)
        m_musicLevel = level;
}

void CSoundSystem::SetMusicLevel(int32_t level)
{
    m_musicLevel = level;
}

int32_t CSoundSystem::ApplySetting(int32_t setting, int32_t value)
{
    if (!m_initialised)
        return 0;
    const uint32_t v = uint32_t(value);
    switch (setting) {
    case kSoundSettingMusicVolume:
        return RunCommand(QvSysCommand::SetMusicVolume(v));
    case kSoundSettingEffectsVolume:
        return RunCommand(QvSysCommand::SetSFXVolume(v));
    case kSoundSettingSpeechVolume:
        return RunCommand(QvSysCommand::SetSpeechVolume(v));
    case kSoundSettingMasterVolume:
        return RunCommand(QvSysCommand::SetMasterVolume(v));
    case kSoundSettingQuality:
        return RunCommand(QvSysCommand::SetQuality(v));
    case kSoundSettingHeadphones:
        return RunCommand(QvSysCommand::SetHeadPhones(v));
    case kSoundSettingEnvironmentalEffects:
        return RunCommand(QvSysCommand::SetEAX(v));
    case kSoundSettingQSound:
        return RunCommand(QvSysCommand::SetQSound(v));
    default:
        return 0; // the flip-speakers value (19) changes nothing
    }
}

SoundBankHandle CSoundSystem::GetHandBank()
{
    return m_handBank;
}

void CSoundSystem::SetView(SoundBankHandle bank)
{
    if (m_initialised)
        RunCommand(QvSysCommand::SetView(bank));
}

void CSoundSystem::FlushBanks()
{
    for (SoundBankHandle bank : {m_musicBank, m_ambienceBank, m_atmosphereBank, m_handBank})
        if (bank != 0)
            RunCommand(QvSysCommand::FlushCatagory(bank));
}

void CSoundSystem::StopAll()
{
    if (!m_initialised)
        return;
    RunCommand(QvSysCommand::StopSFX());
    // The loops' handles stay: each restarts by itself in a later Update
    // once its voice has ended.
    for (SoundHandle handle : {m_musicHandle, m_ambienceHandle, m_atmosphereHandle})
        RunCommand(QvSysCommand::StopHandle(handle));
    // Comes after the stop commands, since flushing drops sample data the loops play from.
    FlushBanks();
}

SoundHandle CSoundSystem::GetMusicHandle()
{
    return m_musicHandle;
}

SoundHandle CSoundSystem::GetAmbienceHandle()
{
    return m_ambienceHandle;
}

void CSoundSystem::SetMusicSwitch(int32_t on)
{
    m_musicSwitch = on;
}

int32_t CSoundSystem::IsSFXEnabled()
{
    return m_sfxEnabled;
}

void CSoundSystem::EnableSFX(int32_t on)
{
    // Stored even before Init, so the choice holds once the engine starts. The loops in Update do
    // not look at it.
    m_sfxEnabled = on;
    if (!m_initialised)
        return;
    if (!on)
        RunCommand(QvSysCommand::StopSFX());
    RunCommand(QvSysCommand::ToggleSFX(uint32_t(on)));
}

void CSoundSystem::SetListenerPosition(const int32_t position[3])
{
    if (!position)
        return;
    // Copied, so the caller's array need not stay alive. Later plays and moves use it; this call
    // moves no voice that is already placed.
    for (int i = 0; i < 3; ++i)
        m_listener[i] = position[i];
}
