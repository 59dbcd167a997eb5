// The sound output and the engine above it: quality and its option and mode
// bits, categories, volumes, the hand rule, the deferred range, room reverb
// from the grid, views through a driver that keeps its own environment,
// the reverb switch reloading sample data, flushes, replays and commands.
#include <gtest/gtest.h>

#include <memory>

#include "EngineRig.h"
#include "platform/Audio3D.h"
#include "sound/RoomGrid.h"
#include "sound/SoundRandom.h"

using namespace enginetest;

namespace {

// One tile in world units. Distances below are multiples of it: 7 tiles are 28,672 units and lie
// beyond the deferred limit of 24,576 (6 tiles), while 5 tiles are 20,480 and lie inside it.
constexpr float kOutputTile = 4096.0f;

// Builds a sound map with a single bank. The default mask 0x8 puts the bank under the effects
// switch. The reverb tests expect the values 7, 0.6, 3.0 and 0.5 back from the output, so a change
// here must be made there too.
fixtures::SfxMap OneBank(std::vector<fixtures::SfxMapSample> samples, uint16_t category = 0x8)
{
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].categoryMask = category;
    sfx.banks[0].reverbEnvironment = 7;
    sfx.banks[0].reverbVolume = 0.6f;
    sfx.banks[0].decayTime = 3.0f;
    sfx.banks[0].damping = 0.5f;
    sfx.banks[0].samples = std::move(samples);
    return sfx;
}

// A 3-D library double whose driver keeps its own environment.
struct QuietSource : platform::Audio3DSource {
    // Real memory behind Lock. It is empty until AllocateWaveData sizes it, so a lock of one byte
    // or more before that gives null.
    std::vector<uint8_t> data;
    int32_t SetWaveFormat(uint16_t, uint32_t, uint16_t) override { return 0; }
    int32_t AllocateWaveData(uint32_t bytes) override
    {
        // Allocating again replaces the old contents with silence and may move the buffer, so a
        // pointer from an earlier Lock must not be kept.
        data.assign(bytes, 0);
        return 0;
    }
    int32_t SetNotifications(uint32_t, platform::Event*, uint32_t, platform::Event*) override { return 0; }
    uint8_t* Lock(uint32_t offset, uint32_t bytes) override
    {
        // A range that ends past the buffer gets null, not a shortened piece. With 100 bytes,
        // Lock(60, 40) succeeds and Lock(60, 41) does not.
        return offset + bytes <= data.size() ? data.data() + offset : nullptr;
    }
    void Unlock() override {}
    int32_t Play(bool) override { return 0; }
    int32_t Stop() override { return 0; }
    int32_t SetPosition(float, float, float) override { return 0; }
    int32_t SetMinMaxDistance(float, float) override { return 0; }
    int32_t SetDistanceScale(float) override { return 0; }
    int32_t SetGain(float) override { return 0; }
    int32_t SetPitch(float) override { return 0; }
    int32_t SetSourceParameter(int32_t) override { return 0; }
};

struct QuietRoot : platform::Audio3DRoot {
    // The double keeps no record of the source, so the caller has to take ownership of it.
    platform::Audio3DSource* CreateSource(uint32_t) override { return new QuietSource; }
    int32_t SetListenerPosition(float, float, float) override { return 0; }
    int32_t SetListenerOrientation(const float*, const float*) override { return 0; }
    // Geometry is reported as supported although the quads are dropped below.
    bool HasGeometry() override { return true; }
    void ClearGeometry() override {}
    void AddQuad(uint32_t, const float*) override {}
    void Flush() override {}
};

// Installs the double for one scope. Declare it before the EngineRig: the factory must be in place
// when the engine starts, and reverse destruction then removes it only after the rig is gone.
struct With3D {
    With3D()
    {
        platform::SetAudio3DFactory([] { return std::make_unique<QuietRoot>(); });
    }
    // The factory is global, so leaving it set would give the double to later tests in the same
    // process.
    ~With3D() { platform::SetAudio3DFactory(nullptr); }
};

