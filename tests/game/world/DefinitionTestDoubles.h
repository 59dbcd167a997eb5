#pragma once
// Test doubles of the definition builders' neighbours: an engine interface
// that records every resource it is asked to load and answers with a handle
// of its own (or fails the names it is told to), a sound system that records
// the banks it is asked for, and a world with its definition tables
// allocated, attached to a game manager that holds the recording engine.
#include "game/bridge/EngineInterface.h"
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
#include <set>
#include <string>
#include <vector>

namespace definitiontest {

struct LoadCall {
    std::string name;
    int32_t kind;
    uint32_t flags;
    uint32_t handle;  // 0 when the load failed
};

class RecordingEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t preload,
                               int32_t reserved) override
    {
        EXPECT_EQ(preload, 1);
        EXPECT_EQ(reserved, 0);
        const bool fails = failing.count(name) != 0;
        const uint32_t answer = fails ? 0 : nextHandle++;
        calls.push_back({name, kind, flags, answer});
        if (fails)
            return 0;
        *handle = answer;
        return 1;
    }

    // Names loaded, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const LoadCall& c : calls)
            out.push_back(c.name);
        return out;
    }
    size_t CountOf(const std::string& name) const
    {
        size_t n = 0;
        for (const LoadCall& c : calls)
            n += c.name == name;
        return n;
    }

    std::vector<LoadCall> calls;
    std::set<std::string> failing;
    uint32_t nextHandle = 1000;
};

class RecordingSound : public CSoundSystem {
public:
    RecordingSound() { SetSoundSystem(this); }
    ~RecordingSound() override { SetSoundSystem(nullptr); }

    SoundBankHandle LoadSoundBank(const char* directory, const char* bankName) override
    {
        banks.emplace_back(std::string(directory), std::string(bankName));
        return bankName[0] ? SoundBankHandle(500 + banks.size()) : 0;
    }

    std::vector<std::pair<std::string, std::string>> banks;  // (folder, name)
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
    RecordingEngine engine;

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
