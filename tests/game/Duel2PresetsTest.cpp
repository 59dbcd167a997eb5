// The level "Duel2" is played by the built-in presets: player 3 by the
// settings block of its level record, which says what preset
// kDuel2WestPreset sets, player 4 by its custom game's slot. The block the
// level maker writes for each preset, applied, gives the computer player
// record that preset gives on this level, its room list and build area
// included; after the load each player holds its own preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fixtures/ComputerPlayerSettingsWriter.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"
#include "tools/Duel2Level.h"

namespace duel2presets {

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

} // namespace duel2presets

TEST(Duel2Presets, EachPresetsSettingsBlockGivesWhatThePresetGivesAndEachPlayerHoldsItsPreset)
{
    duel2presets::Duel2SlotGuard slot;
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
        EXPECT_EQ(duel2presets::FirstDifference(duel2presets::BlockOf(again), duel2presets::BlockOf(*player->ComputerPlayer)), -1)
            << "player " << player->Number << ", preset " << preset;
    }

    for (int32_t preset = 0; preset < duel2presets::kPresets; ++preset) {
        ComputerPlayer byPreset = *west->ComputerPlayer;
        byPreset.Reset();
        ASSERT_EQ(byPreset.ApplyPreset(preset), 1);
        std::vector<uint8_t> block = fixtures::WriteComputerPlayerSettings(tools::MakeDuel2PresetSettings(preset));
        block.resize(duel2presets::kPassedBlock, 0);
        ComputerPlayer bySettings = *west->ComputerPlayer;
        bySettings.Reset();
        bySettings.ApplySettings(block.data());
        EXPECT_EQ(duel2presets::FirstDifference(duel2presets::BlockOf(bySettings), duel2presets::BlockOf(byPreset)), -1)
            << "preset " << preset;
    }
}
