// Rooms: the room-part byte of each tile, the furniture, the pillars, the
// area brackets and the room lights.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

// Type ids that SetUp defines anew for these tests; the layout kind of each is set there through
// TileKind and not derived from the id.
constexpr uint8_t kLayoutTreasury = 1;
constexpr uint8_t kLayoutLibrary = 6;
constexpr uint8_t kLayoutGate = 24;
constexpr uint8_t kLayoutPortal = 25;
constexpr uint8_t kLayoutTorture = 12;
constexpr uint8_t kLayoutEdges = 20;   // a type of layout kind 3
constexpr uint8_t kLayoutPieces = 21;  // kind 4
constexpr uint8_t kLayoutTemple = 13;  // kind 7
constexpr uint8_t kPillar = 76;
constexpr uint8_t kBook = 64;
constexpr uint8_t kCandle = 49;
constexpr uint8_t kTorch = 58;
// Message kinds the tests look up in the engine's record. The counts are totals since the last
// clear, so the tests empty the record before the step they measure.
constexpr int32_t kNoticeAreaChanged = 6;
constexpr int32_t kNoticeRecolour = 16;
constexpr int32_t kNoticeRemoveLight = 19;

// Builds rooms tile by tile on a map of 16 by 12 claimed tiles, then calls the room manager's
// steps directly and inspects tile bytes, placed objects and recorded messages.
class RoomLayout : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        GetTerrain(kRoomFloor).TerrainAtFullHealth = kClaimed;
        DefineRoomType(kLayoutTreasury, kRoomFloor, kRoomFlagOnOwnFloor | kRoomFlagPillars).TileKind = 2;
        RoomDefinition& library =
            DefineRoomType(kLayoutLibrary, kRoomFloor, kRoomFlagOnOwnFloor | kRoomFlagFloorFurniture | kRoomFlagWallFurniture);
        library.TileKind = 2;
        // The book fills two of the four slots, but the torch appears in the fourth alone, so
        // counting torches shows whether that slot was used.
        library.WorkObjectTypes[0] = kBook;
        library.WorkObjectTypes[1] = kCandle;
        library.WorkObjectTypes[2] = kBook;
        library.WorkObjectTypes[3] = kTorch;
        DefineRoomType(kLayoutGate, kRoomFloor, kRoomFlagPillars).TileKind = 2;
        DefineRoomType(kLayoutPortal, kRoomFloor, kRoomFlagPillars).TileKind = 2;
        RoomDefinition& torture = DefineRoomType(kLayoutTorture, kRoomFloor, kRoomFlagOnOwnFloor | kRoomFlagPillars);
        torture.TileKind = 2;
        // Makes torture rooms carry lights, which is what the bracket test counts when they are
        // removed.
        torture.LightValue = 1;
        DefineRoomType(kLayoutEdges, kRoomFloor).TileKind = 3;
        DefineRoomType(kLayoutPieces, kRoomFloor).TileKind = 4;
        DefineRoomType(kLayoutTemple, kRoomFloor).TileKind = 7;
        // Object types must exist before the rooms place them. 82 is the pillar a torture room
        // gets in place of the ordinary one.
        for (uint8_t type : {kPillar, kBook, kCandle, kTorch, uint8_t(82)})
            DefineObjectType(type);
        OpenGrid(16, 12);
        FillRect(0, 0, 15, 11, kClaimed, local);
        // Preparing the map may itself send messages; they are dropped so that each test starts
        // from an empty record.
        engine.messages.clear();
    }

    CRoomManager& R() { return world->Rooms; }
    // Goes from the tile's tag to the room each time it is called. After a merge a room pointer
    // taken earlier may stand for a released room, so ask again.
    CRoom* RoomAt(int32_t x, int32_t y) { return R().GetRoom(At(x, y)->GetRoomTag()); }
    // Adds the tiles row by row, and touching tiles of the same type and owner end up in one room.
    // The ASSERT leaves just this helper on a failure, not the test that called it.
    void BuildRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t type)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                int32_t change = 0;
                ASSERT_EQ(R().AddRoomTile(x, y, type, local, 96, &change, 8), 1) << x << "," << y;
            }
    }
    // The room's auto-placed objects: type, x, y, angle.
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> Furniture(const CRoom* room)
    {
        // Collects position and angle along with the type, so that comparing two results notices a
        // moved or turned object too.
        std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> out;
        WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode, [&out](CObject* o) {
            out.emplace_back(o->TypeId, o->Position.x, o->Position.y, o->Angle);
        });
        // Sorted so that the order of the room's list does not matter; expected lists must be
        // written in the same order of type, x, y and angle.
        std::sort(out.begin(), out.end());
        return out;
    }
    int32_t CountOfType(const CRoom* room, uint8_t type)
    {
        int32_t n = 0;
        for (const auto& item : Furniture(room))
            n += std::get<0>(item) == type ? 1 : 0;
        return n;
    }
};

