// Trigger trees on Sample1: player 3 holds a tree of every condition type
// its scope and the world's answer (creature, room, door, trap and spell
// counts, gold, mana, kills, slaps, possession, flags, timers, turns,
// parties), each counting its true turns in a flag of its own, and three
// staged rounds of actions (availability, flags, timers, the score,
// messages, alliances, options, creatures, objects, traps and a door made
// on the map, terrain changed, rooms activated and taken over, the camera
// and the portals); an action point over its floor holds a tree of the
// area conditions; three creatures of player 3 hold event trees, which
// the hand (picked up, dropped, slapped) and packets set off, one of them
// being possessed by its tree (and played by the possession packets while
// it is), two of them dying by theirs; the hand also takes a body to the
// graveyard and gold to the treasury. 300 turns. The run's last record and
// fingerprint are golden: they move when a rule of trigger conditions,
// actions or events moves.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragetriggers {

constexpr int32_t kTurns = 300;
namespace wd = fixtures::worlddata;

// A node of a tree to write: a When (condition) or an Action, and the
// chain it runs when it fires.
struct TreeNode {
    bool when = false;
    uint8_t type = 0;
    uint32_t data1 = 0;
    int32_t data2 = 0;
    uint8_t repeat = 0;   // When only: 1 once, 2 every time
    std::vector<TreeNode> children;
};

constexpr uint32_t Bytes4(uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0)
{
    return uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}

// Packed tile: the column in the low 16 bits, the row in the high.
constexpr int32_t Tile(int32_t column, int32_t row)
{
    return int32_t((uint32_t(uint16_t(row)) << 16) | uint16_t(column));
}
// The same, counted from 1 (the actions that take tiles so).
constexpr int32_t Tile1(int32_t column, int32_t row) { return Tile(column + 1, row + 1); }

// Condition operators.
enum : uint8_t { kLess = 1, kAtMost = 2, kEqual = 3, kMore = 4, kAtLeast = 5, kNotEqual = 6 };

TreeNode When(uint8_t type, uint32_t data1, int32_t data2, std::vector<TreeNode> children, uint8_t repeat = 2)
{
    return TreeNode{true, type, data1, data2, repeat, std::move(children)};
}
TreeNode Act(uint8_t type, uint32_t data1 = 0, int32_t data2 = 0)
{
    return TreeNode{false, type, data1, data2, 0, {}};
}
// Adds amount to world flag index (the operand taken from the node).
TreeNode AddFlag(uint8_t flag, int32_t amount = 1)
{
    return Act(7, Bytes4(flag, 2 | 16), amount);
}
// A condition that counts its true turns in its own flag.
TreeNode Counted(uint8_t& nextFlag, uint8_t type, uint32_t data1, int32_t data2 = 0)
{
    const uint8_t flag = nextFlag++;
    return When(type, data1, data2, {AddFlag(flag, 1 + flag % 7)});
}

// Writes trees into one triggers chunk: When ids count up from 1, Action
// ids down from -1, in the order the chains are given.
class TreeWriter {
public:
    // The id of the chain's first node.
    int16_t Chain(const std::vector<TreeNode>& chain)
    {
        std::vector<int16_t> ids;
        for (const TreeNode& node : chain)
            ids.push_back(node.when ? ++m_when : int16_t(-++m_action));
        for (size_t i = 0; i < chain.size(); ++i) {
            const TreeNode& node = chain[i];
            const int16_t child = node.children.empty() ? 0 : Chain(node.children);
            const int16_t next = i + 1 < chain.size() ? ids[i + 1] : 0;
            fixtures::TriggerEntry entry;
            entry.kind = node.when ? wd::kWhenEntry : wd::kActionEntry;
            entry.bytes = fixtures::TriggerNodeBytes(int32_t(node.data1), node.data2, ids[i], next, child, node.type,
                                                     node.when ? node.repeat : 0);
            m_chunk.entries.push_back(entry);
        }
        return ids.empty() ? 0 : ids.front();
    }
    const fixtures::TriggersChunk& Chunk() const { return m_chunk; }

private:
    fixtures::TriggersChunk m_chunk;
    int16_t m_when = 0;
    int16_t m_action = 0;
};

