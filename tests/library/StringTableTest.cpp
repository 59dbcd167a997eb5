/*
 * Checks tables of text rows that the fixtures write in memory, loaded with FromBytes and
 * formatted into wide or narrow buffers. A row is a run of operations: literals are copied, tags
 * are looked up by key in the caller's list, attribute words are passed over and an end word
 * finishes it. Literals are narrow, so a wide buffer needs the toWide converter, and wide tag text
 * needs toNarrow for a narrow buffer. A loaded table is reference counted, and the test that loads
 * it has to release it.
 */
#include "library/StringTable.h"

#include "library/CharMap.h"

#include "fixtures/CharMapWriter.h"
#include "fixtures/StringTableWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using fixtures::PlainRow;
using fixtures::StringRow;

constexpr uint32_t kId = 1091;

// Holds one reference to each converter and gives it up at the end. The null checks cover a
// converter that failed to load.
struct Converters {
    Converters()
    {
        std::vector<uint8_t> table = fixtures::WriteCodePageWideTable();
        std::vector<uint8_t> map = fixtures::WriteCodePageCharMap();
        // The converters are used after these vectors are gone, so FromBytes must keep nothing
        // that points into them.
        QvWideTable::FromBytes(table.data(), table.size(), &toWide);
        QvCharMap::FromBytes(map.data(), map.size(), &toNarrow);
    }
    ~Converters()
    {
        if (toWide)
            toWide->Release();
        if (toNarrow)
            toNarrow->Release();
    }
    QvWideTable* toWide = nullptr;
    QvCharMap* toNarrow = nullptr;
};

QvStringTable* Load(const std::vector<uint8_t>& bytes, const Converters* converters = nullptr, uint32_t id = kId)
{
    QvStringTable* table = nullptr;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the table.
    EXPECT_EQ(QvStringTable::FromBytes(bytes.data(), bytes.size(), id, converters ? converters->toWide : nullptr,
                                       converters ? converters->toNarrow : nullptr, &table),
              0);
    return table;
}

// Row numbers of the standard table.
enum Row : uint32_t {
    kEmpty,       // end word only
    kFourBytes,   // a 4-byte literal and the end word
    kPlain,
    kGold,        // "You have <1> gold, <2>!"
    kReversed,    // <2> then <1>
    kAttributes,  // attribute words of every kind before a tag
    kUnknownCode,
    kRowCount
};

std::vector<uint8_t> StandardTable()
{
    std::vector<StringRow> rows(kRowCount);
    rows[kEmpty] = StringRow().End();
    rows[kFourBytes] = PlainRow("Keep");
    rows[kPlain] = PlainRow("Caf\xE9");
    rows[kGold] = StringRow().Literal("You have ").Tag(1).Literal(" gold, ").Tag(2).Literal("!").End();
    rows[kReversed] = StringRow().Tag(2).Literal("/").Tag(1).End();
    rows[kAttributes] = StringRow()
                            .AttributeWords({0xDEADBEEF, 0})
                            .Attribute24(0x123456)
                            .AttributeFirst16(-5)
                            .AttributeSecond16(7)
                            .Literal("[")
                            .Tag(1)
                            .Literal("]")
                            .End();
    // The unknown word sits between two literals to show that formatting stops there: "before" is
    // kept and "after" is never written.
    rows[kUnknownCode] = StringRow().Literal("before").Word(0x0109).Literal("after").End();
    return fixtures::WriteStringTable(kId, rows);
}

TEST(StringTableTest, GetTextAnswersPlainRowsOnly)
{
    QvStringTable* table = Load(StandardTable());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetRowCount(), uint32_t(kRowCount));
    // A row with no literal answers null, not an empty string, although formatting the same row
    // succeeds with "".
    EXPECT_EQ(table->GetText(kEmpty), nullptr);
    ASSERT_NE(table->GetText(kFourBytes), nullptr);
    EXPECT_STREQ(table->GetText(kFourBytes), "Keep"); // ended by the end word
    EXPECT_STREQ(table->GetText(kPlain), "Caf\xE9");
    EXPECT_EQ(table->GetText(kGold), nullptr);
    EXPECT_EQ(table->GetText(kRowCount), nullptr);
    table->Release();
}

