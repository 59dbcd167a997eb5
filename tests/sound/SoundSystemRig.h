/*
 * Gives a test a complete sound engine that runs on files it writes itself. The constructor writes
 * one small data file and the banks that refer to it, points the global settings at the temporary
 * folder, installs its two systems, then initialises the engine and loads the effects and room
 * banks. After that the test drives everything through Frame, since neither time nor voices move
 * without it. The destructor shuts the systems down before it clears the global pointers and
 * restores the settings. Those globals are shared, so only one rig may exist at a time.
 */
#pragma once
// A started sound system over fixture banks: the four global banks, the
// mentor's speech bank, an effects bank and four room banks under a
// temporary sound root, the clock in the test's hand and the output in a
// WAV file. The sound and speech systems under test are installed as the
// global ones for the test's lifetime; the sound settings it touches are
// put back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/SampleDataWriter.h"
#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"
#include "library/Settings.h"
#include "platform/Clock.h"
#include "sound/AudioSystem.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"
#include "sound/Voice.h"
#include "sound/VoiceManager.h"

namespace soundsystemrig {

// Effects samples of the "FX" bank.
constexpr int32_t kShortEffect = 5;     // 100 ms
constexpr int32_t kLongEffect = 6;      // 5 s
constexpr int32_t kLimitedEffect = 229; // a repeat-limited id
constexpr int32_t kHighEffect = 1030;   // beyond the limiter's table
// The length declared for all 24 mentor samples.
constexpr uint32_t kSpeechLengthMs = 500;

// A 16-bit mono entry at the mixing rate holding one level throughout.
inline fixtures::SampleDataEntry LevelEntry(int16_t level, uint32_t frames)
{
    fixtures::SampleDataEntry e;
    e.sampleRate = 44100;
    e.bitsPerSample = 16;
    for (uint32_t i = 0; i < frames; ++i) {
        // Low byte first. The cast to unsigned makes negative levels split cleanly: 1000 is 0x03E8
        // and gives E8 03, -2 is 0xFFFE and gives FE FF.
        e.data.push_back(uint8_t(uint16_t(level)));
        e.data.push_back(uint8_t(uint16_t(level) >> 8));
    }
    // Counted in bytes, two per frame: 4,410 frames make 8,820.
    e.dataLength = uint32_t(e.data.size());
    return e;
}

// One variation, one entry of the shared data file. A loudness sample has
// its volume on parameter slot 2 (0 to 100).
inline fixtures::SfxMapSample RigSample(uint32_t id, uint32_t lengthMs, uint16_t flags = 0, bool loudness = false)
{
    fixtures::SfxMapSample s;
    s.id = id;
    s.priority = 100;
    s.flags = flags;
    fixtures::SfxMapVariation v;
    if (loudness) {
        v.volumeMin = 0;
        v.volumeMax = 100;
        v.slot1Id = 2;
        v.slot1Flags = 1;
    }
    // The length is only declared here. The shared data holds 100 ms whatever this says, so a
    // 5-second effect needs no 5 seconds of data.
    v.entries.push_back({1, 0xFFFF, lengthMs, 1});
    s.variations.push_back(v);
    return s;
}

inline void WriteRigBank(const std::string& folder, const std::string& name, uint16_t mask,
                         const std::vector<fixtures::SfxMapSample>& samples)
{
    // Does nothing if the folder exists, which matters because several banks go into the same one.
    std::filesystem::create_directories(folder);
    fixtures::BankMap map;
    map.files.push_back({"snd/F0", 0x1});
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].categoryMask = mask;
    sfx.banks[0].samples = samples;
    fixtures::WriteSoundBank(folder, name, fixtures::WriteBankMap(map), fixtures::WriteSfxMap(sfx));
}

// The global sound and speech pointers refer to members of this object, so it must not be copied
// or moved while in use.
struct SoundSystemRig {
    fixtures::TempDir dir;
    std::string wav;
    // Declared before the sound systems, so it is destroyed after them.
    platform::ManualClock clock{5000000};
    CSoundSystem sound;
    CSpeechSystem speech;
    SoundBankHandle fx = 0;
    SoundBankHandle rooms[4] = {};
    // Must not be larger than the settings' path, since sizeof this array is what gets copied in
    // both directions.
    char savedPath[260] = {};
    int32_t saved[5] = {};

