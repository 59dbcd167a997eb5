// The possession display's layout values, its health and timed-bar fills
// and which parts show for each camera mode and owner.
#include <gtest/gtest.h>

#include <vector>

#include "ControlPanelTestSupport.h"
#include "game/gui/GuiSprites.h"

namespace {

using cptest::ControlPanelTest;

// Stands in for the engine and draws nothing: primitives and viewport rectangles are appended in
// call order, so a test can check both how many were made and at which index each one sits.
class PossessionEngine : public cptest::CpEngine {
public:
    // The depth is cut to an integer and kept as the layer, and the render info is ignored.
    // Returning 1 reports every primitive as created.
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo*) override
    {
        primitives.push_back({x, y, int32_t(depth)});
        return 1;
    }
    void Set2DViewport(const QvRect& rect) override { clips.push_back(rect); }
    int32_t GetCameraMode() override { return mode; }
    struct Primitive {
        int32_t x, y, layer;
    };
    std::vector<Primitive> primitives;
    std::vector<QvRect> clips;
    // A test sets this between draws to switch the camera mode that the display reads back through
    // GetCameraMode.
    int32_t mode = 2;
};

class PossessionDisplayTest : public ControlPanelTest {
protected:
    // The engine is swapped in only after the base SetUp. Giving every sprite Kind 1 makes them
    // all count as present, so a test can take single ones out by setting Kind to 0.
    void SetUp() override
    {
        ControlPanelTest::SetUp();
        manager.Engine = &possessionEngine;
        for (int32_t index = 0; index < kGuiSpriteCount; ++index)
            sprites.Entries[index].Kind = 1;
        face->GuiSprites = &sprites;
    }
    void TearDown() override
    {
        // The sprite set belongs to this fixture, so the interface lets go of it before the base
        // teardown runs.
        face->GuiSprites = nullptr;
        ControlPanelTest::TearDown();
    }
    PossessionEngine possessionEngine;
    GuiSpriteSet sprites;
};

TEST_F(PossessionDisplayTest, LayoutValuesAtTwoScreenSizes)
{
    struct Case {
        int32_t width, height;
        CDefaultPlayerInterface::PossessionLayout want;
    };
    Case cases[2];
    cases[0].width = 640;
    cases[0].height = 480;
    // The top row runs from X1 to X2, and L is the difference: 406 - 333 = 73.
    cases[0].want = CDefaultPlayerInterface::PossessionLayout{{5, 365}, {130, 2}, {155, 2}, 333, 406, 73, 2, 32, 35, 3, 124, 10,
                                     128, 112, 110, 32, 66, 2, 3, 46};
    cases[1].width = 1024;
    cases[1].height = 768;
    // 1024 / 640 is 1.6, and most values are the smaller screen's times 1.6 with the fraction
    // dropped: 333 * 1.6 = 532.8 gives 532. L is 117 because it equals 649 - 532, while cutting 73
    // * 1.6 = 116.8 would give 116. The border d is 5, where cutting 4.8 would give 4.
    cases[1].want = CDefaultPlayerInterface::PossessionLayout{{8, 584}, {208, 3}, {248, 3}, 532, 649, 117, 3, 51, 56, 5, 198, 16,
                                     204, 179, 176, 51, 105, 3, 4, 73};
    for (const Case& c : cases) {
        // ComputePossessionLayout takes no arguments, so the screen size has to be in Gui before
        // the call.
        face->Gui.ScreenWidth = c.width;
        face->Gui.ScreenHeight = c.height;
        const CDefaultPlayerInterface::PossessionLayout l = face->ComputePossessionLayout();
        const CDefaultPlayerInterface::PossessionLayout& w = c.want;
        EXPECT_EQ(l.B.x, w.B.x) << c.width;
        EXPECT_EQ(l.B.y, w.B.y) << c.width;
        EXPECT_EQ(l.T.x, w.T.x) << c.width;
        EXPECT_EQ(l.T.y, w.T.y) << c.width;
        EXPECT_EQ(l.A.x, w.A.x) << c.width;
        EXPECT_EQ(l.A.y, w.A.y) << c.width;
        EXPECT_EQ(l.X1, w.X1) << c.width;
        EXPECT_EQ(l.X2, w.X2) << c.width;
        EXPECT_EQ(l.L, w.L) << c.width;
        EXPECT_EQ(l.g, w.g) << c.width;
        EXPECT_EQ(l.iw, w.iw) << c.width;
        EXPECT_EQ(l.ih, w.ih) << c.width;
        EXPECT_EQ(l.d, w.d) << c.width;
        EXPECT_EQ(l.gy, w.gy) << c.width;
        EXPECT_EQ(l.hy, w.hy) << c.width;
        EXPECT_EQ(l.ms, w.ms) << c.width;
        EXPECT_EQ(l.kw, w.kw) << c.width;
        EXPECT_EQ(l.kh, w.kh) << c.width;
        EXPECT_EQ(l.pw, w.pw) << c.width;
        EXPECT_EQ(l.ph, w.ph) << c.width;
        EXPECT_EQ(l.qx, w.qx) << c.width;
        EXPECT_EQ(l.qy, w.qy) << c.width;
        EXPECT_EQ(l.gh, w.gh) << c.width;
    }
}

