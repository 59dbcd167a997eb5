// Voices through the whole engine into the WAV sink: the active set, start
// offsets, time-outs, handles, steals and restarts, fades, linked choices,
// and every voice kind with its parts in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "EngineRig.h"
#include "sound/SoundRandom.h"

using namespace enginetest;

namespace {

constexpr uint16_t kHead = 0x200; // not positioned: every voice at the same gain
constexpr float kVoiceTile = 4096.0f;

// Per-second levels 1000, 2000, ... over seconds of data.
fixtures::SampleDataEntry Seconds(uint32_t seconds)
{
    // The empty level supplies the entry's other fields. Its length describes no data, which is
    // why dataLength is set again once the seconds are appended.
    fixtures::SampleDataEntry e = Level(0, 0);
    for (uint32_t s = 0; s < seconds; ++s) {
        // Each second is 44,100 samples at its own level, so a level heard in the output tells
        // which second was playing. The cast to int16_t limits this to 32 seconds, since 33,000 no
        // longer fits.
        const fixtures::SampleDataEntry part = Level(int16_t(1000 * (s + 1)), 44100);
        e.data.insert(e.data.end(), part.data.begin(), part.data.end());
    }
    e.dataLength = uint32_t(e.data.size());
    return e;
}

template <typename Predicate>
bool WaitUntil(Predicate done)
{
    // Polls for state that other threads change, for at least five seconds before giving up. The
    // predicate runs once per turn, so one that calls Frame also advances the engine's clock each
    // time. After the last sleep it gets one more try.
    for (int i = 0; i < 5000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

std::vector<int16_t> Values(const std::vector<std::pair<int16_t, size_t>>& plateaus, bool dropSilence = true)
{
    // Neighbouring equal levels become one value. Silence is skipped before that comparison, so
    // 1000, 0, 1000, 2000 gives 1000, 2000: a part repeated after a gap counts once unless
    // dropSilence is false.
    std::vector<int16_t> out;
    for (const auto& p : plateaus)
        if (!(dropSilence && p.first == 0) && (out.empty() || out.back() != p.first))
            out.push_back(p.first);
    return out;
}

bool Started(EngineRig& rig, SoundHandle h)
{
    // A handle that is no longer found gives false just like a voice that is still waiting, so
    // tests that need to tell them apart also call Find.
    Voice* v = rig.Voices().Find(h);
    return v && (v->FlagsNow() & Voice::kStarted);
}

} // namespace

TEST(VoiceManagerTest, ThirteenEqualVoicesOnTwelveChannelsStartOnlyTheNearestTwelve)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(OneShot(1, 1, 2000, 50));
    sfx.banks[0].samples[0].flags = kSampleLooped;
    EngineRig rig(sfx, {{Level(500, 4410)}});
    std::vector<SoundHandle> handles;
    for (int i = 0; i < 13; ++i) {
        // Twelve near ones and, third in line, the farthest.
        const float x = (i == 2 ? 5.5f : 0.4f * float(i + 1)) * kVoiceTile;
        // The positions run from 0.4 to 5.2 tiles, except that the third voice sits at 5.5 instead
        // of 1.2. That is still inside the six-tile range, so it loses for want of a channel and
        // not for being out of earshot.
        handles.push_back(rig.Play(1, x, 0.0f));
        ASSERT_NE(handles.back(), 0u);
    }
    rig.Frame(10);
    const std::vector<SoundHandle> active = rig.Voices().ActiveHandles();
    EXPECT_EQ(active.size(), 12u);
    EXPECT_EQ(std::count(active.begin(), active.end(), handles[2]), 0);
    EXPECT_FALSE(Started(rig, handles[2]));
    for (int i = 0; i < 13; ++i) {
        if (i != 2) {
            EXPECT_TRUE(Started(rig, handles[i])) << i;
        }
    }
    // The nearest first.
    EXPECT_EQ(active.front(), handles[0]);
}

TEST(VoiceManagerTest, AVoiceThatBecomesAudibleLateStartsAtItsElapsedOffsetOrTimesOut)
{
    struct Case {
        const char* what;
        uint32_t lengthMs;
        bool starts;
    };
    // After the five seconds below, the first entry has 3,000 ms left and starts, while the second
    // has only 500 ms left and does not.
    for (Case c : {Case{"8 s entry: 5 s in", 8000, true}, Case{"5.5 s entry: under a second left", 5500, false}}) {
        SCOPED_TRACE(c.what);
        fixtures::SfxMap sfx;
        sfx.banks.resize(1);
        sfx.banks[0].samples.push_back(OneShot(1, 1, c.lengthMs));
        EngineRig rig(sfx, {{Seconds(8)}});
        const SoundHandle h = rig.Play(1, 7.0f * kVoiceTile, 0.0f); // beyond the six-tile range
        ASSERT_NE(h, 0u);
        rig.Frame(0);
        EXPECT_FALSE(Started(rig, h));
        // The clock moves without a Frame, so no update sees the voice in between. The next one
        // finds it in range with the whole five seconds elapsed.
        rig.clock.AdvanceMilliseconds(5000);
        const float here[3] = {0.0f, 0.0f, 0.0f};
        ASSERT_EQ(rig.system->MoveVoice(h, here), h);
        rig.Frame(0);
        EXPECT_EQ(Started(rig, h), c.starts);
        if (!c.starts) {
            rig.Frame(1000);
            EXPECT_EQ(rig.Voices().Find(h), nullptr);
            continue;
        }
        // Thirty frames of 100 ms cover the three seconds that remain of the eight.
        for (int i = 0; i < 30; ++i)
            rig.Frame(100);
        const std::vector<int16_t> levels = Values(Plateaus(rig.Samples(), 2000));
        ASSERT_GE(levels.size(), 3u);
        // Seconds 6, 7 and 8 of the entry: levels in the ratio 6 : 7 : 8.
        EXPECT_NEAR(double(levels[1]) / levels[0], 7.0 / 6.0, 0.01);
        EXPECT_NEAR(double(levels[2]) / levels[0], 8.0 / 6.0, 0.01);
    }
}

TEST(VoiceManagerTest, AReusedSlotNoLongerAnswersToItsOldHandle)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(OneShot(1, 1, 500));
    EngineRig rig(sfx, {{Level(100, 1000)}});
    const SoundHandle first = rig.Play(1);
    ASSERT_NE(first, 0u);
    int32_t r = -1;
    rig.system->ExecuteCommand(&r, QvSysCommand::StopHandle(first));
    EXPECT_EQ(r, 0);
    // The stopped voice gives its slot back during an update. Without this frame the second play
    // would have to take another slot.
    rig.Frame(10);
    const SoundHandle second = rig.Play(1);
    // The low 16 bits of a handle are the slot and the high 16 bits its generation, so the same
    // slot with a new generation makes a different handle.
    EXPECT_EQ(second & 0xFFFFu, first & 0xFFFFu);
    EXPECT_NE(second, first);
    EXPECT_EQ(rig.Voices().Find(first), nullptr);
    EXPECT_NE(rig.Voices().Find(second), nullptr);
    rig.system->ExecuteCommand(&r, QvSysCommand::StopHandle(first));
    EXPECT_EQ(r, -1);
    rig.system->ExecuteCommand(&r, QvSysCommand::StopHandle(0));
    EXPECT_EQ(r, -1);
    // A handle whose slot lies in no block.
    EXPECT_EQ(rig.Voices().Find(0x0001FFFFu), nullptr);
}

