// A player's heart tile after a level load: every furnished heart of the
// levels the tools make gives its owner the heart position of its centre
// tile, round which the free workers, defenders and the heart's own rules
// are placed; the level's finishing pass finds the heart object on either
// of the room's object lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/world/World.h"
#include "tools/Duel1Level.h"
#include "tools/Sample2Level.h"
#include "tools/SampleLevel.h"

namespace {

constexpr uint8_t kHeartRoomType = 5;

struct HeartRoom {
    uint16_t owner = 0;
    int32_t minColumn = 1 << 30, minRow = 1 << 30, maxColumn = -1, maxRow = -1;
};

// The heart rooms on the map, with the square of tiles each covers.
std::vector<HeartRoom> HeartRooms(CWorld& world)
{
    std::vector<std::pair<const CRoom*, HeartRoom>> found;
    for (uint32_t row = 0; row < world.Map.Height; ++row)
        for (uint32_t column = 0; column < world.Map.Width; ++column) {
            const CRoom* room = world.Map.GetMapElement(column, row)->GetRoom();
            if (!room || room->TypeId != kHeartRoomType)
                continue;
            auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == room; });
            if (it == found.end()) {
                found.push_back({room, HeartRoom{}});
                it = found.end() - 1;
                it->second.owner = room->Owner;
            }
            HeartRoom& h = it->second;
            h.minColumn = std::min(h.minColumn, int32_t(column));
            h.maxColumn = std::max(h.maxColumn, int32_t(column));
            h.minRow = std::min(h.minRow, int32_t(row));
            h.maxRow = std::max(h.maxRow, int32_t(row));
        }
    std::vector<HeartRoom> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

struct LevelCase {
    const char* name;
    std::function<bool(gametest::ScenarioDriver&)> load;
    size_t hearts;
};

class HeartPositionLoad : public ::testing::TestWithParam<LevelCase> {};

TEST_P(HeartPositionLoad, EveryHeartOwnerHasItsHeartRoomsCentreTile)
{
    const LevelCase& level = GetParam();
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(level.load(driver)) << level.name;
    CWorld& world = driver.World();
    const std::vector<HeartRoom> hearts = HeartRooms(world);
    ASSERT_EQ(hearts.size(), level.hearts) << level.name;
    for (const HeartRoom& heart : hearts) {
        CPlayer* owner = world.GetPlayer(heart.owner);
        ASSERT_NE(owner, nullptr) << level.name << " heart of player tag " << heart.owner;
        uint16_t column = 0, row = 0;
        owner->GetDungeonHeartPosition(&column, &row);
        EXPECT_EQ(int32_t(column), (heart.minColumn + heart.maxColumn) / 2) << level.name << " player " << heart.owner;
        EXPECT_EQ(int32_t(row), (heart.minRow + heart.maxRow) / 2) << level.name << " player " << heart.owner;
    }
}

bool LoadDuel1(gametest::ScenarioDriver& d)
{
    return tools::MakeDuel1LevelFiles().WriteAll(d.Environment().Folder()) && d.Load(tools::kDuel1LevelName);
}

const LevelCase kLevels[] = {
    {"Sample2",
     [](gametest::ScenarioDriver& d) {
         return tools::MakeSample2LevelFiles().WriteAll(d.Environment().Folder()) && d.Load(tools::kSample2LevelName);
     },
     3},
    {"Duel1", LoadDuel1, 2},
};