// Finds a running voice by walking the device's channels in index order and returns the mode word
// of the first one with a chain. With several voices running the lowest channel wins, so a caller
// needs one voice, or voices that share a mode. The result is 0 when no channel has a chain.
uint32_t StartedMode(EngineRig& rig)
{
    StreamChannelTable* table = rig.Output().Device()->Channels();
    for (uint32_t i = 0; i < table->Count(); ++i)
        if (table->Channel(i)->HasChain())
            return table->Channel(i)->ModeWord();
    return 0;
}

} // namespace

TEST(SoundOutputTest, QualityCarriesItsRateAndProcessingBitsAndTheSameQualityChangesNothing)
{
    struct Case {
        uint32_t quality;
        bool qsound;
        uint32_t options; // rate and processing bits of the open descriptor
        uint32_t mode;    // the output's bits of a started voice
    };
    // The last case repeats quality 3 with QSound off: the rate bit 0x800 stays, while the
    // processing bits 0x0C and the mode bits 0x12 disappear.
    for (Case c : {Case{2, true, 0x400 | 0x04, 0xC2}, Case{3, true, 0x800 | 0x0C, 0xD2}, Case{1, true, 0x200, 0xC0},
                   Case{3, false, 0x800, 0xC0}}) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " qsound " << c.qsound);
        // The sample is looped so that the voice cannot simply run out. If it is gone after the
        // command, the quality change stopped it.
        EngineRig rig(OneBank({OneShot(1, 1, 5000, 100, kSampleLooped)}), {{Level(100, 4410)}}, false);
        int32_t r = -1;
        rig.system->ExecuteCommand(&r, QvSysCommand::SetQSound(c.qsound ? 1 : 0));
        EXPECT_EQ(r, 0);
        const SoundHandle before = rig.Play(1);
        rig.Frame(0);
        rig.system->ExecuteCommand(&r, QvSysCommand::SetQuality(c.quality));
        EXPECT_EQ(r, 0);
        EXPECT_EQ(rig.Output().Quality(), c.quality);
        EXPECT_FALSE(rig.Output().IsBusy());
        // A change stops every voice; the same quality leaves it playing.
        rig.Frame(0);
        // The rig starts at quality 2, so only the first case asks for the quality already set and
        // keeps its voice.
        EXPECT_EQ(rig.Voices().Find(before) != nullptr, c.quality == 2);
        SoundOpenDescriptor d;
        rig.Output().FillOpenDescriptor(&r, &d, 12);
        // 0xE0C gathers the three rate bits 0x200, 0x400 and 0x800 and the processing bits 0x04
        // and 0x08, so other options cannot disturb the comparison.
        EXPECT_EQ(d.options & 0xE0C, c.options);
        const SoundHandle h = rig.Play(1);
        rig.Frame(0);
        ASSERT_NE(rig.Voices().Find(h), nullptr);
        // At quality 2 the earlier voice is still running as well. It was started under the same
        // QSound and quality settings, so it does not matter which of the two StartedMode finds.
        EXPECT_EQ(StartedMode(rig) & 0xD2, c.mode);
    }
}

TEST(SoundOutputTest, QualitiesOutsideOneToThreeAreRefused)
{
    EngineRig rig(OneBank({}), {{Level(1, 10)}}, false);
    // The values just below and just above the range, and the largest unsigned one, which is what
    // -1 becomes.
    for (uint32_t q : {0u, 4u, 0xFFFFFFFFu}) {
        // Starts at 0 so that the -1 below must have been written by the command.
        int32_t r = 0;
        rig.system->ExecuteCommand(&r, QvSysCommand::SetQuality(q));
        EXPECT_EQ(r, -1) << q;
        EXPECT_EQ(rig.Output().Quality(), 2u);
    }
}