TEST(VoiceManagerTest, ASlotWhoseGenerationsSumToZeroSkipsHandleZero)
{
    // No output: voices are set up and released without a device.
    SfxEntry entry{1, 0xFFFF, 100, 0};
    SfxVariation variation;
    variation.entryCount = 1;
    variation.entries = &entry;
    SfxSampleRecord sample;
    sample.id = 1;
    sample.variationCount = 1;
    sample.variations = &variation;
    SfxBankRecord bank;
    const float listener[3] = {};
    VoiceManager voices(12, listener);
    PlayRequest request;
    // Slot 0 is taken every time; after 131,071 takes the sum of the
    // generations is a multiple of 65,536.
    SoundHandle last = 0;
    // The count follows from 1 + 2 + ... + n = n(n + 1) / 2. For n = 131,071 that is 131,071 times
    // 65,536, and no smaller n gives a multiple of 65,536.
    for (uint32_t n = 1; n <= 131071; ++n) {
        last = voices.PlayNow(&bank, &sample, request);
        ASSERT_NE(last, 0u) << n;
        ASSERT_EQ(last & 0xFFFFu, 0u);
        int32_t r;
        voices.Stop(&r, last);
        // The update frees the stopped voice's slot. Without it the next play would take slot 1
        // and the check on the low bits would fail.
        voices.Update(listener, 1.0f);
    }
    // Generation 0 in slot 0 would give handle 0, which means no voice, so the slot moves on to
    // generation 1: 1 times 65,536 plus slot 0.
    EXPECT_EQ(last, 65536u);
    EXPECT_EQ(voices.BlockCount(), 1u);
}

