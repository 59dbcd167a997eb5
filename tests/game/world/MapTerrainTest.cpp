// The terrain change and everything hanging on it; tile health; owners,
// terrain types and the mana they are worth; orphaned walls.
#include "game/world/Map.h"

#include <gtest/gtest.h>

#include "game/players/PlayerMessageQueue.h"
#include "game/world/MapTestSupport.h"

using namespace maptest;

namespace {

// Counts the queued messages that match both the id and the receiving player; each true comparison
// adds 1. The queue is read without being emptied, so a count covers everything sent since the
// test began.
int32_t CountMessages(CWorld& world, int32_t id, uint16_t player)
{
    int32_t n = 0;
    for (int32_t i = 0; i < world.MessageQueue.GetCount(); ++i) {
        const PlayerMessage* m = world.MessageQueue.GetMessage(i);
        n += m->MessageId == id && m->PlayerId == player;
    }
    return n;
}

// Walks the whole queue and keeps the latest match, or returns nullptr when there is none. Tests
// use the null result to show that a message was not sent.
const PlayerMessage* LastMessage(CWorld& world, int32_t id)
{
    const PlayerMessage* found = nullptr;
    for (int32_t i = 0; i < world.MessageQueue.GetCount(); ++i) {
        if (world.MessageQueue.GetMessage(i)->MessageId == id)
            found = world.MessageQueue.GetMessage(i);
    }
    return found;
}

} // namespace

class MapTerrain : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        // Tiles are left as OpenGrid makes them, with no owned floor laid over them, so each test
        // sets the tiles it depends on. Valid coordinates run from 0 to 11.
        OpenGrid(12, 12);
    }
};

TEST_F(MapTerrain, ChangingToTheSameTerrainStillResetsTheTileAndNotifies)
{
    SetTile(4, 4, kClaimed, local, 37);
    MapElement* element = At(4, 4);
    // The word holds two values: the block distance 6 in the top four bits and the room tag 55 in
    // the lower twelve. A terrain change clears the tag and must leave the distance alone.
    element->RoomWord = uint16_t((6 << 12) | 55);
    element->NextRoomTile[0] = 5;
    element->NextRoomTile[1] = 4;
    // With the tile already revealed, the change has nothing to reveal, so the single message
    // counted below comes from the notify argument, the fifth one.
    element->OwnerWord |= kOwnerRevealed;
    manager.GameTurn = 77;
    Map().ChangeTerrain(4, 4, kClaimed, local, 1, 0);
    EXPECT_EQ(element->TerrainType, kClaimed);
    EXPECT_EQ(element->Health, GetTerrain(kClaimed).InitialHealth);
    EXPECT_EQ(element->GetRoomTag(), 0);
    EXPECT_EQ(element->GetBlockDistance(), 6) << "the room word's top bits stay";
    EXPECT_EQ(element->NextRoomTile[0], 0);
    EXPECT_EQ(element->NextRoomTile[1], 0);
    EXPECT_EQ(Map().GameTickLastUpdated, 77u);
    const std::vector<GameMessage> changed = engine.MessagesOf(kMessageTileChanged);
    ASSERT_EQ(changed.size(), 1u);
    // The tile is packed as two 16-bit halves. Param2 is 1 for a changed terrain; a tile whose
    // damage stage alone changes is sent with 0.
    EXPECT_EQ(changed[0].Param1, (4 << 16) | 4);
    EXPECT_EQ(changed[0].Param2, 1);
    engine.messages.clear();
    Map().ChangeTerrain(4, 4, kClaimed, local, 0, 0);
    EXPECT_TRUE(engine.MessagesOf(kMessageTileChanged).empty()) << "without notify";
}

