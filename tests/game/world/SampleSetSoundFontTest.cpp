// The sample set's SoundFont bank (the effects bank every world loads) in a
// headless game: Sample1 runs with the sound system started over the sample
// set's banks on the WAV sink, a sample of the bank is played through the
// sound system, and it is heard as a note of the SoundFont synthesiser; with
// the ".sf2" damaged, the bank's sample data plays instead. The other banks'
// sample data is left out, so that the game's music, ambience and
// atmosphere stay silent and what is heard is the played sample alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/SoundFontWriter.h"
#include "fixtures/TempDir.h"
#include "fixtures/WavReader.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "platform/Clock.h"
#include "platform/SoundFontSynth.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"
#include "tools/SampleLevel.h"
#include "tools/SoundBanks.h"

namespace sfsetgame {

constexpr int32_t kTurnsBefore = 8; // turns before the sample plays
constexpr int32_t kTurnsAfter = 4;  // one second after it
constexpr int32_t kNoteSample = 3;  // "Tone_2ol": note 36, two seconds long

// The effects bank's row of the sample set's table.
const tools::SoundBankRow* EffectsRow()
{
    for (const tools::SoundBankRow& bank : tools::SoundBankTable())
        if (std::string(bank.folder) == "GLOBAL\\" && std::string(bank.name) == "EFFECTS")
            return &bank;
    return nullptr;
}

// What one run of Sample1 captured.
struct SfSetRun {
    bool ran = false;
    std::vector<int16_t> samples; // the WAV sink's stereo output
    size_t playedAt = 0;          // the output's length when the sample was played
    SoundHandle handle = 0;
    int32_t voicesBefore = 0;     // the synthesiser's sounding voices before the play
    int32_t voicesAfter = 0;      // the most of them in the turns after it
    int32_t soundFontLines = 0;   // lines of the message log about a SoundFont
};

// Runs Sample1 headless for kTurnsBefore + kTurnsAfter turns with the sound
// system started over the sample set's banks (the effects bank's sample
// data only) on the WAV sink, and plays kNoteSample of the world's effects
// bank after kTurnsBefore turns. With damage, the bank's SoundFonts are
// damaged first.
SfSetRun RunSample1(bool damage)
{
    SfSetRun run;
    fixtures::TempDir dir;
    std::string why;
    if (tools::WriteSoundBanks(dir.Path(), &why) != 0) {
        ADD_FAILURE() << why;
        return run;
    }
    const std::string soundRoot = tools::SoundRootOf(dir.Path()).string() + "/";
    const std::string effectsStem = soundRoot + tools::BankDataStem(*EffectsRow());
    std::vector<std::filesystem::path> others;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(soundRoot))
        if (entry.path().extension() == ".sdt" && entry.path().string().rfind(effectsStem, 0) != 0)
            others.push_back(entry.path());
    EXPECT_FALSE(others.empty());
    for (const std::filesystem::path& file : others)
        std::filesystem::remove(file);
    if (damage) {
        fixtures::SoundFontBank font = fixtures::ToneSoundFont();
        font.damagedHydra = "ibag";
        font.damageBytes = 2;
        const std::vector<uint8_t> bytes = fixtures::WriteSoundFont(font);
        for (const char* suffix : {"MD.sf2", "MW.sf2"}) {
            const std::string file = effectsStem + suffix;
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
            EXPECT_TRUE(fixtures::WriteFileBytes(file, bytes.data(), bytes.size()));
        }
    }
    const std::string wav = dir.File("sample1.wav");
    char savedPath[sizeof GetSettings().Paths.SoundEffectsPath];
    std::memcpy(savedPath, GetSettings().Paths.SoundEffectsPath, sizeof savedPath);
    std::snprintf(GetSettings().Paths.SoundEffectsPath, sizeof savedPath, "%s", soundRoot.c_str());
    platform::ManualClock clock(1000000);
    setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
    SetSoundSystem(nullptr);
    SetSpeechSystem(nullptr);
    const bool started = GetSoundSystem()->Init(12) == 1 && GetSpeechSystem().Init() == 1;
    unsetenv("DEEPS_AUDIO_WAV");
    EXPECT_TRUE(started);
    if (started) {
        gametest::ScenarioDriver::Options options;
        options.GenerateSpecials = 1;
        gametest::ScenarioDriver driver(std::move(options));
        const bool loaded = tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
                            driver.Load(tools::kSampleLevelName);
        EXPECT_TRUE(loaded);
        // The game loop's sound work each turn, and the play.
        int32_t turn = 0;
        driver.SetAfterTurn([&](gametest::ScenarioDriver& d) {
            ++turn;
            clock.AdvanceMilliseconds(250);
            CSoundSystemInterface* sound = GetSoundSystem();
            sound->Update();
            GetSpeechSystem().Update(1);
            int32_t result = 0;
            sound->ExecuteCommand(&result, QvSysCommand::Process());
            if (turn == kTurnsBefore) {
                run.playedAt = fixtures::ReadWavSamples(wav).size();
                run.voicesBefore = platform::SoundFontSynthActiveVoices();
                run.handle = sound->PlaySound(0, d.World().EffectsBank, kNoteSample);
            } else if (turn > kTurnsBefore) {
                run.voicesAfter = std::max(run.voicesAfter, platform::SoundFontSynthActiveVoices());
            }
        });
        if (loaded)
            run.ran = driver.Run(kTurnsBefore + kTurnsAfter).size() == size_t(kTurnsBefore + kTurnsAfter);
        const std::string log = driver.Environment().ReadMessageLog();
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find('\n', at);
            if (end == std::string::npos)
                end = log.size();
            if (log.substr(at, end - at).find("SoundFont") != std::string::npos)
                ++run.soundFontLines;
            at = end + 1;
        }
    }
    GetSpeechSystem().Shutdown();
    GetSoundSystem()->Shutdown();
    std::memcpy(GetSettings().Paths.SoundEffectsPath, savedPath, sizeof savedPath);
    run.samples = fixtures::ReadWavSamples(wav);
    return run;
}

