// The sample set's sound banks: the same bytes on every run, small, their
// category masks, and every sample of the table found, opened and played
// through the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/WavReader.h"
#include "platform/Clock.h"
#include "sound/AudioSystem.h"
#include "sound/SoundDatabase.h"
#include "sound/SoundOutput.h"
#include "sound/SysCommand.h"
#include "sound/VoiceManager.h"
#include "tools/SoundBanks.h"

namespace {

namespace fs = std::filesystem;

// Writes the whole set of sound banks into temporary folders and checks it from three sides: as
// files, as rows of the bank table, and as sounds played by the real engine. SbFilesBelow turns a
// folder into a map from relative path to bytes, so two trees compare equal whatever their
// location or the order in which the folder is listed. The table is the reference throughout: file
// counts, category masks and sample identifiers are all compared with its rows. The engine test
// depends on its order of steps, since the output file is chosen before Startup and read only
// after Shutdown.
std::map<std::string, std::string> SbFilesBelow(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::string bytes;
        fixtures::ReadFileBytes(entry.path().string(), bytes);
        files[fs::relative(entry.path(), root).generic_string()] = bytes;
    }
    return files;
}

TEST(SoundBanksTest, TheSameBytesOnEveryRunAndSmall)
{
    // Two folders with different paths, so a path written into one of the files would show up as a
    // difference.
    fixtures::TempDir one, two;
    std::string why;
    ASSERT_EQ(tools::WriteSoundBanks(one.Path(), &why), 0) << why;
    ASSERT_EQ(tools::WriteSoundBanks(two.Path(), &why), 0) << why;
    const auto first = SbFilesBelow(tools::SoundRootOf(one.Path()));
    const auto second = SbFilesBelow(tools::SoundRootOf(two.Path()));
    EXPECT_EQ(first, second);
    size_t total = 0;
    for (const auto& [name, bytes] : first)
        total += bytes.size();
    // The limit is 16 MiB for all files together.
    EXPECT_LT(total, size_t(16) << 20);
    // Two map files a bank, a data file for every bank that has samples;
    // the SoundFont bank has a SoundFont and its fallback sample data in
    // both kinds of medium quality.
    size_t banks = 0, dataFiles = 0;
    for (const tools::SoundBankRow& bank : tools::SoundBankTable()) {
        ++banks;
        // A bank without samples has no data file and a plain bank has one. The SoundFont bank has
        // four, an .sf2 and an .sdt for each of the endings MW and MD.
        dataFiles += bank.samples.empty() ? 0 : bank.soundFont ? 4 : 1;
    }
    // The count is exact, so a file too many fails as well as one too few.
    EXPECT_EQ(first.size(), 2 * banks + dataFiles);
    EXPECT_TRUE(first.count("GLOBAL/MUSICBANK.map"));
    EXPECT_TRUE(first.count("GLOBAL/MUSICMW.sdt"));
    for (const char* file : {"GLOBAL/EFFECTSMW.sf2", "GLOBAL/EFFECTSMD.sf2", "GLOBAL/EFFECTSMW.sdt",
                             "GLOBAL/EFFECTSMD.sdt"})
        EXPECT_TRUE(first.count(file)) << file;
    EXPECT_TRUE(first.count("SPEECH_MENTOR/SPEECH_MENTORSFX.map"));
}

// Bit 0 must be set and bit 4 clear in every mask, and of bits 1 to 3 exactly one is set, chosen
// by the bank's name. A mask of 0x5 on a SPEECH_ bank passes, as 0x5 & 0xE is 0x4.
TEST(SoundBanksTest, CategoryMasksReachTheRightVolumes)
{
    for (const tools::SoundBankRow& bank : tools::SoundBankTable()) {
        SCOPED_TRACE(bank.name);
        const std::string name = bank.name;
        EXPECT_NE(bank.categoryMask & 0x1, 0); // the master volume
        EXPECT_EQ(bank.categoryMask & 0x10, 0);
        // This holds for every bank that is neither MUSIC nor has a name that starts with SPEECH_.
        uint16_t expected = 0x8;
        if (name == "MUSIC")
            expected = 0x2;
        else if (name.rfind("SPEECH_", 0) == 0)
            expected = 0x4;
        EXPECT_EQ(bank.categoryMask & 0xE, expected);
    }
}

