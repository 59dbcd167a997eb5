// Scenarios that reach rules the other golden sets never exercise: fighters
// whose fear sends them backing off with a back-off time and back into the
// fight (Arena1 with fear thresholds of its own); bolts, fireballs and
// seekers that hit a creature, a door and an object; a creature that
// levels down; and a closed door pushing a creature out of its tile
// (Sample1); a world trigger tree that makes creatures in the turns the
// armies move (Arena1 with a script of its own); gold brought to a full
// treasury, which drops what it cannot hold on the tile (Sample1). Each is
// golden plainly, with the thing block read back after every turn (but the
// treasury's), and with the whole game read into a fresh world after every
// turn: the runs record the same values.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/world/TriggerTestSupport.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/ArenaLevel.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

enum class Mode { Plain, ReloadThings, ReloadGame };

struct ReachRun {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    int32_t reloadFailures = 0;
    int32_t reloads = 0;
    std::map<std::string, int32_t> seen;   // what the scenario's watch counted
};

ScenarioDriver::Options OptionsFor(Mode mode)
{
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = mode == Mode::ReloadThings;
    options.DumpThingsInWorldLog = true;
    return options;
}

void Finish(ScenarioDriver& driver, ReachRun& run)
{
    run.records = driver.Records();
    run.faults = driver.SaveReloadFaults();
    run.reloadFailures = driver.ReloadFailures();
    run.reloads = driver.ReloadsMade();
}

void ExpectSameAsPlain(const ReachRun& plain, const ReachRun& things, const ReachRun& game, size_t turns)
{
    ASSERT_EQ(plain.records.size(), turns);
    EXPECT_EQ(things.reloadFailures, 0);
    EXPECT_TRUE(game.faults.empty()) << (game.faults.empty() ? "" : game.faults.front());
    EXPECT_GT(game.reloads, 0);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, things.records), "");
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, game.records), "");
    EXPECT_EQ(things.seen, plain.seen);
    EXPECT_EQ(game.seen, plain.seen);
}

// ---- Fear: Arena1 with fear thresholds ----------------------------------------

constexpr int32_t kFearTurns = 300;
constexpr int32_t kLevelValueCreatureTypeProperty = 77;   // A type, B property kind, C value
constexpr int32_t kPropertyFearThreshold = 2;

ReachRun RunFear(Mode mode)
{
    // The sample fighters of categories 0 to 4 fear early or late: the
    // weakest threshold soon backs off for long, the strongest seldom.
    std::vector<std::vector<uint8_t>> fear;
    const std::pair<uint8_t, int32_t> thresholds[] = {
        {tools::kSampleBrawler, 3}, {tools::kSampleArcher, 1}, {tools::kSampleGuard, 12},
        {tools::kSampleScout, 2},   {tools::kSampleBrute, 40},
    };
    for (const auto& [type, threshold] : thresholds)
        fear.push_back(fixtures::VariableRecord(kLevelValueCreatureTypeProperty, type, kPropertyFearThreshold,
                                                threshold));
    gametest::RecordingEngine engine;
    ScenarioDriver driver(OptionsFor(mode));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ReachRun run;
    if (!tools::MakeArenaLevelFiles(fear).WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kArenaLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    std::set<uint16_t> backedOff, returned;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        WalkTagList<CThing>(d.World().Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            const CCreature* c = static_cast<const CCreature*>(thing);
            if (c->Fight.BackOffTimer > 0) {
                ++run.seen["turns backing off with a time"];
                backedOff.insert(c->TagId);
            } else if (backedOff.count(c->TagId) && c->Fight.Attacking != 0) {
                returned.insert(c->TagId);
            }
        });
    });
    driver.SetSaveAndReload(mode == Mode::ReloadGame);
    driver.Run(kFearTurns);
    run.seen["creatures that backed off"] = int32_t(backedOff.size());
    run.seen["creatures that came back to fight"] = int32_t(returned.size());
    Finish(driver, run);
    return run;
}

// ---- A world trigger tree on Arena1 that acts on creatures -------------------

constexpr int32_t kTriggerTurns = 120;

using triggertest::D;

int32_t PackedTile(int32_t column, int32_t row)
{
    return int32_t((uint32_t(uint16_t(row)) << 16) | uint16_t(column));
}