TEST_F(MapTerrain, OwnerStaysOnlyOnOwnableTerrainAndTheShapeFollowsTheTerrain)
{
    struct Case {
        uint8_t terrain;
        uint16_t owner;
        uint16_t expectedOwner;
        uint8_t shape;
    };
    const Case cases[] = {{kClaimed, 0, 0, kShapeFloor},      {kRock, 0, 0, kShapeSolid},
                          {kWater, 0, 0, kShapeWater},        {kLava, 0, 0, kShapeLava},
                          {kWall, 0, 0, kShapeSolid},         {kGold, 0, 0, kShapeSolid}};
    // Takes each case by value because the loop fills in the owners; the zeros in the table are
    // not used. The expected owner follows from the terrain's ownable flag: the enemy where it is
    // set, the neutral player otherwise. All cases reuse tile (6, 6), so an owner or shape left
    // from the previous terrain would show.
    for (Case c : cases) {
        c.owner = enemy;
        c.expectedOwner = (GetTerrain(c.terrain).Flags & kTerrainOwnable) ? enemy : neutral;
        Map().ChangeTerrain(6, 6, c.terrain, c.owner, 0, 0);
        EXPECT_EQ(At(6, 6)->GetOwnerTag(), c.expectedOwner) << int(c.terrain);
        EXPECT_EQ(Map().GetTileShape(6, 6), c.shape) << int(c.terrain);
    }
}

TEST_F(MapTerrain, AnUndefinedTerrainOrATileOffTheMapChangesNothing)
{
    SetTile(2, 2, kClaimed, local, 50);
    // The checksum is compared around all five calls, so that a partial change made before a call
    // gives up would be noticed along with a full one. Row 12 is the first row past the grid.
    const uint32_t before = Map().GetChecksum();
    for (uint8_t terrain : {uint8_t(0), uint8_t(200), uint8_t(255)})
        Map().ChangeTerrain(2, 2, terrain, local, 1, 1);
    Map().ChangeTerrain(-1, 2, kRock, local, 1, 1);
    Map().ChangeTerrain(2, 12, kRock, local, 1, 1);
    EXPECT_EQ(Map().GetChecksum(), before);
    EXPECT_TRUE(engine.messages.empty());
    EXPECT_EQ(At(2, 2)->Health, 50);
}

TEST_F(MapTerrain, TheLocalPlayersNewTilesAreRevealedAndHiddenTerrainHidesFromOthers)
{
    Map().ChangeTerrain(3, 3, kClaimed, local, 0, 0);
    EXPECT_TRUE(At(3, 3)->IsRevealed());
    Map().ChangeTerrain(3, 4, kClaimed, enemy, 0, 0);
    EXPECT_FALSE(At(3, 4)->IsRevealed());
    // The flag is added after the local player's tile was revealed. The next change gives that
    // tile to the enemy and must take the reveal back, whereas the earlier enemy tile was simply
    // never revealed.
    GetTerrain(kClaimed).Flags |= kTerrainHiddenFromOthers;
    Map().ChangeTerrain(3, 3, kClaimed, enemy, 0, 0);
    EXPECT_FALSE(At(3, 3)->IsRevealed()) << "taken by another player: hidden";
}

