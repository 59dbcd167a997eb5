// Room work in Sample1 for 4,000 turns, with two scholars and two smiths of
// player 3 on its floor (the level as the room work scenario plays it):
// player 3 builds a library, a training room and a workshop on its claimed
// floor by packets (with gold and mana from cheat packets), each furnished
// on its centre, and places a sentry trap and a wooden door by packets. The
// scholars research the level's order until an item becomes a book, the
// smiths make the trap's crate in the workshop, a worker carries it to the
// blueprint and arms it, and the creatures train for the experience their
// player pays for. The per-turn seeds, checksums and world-log hashes are
// golden, as a fingerprint of every 100-turn block, samples and the whole
// run; the same run saved and read into a fresh world (after every turn up
// to turn 500, then every 100th) saves the same bytes again after each
// load and equals the plain run.
// The level's eaters grow hungry every 150 seconds here, not every 30: its
// one hatchery of 9 tiles lays a chicken every 12 seconds, 2.5 meals in 30
// seconds for the 11 creatures that eat, so with hunger every 30 seconds
// they spend the run waiting by the hatchery for food and no book, crate or
// level comes within 4,000 turns. Once a meal in 150 seconds for 11 is 13.6
// seconds between meals, about the hatchery's pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/Door.h"
#include "fixtures/CreatureDefinitionWriter.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

