// A whole frame of Sample1 at 1024 x 768 through the software path, on one
// pinned core: the stand-in tile builder (tests/engine/StandInTiles.h) puts
// walls, floors, water, lava, decorations, static lights, 100 sprites and
// 30 animated meshes on the tiles. Three fixed views: an overview, a ground
// view through the occluded fill (with ceilings), and a view over the map's
// edge that clears.
//
// "frame/<view>/ours": BeginFrame to EndFrame with the engine's own
// rasteriser, median of the repetitions. "frame/<view>/split": the same
// frame with the stage times as counters (milliseconds a frame): tile walk
// and refresh, light gathering, submits, batch building (drawing through
// the vertex pipeline and the queue's flush, less the rasteriser),
// rasterising (timed round every triangle, so the total is a little
// higher than "ours") and present (clear, conversion into the 16-bit
// screen, the end of the frame). "frame/<view>/raster": the frame's queued
// triangles, captured after the vertex pipeline, drawn again by our
// rasteriser alone; "frame/<view>/reference": the same triangles replayed
// through Mesa's llvmpipe as bench_raster does (EGL surfaceless, OpenGL 3.3
// core, an RGBA8 and 16-bit depth framebuffer object, one texture per
// texture page, each run of triangles with its filler's filter, blend and
// depth state, LP_NUM_THREADS=0). The reference clears its depth buffer
// where ours alternates parities, and its arithmetic differs (rounded
// floats), so its pixels are close, not equal. Without EGL or llvmpipe the
// reference skips with a message.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "engine/RenderQueue.h"
#include "engine/SoftwareRaster.h"
#include "engine/VisibleTiles.h"
#include "fixtures/TempDir.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "tests/engine/StandInTiles.h"
#include "tools/TextureCacheFolder.h"

#ifdef DEEPS_HAVE_EGL
#include "bench/LlvmpipeReference.h"
#endif

namespace {

// Times the same three camera views in four ways, all fed by one lazily built engine world.
// RegisterAll runs during static initialisation and registers the benchmarks, and the world is
// built when the first of them asks for it. FrameOurs and FrameSplit draw live frames. RasterOurs
// and FrameReference instead replay triangles that Capture recorded once per view through tap
// functions put into the software draw table. Capture and FrameSplit share the global g_tap, so
// each resets it before and after use and takes the taps out again before its results are read.
constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr float kPi = 3.14159265f;

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes the lowest-numbered CPU that the current affinity mask allows, so a mask of {2, 3} pins to
// CPU 2. Starting from the allowed set keeps this working where CPU 0 is not available to the
// process. If the mask cannot be read, the run goes on unpinned.
void PinToOneCore()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

// Any index other than 0 and 1 gives the edge view. The numbering is shared with kViewNames and
// with Show, which turns ceilings on for view 1, so a reordering has to change all three.
EngineCameraView ViewCamera(int32_t which)
{
    using standintiles::HeadingView;
    switch (which) {
    case 0:
        return HeadingView(Vector3{16.0f, 30.0f, -12.0f}, -kPi / 2.0f, 0.85f, kWidth, kHeight, 40.0f, 0u);
    case 1:
        return HeadingView(Vector3{9.5f, 9.5f, -1.2f}, 0.35f, 0.12f, kWidth, kHeight, 24.0f, 1u | 2u | 8u);
    default:
        return HeadingView(Vector3{4.0f, 14.0f, -6.0f}, kPi + 0.3f, 0.55f, kWidth, kHeight, 30.0f, 0u);
    }
}
const char* const kViewNames[3] = {"overview", "ground", "edge"};

// The engine over the stand-in on the headless display, made once.
struct FrameWorld {
    fixtures::TempDir install;
    standintiles::StandInTileBuilder standIn;
    CPCEngineInterface engine;
    // Set only as the last step of the constructor. Each benchmark tests it first and otherwise
    // skips with the text in why.
    bool ready = false;
    std::string why;

    FrameWorld()
    {
        if (tools::WriteTextureCacheFolder(install.Path(), &why) != 0)
            return;
        // The settings are filled in before the display opens and the engine attaches, so both
        // start with the software engine and the folder just written.
        CSettings& settings = GetSettings();
        settings.Video.EngineId = kEngineSoftware3DMmx;
        settings.Video.SoftwareFilter = 0;
        // The format puts no separator between the two parts, so the install path has to end with
        // one.
        std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%sVrnTextureCache",
                      install.Path().c_str());
        CDisplay& display = GetDisplay();
        if (display.Open() != 1 || display.SetScreenMode({kWidth, kHeight, 16, 0, 0, 0}) != 1) {
            why = "no 1024 x 768 screen";
            return;
        }
        ReleaseEngineResources();
        // One object serves as both interfaces. It is a member beside the engine, so the pointers
        // stay good for as long as the engine lives.
        engine.OuterInterface = &standIn;
        engine.WorldView = &standIn;
        if (engine.Attach(nullptr) != 1) {
            why = "the engine did not attach";
            return;
        }
        standIn.Load(engine);
        ready = true;
    }

