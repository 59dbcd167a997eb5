// Pictures of the flat front end at 640 x 480 drawn into the headless
// display's memory surface, compared exactly with the committed ones
// (DEEPS_WRITE_GOLDEN=folder rewrites them): the main menu, the
// single-player menu and the quit box over a black background, the pointer
// away from every button.
#include "FrontEndSupport.h"

#include <string>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "library/gfx/ScreenSurface.h"

using namespace fetest;

namespace {

class FrontEndPictureTest : public FrontEndFixture {
protected:
    goldentest::Picture DrawFrontEnd()
    {
        CDisplay& display = GetDisplay();
        const QvStandardColour& black = display.Colour(kColourBlack);
        FillScreenSurface(*display.GetDrawSurface(), nullptr, black.Value(), black.index, 0);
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
        return picture;
    }
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/frontend/FrontEndGolden"); }
    fixtures::TempDir m_failures;
};

TEST_F(FrontEndPictureTest, TheFlatMenusAndTheQuitBoxAt640x480)
{
    ShowMainMenu();
    MoveTo(2, 2);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "main_menu_640x480", DrawFrontEnd());

    ShowFrontEndWindow(frontEnd(), 0, 1);
    ShowFrontEndWindow(frontEnd(), 1, 2);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "single_player_640x480", DrawFrontEnd());

    ShowFrontEndWindow(frontEnd(), 0, 2);
    FrontEndNavigate(1, 8 | (255 << 16), &frontEnd());
    ASSERT_TRUE(Visible(44));
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "message_box_640x480", DrawFrontEnd());
}

} // namespace
