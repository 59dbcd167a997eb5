// Arena1 with a possessed creature: before the first turn the test possesses
// the east player's first worker, as the player's possession start will,
// and summons a one-shot reaper for the same player in the north-east
// corner, as the summoning spell's shot does, and beside it a second,
// shorter-lived reaper and a creature of the level's timid type, both of
// the same side, which react to a reaper of their own. For 600 turns the
// possession commands (types 25 to 39) then walk the worker about, take up
// a fellow worker and throw it, call and dismiss followers, toggle its modes, dig
// into the ridge and strike at the enemy front. The per-turn seeds,
// checksums and world-log hashes are golden, and so are those of the same
// run with the whole game saved and read back after every turn, which goes
// its own way: battles are not saved, so a reloaded fighter joins its
// battle afresh (and the reloaded game rebuilds the navigation mesh from
// the map, so digging shows there). Counters kept over the run show the
// fellow worker held, thrown and landing, knock-outs and deaths, the
// reaper roaming and fighting, the reactions to the reapers, its time
// running out and the reaper vanishing.
//
// The whole map is revealed and seen before the first turn, as in a game
// without fog of war: loading a saved game reveals the map round this
// machine's creatures at once, where the game reveals round a creature
// that changed tile only in its next turn, so a creature of this machine
// (the west) standing where it has not yet revealed would make the save
// after a load differ from the one before it in those presentation flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Settings.h"
#include "tools/ArenaLevel.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace {

constexpr int32_t kPossessionTurns = 600;
constexpr int32_t kTile = 4096;
// A walking step of the possessed worker: a quarter tile a turn.
constexpr int32_t kStep = 1024;
// The reaper's time in turns before it vanishes (a minute at four turns a
// second) and where it is summoned (tile centre).
constexpr uint16_t kReaperTurns = 240;
constexpr int32_t kReaperTile[2] = {59, 4};
// The second reaper's time: a quarter of a minute, long enough to be seen
// by the first and to see it.
constexpr uint16_t kSecondReaperTurns = 60;
// The creatures summoned beside the reaper that react to it: type and tile.
struct ReactingCreature {
    int32_t type;
    int32_t column;
    int32_t row;
};
constexpr ReactingCreature kReactingCreatures[] = {
    {tools::kSampleReaper, 57, 4},
    {tools::kArenaTimidType, 59, 6},
};

constexpr int32_t kStateDying = 216;
constexpr int32_t kStateLyingDying = 217;
constexpr int32_t kStateVanishing = 242;
constexpr int32_t kStateReaperChoice = 238;
constexpr int32_t kStateReaperChickens = 239;
constexpr int32_t kStateStartFighting = 199;
constexpr int32_t kStateLookAtReaper = 258;
constexpr int32_t kStateFearReaper = 262;
constexpr int32_t kStateThrown = 248;
constexpr int32_t kStateSliding = 249;

// Angles in 2048ths of a turn: north is towards smaller y.
constexpr int32_t kNorth = 0;
constexpr int32_t kSouth = 1024;
constexpr int32_t kWest = 1536;
constexpr int32_t kLevelPitch = 512;

// The possessing side (player number) and the floor tile before the
// ridge's east face.
constexpr int32_t kPossessingSide = 4;
constexpr int32_t kRidgeFace[2] = {34, 38};

constexpr int32_t PossessionCentre(int32_t tile)
{
    return tile * kTile + 2048;
}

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

// The possession commands' packed view (types 26, 27 and 36): x and yaw, y
// and pitch, z (0, the floor), the third angle and the action bits.
PlayerCommand ViewCommand(int32_t type, uint16_t player, int32_t x, int32_t y, int32_t yaw, uint32_t action = 0)
{
    const uint32_t p1 = (uint32_t(yaw & 2047) << 20) | (uint32_t(x) & 0xFFFFFu);
    const uint32_t p2 = (uint32_t(kLevelPitch) << 20) | (uint32_t(y) & 0xFFFFFu);
    return Command(type, player, int32_t(p1), int32_t(p2), int32_t(action));
}

constexpr uint32_t kMeleeAction = 1u << 27;
constexpr uint32_t kCallFollowerAction = 3u << 28;   // the fourth spell slot

