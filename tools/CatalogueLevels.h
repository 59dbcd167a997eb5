#pragma once
// The sample set's maps of the front end's level catalogue: "level1" (the
// campaign's first level, also listed for skirmish and multiplayer games,
// two player slots) and the pet-dungeon levels "mpd1" to "mpd7" (one
// player slot each; "mpd7" is the pet-dungeon menu's further list, the
// others its fixed buttons). Each is a small playable level beside
// "Sample1" below the editor folder, sharing Sample1's terrain, global
// values and creature types: a 16 x 16 cavern of diggable earth in a ring
// of rock, each player's 3 x 3 floor walled by its own walls, one worker
// on it and a gold seam nearby. The same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/LevelHeaderWriter.h"
#include "fixtures/PngWriter.h"
#include "fixtures/WorldDataWriter.h"

namespace tools {

inline constexpr int32_t kCatalogueLevelSize = 16;    // tiles each way

// The catalogue's sample maps, in the order they are written.
const std::vector<fixtures::LevelHeaderSpec>& CatalogueLevelSpecs();

// One playable level of a spec: its main, players, map, things and
// triggers files by path relative to the install folder.
fixtures::LevelFileSet MakeCatalogueLevelFiles(const fixtures::LevelHeaderSpec& spec);

// The front-end archive's pictures of the catalogue maps: each map's
// thumbnail "Maps\Thumbnails\<name>144.png" (its tiles seen from above) and
// its two briefing pictures "Obj_Shots\<name>-0.png" and "-1.png", all
// 144 x 108.
const std::vector<std::string>& CataloguePictureNames();
// True for a member name of CataloguePictureNames; its picture.
bool IsCataloguePicture(const std::string& member);
fixtures::PngImage CataloguePicture(const std::string& member);

// Writes every catalogue map below installFolder; 0, or 1 with the reason
// in why.
int WriteCatalogueLevels(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
