// The table lint over every registered window table and the fixture table of
// the GUI tests, its faults on a table made wrong on purpose, and the
// include rule of game/gui/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "GuiFixtureTable.h"
#include "fixtures/BuildPaths.h"
#include "game/gui/GuiTableLint.h"

namespace {

const WindowTableRegistration g_fixtureRegistration("gui test fixture", guitest::FixtureTable().Table());

int32_t LintRows(CListBox*, void*) { return 0; }

TEST(GuiTableLint, EveryRegisteredTableIsSound)
{
    ASSERT_FALSE(GetRegisteredWindowTables().empty());
    for (const RegisteredWindowTable& entry : GetRegisteredWindowTables()) {
        const std::vector<std::string> faults = LintWindowTable(entry.table);
        EXPECT_TRUE(faults.empty()) << entry.name << ": " << faults.front();
    }
}

TEST(GuiTableLint, FaultsOfABrokenTableAreNamed)
{
    GadgetDescription bad[8];
    bad[0].Type = 13;
    bad[1].Type = kGadgetTextInput;
    bad[1].Value2 = 129;
    bad[2].Type = kGadgetVerticalSlider;
    bad[2].SoundIndex = 33;   // parts up to 4: row 37
    bad[3].Type = kGadgetHorizontalSlider;
    bad[3].SoundIndex = 34;   // parts up to 2: row 36, inside
    bad[4].ShowWindowId = 42;
    bad[5].Type = kGadgetListBox;
    bad[5].CountCallback = &LintRows;
    bad[6].ShowWindowId = 1;
    bad[7].KeyId = -1;
    const WindowDescription window{.Id = 1, .Gadgets = bad};
    const WindowDescription end{.Id = -1};
    const WindowDescription* table[] = {&window, &end};
    const std::vector<std::string> faults = LintWindowTable(table);
    ASSERT_EQ(faults.size(), 5u);
    EXPECT_NE(faults[0].find("kind 13"), std::string::npos);
    EXPECT_NE(faults[1].find("length limit 129"), std::string::npos);
    EXPECT_NE(faults[2].find("sound row 33"), std::string::npos);
    EXPECT_NE(faults[3].find("window 42"), std::string::npos);
    EXPECT_NE(faults[4].find("list box"), std::string::npos);

    // A table without its end record, and one with a hole.
    std::vector<const WindowDescription*> endless(kLintWindowLimit, &window);
    EXPECT_EQ(LintWindowTable(endless.data()).size(), 1u);
    const WindowDescription* holed[] = {&window, nullptr, &end};
    EXPECT_EQ(LintWindowTable(holed).size(), 1u);
}

// game/gui/ includes the platform, the library, the sound system, the
// engine's interface and the world's resource references, nothing else of
// the tree: both the in-game interface and the front end use it.
TEST(GuiIncludeRule, GuiIncludesOnlyTheLayersBelowIt)
{
    const std::string folder = fixtures::SourcePath("game/gui");
    ASSERT_FALSE(folder.empty());
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const std::regex allowed(R"(^(platform/|library/|sound/|game/gui/|engine/EngineInterface\.h$|game/world/ResourceReference\.h$))");
    int32_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp")
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch match;
            if (!std::regex_search(line, match, include) || match[1] == "<")
                continue;
            EXPECT_TRUE(std::regex_search(match[2].str(), allowed))
                << entry.path().filename().string() << " includes " << match[2];
        }
    }
    EXPECT_GT(files, 10);
}

} // namespace
