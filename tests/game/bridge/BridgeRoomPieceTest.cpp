// The pieces of room tiles by shape kind, the room frames and walls.
#include <gtest/gtest.h>

#include <memory>

#include "game/bridge/BridgeTileRig.h"

namespace {

using RoomRig = tilerig::Rig;

constexpr uint8_t kRoomTestFloor = 20;
constexpr uint8_t kRoomTestOpen = 2;
constexpr uint8_t kRoomTestWall = 6;

// A room of one type over a rectangle of the rig's map; the type's pieces
// have the handles 600 + i, its destroyed pieces 700 + i, its further
// graphics 800 + i and its floor 850.
struct RoomTestRoom {
    RoomTestRoom(RoomRig& rig, uint8_t type, uint8_t shape, int32_t left, int32_t top, int32_t right, int32_t bottom)
        : rig(rig), room(std::make_unique<CRoom>())
    {
        rig.AddTerrain(kRoomTestFloor, kTerrainRoomFloor | kTerrainOwnable);
        rig.AddTerrain(kRoomTestOpen, 0);
        rig.AddTerrain(kRoomTestWall, kTerrainSolid | kTerrainTakesWallItems);
        RoomDefinition& def = rig.world.roomTypes[type];
        def.TypeId = type;
        def.TileKind = shape;
        def.FloorTerrainId = kRoomTestFloor;
        for (int32_t i = 0; i < kRoomTilePieceCount; ++i) {
            def.TilePieces[i] = tilerig::Ref(600u + uint32_t(i));
            def.DestroyedPieces[i] = tilerig::Ref(700u + uint32_t(i));
        }
        for (int32_t i = 0; i < kRoomFurtherGraphicCount; ++i)
            def.FurtherGraphics[i] = tilerig::Ref(800u + uint32_t(i));
        def.MainGraphic = tilerig::Ref(850);
        room->TypeId = type;
        room->TypeData = &def;
        room->FirstSlab[0] = uint8_t(left);
        room->FirstSlab[1] = uint8_t(top);
        rig.Fill(kRoomTestOpen);
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x <= right; ++x) {
                MapElement& e = rig.At(x, y);
                e.TerrainType = kRoomTestFloor;
                e.RoomWord = room->TagId;
            }
    }
    BridgeTilePieces Pieces(int32_t x, int32_t y, uint8_t part)
    {
        rig.At(x, y).NeighbourMask = part;
        return rig.Pieces(x, y);
    }
    RoomRig& rig;
    std::unique_ptr<CRoom> room;
};

TEST(BridgeRoomPieces, ShapeFourTakesPieceAndRotationFromThePartByte)
{
    RoomRig rig;
    RoomTestRoom r(rig, 4, 4, 2, 2, 4, 4);
    BridgeTilePieces p = r.Pieces(3, 3, 0x23);
    ASSERT_EQ(p.SurfaceCount, 1);
    EXPECT_EQ(p.Surface[0].Resource, 602u);
    EXPECT_EQ(p.Surface[0].Rotation, 3);
    EXPECT_EQ(p.FloorCount, 0);
}

TEST(BridgeRoomPieces, ShapeEightByTheDestroyedState)
{
    RoomRig rig;
    RoomTestRoom r(rig, 5, 8, 2, 2, 4, 4);
    EXPECT_EQ(r.Pieces(3, 3, 0x41).SurfaceCount, 0);  // piece 4 of a whole room: nothing
    EXPECT_EQ(r.Pieces(3, 3, 0x31).Surface[0].Resource, 603u);
    r.room->FlagByte = 1;  // destroyed
    EXPECT_EQ(r.Pieces(3, 3, 0x41).Surface[0].Resource, 704u);
    EXPECT_EQ(r.Pieces(3, 3, 0x50).Surface[0].Resource, 600u);  // piece 5 without the value: reference 0
    r.room->SetData32(kRoomDataGoldTally, 9);
    EXPECT_EQ(r.Pieces(3, 3, 0x50).Surface[0].Resource, 705u);
}

