/*
 * Checks the sinks that write narrow or wide text into a buffer of fixed size, with or without a
 * character map. Where a test makes no call to Finish, the end of the sink's scope completes the
 * text, so the buffers are read after the inner block closes.
 */
#include "library/TextFormat.h"

#include "library/CharMap.h"

#include "fixtures/CharMapWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextFormatTest, SinksHoldTheirConverterUntilFinished)
{
    std::vector<uint8_t> bytes = fixtures::WriteCodePageCharMap();
    QvCharMap* map = nullptr;
    ASSERT_EQ(QvCharMap::FromBytes(bytes.data(), bytes.size(), &map), 0);
    char buffer[8] = "#######";
    {
        QvCharBufferSink sink(buffer, 8, map);
        // One reference is the test's and one the sink's.
        EXPECT_EQ(map->GetRefCount(), 2);
        sink.WriteWide(u"\u00E9t\u00E9", -1);
        sink.PutWide(u'!');
        sink.Finish();
        EXPECT_EQ(map->GetRefCount(), 1);
        sink.WriteNarrow("late", -1); // nothing after the finish
        sink.Finish();
    }
    EXPECT_STREQ(buffer, "\xE9t\xE9!");
    map->Release();
}

TEST(TextFormatTest, SinksOfNoRoomWriteNothing)
{
    char narrow = '#';
    {
        QvCharBufferSink sink(&narrow, 0, nullptr);
        sink.WriteNarrow("abc", -1);
        sink.PutCode('a');
    }
    EXPECT_EQ(narrow, '#');
    char16_t wide[2] = {u'#', u'#'};
    {
        // The only element goes to the terminator, so no character fits.
        QvWideBufferSink sink(wide, 1, nullptr);
        sink.WriteWide(u"abc", -1);
    }
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], u'#');
}

TEST(TextFormatTest, CountedWritesStopAtTheCountOrTheZero)
{
    char16_t wide[16];
    {
        QvWideBufferSink sink(wide, 16, nullptr);
        sink.WriteWide(u"abcdef", 3);
        // The zero after x ends this write although the count is 4.
        sink.WriteWide(u"x\0yz", 4);
        sink.PutWide(0); // a character without a conversion: nothing
    }
    EXPECT_EQ(std::u16string(wide), u"abcx");
    char narrow[16];
    {
        QvCharBufferSink sink(narrow, 16, nullptr);
        sink.WriteNarrow("abcdef", 2);
        // A two-byte code goes out low byte first: 0x81, then 0x41, which is A. Without a map the
        // wide text that follows adds nothing.
        sink.PutCode(0x4181);
        sink.WriteWide(u"no map", -1);
    }
    EXPECT_STREQ(narrow, "ab\x81" "A");
}

} // namespace