TEST(VoiceManagerTest, TheRunningPriorityIsUnsignedSoHighSamplePrioritiesStillWin)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(OneShot(1, 1, 2000, 100, kSampleLooped));
    sfx.banks[0].samples.push_back(OneShot(2, 1, 2000, 40000, kSampleLooped));
    // With a single channel only one of the two voices can be active. The one with the high sample
    // priority is also three tiles away, so distance cannot be what makes it win.
    EngineRig rig(sfx, {{Level(100, 4410)}}, true, 1);
    const SoundHandle low = rig.Play(1);
    const SoundHandle high = rig.Play(2, 3.0f * kVoiceTile, 0.0f);
    rig.Frame(10);
    EXPECT_EQ(rig.Voices().ActiveHandles(), std::vector<SoundHandle>{high});
    EXPECT_TRUE(Started(rig, high));
    EXPECT_FALSE(Started(rig, low));
    // A value above 0x80000000 would be negative as a signed 32-bit number and would sort below
    // the voice of priority 100.
    EXPECT_GT(rig.Voices().Find(high)->Priority(), 0x80000000u);
}

TEST(VoiceManagerTest, AVoiceThatLostItsChannelWaitsAndStartsAgainAtItsOffset)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(OneShot(1, 1, 8000, 100));
    sfx.banks[0].samples.push_back(OneShot(2, 2, 500, 200));
    // The one channel makes the second sample, of priority 200, take it from the first, of
    // priority 100.
    EngineRig rig(sfx, {{Seconds(8), Level(300, 22050)}}, true, 1);
    const SoundHandle lower = rig.Play(1);
    rig.Frame(0);
    ASSERT_TRUE(Started(rig, lower));
    rig.Frame(2000);
    const SoundHandle higher = rig.Play(2);
    rig.Frame(0);
    ASSERT_TRUE(Started(rig, higher));
    // Taken, not finished: it waits.
    ASSERT_TRUE(WaitUntil([&] { return !Started(rig, lower); }));
    Voice* waiting = rig.Voices().Find(lower);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->FlagsNow() & Voice::kFinished);
    // The higher voice times out 750 ms after its start; then the lower one
    // is the most important again, 3,250 ms into its entry.
    rig.Frame(800);
    rig.Frame(450);
    rig.Frame(0);
    EXPECT_EQ(rig.Voices().Find(higher), nullptr);
    EXPECT_TRUE(Started(rig, lower));
    // One second of frames plays the 750 ms left of second 4 and then 250 ms of second 5.
    for (int i = 0; i < 10; ++i)
        rig.Frame(100);
    const std::vector<int16_t> levels = Values(Plateaus(rig.Samples(), 500));
    ASSERT_GE(levels.size(), 3u);
    // Seconds 1 and 2, the higher voice, then 750 ms of second 4 (from
    // 3,250 ms in) and the start of second 5.
    EXPECT_NEAR(double(levels[levels.size() - 2]) / levels[0], 4.0, 0.02);
    EXPECT_NEAR(double(levels.back()) / levels[0], 5.0, 0.02);
}

TEST(VoiceManagerTest, AFadeOfOneHundredSilencesAtTheNextUpdateAndStops)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(OneShot(1, 1, 1000, 100, kSampleLooped | kHead));
    EngineRig rig(sfx, {{Level(800, 4410)}});
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    rig.Frame(100);
    int32_t r = -1;
    rig.system->ExecuteCommand(&r, QvSysCommand::StopHandleWithFade(h, 100));
    EXPECT_EQ(r, 0);
    // Time does not advance in this frame, so it is the update itself that applies the fade and
    // not the passing of time.
    rig.Frame(0);
    const float here[3] = {};
    // A voice faded to nothing already refuses to be moved, one update before the test expects its
    // handle to be gone.
    EXPECT_EQ(rig.system->MoveVoice(h, here), 0u);
    rig.Frame(0);
    EXPECT_EQ(rig.Voices().Find(h), nullptr);
    const size_t before = rig.Samples().size();
    rig.Frame(100);
    const std::vector<int16_t> after = rig.Samples();
    // all_of is true for an empty range, so new samples must have arrived before their silence
    // means anything.
    ASSERT_GT(after.size(), before);
    EXPECT_TRUE(std::all_of(after.begin() + long(before), after.end(), [](int16_t s) { return s == 0; }));
}

TEST(VoiceManagerTest, AFadeTakesItsShareOffEveryUpdateUntilTheVoiceEnds)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(OneShot(1, 1, 1000, 100, kSampleLooped | kHead));
    EngineRig rig(sfx, {{Level(800, 4410)}});
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    int32_t r = -1;
    rig.system->ExecuteCommand(&r, QvSysCommand::StopHandleWithFade(h, 50));
    // 50, 25, 12, 6, 3, 1, 0: the seventh update ends and frees it.
    int updates = 0;
    // Each Frame is one update, so the counter measures updates and not milliseconds. The limit of
    // 20 ends the test if the voice never goes away.
    while (rig.Voices().Find(h) && updates < 20) {
        rig.Frame(10);
        ++updates;
    }
    EXPECT_EQ(updates, 7);
}

