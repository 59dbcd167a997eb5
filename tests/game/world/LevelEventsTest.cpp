/*
 * Runs the world's level events turn by turn and checks what they leave behind: timed areas, a
 * pending event on real time, tremors, generated specials and notices tied to the clock. A driver
 * owns the world under test; the tests call the world directly, advance turns through the driver,
 * and read results from the world's fields and from a recording sound and engine. Time comes in
 * two kinds, the game turn the driver advances and clocks the tests set by hand. A second fixture
 * builds on the first, adding a fixed local time and a reader for the message queue.
 */
#include "game/world/World.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ActionPoint.h"
#include "game/things/Object.h"
#include "game/world/UmbrexSpellType.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

using gametest::RecordingEngine;
using gametest::RecordingSound;
using gametest::ScenarioDriver;
using gametest::SoundSystemGuard;
using gametest::TestWorld;

namespace {

// The driver owns the world, and `world` is a plain pointer into it, valid until TearDown. The
// recorders are members declared before the driver, so they outlive it even if TearDown does not
// run.
class LevelEvents : public ::testing::Test {
protected:
    explicit LevelEvents(ScenarioDriver::Options options = {})
    {
        auto made = std::make_unique<TestWorld>();
        // The plain pointer is taken before the move below empties `made`; the object itself stays
        // where it is, so the pointer remains good.
        world = made.get();
        options.World = std::move(made);
        driver = std::make_unique<ScenarioDriver>(std::move(options));
    }
    void SetUp() override
    {
        // The recorder is in place before Attach, so messages and effects have somewhere to go
        // from the first turn on.
        driver->Manager().Engine = &engine;
        ASSERT_TRUE(driver->Attach());
        // CreatePlayer takes a player number and returns a tag. The tests use these tags, not 3
        // and 2, as owners of walls, specials and messages.
        local = driver->CreatePlayer(3);
        driver->SetLocalPlayer(local);
        neutral = driver->CreatePlayer(2);
    }
    // Ends the world while the recording sound and engine still exist. `world` dangles from here
    // on.
    void TearDown() override { driver.reset(); }

    CActionPoint* ActionPoint(uint8_t id, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2)
    {
        CActionPoint* point = nullptr;
        EXPECT_EQ(world->Things.CreateActionPoint(id, x1, y1, x2, y2, &point), 1);
        return point;
    }
    // Counts every area notice recorded since the engine was made; nothing clears the list, so
    // tests compare running totals.
    int32_t AreaNotices() const
    {
        int32_t n = 0;
        for (const GameMessage& m : engine.messages)
            n += m.Id == kMessageAreaChanged ? 1 : 0;
        return n;
    }

    TestWorld* world = nullptr;
    RecordingSound sound;
    SoundSystemGuard soundGuard{&sound};
    RecordingEngine engine;
    std::unique_ptr<ScenarioDriver> driver;
    uint16_t local = 0;
    uint16_t neutral = 0;
};

} // namespace

TEST_F(LevelEvents, TimedAreaOfAnIdInUseIsReplacedAndAFifthIsRefused)
{
    // Point n spans (n, n) to (n + 1, n + 2), so each id has a rectangle of its own and a mix-up
    // of slots shows in the corners.
    for (uint8_t id = 1; id <= 5; ++id)
        ActionPoint(id, id, id, uint16_t(id + 1), uint16_t(id + 2));
    // SetTimedArea returns the slot it used, counted from 0. A refusal and a clear that finds
    // nothing also return 0, so the result alone cannot tell them from slot 0.
    EXPECT_EQ(world->SetTimedArea(1, 10), 0);
    EXPECT_EQ(world->SetTimedArea(2, 10), 1);
    EXPECT_EQ(world->SetTimedArea(1, 50), 0) << "the area of id 1 is replaced";
    EXPECT_EQ(world->TimedAreaCounters[0], 50);
    EXPECT_EQ(world->SetTimedArea(3, 10), 2);
    EXPECT_EQ(world->SetTimedArea(4, 10), 3);
    EXPECT_EQ(world->SetTimedArea(5, 10), 0) << "all four in use with other ids";
    // Tells the refusal from a use of slot 0: the slot still belongs to id 1, although the call
    // for id 5 returned 0 as well.
    EXPECT_EQ(world->TimedAreaKeys[0], 1);
    TimedAreaRect rect;
    world->GetTimedArea(&rect, 3);
    EXPECT_EQ(rect.X0, 4);
    EXPECT_EQ(rect.Y1, 6);
    // Slot 3 holds point 4, from (4, 4) to (5, 6), so (5, 6) is its far corner and the bounds are
    // inclusive. Point 5 would cover this tile too, but its area was refused.
    EXPECT_EQ(world->IsInTimedArea(5, 6), 1);
    EXPECT_EQ(world->IsInTimedArea(9, 9), 0);
    EXPECT_EQ(world->SetTimedArea(7, 0), 0) << "clearing an id without an area";
    EXPECT_EQ(world->SetTimedArea(3, 0), 2);
    EXPECT_EQ(world->IsTimedAreaActive(2), 0);
}