TEST(StringTableTest, FormatsTagsInBothWidths)
{
    Converters converters;
    QvStringTable* table = Load(StandardTable(), &converters);
    ASSERT_NE(table, nullptr);
    QvIntegerVTag gold(1, 250);
    QvUniStringVTag name(2, u"Ren\u00E9");
    char16_t wide[64];
    EXPECT_EQ(QvStringTable::FormatWide(table, wide, 64, kGold, &gold, &name, nullptr), 0);
    EXPECT_EQ(std::u16string(wide), u"You have 250 gold, Ren\u00E9!");
    char narrow[64];
    EXPECT_EQ(QvStringTable::FormatNarrow(table, narrow, 64, kGold, &gold, &name, nullptr), 0);
    EXPECT_STREQ(narrow, "You have 250 gold, Ren\xE9!");

    // Multi-byte text tags, and tags found whatever their order in the list.
    QvMBStringVTag first(1, "one");
    QvMBStringVTag second(2, "tw\xF6");
    EXPECT_EQ(QvStringTable::FormatWide(table, wide, 64, kReversed, &first, &second), 0);
    EXPECT_EQ(std::u16string(wide), u"tw\u00F6/one");
    EXPECT_EQ(QvStringTable::FormatNarrow(table, narrow, 64, kReversed, &first, &second), 0);
    EXPECT_STREQ(narrow, "tw\xF6/one");

    // Attribute operations are taken and skipped; the tags ignore them.
    EXPECT_EQ(QvStringTable::FormatWide(table, wide, 64, kAttributes, &gold), 0);
    EXPECT_EQ(std::u16string(wide), u"[250]");

    // The magnitude of INT_MIN does not fit an int, so this catches a digit conversion that simply
    // negates the value.
    QvIntegerVTag lowest(1, INT_MIN);
    EXPECT_EQ(QvStringTable::FormatWide(table, wide, 64, kAttributes, &lowest), 0);
    EXPECT_EQ(std::u16string(wide), u"[-2147483648]");

    EXPECT_EQ(QvStringTable::FormatWide(table, wide, 64, kEmpty), 0);
    EXPECT_EQ(std::u16string(wide), u"");
    table->Release();
}

// Writes one character before it fails, to show that text already in the buffer stays there.
class FailingTag : public QvVariableTag {
public:
    explicit FailingTag(uint32_t key) : QvVariableTag(key) {}
    int32_t WriteValue(QvTextSink* sink, const QvTagAttributes&) const override
    {
        sink->WriteWide(u"x", -1);
        return -1;
    }
};

// Clears the marker of an otherwise usable tag. The search ends at such a tag, so in the test
// below neither its value 9 nor the valid tag after it is used, though both have key 2.
class UnmarkedTag : public QvIntegerVTag {
public:
    UnmarkedTag(uint32_t key, int32_t value) : QvIntegerVTag(key, value) { m_marker = 0; }
};

TEST(StringTableTest, BadRowsAnswerMinusOneAndKeepTheirText)
{
    Converters converters;
    QvStringTable* table = Load(StandardTable(), &converters);
    ASSERT_NE(table, nullptr);
    QvIntegerVTag one(1, 5);
    QvIntegerVTag two(2, 6);
    FailingTag failing(2);
    UnmarkedTag unmarked(2, 9);
    char16_t wide[64];
    struct Case {
        const char* what;
        uint32_t row;
        std::vector<const QvVariableTag*> tags;
        std::u16string kept;
    };
    // When kGold gets only key 1, the first literal, the 5 and " gold, " are written before the
    // look-up of key 2 fails, so that much is kept.
    const std::vector<Case> cases = {
        {"missing key", kGold, {&one}, u"You have 5 gold, "},
        {"no tags", kGold, {}, u"You have "},
        {"failing tag", kGold, {&one, &failing}, u"You have 5 gold, x"},
        {"unmarked tag ends the search", kGold, {&one, &unmarked, &two}, u"You have 5 gold, "},
        {"unknown operation", kUnknownCode, {}, u"before"},
        {"row out of range", kRowCount, {&one, &two}, u""},
    };
    for (const Case& c : cases) {
        std::vector<const QvVariableTag*> list = c.tags;
        list.push_back(nullptr);
        // With the buffer full of '#', the comparison holds only if the formatter ends the text
        // itself, even when it fails.
        std::fill(std::begin(wide), std::end(wide), u'#');
        EXPECT_EQ(QvStringTable::FormatWideList(table, wide, 64, c.row, list.data()), -1) << c.what;
        EXPECT_EQ(std::u16string(wide), c.kept) << c.what;
    }
    EXPECT_EQ(QvStringTable::FormatWide(nullptr, wide, 64, 0), -1);
    EXPECT_EQ(wide[0], 0);
    table->Release();
}