TEST(VoiceManagerTest, ALinkedStreamWithNoMatchingLinkWaitsUntilItsParameterChanges)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    fixtures::SfxMapSample s;
    s.id = 1;
    s.flags = kSampleSequence | kSampleContinuous | kSampleLinked | kHead;
    // The id under which SetVoiceParameter reaches this sample's link parameter; the call below
    // has to use the same number.
    s.slot0Id = 9;
    for (int i = 0; i < 2; ++i) {
        fixtures::SfxMapVariation v;
        v.entries.push_back({uint32_t(i + 1), 0xFFFF, 100, 1});
        v.weight = i == 0 ? 0xFFFF : 0xFFFF;
        // The two variations link to each other, but only for values from 20 to 30. The parameter
        // starts outside that range, so after the first part neither link matches and the stream
        // has no next part.
        v.links.push_back({uint32_t(2 - i), 20, 30});
        s.variations.push_back(v);
    }
    sfx.banks[0].samples.push_back(s);
    EngineRig rig(sfx, {{Level(1000, 4410), Level(2000, 4410)}});
    const SoundHandle h = rig.Play(1);
    ASSERT_NE(h, 0u);
    rig.Frame(0);
    Voice* voice = rig.Voices().Find(h);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetKind(), 1);
    // The predicate renders a frame itself, since the first part has to play on before the stream
    // looks for its next one. The plain pointer stays usable because the voice keeps its slot
    // while it waits, which is checked below.
    ASSERT_TRUE(WaitUntil([&] {
        rig.Frame(20);
        return (voice->FlagsNow() & Voice::kNoPart) != 0;
    }));
    EXPECT_EQ(voice->ParameterValue(0), Voice::kNoLinkValue);
    for (int i = 0; i < 5; ++i)
        rig.Frame(100);
    ASSERT_EQ(rig.Voices().Find(h), voice); // waiting, not ended
    // 25 lies within 20 to 30, so a link matches again. The no-part flag must be down before any
    // further Frame, and the next one starts the voice.
    EXPECT_EQ(rig.system->SetVoiceParameter(h, 9, 25), h);
    const float here[3] = {};
    EXPECT_EQ(rig.system->MoveVoice(h, here), h);
    EXPECT_FALSE(voice->FlagsNow() & Voice::kNoPart);
    rig.Frame(0);
    EXPECT_TRUE(Started(rig, h));
}

// Every kind the sample flags select, into the WAV sink.
struct KindCase {
    const char* what;
    uint16_t flags;
    int32_t kind;
};

class VoiceKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(VoiceKindTest, TheFlagsSelectTheKind)
{
    EXPECT_EQ(VoiceManager::KindFor(GetParam().flags), GetParam().kind);
}

// The flags are written as numbers, so a changed constant cannot change these cases with it.
// Without 0x4 the kind is 3 whether looped or not, and 0x10 gives kind 2 with or without 0x2.
INSTANTIATE_TEST_SUITE_P(Kinds, VoiceKindTest,
                         ::testing::Values(KindCase{"single", 0, 3}, KindCase{"looped single", 0x8, 3},
                                           KindCase{"in order", 0x4 | 0x10, 2},
                                           KindCase{"in order, continuous", 0x4 | 0x10 | 0x2, 2},
                                           KindCase{"linked stream", 0x4 | 0x2 | 0x400, 1},
                                           KindCase{"random stream", 0x4 | 0x2, 5},
                                           KindCase{"linked chain", 0x4 | 0x400, 6}, KindCase{"chain", 0x4, 4}));

