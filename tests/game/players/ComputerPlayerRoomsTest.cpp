// The computer player's room builder: the choice of the next room type, the
// planning that claims, pays for, grows or sites it, the site search, the
// corridor and room tags, and the tile-by-tile build.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "library/IntMath.h"
#include "library/Random.h"

namespace {

using namespace commandtest;

constexpr uint8_t kBuildTreasury = 1;
constexpr uint8_t kBuildLair = 2;
constexpr uint8_t kBuildPortal = 3;
constexpr uint8_t kBuildHatchery = 4;
constexpr uint8_t kBuildLibrary = 6;
constexpr uint8_t kBuildHeart = 5;
constexpr uint8_t kBuildSeam = 11;   // diggable gold
// Every room type the fixture defines costs this much per tile, so a 3 x 3 room costs 9 * 10 = 90.
// The money limits in the planning tests are worked out from it.
constexpr uint16_t kBuildCost = 10;

// Shared ground for the planner tests: it defines the room types and a gold terrain, opens a map
// for the computer player and adds rooms by hand. The tests call single stages of the planner
// directly and set Task, the tile cursor and the queued room themselves, so no game loop runs in
// between.
class ComputerRooms : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        for (uint8_t type : {kBuildTreasury, kBuildLair, kBuildPortal, kBuildHatchery, kBuildHeart, kBuildLibrary})
            DefineRoomType(type, kRoomFloor, kRoomFlagOnOwnFloor).CostPerTile = kBuildCost;
        DefineTerrain(kBuildSeam, kTerrainSolid | kTerrainDiggable, 500, 500).SpecialValue = 40;
        DefineObjectType(76);
        GetGlobalVariables()->SetValue(104, 50);
    }

    // Openness and the build area are set after Reset so that they hold whatever values Reset
    // leaves behind. The area is kept as least x, least y, greatest x, greatest y and leaves out a
    // border one tile wide: a 24 x 24 map gives 1..22 both ways.
    void Open(uint32_t width, uint32_t height, uint8_t fill = kRock)
    {
        OpenGrid(width, height);
        FillRect(0, 0, int32_t(width) - 1, int32_t(height) - 1, fill);
        cp.Attach(world.get(), &Local());
        cp.Reset();
        cp.Openness = 100;
        cp.MaxBuildArea[0] = 1;
        cp.MaxBuildArea[1] = 1;
        cp.MaxBuildArea[2] = int32_t(width) - 2;
        cp.MaxBuildArea[3] = int32_t(height) - 2;
    }
    // The centre is found by whole-number division, which rounds down: a room over 10..12 has its
    // centre at 11, one over 3..4 at 3, since 7 / 2 is 3. Several expected start tiles depend on
    // this rounding.
    CRoom* Room(uint8_t type, uint16_t owner, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        CRoom* room = AddRoom(type, owner, Square(x0, y0, x1, y1));
        room->CentrePos[0] = uint16_t((x0 + x1) / 2);
        room->CentrePos[1] = uint16_t((y0 + y1) / 2);
        PlayerOf(owner)->ChangeRoomCount(1);   // the player's count, which random picks range over
        return room;
    }
    // Gathers ordinary and gold dig tasks into one set, so a test can compare areas without caring
    // for the order of the tasks or for which of the two kinds a tile got. Each step reads the Id
    // of the task just returned before that record is overwritten.
    std::set<std::pair<int32_t, int32_t>> DigTags()
    {
        std::set<std::pair<int32_t, int32_t>> tiles;
        WorkerTask task;
        for (int32_t type : {kTaskDig, kTaskDigValuable})
            for (int32_t more = Local().Tasks.GetFirstTask(type, &task); more;
                 more = Local().Tasks.GetNextTask(task.Id, &task))
                tiles.emplace(task.X, task.Y);
        return tiles;
    }
    // Both ends are included, so Rect(14, 10, 16, 12) holds nine tiles, in the same form that
    // DigTags returns.
    static std::set<std::pair<int32_t, int32_t>> Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        std::set<std::pair<int32_t, int32_t>> tiles;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                tiles.emplace(x, y);
        return tiles;
    }
    static ComputerPlayerTile At2(int32_t x, int32_t y) { return ComputerPlayerTile{uint16_t(x), uint16_t(y)}; }

    ComputerPlayer cp;
};