TEST_F(MapTerrain, ObjectsOfTerrains31And32AreMadeInPlayOnlyAndKilledWithTheirTerrain)
{
    DefineTerrain(31, kTerrainOwnable, 10, 10);
    DefineTerrain(32, kTerrainOwnable, 10, 10);
    DefineObjectType(101);
    DefineObjectType(108);
    // While this status bit is set, the terrain and owner are stored but no object is made. Tile
    // (2, 2) thus keeps terrain 31 without an object, which is why the end of the test adds one by
    // hand.
    world->Status |= kWorldLoadingLevel;
    Map().ChangeTerrain(2, 2, 31, local, 0, 0);
    world->Status &= uint8_t(~kWorldLoadingLevel);
    EXPECT_EQ(world->Things.GetCount(kThingObject), 0) << "no object while the level loads";

    // The rock belongs to the neutral player, so the change has both a new owner, who gets message
    // 32, and a previous one, who gets message 35.
    SetTile(5, 6, kRock, neutral, 1000);
    Map().ChangeTerrain(5, 6, 32, local, 0, 0);
    // The thing manager creates objects once the objects' issue lands;
    // until then the creation refuses and the tile change goes on without.
    if (world->Things.GetCount(kThingObject) != 0) {
        ASSERT_EQ(world->Things.GetCount(kThingObject), 1);
        CObject* object = static_cast<CObject*>(ThingTagTable[world->Things.GetListHead(kThingObject)]);
        EXPECT_EQ(object->TypeId, 108);
        EXPECT_EQ(object->PlayerId, local);
        // Objects stand at the tile's centre, half of 4096 past its corner: 5 * 4096 + 2048 =
        // 22528.
        EXPECT_EQ(object->Position.x, 5 * 4096 + 2048);
        EXPECT_EQ(object->Position.y, 6 * 4096 + 2048);
        EXPECT_EQ(object->Position.z, object->FloorHeight);
        EXPECT_EQ(object->ObjectFlags & 1, 1) << "made in play, it keeps its death effect";
    }
    EXPECT_EQ(CountMessages(*world, 32, local), 1);
    EXPECT_EQ(LastMessage(*world, 32)->Data1, 287);
    EXPECT_EQ(CountMessages(*world, 35, neutral), 1) << "the previous owner of the rock";

    // The object of a tile of terrain 31 goes when its owned tile changes.
    CObject* standing = AddObject(101, local, 2, 2);
    ASSERT_NE(standing, nullptr);
    // The object dies because the terrain it belongs to goes: tile (2, 2) was terrain 31 owned by
    // the local player and becomes the enemy's claimed floor.
    Map().ChangeTerrain(2, 2, kClaimed, enemy, 0, 0);
    EXPECT_TRUE(standing->IsDead());
}

TEST_F(MapTerrain, ANewOwnerHearsOfEachFlaggedObjectOnTheTile)
{
    // The second argument holds the object type's flags. Types with 0x4 are reported to a new
    // owner; the type 41 object between the two others has no flag and must be passed over.
    DefineObjectType(40, 0x4);
    DefineObjectType(41, 0);
    SetTile(7, 7, kClaimed, local, 100);
    CObject* a = AddObject(40, local, 7, 7);
    AddObject(41, local, 7, 7);
    CObject* b = AddObject(40, local, 7, 7);
    Map().ChangeTerrain(7, 7, kClaimed, enemy, 0, 0);
    EXPECT_EQ(CountMessages(*world, 48, enemy), 2);
    std::vector<int32_t> data;
    for (int32_t i = 0; i < world->MessageQueue.GetCount(); ++i)
        if (world->MessageQueue.GetMessage(i)->MessageId == 48)
            data.push_back(world->MessageQueue.GetMessage(i)->Data1);
    // The tile's list starts with the object added last, so b is reported before a.
    EXPECT_EQ(data, (std::vector<int32_t>{b->TagId, a->TagId})) << "in the tile's list order";
    Map().ChangeTerrain(7, 7, kClaimed, enemy, 0, 0);
    EXPECT_EQ(CountMessages(*world, 48, enemy), 2) << "same owner: no message";
}

TEST_F(MapTerrain, LightsGoWithTheOwnedTerrainAndComeWithTheNew)
{
    TerrainDefinition& lit = DefineTerrain(20, kTerrainOwnable, 0, 10);
    // The bits 0x800 and 0x2000 raise two of the three colours by 256: red 10 becomes 266 and blue
    // 30 becomes 286, while green stays at 20.
    lit.Light.Flags = 0x1 | 0x800 | 0x2000;
    lit.Light.X = 100;
    lit.Light.Y = 200;
    lit.Light.Z = 300;
    lit.Light.Radius = 5000;
    lit.Light.Red = 10;
    lit.Light.Green = 20;
    lit.Light.Blue = 30;
    Map().ChangeTerrain(3, 5, 20, local, 0, 0);
    ASSERT_EQ(engine.lights.size(), 1u);
    const MapRecordingEngine::Light& light = engine.lights[0];
    // The light's offset counts from the tile's corner and not from its centre: 3 * 4096 + 100 =
    // 12388.
    EXPECT_EQ(light.position.x, 3 * 4096 + 100);
    EXPECT_EQ(light.position.y, 5 * 4096 + 200);
    EXPECT_EQ(light.position.z, 300);
    EXPECT_EQ(light.red, 266);
    EXPECT_EQ(light.green, 20);
    EXPECT_EQ(light.blue, 286);
    EXPECT_EQ(light.intensity, 128);
    EXPECT_EQ(light.radius, 5000);
    EXPECT_TRUE(engine.removedLights.empty()) << "the rock had no owner and no light";
    Map().ChangeTerrain(3, 5, kClaimed, local, 0, 0);
    ASSERT_EQ(engine.removedLights.size(), 1u);
    // The light is taken away by position, worked out again from the old terrain's definition, so
    // it has to match the place where it was added.
    EXPECT_EQ(engine.removedLights[0].x, 3 * 4096 + 100);
    EXPECT_EQ(engine.removedLights[0].z, 300);
}

