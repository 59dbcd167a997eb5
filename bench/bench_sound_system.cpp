// The game's sound system over a started engine (WAV sink): a positioned
// play followed by a move of the same sound (PlaySoundAt and MoveSound,
// target under 2 us a call); CSoundSystem::Update with its music, ambience
// and atmosphere loops playing (target under 5 us); and the room ambience's
// update on a full 11 x 11 grid of four room banks, through the sound
// system's command as the map sends it (target under 10 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/SampleDataWriter.h"
#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"
#include "library/Settings.h"
#include "sound/AudioSystem.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"
#include "sound/VoiceManager.h"

namespace {

constexpr int32_t kBenchTile = 4096;

// Builds a sample with one variation holding one entry. With loudness set, the variation also gets
// a volume range of 0 to 100 and a first slot; the rig asks for this on its music and ambience
// samples only.
fixtures::SfxMapSample BenchSample(uint32_t id, uint16_t flags, bool loudness)
{
    fixtures::SfxMapSample s;
    s.id = id;
    s.flags = flags;
    fixtures::SfxMapVariation v;
    if (loudness) {
        v.volumeMin = 0;
        v.volumeMax = 100;
        v.slot1Id = 2;
        v.slot1Flags = 1;
    }
    v.entries.push_back({1, 0xFFFF, 1000, 1});
    s.variations.push_back(v);
    return s;
}

void BenchBank(const std::string& folder, const std::string& name, uint16_t mask,
               const std::vector<fixtures::SfxMapSample>& samples)
{
    std::filesystem::create_directories(folder);
    fixtures::BankMap map;
    // The banks all name the same sample file, so the rig writes sample data only once.
    map.files.push_back({"snd/A", 0x1});
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].categoryMask = mask;
    sfx.banks[0].samples = samples;
    fixtures::WriteSoundBank(folder, name, fixtures::WriteBankMap(map), fixtures::WriteSfxMap(sfx));
}

// Gives the same track whatever the world, and never reads through the pointer.
int32_t BenchTrack(CWorld*)
{
    return 2;
}

// A started sound system over the global banks, an effects bank and four
// room banks.
struct SoundRig {
    // Declared first so that it is destroyed last, after the sound system that uses its files.
    fixtures::TempDir dir;
    CSoundSystem sound;
    SoundBankHandle fx = 0;
    SoundBankHandle rooms[4] = {};
    int32_t world = 0;

    // The sample data, the banks and the settings must be in place before Init and the bank loads.
    // A failed start or load aborts, so no figure is reported for a silent system.
    SoundRig()
    {
        std::filesystem::create_directories(dir.File("snd"));
        const std::vector<uint8_t> data = fixtures::WriteSampleData({fixtures::PcmEntry(22050, 16, 1, 22050, 1)});
        fixtures::WriteFileBytes(dir.File("snd/AMW.sdt"), data.data(), data.size());
        const uint16_t loop = kSampleLooped;
        BenchBank(dir.File("GLOBAL/"), "MUSIC", 0x3,
                  {BenchSample(343, loop, true), BenchSample(344, loop, true), BenchSample(345, loop, true)});
        BenchBank(dir.File("GLOBAL/"), "AMBIENCE", 0x9, {BenchSample(341, loop, true)});
        BenchBank(dir.File("GLOBAL/"), "ONE_SHOT_ATMOS", 0x9, {BenchSample(746, loop, false)});
        BenchBank(dir.File("GLOBAL/"), "HAND", 0x9, {BenchSample(201, 0, false)});
        BenchBank(dir.File("FX/"), "FX", 0x9, {BenchSample(5, 0, false)});
        for (int i = 0; i < 4; ++i)
            BenchBank(dir.File("ROOMS/"), "R" + std::to_string(i), 0x9,
                      {BenchSample(746, loop, false), BenchSample(747, loop, false)});
        std::snprintf(GetSettings().Paths.SoundEffectsPath, sizeof GetSettings().Paths.SoundEffectsPath, "%s",
                      dir.Path().c_str());
        GetSettings().Sound.MusicSwitch = 1;
        const std::string wav = dir.File("out.wav");
        // The variable is set only around Init, so a later start in the same process does not
        // inherit this rig's file.
        setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
        if (sound.Init(12) != 1)
            std::abort();
        unsetenv("DEEPS_AUDIO_WAV");
        fx = sound.LoadSoundBank("FX\\", "FX");
        for (int i = 0; i < 4; ++i)
            rooms[i] = sound.LoadSoundBank("ROOMS\\", ("R" + std::to_string(i)).c_str());
        if (!fx || !rooms[3])
            std::abort();
        SetMusicTrackQuery(&BenchTrack);
        // The pointer is just the address of an integer, not a real CWorld. It serves as a
        // non-null value, and code reached from these benchmarks must not read world members
        // through it.
        sound.SetPlayer(reinterpret_cast<CWorld*>(&world));
    }
    ~SoundRig()
    {
        // The query is set outside the rig's own members, so it is cleared here before the sound
        // system shuts down.
        SetMusicTrackQuery(nullptr);
        sound.Shutdown();
    }
    void Frame()
    {
        int32_t r;
        sound.ExecuteCommand(&r, QvSysCommand::Process());
    }
};

