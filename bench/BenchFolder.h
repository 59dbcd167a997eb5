#pragma once
// What every benchmark world needs around it: a temporary folder of its own
// (base and log folder of the run, removed afterwards) and the game
// manager's attachment with an open map and the first players.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"

namespace benchworld {

// "$TMPDIR/deeps-bench-<name>-<pid>/" with its Data folder, made the base
// and log folder while it lives; removed, with the logs closed, when it
// goes. A world keeps it as a member declared before its game manager, so
// the world is detached before the folder goes.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& name)
    {
        const char* base = std::getenv("TMPDIR");
        m_path = std::string(base && *base ? base : "/tmp") + "/deeps-bench-" + name + "-" +
                 std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_path + "Data", ec);
        SetBaseDirectory(m_path.c_str());
        SetLogDirectory(m_path.c_str());
    }
    ~BenchFolder()
    {
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

private:
    std::string m_path;
};

// Attaches the world to the manager at game turn 1 (tag hint reset), opens
// a side x side map with its navigation and creates players 1 to count
// (tags[number] = the player's tag); four turns a second. False when any
// step fails.
inline bool OpenWorld(CWorld& world, CGameManager& manager, int32_t side, int32_t count, uint16_t* tags)
{
    ResetTagHint();
    manager.GameTurn = 1;
    if (manager.AttachWorld(&world) != 1 || world.Map.Open(&world, uint32_t(side), uint32_t(side)) != 1 ||
        !world.Map.Navigation)
        return false;
    for (int32_t number = 1; number <= count; ++number)
        if (world.Players.CreatePlayer(number, &tags[number]) != 1)
            return false;
    GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
    return true;
}

// Defines terrain `id` in the world's (allocated) terrain table: its flags
// and health at creation and in full, turning into itself at full and at
// zero health.
inline TerrainDefinition& DefineTerrain(CWorld& world, uint8_t id, uint32_t flags, uint16_t initial, uint16_t full)
{
    TerrainDefinition& terrain = world.TerrainTypes.Records[id];
    terrain.Id = id;
    terrain.Flags = flags;
    terrain.InitialHealth = initial;
    terrain.FullHealth = full;
    terrain.TerrainAtFullHealth = id;
    terrain.TerrainAtZeroHealth = id;
    ++world.TerrainTypes.Used;
    return terrain;
}

// Makes the whole navigation open floor inside a solid rim one tile wide.
inline void OpenFloorInsideRim(CWorld& world, int32_t side)
{
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const bool edge = x == 0 || y == 0 || x == side - 1 || y == side - 1;
            world.Map.Navigation->SetTileShape(x, y, edge ? kShapeSolid : kShapeFloor);
        }
    world.Map.Navigation->RetriangulateWholeMap();
}

// Detaches the world when it is still attached (a world's destructor).
inline void CloseWorld(CGameManager& manager)
{
    if (manager.World)
        manager.DetachWorld();
}

} // namespace benchworld
