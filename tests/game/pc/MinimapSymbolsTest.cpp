// The minimap's symbols beyond the local player's own creatures, traps and
// doors: alarm traps tied to their rooms, other players' creatures on
// coloured tiles, the local player's battles and the level objectives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/Minimap.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/support/TestWorld.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/MapElement.h"

namespace {

constexpr int32_t kSymbolsMapSize = 64;
constexpr int32_t kSymbolsLocal = 3;    // the local player's number
constexpr int32_t kSymbolsOther = 4;

// A 64 x 64 level of code 4 everywhere, no tile revealed or coloured.
class SymbolsWorld : public gametest::TestWorld {
public:
    uint32_t GetMapWidth() override { return kSymbolsMapSize; }
    uint32_t GetMapHeight() override { return kSymbolsMapSize; }
    int32_t IsTileOnMap(int32_t x, int32_t y) override
    {
        return x >= 0 && y >= 0 && x < kSymbolsMapSize && y < kSymbolsMapSize;
    }
    MapElement* GetMapElement(int32_t x, int32_t y) override
    {
        return IsTileOnMap(x, y) ? &elements[size_t(y * kSymbolsMapSize + x)] : nullptr;
    }
    uint16_t* GetMapColourCodes() override { return codes.data(); }
    MapElement& At(int32_t x, int32_t y) { return elements[size_t(y * kSymbolsMapSize + x)]; }
    std::vector<MapElement> elements = std::vector<MapElement>(kSymbolsMapSize * kSymbolsMapSize);
    std::vector<uint16_t> codes = std::vector<uint16_t>(kSymbolsMapSize * kSymbolsMapSize, 4);
};

// Every screen point meets the ground at the map's centre tile.
class SymbolsEngine : public CEngineInterface {
public:
    CCamera* GetCamera() override { return &camera; }
    int32_t PickScreenPoint(int32_t x, int32_t y, int32_t, PickResult& result) override
    {
        ++picks;
        result = PickResult{};
        result.ScreenX = x;
        result.ScreenY = y;
        result.WorldX = 32 * 4096;
        result.WorldY = 32 * 4096;
        result.Valid = 1;
        return 1;
    }
    CCamera camera;
    int32_t picks = 0;
};

// Entry k: red k, green 255 - k, blue k / 2.
std::vector<uint8_t> SymbolsColourTable()
{
    std::vector<uint8_t> table(static_cast<size_t>(minimap::kColourTableBytes));
    for (int32_t k = 0; k < minimap::kColourEntries; ++k) {
        table[size_t(k) * 4] = uint8_t(k);
        table[size_t(k) * 4 + 1] = uint8_t(255 - k);
        table[size_t(k) * 4 + 2] = uint8_t(k / 2);
        table[size_t(k) * 4 + 3] = 255;
    }
    return table;
}

// The picture's bytes of entry k: blue, green, red.
std::string SymbolsEntry(int32_t k)
{
    return std::to_string(k / 2) + "," + std::to_string(255 - k) + "," + std::to_string(k);
}

constexpr const char* kSymbolsWhite = "255,255,255";
constexpr const char* kSymbolsGreen = "0,255,0";
const std::string kSymbolsGround = SymbolsEntry(4);

class MinimapSymbolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(world.Players.Init(&world), 1);
        for (int32_t number = 1; number <= kSymbolsOther; ++number) {
            uint16_t tag = 0;
            ASSERT_EQ(world.Players.CreatePlayer(number, &tag), 1);
        }
        manager.Engine = &engine;
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = Player(kSymbolsLocal).TagId;
        table = SymbolsColourTable();
        pixels.assign(static_cast<size_t>(minimap::kBytes), 0);
        face->MinimapColours = table.data();
        face->WorkBuffer = pixels.data();
        CDefaultPlayerInterface::MinimapBuiltTurn[0] = CDefaultPlayerInterface::MinimapBuiltTurn[1] = 0;
    }
    void TearDown() override
    {
        for (int32_t number = 1; number <= kSymbolsOther; ++number)
            for (uint16_t& head : Player(number).ThingsOwnedList)
                head = 0;
        face->MinimapColours = nullptr;
        face->WorkBuffer = nullptr;
        face.reset();
    }
    CPlayer& Player(int32_t number) { return *world.Players.GetPlayerByNumber(number); }
    // A creature at a tile's centre, at the head of its owner's list.
    CCreature& AddCreature(int32_t owner, int32_t column, int32_t row)
    {
        auto creature = std::make_unique<CCreature>();
        creature->Type = kThingCreature;
        creature->PlayerId = Player(owner).TagId;
        creature->Position = CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
        creature->PlayerNode.Next = Player(owner).ThingsOwnedList[kThingCreature];
        Player(owner).ThingsOwnedList[kThingCreature] = creature->TagId;
        creatures.push_back(std::move(creature));
        return *creatures.back();
    }
    // Rebuilds the picture at a turn: zoom -1 the whole map, else zoomed round
    // the centre of tile (32, 32).
    void Draw(int32_t zoom, uint32_t turn)
    {
        face->MinimapZoom = int8_t(zoom);
        engine.camera.Position = CFixedVector{32 * 4096, 32 * 4096, 0};
        manager.GameTurn = turn;
        // Each draw rebuilds, whatever turn the last one had.
        CDefaultPlayerInterface::MinimapBuiltTurn[0] = CDefaultPlayerInterface::MinimapBuiltTurn[1] = turn + 1;
        face->DrawMinimap();
    }
    std::string At(int32_t x, int32_t y) const
    {
        const uint8_t* p = &pixels[size_t(y) * 384 + size_t(x) * 3];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }

    SymbolsWorld world;
    SymbolsEngine engine;
    CGameManager manager;
    std::unique_ptr<CDefaultPlayerInterface> face;
    std::vector<uint8_t> table;
    std::vector<uint8_t> pixels;
    std::vector<std::unique_ptr<CCreature>> creatures;
};

} // namespace