TEST_F(RoomLayout, AThreeByThreeTreasuryGetsOnePillarInEachCornerATwoByTwoNone)
{
    BuildRect(2, 2, 4, 4, kLayoutTreasury);
    CRoom* room = RoomAt(3, 3);
    // Adding tiles does not place the pillars here; this separate step does.
    R().PlaceRoomPillars(room);
    const auto pillars = Furniture(room);
    ASSERT_EQ(pillars.size(), 4u);
    // A quarter tile diagonally inwards from each corner tile's centre.
    const std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> expected = {
        {kPillar, Centre(2) + 1023, Centre(2) + 1023, 0},   {kPillar, Centre(2) + 1023, Centre(4) - 1024, 1536},
        {kPillar, Centre(4) - 1024, Centre(2) + 1023, 512}, {kPillar, Centre(4) - 1024, Centre(4) - 1024, 1024}};
    // Sorted by x and then y, the corners come as top left, bottom left, top right, bottom right.
    // Going clockwise from the top left, the angles are 0, 512, 1024 and 1536.
    EXPECT_EQ(pillars, expected);
    // Each pillar also marks its tile as obstructed, and the centre tile stays free. Removing the
    // pillars has to take these marks away again, as checked at the end.
    for (auto [x, y] : {std::pair{2, 2}, {4, 2}, {2, 4}, {4, 4}})
        EXPECT_TRUE(At(x, y)->OwnerWord & kOwnerObstructed) << x << "," << y;
    EXPECT_FALSE(At(3, 3)->OwnerWord & kOwnerObstructed);

    BuildRect(8, 2, 9, 3, kLayoutTreasury);
    CRoom* small = RoomAt(8, 2);
    R().PlaceRoomPillars(small);
    EXPECT_TRUE(Furniture(small).empty());

    R().RemoveRoomPillars(room);
    EXPECT_TRUE(Furniture(room).empty());
    EXPECT_FALSE(At(2, 2)->OwnerWord & kOwnerObstructed);
}

TEST_F(RoomLayout, GatesAndPortalsPassThePillarTestButGetNoPillarAndNoMark)
{
    for (uint8_t type : {kLayoutGate, kLayoutPortal}) {
        // The gate takes columns 1 to 3 and the portal 6 to 8, so the two rooms do not touch.
        const int32_t x0 = type == kLayoutGate ? 1 : 6;
        BuildRect(x0, 2, x0 + 2, 4, type);
        CRoom* room = RoomAt(x0, 2);
        // Both types have the pillar flag and the three by three shape that earns a treasury four
        // pillars, so the empty result depends on the room type itself.
        R().PlaceRoomPillars(room);
        EXPECT_TRUE(Furniture(room).empty()) << int(type);
        for (int32_t y = 2; y <= 4; ++y)
            for (int32_t x = x0; x <= x0 + 2; ++x)
                EXPECT_FALSE(At(x, y)->OwnerWord & kOwnerObstructed) << int(type) << " " << x << "," << y;
    }
}