TEST_F(LevelEvents, AnIdKeepsOneAreaWhenAFreeOneLiesBeforeIt)
{
    ActionPoint(3, 1, 1, 2, 2);
    ActionPoint(5, 6, 6, 7, 7);
    EXPECT_EQ(world->SetTimedArea(3, 10), 0);
    EXPECT_EQ(world->SetTimedArea(5, 10), 1);
    // Frees slot 0 while id 5 sits in slot 1. A search that took the first free slot before
    // looking for the id would now give id 5 a second area.
    EXPECT_EQ(world->SetTimedArea(3, 0), 0);
    EXPECT_EQ(world->SetTimedArea(5, 20), 1) << "id 5's own area, not the free one before it";
    EXPECT_EQ(world->TimedAreaCounters[1], 20);
    EXPECT_EQ(world->IsTimedAreaActive(0), 0);
    EXPECT_EQ(world->SetTimedArea(5, 0), 1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(world->IsTimedAreaActive(i), 0) << "one clear ends the id's only area";
    EXPECT_EQ(world->IsInTimedArea(6, 6), 0);
}

TEST_F(LevelEvents, AreaOfAMissingActionPointKeepsItsOldRectangle)
{
    ActionPoint(1, 3, 3, 4, 4);
    world->SetTimedArea(1, 10);
    world->SetTimedArea(1, 0);
    // Slot 0 is free again and gets taken, but with no point to copy corners from it keeps those
    // of point 1, (3, 3) to (4, 4).
    world->SetTimedArea(8, 10);  // no action point 8
    EXPECT_EQ(world->TimedAreas[0].X0, 3);
    EXPECT_EQ(world->TimedAreas[0].Y1, 4);
}

TEST_F(LevelEvents, OneTurnAreaEndsInTheNextTurnAndSixtyFiveThousandNeverEnds)
{
    ActionPoint(1, 0, 0, 1, 1);
    ActionPoint(2, 0, 0, 1, 1);
    world->SetTimedArea(1, 1);
    // 65535 is the largest 16-bit count and stands for an area without end: the counter is not
    // taken down, as its unchanged value after 101 turns shows.
    world->SetTimedArea(2, 65535);
    driver->RunTurn();
    EXPECT_EQ(world->IsTimedAreaActive(0), 0);
    // Two areas were set and one has ended, yet there is one notice in all.
    EXPECT_EQ(AreaNotices(), 1);
    driver->Run(100);
    EXPECT_EQ(world->IsTimedAreaActive(1), 1);
    EXPECT_EQ(world->TimedAreaCounters[1], 65535);
    EXPECT_EQ(AreaNotices(), 1);
}

TEST_F(LevelEvents, PendingEventExpiresByRealTimeWithoutWrapping)
{
    platform::ManualClock clock(5000000);
    InitTimer();
    // The last argument is the duration in seconds, while the clock is moved in milliseconds: 2
    // means 2000 ms.
    world->SetPendingWorldEvent(4, 2, 2);
    EXPECT_EQ(world->HasPendingWorldEvent(), 1);
    clock.AdvanceMilliseconds(2000);
    driver->RunTurn();
    EXPECT_EQ(world->HasPendingWorldEvent(), 1) << "at exactly the duration it stays";
    // The comparison is strict: 2000 ms elapsed keeps the event and 2001 ms ends it. The check
    // runs in a turn, so moving the clock alone changes nothing.
    clock.AdvanceMilliseconds(1);
    driver->RunTurn();
    EXPECT_EQ(world->HasPendingWorldEvent(), 0);
    EXPECT_EQ(world->PendingEvent.Duration, 0u);

    // A duration whose milliseconds pass 2^32: start + duration x 1000 would
    // wrap to a time already past.
    world->SetPendingWorldEvent(4, 2, 4294968);
    // 4294968 x 1000 is 4294968000, which is 704 more than 2^32. A wrapped deadline would lie 704
    // ms after the start, and this step of 1000 ms would pass it.
    clock.AdvanceMilliseconds(1000);
    driver->RunTurn();
    EXPECT_EQ(world->HasPendingWorldEvent(), 1);
    // Duration 0 never expires.
    world->SetPendingWorldEvent(4, 2, 0);
    // Nearly 28 hours, far beyond any short default that a duration of 0 might be mistaken for.
    clock.AdvanceMilliseconds(100000000);
    driver->RunTurn();
    EXPECT_EQ(world->HasPendingWorldEvent(), 1);
    world->ClearPendingWorldEvent();
    EXPECT_EQ(world->GetPendingWorldEvent()->Kind, kNoPendingWorldEvent);
    InitTimer();
}

TEST_F(LevelEvents, TremorRadiusIsCappedAndTheNinthReplacesTheOldest)
{
    // The arguments are x, y, duration in turns and radius. The radius of 30000 is above the cap,
    // and the later ones of 4096 and 100 are below it.
    world->AddTremor(4096, 8192, 20, 30000);
    EXPECT_EQ(world->Tremors[0].Radius, kTremorMaxRadius);
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].sample, 251);
    EXPECT_EQ(sound.played[0].bank, 0u) << "no Umbrex spell type 8: bank 0";
    EXPECT_EQ(sound.played[0].z, 8192);
    EXPECT_EQ(world->Tremors[0].SoundHandle, 100u);
    for (int i = 1; i < 8; ++i) {
        // One turn between tremors gives each slot a different start, so that slot 0 is plainly
        // the oldest when all eight are taken.
        driver->Manager().GameTurn += 1;
        world->AddTremor(i, i, 50, 4096);
    }
    driver->Manager().GameTurn += 1;
    world->AddTremor(77, 77, 50, 100);
    EXPECT_EQ(world->Tremors[0].WorldX, 77) << "the oldest slot";
    EXPECT_EQ(world->Tremors[0].Radius, 100);
    EXPECT_EQ(world->Tremors[0].StartedAt, driver->Manager().GameTurn);
    EXPECT_EQ(sound.played.back().oldHandle, 100u) << "the slot's old handle is given back";
}

