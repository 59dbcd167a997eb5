#pragma once
// The sample level "Sample1": the project's own first level, written with
// the world data writer below the install folder's editor folder
// ("data/editor/"): its main file "Maps/Sample1.vwd", its players, map,
// things and triggers files beside it, and the terrain definitions and
// global values it lists.
//
// A 32 x 32 cavern: a ring of indestructible rock round diggable earth, a
// gold seam, a water pool and a lava pit, a corridor and a chamber of
// unowned floor, and player 3's owned floor walled by its own walls, where
// its view starts, its wooden door in the ring's one gap. Terrains 1 to 8;
// the project's own creature types ("Creatures.vwd": a worker, a creature
// of each fight category 0 to 4, a flyer, a body-leaver, a one-shot reaper
// and a tool) and a few of them on the map; the project's own shot types
// ("Shots.vwd"), trap types ("Traps.vwd"), door types ("Doors.vwd"), the
// boulder trap's shot ("Maps/Sample1Shots.vwd") and the boulder's level
// values ("Maps/Sample1Variables.vld"); no traps on the
// map, no triggers yet. The project's own room types ("Rooms.vwd": a
// treasury, a lair, a hatchery, a dungeon heart, a library, a wooden
// bridge, a workshop, a training room, a portal and a graveyard, the library with book cases,
// the workshop with machines and the training room with dummies on their
// inner tiles; the map's neutral 2 x 2 library has none) on floors of the
// level's own ("Maps/Sample1Terrain.vwd") and the rooms' level values. The
// level's own creature types ("Maps/Sample1Creatures.vwd": a scholar and a
// smith, placed only by AddSampleRoomWorkers) research the level's order,
// make crates of the trap and door types and train; the file also holds
// the shared types in place of the shared file, its worker type speeding
// itself up and teleporting with the level's own creature spells
// ("Maps/Sample1CreatureSpells.vwd"). Player 3's Umbrex spell
// ("Maps/Sample1Spells.vwd": the call to arms) with the shots of the
// spells. Player 4 holds a heart on its floor east of the chamber and two
// workers; two walls of player 3's ring are worn (a terrain of the level's
// own), and the level's own claimed floor is claimable, so that each
// player's workers convert the other's floor. What keeps creatures: player
// 3's furnished 5 x 5 heart, a portal, a graveyard and a hatchery on the
// ground north and west of its ring (its lair stays inside), and player
// 4's heart, furnished 5 x 5 too, with a treasury and a lair. The same
// bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/CreatureDefinitionWriter.h"
#include "fixtures/ObjectDefinitionWriter.h"
#include "fixtures/WorldDataWriter.h"