TEST_F(RoomLayout, RefurnishingTwiceGivesTheSameFurniture)
{
    BuildRect(2, 2, 7, 6, kLayoutLibrary);
    CRoom* room = RoomAt(2, 2);
    // Taken before any direct call to FurnishRoom: adding the tiles has already furnished the
    // room. The later passes must reproduce this result exactly.
    const auto first = Furniture(room);
    ASSERT_FALSE(first.empty());
    // The old objects are taken away first, so the comparison is between two complete furnishings
    // and not between a room and its doubled contents.
    room->RemoveAllAutoPlacedObjects();
    R().FurnishRoom(room);
    EXPECT_EQ(Furniture(room), first);
    room->RemoveAllAutoPlacedObjects();
    R().FurnishRoom(room);
    EXPECT_EQ(Furniture(room), first);
    // With wall furniture on, the fourth id never serves the floor (and
    // this room has no walls).
    EXPECT_EQ(CountOfType(room, kTorch), 0);
}

TEST_F(RoomLayout, EdgeKindsKeepTheByteOfATileOnTheMapsBorder)
{
    BuildRect(0, 3, 2, 3, kLayoutEdges);
    // A marker value written by hand. If the update computed a part for this tile, the marker
    // would be replaced.
    At(0, 3)->NeighbourMask = 77;
    R().UpdateTilePart(0, 3);
    EXPECT_EQ(At(0, 3)->NeighbourMask, 77) << "its west side is off the map";
    R().UpdateTilePart(1, 3);
    EXPECT_EQ(At(1, 3)->NeighbourMask, 1) << "west and east in the room, north and south not";
    // The east end of the row has just its west neighbour in the room. All four neighbours are on
    // the map, so its byte is written.
    R().UpdateTilePart(2, 3);
    EXPECT_EQ(At(2, 3)->NeighbourMask, 2);

    // The same rule for layout kind 4, now with a column whose top tile touches the north border.
    BuildRect(5, 0, 5, 2, kLayoutPieces);
    At(5, 0)->NeighbourMask = 99;
    R().UpdateTilePart(5, 0);
    EXPECT_EQ(At(5, 0)->NeighbourMask, 99);
    // The middle tile has room tiles to the north and south and none to the west or east, which
    // gives 0 for the horizontal and 1 for the vertical part.
    R().UpdateTilePart(5, 1);
    EXPECT_EQ(At(5, 1)->NeighbourMask, 19) << "(h, v) = (0, 1)";
}

TEST_F(RoomLayout, ATempleTileThatStopsBeingAPlacementTileGivesItsShapeBackAndTheNoticeStaysOnTheMap)
{
    BuildRect(1, 1, 3, 3, kLayoutTemple);
    // The centre of a full three by three block counts as a placement tile: its byte becomes 255
    // and it takes navigation shape 4.
    R().UpdateTilePart(2, 2);
    EXPECT_EQ(At(2, 2)->NeighbourMask, 255);
    EXPECT_EQ(GetNavigationTileShape(2, 2), 4);
    engine.messages.clear();
    int32_t change = 0;
    // Losing one corner breaks the block. Updating the centre again must then reset its navigation
    // shape to 0, or the map would keep a shape for a tile that no longer has it.
    ASSERT_EQ(R().RemoveRoomTile(3, 3, 96, &change), 1);
    R().UpdateTilePart(2, 2);
    EXPECT_EQ(GetNavigationTileShape(2, 2), 0) << "no longer a placement tile";
    const auto notices = engine.MessagesOf(kNoticeAreaChanged);
    ASSERT_FALSE(notices.empty());
    for (const GameMessage& m : notices) {
        // Both words are packed with the horizontal value in the low 16 bits and the vertical one
        // in the high 16: Param1 is the corner and Param2 the size.
        const int32_t left = m.Param1 & 0xFFFF;
        const int32_t top = m.Param1 >> 16;
        const int32_t width = m.Param2 & 0xFFFF;
        const int32_t height = m.Param2 >> 16;
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_LE(left + width, 16);
        EXPECT_LE(top + height, 12);
    }
    // A tile in the bottom-right corner: the block is cut at the map's edge.
    engine.messages.clear();
    BuildRect(14, 10, 15, 11, kLayoutTemple);
    R().UpdateTilePart(15, 11);
    // Building the rectangle can send notices as well, so the last one is taken, which belongs to
    // the direct update. It starts two tiles before (15, 11) and is 3 by 3: 13 + 3 = 16 and 9 + 3
    // = 12 are exactly the map's edges.
    const GameMessage last = engine.MessagesOf(kNoticeAreaChanged).back();
    EXPECT_EQ(last.Param1, PackTileWord(13, 9));
    EXPECT_EQ(last.Param2, PackTileWord(3, 3));
}