// Every kind of voice is played by some sample of the set.
TEST(SoundBanksTest, EveryVoiceKindIsThere)
{
    using K = tools::SoundVoiceKind;
    // A kind that no row uses has no key here. The lookup in the last loop then creates it with 0,
    // and the check fails as it should.
    std::map<K, int> kinds;
    for (const tools::SoundBankRow& bank : tools::SoundBankTable())
        for (const tools::SoundSampleRow& row : bank.samples)
            ++kinds[row.kind];
    for (K kind : {K::Single, K::Looped, K::Chain, K::OrderedStream, K::RandomStream, K::LinkedStream, K::Deferred,
                   K::NotPositioned})
        EXPECT_GT(kinds[kind], 0) << int(kind);
}

TEST(SoundBanksTest, EverySampleIsFoundAndPlaysThroughTheEngine)
{
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::WriteSoundBanks(dir.Path(), &why), 0) << why;
    // The engine's time moves only when the test advances this clock, so it must exist before the
    // engine starts.
    platform::ManualClock clock(7000000);
    const std::string wav = dir.File("out.wav");
    // The variable names the WAV file that the engine writes its output to. It is set just for
    // Startup and removed before the result is asserted, so a failed start does not leave it
    // behind for other tests.
    setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
    GameAudioSystem engine;
    int32_t r = -1;
    // The root folder is passed with a slash at its end.
    engine.Startup(&r, (tools::SoundRootOf(dir.Path()).string() + "/").c_str());
    unsetenv("DEEPS_AUDIO_WAV");
    ASSERT_EQ(r, 0);
    SoundDatabase& db = SoundDatabase::Instance();
    SoundHandle music = 0;
    for (const tools::SoundBankRow& bank : tools::SoundBankTable()) {
        SCOPED_TRACE(bank.name);
        SoundBankHandle handle = 0;
        engine.LoadBankDirectory(&r, bank.folder, bank.name, &handle);
        ASSERT_EQ(r, 0);
        ASSERT_NE(handle, 0u);
        const SfxBankRecord* record = db.GetBank(handle);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->categoryMask, bank.categoryMask);
        EXPECT_EQ(record->sampleCount, bank.samples.size());
        for (const tools::SoundSampleRow& row : bank.samples) {
            SCOPED_TRACE(row.id);
            // The sample is looked up by its identifier, so the order of the records in the bank
            // need not match the table.
            const SfxSampleRecord* sample = nullptr;
            for (uint32_t i = 0; i < record->sampleCount; ++i)
                if (record->samples[i].id == row.id)
                    sample = &record->samples[i];
            ASSERT_NE(sample, nullptr);
            ASSERT_GT(sample->variationCount, 0u);
            // Every entry of every variation must lead to a file that opens, not only the one that
            // Play happens to choose.
            for (uint32_t v = 0; v < sample->variationCount; ++v)
                for (uint32_t e = 0; e < sample->variations[v].entryCount; ++e)
                    EXPECT_NE(db.GetSource(sample->variations[v].entries[e].fileIndex), 0u);
            PlayRequest request;
            request.bank = handle;
            request.sampleId = row.id;
            const SoundHandle played = engine.Play(0, request);
            // A deferred sample starts later and gives no handle.
            if (row.kind == tools::SoundVoiceKind::Deferred)
                EXPECT_EQ(played, 0u);
            else
                EXPECT_NE(played, 0u);
            // Sample 343 of the MUSIC bank plays on for the loudness check at the end. Every other
            // voice that gave a handle is stopped at once, so voices do not pile up over the whole
            // table.
            if (std::string(bank.name) == "MUSIC" && row.id == 343)
                music = played;
            else if (played)
                engine.ExecuteCommand(&r, QvSysCommand::StopHandle(played));
            clock.AdvanceMilliseconds(5);
            engine.Update();
        }
    }
    // The music plays into the sink, at 80 of its loudness: not silence.
    ASSERT_NE(music, 0u);
    // The call answers with the handle it was given when it found the voice.
    EXPECT_EQ(engine.SetVoiceParameter(music, 2, 80), music);
    // 40 steps of 50 ms give two seconds of sound.
    for (int frame = 0; frame < 40; ++frame) {
        clock.AdvanceMilliseconds(50);
        engine.Update();
    }
    // The music must still be playing after that, or the peak measured below could come from an
    // earlier sample alone.
    EXPECT_NE(engine.Voices()->Find(music), nullptr);
    // The engine is shut down before the WAV is read, so that the file is complete.
    engine.Shutdown(&r);
    const std::vector<int16_t> samples = fixtures::ReadWavSamples(wav);
    ASSERT_FALSE(samples.empty());
    // Samples are compared by size without their sign, so a negative peak counts too. std::abs
    // works on int here, and even -32768 has a valid result.
    const auto loudest = std::max_element(samples.begin(), samples.end(),
                                          [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 1000);
}

} // namespace
