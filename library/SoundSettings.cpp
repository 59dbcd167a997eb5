/*
 * Keeps the sound options in step between the members, a process-wide listener and the registry.
 * Load either replays the stored values through the setters or, when the key cannot be opened or
 * its version differs, has SetDefaults write a fresh set through the same setters. A setter
 * changes the member first, then tells the listener, then writes the registry. Values set while no
 * listener is installed are not sent again later, so the listener has to be in place before Load.
 */
#include "library/SoundSettings.h"

#include <atomic>

#include "library/RegistryKey.h"
#include "library/SettingsKeys.h"

namespace {

// Shared by all settings objects and not owned: the listener must outlive its installation here.
std::atomic<CSoundSettingsListener*> g_listener {nullptr};

// The cast keeps the bit pattern: -1 is written as 0xFFFFFFFF, and the cast back in ReadValues
// restores -1.
void Write(const char* valueName, int32_t value)
{
    WriteGroupDword(kSoundGroupKeyName, valueName, static_cast<uint32_t>(value));
}

void Apply(int32_t setting, int32_t value)
{
    // The pointer is loaded once, so the test and the call use the same listener even if another
    // thread replaces it in between.
    if (CSoundSettingsListener* listener = g_listener.load())
        listener->ApplySetting(setting, value);
}

} // namespace

void SetSoundSettingsListener(CSoundSettingsListener* listener)
{
    g_listener.store(listener);
}

// Each limit belongs to the band above it: exactly 210 MHz already gets 12 voices instead of 7. At
// 300 MHz the result is quality 2, QSound on, 12 voices and environmental effects on.
SoundSpeedDefaults SoundDefaultsForSpeed(float megahertz)
{
    if (megahertz < 210.0f)
        return {1, 0, 7, 0};
    if (megahertz < 240.0f)
        return {1, 0, 12, 0};
    if (megahertz < 340.0f)
        return {2, 1, 12, 1};
    return {3, 1, 12, 1};
}

CSoundSettings::~CSoundSettings()
{
    WriteVersion(kSoundGroupVersion);
}

int32_t CSoundSettings::OpenKey(QvRegistryKey& key)
{
    return OpenGroupKey(kSoundGroupKeyName, key);
}

void CSoundSettings::Load()
{
    QvRegistryKey key;
    // Nonzero from OpenKey means the key is open, the reverse of ReadDword below, where 0 is
    // success.
    if (OpenKey(key))
        ReadValues(key);
    else
        SetDefaults();
}

void CSoundSettings::ReadValues(QvRegistryKey& key)
{
    uint32_t version = 0;
    if (key.ReadDword(kVersionValueName, &version) != 0 ||
        version != static_cast<uint32_t>(kSoundGroupVersion)) {
        // The key is closed first because SetDefaults writes to the same group by name.
        key.Close();
        SetDefaults();
        return;
    }
    Version = kSoundGroupVersion;
    struct Entry {
        const char* name;
        void (CSoundSettings::*setter)(int32_t);
    };
    // Names must match the strings the setters write, letter for letter ("SFXSwtich" included), or
    // a saved value would not be found again.
    static const Entry kEntries[] = {
        {"SpeechVolume", &CSoundSettings::SetSpeechVolume},
        {"SoundEffectVolume", &CSoundSettings::SetSoundEffectVolume},
        {"MusicVolume", &CSoundSettings::SetMusicVolume},
        {"MasterVolume", &CSoundSettings::SetMasterVolume},
        {"MasterBalance", &CSoundSettings::SetMasterBalance},
        {"EnvironmentalEffects", &CSoundSettings::SetEnvironmentalEffects},
        {"SoundQuality", &CSoundSettings::SetSoundQuality},
        {"Headphones", &CSoundSettings::SetHeadphones},
        {"FlipSpeakers", &CSoundSettings::SetFlipSpeakers},
        {"QSound", &CSoundSettings::SetQSound},
        {"MusicSwitch", &CSoundSettings::SetMusicSwitch},
        {"SpeechSwitch", &CSoundSettings::SetSpeechSwitch},
        {"SFXSwtich", &CSoundSettings::SetSfxSwitch},
        {"NumberOfVoices", &CSoundSettings::SetNumberOfVoices},
    };
    for (const Entry& entry : kEntries) {
        uint32_t value = 0;
        // A missing value is skipped: the member keeps what it had, on a fresh object its
        // initialiser (10 voices, say), and the listener hears nothing.
        if (key.ReadDword(entry.name, &value) == 0)
            (this->*entry.setter)(static_cast<int32_t>(value));
    }
}