constexpr uint8_t kP3 = uint8_t(tools::kSampleLocalPlayer);
constexpr uint8_t kP4 = uint8_t(tools::kSampleRival);
constexpr uint8_t kPointId = 1;
// Where the trigger creatures stand on player 3's floor.
constexpr int32_t kHeldTile[2] = {11, 10};
constexpr int32_t kDyingTile[2] = {12, 11};
constexpr int32_t kKilledTile[2] = {11, 12};
constexpr int32_t kBodyTile[2] = {12, 9};

// Player 3's tree: every condition counted; then rounds of actions at
// turns 20, 40 and 150.
std::vector<TreeNode> PlayerTree()
{
    uint8_t f = 0;
    std::vector<TreeNode> top;
    auto add = [&](uint8_t type, uint32_t data1, int32_t data2 = 0) { top.push_back(Counted(f, type, data1, data2)); };
    // Creatures (not workers), content and angry ones, kills.
    add(19, Bytes4(kAtLeast), 1);
    add(19, Bytes4(kMore, tools::kSampleBrawler), 0);
    add(20, Bytes4(kAtLeast), 1);
    add(21, Bytes4(kEqual, tools::kSampleBrawler), 0);
    add(22, Bytes4(kEqual), 0);
    add(22, Bytes4(kAtLeast, 0, 0, kP4), 0);
    add(23, Bytes4(kAtMost), 5);
    add(23, Bytes4(kAtLeast, 0, kP4), 0);
    // Rooms: area, availability, count, largest, capacity.
    add(24, Bytes4(kMore), 0);
    add(24, Bytes4(kEqual, 5), 25);
    add(25, Bytes4(0, 3));
    add(25, Bytes4(0, 0));
    add(25, Bytes4(kAtLeast), 1);
    add(25, Bytes4(kNotEqual, 4), 0);
    add(26, Bytes4(kAtLeast), 9);
    add(26, Bytes4(kLess, 2), 100);
    add(68, Bytes4(kAtLeast), 1);
    add(68, Bytes4(kMore, 2), 0);
    // Doors and traps: availability, blueprints, built ones, by type.
    add(27, Bytes4(0, 1));
    add(27, Bytes4(0, 0));
    add(27, Bytes4(kAtLeast, 0, 8), 1);
    add(27, Bytes4(kAtLeast, 0, 16), 1);
    add(27, Bytes4(kAtLeast), 2);
    add(27, Bytes4(kAtLeast, 1), 1);
    add(28, Bytes4(0, 1));
    add(28, Bytes4(0, 0));
    add(28, Bytes4(kAtLeast, 0, 8), 1);
    add(28, Bytes4(kAtLeast, 0, 16), 1);
    add(28, Bytes4(kAtLeast), 1);
    add(28, Bytes4(kMore, tools::kSampleBoulderTrap), 0);
    add(28, Bytes4(kEqual, tools::kSampleSentryTrap), 1);
    // Spells, gold, mana.
    add(29, Bytes4(0, tools::kSampleSpellCallToArms));
    add(29, Bytes4(0, 0));
    add(30, Bytes4(kMore), 2000);
    add(31, Bytes4(kAtLeast), 1);
    add(32, Bytes4(kAtLeast), 1);
    add(33, 0);
    // Killed by a player, levels, slaps, the camera, possession, dying.
    add(47, Bytes4(0));
    add(47, Bytes4(kP4));
    add(52, Bytes4(kAtLeast, 0, 0, 2), 1);
    add(71, Bytes4(kAtLeast), 1);
    add(72, 0);
    add(73, Bytes4(kEqual), 0);
    add(74, Bytes4(kAtLeast), 1);
    // The world's conditions: flags, the score, timers, the time limit,
    // turns, creatures, parties, attempts.
    add(1, Bytes4(kEqual, 0, 1), 0);
    add(1, Bytes4(kAtLeast, 128, 1), 1);
    add(1, Bytes4(kMore, 1, 0, 2));
    add(2, Bytes4(kAtLeast, 0, 1), 5);
    add(2, Bytes4(kEqual, 16, 0), 500);
    add(2, Bytes4(kAtLeast, 1, 0, 0));
    add(34, Bytes4(kAtLeast), 25);
    add(35, Bytes4(kAtLeast, 0), 1);
    add(35, Bytes4(kEqual, tools::kSampleBat), 1);
    add(43, 0);
    add(44, Bytes4(kEqual, 0), 0);
    add(45, Bytes4(kEqual, 0), 0);
    add(64, Bytes4(kEqual, 0), 0);
    add(46, 0);
    add(67, Bytes4(kAtLeast), 0);
    // Events: taken into hand, dropped, slapped, the packets' events, walls
    // lost and taken, a creature left, pay day.
    add(58, 0);
    add(59, 0);
    add(60, 0);
    add(53, Bytes4(1, 2));
    add(53, Bytes4(0, 241));
    add(56, 0);
    add(57, 0);
    add(61, 0);
    add(48, 0);

    // Round 1, turn 20: state of the level and the players.
    top.push_back(When(34, Bytes4(kAtLeast), 5,
                       {
                           Act(8, Bytes4(0)),
                           Act(8, Bytes4(1)),
                           Act(6, Bytes4(kP3, 1, 6, 1)),
                           Act(6, Bytes4(kP3, 2, tools::kSampleBrute, 1)),
                           Act(6, Bytes4(kP3, 3, tools::kSampleIronDoor, 1)),
                           Act(6, Bytes4(kP3, 4, tools::kSampleBoulderTrap, 1)),
                           Act(6, Bytes4(kP3, 5, tools::kSampleSpellHeal, 0)),
                           Act(7, Bytes4(127, 2 | 8), 5),
                           Act(7, Bytes4(127, 0), 1),
                           Act(7, Bytes4(128, 2 | 16), 10),
                           Act(24, Bytes4(7), 0),
                           Act(25),
                           Act(34),
                           Act(37, Bytes4(1)),
                           Act(42),
                           Act(50, 0, 5),
                           Act(4, 12, 1),
                           Act(5),
                           Act(9, Bytes4(2, 3, 1), 40),
                           Act(16, Bytes4(1, 1), 100),
                           Act(18, Bytes4(kP3, kP4, 0)),
                           Act(23, 0, 500),
                           Act(44, Bytes4(1)),
                           Act(45, Bytes4(1)),
                           Act(51, Bytes4(1)),
                           Act(46, Bytes4(1), Tile1(9, 9)),
                           Act(47, Bytes4(6)),
                           Act(48, Bytes4(1, 1)),
                       },
                       1));
    // Round 2, turn 40: things made on the map, the map changed, the
    // camera and the input.
    top.push_back(When(34, Bytes4(kAtLeast), 10,
                       {
                           Act(28, Bytes4(tools::kSampleBrawler, 3)),
                           Act(1, Bytes4(tools::kSampleScout, kP3, 2, 1), Tile(12, 10)),
                           Act(1, Bytes4(tools::kSampleHusk, kP3, 1, 0x84), Tile(12, 7)),
                           Act(2, Bytes4(1, kP3), Tile(11, 7)),
                           Act(39, Bytes4(tools::kSampleWoodenDoor, kP3), Tile(6, 5)),
                           Act(40, Bytes4(tools::kSampleSentryTrap, kP3), Tile(12, 6)),
                           Act(22, Bytes4(8, kP3), Tile1(14, 8)),
                           Act(22, Bytes4(13, kP3), Tile1(12, 8)),
                           Act(22, Bytes4(8, kP3), Tile1(8, 12)),
                           Act(32, 0, Tile1(3, 3)),
                           Act(41, 1, Tile(9, 9)),
                           Act(49, Bytes4(0, kP3), Tile1(18, 15)),
                           Act(17, Bytes4(kPointId, 0)),
                           Act(17, Bytes4(kPointId, 1)),
                           Act(14, Bytes4(0, 0), 0),
                           Act(26, Bytes4(kPointId)),
                           Act(27, Bytes4(kPointId, 2, 90, 0), 2),
                           Act(31, Bytes4(1, kPointId, 1)),
                           Act(38, Bytes4(0)),
                           Act(38, Bytes4(1)),
                       },
                       1));
    // Round 3, turn 150: undone again.
    top.push_back(When(34, Bytes4(kAtLeast), 40,
                       {
                           Act(37, Bytes4(0)),
                           Act(9, Bytes4(0, 0, 0)),
                           Act(16, Bytes4(1, 0)),
                           Act(18, Bytes4(kP3, kP4, 1)),
                           Act(44, Bytes4(0)),
                           Act(45, Bytes4(0)),
                           Act(51, Bytes4(0)),
                           Act(46, Bytes4(0)),
                           Act(7, Bytes4(128, 2), 3),
                       },
                       1));
    return top;
}