INSTANTIATE_TEST_SUITE_P(ToolLevels, HeartPositionLoad, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// Sample1's hearts, player 3's and player 4's, are furnished 5 x 5 rooms:
// each owner's heart tile is its room's centre, and the tools' constants
// name the same squares.
TEST(HeartPositionLoadSample1, TheLocalPlayerHasItsHeartRoomsCentreTile)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) &&
                driver.Load(tools::kSampleLevelName));
    CWorld& world = driver.World();
    const std::vector<HeartRoom> hearts = HeartRooms(world);
    ASSERT_EQ(hearts.size(), 2u);
    for (const HeartRoom& heart : hearts) {
        CPlayer* owner = world.GetPlayer(heart.owner);
        ASSERT_NE(owner, nullptr);
        const int32_t(&tiles)[4] =
            owner->Number == tools::kSampleLocalPlayer ? tools::kSampleHeartTiles : tools::kSampleRivalHeartTiles;
        EXPECT_EQ(heart.minColumn, tiles[0]) << "player " << int32_t(owner->Number);
        EXPECT_EQ(heart.minRow, tiles[1]);
        EXPECT_EQ(heart.maxColumn, tiles[2]);
        EXPECT_EQ(heart.maxRow, tiles[3]);
        uint16_t column = 0, row = 0;
        owner->GetDungeonHeartPosition(&column, &row);
        EXPECT_EQ(int32_t(column), (heart.minColumn + heart.maxColumn) / 2) << "player " << int32_t(owner->Number);
        EXPECT_EQ(int32_t(row), (heart.minRow + heart.maxRow) / 2) << "player " << int32_t(owner->Number);
    }
}

// The level's finishing pass gives each heart's owner the tile of the
// room's first heart object, wherever the room keeps it: on the chain of
// objects the room placed itself (a furnished heart's) or in its object
// list (a heart the level placed as a thing). A room without one leaves
// the owner's position alone.
TEST(HeartPositionLoadPass, TheHeartTileComesFromTheHeartObjectOnEitherList)
{
    enum class Where { kAutoPlaced, kObjectList, kNowhere };
    struct Case {
        const char* name;
        Where where;
        bool atCentre;   // else the owner keeps (1, 1)
    };
    const Case cases[] = {
        {"furnished", Where::kAutoPlaced, true},
        {"level thing", Where::kObjectList, true},
        {"no heart object", Where::kNowhere, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gametest::ScenarioDriver driver;
        ASSERT_TRUE(LoadDuel1(driver));
        CWorld& world = driver.World();
        const std::vector<HeartRoom> hearts = HeartRooms(world);
        ASSERT_EQ(hearts.size(), 2u);
        for (const HeartRoom& h : hearts) {
            const int32_t column = (h.minColumn + h.maxColumn) / 2;
            const int32_t row = (h.minRow + h.maxRow) / 2;
            CRoom* room = world.Map.GetMapElement(uint32_t(column), uint32_t(row))->GetRoom();
            ASSERT_NE(room, nullptr);
            CObject* heart = nullptr;
            for (uint16_t tag = room->ThingList; tag != 0 && !heart;) {
                CObject* object = LiveObjectOfTag(tag);
                if (!object)
                    break;
                if (object->TypeId == 13)
                    heart = object;
                tag = object->AutoPlacedObjectNode.Next;
            }
            ASSERT_NE(heart, nullptr) << "Duel1's hearts are furnished";
            if (c.where != Where::kAutoPlaced)
                room->RemoveAutoPlacedObject(heart);
            if (c.where == Where::kObjectList) {
                ASSERT_NE(room->AddObject(heart), 0);
            }
            world.GetPlayer(h.owner)->SetDungeonHeartPosition(1, 1);
        }
        world.Status &= uint8_t(~kWorldLoadingLevel);
        world.FinishLevelLoad();
        for (const HeartRoom& h : hearts) {
            uint16_t column = 0, row = 0;
            world.GetPlayer(h.owner)->GetDungeonHeartPosition(&column, &row);
            EXPECT_EQ(int32_t(column), c.atCentre ? (h.minColumn + h.maxColumn) / 2 : 1) << "player " << h.owner;
            EXPECT_EQ(int32_t(row), c.atCentre ? (h.minRow + h.maxRow) / 2 : 1) << "player " << h.owner;
        }
    }
}

} // namespace
