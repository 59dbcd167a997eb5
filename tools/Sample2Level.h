#pragma once
// The sample level "Sample2": the project's own 64 x 64 level of the rooms
// that keep, hold and amuse creatures and of the jobs that need no room,
// written beside "Sample1" below the install folder's editor folder
// ("data/editor/Maps/Sample2.vwd" with its players, map, things, triggers,
// variables, terrain, rooms, objects, creatures and traps files). It
// shares Sample1's terrains, global values, creature types, shots, objects,
// traps and doors ("Terrain.vwd", "GlobalVariables.vwd", "Creatures.vwd",
// "Shots.vwd", "Objects.vwd", "Traps.vwd", "Doors.vwd"), which the sample
// level writes, and lists its own room types, room floors, object types,
// creature types and trap type after them.
//
// Player 3 rules the north-west quarter: a heart, treasury, lair,
// hatchery, portal, guard post, prison (its door on its top edge), torture
// room, temple, graveyard (bodies in it), crypt, casino and combat pit.
// Player 4 rules the north-east quarter with a heart, treasury, lair,
// hatchery, portal, guard post, prison, torture room and temple. Player 5
// has a heart and a lair but no portal, and angry creatures. The heroes
// patrol chains of action points along player 3's border, wait on the
// southern plain, and explore the unowned land; the level's first trigger
// allies them with player 5 both ways at once, so they pass its domain
// and heart by. A wooden bridge crosses a
// lava channel, a stone bridge a water channel. The same bytes on every
// run.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fixtures/WorldDataWriter.h"

namespace tools {

inline constexpr const char* kSample2LevelName = "Sample2";
inline constexpr int32_t kSample2LevelSize = 64;       // tiles each way
inline constexpr int32_t kSample2West = 3;             // player numbers
inline constexpr int32_t kSample2East = 4;
inline constexpr int32_t kSample2Portalless = 5;

// The level's own creature types, beside Sample1's ten (not 21, 28 or 29:
// creatures of those types die at once).
enum Sample2CreatureType : uint8_t {
    kSample2Sentry = 20,    // alarm class 3: raises the alarm when outnumbered
    kSample2Gambler = 25,   // plays in the casino and watches pit fights
    kSample2Skeleton = 22,  // rises in a prison
    kSample2Ghoul = 23,     // rises in a graveyard (type flag bit 23)
    kSample2Pilgrim = 24,   // prays in the temple
    kSample2Digger = 26,    // a worker the heart never pushes off (type flags 0 and 7)
    kSample2Sapper = 27,    // a hero that tunnels (type flag 0)
    kSample2TrapBreaker = 30,   // a hero that disarms traps (type flag 6)
};

// The room floors of the level's own terrain file, after Sample1's shared
// terrains (rock 1, earth 2, floor 3, water 4, lava 5, gold 6, claimed 8).
enum Sample2Floor : uint8_t {
    kSample2TreasuryFloor = 9,
    kSample2LairFloor,
    kSample2HatcheryFloor,
    kSample2HeartFloor,
    kSample2WoodenBridgeFloor,
    kSample2PortalFloor,
    kSample2GuardPostFloor,
    kSample2PrisonFloor,
    kSample2TortureFloor,
    kSample2TempleFloor,
    kSample2GraveyardFloor,
    kSample2CasinoFloor,
    kSample2PitFloor,
    kSample2StoneBridgeFloor,
    kSample2CryptFloor,
};

// Tiles the scenario works with (column, row).
struct Sample2Tile {
    int32_t column;
    int32_t row;
};
// The centres of the hearts of players 3, 4 and 5.
inline constexpr Sample2Tile kSample2Hearts[3] = {{7, 7}, {56, 7}, {40, 50}};
// The centre of player 3's crypt (5 x 5: the centre object stands here).
inline constexpr Sample2Tile kSample2CryptCentre = {13, 26};
// A tile inside player 3's prison, torture room and combat pit.
inline constexpr Sample2Tile kSample2PrisonInside = {8, 17};
inline constexpr Sample2Tile kSample2TortureInside = {14, 17};
inline constexpr Sample2Tile kSample2PitInside = {25, 25};
// The bridges' first tiles.
inline constexpr Sample2Tile kSample2WoodenBridge = {16, 40};
inline constexpr Sample2Tile kSample2StoneBridge = {16, 46};

// The hero invasion: four parties the level's triggers bring in after 30,
// 45, 60 and 90 seconds (raiders of player 3's rooms, sappers shut in a
// pocket of the south-eastern earth who break player 5's wall, thieves of
// player 3's gold, trap breakers walking to its heart past three of its
// traps that can be taken apart), with player 3's gem. The level written
// for play has it; the scenarios of the rooms and jobs before it run the
// level without it, whose run they hold golden.
enum class Sample2Invasion { kWithout, kWith };

// The level's files by path relative to the install folder (Sample1's
// shared definition files among them).
fixtures::LevelFileSet MakeSample2LevelFiles(Sample2Invasion invasion = Sample2Invasion::kWithout);

// Writes the level, with its invasion, below installFolder; 0, or 1 with
// the reason in why.
int WriteSample2Level(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
