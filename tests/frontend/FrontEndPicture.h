// The front end's frame drawn over black and read back from the headless
// display's memory surface, for the picture tests and their real-window twin.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FrontEndSupport.h"
#include "engine/GoldenPicture.h"
#include "engine/RootWindowPicture.h"
#include "fixtures/BuildPaths.h"
#include "library/LibraryCore.h"
#include "library/gfx/ScreenSurface.h"
#include "platform/Window.h"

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

    // The real-window twins (run with DEEPS_TEST_DISPLAY=1 and a DISPLAY,
    // e.g. under `xvfb-run -a -s "-screen 0 1024x768x24"`; ./test.sh runs
    // the *XvfbTest suites on its virtual display).
    //
    // Why a real window cannot be used here, or empty when it can: then the
    // committed picture is read into golden and the X pointer is moved to
    // the screen's far corner, over no button of a window the window system
    // may place anywhere (the front end's own pointer moves by injected
    // input only).
    static std::string RealWindowUnavailable(const char* goldenName, goldentest::Picture& golden)
    {
        const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
        const char* x11 = std::getenv("DISPLAY");
        if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
            return "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
        if (!goldentest::ReadArgb(fixtures::SourcePath("tests/frontend/FrontEndGolden") + "/" + goldenName, golden))
            return std::string("the committed picture ") + goldenName + " cannot be read";
        if (std::system("xdotool mousemove 1023 767 >/dev/null 2>&1") != 0)
            return "xdotool is needed to move the X pointer away";
        return std::string();
    }

    // The display reopened as a real SDL2 window.
    static bool OpenRealWindow()
    {
        GetDisplay().Close();
        if (!platform::SelectDisplayBackend(platform::DisplayBackend::Sdl))
            return false;
        GetSettings().Video.ScreenWindowed = 1;
        return GetDisplay().Open() == 1;
    }

    // The frame drawn and presented in the real window equals the committed
    // picture, and the X screen shows it (anywhere: where the window stands
    // is the window system's choice); the display is headless again after.
    void ExpectRealWindowShows(const goldentest::Picture& golden)
    {
        const goldentest::Picture drawn = DrawFrontEnd(true);
        for (int32_t pump = 0; pump < 10; ++pump)
            PumpMessages();
        goldentest::Picture root;
        const bool read = goldentest::ReadRootWindow(root);
        frontEnd().Leave();
        GetDisplay().Close();
        EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
        ASSERT_TRUE(read) << "xwd could not read the root window";
        ASSERT_EQ(drawn.width, golden.width);
        ASSERT_EQ(drawn.height, golden.height);
        EXPECT_EQ(drawn.pixels, golden.pixels);
        EXPECT_TRUE(goldentest::RootShowsPicture(root, golden)) << "the window's picture differs from the committed one";
    }
};

} // namespace fetest
