#pragma once
// The game's sound system as game code reaches it: the abstract base
// CSoundSystemInterface (its operations in slot order) and the one global
// CSoundSystem behind the global pointer.
//
// CSoundSystem owns the game's audio engine (GameAudioSystem) and keeps
// three looping layers alive once a game turn: the music track of the local
// player, the ambience loop and the one-shot atmosphere. Every operation
// that reaches the engine refuses (0, or -1 through ExecuteCommand's out
// result) until Init has started it, so a machine without sound runs the
// game silently; the ones that only keep a value (music level, switches,
// listener, player) keep it. Sound changes no simulation state.
//
// Game thread only.
#include <cstdint>
#include <memory>

class QvAudioSystem;
class QvSysCommand;
class CWorld;

using SoundHandle = uint32_t;      // 0 = none
using SoundBankHandle = uint32_t;  // 0 = none

class CSoundSystemInterface {
public:
    virtual ~CSoundSystemInterface() = default;
    virtual int32_t IsInitialised() = 0;
    virtual int32_t Init(int32_t channelCount) = 0;
    virtual int32_t ResetDriver() = 0;
    virtual void Shutdown() = 0;
    virtual void ReleaseDriver() = 0;   // the display calls it ReleaseOutput
    virtual void Update() = 0;
    virtual SoundBankHandle LoadSoundBank(const char* directory, const char* bankName) = 0;
    // Plays a sample of a bank at a world position (world units) and answers
    // the new handle (0 when nothing plays); the old handle is given back.
    virtual SoundHandle PlaySoundAt(SoundHandle handle, SoundBankHandle bank, int32_t sample,
                                    const int32_t position[3]) = 0;
    virtual SoundHandle PlaySound(SoundHandle handle, SoundBankHandle bank, int32_t sample) = 0;
    virtual SoundHandle PlaySoundData(SoundHandle handle, const void* data) = 0;
    virtual SoundHandle CentreSound(SoundHandle handle) = 0;
    // Moves a playing sound; the handle while it plays, 0 once it ended.
    virtual SoundHandle MoveSound(SoundHandle handle, const int32_t position[3]) = 0;
    virtual SoundHandle SetSoundParameter(SoundHandle handle, int32_t parameter, int32_t value) = 0;
    // Runs the command; -1 through result when not initialised.
    virtual int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) = 0;
    virtual void UpdateRoomAmbience(int32_t /*width*/, int32_t /*height*/, const uint16_t* /*grid*/) {}
    virtual void SetPlayer(CWorld* world) = 0;
    virtual void ClearPlayer() = 0;
    virtual void SetListenerDirection(const int16_t* angle) = 0;
    virtual void RaiseMusicLevel(int32_t level) { (void)level; }
    virtual void SetMusicLevel(int32_t level) { (void)level; }
    virtual int32_t ApplySetting(int32_t setting, int32_t value)
    {
        (void)setting;
        (void)value;
        return 0;
    }
    virtual SoundBankHandle GetHandBank() = 0;
    virtual void SetView(SoundBankHandle bank) { (void)bank; }
    virtual void FlushBanks() = 0;
    virtual void StopAll() = 0;
    virtual SoundHandle GetMusicHandle() = 0;
    virtual SoundHandle GetAmbienceHandle() = 0;
    virtual void SetMusicSwitch(int32_t on) = 0;
    virtual int32_t IsSFXEnabled() = 0;
    virtual void EnableSFX(int32_t on) = 0;
    virtual void SetListenerPosition(const int32_t position[3]) = 0;
};

class CSoundSystem : public CSoundSystemInterface {
public:
    CSoundSystem();
    ~CSoundSystem() override;
    CSoundSystem(const CSoundSystem&) = delete;
    CSoundSystem& operator=(const CSoundSystem&) = delete;

