#pragma once
// The world of the creature benchmarks: a 128 x 128 map of open floor inside
// a solid rim, players 1 to 4, four turns a second, and the whole pool of
// 448 creatures of one type (a quarter tile a turn, hungry, tired and
// choosy about jobs) owned by players 3 and 4, in a temporary folder of its
// own that it removes.
#include <cstdint>
#include <functional>
#include <vector>

#include "bench/BenchFolder.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/World.h"

namespace creaturebench {

inline constexpr int32_t kMapSize = 128;
inline constexpr uint8_t kType = 2;

class CreatureBenchWorld : public CWorld {
public:
    // name: the bench's own part of its temporary folder's name. With
    // halves, the first half of the pool belongs to player 3 and the second
    // to player 4; otherwise they alternate. setUp, when given, adds to the
    // creature type and the world once the players exist and before the
    // creatures are made; false from it fails the world.
    using SetUp = std::function<bool(CreatureBenchWorld&, CreatureTypeData&)>;
    CreatureBenchWorld(const char* name, bool halves, const SetUp& setUp = nullptr) : m_folder(name)
    {
        m_type.TypeId = kType;
        m_type.MaxHealth = 200;
        m_type.Width = 400;
        m_type.Height = 1000;
        m_type.MovementSpeeds[0] = 1024;   // a quarter tile a turn
        m_type.TurnRate = 1024;            // half a turn a turn
        m_type.UnhappyThreshold = 30000;
        m_type.HungerValue = 1;
        m_type.Property82 = 40;
        m_type.SleepTurns = 40;
        m_type.TimeValueA = 80;
        m_type.JoblessAnger = 1;
        m_type.SightDistance = 5;
        for (int32_t i = 0; i < 3; ++i) {
            m_type.JobPreferences[i].Weight = 33;
            m_type.JobPreferences[i].JobId = uint8_t(3 + i);
        }
        m_type.JobPreferenceCount = 3;
        m_ok = benchworld::OpenWorld(*this, m_manager, kMapSize, 4, m_players);
        if (m_ok)
            benchworld::OpenFloorInsideRim(*this, kMapSize);
        GetGlobalVariables()->SetValue(88, 30);
        // The bench's own additions to the type and the world, before the
        // pool is filled.
        if (m_ok && setUp)
            m_ok = setUp(*this, m_type);
        for (int32_t i = 0; m_ok && i < kCreaturePoolSize; ++i) {
            CFixedVector at;
            at.x = (4 + (i * 7) % 120) * 4096 + 2048;
            at.y = (4 + (i * 13) % 120) * 4096 + 2048;
            CCreature* creature = nullptr;
            const int32_t number = halves ? (i < kCreaturePoolSize / 2 ? 3 : 4) : 3 + i % 2;
            m_ok = Things.NewCreature(kType, m_players[number], at, &creature) == 1;
            if (m_ok)
                m_creatures.push_back(creature);
        }
    }
    ~CreatureBenchWorld() override { benchworld::CloseWorld(m_manager); }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kType ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kType ? 1 : 0; }

    bool Ok() const { return m_ok; }
    uint16_t PlayerTag(int32_t number) const { return m_players[number]; }
    std::vector<CCreature*>& Creatures() { return m_creatures; }
    CGameManager& Manager() { return m_manager; }

private:
    CreatureTypeData m_type;
    benchworld::BenchFolder m_folder;
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_creatures;
    bool m_ok = false;
};

} // namespace creaturebench
