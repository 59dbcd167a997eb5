// The attack overlays: a short animated picture (a bite, a punch, a weapon
// stroke) drawn over the possession view after an attack, then faded out.
// Presentation only: times are the timer's milliseconds.
#include <algorithm>
#include <cstdio>

#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "library/Console.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"

namespace {

constexpr int32_t kOverlayKind = 5;           // the resource kind the bridge loads
constexpr uint8_t kOverlayRecordKind = 6;     // the animation record's kind
constexpr int32_t kOverlayFrames = 22;        // the record's constant word
constexpr int32_t kOverlayTimeScale = 22000;  // ms x speed
constexpr uint32_t kFadeMs = 500;
constexpr int32_t kPhaseWhole = 4096;
constexpr int32_t kOverlayLayer = 9;
constexpr uint8_t kAdditiveFlag = 0x08;       // the first draw-flags byte
constexpr uint8_t kOverlayFlag = 0x80;        // the second draw-flags byte

// The screen's size in pixels: the display's surface, else the settings.
void ScreenSize(int32_t& width, int32_t& height)
{
    const QvSurface& screen = GetDisplay().DrawSurfaceDesc();
    width = screen.width > 0 ? screen.width : GetSettings().Video.ScreenWidth;
    height = screen.height > 0 ? screen.height : GetSettings().Video.ScreenHeight;
}

} // namespace

const char* const CDefaultPlayerInterface::kAttackOverlayNames[kAttackOverlayCount] = {
    nullptr,          "Bite",           "Claw_Slash",        "Club_Smash",        "Dark-FGBS_Slash",
    "King-FGBS_Slash", "L-Punch",        "R-Punch",           "L-Scythe_Slash",    "R-Scythe_Slash",
    "Mistress_Slash", "Small_Slash",    "Staff_Strike",      "Sword_Slash",       "Light_Arrow",
    "Dark_Arrow",     "L-Bile_Smash",   "R-Bile_Smash",      "Hypnotise",         "L-Small_Punch",
    "R-Small_Punch",  "L-King-FGBS_Slash", "R-King-FGBS_Slash",
};

int32_t CDefaultPlayerInterface::LoadAttackOverlays(CEngineInterface* bridge)
{
    AttackOverlaySet& set = AttackOverlays;
    if (set.Loaded)
        return 1;
    for (uint32_t& handle : set.Handles)
        handle = 0;
    for (int32_t index = 1; index < kAttackOverlayCount; ++index) {
        uint32_t handle = 0;
        if (!bridge || !bridge->LoadResourceByName(kAttackOverlayNames[index], kOverlayKind, 0, &handle, 0, 0)) {
            char line[96];
            std::snprintf(line, sizeof line, "Unable to Allocate Resource %s", kAttackOverlayNames[index]);
            CConsole& console = GetConsole();
            console.Print(line);
            console.NewLine();
            return 0;
        }
        set.Handles[index] = handle;
    }
    set.Loaded = 1;
    return 1;
}

void CDefaultPlayerInterface::ShowAttackOverlay(int32_t index, int32_t speed)
{
    AttackOverlaySet& set = AttackOverlays;
    if (index == 0) {
        set.Shown = 0;
        set.FadeStart = 0;
        set.Info.Reset();
        set.Fading = 1;
        return;
    }
    // No picture for an index past the set, and no duration without a
    // speed.
    if (index < 0 || index >= kAttackOverlayCount || speed <= 0)
        return;
    const uint32_t now = GetTimerMilliseconds();
    set.Shown = index;
    set.Fading = 0;
    set.Start = now;
    set.End = now + uint32_t(std::max(1, kOverlayTimeScale / speed));
    ResourceParameters parameters;
    parameters.Kind = kOverlayRecordKind;
    parameters.Value1 = kOverlayFrames;
    parameters.Value2 = speed;
    set.Record.Clear();
    set.Record.Set(set.Handles[index], parameters);
    set.Info.SetAnimation(&set.Record, 4096, 0, 1);
    for (uint8_t& byte : set.Info.Tint)
        byte = 255;
    set.Info.DrawFlags[0] |= kAdditiveFlag;
    set.Info.DrawFlags[1] |= kOverlayFlag;
    // The picture spans the screen's width x 1000 / 640 pixels each way:
    // the engine scales the overlay's unit-wide mesh by the render info's
    // scales.
    int32_t width = 0, height = 0;
    ScreenSize(width, height);
    const int32_t size = width * 1000 / 640;
    set.Info.Scale = size;
    set.Info.SecondScale = size;
}

void CDefaultPlayerInterface::DrawAttackOverlay(CEngineInterface* engine)
{
    AttackOverlaySet& set = AttackOverlays;
    if (set.Shown == 0)
        return;
    const uint32_t now = GetTimerMilliseconds();
    if (set.Fading) {
        const uint32_t elapsed = now - set.FadeStart;
        if (elapsed > kFadeMs) {
            set.Shown = 0;
            set.Info.Reset();
            return;
        }
        const uint8_t level = uint8_t(255 - elapsed * 255 / kFadeMs);
        for (uint8_t& byte : set.Info.Tint)
            byte = level;
    } else if (int32_t(now - set.End) < 0) {
        const int64_t span = int64_t(set.End - set.Start);
        const int32_t phase = int32_t(int64_t(now - set.Start) * kPhaseWhole / span);
        set.Info.LastFrame = phase;
        set.Info.CurrentFrame = phase;
    } else {
        set.Info.LastFrame = kPhaseWhole - 1;
        set.Info.CurrentFrame = kPhaseWhole - 1;
        set.Fading = 1;
        set.FadeStart = now;
    }
    if (!engine)
        return;
    int32_t width = 0, height = 0;
    ScreenSize(width, height);
    engine->CreatePrimitive2D(width / 2, height / 2, float(kOverlayLayer), &set.Info);
}

void CDefaultPlayerInterface::ReleaseAttackOverlays()
{
    ShowAttackOverlay(0, 0);
}