// The tree (times in seconds, as the level stores them; 4 turns a second):
//   When 1 turn >= 2 s, once:  a level-3 brawler of each army before its front
//   When 2 turn >= 5 s, once:  a level-2 brute of each army beside it
// The creatures are made in the trigger walk of the turn in which they
// appear, in the same turn as the armies move: whether they take that
// turn's step depends on the walk's place in the turn.
ReachRun RunTriggers(Mode mode)
{
    fixtures::TriggersChunk triggers;
    auto when = [&](int16_t id, uint8_t type, int32_t data1, int32_t data2, int16_t next, int16_t child,
                    uint8_t repeat) {
        triggers.entries.push_back({213, fixtures::TriggerNodeBytes(data1, data2, id, next, child, type, repeat), {}});
    };
    auto action = [&](int16_t id, uint8_t type, int32_t data1, int32_t data2, int16_t next) {
        triggers.entries.push_back({214, fixtures::TriggerNodeBytes(data1, data2, id, next, 0, type, 0), {}});
    };
    constexpr uint8_t kAtLeast = 5;
    constexpr uint8_t kMakeCreature = 1;
    when(1, 34, D(kAtLeast), 2, 2, -1, 1);
    when(2, 34, D(kAtLeast), 5, 0, -3, 1);
    action(-1, kMakeCreature, D(tools::kSampleBrawler, 3, 3, 1), PackedTile(27, 42), -2);
    action(-2, kMakeCreature, D(tools::kSampleBrawler, 4, 3, 1), PackedTile(36, 42), 0);
    action(-3, kMakeCreature, D(tools::kSampleBrute, 3, 2, 1), PackedTile(28, 43), -4);
    action(-4, kMakeCreature, D(tools::kSampleBrute, 4, 2, 1), PackedTile(35, 43), 0);
    triggers.whenCount = 2;
    triggers.actionCount = 4;

    gametest::RecordingEngine engine;
    ScenarioDriver driver(OptionsFor(mode));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ReachRun run;
    if (!tools::MakeArenaLevelFiles({}, triggers, 1).WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kArenaLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    const int32_t creaturesAtStart = driver.World().Things.GetCount(kThingCreature);
    std::set<uint16_t> known;
    WalkTagList<CThing>(driver.World().Things.ThingsList[kThingCreature], &CThing::TypeNode,
                        [&](CThing* thing) { known.insert(thing->TagId); });
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        WalkTagList<CThing>(d.World().Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            if (known.insert(thing->TagId).second) {
                const CCreature* c = static_cast<const CCreature*>(thing);
                ++run.seen["creatures the script made"];
                run.seen["levels of the creatures it made"] += c->Level;
            }
        });
    });
    driver.SetSaveAndReload(mode == Mode::ReloadGame);
    driver.Run(kTriggerTurns);
    run.seen["creatures at the start"] = creaturesAtStart;
    Finish(driver, run);
    return run;
}

// ---- Shots, a level down and a door's push on Sample1 ---------------------------

constexpr int32_t kSampleTurns = 120;

int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

CCreature* FirstCreatureOf(CWorld& world, uint16_t player, uint8_t notType = 0, uint8_t norType = 0)
{
    CCreature* found = nullptr;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        if (!found && c->PlayerId == player && c->TypeId != notType && c->TypeId != norType && !c->IsDead())
            found = c;
    });
    return found;
}

// The first door of the level (Sample1 has one), or null.
CPhysicalThing* FirstDoor(CWorld& world)
{
    const uint16_t tag = world.Things.GetListHead(kThingDoor);
    return tag != 0 && IsTagAlive(tag) ? static_cast<CPhysicalThing*>(ThingTagTable[tag]) : nullptr;
}

CObject* FirstObjectOfType(CWorld& world, uint8_t typeId)
{
    for (uint16_t tag = world.Things.GetListHead(kThingObject); tag != 0;) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object)
            break;
        if (object->TypeId == typeId)
            return object;
        tag = object->TypeNode.Next;
    }
    return nullptr;
}

// A shot of the player's from a point straight at a thing (or at another
// point); false when none was made. A shot is made only on a tile with no
// other thing: the thing block does not keep the order of a tile's list,
// which its reload rebuilds in load order.
bool Fire(CWorld& world, uint8_t shotType, uint16_t player, const CFixedVector& from, const CThing& target,
          const CFixedVector* aim = nullptr)
{
    const MapElement* tile = world.Map.GetMapElement(uint32_t(from.x >> 12), uint32_t(from.y >> 12));
    if (!tile || tile->MapWhoHead != 0)
        return false;
    CShot* shot = nullptr;
    if (!world.Things.CreateShot(shotType, player, from, 0, &shot, 1) || !shot)
        return false;
    shot->StartPosition = from;
    shot->MaxRange = 12 * 4096;
    shot->TargetThing = shotType == tools::kSampleSeeker ? target.TagId : 0;
    shot->LaunchTowards(aim ? *aim : target.Position);
    return true;
}

