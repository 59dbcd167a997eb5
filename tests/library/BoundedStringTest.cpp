/*
 * Pins down how a string laid over a caller's char array behaves when text does not fit. The
 * capacity counts the closing zero, so n bytes hold at most n - 1 characters, and most checks read
 * the array itself to see that the zero is in place. The third constructor argument decides the
 * start: true empties the array, false takes over its text.
 */
#include "library/BoundedString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(BoundedString, KeepsWhatFitsAndSaysWhenItCut)
{
    char buffer[8];
    // Fills the array with non-zero bytes, so that the zeros checked below can only come from the
    // string.
    std::memset(buffer, 'x', sizeof buffer);
    QvBoundedString s(buffer, sizeof buffer, true);
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(buffer[0], 0);

    s.AssignText("abc");
    EXPECT_EQ(std::string(buffer), "abc");
    EXPECT_FALSE(s.Truncated());
    s.AppendText("defg");              // 7 characters: exactly fills the buffer
    EXPECT_EQ(std::string(buffer), "abcdefg");
    EXPECT_FALSE(s.Truncated());
    s.AppendChar('h');                 // one too many
    EXPECT_EQ(std::string(buffer), "abcdefg");
    EXPECT_EQ(s.Length(), 7u);
    EXPECT_TRUE(s.Truncated());
    EXPECT_EQ(buffer[7], 0);

    // A shorter assignment fits again and clears the flag.
    s.AssignString(QvCharString("hi"));
    EXPECT_EQ(std::string(buffer), "hi");
    EXPECT_FALSE(s.Truncated());
    s.AppendString(QvCharString("0123456789"));
    // "hi" leaves room for five of the ten digits.
    EXPECT_EQ(std::string(buffer), "hi01234");
    EXPECT_TRUE(s.Truncated());
}

TEST(BoundedString, EmptyTextsAndZeroCharacters)
{
    char buffer[16] = "start";
    QvBoundedString s(buffer, sizeof buffer, false);
    EXPECT_EQ(s.Length(), 5u);
    // Empty text, null and a zero character append nothing; assigning null or a zero character
    // below empties the string.
    s.AppendText("");
    s.AppendText(nullptr);
    s.AppendChar(0);
    EXPECT_EQ(std::string(buffer), "start");
    s.AssignChar('q');
    EXPECT_EQ(std::string(buffer), "q");
    s.AssignChar(0);
    EXPECT_EQ(s.Length(), 0u);
    s.AssignText("again");
    s.AssignText(nullptr);
    EXPECT_EQ(std::string(buffer), "");
}

// Taking over the buffer's present text cuts it to the capacity, also when
// the buffer holds no zero at all.
TEST(BoundedString, TakesTheBuffersTextCutToTheCapacity)
{
    char buffer[4] = {'w', 'x', 'y', 'z'};
    QvBoundedString s(buffer, sizeof buffer, false);
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_TRUE(s.Truncated());
    EXPECT_EQ(std::string(buffer), "wxy");

    char one[1] = {'a'};
    // One byte has room for the zero alone, so the length stays 0.
    QvBoundedString tiny(one, 1, false);
    tiny.AppendText("abc");
    EXPECT_EQ(tiny.Length(), 0u);
    EXPECT_EQ(one[0], 0);
}

TEST(BoundedString, FormatCutsToTheBuffer)
{
    char buffer[10];
    QvBoundedString s(buffer, sizeof buffer, true);
    EXPECT_EQ(s.Format("%s\\%04d", "ab", 7), 7u);
    EXPECT_EQ(std::string(buffer), "ab\\0007");
    EXPECT_FALSE(s.Truncated());
    // The full text, abcdefgh-12345, has 14 characters. The answer is the stored length, 9, not
    // the wanted length that snprintf would give.
    EXPECT_EQ(s.Format("%s-%d", "abcdefgh", 12345), 9u);
    EXPECT_EQ(std::string(buffer), "abcdefgh-");
    EXPECT_TRUE(s.Truncated());
}

// Its own text may be appended to itself.
TEST(BoundedString, AppendsItsOwnText)
{
    char buffer[8];
    QvBoundedString s(buffer, sizeof buffer, true);
    s.AssignText("abc");
    s.AppendText(s.Data());
    EXPECT_EQ(std::string(buffer), "abcabc");
    // The source lies inside the destination: "cabc" from index 2 moves to the front, so the copy
    // must stand overlap.
    s.AssignText(s.Data() + 2);
    EXPECT_EQ(std::string(buffer), "cabc");
}

} // namespace