// The action point's tree: the area conditions, each counted.
std::vector<TreeNode> PointTree()
{
    uint8_t f = 70;
    std::vector<TreeNode> top;
    auto add = [&](uint8_t type, uint32_t data1, int32_t data2 = 0) { top.push_back(Counted(f, type, data1, data2)); };
    add(39, Bytes4(kAtLeast, kP3), 1);
    add(39, Bytes4(kAtLeast, 0, 0, 6), 1);
    add(39, Bytes4(kAtLeast, kP3, tools::kSampleWorker), 1);
    add(39, Bytes4(kAtLeast, kP3, 1, 6), 1);
    add(40, Bytes4(kAtLeast, kP3), 1);
    add(42, Bytes4(kAtLeast, 0, 8), 1);
    add(40, Bytes4(kAtLeast, kP3, 8), 1);
    add(40, Bytes4(kAtLeast), 1);
    add(41, Bytes4(0, kP3));
    add(41, Bytes4(0, 0, 8));
    add(62, Bytes4(kAtLeast, kP3), 1);
    add(69, Bytes4(0, kP3));
    add(70, Bytes4(0, kP3));
    add(70, Bytes4(0, 0, 0, 6));
    add(34, Bytes4(kAtLeast), 12);
    return top;
}

// The held creature's tree: what it does when taken, slapped, attacked
// and the rest of the creature events; the conditions of its own scope
// run in the chain of its pick-up.
std::vector<TreeNode> HeldTree()
{
    uint8_t f = 90;
    std::vector<TreeNode> taken = {
        Counted(f, 36, Bytes4(kAtLeast), 50),
        Counted(f, 37, Bytes4(kAtLeast), 0),
        When(49, Bytes4(kAtLeast), 1,
             {Act(29), Act(30, 5), Act(33, 1), Act(36, Bytes4(1)), Act(42, Bytes4(1)), Act(43)}),
        Counted(f, 19, Bytes4(kAtLeast), 1),
    };
    std::vector<TreeNode> top = {
        When(65, 0, 0, taken),
        When(5, 0, 0, {Act(20), Act(33, 0), Act(21), Act(42, Bytes4(0))}, 1),
    };
    for (uint8_t event : {3, 4, 6, 7, 8, 9, 10, 11, 12, 54})
        top.push_back(Counted(f, event, 0));
    return top;
}