namespace {

// A sample of n variations, each one entry (sample number i + 1, 100 ms).
fixtures::SfxMapSample Parts(uint32_t id, uint16_t flags, int n, uint16_t interval = 0)
{
    fixtures::SfxMapSample s;
    s.id = id;
    s.flags = flags | kHead;
    // Parameter 4 is the id that the linked tests pass to SetVoiceParameter.
    s.slot0Id = 4;
    for (int i = 0; i < n; ++i) {
        fixtures::SfxMapVariation v;
        v.entries.push_back({uint32_t(i + 1), 0xFFFF, 100, 1});
        // Equal ends leave nothing to chance in the interval, so tests can count on exact start
        // times.
        v.intervalMinMs = v.intervalMaxMs = interval;
        // Weights are cumulative upper bounds. For three parts they are 21,845, 43,690 and 65,535,
        // and the last is 0xFFFF for any n, so that every 16-bit draw falls to some variation.
        v.weight = uint32_t(0xFFFF * (i + 1) / n);
        s.variations.push_back(v);
    }
    return s;
}

std::vector<fixtures::SampleDataEntry> PartLevels(int n)
{
    std::vector<fixtures::SampleDataEntry> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back(Level(int16_t(1000 * (i + 1)), 4410));
    return entries;
}

// The played levels as part numbers (1 = the first variation's).
std::vector<int> PartOrder(EngineRig& rig, size_t minimum = 1000)
{
    const std::vector<int16_t> levels = Values(Plateaus(rig.Samples(), minimum));
    std::vector<int> parts;
    if (levels.empty())
        return parts;
    // The quietest level heard is taken as part 1, so the numbers hold only if the first part was
    // played. Levels 2000 and 3000 alone would be read as 1 and 2. A part that follows itself
    // shows up once.
    const int16_t unit = *std::min_element(levels.begin(), levels.end());
    for (int16_t l : levels)
        parts.push_back(int(std::lround(double(l) / unit)));
    return parts;
}

void Render(EngineRig& rig, int frames, uint32_t ms = 50)
{
    for (int i = 0; i < frames; ++i) {
        // Frame advances the engine's clock by ms, while the short real sleep lets the stream
        // threads refill their buffers between frames.
        rig.Frame(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

TEST(VoiceKindPlayTest, AnOrderedStreamPlaysItsVariationsInOrderAndEnds)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(Parts(1, kSampleSequence | kSampleInOrder | kSampleContinuous, 3));
    EngineRig rig(sfx, {PartLevels(3)});
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    ASSERT_EQ(rig.Voices().Find(h)->GetKind(), 2);
    // Twelve frames of 50 ms are 600 ms, twice the 300 ms of the three parts, so a fourth part
    // would have shown up.
    Render(rig, 12);
    EXPECT_EQ(PartOrder(rig), (std::vector<int>{1, 2, 3}));
    // The voice is released by an update, so the predicate keeps calling Frame while it waits.
    EXPECT_TRUE(WaitUntil([&] {
        rig.Frame(10);
        return rig.Voices().Find(h) == nullptr;
    }));
}

TEST(VoiceKindPlayTest, AStreamWhoseNextPartCannotBeReadEndsAfterItsLastGoodPart)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    fixtures::SfxMapSample s = Parts(1, kSampleSequence | kSampleInOrder | kSampleContinuous, 3);
    // Only the middle variation is broken. The third could still be read, so the test also shows
    // that the stream ends there and does not skip ahead.
    s.variations[1].entries[0].sampleNumber = 99; // past the file's entries
    sfx.banks[0].samples.push_back(s);
    EngineRig rig(sfx, {PartLevels(3)});
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    Render(rig, 6);
    EXPECT_EQ(PartOrder(rig), (std::vector<int>{1}));
    EXPECT_TRUE(WaitUntil([&] {
        rig.Frame(10);
        return rig.Voices().Find(h) == nullptr;
    }));
}

TEST(VoiceKindPlayTest, ALoopedOrderedStreamWrapsToItsFirstVariation)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(Parts(1, kSampleSequence | kSampleInOrder | kSampleLooped, 2));
    EngineRig rig(sfx, {PartLevels(2)});
    rig.Play(1);
    rig.Frame(0);
    // 450 ms hold four whole parts of 100 ms and half of a fifth, enough to see the wrap twice.
    Render(rig, 9);
    const std::vector<int> order = PartOrder(rig);
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{1, 2, 1, 2}));
}

TEST(VoiceKindPlayTest, ALinkedStreamFollowsItsLinksAsTheParameterChanges)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    fixtures::SfxMapSample s = Parts(1, kSampleSequence | kSampleContinuous | kSampleLinked, 3);
    for (auto& v : s.variations)
        v.weight = 0xFFFF; // the first is always the first part
    // Each link names a variation, counted from 1, and the range of parameter values it is for. Up
    // to 50 the first part leads to the second, from 51 to the third, and both lead back to the
    // first.
    s.variations[0].links = {{2, 0, 50}, {3, 51, 127}};
    s.variations[1].links = {{1, 0, 127}};
    s.variations[2].links = {{1, 0, 127}};
    sfx.banks[0].samples.push_back(s);
    EngineRig rig(sfx, {PartLevels(3)});
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    ASSERT_EQ(rig.Voices().Find(h)->GetKind(), 1);
    Render(rig, 6);
    // 90 falls in the range 51 to 127 and switches the first part's link to the third.
    EXPECT_EQ(rig.system->SetVoiceParameter(h, 4, 90), h);
    Render(rig, 8);
    const std::vector<int> order = PartOrder(rig);
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 3), (std::vector<int>{1, 2, 1}));
    // After the change the first variation leads to the third only.
    EXPECT_NE(std::find(order.begin(), order.end(), 3), order.end());
    // The place of the first 3 is not fixed, but the pattern is: of any two neighbours exactly one
    // is part 1, before and after the change.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i] == 1, order[i - 1] != 1) << i;
}

