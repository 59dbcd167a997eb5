// Arena1, the fight level: its armies load from the sample creature types
// and the arena's own casters with the fight's level values, and 600 turns
// of it are golden, the same when the thing block is saved and read back
// after every turn; over the run blows land, spells are cast, shots fly,
// experience and levels rise, creatures are knocked out and die.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/ArenaLevel.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kArenaTurns = 600;

// What happened over a run, counted after every turn.
struct ArenaEvents {
    int32_t strikesLanded = 0;     // hit marks (effect 237) of blows
    int32_t spellsCast = 0;        // shots cast by a creature
    int32_t shotMoves = 0;         // turns a shot moved
    int32_t experienceGains = 0;   // turns a creature's experience rose
    int32_t levelsRisen = 0;
    int32_t knockOuts = 0;         // creatures seen knocked down or out
    int32_t deaths = 0;            // creatures that left play
    std::map<int32_t, int32_t> shotTypes;   // shots made by type
};

struct ArenaRun {
    std::vector<TurnRecord> records;
    int32_t reloadFailures = 0;
    std::vector<std::string> faults;
    ArenaEvents events;
};

constexpr int32_t kEffectHitMark = 237;

// Watches every creature and shot from turn to turn.
struct ArenaWatch {
    struct Seen {
        int32_t experience;
        uint8_t level;
    };
    std::map<uint16_t, Seen> creatures;
    std::map<uint16_t, CFixedVector> shots;
    std::set<uint16_t> knockedOut;
    size_t effectsSeen = 0;

    void After(CWorld& world, const gametest::RecordingEngine& engine, ArenaEvents& events)
    {
        for (; effectsSeen < engine.effects.size(); ++effectsSeen)
            if (engine.effects[effectsSeen] == kEffectHitMark)
                ++events.strikesLanded;
        std::map<uint16_t, Seen> now;
        WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            const CCreature* c = static_cast<const CCreature*>(thing);
            now[c->TagId] = Seen{c->ExperiencePoints, c->Level};
            if (c->IsKnockedDown() || c->IsDying() || (c->Flags2 & kCreatureHasBeenKnockedOut))
                knockedOut.insert(c->TagId);
            auto before = creatures.find(c->TagId);
            if (before == creatures.end())
                return;
            if (c->Level > before->second.level)
                events.levelsRisen += c->Level - before->second.level;
            else if (c->Level == before->second.level && c->ExperiencePoints > before->second.experience)
                ++events.experienceGains;
        });
        for (const auto& [tag, seen] : creatures)
            if (!now.count(tag))
                ++events.deaths;
        creatures = std::move(now);
        std::map<uint16_t, CFixedVector> shotsNow;
        WalkTagList<CThing>(world.Things.ThingsList[kThingShot], &CThing::TypeNode, [&](CThing* thing) {
            const CShot* shot = static_cast<const CShot*>(thing);
            shotsNow[shot->TagId] = shot->Position;
            auto before = shots.find(shot->TagId);
            if (before == shots.end()) {
                if (shot->CastBy != 0 || shot->CastByThingId != 0)
                    ++events.spellsCast;
                ++events.shotTypes[shot->TypeId];
            } else if (before->second.x != shot->Position.x || before->second.y != shot->Position.y) {
                ++events.shotMoves;
            }
        });
        shots = std::move(shotsNow);
        events.knockOuts = int32_t(knockedOut.size());
    }
};

// How the whole game is saved and read back: not at all; into a fresh
// world as a real load does (the tag hint starts afresh); or into a fresh
// world with the tag hint carried over, when the run must equal the plain
// one.
enum class GameReload { None, RealLoad, CarryTagHint };

