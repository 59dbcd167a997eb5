// The in-game GUI's frame pass on the headless display at 1024 x 768 with an
// engine that only counts the primitives and texture uploads it is handed,
// and the project's English texts and font: a whole DrawGui (panel band,
// every visible window, the information line re-rendered, the tooltip, the
// mana panel with the heart, six objective arrows; goal: under 250 us,
// allocating nothing), and rendering and uploading the information line
// alone (goal: under 80 us).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "AllocationCounter.h"
#include "GuiBench.h"

#include "engine/EngineInterface.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Camera.h"
#include "game/gui/GuiSprites.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "tools/LanguageFolder.h"

namespace {

// Stands in for a real engine: each create, load or upload reports success with 1 and at most
// bumps a counter, so the time measured is the GUI's own work and not drawing.
class GuiPassEngine : public CEngineInterface {
public:
    int32_t CreatePrimitive2D(int32_t, int32_t, float, CRenderInfo*) override
    {
        ++primitives;
        return 1;
    }
    // Handles come from the counter shared with LoadResourceByName, so textures and resources
    // never get the same number. The first handle is 1, which keeps 0 unused.
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        *index = ++textures;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override
    {
        ++uploads;
        return 1;
    }
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        *handle = ++textures;
        return 1;
    }
    void SetAlternateViewport(const QvRect&) override {}
    // Hands out the engine's own camera, so callers get a valid pointer for as long as the engine
    // lives.
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return 0; }
    int64_t primitives = 0;
    int64_t uploads = 0;
    uint32_t textures = 0;
    CCamera camera;
};

class GuiPassWorld : public CWorld {
public:
    // Knows one player only; a tag other than that player's gives null.
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    CPlayer player;
};

const char* GuiPassLanguage()
{
    return "English";
}

// Member order matters here: face holds raw pointers to the engine, world and manager, and being
// declared after them it is destroyed before them. The folder comes first and so outlives
// everything that reads it.
struct GuiPassBench {
    GuiPassBench()
    {
        guibench::OpenDisplay();
        std::string why;
        // The texts are opened before the GUI is built. A failure does not stop the set-up; it
        // leaves textOpen false, and the GUI pass then reports 0 in its text counter.
        if (tools::MakeEnglishLanguageFolder(std::filesystem::path(dir.Path()) / "English", tools::kDefaultFontFolder,
                                             &why) == 0) {
            SetTextFolder(dir.Path().c_str());
            SetTextLanguageNameSource(GuiPassLanguage);
            textOpen = OpenTextSystem() == 1;
        }
        // The manager and the interface get their pointers before the gadgets and GUI objects are
        // created from them.
        manager.Engine = &engine;
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        // The same tag the world's GetPlayer answers to, so looking up the local player succeeds.
        face->LocalPlayer = world.player.TagId;
        face->Gui.CreateFromTable(GetInGameWindowTable(), face.get());
        face->CreateGuiObjects();
        face->GuiBuilt = 1;
        face->GuiEnabled = 1;
        // A long line, so it scrolls, and a tooltip shown at once.
        for (int32_t i = 0; i < 120; ++i)
            line[i] = char16_t(u'a' + i % 26);
        face->TooltipCurrentId = 2;
        face->TooltipForced = 1;
        face->TooltipFollowsGadget = 1;
        face->ObjectiveArrowCount = CDefaultPlayerInterface::kObjectiveArrowCount;
        for (int32_t i = 0; i < CDefaultPlayerInterface::kObjectiveArrowCount; ++i) {
            // Spreads the arrows along one row 40 pixels apart: arrow 0 at x 100, arrow 2 at x
            // 180.
            face->ObjectiveArrows[i].ScreenX = 100 + 40 * i;
            face->ObjectiveArrows[i].ScreenY = 60;
        }
    }
    ~GuiPassBench()
    {
        // The GUI objects and gadgets go while the engine, the world and the texts are still
        // there.
        face->DestroyGuiObjects();
        face->Gui.DeleteGadgets();
        if (textOpen)
            CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
    }

    fixtures::TempDir dir;
    bool textOpen = false;
    GuiPassEngine engine;
    GuiPassWorld world;
    CGameManager manager;
    std::unique_ptr<CDefaultPlayerInterface> face;
    // Room for 120 letters and a terminator. The zero initialiser supplies the terminator, since
    // the fill stops at index 119, a 'p' (119 % 26 = 15).
    char16_t line[121] = {};
};

GuiPassBench& Bench()
{
    // Built on the first call and kept until the program exits, so both benchmarks and their
    // repeated runs share one GUI and its state.
    static GuiPassBench bench;
    return bench;
}

void BM_GuiPass(benchmark::State& state)
{
    GuiPassBench& bench = Bench();
    CDefaultPlayerInterface& face = *bench.face;
    // One untimed pass first, so that allocations made only on the first draw are not counted
    // against the steady frames.
    face.DrawGui();
    benchalloc::g_allocations = 0;
    benchalloc::g_counting = true;
    for (auto _ : state)
        face.DrawGui();
    // Counting stops before the results are stored, because adding entries to state.counters
    // allocates by itself.
    benchalloc::g_counting = false;
    state.counters["allocations"] = double(benchalloc::g_allocations.load());
    state.counters["primitives/frame"] =
        benchmark::Counter(double(bench.engine.primitives), benchmark::Counter::kAvgIterations);
    state.counters["text"] = bench.textOpen ? 1 : 0;
}
BENCHMARK(BM_GuiPass)->Unit(benchmark::kMicrosecond);

void BM_InfoLineRender(benchmark::State& state)
{
    GuiPassBench& bench = Bench();
    CDefaultPlayerInterface& face = *bench.face;
    TextBitmap* bitmap = face.FindGuiText("PointerInfo");
    const QvFont* font = GetGlobalFont(0);
    // Without this check a missing font would be dereferenced by the copy below.
    if (!bitmap || !font) {
        state.SkipWithError("no information line bitmap or font");
        return;
    }
    // Copied once ahead of the loop, so this copy is not part of the timing.
    const QvFont copy(*font);
    for (auto _ : state)
        RenderWideTextToBitmap(&bench.engine, *bitmap, 0, 0, bench.line, 0xFFFFFF, 0, 1, copy, 1);
    state.counters["uploads/frame"] =
        benchmark::Counter(double(bench.engine.uploads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InfoLineRender)->Unit(benchmark::kMicrosecond);

} // namespace


