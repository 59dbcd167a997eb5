// A player's turn: the hero side's and the neutral player's own turns
// (lava bubbles, none on maps without an inner tile), the gold recount, the
// timed hints, the objects rooms bring forth, the beaten player's end and
// the last player standing, worker regeneration, wall erosion, the spell
// recharge and the workers' rescan; with the draws each step makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/rooms/GoldRoomTestSupport.h"
#include "library/Random.h"
#include "game/support/MessageTestSupport.h"
#include "game/world/UmbrexSpellType.h"
#include "library/Settings.h"

namespace {

using namespace goldtest;

constexpr uint8_t kTurnWorkerType = 1;
constexpr uint8_t kTurnFighterType = 2;
constexpr uint8_t kTurnReaperType = 3;
constexpr uint8_t kTurnGraveyard = 14;
constexpr uint32_t kTurnsPerSecond = 4;

uint32_t TurnStep(uint32_t seed)
{
    return seed * 1664525u + 1013904223u;
}

// Steps the first seed on until it equals the second and returns the number of steps, 0 for an
// unchanged seed. The limit of 64 leaves room for turns with many draws; past it the answer is -1,
// which no expected count equals.
int32_t TurnDrawsBetween(uint32_t before, uint32_t after)
{
    for (int32_t n = 0; n <= 64; ++n) {
        if (before == after)
            return n;
        before = TurnStep(before);
    }
    return -1;
}

// Prepares the worker, fighter and reaper types, fourteen spells and a graveyard room type on the
// gold fixture, at a turn and seed that stay fixed unless a test moves them. Draws counts the
// random numbers of a step, Messages the queued hints, and HintsOn and HintsOff switch the level
// option that the hints need.
class PlayerTurn : public GoldFixture {
protected:
    void SetUp() override
    {
        GoldFixture::SetUp();
        ASSERT_EQ(world->UmbrexSpellTypes.Allocate(14), 1);
        for (uint8_t id = 1; id <= 14; ++id) {
            world->UmbrexSpellTypes.Records[id - 1].Id = id;
            // The price follows from the id, so spell 3 costs 300 and spell 5 costs 500 in the
            // tests below.
            world->UmbrexSpellTypes.Records[id - 1].ManaCost = 100 * id;
        }
        // Used bounds what a lookup sees. AMissingSpellTypeGivesNoHint lowers it to 4 to make the
        // later types vanish without touching their records.
        world->UmbrexSpellTypes.Used = 14;
        DefineCreatureType(kTurnWorkerType).TypeFlags = kCreatureTypeWorker;
        DefineCreatureType(kTurnFighterType).TypeFlags = 0;
        DefineCreatureType(kTurnReaperType).TypeFlags = 1u << 14;
        for (uint8_t id : {kTurnWorkerType, kTurnFighterType, kTurnReaperType})
            world->GetCreatureType(id)->MaxHealth = 100;
        DefineRoomType(kTurnGraveyard, maptest::kRoomFloor);
        Globals().SetValue(19, kTurnsPerSecond);
        manager.GameTurn = 101;   // no hint falls on it
        world->GameSeed = 777;
    }
    void TearDown() override
    {
        // The settings outlive the fixture, and one test sets the game mode to 3; without this,
        // later tests would run in that mode.
        GetSettings().Game.GameMode = 1;
        GoldFixture::TearDown();
    }
    CPlayer& Hero() { return *PlayerOf(hero); }
    CPlayer& Neutral() { return *PlayerOf(neutral); }
    CPlayer& Enemy() { return *PlayerOf(enemy); }
    int32_t Draws(const std::function<void()>& call)
    {
        const uint32_t before = world->GameSeed;
        call();
        return TurnDrawsBetween(before, world->GameSeed);
    }
    size_t Messages(int32_t id) { return test::LiveMessages(world->MessageQueue, id).size(); }
    void HintsOn() { world->LevelOptionByte = uint8_t(world->LevelOptionByte | kLevelOptionBit2 | 0x02); }
    void HintsOff() { world->LevelOptionByte = uint8_t(world->LevelOptionByte & ~kLevelOptionBit2); }
};

TEST_F(PlayerTurn, TheHeroSideRunsTheHintsThenHasEndlessManaAndNoRecount)
{
    HintsOn();
    manager.GameTurn = 7200 * kTurnsPerSecond;
    // The test builds no room with gold, so a recount would turn 55 into 0.
    Hero().Money = 55;
    EXPECT_EQ(Hero().ProcessTurn(), 1);
    EXPECT_EQ(Hero().CurrentMana, INT32_MAX);
    EXPECT_EQ(Hero().Money, 55) << "no recount";
    const PlayerMessage* hint = test::FirstMessage(world->MessageQueue, 89);
    ASSERT_NE(hint, nullptr) << "the hints ran before the turn ended";
    EXPECT_EQ(hint->PlayerId, hero);
    EXPECT_EQ(hint->Data1, 26);
}

TEST_F(PlayerTurn, TheNeutralPlayerNeverRecountsAndSkipsMapsWithoutAnInnerTile)
{
    Neutral().Money = 42;
    struct Case {
        uint32_t width, height;
        int32_t draws;
    } cases[] = {
        {1, 1, 0}, {2, 16, 0}, {16, 2, 0}, {3, 3, 2}, {20, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Map().Close();
        OpenGrid(c.width, c.height);
        // The border tiles are not picked, so a side of 1 or 2 leaves nothing to choose and no
        // number is drawn. From 3 x 3 on there are two draws, one for each coordinate, even if
        // only one tile is possible.
        EXPECT_EQ(Draws([&] { Neutral().ProcessTurn(); }), c.draws);
        EXPECT_EQ(Neutral().Money, 42);
    }
}

TEST_F(PlayerTurn, TheNeutralTurnDrawsAThirdNumberOnLava)
{
    Map().Close();
    OpenGrid(3, 3);
    world->LavaTerrainTypeId = maptest::kLava;
    // With a single candidate every seed leads to this tile, so the third draw depends on its
    // terrain alone.
    SetTile(1, 1, maptest::kLava);   // the one inner tile
    EXPECT_EQ(Draws([&] { Neutral().ProcessNeutralTurn(); }), 3);
    SetTile(1, 1, maptest::kFloor);
    EXPECT_EQ(Draws([&] { Neutral().ProcessNeutralTurn(); }), 2);
}

TEST_F(PlayerTurn, MoneyBecomesTheGoldInTheRoomsUnlessThePlayerIsBeaten)
{
    CRoom* treasury = Build(kTreasury, 2, 2, 3, 2);
    CRoom* heart = Build(kHeart, 6, 6, 10, 10);
    ASSERT_EQ(treasury->StoreGoldOnTile(2, 2, 150), 0);
    ASSERT_EQ(heart->StoreGoldOnTile(6, 6, 30), 0);
    // The recount replaces the number and does not add to it: 150 + 30 = 180, whatever stood
    // there.
    Local().Money = 9999;   // out of step with the gold
    Local().ProcessTurn();
    EXPECT_EQ(Local().Money, 180);
    // A destroyed heart's gold does not count.
    heart->FlagByte |= 1;
    Local().ProcessTurn();
    EXPECT_EQ(Local().Money, 150);
    heart->FlagByte &= uint8_t(~1);
    // A beaten player keeps its number.
    Local().KilledByPlayerId = enemy;
    Local().PlayerFlags |= 1u << 22;   // already finished: no defeat step
    // The rooms hold 180 again once the heart's flag is cleared, so 7 can only remain if the
    // recount was skipped.
    Local().Money = 7;
    Local().ProcessTurn();
    EXPECT_EQ(Local().Money, 7);
}

// The hints: each row a game turn, the player's creatures and what is
// queued, with the draws the hints make.
TEST_F(PlayerTurn, TheTimedHints)
{
    const int32_t s = int32_t(kTurnsPerSecond);
    struct Case {
        const char* name;
        bool on;
        int32_t turn;
        int32_t fighters;
        bool angry;
        std::vector<int32_t> queued;   // of 88, 89, 90
        int32_t message, dataMin, dataMax;   // one queued message's Data1
        int32_t draws;
    } cases[] = {
        {"off", false, 7200 * s, 0, false, {}, 0, 0, 0, 0},
        {"300 s with spell 14 available", true, 300 * s, 0, false, {90}, 90, 0, 0, 0},
        {"7200 s, also a 2400 s multiple", true, 7200 * s, 5, false, {89}, 89, 12, 26, 1},
        {"3000 s with fewer than 5 fighters, also a 1500 s multiple", true, 3000 * s, 4, false, {88, 89}, 89, 1, 1, 1},
        {"3000 s with 5 fighters", true, 3000 * s, 5, false, {88}, 88, 1, 8, 1},
        {"2400 s", true, 2400 * s, 0, false, {89}, 89, 12, 24, 1},
        {"1500 s with an angry creature", true, 1500 * s, 1, true, {}, 0, 0, 0, 0},
        {"1500 s", true, 1500 * s, 1, false, {88}, 88, 1, 8, 1},
        {"an ordinary turn", true, 1501 * s, 0, false, {}, 0, 0, 0, 0},
    };
    Local().SetUmbrexSpellAvailability(14, 3);
    std::vector<CCreature*> made;
    for (int32_t i = 0; i < 5; ++i)
        made.push_back(AddCreature(kTurnFighterType, local, Centre(2 + i), Centre(12)));
    // Several intervals meet in these rows. 7200 is three times 2400 and yet gives message 89 with
    // just one draw; 3000 is twice 1500, so message 88 comes along with the fighter hint, whose
    // fixed Data1 of 1 needs no draw. 1500, 2400 and 3000 are multiples of 300 without bringing
    // message 90.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the queue, so that a hint of the case before is not counted again.
        world->MessageQueue.Shutdown();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
        if (c.on)
            HintsOn();
        else
            HintsOff();
        // The first `fighters` creatures are fighters, the others workers.
        for (int32_t i = 0; i < int32_t(made.size()); ++i) {
            // Changes the type of the five creatures in place instead of adding or removing any,
            // so each case starts from the same number of them.
            made[size_t(i)]->TypeData = world->GetCreatureType(i < c.fighters ? kTurnFighterType : kTurnWorkerType);
            made[size_t(i)]->State.Anger.State = c.angry && i == 0 ? 2 : 0;
        }
        manager.GameTurn = uint32_t(c.turn);
        EXPECT_EQ(Draws([&] { Local().ProcessHints(); }), c.draws);
        for (int32_t id : {88, 89, 90}) {
            const bool expected = std::find(c.queued.begin(), c.queued.end(), id) != c.queued.end();
            EXPECT_EQ(Messages(id) > 0, expected) << id;
        }
        if (c.message != 0) {
            bool inRange = false;
            for (const PlayerMessage* m : test::LiveMessages(world->MessageQueue, c.message))
                inRange = inRange || (m->Data1 >= c.dataMin && m->Data1 <= c.dataMax);
            EXPECT_TRUE(inRange);
        }
    }
}

TEST_F(PlayerTurn, TheReaperHintAndTheReaperSpellFlagComeOnce)
{
    HintsOn();
    Local().MaxMana = 100000;
    Local().CurrentMana = 1000;
    Local().SetUmbrexSpellAvailability(5, 3);
    AddCreature(kTurnReaperType, local, Centre(2), Centre(2));
    Local().ProcessHints();
    // The conditions still hold at the second call; PlayerFlags remembers what the first one did,
    // so message 95 is not queued again.
    Local().ProcessHints();
    EXPECT_EQ(Messages(95), 1u);
    EXPECT_TRUE(Local().PlayerFlags & (1u << 16)) << "the spell was affordable (cost 500)";
    EXPECT_TRUE(Local().PlayerFlags & (1u << 17));
}

TEST_F(PlayerTurn, AMissingSpellTypeGivesNoHint)
{
    HintsOn();
    world->UmbrexSpellTypes.Used = 4;   // types 5 and 14 gone
    Local().SetUmbrexSpellAvailability(5, 3);
    Local().SetUmbrexSpellAvailability(14, 3);
    // Mana, availability and the turn would all allow the two hints, so the missing types are the
    // only thing that stops them.
    Local().CurrentMana = 100000;
    manager.GameTurn = 300 * kTurnsPerSecond;
    Local().ProcessHints();
    EXPECT_EQ(Messages(90), 0u);
    EXPECT_FALSE(Local().PlayerFlags & (1u << 16));
}

TEST_F(PlayerTurn, GraveyardsDrawForAnObjectFromNineTiles)
{
    struct Case {
        int32_t tiles;
        int32_t minDraws;
    } cases[] = {{0, 0}, {8, 0}, {9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiles);
        R().ReleaseAllRooms();
        Local().NumberOfRooms = 0;
        if (c.tiles > 0)
            Build(kTurnGraveyard, 2, 2, 2 + c.tiles - 1, 2);
        // Below nine tiles there must be no draw at all. From nine on only a minimum is asked, as
        // an object that comes forth may take more numbers.
        const int32_t draws = Draws([&] { Local().ProduceRoomObjects(); });
        if (c.minDraws == 0)
            EXPECT_EQ(draws, 0);
        else
            EXPECT_GE(draws, c.minDraws);
    }
}

// One object a 9 tiles, at most 16: with P objects already there, a draw
// is made only while P is below the limit (17 tiles allow 1, 18 allow 2,
// 216 allow 16 and no area more); prison and torture tiles together feed
// the type-11 limit.
TEST_F(PlayerTurn, TheRoomObjectLimitsGrowANineTilesAtATimeUpTo16)
{
    for (uint8_t id : {uint8_t(11), uint8_t(12)})
        DefineObjectType(id).Health = 100;
    DefineRoomType(11, maptest::kRoomFloor);
    DefineRoomType(12, maptest::kRoomFloor);
    struct Case {
        uint8_t roomType;
        int32_t width, height;
        uint8_t objectType;
        int32_t objects;
        bool draws;
    } cases[] = {
        {kTurnGraveyard, 17, 1, 12, 1, false}, {kTurnGraveyard, 18, 1, 12, 1, true},
        {kTurnGraveyard, 18, 1, 12, 2, false}, {kTurnGraveyard, 18, 12, 12, 15, true},
        {kTurnGraveyard, 18, 12, 12, 16, false}, {11, 9, 1, 11, 0, true},
        {12, 9, 1, 11, 0, true}, {12, 9, 1, 11, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.roomType) << ": " << c.width << " x " << c.height << ", "
                                        << c.objects << " objects");
        R().ReleaseAllRooms();
        Sweep();
        // The room starts at (1, 1), so width and height are also its far corner: 18 x 12 is 216
        // tiles, which would allow 24 objects if the limit did not stop at 16.
        Build(c.roomType, 1, 1, c.width, c.height);
        for (int32_t i = 0; i < c.objects; ++i) {
            CObject* object = nullptr;
            ASSERT_EQ(world->Things.CreateObject(c.objectType, local, CFixedVector{Centre(1 + i % 18), Centre(14), 0},
                                                 &object),
                      1);
        }
        const int32_t draws = Draws([&] { Local().ProduceRoomObjects(); });
        EXPECT_EQ(draws > 0, c.draws) << draws;
        // Every object of the player goes, those the turn made included.
        std::vector<CThing*> owned;
        // Collected first and destroyed afterwards, since destroying a thing takes it out of the
        // list being walked.
        WalkTagList<CThing>(Local().ThingsOwnedList[kThingObject], &CThing::PlayerNode,
                            [&owned](CThing* thing) { owned.push_back(thing); });
        for (CThing* thing : owned)
            world->Things.DestroyThing(thing);
    }
}