// Two creatures that die by their trees when slapped: one as a body
// leaves, one at once without a trace.
std::vector<TreeNode> DyingTree(uint8_t how)
{
    uint8_t f = uint8_t(110 + how * 4);
    return {When(5, 0, 0, {Act(35, Bytes4(how))}, 1), Counted(f, 4, 0), Counted(f, 12, 0)};
}

struct TreeRoots {
    fixtures::TriggersChunk chunk;
    int16_t player = 0, point = 0, held = 0, dying = 0, killed = 0;
};

TreeRoots Trees()
{
    TreeWriter writer;
    TreeRoots roots;
    roots.player = writer.Chain(PlayerTree());
    roots.point = writer.Chain(PointTree());
    roots.held = writer.Chain(HeldTree());
    roots.dying = writer.Chain(DyingTree(1));
    roots.killed = writer.Chain(DyingTree(0));
    roots.chunk = writer.Chunk();
    return roots;
}

fixtures::LevelFileSet TriggerLevel()
{
    const TreeRoots roots = Trees();
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    content.players[2] = fixtures::PlayerRecord(tools::kSampleLocalPlayer, 3000, roots.player, tools::kSampleViewColumn,
                                                tools::kSampleViewRow, "");
    auto addThing = [&](int32_t kind, const std::vector<uint8_t>& bytes) {
        fixtures::ThingEntry entry;
        entry.kind = kind;
        entry.bytes = bytes;
        content.things.things.push_back(entry);
    };
    // Player 3's walled floor and the ring round it.
    addThing(wd::kThingActionPoint, fixtures::ActionPointThing(5, 5, 14, 13, 0, 0, roots.point, kPointId, 0));
    auto creature = [&](const int32_t tile[2], uint8_t type, int16_t root) {
        fixtures::CreatureThingFields fields;
        fields.column = tile[0];
        fields.row = tile[1];
        fields.type = type;
        fields.level = 2;
        fields.triggerRoot = root;
        addThing(wd::kThingPlayerCreature, fixtures::PlayerCreatureThing(fields, 0, kP3));
    };
    creature(kHeldTile, tools::kSampleBrawler, roots.held);
    creature(kDyingTile, tools::kSampleHusk, roots.dying);
    creature(kKilledTile, tools::kSampleScout, roots.killed);
    // A body on player 3's floor for the hand to take to the graveyard.
    addThing(wd::kThingDeadBody, fixtures::DeadBodyThing(kBodyTile[0], kBodyTile[1], tools::kSampleHusk, 2));
    fixtures::LevelFileSet files = tools::MakeSampleLevelFiles(content);
    files.Add(std::string("data/editor/Maps/") + tools::kSampleLevelName + "Triggers.vld",
              fixtures::WorldDataWriter().AddTriggers(roots.chunk).Build());
    return files;
}

