// The game's sound system over a started engine: refusals, positioned
// plays, the repeat limiter, the music, ambience and atmosphere loops, the
// settings and the stops.
#include <gtest/gtest.h>


#include "SoundSystemRig.h"

namespace {

using soundsystemrig::SoundSystemRig;
using soundsystemrig::kHighEffect;
using soundsystemrig::kLimitedEffect;
using soundsystemrig::kLongEffect;
using soundsystemrig::kShortEffect;

constexpr int32_t kSsTile = 4096;

int32_t g_ssTrack = 0;
int32_t SsTrackQuery(CWorld*)
{
    return g_ssTrack;
}
// Any address will do: the sound system only hands it back to the query.
CWorld* SsFakeWorld()
{
    static int32_t world = 0;
    return reinterpret_cast<CWorld*>(&world);
}

uint32_t SsSampleOf(SoundSystemRig& rig, SoundHandle handle)
{
    Voice* voice = rig.Voices().Find(handle);
    return voice && voice->Sample() ? voice->Sample()->id : 0;
}

TEST(SoundSystemTest, UninitialisedRefusesEverythingThatNeedsTheEngine)
{
    SoundSystemRig rig(false);
    CSoundSystem& s = rig.sound;
    EXPECT_EQ(s.IsInitialised(), 0);
    EXPECT_EQ(s.LoadSoundBank("GLOBAL\\", "HAND"), 0u);
    EXPECT_EQ(s.PlaySound(0, 1, 5), 0u);
    const int32_t at[3] = {0, 0, 0};
    EXPECT_EQ(s.PlaySoundAt(0, 1, 5, at), 0u);
    EXPECT_EQ(s.MoveSound(1, at), 0u);
    EXPECT_EQ(s.SetSoundParameter(1, 2, 50), 0u);
    int32_t r = 0;
    EXPECT_EQ(*s.ExecuteCommand(&r, QvSysCommand::Process()), -1);
    EXPECT_EQ(s.ApplySetting(1, 30), 0);
    s.Update();
    s.StopAll();
    s.FlushBanks();
    EXPECT_EQ(s.GetMusicHandle(), 0u);
    EXPECT_EQ(s.ResetDriver(), 0);
    // The values that are only kept are kept.
    s.RaiseMusicLevel(258);
    EXPECT_EQ(s.GetMusicLevel(), 258);
    s.SetMusicSwitch(0);
    EXPECT_EQ(s.GetMusicSwitch(), 0);
    s.EnableSFX(0);
    EXPECT_EQ(s.IsSFXEnabled(), 0);
}

TEST(SoundSystemTest, InitStartsTheEngineAndLoadsTheGlobalBanks)
{
    SoundSystemRig rig;
    CSoundSystem& s = rig.sound;
    ASSERT_EQ(s.IsInitialised(), 1);
    EXPECT_NE(s.GetHandBank(), 0u);
    EXPECT_NE(s.GetMusicBank(), 0u);
    EXPECT_NE(s.GetAmbienceBank(), 0u);
    EXPECT_NE(s.GetAtmosphereBank(), 0u);
    EXPECT_EQ(s.GetMusicLevel(), 255);
    EXPECT_FLOAT_EQ(rig.Output().DistanceScale(), 2.0f / 4096.0f);
    // A bank loaded again answers its first handle; an empty name nothing.
    EXPECT_EQ(s.LoadSoundBank("FX\\", "FX"), rig.fx);
    EXPECT_EQ(s.LoadSoundBank("FX\\", ""), 0u);
    EXPECT_EQ(s.LoadSoundBank("FX\\", nullptr), 0u);
    EXPECT_EQ(s.LoadSoundBank("NOWHERE\\", "FX"), 0u);
    EXPECT_EQ(s.ResetDriver(), 0); // the driver is still open
    s.ReleaseDriver();
    EXPECT_EQ(s.ResetDriver(), 1);
}

TEST(SoundSystemTest, PlayRefusals)
{
    SoundSystemRig rig;
    CSoundSystem& s = rig.sound;
    struct Case {
        const char* what;
        SoundBankHandle bank;
        int32_t sample;
    };
    const Case refused[] = {
        {"bank 0", 0, kShortEffect},
        {"sample 0", rig.fx, 0},
        {"a negative sample", rig.fx, -kLimitedEffect},
        {"the most negative sample", rig.fx, INT32_MIN},
        {"a sample the bank lacks", rig.fx, 77},
        {"no such bank", 999999, kShortEffect},
    };
    const int32_t at[3] = {0, 0, 0};
    for (const Case& c : refused) {
        EXPECT_EQ(s.PlaySound(0, c.bank, c.sample), 0u) << c.what;
        EXPECT_EQ(s.PlaySoundAt(0, c.bank, c.sample, at), 0u) << c.what;
    }
    EXPECT_NE(s.PlaySound(0, rig.fx, kShortEffect), 0u);
    EXPECT_EQ(s.PlaySoundData(0, &s), 0u); // raw data never plays
    s.EnableSFX(0);
    EXPECT_EQ(s.PlaySound(0, rig.fx, kShortEffect), 0u);
    EXPECT_EQ(rig.Output().CategoryEnable(SoundOutput::kEffects), 0);
    s.EnableSFX(1);
    EXPECT_EQ(rig.Output().CategoryEnable(SoundOutput::kEffects), 1);
    EXPECT_NE(s.PlaySound(0, rig.fx, kShortEffect), 0u);
}

TEST(SoundSystemTest, PositionsAreListenerMinusSourceOnTheGround)
{
    SoundSystemRig rig;
    CSoundSystem& s = rig.sound;
    const int32_t listener[3] = {20 * kSsTile, 30 * kSsTile, 7};
    s.SetListenerPosition(listener);
    // World x and y make the audio plane; world height does not count. A
    // voice's running priority falls by its squared distance in tiles.
    struct Case {
        int32_t position[3];
        uint32_t squaredTiles;
    };
    const Case cases[] = {
        {{20 * kSsTile, 35 * kSsTile, 90 * kSsTile}, 25},
        {{23 * kSsTile, 34 * kSsTile, 0}, 25},
        {{21 * kSsTile, 30 * kSsTile, -5 * kSsTile}, 1},
        {{20 * kSsTile, 30 * kSsTile, 3 * kSsTile}, 0},
    };
    for (const Case& c : cases) {
        const SoundHandle handle = s.PlaySoundAt(0, rig.fx, kLongEffect, c.position);
        ASSERT_NE(handle, 0u);
        rig.Frame(1);
        Voice* voice = rig.Voices().Find(handle);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->Priority() & 0xFFFFu, 65535u - c.squaredTiles) << c.squaredTiles;
        int32_t r = -1;
        s.ExecuteCommand(&r, QvSysCommand::StopHandle(handle));
    }
    // A move follows the sound; the handle comes back while it plays.
    const int32_t near[3] = {20 * kSsTile, 31 * kSsTile, 0};
    const int32_t farther[3] = {22 * kSsTile, 30 * kSsTile, 0};
    const SoundHandle handle = s.PlaySoundAt(0, rig.fx, kLongEffect, near);
    EXPECT_EQ(s.MoveSound(handle, farther), handle);
    rig.Frame(1);
    EXPECT_EQ(rig.Voices().Find(handle)->Priority() & 0xFFFFu, 65535u - 4u);
    EXPECT_EQ(s.MoveSound(0, near), 0u);
    EXPECT_EQ(s.CentreSound(handle), handle);
    rig.Frame(1);
    EXPECT_EQ(rig.Voices().Find(handle)->Priority() & 0xFFFFu, 65535u);
    EXPECT_EQ(s.SetSoundParameter(handle, 3, 10), handle);
    int32_t r = -1;
    s.ExecuteCommand(&r, QvSysCommand::StopHandle(handle));
    EXPECT_EQ(r, 0);
    rig.Frame(1);
    EXPECT_EQ(s.MoveSound(handle, near), 0u);
}

