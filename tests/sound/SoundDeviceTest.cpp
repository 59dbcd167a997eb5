// The sound device end to end: voices on stream channels through the mixer
// driver into the WAV sink, read back sample by sample; channel taking and
// stealing, stale ids, stops and ends reaching the voice once, release and
// reopen, ids; the factory's chains; the mixer driver's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/SampleDataWriter.h"
#include "fixtures/TempDir.h"
#include "platform/Clock.h"
#include "platform/WaveMix.h"
#include "sound/FadeFilters.h"
#include "sound/LoopFilters.h"
#include "sound/PcmSources.h"
#include "sound/QMixerDriver.h"
#include "sound/SequenceFilters.h"
#include "sound/SoundDevice.h"
#include "sound/SourceFactory.h"
#include "sound/VoiceDescriptor.h"
#include "fixtures/WavReader.h"

namespace {

// The samples come from a linear congruential generator, so the same n and seed give the same wave
// on each run, and neighbouring values differ enough that a read from a wrong position shows up in
// a comparison.
std::vector<int16_t> Wave(size_t n, int seed)
{
    std::vector<int16_t> v(n);
    uint32_t x = 12345u + uint32_t(seed);
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The shift keeps the top 15 of 32 bits, a value from 0 to 32767 that fits int16_t before
        // the subtraction centres it around zero.
        v[i] = int16_t(x >> 17) - 16384; // -16384..16383
    }
    return v;
}

fixtures::SampleDataEntry Mono16(const std::vector<int16_t>& samples, uint16_t rate)
{
    fixtures::SampleDataEntry e;
    for (int16_t s : samples) {
        // Low byte first. The cast to uint16_t comes before the shift so that a negative sample is
        // split by its bit pattern: -2 is 0xFFFE and is stored as 0xFE, 0xFF.
        e.data.push_back(uint8_t(uint16_t(s)));
        e.data.push_back(uint8_t(uint16_t(s) >> 8));
    }
    e.dataLength = uint32_t(e.data.size());
    e.sampleRate = rate;
    e.bitsPerSample = 16;
    return e;
}

// Records each end in the order it arrives. The lock lets a test poll Count() while DeviceDone
// runs on another thread; the tests index done directly only after Count() has shown that the
// entry is there.
struct Listener : SoundProvider {
    std::mutex lock;
    std::vector<std::pair<uint32_t, int32_t>> done; // (chain id, keep)
    void NextPart(uint32_t, uint32_t) override {}
    void DeviceDone(uint32_t chainId, uint32_t, int32_t keep) override
    {
        std::lock_guard<std::mutex> hold(lock);
        done.push_back({chainId, keep});
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return done.size();
    }
};

// A device on 12 channels over a bank of test entries, the output in a WAV
// file, the clock in the test's hand.
struct Rig {
    fixtures::TempDir dir;
    std::string wav;
    platform::ManualClock clock{1000000};
    SoundDevice* device = nullptr;
    uint32_t source = 0;

    // Writes the bank, opens the device on the WAV sink and loads the bank as a source. Failures
    // are reported with EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    explicit Rig(const std::vector<fixtures::SampleDataEntry>& entries, uint32_t channels = 12)
    {
        const std::vector<uint8_t> bytes = fixtures::WriteSampleData(entries);
        const std::string bank = dir.File("bank.sdt");
        fixtures::WriteFileBytes(bank, bytes.data(), bytes.size());
        wav = dir.File("out.wav");
        // The variable is set only around Open, so it must be in place before that call, and it is
        // taken away afterwards so that later opens in the same process do not write to this rig's
        // file.
        setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
        device = new SoundDevice;
        SoundOpenDescriptor open;
        open.channelCount = channels;
        open.options = 0x40 | 0x800; // y is up; 44,100 Hz asked
        int32_t result = -1;
        device->Open(&result, &open);
        unsetenv("DEEPS_AUDIO_WAV");
        EXPECT_EQ(result, 0);
        source = device->CreateSource(kBankMapped, bank.c_str());
        EXPECT_NE(source, 0u);
    }
    // The destructor body runs before the members are destroyed, so the device lets go while the
    // clock and the temporary directory still exist.
    ~Rig() { device->Release(); }

    // Builds a descriptor in which flags names the fields that count. Sample numbers start at 1,
    // so Voice(1) plays the first entry of the bank. Without an owner the callback flag stays
    // down, and no listener hears the end.
    VoiceDescriptor Voice(uint32_t sample, int32_t priority = 5, SoundProvider* owner = nullptr)
    {
        VoiceDescriptor v;
        v.sampleNumber = sample;
        v.sourceHandle = source;
        v.priority = priority;
        v.flags = kVoiceSampleNumber | kVoiceSourceHandle | kVoicePriority;
        if (owner) {
            v.callbackOwner = owner;
            v.flags |= kVoiceCallbackOwner;
        }
        return v;
    }
    // Queues (with an owner) and starts as the output does; answers the id
    // the voice keeps.
    uint32_t Start(VoiceDescriptor v)
    {
        // v is this function's own copy, because both calls take its address and may change it. An
        // answer of 0 from QueueVoice is passed on as it is: StartVoice then finds a channel
        // itself instead of joining a queued chain.
        const uint32_t queued = device->QueueVoice(0, &v);
        const uint32_t started = device->StartVoice(queued, &v);
        if (!started)
            return 0;
        // The queued id wins because it is the one the device later reports to the owner's
        // DeviceDone and accepts in Activate and Control.
        return queued ? queued : started;
    }
    std::vector<int16_t> Render(uint32_t ms)
    {
        // Time moves only here, so the clock must be advanced before Commit for there to be
        // anything to render. The file is read again from its path each time, so the answer is not
        // limited to the last step.
        clock.AdvanceMilliseconds(ms);
        device->Commit();
        return fixtures::ReadWavSamples(wav);
    }
};

