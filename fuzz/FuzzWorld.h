#pragma once
// Set-up shared by the fuzz targets that play on a level:
//
// - FuzzInstall: a private install folder below the run's TMPDIR with the
//   sample level "Sample1" and the scripted level "Scripted1" in its editor
//   folder, the paths, the local player and the saved games' build text set
//   as the seed corpora were written with.
// - MakeScriptedLevelFiles: "Scripted1", Sample1's cavern with a level
//   script: trigger trees under the level, player 3, an action point, a
//   creature and an invasion party, three parties, and a thing of every
//   level thing kind (objects, a trap, a door, an action point, neutral,
//   hero and player creatures, parties, a dead body, an effect generator,
//   room settings, a camera mode).
// - WorldSnapshot: a level loaded once and put back before each input
//   without reading it again: the world's saved game, taken right after the
//   load, is read back block by block over the level's type tables (which
//   play does not change); its global values and the players' relations are
//   copied back, its players made again from the level's players file and
//   its message queue emptied before the saved game's own blocks of both
//   are read back. Reading a level's files
//   costs tens of milliseconds under the sanitizers; putting the blocks back
//   costs a fraction of that.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/players/PlayerManager.h"
#include "game/world/GlobalVariables.h"
#include "tools/SampleLevel.h"

class CWorld;

namespace fuzzing {

inline constexpr const char* kScriptedLevelName = "Scripted1";
// The build text the saved-game seeds were written with.
inline constexpr const char* kCorpusBuildText = "Jan  2 2026"
                                                "03:04:05";

// What Scripted1's own files hold (its definitions are Sample1's).
struct ScriptedLevelContent {
    tools::SampleLevelContent level;     // its main file, players, map and things
    fixtures::TriggersChunk triggers;
};
ScriptedLevelContent MakeScriptedLevelContent();
// Sample1's files and Scripted1's, by path below the install folder.
fixtures::LevelFileSet MakeScriptedLevelFiles();

class FuzzInstall {
public:
    // prefix names the folder (below TMPDIR, with the process id).
    explicit FuzzInstall(const char* prefix);
    ~FuzzInstall();
    FuzzInstall(const FuzzInstall&) = delete;
    FuzzInstall& operator=(const FuzzInstall&) = delete;

    bool Ready() const { return m_ready; }
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
    bool m_ready = false;
};

class WorldSnapshot {
public:
    // Keeps the world as it stands after LoadLevel(levelName): false when
    // it cannot be saved.
    bool Take(CWorld& world, const char* levelName);
    // Puts the world back as taken; false (the world then unusable) when a
    // block does not read back, which no input can cause.
    bool Restore(CWorld& world) const;
    bool Taken() const { return !m_bytes.empty(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::string m_levelName;
    std::vector<uint8_t> m_bytes;   // the saved game
    GlobalVariables m_values;
    decltype(PlayerManager::Relations) m_relations = {};
};

} // namespace fuzzing
