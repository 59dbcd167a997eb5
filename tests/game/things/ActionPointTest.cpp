// Action points: the area counts of the level script's conditions and the
// walk of the point's own tree.
#include <gtest/gtest.h>

#include "game/things/ActionPoint.h"
#include "game/things/TrapTestSupport.h"
#include "game/world/TriggerScope.h"

using namespace traptest;

namespace {

// Builds action points through the thing manager and hand-packed condition nodes, so each test can
// question a point directly, with no level script loaded.
class ActionPoints : public TrapWorld {
protected:
    CActionPoint* Point(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2)
    {
        CActionPoint* point = nullptr;
        EXPECT_EQ(things().CreateActionPoint(1, x1, y1, x2, y2, &point), 1);
        return point;
    }
    TriggerWhen When(uint8_t type, uint8_t op, uint8_t playerNumber, uint8_t sub, uint8_t kind, int32_t value)
    {
        TriggerWhen node;
        node.Type = type;
        // Data1 carries four bytes: operator in bits 0-7, player 8-15, sub type 16-23, kind 24-31.
        // The kind is widened to unsigned first, so a value of 128 or more does not shift into a
        // sign bit. When(39, 3, 0, 0, 0, 3) gives Data1 = 3 and Data2 = 3.
        node.Data1 = int32_t(op | (playerNumber << 8) | (sub << 16) | (uint32_t(kind) << 24));
        node.Data2 = value;
        node.Id = 1;
        node.RepeatCount = 1;
        node.Flags = TriggerNode::kEnabled;
        return node;
    }
};

} // namespace

TEST_F(ActionPoints, ThingCountsFilterByPlayerAndType)
{
    // Both corners belong to the area: the creature on tile 4 counts, the one on tile 5 does not.
    CActionPoint* point = Point(2, 2, 4, 4);
    Creature(local, Centre(2), Centre(2));
    Creature(local, Centre(4), Centre(4));
    Creature(enemy, Centre(3), Centre(3));
    Creature(local, Centre(5), Centre(5));   // outside
    const int32_t localNumber = player(local)->Number;
    struct Case {
        int32_t playerNumber;
        int32_t subType;
        uint16_t expected;
    };
    // A 0 leaves that filter open, so {0, 0} finds all three creatures inside and the local number
    // finds two.
    const Case cases[] = {{0, 0, 3}, {localNumber, 0, 2}, {0, kSoldier, 3}, {0, thingtest::kFlyer, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(point->CountThingsInArea(c.playerNumber, kThingCreature, c.subType), c.expected)
            << c.playerNumber << " " << c.subType;
    // Condition 39 compares the count with the node's value and operator.
    EXPECT_EQ(point->EvaluateCondition(When(39, 3, 0, 0, 0, 3)), 1);
    // The count is 3 in both checks; only the operator differs, and 4 does not hold for equal
    // values.
    EXPECT_EQ(point->EvaluateCondition(When(39, 4, 0, 0, 0, 3)), 0);
}

TEST_F(ActionPoints, AOneTileRectangleCountsThatTile)
{
    CActionPoint* point = Point(3, 3, 3, 3);
    Creature(local, Centre(3), Centre(3));
    Creature(local, Centre(4), Centre(3));
    EXPECT_EQ(point->CountThingsInArea(0, kThingCreature, 0), 1);
    EXPECT_EQ(point->CountAreaTiles(), 1);
}

TEST_F(ActionPoints, Condition41HoldsOnlyWhenEveryTileMatches)
{
    CActionPoint* point = Point(0, 0, 1, 1);
    const int32_t number = player(local)->Number;
    Own(local, 0, 0, 1, 0);
    EXPECT_EQ(point->EvaluateCondition(When(41, 0, uint8_t(number), 0, 0, 0)), 0);
    Own(local, 0, 0, 1, 1);
    // With a player only, the owned tiles must have terrain flag bit 2; the
    // test world's terrains have none, so the terrain form is used.
    const uint8_t terrain = world->Map.GetMapElement(0, 0)->TerrainType;
    // Should the terrain id be 0, this node would equal the first one, which asks for the player
    // only and fails here; hence the conditional expectation.
    EXPECT_EQ(point->EvaluateCondition(When(41, 0, uint8_t(number), terrain, 0, 0)), terrain != 0 ? 1 : 0);
    EXPECT_EQ(point->CountTilesInArea(0, 0), 4);
}

TEST_F(ActionPoints, RectanglesAreClampedToTheMapAndBadPlayersCountNothing)
{
    // On a map of 16 by 16 tiles only 14 and 15 remain on each axis: 2 x 2 = 4 tiles.
    CActionPoint* point = Point(14, 14, 400, 400);
    EXPECT_EQ(point->CountAreaTiles(), 4);
    EXPECT_EQ(point->CountTilesInArea(9, 0), 0);
    EXPECT_EQ(point->CountTaskTilesInArea(0), 0);
    EXPECT_EQ(point->CountTaskTilesInArea(8), 0);
}

TEST_F(ActionPoints, APointWithoutARootDoesNothing)
{
    CActionPoint* point = Point(0, 0, 1, 1);
    EXPECT_EQ(point->Process(), 1);
}