TEST(SoundOutputTest, CategoryChecksVolumesAndTheEffectsSwitch)
{
    SoundOutput output;
    struct Case {
        uint32_t mask;
        bool allowed;
    };
    // An empty mask counts as allowed, and 0x10 is the one mask here that a fresh output refuses.
    for (Case c : {Case{0x0, true}, Case{0x1, true}, Case{0x8, true}, Case{0x10, false}, Case{0x20, true}})
        EXPECT_EQ(output.CategoryAllowed(c.mask), c.allowed) << c.mask;
    output.SetCategoryEnable(SoundOutput::kEffects, 0);
    EXPECT_FALSE(output.CategoryAllowed(0x8));
    // The switch is per category: with effects off, 0x8 is refused but 0x4 still passes.
    EXPECT_TRUE(output.CategoryAllowed(0x4));

    EngineRig rig(OneBank({OneShot(1, 1, 500)}), {{Level(100, 1000)}}, false);
    int32_t r = -1;
    rig.system->ExecuteCommand(&r, QvSysCommand::ToggleSFX(0));
    EXPECT_EQ(r, 0);
    // A refused play hands back the handle it was given. None was given here, so the result is 0.
    EXPECT_EQ(rig.Play(1), 0u);
    rig.system->ExecuteCommand(&r, QvSysCommand::ToggleSFX(1));
    EXPECT_NE(rig.Play(1), 0u);
    // The volume commands take a percentage and the output stores a fraction: 50 becomes 0.5 and
    // 20 becomes 0.2. Speech at 0 and master at 100 check both ends of the scale.
    rig.system->ExecuteCommand(&r, QvSysCommand::SetSFXVolume(50));
    EXPECT_EQ(r, 0);
    EXPECT_FLOAT_EQ(rig.Output().CategoryVolume(SoundOutput::kEffects), 0.5f);
    rig.system->ExecuteCommand(&r, QvSysCommand::SetMusicVolume(20));
    EXPECT_FLOAT_EQ(rig.Output().CategoryVolume(SoundOutput::kMusic), 0.2f);
    rig.system->ExecuteCommand(&r, QvSysCommand::SetSpeechVolume(0));
    EXPECT_FLOAT_EQ(rig.Output().CategoryVolume(SoundOutput::kSpeech), 0.0f);
    rig.system->ExecuteCommand(&r, QvSysCommand::SetMasterVolume(100));
    EXPECT_FLOAT_EQ(rig.Output().CategoryVolume(SoundOutput::kMaster), 1.0f);
}

TEST(SoundOutputTest, TheHandsOwnSoundsAreHeardNearTheHandElseOneTimeInSixteen)
{
    GameSoundOutput output;
    output.SetHandPosition(1000.0f, -500.0f);
    SfxSampleRecord hand;
    hand.flags = 0;
    PlayRequest near;
    // 4,000 units from the hand, just under one tile. SetHandPosition takes x and z, which are
    // elements 0 and 2 of a request's position.
    near.position[0] = 1000.0f + 4000.0f;
    near.position[2] = -500.0f;
    PlayRequest far;
    far.position[0] = 1000.0f + 2.0f * kOutputTile; // two tiles from the hand
    far.position[2] = -500.0f;
    for (uint32_t id : {202u, 203u, 204u, 208u, 222u}) {
        hand.id = id;
        EXPECT_EQ(output.CanPlay(near, hand), 1) << id;
    }
    hand.id = 202;
    const uint32_t seed = 0xC0FFEEu;
    // Seeding comes after the near checks, so random steps taken by them could not shift the
    // sequence compared below.
    output.SetSeed(seed);
    uint32_t reference = seed;
    int heard = 0;
    for (int i = 0; i < 1600; ++i) {
        // The reference steps the same generator from the same seed, one step for each far
        // request. Remainders 120 to 127 let the sound through, which is 8 of 128 or one in
        // sixteen.
        const int expected = (SoundRandom::Step(reference) % 128) >= 120 ? 1 : 0;
        const int got = output.CanPlay(far, hand);
        // Stops at the first difference, because once the two sequences are out of step the later
        // comparisons mean nothing.
        ASSERT_EQ(got, expected) << i;
        heard += got;
    }
    // 1,600 tries at one in sixteen give about 100. The fixed seed makes the count the same on
    // each run, so the margin of 30 allows for the seed's own spread and not for flakiness.
    EXPECT_NEAR(heard, 100, 30);
    // Another id two tiles away, and the hand's sound when not positioned.
    hand.id = 205;
    // 205 is not one of the hand's ids, so distance from the hand does not matter to it.
    EXPECT_EQ(output.CanPlay(far, hand), 1);
    hand.id = 202;
    // A sample without a position has no distance to the hand, so the one-in-sixteen draw is
    // skipped.
    hand.flags = kSampleNotPositioned;
    EXPECT_EQ(output.CanPlay(far, hand), 1);
}