int32_t SfSetPeak(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    int32_t peak = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        peak = std::max(peak, std::abs(int32_t(samples[i])));
    return peak;
}

} // namespace sfsetgame

using namespace sfsetgame;

TEST(SampleSetSoundFontTest, TheEffectsBankIsTheSoundFontBank)
{
    const tools::SoundBankRow* effects = EffectsRow();
    ASSERT_NE(effects, nullptr);
    EXPECT_TRUE(effects->soundFont);
    ASSERT_GE(effects->samples.size(), size_t(kNoteSample));
    EXPECT_EQ(effects->samples[kNoteSample - 1].id, uint32_t(kNoteSample));
    // The only one.
    int count = 0;
    for (const tools::SoundBankRow& bank : tools::SoundBankTable())
        count += bank.soundFont ? 1 : 0;
    EXPECT_EQ(count, 1);
}

TEST(SampleSetSoundFontTest, ItsSamplePlaysAsANoteInAHeadlessGame)
{
    const SfSetRun run = RunSample1(false);
    ASSERT_TRUE(run.ran);
    EXPECT_NE(run.handle, 0u);
    // A note on the synthesiser: nothing sounded there before.
    EXPECT_EQ(run.voicesBefore, 0);
    EXPECT_GT(run.voicesAfter, 0);
    // Silent up to the play, audible after it.
    ASSERT_GT(run.playedAt, 0u);
    ASSERT_GT(run.samples.size(), run.playedAt + 2 * 44100 / 2);
    EXPECT_EQ(SfSetPeak(run.samples, 0, run.playedAt), 0);
    EXPECT_GT(SfSetPeak(run.samples, run.playedAt, run.samples.size()), 300);
    EXPECT_EQ(run.soundFontLines, 0);
}

TEST(SampleSetSoundFontTest, WithItsSoundFontDamagedTheSampleDataPlays)
{
    const SfSetRun run = RunSample1(true);
    ASSERT_TRUE(run.ran);
    EXPECT_NE(run.handle, 0u);
    // No note: the fallback's tone is mixed instead, and one line says why.
    EXPECT_EQ(run.voicesAfter, 0);
    ASSERT_GT(run.playedAt, 0u);
    ASSERT_GT(run.samples.size(), run.playedAt + 2 * 44100 / 2);
    EXPECT_EQ(SfSetPeak(run.samples, 0, run.playedAt), 0);
    EXPECT_GT(SfSetPeak(run.samples, run.playedAt, run.samples.size()), 300);
    EXPECT_EQ(run.soundFontLines, 1);
}
