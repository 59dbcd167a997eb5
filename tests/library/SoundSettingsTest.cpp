/*
 * Checks CSoundSettings against a registry and a listener: which defaults a processor speed gives,
 * what Load reads or fills in, and what a setter stores and hands on. The fixture registers a
 * Recorder in SetUp, so calls made by Load or a setter land in its list, where the tests look for
 * them. Several tests load and drop one CSoundSettings to fill the registry, change a stored value
 * behind its back, and then load a second object.
 */
#include "library/SoundSettings.h"

#include <gtest/gtest.h>

#include <vector>

#include "SettingsTestSupport.h"

namespace {

const char kSound[] = "Configuration\\Sound";

// Flattens the four callbacks into one list, with a letter for the callback that was called. The
// switch callbacks carry no setting number, so 0 stands in its place and whole records can be
// compared.
class Recorder : public CSoundSettingsListener {
public:
    void ApplySetting(int32_t setting, int32_t value) override { calls.push_back({'A', setting, value}); }
    void SetMusicSwitch(int32_t on) override { calls.push_back({'M', 0, on}); }
    void EnableSFX(int32_t on) override { calls.push_back({'X', 0, on}); }
    void SetSpeechSwitch(int32_t on) override { calls.push_back({'S', 0, on}); }
    bool Saw(RecordedSoundCall call) const
    {
        for (const auto& c : calls)
            if (c == call)
                return true;
        return false;
    }
    std::vector<RecordedSoundCall> calls;
};

class SoundSettingsTest : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        SetSoundSettingsListener(&m_listener);
    }
    void TearDown() override
    {
        // The settings code was given a plain pointer to a member of this fixture, so it must be
        // cleared before the fixture is destroyed.
        SetSoundSettingsListener(nullptr);
        SettingsTestBase::TearDown();
    }
    Recorder m_listener;
};

TEST_F(SoundSettingsTest, DefaultsByProcessorSpeed)
{
    // Each limit is tested just below and exactly on it: the lower bounds are inclusive. At 210
    // only the voices rise, from 7 to 12; at 240 quality becomes 2 and QSound and the
    // environmental effects turn on; at 340 only quality changes, to 3.
    struct Case {
        float mhz;
        SoundSpeedDefaults expected;
    } cases[] = {
        {0.0f, {1, 0, 7, 0}}, {209.9f, {1, 0, 7, 0}}, {210.0f, {1, 0, 12, 0}}, {239.9f, {1, 0, 12, 0}},
        {240.0f, {2, 1, 12, 1}}, {339.9f, {2, 1, 12, 1}}, {340.0f, {3, 1, 12, 1}}, {3000.0f, {3, 1, 12, 1}},
    };
    for (const Case& c : cases) {
        SoundSpeedDefaults got = SoundDefaultsForSpeed(c.mhz);
        EXPECT_EQ(got.SoundQuality, c.expected.SoundQuality) << c.mhz;
        EXPECT_EQ(got.QSound, c.expected.QSound) << c.mhz;
        EXPECT_EQ(got.NumberOfVoices, c.expected.NumberOfVoices) << c.mhz;
        EXPECT_EQ(got.EnvironmentalEffects, c.expected.EnvironmentalEffects) << c.mhz;
    }
}

TEST_F(SoundSettingsTest, EmptyRegistryOnA300MHzMachine)
{
    // 300 lies between 240 and 340, which gives the 2, 1, 12, 1 expected below. It has to be set
    // before Load, which picks the defaults.
    m_speed = 300.0f;
    CSoundSettings sound;
    sound.Load();
    EXPECT_EQ(sound.SoundQuality, 2);
    EXPECT_EQ(sound.QSound, 1);
    EXPECT_EQ(sound.NumberOfVoices, 12);
    EXPECT_EQ(sound.EnvironmentalEffects, 1);
    EXPECT_EQ(StoredDword(kSound, "SoundQuality"), 2);
    EXPECT_EQ(StoredDword(kSound, "QSound"), 1);
    EXPECT_EQ(StoredDword(kSound, "NumberOfVoices"), 12);
    EXPECT_EQ(StoredDword(kSound, "EnvironmentalEffects"), 1);
    EXPECT_EQ(StoredDword(kSound, "SpeechVolume"), 100);
    // The stored name is spelled differently from the field SfxSwitch, and look-ups must use this
    // spelling.
    EXPECT_EQ(StoredDword(kSound, "SFXSwtich"), 1);
    EXPECT_TRUE(m_listener.Saw({'A', 12, 2}));
    EXPECT_TRUE(m_listener.Saw({'A', 20, 1}));
    EXPECT_TRUE(m_listener.Saw({'X', 0, 1}));
}