// A shot at a thing from beside it, a little above the floor it stands on:
// from the first free tile two columns off (a row below, above, then
// level; on the side first named, then the other) whose flight's middle
// tiles are neither rock nor a door, else from the next tile along its row.
// A shot started in rock, or flying through rock or a closed door, never
// reaches the thing.
bool FireFromBeside(CWorld& world, uint8_t shotType, uint16_t player, const CThing& target, int32_t firstSide)
{
    const CFixedVector at = target.Position;
    const int32_t column = at.x >> 12, row = at.y >> 12;
    const auto open = [&](int32_t x, int32_t y) {
        bool door = false;
        WalkTagList<CThing>(world.Things.ThingsList[kThingDoor], &CThing::TypeNode, [&](CThing* thing) {
            door = door || ((thing->Position.x >> 12) == x && (thing->Position.y >> 12) == y);
        });
        return world.Map.IsTileOnMap(x, y) && !world.Map.IsTileBlocked(x, y) && !door;
    };
    const auto fireFrom = [&](int32_t columns, int32_t rows) {
        return Fire(world, shotType, player, CFixedVector{at.x + columns * 4096, at.y + rows * 4096, at.z + 512},
                    target);
    };
    for (const int32_t dy : {1, -1, 0})
        for (const int32_t side : {firstSide, -firstSide})
            if (open(column + side * 2, row + dy) && open(column + side, row + (dy > 0 ? 1 : 0)) &&
                open(column + side, row + (dy < 0 ? -1 : 0)) && fireFrom(side * 2, dy))
                return true;
    for (const int32_t side : {firstSide, -firstSide})
        if (open(column + side, row) && fireFrom(side, 0))
            return true;
    return false;
}

ReachRun RunSampleReach(Mode mode)
{
    gametest::RecordingEngine engine;
    ScenarioDriver driver(OptionsFor(mode));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ReachRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& start = driver.World();
    const uint16_t local = start.FindLivePlayerByNumber(tools::kSampleLocalPlayer)->TagId;
    const uint16_t rival = start.FindLivePlayerByNumber(tools::kSampleRival)->TagId;
    // A rival's brawler stands in the local player's closed door, a little
    // off its centre: the door pushes it out of the tile.
    CCreature* intruder = nullptr;
    EXPECT_EQ(start.Things.NewCreature(tools::kSampleBrawler, rival,
                                       CFixedVector{TileCentre(tools::kSampleDoorColumn) + 300,
                                                    TileCentre(tools::kSampleDoorRow) - 200, 0},
                                       &intruder),
              1);
    const uint16_t intruderTag = intruder ? intruder->TagId : 0;
    // A saved game's load marks the type of every creature a player has as
    // arrived; the brawler, put down by hand, is marked so here.
    start.FindLivePlayerByNumber(tools::kSampleRival)->SetCreatureTypeArrived(tools::kSampleBrawler);

    int32_t turn = 0;
    // The things shot at, by tag: the health last seen and what the thing
    // was when it was shot at (a creature that dies leaves a body under its
    // tag, and its hits stay creature hits).
    struct Shot {
        int32_t last;
        const char* kind;
    };
    std::map<uint16_t, Shot> health;
    const auto kindOf = [](const CThing& thing) {
        return thing.Type == kThingCreature ? "creature hits" : thing.Type == kThingDoor ? "door hits" : "object hits";
    };
    bool candleShot = false;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        ++turn;
        // Turns 10 to 18, one shot every other turn (no two new shots on
        // one tile: a reload rebuilds a tile's list in load order): the
        // local player's bolt, fireball and seeker at a rival creature from
        // two tiles off; the rival's bolt at the local player's door and
        // its fireball at the candle by the door.
        // (Not one of the rival's workers, which keep to its own floor.)
        CCreature* target = FirstCreatureOf(world, rival, tools::kSampleBrawler, tools::kSampleWorker);
        if (target && turn >= 10 && turn <= 14 && turn % 2 == 0) {
            health.emplace(target->TagId, Shot{target->Health, kindOf(*target)});
            const uint8_t type = turn == 10   ? tools::kSampleBolt
                                 : turn == 12 ? tools::kSampleFireball
                                              : tools::kSampleSeeker;
            FireFromBeside(world, type, local, *target, turn == 12 ? 1 : -1);
        }
        if (turn == 16) {
            if (CPhysicalThing* door = FirstDoor(world)) {
                health.emplace(door->TagId, Shot{door->Health, kindOf(*door)});
                Fire(world, tools::kSampleBolt, rival,
                     CFixedVector{door->Position.x + 2 * 4096, door->Position.y, 1024}, *door);
            }
        }
        // The rival's fireball at the candle, from the tile east of it as
        // soon as from turn 18 that tile is free, into the rock north of it:
        // its blast reaches the candle, whose type takes no damage.
        if (turn >= 18 && !candleShot) {
            if (CObject* candle = FirstObjectOfType(world, 110)) {
                health.emplace(candle->TagId, Shot{candle->Health, kindOf(*candle)});
                const CFixedVector& at = candle->Position;
                const CFixedVector rock{at.x, at.y - 4096, at.z + 512};
                candleShot = Fire(world, tools::kSampleFireball, rival, CFixedVector{at.x + 4096, at.y, at.z + 512},
                                  *candle, &rock);
            }
        }
        for (auto& [tag, shot] : health) {
            CThing* thing = IsTagAlive(tag) ? static_cast<CThing*>(ThingTagTable[tag]) : nullptr;
            const int32_t now = thing ? static_cast<CPhysicalThing*>(thing)->Health : 0;
            if (now < shot.last)
                ++run.seen[shot.kind];
            shot.last = now;
        }
        // Turn 30 raises a local creature two levels, turn 40 takes one back.
        if (CCreature* c = FirstCreatureOf(world, local, tools::kSampleWorker)) {
            if (turn == 30) {
                c->LevelUp();
                c->LevelUp();
            } else if (turn == 40) {
                const uint8_t before = c->Level;
                c->LevelDown();
                run.seen["levels lost"] += before - c->Level;
            }
        }
        if (CCreature* c = IsTagAlive(intruderTag) ? LiveCreatureOfTag(intruderTag) : nullptr) {
            const bool inDoor = (c->Position.x >> 12) == tools::kSampleDoorColumn &&
                                (c->Position.y >> 12) == tools::kSampleDoorRow;
            run.seen[inDoor ? "turns in the door" : "turns out of the door"] += 1;
        }
    });
    driver.SetSaveAndReload(mode == Mode::ReloadGame);
    driver.Run(kSampleTurns);
    Finish(driver, run);
    return run;
}