TEST(VoiceKindPlayTest, ARandomStreamChoosesItsPartsByWeightFromTheGenerator)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(Parts(1, kSampleSequence | kSampleContinuous, 3));
    EngineRig rig(sfx, {PartLevels(3)});
    const uint32_t seed = 0x1234567u;
    // Seeded before Play, because the first part is drawn inside that call.
    SoundRandom::SeedAllThreads(seed);
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    ASSERT_EQ(rig.Voices().Find(h)->GetKind(), 5);
    Render(rig, 10);
    // The first part is drawn on this thread, the next ones on the stream
    // thread, both generators starting from the seed.
    auto pick = [](uint32_t value) {
        // The upper 16 bits are compared with the cumulative weights and the first bound not below
        // them wins. A draw of 30,000 passes 21,845 and stops at 43,690, which is part 2. The last
        // bound is 65,535, so the loop always finds one.
        const uint32_t r = value >> 16;
        for (int i = 0; i < 3; ++i)
            if (uint32_t(0xFFFF * (i + 1) / 3) >= r)
                return i + 1;
        return 1;
    };
    uint32_t s = seed;
    std::vector<int> expected{pick(SoundRandom::Step(s))};
    // A second copy of the seed, since the stream thread begins its own sequence. Its first draw
    // therefore repeats the first part.
    uint32_t t = seed;
    for (int i = 0; i < 12; ++i) {
        const int next = pick(SoundRandom::Step(t));
        // PartOrder merges a part that follows itself, so the expected list has to drop such
        // repeats too.
        if (next != expected.back())
            expected.push_back(next);
    }
    const std::vector<int> order = PartOrder(rig);
    ASSERT_GE(order.size(), 3u);
    // Twelve draws are more than the rendered 500 ms can play, so only as many as were heard are
    // compared.
    EXPECT_EQ(order, std::vector<int>(expected.begin(), expected.begin() + long(std::min(order.size(), expected.size()))));
}

namespace {

// The plateaus without the silence before the first sound.
std::vector<std::pair<int16_t, size_t>> Sounded(EngineRig& rig)
{
    auto plateaus = Plateaus(rig.Samples(), 1000);
    // Only leading silence is removed. The gaps between parts stay, because the chain tests
    // measure and count them.
    while (!plateaus.empty() && plateaus.front().first == 0)
        plateaus.erase(plateaus.begin());
    return plateaus;
}

} // namespace

TEST(VoiceKindPlayTest, ALinkedChainStartsItsNextPartAfterTheIntervalAndEndsOnIntervalZero)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    // The first part waits 300 ms and links to the second, whose interval
    // of 0 ends the chain.
    fixtures::SfxMapSample s = Parts(1, kSampleSequence | kSampleLinked, 2, 0);
    s.variations[0].intervalMinMs = s.variations[0].intervalMaxMs = 300;
    s.variations[0].weight = 0xFFFF;
    s.variations[0].links = {{2, 0, 127}};
    sfx.banks[0].samples.push_back(s);
    EngineRig rig(sfx, {PartLevels(2)});
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    Voice* voice = rig.Voices().Find(h);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetKind(), 6);
    auto* chain = static_cast<ChainVoice*>(voice);
    EXPECT_EQ(chain->PartCount(), 1u);
    Render(rig, 10); // 500 ms: the second part starts 550 ms after the first
    ASSERT_NE(chain->CurrentPart(), nullptr);
    // The chain is of kind 6 but its parts are voices of a kind of their own, which KindFor gives
    // for none of the flags tested above.
    EXPECT_EQ(chain->CurrentPart()->GetKind(), 9);
    EXPECT_EQ(chain->CurrentPart()->CurrentVariation()->entries->sampleNumber, 1u);
    // Two more frames bring the time to 600 ms, past the second part's start at 550 ms.
    Render(rig, 2);
    EXPECT_EQ(chain->PartCount(), 1u); // the first went back to its pool
    EXPECT_EQ(chain->CurrentPart()->CurrentVariation()->entries->sampleNumber, 2u);
    // The pool is not tied to this rig, so parts returned by earlier tests may be in it as well;
    // hence at least one.
    EXPECT_GE(LinkedChainPartPoolSize(), 1u);
    Render(rig, 10);
    EXPECT_EQ(rig.Voices().Find(h), nullptr);
    const auto plateaus = Sounded(rig);
    ASSERT_EQ(plateaus.size(), 4u); // part, silence, part, silence
    EXPECT_EQ(plateaus[1].first, 0);
    EXPECT_NEAR(double(plateaus[2].first) / plateaus[0].first, 2.0, 0.01);
    // Starts 550 ms apart, less 100 ms of sound, leave a gap of 450 ms or 19,845 samples. The
    // tolerance of 60 ms is a little more than one frame of 50 ms.
    EXPECT_NEAR(double(plateaus[1].second), 44.1 * 450, 44.1 * 60);
}