// Zoom 2 round tile (32, 32): tile t's centre is picture pixel
// (t - 16) x 4 + 2, so a trap at (30, 32) sits at (58, 66) and a room
// centred on (34, 32) at (74, 66).
TEST_F(MinimapSymbolsTest, AlarmTrapTiedToItsRoomOnlyWhenZoomed)
{
    TrapTypeData alarm;
    alarm.Flags = kTrapFlagAlarm;
    TrapTypeData plain;
    CRoom room;
    room.CentrePos[0] = 34;
    room.CentrePos[1] = 32;
    struct Case {
        const char* name;
        TrapTypeData* type;
        int32_t blueprint;
        bool guardsRoom;
        int32_t zoom;
        const char* between;   // pixel (66, 66), on the line
        const char* beside;    // pixel (59, 66), inside the dot
    };
    const std::string ground = kSymbolsGround;
    const Case cases[] = {
        {"line to the room", &alarm, 0, true, 2, kSymbolsWhite, kSymbolsWhite},
        {"dot without a room", &alarm, 0, false, 2, ground.c_str(), kSymbolsWhite},
        {"blueprint", &alarm, 1, true, 2, ground.c_str(), ground.c_str()},
        {"not an alarm", &plain, 0, true, 2, ground.c_str(), ground.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTrap trap;
        trap.PlayerId = Player(kSymbolsLocal).TagId;
        trap.Position = CFixedVector{30 * 4096 + 2048, 32 * 4096 + 2048, 0};
        trap.TypeData = c.type;
        trap.Blueprint = c.blueprint;
        trap.RechargeAtTime = -1;
        trap.NearestRoom = c.guardsRoom ? room.TagId : 0;
        Player(kSymbolsLocal).ThingsOwnedList[kThingTrap] = trap.TagId;
        Draw(c.zoom, 3);
        EXPECT_EQ(At(66, 66), c.between);
        EXPECT_EQ(At(59, 66), c.beside);
        EXPECT_EQ(At(66, 70), ground);
        Player(kSymbolsLocal).ThingsOwnedList[kThingTrap] = 0;
    }
    // The whole map shows no line: tiles 31 to 33 lie at pixels 63 to 66.
    CTrap trap;
    trap.PlayerId = Player(kSymbolsLocal).TagId;
    trap.Position = CFixedVector{30 * 4096 + 2048, 32 * 4096 + 2048, 0};
    trap.TypeData = &alarm;
    trap.Blueprint = 0;
    trap.RechargeAtTime = -1;
    trap.NearestRoom = room.TagId;
    Player(kSymbolsLocal).ThingsOwnedList[kThingTrap] = trap.TagId;
    Draw(-1, 3);
    EXPECT_EQ(At(65, 65), ground);
    Player(kSymbolsLocal).ThingsOwnedList[kThingTrap] = 0;
}

// Whole map: tile t is picture pixel t x 90 / 64 + 20; tile 32 is 65.
TEST_F(MinimapSymbolsTest, OtherPlayersCreaturesShowOnlyOnColouredTiles)
{
    AddCreature(kSymbolsOther, 32, 32);
    Draw(-1, 5);
    EXPECT_EQ(At(65, 65), kSymbolsGround);
    world.At(32, 32).FlagByte |= kTileSettled;
    Draw(-1, 7);   // odd: the owner's colour, entry 17 + 4
    EXPECT_EQ(At(65, 65), SymbolsEntry(21));
    EXPECT_EQ(At(66, 65), SymbolsEntry(21));
    Draw(-1, 8);   // even: black
    EXPECT_EQ(At(65, 65), "0,0,0");
    // Zoomed round the creature's tile: the picture's centre.
    Draw(2, 9);
    EXPECT_EQ(At(66, 66), SymbolsEntry(21));
    // A creature standing off the map is never looked up.
    AddCreature(kSymbolsOther, 70, 32);
    Draw(-1, 11);
    EXPECT_EQ(At(65, 65), SymbolsEntry(21));
}

TEST_F(MinimapSymbolsTest, GreenRingsOfTheLocalPlayersBattles)
{
    CCreature& local = AddCreature(kSymbolsLocal, 10, 10);
    CCreature& enemy = AddCreature(kSymbolsOther, 10, 10);
    enemy.BattleNode.Next = 0;
    struct Case {
        const char* name;
        uint32_t members;
        uint16_t head;
        uint32_t age;
        bool ring;
    };
    const Case cases[] = {
        {"local member, age 37: radius 5", 2, local.TagId, 37, true},
        {"no local member", 1, enemy.TagId, 37, false},
        {"no members", 0, local.TagId, 37, false},
        {"age 128 and over", 2, local.TagId, 133, false},
    };
    local.BattleNode.Next = enemy.TagId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Battle& battle = world.Battles[6];
        battle.MemberCount = c.members;
        battle.MemberList = c.head;
        battle.Age = c.age;
        battle.Centre = CFixedVector{32 * 4096, 32 * 4096, 0};
        Draw(-1, 4);
        EXPECT_EQ(At(65 + 5, 65), c.ring ? kSymbolsGreen : kSymbolsGround);
        EXPECT_EQ(At(65 - 5, 65), c.ring ? kSymbolsGreen : kSymbolsGround);
        battle.Clear();
    }
}

