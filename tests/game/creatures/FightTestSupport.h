#pragma once
// The fight tests' world: the steering tests' 16 x 16 open floor with four
// players (hero 1, neutral 2, local 3, enemy 4), fighter types of every
// fight category, a worker type (id 1) and a creature spell table that the
// tests fill.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/creatures/FightSupport.h"
#include "game/creatures/SteeringTestSupport.h"
#include "game/loop/GameManager.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/GlobalVariables.h"

namespace fighttest {

using thingtest::Centre;
using thingtest::kTile;

// Fight category c is type id 20 + c.
inline constexpr uint8_t kCategory0 = 20;
inline constexpr uint8_t kCategory1 = 21;
inline constexpr uint8_t kCategory2 = 22;
inline constexpr uint8_t kCategory3 = 23;
inline constexpr uint8_t kCategory4 = 24;
inline constexpr uint8_t kWorkerType = 1;
inline constexpr int32_t kSight = 8;      // tiles: H = 8 x 8 x 4096
inline constexpr int64_t kH = int64_t(kSight) * kSight * 4096;

class FightWorld : public steertest::SteeringWorld {
protected:
    void SetUp() override
    {
        steertest::SteeringWorld::SetUp();
        for (uint8_t category = 0; category <= 4; ++category)
            Fighter(uint8_t(kCategory0 + category), category);
        CreatureTypeData& worker = Fighter(kWorkerType, 2);
        worker.TypeFlags = kCreatureTypeWorker;
        SetTurn(100);
    }

    CreatureTypeData& Fighter(uint8_t id, uint8_t category)
    {
        CreatureTypeData& type = world->AddCreatureType(id, 90, 100);
        type.FightCategory = category;
        type.SightDistance = kSight;
        type.SecondDistance = 0;
        type.Width = 600;
        type.Height = 1000;
        type.TurnRate = 2048;
        type.Property105 = 600;
        type.FearThreshold = 50;
        type.MovementSpeeds[0] = 256;
        type.MovementSpeeds[1] = 512;
        type.MovementSpeeds[2] = 128;
        return type;
    }
    CreatureTypeData& Type(uint8_t id) { return world->creatureTypes[id]; }

    // A fighter at the centre of a tile (or at a point in world units),
    // attackable and standing still.
    CCreature* At(uint16_t owner, int32_t tileX, int32_t tileY, uint8_t type = kCategory2)
    {
        return AtPoint(owner, Centre(tileX), Centre(tileY), type);
    }
    CCreature* AtPoint(uint16_t owner, int32_t x, int32_t y, uint8_t type = kCategory2)
    {
        CCreature* c = Creature(owner, x, y, 0, type);
        if (!c)
            return nullptr;
        c->FlagsByte |= kCreatureFighter | kCreatureWorkerFlag;
        c->LastPosition = c->Position;
        c->UpdateIsAttackable();
        return c;
    }

    void SetTurn(uint32_t turn) { driver->Manager().GameTurn = turn; }

    // Creature spells by id 1..n: flags, range (world units), condition kind.
    void SetSpells(const std::vector<std::array<uint32_t, 4>>& spells)
    {
        world->CreatureSpellTypes.Allocate(uint32_t(spells.size()));
        for (size_t i = 0; i < spells.size(); ++i) {
            CreatureSpellType& s = world->CreatureSpellTypes.Records[i];
            s.Id = uint8_t(i + 1);
            s.Values[0] = spells[i][0];
            s.Value208 = spells[i][1];
            s.Bytes[1] = uint8_t(spells[i][2]);   // the condition kind
            s.RechargeTime = int32_t(spells[i][3]);
        }
        world->CreatureSpellTypes.Used = uint32_t(spells.size());
    }

    void SetVariable(int32_t id, uint32_t value) { GetGlobalVariables()->SetValue(id, value); }
};

} // namespace fighttest
