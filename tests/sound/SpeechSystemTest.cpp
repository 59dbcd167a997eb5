// The mentor's speech queue: queueing and refusals, the pause between
// speeches, the lowered music and effects, subtitles with and without a
// sound device, cancels and stops.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "SoundSystemRig.h"
#include "library/gfx/SystemServices.h"

namespace {

using soundsystemrig::SoundSystemRig;

// Rows below 1000 hold 25 characters, the others are missing; row 500 is
// longer than the measuring buffer.
int32_t SpTwentyFiveCharacters(uint32_t row, char16_t* buffer, size_t count)
{
    if (row >= 1000)
        return 0;
    const size_t length = row == 500 ? 5000 : 25;
    size_t i = 0;
    for (; i < length && i + 1 < count; ++i)
        buffer[i] = u'a';
    buffer[i] = 0;
    return 1;
}

class SpeechSystemTest : public ::testing::Test {
protected:
    void SetUp() override { CSpeechSystem::SetSubtitleTextSource(&SpTwentyFiveCharacters); }
    void TearDown() override { CSpeechSystem::SetSubtitleTextSource(nullptr); }
};

float SpMusic(SoundSystemRig& rig)
{
    return rig.Output().CategoryVolume(SoundOutput::kMusic);
}
float SpEffects(SoundSystemRig& rig)
{
    return rig.Output().CategoryVolume(SoundOutput::kEffects);
}
uint32_t SpPlayingSample(SoundSystemRig& rig, SoundHandle handle)
{
    Voice* voice = handle ? rig.Voices().Find(handle) : nullptr;
    return voice && voice->Sample() ? voice->Sample()->id : 0;
}

// Frames until the voice has ended: its end notice arrives from the
// device's own thread once the mixer has played it out.
void SpPlayOut(SoundSystemRig& rig, SoundHandle handle)
{
    for (int i = 0; i < 2000 && rig.Voices().Find(handle); ++i) {
        rig.Frame(i < 30 ? 20 : 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(SpeechSystemTest, SubtitlesRunFromTheirOwnQueueWithoutSound)
{
    SoundSystemRig rig(false);
    CSpeechSystem& speech = rig.speech;
    // Not initialised: the request is ignored (1) but its subtitle waits.
    EXPECT_EQ(speech.Say(11, 3, 1), 1);
    EXPECT_EQ(speech.Say(12, 3, 1), 1);
    EXPECT_EQ(speech.Say(2000, 3, 1), 1); // its text is missing
    EXPECT_EQ(speech.Say(13, 3, 0), 1);   // asks for no subtitle
    EXPECT_EQ(speech.QueuedCount, 0);
    EXPECT_EQ(speech.GetSubtitleCount(), 3);
    EXPECT_EQ(speech.HasSubtitle(), 0);

    speech.Update(0); // subtitles do not wait for the may-start flag
    EXPECT_EQ(speech.HasSubtitle(), 1);
    EXPECT_EQ(speech.GetSubtitleTextId(), 10);
    // 25 characters: shown 2,400 ms.
    rig.clock.AdvanceMilliseconds(2400);
    speech.Update(1);
    EXPECT_EQ(speech.HasSubtitle(), 1);
    rig.clock.AdvanceMilliseconds(1);
    speech.Update(1);
    EXPECT_EQ(speech.HasSubtitle(), 0);
    // The next one more than a second after.
    rig.clock.AdvanceMilliseconds(1000);
    speech.Update(1);
    EXPECT_EQ(speech.HasSubtitle(), 0);
    rig.clock.AdvanceMilliseconds(1);
    speech.Update(1);
    EXPECT_EQ(speech.HasSubtitle(), 1);
    EXPECT_EQ(speech.GetSubtitleTextId(), 11);
    // A missing text is shown for no time at all.
    rig.clock.AdvanceMilliseconds(2401);
    speech.Update(1);
    rig.clock.AdvanceMilliseconds(1001);
    speech.Update(1);
    EXPECT_EQ(speech.GetSubtitleTextId(), 1999);
    EXPECT_EQ(speech.SubtitleShownUntil, speech.LastSubtitleEnd + 1001);
    rig.clock.AdvanceMilliseconds(1);
    speech.Update(1);
    EXPECT_EQ(speech.HasSubtitle(), 0);
    EXPECT_EQ(speech.GetSubtitleCount(), 0);
}

TEST_F(SpeechSystemTest, QueueRefusals)
{
    SoundSystemRig rig;
    CSpeechSystem& speech = rig.speech;
    ASSERT_EQ(speech.Init(), 1);
    const SoundBankHandle bank = speech.GetSpeechBank();
    ASSERT_NE(bank, 0u);

    for (int32_t id = 1; id <= 16; ++id)
        EXPECT_EQ(speech.Say(id, bank, 0), 1) << id;
    EXPECT_EQ(speech.QueuedCount, 16);
    // The seventeenth is refused, its subtitle still queued.
    EXPECT_EQ(speech.Say(17, bank, 1), 0);
    EXPECT_EQ(speech.QueuedCount, 16);
    EXPECT_EQ(speech.GetSubtitleCount(), 1);
    // Duplicates, bank 0, the most negative id.
    EXPECT_EQ(speech.Say(5, bank, 0), 0);
    EXPECT_EQ(speech.Say(5, bank + 1, 0), 0); // full
    EXPECT_EQ(speech.CanQueue(5, bank), 0);
    EXPECT_EQ(speech.CanQueue(18, bank), 1);
    EXPECT_EQ(speech.CanQueue(0, 0), 1);
    EXPECT_EQ(speech.Say(INT32_MIN, bank, 1), 0);
    EXPECT_EQ(speech.GetSubtitleCount(), 1);

    speech.Cancel(5, bank, 1, 0);
    EXPECT_EQ(speech.QueuedCount, 15);
    EXPECT_EQ(speech.Queue[4].sample, 6);
    EXPECT_EQ(speech.Say(5, bank + 1, 0), 1); // another bank's sample 5
    EXPECT_EQ(speech.Say(9, 0, 0), 1);        // bank 0: ignored
    EXPECT_EQ(speech.QueuedCount, 16);

    // Disabled: ignored, and anything may be queued.
    speech.Stop(0);
    EXPECT_EQ(speech.QueuedCount, 0);
    speech.SetEnabled(0);
    EXPECT_EQ(speech.Say(1, bank, 0), 1);
    EXPECT_EQ(speech.QueuedCount, 0);
    EXPECT_EQ(speech.CanQueue(1, bank), 1);
}

TEST_F(SpeechSystemTest, SpeechesPlayInTurnAndLowerMusicAndEffects)
{
    SoundSystemRig rig;
    CSpeechSystem& speech = rig.speech;
    ASSERT_EQ(speech.Init(), 1);
    const SoundBankHandle bank = speech.GetSpeechBank();
    ASSERT_EQ(speech.Say(3, bank, 1), 1);
    ASSERT_EQ(speech.Say(4, bank, 0), 1);

    speech.Update(0); // held back
    EXPECT_EQ(speech.GetCurrentHandle(), 0u);
    speech.Update(1);
    ASSERT_NE(speech.GetCurrentHandle(), 0u);
    EXPECT_EQ(SpPlayingSample(rig, speech.GetCurrentHandle()), 3u);
    EXPECT_FLOAT_EQ(SpMusic(rig), 0.33f);
    EXPECT_FLOAT_EQ(SpEffects(rig), 0.33f);
    EXPECT_EQ(speech.HasSubtitle(), 1);
    EXPECT_EQ(speech.GetSubtitleTextId(), 2);
    EXPECT_EQ(speech.CanQueue(3, bank), 0);

    rig.Frame(100);
    speech.Update(1);
    EXPECT_EQ(speech.GetCurrentSample(), 3);
    SpPlayOut(rig, speech.GetCurrentHandle());
    EXPECT_EQ(rig.Voices().Find(speech.GetCurrentHandle()), nullptr);
    speech.Update(1);
    EXPECT_EQ(speech.GetCurrentHandle(), 0u);
    EXPECT_EQ(speech.GetCurrentSample(), 0);
    EXPECT_EQ(speech.HasSubtitle(), 0);
    EXPECT_FLOAT_EQ(SpMusic(rig), 0.5f);
    EXPECT_FLOAT_EQ(SpEffects(rig), 0.5f);

    // The next one only more than 1,000 ms after the end.
    rig.Frame(1000);
    speech.Update(1);
    EXPECT_EQ(speech.GetCurrentHandle(), 0u);
    rig.Frame(1);
    speech.Update(1);
    EXPECT_EQ(SpPlayingSample(rig, speech.GetCurrentHandle()), 4u);
    EXPECT_EQ(speech.HasSubtitle(), 0); // it asked for none
}

TEST_F(SpeechSystemTest, NegativeSamplePlaysItsAbsoluteValue)
{
    SoundSystemRig rig;
    CSpeechSystem& speech = rig.speech;
    ASSERT_EQ(speech.Init(), 1);
    ASSERT_EQ(speech.Say(-7, speech.GetSpeechBank(), 1), 1);
    EXPECT_EQ(speech.Subtitles[0].textId, -8);
    speech.Update(1);
    EXPECT_EQ(SpPlayingSample(rig, speech.GetCurrentHandle()), 7u);
    EXPECT_EQ(speech.GetSubtitleTextId(), -8);
    // Limited ids play while the mentor speaks: the limiter is off only
    // around the play.
    EXPECT_EQ(RepeatLimiter::Mode(), 1);
}

// A play that gives no handle (refused or failed) would otherwise keep the
// volumes lowered and its subtitle up until another speech ended.
TEST_F(SpeechSystemTest, SpeechWithoutHandleEndsAtTheNextUpdate)
{
    struct Case {
        const char* what;
        int32_t sample;
        bool effectsOff;
    };
    const Case cases[] = {
        {"a sample the bank lacks", 99, false},
        {"effects switched off", 3, true},
    };
    for (const Case& c : cases) {
        SoundSystemRig rig;
        CSpeechSystem& speech = rig.speech;
        ASSERT_EQ(speech.Init(), 1);
        if (c.effectsOff)
            rig.sound.EnableSFX(0);
        ASSERT_EQ(speech.Say(c.sample, speech.GetSpeechBank(), 1), 1);
        speech.Update(1);
        EXPECT_EQ(speech.GetCurrentHandle(), 0u) << c.what;
        EXPECT_EQ(speech.HasSubtitle(), 1) << c.what;
        EXPECT_FLOAT_EQ(SpMusic(rig), 0.33f) << c.what;
        rig.Frame(10);
        speech.Update(1);
        EXPECT_EQ(speech.GetCurrentSample(), 0) << c.what;
        EXPECT_EQ(speech.HasSubtitle(), 0) << c.what;
        EXPECT_FLOAT_EQ(SpMusic(rig), 0.5f) << c.what;
        EXPECT_FLOAT_EQ(SpEffects(rig), 0.5f) << c.what;
        EXPECT_EQ(speech.LastSpeechEnd, GetTimerMilliseconds()) << c.what;
    }
}

// Cancelling the speech that plays gives the volumes back at once: no later
// end would.
TEST_F(SpeechSystemTest, CancelOfThePlayingSpeechRestoresTheVolumes)
{
    for (uint32_t fade : {0u, 50u}) {
        SoundSystemRig rig;
        CSpeechSystem& speech = rig.speech;
        ASSERT_EQ(speech.Init(), 1);
        const SoundBankHandle bank = speech.GetSpeechBank();
        ASSERT_EQ(speech.Say(3, bank, 1), 1);
        ASSERT_EQ(speech.Say(3 + 1, bank, 1), 1);
        speech.Update(1);
        const SoundHandle playing = speech.GetCurrentHandle();
        ASSERT_NE(playing, 0u);
        // Queued-only leaves the current speech alone.
        speech.Cancel(3, bank, 1, fade);
        EXPECT_EQ(speech.GetCurrentHandle(), playing);
        speech.Cancel(3, bank, 0, fade);
        EXPECT_EQ(speech.GetCurrentHandle(), 0u) << fade;
        EXPECT_EQ(speech.GetCurrentSample(), 0) << fade;
        EXPECT_EQ(speech.HasSubtitle(), 0) << fade;
        EXPECT_FLOAT_EQ(SpMusic(rig), 0.5f) << fade;
        EXPECT_FLOAT_EQ(SpEffects(rig), 0.5f) << fade;
        SpPlayOut(rig, playing);
        EXPECT_EQ(rig.Voices().Find(playing), nullptr) << fade;
        EXPECT_EQ(speech.QueuedCount, 1);
        speech.Update(1); // no end has been recorded: the next starts now
        EXPECT_EQ(speech.GetCurrentSample(), 4);
    }
}

TEST_F(SpeechSystemTest, StopsAndFlushesEmptyTheQueues)
{
    SoundSystemRig rig;
    CSpeechSystem& speech = rig.speech;
    ASSERT_EQ(speech.Init(), 1);
    const SoundBankHandle bank = speech.GetSpeechBank();
    using Operation = void (*)(CSpeechSystem&);
    const Operation operations[] = {
        [](CSpeechSystem& s) { s.FlushAll(); },
        [](CSpeechSystem& s) { s.StopAndFlush(); },
        [](CSpeechSystem& s) { s.Stop(40); },
        [](CSpeechSystem& s) { s.Stop(0); },
    };
    for (Operation operation : operations) {
        rig.Frame(5000);
        speech.Update(1);
        ASSERT_EQ(speech.Say(3, bank, 1), 1);
        speech.Update(1);
        const SoundHandle playing = speech.GetCurrentHandle();
        ASSERT_NE(playing, 0u);
        ASSERT_EQ(speech.Say(4, bank, 1), 1);
        operation(speech);
        EXPECT_EQ(speech.QueuedCount, 0);
        EXPECT_EQ(speech.GetSubtitleCount(), 0);
        // The speech ends; the next update notices it and restores.
        SpPlayOut(rig, playing);
        speech.Update(1);
        EXPECT_EQ(speech.GetCurrentHandle(), 0u);
        EXPECT_FLOAT_EQ(SpMusic(rig), 0.5f);
    }
    speech.Shutdown();
    EXPECT_EQ(speech.Initialised, 0);
    EXPECT_EQ(speech.Say(3, bank, 0), 1);
    EXPECT_EQ(speech.QueuedCount, 0);
}

TEST_F(SpeechSystemTest, LongTextIsMeasuredWithinItsBuffer)
{
    SoundSystemRig rig(false);
    EXPECT_EQ(rig.speech.Say(501, 0, 1), 1);
    EXPECT_EQ(rig.speech.Subtitles[0].displayTime, 96u * 2047u);
}

} // namespace