TEST_F(LevelEvents, TremorSamplesComeFromTheBankOfUmbrexSpellTypeEight)
{
    ASSERT_EQ(world->UmbrexSpellTypes.Allocate(2), 1);
    // Id 8 sits in record 1 behind a decoy with bank 12, so the bank has to be found by the
    // record's Id and not by its place in the table.
    world->UmbrexSpellTypes.Records[0].Id = 7;
    world->UmbrexSpellTypes.Records[0].SoundBank = 12;
    world->UmbrexSpellTypes.Records[1].Id = 8;
    world->UmbrexSpellTypes.Records[1].SoundBank = 77;
    // The records are filled in by hand, so the count of used ones has to be set by hand too.
    world->UmbrexSpellTypes.Used = 2;
    world->Map.Open(world, 16, 16);
    world->AddTremor(8 * 4096, 8 * 4096, 1, 4096);
    // A tremor of one turn ends in the second, so two turns take in its start (sample 251) and its
    // end (sample 799), and every sample between must use the same bank.
    driver->Run(2);
    ASSERT_GE(sound.played.size(), 2u);
    EXPECT_EQ(sound.played.front().sample, 251);
    for (const RecordingSound::Played& played : sound.played)
        EXPECT_EQ(played.bank, 77u) << "sample " << played.sample;
    EXPECT_EQ(sound.played.back().sample, 799);
}

