// The pointer's per-pass work on a 256 x 256 level holding the whole
// 448-creature pool (half player 3's, the local player, half player 4's):
// the pick under the pointer with the hover highlight and the cursor
// decision, for each tool, over each pick kind in turn (the pick comes from
// an engine double, so the engine's own pick is not timed); the pending
// hand's upkeep with all 65 entries (on a stopped clock, so none expires);
// and the loading of every cursor image scaled to 1600 x 1200 from PNGs in
// the sprite folder (targets: 5 us, 2 us and 50 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "bench/BenchFolder.h"
#include "fixtures/PngWriter.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "library/DataPaths.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "tools/CursorArt.h"

namespace {

// Times three jobs of the default player interface: picking under the pointer, keeping up the
// pending hand and loading cursor images. CursorBench builds what they need in a fixed order
// (clock, display, world, engine double, attached interface) and takes it down again in its
// destructor. A benchmark checks Ok(), sets the interface's fields directly and then calls one
// method per iteration. Picks flow from the benchmark's list through CursorBenchEngine to the
// interface, which may answer with commands in the manager's ring.
constexpr int32_t kSide = 256;
constexpr uint8_t kCursorBenchType = 2;

class CursorBenchEngine : public CEngineInterface {
public:
    // Reports success with a made-up handle of 1 and loads nothing, so callers carry on as if the
    // resource were there.
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    int32_t PickScreenPoint(int32_t x, int32_t y, int32_t, PickResult& result) override
    {
        // Hands out the list in turn and wraps round: with four picks, the sixth request (next =
        // 5) gets picks[1]. The list must be filled before the first request, as the modulo
        // divides by its size.
        result = picks[next++ % picks.size()];
        // The stored pick has no screen position of its own, so the point asked about is filled
        // in.
        result.ScreenX = x;
        result.ScreenY = y;
        return 1;
    }
    CCamera camera;
    std::vector<PickResult> picks;
    size_t next = 0;
};

class CursorBenchWorld : public CWorld {
public:
    CursorBenchWorld() : m_folder("cursor")
    {
        m_type.TypeId = kCursorBenchType;
        m_type.MaxHealth = 200;
        m_type.TypeFlags = (1u << 1) | (1u << 2);  // may be picked up and selected
        m_ok = benchworld::OpenWorld(*this, m_manager, kSide, 4, m_players);
        if (m_ok)
            benchworld::OpenFloorInsideRim(*this, kSide);
        for (int32_t i = 0; m_ok && i < kCreaturePoolSize; ++i) {
            CFixedVector at;
            // Tiles run from 4 to 251, clear of the map's edge. Neither 7 nor 13 shares a factor
            // with 248, so the first 248 creatures get different columns and rows; after that the
            // tiles repeat, and creature 248 stands on the tile of creature 0.
            at.x = (4 + (i * 7) % 248) * 4096 + 2048;
            at.y = (4 + (i * 13) % 248) * 4096 + 2048;
            CCreature* creature = nullptr;
            // The first half of the pool goes to player 3 and the rest to player 4. The benchmarks
            // rely on this order when they take front() as an own creature and back() as another
            // player's.
            m_ok = Things.NewCreature(kCursorBenchType, m_players[i < kCreaturePoolSize / 2 ? 3 : 4], at,
                                      &creature) == 1;
            if (m_ok)
                m_creatures.push_back(creature);
        }
        LocalPlayerId = m_players[3];
        if (GlobalVariables* globals = GetGlobalVariables()) {
            // Well above the 65 entries that BM_MaintainPendingHand puts in the pending list.
            globals->SetValue(kVariableHandCapacity, 255);
            globals->MaxDragSize = 9;
        }
    }
    ~CursorBenchWorld() override { benchworld::CloseWorld(m_manager); }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kCursorBenchType ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kCursorBenchType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kCursorBenchType ? 1 : 0; }

    bool Ok() const { return m_ok; }
    uint16_t PlayerTag(int32_t number) const { return m_players[number]; }
    std::vector<CCreature*>& Creatures() { return m_creatures; }
    CGameManager& Manager() { return m_manager; }

private:
    CreatureTypeData m_type;
    // Declared before the manager, so it is destroyed after it.
    benchworld::BenchFolder m_folder;
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_creatures;
    bool m_ok = false;
};

// The headless display and an attached interface on the bench world, on a
// stopped clock.
class CursorBench {
public:
    explicit CursorBench(int32_t width = 640, int32_t height = 480)
    {
        // The stopped clock has to be in place before InitTimer, so that the timer starts on it;
        // the destructor repeats the pair to return to the normal clock.
        clock.emplace(uint64_t(1000) * 1000000);
        InitTimer();
        platform::SetDesktopDisplayModeOverride(1600, 1200, 32);
        ResetDisplayDeviceTable();
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = width;
        video.ScreenHeight = height;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        // An early return leaves attached false, so Ok() fails, while displayOpen and world tell
        // the destructor which steps it has to undo.
        if (GetDisplay().Open() != 1)
            return;
        displayOpen = true;
        world.emplace();
        if (!world->Ok())
            return;
        engine.camera.Mode = 3;
        // The engine double is in place before the interface is attached. The tag is that of
        // player 3, who is also the world's LocalPlayerId.
        world->Manager().Engine = &engine;
        attached = world->Manager().AttachPlayerInterface(&ui, world->PlayerTag(3)) == 1;
    }
    // Undoes the setup backwards. The interface is detached while world and engine still exist,
    // and the manager's pointer to the engine member is cleared before the world goes.
    ~CursorBench()
    {
        if (attached)
            world->Manager().DetachPlayerInterface();
        if (world)
            world->Manager().Engine = nullptr;
        world.reset();
        if (displayOpen)
            GetDisplay().Close();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        clock.reset();
        InitTimer();
    }
    bool Ok() const { return attached; }