    int32_t IsInitialised() override;
    int32_t Init(int32_t channelCount) override;
    int32_t ResetDriver() override;
    void Shutdown() override;
    void ReleaseDriver() override;
    void Update() override;
    SoundBankHandle LoadSoundBank(const char* directory, const char* bankName) override;
    SoundHandle PlaySoundAt(SoundHandle handle, SoundBankHandle bank, int32_t sample,
                            const int32_t position[3]) override;
    SoundHandle PlaySound(SoundHandle handle, SoundBankHandle bank, int32_t sample) override;
    SoundHandle PlaySoundData(SoundHandle handle, const void* data) override;
    SoundHandle CentreSound(SoundHandle handle) override;
    SoundHandle MoveSound(SoundHandle handle, const int32_t position[3]) override;
    SoundHandle SetSoundParameter(SoundHandle handle, int32_t parameter, int32_t value) override;
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override;
    void UpdateRoomAmbience(int32_t width, int32_t height, const uint16_t* grid) override;
    void SetPlayer(CWorld* world) override;
    void ClearPlayer() override;
    void SetListenerDirection(const int16_t* angle) override;
    void RaiseMusicLevel(int32_t level) override;
    void SetMusicLevel(int32_t level) override;
    int32_t ApplySetting(int32_t setting, int32_t value) override;
    SoundBankHandle GetHandBank() override;
    void SetView(SoundBankHandle bank) override;
    void FlushBanks() override;
    void StopAll() override;
    SoundHandle GetMusicHandle() override;
    SoundHandle GetAmbienceHandle() override;
    SoundHandle GetAtmosphereHandle() const { return m_atmosphereHandle; }
    void SetMusicSwitch(int32_t on) override;
    int32_t IsSFXEnabled() override;
    void EnableSFX(int32_t on) override;
    void SetListenerPosition(const int32_t position[3]) override;

    int32_t GetMusicLevel() const { return m_musicLevel; }
    CWorld* GetPlayer() const { return m_player; }
    int32_t GetMusicSwitch() const { return m_musicSwitch; }
    SoundBankHandle GetMusicBank() const { return m_musicBank; }
    SoundBankHandle GetAmbienceBank() const { return m_ambienceBank; }
    SoundBankHandle GetAtmosphereBank() const { return m_atmosphereBank; }
    const int32_t* GetListenerPosition() const { return m_listener; }
    // The engine (for tests and the benchmark; its output and voices are
    // null until Init).
    QvAudioSystem& Audio() { return *m_audio; }

    // The music sample of a track number: 0 counts as 1, above 3 as 3.
    static int32_t MusicSampleForTrack(int32_t track);
    // The loudness of the music loop for a music level: 255 gives 0, 256 to
    // 259 give 20 to 80, anything else 0.
    static int32_t MusicVolumeForLevel(int32_t level);

private:
    void PlayLoop(SoundHandle* handle, SoundBankHandle bank, int32_t sample);
    int32_t RunCommand(const QvSysCommand& command);

    int32_t m_initialised = 0;
    CWorld* m_player = nullptr;
    std::unique_ptr<QvAudioSystem> m_audio;
    int32_t m_musicLevel = 255;
    SoundHandle m_musicHandle = 0;
    SoundHandle m_ambienceHandle = 0;
    SoundHandle m_atmosphereHandle = 0;
    SoundBankHandle m_musicBank = 0;
    SoundBankHandle m_ambienceBank = 0;
    SoundBankHandle m_atmosphereBank = 0;
    SoundBankHandle m_handBank = 0;
    int32_t m_listener[3] = {};     // world units, 4096 a tile
    int32_t m_musicSwitch = 0;
    int32_t m_sfxEnabled = 1;
    uint32_t m_channelCount = 12;   // as given to Init, for ResetDriver
};

// The local player's music track byte (1 to 3, 0 counting as 1) of the
// world the sound system was given by SetPlayer; a negative answer means
// the world has no local player. The game registers it: the sound system
// does not read game records itself. Without a query the track is 1.
using MusicTrackQuery = int32_t (*)(CWorld* world);
void SetMusicTrackQuery(MusicTrackQuery query);

// The repeat limiter: when game turns arrive late, the 29 samples that are
// played most often (footsteps, blows, digging) may not restart at once.
// Sample ids outside 0 to 1023 are never limited.
namespace RepeatLimiter {
inline constexpr int32_t kCounterCount = 1024;
inline constexpr int32_t kLimitedCount = 29;
inline constexpr int32_t kRingLength = 17;
extern const int32_t kLimitedIds[kLimitedCount];
extern const uint8_t kDelayRing[kRingLength];
// Once a game turn: the interval class of the time since the last tick
// (0 up to 300 ms, 1 below 500 ms, 2 from 500 ms) and the counters counted
// down; a new mode clears and re-arms the counters.
void Tick(int32_t mode);
// True when the sample may start now.
bool Check(int32_t sample);
int32_t Mode();
int32_t IntervalClass();
uint8_t Counter(int32_t sample); // 0 outside 0 to 1023
} // namespace RepeatLimiter
// Counters armed, mode and saved mode 1, class 0, time now (also done at
// program start).
void ResetRepeatLimiter();
// The speech system plays with the limiter off: push 0, play, pop.
void PushRepeatLimiterMode(int32_t mode);
void PopRepeatLimiterMode();

// The one global sound system. Tests may point it at a double of their own
// (SetSoundSystem) and restore it (null restores the global object).
CSoundSystemInterface* GetSoundSystem();
void SetSoundSystem(CSoundSystemInterface* system);