namespace roomworkscenario {

using gametest::ScenarioDriver;
using gametest::TurnRecord;

constexpr int32_t kTurns = 4000;
// Seconds between meal times of the level's creature types that eat.
constexpr int64_t kMealSeconds = 150;
// The creature value of the time between meal times (seconds x 4096).
constexpr int32_t kMealInterval = 82;
constexpr int32_t kBlock = 100;
// Where player 3 places its blueprints: a sentry trap on its claimed floor
// and a wooden door on its door's tile in the gap of its wall ring (taken
// already: the command is refused). The rooms come one at a time: a
// placement that is still running when the next begins leaves tiles out.
constexpr int32_t kTrapTile[2] = {9, 10};
constexpr int32_t kDoorTile[2] = {tools::kSampleDoorColumn, tools::kSampleDoorRow};
constexpr uint32_t kPlaceLibraryAt = 2;   // packets of these turns
constexpr uint32_t kPlaceTrainingAt = 20;
constexpr uint32_t kPlaceWorkshopAt = 40;
constexpr uint32_t kPlaceTrapAt = 60;
constexpr uint32_t kPlaceDoorAt = 61;
// Under the sanitizers the runs stop soon after the first creature's
// training lifts it a level (turn 879).
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kRunTurns = 1000;
#else
constexpr int32_t kRunTurns = kTurns;
#endif

struct Outcome {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    // Turns on which some creature researched (states 53-62), manufactured
    // (63-70) or trained (108-113), a trap crate lay or was carried, a
    // worker carried a trap crate (states 34 and 35).
    int32_t researchTurns = 0;
    int32_t manufactureTurns = 0;
    int32_t trainingTurns = 0;
    int32_t trapCrateTurns = 0;
    int32_t carryingTurns = 0;
    int32_t carriedCrateTurns = 0;  // turns a trap crate was carried (being dragged)
    uint32_t trapArmedAt = 0;      // first turn with the trap no longer a blueprint
    uint32_t doorArmedAt = 0;
    uint32_t firstBookAt = 0;      // first turn with a research completed
    int32_t researched = 0;        // the player's research statistic at the end
    int32_t highestLevel = 0;      // of the scholars and smiths
    bool trapPlaced = false;       // the command's trap stood on its tile
    bool doorPlaced = false;
};

PlayerCommand Command(int32_t type, uint16_t player, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Player = player;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    return command;
}

int32_t PackTile(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

template <class Thing>
Thing* FirstOnTile(CWorld& world, int32_t kind, int32_t x, int32_t y)
{
    Thing* found = nullptr;
    WalkTagList<CThing>(world.Things.ThingsList[kind], &CThing::TypeNode, [&](CThing* thing) {
        if (!found && (thing->Position.x >> 12) == x && (thing->Position.y >> 12) == y)
            found = static_cast<Thing*>(thing);
    });
    return found;
}

Outcome RunScenario(bool saveAndReload, int32_t turns = kTurns)
{
    ScenarioDriver::Options options;
    options.ReloadEveryTurnUntil = 500;
    options.ReloadEveryNAfter = 100;
    ScenarioDriver driver(std::move(options));
    Outcome run;
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    tools::AddSampleRoomWorkers(content);
    for (auto* types : {&content.creatureTypes, &content.levelCreatureTypes})
        for (std::vector<uint8_t>& type : *types)
            if (fixtures::CreatureDefinitionValue(type, kMealInterval) != 0)
                fixtures::SetCreatureDefinitionValue(type, kMealInterval, kMealSeconds * 4096);
    if (!tools::MakeSampleLevelFiles(content).WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    const uint16_t me = driver.World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer)->TagId;
    // The gold and mana to pay for the work come as cheat packets on the
    // first turn, beside the level's starting gold in the treasury.
    driver.AddCommand(1, Command(67, me, 15000));
    driver.AddCommand(1, Command(68, me, 20000));
    // The work rooms on the claimed floor south of player 3's floor.
    struct Placed {
        uint32_t turn;
        uint8_t type;
        const int32_t* tiles;
    };
    for (const Placed& room : {Placed{kPlaceLibraryAt, 6, tools::kSampleLibraryTiles},
                               Placed{kPlaceTrainingAt, 7, tools::kSampleTrainingTiles},
                               Placed{kPlaceWorkshopAt, 10, tools::kSampleWorkshopTiles}})
        driver.AddCommand(room.turn, Command(47, me, room.type, PackTile(room.tiles[0], room.tiles[1]),
                                             PackTile(room.tiles[2], room.tiles[3])));
    driver.AddCommand(kPlaceTrapAt,
                      Command(52, me, PackTile(kTrapTile[0], kTrapTile[1]), tools::kSampleSentryTrap));
    driver.AddCommand(kPlaceDoorAt,
                      Command(50, me, PackTile(kDoorTile[0], kDoorTile[1]), tools::kSampleWoodenDoor));
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        const uint32_t turn = world.GetGameTurn();
        bool research = false, manufacture = false, training = false, carrying = false, crate = false;
        bool carried = false;
        WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            const CCreature* c = static_cast<CCreature*>(thing);
            const int32_t state = c->State.CurrentState;
            research = research || (state >= 53 && state <= 62);
            manufacture = manufacture || (state >= 63 && state <= 70);
            training = training || (state >= 108 && state <= 113);
            carrying = carrying || state == 34 || state == 35;
            if (c->TypeId == tools::kSampleScholar || c->TypeId == tools::kSampleSmith)
                run.highestLevel = std::max<int32_t>(run.highestLevel, c->Level);
        });
        WalkTagList<CThing>(world.Things.ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
            CObject* object = static_cast<CObject*>(thing);
            if (object->TypeId != tools::kSampleTrapCrate)
                return;
            crate = true;
            carried = carried || object->IsBeingDragged();
        });
        run.carriedCrateTurns += carried ? 1 : 0;
        run.researchTurns += research ? 1 : 0;
        run.manufactureTurns += manufacture ? 1 : 0;
        run.trainingTurns += training ? 1 : 0;
        run.carryingTurns += carrying ? 1 : 0;
        run.trapCrateTurns += crate ? 1 : 0;
        if (const CTrap* trap = FirstOnTile<CTrap>(world, kThingTrap, kTrapTile[0], kTrapTile[1])) {
            run.trapPlaced = true;
            if (!trap->Blueprint && run.trapArmedAt == 0)
                run.trapArmedAt = turn;
        }
        if (const CDoor* door = FirstOnTile<CDoor>(world, kThingDoor, kDoorTile[0], kDoorTile[1])) {
            run.doorPlaced = true;
            if (!door->Blueprint && run.doorArmedAt == 0)
                run.doorArmedAt = turn;
        }
        const CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
        if (local && local->Stats.NumberOfThingsResearched > 0 && run.firstBookAt == 0)
            run.firstBookAt = turn;
    });
    driver.SetSaveAndReload(saveAndReload);
    run.records = driver.Run(turns);
    run.faults = driver.SaveReloadFaults();
    if (const CPlayer* local = driver.World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer))
        run.researched = local->Stats.NumberOfThingsResearched;
    return run;
}

} // namespace roomworkscenario

