#pragma once
// CSoundSettings: the sound options, in the registry key "Sound". Every
// setter stores its value, hands it on to the sound or speech system and
// writes it to the registry; loading the group goes through the same setters.
#include <cstdint>

class QvRegistryKey;

inline constexpr const char* kSoundGroupKeyName = "Sound";

// Where the sound settings hand their values on. The sound system installs
// the one implementation at program start; it passes each value to the
// sound or speech system. Without a listener the values are only stored and
// written.
class CSoundSettingsListener {
public:
    virtual ~CSoundSettingsListener() = default;
    // A numbered sound-system setting: 1 music volume, 2 effects volume,
    // 3 speech volume, 4 master volume, 12 quality, 14 headphones,
    // 15 environmental effects, 19 flip speakers, 20 the 3-D mixer.
    virtual void ApplySetting(int32_t setting, int32_t value) = 0;
    virtual void SetMusicSwitch(int32_t on) = 0;
    virtual void EnableSFX(int32_t on) = 0;
    // The speech system's on/off flag.
    virtual void SetSpeechSwitch(int32_t on) = 0;
};

// Installs the listener (not owned); null removes it.
void SetSoundSettingsListener(CSoundSettingsListener* listener);

// Sound-system setting numbers.
inline constexpr int32_t kSoundSettingMusicVolume = 1;
inline constexpr int32_t kSoundSettingEffectsVolume = 2;
inline constexpr int32_t kSoundSettingSpeechVolume = 3;
inline constexpr int32_t kSoundSettingMasterVolume = 4;
inline constexpr int32_t kSoundSettingQuality = 12;
inline constexpr int32_t kSoundSettingHeadphones = 14;
inline constexpr int32_t kSoundSettingEnvironmentalEffects = 15;
inline constexpr int32_t kSoundSettingFlipSpeakers = 19;
inline constexpr int32_t kSoundSettingQSound = 20;

class CSoundSettings {
public:
    CSoundSettings() = default;
    ~CSoundSettings();
    CSoundSettings(const CSoundSettings&) = delete;
    CSoundSettings& operator=(const CSoundSettings&) = delete;

    int32_t OpenKey(QvRegistryKey& key);
    void Load();
    void ReadValues(QvRegistryKey& key);
    void SetDefaults();
    void WriteVersion(int32_t version);

    void SetSpeechVolume(int32_t value);
    void SetSoundEffectVolume(int32_t value);
    void SetMusicVolume(int32_t value);
    void SetMasterVolume(int32_t value);
    void SetMasterBalance(int32_t value);
    void SetEnvironmentalEffects(int32_t value);
    void SetSoundQuality(int32_t value);
    void SetHeadphones(int32_t value);
    void SetFlipSpeakers(int32_t value);
    void SetQSound(int32_t value);
    void SetMusicSwitch(int32_t value);
    void SetSpeechSwitch(int32_t value);
    void SetSfxSwitch(int32_t value);
    void SetNumberOfVoices(int32_t value);

    int32_t Version = 0;
    int32_t SpeechVolume = 100;
    int32_t SoundEffectVolume = 50;
    int32_t MusicVolume = 50;
    int32_t MasterVolume = 100;
    int32_t MasterBalance = 0;
    int32_t EnvironmentalEffects = 0;
    int32_t SoundQuality = 2;
    int32_t Headphones = 0;
    int32_t FlipSpeakers = 0;
    int32_t QSound = 1;
    int32_t MusicSwitch = 1;
    int32_t SpeechSwitch = 1;
    int32_t SfxSwitch = 1;
    int32_t NumberOfVoices = 10;
};

// The defaults that depend on the processor speed (MHz).
struct SoundSpeedDefaults {
    int32_t SoundQuality;
    int32_t QSound;
    int32_t NumberOfVoices;
    int32_t EnvironmentalEffects;
};
SoundSpeedDefaults SoundDefaultsForSpeed(float megahertz);