    explicit SoundSystemRig(bool start = true, int32_t quality = 2)
    {
        std::filesystem::create_directories(dir.File("snd"));
        const std::vector<uint8_t> data = fixtures::WriteSampleData({LevelEntry(1000, 4410)});
        // The same bytes go under all three names, so the sound does not depend on which of them
        // is opened.
        for (const char* name : {"snd/F0MW.sdt", "snd/F0LW.sdt", "snd/F0HW.sdt"})
            fixtures::WriteFileBytes(dir.File(name), data.data(), data.size());
        const uint16_t loop = 0x8; // looped
        WriteRigBank(dir.File("GLOBAL/"), "MUSIC", 0x3,
                     {RigSample(341, 100, loop, true), RigSample(343, 100, loop, true),
                      RigSample(344, 100, loop, true), RigSample(345, 100, loop, true)});
        // Reuses id 341 from the music bank. Ids need to be unique only within a bank.
        WriteRigBank(dir.File("GLOBAL/"), "AMBIENCE", 0x9, {RigSample(341, 100, loop, true)});
        WriteRigBank(dir.File("GLOBAL/"), "ONE_SHOT_ATMOS", 0x9, {RigSample(746, 100, loop)});
        WriteRigBank(dir.File("GLOBAL/"), "HAND", 0x9, {RigSample(1, 100)});
        std::vector<fixtures::SfxMapSample> spoken;
        for (uint32_t id = 1; id <= 24; ++id)
            spoken.push_back(RigSample(id, kSpeechLengthMs));
        WriteRigBank(dir.File("SPEECH_MENTOR/"), "SPEECH_MENTOR", 0x5, spoken);
        WriteRigBank(dir.File("FX/"), "FX", 0x9,
                     {RigSample(kShortEffect, 100), RigSample(kLongEffect, 5000), RigSample(kLimitedEffect, 5000),
                      RigSample(214, 5000), RigSample(kHighEffect, 5000)});
        for (int i = 0; i < 4; ++i)
            WriteRigBank(dir.File("ROOMS/"), "R" + std::to_string(i), 0x9,
                         {RigSample(746, 100, loop), RigSample(747, 100, loop)});
        // Written but not loaded here. A test that wants a room bank without samples 746 and 747
        // loads it itself.
        WriteRigBank(dir.File("ROOMS/"), "QUIET", 0x9, {RigSample(7, 100, loop)});

        CSettings& settings = GetSettings();
        std::memcpy(savedPath, settings.Paths.SoundEffectsPath, sizeof savedPath);
        std::snprintf(settings.Paths.SoundEffectsPath, sizeof settings.Paths.SoundEffectsPath, "%s",
                      dir.Path().c_str());
        saved[0] = settings.Sound.MusicSwitch;
        saved[1] = settings.Sound.SoundQuality;
        saved[2] = settings.Sound.MusicVolume;
        saved[3] = settings.Sound.SoundEffectVolume;
        // Saved although the rig does not change it, so a test may switch speech freely.
        saved[4] = settings.Sound.SpeechSwitch;
        settings.Sound.MusicSwitch = 1;
        settings.Sound.SoundQuality = quality;
        settings.Sound.MusicVolume = 50;
        settings.Sound.SoundEffectVolume = 50;
        SetSoundSystem(&sound);
        SetSpeechSystem(&speech);
        // The limiter's state is global, so plays from an earlier test could otherwise block a
        // repeat in this one.
        ResetRepeatLimiter();
        // Without a start the settings and globals are in place, but the bank handles stay 0 and
        // Voices() and Output() must not be called, as they dereference null.
        if (!start)
            return;
        wav = dir.File("out.wav");
        // Set only around Init, so that an engine started later in the process does not write to
        // this file.
        setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(sound.Init(12), 1);
        unsetenv("DEEPS_AUDIO_WAV");
        int32_t r = -1;
        sound.ExecuteCommand(&r, QvSysCommand::SetQuality(uint32_t(quality)));
        fx = sound.LoadSoundBank("FX\\", "FX");
        for (int i = 0; i < 4; ++i)
            rooms[i] = sound.LoadSoundBank("ROOMS\\", ("R" + std::to_string(i)).c_str());
    }
    ~SoundSystemRig()
    {
        // Both systems stop while the global pointers are still valid, and the pointers are
        // cleared before the members are destroyed.
        speech.Shutdown();
        // Skipped when the rig was not started or the test has already shut the engine down.
        if (sound.IsInitialised())
            sound.Shutdown();
        SetSpeechSystem(nullptr);
        SetSoundSystem(nullptr);
        SetMusicTrackQuery(nullptr);
        CSettings& settings = GetSettings();
        std::memcpy(settings.Paths.SoundEffectsPath, savedPath, sizeof savedPath);
        settings.Sound.MusicSwitch = saved[0];
        settings.Sound.SoundQuality = saved[1];
        settings.Sound.MusicVolume = saved[2];
        settings.Sound.SoundEffectVolume = saved[3];
        settings.Sound.SpeechSwitch = saved[4];
        ResetRepeatLimiter();
    }

    QvAudioSystem& Audio() { return sound.Audio(); }
    VoiceManager& Voices() { return *sound.Audio().Voices(); }
    SoundOutput& Output() { return *sound.Audio().Output(); }
    // A frame: the clock moves, then the engine's per-frame service.
    void Frame(uint32_t ms)
    {
        clock.AdvanceMilliseconds(ms);
        int32_t r = -1;
        sound.ExecuteCommand(&r, QvSysCommand::Process());
    }
    // Handle 0 is what a refused play returns, so it counts as not playing without a lookup.
    bool Playing(SoundHandle handle) { return handle != 0 && Voices().Find(handle) != nullptr; }
    int32_t VolumeOf(SoundHandle handle)
    {
        Voice* voice = Voices().Find(handle);
        // -1 tells a voice that is gone from one playing at volume 0.
        return voice ? voice->Volume() : -1;
    }
};

} // namespace soundsystemrig