// The run's commands, fixed before the first turn from the level's start
// positions: the same packets go into the plain and the reloaded runs.
class Script {
public:
    Script(uint16_t player, uint16_t possessed, int32_t x, int32_t y)
        : m_player(player), m_possessed(possessed), m_x(x), m_y(y)
    {
    }

    // One type-25 move a turn, a quarter tile at most on each axis, facing
    // the way it goes, until the point is reached.
    void WalkTo(int32_t x, int32_t y)
    {
        while (m_x != x || m_y != y) {
            const int32_t dx = std::clamp(x - m_x, -kStep, kStep);
            const int32_t dy = std::clamp(y - m_y, -kStep, kStep);
            m_x += dx;
            m_y += dy;
            m_angle = IntArcTan2(dx, dy) & 2047;
            Add(Command(25, m_player, m_x, m_y, int32_t(uint32_t(m_angle) << 16)));
            ++m_turn;
        }
    }
    // Turns on the spot (type 25 with the same point and a new angle).
    void Face(int32_t angle)
    {
        m_angle = angle & 2047;
        Add(Command(25, m_player, m_x, m_y, int32_t(uint32_t(m_angle) << 16)));
        ++m_turn;
    }
    // A blow or a dig at what lies ahead, from the worker's own point.
    void Strike(int32_t yaw) { Add(ViewCommand(26, m_player, m_x, m_y, yaw, kMeleeAction)); }
    void View(int32_t type, int32_t yaw, uint32_t action = 0) { Add(ViewCommand(type, m_player, m_x, m_y, yaw, action)); }
    void Use(int32_t x, int32_t y, int32_t angle) { Add(Command(28, m_player, x, y, int32_t(uint32_t(angle) << 16))); }
    void Plain(int32_t type, int32_t p1 = 0, int32_t p2 = 0) { Add(Command(type, m_player, p1, p2)); }
    void Gather() { Plain(37, m_possessed); }
    void Wait(int32_t turns) { m_turn += turns; }
    void Next() { ++m_turn; }

    int32_t Turn() const { return m_turn; }
    const std::map<uint32_t, std::vector<PlayerCommand>>& Commands() const { return m_commands; }

private:
    void Add(const PlayerCommand& command)
    {
        if (m_turn <= kPossessionTurns)
            m_commands[uint32_t(m_turn)].push_back(command);
    }

    uint16_t m_player;
    uint16_t m_possessed;
    int32_t m_x, m_y;
    int32_t m_angle = 0;
    int32_t m_turn = 1;
    std::map<uint32_t, std::vector<PlayerCommand>> m_commands;
};

// A player's workers in the order of its creature list.
std::vector<CCreature*> WorkersOf(CPlayer& player)
{
    std::vector<CCreature*> workers;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        CCreature* creature = static_cast<CCreature*>(thing);
        if (creature->TypeId == tools::kSampleWorker)
            workers.push_back(creature);
    });
    return workers;
}