TEST(SoundSystemTest, RepeatLimiterByTurnInterval)
{
    SoundSystemRig rig;
    CSoundSystem& s = rig.sound;
    auto turn = [&](uint32_t ms) {
        rig.clock.AdvanceMilliseconds(ms);
        s.Update();
    };
    auto play = [&](int32_t sample) { return s.PlaySound(0, rig.fx, sample) != 0; };

    // Turns on time: nothing is limited.
    turn(250);
    EXPECT_EQ(RepeatLimiter::IntervalClass(), 0);
    EXPECT_TRUE(play(kLimitedEffect));
    EXPECT_TRUE(play(kLimitedEffect));
    EXPECT_EQ(RepeatLimiter::Counter(kLimitedEffect), 1);

    // A slow turn: the first play passes and sets a delay of 2 to 7, the
    // second waits until later ticks have counted it down to 1.
    turn(400);
    EXPECT_EQ(RepeatLimiter::IntervalClass(), 1);
    EXPECT_TRUE(play(kLimitedEffect));
    const int32_t delay = RepeatLimiter::Counter(kLimitedEffect);
    EXPECT_GE(delay, 2);
    EXPECT_LE(delay, 7);
    EXPECT_FALSE(play(kLimitedEffect));
    EXPECT_TRUE(play(kShortEffect)); // not a limited id
    for (int32_t tick = delay; tick > 2; --tick) {
        turn(400);
        EXPECT_FALSE(play(kLimitedEffect)) << tick;
    }
    turn(400);
    EXPECT_EQ(RepeatLimiter::Counter(kLimitedEffect), 1);
    EXPECT_TRUE(play(kLimitedEffect));

    // A turn 500 ms late: limited ids are refused, others pass, ids from
    // 1024 never touch the table.
    turn(500);
    EXPECT_EQ(RepeatLimiter::IntervalClass(), 2);
    EXPECT_FALSE(play(214));
    EXPECT_TRUE(play(kShortEffect));
    EXPECT_TRUE(play(kHighEffect));
    EXPECT_EQ(RepeatLimiter::Counter(kHighEffect), 0);
    EXPECT_TRUE(RepeatLimiter::Check(-214));
    EXPECT_EQ(RepeatLimiter::Counter(-214), 0);

    // With the limiter off (the mentor speaking) even limited ids pass.
    PushRepeatLimiterMode(0);
    EXPECT_TRUE(play(214));
    PopRepeatLimiterMode();
    EXPECT_EQ(RepeatLimiter::Mode(), 1);
    EXPECT_FALSE(play(214));
}