// A tile's column and row, compared as one pair.
#define EXPECT_ROOM_TILE(tile, x, y) \
    EXPECT_EQ(std::make_pair(int32_t((tile).X), int32_t((tile).Y)), std::make_pair(int32_t(x), int32_t(y)))

TEST_F(ComputerRooms, TheNextRoomIsTheFirstAvailableTypeWithoutARoomThenTheResearchWaitThenThePortal)
{
    Open(16, 16);
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, int32_t>> availability;
        std::vector<uint8_t> list;
        uint8_t current;
        int32_t answer;
        uint8_t next;
    };
    // In these rows code 3 makes a type buildable and code 2 only researchable. A researchable
    // type never stops the search: with type 2 at code 2 and type 16 at code 3 the answer is 16,
    // and the research wait comes out only when no buildable type is found. The current room 0x82
    // still rules out type 2, so its top bit is ignored in the comparison.
    const Case cases[] = {
        {"entry 0 first", {{2, 3}, {1, 3}}, {2, 1}, 0, 1, 2},
        {"not the type being built", {{2, 3}, {1, 3}}, {2, 1}, 0x82, 1, 1},
        {"heart and bridges never", {{5, 3}, {8, 3}, {9, 3}, {17, 3}, {22, 3}}, {5, 8, 9, 17, 22}, 0, 0, 3},
        {"types 16 to 26 after the list", {{20, 3}, {26, 3}}, {}, 0, 1, 20},
        {"entry 0 is researchable", {{2, 2}, {16, 3}}, {2}, 0, 1, 16},
        {"researchable only", {{2, 2}}, {2}, 0, 1, kComputerPlayerResearchWait},
        {"nothing left", {{1, 1}}, {1}, 0, 0, 3},
        {"type 27 is looked at by no pass", {{27, 3}}, {}, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All 256 codes go back to 1 before each row, so nothing carries over from the row before.
        // This also keeps the zero entries of the list from being chosen, as type 0 then has code
        // 1 too.
        for (int32_t type = 0; type < 256; ++type)
            Local().RoomInfo[type].Availability = 1;
        for (auto [type, code] : c.availability)
            Local().RoomInfo[type].Availability = code;
        for (uint8_t& entry : cp.RoomList)
            entry = 0;
        for (size_t i = 0; i < c.list.size(); ++i)
            cp.RoomList[i] = c.list[i];
        cp.CurrentRoomToBuild = c.current;
        // ChooseNextRoom leaves this flag at 1 and answers 0 while it is set, so it must be
        // cleared before each row or the row would not be searched at all.
        cp.NextRoomToBuildSet = 0;
        cp.AllRoomsBuilt = 0;
        EXPECT_EQ(cp.ChooseNextRoom(), c.answer);
        EXPECT_EQ(cp.NextRoomToBuild, c.next);
        // The flag is set even when the answer is 0, because the portal is queued as the fallback.
        // AllRoomsBuilt is what tells that case apart.
        EXPECT_EQ(uint32_t(cp.NextRoomToBuildSet), 1u);
        EXPECT_EQ(uint32_t(cp.AllRoomsBuilt), c.answer == 0 ? 1u : 0u);
        EXPECT_EQ(cp.ChooseNextRoom(), 0) << "a choice is queued";
    }
    // A type the player has a room of is passed over (RoomList entry 14 is
    // the last one looked at).
    for (int32_t type = 0; type < 256; ++type)
        Local().RoomInfo[type].Availability = 1;
    Local().RoomInfo[kBuildLair].Availability = 3;
    Local().RoomInfo[kBuildHatchery].Availability = 3;
    // The lair is added only after the table has run, since the rows above need type 2 to be
    // without a room. Here it stands at entry 0 with code 3 and is still skipped in favour of the
    // hatchery.
    Room(kBuildLair, local, 3, 3, 4, 4);
    for (uint8_t& entry : cp.RoomList)
        entry = 0;
    cp.RoomList[0] = kBuildLair;
    cp.RoomList[14] = kBuildHatchery;
    cp.NextRoomToBuildSet = 0;
    cp.CurrentRoomToBuild = 0;
    EXPECT_EQ(cp.ChooseNextRoom(), 1);
    EXPECT_EQ(cp.NextRoomToBuild, kBuildHatchery);
}

