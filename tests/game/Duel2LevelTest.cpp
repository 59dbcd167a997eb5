// The level "Duel2" is played by the built-in presets: player 3 by the
// settings block of its level record, which says what preset
// kDuel2WestPreset sets, player 4 by its custom game's slot. The block the
// level maker writes for each preset, applied, gives the computer player
// record that preset gives on this level, its room list and build area
// included; after the load each player holds its own preset.
// A creature that comes through a portal of Duel2 steps off the portal's
// raised centre as it arrives, onto floor from which it can walk away.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fixtures/ComputerPlayerSettingsWriter.h"
#include "game/creatures/Creature.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"
#include "tools/Duel2Level.h"
#include "tools/SampleLevel.h"

namespace duel2level {

constexpr int32_t kPresets = 9;
// A level's settings block is 158 bytes; the record passes 160 (the last
// two 0).
constexpr size_t kPassedBlock = 160;

std::vector<uint8_t> BlockOf(const ComputerPlayer& record)
{
    ByteWriter out;
    record.WriteBlock(out);
    return out.Data();
}

// The offset of the first byte at which two blocks differ (the shorter
// size when one is a start of the other, -1 when they are equal).
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return pa == a.end() && pb == b.end() ? -1 : int64_t(pa - a.begin());
}

// The custom game's slot of player 4 asks for Duel2's east preset; the
// slot is a setting of the whole program, restored afterwards.
class Duel2SlotGuard {
public:
    Duel2SlotGuard()
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(kinds, kinds + kSlots, m_saved.begin());
        kinds[tools::kDuel1East] = tools::kDuel2EastPreset;
    }
    ~Duel2SlotGuard() { std::copy(m_saved.begin(), m_saved.end(), GetSettings().Game.ComputerPlayerKinds); }

private:
    static constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    std::array<int32_t, kSlots> m_saved{};
};

// A creature's state while it comes out of a portal.
constexpr int32_t kStateArriving = 193;
// The first creature arrives after some hundred turns.
constexpr int32_t kArrivalTurns = 3000;

} // namespace duel2level

TEST(Duel2Level, EachPresetsSettingsBlockGivesWhatThePresetGivesAndEachPlayerHoldsItsPreset)
{
    duel2level::Duel2SlotGuard slot;
    gametest::ScenarioDriver::Options options;
    options.GameMode = 2;
    gametest::ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(tools::MakeDuel2LevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kDuel2LevelName)) << driver.Environment().ReadMessageLog();
    CPlayer* west = driver.World().Players.GetPlayerByNumber(tools::kDuel1West);
    CPlayer* east = driver.World().Players.GetPlayerByNumber(tools::kDuel1East);
    ASSERT_TRUE(west && west->ComputerPlayer && west->ComputerPlayerOn);
    ASSERT_TRUE(east && east->ComputerPlayer && east->ComputerPlayerOn);

    // After the load: applying its preset again changes nothing of either.
    for (const auto& [player, preset] : {std::pair{west, tools::kDuel2WestPreset}, std::pair{east, tools::kDuel2EastPreset}}) {
        ComputerPlayer again = *player->ComputerPlayer;
        again.ApplyPreset(preset);
        EXPECT_EQ(duel2level::FirstDifference(duel2level::BlockOf(again), duel2level::BlockOf(*player->ComputerPlayer)), -1)
            << "player " << player->Number << ", preset " << preset;
    }

    for (int32_t preset = 0; preset < duel2level::kPresets; ++preset) {
        ComputerPlayer byPreset = *west->ComputerPlayer;
        byPreset.Reset();
        ASSERT_EQ(byPreset.ApplyPreset(preset), 1);
        std::vector<uint8_t> block = fixtures::WriteComputerPlayerSettings(tools::MakeDuel2PresetSettings(preset));
        block.resize(duel2level::kPassedBlock, 0);
        ComputerPlayer bySettings = *west->ComputerPlayer;
        bySettings.Reset();
        bySettings.ApplySettings(block.data());
        EXPECT_EQ(duel2level::FirstDifference(duel2level::BlockOf(bySettings), duel2level::BlockOf(byPreset)), -1)
            << "preset " << preset;
    }
}

TEST(Duel2Level, ACreatureThatComesThroughAPortalStepsOffItsRaisedCentreAndCanWalkAway)
{
    duel2level::Duel2SlotGuard slot;
    gametest::ScenarioDriver::Options options;
    options.GameMode = 2;
    options.HashWorldLog = false;
    gametest::ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(tools::MakeDuel2LevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kDuel2LevelName)) << driver.Environment().ReadMessageLog();
    // The first creature other than a worker of either player, once it has
    // settled (left its arrival state).
    CCreature* arrived = nullptr;
    int32_t owner = 0;
    for (int32_t turn = 0; turn < duel2level::kArrivalTurns && !arrived; ++turn) {
        driver.RunTurn();
        for (int32_t number : {tools::kDuel1West, tools::kDuel1East}) {
            CPlayer* player = driver.World().Players.GetPlayerByNumber(number);
            WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
                CCreature* creature = static_cast<CCreature*>(thing);
                if (!arrived && creature->TypeId != tools::kSampleWorker &&
                    creature->State.CurrentState != duel2level::kStateArriving) {
                    arrived = creature;
                    owner = number;
                }
            });
        }
    }
    ASSERT_NE(arrived, nullptr) << "no creature came through a portal";
    const tools::Duel1Tile portal = tools::kDuel1Portals[owner == tools::kDuel1West ? 0 : 1];
    // Off the centre tile, and two tiles south of the portal's centre, on
    // the open floor round it, is within its reach.
    EXPECT_FALSE((arrived->Position.x >> 12) == portal.column && (arrived->Position.y >> 12) == portal.row);
    const CFixedVector open{portal.column * 4096 + 2048, (portal.row + 2) * 4096 + 2048, 0};
    EXPECT_NE(IsCreatureRouteAvailable(arrived, open, 0), 0)
        << "from " << (arrived->Position.x >> 12) << "," << (arrived->Position.y >> 12);
}