TEST(SoundSystemTest, RepeatLimiterTables)
{
    EXPECT_EQ(RepeatLimiter::kLimitedIds[0], 229);
    EXPECT_EQ(RepeatLimiter::kLimitedIds[RepeatLimiter::kLimitedCount - 1], 783);
    int32_t sum = 0;
    for (uint8_t delay : RepeatLimiter::kDelayRing)
        sum += delay;
    EXPECT_EQ(sum, 56);
    // A new mode clears the counters and arms them again.
    ResetRepeatLimiter();
    for (int32_t id : RepeatLimiter::kLimitedIds)
        EXPECT_EQ(RepeatLimiter::Counter(id), 1) << id;
    RepeatLimiter::Tick(0);
    EXPECT_EQ(RepeatLimiter::Counter(229), 0);
    RepeatLimiter::Tick(1);
    EXPECT_EQ(RepeatLimiter::Counter(229), 1);
    ResetRepeatLimiter();
}

TEST(SoundSystemTest, MusicFollowsTheLevelAndThePlayer)
{
    SoundSystemRig rig;
    CSoundSystem& s = rig.sound;
    SetMusicTrackQuery(&SsTrackQuery);
    g_ssTrack = 0;

    // No player: no music, but ambience and atmosphere start.
    s.Update();
    EXPECT_EQ(s.GetMusicHandle(), 0u);
    EXPECT_EQ(SsSampleOf(rig, s.GetAmbienceHandle()), 341u);
    EXPECT_EQ(SsSampleOf(rig, s.GetAtmosphereHandle()), 746u);

    s.SetPlayer(SsFakeWorld());
    s.Update();
    const SoundHandle music = s.GetMusicHandle();
    ASSERT_NE(music, 0u);
    EXPECT_EQ(SsSampleOf(rig, music), 343u); // track 0 counts as 1

    struct Step {
        const char* what;
        int32_t raise;   // RaiseMusicLevel before the update, 0 none
        int32_t set;     // SetMusicLevel before the update, 0 none
        int32_t volume;  // of the music after the update
        int32_t level;   // after the update
    };
    const Step steps[] = {
        {"level 255 is silent", 0, 0, 0, 255},
        {"raised to 259: 80 once", 259, 0, 80, 256},
        {"then 20", 0, 0, 20, 256},
        {"a lower raise changes nothing", 200, 0, 20, 256},
        {"raised to 257", 257, 0, 40, 256},
        {"255 silences without stopping", 0, 255, 0, 255},
        {"an unknown level is silent", 0, 300, 0, 256},
    };
    for (const Step& step : steps) {
        if (step.raise)
            s.RaiseMusicLevel(step.raise);
        if (step.set)
            s.SetMusicLevel(step.set);
        s.Update();
        EXPECT_EQ(s.GetMusicHandle(), music) << step.what;
        EXPECT_EQ(rig.VolumeOf(music), step.volume) << step.what;
        EXPECT_EQ(s.GetMusicLevel(), step.level) << step.what;
    }

    // "MusicSwitch" 0: the music is left alone, its level too.
    GetSettings().Sound.MusicSwitch = 0;
    s.RaiseMusicLevel(259);
    s.Update();
    EXPECT_EQ(rig.VolumeOf(music), 0);
    EXPECT_EQ(s.GetMusicLevel(), 259);
    GetSettings().Sound.MusicSwitch = 1;

    // Without the player a playing track keeps being updated.
    s.ClearPlayer();
    s.Update();
    EXPECT_EQ(s.GetMusicHandle(), music);
    EXPECT_EQ(rig.VolumeOf(music), 80);
}