namespace tools {

inline constexpr const char* kSampleLevelName = "Sample1";
inline constexpr int32_t kSampleLevelSize = 32;        // tiles each way
inline constexpr int32_t kSampleLocalPlayer = 3;
inline constexpr int32_t kSampleViewColumn = 9;
inline constexpr int32_t kSampleViewRow = 9;
// The second ruling player, whose creatures stand in the chamber.
inline constexpr int32_t kSampleRival = 4;

// The sample creature types by id.
enum SampleCreatureType : uint8_t {
    kSampleWorker = 1,
    kSampleBrawler = 2,      // fight category 0
    kSampleArcher = 3,       // 1
    kSampleGuard = 4,        // 2
    kSampleScout = 5,        // 3
    kSampleBrute = 6,        // 4
    kSampleBat = 7,          // flies
    kSampleHusk = 8,         // leaves a dead body
    kSampleReaper = 9,       // the one-shot reaper
    kSampleTool = 10,        // a tool of the heroes
    // Sample1's own types ("Maps/Sample1Creatures.vwd"): they work in rooms.
    kSampleScholar = 11,     // researches in libraries, trains
    kSampleSmith = 12,       // manufactures in workshops, trains
};
// The creature definitions of the sample data (the stored records).
std::vector<std::vector<uint8_t>> MakeSampleCreatureTypes();

// The sample shot types by id.
enum SampleShotType : uint8_t {
    kSampleBolt = 1,         // a missile that hits enemies
    kSampleFireball = 2,     // damage falling over two tiles round it
    kSampleLobbedStone = 3,  // lobbed, bounces, strikes round it when it ends
    kSampleSeeker = 4,       // homes on its target
    kSampleLightning = 5,    // strikes what it hits (process 9)
};
// The shot definitions of the sample data (the stored records).
std::vector<std::vector<uint8_t>> MakeSampleShotTypes();

// What the sample level's files hold, record by record.
struct SampleLevelContent {
    fixtures::LevelChunk level;                              // the main file's chunk 220
    std::vector<std::vector<uint8_t>> terrains;              // chunk 110 of the terrain file
    std::vector<std::vector<uint8_t>> variables;             // chunk 230 of the global values file
    std::vector<std::vector<uint8_t>> players;               // chunk 180 of the players file
    std::vector<std::vector<uint8_t>> creatureTypes;         // chunk 170 of the creature file
    std::vector<std::vector<uint8_t>> shotTypes;             // chunk 260 of the shot file
    fixtures::ThingsChunk things;                            // chunk 190 of the things file
    fixtures::MapChunk map;                                  // chunk 100 of the map file
    std::vector<std::vector<uint8_t>> objectTypes;           // chunk 240 of the object file
    // Traps and doors: the trap and door definitions (stored records) and
    // the level's own values of the rolling boulder.
    std::vector<std::vector<uint8_t>> trapTypes;             // chunk 130 of the trap file
    std::vector<std::vector<uint8_t>> doorTypes;             // chunk 140 of the door file
    std::vector<std::vector<uint8_t>> levelVariables;        // chunk 230 of the level's own values
    std::vector<std::vector<uint8_t>> levelShotTypes;        // chunk 260 of the level's own shot file
    // Rooms: the room type definitions (stored records) and the floors
    // they stand on, the level's own terrain types.
    std::vector<std::vector<uint8_t>> roomTypes;             // chunk 120 of "Rooms.vwd"
    std::vector<std::vector<uint8_t>> roomTerrains;          // chunk 110 of the level's own terrain file
    // The level's own creature types: the shared ones with the casting
    // worker, and the scholar and smith of the room work.
    std::vector<std::vector<uint8_t>> levelCreatureTypes;    // chunk 170 of the level's own creature file
    std::vector<std::vector<uint8_t>> levelCreatureSpells;   // chunk 160 of the level's own creature spell file
    // Umbrex spells: the spell types the players cast (their shots join
    // levelShotTypes).
    std::vector<std::vector<uint8_t>> umbrexSpells;          // chunk 150 of the level's own spell file
};

// The sample trap types by id: each fires a shot of the sample.
enum SampleTrapType : uint8_t {
    kSampleSentryTrap = 1,     // sees an enemy within four tiles, fires bolts
    kSamplePressureTrap = 2,   // fires a fireball at an enemy on its tile
    kSampleTripwire = 3,       // a trigger trap: sets off its owner's traps round it
    kSampleBoulderTrap = 4,    // sees an enemy within five tiles, lets a boulder roll
};
// The sample door types by id.
enum SampleDoorType : uint8_t {
    kSampleWoodenDoor = 1,
    kSampleIronDoor = 2,       // harder, and shoots bolts at enemies near it
};
// The shot of the boulder trap: it sets a boulder (object type 74) rolling.
// Sample1's own ("Maps/Sample1Shots.vwd"): the shared shot file stays the
// five above, which other levels list beside shots of their own.
inline constexpr uint8_t kSampleBoulderShot = 9;
// The crates the workshop makes: every trap type comes in the trap crate,
// every door type in the door crate.
inline constexpr uint8_t kSampleTrapCrate = 105;
inline constexpr uint8_t kSampleDoorCrate = 106;
// Where player 3 builds its work rooms in the room work scenario (first
// and last tile; AddSampleRoomWorkers clears the ground for them): a 3 x 3
// library, workshop and training room, each with furniture on its centre.
inline constexpr int32_t kSampleLibraryTiles[4] = {6, 6, 8, 8};
inline constexpr int32_t kSampleTrainingTiles[4] = {6, 10, 8, 12};
inline constexpr int32_t kSampleWorkshopTiles[4] = {10, 6, 12, 8};
// The Umbrex spells by id, all available to player 3, and the shots they
// fire (the level's own shot file, beside the boulder's).
enum SampleSpellType : uint8_t {
    kSampleSpellCallToArms = 3,   // raises the call-to-arms banner at a point
    kSampleSpellWorker = 4,       // summons a worker; dearer past the free number of workers
    kSampleSpellReaper = 5,       // summons the reaper for a time
    kSampleSpellOnce = 14,        // once a game: a fire storm at a point
    kSampleSpellHeal = 20,        // heals one of the caster's creatures
};
inline constexpr uint8_t kSampleCallShot = 10;
inline constexpr uint8_t kSampleSummonShot = 11;
inline constexpr uint8_t kSampleReaperShot = 12;
inline constexpr uint8_t kSampleHealShot = 13;
inline constexpr uint8_t kSampleStormShot = 14;
// Player 3's door, in the gap of its wall ring.
inline constexpr int32_t kSampleDoorColumn = 13;
inline constexpr int32_t kSampleDoorRow = kSampleViewRow;
// Sample1's own creature spells ("Maps/Sample1CreatureSpells.vwd"), which
// its workers use when they set off to a job.
inline constexpr uint8_t kSampleSpeedSpell = 1;
inline constexpr uint8_t kSampleTeleportSpell = 2;
// Player 4's domain east of the chamber, one column of earth (25) between
// them (first column, first row, last column, last row): its claimed floor
// round its heart; the floor's top row meets the way the worker scenario
// digs from the chamber to the seam.
inline constexpr int32_t kSampleRivalFloorTiles[4] = {26, 10, 30, 18};
inline constexpr int32_t kSampleRivalHeartTiles[4] = {26, 12, 30, 16};
// Player 4's treasury and lair on the floor's bottom rows.
inline constexpr int32_t kSampleRivalTreasuryTiles[4] = {26, 17, 28, 18};
inline constexpr int32_t kSampleRivalLairTiles[4] = {29, 17, 30, 18};
// What keeps player 3's creatures, on the ground north and west of its
// wall ring, which two gaps in the ring join to its floor (first column,
// first row, last column, last row): its 5 x 5 heart in the corner, a
// portal and a graveyard north of the ring, a hatchery west of it, and
// the claimed row and column that join them.
inline constexpr int32_t kSampleHeartTiles[4] = {1, 1, 5, 5};
inline constexpr int32_t kSamplePortalTiles[4] = {7, 1, 9, 3};
inline constexpr int32_t kSampleGraveyardTiles[4] = {11, 1, 12, 3};
inline constexpr int32_t kSampleHatcheryTiles[4] = {1, 7, 3, 9};
inline constexpr int32_t kSampleKeepFloorTiles[2][4] = {{6, 4, 12, 4}, {4, 6, 4, 12}};
inline constexpr int32_t kSampleRingGaps[2][2] = {{6, 5}, {5, 6}};
// Two walls of player 3's ring below full health, which its workers go on
// reinforcing (column, row).
inline constexpr int32_t kSampleWornWalls[2][2] = {{13, 7}, {13, 11}};

// The object definitions of the sample data (the stored records): gold
// piles (types 1 to 3), the chicken (9), the call to arms (10), the heart
// and its furniture (13, 86, 88, 94, 100), the brawler's lair (23), the
// hatchery's coop, egg and post (35, 47, 78), a candle (110), a gold
// special (121) and the level dial (130).
std::vector<std::vector<uint8_t>> MakeSampleObjectTypes();

SampleLevelContent MakeSampleLevelContent();

// The level values that make the sample levels' things and creatures play
// (stored variable records), written into each level's own values file:
// gravity 4 (x 256 sixteenths of a world unit per turn, per turn: thrown
// things land), a wall struck by a thrown thing loses 20 health, a
// knocked-out creature bleeds for 10 seconds before it dies, and a slap
// pushes with force 256 (x 16 sixteenths of a world unit per turn).
std::vector<std::vector<uint8_t>> MakeSamplePlayVariables();

// The level's files by path relative to the install folder.
fixtures::LevelFileSet MakeSampleLevelFiles();
// The same files made from content as given (MakeSampleLevelContent with
// a scenario's additions).
fixtures::LevelFileSet MakeSampleLevelFiles(const SampleLevelContent& content);

// Where the room work scenario's scholars and smiths of player 3 stand:
// the free claimed row between the library and the training room (column,
// row).
inline constexpr int32_t kSampleRoomWorkerTiles[4][2] = {{6, 9}, {7, 9}, {8, 9}, {9, 9}};
// Sample1 as the room work scenario plays it: two scholars and two smiths
// of player 3 on those tiles; its lair and the treasury's east column
// turned to claimed floor and the gold piles on them gone, so that the
// three 3 x 3 work rooms above fit on player 3's floor; and no call-to-arms
// banner, which keeps every creature of player 3 called to arms and so
// from every job. Sample1 itself places none of the workers, so that its
// other scenarios run without research, manufacture or training.
void AddSampleRoomWorkers(SampleLevelContent& content);

// Writes the level below installFolder; 0, or 1 with the reason in why.
int WriteSampleLevel(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
