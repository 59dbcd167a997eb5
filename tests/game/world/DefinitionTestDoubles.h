#pragma once
// Helpers of the definition tests around the game tests' recording engine
// and sound system: the global values the builders read, and a world with
// its definition tables allocated whose game manager holds the recording
// engine.
#include "game/bridge/EngineInterface.h"
#include "game/support/WorldDoubles.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/DoorTypeData.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ShotTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/GlobalVariables.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "sound/SoundSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace definitiontest {

// The names the engine double was asked to load, in order, and how often
// one of them was asked for.
inline std::vector<std::string> LoadedNames(const gametest::RecordingEngine& engine)
{
    std::vector<std::string> out;
    for (const auto& resource : engine.resources)
        out.push_back(resource.name);
    return out;
}
inline size_t CountLoads(const gametest::RecordingEngine& engine, const std::string& name)
{
    size_t n = 0;
    for (const auto& resource : engine.resources)
        n += resource.name == name;
    return n;
}
// The handle the engine double answers for its n-th load (from 0).
inline uint32_t HandleOfLoad(size_t n) { return uint32_t(1001 + n); }

// The sound double, installed as the global sound system for its life.
struct InstalledSound {
    gametest::RecordingSound sound;
    gametest::SoundSystemGuard guard{&sound};
};

// The global values the builders read, published for the test's life.
class PublishedGlobals {
public:
    explicit PublishedGlobals(int32_t ticksPerSecond = 4) : m_saved(GetGlobalVariables())
    {
        values.Reset();
        values.SetValue(kVariableGameTicksPerSecond, uint32_t(ticksPerSecond));
        SetGlobalVariables(&values);
    }
    ~PublishedGlobals() { SetGlobalVariables(m_saved); }

    GlobalVariables values;

private:
    GlobalVariables* m_saved;
};

// A world (not attached) whose tables hold the given capacities, with a game
// manager that holds the recording engine.
struct TableWorld {
    std::unique_ptr<CWorld> world = std::make_unique<CWorld>();
    CGameManager manager;
    gametest::RecordingEngine engine;

    explicit TableWorld(uint32_t capacity = 16)
    {
        manager.Engine = &engine;
        world->GameManager = &manager;
        world->TerrainTypes.Allocate(capacity);
        world->RoomTypes.Allocate(capacity);
        world->CreatureTypes.Allocate(capacity);
        world->DoorTypes.Allocate(capacity);
        world->TrapTypes.Allocate(capacity);
        world->ObjectTypes.Allocate(capacity);
        world->UmbrexSpellTypes.Allocate(capacity);
        world->CreatureSpellTypes.Allocate(capacity);
        world->ShotTypes.Allocate(capacity);
    }
    ~TableWorld() { world->GameManager = nullptr; }
    CWorld* operator->() { return world.get(); }
};

} // namespace definitiontest