// Polls about once a millisecond, up to 5000 times, so a missing end fails the test after some
// five seconds instead of hanging it. The count is read once more at the end, which decides the
// answer.
bool WaitFor(Listener& listener, size_t count)
{
    for (int i = 0; i < 5000 && listener.Count() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return listener.Count() >= count;
}

// The pan gain of a source at the listener's own place, x and z both 0. Only the left value is
// returned, and the sample-exact test expects it on both sides.
int32_t HeadGain()
{
    int32_t l, r;
    platform::WaveMixPanGains(0.0f, 0.0f, &l, &r);
    return l;
}

TEST(SoundDeviceTest, VoicesAreReadBackFromTheWavSinkSampleExactly)
{
    const std::vector<int16_t> samples = Wave(30000, 1);
    struct Case {
        const char* what;
        uint16_t rate;
        int32_t pitch; // applied when nonzero
        uint32_t step; // 16.16 source frames per output frame
    };
    // The step is the entry rate over the 44,100 Hz output rate, times the pitch ratio, in 16.16:
    // 22050 / 44100 x 65536 = 0x8000. The two cases with that step land halfway between source
    // frames on each odd output frame, so they exercise the interpolation.
    for (Case c : {Case{"44,100 Hz", 44100, 0, 0x10000}, Case{"22,050 Hz", 22050, 0, 0x8000},
                   Case{"pitch 96: an octave up", 44100, 96, 0x20000}, Case{"pitch -96", 44100, -96, 0x8000}}) {
        SCOPED_TRACE(c.what);
        Rig rig({Mono16(samples, c.rate)});
        VoiceDescriptor v = rig.Voice(1);
        const uint32_t id = rig.Start(v);
        ASSERT_NE(id, 0u);
        VoiceDescriptor change;
        change.flags = kVoiceVolume | (c.pitch ? uint32_t(kVoicePitch) : 0u);
        // Volume and pitch are applied before Activate, so they hold from the first output frame
        // on. The comparison below starts at frame 0 and would fail if they came later.
        change.volume = 100;
        change.pitch = c.pitch;
        int32_t result = -1;
        EXPECT_EQ(*rig.device->ApplyVoice(&result, id, &change), 0);
        ASSERT_EQ(*rig.device->Activate(&result, id), 0);
        const std::vector<int16_t> out = rig.Render(200);
        // 200 ms at 44,100 Hz is 8820 frames of two samples each. At the fastest step, two source
        // frames per output frame, the loop reads up to index 17639, well inside the 30000
        // samples.
        ASSERT_EQ(out.size(), 2u * 8820);
        // Both factors are fixed point with 15 fraction bits, so their product is shifted back by
        // 15. The device's volume of 100 corresponds to 100 x 258 = 25800 on the mixer's scale.
        const int32_t gain = (platform::WaveMixVolumeGain(100 * 258) * HeadGain()) >> 15;
        uint64_t position = 0;
        for (size_t f = 0; f < 8820; ++f, position += c.step) {
            const size_t i = size_t(position >> 16);
            const int32_t s0 = samples[i];
            const int32_t s1 = samples[i + 1];
            // Linear interpolation with the low 16 bits as the fraction. At step 0x8000, frame 1
            // has position 0x8000: with s0 = 100 and s1 = 103 the value is 100 + ((3 x 32768) >>
            // 16) = 101, rounded down just as the mixer must do it.
            const int32_t value = s0 + int32_t(((s1 - s0) * int64_t(position & 0xFFFF)) >> 16);
            ASSERT_EQ(out[2 * f], (value * gain) >> 15) << f;
            ASSERT_EQ(out[2 * f + 1], (value * gain) >> 15) << f;
        }
    }
}

TEST(SoundDeviceTest, APositionedVoiceHasItsGainsByAzimuthAndDistance)
{
    // A constant wave makes interpolation irrelevant: each source frame is 9000, so the first
    // output pair shows the left and right gains directly.
    const std::vector<int16_t> samples(20000, 9000);
    Rig rig({Mono16(samples, 44100)});
    VoiceDescriptor v = rig.Voice(1);
    v.mode = kModePositioned3D;
    const uint32_t id = rig.Start(v);
    ASSERT_NE(id, 0u);
    const float position[3] = {3.0f, 0.0f, 4.0f}; // right 3, ahead 4, 5 away
    VoiceDescriptor place;
    place.mode = kModePositioned3D;
    place.flags = kVoicePosition | kVoiceDistances;
    place.position = position;
    place.distances[0] = 2.0f;
    place.distances[1] = 40.0f;
    place.distances[2] = 0.5f;
    int32_t result = -1;
    EXPECT_EQ(*rig.device->ApplyVoice(&result, id, &place), 0);
    ASSERT_EQ(*rig.device->Activate(&result, id), 0);
    const std::vector<int16_t> out = rig.Render(20);
    ASSERT_GE(out.size(), 2u);
    int32_t pan[2];
    // The pan takes the sideways and forward parts of the position only, 3 and 4. The height of 0
    // plays no part in it.
    platform::WaveMixPanGains(3.0f, 4.0f, &pan[0], &pan[1]);
    const int32_t distance = platform::WaveMixDistanceGain(5.0f, {16, 2.0f, 40.0f, 0.5f});
    // Inside the limits the gain is min / (min + rolloff x (distance - min)), here 2 / (2 + 0.5 x
    // (5 - 2)) = 2 / 3.5, about 0.571. This checks the helper itself, which the sample comparison
    // below relies on.
    EXPECT_NEAR(distance / 32768.0, 2.0 / 3.5, 1e-4);
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(out[side], (9000 * ((((32768 * pan[side]) >> 15) * distance) >> 15)) >> 15) << side;
    // Samples are interleaved left then right, and the source stands to the right.
    EXPECT_GT(out[1], out[0]);
}

TEST(SoundDeviceTest, AThirteenthVoiceStealsOnlyFromALowerPriority)
{
    Listener listener;
    Rig rig({Mono16(Wave(40000, 2), 22050)});
    std::vector<uint32_t> ids;
    for (int i = 0; i < 12; ++i) {
        // Voice 4 gets priority 2 and the other eleven get 5, which makes it the only candidate
        // for stealing. The index in the top bits of each id shows that free channels are handed
        // out from the lowest up.
        ids.push_back(rig.Start(rig.Voice(1, i == 4 ? 2 : 5, &listener)));
        ASSERT_NE(ids.back(), 0u);
        EXPECT_EQ(ids.back() >> kChannelIndexShift, uint32_t(i));
    }
    // Not above the lowest (2): no channel.
    EXPECT_EQ(rig.Start(rig.Voice(1, 2, &listener)), 0u);
    EXPECT_EQ(listener.Count(), 0u);
    VoiceDescriptor high = rig.Voice(1, 9, &listener);
    // The stealing happens here, at queueing, not at the start: the new id already carries channel
    // index 4, and stolenChannelId names the channel that was taken.
    const uint32_t queued = rig.device->QueueVoice(0, &high);
    ASSERT_NE(queued, 0u);
    EXPECT_EQ(queued >> kChannelIndexShift, 4u);
    EXPECT_NE(high.stolenChannelId, 0u);
    EXPECT_EQ(high.stolenChannelId >> kChannelIndexShift, 4u);
    ASSERT_NE(rig.device->StartVoice(queued, &high), 0u);
    // The robbed voice heard its end once, as stolen.
    ASSERT_EQ(listener.Count(), 1u);
    // A keep of 1 marks an end by stealing; a stop and a natural end report 0, as the next test
    // checks.
    EXPECT_EQ(listener.done[0].second, 1);
    // Its id is stale everywhere.
    const uint32_t stale = ids[4];
    int32_t result = 0;
    VoiceDescriptor change;
    change.flags = kVoiceVolume;
    change.volume = 50;
    EXPECT_EQ(*rig.device->ApplyVoice(&result, stale, &change), -1);
    EXPECT_EQ(*rig.device->Activate(&result, stale), -1);
    EXPECT_EQ(*rig.device->Control(&result, stale, kControlStop, kScopeChannel), -1);
    VoiceDescriptor next = rig.Voice(1);
    // A nonzero id that is no longer live is refused. It is not treated like 0, which would let
    // StartVoice look for another channel.
    EXPECT_EQ(rig.device->StartVoice(stale, &next), 0u);
    // Ids beyond the table and 0 fail too.
    EXPECT_EQ(*rig.device->Activate(&result, 12u << kChannelIndexShift | 1), -1);
    EXPECT_EQ(*rig.device->Activate(&result, 0), -1);
    EXPECT_EQ(listener.Count(), 1u);
}

TEST(SoundDeviceTest, StopsAndEndsReachTheVoiceOnce)
{
    Listener listener;
    // At 44,100 Hz the first entry lasts about 68 ms and the second about 907 ms, so the short one
    // can end by itself while the long one is stopped by hand.
    Rig rig({Mono16(Wave(3000, 3), 44100), Mono16(Wave(40000, 4), 44100)});
    const uint32_t shortId = rig.Start(rig.Voice(1, 5, &listener));
    const uint32_t longId = rig.Start(rig.Voice(2, 5, &listener));
    ASSERT_NE(shortId, 0u);
    ASSERT_NE(longId, 0u);
    int32_t result = -1;
    ASSERT_EQ(*rig.device->Activate(&result, shortId), 0);
    ASSERT_EQ(*rig.device->Activate(&result, longId), 0);
    EXPECT_EQ(*rig.device->Control(&result, longId, kControlStop, kScopeChannel), 0);
    // No rendering and no waiting comes between the stop and this check: Control delivers the end
    // before it returns.
    ASSERT_EQ(listener.Count(), 1u);
    EXPECT_EQ(listener.done[0], std::make_pair(longId, 0));
    EXPECT_EQ(*rig.device->Control(&result, longId, kControlStop, kScopeChannel), -1);
    // The short voice ends by itself once its data and drain have played.
    for (int i = 0; i < 20 && listener.Count() < 2; ++i)
        rig.Render(100);
    ASSERT_TRUE(WaitFor(listener, 2));
    EXPECT_EQ(listener.done[1], std::make_pair(shortId, 0));
    // Half a second more gives a repeated end the chance to appear before the count is checked
    // again.
    rig.Render(500);
    EXPECT_EQ(listener.Count(), 2u);
    EXPECT_EQ(rig.device->LiveChannel(shortId), nullptr);
}

TEST(SoundDeviceTest, ReleaseAndReopenKeepTheChannelTable)
{
    Listener listener;
    Rig rig({Mono16(Wave(40000, 5), 22050)}, 5);
    StreamChannelTable* table = rig.device->Channels();
    ASSERT_EQ(table->Count(), 5u);
    const uint32_t id = rig.Start(rig.Voice(1, 5, &listener));
    ASSERT_NE(id, 0u);
    rig.device->ReleaseDriver();
    EXPECT_FALSE(rig.device->IsOpenDevice());
    // Releasing the driver ends the live voice and tells its owner, although the voice was never
    // activated.
    EXPECT_EQ(listener.Count(), 1u);
    EXPECT_EQ(rig.Start(rig.Voice(1)), 0u); // closed: no voice
    SoundOpenDescriptor open;
    // Nine channels are asked for, but the table made at the first open has five and stays. The
    // reopened driver must therefore report 5, or driver and table would disagree about which
    // channels exist.
    open.channelCount = 9;
    open.options = 0x40;
    int32_t result = -1;
    setenv("DEEPS_HEADLESS", "1", 1);
    EXPECT_EQ(*rig.device->Reopen(&result, &open), 0);
    EXPECT_EQ(rig.device->Channels(), table);
    EXPECT_EQ(rig.device->Driver()->GetChannelCount(), 5u);
    EXPECT_NE(rig.Start(rig.Voice(1)), 0u);
}

TEST(SoundDeviceTest, ChannelIdsWrapWithin26BitsAndSkipZero)
{
    platform::Event refill(true, false);
    StreamChannel channel(3, &refill);
    EXPECT_EQ(channel.NextId(), (3u << 26) + 1);
    // An id is the channel index above 26 bits of serial. From mask - 1 the next serial is the
    // mask itself, the largest; the one after would wrap to 0 and goes to 1 instead. A serial of 0
    // on channel 0 would make the id 0, which stands for no voice.
    channel.SeedSerial(kChannelSerialMask - 1);
    EXPECT_EQ(channel.NextId(), (3u << 26) + kChannelSerialMask);
    EXPECT_EQ(channel.NextId(), (3u << 26) + 1); // not 3 << 26, not 4 << 26
    EXPECT_EQ(reinterpret_cast<uintptr_t>(channel.Block()) % 32, 0u);
}

TEST(SoundDeviceTest, TheSourceTableRefusesHandlesItDoesNotHold)
{
    Rig rig({Mono16(Wave(100, 6), 22050)});
    // The first handle is 65536, not 0, since CreateSource answers 0 for a failure.
    EXPECT_EQ(rig.source, 65536u);
    EXPECT_EQ(rig.device->GetSourceEntryCount(rig.source), 1u);
    EXPECT_EQ(rig.device->GetSourceEntryCount(rig.source + 1), 0u);
    EXPECT_EQ(rig.device->GetSourceEntryCount(0), 0u);
    EXPECT_EQ(rig.device->CreateSource(3, "x"), 0u);
    EXPECT_EQ(rig.device->CreateSource(kBankMapped, rig.dir.File("missing.sdt").c_str()), 0u);
    VoiceDescriptor v = rig.Voice(1);
    // A voice that names an unknown source must fail as a whole: StartVoice answers 0.
    v.sourceHandle = rig.source + 1;
    EXPECT_EQ(rig.device->StartVoice(0, &v), 0u);
    int32_t result = 0;
    EXPECT_EQ(*rig.device->ReleaseSource(&result, rig.source + 7), -1);
    EXPECT_EQ(*rig.device->ReleaseSource(&result, rig.source), 0);
    EXPECT_EQ(*rig.device->ReleaseSource(&result, rig.source), -1);
    // The released place is used again and gives the same handle, so a caller that keeps a handle
    // after ReleaseSource may later reach a different source through it.
    EXPECT_EQ(rig.device->CreateSource(kBankMapped, rig.dir.File("bank.sdt").c_str()), 65536u);
}

// ---------------------------------------------------------------------------
// The factory.

std::vector<const std::type_info*> ChainTypes(QvAudioSource* top)
{
    std::vector<const std::type_info*> types;
    // Walks from the outermost filter inward and stops after the leaf, whose GetInner is null.
    // typeid on the dereferenced pointer gives the dynamic type, so the list shows what was really
    // built.
    for (QvAudioSource* s = top; s; s = s->GetInner())
        types.push_back(&typeid(*s));
    return types;
}

TEST(SoundDeviceTest, TheFactoryWrapsTheLeafInItsOrder)
{
    fixtures::SampleDataEntry plain = Mono16(Wave(8000, 7), 22050);
    fixtures::SampleDataEntry region = plain;
    region.loopStart = 400;
    region.loopEnd = 8000;
    Rig rig({plain, region});
    Listener owner;
    struct Case {
        const char* what;
        uint32_t sample;
        uint32_t flags;
        uint32_t mode;
        int32_t loops;
        std::vector<const std::type_info*> types;
    };
    // Types are listed from the outermost filter to the leaf. The start offset in the first case
    // adds no filter of its own, and the sequence owner adds none once a crossfade or an overlap
    // is asked for.
    const std::vector<Case> cases = {
        {"everything but overlaps", 1, kVoiceStartOffset | kVoiceLoopCount | kVoiceSequenceOwner,
         kModeFadeIn | kModeFadeOut, 3,
         {&typeid(QvSequenceFilter), &typeid(QvFadeOutFilter), &typeid(QvFadeInFilter), &typeid(QvLoopFilter),
          &typeid(QvPcmMemorySource)}},
        {"crossfade wins over overlap, no sequence", 1, kVoiceSequenceOwner, kModeCrossfade | kModeOverlap, 0,
         {&typeid(QvCrossfadeFilter), &typeid(QvPcmMemorySource)}},
        {"overlap", 1, kVoiceSequenceOwner, kModeOverlap, 0,
         {&typeid(QvOverlapFilter), &typeid(QvPcmMemorySource)}},
        {"a loop region over the whole-entry loop", 2, kVoiceLoopCount, 0, kLoopForever,
         {&typeid(QvLoopRegionFilter), &typeid(QvPcmMemorySource)}},
        {"a count of 1: no loop", 1, kVoiceLoopCount, 0, 1, {&typeid(QvPcmMemorySource)}},
    };
    platform::Event refill(true, false);
    StreamChannel channel(0, &refill);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceDescriptor v = rig.Voice(c.sample);
        // The loop count, sequence owner and offset below are filled in for all cases, but only
        // flagged fields may count. The last two cases would gain a sequence filter if the factory
        // looked at the pointer instead of the flag.
        v.flags |= c.flags;
        v.mode = c.mode;
        v.loopCount = c.loops;
        v.sequenceOwner = &owner;
        v.startOffsetMs = 10;
        QvAudioSource* top = SourceFactory::BuildChain(&channel, &v, 77, rig.device);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->Id(), 77u);
        EXPECT_EQ(top->Find(77), top);
        EXPECT_EQ(ChainTypes(top), c.types);
        // BuildChain clears the flags and the fade-in mode it has used up, so a descriptor cannot
        // be passed to it twice for the same result; each case builds a new one.
        EXPECT_EQ(v.flags & (kVoiceSourceHandle | kVoiceLoopCount | kVoiceSampleNumber), 0u);
        EXPECT_EQ(v.mode & kModeFadeIn, 0u);
        // Building also leaves the entry's sample rate on the channel, where playing it can pick
        // it up.
        EXPECT_EQ(channel.StoredRate(), 22050u);
        // The caller owns the chain that BuildChain returns and gives it up through the top
        // filter.
        top->Release();
    }
    VoiceDescriptor missing = rig.Voice(3);
    EXPECT_EQ(SourceFactory::BuildChain(&channel, &missing, 1, rig.device), nullptr);
    // A notify chain exists only for a voice with a callback owner; otherwise the answer is null,
    // which is no error.
    VoiceDescriptor quiet = rig.Voice(1);
    EXPECT_EQ(SourceFactory::BuildNotifyChain(&quiet), nullptr);
    quiet.flags |= kVoiceCallbackOwner;
    quiet.callbackOwner = &owner;
    QvAudioSource* notify = SourceFactory::BuildNotifyChain(&quiet);
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(typeid(*notify), typeid(QvEndNotifyFilter));
    notify->Release();
}

