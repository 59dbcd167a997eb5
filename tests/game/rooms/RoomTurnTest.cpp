// A room's turn: the border spark, the turn stamp, the effect on odd turns
// and the regeneration cap.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tests/game/rooms/RoomRulesTestSupport.h"

namespace roomturn {

// Runs a room's ProcessTurn by hand, with the turn number written to manager.GameTurn first, and
// checks the spark, update stamp, effects and health it leaves. The spark walks the room's
// outline: a slab, one of four edges and a position along it that grows by a fixed step. It moves
// only in an owned room whose type has the flag set here, and the spark tests give it its start
// before the first turn.
class RoomTurn : public roomrules::RoomRulesFixture {
protected:
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        world->GetRoomType(kLair)->Flags |= kRoomFlagBorderSpark;
    }
    int32_t SparkEffects()
    {
        int32_t n = 0;
        for (const auto& effect : engine.effects)
            n += effect.id == 20 ? 1 : 0;
        return n;
    }
    // Runs the room's turn on turns first..last.
    void Turns(CRoom* room, uint32_t first, uint32_t last)
    {
        for (uint32_t turn = first; turn <= last; ++turn) {
            manager.GameTurn = turn;
            room->ProcessTurn();
        }
    }
};

TEST_F(RoomTurn, TheSparkCirclesASingleTileEdgeByEdge)
{
    CRoom* room = Rect(kLair, 5, 5, 5, 5);
    room->ResetSpark();
    EXPECT_EQ(room->SparkEdge, 3);
    EXPECT_EQ(room->SparkPositionUpdate, 800);
    // 800 a turn: the edge changes on the turn that passes 4096, i.e. after
    // turns 6, 11, 16 and 21 (positions 4800, 4800 + ... wrap by 4096).
    std::vector<uint8_t> edges;
    for (uint32_t turn = 1; turn <= 21; ++turn) {
        manager.GameTurn = turn;
        room->ProcessTurn();
        edges.push_back(room->SparkEdge);
        EXPECT_EQ(room->SparkSlab[0], 5);
        EXPECT_EQ(room->SparkSlab[1], 5);
        EXPECT_GE(room->SparkPosition, 0);
        EXPECT_LT(room->SparkPosition, 4096);
    }
    // edges[n] is the edge after turn n + 1. What passes 4096 carries over: turn 6 reaches 4800
    // and leaves 704, so turn 11 reaches 4704. Starting again at 0 would delay that corner to turn
    // 12.
    EXPECT_EQ(edges[4], 3);
    EXPECT_EQ(edges[5], 0) << "left side, then top";
    EXPECT_EQ(edges[10], 1);
    EXPECT_EQ(edges[15], 2);
    EXPECT_EQ(edges[20], 3) << "round the tile";
}

TEST_F(RoomTurn, TheSparkRunsAlongTheTopOfARowAndTurnsAtItsEnd)
{
    CRoom* room = Rect(kLair, 2, 2, 4, 2);
    room->SparkSlab[0] = 2;
    room->SparkSlab[1] = 2;
    room->SparkEdge = 0;
    room->SparkPosition = 4000;
    room->SparkPositionUpdate = 800;
    manager.GameTurn = 2;
    room->ProcessTurn();
    EXPECT_EQ(std::make_tuple(room->SparkSlab[0], room->SparkSlab[1], room->SparkEdge), std::make_tuple(3, 2, 0));
    // Edge 0 and turn 2 still stand from the call before. No room tile lies right of (4, 2), so
    // the slab stays and the edge changes.
    room->SparkSlab[0] = 4;
    room->SparkPosition = 4000;
    room->ProcessTurn();
    EXPECT_EQ(std::make_tuple(room->SparkSlab[0], room->SparkSlab[1], room->SparkEdge), std::make_tuple(4, 2, 1))
        << "the row's end: round the corner";
}

TEST_F(RoomTurn, TheSparkAtTheMapsEdgeReadsNothingOffTheMap)
{
    CRoom* room = Rect(kLair, 0, 0, 15, 0);
    room->ResetSpark();
    // 400 steps of 800 cross 78 tile edges; the outline has 34 (16 above, 16 below, 2 ends), so
    // the spark goes round twice.
    for (uint32_t turn = 1; turn <= 400; ++turn) {
        manager.GameTurn = turn;
        room->ProcessTurn();
        ASSERT_LE(room->SparkSlab[0], 15);
        ASSERT_EQ(room->SparkSlab[1], 0);
    }
}

TEST_F(RoomTurn, NoSparkWithoutOwnerOrFlagAndTheEffectOnOddTurnsOnly)
{
    CRoom* owned = Rect(kLair, 2, 2, 2, 2);
    owned->ResetSpark();
    CRoom* unowned = Rect(kLair, 4, 2, 4, 2);
    unowned->RemoveFromOwner();
    unowned->ResetSpark();
    CRoom* plain = Rect(kTreasury, 6, 2, 6, 2);
    plain->ResetSpark();
    engine.effects.clear();
    for (uint32_t turn = 1; turn <= 10; ++turn) {
        manager.GameTurn = turn;
        owned->ProcessTurn();
        unowned->ProcessTurn();
        plain->ProcessTurn();
    }
    // Ten moves of 800 would have left 3904 (8000 - 4096).
    EXPECT_EQ(unowned->SparkPosition, 0);
    EXPECT_EQ(plain->SparkPosition, 0);
    EXPECT_EQ(SparkEffects(), 5) << "turns 1, 3, 5, 7, 9 of the owned room";
    for (const auto& effect : engine.effects)
        if (effect.id == 20) {
            EXPECT_EQ(effect.player, local);
            EXPECT_EQ(effect.position.z, 4096);
            // Offsets within tile (2, 2): the effect keeps at least 512 units, an eighth of a
            // tile, from each edge.
            const int32_t inX = effect.position.x - 2 * 4096;
            const int32_t inY = effect.position.y - 2 * 4096;
            EXPECT_TRUE(inX >= 512 && inX <= 3584 && inY >= 512 && inY <= 3584) << inX << "," << inY;
        }
    EXPECT_EQ(owned->GameTickLastUpdated, 10);
    EXPECT_EQ(plain->GameTickLastUpdated, 10) << "a type without a turn handler runs the common work";
}

TEST_F(RoomTurn, RegenerationNeverPassesFullHealth)
{
    world->GetRoomType(kLair)->HealthRegeneration = 30;
    CRoom* room = Rect(kLair, 2, 2, 3, 2);
    const int32_t full = 2 * kFull;
    struct Case {
        int32_t health;
        int32_t after;
    };
    // The step of 30 is cut at full health, so full - 10 gains just 10. Health above full is
    // neither raised nor brought down.
    for (const Case& c : {Case{full - 70, full - 40}, Case{full - 10, full}, Case{full, full}, Case{full + 25, full + 25}}) {
        room->Health = c.health;
        manager.GameTurn = 2;
        room->ProcessTurn();
        EXPECT_EQ(room->Health, c.after) << c.health;
    }
}

} // namespace roomturn
