/*
 * Checks both directions of code page conversion: a wide table turns code page bytes into UTF-16,
 * and a character map finds the code for a UTF-16 character. Byte images, mostly from the fixture
 * writers, are loaded through FromBytes, used, and given back with Release. A damaged image must
 * be refused with -1 and a null result.
 */
#include "library/CharMap.h"

#include "library/CodePage.h"

#include "fixtures/CharMapWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// EXPECT_EQ only records a failure and goes on, so the caller has to check for null before using
// the table, and must release it.
QvWideTable* MakeTable(const std::vector<uint8_t>& bytes)
{
    QvWideTable* table = nullptr;
    EXPECT_EQ(QvWideTable::FromBytes(bytes.data(), bytes.size(), &table), 0);
    return table;
}

QvCharMap* MakeMap(const std::vector<uint8_t>& bytes)
{
    QvCharMap* map = nullptr;
    EXPECT_EQ(QvCharMap::FromBytes(bytes.data(), bytes.size(), &map), 0);
    return map;
}

// Lead value 0x80: bytes 1 to 128 stand alone, 0x81 and above lead a pair.
constexpr uint8_t kLead = 0x80;
// The first byte of a pair is the low half of the code, so the text holds 0x81 and then 0x41.
constexpr uint16_t kPairCode = 0x4181; // first byte 0x81, second 'A'

// Builds a table in which byte b stands at index b - 1 and the pair at 255 * 129 + 65 - 254 * 128
// - 256 = 192. The table therefore has 193 entries, and those between the single bytes and the
// pair stay 0.
std::vector<uint8_t> TwoByteTable()
{
    uint16_t pairIndex = fixtures::MultiByteIndex(kLead, kPairCode);
    std::vector<char16_t> table(pairIndex + 1, 0);
    for (int b = 1; b <= 0x7F; ++b)
        table[size_t(b - 1)] = char16_t(b);
    table[pairIndex] = u'\u8A9E';
    return fixtures::WriteWideTable(kLead, fixtures::MultiByteEndCode(kLead, uint32_t(table.size())), table);
}

TEST(CharMapTest, CodePageTableDecodesSingleBytes)
{
    QvWideTable* table = MakeTable(fixtures::WriteCodePageWideTable());
    ASSERT_NE(table, nullptr);
    // Only bytes above the lead value start a pair. No byte is above 255, so here each one stands
    // alone.
    EXPECT_EQ(table->GetLeadValue(), 255);
    EXPECT_EQ(table->GetEntryCount(), 255u);
    char16_t out[16];
    EXPECT_EQ(CodePageToWide(table, "Caf\xE9 \x80", out, 16), 0);
    // Byte 0x80 becomes the euro sign, U+20AC, which shows that the upper half is not a plain copy
    // of the byte values.
    EXPECT_EQ(std::u16string(out), u"Caf\u00E9 \u20AC");
    // Cut to the buffer, always terminated.
    EXPECT_EQ(CodePageToWide(table, "abcdef", out, 3), 0);
    EXPECT_EQ(std::u16string(out), u"ab");
    // Size 0 has no room even for the closing zero, so this is an error and not a cut.
    EXPECT_EQ(CodePageToWide(table, "abc", out, 0), -1);
    table->Release();
}

TEST(CharMapTest, TwoByteCharactersUseTheLeadValue)
{
    QvWideTable* table = MakeTable(TwoByteTable());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetLeadValue(), kLead);
    EXPECT_FALSE(table->IsLeadByte(0x80));
    EXPECT_TRUE(table->IsLeadByte(0x81));
    // The 16-bit index formula: 255 b + c - 254 L - 256.
    EXPECT_EQ(fixtures::MultiByteIndex(kLead, kPairCode), uint16_t(255 * 0x81 + 0x41 - 254 * kLead - 256));
    EXPECT_EQ(table->Decode(kPairCode), u'\u8A9E');
    // 'B' in place of 'A' moves the index from 192 to 193, one past the last entry.
    EXPECT_EQ(table->Decode(0x4281), 0); // index at or above the count
    char16_t out[8];
    EXPECT_EQ(CodePageToWide(table, "x\x81" "Ay", out, 8), 0);
    EXPECT_EQ(std::u16string(out), u"x\u8A9Ey");
    // An index without an entry is left out; a lead byte cut from its
    // second byte ends the text.
    EXPECT_EQ(CodePageToWide(table, "a\x82" "Ab\x81", out, 8), 0);
    EXPECT_EQ(std::u16string(out), u"ab");
    table->Release();
}

TEST(CharMapTest, DamagedWideTablesFailToLoad)
{
    std::vector<uint8_t> good = TwoByteTable();
    std::vector<uint8_t> badMagic = good;
    badMagic[3] = 'X';
    // Drops the last 16-bit entry, so that the header promises one entry more than there is.
    std::vector<uint8_t> shortTable(good.begin(), good.end() - 2);
    std::vector<uint8_t> endBelowLead = good;
    endBelowLead[6] = 1; // end code 0x0101 with lead 0x80: negative count
    endBelowLead[7] = 1;
    // Seven bytes end in the middle of the end code, which takes bytes 6 and 7.
    std::vector<uint8_t> header(good.begin(), good.begin() + 7);
    for (const auto* bytes : {&badMagic, &shortTable, &endBelowLead, &header}) {
        // Starts non-null, so that the null found afterwards must have been written by FromBytes.
        QvWideTable* table = reinterpret_cast<QvWideTable*>(1);
        EXPECT_EQ(QvWideTable::FromBytes(bytes->data(), bytes->size(), &table), -1);
        EXPECT_EQ(table, nullptr);
    }
}