struct TriggersRun {
    std::vector<TurnRecord> records;
    std::vector<int32_t> flags;   // the world flags at the end
    int32_t score = 0;
    int32_t p3Creatures = 0;
    bool portalsOpenAt100 = false;
    bool alliedAt100 = false;
    bool alliedAtEnd = true;
    bool portalsOpenAtEnd = true;
    int32_t possessedTurns = 0;
    int32_t bodyOrGoldInHandTurns = 0;   // turns 130 to 149 with something in player 3's hand   // turns the held creature was possessed by its tree
    bool heldAlive = false, dyingAlive = false, killedAlive = true;
};

uint16_t CreatureAt(CWorld& world, const int32_t tile[2])
{
    uint16_t tag = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        if (!tag && int32_t(thing->Position.x >> 12) == tile[0] && int32_t(thing->Position.y >> 12) == tile[1])
            tag = thing->TagId;
    });
    return tag;
}

// A tag that names a creature still in play (dying ones too).
bool IsLiveCreature(uint16_t tag)
{
    const CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
    return thing && thing->Type == kThingCreature;
}

TriggersRun PlayTriggers()
{
    ScenarioDriver driver;
    TriggersRun run;
    if (!TriggerLevel().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    CPlayer* local = world.Players.GetPlayerByNumber(tools::kSampleLocalPlayer);
    CPlayer* rival = world.Players.GetPlayerByNumber(tools::kSampleRival);
    if (!local || !rival) {
        ADD_FAILURE() << "no player 3 or 4";
        return run;
    }
    const uint16_t p3 = local->TagId;
    const uint16_t held = CreatureAt(world, kHeldTile);
    const uint16_t dying = CreatureAt(world, kDyingTile);
    const uint16_t killed = CreatureAt(world, kKilledTile);
    EXPECT_NE(held, 0);
    EXPECT_NE(dying, 0);
    EXPECT_NE(killed, 0);
    using commandtest::MakeCommand;
    enum : int32_t {
        kSelectDig = 40, kPickUp = 57, kPickUpObject = 59, kPickUpBody = 60, kDrop = 61, kSlap = 62,
        kEndPossession = 21, kPlayerEvent = 114,
    };
    // A dig east of the ring, inside the action point.
    driver.AddCommand(5, MakeCommand(kSelectDig, p3, Tile(14, 10), Tile(14, 12)));
    driver.AddCommand(60, MakeCommand(kPickUp, p3, held));
    driver.AddCommand(70, MakeCommand(kDrop, p3, 10 * 4096 + 2048, 10 * 4096 + 2048, 0));
    driver.AddCommand(80, MakeCommand(kSlap, p3, held));
    // While the held creature is possessed (its slap's tree possessed it),
    // it is moved into the chamber by player 4's scout, casts, calls a
    // follower, strikes, hypnotises, uses, sneaks, changes form, prays,
    // runs, creeps, aims, disarms, gathers and dismisses.
    {
        enum : int32_t {
            kMove = 25, kAction = 26, kHypnotise = 27, kUse = 28, kSneakCheck = 29, kBatForm = 30, kPray = 31,
            kMovement = 33, kCreep = 34, kDisarm = 36, kGather = 37, kDismiss = 38, kSniper = 39,
        };
        constexpr int32_t kX = 21 * 4096 + 2048, kY = 12 * 4096 + 2048;
        auto view = [&](uint32_t turn, int32_t type, int32_t x, int32_t y, uint32_t extra) {
            driver.AddCommand(turn, MakeCommand(type, p3, x | (512 << 20), y, int32_t(extra)));
        };
        driver.AddCommand(82, MakeCommand(kMove, p3, kX, kY, 0));
        view(83, kAction, kX + 4096, kY, 0u << 28);
        view(83, kAction, kX + 4096, kY, 3u << 28);
        view(84, kAction, kX + 4096, kY, 1u << 27);
        view(84, kHypnotise, kX + 4096, kY, 0);
        view(85, kUse, kX, kY + 4096, 0);
        driver.AddCommand(85, MakeCommand(kSneakCheck, p3, 22, 12));
        for (const int32_t type : {kBatForm, kPray, kMovement, kCreep, kSniper})
            driver.AddCommand(86, MakeCommand(type, p3, 1));
        driver.AddCommand(87, MakeCommand(kPray, p3, 0));
        view(87, kDisarm, kX, kY, 0);
        driver.AddCommand(87, MakeCommand(kGather, p3, held));
        driver.AddCommand(88, MakeCommand(kDismiss, p3));
    }
    driver.AddCommand(90, MakeCommand(kEndPossession, p3));
    driver.AddCommand(95, MakeCommand(kPlayerEvent, p3, 1, 2));
    driver.AddCommand(96, MakeCommand(kPlayerEvent, p3, 0, 241));
    // The body into the graveyard, a gold pile into the treasury.
    uint16_t body = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingDeadBody], &CThing::TypeNode, [&](CThing* thing) {
        if (!body)
            body = thing->TagId;
    });
    uint16_t gold = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
        if (!gold && int32_t(thing->Position.x >> 12) == 7 && int32_t(thing->Position.y >> 12) == 7)
            gold = thing->TagId;
    });
    EXPECT_NE(body, 0);
    EXPECT_NE(gold, 0);
    driver.AddCommand(130, MakeCommand(kPickUpBody, p3, body));
    driver.AddCommand(136, MakeCommand(kDrop, p3, 12 * 4096 + 2048, 2 * 4096 + 2048, 0));
    driver.AddCommand(140, MakeCommand(kPickUpObject, p3, gold));
    driver.AddCommand(146, MakeCommand(kDrop, p3, 9 * 4096 + 2048, 7 * 4096 + 2048, 0));
    driver.AddCommand(110, MakeCommand(kSlap, p3, dying));
    driver.AddCommand(120, MakeCommand(kSlap, p3, killed));
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        if (d.World().GetGameTurn() == 100) {
            run.portalsOpenAt100 = (local->PlayerFlags & kPlayerFlagPortalsOpen) != 0;
            run.alliedAt100 = local->Ally[rival->Number] != 0;
        }
        // Ten turns after its slap; later arrivals may take its tag again.
        if (d.World().GetGameTurn() == 130)
            run.killedAlive = IsLiveCreature(killed);
        if (d.World().GetGameTurn() >= 130 && d.World().GetGameTurn() < 150 && local->NumberOfThingsInHand > 0)
            ++run.bodyOrGoldInHandTurns;
        if (local->CreaturePossessed == held)
            ++run.possessedTurns;
    });
    run.records = driver.Run(kTurns);
    for (uint8_t flag : world.TriggerFlag)
        run.flags.push_back(flag);
    run.score = world.LevelScore;
    run.alliedAtEnd = local->Ally[rival->Number] != 0;
    run.portalsOpenAtEnd = (local->PlayerFlags & kPlayerFlagPortalsOpen) != 0;
    run.heldAlive = IsLiveCreature(held);
    run.dyingAlive = IsLiveCreature(dying);
    return run;
}

} // namespace coveragetriggers