TEST(RoomWorkScenario, TheLevelsStartingGoldLiesInTheTreasuryAndItsManaCapIsSet)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
    driver.Run(1);
    const CPlayer* local = driver.World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
    ASSERT_NE(local, nullptr);
    // The player record gives 3,000 gold and the treasury takes in the
    // 2,500 lying loose on it; the turn's recount counts the gold the rooms
    // hold.
    EXPECT_EQ(local->Money, 3000 + 2500);
    // The level's mana cap (level value 242), which a cast's mana needs.
    EXPECT_EQ(local->MaxMana, 20000);
}

TEST(RoomWorkScenario, ScholarsResearchSmithsMakeCratesWorkersArmThemAndCreaturesTrainGolden)
{
    using namespace roomworkscenario;
    const Outcome plain = RunScenario(false, kRunTurns);
    ASSERT_EQ(plain.records.size(), size_t(kRunTurns));
    EXPECT_TRUE(plain.trapPlaced);
    // The work itself: a book researched, the trap's crate made, carried and
    // the trap armed, and a creature trained to a higher level.
    EXPECT_GT(plain.researchTurns, 0) << "the scholars research";
    EXPECT_GT(plain.firstBookAt, 0u) << "an item becomes a book";
    EXPECT_GE(plain.researched, 1);
    EXPECT_GT(plain.manufactureTurns, 0) << "the smiths manufacture";
    EXPECT_GT(plain.trapCrateTurns, 0) << "a trap crate is made";
    EXPECT_GT(plain.carriedCrateTurns, 0) << "a worker carries the crate";
    EXPECT_GT(plain.carryingTurns, 0);
    EXPECT_GT(plain.trapArmedAt, kPlaceTrapAt) << "the trap is armed";
    EXPECT_GT(plain.trainingTurns, 0) << "the creatures train";
    EXPECT_GT(plain.highestLevel, 1) << "and rise a level";
    // Golden values: they move when a rule of research, manufacture,
    // training or the hauling of crates changes, or Sample1's data.
    const std::vector<uint64_t> blocks = ScenarioDriver::BlockFingerprints(plain.records, kBlock);
    const std::vector<uint64_t> expected = {
    14062990597101243487ull, 13384011500347683080ull, 11773071571795433182ull,
    8807383276734514292ull, 15232877289246580483ull, 6208622668521887354ull,
    3970485100492436367ull, 10885396495833880683ull, 10494755406894617619ull,
    1469141302417756814ull, 1376900077375197106ull, 3139116099894868070ull,
    11563111000607435258ull, 12987172258804680698ull, 1538037146559553812ull,
    5679516717800892733ull, 5416381223676580168ull, 10041608477979927526ull,
    16190278978665517587ull, 15366461963504070857ull, 12643252815882055855ull,
    6883810454211015146ull, 9389250593598428459ull, 4870892644466443875ull,
    4158448903145562776ull, 14857142280686696710ull, 9710672475540122101ull,
    3056594749748234821ull, 17586764438113772945ull, 12346848329839287529ull,
    12231351504498352641ull, 11885532180231219019ull, 9495457071662113529ull,
    15863914617169967781ull, 15920888470513757021ull, 6212623607842289335ull,
    9629772148957949470ull, 13529435384284961071ull, 9353767267219497563ull,
    16170793004424082860ull,
    };
    const std::vector<uint64_t> prefix(expected.begin(),
                                       expected.begin() + std::min(expected.size(), blocks.size()));
    EXPECT_EQ(blocks, prefix) << ScenarioDriver::BlocksLiteral(blocks);
    // Samples of the per-turn checksums.
    EXPECT_EQ(plain.records[0].Checksum, 1316024567u);
    EXPECT_EQ(plain.records[499].Checksum, 3286133609u);
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(plain.records[999].Checksum, 3240829460u);
    EXPECT_EQ(plain.records[1999].Checksum, 463078535u);
    EXPECT_EQ(plain.records[2999].Checksum, 308558357u);
    EXPECT_EQ(plain.records.back().Seed, 949126863u);
    EXPECT_EQ(plain.records.back().Checksum, 3108775583u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 7443628241588783848ull);
#endif
}