// ---------------------------------------------------------------------------
// The mixer driver.

struct OpenDriver {
    QvQMixerDriver driver;
    OpenDriver(uint32_t channels = 6, uint32_t flags = 0)
    {
        QvDriverSettings settings;
        settings.channelCount = channels;
        settings.flags = flags;
        int32_t result = -1;
        driver.Open(&result, &settings);
        EXPECT_EQ(result, 0);
    }
    ~OpenDriver() { driver.Close(); }
    // Asks the mixer itself, not the driver, so the tests see what really arrived there and not
    // what the driver remembers.
    platform::QMixChannelState Channel(int32_t c)
    {
        platform::QMixChannelState state;
        EXPECT_TRUE(platform::QSWaveMixQueryChannel(driver.Mixer(), c, &state));
        return state;
    }
};

TEST(SoundDeviceTest, TheMixerDriverKeepsItsRatesVolumesAndPitches)
{
    int32_t result = 0;
    {
        OpenDriver d(6, 0x200);
        EXPECT_EQ(d.driver.Config()->words[2], 11025u);
        const platform::QMixHandle first = d.driver.Mixer();
        // Already in force: success and no re-open; the base rule says -1.
        EXPECT_EQ(*d.driver.SetSampleRate(&result, 0x200), 0);
        EXPECT_EQ(d.driver.Mixer(), first);
        QvSoundDriver base;
        EXPECT_EQ(*base.SetSampleRate(&result, 0x400), -1);
        EXPECT_EQ(*base.SetSampleRate(&result, 0x200), 0);
        // Of the three bits under the mask only 0x4 is up after 0x200 was accepted, so the refused
        // 0x400 before it left no trace.
        EXPECT_EQ(base.GetFlags() & 0x1C, 0x4u);
        EXPECT_EQ(*base.SetSampleRate(&result, 0), 0);
        // A new rate re-opens with the first channel count.
        EXPECT_EQ(*d.driver.SetSampleRate(&result, 0x400), 0);
        EXPECT_NE(d.driver.Mixer(), first);
        EXPECT_EQ(d.driver.Config()->words[2], 22050u);
        EXPECT_EQ(d.driver.GetChannelCount(), 6u);
        platform::QMixSessionState session;
        ASSERT_TRUE(platform::QSWaveMixQuerySession(d.driver.Mixer(), &session));
        EXPECT_EQ(session.channelCount, 6);
    }
    OpenDriver d;
    struct Volume {
        int32_t volume;
        int32_t result;
        int32_t mixer;
    };
    // The scale is volume x 258, so 126 gives 32508. 127 would give 32766 and is set to the full
    // 32767 instead. Values outside 0 to 127 are refused, and their mixer column is not compared.
    for (Volume v : {Volume{127, 0, 32767}, Volume{126, 0, 126 * 258}, Volume{0, 0, 0}, Volume{128, -1, 0},
                     Volume{-1, -1, 0}}) {
        SCOPED_TRACE(v.volume);
        EXPECT_EQ(*d.driver.SetChannelVolume(&result, 1, v.volume), v.result);
        if (v.result == 0) {
            EXPECT_EQ(d.Channel(1).volume, v.mixer);
        }
    }
    EXPECT_EQ(*d.driver.SetChannelVolume(&result, 6, 100), -1); // channel at the count
    struct Pitch {
        int32_t index;
        uint32_t hz;
    };
    // The ratio is 2^(index / 96), with the index held to -384..384, four octaves either way. So
    // 522 gives 22050 x 16 = 352800, -500 gives 22050 / 16 = 1378, and 12 gives 22050 x 1.0905 =
    // 24046 after rounding.
    for (Pitch p : {Pitch{0, 22050}, Pitch{96, 44100}, Pitch{-96, 11025}, Pitch{384, 352800}, Pitch{522, 352800},
                    Pitch{-500, 1378}, Pitch{12, 24046}}) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(*d.driver.SetChannelPitch(&result, 22050, 2, p.index), 0);
        EXPECT_EQ(d.Channel(2).frequency, p.hz);
    }
    EXPECT_EQ(PitchRatio(96), 2.0f);
    EXPECT_EQ(PitchRatio(-96), 0.5f);
    EXPECT_EQ(PitchRatio(384), 16.0f);
}

