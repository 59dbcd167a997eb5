// The sacrifice combinations: the record's checksum and dump, and the
// sacrifice command (135) with its refusals off the map and outside rooms.
#include <gtest/gtest.h>

#include <string>

#include "game/world/CommandTestSupport.h"

namespace {

using namespace commandtest;

constexpr int32_t kMessageNoReward = 71;

TEST(WorldSacrificeRecord, TheChecksumSumsEveryCountedFieldAndWraps)
{
    EXPECT_EQ(WorldSacrifice{}.GetChecksum(), 0u);
    WorldSacrifice combination;
    combination.Items[0] = {3, 7, 1};
    combination.Items[1] = {3, 200, 0};
    combination.Items[2] = {-1, 0, 0};
    combination.NumberOfItems = 3;
    combination.Reward.Reward = 0x7FFFFFFF;
    combination.Reward.DataInfo.Data = 5;
    combination.SecondRewardValue = 1000;   // not counted
    EXPECT_EQ(combination.GetChecksum(), uint32_t(3 + 7 + 1 + 3 + 200 - 1 + 3) + 0x7FFFFFFFu + 5u);
}

class Sacrifice : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        OpenGrid(8, 8);
        FillRect(0, 0, 7, 7, kClaimed, local);
        DefineRoomType(13, kRoomFloor);
        DefineRoomType(14, kRoomFloor);
        temple = AddRoom(13, local, Square(2, 2, 4, 4));
        // Every player message is queued, not only the few always shown.
        world->LevelOptionByte |= 0x02;
    }
    int32_t Offer(uint8_t typeId, int32_t x, int32_t y) { return Execute(135, local, typeId, x, y); }
    int32_t MessagesOf(int32_t id, uint16_t player)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < world->MessageQueue.GetCount(); ++i) {
            const PlayerMessage* m = world->MessageQueue.GetMessage(i);
            count += m->MessageId == id && m->PlayerId == player && m->Data1 == 1 && m->Data2 == 0;
        }
        return count;
    }

    CRoom* temple = nullptr;
};

TEST_F(Sacrifice, AnOfferingOutsideARoomChangesNothingAndOneOffTheMapIsRefused)
{
    EXPECT_EQ(Offer(5, Centre(6), Centre(6)), 1);
    EXPECT_EQ(world->MessageQueue.GetCount(), 0);
    EXPECT_EQ(Offer(5, Centre(8), Centre(2)), 0);
    EXPECT_EQ(Offer(5, -1, Centre(2)), 0);
    EXPECT_EQ(Offer(5, Centre(2), 0x7FFFFFFF), 0);
    EXPECT_EQ(world->MessageQueue.GetCount(), 0);
}

TEST_F(Sacrifice, WithNoMatchingCombinationTheOwnerIsTold)
{
    // The temple belongs to the enemy: the message goes to the room's owner,
    // not to the player who made the offering.
    temple->Owner = enemy;
    EXPECT_EQ(Offer(5, Centre(3), Centre(3)), 1);
    EXPECT_EQ(MessagesOf(kMessageNoReward, enemy), 1);
    EXPECT_EQ(MessagesOf(kMessageNoReward, local), 0);
}

TEST_F(Sacrifice, OnlyTheFirstMatchingCombinationIsApplied)
{
    // Two combinations that the single offering of type id 5 completes: the
    // first is applied and no "no reward" message goes out.
    WorldSacrifice combination;
    combination.NumberOfItems = 1;
    combination.Items[0] = {3, 5, 0};
    combination.Reward.Reward = 1;
    ASSERT_EQ(world->AddSacrificeCombination(combination), 1);
    combination.Reward.Reward = 2;
    ASSERT_EQ(world->AddSacrificeCombination(combination), 1);
    EXPECT_EQ(Offer(5, Centre(3), Centre(3)), 1);
    EXPECT_EQ(MessagesOf(kMessageNoReward, local), 0);
    EXPECT_EQ(temple->GetSacrificeQueueLength(), 0) << "the reward empties the temple's offerings";
}

TEST_F(Sacrifice, AnOfferingOnAnotherRoomTypeIsTakenByNobody)
{
    // The command names a room by a point; only a temple takes offerings.
    AddRoom(14, local, Square(5, 5, 6, 6));
    EXPECT_EQ(Offer(5, Centre(5), Centre(5)), 1);
    EXPECT_EQ(world->MessageQueue.GetCount(), 0);
}

TEST_F(Sacrifice, TheDumpWritesEveryFieldButTheSecondRewardValue)
{
    WorldSacrifice combination;
    combination.NumberOfItems = 2;
    combination.Items[0] = {3, 12, 0};
    combination.Items[1] = {3, 4, 2};
    combination.Reward.Reward = 6;
    combination.Reward.DataInfo.Data = -9;
    combination.SecondRewardValue = 77;
    combination.Dump();
    const std::string log = environment.ReadMessageLog();
    EXPECT_NE(log.find("    WorldSacrifice:\n      NumberOfItems 2\n      Item 0:\n        Type 3\n        TypeId 12\n"
                       "        Level 0\n      Item 1:\n        Type 3\n        TypeId 4\n        Level 2\n"
                       "      Item 2:\n        Type 0\n        TypeId 0\n        Level 0\n      Reward.Reward 6\n"
                       "      Reward.DataInfo.Data -9\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("77"), std::string::npos);
}

} // namespace