TEST(VoiceKindPlayTest, AChainRepeatsItsPartEveryIntervalUntilStopped)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(Parts(1, kSampleSequence, 1, 300));
    EngineRig rig(sfx, {PartLevels(1)});
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    Voice* voice = rig.Voices().Find(h);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetKind(), 4);
    // 1,200 ms reach just to the end of the third part. The next would start at 1,650 ms, so the
    // stop falls into an interval.
    Render(rig, 24); // parts at 0, 550 and 1,100 ms
    EXPECT_EQ(static_cast<ChainVoice*>(voice)->PartCount(), 1u);
    int32_t r = -1;
    rig.system->ExecuteCommand(&r, QvSysCommand::StopHandle(h));
    EXPECT_EQ(r, 0);
    Render(rig, 2);
    EXPECT_EQ(rig.Voices().Find(h), nullptr);
    const auto plateaus = Sounded(rig);
    size_t sounded = 0;
    for (const auto& p : plateaus)
        if (p.first != 0) {
            ++sounded;
            EXPECT_NEAR(double(p.second), 4410.0, 50.0);
        }
    EXPECT_EQ(sounded, 3u);
}

TEST(VoiceKindPlayTest, ADeferredSampleIsStartedByTheVoiceStartThreadWithoutAHandle)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(OneShot(1, 1, 1000, 100, kSampleDeferred | kHead));
    EngineRig rig(sfx, {{Level(700, 22050)}});
    EXPECT_EQ(rig.Play(1), 0u);
    // The fourth argument is handed back as the result when the start is deferred; without it the
    // caller gets 0.
    EXPECT_EQ(rig.Play(1, 0.0f, 0.0f, 77), 77u);
    EXPECT_TRUE(WaitUntil([&] { return rig.Voices().DeferredIdle(); }));
    // Neither deferred play counts as busy, although their sound is only rendered below.
    EXPECT_EQ(rig.Voices().BusyCount(), 0u);
    Render(rig, 4);
    const std::vector<int16_t> levels = Values(Plateaus(rig.Samples(), 1000));
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(levels[0], 0);
}

TEST(VoiceManagerThreadTest, DeferredStartsAndSequencesRunAgainstUpdates)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].samples.push_back(OneShot(1, 1, 200, 100, kSampleDeferred));
    sfx.banks[0].samples.push_back(Parts(2, kSampleSequence | kSampleContinuous, 3));
    sfx.banks[0].samples.push_back(Parts(3, kSampleSequence, 2, 50));
    sfx.banks[0].samples.push_back(OneShot(4, 1, 300, 150));
    EngineRig rig(sfx, {PartLevels(3)}, true, 4);
    std::vector<SoundHandle> handles;
    for (int round = 0; round < 40; ++round) {
        rig.Play(1, float(round % 5) * 100.0f, 0.0f);
        // Samples 2, 3 and 4 take turns: a random stream, a chain and a single voice, all on four
        // channels with the deferred starts beside them.
        handles.push_back(rig.Play(2 + round % 3, float(round % 7) * 500.0f, 0.0f));
        const float here[3] = {float(round), 0.0f, 0.0f};
        // Handles are never taken off the list, so later rounds also move and set voices that have
        // ended or been stopped. Those calls must cope with stale handles while other threads
        // work.
        for (SoundHandle h : handles) {
            rig.system->MoveVoice(h, here);
            rig.system->SetVoiceParameter(h, 4, uint32_t(round * 3));
        }
        if (round % 4 == 3) {
            int32_t r;
            rig.system->ExecuteCommand(&r, QvSysCommand::StopHandle(handles[handles.size() / 2]));
        }
        rig.Frame(25);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    int32_t r;
    rig.system->ExecuteCommand(&r, QvSysCommand::StopSFX());
    for (int i = 0; i < 20; ++i)
        rig.Frame(100);
    // What plays at which moment depends on the threads, so only a bound is checked: 40 rounds
    // with one play each that is not deferred.
    EXPECT_LE(rig.Voices().BusyCount(), 40u);
}