TEST(SoundDeviceTest, TheMixerDriverMapsAxesAndRefusesPositionsThatAreNotNumbers)
{
    OpenDriver d;
    int32_t result = 0;
    const float p[3] = {1.0f, 2.0f, 3.0f};
    struct Case {
        bool upIsSecond;
        int32_t positioned;
        float expected[3];
        bool placed;
    };
    // The mixer has its height second. Unless the flag says the caller does too, a positioned
    // channel's second and third parts are exchanged: {1, 2, 3} arrives as {1, 3, 2}. An
    // unpositioned channel gets its numbers unchanged and is not marked as placed.
    for (Case c : {Case{false, 1, {1, 3, 2}, true}, Case{true, 1, {1, 2, 3}, true}, Case{false, 0, {1, 2, 3}, false}}) {
        SCOPED_TRACE(c.upIsSecond * 2 + c.positioned);
        // The cases share one driver, so the flag has to be set or cleared each time; otherwise
        // the second case would leak into the third.
        if (c.upIsSecond)
            d.driver.SetFlags(kDriverUpIsSecond);
        else
            d.driver.ClearFlags(kDriverUpIsSecond);
        EXPECT_EQ(*d.driver.SetChannelPosition(&result, 0, p, c.positioned, 0, 0), 0);
        const platform::QMixChannelState s = d.Channel(0);
        EXPECT_EQ(s.placed, c.placed);
        EXPECT_EQ(s.position.x, c.expected[0]);
        EXPECT_EQ(s.position.y, c.expected[1]);
        EXPECT_EQ(s.position.z, c.expected[2]);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[3] = {0.0f, nan, 1.0f};
    const float inf[3] = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    EXPECT_EQ(*d.driver.SetChannelPosition(&result, 0, bad, 1, 0, 0), -1);
    EXPECT_EQ(*d.driver.SetChannelPosition(&result, 0, inf, 1, 0, 0), -1);
    EXPECT_EQ(d.Channel(0).position.y, 2.0f); // unchanged: nothing reached the mixer
    // The first array is good and the second holds a NaN: one bad number is enough to refuse the
    // whole call.
    EXPECT_EQ(*d.driver.SetListenerPosition(&result, p, bad, 1, 0), -1);
    EXPECT_EQ(*d.driver.SetChannelPosition(&result, 6, p, 1, 0, 0), -1);
    EXPECT_EQ(*d.driver.SetListenerPosition(&result, p, p, 0, 1), 0);
    platform::QMixSessionState session;
    ASSERT_TRUE(platform::QSWaveMixQuerySession(d.driver.Mixer(), &session));
    EXPECT_EQ(session.listener.z, 2.0f); // the last case left y and z exchanged
    // The second array passed above has an x of 1, so the 0 here shows that it was not taken as a
    // velocity by that call.
    EXPECT_EQ(session.velocity.x, 0.0f);
}

} // namespace