// A 24 x 24 map of rock with a 3 x 3 lair at (10..12, 10..12); the search
// starts from its centre towards larger x (direction 3: step (1, 0), across
// (1, -1)).
class ComputerRoomSite : public ComputerRooms {
protected:
    void SetUp() override
    {
        ComputerRooms::SetUp();
        Open(24, 24);
        Room(kBuildLair, local, 10, 10, 12, 12);
        // This has to follow Open, which resets the computer player.
        cp.gtDirection = 3;
    }
};

TEST_F(ComputerRoomSite, NineTilesMakeAThreeByThreeAndTwelveAThreeByFourOnlyWithAGap)
{
    struct Case {
        const char* name;
        int32_t size;
        uint32_t gap;
        int32_t corner[2];
        int8_t maxX, maxY;
        int8_t squares;
        int32_t entry[2];
    };
    // The lair ends at column 12, so a gap of 1 leaves column 13 and starts the room at 14, while
    // a gap of 2 starts it at 15. The corner is the lowest row because rows are counted upwards:
    // side 3 from row 11 gives 11 + 1 = 12, side 4 gives 11 + 2 = 13. The entry stays on the
    // starting row, 11.
    const Case cases[] = {
        {"9, gap 1", 9, 1, {14, 12}, 3, 3, 9, {14, 11}},
        {"12, gap 1", 12, 1, {14, 12}, 4, 3, 12, {14, 11}},
        {"12, gap 0", 12, 0, {13, 12}, 3, 3, 9, {13, 11}},
        {"16, gap 2", 16, 2, {15, 13}, 4, 4, 16, {15, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cp.TilesLeftBetweenRooms = c.gap;
        // The side is the whole root: 12 gives 3, and 12 / 3 = 4 is the length wanted along the
        // search direction. Without a gap the fourth line is dropped, so the target falls from 12
        // squares to 9.
        const int32_t side = int32_t(IntSqrt(uint32_t(c.size)));
        ASSERT_EQ(cp.FindRoomSite(At2(11, 11), c.size, side), 1);
        EXPECT_ROOM_TILE(cp.DigRoomAt, c.corner[0], c.corner[1]);
        // The join path is stored from the room's entry back to the tile the search began at.
        // TagRoomForDigging later turns it round to dig outwards.
        EXPECT_ROOM_TILE(cp.JoinPathStart, c.entry[0], c.entry[1]);
        EXPECT_ROOM_TILE(cp.JoinPathEnd, 11, 11);
        EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 0, 0);
        EXPECT_EQ(cp.MaxX, c.maxX);
        EXPECT_EQ(cp.MaxY, c.maxY);
        EXPECT_EQ(cp.DigDX, 1);
        EXPECT_EQ(cp.DigDY, -1);
        EXPECT_EQ(cp.SquaresTarget, c.squares);
        EXPECT_EQ(cp.SquaresCurrent, 0);
        EXPECT_EQ(cp.InnerLoopXOrY, 1);
    }
}

TEST_F(ComputerRoomSite, ASiteFailsOnRockThatCannotBeDugTooMuchOpennessOrOutsideTheBuildArea)
{
    cp.TilesLeftBetweenRooms = 1;
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 0, 0), 0) << "DefaultRoomSize 0 has no side";
    SetTile(15, 11, kImpenetrable);
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 0) << "a square tile";
    // Each obstacle is taken away again before the next check, so that every refusal has a single
    // cause.
    SetTile(15, 11, kRock);
    SetTile(14, 11, kImpenetrable);
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 0) << "the gap";
    SetTile(14, 11, kRock);
    // The square is (14..16, 10..12) and the ring round it has 5 * 5 - 9 = 16 tiles. Column 17
    // shares rows 9 to 13 with that ring, so five of them are open and 5 * 100 / 16 gives 31,
    // above a limit of 30 but below 50.
    FillRect(17, 8, 17, 14, kClaimed);
    cp.Openness = 30;
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 0) << "5 of the 16 ring tiles open: 31 %";
    cp.Openness = 50;
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 1);
    // The far corner is reckoned as 14 + 3 = 17 and 12 - 3 = 9, one step beyond the last tile of
    // the square. A limit of 16 therefore refuses the site although its last column is 16.
    cp.MaxBuildArea[2] = 16;
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 0) << "the far corner (17, 9) lies outside";
    // The site fields are written before the build area is checked, so a caller must go by the
    // return value and not by whether DigRoomAt is filled in.
    EXPECT_ROOM_TILE(cp.DigRoomAt, 14, 12) << "the fields stay set";
}

