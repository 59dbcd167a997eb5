// The head-up indicators: segment crossings, pie-sector sides, objective
// arrows and their clicks, and the heart's alarm and dead heart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ControlPanelTestSupport.h"
#include "game/gui/GuiSprites.h"
#include "game/pc/PieSector.h"
#include "game/world/GlobalVariables.h"

namespace {

using cptest::ControlPanelTest;

// Records the 2-D primitives with their tint.
class HeadUpEngine : public cptest::CpEngine {
public:
    // Keeps only what the tests compare: the position, the depth cut to a whole layer number, and
    // the first tint channel. A call without render info is stored as -1, which no real tint check
    // here expects. The returned 1 tells the caller that the primitive was made.
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* info) override
    {
        primitives.push_back({x, y, int32_t(depth), info ? info->Tint[0] : -1});
        return 1;
    }
    struct Primitive {
        int32_t x, y, layer, red;
    };
    std::vector<Primitive> primitives;
};

// Puts the recording engine and a small sprite set under the interface that the base fixture
// builds. The base SetUp has to run first, because it is what makes the manager and face usable
// here.
class HeadUpTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        ControlPanelTest::SetUp();
        manager.Engine = &headUpEngine;
        // Only these five entries are changed; the rest of the set keeps its default state.
        for (int32_t index : {84, 85, 166, 38, 165})
            sprites.Entries[index].Kind = 1;
        face->GuiSprites = &sprites;
    }
    void TearDown() override
    {
        // The sprite set is a member of this fixture, so the interface lets go of it before the
        // base class tears down.
        face->GuiSprites = nullptr;
        ControlPanelTest::TearDown();
    }
    // Returns the layers in the order of the drawing calls, so a comparison checks the drawing
    // order as well as the set of layers.
    std::vector<int32_t> LayersOf() const
    {
        std::vector<int32_t> out;
        for (const auto& p : headUpEngine.primitives)
            out.push_back(p.layer);
        return out;
    }
    HeadUpEngine headUpEngine;
    GuiSpriteSet sprites;
};