namespace {

// Next parts on demand (at most a fixed number), and the ends counted.
struct Parts : SoundProvider {
    SoundDevice* device = nullptr;
    uint32_t source = 0;
    // The counters are atomic because the callbacks can run on the rendering thread and on the
    // test's thread at the same time.
    std::atomic<int> parts{0};
    std::atomic<int> attached{0};
    std::atomic<int> done{0};
    void NextPart(uint32_t chainId, uint32_t) override
    {
        // fetch_add answers the old value, so the first 300 calls start a part and later ones
        // return without one, which lets the chains run out and the voices end.
        if (parts.fetch_add(1) >= 300)
            return;
        VoiceDescriptor v;
        v.sampleNumber = 1;
        v.sourceHandle = source;
        v.flags = kVoiceSampleNumber | kVoiceSourceHandle;
        // Starting with the chain's own id adds the part to that chain instead of taking a new
        // channel. The call is made from inside the callback, and it may fail if the voice has
        // gone in the meantime.
        if (device->StartVoice(chainId, &v))
            attached.fetch_add(1);
    }
    void DeviceDone(uint32_t, uint32_t, int32_t) override { done.fetch_add(1); }
};

TEST(SoundDeviceTest, PlaysStealsStopsAndNextPartsWhileAnotherThreadRenders)
{
    Rig rig({Mono16(Wave(2000, 8), 44100), Mono16(Wave(30000, 9), 22050)});
    Parts parts;
    parts.device = rig.device;
    parts.source = rig.source;
    // The raw handle is fetched once, before the thread starts, and belongs to the open session.
    // The renderer must therefore be joined before ReleaseDriver closes it.
    const platform::QMixHandle mixer = static_cast<QvQMixerDriver*>(rig.device->Driver())->Mixer();
    std::atomic<bool> stop{false};
    // The renderer pauses a little after each pump, as a device's mixing
    // thread waits for its next period: pumping without a pause, it took
    // the mixer's lock again the moment it let it go, and under
    // ThreadSanitizer on an idle machine the test's own thread waited for
    // it so long that the test took 105 s; it takes a tenth of a second.
    std::thread renderer([&] {
        while (!stop.load()) {
            rig.clock.AdvanceMilliseconds(5);
            platform::QSWaveMixPump(mixer);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // Joins the renderer on every way out of the test, a failed assertion's
    // early return included (a joinable thread's destructor ends the process).
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner()
        {
            stop.store(true);
            if (thread.joinable())
                thread.join();
        }
    } joiner{stop, renderer};
    uint32_t seed = 7;
    // A fixed seed keeps the requests repeatable, while their interleaving with the renderer
    // varies from run to run. The answer lies in 0..n-1.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 13) % n;
    };
    int queued = 0;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 400; ++i) {
        VoiceDescriptor v = rig.Voice(1 + next(2), int32_t(next(10)), &parts);
        v.flags |= kVoiceSequenceOwner;
        v.sequenceOwner = &parts;
        const uint32_t queuedId = rig.device->QueueVoice(0, &v);
        if (!queuedId)
            continue;
        // Counted as soon as QueueVoice gives a channel, because from then on exactly one end is
        // owed, whether or not the start succeeds.
        ++queued;
        // The renderer may end a queued voice before it is started (its
        // notification part has nothing to play): its end is heard all the
        // same, and a start then finds the id gone.
        if (!rig.device->StartVoice(queuedId, &v))
            continue;
        int32_t result = -1;
        rig.device->Activate(&result, queuedId);
        ids.push_back(queuedId);
        if (next(3) == 0) {
            // ids also keeps voices that have ended or been robbed, so some stops and changes hit
            // stale ids on purpose. Their results are ignored, since both outcomes are correct
            // here.
            rig.device->Control(&result, ids[next(uint32_t(ids.size()))], kControlStop, kScopeChannel);
        }
        VoiceDescriptor change;
        change.flags = kVoiceVolume | kVoicePitch;
        change.volume = int32_t(next(128));
        change.pitch = int32_t(next(200)) - 100;
        rig.device->ApplyVoice(&result, ids[next(uint32_t(ids.size()))], &change);
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    renderer.join();
    // The order matters: the renderer is joined first, then releasing the driver ends the voices
    // still alive, and only then is the number of ends final.
    rig.device->ReleaseDriver();
    // Every voice that got a channel heard its end exactly once.
    EXPECT_EQ(parts.done.load(), queued);
    // More voices than the 12 channels means that channels were stolen or used again during the
    // run.
    EXPECT_GT(queued, 12);
}

} // namespace

namespace {

TEST(SoundDeviceTest, AReopenedMixerNeverFreesTheClosedSessionsWaves)
{
    OpenDriver d(4);
    platform::Event refill0(true, false);
    platform::Event refill1(true, false);
    StreamChannel first(0, &refill0);
    StreamChannel second(1, &refill1);
    // PlayChannel needs a stored header to know the format. Bytes 24 and 25 hold the rate, low
    // byte first: 0x5622 is 22050. Byte 26 holds the bits per sample.
    uint8_t header[kEntryHeaderSize] = {};
    header[24] = 0x22; // 22,050 Hz
    header[25] = 0x56;
    header[26] = 16;
    first.StoreHeader(header);
    second.StoreHeader(header);
    int32_t result = -1;
    ASSERT_EQ(*d.driver.PlayChannel(&result, &first, 0), 0);
    ASSERT_EQ(*d.driver.SetSampleRate(&result, 0x200), 0); // a new session
    // The second channel must play before the first one plays again: it takes the new session's
    // first wave, which may have the same number as the wave the first channel still remembers.
    ASSERT_EQ(*d.driver.PlayChannel(&result, &second, 1), 0);
    // Channel 0 plays again: the wave it held belonged to the closed
    // session, and must not be taken for the new session's wave of the same
    // number, which channel 1 plays.
    ASSERT_EQ(*d.driver.PlayChannel(&result, &first, 0), 0);
    EXPECT_TRUE(d.Channel(1).playing);
    EXPECT_NE(d.Channel(1).wave, 0u);
    EXPECT_NE(d.Channel(0).wave, d.Channel(1).wave);
}

TEST(SoundDeviceTest, AFillRequestWithoutItsBlockPlaysSilenceAndKeepsTheChannel)
{
    platform::Event refill(true, false);
    StreamChannel channel(2, &refill);
    // Filled with 0xAB so that the zeros counted afterwards can only have been written by Fill.
    // The return value tells the mixer whether to go on: 1 keeps the channel playing, 0 ends it.
    std::vector<uint8_t> buffer(9216, 0xAB);
    EXPECT_EQ(channel.Fill(buffer.data(), 9216, 0), 1); // no block yet: silence, still playing
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 9216);
    // A refill without a chain hands over a silent block that ends it.
    channel.Refill();
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    EXPECT_EQ(channel.Fill(buffer.data(), 9216, 0), 0);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 9216);
}

} // namespace