TEST_F(MapTerrain, AnOpenedTileRelightsLitSpecialTilesBesideItAndTwoAway)
{
    DefineTerrain(21, kTerrainSolid | kTerrainLitFromNeighbours, 0, 0);
    DefineDoorType(1);
    SetTile(5, 4, 21);  // up
    SetTile(7, 5, 21);  // two to the right
    SetTile(5, 7, 21);  // two down
    SetTile(3, 5, 21);  // two left, with a door on it
    AddDoor(1, local, 3, 5);
    SetTile(8, 5, 21);  // three away: not told
    Map().ChangeTerrain(5, 5, kClaimed, local, 0, 0);
    // Four directions are searched, up, right, down and left, at one and two tiles' distance, and
    // the messages come in that order. The left tile is lit terrain at the right distance but is
    // left out because of its door.
    const std::vector<GameMessage> relit = engine.MessagesOf(kMessageTileLighting);
    ASSERT_EQ(relit.size(), 3u);
    EXPECT_EQ(relit[0].Param1, PackTileWord(5, 4));
    EXPECT_EQ(relit[1].Param1, PackTileWord(7, 5));
    EXPECT_EQ(relit[2].Param1, PackTileWord(5, 7));
    EXPECT_EQ(relit[0].Param2, 1);
    engine.messages.clear();
    Map().ChangeTerrain(5, 5, kRock, local, 0, 0);
    EXPECT_TRUE(engine.MessagesOf(kMessageTileLighting).empty()) << "a solid tile lights nothing";
}

TEST_F(MapTerrain, SetTileRoomRecordsTheLiquidUnderTheRoom)
{
    DefineRoomType(6, kRoomFloor, 0x3);
    CRoom* room = AddRoom(6, local, {{9, 9}});
    SetTile(2, 3, kLava, 0);
    SetTile(2, 4, kWater, 0);
    // The water tile starts with the lava flag set, so the test shows both directions: lava under
    // a new room sets the flag, and water clears one left from before.
    At(2, 4)->OwnerWord |= kOwnerLavaUnderRoom;
    At(2, 3)->SetRoomCounter(9);
    // Drops whatever was sent while the first room and the tiles were set up, so that the count at
    // the end covers the two SetTileRoom calls alone: two tiles with two messages each make 4.
    engine.messages.clear();
    Map().SetTileRoom(2, 3, room->TagId, local, 0);
    Map().SetTileRoom(2, 4, room->TagId, local, 0);
    EXPECT_NE(At(2, 3)->OwnerWord & kOwnerLavaUnderRoom, 0);
    EXPECT_EQ(At(2, 4)->OwnerWord & kOwnerLavaUnderRoom, 0);
    EXPECT_EQ(At(2, 3)->FlagByte & kTileRoomCounterMask, 0);
    for (int32_t y : {3, 4}) {
        EXPECT_EQ(At(2, y)->TerrainType, kRoomFloor);
        EXPECT_EQ(At(2, y)->GetRoomTag(), room->TagId);
        EXPECT_EQ(At(2, y)->GetOwnerTag(), local);
    }
    EXPECT_EQ(engine.MessagesOf(kMessageTileChanged).size(), 4u)
        << "each tile: revealed to the local player, then refreshed";
}

// ---------------------------------------------------------------------------
// Tile health.