TEST_F(MinimapSymbolsTest, WhiteRingsOnObjectives)
{
    // A player objective: the heart tile's centre while it is revealed and
    // the player plays. Turn 13: radius 3.
    CPlayer& named = Player(kSymbolsOther);
    named.DungeonHeartPosition[0] = 32;
    named.DungeonHeartPosition[1] = 32;
    world.LevelObjectives[2].Objective = named.TagId;
    world.LevelObjectives[2].Value = 0;
    Draw(-1, 13);
    EXPECT_EQ(At(65 + 3, 65), kSymbolsGround);
    world.At(32, 32).OwnerWord |= MapElement::kRevealedBit;
    Draw(-1, 13);
    EXPECT_EQ(At(65 + 3, 65), kSymbolsWhite);
    named.Status = kPlayerStatusBeaten;
    Draw(-1, 13);
    EXPECT_EQ(At(65 + 3, 65), kSymbolsGround);
    world.LevelObjectives[2] = LevelObjective{};

    // A creature objective: only while the creature carries the objective
    // mark. Tile 20 is pixel 48; turn 16: radius 6.
    CCreature& marked = AddCreature(kSymbolsOther, 20, 32);
    world.LevelObjectives[5].Objective = marked.TagId;
    world.LevelObjectives[5].Value = 1;
    Draw(-1, 16);
    EXPECT_EQ(At(48 + 6, 65), kSymbolsGround);
    marked.Flags2 |= kCreatureEnteredObjectiveTile;
    Draw(-1, 16);
    EXPECT_EQ(At(48 + 6, 65), kSymbolsWhite);
    world.LevelObjectives[5] = LevelObjective{};
}

// ---- The view box ----------------------------------------------------------------------------

namespace {

// A 64 x 64 map on a disc centred on (100, 200) of radius 100: 0.703125 x
// 200 / (64 x cos 0.4266275) = 2.4136056 pixels a tile.
constexpr float kViewBoxTile = 2.4136056f;

// The ground box 8 tiles either side of the map's centre across, 4 along.
void ViewBoxGround(float ground[4][2])
{
    const float corners[4][2] = {{24, 28}, {40, 28}, {24, 36}, {40, 36}};
    for (int32_t i = 0; i < 4; ++i) {
        ground[i][0] = corners[i][0];
        ground[i][1] = corners[i][1];
    }
}

} // namespace

