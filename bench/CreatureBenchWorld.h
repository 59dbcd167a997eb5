#pragma once
// The world of the creature benchmarks: a 128 x 128 map of open floor inside
// a solid rim, players 1 to 4, four turns a second, and the whole pool of
// 448 creatures of one type (a quarter tile a turn, hungry, tired and
// choosy about jobs) owned by players 3 and 4, in a temporary folder of its
// own that it removes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/FilePath.h"
#include "library/ErrorReport.h"
#include "library/LogFile.h"

namespace creaturebench {

inline constexpr int32_t kMapSize = 128;
inline constexpr uint8_t kType = 2;

class CreatureBenchWorld : public CWorld {
public:
    // name: the bench's own part of its temporary folder's name. With
    // halves, the first half of the pool belongs to player 3 and the second
    // to player 4; otherwise they alternate.
    CreatureBenchWorld(const char* name, bool halves)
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
        const char* base = std::getenv("TMPDIR");
        m_folder = std::string(base && *base ? base : "/tmp") + "/deeps-bench-" + name + "-" +
                   std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(m_folder + "Data", ec);
        SetBaseDirectory(m_folder.c_str());
        SetLogDirectory(m_folder.c_str());
        ResetTagHint();
        m_manager.GameTurn = 1;
        m_ok = m_manager.AttachWorld(this) == 1 && Map.Open(this, kMapSize, kMapSize) == 1 && Map.Navigation;
        if (m_ok) {
            for (int32_t y = 0; y < kMapSize; ++y)
                for (int32_t x = 0; x < kMapSize; ++x) {
                    const bool edge = x == 0 || y == 0 || x == kMapSize - 1 || y == kMapSize - 1;
                    Map.Navigation->SetTileShape(x, y, edge ? kShapeSolid : kShapeFloor);
                }
            Map.Navigation->RetriangulateWholeMap();
        }
        for (int32_t number = 1; m_ok && number <= 4; ++number) {
            uint16_t tag = 0;
            m_ok = Players.CreatePlayer(number, &tag) == 1;
            m_players[number] = tag;
        }
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        GetGlobalVariables()->SetValue(88, 30);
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
    ~CreatureBenchWorld() override
    {
        if (m_manager.World)
            m_manager.DetachWorld();
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return id == kType ? &m_type : nullptr; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == kType ? &m_type : nullptr; }
    int32_t HasCreatureType(uint8_t id) override { return id == kType ? 1 : 0; }

    bool Ok() const { return m_ok; }
    uint16_t PlayerTag(int32_t number) const { return m_players[number]; }
    std::vector<CCreature*>& Creatures() { return m_creatures; }
    CGameManager& Manager() { return m_manager; }

private:
    CreatureTypeData m_type;
    std::string m_folder;
    CGameManager m_manager;
    uint16_t m_players[8] = {};
    std::vector<CCreature*> m_creatures;
    bool m_ok = false;
};

} // namespace creaturebench