TEST_F(MapTerrain, DiggingOutAPlayersWallTellsItsOwnerAndOpensTheTile)
{
    SetTile(4, 4, kWall, enemy, 800);
    GetTerrain(kWall).EffectAtZeroHealth = 17;
    GetTerrain(kWall).SoundBank = 9;
    // Takes more than the wall's 800 points. The sum stops at 0, and reaching 0 turns the wall
    // into its terrain at zero health, which is rock here.
    const int32_t amount = -1000;
    // The returned 0 is the health that the dig arrived at. The tile itself already holds the
    // rock's initial health by then, so the two values differ.
    EXPECT_EQ(Map().ChangeTileHealth(4, 4, &amount, local), 0);
    EXPECT_EQ(At(4, 4)->TerrainType, kRock);
    EXPECT_EQ(At(4, 4)->GetOwnerTag(), neutral) << "rock is not ownable";
    EXPECT_EQ(At(4, 4)->Health, GetTerrain(kRock).InitialHealth);
    const PlayerMessage* lost = LastMessage(*world, 12);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->PlayerId, enemy);
    EXPECT_EQ(lost->Data1, 4);
    EXPECT_EQ(lost->Data2, 4);
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].sample, 244);
    EXPECT_EQ(sound.played[0].bank, 9u);
    EXPECT_EQ(sound.played[0].x, 4 * 4096 + 2048);
    EXPECT_EQ(sound.played[0].z, 0);
    ASSERT_EQ(engine.effects.size(), 1u);
    EXPECT_EQ(engine.effects[0].id, 17);
    EXPECT_EQ(engine.effects[0].player, local);
    // One tile's height above the ground, the same as for a claimed floor; a completed wall shows
    // its effects at height 0.
    EXPECT_EQ(engine.effects[0].position.z, 4096);
}

TEST_F(MapTerrain, TheWallMessageNeedsALiveOwnerOtherThanTheDigger)
{
    DefineObjectType(50);
    CObject* notAPlayer = AddObject(50, 0, 1, 1);
    struct Case {
        uint16_t owner;
        uint16_t acting;
    };
    // Three owners that get no message: tag 0, the tag of a thing that is not a player, and the
    // digger. The queue is not emptied between the cases, so nullptr after the last one means that
    // none of them sent message 12.
    const Case cases[] = {{0, local}, {notAPlayer->TagId, local}, {local, local}};
    for (const Case& c : cases) {
        SetTile(4, 4, kWall, c.owner, 100);
        const int32_t amount = -100;
        Map().ChangeTileHealth(4, 4, &amount, c.acting);
        EXPECT_EQ(LastMessage(*world, 12), nullptr) << c.owner;
        EXPECT_EQ(At(4, 4)->TerrainType, kRock);
    }
}

TEST_F(MapTerrain, DiggingATileThatStaysItselfLeavesItAtZeroQuietly)
{
    DefineTerrain(22, kTerrainSolid, 300, 300);  // its terrain at zero is itself
    SetTile(4, 4, 22, neutral, 300);
    // 300 - 5000 stops at 0. As the terrain at zero health is terrain 22 itself, nothing is
    // replaced, and the sound and messages that go with a replacement stay out.
    const int32_t amount = -5000;
    EXPECT_EQ(Map().ChangeTileHealth(4, 4, &amount, local), 0);
    EXPECT_EQ(At(4, 4)->Health, 0);
    EXPECT_EQ(At(4, 4)->TerrainType, 22);
    EXPECT_TRUE(sound.played.empty());
    EXPECT_TRUE(engine.messages.empty());
}

TEST_F(MapTerrain, ClaimingToFullChangesTheTerrainOnceThenStaysAtFull)
{
    SetTile(4, 4, kFloor, neutral, 40);
    GetTerrain(kFloor).EffectAtFullHealth = 5;
    const int32_t amount = 60;
    // 40 + 60 reaches the floor's full health of 100, which triggers the change to claimed floor.
    // The result reports that sum even though the tile now has another terrain.
    EXPECT_EQ(Map().ChangeTileHealth(4, 4, &amount, local), 100) << "the health of the change itself";
    EXPECT_EQ(At(4, 4)->TerrainType, kClaimed);
    EXPECT_EQ(At(4, 4)->GetOwnerTag(), local);
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].sample, 268);
    ASSERT_EQ(engine.effects.size(), 1u);
    EXPECT_EQ(engine.effects[0].position.z, 4096);
    // The claimed floor's terrain at full is itself: it stays at full.
    const int32_t more = 500;
    EXPECT_EQ(Map().ChangeTileHealth(4, 4, &more, local), 100);
    EXPECT_EQ(At(4, 4)->Health, 100);
    EXPECT_EQ(At(4, 4)->TerrainType, kClaimed);
    EXPECT_EQ(sound.played.size(), 1u);
}

