/*
 * Writes fields of several widths, compares the exact bytes and reads them back in the same order,
 * then shows how reading and seeking past the end fail.
 */
#include "library/ByteStream.h"

#include <gtest/gtest.h>

TEST(ByteStream, WritesLittleEndianAndReadsBack)
{
    ByteWriter w;
    w.U8(0x12);
    w.U16(0x3456);
    w.U32(0x789ABCDEu);
    w.I32(-2);
    w.U16BE(0x10FB);
    w.FixedString("abc", 5);
    const std::vector<uint8_t> expected = {0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF,
                                           0xFF, 0xFF, 0x10, 0xFB, 'a',  'b',  'c',  0,    0};
    ASSERT_EQ(w.Data(), expected);

    ByteReader r(w.Data());
    EXPECT_EQ(r.U8(), 0x12);
    EXPECT_EQ(r.U16(), 0x3456);
    EXPECT_EQ(r.U32(), 0x789ABCDEu);
    EXPECT_EQ(r.I32(), -2);
    EXPECT_EQ(r.U16BE(), 0x10FB);
    EXPECT_EQ(r.FixedString(5), "abc");
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteStream, ReadPastEndFailsAndYieldsZero)
{
    const uint8_t bytes[3] = {1, 2, 3};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.U16(), 0x0201);
    // Four bytes are asked for and one is left. The failure also spoils the next read: U8 gives 0,
    // not the unread 3.
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.U8(), 0);
    EXPECT_FALSE(r.Seek(4));
    ByteReader unterminated(bytes, sizeof bytes);
    // Without a zero inside it, the field comes back at its full width.
    EXPECT_EQ(unterminated.FixedString(3), std::string("\x01\x02\x03"));
}