namespace {

// One sample of one variation and entry, built in memory.
struct HandSample {
    SfxEntry entry{1, 0xFFFF, 100, 0};
    SfxVariation variation;
    SfxSampleRecord sample;
    SfxBankRecord bank;
    HandSample()
    {
        variation.entryCount = 1;
        variation.entries = &entry;
        sample.id = 1;
        sample.variationCount = 1;
        sample.variations = &variation;
    }
};

} // namespace

TEST(VoiceManagerTest, PastSixtyFiveThousandFiveHundredAndThirtySixSlotsAPlayIsRefused)
{
    HandSample s;
    s.sample.flags = kSampleLooped;
    const float listener[3] = {};
    VoiceManager voices(12, listener);
    PlayRequest request;
    SoundHandle last = 0;
    // No Update runs in this loop, so no slot is freed and each play has to take a new one.
    for (uint32_t i = 0; i < VoiceManager::kMaxSlots; ++i) {
        last = voices.PlayNow(&s.bank, &s.sample, request);
        ASSERT_NE(last, 0u) << i;
    }
    EXPECT_EQ(voices.PlayNow(&s.bank, &s.sample, request), 0u);
    // Blocks hold 100 slots: 655 blocks would give 65,500, so the last 36 slots need one more.
    EXPECT_EQ(voices.BlockCount(), 656u);
    EXPECT_EQ(voices.BusyCount(), VoiceManager::kMaxSlots);
    // The last slot's handle is found, another generation of it is not.
    EXPECT_EQ(last & 0xFFFFu, 0xFFFFu);
    ASSERT_NE(voices.Find(last), nullptr);
    EXPECT_EQ(voices.Find(last)->Handle(), last);
    EXPECT_EQ(voices.Find(last + 0x10000u), nullptr);
}

TEST(VoiceManagerTest, RangesGivenHighToLowArePutInOrder)
{
    HandSample s;
    s.variation.volumeMin = 90;
    s.variation.volumeMax = 40;
    s.variation.pitchMin = 6;
    s.variation.pitchMax = -4;
    s.variation.slot1Id = 3;
    // Both bits are set, since the cases below expect volume and pitch to follow the one
    // parameter.
    s.variation.slot1Flags = 0x1 | 0x2;
    s.variation.intervalMinMs = 300;
    s.variation.intervalMaxMs = 100;
    SingleVoice voice;
    const float here[3] = {};
    ASSERT_EQ(voice.Setup(&s.bank, &s.sample, here, 0.0f, 1, 0), 0);
    struct Case {
        uint8_t value;
        int32_t volume;
        int32_t pitch;
    };
    // Values run from 0 to 100 across the ordered range. At 50 the volume is 40 + 50 * 50 / 100 =
    // 65 and the pitch is -4 + 10 * 50 / 100 = 1.
    for (Case c : {Case{0, 40, -4}, Case{50, 65, 1}, Case{100, 90, 6}}) {
        EXPECT_TRUE(voice.SetParameter(3, c.value));
        EXPECT_EQ(voice.Volume(), c.volume) << int(c.value);
        EXPECT_EQ(voice.Pitch(), c.pitch) << int(c.value);
    }
    for (int i = 0; i < 50; ++i) {
        const uint32_t interval = voice.ChooseInterval();
        EXPECT_GE(interval, 100u);
        // The upper end is excluded: an interval of 300 ms is not drawn although it is the larger
        // of the two limits.
        EXPECT_LT(interval, 300u);
    }
    // 9 is not the id of the parameter set up above, so the voice reports that nothing was
    // changed.
    EXPECT_FALSE(voice.SetParameter(9, 1));
}

TEST(VoiceManagerTest, ALoopedEntryOfNoLengthStartsLateAtItsBeginning)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    // A looped entry that becomes audible late normally starts at its elapsed time within the
    // loop. With a length of 0 there is no loop to divide the five seconds by, so it has to start
    // at 0.
    sfx.banks[0].samples.push_back(OneShot(1, 1, 0, 100, kSampleLooped));
    EngineRig rig(sfx, {{Seconds(2)}});
    const SoundHandle h = rig.Play(1, 7.0f * kVoiceTile, 0.0f);
    rig.Frame(0);
    rig.clock.AdvanceMilliseconds(5000);
    const float here[3] = {};
    ASSERT_EQ(rig.system->MoveVoice(h, here), h);
    rig.Frame(0);
    EXPECT_TRUE(Started(rig, h));
    // 500 ms from the beginning stay within the first of the two seconds, so a second level would
    // mean a start at some later offset.
    for (int i = 0; i < 5; ++i)
        rig.Frame(100);
    const std::vector<int16_t> levels = Values(Plateaus(rig.Samples(), 2000));
    ASSERT_FALSE(levels.empty());
    // Only the first second's level: the entry played from its start.
    EXPECT_EQ(levels.size(), 1u);
}