TEST_F(ComputerRoomSite, ASiteIsNeverTakenWhereARoomStandsEvenOnClaimableFloor)
{
    // The square would be (14..16, 10..12); one of its tiles holds a room
    // whose floor is claimable terrain: another player's, then the
    // player's own.
    cp.TilesLeftBetweenRooms = 1;
    ASSERT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 1) << "the rock alone makes a site";
    Room(kBuildLibrary, enemy, 15, 11, 15, 11);
    SetTile(15, 11, kClaimed, enemy);
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 0) << "another's room";
    SetTile(15, 11, kClaimed, local);
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 0) << "the player's own room";
    // Claimable floor without a room still serves.
    At(15, 11)->RoomWord = uint16_t(At(15, 11)->RoomWord & 0xF000);
    // Clearing the low twelve bits of RoomWord takes the tile out of its room. The same enemy
    // floor is accepted now, which shows that the room and not the owner stood in the way.
    SetTile(15, 11, kClaimed, enemy);
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 1);
}

// The builder on a 3 x 3 treasury at (14..16, 10..12), every tile the
// player's claimed floor but the first one it looks at, (14, 12).
struct BuilderTileCase {
    const char* name;
    uint8_t terrain;
    bool enemyOwns;
    bool room;
    bool waits;
};

class ComputerRoomBuilderTile : public ComputerRoomSite, public ::testing::WithParamInterface<BuilderTileCase> {};

// The odd tile is the first one the builder visits, so a builder that waits there must leave all
// the others unbuilt, and one that passes over it must still finish the remaining eight.
TEST_P(ComputerRoomBuilderTile, TheBuilderWaitsOnlyForATileItsWorkersCanStillTake)
{
    const BuilderTileCase& c = GetParam();
    FillRect(14, 10, 16, 12, kClaimed, local);
    if (c.room)
        Room(kBuildLibrary, enemy, 14, 12, 14, 12);
    // The terrain is set after the room is added, so the tile ends up with the terrain and owner
    // of the case while it still belongs to the room.
    SetTile(14, 12, c.terrain, c.enemyOwns ? enemy : 0);
    cp.CurrentRoomToBuild = kBuildTreasury;
    cp.DigRoomAt = At2(14, 12);
    cp.DigRoomAtCurrent = At2(14, 12);
    cp.DigDX = 1;
    cp.DigDY = -1;
    cp.MaxX = 3;
    cp.MaxY = 3;
    cp.InnerLoopXOrY = 1;
    cp.Task = 3;
    // The limit on turns ends the loop for a builder that waits for good. Twenty is well above the
    // nine tiles of the room.
    for (int32_t turn = 0; turn < 20 && uint32_t(cp.Task) == 3u; ++turn)
        cp.BuildRoom(3);
    if (c.waits) {
        EXPECT_EQ(uint32_t(cp.Task), 3u);
        EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 14, 12);
        EXPECT_EQ(At(16, 10)->GetRoomTag(), 0) << "nothing past the tile";
    } else {
        EXPECT_EQ(uint32_t(cp.Task), 4u) << "passed over, the rest built";
        // The far corner is 14 + 2 = 16 and 12 - 2 = 10, so a treasury there shows that the
        // builder went all the way across the area.
        CRoom* built = world->Rooms.GetRoom(At(16, 10)->GetRoomTag());
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->TypeId, kBuildTreasury);
    }
}

// The two enemy floor cases differ only in the room on the tile: bare floor can still be claimed
// and is waited for, a room on it is not. The names become part of the test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Tiles, ComputerRoomBuilderTile,
                         ::testing::Values(BuilderTileCase{"RockToDig", kRock, false, false, true},
                                           BuilderTileCase{"EnemyFloorToClaim", kClaimed, true, false, true},
                                           BuilderTileCase{"EnemyRoomOnClaimableFloor", kClaimed, true, true, false},
                                           BuilderTileCase{"Water", kWater, false, false, false},
                                           BuilderTileCase{"Lava", kLava, false, false, false},
                                           BuilderTileCase{"IndestructibleRock", kImpenetrable, false, false, false}),
                         [](const ::testing::TestParamInfo<BuilderTileCase>& info) { return std::string(info.param.name); });

