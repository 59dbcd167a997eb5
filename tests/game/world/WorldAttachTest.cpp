#include "game/world/World.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/loop/GameManager.h"
#include "game/support/WorldTestSupport.h"
#include "library/DiscFile.h"

TEST(WorldAttach, AttachThenDetachGivesBackEveryTagAndAttachesAgain)
{
    gametest::WorldEnvironment environment;
    auto world = std::make_unique<CWorld>();
    CGameManager manager;
    ASSERT_EQ(ThingTagFreeCount, kTagIdCount);
    ResetTagHint();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(manager.AttachWorld(world.get()), 1);
        EXPECT_EQ(world->GameManager, &manager);
        EXPECT_NE(world->Status & kWorldOpened, 0);
        EXPECT_EQ(world->GameSeed, 1u);
        EXPECT_EQ(ThingTagFreeCount, kTagIdCount - 7) << "the seven player records hold tags";
        EXPECT_TRUE(DiscIsDirectory("Data\\Save"));
        manager.DetachWorld();
        EXPECT_EQ(world->Status & kWorldOpened, 0);
        EXPECT_EQ(world->GameManager, nullptr);
        EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
        ResetTagHint();
    }
}