TEST_F(HeadUpTest, SegmentsCrossOnlyWhenEachSplitsTheOther)
{
    struct Case {
        const char* name;
        QvPoint a0, a1, b0, b1;
        int32_t crosses;
        QvPoint at;   // 1/256 pixel
    };
    // The lines (0,0)-(10,10) and (0,10)-(10,0) meet at (5,5), stored as 1280,1280 in 1/256 pixel.
    // Swapping the ends of both segments must give the same point. Sharing an end point or lying
    // on the same line does not count as a crossing.
    const Case cases[] = {
        {"plain cross", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5 * 256, 5 * 256}},
        {"reversed ends", {10, 10}, {0, 0}, {10, 0}, {0, 10}, 1, {5 * 256, 5 * 256}},
        {"quarter", {0, 0}, {8, 0}, {2, -4}, {2, 4}, 1, {2 * 256, 0}},
        {"parallel", {0, 0}, {10, 0}, {0, 5}, {10, 5}, 0, {}},
        {"touching end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, 0, {}},
        {"short of it", {0, 0}, {4, 0}, {6, -4}, {6, 4}, 0, {}},
        {"collinear", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        // No crossing in the table lies at (-1, -1), so an output that was never written fails the
        // comparison.
        QvPoint at{-1, -1};
        EXPECT_EQ(CDefaultPlayerInterface::IntersectSegments(c.a0, c.a1, c.b0, c.b1, at), c.crosses) << c.name;
        if (c.crosses) {
            EXPECT_EQ(at.x, c.at.x) << c.name;
            EXPECT_EQ(at.y, c.at.y) << c.name;
        }
    }
}

TEST_F(HeadUpTest, PieSectorAnglesTakeTheSideOfTheirQuarter)
{
    struct Case {
        float angle;
        int32_t side;
    };
    // The sides change at odd multiples of a quarter of pi: 0.785, 2.356, 3.927 and 5.498. Each
    // limit is tried at its float value, which still belongs to the lower side, and again slightly
    // above it. From 5.5 on the side is 0 again, and an angle past a full turn wraps: 2 pi + 1
    // acts like 1.0, side 1.
    const Case cases[] = {{0.0f, 0},       {0.7853982f, 0}, {0.79f, 1},     {2.3561945f, 1}, {2.36f, 2},
                          {3.926991f, 2},  {3.93f, 3},      {5.497787f, 3}, {5.5f, 0},       {6.2831853f + 1.0f, 1}};
    for (const Case& c : cases) {
        PieSectorMesh mesh;
        // Start and end are the same angle because only the start side is read here.
        BuildPieSector(0.0f, 0.0f, 100.0f, c.angle, c.angle, mesh);
        EXPECT_EQ(mesh.StartSide, c.side) << c.angle;
    }
    // A quarter from straight down to straight right: centre, two ends and
    // the corner between them; texture coordinates follow the offsets.
    PieSectorMesh quarter;
    // The first two arguments are the top left corner of a square of side 100, so the centre is
    // (10 + 50, 20 + 50) = (60, 70). Angle 0 meets the bottom edge at (60, 120) and a quarter turn
    // meets the right edge at (110, 70). The corner between them gets texture coordinates (1, 1).
    BuildPieSector(10.0f, 20.0f, 100.0f, 0.0f, 1.5707964f, quarter);
    ASSERT_EQ(quarter.VertexCount, 4);
    EXPECT_FLOAT_EQ(quarter.X[0], 60.0f);
    EXPECT_FLOAT_EQ(quarter.Y[0], 70.0f);
    EXPECT_NEAR(quarter.X[1], 60.0f, 1e-3);
    EXPECT_NEAR(quarter.Y[1], 120.0f, 1e-3);
    EXPECT_NEAR(quarter.X[2], 110.0f, 1e-3);
    EXPECT_NEAR(quarter.Y[2], 120.0f, 1e-3);
    EXPECT_NEAR(quarter.X[3], 110.0f, 1e-3);
    EXPECT_NEAR(quarter.Y[3], 70.0f, 1e-3);
    EXPECT_NEAR(quarter.U[2], 1.0f, 1e-3);
    EXPECT_NEAR(quarter.V[2], 1.0f, 1e-3);
    // Wider than a half turn and ending on its start side: all four corners.
    PieSectorMesh most;
    // Both angles lie on side 0, so equal sides alone cannot mean a narrow sector. Seven vertices
    // are the centre, the two ends and the four corners.
    BuildPieSector(0.0f, 0.0f, 100.0f, 0.1f, 6.0f, most);
    EXPECT_EQ(most.VertexCount, 7);
}

TEST_F(HeadUpTest, ObjectiveArrowsOnlyForTargetsOutsideTheView)
{
    BuildGui();
    face->PanelTop = 1772;
    // Placed arrows land on the edge of this polygon, so it is built before the first placement.
    face->BuildViewEdgePolygon();
    // 640 x 480: the polygon runs (16, 56) .. (624, 56) .. (624, 427) ...
    CDefaultPlayerInterface::ObjectiveArrow arrow;
    // A target inside the polygon gets no arrow, and the result is 0.
    EXPECT_EQ(face->PlaceObjectiveArrow(arrow, 400, 300), 0);
    // The target is level with the screen's centre (320, 240), so the line to it leaves the
    // polygon at (624, 240). The arrow's position is its top left corner, 21 pixels left of and
    // above that point: (603, 219).
    ASSERT_EQ(face->PlaceObjectiveArrow(arrow, 1000, 240), 1);
    EXPECT_EQ(arrow.ScreenX, 624 - 21);
    EXPECT_EQ(arrow.ScreenY, 240 - 21);
    // Straight above the centre the line leaves through the top edge at (320, 56), which puts the
    // corner at (299, 35).
    ASSERT_EQ(face->PlaceObjectiveArrow(arrow, 320, -400), 1);
    EXPECT_EQ(arrow.ScreenX, 320 - 21);
    EXPECT_EQ(arrow.ScreenY, 56 - 21);
}

TEST_F(HeadUpTest, ArrowClicksMoveTheViewOnlyOnTheRightButton)
{
    BuildGui();
    face->ObjectiveArrowCount = 1;
    face->ObjectiveArrows[0] = CDefaultPlayerInterface::ObjectiveArrow{};
    face->ObjectiveArrows[0].ScreenX = 100;
    face->ObjectiveArrows[0].ScreenY = 100;
    face->ObjectiveArrows[0].TargetX = 10 * 4096 + 5;
    face->ObjectiveArrows[0].TargetY = 12 * 4096 + 5;
    // The hot square: 8 .. 31 pixels in from the corner at 640 x 480.
    EXPECT_EQ(face->IsOverObjectiveArrow(107, 120), 0);
    // With the arrow at 100 the square runs from 108 to 131, both ends included; 107 and 132 are
    // the first misses on either side.
    EXPECT_EQ(face->IsOverObjectiveArrow(108, 108), 1);
    EXPECT_EQ(face->IsOverObjectiveArrow(131, 131), 1);
    EXPECT_EQ(face->IsOverObjectiveArrow(132, 120), 0);
    // With a last argument of 0 the click is not taken, even on the arrow and with the code that
    // moves the view.
    EXPECT_EQ(face->ClickObjectiveArrow(120, 120, 241, 0), 0);
    EXPECT_TRUE(Issued().empty());
    // Code 240 on the arrow is taken, so the result is 1, but it issues no command. Only 241 does
    // both.
    EXPECT_EQ(face->ClickObjectiveArrow(120, 120, 240, 1), 1);
    EXPECT_TRUE(Issued().empty());
    EXPECT_EQ(face->ClickObjectiveArrow(120, 120, 241, 1), 1);
    const std::vector<std::string> issued = Issued();
    ASSERT_EQ(issued.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(issued[0].rfind("4:", 0), 0u);
    EXPECT_EQ(face->ClickObjectiveArrow(10, 10, 241, 1), 0);
}

TEST_F(HeadUpTest, TheHeartFlashesAfterALossAndShowsDeadWithoutAHeart)
{
    BuildGui();
    // No heart: the dead heart (black) and no pie.
    face->DrawHeartIndicator(0, 3);
    // Layer 2 is drawn first and the heart itself follows on layer 3, so index 1 below is the
    // heart.
    ASSERT_EQ(LayersOf(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(headUpEngine.primitives[1].red, 0);

    CRoom& room = OwnRoom(5, 3, 3);
    auto heart = std::make_unique<CObject>();
    heart->Type = kThingObject;
    heart->TypeId = 13;
    heart->Health = 100;
    // The room's list names the heart by its tag, and the interface has to find it through the
    // world from there.
    room.ThingList = heart->TagId;
    ASSERT_EQ(face->FindHeartObject(), heart.get());
    // A maximum of 0 with health left: the heart whole.
    world.LevelValues[0] = 4;
    manager.GameTurn = 10;
    headUpEngine.primitives.clear();
    // Set equal to the current health, so that the first draw sees no loss and starts no alarm.
    face->LastHeartHealth = 100;
    face->DrawHeartIndicator(0, 3);
    EXPECT_EQ(LayersOf(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(headUpEngine.primitives[1].red, 255);
    // A loss on an even turn: the alarm shows on odd turns until 10 + 12.
    heart->Health = 90;
    face->DrawHeartIndicator(0, 3);
    EXPECT_EQ(face->HeartAlarmUntil, 22u);
    struct Step {
        uint32_t turn;
        bool alarm;
    };
    // Turns 11 and 21 are odd and before 22, so they show the alarm. Turn 12 fails for being even,
    // and 23 is odd but past the end, which proves the time limit apart from the parity.
    for (const Step& step : {Step{11, true}, Step{12, false}, Step{21, true}, Step{22, false}, Step{23, false}}) {
        manager.GameTurn = step.turn;
        headUpEngine.primitives.clear();
        face->DrawHeartIndicator(0, 3);
        const std::vector<int32_t> layers = LayersOf();
        // The alarm is the one primitive on layer 1.
        EXPECT_EQ(std::count(layers.begin(), layers.end(), 1) == 1, step.alarm) << step.turn;
    }
    // Constant health does not extend it.
    EXPECT_EQ(face->HeartAlarmUntil, 22u);
    // The heart dies at the end of this test, before the fixture's teardown, so the room must stop
    // naming it while it still exists.
    room.ThingList = 0;
}

} // namespace