TEST_F(ComputerRoomSite, ASiteSearchWhoseExtraLineKeepsFailingEnds)
{
    // Single tiles (n 1) on claimable floor, which the extra line (it must be
    // diggable rock) never finds: every restart moves one tile on until the
    // map ends.
    FillRect(13, 0, 23, 23, kClaimed);
    cp.TilesLeftBetweenRooms = 0;
    // Size 2 with side 1 asks for one line more than the square itself, which is what sets off the
    // restarts. That the call returns at all matters here as much as its answer.
    EXPECT_EQ(cp.FindRoomSite(At2(11, 11), 2, 1), 0);
}

TEST_F(ComputerRoomSite, AFailedSiteTurnsTheSearchThroughTheFourDirectionsThenStartsOverOrGivesUp)
{
    // With the whole map undiggable no direction can give a site, so each call to ChooseRoomSite
    // shows only how it turns.
    FillRect(0, 0, 23, 23, kImpenetrable);
    cp.DefaultRoomSize = 9;
    cp.CurrentRoomToBuild = kBuildLibrary;
    cp.OpenDirection = 1;
    cp.gtDirection = 1;
    cp.Task = 1;
    cp.DigRoomAtCurrent = At2(11, 11);
    // Starting from OpenDirection 1 the order is 1, 2, 0, 3: first the direction itself, then one
    // up, one down, and last the one two away. Task stays at 1, so the next call searches again in
    // the new direction.
    const uint32_t expected[] = {2, 0, 3};
    for (uint32_t direction : expected) {
        EXPECT_EQ(cp.ChooseRoomSite(5), 0);
        EXPECT_EQ(uint32_t(cp.gtDirection), direction);
        EXPECT_EQ(uint32_t(cp.Task), 1u);
    }
    // All four tried: one draw decides.
    int32_t startsOver = 0;
    for (int32_t i = 0; i < 40; ++i) {
        cp.gtDirection = 3;
        cp.Task = 1;
        // The seed is kept to show that the random generator was used. Task 1 afterwards means a
        // fresh round from OpenDirection, Task 0 means the room is given up; more than 30 of the
        // 40 tries must start over.
        const uint32_t seed = world->GameSeed;
        cp.ChooseRoomSite(5);
        EXPECT_NE(world->GameSeed, seed);
        if (uint32_t(cp.Task) == 1u) {
            ++startsOver;
            EXPECT_EQ(uint32_t(cp.gtDirection), 1u);
        } else {
            EXPECT_EQ(uint32_t(cp.Task), 0u);
        }
    }
    EXPECT_GT(startsOver, 30);
    // Rooms up to the heart's type search from the defended side.
    cp.CurrentRoomToBuild = kBuildLair;
    // The library is type 6 and so lies above the heart's type 5, while the lair is type 2. Going
    // by DefendDirection 2, direction 2 is followed by 3; had OpenDirection 1 still been used, it
    // would be followed by 0 as in the loop above.
    cp.DefendDirection = 2;
    cp.gtDirection = 2;
    cp.ChooseRoomSite(5);
    EXPECT_EQ(uint32_t(cp.gtDirection), 3u);
}