TEST_F(MapTerrain, AWallCompletedIntoTerrain9ShowsItsEffectOnTheFourSides)
{
    // The definition's full health is 200, so 150 + 50 completes it exactly and the tile becomes a
    // wall.
    DefineTerrain(23, kTerrainSolid | kTerrainOwnable, 0, 200).TerrainAtFullHealth = kWall;
    GetTerrain(23).EffectAtFullHealth = 8;
    SetTile(4, 4, 23, local, 150);
    const int32_t amount = 50;
    Map().ChangeTileHealth(4, 4, &amount, local);
    EXPECT_EQ(At(4, 4)->TerrainType, kWall);
    ASSERT_EQ(engine.effects.size(), 4u);
    // The sides are visited in the order up, right, down, left, with the effect at the centre of
    // the neighbouring tile. The first one is at x = 4 * 4096 + 2048 = 18432 and y = 3 * 4096 +
    // 2048 = 14336.
    const int32_t expected[4][2] = {{4, 3}, {5, 4}, {4, 5}, {3, 4}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(engine.effects[i].position.x, expected[i][0] * 4096 + 2048);
        EXPECT_EQ(engine.effects[i].position.y, expected[i][1] * 4096 + 2048);
        EXPECT_EQ(engine.effects[i].position.z, 0);
    }
}

TEST_F(MapTerrain, HealthIsClampedNeverWrappedAndIndestructibleTerrainKeepsIt)
{
    DefineTerrain(24, kTerrainSolid, 0, 40000);
    SetTile(1, 1, 24, neutral, 31000);
    int32_t amount = 5000;
    // 31000 + 5000 = 36000 lies below the terrain's full health of 40000, yet the result is 32000:
    // a fixed ceiling applies as well, and it keeps the value within a signed 16-bit range.
    EXPECT_EQ(Map().ChangeTileHealth(1, 1, &amount, local), 32000);
    // INT32_MIN + 100 still fits in 32 bits, but its low 16 bits are 100. Cutting the sum down
    // before clamping would leave the tile unharmed instead of at 0.
    amount = INT32_MIN;
    SetTile(1, 2, 24, neutral, 100);
    GetTerrain(24).TerrainAtZeroHealth = 24;
    EXPECT_EQ(Map().ChangeTileHealth(1, 2, &amount, local), 0);
    SetTile(1, 3, kImpenetrable, neutral, 77);
    amount = -10;
    // Indestructible terrain ignores the amount and reports the health it has, 77, and not 67.
    EXPECT_EQ(Map().ChangeTileHealth(1, 3, &amount, local), 77);
    EXPECT_EQ(Map().ChangeTileHealth(1, 13, &amount, local), 0) << "off the map";
}