TEST_F(PlayerTurn, ABeatenPlayerLosesItsObjectiveAndTheLastStandingWins)
{
    GetSettings().Game.GameMode = 3;
    uint16_t third = 0;
    ASSERT_TRUE(world->Players.CreatePlayer(5, &third));
    CPlayer& other = *PlayerOf(third);
    world->SetLevelObjective(2, local, 1);
    // Two remain with Status 0: nobody wins.
    Local().KilledByPlayerId = enemy;
    // This one update also changes the victor: the beaten player gets text 701 and its objective
    // is cleared, while the enemy gets 702 without an update of its own.
    Local().Update();
    EXPECT_EQ(Local().Status, kPlayerStatusBeaten);
    EXPECT_EQ(Local().ObjectiveTextId, 701);
    EXPECT_EQ(Enemy().ObjectiveTextId, 702);
    EXPECT_EQ(world->GetLevelObjectiveForUpdate(2)->Objective, 0);
    EXPECT_EQ(Enemy().Status, kPlayerStatusPlaying);
    EXPECT_EQ(other.Status, kPlayerStatusPlaying);
    // The third is beaten by the hero side: it has lost, and the one left
    // wins in the same turn.
    other.KilledByPlayerId = hero;
    // The status depends on who did the beating: the enemy gave kPlayerStatusBeaten above, the
    // hero side gives kPlayerStatusLost. Only the enemy is then left playing, and it wins inside
    // this call.
    other.Update();
    EXPECT_EQ(other.Status, kPlayerStatusLost);
    EXPECT_EQ(Enemy().Status, kPlayerStatusWon);
}