// Each setter stores, hands on as its table says, and is on disc when it returns.
TEST_F(SoundSettingsTest, SettersHandOnAndWriteThrough)
{
    CSoundSettings sound;
    sound.SetDefaults();
    struct Case {
        void (CSoundSettings::*setter)(int32_t);
        int32_t CSoundSettings::*field;
        const char* value;
        RecordedSoundCall handedOn; // kind 0: nothing
    } cases[] = {
        {&CSoundSettings::SetSpeechVolume, &CSoundSettings::SpeechVolume, "SpeechVolume", {'A', 3, 61}},
        {&CSoundSettings::SetSoundEffectVolume, &CSoundSettings::SoundEffectVolume, "SoundEffectVolume", {'A', 2, 61}},
        {&CSoundSettings::SetMusicVolume, &CSoundSettings::MusicVolume, "MusicVolume", {'A', 1, 61}},
        {&CSoundSettings::SetMasterVolume, &CSoundSettings::MasterVolume, "MasterVolume", {'A', 4, 61}},
        {&CSoundSettings::SetMasterBalance, &CSoundSettings::MasterBalance, "MasterBalance", {0, 0, 0}},
        {&CSoundSettings::SetEnvironmentalEffects, &CSoundSettings::EnvironmentalEffects, "EnvironmentalEffects", {'A', 15, 61}},
        {&CSoundSettings::SetSoundQuality, &CSoundSettings::SoundQuality, "SoundQuality", {'A', 12, 61}},
        {&CSoundSettings::SetHeadphones, &CSoundSettings::Headphones, "Headphones", {'A', 14, 61}},
        {&CSoundSettings::SetFlipSpeakers, &CSoundSettings::FlipSpeakers, "FlipSpeakers", {'A', 19, 61}},
        {&CSoundSettings::SetQSound, &CSoundSettings::QSound, "QSound", {'A', 20, 61}},
        {&CSoundSettings::SetMusicSwitch, &CSoundSettings::MusicSwitch, "MusicSwitch", {'M', 0, 61}},
        {&CSoundSettings::SetSpeechSwitch, &CSoundSettings::SpeechSwitch, "SpeechSwitch", {'S', 0, 61}},
        {&CSoundSettings::SetSfxSwitch, &CSoundSettings::SfxSwitch, "SFXSwtich", {'X', 0, 61}},
        {&CSoundSettings::SetNumberOfVoices, &CSoundSettings::NumberOfVoices, "NumberOfVoices", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        m_listener.calls.clear();
        (sound.*c.setter)(61);
        EXPECT_EQ(sound.*c.field, 61) << c.value;
        EXPECT_EQ(StoredDword(kSound, c.value), 61) << c.value;
        if (c.handedOn.kind) {
            ASSERT_EQ(m_listener.calls.size(), 1u) << c.value;
            EXPECT_EQ(m_listener.calls[0], c.handedOn) << c.value;
        } else {
            EXPECT_TRUE(m_listener.calls.empty()) << c.value;
        }
    }
}

TEST_F(SoundSettingsTest, StoredEffectsSwitchOffTurnsEffectsOffAtLoad)
{
    { CSoundSettings first; first.Load(); }
    // The first Load has filled the registry with defaults and a version number, so this is the
    // one value that differs.
    StoreDword(kSound, "SFXSwtich", 0);
    m_listener.calls.clear();
    CSoundSettings sound;
    sound.Load();
    EXPECT_EQ(sound.SfxSwitch, 0);
    EXPECT_TRUE(m_listener.Saw({'X', 0, 0}));
    // The default of 1 must not be handed on before the stored 0 replaces it.
    EXPECT_FALSE(m_listener.Saw({'X', 0, 1}));
}

TEST_F(SoundSettingsTest, MissingValueKeepsConstructorValueWithoutHandingOn)
{
    m_speed = 100.0f; // defaults would store QSound 0
    { CSoundSettings first; first.Load(); }
    // The version number stays, so Load reads value by value instead of storing the defaults
    // again.
    DeleteValue(kSound, "QSound");
    m_listener.calls.clear();
    CSoundSettings sound;
    sound.Load();
    EXPECT_EQ(sound.QSound, 1);
    for (const auto& c : m_listener.calls)
        EXPECT_FALSE(c.kind == 'A' && c.setting == 20);
    EXPECT_EQ(StoredDword(kSound, "QSound"), kMissing);
    EXPECT_EQ(sound.NumberOfVoices, 7); // the others load as stored
}

TEST_F(SoundSettingsTest, OtherVersionGetsDefaults)
{
    { CSoundSettings first; first.Load(); first.SetMusicVolume(5); }
    EXPECT_EQ(StoredDword(kSound, "Version Number"), 2);
    // A stored version of 1 instead of 2 makes Load discard the 5, go back to the default volume
    // of 50 and store version 2 again.
    StoreDword(kSound, "Version Number", 1);
    CSoundSettings sound;
    sound.Load();
    EXPECT_EQ(sound.MusicVolume, 50);
    EXPECT_EQ(StoredDword(kSound, "Version Number"), 2);
}

TEST_F(SoundSettingsTest, WithoutListenerValuesAreOnlyStored)
{
    SetSoundSettingsListener(nullptr);
    CSoundSettings sound;
    sound.SetDefaults();
    sound.SetMusicVolume(12);
    EXPECT_EQ(StoredDword(kSound, "MusicVolume"), 12);
    EXPECT_TRUE(m_listener.calls.empty());
}

} // namespace
