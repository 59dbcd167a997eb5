// Sound changes no simulation state: with the program's sound and speech
// systems started (headless, on the null sink) and served every turn as the
// game loop serves them, the golden scenarios Sample1 and Arena1 record the
// same per-turn seeds, checksums and world-log hashes as without sound.
// Over the sample set's sound banks, Sample1 is heard in the WAV sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fixtures/TempDir.h"
#include "fixtures/WavReader.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"
#include "tools/ArenaLevel.h"
#include "tools/SampleLevel.h"
#include "tools/SoundBanks.h"

namespace {

// The sound system started over a sound folder of its own for one test,
// then shut down; the settings' folder is put back.
class WithSoundStarted {
public:
    // With banks, the sample set's sound banks are the sound folder.
    explicit WithSoundStarted(bool banks = false)
    {
        std::memcpy(m_savedPath, GetSettings().Paths.SoundEffectsPath, sizeof m_savedPath);
        std::string root = m_dir.Path();
        if (banks) {
            std::string why;
            madeBanks = tools::WriteSoundBanks(m_dir.Path(), &why) == 0;
            root = tools::SoundRootOf(m_dir.Path()).string() + "/";
        }
        std::snprintf(GetSettings().Paths.SoundEffectsPath, sizeof m_savedPath, "%s", root.c_str());
        SetSoundSystem(nullptr);
        SetSpeechSystem(nullptr);
        started = GetSoundSystem()->Init(12) == 1 && GetSpeechSystem().Init() == 1;
    }
    ~WithSoundStarted()
    {
        GetSpeechSystem().Shutdown();
        GetSoundSystem()->Shutdown();
        std::memcpy(GetSettings().Paths.SoundEffectsPath, m_savedPath, sizeof m_savedPath);
    }
    WithSoundStarted(const WithSoundStarted&) = delete;
    WithSoundStarted& operator=(const WithSoundStarted&) = delete;

    // What the game loop does for sound each turn and frame.
    static void ServeTurn(gametest::ScenarioDriver&)
    {
        CSoundSystemInterface* sound = GetSoundSystem();
        sound->Update();
        GetSpeechSystem().Update(1);
        int32_t result = 0;
        sound->ExecuteCommand(&result, QvSysCommand::Process());
    }

    bool started = false;
    bool madeBanks = false;

private:
    fixtures::TempDir m_dir;
    char m_savedPath[260] = {};
};

TEST(WorldWithSoundTest, Sample1RecordsItsGoldenTurns)
{
    WithSoundStarted sound;
    ASSERT_TRUE(sound.started);
    gametest::ScenarioDriver::Options options;
    options.GenerateSpecials = 1;
    gametest::ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
                driver.Load(tools::kSampleLevelName));
    driver.SetAfterTurn(&WithSoundStarted::ServeTurn);
    const auto& records = driver.Run(40);
    ASSERT_EQ(records.size(), 40u);
    // The values of the run without sound.
    const gametest::TurnRecord first{1, 0xdf30570bu, 0x5fd5b1b7u, 0xc9cc85bdc4b7f5fbull, 1};
    const gametest::TurnRecord last{40, 0x2a896accu, 0xab30d602u, 0x0256d173ec201803ull, 1};
    EXPECT_EQ(records.front(), first);
    EXPECT_EQ(records.back(), last);
    EXPECT_EQ(gametest::ScenarioDriver::Fingerprint(records), 0x28d68025b6bf873full);
}

TEST(WorldWithSoundTest, Arena1RecordsItsGoldenTurns)
{
    WithSoundStarted sound;
    ASSERT_TRUE(sound.started);
    gametest::ScenarioDriver::Options options;
    options.DumpThingsInWorldLog = true;
    gametest::RecordingEngine engine;
    gametest::ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ASSERT_TRUE(tools::MakeArenaLevelFiles().WriteAll(driver.Environment().Folder()) &&
                driver.Load(tools::kArenaLevelName));
    driver.SetAfterTurn(&WithSoundStarted::ServeTurn);
    const auto& records = driver.Run(600);
    ASSERT_EQ(records.size(), 600u);
    // The values of the run without sound.
    EXPECT_EQ(records.back().Seed, 1420313349u);
    EXPECT_EQ(records.back().Checksum, 3610139914u);
    EXPECT_EQ(gametest::ScenarioDriver::Fingerprint(records), 15752506581886950630ull);
}

TEST(WorldWithSoundTest, Sample1IsHeardInTheWavSink)
{
    fixtures::TempDir out;
    const std::string wav = out.File("sample1.wav");
    // The sink renders up to the clock: a turn's 250 ms each turn.
    static platform::ManualClock* clock = nullptr;
    platform::ManualClock manual(1000000);
    clock = &manual;
    setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
    {
        WithSoundStarted sound(true);
        unsetenv("DEEPS_AUDIO_WAV");
        ASSERT_TRUE(sound.madeBanks);
        ASSERT_TRUE(sound.started);
        gametest::ScenarioDriver::Options options;
        options.GenerateSpecials = 1;
        gametest::ScenarioDriver driver(std::move(options));
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
                    driver.Load(tools::kSampleLevelName));
        driver.SetAfterTurn([](gametest::ScenarioDriver& d) {
            clock->AdvanceMilliseconds(250);
            WithSoundStarted::ServeTurn(d);
        });
        const auto& records = driver.Run(40);
        ASSERT_EQ(records.size(), 40u);
        EXPECT_EQ(gametest::ScenarioDriver::Fingerprint(records), 0x28d68025b6bf873full);
        // The music, the ambience and the atmosphere play.
        EXPECT_NE(GetSoundSystem()->GetMusicHandle(), 0u);
        EXPECT_NE(GetSoundSystem()->GetAmbienceHandle(), 0u);
    }
    clock = nullptr;
    const std::vector<int16_t> samples = fixtures::ReadWavSamples(wav);
    ASSERT_GT(samples.size(), 44100u * 2u * 5u); // ten seconds of stereo, at least half of it
    int32_t loudest = 0;
    for (int16_t v : samples)
        loudest = std::max(loudest, std::abs(int32_t(v)));
    EXPECT_GT(loudest, 500);
}

} // namespace