TEST_F(PlayerTurn, WorkerRegenerationDrawsOnlyWhileWorkersAreShortAndThePlayerNotEliminated)
{
    // Two workers are enough and ten seconds pass between tries; variable 145 at 0 keeps the draws
    // of the wall erosion out of the count.
    Globals().SetValue(94, 2);
    Globals().SetValue(95, 10);
    Globals().SetValue(145, 0);
    Local().PlayerScanTick = INT32_MAX;   // no rescan draw
    Local().ImpGenerateTick = 0;
    manager.GameTurn = 50;
    EXPECT_EQ(Draws([&] { Local().Update(); }), 1);
    EXPECT_EQ(Local().ImpGenerateTick, 50 + 10 * int32_t(kTurnsPerSecond));
    EXPECT_EQ(Draws([&] { Local().Update(); }), 0) << "not before the next tick";
    // One turn past the tick, which stands at 50 + 10 x 4 = 90, so the Eliminated bit is the only
    // thing that prevents the draw.
    manager.GameTurn = 91;
    Local().PlayerFlags |= 1u << 19;   // Eliminated
    EXPECT_EQ(Draws([&] { Local().Update(); }), 0);
    Local().PlayerFlags &= ~(1u << 19);
    AddCreature(kTurnWorkerType, local, Centre(2), Centre(2));
    AddCreature(kTurnWorkerType, local, Centre(3), Centre(2));
    EXPECT_EQ(Draws([&] { Local().Update(); }), 0) << "as many workers as variable 94";
}