    // Draws one complete frame, with an empty 2D section where an interface would be drawn. The
    // render time is the same constant on every call, so repeated frames get the same time step,
    // and FrameNumber advances only when BeginFrame succeeded.
    bool Frame()
    {
        const RenderTime time{1, 128};
        if (!engine.BeginFrame())
            return false;
        engine.RenderFrame(&time);
        engine.Begin2D();
        engine.End2D();
        engine.EndFrame();
        ++standIn.FrameNumber;
        return true;
    }

    // The view, with its records built and warm.
    void Show(int32_t view)
    {
        standIn.Camera = ViewCamera(view);
        standIn.Ceilings = view == 1;
        // The flush comes after the camera and ceiling change, so records made for an earlier view
        // do not carry over and the result does not depend on which benchmark ran before. The
        // three frames that follow are outside any timed loop.
        FlushTileCache();
        for (int32_t i = 0; i < 3; ++i)
            Frame();
    }
};

FrameWorld& World()
{
    // Kept to the end of the program: the display and the engine outlive
    // every benchmark.
    static FrameWorld* world = new FrameWorld;
    return *world;
}

// ---------------------------------------------------------------------------
// The rasteriser's calls, timed and captured.

struct CapturedRun {
    // The engine's address of the page, used in replay only as a key into the copied pages. It is
    // null when no page had been set.
    const uint32_t* Page = nullptr;
    // The span filler's position as SelectedSpanFiller reported it. RasterOurs hands it back to
    // SelectSpanFillerAt, and SetGlState turns it into filter and blend.
    int32_t Position = 0;
    bool DepthTested = true;
    // Tells which of the two entry points drew the run: true for RasteriseTriangleZ, false for
    // RasteriseTriangle.
    bool ZCall = true;
    // Both numbers count vertices, three to a triangle: a run of 4 triangles recorded after 10
    // others has First 30 and Count 12.
    size_t First = 0;  // vertices
    size_t Count = 0;
};

struct RasterTap {
    // The functions the taps forward to. They come from the default table and not the installed
    // one, so a tap cannot end up calling itself.
    SoftwareDrawTable Real = DefaultSoftwareDrawTable();
    double Seconds = 0.0;
    bool Capture = false;
    // The page last given to SetTexelBase. Triangle calls do not carry their page, so it has to be
    // remembered here.
    const uint32_t* Page = nullptr;
    std::vector<SoftwareVertex> Vertices;
    std::vector<CapturedRun> Runs;
    std::map<const uint32_t*, std::vector<uint32_t>> Pages;
    uint64_t Quads = 0;
};
RasterTap g_tap;

// Appends one triangle and opens a new run whenever page, filler, depth test or entry point
// differs from the last run. Only the last run is compared, which keeps the drawing order: pages
// A, A, B, A give three runs, not two. Merging the two A runs would change what blending and depth
// testing see.
void Record(const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c, bool z)
{
    bool depthTested = true;
    const int32_t position = SelectedSpanFiller(&depthTested);
    if (g_tap.Runs.empty() || g_tap.Runs.back().Page != g_tap.Page || g_tap.Runs.back().Position != position ||
        g_tap.Runs.back().DepthTested != depthTested || g_tap.Runs.back().ZCall != z) {
        CapturedRun run;
        run.Page = g_tap.Page;
        run.Position = position;
        run.DepthTested = depthTested;
        run.ZCall = z;
        run.First = g_tap.Vertices.size();
        g_tap.Runs.push_back(run);
        // The texels are copied at the page's first use, so a replay does not depend on the engine
        // keeping that memory unchanged. A null page gets no entry.
        if (g_tap.Page && !g_tap.Pages.count(g_tap.Page))
            g_tap.Pages[g_tap.Page].assign(g_tap.Page, g_tap.Page + 256 * 256);
    }
    g_tap.Vertices.push_back(*a);
    g_tap.Vertices.push_back(*b);
    g_tap.Vertices.push_back(*c);
    g_tap.Runs.back().Count += 3;
}