TEST_F(LevelEvents, ADisturbanceIsATremorAtItsPoint)
{
    world->AddDisturbance(CFixedVector{5 * 4096, 6 * 4096, 300}, 12, 4096);
    EXPECT_EQ(world->Tremors[0].WorldX, 5 * 4096);
    EXPECT_EQ(world->Tremors[0].WorldY, 6 * 4096);
    EXPECT_EQ(world->Tremors[0].Duration, 12);
    EXPECT_EQ(world->Tremors[0].Radius, 4096);
    // The first tremor still holds slot 0, so this one lands in slot 1. The duration keeps its low
    // 16 bits: 70000 - 65536 = 4464 turns.
    world->AddDisturbance(CFixedVector{0, 0, 0}, 70000, 30000);
    EXPECT_EQ(world->Tremors[1].Duration, uint16_t(70000)) << "16 bits of turns";
    EXPECT_EQ(world->Tremors[1].Radius, kTremorMaxRadius);
}

TEST_F(LevelEvents, TremorEndsAfterItsDuration)
{
    world->Map.Open(world, 16, 16);
    world->AddTremor(8 * 4096, 8 * 4096, 3, 8192);
    driver->Run(3);
    // A radius of 0 marks a free slot. With a duration of 3 the tremor is still held after three
    // turns and let go in the fourth.
    EXPECT_NE(world->Tremors[0].Radius, 0) << "turns 1 and 2 shake; turn 3 is the third";
    driver->RunTurn();
    EXPECT_EQ(world->Tremors[0].Radius, 0);
    EXPECT_EQ(sound.played.back().sample, 799);
}

TEST_F(LevelEvents, SmallTremorShakesItsOwnTileOrANeighbour)
{
    world->Map.Open(world, 16, 16);
    // The extra 100 puts the centre inside tile (5, 6), not on its corner, and a radius of 1000 is
    // under a quarter of a tile's 4096 units.
    world->AddTremor(5 * 4096 + 100, 6 * 4096 + 100, 30, 1000);
    // 20 turns out of a duration of 30, so the tremor is alive throughout and each turn must add a
    // sound.
    for (int turn = 0; turn < 20; ++turn) {
        const size_t before = sound.played.size();
        driver->RunTurn();
        ASSERT_GT(sound.played.size(), before);
        const RecordingSound::Played& shake = sound.played.back();
        ASSERT_EQ(shake.sample, 748);
        EXPECT_EQ(shake.z, 0);
        // Tiles are 4096 units wide, so a shift by 12 gives the tile and the low 12 bits the place
        // within it; 2048 is the middle.
        const int32_t tx = shake.x >> 12;
        const int32_t ty = shake.y >> 12;
        EXPECT_LE(std::abs(tx - 5), 1);
        EXPECT_LE(std::abs(ty - 6), 1);
        EXPECT_EQ(shake.x & 4095, 2048) << "the tile's centre";
    }
    EXPECT_EQ(engine.effects.front(), 43);
}