// ---- Gold brought to a full treasury on Sample1 --------------------------------

constexpr int32_t kTreasuryTurns = 80;
// Player 3's treasury (columns 9 and 10, rows 6 to 8) and the gold brought
// to one of its tiles every fifth turn: more than the room holds, so each
// delivery after the first drops the rest on the tile as loose gold, at
// one of the tile's eight drop points. The tile is a corner that no worker
// stands on when a delivery lands: a saved game does not hold the order of
// a tile's things, and a load lists a creature on the tile before an
// object that play put at the head of its list.
constexpr int32_t kTreasuryColumn = 9, kTreasuryRow = 6;
constexpr int32_t kDelivered = 20000;

ReachRun RunTreasury(Mode mode)
{
    gametest::RecordingEngine engine;
    ScenarioDriver driver(OptionsFor(mode));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ReachRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    int32_t turn = 0;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        ++turn;
        if (turn % 5 != 0 || turn > 60)
            return;
        const MapElement* tile = world.Map.GetMapElement(uint32_t(kTreasuryColumn), uint32_t(kTreasuryRow));
        CRoom* room = tile ? world.Rooms.GetRoom(tile->GetRoomTag()) : nullptr;
        if (!room)
            return;
        const int32_t before = world.Things.GetCount(kThingObject);
        room->StoreGold(kTreasuryColumn, kTreasuryRow, kDelivered);
        ++run.seen["deliveries"];
        run.seen["objects the deliveries made"] += world.Things.GetCount(kThingObject) - before;
    });
    driver.SetSaveAndReload(mode == Mode::ReloadGame);
    driver.Run(kTreasuryTurns);
    Finish(driver, run);
    return run;
}

} // namespace