TEST(SoundSystemTest, MusicTracksByNumber)
{
    const int32_t cases[][2] = {{-1, 343}, {0, 343}, {1, 343}, {2, 344}, {3, 345}, {4, 345}, {255, 345}};
    for (const auto& c : cases)
        EXPECT_EQ(CSoundSystem::MusicSampleForTrack(c[0]), c[1]) << c[0];
    SoundSystemRig rig;
    SetMusicTrackQuery(&SsTrackQuery);
    g_ssTrack = 7;
    rig.sound.SetPlayer(SsFakeWorld());
    rig.sound.Update();
    EXPECT_EQ(SsSampleOf(rig, rig.sound.GetMusicHandle()), 345u);
    // A world without a local player gets no music.
    SoundSystemRig other;
    SetMusicTrackQuery(&SsTrackQuery);
    g_ssTrack = -1;
    other.sound.SetPlayer(SsFakeWorld());
    other.sound.Update();
    EXPECT_EQ(other.sound.GetMusicHandle(), 0u);
}

TEST(SoundSystemTest, AmbienceIsLouderAtLowQuality)
{
    for (int32_t quality : {1, 2}) {
        SoundSystemRig rig(true, quality);
        rig.sound.Update();
        const SoundHandle ambience = rig.sound.GetAmbienceHandle();
        ASSERT_NE(ambience, 0u);
        rig.sound.Update();
        EXPECT_EQ(rig.VolumeOf(ambience), quality == 1 ? 20 : 0) << quality;
        rig.sound.RaiseMusicLevel(258);
        rig.sound.Update();
        EXPECT_EQ(rig.VolumeOf(ambience), quality == 1 ? 80 : 60) << quality;
    }
}