TEST(SoundOutputTest, ADeferredSampleSevenTilesAwayIsRefusedAndANormalOneWaits)
{
    GameSoundOutput output;
    SfxSampleRecord sample;
    sample.id = 5;
    PlayRequest request;
    request.position[0] = 7.0f * kOutputTile;
    // Without the deferred flag, distance is no ground for refusal here: the request is accepted
    // at 7 tiles.
    EXPECT_EQ(output.CanPlay(request, sample), 1);
    sample.flags = kSampleDeferred;
    EXPECT_EQ(output.CanPlay(request, sample), 0);
    request.position[0] = 5.0f * kOutputTile;
    EXPECT_EQ(output.CanPlay(request, sample), 1);
    // The range is kept squared, to be compared with squared distances: 24,576 is 6 tiles of
    // 4,096.
    EXPECT_FLOAT_EQ(output.GetAudibleRange(), 24576.0f * 24576.0f);
    SoundOutput plain;
    // The base output reaches further, 65,536 units or 16 tiles, again squared. It also accepts
    // the deferred sample and reports no reverb at the position.
    EXPECT_FLOAT_EQ(plain.GetAudibleRange(), 4294967296.0f);
    EXPECT_EQ(plain.CanPlay(request, sample), 1);
    EXPECT_FLOAT_EQ(plain.GetReverbLevelAt(request.position), 0.0f);
    EXPECT_FLOAT_EQ(plain.DistanceScale(), 2.0f / 4096.0f);
    // The scale is the second argument divided by the first, so 8,192 and 4 give 4 / 8192. The
    // default corresponds to 4,096 and 2.
    plain.SetDistanceScale(8192.0f, 4.0f);
    EXPECT_FLOAT_EQ(plain.DistanceScale(), 4.0f / 8192.0f);
}

