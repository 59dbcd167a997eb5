/*
 * Builds a fixture game whose result depends only on its script: a command table, a small walled
 * level and a generated list of player commands. A driver made from the options owns the world,
 * attaching installs the table, and the level builder then fills that attached world. The script
 * is computed apart from the driver and can be queued as live input or written as packets, so both
 * routes carry the same commands. The handlers ignore the issuing player and reach either the
 * world's own rules or the global game manager.
 */
#include "GameManagerScenario.h"

#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "library/Settings.h"

namespace looptest {

namespace {

constexpr int32_t kMapSize = 32;
constexpr int32_t kWallTerrain = 9;       // the terrain tremors damage
constexpr int32_t kQuakeRadius = 3 * 4096;

// A member pointer of a derived class does not convert to a base class's by itself, hence the
// cast. The resulting handler may only be called on an object that really is a ScenarioWorld.
template <typename Member>
WorldCommandHandler Handler(Member member)
{
    return static_cast<WorldCommandHandler>(member);
}

const WorldCommandEntry kScenarioCommands[] = {
    {32, Handler(&ScenarioWorld::Nothing)},
    {44, Handler(&ScenarioWorld::Nothing)},
    {45, Handler(&ScenarioWorld::AddGameSpeed)},
    {46, Handler(&ScenarioWorld::SetGameSpeed)},
    {92, Handler(&ScenarioWorld::Pause)},
    {kScenarioQuake, Handler(&ScenarioWorld::Quake)},
    {kScenarioTimedArea, Handler(&ScenarioWorld::TimedArea)},
    {kScenarioTriggerFlag, Handler(&ScenarioWorld::TriggerFlagCommand)},
    {kScenarioObjective, Handler(&ScenarioWorld::Objective)},
    {kScenarioScore, Handler(&ScenarioWorld::Score)},
    {0, nullptr},
};

// Keeps the speed within 2 to 16 turns a second: 46 becomes 16 and -5 becomes 2.
int32_t ClampGameSpeed(int32_t value)
{
    return value <= 2 ? 2 : value >= 16 ? 16 : value;
}

PlayerCommand Command(int32_t type, int32_t p1, int32_t p2, int32_t p3, uint16_t player)
{
    PlayerCommand command;
    command.Type = type;
    command.Param1 = p1;
    command.Param2 = p2;
    command.Param3 = p3;
    command.Player = player;
    return command;
}

} // namespace

// The table goes in only after the base world has attached; if that fails, 0 is returned and no
// scenario command is installed.
int32_t ScenarioWorld::Attach()
{
    if (!TestWorld::Attach())
        return 0;
    BuildCommandTable(kScenarioCommands);
    return 1;
}

int32_t ScenarioWorld::Nothing(const PlayerCommand&)
{
    return 1;
}

// The sum is clamped, not the step, so 6 plus 40 gives 16. Without a game manager the command
// changes nothing but still returns 1.
int32_t ScenarioWorld::AddGameSpeed(const PlayerCommand& command)
{
    if (GameManager)
        GameManager->TurnsPerSecond = ClampGameSpeed(GameManager->TurnsPerSecond + command.Param1);
    return 1;
}

int32_t ScenarioWorld::SetGameSpeed(const PlayerCommand& command)
{
    if (GameManager)
        GameManager->TurnsPerSecond = ClampGameSpeed(command.Param1);
    return 1;
}

// Game mode 3 ignores the command, yet it still returns 1. The scenario's own mode is 1, so its
// pauses take effect.
int32_t ScenarioWorld::Pause(const PlayerCommand& command)
{
    if (GameManager && GetSettings().Game.GameMode != 3)
        GameManager->SetPaused(command.Param1);
    return 1;
}

int32_t ScenarioWorld::Quake(const PlayerCommand& command)
{
    AddTremor(command.Param1, command.Param2, uint16_t(command.Param3), kQuakeRadius);
    return 1;
}

int32_t ScenarioWorld::TimedArea(const PlayerCommand& command)
{
    SetTimedArea(uint8_t(command.Param1), uint16_t(command.Param2));
    return 1;
}

int32_t ScenarioWorld::TriggerFlagCommand(const PlayerCommand& command)
{
    // The unsigned cast before the remainder keeps a negative number inside the array: with 128
    // flags, -1 lands on flag 127. The value keeps its low 8 bits.
    TriggerFlag[uint32_t(command.Param1) % kTriggerFlagCount] = uint8_t(command.Param2);
    return 1;
}

int32_t ScenarioWorld::Objective(const PlayerCommand& command)
{
    SetLevelObjective(command.Param1, command.Param2, command.Param3);
    return 1;
}

int32_t ScenarioWorld::Score(const PlayerCommand& command)
{
    AddToLevelScore(command.Param1);
    return 1;
}

// Each call makes a new world, held by a unique_ptr, so the options have to be moved into the
// driver and two drivers never share a world.
gametest::ScenarioDriver::Options ScenarioOptions()
{
    gametest::ScenarioDriver::Options options;
    options.GameMode = 1;
    options.World = std::make_unique<ScenarioWorld>();
    options.LevelName = u"LoopScenario";
    return options;
}

void BuildScenarioWorld(gametest::ScenarioDriver& driver)
{
    // Valid only when the driver was made with a ScenarioWorld, as ScenarioOptions does; the cast
    // is not checked at run time.
    ScenarioWorld& world = static_cast<ScenarioWorld&>(driver.World());
    driver.CreatePlayer(1);
    driver.CreatePlayer(2);
    world.LocalTag = driver.CreatePlayer(3);
    const uint16_t enemy = driver.CreatePlayer(4);
    driver.SetLocalPlayer(world.LocalTag);
    GlobalVariables* globals = GetGlobalVariables();
    globals->SetValue(kVariableGameTicksPerSecond, 4);
    globals->TremorDamage = 300;
    // The map must be open before tiles are blocked or elements fetched below.
    world.Map.Open(&world, kMapSize, kMapSize);
    for (int32_t y = 0; y < kMapSize; ++y) {
        for (int32_t x = 0; x < kMapSize; ++x) {
            // True where x and y differ by a multiple of 5, so walls form diagonals covering about
            // a fifth of the tiles: x = 0, 5, 10 in row 0 and x = 1, 6, 11 in row 1.
            if ((x * 7 + y * 3) % 5 != 0)
                continue;
            world.BlockTile(x, y);
            MapElement* element = world.Map.GetMapElement(uint32_t(x), uint32_t(y));
            element->TerrainType = kWallTerrain;
            element->Health = 32000;
            element->OwnerWord = enemy;
        }
    }
    CActionPoint* point = nullptr;
    // Numbers 1 to 3 match the range from which the script draws its timed areas.
    world.Things.CreateActionPoint(1, 2, 2, 6, 6, &point);
    world.Things.CreateActionPoint(2, 10, 4, 20, 9, &point);
    world.Things.CreateActionPoint(3, 0, 20, 31, 31, &point);
    world.LevelTimeLimit = 9000;
}

// Zero or negative frames give an empty script. No period used below divides 2500, so the burst
// there stands alone and just fills the limit of 16 commands a frame.
std::vector<std::vector<PlayerCommand>> ScenarioScript(int32_t frames, uint16_t player)
{
    std::vector<std::vector<PlayerCommand>> script(size_t(frames > 0 ? frames : 0));
    // A small linear congruential sequence picks places and values; it is
    // the script's own and never touches the world's seed.
    uint32_t state = 12345;
    // The arithmetic wraps at 32 bits, and the shift drops the low bits, which repeat quickly in
    // such a sequence. The range must not be zero.
    auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return int32_t((state >> 8) % range);
    };
    // Each value is drawn into its own variable, in order: the order in
    // which a call's arguments are evaluated differs between compilers.
    auto add = [&next](std::vector<PlayerCommand>& commands, int32_t type, uint32_t range1, int32_t base1,
                       uint32_t range2, int32_t base2, uint32_t range3, int32_t base3, uint16_t who) {
        // A range of 0 passes the base as it is and draws nothing, so changing one range or adding
        // a draw shifts every later value. The first draw, at frame 156, gives 38 of 50, hence a
        // score of 39.
        const int32_t p1 = range1 ? base1 + next(range1) : base1;
        const int32_t p2 = range2 ? base2 + next(range2) : base2;
        const int32_t p3 = range3 ? base3 + next(range3) : base3;
        commands.push_back(Command(type, p1, p2, p3, who));
    };
    for (int32_t frame = 1; frame <= frames; ++frame) {
        std::vector<PlayerCommand>& commands = script[size_t(frame - 1)];
        // Quiet stretches: the first 150 frames and frames 4001 to 5000.
        if (frame <= 150 || (frame > 4000 && frame <= 5000))
            continue;
        if (frame % 97 == 0) {
            // At a tile centre: 4096 world units a tile.
            const int32_t x = next(kMapSize) * 4096 + 2048;
            const int32_t y = next(kMapSize) * 4096 + 2048;
            // The place is already drawn, so only the length is drawn here: 20 to 79 turns.
            add(commands, kScenarioQuake, 0, x, 0, y, 60, 20, player);
        }
        if (frame % 211 == 0)
            add(commands, kScenarioTimedArea, 3, 1, 40, 5, 0, 0, player);
        if (frame % 53 == 0)
            add(commands, kScenarioTriggerFlag, 128, 0, 256, 0, 0, 0, player);
        if (frame % 389 == 0)
            add(commands, kScenarioObjective, 6, 0, 1000, 0, 256, 0, player);
        if (frame % 13 == 0)
            add(commands, kScenarioScore, 50, 1, 0, 0, 0, 0, player);
        if (frame % 301 == 0)
            add(commands, 2, 100000, 0, 100000, 0, 0, 0, player);  // a camera command: not the world's
        // Odd frames send 44 and even ones 32: frame 503 gives 44, frame 1006 gives 32.
        if (frame % 503 == 0)
            commands.push_back(Command(32 + 12 * (frame % 2), 0, 0, 0, player));
        // A burst of sixteen in one frame.
        if (frame == 2500)
            for (int32_t i = 0; i < 16; ++i)
                commands.push_back(Command(kScenarioScore, i, 0, 0, player));
        // Two pauses, the second one resumed twice and paused twice.
        if (frame == 2000 || frame == 7000 || frame == 7010)
            commands.push_back(Command(92, 1, 0, 0, player));
        if (frame == 2100 || frame == 7050 || frame == 7060)
            commands.push_back(Command(92, 0, 0, 0, player));
        // Game speed: 8, then 6, then the limits.
        if (frame == 3000)
            commands.push_back(Command(46, 8, 0, 0, player));
        if (frame == 3500)
            commands.push_back(Command(45, -2, 0, 0, player));
        // From 6 this reaches 46, which the handler cuts to the upper limit of 16.
        if (frame == 6000)
            commands.push_back(Command(45, 40, 0, 0, player));
        // Below the lower limit, so the speed becomes 2.
        if (frame == 6500)
            commands.push_back(Command(46, -5, 0, 0, player));
        if (frame == 8000)
            commands.push_back(Command(46, 4, 0, 0, player));
    }
    return script;
}

void AddScriptAsInput(gametest::ScenarioDriver& driver, const std::vector<std::vector<PlayerCommand>>& script)
{
    for (size_t i = 0; i < script.size(); ++i)
        for (const PlayerCommand& command : script[i])
            driver.AddInput(int32_t(i + 1), command);
}

void AddScriptAsPackets(gametest::ScenarioDriver& driver, const std::vector<std::vector<PlayerCommand>>& script)
{
    // Packets are keyed by turn, so this matches the input route only while each frame plays one
    // turn.
    for (size_t i = 0; i < script.size(); ++i)
        for (const PlayerCommand& command : script[i])
            driver.AddCommand(uint32_t(i + 1), command);
}

} // namespace looptest
