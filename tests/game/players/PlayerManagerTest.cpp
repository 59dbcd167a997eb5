/*
 * Takes one player manager through its whole life: seven records claimed from the tag pool at
 * start, players made live by number, relations asked and set, a reset and a shutdown. A record
 * moves from the free list to the live list when its player is created, and relations are answered
 * for live players only. Reset empties the live list but keeps the relation table, and shutdown
 * gives the tags back to the pool.
 */
#include "game/players/PlayerManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/players/Player.h"
#include "game/world/Tag.h"

namespace {

std::vector<int32_t> Numbers(uint16_t head)
{
    std::vector<int32_t> numbers;
    WalkTagList<CPlayer>(head, &CPlayer::PlayerManagerNode, [&](CPlayer* p) { numbers.push_back(p->Number); });
    return numbers;
}

} // namespace

TEST(PlayerManager, SevenRecordsOnTheFreeListAndLivePlayersNewestFirst)
{
    // The counts below are measured against a full pool, so no tag may be in use when the test
    // starts.
    ASSERT_EQ(ThingTagFreeCount, kTagIdCount);
    ResetTagHint();
    {
        PlayerManager manager;
        ASSERT_EQ(manager.Init(nullptr), 1);
        EXPECT_EQ(ThingTagFreeCount, kTagIdCount - 7);
        EXPECT_EQ(Numbers(manager.FreeList), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1}));
        uint16_t tag = 0;
        for (int32_t number : {1, 2, 3})
            ASSERT_EQ(manager.CreatePlayer(number, &tag), 1);
        EXPECT_EQ(Numbers(manager.AllocatedList), (std::vector<int32_t>{3, 2, 1})) << "the turn runs 3, 2, 1";
        EXPECT_EQ(manager.NumberOfPlayersCreated, 3);
        EXPECT_EQ(manager.CreatePlayer(3, &tag), 0) << "already live";
        // A refused creation clears the answer, which still held player 3's tag.
        EXPECT_EQ(tag, 0);
        EXPECT_EQ(manager.CreatePlayer(8, &tag), 0);
        EXPECT_EQ(manager.CreatePlayer(0, &tag), 0);
        const uint16_t one = manager.GetPlayerByNumber(1)->TagId;
        const uint16_t six = manager.GetPlayerByNumber(6)->TagId;
        const uint16_t seven = manager.GetPlayerByNumber(7)->TagId;
        for (int32_t kind = 0; kind < kPlayerRelationKinds; ++kind)
            EXPECT_EQ(manager.GetPlayerRelation(kind, one, one), 1) << kind;
        // Players 6 and 7 are not live: no relation is answered for them.
        EXPECT_EQ(manager.GetPlayerRelation(1, six, seven), 0);
        for (int32_t number : {6, 7})
            ASSERT_EQ(manager.CreatePlayer(number, &tag), 1);
        EXPECT_EQ(manager.GetPlayerRelation(1, six, seven), 1);
        EXPECT_EQ(manager.GetPlayerRelation(3, six, seven), 0);
        EXPECT_EQ(manager.GetPlayerRelation(12, six, seven), 0);
        manager.SetPlayerRelation(3, six, seven);
        EXPECT_EQ(manager.GetPlayerRelation(3, six, seven), 1);
        EXPECT_EQ(manager.GetPlayerRelation(3, seven, six), 0);
        ASSERT_EQ(manager.Reset(), 1);
        EXPECT_EQ(manager.NumberOfPlayersCreated, 0);
        EXPECT_EQ(manager.AllocatedList, 0);
        // The table is indexed by kind, then by the second player's number less one, then the
        // first's: players 6 and 7 are found at [6][5].
        EXPECT_EQ(manager.Relations[3][6][5], 1) << "the relations stay";
        EXPECT_EQ(manager.CreatePlayer(3, &tag), 1);
        manager.Shutdown();
        EXPECT_EQ(manager.Opened, 0);
        EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
    }
    ResetTagHint();
}
