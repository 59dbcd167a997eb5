#pragma once
// The game's sound system as game code reaches it: the abstract base
// CSoundSystemInterface (its operations in slot order) and the one global
// CSoundSystem behind the global pointer.
//
// Declared here with every operation; until the audio engine exists the
// sound system never becomes initialised, so every operation that would
// reach the engine refuses (0, or -1 through ExecuteCommand's out result)
// and the ones that only keep a value (music level, switches, listener,
// player) keep it.
#include <cstdint>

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
    virtual void ReleaseDriver() = 0;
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

private:
    int32_t m_initialised = 0;
    CWorld* m_player = nullptr;
    int32_t m_musicLevel = 255;
    SoundHandle m_musicHandle = 0;
    SoundHandle m_ambienceHandle = 0;
    SoundHandle m_atmosphereHandle = 0;
    SoundBankHandle m_handBank = 0;
    int32_t m_listener[3] = {};
    int32_t m_musicSwitch = 0;
    int32_t m_sfxEnabled = 1;
};

// The one global sound system. Tests may point it at a double of their own
// (SetSoundSystem) and restore it (null restores the global object).
CSoundSystemInterface* GetSoundSystem();
void SetSoundSystem(CSoundSystemInterface* system);
