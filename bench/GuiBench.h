// Shared by the GUI benchmarks: the headless display they draw on and a
// count of the gadgets a manager built.
#pragma once

#include <cstdint>

#include "game/gui/GuiManager.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "platform/Display.h"

namespace guibench {

// The headless display at 1024 x 768, once for the program.
inline void OpenDisplay()
{
    static bool open = false;
    if (open)
        return;
    open = true;
    platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
    CVideoSettings& video = GetSettings().Video;
    video.ScreenWidth = 1024;
    video.ScreenHeight = 768;
    video.ScreenDepth = 32;
    video.ScreenWindowed = 0;
    GetDisplay().Open();
    GetDisplay().SetMousePosition(512, 384);
}

inline int32_t CountGadgets(const CGuiManager& manager)
{
    int32_t n = 0;
    for (const CWindow* w = manager.FirstWindow(); w; w = w->Next)
        for (const CButton* g = w->FirstGadget; g; g = g->Next)
            ++n;
    return n;
}

} // namespace guibench
