#pragma once
// The small thing world of the thing tests, with what a creature's turn,
// needs and group handlers read besides: a worker type (id 1) and an
// Umbrex spell 4 whose mana cost the test sets, the global values by id,
// and a live room the test owns.
#include <gtest/gtest.h>
#include "game/support/MessageTestSupport.h"

#include <memory>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/UmbrexSpellType.h"

namespace creatureturntest {

using thingtest::Centre;
using thingtest::kSoldier;
using thingtest::kFlyer;
using thingtest::kTile;

inline constexpr uint8_t kWorker = 1;

class TurnWorld : public gametest::TestWorld {
public:
    UmbrexSpellType* GetUmbrexSpellType(uint8_t id) override { return id == 4 ? &countDownSpell : nullptr; }
    UmbrexSpellType countDownSpell;
};

class CreatureTurnWorld : public thingtest::ThingWorld {
protected:
    CreatureTurnWorld()
    {
        // The thing world with a world that also answers Umbrex spell 4
        // (the first driver goes before the second sets up its folder).
        driver.reset();
        gametest::ScenarioDriver::Options options;
        auto made = std::make_unique<TurnWorld>();
        turnWorld = made.get();
        world = made.get();
        options.World = std::move(made);
        driver = std::make_unique<gametest::ScenarioDriver>(std::move(options));
    }
    void SetUp() override
    {
        ThingWorld::SetUp();
        CreatureTypeData& worker = world->AddCreatureType(kWorker, 5, 75);
        worker.TypeFlags = kCreatureTypeWorker;
        worker.Width = 400;
        worker.Height = 600;
        // Content until anger reaches about half its range.
        world->creatureTypes[kSoldier].UnhappyThreshold = 16000;
        worker.UnhappyThreshold = 16000;
    }

    CreatureTypeData& Type(uint8_t id) { return world->creatureTypes[id]; }
    static void SetGlobal(int32_t id, int32_t value) { GetGlobalVariables()->SetValue(id, uint32_t(value)); }
    uint32_t Turn() const { return world->GetGameTurn(); }
    uint32_t Seed() const { return world->GameSeed; }
    int32_t Messages(int32_t id)
    {
        return int32_t(test::LiveMessages(world->MessageQueue, id).size());
    }
    // Puts a creature in a state without the permission rule.
    static void Put(CCreature* c, int32_t state)
    {
        c->State.CurrentState = state;
        c->State.UtilityNewState = 0;
    }

    TurnWorld* turnWorld = nullptr;
};

// A room that is alive for the test's length (not in the room manager).
struct TestRoom {
    explicit TestRoom(uint16_t owner, uint8_t type = 0)
    {
        room.Owner = owner;
        room.TypeId = type;
    }
    CRoom room;
};

} // namespace creatureturntest