void CSoundSettings::SetDefaults()
{
    BeginGroupDefaults(kSoundGroupKeyName, kSoundGroupVersion, Version);
    SetSpeechVolume(100);
    SetSoundEffectVolume(50);
    SetMusicVolume(50);
    SetMasterVolume(100);
    SetMasterBalance(0);
    SetHeadphones(0);
    SetFlipSpeakers(0);
    SetMusicSwitch(1);
    SetSpeechSwitch(1);
    SetSfxSwitch(1);
    // These four replace fixed defaults with ones chosen by speed; the values above equal the
    // member initialisers.
    const SoundSpeedDefaults bySpeed = SoundDefaultsForSpeed(GetSettingsProcessorSpeed());
    SetSoundQuality(bySpeed.SoundQuality);
    SetQSound(bySpeed.QSound);
    SetNumberOfVoices(bySpeed.NumberOfVoices);
    SetEnvironmentalEffects(bySpeed.EnvironmentalEffects);
}

void CSoundSettings::WriteVersion(int32_t version)
{
    WriteGroupVersion(kSoundGroupKeyName, version, Version);
}

void CSoundSettings::SetSpeechVolume(int32_t value)
{
    SpeechVolume = value;
    Apply(kSoundSettingSpeechVolume, value);
    Write("SpeechVolume", value);
}

void CSoundSettings::SetSoundEffectVolume(int32_t value)
{
    SoundEffectVolume = value;
    Apply(kSoundSettingEffectsVolume, value);
    Write("SoundEffectVolume", value);
}

void CSoundSettings::SetMusicVolume(int32_t value)
{
    MusicVolume = value;
    Apply(kSoundSettingMusicVolume, value);
    Write("MusicVolume", value);
}

void CSoundSettings::SetMasterVolume(int32_t value)
{
    MasterVolume = value;
    Apply(kSoundSettingMasterVolume, value);
    Write("MasterVolume", value);
}

void CSoundSettings::SetMasterBalance(int32_t value)
{
    // No listener call here: the balance is stored and written only.
    MasterBalance = value;
    Write("MasterBalance", value);
}

void CSoundSettings::SetEnvironmentalEffects(int32_t value)
{
    EnvironmentalEffects = value;
    Apply(kSoundSettingEnvironmentalEffects, value);
    Write("EnvironmentalEffects", value);
}

void CSoundSettings::SetSoundQuality(int32_t value)
{
    SoundQuality = value;
    Apply(kSoundSettingQuality, value);
    Write("SoundQuality", value);
}

void CSoundSettings::SetHeadphones(int32_t value)
{
    Headphones = value;
    Apply(kSoundSettingHeadphones, value);
    Write("Headphones", value);
}

void CSoundSettings::SetFlipSpeakers(int32_t value)
{
    FlipSpeakers = value;
    Apply(kSoundSettingFlipSpeakers, value);
    Write("FlipSpeakers", value);
}

void CSoundSettings::SetQSound(int32_t value)
{
    QSound = value;
    Apply(kSoundSettingQSound, value);
    Write("QSound", value);
}

void CSoundSettings::SetMusicSwitch(int32_t value)
{
    MusicSwitch = value;
    // The switches have listener methods of their own instead of setting numbers, so they bypass
    // Apply.
    if (CSoundSettingsListener* listener = g_listener.load())
        listener->SetMusicSwitch(value);
    Write("MusicSwitch", value);
}

void CSoundSettings::SetSpeechSwitch(int32_t value)
{
    SpeechSwitch = value;
    if (CSoundSettingsListener* listener = g_listener.load())
        listener->SetSpeechSwitch(value);
    Write("SpeechSwitch", value);
}

void CSoundSettings::SetSfxSwitch(int32_t value)
{
    SfxSwitch = value;
    if (CSoundSettingsListener* listener = g_listener.load())
        listener->EnableSFX(value);
    Write("SFXSwtich", value);
}

void CSoundSettings::SetNumberOfVoices(int32_t value)
{
    // Like the balance, this value does not reach the listener.
    NumberOfVoices = value;
    Write("NumberOfVoices", value);
}