TEST(BridgeRoomPieces, ShapesWithoutABuilderAndIndexesOutsideTheListsGiveNothing)
{
    for (uint8_t shape : {uint8_t(6), uint8_t(14), uint8_t(200)}) {
        RoomRig rig;
        RoomTestRoom r(rig, 4, shape, 2, 2, 4, 4);
        BridgeTilePieces p = r.Pieces(3, 3, 0x23);
        EXPECT_EQ(p.SurfaceCount + p.FloorCount, 0) << int(shape);
    }
    RoomRig rig;
    RoomTestRoom r(rig, 4, 3, 2, 2, 4, 4);
    EXPECT_EQ(r.Pieces(3, 3, 31).Surface[0].Resource, 631u);
    EXPECT_EQ(r.Pieces(3, 3, 32).SurfaceCount, 0);   // the whole part byte past 32 pieces
    EXPECT_EQ(r.Pieces(3, 3, 255).SurfaceCount, 0);
    EXPECT_EQ(rig.bridge.GetBridgeCell(3, 3) != nullptr, true);
}

TEST(BridgeRoomPieces, DecoratedFloorInteriorAndEdges)
{
    {
        RoomRig rig;
        RoomTestRoom r(rig, 6, 5, 1, 1, 5, 5);
        // An interior decoration place: the decoration.
        BridgeTilePieces p = r.Pieces(3, 3, 255);
        ASSERT_EQ(p.SurfaceCount, 1);
        EXPECT_EQ(p.Surface[0].Resource, 801u);
        // An edge without same-room neighbours: quarters of reference 1.
        BridgeTilePieces edge = r.Pieces(1, 1, 0);
        ASSERT_EQ(edge.FloorCount, 4);
        for (int32_t q = 0; q < 4; ++q) {
            EXPECT_EQ(edge.Floor[q].Resource, 601u);
            EXPECT_EQ(edge.Floor[q].Rotation, (3 + q) & 3);
            EXPECT_EQ(edge.Floor[q].Quarter, q);
        }
    }
    {
        // Room type 10 decorates by its pattern; without one, the centre.
        RoomRig rig;
        RoomTestRoom r(rig, 10, 5, 1, 1, 5, 5);
        for (int32_t x = 2; x <= 3; ++x) {
            BridgeTilePieces p = r.Pieces(x, 3, 255);
            EXPECT_EQ(p.SurfaceCount, 0);
            ASSERT_EQ(p.FloorCount, 4);
            EXPECT_EQ(p.Floor[2].Resource, 800u);
            EXPECT_EQ(p.Floor[2].Rotation, 2);
        }
    }
    // The tile's choice never changes.
    EXPECT_EQ(TileChoice(7, 9, 3), TileChoice(7, 9, 3));
}

TEST(BridgeRoomPieces, RoomTypeEighteenHasAFixedFrame)
{
    RoomRig rig(10, 10);
    RoomTestRoom r(rig, 18, 1, 1, 1, 4, 7);
    // (ox + 1, oy + 5): the floor and reference 5 twice.
    BridgeTilePieces p = r.Pieces(2, 6, 0x10);
    ASSERT_EQ(p.SurfaceCount, 3);
    EXPECT_EQ(p.Surface[0].Resource, 850u);
    EXPECT_EQ(p.Surface[1].Resource, 605u);
    EXPECT_EQ(p.Surface[1].Rotation, 0);
    EXPECT_EQ(p.Surface[2].Resource, 605u);
    EXPECT_EQ(p.Surface[2].Rotation, 2);
    // (ox + 3, oy): no frame piece.
    EXPECT_EQ(r.Pieces(4, 1, 0x10).SurfaceCount, 1);
    // (ox, oy + 4): reference 3 first, then the column's reference 6.
    BridgeTilePieces corner = r.Pieces(1, 5, 0x10);
    ASSERT_EQ(corner.SurfaceCount, 3);
    EXPECT_EQ(corner.Surface[1].Resource, 603u);
    EXPECT_EQ(corner.Surface[1].Rotation, 2);
    EXPECT_EQ(corner.Surface[2].Resource, 606u);
    EXPECT_EQ(corner.Surface[2].Rotation, 3);
}

// A room tile at (x, 3) of a room along row 3 whose north neighbour is a
// revealed wall; the wall goes on along row 2 when asked.
struct RoomTestWallCase {
    int32_t x;
    int32_t alignment;
    uint32_t expected;
};

TEST(BridgeRoomPieces, AWallContinuingOnBothSidesFollowsTheAlignment)
{
    const RoomTestWallCase cases[] = {{4, 0, 608}, {3, 0, 607}, {4, -1, 607}, {3, 1, 608}};
    for (const RoomTestWallCase& c : cases) {
        RoomRig rig(10, 8);
        RoomTestRoom r(rig, 6, 1, 1, 3, 7, 5);
        for (int32_t x = 0; x < 10; ++x) {
            rig.At(x, 2).TerrainType = kRoomTestWall;
            rig.world.BlockTile(x, 2);
        }
        r.room->WallItemPhase[0] = c.alignment;
        BridgeTilePieces p = r.Pieces(c.x, 3, 0);
        ASSERT_EQ(p.SurfaceCount, 2) << c.x;  // the floor and the wall
        EXPECT_EQ(p.Surface[1].Resource, c.expected);
        EXPECT_EQ(p.Surface[1].Rotation, 0);
    }
}

