// The start mana of a level's computer-player settings: a level reads the
// settings before it sets the players' mana cap, so the start mana is held
// until the cap is set and then given, clamped to the cap; settings applied
// to a player whose cap is already set give it at once.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/ComputerPlayerSettingsWriter.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/world/MapTestSupport.h"

namespace cpstartmana {

class ComputerPlayerStartMana : public maptest::MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(20, 20);
    }
    CPlayer& Local() { return *PlayerOf(local); }
};

TEST_F(ComputerPlayerStartMana, IsGivenOnceTheCapIsSetAndClampedToIt)
{
    struct Case {
        const char* name;
        int32_t capAtSettings;  // the cap when the settings are applied
        int32_t startMana;
        int32_t capLater;       // added to the cap afterwards, as the level load does
        int32_t manaAtSettings;
        int32_t manaAfterCap;
    };
    const Case cases[] = {
        {"a level: held, then given under the cap", 0, 500, 20000, 0, 500},
        {"a level whose cap is below the start mana", 0, 500, 300, 0, 300},
        {"a level with no cap gives nothing", 0, 500, 0, 0, 0},
        {"no start mana", 0, 0, 20000, 0, 0},
        {"a cap already set: given at once, not twice", 1000, 500, 0, 500, 500},
        {"a cap already set below the start mana", 200, 500, 1000, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer& player = Local();
        player.MaxMana = c.capAtSettings;
        player.CurrentMana = 0;
        player.TurnComputerPlayerOn();
        fixtures::ComputerPlayerSettingsFields fields;
        fields.startMana = c.startMana;
        const std::vector<uint8_t> level = fixtures::WriteComputerPlayerSettings(fields);
        ASSERT_EQ(player.SetComputerPlayerSettings(level.data()), 1);
        EXPECT_EQ(player.CurrentMana, c.manaAtSettings);
        player.AddMaxMana(c.capLater);
        player.GiveComputerPlayerStartMana();
        EXPECT_EQ(player.CurrentMana, c.manaAfterCap);
        // Given once: a second call adds nothing.
        player.GiveComputerPlayerStartMana();
        EXPECT_EQ(player.CurrentMana, c.manaAfterCap);
        EXPECT_EQ(player.ComputerPlayer->StartManaDue, 0);
    }
}

} // namespace cpstartmana