TEST_F(PlayerTurn, ErosionWearsThePlayersWallsBesideItsFloor)
{
    using namespace maptest;
    Globals().SetValue(145, 1);
    // The amount is kept as a signed byte in an unsigned variable: -10 is stored as 246 and still
    // takes 10 off the health.
    Globals().SetValue(146, uint32_t(uint8_t(int8_t(-10))));
    // The wall (5, 5) of the player beside its floor; (9, 9) beside none;
    // a gold wall (12, 5) is special.
    SetTile(5, 5, kWall, local, 800);
    FillRect(8, 8, 10, 10, kRock);
    SetTile(9, 9, kWall, local, 800);
    SetTile(12, 5, kGold, local, 500);
    const uint32_t width = Map().Width;
    const uint32_t height = Map().Height;
    int32_t hits = 0;
    // The position is random, so seeds are tried until the wall has been hit three times, from 800
    // down to 770. The limit of 4000 ends the loop if it is never hit, and the check after the
    // loop then fails.
    for (uint32_t seed = 0; seed < 4000 && hits < 3; ++seed) {
        world->GameSeed = seed;
        uint32_t copy = seed;
        // Repeats the two draws in their order, x before y, on a copy of the seed. Random gives 0
        // to width, so x runs from 1 to width + 1 and may lie past the last column; such a pick
        // wears nothing.
        const int32_t x = 1 + int32_t(::Random(width + 1, &copy, "t", 0));
        const int32_t y = 1 + int32_t(::Random(height + 1, &copy, "t", 0));
        const uint16_t before[3] = {At(5, 5)->Health, At(9, 9)->Health, At(12, 5)->Health};
        EXPECT_EQ(Draws([&] { Local().ErodeOwnedWalls(); }), 2);
        EXPECT_EQ(At(5, 5)->Health, (x == 5 && y == 5) ? before[0] - 10 : before[0]);
        EXPECT_EQ(At(9, 9)->Health, before[1]);
        EXPECT_EQ(At(12, 5)->Health, before[2]);
        hits += (x == 5 && y == 5) ? 1 : 0;
    }
    EXPECT_GT(hits, 0);
}

