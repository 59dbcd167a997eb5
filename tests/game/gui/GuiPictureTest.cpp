// Pictures of the fixture screen drawn by the default drawings into the
// headless display's memory surface, compared exactly with the committed
// ones at 640 x 480 and 1024 x 768 (DEEPS_WRITE_GOLDEN=folder rewrites them).
#include "GuiFixtureTable.h"
#include "GuiTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/GoldenPicture.h"
#include "engine/RootWindowPicture.h"
#include "fixtures/TempDir.h"
#include "library/LibraryCore.h"
#include "library/TextSystem.h"
#include "platform/Window.h"
#include "tools/LanguageFolder.h"

using namespace guitest;

namespace {

class GuiPictureTest : public GuiDisplayFixture {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<fixtures::TempDir>();
        s_made = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_dir->Path()) / "English",
                                                  tools::kDefaultFontFolder, &s_why) == 0;
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    static const char* English() { return "English"; }
    void SetUp() override
    {
        GuiDisplayFixture::SetUp();
        ASSERT_TRUE(s_made) << s_why;
        SetTextFolder(s_dir->Path().c_str());
        SetTextLanguageNameSource(English);
        ASSERT_EQ(OpenTextSystem(), 1);
    }
    void TearDown() override
    {
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        GuiDisplayFixture::TearDown();
    }

    // The fixture screen drawn on a cleared surface, as ARGB rows; present
    // shows the frame too.
    goldentest::Picture DrawFixture(bool present = false)
    {
        CGuiManager manager;
        manager.CreateFromTable(FixtureTable().Table(), nullptr);
        GuiFixture::ApplyStates(manager);
        CDisplay& display = GetDisplay();
        display.ClearScreen();
        goldentest::Picture picture;
        if (display.LockScreen() != 1)
            return picture;
        manager.Draw(nullptr);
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
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/game/gui/GuiGolden"); }

    fixtures::TempDir m_failures;
    static inline std::unique_ptr<fixtures::TempDir> s_dir;
    static inline bool s_made = false;
    static inline std::string s_why;
};

TEST_F(GuiPictureTest, FixtureScreenAt640x480)
{
    const goldentest::Picture picture = DrawFixture();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "fixture_640x480", picture);
}

TEST_F(GuiPictureTest, FixtureScreenAt1024x768)
{
    ASSERT_EQ(GetDisplay().SetScreenMode({1024, 768, 32, 0, 0, 0}), 1);
    const goldentest::Picture picture = DrawFixture();
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "fixture_1024x768", picture);
}

// The same screen in a real SDL2 window, as the X server shows it, equals the
// committed picture. Runs only with DEEPS_TEST_DISPLAY=1 and a DISPLAY, e.g.:
//   DEEPS_TEST_DISPLAY=1 xvfb-run -a build/tests/deeps_tests_game --gtest_filter='*XvfbTest.*'
// (./test.sh runs the *XvfbTest suites on its virtual display).
class GuiPictureXvfbTest : public GuiPictureTest {};

TEST_F(GuiPictureXvfbTest, FixtureScreenInARealWindowEqualsThePicture)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(GoldenFolder() + "/fixture_640x480.png", golden));
    GetDisplay().Close();
    ASSERT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Sdl));
    GetSettings().Video.ScreenWindowed = 1;
    ASSERT_EQ(GetDisplay().Open(), 1);
    const goldentest::Picture drawn = DrawFixture(true);
    for (int32_t pump = 0; pump < 10; ++pump)
        PumpMessages();
    goldentest::Picture root;
    const bool read = goldentest::ReadRootWindow(root);
    GetDisplay().Close();
    EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
    ASSERT_TRUE(read) << "xwd could not read the root window";
    EXPECT_EQ(drawn.pixels, golden.pixels);
    // Where the window stands is the window system's choice: the picture is
    // looked for anywhere on the screen.
    EXPECT_TRUE(goldentest::RootShowsPicture(root, golden)) << "the window's picture differs from the committed one";
}

} // namespace
