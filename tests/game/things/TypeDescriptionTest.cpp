// The descriptions the interface shows of a creature type and a trap type:
// a row of the main table with the type's values as variables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/CharMapWriter.h"
#include "fixtures/StringTableWriter.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/things/TrapTypeData.h"
#include "library/CharMap.h"
#include "library/StringTable.h"

namespace {

using fixtures::PlainRow;
using fixtures::StringRow;

constexpr uint32_t kDescriptionCreatureRow = 100;
constexpr uint32_t kDescriptionTrapRow = 101;
// One more than 2427, the highest row the fixture fills, so that row is still inside the table.
constexpr uint32_t kDescriptionRowCount = 2428;

class TypeDescriptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<uint8_t> wide = fixtures::WriteCodePageWideTable();
        const std::vector<uint8_t> narrow = fixtures::WriteCodePageCharMap();
        // Both maps come first because the table is created from them. Each FromBytes call reports
        // success as 0.
        ASSERT_EQ(QvWideTable::FromBytes(wide.data(), wide.size(), &toWide), 0);
        ASSERT_EQ(QvCharMap::FromBytes(narrow.data(), narrow.size(), &toNarrow), 0);
        // Rows not set below read as a dash, so a description that picks a wrong row shows up in
        // the comparison.
        std::vector<StringRow> rows(kDescriptionRowCount, PlainRow("-"));
        // Tag 26 receives the display category's name and tag 27 the fight category's, giving text
        // such as "<r2419|r2424>".
        rows[kDescriptionCreatureRow] = StringRow().Literal("<").Tag(26).Literal("|").Tag(27).Literal(">").End();
        rows[kDescriptionTrapRow] = StringRow().Literal("cost ").Tag(25).Literal(", upkeep ").Tag(24).End();
        // The category names: display 2417 to 2420, fight 2423 to 2427.
        for (uint32_t row = 2417; row <= 2427; ++row)
            rows[row] = PlainRow("r" + std::to_string(row));
        const std::vector<uint8_t> bytes = fixtures::WriteStringTable(1091, rows);
        ASSERT_EQ(QvStringTable::FromBytes(bytes.data(), bytes.size(), 1091, toWide, toNarrow, &table), 0);
    }
    // The checks for null matter when an assertion ended SetUp early and left some pointers unset.
    // The table is released before the maps it was made with.
    void TearDown() override
    {
        if (table)
            table->Release();
        if (toWide)
            toWide->Release();
        if (toNarrow)
            toNarrow->Release();
    }
    QvWideTable* toWide = nullptr;
    QvCharMap* toNarrow = nullptr;
    QvStringTable* table = nullptr;
};

// Drops the high byte of each unit, which is enough for the plain ASCII text used here. The input
// must end in a zero.
std::string DescriptionNarrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

} // namespace

TEST_F(TypeDescriptions, ACreatureTypeNamesItsDisplayAndFightCategoriesAndAnyOtherValueTakesTheLastRow)
{
    struct Case {
        uint8_t display, fight;
        const char* expected;
    };
    // Display 1, 2 and 3 give rows 2419, 2417 and 2420, and other values give 2418. Fight 1 to 4
    // give 2424, 2423, 2425 and 2426, and other values give 2427. The pairs 0, 0 and 4, 5 test
    // both sides of those ranges.
    const Case cases[] = {
        {1, 1, "<r2419|r2424>"}, {2, 2, "<r2417|r2423>"}, {3, 3, "<r2420|r2425>"},
        {3, 4, "<r2420|r2426>"}, {0, 0, "<r2418|r2427>"}, {4, 5, "<r2418|r2427>"},
    };
    for (const Case& c : cases) {
        // Names the failing case by its expected text.
        SCOPED_TRACE(c.expected);
        CreatureTypeData type;
        type.DescriptionTextId = kDescriptionCreatureRow;
        type.DisplayCategory = c.display;
        type.FightCategory = c.fight;
        char16_t buffer[CreatureTypeData::kDescriptionLength];
        EXPECT_EQ(type.FormatDescription(table, buffer), 0);
        EXPECT_EQ(DescriptionNarrow(buffer), c.expected);
    }
}

TEST_F(TypeDescriptions, ATrapTypeShowsItsManaCostAndUpkeepOrASpaceWithoutADescription)
{
    TrapTypeData type;
    type.DescriptionTextId = kDescriptionTrapRow;
    type.ManaCost = 250;
    type.ManaUpkeep = 7;
    char16_t buffer[TrapTypeData::kDescriptionLength];
    EXPECT_EQ(type.FormatDescription(table, buffer), 0);
    EXPECT_EQ(DescriptionNarrow(buffer), "cost 250, upkeep 7");

    // Text id 0 means no description: the call still succeeds and writes a single space over the
    // earlier text in the same buffer.
    type.DescriptionTextId = 0;
    EXPECT_EQ(type.FormatDescription(table, buffer), 0);
    EXPECT_EQ(DescriptionNarrow(buffer), " ");
}

TEST_F(TypeDescriptions, WithoutATableTheDescriptionFailsEmpty)
{
    CreatureTypeData creature;
    creature.DescriptionTextId = kDescriptionCreatureRow;
    char16_t buffer[CreatureTypeData::kDescriptionLength];
    // A non-zero first character proves that the failing call itself empties the buffer, as an
    // untouched one would still hold 'x'.
    buffer[0] = u'x';
    EXPECT_EQ(creature.FormatDescription(nullptr, buffer), -1);
    EXPECT_EQ(buffer[0], 0);
}