TEST_F(ComputerRoomSite, TheCorridorIsDugFirstThenTheRoomIsTaggedAndBuilt)
{
    cp.TilesLeftBetweenRooms = 1;
    cp.CurrentRoomToBuild = kBuildTreasury;
    ASSERT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 1);
    cp.Task = 2;
    EXPECT_EQ(cp.TagRoomForDigging(5), 5);
    EXPECT_EQ(uint32_t(cp.Task), 7u);
    EXPECT_EQ(uint32_t(cp.NextTask), 2u);
    // The fields change roles for the tunnel. The entry (14, 11) becomes its goal and the old path
    // end (11, 11) its start, while the room's corner (14, 12) is parked in JoinPathEnd until the
    // second call needs it. NextTask 2 brings the control back to the tagging.
    EXPECT_ROOM_TILE(cp.DigRoomAt, 14, 11);
    EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 11, 11);
    EXPECT_ROOM_TILE(cp.JoinPathEnd, 14, 12);
    EXPECT_TRUE(DigTags().empty());
    // Back from the corridor (the tunnel ends with its head on the entry).
    cp.DigRoomAtCurrent = cp.DigRoomAt;
    // Only now, with the cursor equal to the goal, does the call tag the room itself. It also
    // takes the corner back as the builder's first tile.
    cp.Task = 2;
    EXPECT_EQ(cp.TagRoomForDigging(5), 4);
    EXPECT_EQ(uint32_t(cp.Task), 3u);
    EXPECT_EQ(DigTags(), Rect(14, 10, 16, 12));
    EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 14, 12);
    EXPECT_EQ(cp.UntagGoldCounter, 240);
    // The builder waits on rock; on the player's dug floor it builds.
    EXPECT_EQ(cp.BuildRoom(3), 0);
    EXPECT_EQ(At(14, 12)->GetRoomTag(), 0);
    FillRect(14, 10, 16, 12, kClaimed, local);
    // No workers run in this test, so the dig tasks are removed by hand along with turning the
    // rock into floor.
    for (auto [x, y] : Rect(14, 10, 16, 12))
        Local().Tasks.RemoveTask(kTaskDig, x, y);
    for (int32_t turn = 0; turn < 12 && uint32_t(cp.Task) == 3u; ++turn)
        cp.BuildRoom(3);
    EXPECT_EQ(uint32_t(cp.Task), 4u);
    for (auto [x, y] : Rect(14, 10, 16, 12)) {
        CRoom* room = world->Rooms.GetRoom(At(x, y)->GetRoomTag());
        ASSERT_NE(room, nullptr) << x << "," << y;
        EXPECT_EQ(room->TypeId, kBuildTreasury);
    }
}

TEST_F(ComputerRoomSite, TheResearchWaitDigsTheAreaAndBuildsNothing)
{
    cp.TilesLeftBetweenRooms = 1;
    cp.CurrentRoomToBuild = kComputerPlayerResearchWait;
    ASSERT_EQ(cp.FindRoomSite(At2(11, 11), 9, 3), 1);
    cp.TagRoomForDigging(5);
    // The tunnel's arrival is again played by moving the cursor onto its goal. Without this the
    // second call would not get to the tagging.
    cp.DigRoomAtCurrent = cp.DigRoomAt;
    EXPECT_EQ(cp.TagRoomForDigging(5), 4);
    // An ordinary room goes on to task 3, the builder. The research wait goes back to 0 instead,
    // leaving an area that is tagged but has no room type to build on it.
    EXPECT_EQ(uint32_t(cp.Task), 0u);
    EXPECT_EQ(DigTags(), Rect(14, 10, 16, 12));
}

TEST_F(ComputerRoomSite, ATreasuryTooDearSendsThePlayerAfterTheGoldItRememberedBefore)
{
    cp.DefaultRoomSize = 9;
    cp.NextRoomToBuild = kBuildTreasury;
    cp.NextRoomToBuildSet = 1;
    cp.GoldDeposits[1] = ComputerPlayerGoldDeposit{5, 6, 100};
    cp.CurrentGoldArea = 1;
    // Nine tiles cost 90, so 89 is one short of the price.
    Local().Money = 9 * kBuildCost - 1;
    SetTile(20, 20, kBuildSeam);
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 5u);
    EXPECT_ROOM_TILE(cp.DigRoomAt, 5, 6);
    // The seam at (20, 20) is newly noted in slot 0, but the player is sent to (5, 6), the deposit
    // that slot 1 held before the call. The portal is queued meanwhile as the next room.
    EXPECT_ROOM_TILE(cp.GoldDeposits[0], 20, 20);
    EXPECT_EQ(cp.CurrentRoomToBuild, kBuildTreasury);
    EXPECT_EQ(cp.NextRoomToBuild, kBuildPortal);
    // With gold tags waiting, the planning waits.
    cp.Task = 0;
    cp.NextRoomToBuild = kBuildTreasury;
    Local().Tasks.AddTask(kTaskDigValuable, 20, 20);
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 0u);
    // Enough money: a site search from the ideal neighbour's centre.
    Local().Money = 9 * kBuildCost;
    // The gold tag is left in place, yet with 90 in hand it no longer holds the plan back. The
    // start at (3, 3) shows that the treasury is sited from the heart and not from the lair, whose
    // centre is (11, 11).
    Room(kBuildHeart, local, 3, 3, 3, 3);
    CRoom* heartRoom = world->Rooms.GetRoom(At(3, 3)->GetRoomTag());
    ASSERT_NE(heartRoom, nullptr);
    cp.NextRoomToBuild = kBuildTreasury;
    cp.NextRoomToBuildSet = 1;
    cp.DefendDirection = 2;
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 1u);
    EXPECT_EQ(uint32_t(cp.gtDirection), 2u);
    EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 3, 3);
}