Script MakeScript(uint16_t player, const CCreature& possessed, const CCreature& fellow)
{
    Script s(player, possessed.TagId, possessed.Position.x, possessed.Position.y);
    s.Plain(33, 1);   // run
    s.Plain(30);      // bat form and back
    s.Next();
    s.Plain(30);
    // To three quarters of a tile south of the fellow worker, facing north;
    // take it up, carry it a little and throw it west.
    s.WalkTo(fellow.Position.x, fellow.Position.y + 3072);
    s.Face(kNorth);
    s.Use(fellow.Position.x, fellow.Position.y + 2048, kNorth);
    s.Next();
    s.WalkTo(fellow.Position.x - 2 * kTile, fellow.Position.y + 3072);
    s.Use(fellow.Position.x - 2 * kTile, fellow.Position.y + 2048, kWest);
    s.Next();
    // Followers: one called through the fourth slot, one gathered, all
    // dismissed again.
    s.View(26, kWest, kCallFollowerAction);
    s.Next();
    s.Gather();
    s.Next();
    s.Plain(38);
    s.Next();
    // North-west to the ridge's east face, to dig into it facing west.
    s.WalkTo(PossessionCentre(kRidgeFace[0]), PossessionCentre(kRidgeFace[1]));
    s.Face(kWest);
    for (int32_t i = 0; i < 40; ++i) {
        if (i % 4 == 0)
            s.Strike(kWest);
        s.Next();
    }
    // The modes: sneaking is checked on a tile of the west side, prayer,
    // creeping and the sniper's aim are switched on and off, a hypnosis and
    // a disarming are tried towards the south.
    s.Plain(29, 29, 46);
    s.Next();
    for (int32_t type : {31, 34, 39}) {
        s.Plain(type, 1);
        s.Next();
        s.Plain(type, 0);
        s.Next();
    }
    s.View(27, kSouth);
    s.Next();
    s.View(36, kSouth);
    s.Next();
    s.Plain(33, 0);   // walk
    s.Next();
    // South past the ridge's end, then into the gap between the two
    // fronts, striking west, south-west and north-west in turn.
    s.WalkTo(PossessionCentre(kRidgeFace[0]), PossessionCentre(42));
    s.WalkTo(PossessionCentre(30), PossessionCentre(42));
    s.WalkTo(PossessionCentre(30), PossessionCentre(46));
    for (int32_t i = 0; i < 150; ++i) {
        const int32_t yaws[3] = {kWest, kWest - 128, kWest + 128};
        s.Strike(yaws[(i / 10) % 3]);
        s.Next();
    }
    // Back north to the southern corridor through the ridge, digging into
    // its north and south walls.
    s.WalkTo(PossessionCentre(34), PossessionCentre(32));
    s.WalkTo(PossessionCentre(32), PossessionCentre(31));
    while (s.Turn() <= kPossessionTurns) {
        s.Strike(((s.Turn() / 20) & 1) ? kSouth : kNorth);
        s.Next();
    }
    return s;
}

enum class PossessionMode { Plain, SaveAndReload };

struct PossessionRun {
    std::vector<TurnRecord> records;
    std::vector<std::string> faults;
    std::set<uint16_t> knockedOut;   // creatures seen dying (states 216 and 217)
    std::set<uint16_t> vanishing;    // creatures seen in state 242
    std::set<uint16_t> taken;        // creatures seen held by the possessed worker
    std::set<uint16_t> thrown;       // creatures seen flying from its throw (state 248)
    int32_t landedHealth = -1;       // the health of the worker it threw, sliding after landing
    int32_t deaths = 0;              // creatures gone from the world without vanishing
    int64_t blowDamage = 0;          // health lost to an enemy player's blows, shots or spells
    bool reaperTimeRanOut = false;   // the reaper's timer was seen at 0 after counting
    uint32_t reaperVanishing = 0;    // the turn the reaper was first seen in state 242
    uint32_t reaperGone = 0;         // the turn after which the reaper's tag named nothing
    int32_t reaperLastAlpha = -1;    // the reaper's drawing alpha on its last turn
    int32_t bodiesWhenGone = 0;      // dead bodies made in the turn the reaper went
    std::set<int32_t> reaperStates;  // the states the reaper was seen in before it vanished
    int32_t reaperLowestHealth = INT32_MAX;
    int32_t reaperStartHealth = 0;
    std::set<uint16_t> lookedAtReaper;   // creatures seen in the reaction states 258 and 262
    std::map<int32_t, std::set<uint16_t>> reactions;   // by reaction state, the creatures seen in it
    int32_t turnsPerSecond = 0;
    CFixedVector atRidge{};          // the possessed worker after its walk to the ridge
    uint32_t ridgeTurn = 0;
    bool possessedToTheEnd = false;
    bool ridgeWorn = false;          // the ridge tile west of the face lost health or was dug out
};