namespace {

TEST(SoundDeviceTest, CategoryVolumesScaleVoicesAndControlsReachTheirScope)
{
    Rig rig({Mono16(Wave(40000, 10), 22050)}, 3);
    // Each bit of a category mask picks the volume at its index, and the picked ones are
    // multiplied: 0x1 | 0x2 gives 0.5 x 0.25 = 0.125, and 0x8 gives the fourth, 0.8.
    const float volumes[4] = {0.5f, 0.25f, 1.0f, 0.8f};
    VoiceCategoryData music{volumes, 4, 0x1 | 0x2}; // 0.5 x 0.25
    VoiceCategoryData effects{volumes, 4, 0x8};     // 0.8
    auto* driver = static_cast<QvQMixerDriver*>(rig.device->Driver());
    auto mixerChannel = [&](uint32_t c) {
        platform::QMixChannelState state;
        EXPECT_TRUE(platform::QSWaveMixQueryChannel(driver->Mixer(), int32_t(c), &state));
        return state;
    };
    std::vector<uint32_t> ids;
    for (const VoiceCategoryData* data : {&music, &effects}) {
        VoiceDescriptor v = rig.Voice(1);
        v.flags |= kVoiceCategoryData;
        v.categoryData = data;
        ids.push_back(rig.Start(v));
        ASSERT_NE(ids.back(), 0u);
        int32_t result = -1;
        VoiceDescriptor change;
        change.flags = kVoiceVolume;
        change.volume = 100;
        ASSERT_EQ(*rig.device->ApplyVoice(&result, ids.back(), &change), 0);
        ASSERT_EQ(*rig.device->Activate(&result, ids.back()), 0);
    }
    EXPECT_EQ(mixerChannel(0).volume, 13 * 258); // 100 x 0.125 = 12.5, rounded
    EXPECT_EQ(mixerChannel(1).volume, 80 * 258);
    // A fade to nothing fails, which ends the voice.
    int32_t result = 0;
    VoiceDescriptor fade;
    fade.flags = kVoiceFade;
    fade.fade = 50;
    EXPECT_EQ(*rig.device->ApplyVoice(&result, ids[1], &fade), 0);
    // The fade works on the applied volume of 100 and leaves it in place as the base: 100 x 0.5 x
    // 0.8 = 40.
    EXPECT_EQ(mixerChannel(1).volume, 40 * 258); // 50 percent kept, x 0.8
    fade.fade = 0;
    EXPECT_EQ(*rig.device->ApplyVoice(&result, ids[1], &fade), -1);
    // Pause the music category only, then everything resumes.
    EXPECT_EQ(*rig.device->Control(&result, 0x2, kControlPause, kScopeAll | kScopeCategory), 0);
    EXPECT_TRUE(mixerChannel(0).paused);
    EXPECT_FALSE(mixerChannel(1).paused);
    EXPECT_EQ(*rig.device->Control(&result, 0, kControlResume, kScopeAll), 0);
    EXPECT_FALSE(mixerChannel(0).paused);
    EXPECT_EQ(*rig.device->Control(&result, 0, 4, kScopeAll), -1); // no such action
    EXPECT_EQ(*rig.device->Control(&result, 0, kControlStop, kScopeAll), 0);
    EXPECT_EQ(rig.device->LiveChannel(ids[0]), nullptr);
    EXPECT_EQ(rig.device->LiveChannel(ids[1]), nullptr);
}

} // namespace
