#pragma once
// A small fixture world for the game loop's driver tests: a script of
// player commands that the scenario driver plays as a game, frame by frame
// through the game manager, the local turn source and the recorder. (The
// long golden scenario runs on the sample level with the world's own
// commands: GameManagerScenarioTest.)
//
// Four players (the local one is number 3), a 32 x 32 map with walls that
// tremors shake, three action points for timed areas, and a level time
// limit. Its command table gives the game's own meaning to types 32 and 44
// (nothing), 45 and 46 (game speed) and 92 (pause); types 94 to 98, which
// name no command of the game, reach world rules directly, so that a test
// can see a command take effect in a given turn:
//   94 quake: a tremor at world x P1, y P2 for P3 turns, radius 3 tiles
//   95 timed area: the area of action point P1 for P2 turns
//   96 trigger flag: flag P1 (0..127) = P2
//   97 objective: objective P1 (0..5) = P2, value byte P3
//   98 score: the level score + P1
#include <cstdint>
#include <vector>

#include "game/loop/TurnPacket.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"

namespace looptest {

inline constexpr int32_t kScenarioQuake = 94;
inline constexpr int32_t kScenarioTimedArea = 95;
inline constexpr int32_t kScenarioTriggerFlag = 96;
inline constexpr int32_t kScenarioObjective = 97;
inline constexpr int32_t kScenarioScore = 98;

class ScenarioWorld : public gametest::TestWorld {
public:
    int32_t Attach() override;

    int32_t Nothing(const PlayerCommand& command);
    int32_t AddGameSpeed(const PlayerCommand& command);
    int32_t SetGameSpeed(const PlayerCommand& command);
    int32_t Pause(const PlayerCommand& command);
    int32_t Quake(const PlayerCommand& command);
    int32_t TimedArea(const PlayerCommand& command);
    int32_t TriggerFlagCommand(const PlayerCommand& command);
    int32_t Objective(const PlayerCommand& command);
    int32_t Score(const PlayerCommand& command);

    uint16_t LocalTag = 0;
};

// Driver options for the scenario: a fixture world, game mode 1.
gametest::ScenarioDriver::Options ScenarioOptions();
// Builds the fixture level in the driver's (attached) world.
void BuildScenarioWorld(gametest::ScenarioDriver& driver);

// The commands of each frame (index 0 is frame 1), at most 16 a frame, so
// that each frame's commands travel in that frame's packet. Quiet
// stretches, bursts, two pauses, game-speed changes and commands the world
// does not take (a camera command) are in it.
std::vector<std::vector<PlayerCommand>> ScenarioScript(int32_t frames, uint16_t player);

// Queues the script as player input (AddInput) or writes it as the
// driver's packet list (AddCommand, by turn).
void AddScriptAsInput(gametest::ScenarioDriver& driver, const std::vector<std::vector<PlayerCommand>>& script);
void AddScriptAsPackets(gametest::ScenarioDriver& driver, const std::vector<std::vector<PlayerCommand>>& script);

} // namespace looptest
