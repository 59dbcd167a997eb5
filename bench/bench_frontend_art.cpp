// The front end's art work at entry and its labels per frame. GlowApply/r is
// one glow of radius r over a 420 x 90 ARGB label strip holding text-like
// strokes (about a fifth of the pixels opaque): grow, blur with the radius's
// kernel, into a second strip of the same size. The goal for radius 3 is
// under 2 ms. FrontEndLabels is the label work of an entry with the sample
// English texts on the headless 640 x 480 display: the 23 title labels and
// the menu-label strips of the seven slots (goal under 300 ms). MenuFrame
// is window 1's three menu buttons drawn onto a 640 x 480 surface, one of
// them fading (goal under 0.3 ms).
//
// No reference library does this pair of steps (a square maximum, then an
// integer-weighted convolution with the window clipped at the edges), so
// only ours is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/FrontEndArt.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/Glow.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "tools/LanguageFolder.h"

namespace {

constexpr int32_t kArtStripWidth = 420;
constexpr int32_t kArtStripHeight = 90;

// Letters 40 pixels tall between rows 25 and 65: vertical strokes every 14
// pixels, horizontal bars every 10 rows, with anti-aliased edges.
std::vector<uint32_t> MakeArtTextStrip()
{
    std::vector<uint32_t> pixels(static_cast<size_t>(kArtStripWidth * kArtStripHeight), 0x00FFFFFFu);
    for (int32_t y = 25; y < 65; ++y) {
        for (int32_t x = 10; x < kArtStripWidth - 10; ++x) {
            const int32_t column = x % 14;
            uint32_t alpha = 0;
            if (column == 3 || column == 4)
                alpha = 255;
            else if (column == 2 || column == 5)
                alpha = 96;
            else if ((y - 25) % 10 < 2 && column > 4 && column < 11)
                alpha = 255;
            pixels[static_cast<size_t>(y * kArtStripWidth + x)] = alpha << 24 | 0xFFFFFFu;
        }
    }
    return pixels;
}

void GlowApply(benchmark::State& state)
{
    std::vector<uint32_t> sourcePixels = MakeArtTextStrip();
    std::vector<uint32_t> destinationPixels(sourcePixels.size());
    QvSurface source;
    QvSurface destination;
    source.Init(QvSize{kArtStripWidth, kArtStripHeight}, PixelFormatARGB8888,
                reinterpret_cast<uint8_t*>(sourcePixels.data()), 0);
    destination.Init(QvSize{kArtStripWidth, kArtStripHeight}, PixelFormatARGB8888,
                     reinterpret_cast<uint8_t*>(destinationPixels.data()), 0);
    const QvColour colour{0xFFF0C040u, 0};
    const auto radius = static_cast<int32_t>(state.range(0));
    CGlow glow;
    for (auto _ : state) {
        int32_t result = 0;
        glow.Apply(&result, &destination, &source, radius, colour);
        if (result != 0) {
            state.SkipWithError("the glow failed");
            break;
        }
        benchmark::DoNotOptimize(destinationPixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kArtStripWidth * kArtStripHeight);
}
BENCHMARK(GlowApply)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The headless 640 x 480 display, the sample English texts (made in a
// folder of the run's own) and the front end's GUI built from its table,
// the text styles set, without an entry (no art archive, no state machine).
struct LabelBenchSetUp {
    LabelBenchSetUp()
    {
        const char* temporary = std::getenv("TMPDIR");
        folder = std::filesystem::path(temporary && *temporary ? temporary : "/tmp") /
                 ("deeps-bench-labels-" + std::to_string(getpid()));
        std::string why;
        if (tools::MakeEnglishLanguageFolder(folder / "English", tools::kDefaultFontFolder, &why) != 0)
            return;
        SetTextFolder(folder.c_str());
        SetTextLanguageNameSource([] { return "English"; });
        if (OpenTextSystem() != 1)
            return;
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        if (GetDisplay().Open() != 1)
            return;
        CFrontEndComponent& frontEnd = GetFrontEndComponent();
        owner = &frontEnd;
        frontEnd.Gui.RefreshScreenSize();
        frontend_screens::SetTextStyles(frontEnd);
        frontEnd.Gui.DeleteGadgets();
        frontEnd.Gui.CreateFromTable(GetFrontEndWindowTable(), &frontEnd);
        ready = frontEnd.Gui.FindWindow(1) != nullptr;
    }
    ~LabelBenchSetUp()
    {
        if (owner) {
            FreeTitleLabels();
            for (int32_t slot = 0; slot < kHoverSlots; ++slot)
                FreeLabelStrips(slot);
            owner->Gui.DeleteGadgets();
            GetDisplay().Close();
            ResetInputSystem();
            ResetDisplayDeviceTable();
            platform::SetDesktopDisplayModeOverride(0, 0, 0);
        }
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::filesystem::path folder;
    CFrontEndComponent* owner = nullptr;
    bool ready = false;
};

// Window, hover slot and font of the strips built at entry.
constexpr int32_t kBenchStripPlans[7][3] = {
    {1, 4, 6}, {2, 5, 6}, {4, 6, 6}, {6, 7, 6}, {11, 10, 5}, {10, 11, 5}, {39, 12, 5},
};

void FrontEndLabels(benchmark::State& state)
{
    LabelBenchSetUp setUp;
    if (!setUp.ready) {
        state.SkipWithError("the texts or the display did not open");
        return;
    }
    CFrontEndComponent& frontEnd = *setUp.owner;
    for (auto _ : state) {
        BuildTitleLabels();
        for (const auto& plan : kBenchStripPlans)
            BuildMenuLabelStrips(frontEnd, plan[0], plan[1], plan[2]);
        benchmark::DoNotOptimize(GetFrontEndArt().TitleGlow[0].data);
    }
}
BENCHMARK(FrontEndLabels)->Unit(benchmark::kMillisecond);

void MenuFrame(benchmark::State& state)
{
    LabelBenchSetUp setUp;
    if (!setUp.ready) {
        state.SkipWithError("the texts or the display did not open");
        return;
    }
    CFrontEndComponent& frontEnd = *setUp.owner;
    if (BuildMenuLabelStrips(frontEnd, 1, 4, 6) != 1) {
        state.SkipWithError("the main menu's labels were not built");
        return;
    }
    CWindow* menu = frontEnd.Gui.FindWindow(1);
    std::vector<CButton*> buttons;
    for (CButton* gadget = menu->FirstGadget; gadget; gadget = gadget->Next)
        if (gadget->OnDraw == DrawMenuButton)
            buttons.push_back(gadget);
    std::vector<uint32_t> pixels(size_t(640) * 480, 0xFF203040u);
    QvSurface screen;
    screen.Init(QvSize{640, 480}, PixelFormatXRGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    SetDrawSurface(&screen);
    FrontEndArtSet& art = GetFrontEndArt();
    for (auto _ : state) {
        // The first button halfway through its fade (its 50 % frame).
        art.FadeCountdown[0] = 2;
        for (CButton* button : buttons)
            DrawMenuButton(button, &frontEnd);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    SetDrawSurface(nullptr);
}
BENCHMARK(MenuFrame)->Unit(benchmark::kMicrosecond);

} // namespace