TEST(StringTableTest, FormattingNeverPassesTheBuffer)
{
    Converters converters;
    const std::u16string full = u"You have 250 gold, Ren\u00E9!";
    QvStringTable* table = Load(StandardTable(), &converters);
    QvIntegerVTag gold(1, 250);
    QvUniStringVTag name(2, u"Ren\u00E9");
    // The full text is 24 characters, so size 25 is the first that holds it with its terminator.
    // Size 10 keeps "You have ", and size 0 must leave even the first element alone. A cut text
    // still answers 0.
    for (size_t size = 0; size <= full.size() + 1; ++size) {
        char16_t wide[64];
        std::fill(std::begin(wide), std::end(wide), u'#');
        EXPECT_EQ(QvStringTable::FormatWide(table, wide, size, kGold, &gold, &name), 0);
        EXPECT_EQ(wide[size], u'#') << size;
        if (size > 0) {
            EXPECT_EQ(std::u16string(wide), full.substr(0, size - 1)) << size;
        }
        char narrow[64];
        std::fill(std::begin(narrow), std::end(narrow), '#');
        EXPECT_EQ(QvStringTable::FormatNarrow(table, narrow, size, kGold, &gold, &name), 0);
        EXPECT_EQ(narrow[size], '#') << size;
        if (size > 0) {
            // Each character here is one byte in the code page, so the narrow text is cut at the
            // same length as the wide one.
            EXPECT_EQ(std::string(narrow).size(), size - 1) << size;
        }
    }
    table->Release();
}

TEST(StringTableTest, TwoByteCodesGoIntoANarrowBufferWhole)
{
    // The code 0x4181 is written low byte first: 0x81, then 0x41, which is 'A'.
    std::vector<uint8_t> mapBytes = fixtures::WriteCharMap(fixtures::CharMapRangesFrom({{u'a', 'a'}, {u'\u8A9E', 0x4181}}));
    QvCharMap* map = nullptr;
    ASSERT_EQ(QvCharMap::FromBytes(mapBytes.data(), mapBytes.size(), &map), 0);
    std::vector<uint8_t> tableBytes = fixtures::WriteStringTable(kId, {StringRow().Literal("a").Tag(1).Literal("a").End()});
    QvStringTable* table = nullptr;
    ASSERT_EQ(QvStringTable::FromBytes(tableBytes.data(), tableBytes.size(), kId, nullptr, map, &table), 0);
    QvUniStringVTag word(1, u"\u8A9E");
    char narrow[8];
    // The first 'a', the two bytes of the code and the terminator fill the four bytes exactly, so
    // the last 'a' is cut.
    EXPECT_EQ(QvStringTable::FormatNarrow(table, narrow, 4, 0, &word), 0);
    EXPECT_STREQ(narrow, "a\x81" "A");
    // One byte of room: the code is not split, and nothing follows the cut.
    EXPECT_EQ(QvStringTable::FormatNarrow(table, narrow, 3, 0, &word), 0);
    EXPECT_STREQ(narrow, "a");
    table->Release();
    map->Release();
}

TEST(StringTableTest, WithoutConvertersTextOfTheOtherWidthIsLeftOut)
{
    QvStringTable* table = Load(StandardTable());
    QvIntegerVTag gold(1, 250);
    QvMBStringVTag name(2, "Bo");
    char16_t wide[64];
    // The literals and "Bo" are narrow and drop out, while the number's digits arrive as wide
    // text.
    EXPECT_EQ(QvStringTable::FormatWide(table, wide, 64, kGold, &gold, &name), 0);
    EXPECT_EQ(std::u16string(wide), u"250");
    char narrow[64];
    // The reverse: the narrow parts are copied and the digits drop out, leaving two spaces. Text
    // left out this way does not count as a failure.
    EXPECT_EQ(QvStringTable::FormatNarrow(table, narrow, 64, kGold, &gold, &name), 0);
    EXPECT_STREQ(narrow, "You have  gold, Bo!");
    table->Release();
}

void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

