// The packed lists: counting, entry lookup in both forms, the 99-character
// cut of the narrow-to-wide conversion, the separators 0, 1, 2 and the end
// marks, lists without an end mark, IsAllDigits and FreeWideText.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "frontend/PackedLists.h"
#include "game/gui/SaveGameList.h"

namespace {

using namespace std::string_literals;

// The wide form of a narrow list: each byte as its 16-bit value (all cases
// here are ASCII), the end mark 255 as 0xFFFF.
std::u16string PkWide(const std::string& narrow)
{
    std::u16string wide;
    for (unsigned char c : narrow)
        wide.push_back(c == kPackedListEnd ? kPackedWideEnd : char16_t(c));
    return wide;
}

struct PkCountCase {
    const char* what;
    std::string list;
    int32_t count;
};

const PkCountCase kPkCountCases[] = {
    {"empty buffer", ""s, 0},
    {"empty list", "\xff"s, 0},
    {"one empty entry", "\0\xff"s, 1},
    {"two entries", "ab\0cd\0\xff"s, 2},
    {"bytes after the end mark", "ab\0\xff" "cd\0ef\0"s, 1},
    {"separator 1 is no entry end", "ab\1cd\0\xff"s, 1},
    {"field code 2 is no entry end", "name\2date\2time\0\xff"s, 1},
    {"unterminated, ends with 0", "ab\0cd\0"s, 2},
    {"unterminated, partial last entry", "ab\0cd"s, 1},
    {"unterminated, no 0 at all", "abcd"s, 0},
};

TEST(PackedListsTest, CountsNarrowAndWideLists)
{
    for (const PkCountCase& c : kPkCountCases) {
        SCOPED_TRACE(c.what);
        // An exact-size copy, so that a read past the buffer is a fault the
        // sanitizers see.
        std::vector<char> narrow(c.list.begin(), c.list.end());
        EXPECT_EQ(CountPackedEntries(narrow.data(), narrow.size()), c.count);
        const std::u16string wideText = PkWide(c.list);
        std::vector<char16_t> wide(wideText.begin(), wideText.end());
        EXPECT_EQ(CountPackedEntriesWide(wide.data(), wide.size()), c.count);
    }
    EXPECT_EQ(CountPackedEntries(nullptr, 10), 0);
    EXPECT_EQ(CountPackedEntriesWide(nullptr, 10), 0);
    // In a wide list 0xFF is the character y-diaeresis, not the end.
    const std::u16string wide = u"\u00ff\0\u00ff\0"s + kPackedWideEnd;
    EXPECT_EQ(CountPackedEntriesWide(wide.data(), wide.size()), 2);
}

struct PkEntryCase {
    const char* what;
    std::string list;
    int32_t n;
    std::optional<std::u16string> entry;  // none: no entry n
};

const PkEntryCase kPkEntryCases[] = {
    {"first", "ab\0cd\0\xff"s, 0, u"ab"},
    {"second", "ab\0cd\0\xff"s, 1, u"cd"},
    {"past the count", "ab\0cd\0\xff"s, 2, std::nullopt},
    {"far past the count", "ab\0cd\0\xff"s, 1000, std::nullopt},
    {"negative", "ab\0cd\0\xff"s, -1, std::nullopt},
    {"empty list", "\xff"s, 0, std::nullopt},
    {"empty buffer", ""s, 0, std::nullopt},
    {"empty entry", "\0x\0\xff"s, 0, u""},
    {"after an empty entry", "\0x\0\xff"s, 1, u"x"},
    {"dated entry keeps its codes 2", "save\2" "01/02/2003\2" "04:05:06\0\xff"s, 0,
     u"save\u0002" "01/02/2003\u0002" "04:05:06"},
    {"unpacked separator not yet 0", "a\1b\0\xff"s, 0, u"a\u0001b"},
    {"entry behind the end mark", "ab\0\xff" "cd\0"s, 1, std::nullopt},
    {"unterminated, whole entries", "ab\0cd\0"s, 1, u"cd"},
    {"unterminated, partial entry", "ab\0cd"s, 1, std::nullopt},
    {"unterminated, no 0", "abcd"s, 0, std::nullopt},
    {"end mark inside the entry", "ab\xff" "cd\0"s, 0, std::nullopt},
};

TEST(PackedListsTest, FindsEntriesInNarrowAndWideLists)
{
    for (const PkEntryCase& c : kPkEntryCases) {
        SCOPED_TRACE(c.what);
        std::vector<char> narrow(c.list.begin(), c.list.end());
        const char16_t* converted = GetPackedEntryWide(c.n, narrow.data(), narrow.size());
        const std::u16string wideText = PkWide(c.list);
        std::vector<char16_t> wide(wideText.begin(), wideText.end());
        const char16_t* inPlace = GetPackedEntryPointer(c.n, wide.data(), wide.size());
        if (!c.entry) {
            EXPECT_EQ(converted, nullptr);
            EXPECT_EQ(inPlace, nullptr);
            continue;
        }
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(std::u16string(converted), *c.entry);
        ASSERT_NE(inPlace, nullptr);
        EXPECT_GE(inPlace, wide.data());
        EXPECT_LT(inPlace + c.entry->size(), wide.data() + wide.size());
        EXPECT_EQ(std::u16string(inPlace), *c.entry);
    }
    EXPECT_EQ(GetPackedEntryWide(0, nullptr, 10), nullptr);
    EXPECT_EQ(GetPackedEntryPointer(0, nullptr, 10), nullptr);
}

TEST(PackedListsTest, ConvertsThroughTheCodePageAndCutsAt99Characters)
{
    // Windows-1252: 0x80 is the euro sign, 0xE9 e-acute.
    const std::string accented = "\x80\xe9\0\xff"s;
    const char16_t* text = GetPackedEntryWide(0, accented.data(), accented.size());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"\u20ac\u00e9");