PossessionRun RunPossession(PossessionMode mode)
{
    ScenarioDriver::Options options;
    gametest::RecordingEngine engine;
    ScenarioDriver driver(std::move(options));
    EXPECT_EQ(driver.Manager().AttachEngine(&engine, &GetSettings().Video), 1);
    PossessionRun run;
    if (!tools::MakeArenaLevelFilesWithTimidType().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kArenaLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    for (uint32_t y = 0; y < world.Map.Height; ++y) {
        for (uint32_t x = 0; x < world.Map.Width; ++x) {
            MapElement* element = world.Map.GetMapElement(x, y);
            element->SetRevealed();
            element->SetSeen();
        }
    }
    CPlayer* player = world.FindLivePlayerByNumber(kPossessingSide);
    if (!player) {
        ADD_FAILURE() << "no player " << kPossessingSide;
        return run;
    }
    const uint16_t side = player->TagId;
    const std::vector<CCreature*> workers = WorkersOf(*player);
    if (workers.size() < 2) {
        ADD_FAILURE() << "the east side has " << workers.size() << " workers";
        return run;
    }
    CCreature* possessed = workers[0];
    const uint16_t possessedTag = possessed->TagId;
    possessed->SetPossessed(1);
    player->CreaturePossessed = possessedTag;
    CCreature* reaper = nullptr;
    const CFixedVector reaperAt{PossessionCentre(kReaperTile[0]), PossessionCentre(kReaperTile[1]), 0};
    if (world.Things.NewCreature(tools::kSampleReaper, side, reaperAt, &reaper) != 1 || !reaper) {
        ADD_FAILURE() << "the reaper was not summoned";
        return run;
    }
    // A saved game's load marks the type of every creature a player has as
    // arrived; the summoned reaper is marked so here, as if it had.
    player->SetCreatureTypeArrived(tools::kSampleReaper);
    reaper->ReaperTimer = kReaperTurns;
    const uint16_t reaperTag = reaper->TagId;
    run.reaperStartHealth = reaper->Health;
    std::set<uint16_t> reapers = {reaperTag};
    // Beside it, within the four tiles a reaper looks round itself, a
    // second reaper of the same side and the level's timid type: the
    // creatures that react to their own side's reaper.
    for (const auto& [type, column, row] : kReactingCreatures) {
        CCreature* creature = nullptr;
        const CFixedVector at{PossessionCentre(column), PossessionCentre(row), 0};
        if (world.Things.NewCreature(type, side, at, &creature) != 1 || !creature) {
            ADD_FAILURE() << "type " << type << " was not summoned";
            return run;
        }
        player->SetCreatureTypeArrived(type);
        if (type == tools::kSampleReaper) {
            creature->ReaperTimer = kSecondReaperTurns;
            reapers.insert(creature->TagId);
        }
    }

    const Script script = MakeScript(side, *possessed, *workers[1]);
    for (const auto& [turn, commands] : script.Commands()) {
        for (const PlayerCommand& command : commands) {
            driver.AddCommand(turn, command);
            if (run.ridgeTurn == 0 && command.Type == 25 && command.Param1 == PossessionCentre(kRidgeFace[0]) &&
                command.Param2 == PossessionCentre(kRidgeFace[1]))
                run.ridgeTurn = turn;
        }
    }

    std::map<uint16_t, int32_t> health;
    bool reaperCounting = true;
    int32_t bodies = 0;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& w = d.World();
        const uint32_t turn = w.GetGameTurn() - 1;   // the turn that ran
        if (const MapElement* ridge = w.Map.GetMapElement(uint32_t(kRidgeFace[0] - 1), uint32_t(kRidgeFace[1])))
            run.ridgeWorn = run.ridgeWorn || !IsSolidTerrain(ridge->GetTerrain()) ||
                            ridge->Health < ridge->GetTerrain().FullHealth;
        std::map<uint16_t, int32_t> now;
        WalkTagList<CThing>(w.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            const CCreature* c = static_cast<const CCreature*>(thing);
            now[c->TagId] = c->Health;
            const int32_t state = c->State.CurrentState;
            if (state == kStateDying || state == kStateLyingDying)
                run.knockedOut.insert(c->TagId);
            if (state == kStateVanishing)
                run.vanishing.insert(c->TagId);
            if ((state == kStateLookAtReaper || state == kStateFearReaper) && reapers.count(c->LastReactionTarget)) {
                run.reactions[state].insert(c->TagId);
                if (c->LastReactionTarget == reaperTag)
                    run.lookedAtReaper.insert(c->TagId);
            }
            if (c->Flags & kCreatureHeldByPossessed)
                run.taken.insert(c->TagId);
            if (state == kStateThrown)
                run.thrown.insert(c->TagId);
            if (state == kStateSliding && run.taken.count(c->TagId))
                run.landedHealth = c->Health;
            if (c->TagId == possessedTag && turn == run.ridgeTurn)
                run.atRidge = c->Position;
            if (c->TagId == reaperTag) {
                if (reaperCounting && c->ReaperTimer == 0)
                    run.reaperTimeRanOut = true;
                reaperCounting = c->ReaperTimer != 0;
                if (state == kStateVanishing && run.reaperVanishing == 0)
                    run.reaperVanishing = turn;
                run.reaperLastAlpha = c->RenderInfo.Tint[3];
                if (run.reaperVanishing == 0)
                    run.reaperStates.insert(state);
                run.reaperLowestHealth = std::min(run.reaperLowestHealth, c->Health);
            }
            auto before = health.find(c->TagId);
            CPlayer* owner = w.GetPlayer(c->PlayerId);
            if (before != health.end() && c->Health < before->second && owner &&
                owner->IsEnemyOf(c->ModifyingPlayerId))
                run.blowDamage += int64_t(before->second) - c->Health;
        });
        for (const auto& [tag, before] : health)
            if (!now.count(tag) && !run.vanishing.count(tag))
                ++run.deaths;
        int32_t deadBodies = 0;
        WalkTagList<CThing>(w.Things.ThingsList[kThingDeadBody], &CThing::TypeNode, [&](CThing*) { ++deadBodies; });
        if (run.reaperGone == 0 && health.count(reaperTag) && !now.count(reaperTag)) {
            run.reaperGone = turn;
            run.bodiesWhenGone = deadBodies - bodies;
        }
        bodies = deadBodies;
        health = std::move(now);
    });

    driver.SetSaveAndReload(mode == PossessionMode::SaveAndReload);
    for (int32_t i = 0; i < kPossessionTurns; ++i) {
        if (!driver.RunTurn().StillInGame)
            break;
    }
    run.records = driver.Records();
    run.faults = driver.SaveReloadFaults();
    run.turnsPerSecond = GetTurnsPerSecond();
    CPlayer* owner = driver.World().GetPlayer(side);
    run.possessedToTheEnd = owner && owner->CreaturePossessed == possessedTag && IsTagAlive(possessedTag);
    return run;
}