TEST(MinimapViewBox, CornersTurnBackByTheYawAndScaleToTheDisc)
{
    float ground[4][2];
    ViewBoxGround(ground);
    struct Case {
        int32_t yaw;
        float x0, y0;   // inner corner 0 (the screen's top-left) relative to the disc's centre, tiles
    };
    // A quarter turn of the camera shows east upward: ground (-8, -4)
    // lands at (-4, 8), the inverse of the click's turn.
    const Case cases[] = {{0, -8, -4}, {512, -4, 8}, {1024, 8, 4}, {-512, 4, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        minimap::ViewBoxFrame frame;
        ASSERT_TRUE(minimap::ComputeViewBox(frame, ground, c.yaw, 64, 64, 100, 200, 100, 0, 0, 1000, 1000));
        EXPECT_NEAR(frame.x[0], 100 + c.x0 * kViewBoxTile, 1e-3);
        EXPECT_NEAR(frame.y[0], 200 + c.y0 * kViewBoxTile, 1e-3);
        // The opposite corner mirrors it through the disc's centre.
        EXPECT_NEAR(frame.x[3], 100 - c.x0 * kViewBoxTile, 1e-3);
        EXPECT_NEAR(frame.y[3], 200 - c.y0 * kViewBoxTile, 1e-3);
    }
    // The longer side sets the scale: a 64 x 32 map keeps 64's.
    minimap::ViewBoxFrame wide;
    ASSERT_TRUE(minimap::ComputeViewBox(wide, ground, 0, 64, 32, 100, 200, 100, 0, 0, 1000, 1000));
    EXPECT_NEAR(wide.x[0], 100 - 8 * kViewBoxTile, 1e-3);
    EXPECT_NEAR(wide.y[0], 200 + 12 * kViewBoxTile, 1e-3);   // row 28 is 12 below the centre row 16
}

TEST(MinimapViewBox, OuterCornersTwoPixelsOutAndTheDiscClamps)
{
    float ground[4][2];
    ViewBoxGround(ground);
    minimap::ViewBoxFrame frame;
    ASSERT_TRUE(minimap::ComputeViewBox(frame, ground, 0, 64, 64, 100, 200, 100, 0, 0, 1000, 1000));
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float dx = frame.x[i + 4] - frame.x[i], dy = frame.y[i + 4] - frame.y[i];
        EXPECT_NEAR(dx * dx + dy * dy, 4.0f, 1e-3);
        // Away from the centre (100, 200).
        EXPECT_GT((frame.x[i] - 100) * dx, 0.0f);
        EXPECT_GT((frame.y[i] - 200) * dy, 0.0f);
        EXPECT_EQ(frame.v[i], 0.0f);
        EXPECT_EQ(frame.v[i + 4], 1.0f);
        EXPECT_EQ(frame.u[i], frame.u[i + 4]);
    }
    // Round the ring 0, 1, 3, 2 the sprite runs 0, 1, 0, 1 along the sides.
    EXPECT_EQ(frame.u[0], 0.0f);
    EXPECT_EQ(frame.u[1], 1.0f);
    EXPECT_EQ(frame.u[3], 0.0f);
    EXPECT_EQ(frame.u[2], 1.0f);

    // A far corner stays inside the disc's square.
    ground[3][0] = 500;
    ground[3][1] = -500;
    ASSERT_TRUE(minimap::ComputeViewBox(frame, ground, 0, 64, 64, 100, 200, 100, 10, 110, 190, 290));
    EXPECT_EQ(frame.x[3], 190.0f);
    EXPECT_EQ(frame.y[3], 110.0f);

    // All four corners on one point: the outer ones stay on it, no NaN.
    for (int32_t i = 0; i < 4; ++i)
        ground[i][0] = ground[i][1] = 32;
    ASSERT_TRUE(minimap::ComputeViewBox(frame, ground, 300, 64, 64, 100, 200, 100, 0, 0, 1000, 1000));
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(frame.x[i], 100.0f, 1e-3);
        EXPECT_NEAR(frame.y[i], 200.0f, 1e-3);
    }
    // A map of no size has no box.
    EXPECT_FALSE(minimap::ComputeViewBox(frame, ground, 0, 0, 64, 100, 200, 100, 0, 0, 1000, 1000));
}

// The box is projected from the screen's four corners on the whole map,
// never from a creature's eyes nor on the zoomed picture.
TEST_F(MinimapSymbolsTest, ViewBoxOnlyOnTheWholeMapOutsideFirstPerson)
{
    struct Case {
        int32_t zoom;
        int32_t mode;
        int32_t picks;
    };
    const Case cases[] = {{-1, 7, 4}, {-1, 3, 4}, {-1, 1, 0}, {-1, 11, 0}, {2, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.mode));
        engine.camera.Mode = c.mode;
        engine.picks = 0;
        Draw(c.zoom, 3);
        EXPECT_EQ(engine.picks, c.picks);
    }
}