    // Optional, like the world, so that the constructor and destructor decide when it begins and
    // ends rather than the order of the members.
    std::optional<platform::ManualClock> clock;
    bool displayOpen = false;
    std::optional<CursorBenchWorld> world;
    CursorBenchEngine engine;
    CDefaultPlayerInterface ui;
    bool attached = false;
};

PickResult BenchPick(int32_t kind, uint16_t tag, int32_t column, int32_t row)
{
    PickResult pick;
    pick.HitKind = kind;
    pick.Tag = tag;
    pick.TileX = column;
    pick.TileY = row;
    // The centre of the tile, at 4096 units a tile: column 40 gives 40 * 4096 + 2048 = 165888.
    pick.WorldX = column * 4096 + 2048;
    pick.WorldY = row * 4096 + 2048;
    pick.Valid = 1;
    return pick;
}

void BM_PickAndDecide(benchmark::State& state)
{
    CursorBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("the bench world or interface was not made");
        return;
    }
    std::vector<CCreature*>& creatures = bench.world->Creatures();
    // Over an own creature, another player's, a taggable tile and floor.
    bench.engine.picks = {BenchPick(2, creatures.front()->TagId, 40, 40),
                          BenchPick(3, creatures.back()->TagId, 41, 40), BenchPick(1, 1, 100, 100),
                          BenchPick(1, 0, 120, 130)};
    CDefaultPlayerInterface& ui = bench.ui;
    ui.ToolState = int32_t(state.range(0));
    // Only tool 1 runs with a drag under way, begun at column 10, row 10; the other tools have
    // drag mode 0.
    ui.DragStartColumn = ui.ToolState == 1 ? 10 : 1;
    ui.DragStartRow = 10;
    ui.DragMode = ui.ToolState == 1 ? 1 : 0;
    ui.PointerOverGui = 0;
    for (auto _ : state) {
        ui.PickUnderPointer(1);
        benchmark::DoNotOptimize(ui.Flags);
        PlayerCommand drop;
        // Commands posted by a pass are thrown away at once, so they do not pile up in the ring
        // over the iterations. The draining is inside the timed loop and counts towards the
        // result.
        while (bench.world->Manager().CommandRing.Pop(&drop)) {
        }
    }
    state.SetLabel("tool " + std::to_string(state.range(0)));
}
BENCHMARK(BM_PickAndDecide)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Arg(6)->Arg(7)->Arg(8)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_MaintainPendingHand(benchmark::State& state)
{
    CursorBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("the bench world or interface was not made");
        return;
    }
    CDefaultPlayerInterface& ui = bench.ui;
    std::vector<CCreature*>& creatures = bench.world->Creatures();
    // The first 65 creatures all lie in the first half of the pool, so they belong to the local
    // player.
    for (int32_t i = 0; i < kPendingHandEntries; ++i)
        ui.PickUpThing(creatures[size_t(i)]->TagId, 0);
    // A short list would time less work than the benchmark claims, so the count is checked here
    // and again after the loop.
    if (ui.PendingHandCount != kPendingHandEntries) {
        state.SkipWithError("the pending list did not fill");
        return;
    }
    for (auto _ : state) {
        ui.MaintainPendingHand();
        benchmark::DoNotOptimize(ui.PendingHandCount);
    }
    if (ui.PendingHandCount != kPendingHandEntries)
        state.SkipWithError("entries left the list");
}
BENCHMARK(BM_MaintainPendingHand)->Unit(benchmark::kMicrosecond);

void BM_LoadCursorImages(benchmark::State& state)
{
    CursorBench bench(1600, 1200);
    if (!bench.Ok()) {
        state.SkipWithError("the bench world or interface was not made");
        return;
    }
    // The sample data's cursor pictures in a sprite folder of the bench's.
    const std::string folder = std::filesystem::temp_directory_path().string() + "/deeps-bench-cursor-sprites-" +
                               std::to_string(::getpid()) + "/";
    std::string why;
    if (tools::WriteCursorPictures(folder, &why) != 0) {
        state.SkipWithError(why.c_str());
        return;
    }
    CFileManager& files = GetSettings().Paths.SpriteFiles;
    int32_t result = 0;
    // The path goes in as an argument to "%s", so a percent sign in the temporary folder's name is
    // not read as a format.
    MountDiscFolder(&result, files, "%s", folder.c_str());
    int32_t answer = 0;
    for (auto _ : state) {
        answer = bench.ui.LoadCursorImages(1600, 1200);
        benchmark::DoNotOptimize(answer);
    }
    bench.ui.FreeCursorImages();
    // The file manager belongs to the global settings and outlives this benchmark, so the folder
    // is unmounted before it is deleted.
    files.UnmountAll();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Tested last, so that the cleanup runs whether or not the load succeeded; answer holds the
    // result of the final iteration.
    if (answer != 1)
        state.SkipWithError("the cursor images did not load");
}
BENCHMARK(BM_LoadCursorImages)->Unit(benchmark::kMillisecond);

} // namespace