TEST(RoomWorkScenario, SavedAndReadBackSavesTheSameBytesAndEqualsThePlainRun)
{
    using namespace roomworkscenario;
    const Outcome saved = RunScenario(true, kRunTurns);
    ASSERT_EQ(saved.records.size(), size_t(kRunTurns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_TRUE(saved.trapPlaced);
    EXPECT_GT(saved.firstBookAt, 0u);
    EXPECT_GT(saved.trapArmedAt, kPlaceTrapAt);
    EXPECT_GT(saved.highestLevel, 1);
    // The plain run's golden values: what no saved game holds (the order
    // of the rooms' contents, of the owned-thing lists and of the object
    // kind list) is carried over by name. Measured at the full cadence
    // only, as before.
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(saved.records.back().Seed, 949126863u);
    EXPECT_EQ(saved.records.back().Checksum, 3108775583u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), 7443628241588783848ull);
#endif
}

// The order of the object kind list and of the owned-thing lists after a
// load: the load makes the rooms' furniture (book cases, machines,
// dummies) again after the saved objects, so its own passes link it into
// both lists at other places than play gave it; the saved game's
// list-order block gives the saved order back. What reads that order: the
// checksum (each list's head), the world log (each list in order) and the
// turn's walk of the object list. Read back with nothing carried over by
// name but the tag hint, the run equals the plain one turn by turn.
TEST(RoomWorkScenario, ReadBackWithTheSavedListOrdersDrawsTheSameSeedsAndDoesTheSameWork)
{
    using namespace roomworkscenario;
    const Outcome plain = RunScenario(false, kRunTurns);
    const Outcome loaded = RunScenario(true, kRunTurns);
    ASSERT_EQ(loaded.records.size(), plain.records.size());
    EXPECT_TRUE(loaded.faults.empty()) << (loaded.faults.empty() ? "" : loaded.faults.front());
    int32_t otherSeeds = 0;
    int32_t otherChecksums = 0;
    for (size_t i = 0; i < plain.records.size(); ++i) {
        otherSeeds += loaded.records[i].Seed != plain.records[i].Seed ? 1 : 0;
        otherChecksums += loaded.records[i].Checksum != plain.records[i].Checksum ? 1 : 0;
    }
    EXPECT_EQ(otherSeeds, 0);
    // The lists' heads too: the orders come back from the saved game.
    EXPECT_EQ(otherChecksums, 0);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, loaded.records), "");
    EXPECT_EQ(loaded.firstBookAt, plain.firstBookAt);
    EXPECT_EQ(loaded.trapArmedAt, plain.trapArmedAt);
    EXPECT_EQ(loaded.researched, plain.researched);
    EXPECT_EQ(loaded.highestLevel, plain.highestLevel);
    EXPECT_EQ(loaded.trapCrateTurns, plain.trapCrateTurns);
    EXPECT_EQ(loaded.carriedCrateTurns, plain.carriedCrateTurns);
    EXPECT_EQ(loaded.trainingTurns, plain.trainingTurns);
}