TEST(BridgeRoomPieces, AWallEndingOnBothSidesIsTwoQuarters)
{
    RoomRig rig(10, 8);
    RoomTestRoom r(rig, 6, 1, 4, 3, 4, 5);  // one column wide
    rig.At(4, 2).TerrainType = kRoomTestWall;
    rig.world.BlockTile(4, 2);
    BridgeTilePieces p = r.Pieces(4, 3, 0);
    ASSERT_EQ(p.FloorCount, 2);
    EXPECT_EQ(p.Floor[0].Resource, 604u);
    EXPECT_EQ(p.Floor[0].Quarter, 0);
    EXPECT_EQ(p.Floor[1].Resource, 605u);
    EXPECT_EQ(p.Floor[1].Quarter, 1);
    EXPECT_EQ(p.Floor[0].Rotation, 0);
    EXPECT_EQ(p.Floor[1].Rotation, 0);
    // An unrevealed wall shows no face.
    rig.At(4, 2).OwnerWord = 0;
    EXPECT_EQ(r.Pieces(4, 3, 0).FloorCount, 0);
}

TEST(BridgeRoomPieces, OrientedRoomsFaceTheirOrientation)
{
    RoomRig rig(10, 8);
    RoomTestRoom r(rig, 23, 1, 3, 3, 5, 5);
    rig.AddTerrain(kTerrainRoomWall23, kTerrainColoured).FirstColour[1] = 77;
    r.room->Orientation = 2;  // faces north
    BridgeTilePieces p = r.Pieces(4, 3, 0x00);
    ASSERT_EQ(p.SurfaceCount, 2);
    EXPECT_EQ(p.Surface[1].Resource, 802u);  // reference -3: the further graphic before piece 0
    EXPECT_EQ(p.Surface[1].Rotation, 3);
    EXPECT_EQ(p.Surface[1].Colour[1], 77);
    EXPECT_EQ(r.Pieces(4, 3, 0x50).Surface[1].Resource, 602u);
    r.room->Orientation = 8;
    EXPECT_EQ(r.Pieces(4, 3, 0x00).SurfaceCount, 1);
}

TEST(BridgeRoomPieces, LavaBridgesPhaseTheirDeckAndShowTheLiquid)
{
    RoomRig rig;
    RoomTestRoom r(rig, 8, 2, 2, 3, 5, 3);
    TerrainDefinition& lava = rig.AddTerrain(5, kTerrainLava | kTerrainBlob);
    for (int32_t i = 0; i < 8; ++i)
        lava.Variants[i] = tilerig::Ref(900u + uint32_t(i));
    rig.world.LavaTerrainTypeId = 5;
    for (int32_t x = 2; x <= 5; ++x)
        rig.At(x, 3).OwnerWord = kOwnerRevealed | kOwnerLavaUnderRoom;
    rig.At(3, 3).SetRoomCounter(4);
    BridgeTilePieces p = r.Pieces(3, 3, 0x44);  // east and west on the bridge
    ASSERT_EQ(p.FloorCount, 8);
    for (int32_t q = 0; q < 4; ++q)
        EXPECT_EQ(p.Floor[q].Phase, 2048);
    // The liquid below: the open neighbours are the map's plain terrain, so
    // only east and west count (mask 0x44): four quarters of the lava.
    EXPECT_EQ(p.Floor[4].Resource, 904u);
    rig.At(3, 3).SetRoomCounter(3);
    EXPECT_EQ(r.Pieces(3, 3, 0x44).Floor[0].Phase, 0);
}

TEST(BridgeRoomPieces, TheTempleMarksItsTilesForTheSurface)
{
    RoomRig rig;
    RoomTestRoom r(rig, 13, 7, 2, 2, 4, 4);
    BridgeTilePieces p = r.Pieces(3, 3, 255);
    EXPECT_EQ(p.FloorCount, 4);
    EXPECT_EQ(p.Floor[0].Resource, 800u);
    EXPECT_TRUE(*rig.bridge.GetBridgeCell(3, 3) & kBridgeCellRoomSurface);
}

} // namespace
