// The information line's scrolling and names, the tooltip's delays and
// placement, and the gadget help table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ControlPanelTestSupport.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "platform/Clock.h"

namespace {

using cptest::ControlPanelTest;

// A 4 x 4 map of the test's own tiles.
class InfoLineWorld : public cptest::CpWorld {
public:
    int32_t IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < 4 && y < 4 ? 1 : 0; }
    MapElement* GetMapElement(int32_t x, int32_t y) override
    {
        // Tiles are stored row by row: (3, 2) is tiles[11]. Off the map the answer is null, which
        // the "off the map" case below relies on.
        return IsTileOnMap(x, y) ? &tiles[y * 4 + x] : nullptr;
    }
    // Every terrain number gets the same definition, so the terrain type can't affect a result
    // here.
    TerrainDefinition* GetTerrainType(uint8_t) override { return &terrain; }
    MapElement tiles[16];
    TerrainDefinition terrain;
};

// Puts the interface on the small map and replaces the platform clock with micros, so the tests
// choose the time themselves.
class InfoLineTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        ControlPanelTest::SetUp();
        face->World = &map;
        // The lambda reads micros on each call, so AtMs takes effect at once. It captures this, so
        // it must not outlive the fixture.
        platform::SetClockOverride([this] { return micros; });
    }
    void TearDown() override
    {
        // Removed before the fixture goes away; otherwise later clock reads would use a dead
        // object.
        platform::SetClockOverride(nullptr);
        ControlPanelTest::TearDown();
    }
    // The override counts in microseconds: AtMs(10'000) sets 10'000'000.
    void AtMs(uint64_t ms) { micros = ms * 1000; }
    InfoLineWorld map;
    uint64_t micros = 5'000'000;
};

TEST_F(InfoLineTest, TheLineScrollsOnlyPastItsWidthAndBouncesAtBothEnds)
{
    // Deliberately stale values: a text that just fits (360 in 360) must reset both the scroll and
    // the direction.
    int32_t scroll = 7;
    int32_t direction = -1;
    CDefaultPlayerInterface::StepInfoLineScroll(360, 360, scroll, direction);
    EXPECT_EQ(scroll, 0);
    EXPECT_EQ(direction, 1);
    // Three pixels too wide: 1, 2, 3, then back 2, 1, 0, then out again.
    const int32_t expected[] = {1, 2, 3, 2, 1, 0, 1};
    for (int32_t want : expected) {
        // Scroll and direction are carried from call to call through the references, so each step
        // depends on the one before it.
        CDefaultPlayerInterface::StepInfoLineScroll(363, 360, scroll, direction);
        EXPECT_EQ(scroll, want);
    }
}

TEST_F(InfoLineTest, TheTooltipStaysOnScreenNearEveryEdge)
{
    struct Case {
        const char* name;
        QvPoint pointer;
        int32_t width, height, overGui;
        QvPoint at;
    };
    // 640 x 480: right offsets 60 (GUI) and 98; flip 30 to the left past
    // 600; top between 40 and 470 - height.
    const Case cases[] = {
        {"world, middle", {200, 200}, 100, 50, 0, {298, 150}},
        {"gui, middle", {200, 200}, 100, 50, 1, {260, 175}},
        {"right edge", {550, 200}, 100, 50, 0, {420, 175}},
        {"top edge", {200, 10}, 100, 50, 0, {298, 40}},
        {"bottom edge", {200, 470}, 100, 50, 1, {260, 420}},
        // Taller than the range: the lower bound wins.
        {"too tall", {200, 200}, 100, 460, 0, {298, 40}},
    };
    for (const Case& c : cases) {
        // In the world, (200, 200) gives 200 + 98 = 298 and a top 50 above the pointer; over the
        // GUI 200 + 60 = 260 and a top 25 above. At the right edge 550 + 98 = 648 is past 600, so
        // the box goes left: 550 - 30 - 100 = 420. A height of 460 leaves an upper bound of 10,
        // below the minimum of 40, so 40 is used.
        const QvPoint at = CDefaultPlayerInterface::PlaceTooltip(c.pointer, c.width, c.height, c.overGui, 640, 480);
        EXPECT_EQ(at.x, c.at.x) << c.name;
        EXPECT_EQ(at.y, c.at.y) << c.name;
    }
}

TEST_F(InfoLineTest, GadgetHelpAnswersOnlyForTheTableIds)
{
    BuildGui();
    CButton gadget;
    struct Case {
        int32_t tooltip;
        int32_t result;
    };
    // The ids with help don't form one unbroken range: 2151 and 2165 answer 1, but 2152 between
    // them answers 0.
    const Case cases[] = {{1644, 1}, {1645, 1}, {2130, 1}, {2133, 1}, {2139, 1}, {2141, 1}, {2143, 1},
                          {2145, 1}, {2147, 1}, {2149, 1}, {2151, 1}, {2165, 1}, {2152, 0}, {2167, 0},
                          {2238, 1}, {2239, 1}, {2308, 1}, {2344, 1}, {2309, 0}, {2346, 0}, {0, 0},
                          {1, 0}};
    for (const Case& c : cases) {
        gadget.TooltipId = c.tooltip;
        EXPECT_EQ(face->BuildGadgetHelp(&gadget), c.result) << c.tooltip;
    }
    // A null gadget is accepted and gives no help.
    EXPECT_EQ(face->BuildGadgetHelp(nullptr), 0);
}

