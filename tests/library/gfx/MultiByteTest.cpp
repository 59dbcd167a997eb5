/*
 * Checks the decoding of text that mixes one-byte and two-byte character codes, and the parsing of
 * the resource that describes such an encoding. Each decode takes the number of single-byte values
 * and moves a caller-owned cursor, so the tests check both the code and the distance moved.
 */
#include <gtest/gtest.h>

#include "library/gfx/MultiByte.h"

namespace {

uint16_t DecodeOne(std::vector<uint8_t> bytes, uint8_t L, size_t* used = nullptr)
{
    // The extra zero ends the text, so a trailing lead byte would still have a readable byte after
    // it.
    bytes.push_back(0);
    const uint8_t* cursor = bytes.data();
    const uint16_t code = DecodeMultiByteChar(cursor, L);
    if (used != nullptr)
        *used = static_cast<size_t>(cursor - bytes.data());
    return code;
}

TEST(MultiByteTest, DecodesSingleAndTwoByteCodes)
{
    // With 200 single-byte values, byte b gives b - 1. A higher lead gives 200 + (lead - 201) *
    // 255 + trail - 1, so {202, 1} is 455.
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t code;
        size_t used;
    } cases[] = {
        {{1}, 0, 1},        {{200}, 199, 1},      {{201, 1}, 200, 2},
        {{201, 255}, 454, 2}, {{202, 1}, 455, 2}, {{255, 255}, 14224, 2},
    };
    for (const Case& c : cases) {
        size_t used = 0;
        EXPECT_EQ(DecodeOne(c.bytes, 200, &used), c.code) << int(c.bytes[0]);
        EXPECT_EQ(used, c.used);
    }
}

TEST(MultiByteTest, SpecialCodesAreSingleBytesOneAboveTheCode)
{
    for (uint16_t code : {11, 12, 13, 18, 19})
        EXPECT_EQ(DecodeOne({static_cast<uint8_t>(code + 1)}, 200), code);
}

TEST(MultiByteTest, LeadByteBeforeTheTerminatorStopsOnIt)
{
    const uint8_t text[] = {65, 201, 0, 99};
    const uint8_t* cursor = text + 1;
    EXPECT_TRUE(IsIncompleteMultiByteChar(cursor, 200));
    EXPECT_FALSE(IsIncompleteMultiByteChar(text, 200));
    EXPECT_EQ(DecodeMultiByteChar(cursor, 200), kIncompleteCharCode);
    EXPECT_EQ(cursor, text + 2); // on the terminator, never past it
}

TEST(MultiByteTest, EveryByteIsSingleWhenTheCountIs255)
{
    EXPECT_EQ(DecodeOne({255}, 255), 254);
    EXPECT_FALSE(IsIncompleteMultiByteChar(reinterpret_cast<const uint8_t*>("\xFF"), 255));
}

TEST(MultiByteTest, SchemeResource)
{
    // Byte 4 holds the count complemented, and the last two bytes are little-endian.
    const uint8_t good[] = {'M', 'P', 'M', 'B', static_cast<uint8_t>(~200), 0, 0xC9, 0x37};
    QvMultiByteScheme scheme;
    ASSERT_EQ(LoadMultiByteSchemeResource(good, sizeof good, scheme), 0);
    EXPECT_EQ(scheme.singleByteCount, 200);
    EXPECT_EQ(scheme.codeCountBytes, 0x37C9);

    QvMultiByteScheme untouched;
    EXPECT_EQ(LoadMultiByteSchemeResource(good, 7, untouched), -1);
    const uint8_t bad[] = {'M', 'P', 'M', 'X', 0, 0, 0, 0};
    EXPECT_EQ(LoadMultiByteSchemeResource(bad, sizeof bad, untouched), -1);
    EXPECT_EQ(untouched.singleByteCount, 0);
}

} // namespace