TEST_F(LevelEvents, ShakenWallsOfAPlayerLoseHealth)
{
    world->Map.Open(world, 8, 8);
    GetGlobalVariables()->TremorDamage = 100;
    // Every tile but (4, 4) is blocked, so the tremor shakes (4, 4) and its
    // eight neighbours are walls.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            if (x == 4 && y == 4)
                continue;
            // With one open tile left, the draw of which tile to shake has a single outcome, and
            // the test need not know the seed.
            world->BlockTile(x, y);
            MapElement* element = world->Map.GetMapElement(uint32_t(x), uint32_t(y));
            element->TerrainType = 9;
            element->Health = 1000;
            // One wall of the ring goes to the neutral player, to show that the owner decides
            // whether a wall in reach is damaged.
            element->OwnerWord = (x == 3 && y == 3) ? neutral : local;
        }
    world->AddTremor(4 * 4096, 4 * 4096, 10, 100);
    driver->RunTurn();
    for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x) {
            if (x == 4 && y == 4)
                continue;
            const uint16_t health = world->Map.GetMapElement(uint32_t(x), uint32_t(y))->Health;
            if (x == 3 && y == 3) {
                EXPECT_EQ(health, 1000) << "the neutral player's wall";
            } else {
                // With TremorDamage at 100 the loss may be 50 to 99, so a wall of 1000 ends
                // between 901 and 950. A wall that was missed would fail the upper bound.
                EXPECT_GE(health, 1000 - 99);
                EXPECT_LE(health, 1000 - 50);
            }
        }
    EXPECT_EQ(world->Map.GetMapElement(6, 6)->Health, 1000) << "outside the 3 x 3 block";
}

TEST_F(LevelEvents, GeneratedSpecialsRespectTheSettingTheLimitAndTheInterval)
{
    world->Map.Open(world, 16, 16);
    for (uint8_t type = 117; type <= 128; ++type)
        world->AddObjectType(type);
    GlobalVariables* globals = GetGlobalVariables();
    globals->GeneratedSpecialsLimit = 2;
    // The interval is in seconds. At 4 ticks per second, set below, 5 seconds make 20 turns.
    globals->GeneratedSpecialsInterval = 5;
    globals->SetValue(kVariableGameTicksPerSecond, 4);
    CGameSettings& game = GetSettings().Game;

    game.GenerateSpecials = 0;
    const uint32_t seed = world->GameSeed;
    // The players' turns draw too: the trace of the world's seed tells the
    // specials' draws apart by their source.
    static std::vector<std::string> traced;
    // The sink is a lambda without captures, so it can reach the list only because that is static.
    // A static list also outlives the test, hence the clear when the test is repeated in one
    // process.
    traced.clear();
    SetRandomLogSink([](const char* line) { traced.emplace_back(line); });
    SetRandomTraceWorldSeed(&world->GameSeed);
    SetRandomTraceSwitch(true, 0, 0);
    driver->RunTurn();
    // The trace is switched off before the seed and the sink are taken away, so that no line is
    // written to a sink that is gone.
    SetRandomTraceSwitch(false, 0, 0);
    SetRandomTraceWorldSeed(nullptr);
    SetRandomLogSink(nullptr);
    for (const std::string& line : traced)
        EXPECT_EQ(line.find("WorldLevelEvents"), std::string::npos) << "no draw while specials are off: " << line;
    EXPECT_EQ(world->Things.GetCount(kThingObject), 0);

    game.GenerateSpecials = 1;
    driver->RunTurn();
    if (world->Things.GetCount(kThingObject) == 0) {
        // Objects are created once their own issue lands; until then the
        // place and the type are drawn, the creation refuses, and nothing
        // is counted nor the interval started.
        EXPECT_NE(world->GameSeed, seed);
        EXPECT_EQ(world->CurrentNoOfGeneratedSpecialsOnLevel, 0);
        EXPECT_EQ(world->GetPlayer(local)->SpecialsCount, 0);
        GTEST_SKIP() << "no object can be created before the objects issue lands";
    }
    ASSERT_EQ(world->Things.GetCount(kThingObject), 1);
    CObject* special = static_cast<CObject*>(ThingTagTable[world->Things.GetListHead(kThingObject)]);
    EXPECT_EQ(special->WorldSpawned, 1);
    EXPECT_GE(special->TypeId, 117);
    EXPECT_LE(special->TypeId, 128);
    EXPECT_EQ(special->PlayerId, neutral);
    EXPECT_EQ(special->Position.x & 4095, 2048);
    EXPECT_EQ(world->CurrentNoOfGeneratedSpecialsOnLevel, 1);
    EXPECT_EQ(world->GetPlayer(local)->SpecialsCount, 1);
    // RunTurn has already advanced the counter, so the special was placed in the turn before the
    // present one.
    const uint32_t placedAt = driver->Manager().GameTurn - 1;
    EXPECT_EQ(world->TimeToPlaceNextGeneratedSpecial, placedAt + 20);

    // These are turns placedAt + 1 to placedAt + 19. The single turn after them is placedAt + 20,
    // the first in which the next special may come.
    driver->Run(19);
    EXPECT_EQ(world->Things.GetCount(kThingObject), 1) << "the interval has not passed";
    driver->Run(1);
    EXPECT_EQ(world->Things.GetCount(kThingObject), 2);
    // The limit holds even when a special is taken away.
    world->Things.DestroyThing(static_cast<CThing*>(ThingTagTable[world->Things.GetListHead(kThingObject)]));
    // Three full intervals. The limit of 2 counts specials made, not those still lying about, so
    // the destroyed one is not replaced.
    driver->Run(60);
    EXPECT_EQ(world->Things.GetCount(kThingObject), 1);
}

