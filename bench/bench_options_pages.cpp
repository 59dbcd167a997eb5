// The in-game options pages on the headless display at 1024 x 768 with the
// English texts and an engine that only counts what it is handed: one
// frame (the GUI's update with its frame callbacks, then its drawing and
// the options text bitmap) with the sound page open (goal: under 60 us),
// and with the save page listing 200 saved games (goal: under 150 us);
// neither allocates in a steady frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "AllocationCounter.h"
#include "GuiBench.h"

#include "engine/EngineInterface.h"
#include "fixtures/TempDir.h"
#include "game/gui/GuiSprites.h"
#include "game/gui/SaveGameList.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

namespace {

// Sets up a single player interface over a counting engine, a one-player world, English texts and
// a folder of dummy saved games, then times frames of one options page at a time. Both benchmarks
// share one static OptionsBench, so that set-up happens once and outside the timed loops. Each
// picks its window with Show, runs that page's open callback and passes on to RunFrames, which
// warms up, resets the counters and times Frame. The counters live in the shared engine and in
// benchalloc, so they must be reset before each timed loop.
constexpr int32_t kListedGames = 200;

class OptionsBenchEngine : public CEngineInterface {
public:
    int32_t CreatePrimitive2D(int32_t, int32_t, float, CRenderInfo*) override
    {
        ++primitives;
        return 1;
    }
    // Hands out a fresh number per texture, 5000, then 5001 and so on, so no two text bitmaps
    // share an index.
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = nextTexture++;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override
    {
        ++uploads;
        return 1;
    }
    // Each resource gets the same handle, 600, which stays clear of the texture numbers because
    // those start at 5000 and only rise.
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 600;
        return 1;
    }
    void Set2DViewport(const QvRect&) override {}
    void SetAlternateViewport(const QvRect&) override {}
    int64_t primitives = 0;
    int64_t uploads = 0;
    uint32_t nextTexture = 5000;
};

class OptionsBenchWorld : public CWorld {
public:
    // Any tag but that of the one player gives null. LocalPlayer is set to this same tag, so a
    // lookup through it finds the player.
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    CPlayer player;
};

struct OptionsBench {
    OptionsBench()
    {
        // The shared list is made first, so that it outlives this object.
        SharedSaveGameList();
        guibench::OpenDisplay();
        std::string why;
        tools::MakeEnglishLanguageFolder(std::filesystem::path(texts.Path()) / "English", tools::kDefaultFontFolder,
                                         &why);
        // The folder set here is the parent. The name returned by the source below has to match
        // the "English" subfolder just made in it.
        SetTextFolder(texts.Path().c_str());
        SetTextLanguageNameSource([]() { return "English"; });
        OpenTextSystem();
        LoadScaledFonts(1024);
        // Writes Game000.SAV to Game199.SAV, each holding a single byte.
        for (int32_t i = 0; i < kListedGames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Game%03d.SAV", i);
            fixtures::WriteFileBytes(saves.File(name), "x", 1);
        }
        std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s", saves.Path().c_str());
        GetSettings().Game.GameMode = 1;
        // The manager and the interface keep plain pointers to members of this object. The face is
        // declared last, so it would be destroyed before the things it points to.
        manager.Engine = &engine;
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        for (int32_t i = 0; i < kGuiSpriteCount; ++i) {
            ResourceParameters parameters;
            parameters.Kind = 2;
            sprites.Entries[i].Clear();
            sprites.Entries[i].Set(uint32_t(i + 1), parameters);
        }
        face->GuiSprites = &sprites;
        face->Gui.CreateFromTable(GetInGameWindowTable(), face.get());
        face->Gui.RefreshScreenSize();
        face->LoadDigitSprites();
        static const struct {
            int32_t index, width, height;
            const char* name;
        } kBitmaps[] = {{3, 2560, 1280, "Options"}, {4, 1860, 608, "OptionsListBox"}, {5, 920, 608,
                                                                                       "OptionsLoadSaveBox"}};
        // The table's sizes are in virtual units and are converted to screen units before each
        // bitmap is made. The index picks the slot in GuiTexts, and Frame draws slot 3.
        for (const auto& b : kBitmaps) {
            QvPoint size;
            face->Gui.VirtualToScreenPoint(size, QvPoint{b.width, b.height});
            CreateTextBitmap(&engine, size.x, size.y, b.name, face->GuiTexts[b.index]);
        }
    }
    ~OptionsBench()
    {
        SharedSaveGameList().FreeData();
        // The gadgets go while their interface still exists, and the interface goes before the
        // text system is closed.
        face->Gui.DeleteGadgets();
        face->GuiSprites = nullptr;
        face.reset();
        CloseTextSystem();
    }
    // Shows one page as the menu does, the others hidden.
    void Show(int32_t id)
    {
        // Visits the whole window chain, so the page of an earlier benchmark is hidden again:
        // Show(24) after Show(27) leaves only windows with id 24 visible. An id that no window has
        // hides them all.
        for (CWindow* window = face->Gui.FirstWindow(); window; window = window->Next)
            window->Visible = window->Id == id ? 1 : 0;
        face->OptionsOpen = 1;
    }
    // One frame of the GUI pass over the pages.
    void Frame()
    {
        face->Gui.Update(face.get());
        face->Gui.Draw(face.get());
        QvPoint at;
        face->Gui.VirtualToScreenPoint(at, QvPoint{0, 180});
        face->DrawGuiText(face->GuiTexts[3], at.x, at.y, 8);
    }

    fixtures::TempDir texts;
    fixtures::TempDir saves;
    OptionsBenchEngine engine;
    OptionsBenchWorld world;
    CGameManager manager;
    GuiSpriteSet sprites;
    std::unique_ptr<CDefaultPlayerInterface> face;
};

OptionsBench& Bench()
{
    // Built on the first call and destroyed at program exit, so a run filtered to other benchmarks
    // never pays for it.
    static OptionsBench bench;
    return bench;
}

void RunFrames(benchmark::State& state, OptionsBench& bench)
{
    // Two untimed frames take up any one-off work of a newly opened page, so the counts below
    // describe steady frames.
    bench.Frame();
    bench.Frame();
    bench.engine.primitives = 0;
    benchalloc::g_allocations = 0;
    benchalloc::g_counting = true;
    for (auto _ : state)
        bench.Frame();
    // Counting stops before the counters are filled in, since adding entries to state.counters can
    // itself allocate.
    benchalloc::g_counting = false;
    // This is the total of the whole run, not an average, so even one allocation in thousands of
    // frames stays visible.
    state.counters["allocations"] = double(benchalloc::g_allocations.load());
    state.counters["primitives/frame"] =
        benchmark::Counter(double(bench.engine.primitives), benchmark::Counter::kAvgIterations);
}

void BM_SoundPageFrame(benchmark::State& state)
{
    OptionsBench& bench = Bench();
    bench.Show(27);
    OnSoundPageOpen(0, 0, bench.face.get());
    RunFrames(state, bench);
}
BENCHMARK(BM_SoundPageFrame)->Unit(benchmark::kMicrosecond);

void BM_SavePageFrame200Games(benchmark::State& state)
{
    OptionsBench& bench = Bench();
    bench.Show(24);
    OnLoadSavePageOpen(0, 0, bench.face.get());
    // Reported so that the result shows how many rows the timed page really had. It runs before
    // RunFrames and so stays out of the time and the allocation count.
    state.counters["listed"] = CountSaveListRows(nullptr, bench.face.get());
    RunFrames(state, bench);
}
BENCHMARK(BM_SavePageFrame200Games)->Unit(benchmark::kMicrosecond);

} // namespace
