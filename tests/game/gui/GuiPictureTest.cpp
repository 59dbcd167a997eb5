// Pictures of the fixture screen drawn by the default drawings into the
// headless display's memory surface, compared exactly with the committed
// ones at 640 x 480 and 1024 x 768 (DEEPS_WRITE_GOLDEN=folder rewrites them).
#include "GuiFixtureTable.h"
#include "GuiTestSupport.h"

#include <filesystem>
#include <memory>

#include "engine/GoldenPicture.h"
#include "fixtures/TempDir.h"
#include "library/TextSystem.h"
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

    // The fixture screen drawn on a cleared surface, as ARGB rows.
    goldentest::Picture DrawFixture()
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

} // namespace