TEST(SoundOutputTest, TheReverbAtAPositionIsItsRoomsBankVolumeTimesTheExtent)
{
    EngineRig rig(OneBank({OneShot(1, 1, 500)}), {{Level(100, 1000)}});
    auto& output = static_cast<GameSoundOutput&>(rig.Output());
    // Without reverb the mixer keeps no environment.
    EXPECT_FALSE(output.GetFlags() & SoundOutput::kReverbAvailable);
    int32_t r = 0;
    rig.system->ExecuteCommand(&r, QvSysCommand::SetEAX(1));
    EXPECT_EQ(r, -1);
    // An 11 by 11 grid stored row by row, where 0 means no room. The listener is at the centre,
    // row 5 and column 5, which is index 60.
    std::vector<uint16_t> cells(121, 0);
    // A room of the bank: columns 5 to 7 of rows 4 to 6 (east of the listener).
    for (int row = 4; row <= 6; ++row)
        for (int column = 5; column <= 7; ++column)
            cells[row * 11 + column] = uint16_t(rig.bank);
    rig.system->ExecuteCommand(&r, QvSysCommand::UpdateRoomAmbience(11, 11, cells.data()));
    EXPECT_EQ(r, 0);
    // One tile east (x -4,096: the grid's columns run against x).
    const float inRoom[3] = {-4096.0f, 0.0f, 0.0f};
    // Column 6 lies in the room. Its extent is 3 by 3 cells, so the factor is 0.05 x 9 = 0.45,
    // below the cap of 1, and the level is 0.6 x 0.45 = 0.27.
    EXPECT_FLOAT_EQ(output.GetReverbLevelAt(inRoom), 0.6f * std::min(1.0f, 0.05f * 3.0f * 3.0f));
    // An empty cell: the default bank's volume 0.2 x 0.5.
    const float outside[3] = {4096.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(output.GetReverbLevelAt(outside), 0.1f);
    // Far outside the grid: the centre cell.
    const float away[3] = {-60000.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(output.GetReverbLevelAt(away), 0.6f * 0.45f);
    // The grid is a singleton and would carry this room into the next test, so it is emptied here.
    RoomGrid::Instance().Store(0, 0, nullptr);
}

TEST(SoundOutputTest, AViewThroughADriverWithItsOwnEnvironmentSendsTheCentreRoomOnce)
{
    With3D library;
    EngineRig rig(OneBank({OneShot(1, 1, 500)}), {{Level(100, 1000)}});
    auto& output = static_cast<GameSoundOutput&>(rig.Output());
    ASSERT_EQ(rig.started, 0);
    EXPECT_EQ(output.GetFlags() & 0x43u, 0x43u); // available, on, own environment
    // Startup has already sent a setting, the default reverb with environment 13, before any view
    // is chosen.
    ASSERT_NE(output.LastReverb(), nullptr);
    EXPECT_EQ(output.LastReverb()->environment, 13);
    EXPECT_FLOAT_EQ(output.LastReverb()->decayTime, 5.0f);
    std::vector<uint16_t> cells(121, uint16_t(rig.bank));
    int32_t r = -1;
    rig.system->ExecuteCommand(&r, QvSysCommand::UpdateRoomAmbience(11, 11, cells.data()));
    rig.system->ExecuteCommand(&r, QvSysCommand::SetView(rig.bank));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(output.ViewBank(), rig.bank);
    const float anywhere[3] = {9000.0f, 0.0f, 0.0f};
    // With the driver's own environment the level per position is 0, wherever the position is. The
    // room reaches the driver as a setting instead, which the next lines read.
    EXPECT_FLOAT_EQ(output.GetReverbLevelAt(anywhere), 0.0f);
    // A copy, because the check after the second query needs the earlier values even if the output
    // rewrites its setting in place.
    const ReverbSetting sent = *output.LastReverb();
    // The first four values are those of OneBank. The bank fills the whole grid, which gives 121
    // cells and a side of 11.
    EXPECT_EQ(sent, (ReverbSetting{7, 0.6f, 3.0f, 0.5f, 121.0f, 5.0f, 11.0f}));
    EXPECT_FLOAT_EQ(output.GetReverbLevelAt(anywhere), 0.0f);
    EXPECT_EQ(*output.LastReverb(), sent);
    // Back to the default reverb.
    rig.system->ExecuteCommand(&r, QvSysCommand::SetView(0));
    EXPECT_EQ(output.LastReverb()->environment, 13);
    RoomGrid::Instance().Store(0, 0, nullptr);
}

TEST(SoundOutputTest, SwitchingReverbOffStopsEveryVoiceAndReloadsFromTheOtherFiles)
{
    With3D library;
    EngineRig rig(OneBank({OneShot(1, 1, 5000, 100, kSampleLooped)}), {{Level(100, 4410)}}, true, 12, "M", "DW");
    // If reverb were not running, switching it off would change nothing and the checks below would
    // prove nothing.
    ASSERT_TRUE(rig.Output().ReverbActive());
    SoundDatabase& db = SoundDatabase::Instance();
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    ASSERT_NE(rig.Voices().Find(h), nullptr);
    // The index is kept, not the entry, so that the same file can be looked up again after the
    // reload.
    const uint32_t index = db.GetBank(rig.bank)->samples[0].variations[0].entries[0].fileIndex;
    EXPECT_NE(db.GetFileEntry(index)->sourceHandle, 0u);
    EXPECT_EQ(db.SampleDataPath(*db.GetFileEntry(index)), rig.dir.File("snd/F0MD.sdt"));
    int32_t r = -1;
    rig.system->ExecuteCommand(&r, QvSysCommand::SetEAX(0));
    EXPECT_EQ(r, 0);
    // The handle is already 0 when the command returns, before another frame runs. The voice
    // itself goes at the next frame.
    EXPECT_EQ(db.GetFileEntry(index)->sourceHandle, 0u);
    // Only the last letter of the name changes, D with reverb and W without. The M stays, as the
    // quality is the same.
    EXPECT_EQ(db.SampleDataPath(*db.GetFileEntry(index)), rig.dir.File("snd/F0MW.sdt"));
    rig.Frame(0);
    EXPECT_EQ(rig.Voices().Find(h), nullptr);
    // Again off: nothing changes.
    rig.system->ExecuteCommand(&r, QvSysCommand::SetEAX(0));
    EXPECT_EQ(r, 0);
}

TEST(AudioSystemTest, AReplayOnAHandleKeepsAnEqualVoiceAndReplacesALowerOne)
{
    // Samples 1 and 2 share priority 100 and sample 3 has 300. Looping keeps the first voice alive
    // until a replay replaces it.
    EngineRig rig(OneBank({OneShot(1, 1, 5000, 100, kSampleLooped), OneShot(2, 1, 5000, 100, kSampleLooped),
                           OneShot(3, 1, 5000, 300, kSampleLooped)}),
                  {{Level(100, 4410)}});
    const SoundHandle first = rig.Play(1);
    ASSERT_NE(first, 0u);
    rig.Frame(0);
    // An equal priority does not replace: the old handle comes back and no second voice is made.
    EXPECT_EQ(rig.Play(2, 0.0f, 0.0f, first), first);
    EXPECT_EQ(rig.Voices().BusyCount(), 1u);
    // The higher priority gets a voice and a handle of its own, so for a while both voices exist.
    const SoundHandle higher = rig.Play(3, 0.0f, 0.0f, first);
    EXPECT_NE(higher, first);
    EXPECT_NE(higher, 0u);
    rig.Frame(0);
    // Stopped at the update, freed at the next.
    ASSERT_NE(rig.Voices().Find(first), nullptr);
    EXPECT_TRUE(rig.Voices().Find(first)->FlagsNow() & Voice::kFinished);
    rig.Frame(0);
    EXPECT_EQ(rig.Voices().Find(first), nullptr);
    EXPECT_EQ(rig.Voices().BusyCount(), 1u);
    // Refusals give the handle back: an unknown sample, bank 0, sample 0.
    EXPECT_EQ(rig.Play(99, 0.0f, 0.0f, 5), 5u);
    PlayRequest request;
    request.sampleId = 1;
    // The request still has its default bank here, so a valid sample id is not enough.
    EXPECT_EQ(rig.system->Play(6, request), 6u);
    request.bank = rig.bank;
    request.sampleId = 0;
    EXPECT_EQ(rig.system->Play(7, request), 7u);
}

TEST(AudioSystemTest, CommandsOnAnEngineThatNeverStartedFail)
{
    QvAudioSystem system;
    // Built with push_back inside a lambda because an initializer list copies its elements and a
    // unique_ptr cannot be copied.
    const std::vector<std::unique_ptr<QvSysCommand>> commands = [] {
        std::vector<std::unique_ptr<QvSysCommand>> c;
        c.push_back(std::make_unique<QvSysCommand::PauseAll>());
        c.push_back(std::make_unique<QvSysCommand::RestartAll>());
        c.push_back(std::make_unique<QvSysCommand::FlushCatagory>(1));
        c.push_back(std::make_unique<QvSysCommand::SetHeadPhones>(1));
        c.push_back(std::make_unique<QvSysCommand::SetQuality>(3));
        c.push_back(std::make_unique<QvSysCommand::SetQSound>(1));
        c.push_back(std::make_unique<QvSysCommand::SetEAX>(1));
        c.push_back(std::make_unique<QvSysCommand::StopHandle>(1));
        c.push_back(std::make_unique<QvSysCommand::StopHandleWithFade>(1, 50));
        c.push_back(std::make_unique<QvSysCommand::SetMasterVolume>(50));
        c.push_back(std::make_unique<QvSysCommand::SetMusicVolume>(50));
        c.push_back(std::make_unique<QvSysCommand::SetSpeechVolume>(50));
        c.push_back(std::make_unique<QvSysCommand::SetSFXVolume>(50));
        c.push_back(std::make_unique<QvSysCommand::SetListenerDirection>(512));
        c.push_back(std::make_unique<QvSysCommand::SetView>(1));
        c.push_back(std::make_unique<QvSysCommand::ToggleSFX>(0));
        c.push_back(std::make_unique<QvSysCommand::StopSFX>());
        c.push_back(std::make_unique<QvSysCommand::UpdateRoomAmbience>(11, 11, nullptr));
        c.push_back(std::make_unique<QvSysCommand::SetHandPosition>(1.0f, 2.0f, 3.0f));
        return c;
    }();
    for (const auto& command : commands) {
        int32_t r = 0;
        // ExecuteCommand returns a pointer to the result, so this checks the returned value as
        // well as the stored one.
        EXPECT_EQ(*system.ExecuteCommand(&r, *command), -1) << int(command->CommandKind);
    }
    int32_t r = -1;
    // Two commands do succeed without a started engine: the per-frame service, and the channel
    // count, which is remembered for later.
    EXPECT_EQ(*system.ExecuteCommand(&r, QvSysCommand::Process()), 0);
    EXPECT_EQ(*system.ExecuteCommand(&r, QvSysCommand::SetNumberOfChannels(7)), 0);
    EXPECT_EQ(system.ChannelCount(), 7u);
    PlayRequest request;
    EXPECT_EQ(system.Play(9, request), 9u);
    const float position[3] = {};
    EXPECT_EQ(system.MoveVoice(9, position), 0u);
    EXPECT_EQ(system.SetVoiceParameter(9, 1, 1), 0u);
    // Starts at 5 to show that a failed load writes 0 into the caller's handle and does not leave
    // it as it was.
    SoundBankHandle bank = 5;
    system.LoadBankDirectory(&r, "x/", "Y", &bank);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(bank, 0u);
    EXPECT_EQ(system.Output(), nullptr);
    EXPECT_EQ(system.Voices(), nullptr);
}

TEST(AudioSystemTest, ASecondStartupFailsAndLeavesNothingBehind)
{
    EngineRig rig(OneBank({}), {{Level(1, 10)}}, false);
    ASSERT_EQ(rig.started, 0);
    EXPECT_EQ(SoundOutput::Current(), rig.system->Output());
    int32_t r = 0;
    rig.system->Startup(&r, rig.dir.Path().c_str());
    EXPECT_EQ(r, -1);
    // The failed second start also takes down the engine that was running: output, voices and the
    // global current output are all gone.
    EXPECT_EQ(rig.system->Output(), nullptr);
    EXPECT_EQ(rig.system->Voices(), nullptr);
    EXPECT_EQ(SoundOutput::Current(), nullptr);
}

TEST(AudioSystemTest, AFlushReleasesOnlyTheFilesNoOtherBankLists)
{
    // Bank T lists F0 and F1; bank U lists F0 as well.
    EngineRig rig(OneBank({OneShot(1, 1, 500, 100, kSampleLooped, 1), OneShot(2, 1, 500, 100, kSampleLooped, 2)}),
                  {{Level(100, 4410)}, {Level(200, 4410)}});
    fixtures::BankMap shared;
    shared.files.push_back({"snd/F0", 0x1});
    fixtures::WriteSoundBank(rig.dir.File("banks/"), "U", fixtures::WriteBankMap(shared),
                             fixtures::WriteSfxMap(OneBank({OneShot(1, 1, 500)})));
    int32_t r = -1;
    SoundBankHandle other = 0;
    rig.system->LoadBankDirectory(&r, "banks/", "U", &other);
    ASSERT_EQ(r, 0);
    // Playing both samples and running a frame gets their files loaded, which the two assertions
    // below depend on.
    rig.Play(1);
    rig.Play(2);
    rig.Frame(0);
    SoundDatabase& db = SoundDatabase::Instance();
    const SfxSampleRecord* samples = db.GetBank(rig.bank)->samples;
    const uint32_t sharedIndex = samples[0].variations[0].entries[0].fileIndex;
    const uint32_t ownIndex = samples[1].variations[0].entries[0].fileIndex;
    ASSERT_NE(db.GetFileEntry(sharedIndex)->sourceHandle, 0u);
    ASSERT_NE(db.GetFileEntry(ownIndex)->sourceHandle, 0u);
    // F1 is released because only this bank lists it. F0 keeps its source, since bank U lists it
    // too.
    rig.system->ExecuteCommand(&r, QvSysCommand::FlushCatagory(rig.bank));
    EXPECT_EQ(r, 0);
    EXPECT_NE(db.GetFileEntry(sharedIndex)->sourceHandle, 0u);
    EXPECT_EQ(db.GetFileEntry(ownIndex)->sourceHandle, 0u);
    // Bank 0 is an error, unlike the unknown handle 0xFFFF below, which succeeds without releasing
    // anything.
    rig.system->ExecuteCommand(&r, QvSysCommand::FlushCatagory(0));
    EXPECT_EQ(r, -1);
    // A bank handle never given out flushes nothing.
    rig.system->ExecuteCommand(&r, QvSysCommand::FlushCatagory(0xFFFF));
    EXPECT_EQ(r, 0);
    EXPECT_NE(db.GetFileEntry(sharedIndex)->sourceHandle, 0u);
}

TEST(AudioSystemTest, PauseRestartListenerAndHeadphonesReachTheDevice)
{
    EngineRig rig(OneBank({OneShot(1, 1, 500, 100, kSampleLooped)}), {{Level(100, 4410)}});
    int32_t r = -1;
    EXPECT_EQ(*rig.system->ExecuteCommand(&r, QvSysCommand::PauseAll()), 0);
    EXPECT_EQ(*rig.system->ExecuteCommand(&r, QvSysCommand::RestartAll()), 0);
    EXPECT_EQ(*rig.system->ExecuteCommand(&r, QvSysCommand::SetListenerDirection(512)), 0);
    EXPECT_EQ(*rig.system->ExecuteCommand(&r, QvSysCommand::SetHeadPhones(7)), 0);
    EXPECT_EQ(*rig.system->ExecuteCommand(&r, QvSysCommand::SetHandPosition(10.0f, 20.0f, 30.0f)), 0);
    const SoundHandle h = rig.Play(1);
    rig.Frame(0);
    EXPECT_EQ(*rig.system->ExecuteCommand(&r, QvSysCommand::StopSFX()), 0);
    rig.Frame(0);
    // A stopped voice may stay in the table for a frame before it is freed, so either outcome
    // passes: no voice, or one that is no longer started.
    EXPECT_FALSE(rig.Voices().Find(h) && (rig.Voices().Find(h)->FlagsNow() & Voice::kStarted));
}