    // A level description of 1024 characters, then a short entry.
    const std::string list = std::string(1024, 'x') + '\0' + "short" + '\0' + '\xff';
    text = GetPackedEntryWide(0, list.data(), list.size());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), std::u16string(kPackedEntryCharacters - 1, u'x'));
    // The shared buffer is cleared before each conversion: nothing of the
    // long entry is left behind the short one.
    text = GetPackedEntryWide(1, list.data(), list.size());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"short");
    for (size_t i = 5; i < kPackedEntryCharacters; ++i)
        EXPECT_EQ(text[i], 0) << i;

    for (size_t length : {98u, 99u, 100u}) {
        SCOPED_TRACE(length);
        const std::string one = std::string(length, 'y') + '\0' + '\xff';
        text = GetPackedEntryWide(0, one.data(), one.size());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text).size(), std::min<size_t>(length, 99));
    }
    // The wide form is read in place: its length is not cut.
    const std::u16string wide = std::u16string(1024, u'x') + u'\0' + kPackedWideEnd;
    const char16_t* inPlace = GetPackedEntryPointer(0, wide.data(), wide.size());
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(std::u16string(inPlace).size(), 1024u);
}

struct PkUnpackCase {
    const char* what;
    std::string list;
    std::string unpacked;
    int32_t count;  // entries after unpacking
};

const PkUnpackCase kPkUnpackCases[] = {
    {"fields become entries", "a\1b\1\xff"s, "a\0b\0\xff"s, 2},
    {"codes 0 and 2 stay", "n\2d\2t\1m\1\0\xff"s, "n\2d\2t\0m\0\0\xff"s, 3},
    {"nothing after the end mark", "a\1\xff" "b\1"s, "a\0\xff" "b\1"s, 1},
    {"empty list", "\xff\1"s, "\xff\1"s, 0},
    {"unterminated", "a\1b\1c"s, "a\0b\0c"s, 2},
};

TEST(PackedListsTest, UnpacksSeparatorsUpToTheEnd)
{
    for (const PkUnpackCase& c : kPkUnpackCases) {
        SCOPED_TRACE(c.what);
        std::vector<char> narrow(c.list.begin(), c.list.end());
        UnpackSeparators(narrow.data(), narrow.size());
        EXPECT_EQ(std::string(narrow.begin(), narrow.end()), c.unpacked);
        EXPECT_EQ(CountPackedEntries(narrow.data(), narrow.size()), c.count);

        const std::u16string wideText = PkWide(c.list);
        std::vector<char16_t> wide(wideText.begin(), wideText.end());
        UnpackSeparatorsWide(wide.data(), wide.size());
        EXPECT_EQ(std::u16string(wide.begin(), wide.end()), PkWide(c.unpacked));
        EXPECT_EQ(CountPackedEntriesWide(wide.data(), wide.size()), c.count);
    }
    // A size short of the buffer: nothing past it is touched.
    std::string guarded = "a\1b\1"s;
    UnpackSeparators(guarded.data(), 2);
    EXPECT_EQ(guarded, "a\0b\1"s);
    UnpackSeparators(nullptr, 4);
    UnpackSeparatorsWide(nullptr, 4);
}

TEST(PackedListsTest, NameFieldOfADatedEntry)
{
    const std::string list = "first\2" "01/02/2003\2" "04:05:06\0" "plain\0\xff"s;
    const char16_t* entry = GetPackedEntryWide(0, list.data(), list.size());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::u16string(SaveGameList::GetNameField(entry)), u"first");
    entry = GetPackedEntryWide(1, list.data(), list.size());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::u16string(SaveGameList::GetNameField(entry)), u"plain");
}

struct PkDigitsCase {
    const char16_t* text;
    int32_t digits;
};

const PkDigitsCase kPkDigitsCases[] = {
    {u"", 1},
    {u"0123456789", 1},
    {u"7575", 1},
    {u"12a", 0},
    {u" 1", 0},
    {u"-1", 0},
    {u"1.5", 0},
    {u"\uff11", 0},  // a full-width one is no decimal digit here
    {u"/", 0},       // the characters either side of the digits
    {u":", 0},
};

TEST(PackedListsTest, IsAllDigits)
{
    for (size_t i = 0; i < std::size(kPkDigitsCases); ++i) {
        const PkDigitsCase& c = kPkDigitsCases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(IsAllDigits(c.text), c.digits);
    }
    EXPECT_EQ(IsAllDigits(nullptr), 1);
}

TEST(PackedListsTest, FreeWideTextClearsThePointer)
{
    char16_t* text = new char16_t[4]{u'a', u'b', u'c', 0};
    FreeWideText(text);
    EXPECT_EQ(text, nullptr);
    FreeWideText(text);
    EXPECT_EQ(text, nullptr);
}

} // namespace
