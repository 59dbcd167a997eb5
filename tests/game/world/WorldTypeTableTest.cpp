/*
 * Drives one table through allocation, reallocation, release and scope exit, using a record type
 * that counts its live instances to show when records are built and destroyed.
 */
#include "game/world/WorldTypeTable.h"

#include <gtest/gtest.h>

namespace {

struct CountedRecord {
    // Goes up in the constructor and down in the destructor: a leaked record leaves it above zero,
    // a double destruction takes it below.
    static int live;
    uint8_t TypeId = 0;
    CountedRecord() { ++live; }
    ~CountedRecord() { --live; }
};
int CountedRecord::live = 0;

} // namespace

TEST(WorldTypeTable, AllocateFreeAndClear)
{
    WorldTypeTable<CountedRecord> table;
    EXPECT_EQ(table.Records, nullptr);
    ASSERT_EQ(table.Allocate(5), 1);
    EXPECT_EQ(table.Allocated, 5u);
    EXPECT_EQ(table.Used, 0u);
    EXPECT_EQ(CountedRecord::live, 5);
    // Stale values, so that the checks after the next Allocate show that it resets both fields.
    table.Used = 3;
    table.DataChecksum = 77;
    ASSERT_EQ(table.Allocate(2), 1) << "a second allocation frees the first";
    EXPECT_EQ(CountedRecord::live, 2);
    EXPECT_EQ(table.Used, 0u);
    EXPECT_EQ(table.DataChecksum, 0u);
    table.Free();
    EXPECT_EQ(CountedRecord::live, 0) << "every record is destroyed";
    EXPECT_EQ(table.Records, nullptr);
    EXPECT_EQ(table.Allocated, 0u);
    ASSERT_EQ(table.Allocate(0), 1);
    EXPECT_EQ(table.Records, nullptr);
    {
        WorldTypeTable<CountedRecord> scoped;
        scoped.Allocate(4);
    }
    EXPECT_EQ(CountedRecord::live, 0) << "a table frees its records when it goes";
}