TEST(StringTableTest, DamagedTablesFailToLoad)
{
    const std::vector<uint8_t> good = fixtures::WriteStringTable(kId, {PlainRow("abc"), StringRow().Tag(1).End()});
    // Rows: 0 at file offset 20 (literal word, "abc\0", end), 1 at 32.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t keep; // bytes kept, 0 for all
    };
    // Row offsets stand at 12 and 16 and count from byte 12, so row 0 at file offset 20 has offset
    // 8, and an offset of 4 points at the second offset itself. The offset good.size() - 12 - 2
    // leaves two bytes, too few for a 4-byte word. In the patched operation words the low byte is
    // the operation and the rest its length, here beyond the data.
    const Case cases[] = {
        {"magic", 0, 0x5453504E, 0},
        {"row count past the file", 8, 0x40000000, 0},
        {"row offset into the offsets", 12, 4, 0},
        {"row offset past the end", 16, 0x1000, 0},
        {"row offset at the last bytes", 16, uint32_t(good.size() - 12 - 2), 0},
        {"literal past the end", 20, 1u | (0x100u << 8), 0},
        {"attribute words past the end", 32, 3u | (9u << 8), 0},
        {"no end word", 0, 0, good.size() - 4},
        {"header only", 0, 0, 10},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.keep)
            bytes.resize(c.keep);
        else
            PatchU32(bytes, c.at, c.value);
        // Starts as a non-null value, so that the null check below proves FromBytes clears it on
        // failure.
        QvStringTable* table = reinterpret_cast<QvStringTable*>(1);
        EXPECT_EQ(QvStringTable::FromBytes(bytes.data(), bytes.size(), kId, nullptr, nullptr, &table), -1) << c.what;
        EXPECT_EQ(table, nullptr) << c.what;
    }
    QvStringTable* table = nullptr;
    EXPECT_EQ(QvStringTable::FromBytes(good.data(), good.size(), kId + 1, nullptr, nullptr, &table), -1)
        << "listed under another id";
}

TEST(StringTableTest, TableKeepsItsConvertersAlive)
{
    Converters converters;
    // The count is one from loading, two with this AddRef and three once the table holds it.
    // Releasing the table takes it to two, the last line to one, and the destructor of converters
    // drops the last.
    converters.toWide->AddRef();
    QvWideTable* toWide = converters.toWide;
    QvStringTable* table = Load(StandardTable(), &converters);
    EXPECT_EQ(toWide->GetRefCount(), 3);
    table->Release();
    EXPECT_EQ(toWide->GetRefCount(), 2);
    toWide->Release();
}

} // namespace

namespace {

TEST(StringTableTest, FuzzSeedsBehave)
{
    for (const auto& [name, bytes] : fixtures::MakeStringTableSeeds()) {
        // A seed starts with two 16-bit sizes, low byte first, followed by the wide table, the
        // character map and, in all the remaining bytes, the string table.
        size_t wideSize = bytes[0] | (bytes[1] << 8);
        size_t mapSize = bytes[2] | (bytes[3] << 8);
        const uint8_t* tableBytes = bytes.data() + 4 + wideSize + mapSize;
        size_t tableSize = bytes.size() - 4 - wideSize - mapSize;
        QvWideTable* toWide = nullptr;
        QvCharMap* toNarrow = nullptr;
        // The other seeds carry no loadable converters; their string tables are then loaded with
        // null converters, which is allowed.
        bool converters = name == "code-page" || name == "two-byte";
        EXPECT_EQ(QvWideTable::FromBytes(bytes.data() + 4, wideSize, &toWide), converters ? 0 : -1) << name;
        EXPECT_EQ(QvCharMap::FromBytes(bytes.data() + 4 + wideSize, mapSize, &toNarrow), converters ? 0 : -1) << name;
        QvStringTable* table = nullptr;
        EXPECT_EQ(QvStringTable::FromBytes(tableBytes, tableSize, 1091, toWide, toNarrow, &table),
                  name == "bad-row" ? -1 : 0)
            << name;
        if (name == "two-byte") {
            char16_t wide[16];
            EXPECT_EQ(QvStringTable::FormatWide(table, wide, 16, 2), 0);
            EXPECT_EQ(std::u16string(wide), u"Caf\u8A9E") << "0xE9 and the space make a pair without an entry";
        }
        for (QvResource* object : {static_cast<QvResource*>(table), static_cast<QvResource*>(toWide),
                                   static_cast<QvResource*>(toNarrow)})
            if (object)
                object->Release();
    }
}

} // namespace
