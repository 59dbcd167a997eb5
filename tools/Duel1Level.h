#pragma once
// The level "Duel1": the project's own 96 x 96 level for two computer
// players, written beside the other sample levels below the install
// folder's editor folder ("data/editor/Maps/Duel1.vwd" with its players,
// map, things, triggers, variables, player variables (read after the
// players: what each may build, cast and lay, and its portal's creatures),
// terrain, rooms, creatures, objects, shots, spells, traps and doors
// files). It lists the shared terrains, global
// values, creature types, objects, shots and doors that "Sample1" writes,
// and its own room types 1 to 17 on floors of its own, creature types,
// special objects, shots, Umbrex spells, trap types and a door type after
// them, and an action point, an invasion party and a trigger for the
// heroes.
//
// Players 3 (west) and 4 (east) start with a heart, four workers and gold
// only. Each has a neutral portal nearer to it than to the other, across a
// water strip from its heart, gold seams within reach, a neutral temple,
// lava strips and indestructible rock about, and the wall of indestructible
// rock between the two halves has one gap of earth. Player 3 plays by the
// settings block its player record carries; player 4 is a computer player
// of a custom game's slot (preset 0): the level is played as a custom game
// (game mode 2) whose slot 4 asks for computer player kind 0. Half an hour
// into the game the level's one trigger brings a hero party (player 1, the
// hero side, with two hero types of the level's own) in at a gate by
// player 4's heart, to destroy it. The same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fixtures/WorldDataWriter.h"

namespace tools {

inline constexpr const char* kDuel1LevelName = "Duel1";
inline constexpr int32_t kDuel1LevelSize = 96;   // tiles each way
inline constexpr int32_t kDuel1West = 3;         // player numbers
inline constexpr int32_t kDuel1East = 4;
inline constexpr int32_t kDuel1StartGold = 10000;
inline constexpr int32_t kDuel1StartWorkers = 4;

// The level's own creature types (beside Sample1's shared ten), each with
// a threat and a job it prefers.
enum Duel1CreatureType : uint8_t {
    kDuel1Warlock = 13,     // researches (job 3)
    kDuel1Trainee = 14,     // trains (job 4)
    kDuel1Tinker = 15,      // manufactures (job 5)
    kDuel1Tormentor = 16,   // tortures (job 7)
    // The heroes' own, which no portal brings.
    kDuel1Knight = 17,      // fight category 4
    kDuel1Sentinel = 18,    // fight category 2
};

// Tiles the scenario works with (column, row).
struct Duel1Tile {
    int32_t column;
    int32_t row;
};
// The centres of the hearts of players 3 and 4 (5 x 5 each).
inline constexpr Duel1Tile kDuel1Hearts[2] = {{24, 48}, {71, 48}};
// The centres of the two neutral portals (3 x 3): the first nearer player
// 3, the second nearer player 4.
inline constexpr Duel1Tile kDuel1Portals[2] = {{24, 28}, {71, 68}};
// The water strips between each heart and its portal (first and last
// tile, inclusive).
inline constexpr int32_t kDuel1WestWater[4] = {12, 37, 36, 38};
inline constexpr int32_t kDuel1EastWater[4] = {59, 57, 83, 58};

// The heroes: one party of heart breakers (index 1; two knights and two
// sentinels at level kDuel1HeroLevel) comes in at the heroes' gate, an action
// point (id 1) on the claimed ring east of player 4's heart, once the game
// has run kDuel1HeroSeconds, and walks to player 4's heart to strike it.
inline constexpr Duel1Tile kDuel1HeroGate = {74, 48};
inline constexpr uint8_t kDuel1HeroGateId = 1;
inline constexpr uint8_t kDuel1HeroPartyIndex = 1;
inline constexpr uint8_t kDuel1HeroLevel = 10;
inline constexpr int32_t kDuel1HeroSeconds = 1800;

// The settings block of player 3's record (158 bytes).
std::vector<uint8_t> MakeDuel1WestSettings();

// The level's files by path relative to the install folder (Sample1's
// shared definition files among them).
fixtures::LevelFileSet MakeDuel1LevelFiles();

// The level's own creature types (its "Creatures.vwd" records): the four
// portal types, then the two hero types.
std::vector<std::vector<uint8_t>> MakeDuel1CreatureRecords();

// The level's values (its "Variables.vld" records, the sample play values
// first).
std::vector<std::vector<uint8_t>> MakeDuel1Variables();

// The level's things: each player's workers and heart at full health and
// the specials, and with the heroes their gate and party.
fixtures::ThingsChunk MakeDuel1Things(bool withHeroes);

// Writes the level below installFolder; 0, or 1 with the reason in why.
int WriteDuel1Level(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