ArenaRun RunArena(bool reloadEveryTurn, GameReload game = GameReload::None)
{
    const bool saveEveryTurn = game != GameReload::None;
    ScenarioDriver::Options options;
    options.ReloadThingsEveryTurn = reloadEveryTurn;
    options.Exceptions.TagHint = game == GameReload::CarryTagHint;
    // A real load's run has golden values of its own, which depend on the
    // turns it reloads after: the same cadence in every build, every turn
    // for the first 60 and every tenth after (the sanitizer build's).
    if (game == GameReload::RealLoad) {
        options.ReloadEveryTurnUntil = 60;
        options.ReloadEveryNAfter = 10;
    }
    options.DumpThingsInWorldLog = true;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ArenaRun run;
    if (!tools::MakeArenaLevelFiles().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kArenaLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    ArenaWatch watch;
    driver.SetAfterTurn([&](ScenarioDriver& d) { watch.After(d.World(), engine, run.events); });
    driver.SetSaveAndReload(saveEveryTurn);
    driver.Run(kArenaTurns);
    run.records = driver.Records();
    run.reloadFailures = driver.ReloadFailures();
    run.faults = driver.SaveReloadFaults();
    return run;
}

// The plain run, made once for the tests that compare with it.
const ArenaRun& PlainArena()
{
    static const ArenaRun run = RunArena(false);
    return run;
}

} // namespace

