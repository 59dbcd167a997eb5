// Level name checksums: CRC goldens, the high bytes ignored, and a checksum
// resolved to the first name of its length, else to the unknown level's
// text (absent here: the text system is not open, so it is empty).
#include <gtest/gtest.h>

#include <string>

#include "frontend/LevelNameChecksums.h"

namespace level_crc_test {

// The catalogue entry's two fields the checksums use.
struct NamedLevel {
    char16_t Name[64] = {};
    uint16_t NameCrc = 0;
};

NamedLevel Level(const std::u16string& name)
{
    NamedLevel level;
    name.copy(level.Name, 63);
    return level;
}

TEST(LevelNameChecksums, Goldens)
{
    struct Case {
        const char16_t* name;
        uint16_t crc;
    };
    const Case cases[] = {
        {u"", 0x0000},      {u"123456789", 0x31C3}, {u"A", 0x58E5},       {u"mpd1", 0x59C0},
        {u"Duel1", 0x7EF0}, {u"Net4", 0x0E17},      {u"level1", 0x1332}, {u"Abc", 0x1B10},
    };
    for (const Case& c : cases) {
        NamedLevel level = Level(c.name);
        ComputeLevelNameCrcs(&level, 1);
        EXPECT_EQ(level.NameCrc, c.crc) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
}

TEST(LevelNameChecksums, OnlyTheLowBytesCount)
{
    NamedLevel levels[] = {Level(u"Abc"), Level(u"\u0141\u0262\u7F63"), Level(u"\uFF41bc")};
    ComputeLevelNameCrcs(levels, 3);
    EXPECT_EQ(levels[0].NameCrc, 0x1B10);
    EXPECT_EQ(levels[1].NameCrc, 0x1B10);
    EXPECT_EQ(levels[2].NameCrc, 0x1B10);   // U+FF41's low byte is 'A'
    EXPECT_NE(LevelNameCrc(u"abc", 3), 0x1B10);
    // A leading character with a zero low byte leaves an initial-zero CRC
    // unchanged: same checksum, another length.
    EXPECT_EQ(LevelNameCrc(u"\u0100Abc", 4), 0x1B10);
    // A name filling its whole field has no terminator and still counts 64.
    NamedLevel full;
    for (char16_t& c : full.Name)
        c = u'x';
    ComputeLevelNameCrcs(&full, 1);
    EXPECT_EQ(full.NameCrc, LevelNameCrc(std::u16string(64, u'x').c_str(), 64));
}

TEST(LevelNameChecksums, TheFirstNameOfThatLengthWins)
{
    NamedLevel levels[] = {Level(u"\u0100Abc"), Level(u"Duel1"), Level(u"\u0141bc"), Level(u"Abc")};
    ComputeLevelNameCrcs(levels, 4);
    ASSERT_EQ(levels[0].NameCrc, levels[2].NameCrc);
    ASSERT_EQ(levels[2].NameCrc, levels[3].NameCrc);

    char16_t out[64];
    EXPECT_EQ(FindLevelNameByCrc(levels, 4, 0x1B10, 3, out, 64), 1);
    EXPECT_EQ(std::u16string(out), u"\u0141bc");
    EXPECT_EQ(FindLevelNameByCrc(levels, 4, 0x1B10, 4, out, 64), 1);
    EXPECT_EQ(std::u16string(out), u"\u0100Abc");
    EXPECT_EQ(FindLevelNameByCrc(levels, 4, 0x7EF0, 5, out, 64), 1);
    EXPECT_EQ(std::u16string(out), u"Duel1");
    // A small buffer gets the name cut and ended.
    char16_t small[3];
    EXPECT_EQ(FindLevelNameByCrc(levels, 4, 0x7EF0, 5, small, 3), 1);
    EXPECT_EQ(std::u16string(small), u"Du");
}

TEST(LevelNameChecksums, NoMatchGivesTheUnknownLevelText)
{
    NamedLevel levels[] = {Level(u"Abc"), Level(u"Duel1")};
    ComputeLevelNameCrcs(levels, 2);
    struct Case {
        uint16_t crc;
        size_t length;
    };
    const Case cases[] = {{0x1B10, 2}, {0x1B10, 5}, {0x7EF0, 3}, {0x1234, 3}, {0x0000, 0}};
    for (const Case& c : cases) {
        char16_t out[64] = {u'?', u'?', 0};
        EXPECT_EQ(FindLevelNameByCrc(levels, 2, c.crc, c.length, out, 64), 0) << c.crc << " " << c.length;
        EXPECT_EQ(out[0], 0);   // the text table is not loaded
    }
    char16_t out[8] = {u'?', 0};
    EXPECT_EQ(FindLevelNameByCrc(levels, 0, 0x1B10, 3, out, 8), 0);
    EXPECT_EQ(out[0], 0);
}

} // namespace level_crc_test
