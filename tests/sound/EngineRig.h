/*
 * Builds a sound engine on temporary files and lets a test drive it step by step. Level and
 * OneShot make the samples and the map entries that describe them; EngineRig writes both to disk,
 * starts the engine and loads the bank. A test then calls Play, moves time with Frame and reads
 * the mix back with Samples. Plateaus reduces that mix to levels and lengths, which is why Level
 * holds one constant value: each sound can be recognised by its level.
 */
#pragma once
// An audio engine over a fixture bank: bank files "snd/F0", "snd/F1", ...
// written as medium-quality sample data under a temporary sound root, the
// bank "T" in "banks/", the mixer's output in a WAV file and the clock in
// the test's hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/SampleDataWriter.h"
#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"
#include "fixtures/WavReader.h"
#include "platform/Clock.h"
#include "sound/AudioSystem.h"
#include "sound/SoundOutput.h"
#include "sound/SysCommand.h"
#include "sound/VoiceManager.h"

namespace enginetest {

// A 16-bit mono entry at the mixing rate holding one level throughout.
inline fixtures::SampleDataEntry Level(int16_t level, uint32_t frames)
{
    fixtures::SampleDataEntry e;
    e.sampleRate = 44100;
    e.bitsPerSample = 16;
    for (uint32_t i = 0; i < frames; ++i) {
        // The cast to uint16_t keeps the shift well defined for negative levels. Bytes go low
        // first: 1000 is 0x03E8, stored as E8 03.
        e.data.push_back(uint8_t(uint16_t(level)));
        e.data.push_back(uint8_t(uint16_t(level) >> 8));
    }
    e.dataLength = uint32_t(e.data.size());
    return e;
}

// A sample of one variation with one entry.
inline fixtures::SfxMapSample OneShot(uint32_t id, uint32_t sampleNumber, uint32_t lengthMs, uint32_t priority = 100,
                                      uint16_t flags = 0, uint16_t file = 1)
{
    fixtures::SfxMapSample s;
    s.id = id;
    s.priority = priority;
    s.flags = flags;
    fixtures::SfxMapVariation v;
    v.entries.push_back({sampleNumber, 0xFFFF, lengthMs, file});
    s.variations.push_back(v);
    return s;
}

// Shutdown runs in the destructor's body, then members go in reverse order, so the clock and
// directory outlive the engine that uses them.
struct EngineRig {
    fixtures::TempDir dir;
    std::string wav;
    platform::ManualClock clock{5000000};
    std::unique_ptr<QvAudioSystem> system;
    SoundBankHandle bank = 0;
    // Startup's result is kept and not checked here, so a test can expect either outcome.
    int32_t started = -1;

    EngineRig(const fixtures::SfxMap& sfx, const std::vector<std::vector<fixtures::SampleDataEntry>>& files,
              bool game = true, uint32_t channels = 12, const char* letters = "M", const char* suffix = "W")
    {
        std::filesystem::create_directories(dir.File("snd"));
        std::filesystem::create_directories(dir.File("banks"));
        fixtures::BankMap map;
        for (size_t i = 0; i < files.size(); ++i) {
            map.files.push_back({"snd/F" + std::to_string(i), 0x1});
            const std::vector<uint8_t> bytes = fixtures::WriteSampleData(files[i]);
            // Each file is written once for each letter and suffix, with the same bytes. Letters
            // "MH" and suffix "W" give F0MW.sdt and F0HW.sdt, while the map lists plain snd/F0.
            for (const char* l = letters; *l; ++l)
                for (const char* s = suffix; *s; ++s)
                    fixtures::WriteFileBytes(dir.File("snd/F" + std::to_string(i) + *l + *s + ".sdt"), bytes.data(),
                                             bytes.size());
        }
        fixtures::WriteSoundBank(dir.File("banks/"), "T", fixtures::WriteBankMap(map), fixtures::WriteSfxMap(sfx));
        wav = dir.File("out.wav");
        // Needed in the environment during Startup and removed after it, so that later engines
        // don't share the file.
        setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
        if (game)
            system = std::make_unique<GameAudioSystem>();
        else
            system = std::make_unique<QvAudioSystem>();
        // The channel count has to be given before Startup opens the output.
        QvSysCommand::SetNumberOfChannels count(channels);
        int32_t r = -1;
        system->ExecuteCommand(&r, count);
        system->Startup(&started, dir.Path().c_str());
        unsetenv("DEEPS_AUDIO_WAV");
        system->LoadBankDirectory(&r, "banks/", "T", &bank);
        EXPECT_EQ(r, 0);
    }
    ~EngineRig()
    {
        int32_t r;
        system->Shutdown(&r);
    }

    SoundHandle Play(uint32_t sample, float x = 0.0f, float z = 0.0f, SoundHandle handle = 0)
    {
        PlayRequest request;
        request.bank = bank;
        request.sampleId = sample;
        request.position[0] = x;
        request.position[2] = z;
        return system->Play(handle, request);
    }
    void Frame(uint32_t ms)
    {
        // The clock moves first, so Update sees the new time and mixes the ms that have just
        // passed.
        clock.AdvanceMilliseconds(ms);
        system->Update();
    }
    VoiceManager& Voices() { return *system->Voices(); }
    SoundOutput& Output() { return *system->Output(); }
    std::vector<int16_t> Samples() { return fixtures::ReadWavSamples(wav); }
};

// The left channel's runs of one value at least minimum frames long, as
// (value, frames), in order.
inline std::vector<std::pair<int16_t, size_t>> Plateaus(const std::vector<int16_t>& stereo, size_t minimum = 20)
{
    std::vector<std::pair<int16_t, size_t>> runs;
    // Steps over pairs and looks at the left sample; an odd sample at the end is ignored.
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        if (!runs.empty() && runs.back().first == stereo[i])
            ++runs.back().second;
        else
            runs.push_back({stereo[i], 1});
    }
    std::vector<std::pair<int16_t, size_t>> out;
    for (const auto& run : runs) {
        if (run.second < minimum)
            continue;
        // Runs of one level that meet once a short run between them is dropped become one. With
        // minimum 20, 30 frames of 100, 3 of 101 and 40 of 100 give (100, 70); the 3 dropped
        // frames aren't counted.
        if (!out.empty() && out.back().first == run.first)
            out.back().second += run.second;
        else
            out.push_back(run);
    }
    return out;
}

} // namespace enginetest
