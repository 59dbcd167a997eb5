// The front end's screens on the headless display at 640 x 480, flat, with
// the English sample texts and fonts: DrawCreditsFrame is one frame of the
// credits roller drawn by its gadget's draw callback into the locked draw
// surface (the manual clock moves 16 ms per frame, so the roll moves and
// wraps as it does on screen).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures/TempDir.h"
#include "frontend/Credits.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/InputSystem.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "tools/LanguageFolder.h"

namespace {

const char* ScreensBenchLanguage()
{
    return "English";
}

// Brings the whole front end up in the constructor and takes it down in the destructor. The folder
// and the clock are members, so they exist before the constructor body runs and are destroyed only
// after the destructor body, once the texts and the display are closed.
struct ScreensBench {
    ScreensBench()
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        settings.Game.FrontEndActive = 0;
        settings.Game.FrontEnd2DPreferred = 1;
        std::snprintf(settings.Paths.SettingsPath, sizeof settings.Paths.SettingsPath, "%s", dir.Path().c_str());
        std::string why;
        // Zero means the folder was made. On any other result the text system is left unopened and
        // textOpen stays false, which the benchmark reports as an error.
        if (tools::MakeEnglishLanguageFolder(std::filesystem::path(dir.Path()) / "English", tools::kDefaultFontFolder,
                                             &why) == 0) {
            SetTextFolder(dir.Path().c_str());
            SetTextLanguageNameSource(ScreensBenchLanguage);
            textOpen = OpenTextSystem() == 1;
        }
        opened = GetDisplay().Open() == 1;
        CFrontEndComponent& frontEnd = GetFrontEndComponent();
        frontEnd.IsMinimised = [] { return false; };
        frontEnd.Init();
        frontEnd.IntroShown = 1;
        // Enter runs only with an open display, so a true entered also implies opened and the
        // benchmark need not test both.
        entered = opened && frontEnd.Enter() == 1;
    }
    ~ScreensBench()
    {
        CFrontEndComponent& frontEnd = GetFrontEndComponent();
        // Asks the component's own flag, and leaves while the display and the texts are still
        // open.
        if (frontEnd.Entered)
            frontEnd.Leave();
        GetDisplay().Close();
        if (textOpen)
            CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        ResetInputSystem();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
    }
    fixtures::TempDir dir;
    platform::ManualClock clock{1000000};
    bool textOpen = false;
    bool opened = false;
    bool entered = false;
};

void DrawCreditsFrame(benchmark::State& state)
{
    ScreensBench bench;
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    if (!bench.textOpen || !bench.entered) {
        state.SkipWithError("the front end or its texts did not open");
        return;
    }
    ShowFrontEndWindow(frontEnd, 1, 40);
    CWindow* window = frontEnd.Gui.FindWindow(40);
    CButton* roller = nullptr;
    // A missing window gives an empty walk, so roller stays null and the check below reports it.
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next)
        if (gadget->KeyId == 588)
            roller = gadget;
    CDisplay& display = GetDisplay();
    // The gadget is tested first, so the early return never holds a lock. The lock then spans the
    // whole loop and its cost stays out of the frame time.
    if (!roller || display.LockScreen() != 1) {
        state.SkipWithError("no credits gadget or no surface");
        return;
    }
    RestartCredits();
    for (auto _ : state) {
        // The clock moves by a fixed step per iteration, so the roll's progress depends on the
        // frame count and not on the machine's speed.
        bench.clock.AdvanceMilliseconds(kFrontEndDrawIntervalMs);
        DrawCredits(roller, &frontEnd);
    }
    // Must come before bench goes out of scope, because its destructor closes the display.
    display.UnlockScreen();
}
BENCHMARK(DrawCreditsFrame)->Unit(benchmark::kMicrosecond);

} // namespace