void BM_PlaySoundAtAndMove(benchmark::State& state)
{
    SoundRig rig;
    const int32_t listener[3] = {20 * kBenchTile, 20 * kBenchTile, 0};
    rig.sound.SetListenerPosition(listener);
    // Two tiles and one tile away from the listener on the two axes; the move then shifts the
    // sound by 100 and 50 units, a small fraction of a 4096-unit tile.
    const int32_t at[3] = {22 * kBenchTile, 19 * kBenchTile, 0};
    const int32_t next[3] = {22 * kBenchTile + 100, 19 * kBenchTile + 50, 0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SoundHandle h = rig.sound.PlaySoundAt(0, rig.fx, 5, at);
        h = rig.sound.MoveSound(h, next);
        const auto end = std::chrono::steady_clock::now();
        // The measured span covers two calls, so it is halved: 3 us for the pair is reported as
        // 1.5 us. The value counts because the benchmark is registered with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / 2.0);
        int32_t r;
        // The stop and the frame come after the end time, so they are not counted. They use the
        // handle MoveSound returned, and keep sounds from piling up over the iterations.
        rig.sound.ExecuteCommand(&r, QvSysCommand::StopHandle(h));
        rig.Frame();
    }
    state.SetLabel("time per call (play, then move)");
}
BENCHMARK(BM_PlaySoundAtAndMove)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Update(benchmark::State& state)
{
    SoundRig rig;
    rig.sound.Update(); // starts the three loops
    rig.Frame();
    // All three loops must be running before timing starts, otherwise Update would be measured
    // with less work than intended.
    if (!rig.sound.GetMusicHandle() || !rig.sound.GetAmbienceHandle() || !rig.sound.GetAtmosphereHandle())
        std::abort();
    for (auto _ : state) {
        // Repeated in every pass, so its cost is part of the reported figure.
        rig.sound.RaiseMusicLevel(258);
        rig.sound.Update();
    }
    state.counters["loops"] = double((rig.sound.GetMusicHandle() != 0) + (rig.sound.GetAmbienceHandle() != 0) +
                                     (rig.sound.GetAtmosphereHandle() != 0));
}
BENCHMARK(BM_Update)->Unit(benchmark::kMicrosecond);

void BM_RoomAmbienceUpdate(benchmark::State& state)
{
    SoundRig rig;
    // Four rooms, one in each quarter of the grid, the listener's row and
    // column split between them.
    std::vector<uint16_t> cells(121);
    // Rows and columns 0 to 5 form the first half and 6 to 10 the second, giving rooms of 36, 30,
    // 30 and 25 cells. Row 7, column 2 is cell 79 and gets rooms[2]. The cast needs bank handles
    // that fit in 16 bits.
    for (uint32_t row = 0; row < 11; ++row)
        for (uint32_t column = 0; column < 11; ++column)
            cells[row * 11 + column] = uint16_t(rig.rooms[(row < 6 ? 0 : 2) + (column < 6 ? 0 : 1)]);
    // The first update and a frame run untimed, so the loop measures repeated updates of an
    // unchanged grid, not the first one.
    rig.sound.UpdateRoomAmbience(11, 11, cells.data());
    rig.Frame();
    for (auto _ : state)
        rig.sound.UpdateRoomAmbience(11, 11, cells.data());
    // The cast is unchecked and relies on the rig's sound system running on a GameAudioSystem. The
    // counter then shows how many voices are busy after the run.
    GameAudioSystem& audio = static_cast<GameAudioSystem&>(rig.sound.Audio());
    state.counters["voices"] = double(audio.Voices()->BusyCount());
}
BENCHMARK(BM_RoomAmbienceUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