TEST_F(ComputerRoomSite, ALairIsSitedFromAHatcheryOrWithPlaceRoomsNextToIdealFromAnyRoom)
{
    Local().Money = 1000;
    Room(kBuildHatchery, local, 3, 3, 4, 4);
    cp.DefaultRoomSize = 9;
    cp.NextRoomToBuild = kBuildLair;
    cp.NextRoomToBuildSet = 1;
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 1u);
    // The hatchery covers 3..4 both ways, so its centre rounds down to (3, 3). The lair already
    // standing at (11, 11) is not used as the start.
    EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 3, 3);
    // With the switch on: one draw over the player's rooms.
    cp.PlaceRoomsNextToIdeal = 1;
    for (int32_t i = 0; i < 8; ++i) {
        cp.Task = 0;
        cp.NextRoomToBuild = kBuildLair;
        cp.NextRoomToBuildSet = 1;
        // The pick is foretold on a copy of the seed. If the planner's draw has the same range,
        // both the room and the seed afterwards must match; a second draw would move the game's
        // seed past the copy.
        uint32_t seed = world->GameSeed;
        uint32_t pick = Random(Local().NumberOfRooms, &seed, "test", 0);
        CRoom* expected = nullptr;
        // The walk does not stop at the match, so the test on expected keeps the unsigned counter
        // from being used after it has wrapped below zero. The count must equal the length of the
        // list, which is why Room raises it for every room added.
        WalkTagList<CRoom>(Local().RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            if (!expected && pick-- == 0)
                expected = room;
        });
        ASSERT_NE(expected, nullptr);
        cp.PlanNextRoom();
        EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, expected->CentrePos[0], expected->CentrePos[1]);
        EXPECT_EQ(world->GameSeed, seed) << "one draw";
    }
}

TEST_F(ComputerRoomSite, APortalIsReachedByATunnelFromTheNearestRoomUnlessItLiesOutsideTheBuildArea)
{
    Local().SetDungeonHeartPosition(11, 11);
    Room(kBuildPortal, neutral, 18, 10, 20, 12);
    // The portal's centre (19, 11) is 8 tiles from the heart at (11, 11), well inside this range.
    // The second part lowers the range to 2 to rule the heart out.
    cp.NeutralRoomRangeFromHeart = 20;
    cp.NextRoomToBuild = kBuildPortal;
    cp.NextRoomToBuildSet = 1;
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 7u);
    EXPECT_EQ(uint32_t(cp.NextTask), 4u);
    EXPECT_EQ(uint32_t(cp.NextRoomToBuildSet), 0u);
    EXPECT_ROOM_TILE(cp.DigRoomAt, 19, 11);
    EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 11, 11);
    // Far from the heart: the tunnel starts from the player's tile nearest
    // the portal on the ring round it.
    cp.NeutralRoomRangeFromHeart = 2;
    cp.NeutralRoomRangeFromClaimedArea = 2;
    // Both tiles lie two columns off the portal's edge, 18 - 2 = 16. From the centre (19, 11) the
    // first is 3 across and 1 down, the second 3 across and 3 up, so the first is nearer.
    SetTile(16, 12, kClaimed, local);
    SetTile(16, 8, kClaimed, local);
    cp.Task = 0;
    cp.NextRoomToBuild = kBuildPortal;
    cp.NextRoomToBuildSet = 1;
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 7u);
    EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 16, 12);
    // Outside the build area: nothing changes, and no portal note is left.
    cp.Task = 0;
    cp.MaxBuildArea[2] = 15;
    cp.NextRoomToBuild = kBuildPortal;
    cp.NextRoomToBuildSet = 1;
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 0u);
    // The queued choice is used up even though no tunnel follows. Otherwise ChooseNextRoom would
    // keep answering 0 and no other room could be picked.
    EXPECT_EQ(uint32_t(cp.NextRoomToBuildSet), 0u);
}