// The fill is the health's share of L - d, rounded down: 1 of 3 gives 70 / 3 = 23. Health above
// the maximum stops at 70, negative health gives 0, and a maximum of 0 gives 0 instead of a
// division by zero.
TEST_F(PossessionDisplayTest, HealthFillStaysWithinTheBar)
{
    struct Case {
        int32_t health, maximum, fill;
    };
    // L 73 and d 3: the full fill is 70.
    const Case cases[] = {{100, 100, 70}, {50, 100, 35}, {300, 100, 70}, {0, 100, 0},
                          {-5, 100, 0},   {50, 0, 0},    {1, 3, 23}};
    for (const Case& c : cases)
        EXPECT_EQ(CDefaultPlayerInterface::PossessionHealthFill(c.health, c.maximum, 73, 3), c.fill)
            << c.health << "/" << c.maximum;
}

// The fill grows with the time passed since the start, rounded down: at 1999 it is 999 * 90 / 1000
// = 89. A result of -1 means no bar, which differs from 0, a bar that has just begun. The end
// itself is already too late, and an end at or before the start gives -1 even when now is earlier
// than both.
TEST_F(PossessionDisplayTest, TimedBarShowsOnlyBeforeItsEnd)
{
    struct Case {
        uint32_t now, start, end;
        int32_t fill;
    };
    // iw 32, ih 35: the full fill is 90.
    const Case cases[] = {{1000, 1000, 2000, 0},   {1500, 1000, 2000, 45}, {1999, 1000, 2000, 89},
                          {2000, 1000, 2000, -1},  {1500, 1000, 0, -1},    {1500, 2000, 2000, -1},
                          {1500, 3000, 2000, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CDefaultPlayerInterface::TimedBarFill(c.now, c.start, c.end, 32, 35), c.fill) << c.now;
}

TEST_F(PossessionDisplayTest, OnlyTheFrameRowAndBarsWithoutAnOwnCreatureInModesOneOrTwo)
{
    BuildGui();
    AddCreatureType(4, 1);
    CCreature& own = OwnCreature(4, 1);
    own.Health = 10;
    // The display finds the possessed creature through this id, so it has to be set before the
    // first draw.
    world.player.CreaturePossessed = own.TagId;
    // Frame, long bar and five 128-pixel pieces along the top.
    const size_t framed = 7;
    struct Case {
        const char* name;
        int32_t mode;
        uint16_t owner;
        bool topRow;
    };
    // The owner cases write to the creature's PlayerId, not to the player. The sum TagId + 1 is an
    // int, so it is cast back to the 16-bit field.
    const Case cases[] = {
        {"mode 2, own", 2, world.player.TagId, true},
        {"mode 1, own", 1, world.player.TagId, true},
        {"mode 10", 10, world.player.TagId, false},
        {"another player's", 2, uint16_t(world.player.TagId + 1), false},
    };
    for (const Case& c : cases) {
        possessionEngine.mode = c.mode;
        own.PlayerId = c.owner;
        // The engine keeps adding to its lists, so both are emptied to leave only this case's draw
        // in them.
        possessionEngine.primitives.clear();
        possessionEngine.clips.clear();
        face->DrawPossessionDisplay();
        // Only more than seven primitives is asked for, so this check does not depend on how many
        // parts the row itself has.
        EXPECT_EQ(possessionEngine.primitives.size() > framed, c.topRow) << c.name;
        // Each draw sets the viewport twice, whether or not the row shows. The first rectangle
        // starts at B.x and ends at B.y + kh, and the second reaches the right edge of the
        // 640-pixel screen. The count is asserted first because the entries are indexed below.
        ASSERT_EQ(possessionEngine.clips.size(), 2u) << c.name;
        EXPECT_EQ(possessionEngine.clips[0].left, 5) << c.name;
        EXPECT_EQ(possessionEngine.clips[0].bottom, 365 + 110) << c.name;
        EXPECT_EQ(possessionEngine.clips[1].right, 640) << c.name;
    }
    // The last case left the creature with another player, so it is handed back before the
    // follower is tried.
    own.PlayerId = world.player.TagId;
    // A follower adds its portrait to the row at y = X2 + qy.
    own.PossessedCreatureFollowing = 1;
    world.GetCreatureType(4)->Animations[49].Kind = 1;
    // Mode 10 leaves the row out, so the portrait is the one addition and the count can be exact:
    // 7 + 1 = 8.
    possessionEngine.mode = 10;
    possessionEngine.primitives.clear();
    face->DrawPossessionDisplay();
    ASSERT_EQ(possessionEngine.primitives.size(), framed + 1);
    // The portrait comes second, straight after the frame. Its x is A.x + qx, 155 + 2 = 157, and
    // its y is 406 + 3 = 409.
    EXPECT_EQ(possessionEngine.primitives[1].x, 155 + 2);
    EXPECT_EQ(possessionEngine.primitives[1].y, 406 + 3);
    world.player.CreaturePossessed = 0;
}

} // namespace