TEST(CoverageScenario, Sample1TriggerTreesOfAPlayerAnActionPointAndCreaturesPlay)
{
    using namespace coveragetriggers;
    const TriggersRun run = PlayTriggers();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    ASSERT_EQ(run.flags.size(), size_t(kTriggerFlagCount));
    // Round 1 opened the portals and allied players 3 and 4; round 3 closed
    // and broke them again and took 3 from the score of 10.
    EXPECT_TRUE(run.portalsOpenAt100);
    EXPECT_TRUE(run.alliedAt100);
    EXPECT_FALSE(run.portalsOpenAtEnd);
    EXPECT_FALSE(run.alliedAtEnd);
    EXPECT_EQ(run.score, 7);
    // Flag 127: set to 5, then less flag 1 as it stood then (20 turns of
    // 2), as a byte.
    EXPECT_EQ(run.flags[127], 221);
    // The hand's and the packets' events fired once each: taken into hand
    // (flag 59, by 4), the packet event of keys 1, 2 (flag 62, by 7) and of
    // keys 0, 241 (flag 63, by 1); the held creature's pick-up chain ran
    // once (flags 90 and 91).
    EXPECT_EQ(run.flags[59], 4);
    EXPECT_EQ(run.flags[62], 7);
    EXPECT_EQ(run.flags[63], 1);
    EXPECT_EQ(run.flags[90], 7);
    EXPECT_EQ(run.flags[91], 1);
    // The slap possessed the held creature until the end-possession packet
    // ten turns later; the other two died by their trees, one at once.
    EXPECT_GT(run.possessedTurns, 0);
    EXPECT_LE(run.possessedTurns, 10);
    EXPECT_TRUE(run.heldAlive);
    EXPECT_TRUE(run.dyingAlive);
    EXPECT_FALSE(run.killedAlive);
    // The body and the gold pile were each held for a few turns.
    EXPECT_GT(run.bodyOrGoldInHandTurns, 4);
    EXPECT_EQ(run.records.back().Checksum, 2056798475u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 13781120567844551103ull);
}