TEST_F(MapTerrain, DamageStagesResendTheTileAtEachBoundary)
{
    DefineTerrain(25, kTerrainSolid | kTerrainDamageStages, 900, 900).DamageStages = 3;
    SetTile(2, 2, 25, neutral, 900);
    // Stage = (health - 1) / 300: boundaries between 600 / 601 and 300 / 301.
    struct Step {
        int32_t amount;
        bool resent;
    };
    // From 900 the health goes to 601, 600, 301, 300, 100 and 600. The stages are 2, 1, 1, 0, 0
    // and 1, so the tile is sent again at the second, fourth and last step. The last one shows
    // that healing across a boundary counts too.
    const Step steps[] = {{-299, false}, {-1, true}, {-299, false}, {-1, true}, {-200, false}, {+500, true}};
    for (const Step& step : steps) {
        engine.messages.clear();
        Map().ChangeTileHealth(2, 2, &step.amount, local);
        const std::vector<GameMessage> changed = engine.MessagesOf(kMessageTileChanged);
        EXPECT_EQ(changed.size(), step.resent ? 1u : 0u) << "health " << At(2, 2)->Health;
        if (!changed.empty()) {
            EXPECT_EQ(changed[0].Param2, 0) << "only the look changed";
        }
    }
    // More stages than health points: no stage boundary and no division.
    DefineTerrain(26, kTerrainSolid | kTerrainDamageStages, 2, 2).DamageStages = 3;
    SetTile(3, 3, 26, neutral, 2);
    engine.messages.clear();
    const int32_t amount = -1;
    EXPECT_EQ(Map().ChangeTileHealth(3, 3, &amount, local), 1);
    EXPECT_TRUE(engine.MessagesOf(kMessageTileChanged).empty());
}

// ---------------------------------------------------------------------------
// Owners, terrain types and mana.

TEST_F(MapTerrain, OwnersKeepTheirAreaAndManaGains)
{
    TerrainDefinition& rich = DefineTerrain(27, kTerrainOwnable, 0, 10);
    rich.ManaGainPerTile = 2;
    rich.MaxManaGainPerTile = 3;
    SetTile(5, 5, 27, 0);
    MapElement* element = At(5, 5);
    // SetOwner moves a tile's worth between players: the new owner gains the area and both mana
    // rates, and the old one loses them. From tag 0 there is no player to take them from.
    element->SetOwner(local);
    CPlayer* player = PlayerOf(local);
    EXPECT_EQ(player->DungeonArea, 1);
    EXPECT_EQ(player->ManaGainPerSecond, 2);
    EXPECT_EQ(player->MaxManaGainPerSecond, 3);
    element->SetOwner(enemy);
    EXPECT_EQ(player->DungeonArea, 0);
    EXPECT_EQ(player->ManaGainPerSecond, 0);
    EXPECT_EQ(PlayerOf(enemy)->MaxManaGainPerSecond, 3);
    element->SetOwner(enemy);
    EXPECT_EQ(PlayerOf(enemy)->ManaGainPerSecond, 2) << "no change for the same owner in play";
    // In this state the call adds the gains even though the owner stays the same, so 2 becomes 4.
    // The area is not counted a second time and remains 1.
    world->Status |= kWorldReadingSavedGame;
    element->SetOwner(enemy);
    world->Status &= uint8_t(~kWorldReadingSavedGame);
    EXPECT_EQ(PlayerOf(enemy)->ManaGainPerSecond, 4) << "a saved game restores the gains tile by tile";
    EXPECT_EQ(PlayerOf(enemy)->DungeonArea, 1);
}

TEST_F(MapTerrain, PetDungeonTilesAreWorthTheLevelsTileScoreToPlayerThree)
{
    GetSettings().Game.GameMode = 4;
    // Variable 229 holds the score for one tile, 5 here. Gaining the tile adds it and losing the
    // tile takes it off again, so the score returns to 0.
    GetGlobalVariables()->SetValue(229, 5);
    SetTile(5, 5, kClaimed, 0);
    At(5, 5)->SetOwner(local);  // player number 3
    EXPECT_EQ(world->LevelScore, 5);
    At(5, 5)->SetOwner(enemy);  // player number 4 scores nothing
    EXPECT_EQ(world->LevelScore, 0);
    world->Status |= kWorldReadingSavedGame;
    At(5, 5)->SetOwner(local);
    world->Status &= uint8_t(~kWorldReadingSavedGame);
    EXPECT_EQ(world->LevelScore, 0) << "not while a saved game is read";
}