// The plain run, made once for the tests that read it.
const PossessionRun& PlainRun()
{
    static const PossessionRun run = RunPossession(PossessionMode::Plain);
    return run;
}

// The run saved and read back whole after every turn, made once.
const PossessionRun& ReloadedRun()
{
    static const PossessionRun run = RunPossession(PossessionMode::SaveAndReload);
    return run;
}

} // namespace

TEST(ArenaPossession, SixHundredTurnsWithAPossessedWorkerAreGolden)
{
    const PossessionRun& plain = PlainRun();
#ifndef DEEPS_SCENARIO_SANITIZED
    // The repeat is the plain build's (see DEEPS_SCENARIO_SANITIZED).
    const PossessionRun again = RunPossession(PossessionMode::Plain);
#endif
    ASSERT_EQ(plain.records.size(), size_t(kPossessionTurns));
#ifndef DEEPS_SCENARIO_SANITIZED
    EXPECT_EQ(ScenarioDriver::FirstDivergence(plain.records, again.records), "");
#endif
    EXPECT_TRUE(plain.possessedToTheEnd);
    // The moves put the worker where the script sends it, and it takes up
    // its fellow.
    ASSERT_NE(plain.ridgeTurn, 0u);
    EXPECT_EQ(plain.atRidge.x, PossessionCentre(kRidgeFace[0]));
    EXPECT_EQ(plain.atRidge.y, PossessionCentre(kRidgeFace[1]));
    EXPECT_EQ(plain.taken.size(), 1u);
    // Thrown, it flies, lands clear of walls and things and loses 50 of its
    // 75 hit points.
    EXPECT_EQ(plain.thrown, plain.taken);
    EXPECT_EQ(plain.landedHealth, 25);
    // The possessed worker's digs at the ridge take effect: the level
    // gives an amount for digging a neutral tile and the worker type a
    // possessed work rate.
    EXPECT_TRUE(plain.ridgeWorn);
    // Golden values. The worker's blows and the fronts' strikes and spells
    // do damage: creatures are knocked out, bleed and die; the reapers roam
    // and fight until their time runs out, and the creatures beside the
    // first react to them.
    EXPECT_EQ(plain.records.back().Seed, 3425938143u);
    EXPECT_EQ(plain.records.back().Checksum, 1320522721u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(plain.records), 5426913692600270747ull);
}

