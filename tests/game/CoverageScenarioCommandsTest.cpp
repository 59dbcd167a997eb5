// Sample1 played by packets that the other scenarios never send: players 3
// and 4 ally, give each other gold and mana, show each other their land and
// break the alliance; player 3 takes every room, trap, door and spell, is
// given gold and mana, sees the whole map, raises its creatures to the
// highest level, protects its heart, slaps and frightens creatures, and
// then kills the heroes', the neutral player's and its enemies' creatures
// and breaks every other heart. 300 turns, so that what the packets set
// going plays out. The run's last record and fingerprint are golden: they
// move when a rule these commands follow moves.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragecommands {

constexpr int32_t kTurns = 300;

// The commands of the world (their packet form).
enum Command : int32_t {
    kSlapCreature = 62,
    kCheatAddGold = 67,
    kCheatAddMana = 68,
    kCheatAllRooms = 69,
    kCheatAllTraps = 70,
    kCheatAllDoors = 71,
    kCheatAllSpells = 72,
    kCheatBuildTraps = 73,
    kCheatBuildDoors = 74,
    kCheatRevealMap = 75,
    kCheatProtectHeart = 76,
    kCheatClearInvulnerability = 77,
    kCheatMaxLevels = 78,
    kCheatKillAllOthers = 82,
    kCheatDestroyHearts = 83,
    kOfferAlliance = 118,
    kGiveMoney = 119,
    kGiveMana = 120,
    kRevealPlayerTiles = 121,
    kBreakAlliance = 122,
    kAcceptAlliance = 123,
    kFrightenCreature = 137,
};

struct CommandsRun {
    std::vector<TurnRecord> records;
    int32_t alliedAt100 = -1;    // player 3 and 4 allied after the offer and the acceptance
    int32_t alliedAtEnd = -1;
    int32_t maxLevelAt150 = 0;   // the highest level among player 3's creatures
    int32_t othersCreaturesAfterKill = -1;   // the other players' live creatures 5 turns after the kill
};

CCreature* FirstCreatureOf(CWorld& world, uint16_t player)
{
    CCreature* found = nullptr;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        if (!found && c->PlayerId == player && !c->IsDead())
            found = c;
    });
    return found;
}

CommandsRun PlayCommands()
{
    ScenarioDriver driver;
    CommandsRun run;
    if (!tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    CPlayer* local = world.FindLivePlayerByNumber(tools::kSampleLocalPlayer);
    CPlayer* rival = world.FindLivePlayerByNumber(tools::kSampleRival);
    if (!local || !rival) {
        ADD_FAILURE() << "no players 3 and 4";
        return run;
    }
    const uint16_t p3 = local->TagId, p4 = rival->TagId;
    const CCreature* own = FirstCreatureOf(world, p3);
    const CCreature* theirs = FirstCreatureOf(world, p4);
    using commandtest::MakeCommand;
    // The alliance and what allies give each other.
    driver.AddCommand(5, MakeCommand(kOfferAlliance, p3, p4, 1));
    driver.AddCommand(10, MakeCommand(kAcceptAlliance, p4, p3));
    driver.AddCommand(15, MakeCommand(kGiveMoney, p3, p4, 500));
    driver.AddCommand(20, MakeCommand(kGiveMana, p4, p3, 1000));
    driver.AddCommand(25, MakeCommand(kRevealPlayerTiles, p3, p4));
    driver.AddCommand(120, MakeCommand(kBreakAlliance, p4, p3));
    // What player 3 is given.
    driver.AddCommand(30, MakeCommand(kCheatAddGold, p3, 20000));
    driver.AddCommand(30, MakeCommand(kCheatAddMana, p3, 20000));
    driver.AddCommand(35, MakeCommand(kCheatAllRooms, p3));
    driver.AddCommand(35, MakeCommand(kCheatAllTraps, p3));
    driver.AddCommand(35, MakeCommand(kCheatAllDoors, p3));
    driver.AddCommand(35, MakeCommand(kCheatAllSpells, p3));
    driver.AddCommand(40, MakeCommand(kCheatBuildTraps, p3));
    driver.AddCommand(40, MakeCommand(kCheatBuildDoors, p3));
    driver.AddCommand(45, MakeCommand(kCheatRevealMap, p3));
    driver.AddCommand(50, MakeCommand(kCheatMaxLevels, p3));
    driver.AddCommand(55, MakeCommand(kCheatProtectHeart, p3));
    driver.AddCommand(60, MakeCommand(kCheatClearInvulnerability, p3));
    // Hands on creatures.
    if (own)
        driver.AddCommand(70, MakeCommand(kSlapCreature, p3, own->TagId));
    if (theirs)
        driver.AddCommand(80, MakeCommand(kFrightenCreature, p3, theirs->TagId, own ? own->TagId : 0));
    // The end of the others.
    driver.AddCommand(160, MakeCommand(kCheatKillAllOthers, p3));
    driver.AddCommand(200, MakeCommand(kCheatDestroyHearts, p3));
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& w = d.World();
        CPlayer* a = w.FindLivePlayerByNumber(tools::kSampleLocalPlayer);
        if (!a)
            return;
        const int32_t allied = a->Ally[tools::kSampleRival];
        if (w.GetGameTurn() == 100)
            run.alliedAt100 = allied;
        run.alliedAtEnd = allied;
        if (w.GetGameTurn() == 165) {
            run.othersCreaturesAfterKill = 0;
            WalkTagList<CThing>(w.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
                CCreature* c = static_cast<CCreature*>(thing);
                run.othersCreaturesAfterKill += c->PlayerId != p3 && !c->IsDead() ? 1 : 0;
            });
        }
        if (w.GetGameTurn() == 150)
            WalkTagList<CThing>(w.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
                const CCreature* c = static_cast<CCreature*>(thing);
                if (c->PlayerId == p3 && c->Level > run.maxLevelAt150)
                    run.maxLevelAt150 = c->Level;
            });
    });
    run.records = driver.Run(kTurns);
    return run;
}

} // namespace coveragecommands

TEST(CoverageScenario, Sample1AlliesGiftsAndEveryCheatByPackets)
{
    using namespace coveragecommands;
    const CommandsRun run = PlayCommands();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    EXPECT_EQ(run.alliedAt100, 1);
    EXPECT_EQ(run.alliedAtEnd, 0);
    EXPECT_EQ(run.maxLevelAt150, 10);
    EXPECT_EQ(run.othersCreaturesAfterKill, 0);
    // Golden values: they move when a rule these commands follow moves.
    EXPECT_EQ(run.records.back().Checksum, 3824105975u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 10632041151100249287ull);
}
