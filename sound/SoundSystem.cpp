#include "sound/SoundSystem.h"

#include "sound/SysCommand.h"

namespace {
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

// The audio engine does not exist yet: Init cannot start it, so the system
// stays uninitialised and refuses every request that would reach it.
int32_t CSoundSystem::IsInitialised() { return m_initialised; }
int32_t CSoundSystem::Init(int32_t) { return 0; }
int32_t CSoundSystem::ResetDriver() { return m_initialised ? 1 : 0; }
void CSoundSystem::Shutdown()
{
    FlushBanks();
    m_initialised = 0;
}
void CSoundSystem::ReleaseDriver() {}
void CSoundSystem::Update() {}

SoundBankHandle CSoundSystem::LoadSoundBank(const char*, const char* bankName)
{
    if (!m_initialised || !bankName || !bankName[0])
        return 0;
    return 0;
}

SoundHandle CSoundSystem::PlaySoundAt(SoundHandle, SoundBankHandle, int32_t, const int32_t*) { return 0; }
SoundHandle CSoundSystem::PlaySound(SoundHandle, SoundBankHandle, int32_t) { return 0; }
SoundHandle CSoundSystem::PlaySoundData(SoundHandle, const void*) { return 0; }
SoundHandle CSoundSystem::CentreSound(SoundHandle) { return 0; }
SoundHandle CSoundSystem::MoveSound(SoundHandle, const int32_t*) { return 0; }
SoundHandle CSoundSystem::SetSoundParameter(SoundHandle, int32_t, int32_t) { return 0; }

int32_t* CSoundSystem::ExecuteCommand(int32_t* result, const QvSysCommand&)
{
    if (result)
        *result = -1;
    return result;
}

void CSoundSystem::UpdateRoomAmbience(int32_t, int32_t, const uint16_t*) {}
void CSoundSystem::SetPlayer(CWorld* world) { m_player = world; }
void CSoundSystem::ClearPlayer() { m_player = nullptr; }
void CSoundSystem::SetListenerDirection(const int16_t*) {}

void CSoundSystem::RaiseMusicLevel(int32_t level)
{
    if (level > m_musicLevel)
        m_musicLevel = level;
}

void CSoundSystem::SetMusicLevel(int32_t level) { m_musicLevel = level; }
int32_t CSoundSystem::ApplySetting(int32_t, int32_t) { return 0; }
SoundBankHandle CSoundSystem::GetHandBank() { return m_handBank; }
void CSoundSystem::SetView(SoundBankHandle) {}
void CSoundSystem::FlushBanks() {}
void CSoundSystem::StopAll() {}
SoundHandle CSoundSystem::GetMusicHandle() { return m_musicHandle; }
SoundHandle CSoundSystem::GetAmbienceHandle() { return m_ambienceHandle; }
void CSoundSystem::SetMusicSwitch(int32_t on) { m_musicSwitch = on; }
int32_t CSoundSystem::IsSFXEnabled() { return m_sfxEnabled; }
void CSoundSystem::EnableSFX(int32_t on) { m_sfxEnabled = on; }

void CSoundSystem::SetListenerPosition(const int32_t position[3])
{
    if (!position)
        return;
    for (int i = 0; i < 3; ++i)
        m_listener[i] = position[i];
}