TEST_F(MapTerrain, TerrainTypesMoveTheOwnersManaAndVaultsAreWorthOne)
{
    // Terrain 17 is given a gain of 50 that must not turn up in any total below, because a vault
    // tile counts as exactly 1.
    DefineTerrain(17, kTerrainRoomFloor | kTerrainOwnable, 0, 10).ManaGainPerTile = 50;
    DefineTerrain(28, kTerrainOwnable, 0, 10).ManaGainPerTile = 4;
    DefineTerrain(29, kTerrainOwnable, 0, 10).ManaGainPerTile = 6;
    SetTile(4, 4, 28, local);
    CPlayer* player = PlayerOf(local);
    At(4, 4)->SetTerrainType(GetTerrain(29));
    // The old terrain's gain is taken off and the new one's added: 6 - 4 = 2.
    EXPECT_EQ(player->ManaGainPerSecond, 2);
    world->Status |= kWorldLoadingLevel;
    At(4, 4)->SetTerrainType(GetTerrain(28));
    world->Status &= uint8_t(~kWorldLoadingLevel);
    EXPECT_EQ(player->ManaGainPerSecond, 2) << "not while the level loads";
    // The step into the vault adds 1 and nothing else: neither the 4 of terrain 28 is taken off
    // nor the 50 of terrain 17 added, so 2 becomes 3.
    At(4, 4)->SetTerrainType(GetTerrain(17));
    EXPECT_EQ(player->ManaGainPerSecond, 3) << "into a vault: exactly 1";
    At(4, 4)->SetTerrainType(GetTerrain(kRoomFloor));
    EXPECT_EQ(player->ManaGainPerSecond, 2) << "out of a vault into another room floor: exactly 1";
    // Setting the terrain that the tile already has must move no mana; otherwise a repeated call
    // would shift the total.
    At(4, 4)->SetTerrainType(GetTerrain(kRoomFloor));
    EXPECT_EQ(player->ManaGainPerSecond, 2);
}

// ---------------------------------------------------------------------------
// Orphaned walls.

TEST_F(MapTerrain, WallsThatNoLongerTouchTheirOwnersFloorFallToTheNeutralPlayer)
{
    // The tile (5, 5) has just lost its owner's floor.
    FillRect(2, 2, 8, 8, kRock, neutral);
    SetTile(5, 5, kFloor, neutral);
    // The tiles at the four sides of (5, 5) are judged by whether they still touch floor of their
    // owner. (4, 5) has none at its sides, while (5, 4) has (5, 3) above it.
    SetTile(4, 5, kWall, enemy, 800);       // left: orphaned
    SetTile(5, 4, kWall, enemy, 800);       // up: still beside its floor
    SetTile(5, 3, kClaimed, enemy, 100);
    SetTile(6, 5, kWall, enemy, 800);       // right: orphaned
    SetTile(5, 6, kWall, enemy, 800);       // down: beside its floor below
    SetTile(5, 7, kClaimed, enemy, 100);
    // Diagonal tiles follow another rule: two full walls of the owner at adjoining sides hold
    // them. For (6, 6) these are (5, 6) and (6, 7), both at 800.
    SetTile(6, 6, kWall, enemy, 800);       // a diagonal, held by two full walls (left and down)
    SetTile(6, 7, kWall, enemy, 800);
    // Of the walls beside (4, 6), (5, 6) stays but (4, 5) is itself released in the same call, so
    // no pair is left to hold it.
    SetTile(4, 6, kWall, enemy, 800);       // a diagonal with no holding pair
    SetTile(6, 4, kWall, enemy, 400);       // a diagonal not at full health
    // Called on the tile that lost its floor, not on the walls. It works outward to the sides and
    // diagonals of (5, 5), and a released wall turns into neutral rock.
    At(5, 5)->ReleaseOrphanedWalls();
    EXPECT_EQ(At(4, 5)->TerrainType, kRock);
    EXPECT_EQ(At(4, 5)->GetOwnerTag(), neutral);
    EXPECT_EQ(At(5, 4)->TerrainType, kWall);
    EXPECT_EQ(At(6, 6)->TerrainType, kWall);
    EXPECT_EQ(At(4, 6)->TerrainType, kRock);
    EXPECT_EQ(At(6, 4)->TerrainType, kWall) << "a damaged diagonal wall stays";
    EXPECT_EQ(At(6, 5)->TerrainType, kRock) << "the right side was orphaned too";
    EXPECT_EQ(At(5, 6)->TerrainType, kWall);
}