void TappedTriangleZ(const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c)
{
    // Recording comes before the clock is read, so copying vertices and pages does not count as
    // rasterising time.
    if (g_tap.Capture)
        Record(a, b, c, true);
    const double start = NowSeconds();
    g_tap.Real.RasteriseTriangleZ(a, b, c);
    g_tap.Seconds += NowSeconds() - start;
}

void TappedTriangle(const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c)
{
    if (g_tap.Capture)
        Record(a, b, c, false);
    const double start = NowSeconds();
    g_tap.Real.RasteriseTriangle(a, b, c);
    g_tap.Seconds += NowSeconds() - start;
}

void TappedTexelBase(const uint32_t* page)
{
    g_tap.Page = page;
    g_tap.Real.SetTexelBase(page);
}

// Defines a tap for one quad entry of the table; the four entries share this signature. Quads are
// counted and timed but not recorded, so both replays leave them out and RasterOurs reports their
// number as a counter.
#define DEEPS_TAPPED_QUAD(name)                                                                                     \
    void Tapped##name(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, uint32_t g)                 \
    {                                                                                                                \
        ++g_tap.Quads;                                                                                               \
        const double start = NowSeconds();                                                                           \
        g_tap.Real.name(a, b, c, d, e, f, g);                                                                        \
        g_tap.Seconds += NowSeconds() - start;                                                                       \
    }
DEEPS_TAPPED_QUAD(DrawQuad)
DEEPS_TAPPED_QUAD(DrawQuadAlphaTested)
DEEPS_TAPPED_QUAD(DrawQuadBlended)
DEEPS_TAPPED_QUAD(DrawQuadAdditive)
#undef DEEPS_TAPPED_QUAD

void InstallTap()
{
    // Starting from a full copy leaves every entry that is not replaced below at its default
    // function.
    SoftwareDrawTable table = g_tap.Real;
    table.RasteriseTriangleZ = &TappedTriangleZ;
    table.RasteriseTriangle = &TappedTriangle;
    table.SetTexelBase = &TappedTexelBase;
    table.DrawQuad = &TappedDrawQuad;
    table.DrawQuadAlphaTested = &TappedDrawQuadAlphaTested;
    table.DrawQuadBlended = &TappedDrawQuadBlended;
    table.DrawQuadAdditive = &TappedDrawQuadAdditive;
    SetSoftwareDrawTable(&table);
}

void RemoveTap()
{
    SetSoftwareDrawTable(nullptr);
}

// One frame's triangles of a view, captured once.
struct Captured {
    std::vector<SoftwareVertex> Vertices;
    std::vector<CapturedRun> Runs;
    std::map<const uint32_t*, std::vector<uint32_t>> Pages;
    uint64_t Quads = 0;
};

// Records a view on first request and returns the stored result afterwards. The reference stays
// valid when other views are added, because std::map does not move its elements. Callers must have
// checked that the world is ready.
const Captured& Capture(int32_t view)
{
    static std::map<int32_t, Captured> captured;
    auto found = captured.find(view);
    if (found != captured.end())
        return found->second;
    FrameWorld& w = World();
    // The warm-up frames run before the taps go in, so exactly one frame is recorded.
    w.Show(view);
    g_tap = RasterTap{};
    g_tap.Capture = true;
    InstallTap();
    w.Frame();
    RemoveTap();
    Captured& c = captured[view];
    c.Vertices = std::move(g_tap.Vertices);
    c.Runs = std::move(g_tap.Runs);
    c.Pages = std::move(g_tap.Pages);
    c.Quads = g_tap.Quads;
    g_tap = RasterTap{};
    return c;
}

// ---------------------------------------------------------------------------
// Ours.

void FrameOurs(benchmark::State& state, int32_t view)
{
    FrameWorld& w = World();
    if (!w.ready) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    w.Show(view);
    for (auto _ : state)
        w.Frame();
    state.counters["records"] = double(GetTileRecordCount());
}

