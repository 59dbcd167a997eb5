// Command 86: the end of the interface's current-reward show, applied in
// the turn on the player's record.
#include <gtest/gtest.h>

#include "game/world/CommandTestSupport.h"

namespace {

using namespace commandtest;

class RewardShowEndedCommand : public CommandFixture {};

TEST_F(RewardShowEndedCommand, ClearsBit21OnlyWhenTheInterfaceFoundItAndNotesTheEnd)
{
    OpenGrid(4, 4);
    struct Case {
        int32_t found21;
        uint32_t flagsBefore;
        uint32_t flagsAfter;
    };
    const Case cases[] = {
        {1, (1u << 21) | (1u << 20) | 1u, (1u << 20) | 1u},
        {0, (1u << 21) | 1u, (1u << 21) | 1u},
        {0, 0u, 0u},
    };
    for (const Case& c : cases) {
        Local().PlayerFlags = c.flagsBefore;
        Local().CurrentRewardsShown = 0;
        const uint32_t enemyFlags = Enemy().PlayerFlags;
        EXPECT_EQ(RunFromPacket(MakeCommand(86, local, c.found21)), 1);
        EXPECT_EQ(Local().PlayerFlags, c.flagsAfter) << c.found21;
        EXPECT_EQ(Local().CurrentRewardsShown, 1u);
        EXPECT_EQ(Enemy().PlayerFlags, enemyFlags);
    }
    // Run at once as game logic runs it: the same change.
    Local().PlayerFlags = 1u << 21;
    EXPECT_EQ(Execute(86, local, 1), 1);
    EXPECT_EQ(Local().PlayerFlags, 0u);
}

} // namespace