TEST_F(LevelEvents, GeneratedSpecialsStayOffSolidWaterAndLava)
{
    struct Case {
        uint32_t flags;
        bool placed;
    };
    const Case cases[] = {
        {kTerrainSolid, false},
        {kTerrainWater, false},
        {kTerrainLava, false},
        {kTerrainSolid | kTerrainDiggable, false},
        {kTerrainOwnable | kTerrainClaimable, true},
    };
    for (uint8_t type = 117; type <= 128; ++type)
        world->AddObjectType(type);
    GlobalVariables* globals = GetGlobalVariables();
    globals->GeneratedSpecialsLimit = 50;
    // No interval and a high limit let every turn try a placement, so 50 turns without a special
    // point to the terrain and not to the pacing.
    globals->GeneratedSpecialsInterval = 0;
    GetSettings().Game.GenerateSpecials = 1;
    constexpr uint8_t kOnlyTerrain = 5;
    for (const Case& c : cases) {
        TerrainDefinition terrain;
        terrain.Id = kOnlyTerrain;
        terrain.Flags = c.flags;
        world->Map.Open(world, 12, 12);
        // The table keeps the address of a variable local to this pass of the loop, so the entry
        // must be cleared before the pass ends.
        TerrainTypeTable[kOnlyTerrain] = &terrain;
        for (uint32_t y = 0; y < 12; ++y)
            for (uint32_t x = 0; x < 12; ++x)
                world->Map.GetMapElement(x, y)->TerrainType = kOnlyTerrain;
        EXPECT_EQ(world->GetTerrainFlagsAtTile(3, 4), c.flags);
        EXPECT_EQ(world->GetTerrainFlagsAtTile(12, 0), 0u) << "off the map";
        // The count of specials made and the next due turn live in the world and would carry over
        // from one case to the next.
        world->CurrentNoOfGeneratedSpecialsOnLevel = 0;
        world->TimeToPlaceNextGeneratedSpecial = 0;
        driver->Run(50);
        EXPECT_EQ(world->Things.GetCount(kThingObject) > 0, c.placed) << "terrain flags " << c.flags;
        TerrainTypeTable[kOnlyTerrain] = nullptr;
        // Each case is judged by whether any object exists, so the level must be emptied first.
        // Destroying the list's head moves the next object up.
        while (world->Things.GetCount(kThingObject) > 0)
            world->Things.DestroyThing(static_cast<CThing*>(ThingTagTable[world->Things.GetListHead(kThingObject)]));
    }
}

namespace {

class ClockNotices : public LevelEvents {
protected:
    void SetUp() override
    {
        LevelEvents::SetUp();
        // Notices live their table timeouts, counted in turns.
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
    }
    void SetClock(int dayOfWeek, int month, int day, int hour, int minute, int second)
    {
        // Starts from a complete fixed date, so that fields not set below hold known values.
        platform::LocalDateTime when = gametest::FixedWeekdayAfternoon();
        when.dayOfWeek = dayOfWeek;
        when.month = month;
        when.day = day;
        when.hour = hour;
        when.minute = minute;
        when.second = second;
        // The lambda holds its own copy, so local time stands still, however many turns run, until
        // the next SetClock.
        platform::SetLocalTimeOverride([when] { return when; });
    }
    std::vector<std::pair<int32_t, int32_t>> Messages() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < world->MessageQueue.GetCount(); ++i) {
            const PlayerMessage* m = world->MessageQueue.GetMessage(i);
            // Notices are meant for the local player, so every read of the queue checks the
            // receiver as well.
            EXPECT_EQ(m->PlayerId, local);
            out.emplace_back(m->MessageId, m->Data1);
        }
        return out;
    }
};

} // namespace