TEST(Arena, TheArmiesAndTheFightValuesLoad)
{
    gametest::RecordingEngine engine;
    ScenarioDriver driver;
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    ASSERT_TRUE(tools::MakeArenaLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kArenaLevelName)) << driver.Environment().ReadMessageLog();
    CWorld& world = driver.World();
    EXPECT_EQ(world.Map.Width, uint32_t(tools::kArenaLevelSize));
    const int32_t expected =
        2 * (tools::kArenaFightersPerPlayer + tools::kArenaWorkersPerPlayer + tools::kArenaCastersPerPlayer) +
        tools::kArenaHeroes;
    EXPECT_EQ(world.Things.GetCount(kThingCreature), expected);
    int32_t categories[5] = {};
    std::set<int32_t> materials, weapons;
    int32_t casters = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        const CCreature* c = static_cast<const CCreature*>(thing);
        ASSERT_NE(c->TypeData, nullptr);
        if (c->TypeData->HitEffectKind != 0) {
            // One of the arena's own types.
            materials.insert(c->TypeData->HitEffectKind);
            weapons.insert(c->TypeData->MeleeHitEffectId);
            if (c->TypeData->GetSpellSlot(0).SpellId != 0) {
                ++casters;
                EXPECT_NE(world.GetCreatureSpellType(c->TypeData->GetSpellSlot(0).SpellId), nullptr);
            }
        } else if (c->PlayerId != GoodPlayerId && c->TypeId != tools::kSampleWorker) {
            ++categories[c->TypeData->FightCategory];
        }
        EXPECT_EQ((c->FlagsByte & kCreatureFighter) != 0, c->TypeId != tools::kSampleWorker);
        EXPECT_TRUE(c->FlagsByte & kCreatureWorkerFlag) << "attackable";
    });
    for (int32_t category = 0; category < 5; ++category)
        EXPECT_EQ(categories[category], 16) << category;
    EXPECT_EQ(materials, (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(weapons, (std::set<int32_t>{1, 2, 3, 15}));
    EXPECT_EQ(casters, 6);
    // The casters' shots: the sample's five and the arena's three.
    for (uint8_t shot = 1; shot <= 8; ++shot)
        EXPECT_NE(world.GetShotType(shot), nullptr) << int(shot);
    // The two plain attack spells (1 and 2) are the ones trained with; the
    // mend, the raising and the stun (3 to 5) are not.
    for (uint8_t spell = 1; spell <= 5; ++spell) {
        const CreatureSpellType* type = world.GetCreatureSpellType(spell);
        ASSERT_NE(type, nullptr) << int(spell);
        EXPECT_EQ((type->Values[0] & kCreatureSpellTraining) != 0, spell <= 2) << int(spell);
    }
    EXPECT_EQ(GetGlobalVariables()->GetU8(211), 8);
    EXPECT_EQ(GetGlobalVariables()->GetU8(212), 40);
    EXPECT_EQ(GetGlobalVariables()->GameTicksPerSecond(), 4) << "the shared values still hold";
    // The values that make a fight play: thrown fighters land, the
    // knocked-out bleed before they die.
    EXPECT_EQ(GetGlobalVariables()->Gravity, 4);
    EXPECT_EQ(GetGlobalVariables()->WallHitDamage, 20);
    EXPECT_EQ(GetGlobalVariables()->KnockedOutHealth, 10);
    EXPECT_EQ(world.GetSlapForce(), 256);
}

TEST(Arena, SixHundredTurnsAreGoldenAndSurviveASaveAndReloadEveryTurn)
{
    const ArenaRun& plain = PlainArena();
    const ArenaRun reloaded = RunArena(true);
    ASSERT_EQ(plain.records.size(), size_t(kArenaTurns));
    EXPECT_EQ(reloaded.reloadFailures, 0);
    EXPECT_EQ(reloaded.records, plain.records);
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, reloaded.records), "");
    const ArenaEvents& e = plain.events;
    EXPECT_GT(e.strikesLanded, 0);
    EXPECT_GT(e.spellsCast, 0);
    EXPECT_GT(e.shotMoves, 0);
    EXPECT_GT(e.experienceGains, 0);
    EXPECT_GT(e.levelsRisen, 0);
    EXPECT_GT(e.knockOuts, 0);
    EXPECT_GT(e.deaths, 0);
    // Mends from the healers (their spell's condition: a friend below half
    // health), stuns from the necromancers.
    for (int32_t type : {6, 8})
        EXPECT_GT(e.shotTypes.count(type) ? e.shotTypes.at(type) : 0, 0) << type;
    EXPECT_EQ(reloaded.events.spellsCast, e.spellsCast);
    // The whole game saved and read into a fresh world as a real load
    // does (every turn for 60 turns, then every tenth): every save loads
    // and saves again to the same bytes, and the run goes on with golden
    // values of its own, as the first thing made after a load takes the
    // lowest free tag (a saved game keeps no tag hint).
    const ArenaRun saved = RunArena(false, GameReload::RealLoad);
    ASSERT_EQ(saved.records.size(), size_t(kArenaTurns));
    EXPECT_TRUE(saved.faults.empty()) << (saved.faults.empty() ? "" : saved.faults.front());
    EXPECT_GT(saved.events.deaths, 0);
    EXPECT_EQ(saved.records.back().Seed, 1420313349u);
    EXPECT_EQ(saved.records.back().Checksum, 3610139914u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(saved.records), 15752506581886950630ull);
    // Golden values. The front ranks see each other and close in; blows
    // land with the angle bonus, the healers' mends and the necromancers' stuns
    // fly, fighters gain experience and levels, the stunned lie knocked
    // down and the beaten die.
    EXPECT_EQ(plain.records.back().Seed, 1420313349u);
    EXPECT_EQ(plain.records.back().Checksum, 3610139914u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 15752506581886950630ull);
}

TEST(Arena, ReadIntoAFreshWorldEveryTurnTheRunEqualsThePlainRun)
{
    // Every save read into a freshly made world (every turn to turn 500,
    // then every tenth): a field the load neither reads nor resets would
    // start from its constructed value and show. Carried over by name, as
    // no saved game holds them (the driver's ReloadExceptions): the tag
    // hint and each player's cap of the mana gain from its tiles.
    const ArenaRun& plain = PlainArena();
    const ArenaRun fresh = RunArena(false, GameReload::CarryTagHint);
    ASSERT_EQ(fresh.records.size(), size_t(kArenaTurns));
    EXPECT_TRUE(fresh.faults.empty()) << (fresh.faults.empty() ? "" : fresh.faults.front());
    // The whole run, the tenth-turn loads past turn 500 included.
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, fresh.records), "");
}