TEST(CharMapTest, CodePageMapLooksUpEveryByte)
{
    QvCharMap* map = MakeMap(fixtures::WriteCodePageCharMap());
    ASSERT_NE(map, nullptr);
    // 0 is the answer for a character without a code, so the round trip starts at byte 1.
    for (int b = 1; b <= 255; ++b)
        EXPECT_EQ(map->Lookup(CodePageToWide(uint8_t(b))), b) << b;
    EXPECT_EQ(map->Lookup(u'\u8A9E'), 0);
    EXPECT_EQ(map->Lookup(0), 0);
    EXPECT_EQ(map->Lookup(0xFFFF), 0);
    map->Release();
}

TEST(CharMapTest, WideToCodePageKeepsTwoBytesOfRoom)
{
    QvCharMap* map = MakeMap(fixtures::WriteCharMap(fixtures::CharMapRangesFrom(
        {{u'a', 'a'}, {u'b', 'b'}, {u'c', 'c'}, {u'd', 'd'}, {u'\u8A9E', kPairCode}})));
    ASSERT_NE(map, nullptr);
    struct Case {
        const char16_t* text;
        size_t size;
        int32_t answer;
        std::string expected;
    };
    // The answer is 0 whether or not the text was cut, so it does not tell a caller about lost
    // text. Size 5 leaves three bytes, enough for 'a' and both halves of the pair; size 4 leaves
    // two, and the cut falls between the halves.
    const Case cases[] = {
        {u"abcd", 16, 0, "abcd"},
        {u"abcd", 4, 0, "ab"},          // size - 2 bytes of text
        {u"abcd", 2, 0, ""},
        {u"abcd", 1, 0, ""},            // room for the zero only
        {u"a\u8A9E", 5, 0, "a\x81" "A"},
        {u"a\u8A9E", 4, 0, "a\x81"},    // the second byte needs one more byte of room
        {u"a\u4E00b", 16, 0, "ab"},     // no code: left out
    };
    for (const Case& c : cases) {
        // Longer than the largest size used, 16, so that buffer[c.size] exists and keeps its
        // filler unless the call wrote too far.
        std::string buffer(20, '#');
        EXPECT_EQ(WideToCodePage(map, c.text, buffer.data(), c.size), c.answer) << c.size;
        EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
    char none = '#';
    EXPECT_EQ(WideToCodePage(map, u"a", &none, 0), -1);
    EXPECT_EQ(none, '#');
    map->Release();
}

// Overwrites one 16-bit field, low byte first, as the map image stores its words.
void PatchU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

TEST(CharMapTest, DamagedMapsFailToLoad)
{
    // Three ranges: the root (4) holds 'c', its lower node 'a', its higher 'e'.
    const std::vector<uint8_t> good =
        fixtures::WriteCharMap(fixtures::CharMapRangesFrom({{u'a', 1}, {u'c', 3}, {u'e', 5}}));
    QvCharMap* loaded = MakeMap(good);
    ASSERT_NE(loaded, nullptr);
    loaded->Release();
    // A non-zero cut shortens the image and ignores the other two numbers; otherwise value
    // replaces the field at offset at. The root node follows the four magic bytes: first character
    // at 4, lower distance at 6, last character at 8, higher distance at 10. Distances count from
    // the start of the node.
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
        size_t cut;
    };
    const Case cases[] = {
        {"lower node past the end", 6, 0xFFF0, 0},
        {"higher node inside the last node's codes", 10, uint16_t(good.size() - 4 - 4), 0},
        {"first above last", 4, u'd', 0},
        {"range past the end", 8, u'z', 0},
        {"cut inside a node", 0, 0, 3},
        {"magic only", 0, 0, good.size() - 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.cut)
            bytes.resize(bytes.size() - c.cut);
        else
            PatchU16(bytes, c.at, c.value);
        QvCharMap* map = reinterpret_cast<QvCharMap*>(1);
        EXPECT_EQ(QvCharMap::FromBytes(bytes.data(), bytes.size(), &map), -1) << c.what;
        EXPECT_EQ(map, nullptr);
    }
}

TEST(CharMapTest, NodesSharedByBothBranchesLoadAndLookUp)
{
    // A node whose lower and higher distances lead to the same node: a
    // reader that walks every path would take time exponential in the depth.
    std::vector<uint8_t> bytes = {'M', 'P', 'U', 'M'};
    // Following both branches of each node would take 2^40 - 1 visits, although the image has only
    // 4 + 40 * 10 = 404 bytes.
    const int depth = 40;
    for (int i = 0; i < depth; ++i) {
        uint16_t last = i + 1 == depth;
        // Five 16-bit words make a node of 10 bytes, so a distance of 10 leads to the node right
        // behind; 0 ends the chain.
        uint16_t next = last ? 0 : 10;
        for (uint16_t w : {uint16_t(100 + i), next, uint16_t(100 + i), next, uint16_t(7)})
            bytes.push_back(uint8_t(w)), bytes.push_back(uint8_t(w >> 8));
    }
    QvCharMap* map = MakeMap(bytes);
    ASSERT_NE(map, nullptr);
    // Character 139 sits in the deepest node, reached by the higher branch each time. 'A', which
    // is 65, lies below every node and runs down the lower branches to the end.
    EXPECT_EQ(map->Lookup(char16_t(100 + depth - 1)), 7);
    EXPECT_EQ(map->Lookup(u'A'), 0);
    map->Release();
}

} // namespace