TEST_F(PlayerTurn, ASpellRechargeStandsStillWhileItIsUnaffordable)
{
    Globals().SetValue(145, 0);
    PlayerTypeInfo& spell = Local().UmbrexSpellInfo[3];   // cost 300
    spell.TimeLastCast = 100;
    spell.TimeLastChecked = 100;
    Local().MaxMana = 1000;
    Local().CurrentMana = 200;
    // With no mana coming in, the 200 stay below the price of 300 until the test raises them.
    Local().ManaGainTick = INT32_MAX / 2;   // no mana step
    for (uint32_t turn = 101; turn <= 110; ++turn) {
        manager.GameTurn = turn;
        if (turn == 106)
            Local().CurrentMana = 300;   // affordable from turn 106 on
        Local().Update();
    }
    // Turns 101..105 were unaffordable: 5 turns added.
    EXPECT_EQ(spell.TimeLastCast, 105);
    // The check time moves on with every turn, affordable or not. The cast time moves only in the
    // unaffordable ones, 100 + 5 = 105, which delays the end of the recharge by the same 5 turns.
    EXPECT_EQ(spell.TimeLastChecked, 110);
}

TEST_F(PlayerTurn, TheRescanSetsItsNextTickWithOneDraw)
{
    Globals().SetValue(145, 0);
    manager.GameTurn = 500;
    // The tick is 100 turns ahead, so the first update does not scan; the flag set below brings
    // the scan forward and is cleared by it.
    Local().PlayerScanTick = 600;
    EXPECT_EQ(Draws([&] { Local().Update(); }), 0);
    Local().ImpsWantARescan = 1;
    EXPECT_EQ(Draws([&] { Local().Update(); }), 1);
    EXPECT_EQ(Local().LastScanTick, 500);
    EXPECT_EQ(Local().ImpsWantARescan, 0);
    EXPECT_GE(Local().PlayerScanTick, 600);
    // 500 + 100 is the earliest next tick and the one draw adds 0 to 49.
    EXPECT_LT(Local().PlayerScanTick, 650);
}

TEST_F(PlayerTurn, TheTurnCountsTheWorkshopAndEndsTheFireworksTimer)
{
    DefineRoomType(10, maptest::kRoomFloor);
    Build(10, 2, 2, 2, 2);
    // Earlier than turn 101, so the timer has run out and the turn sets it to 0.
    Local().FireworksTime = 90;
    manager.GameTurn = 101;
    EXPECT_EQ(Local().ProcessTurn(), 1);
    EXPECT_EQ(Local().HasWorkshop, 1);
    EXPECT_EQ(Local().FireworksTime, 0);
}

} // namespace