void FrameSplit(benchmark::State& state, int32_t view)
{
    FrameWorld& w = World();
    if (!w.ready) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    // Warming up happens before the taps and the profile are installed, so the sums cover only the
    // frames of the timed loop.
    w.Show(view);
    FrameStageProfile profile;
    profile.Now = &NowSeconds;
    g_tap = RasterTap{};
    InstallTap();
    SetFrameStageProfile(&profile);
    double total = 0.0;
    for (auto _ : state) {
        const double start = NowSeconds();
        w.Frame();
        total += NowSeconds() - start;
    }
    // The engine writes into the local profile through this pointer, so it must be withdrawn
    // before the function returns.
    SetFrameStageProfile(nullptr);
    RemoveTap();
    const double frames = double(std::max<int64_t>(int64_t(state.iterations()), 1));
    // Turns a sum over all frames into milliseconds a frame: 0.6 s over 50 frames is 12 ms. The
    // frame count is held to at least 1 to avoid dividing by zero.
    const auto ms = [&](double seconds) { return seconds * 1000.0 / frames; };
    const double raster = g_tap.Seconds;
    state.counters["walk_refresh_ms"] = ms(profile.WalkAndRefresh);
    state.counters["lights_ms"] = ms(profile.Lights);
    state.counters["submits_ms"] = ms(profile.Submits);
    // The batch stage encloses the rasteriser calls, so their time is taken out here: 6 ms of
    // batches with 4 ms of rasterising leaves 2 ms.
    state.counters["batches_ms"] = ms(profile.Batches - raster);
    state.counters["raster_ms"] = ms(raster);
    // Present is whatever the four profiled stages leave. Batches is subtracted whole because it
    // already contains the rasterising, so the six stage counters add up to frame_ms.
    state.counters["present_ms"] =
        ms(total - profile.WalkAndRefresh - profile.Lights - profile.Submits - profile.Batches);
    state.counters["frame_ms"] = ms(total);
    g_tap = RasterTap{};
}

void RasterOurs(benchmark::State& state, int32_t view)
{
    FrameWorld& w = World();
    if (!w.ready) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    const Captured& c = Capture(view);
    for (auto _ : state) {
        for (const CapturedRun& run : c.Runs) {
            auto page = c.Pages.find(run.Page);
            // Draws from the copied texels, not from the engine's own page. A run without a page
            // gets a null base, as it had when recorded.
            SetSoftwareTexelBase(page != c.Pages.end() ? page->second.data() : nullptr);
            SelectSpanFillerAt(run.DepthTested, run.Position);
            for (size_t i = run.First; i + 2 < run.First + run.Count; i += 3) {
                if (run.ZCall)
                    RasteriseTriangleZ(&c.Vertices[i], &c.Vertices[i + 1], &c.Vertices[i + 2]);
                else
                    RasteriseTriangle(&c.Vertices[i], &c.Vertices[i + 1], &c.Vertices[i + 2]);
            }
        }
        // Nothing clears the depth buffer between passes. Without the toggle, depths left by the
        // previous pass would count against the same triangles drawn again.
        ToggleSoftwareDepthParity();
        benchmark::ClobberMemory();
    }
    // The loop leaves the last run's filler selected by position, so the selection is reset for
    // the benchmarks that follow.
    ResetSpanFiller();
    state.counters["triangles"] = double(c.Vertices.size() / 3);
    state.counters["runs"] = double(c.Runs.size());
    state.counters["pages"] = double(c.Pages.size());
    state.counters["quads"] = double(c.Quads);
}

#ifdef DEEPS_HAVE_EGL
// ---------------------------------------------------------------------------
// The llvmpipe reference.

using Gl = llvmpipe::LlvmpipeGl;
using llvmpipe::GlVertex;

Gl& OpenGl()
{
    static Gl gl = [] {
        Gl g;
        llvmpipe::OpenLlvmpipe(g, kWidth, kHeight);
        return g;
    }();
    return gl;
}

// A filler's position as filter and blend: 0 opaque, 1 alpha, 2 additive.
void SetGlState(Gl& g, const CapturedRun& run)
{
    // Positions from 4 up filter bilinearly, and the switch picks the blend separately: position 6
    // is bilinear with alpha, position 2 is nearest and additive, position 0 is nearest and
    // opaque.
    const bool bilinear = run.Position >= 4;
    int blend = 0;
    switch (run.Position) {
    case 1:
    case 6:
        blend = 1;
        break;
    case 2:
    case 4:
        blend = 2;
        break;
    default:
        blend = 0;
        break;
    }
    const GLint filter = bilinear ? GL_LINEAR : GL_NEAREST;
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (blend == 0) {
        g.glDisable(GL_BLEND);
    } else {
        g.glEnable(GL_BLEND);
        if (blend == 1)
            g.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else
            g.glBlendFunc(GL_ONE, GL_ONE);
    }
    // Depth is used only if the filler tests it and the call was the Z variant. Blended runs are
    // tested but do not write depth, so they do not hide what is drawn behind them later.
    if (run.DepthTested && run.ZCall) {
        g.glEnable(GL_DEPTH_TEST);
        g.glDepthFunc(GL_LEQUAL);
        g.glDepthMask(blend == 0 ? GL_TRUE : GL_FALSE);
    } else {
        g.glDisable(GL_DEPTH_TEST);
        g.glDepthMask(GL_FALSE);
    }
}