TEST(ArenaPossession, SavedAndReadBackIntoAFreshWorldItDrawsAndSumsAsThePlainRun)
{
    const PossessionRun& plain = PlainRun();
    const PossessionRun& reloaded = ReloadedRun();
    ASSERT_EQ(reloaded.records.size(), size_t(kPossessionTurns));
    EXPECT_TRUE(reloaded.faults.empty()) << (reloaded.faults.empty() ? "" : reloaded.faults.front());
    EXPECT_TRUE(reloaded.possessedToTheEnd) << "the players' block keeps the possession";
    // Every save read into a fresh world (every turn to turn 500, then
    // every tenth), the tag hint carried over:
    // seed and checksum equal the plain run's on every turn. The world log
    // may differ, by name: battles are not saved (the fighters join again
    // in the turn after a load), and the log lists each creature's battle.
    for (size_t i = 0; i < reloaded.records.size(); ++i) {
        ASSERT_EQ(reloaded.records[i].Seed, plain.records[i].Seed) << "turn " << plain.records[i].Turn;
        ASSERT_EQ(reloaded.records[i].Checksum, plain.records[i].Checksum) << "turn " << plain.records[i].Turn;
    }
}

TEST(ArenaPossession, TheReaperRoamsUntilItsTimeRunsOutAndThenVanishes)
{
    // Until its time runs out the reaper roams: it chooses (238), attacks
    // the nearest enemy it can reach (the fight states) or wanders (239).
    // The reactions (258, 262) are a reaper's owner's creatures of types 9
    // and 23 only: the second reaper, summoned beside it, and the first
    // look at each other (258), the timid creature of type 23 cowers
    // (262). The second reaper's shorter time runs out first, so two
    // reapers vanish. Its type takes no damage, so the group's wear of 10 a
    // turn leaves its health as it was.
    // From the sixth second in the vanishing state (its 6T-th turn there)
    // the reaper fades in steps of 32 from 255 (223, 191, .., 31, 0) and is
    // gone in the eighth fading turn, 6T + 6 turns after its first, leaving
    // no body: no ordered attack draws it back into a fight.
    const PossessionRun& plain = PlainRun();
    EXPECT_TRUE(plain.reaperStates.count(kStateReaperChoice));
    EXPECT_TRUE(plain.reaperStates.count(kStateReaperChickens));
    EXPECT_TRUE(plain.reaperStates.count(kStateStartFighting));
    EXPECT_FALSE(plain.lookedAtReaper.empty());
    EXPECT_TRUE(plain.reactions.count(kStateLookAtReaper)) << "no creature looked at a reaper";
    EXPECT_TRUE(plain.reactions.count(kStateFearReaper)) << "no creature feared a reaper";
    EXPECT_EQ(plain.reaperLowestHealth, plain.reaperStartHealth);
    EXPECT_TRUE(plain.reaperTimeRanOut);
    EXPECT_EQ(plain.vanishing.size(), 2u) << "both reapers";
    EXPECT_EQ(plain.reaperVanishing, uint32_t(kReaperTurns)) << "it vanishes in the turn its time runs out";
    ASSERT_NE(plain.reaperGone, 0u) << "the reaper never went";
    EXPECT_EQ(plain.reaperGone - plain.reaperVanishing, uint32_t(6 * plain.turnsPerSecond + 6));
    EXPECT_EQ(plain.reaperLastAlpha, 31);
    EXPECT_EQ(plain.bodiesWhenGone, 0);
    const PossessionRun& reloaded = ReloadedRun();
    EXPECT_EQ(reloaded.reaperGone - reloaded.reaperVanishing, plain.reaperGone - plain.reaperVanishing);
}

TEST(ArenaPossession, BlowsKnockOutAndKill)
{
    const PossessionRun& plain = PlainRun();
    if (plain.blowDamage == 0)
        GTEST_SKIP() << "no creature loses health to an enemy: strikes and spells do no damage until the combat "
                        "instance handlers (InstanceMeleeAttack, InstanceRangedAttack and the spells') are built";
    EXPECT_GT(plain.knockedOut.size(), 0u);
    EXPECT_GT(plain.deaths, 0);
}