namespace {

// A creature whose first action throws: the held creature's icon (97) and
// the held book's (96) are highlighted, the plain throw (95) is not. The
// plain and the creature icons are left out of the sprite set, so each row
// shows by the primitives it adds.
TEST_F(PossessionDisplayTest, TheThrowIconShowsTheHeldBookHighlighted)
{
    BuildGui();
    AddCreatureType(4, 1);
    CCreature& own = OwnCreature(4, 1);
    own.Health = 10;
    world.player.CreaturePossessed = own.TagId;
    world.GetCreatureType(4)->AbilityKinds[0] = 1;
    // With these two icons blank, a plain throw adds nothing and a held creature adds only its
    // highlight. The book's icon 96 keeps Kind 1 and so adds two primitives.
    sprites.Entries[95].Kind = 0;
    sprites.Entries[97].Kind = 0;
    possessionEngine.mode = 2;
    struct Case {
        const char* name;
        bool book;
        uint16_t creatureHeld;
        size_t added;   // primitives beyond the plain row: icon and highlight
    };
    // The last case sets both the book and the creature. It expects 1 added primitive, not 2,
    // which shows that the held creature takes precedence over the book.
    const Case cases[] = {
        {"nothing held", false, 0, 0},
        {"a book held", true, 0, 2},
        {"a creature held before the book", true, 9, 1},
    };
    // Filled by the first case, the one without a book, and used as the baseline by the later
    // ones, so that case has to stay first.
    size_t plain = 0;
    for (const Case& c : cases) {
        // Only the one bit is changed, and the player's other flags keep their values.
        world.player.PlayerFlags = c.book ? (world.player.PlayerFlags | kPlayerFlagHoldsThrowable)
                                          : (world.player.PlayerFlags & ~kPlayerFlagHoldsThrowable);
        world.player.CreatureHeldInPossession = c.creatureHeld;
        possessionEngine.primitives.clear();
        face->DrawPossessionDisplay();
        if (!c.book)
            plain = possessionEngine.primitives.size();
        EXPECT_EQ(possessionEngine.primitives.size(), plain + c.added) << c.name;
    }
    world.player.PlayerFlags &= ~kPlayerFlagHoldsThrowable;
    world.player.CreatureHeldInPossession = 0;
    world.player.CreaturePossessed = 0;
}

} // namespace
