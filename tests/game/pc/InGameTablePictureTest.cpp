// The in-game window table's layout as a picture: every visible window's
// and gadget's screen rectangle and hit rectangle outlined into the headless
// display's memory surface at 1024 x 768 with the options page 22 shown,
// compared exactly with the committed picture (DEEPS_WRITE_GOLDEN=folder
// rewrites it); and the same picture in a real SDL2 window under a virtual
// X display.
#include "../gui/GuiTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/GoldenPicture.h"
#include "engine/RootWindowPicture.h"
#include "fixtures/TempDir.h"
#include "game/gui/Gadget.h"
#include "game/pc/InGameWindowTable.h"
#include "library/gfx/Draw.h"
#include "platform/Window.h"

namespace {

void InGameLayoutOutline(const QvRect& rect, StandardColour colour)
{
    const QvStandardColour& c = GetDisplay().Colour(colour);
    DrawRectOutline(&rect, c.Value(), c.index);
}

class InGameTablePictureTest : public guitest::GuiDisplayFixture {
protected:
    // Windows white over their hit rectangles in blue, gadgets green over
    // their hit rectangles in red, in list order on a cleared surface, as
    // ARGB rows; present shows the frame too.
    goldentest::Picture DrawLayout(bool present = false)
    {
        CGuiManager manager;
        manager.CreateFromTable(InGameWindowTable, nullptr);
        manager.FindWindow(22)->Visible = 1;
        manager.RefreshScreenSize();
        CDisplay& display = GetDisplay();
        display.ClearScreen();
        goldentest::Picture picture;
        if (display.LockScreen() != 1)
            return picture;
        for (const CWindow* window = manager.FirstWindow(); window; window = window->Next) {
            if (!window->Visible)
                continue;
            QvRect rect, screen;
            window->GetHitRect(rect);
            manager.VirtualToScreenRect(screen, rect);
            InGameLayoutOutline(screen, kColourBlue);
            window->GetRect(rect);
            manager.VirtualToScreenRect(screen, rect);
            InGameLayoutOutline(screen, kColourWhite);
            for (const CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next) {
                gadget->GetHitRect(rect);
                manager.VirtualToScreenRect(screen, rect);
                InGameLayoutOutline(screen, kColourRed);
                gadget->GetScreenRect(screen);
                InGameLayoutOutline(screen, kColourGreen);
            }
        }
        const QvSurface& surface = display.DrawSurfaceDesc();
        picture.width = surface.width;
        picture.height = surface.height;
        for (int32_t y = 0; y < surface.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(surface.data + int64_t(y) * surface.pitch);
            for (int32_t x = 0; x < surface.width; ++x)
                picture.pixels.push_back(row[x] | 0xFF000000u);
        }
        display.UnlockScreen();
        if (present)
            display.SwapScreen();
        manager.DeleteGadgets();
        return picture;
    }
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/game/pc/InGameTableGolden"); }

    fixtures::TempDir m_failures;
};

TEST_F(InGameTablePictureTest, LayoutWithTheOptionsPageAt1024x768)
{
    ASSERT_EQ(GetDisplay().SetScreenMode({1024, 768, 32, 0, 0, 0}), 1);
    const goldentest::Picture picture = DrawLayout();
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "layout_1024x768", picture);
}

// Runs only with DEEPS_TEST_DISPLAY=1 and a DISPLAY at least 1024 x 768,
// e.g.: DEEPS_TEST_DISPLAY=1 xvfb-run -a -s '-screen 0 1280x1024x24'
//   build/tests/deeps_tests_game --gtest_filter='InGameTablePictureXvfbTest.*'
class InGameTablePictureXvfbTest : public InGameTablePictureTest {};

TEST_F(InGameTablePictureXvfbTest, LayoutInARealWindowEqualsThePicture)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(GoldenFolder() + "/layout_1024x768.png", golden));
    GetDisplay().Close();
    ASSERT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Sdl));
    GetSettings().Video.ScreenWindowed = 1;
    GetSettings().Video.ScreenWidth = 1024;
    GetSettings().Video.ScreenHeight = 768;
    ASSERT_EQ(GetDisplay().Open(), 1);
    const goldentest::Picture drawn = DrawLayout(true);
    for (int32_t pump = 0; pump < 10; ++pump)
        PumpMessages();
    goldentest::Picture root;
    const bool read = goldentest::ReadRootWindow(root);
    GetDisplay().Close();
    EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
    ASSERT_TRUE(read) << "xwd could not read the root window";
    EXPECT_EQ(drawn.pixels, golden.pixels);
    if (root.width < golden.width || root.height < golden.height)
        GTEST_SKIP() << "the X screen is smaller than the window";
    EXPECT_TRUE(goldentest::RootShowsPicture(root, golden)) << "the window's picture differs from the committed one";
}

} // namespace