void FrameReference(benchmark::State& state, int32_t view)
{
    FrameWorld& w = World();
    if (!w.ready) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    const Captured& c = Capture(view);
    Gl& g = OpenGl();
    if (!g.ready) {
        state.SkipWithError(("llvmpipe reference skipped: " + g.why).c_str());
        return;
    }
    // Every page once as a texture (our ARGB words are B, G, R, A bytes).
    std::map<const uint32_t*, GLuint> textures;
    for (const auto& [key, texels] : c.Pages) {
        std::vector<uint8_t> rgba(256 * 256 * 4);
        for (size_t i = 0; i < 256 * 256; ++i) {
            const uint32_t p = texels[i];
            // Reorders each word into R, G, B, A bytes: 0x80FF4020 becomes 255, 64, 32, 128.
            rgba[i * 4 + 0] = uint8_t(p >> 16);
            rgba[i * 4 + 1] = uint8_t(p >> 8);
            rgba[i * 4 + 2] = uint8_t(p);
            rgba[i * 4 + 3] = uint8_t(p >> 24);
        }
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        textures[key] = texture;
    }
    std::vector<GlVertex> vertices;
    vertices.reserve(c.Vertices.size());
    for (const SoftwareVertex& v : c.Vertices) {
        GlVertex gv;
        // Positions are in sixteenths of a pixel, so 168 becomes 10.5.
        gv.x = float(v.X) / 16.0f;
        gv.y = float(v.Y) / 16.0f;
        // Only the low 16 bits are depth here. 0x8000 gives 0.5, and the largest value stays just
        // under 1.
        gv.z = float(v.Depth & 0xFFFF) / 65536.0f;
        gv.colour[0] = uint8_t(v.Colour >> 16);
        gv.colour[1] = uint8_t(v.Colour >> 8);
        gv.colour[2] = uint8_t(v.Colour);
        gv.colour[3] = uint8_t(v.Colour >> 24);
        // 4096 units span the 256-texel page, 16 to a texel, so 2048 gives 0.5, or texel 128. The
        // value is read as signed, and GL_REPEAT wraps coordinates outside 0 to 1.
        gv.u = float(int32_t(v.U)) / 4096.0f;
        gv.v = float(int32_t(v.V)) / 4096.0f;
        vertices.push_back(gv);
    }
    // The vertices keep their recorded order, so First and Count of a run can go straight to
    // glDrawArrays.
    g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GlVertex)), vertices.data(), GL_STATIC_DRAW);
    const auto frame = [&] {
        // glClear obeys the depth mask, and the last run of the previous frame may have switched
        // it off.
        g.glDepthMask(GL_TRUE);
        g.glClear(GL_DEPTH_BUFFER_BIT);
        for (const CapturedRun& run : c.Runs) {
            auto texture = textures.find(run.Page);
            // Runs recorded without a page have no texture and are not drawn here, though
            // RasterOurs does draw them.
            if (texture == textures.end())
                continue;
            g.glBindTexture(GL_TEXTURE_2D, texture->second);
            SetGlState(g, run);
            g.glDrawArrays(GL_TRIANGLES, GLint(run.First), GLsizei(run.Count));
        }
        // Waits until the drawing is done; otherwise the loop could time little more than handing
        // over the commands.
        g.glFinish();
    };
    // One untimed frame first, so that first-use work in the driver stays out of the measurement.
    frame();
    for (auto _ : state)
        frame();
    state.SetLabel(g.renderer);
    state.counters["triangles"] = double(c.Vertices.size() / 3);
}
#else
// Has the same signature as the real one, so RegisterAll registers the reference in either build
// and the report shows it as skipped.
void FrameReference(benchmark::State& state, int32_t)
{
    state.SkipWithError("llvmpipe reference skipped: built without the EGL and GLES3 headers");
}
#endif

// Returns a value only so that it can initialise kRegistered, which makes it run before main.
// Pinning comes first, so threads started later inherit the one-core mask.
int RegisterAll()
{
    PinToOneCore();
    for (int32_t view = 0; view < 3; ++view) {
        const std::string base = std::string("frame/") + kViewNames[view];
        benchmark::RegisterBenchmark((base + "/ours").c_str(), FrameOurs, view)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((base + "/split").c_str(), FrameSplit, view)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/raster").c_str(), RasterOurs, view)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/reference").c_str(), FrameReference, view)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
[[maybe_unused]] const int kRegistered = RegisterAll();

} // namespace
