// The front end's frame drawn over black and read back from the headless
// display's memory surface, for the picture tests and their real-window twin.
#pragma once

#include <cstdint>

#include "FrontEndSupport.h"
#include "engine/GoldenPicture.h"
#include "library/gfx/ScreenSurface.h"

namespace fetest {

class FrontEndPictureFixture : public FrontEndFixture {
protected:
    // The frame as ARGB rows; with show, the frame is then presented too.
    goldentest::Picture DrawFrontEnd(bool show = false)
    {
        CDisplay& display = GetDisplay();
        const QvStandardColour& black = display.Colour(kColourBlack);
        FillScreenSurface(*display.GetDrawSurface(), nullptr, black.Value(), black.index, 0);
        // The state machine draws the flat background again every frame.
        frontEnd().BackgroundPending = frontEnd().FlatFrontEnd;
        goldentest::Picture picture;
        EXPECT_EQ(frontEnd().DrawFrame(), 1);
        if (display.LockScreen() != 1)
            return picture;
        const QvSurface& surface = display.DrawSurfaceDesc();
        picture.width = surface.width;
        picture.height = surface.height;
        for (int32_t y = 0; y < surface.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(surface.data + int64_t(y) * surface.pitch);
            for (int32_t x = 0; x < surface.width; ++x)
                picture.pixels.push_back(row[x] | 0xFF000000u);
        }
        display.UnlockScreen();
        if (show)
            display.SwapScreen();
        return picture;
    }
};

} // namespace fetest