TEST_F(ComputerRoomSite, ANeutralRoomOfTheTypeIsClaimedByATunnelOnceNoRockIsTagged)
{
    Local().SetDungeonHeartPosition(11, 11);
    Local().Money = 1000;
    Room(kBuildLibrary, neutral, 18, 3, 20, 5);
    cp.NeutralRoomRangeFromHeart = 20;
    Local().Tasks.AddTask(kTaskDig, 2, 2);
    cp.NextRoomToBuild = kBuildLibrary;
    cp.NextRoomToBuildSet = 1;
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 0u) << "waits for the rock already tagged";
    Local().Tasks.RemoveTask(kTaskDig, 2, 2);
    // The room is queued afresh so that this plan does not depend on what the waiting call did
    // with the choice.
    cp.NextRoomToBuild = kBuildLibrary;
    cp.NextRoomToBuildSet = 1;
    cp.PlanNextRoom();
    EXPECT_EQ(uint32_t(cp.Task), 7u);
    // A new site sets NextTask to 2 to have its area tagged after the tunnel. A room that already
    // stands needs neither tagging nor building, so the tunnel leads straight on to 4.
    EXPECT_EQ(uint32_t(cp.NextTask), 4u);
    EXPECT_ROOM_TILE(cp.DigRoomAt, 19, 4);
    EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 11, 11);
}

TEST_F(ComputerRoomSite, ARoomGrowsByALineOnEverySideThatCanBeDug)
{
    CRoom* lair = world->Rooms.GetRoom(At(10, 10)->GetRoomTag());
    ASSERT_NE(lair, nullptr);
    // The lair covers 10..12, and one line on every side makes it 9..13, which is 5 x 5. The start
    // is the upper left corner here, unlike the lower one a rightward site search gives. Task 2
    // passes the area on to the tagging.
    EXPECT_EQ(cp.PlanRoomExtension(lair), 1);
    EXPECT_ROOM_TILE(cp.DigRoomAt, 9, 9);
    EXPECT_ROOM_TILE(cp.DigRoomAtCurrent, 9, 9);
    EXPECT_EQ(cp.MaxX, 5);
    EXPECT_EQ(cp.MaxY, 5);
    EXPECT_EQ(uint32_t(cp.Task), 2u);
    // Indestructible rock above and to the left: only the bottom and the
    // right grow.
    FillRect(8, 9, 13, 9, kImpenetrable);
    // With row 9 and column 9 closed, the area keeps its start at (10, 10) and reaches 13 both
    // ways, so it is 4 x 4.
    FillRect(9, 8, 9, 14, kImpenetrable);
    EXPECT_EQ(cp.PlanRoomExtension(lair), 1);
    EXPECT_ROOM_TILE(cp.DigRoomAt, 10, 10);
    EXPECT_EQ(cp.MaxX, 4);
    EXPECT_EQ(cp.MaxY, 4);
    // Walled in on every side.
    FillRect(8, 8, 14, 14, kImpenetrable);
    // Task is cleared first because the earlier calls set it; the check below then shows that a
    // refused extension leaves it alone.
    cp.Task = 0;
    EXPECT_EQ(cp.PlanRoomExtension(lair), 0);
    EXPECT_EQ(uint32_t(cp.Task), 0u);
}

TEST_F(ComputerRoomSite, TheNearestOwnTileOnTheRingIsFoundAndTheFirstOfEqualsWins)
{
    ComputerPlayerTile out{};
    EXPECT_EQ(cp.FindOwnTileOnRing(At2(5, 5), 5, &out), 0);
    SetTile(3, 7, kClaimed, local);   // left column, corner
    SetTile(7, 5, kClaimed, local);   // right column, middle
    SetTile(5, 3, kClaimed, local);   // top row, middle: as near, found later
    SetTile(4, 3, kClaimed, enemy);
    // A size of 5 round (5, 5) gives the ring 3..7 both ways. The corner (3, 7) is two off in both
    // directions, while (7, 5) and (5, 3) are two off in only one, so those tie and the right
    // column, looked at earlier, wins. The enemy's tile does not count.
    EXPECT_EQ(cp.FindOwnTileOnRing(At2(5, 5), 5, &out), 1);
    EXPECT_ROOM_TILE(out, 7, 5);
    // Round (1, 1) the ring runs from -1 to 3, so part of it has negative coordinates. Those must
    // be passed over without a match, and the tiles on the map there are not the player's.
    EXPECT_EQ(cp.FindOwnTileOnRing(At2(1, 1), 5, &out), 0) << "off the map is nobody's";
}

} // namespace