TEST(RuleReachScenario, Arena1FightersBackOffForAFearTimeAndComeBack)
{
    const ReachRun plain = RunFear(Mode::Plain);
    const ReachRun things = RunFear(Mode::ReloadThings);
    const ReachRun game = RunFear(Mode::ReloadGame);
    ExpectSameAsPlain(plain, things, game, size_t(kFearTurns));
    // Scared fighters back off for a time of their fear (the level's back-off
    // times, 6 turns for the strongest fear and 2 for the weakest) and most
    // come back to fight.
    EXPECT_EQ(plain.seen.at("creatures that backed off"), 47);
    EXPECT_EQ(plain.seen.at("creatures that came back to fight"), 45);
    EXPECT_EQ(plain.seen.at("turns backing off with a time"), 5625);
    // Golden values: they move when a fear, fight or back-off rule moves.
    EXPECT_EQ(plain.records.back().Seed, 1592701731u);
    EXPECT_EQ(plain.records.back().Checksum, 3784601227u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 14700282036890603783ull);
}

TEST(RuleReachScenario, Sample1ShotsHitALevelIsLostAndADoorPushesOut)
{
    const ReachRun plain = RunSampleReach(Mode::Plain);
    const ReachRun things = RunSampleReach(Mode::ReloadThings);
    const ReachRun game = RunSampleReach(Mode::ReloadGame);
    ExpectSameAsPlain(plain, things, game, size_t(kSampleTurns));
    // The seeker's hit on the rival creature and the fireball that sets it
    // alight (each turn it burns is a hit), the rival's bolt and its
    // brawler's blows on the door; no object hit: the candle the rival's
    // fireball bursts beside takes no damage; the level taken back; the
    // intruder pushed out of the closed door in its 20th turn there (the
    // workers now dig and claim beside it).
    const std::map<std::string, int32_t> expected = {
        {"creature hits", 51},     {"door hits", 21},          {"levels lost", 1},
        {"turns in the door", 38}, {"turns out of the door", 82},
    };
    EXPECT_EQ(plain.seen, expected);
    // Golden values: they move when a shot's hit, a door's push or a
    // level's change moves.
    EXPECT_EQ(plain.records.back().Seed, 4241000641u);
    EXPECT_EQ(plain.records.back().Checksum, 2104848692u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 4510022576828004294ull);
}

TEST(RuleReachScenario, Arena1WorldTriggersMakeFightersInTheTurnsTheArmiesMove)
{
    const ReachRun plain = RunTriggers(Mode::Plain);
    const ReachRun things = RunTriggers(Mode::ReloadThings);
    const ReachRun game = RunTriggers(Mode::ReloadGame);
    ExpectSameAsPlain(plain, things, game, size_t(kTriggerTurns));
    const std::map<std::string, int32_t> expected = {
        {"creatures at the start", 108},
        {"creatures the script made", 4},
        {"levels of the creatures it made", 10},
    };
    EXPECT_EQ(plain.seen, expected);
    // Golden values: they move when the trigger walk, its place in the
    // turn or a creature it makes moves.
    EXPECT_EQ(plain.records.back().Seed, 3335051135u);
    EXPECT_EQ(plain.records.back().Checksum, 1312266254u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 11345695079756750928ull);
}

TEST(RuleReachScenario, Sample1GoldBroughtToAFullTreasuryIsDroppedOnTheTile)
{
    // Plainly and read into a fresh world every turn. The thing block alone
    // is not read back here: the treasury keeps its list of gold piles
    // while the block's own reload removes and reads them again, so each
    // pile finds itself listed already and its room link is dropped; the
    // whole game's read (rooms first, then things) is the path a load
    // takes.
    const ReachRun plain = RunTreasury(Mode::Plain);
    const ReachRun game = RunTreasury(Mode::ReloadGame);
    ASSERT_EQ(plain.records.size(), size_t(kTreasuryTurns));
    EXPECT_TRUE(game.faults.empty()) << (game.faults.empty() ? "" : game.faults.front());
    EXPECT_GT(game.reloads, 0);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, game.records), "");
    EXPECT_EQ(game.seen, plain.seen);
    // Twelve deliveries; each overflows, and what is left over lies on the
    // tile as loose gold. The treasury holds 2,500 of its 6,000 at the
    // start (Sample1's starting money is its heart's gold), on three of its
    // six tiles: the first delivery fills it, laying a pile on each of the
    // three empty tiles, and drops the rest; each later one drops it all.
    const std::map<std::string, int32_t> expected = {{"deliveries", 12}, {"objects the deliveries made", 15}};
    EXPECT_EQ(plain.seen, expected);
    // Golden values: they move when a treasury's store, its drop points or
    // loose gold's rules move.
    EXPECT_EQ(plain.records.back().Seed, 4022729606u);
    EXPECT_EQ(plain.records.back().Checksum, 1887536057u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 11964593218340403222ull);
}