TEST(SoundSystemTest, SettingsReachTheOutput)
{
    SoundSystemRig rig;
    CSoundSystem& s = rig.sound;
    struct Case {
        int32_t id;
        int32_t value;
        uint32_t category;
    };
    const Case volumes[] = {{1, 30, SoundOutput::kMusic},
                            {2, 40, SoundOutput::kEffects},
                            {3, 60, SoundOutput::kSpeech},
                            {4, 70, SoundOutput::kMaster}};
    for (const Case& c : volumes) {
        EXPECT_EQ(s.ApplySetting(c.id, c.value), 0) << c.id;
        EXPECT_FLOAT_EQ(rig.Output().CategoryVolume(c.category), float(c.value) * 0.01f) << c.id;
    }
    s.ApplySetting(12, 3);
    EXPECT_EQ(rig.Output().Quality(), 3u);
    EXPECT_EQ(s.ApplySetting(19, 1), 0); // flip speakers: nothing
    s.ApplySetting(20, 0);
    EXPECT_EQ(rig.Output().GetFlags() & SoundOutput::kQSound, 0u);
    s.ApplySetting(20, 1);
    EXPECT_NE(rig.Output().GetFlags() & SoundOutput::kQSound, 0u);

    // The settings' setters reach the installed sound and speech systems.
    CSoundSettings& settings = GetSettings().Sound;
    const int32_t music = settings.MusicVolume;
    settings.SetMusicVolume(20);
    EXPECT_FLOAT_EQ(rig.Output().CategoryVolume(SoundOutput::kMusic), 0.2f);
    settings.SetMusicVolume(music);
    settings.SetSfxSwitch(0);
    EXPECT_EQ(s.IsSFXEnabled(), 0);
    settings.SetSfxSwitch(1);
    EXPECT_EQ(s.IsSFXEnabled(), 1);
    settings.SetMusicSwitch(0);
    EXPECT_EQ(s.GetMusicSwitch(), 0);
    settings.SetMusicSwitch(1);
    EXPECT_EQ(s.GetMusicSwitch(), 1);
    settings.SetSpeechSwitch(0);
    EXPECT_EQ(rig.speech.OnOff, 0);
    settings.SetSpeechSwitch(1);
    EXPECT_EQ(rig.speech.OnOff, 1);
}

TEST(SoundSystemTest, StopAllStopsEffectsAndLoopsThatRestartLater)
{
    SoundSystemRig rig;
    CSoundSystem& s = rig.sound;
    SetMusicTrackQuery(&SsTrackQuery);
    g_ssTrack = 2;
    s.SetPlayer(SsFakeWorld());
    s.Update();
    const SoundHandle music = s.GetMusicHandle();
    const SoundHandle ambience = s.GetAmbienceHandle();
    const SoundHandle atmosphere = s.GetAtmosphereHandle();
    ASSERT_TRUE(rig.Playing(music) && rig.Playing(ambience) && rig.Playing(atmosphere));
    const SoundHandle effect = s.PlaySound(0, rig.fx, kLongEffect);
    ASSERT_TRUE(rig.Playing(effect));

    s.StopAll();
    rig.Frame(1);
    EXPECT_FALSE(rig.Playing(music));
    // The handles stay until an update finds the loops ended ...
    EXPECT_EQ(s.GetMusicHandle(), music);
    EXPECT_EQ(s.GetAmbienceHandle(), ambience);
    s.Update();
    EXPECT_EQ(s.GetMusicHandle(), 0u);
    EXPECT_EQ(s.GetAmbienceHandle(), 0u);
    // ... and the next one starts them again, from the flushed banks.
    s.Update();
    EXPECT_TRUE(rig.Playing(s.GetMusicHandle()));
    EXPECT_EQ(SsSampleOf(rig, s.GetMusicHandle()), 344u);
    EXPECT_TRUE(rig.Playing(s.GetAmbienceHandle()));
    EXPECT_TRUE(rig.Playing(s.GetAtmosphereHandle()));
    EXPECT_NE(s.PlaySound(0, rig.fx, kLongEffect), 0u);
}

TEST(SoundSystemTest, ShutdownAndInitAgain)
{
    SoundSystemRig rig;
    CSoundSystem& s = rig.sound;
    const SoundBankHandle hand = s.GetHandBank();
    s.Shutdown();
    EXPECT_EQ(s.IsInitialised(), 0);
    EXPECT_EQ(s.GetHandBank(), hand); // the bank handles are kept
    EXPECT_EQ(s.PlaySound(0, rig.fx, kShortEffect), 0u);
    EXPECT_EQ(s.Init(7), 1);
    EXPECT_EQ(rig.Audio().ChannelCount(), 7u);
    EXPECT_EQ(s.GetHandBank(), hand);
    EXPECT_NE(s.PlaySound(0, rig.fx, kShortEffect), 0u);
}

} // namespace
