/*
 * Checks a name-to-value table kept on the engine heap: Add hands back an index, Find turns a name
 * into that index with A to Z and backslashes folded, and the value is read or replaced by index.
 * Each test starts with a fresh heap and an empty table. Afterwards the fixture clears the table
 * and expects no heap block in use, so a leaked name or item array fails the test that caused it.
 */
#include "engine/EngineNameTable.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/EngineHeap.h"
#include "fixtures/LogCapture.h"

namespace {

class EngineNameTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EngineHeapInit(1024 * 1024)); }
    void TearDown() override
    {
        // The table is a member and is destroyed only after TearDown, so it must give its memory
        // back here, before the count is read and the heap is released.
        m_table.Clear();
        EXPECT_EQ(GetEngineHeapStatistics().blocksInUse, 0u) << "every name and the items freed";
        EngineHeapRelease();
    }
    void* Value(intptr_t v) { return reinterpret_cast<void*>(v); }

    CEngineNameTable m_table;
};

TEST_F(EngineNameTableTest, CaseAndBackslashFold)
{
    const int32_t index = m_table.Add("Data\\Textures\\WallMM0", Value(7));
    EXPECT_EQ(index, 0);
    // The misses are near ones: one character short, one too many, and '|' for a backslash. '|' is
    // the backslash code 0x5C with bit 0x20 set, so folding by setting that bit alone would match
    // it.
    struct Case {
        const char* name;
        int32_t index;
    } cases[] = {{"data/textures/wallmm0", 0}, {"DATA\\TEXTURES/WALLMM0", 0}, {"Data\\Textures\\WallMM", -1},
                 {"Data\\Textures\\WallMM00", -1}, {"Data|Textures\\WallMM0", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(m_table.Find(c.name), c.index) << c.name;
    EXPECT_EQ(m_table.GetValue(index), Value(7));
    EXPECT_STREQ(m_table.GetName(index), "Data\\Textures\\WallMM0") << "the name is kept as given";
    EXPECT_EQ(CEngineNameTable::Hash("A\\b"), CEngineNameTable::Hash("a/B"));
    EXPECT_EQ(CEngineNameTable::Hash("A\\b"), uint8_t('a' + '/' + 'b'));
}

TEST_F(EngineNameTableTest, SameSumSharesABucketButNamesStayApart)
{
    // All three sum to 97 + 98 = 195 after folding, so only comparing the names themselves tells
    // "ab" from "ba".
    ASSERT_EQ(CEngineNameTable::Hash("ab"), CEngineNameTable::Hash("ba"));
    ASSERT_EQ(CEngineNameTable::Hash("ab"), CEngineNameTable::Hash("Ab"));
    const int32_t ab = m_table.Add("ab", Value(1));
    const int32_t ba = m_table.Add("ba", Value(2));
    EXPECT_EQ(m_table.Find("AB"), ab);
    EXPECT_EQ(m_table.Find("ba"), ba);
    EXPECT_EQ(m_table.Find("aa"), -1);
}

TEST_F(EngineNameTableTest, ARepeatedNameIsFoundFirstAndEmptyMatchesEmpty)
{
    const int32_t first = m_table.Add("Torch", Value(1));
    const int32_t second = m_table.Add("TORCH", Value(2));
    EXPECT_NE(first, second);
    // A repeated name gets an item of its own and hides the older one, which stays reachable by
    // its index.
    EXPECT_EQ(m_table.Find("torch"), second);
    EXPECT_EQ(m_table.Find(""), -1);
    const int32_t empty = m_table.Add("", Value(3));
    EXPECT_EQ(m_table.Find(""), empty);
    EXPECT_EQ(m_table.Find("torch"), second);
    m_table.SetValue(first, Value(9));
    EXPECT_EQ(m_table.GetValue(first), Value(9));
    // Find answers -1 on a miss, so its result can go straight into GetValue and come out as null.
    EXPECT_EQ(m_table.GetValue(-1), nullptr);
    EXPECT_EQ(m_table.GetValue(m_table.GetCount()), nullptr);
}

// Name bytes above 127 count unsigned: with a signed sum "\xE9" would name
// a bucket before the table.
TEST_F(EngineNameTableTest, BytesAboveOneTwentySevenCountUnsigned)
{
    const char name[] = "Caf\xE9\xFF";
    // 99 + 97 + 102 + 233 + 255 is 786, which wraps to 18.
    EXPECT_EQ(CEngineNameTable::Hash(name), uint8_t('c' + 'a' + 'f' + 0xE9 + 0xFF));
    const int32_t index = m_table.Add(name, Value(5));
    EXPECT_EQ(m_table.Find("CAF\xE9\xFF"), index);
    EXPECT_EQ(m_table.Find("caf\xC9\xFF"), -1) << "only A to Z fold";
}

TEST_F(EngineNameTableTest, GrowsByWholeStepsAndClearEmpties)
{
    constexpr int kNames = 2500; // three steps of 1,024 items
    for (int i = 0; i < kNames; ++i)
        ASSERT_EQ(m_table.Add(("Mesh\\Thing" + std::to_string(i)).c_str(), Value(i + 1)), i);
    // Looking names up only after the last Add shows that growth keeps the index and value of the
    // early items.
    for (int i = 0; i < kNames; ++i) {
        const int32_t index = m_table.Find(("mesh/thing" + std::to_string(i)).c_str());
        ASSERT_EQ(index, i);
        ASSERT_EQ(m_table.GetValue(index), Value(i + 1));
    }
    EXPECT_EQ(m_table.GetCount(), kNames);
    m_table.Clear();
    EXPECT_EQ(m_table.GetCount(), 0);
    EXPECT_EQ(GetEngineHeapStatistics().blocksInUse, 0u);
    EXPECT_EQ(m_table.Find("Mesh\\Thing0"), -1);
    EXPECT_EQ(m_table.Find("mesh/thing2499"), -1);
    EXPECT_EQ(m_table.Add("Again", Value(1)), 0);
}

TEST_F(EngineNameTableTest, NullNamesAreRefused)
{
    fixtures::LogCapture log;
    EXPECT_EQ(m_table.Add(nullptr, Value(1)), -1);
    EXPECT_EQ(m_table.Find(nullptr), -1);
    EXPECT_EQ(m_table.GetCount(), 0);
    // The two refused calls together leave exactly one matching log line.
    EXPECT_EQ(log.CountLines("null name"), 1);
}

} // namespace
