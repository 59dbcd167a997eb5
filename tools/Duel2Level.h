#pragma once
// The level "Duel2": Duel1's map, rooms, spells and creature types for two
// computer players who play by the built-in presets, with no heroes (no
// gate, party or trigger), written beside the other sample levels below the
// install folder's editor folder ("data/editor/Maps/Duel2.vwd" with its own
// players, player values, level values, creature types, things and
// triggers files, and Duel1's other level files under Duel2's names). A
// game ends only when one player destroys the other's heart.
//
// Player 3 (west) plays by the settings block of its player record, which
// holds what preset kDuel2WestPreset sets (its room list and build area
// filled as the preset fills them on this level); player 4 (east) is a
// computer player of a custom game's slot, which asks for preset
// kDuel2EastPreset: the level is played as a custom game (game mode 2).
// Where Duel1 differs: each portal brings up to 20 creatures from a pool of
// 20 for each player (a preset waits for more creatures than Duel1 lets
// in), and the creature types step off the portal's raised centre as they
// arrive. The same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ComputerPlayerSettingsWriter.h"
#include "fixtures/WorldDataWriter.h"

namespace tools {

inline constexpr const char* kDuel2LevelName = "Duel2";
// Preset 0 decides to attack
// only when each of more than fifteen creatures other than workers stands
// at the level the combat pit trains to (level variable 192); preset 2
// attacks as soon as it has more than five (it asks for no level).
inline constexpr int32_t kDuel2WestPreset = 0;
inline constexpr int32_t kDuel2EastPreset = 2;

// The settings that preset n (0 to 8) sets, as a level's settings block
// carries them, with the room list and build area the preset fills on
// Duel1's map and room types.
fixtures::ComputerPlayerSettingsFields MakeDuel2PresetSettings(int32_t preset);

// The level's files by path relative to the install folder (Sample1's
// shared definition files among them).
fixtures::LevelFileSet MakeDuel2LevelFiles();

// Writes the level below installFolder; 0, or 1 with the reason in why.
int WriteDuel2Level(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