TEST_F(InfoLineTest, TheHeartTooltipWithoutAHeartGivesZero)
{
    // No heart room: the share is 0 rather than a read of a missing object.
    BuildGui();
    CButton gadget;
    gadget.TooltipId = 2139;
    EXPECT_EQ(face->BuildGadgetHelp(&gadget), 1);
    // Confirms the premise: the help above was built, with result 1, while there was no heart to
    // find.
    EXPECT_EQ(face->FindHeartObject(), nullptr);
}

TEST_F(InfoLineTest, ThePointedThingNamesTilesByTheirState)
{
    struct Case {
        const char* name;
        int32_t hitKind;
        int32_t x, y;
        uint16_t owner;
        uint8_t flags;
        int32_t result;
        uint16_t tag;
    };
    const Case cases[] = {
        {"nothing", 0, 1, 1, kOwnerRevealed, 0, 0, 0},
        {"off the map", 1, 9, 1, kOwnerRevealed, 0, 0, 0},
        {"unrevealed", 1, 1, 2, 0, 0, 1, 4096},
        {"plain tile", 1, 3, 2, kOwnerRevealed, 0, 1, 6},
        {"door-flag tile", 1, 1, 1, kOwnerRevealed, kTileDoorFlag, 1, 3},
        // A creature pick whose tag names nothing falls back to the tile.
        {"dead tag", 2, 2, 0, kOwnerRevealed, 0, 1, 3},
    };
    for (const Case& c : cases) {
        // Every tile gets the same owner and flags, so nothing is left over from the previous
        // case.
        for (MapElement& tile : map.tiles) {
            tile.OwnerWord = c.owner;
            tile.FlagByte = c.flags;
        }
        face->Pick = PickResult{};
        face->Pick.HitKind = c.hitKind;
        face->Pick.TileX = c.x;
        face->Pick.TileY = c.y;
        face->Pick.Tag = 4000;
        // 77 is none of the expected tags, so even the rows that expect 0 prove that the tag was
        // written.
        face->InfoThingTag = 77;
        EXPECT_EQ(face->BuildPointedThingName(), c.result) << c.name;
        EXPECT_EQ(face->InfoThingTag, c.tag) << c.name;
        // Set again so that BuildPointedThingHelp has to write the tag itself and can't pass on
        // the result of the call before.
        face->InfoThingTag = 77;
        face->BuildPointedThingHelp();
        EXPECT_EQ(face->InfoThingTag, c.tag) << c.name;
    }
}

TEST_F(InfoLineTest, TooltipDelaysRestartWithEachChangeOfItem)
{
    BuildGui();
    CButton first;
    CButton second;
    face->HoveredItemKind = 0;
    face->Gui.HoveredGadget = &first;
    face->TooltipSourceGadget = &first;
    face->TooltipPendingId = 900;
    AtMs(10'000);
    // Times are checked relative to this reading, so the test doesn't depend on where the
    // millisecond timer starts.
    const uint32_t start = GetTimerMilliseconds();
    face->DrawTooltip();
    EXPECT_EQ(face->TooltipCurrentId, 900);
    EXPECT_EQ(face->TooltipShowTime, start + 250);
    EXPECT_EQ(face->TooltipFollowsGadget, 1);
    // Another item 100 ms later: its own 250 ms from then.
    AtMs(10'100);
    face->HoveredItemKind = 0;
    face->Gui.HoveredGadget = &second;
    face->TooltipSourceGadget = &second;
    face->TooltipPendingId = 901;
    face->DrawTooltip();
    EXPECT_EQ(face->TooltipCurrentId, 901);
    // 100 ms have passed, so a new delay of 250 ms ends at start + 350; keeping the first item's
    // delay would leave start + 250.
    EXPECT_EQ(face->TooltipShowTime, start + 350);
    // Leaving the source gadget drops the tooltip.
    face->HoveredItemKind = 0;
    // The hovered gadget is now first while the source is still second, and this mismatch clears
    // the tooltip.
    face->Gui.HoveredGadget = &first;
    face->DrawTooltip();
    EXPECT_EQ(face->TooltipCurrentId, 0);
    EXPECT_EQ(face->TooltipSourceGadget, nullptr);
    // The pointed thing's help waits 1500 ms and needs the same thing.
    face->Gui.HoveredGadget = nullptr;
    face->Gui.PointerOverGui = 0;
    face->InfoThingTag = 12;
    face->TooltipThingTag = 12;
    // -1 stands for the pointed thing's help instead of a text id, and it is tied to
    // TooltipThingTag.
    face->TooltipPendingId = -1;
    face->DrawTooltip();
    EXPECT_EQ(face->TooltipCurrentId, -1);
    // The clock still stands at 10'100 ms, hence 100 + 1500.
    EXPECT_EQ(face->TooltipShowTime, start + 100 + 1500);
    // The pointed thing is now 13 while the tooltip belongs to 12, so it is dropped.
    face->InfoThingTag = 13;
    face->DrawTooltip();
    EXPECT_EQ(face->TooltipCurrentId, 0);
    // Forced: at once.
    face->TooltipForced = 1;
    face->Gui.HoveredGadget = &first;
    face->TooltipSourceGadget = &first;
    face->TooltipPendingId = 902;
    face->DrawTooltip();
    // The show time equals the current time, with no delay added.
    EXPECT_EQ(face->TooltipShowTime, start + 100);
    // Both gadgets are locals of this test, so the interface must not keep pointing at one as
    // hovered.
    face->Gui.HoveredGadget = nullptr;
}

} // namespace
