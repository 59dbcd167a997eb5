// The task stack's checksum taken a vector of words at a time: the sum of
// every slot's fields and worker tags, whatever the padding bytes between
// the fields hold.
#include "game/players/TaskStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Adds up one field at a time as the reference for GetChecksum. The two signed counters go through
// uint16_t first, so a negative one adds its 16-bit pattern: -1 adds 65535, not 4294967295. The
// sum itself wraps in 32 bits.
uint32_t FieldByFieldChecksum(const TaskStack& stack)
{
    uint32_t sum = uint32_t(stack.Opened) + uint16_t(stack.NextUniqueId) + uint16_t(stack.NumberOfFreeTasks) +
                   stack.FreeListHead;
    for (const WorkerTask& task : stack.Tasks) {
        sum += uint32_t(task.X) + task.Y + task.Type + task.Id + task.Allocated + task.Data + task.Next;
        for (const auto& side : task.Worker)
            for (uint16_t worker : side)
                sum += worker;
    }
    for (int32_t type = 0; type < kTaskTypeCount; ++type)
        sum += uint32_t(stack.TaskListHead[type]) + stack.NumberInTaskList[type];
    return sum;
}

} // namespace

TEST(TaskStackChecksumWords, EqualsTheFieldByFieldSumWhateverThePaddingHolds)
{
    // The fixed seed gives the same field values on each run, so a failure can be repeated.
    std::mt19937 random(114u);
    for (const unsigned char padding : {0x00, 0xA5, 0xFF}) {
        TaskStack stack;
        // The fill has to come before the fields are written: the assignments below then replace
        // it in the fields and leave the pattern in the padding between them.
        std::memset(static_cast<void*>(stack.Tasks), padding, sizeof stack.Tasks);
        for (WorkerTask& task : stack.Tasks) {
            task.X = uint16_t(random());
            task.Y = uint16_t(random());
            task.Type = uint8_t(random());
            for (auto& side : task.Worker)
                for (uint16_t& worker : side)
                    worker = uint16_t(random());
            task.Data = uint16_t(random());
            task.Next = uint16_t(random());
            task.Id = uint16_t(random());
            task.Allocated = uint8_t(random());
        }
        stack.Opened = 1;
        stack.NextUniqueId = int16_t(random());
        stack.NumberOfFreeTasks = int16_t(random());
        stack.FreeListHead = uint16_t(random());
        EXPECT_EQ(stack.GetChecksum(), FieldByFieldChecksum(stack)) << int(padding);
    }
}

TEST(TaskStackChecksumWords, EqualsTheFieldByFieldSumOfAStackInUse)
{
    TaskStack stack;
    stack.Open();
    uint16_t id = 0;
    // The types go round 0 to 16, so 0 to 5 get three tasks and the rest two. Each i has its own
    // tile, so no add is refused as a duplicate.
    for (int32_t i = 0; i < 40; ++i)
        stack.AddTask(i % 17, 3 + i, 7 + 2 * i, &id);
    EXPECT_EQ(stack.GetChecksum(), FieldByFieldChecksum(stack));
}