TEST_F(RoomLayout, AreaBracketsOnAnEmptyPlacementStillNoticeTheGrownRectangleAndSkipOffMapTiles)
{
    R().BeginAreaPlacement(kLayoutTreasury, local, 0, 0, 1, 1);
    // No room stands near the rectangle, so nothing is gathered; the closing call must still send
    // its notices.
    EXPECT_EQ(R().ChangedAreaRoomList, 0);
    R().EndAreaPlacement(kLayoutTreasury, local, 0, 0, 1, 1);
    // Grown by one: columns and rows -1..2, of which 0..2 are on the map.
    EXPECT_EQ(engine.MessagesOf(kNoticeRecolour).size(), 9u);
    engine.messages.clear();
    // Grown by one this is columns 13 to 16 and rows 9 to 12. Column 16 and row 12 are off the
    // map, which leaves 3 times 3 tiles.
    R().UpdateRoomsInArea(14, 10, 15, 11);
    EXPECT_EQ(engine.MessagesOf(kNoticeRecolour).size(), 9u);
    // A rectangle wholly off the map changes nothing.
    engine.messages.clear();
    // Cutting these rectangles to the map leaves no tile, on the far side as on the negative side,
    // so neither call may send a message.
    R().UpdateRoomsInArea(100, 100, 200, 200);
    R().FindRoomsAroundArea(-50, -50, -20, -20);
    EXPECT_TRUE(engine.messages.empty());
}

TEST_F(RoomLayout, BracketsTakeAGatheredRoomsPillarsAndLightsAndGiveThemBackOnce)
{
    BuildRect(2, 2, 4, 4, kLayoutTorture);
    CRoom* room = RoomAt(2, 2);
    R().PlaceRoomPillars(room);
    // The torture room's pillars are of type 82, one in each corner of its three by three tiles.
    ASSERT_EQ(CountOfType(room, 82), 4);
    engine.messages.clear();
    // A rectangle that touches the room with one tile gathers it whole.
    R().FindRoomsAroundArea(5, 4, 6, 6);
    // The list holds room tags, and with a single gathered room its head is that room's tag.
    EXPECT_EQ(R().ChangedAreaRoomList, room->TagId);
    EXPECT_EQ(CountOfType(room, 82), 0);
    EXPECT_EQ(engine.MessagesOf(kNoticeRemoveLight).size(), 9u) << "one per tile of the room";
    // The closing call takes the same rectangle as the opening one. Four pillars, and not eight,
    // show that the gathered room was furnished once.
    R().UpdateRoomsInArea(5, 4, 6, 6);
    EXPECT_EQ(CountOfType(room, 82), 4);
}

TEST_F(RoomLayout, AReleasedRoomLeavesTheChangedAreaList)
{
    BuildRect(2, 2, 2, 2, kLayoutTreasury);
    BuildRect(4, 2, 4, 2, kLayoutTreasury);
    // The two single-tile rooms are kept apart by column 3, and the rectangle covers both, so both
    // are gathered before the merge.
    R().FindRoomsAroundArea(2, 2, 4, 2);
    ASSERT_NE(R().ChangedAreaRoomList, 0);
    // The middle tile merges the two rooms: one goes back to the pool.
    BuildRect(3, 2, 3, 2, kLayoutTreasury);
    int32_t listed = 0;
    // Walks the list as the closing call would find it. A released room has type 0, and if it were
    // still linked here the walk would reach a room that the pool may hand out again.
    WalkTagList<CRoom>(R().ChangedAreaRoomList, &CRoom::ChangedAreaNode, [&listed](CRoom* r) {
        EXPECT_NE(r->TypeId, 0) << "a free room in the list";
        ++listed;
    });
    // Just the surviving room remains in the list, and it is there once.
    EXPECT_EQ(listed, 1);
}

} // namespace