TEST_F(ClockNotices, SaturdayNightAtFiftyEightNoughtQueuesNinetyEight)
{
    SetClock(6, 5, 9, 0, 58, 0);
    driver->RunTurn();
    driver->RunTurn();  // every turn that falls in that second sends it; the live one stands for the second
    EXPECT_EQ(Messages(), (std::vector<std::pair<int32_t, int32_t>>{{98, 0}}));
    EXPECT_EQ(world->ClockNoticeByte & 1, 1);
}

TEST_F(ClockNotices, SaturdayNightAtFiftyEightThirtyOnlySetsTheBit)
{
    // Half a minute later than the second that sends 98: bit 0 is set during the minute, but the
    // message needs second 0.
    SetClock(6, 5, 9, 0, 58, 30);
    driver->RunTurn();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(world->ClockNoticeByte & 1, 1);
    SetClock(6, 5, 9, 1, 0, 0);
    driver->RunTurn();
    EXPECT_EQ(world->ClockNoticeByte & 1, 0);
    EXPECT_EQ(Messages(), (std::vector<std::pair<int32_t, int32_t>>{{89, 5}}));
}

TEST_F(ClockNotices, HoursOfTheNightAndHalloweenOncePerMinute)
{
    struct Case {
        int month, day, hour, minute;
        int32_t data;  // 0: no message
    };
    // The hours 0 to 3 give 4, 5, 6 and 8, and 3:15 gives 7. On 31 October midnight gives 2 in
    // place of 4 and 18:06 gives 2 as well, while one o'clock keeps its 5.
    const Case cases[] = {
        {3, 10, 0, 0, 4}, {3, 10, 1, 0, 5}, {3, 10, 2, 0, 6}, {3, 10, 3, 0, 8}, {3, 10, 3, 15, 7},
        {3, 10, 3, 16, 0}, {10, 31, 0, 0, 2}, {10, 31, 18, 6, 2}, {10, 31, 1, 0, 5}, {10, 30, 18, 6, 0},
    };
    int32_t expected = 0;
    for (const Case& c : cases) {
        // Real time passes other minutes between two of these moments; the
        // check remembers only the minute.
        SetClock(2, c.month, c.day, 12, 45, 0);
        driver->RunTurn();
        SetClock(2, c.month, c.day, c.hour, c.minute, 0);
        driver->RunTurn();
        driver->RunTurn();  // the same minute again: nothing new
        expected += c.data ? 1 : 0;
        // The count is a running total, 8 after the last case, so it relies on the earlier notices
        // still being live in the queue.
        ASSERT_EQ(world->MessageQueue.GetCount(), expected) << c.hour << ":" << c.minute;
        if (c.data) {
            EXPECT_EQ(Messages().back(), (std::pair<int32_t, int32_t>{89, c.data}));
        }
    }
}

TEST_F(ClockNotices, SkippedInMultiplayerAndWithoutALocalPlayer)
{
    SetClock(6, 5, 9, 0, 58, 0);
    // In this mode the whole check is skipped: neither the message nor bit 0 appears, though the
    // time is the one that sends 98.
    GetSettings().Game.GameMode = 3;
    driver->RunTurn();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(world->ClockNoticeByte & 1, 0);
    GetSettings().Game.GameMode = 1;
    driver->SetLocalPlayer(0);
    driver->RunTurn();
    EXPECT_EQ(world->MessageQueue.GetCount(), 0);
    // Without a local player the check still runs and sets bit 0; just the message is left out, as
    // there is nobody to receive it.
    EXPECT_EQ(world->ClockNoticeByte & 1, 1);
}
