#include "library/DynamicString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

namespace {

std::string Text(const QvCharString& s) { return std::string(s.Data(), s.Length()); }
std::string Text(QvSubstringView<char> v) { return std::string(v.Data(), v.Length()); }
std::u16string Text(const QvWideString& s) { return std::u16string(s.Data(), s.Length()); }

// The invariant every operation keeps.
template <typename S>
void ExpectSound(const S& s)
{
    EXPECT_LE(s.Length(), s.Capacity());
    EXPECT_EQ(s.Data()[s.Length()], 0);
    EXPECT_EQ(s.Capacity() % 8, 0u);
}

} // namespace

TEST(DynamicString, CapacityRule)
{
    for (uint32_t n = 0; n < 40; ++n) {
        const std::string text(n, 'a');
        QvCharString s(text.c_str());
        EXPECT_EQ(s.Capacity(), (n / 8) * 8 + 8) << n;
        EXPECT_EQ(s.Length(), n);
        ExpectSound(s);
    }
    QvCharString empty;
    EXPECT_EQ(empty.Capacity(), 8u);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.Data()[0], 0);
    QvCharString fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.Length(), 0u);
    EXPECT_EQ(fromNull.Capacity(), 8u);
}

TEST(DynamicString, GrowthOnlyPastTheCapacity)
{
    // Assigning an 8-character text to an empty string keeps its 9-character buffer.
    QvCharString s;
    const char* before = s.Data();
    s.AssignText("abcdefgh");
    EXPECT_EQ(s.Capacity(), 8u);
    EXPECT_EQ(s.Data(), before);
    s.AppendChar('i');
    EXPECT_EQ(s.Capacity(), 16u);
    EXPECT_EQ(Text(s), "abcdefghi");
    // Shrinking keeps the buffer.
    const char* grown = s.Data();
    s.SetLength(2);
    EXPECT_EQ(s.Data(), grown);
    EXPECT_EQ(s.Capacity(), 16u);
    EXPECT_EQ(Text(s), "ab");
    ExpectSound(s);
    // A copy is sized for its own length.
    QvCharString big("0123456789012345678");
    big.SetLength(3);
    QvCharString copy(big);
    EXPECT_EQ(copy.Capacity(), 8u);
    EXPECT_EQ(Text(copy), "012");
}

TEST(DynamicString, AssignAndAppend)
{
    QvCharString s("hello");
    s.AssignChar('x');
    EXPECT_EQ(Text(s), "x");
    s.AssignChar('\0');
    EXPECT_EQ(Text(s), "");
    s.AssignText("abc");
    s.AppendText(nullptr);
    s.AppendChar('\0');
    EXPECT_EQ(Text(s), "abc");
    s.AppendText("def");
    QvCharString other("123");
    s.AppendString(other);
    EXPECT_EQ(Text(s), "abcdef123");
    s.AssignText(nullptr);
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.Data()[0], 0);
    s.AssignString(other);
    EXPECT_EQ(Text(s), "123");
    s.AssignString(s);  // assigning itself changes nothing
    EXPECT_EQ(Text(s), "123");
    ExpectSound(s);
}

TEST(DynamicString, SourcesInsideTheStringItself)
{
    // Appending the string to itself, across a reallocation.
    QvCharString s("abcdefg");
    s.AppendString(s);
    EXPECT_EQ(Text(s), "abcdefgabcdefg");
    // Appending a view of itself.
    s.AssignText("abcdefgh");
    s.AppendString(s.Mid(2, 3));
    EXPECT_EQ(Text(s), "abcdefghcde");
    // Assigning a tail of its own text.
    s.AssignText("abcdefgh");
    s.AssignText(s.Data() + 3);
    EXPECT_EQ(Text(s), "defgh");
    s.AssignText("abcdefgh");
    s.AssignView(s.Mid(4));
    EXPECT_EQ(Text(s), "efgh");
    s.AssignText("abcdefgh");
    s.AppendText(s.Data());
    EXPECT_EQ(Text(s), "abcdefghabcdefgh");
    ExpectSound(s);
}

TEST(DynamicString, BufferAccess)
{
    QvCharString s;
    char* buffer = s.GetBuffer(12);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(s.Capacity(), 16u);
    std::strcpy(buffer, "abc");
    s.ReleaseBuffer(QvCharString::kMeasureBuffer);
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(Text(s), "abc");
    // No zero inside the capacity: the length stops at the capacity.
    buffer = s.GetBuffer(16);
    std::memset(buffer, 'z', 16);
    s.ReleaseBuffer();
    EXPECT_EQ(s.Length(), 16u);
    ExpectSound(s);
    s.ReleaseBuffer(5);
    EXPECT_EQ(Text(s), "zzzzz");
    // Lengths whose capacity would wrap are refused and change nothing.
    EXPECT_EQ(s.GetBuffer(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(s.SetLength(0xFFFFFFF9u), -1);
    EXPECT_EQ(Text(s), "zzzzz");
    ExpectSound(s);
}

TEST(DynamicString, Views)
{
    QvCharString two("ab");
    EXPECT_EQ(Text(two.Right(5)), "ab");
    EXPECT_EQ(Text(two.Left(1)), "a");
    EXPECT_EQ(Text(two.Left(9)), "ab");
    QvCharString three("abc");
    EXPECT_EQ(Text(three.Mid(1, 10)), "bc");
    EXPECT_EQ(Text(three.Mid(1)), "bc");
    EXPECT_EQ(Text(three.Mid(7)), "");
    EXPECT_EQ(Text(three.Mid(3, 1)), "");
    EXPECT_EQ(three.Mid(1, 1).Data(), three.Data() + 1);  // shared, not copied
    QvCharString assigned;
    assigned.AssignView(three.Right(2));
    EXPECT_EQ(Text(assigned), "bc");
    ExpectSound(assigned);
    QvCharString constructed(three.Left(2));
    EXPECT_EQ(Text(constructed), "ab");
}

TEST(DynamicString, Comparisons)
{
    QvCharString abc("abc");
    EXPECT_TRUE(abc.Equals(QvCharString("abc")));
    EXPECT_FALSE(abc.Equals(QvCharString("abd")));
    EXPECT_FALSE(abc.Equals(QvCharString("ab")));
    EXPECT_TRUE(abc.Equals("abc"));
    EXPECT_FALSE(abc.Equals("abcd"));
    EXPECT_FALSE(abc.Equals("ab"));
    EXPECT_FALSE(abc.Equals(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(QvCharString().Equals(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(abc.Left(2).Length() == 2 && QvCharString("ab").Equals(abc.Left(2)));

    // A string with a zero inside is not equal to its front part.
    QvCharString zero("a");
    zero.GetBuffer(3)[2] = 'b';
    EXPECT_FALSE(zero.Equals("a"));

    EXPECT_TRUE(QvCharString("x").DiffersFromChar('y'));
    EXPECT_FALSE(QvCharString("x").DiffersFromChar('x'));
    EXPECT_TRUE(QvCharString("xx").DiffersFromChar('x'));
    EXPECT_FALSE(QvCharString().DiffersFromChar('\0'));
    EXPECT_TRUE(QvCharString().DiffersFromChar('x'));

    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    for (const Case& c : {Case{"ab", "abc", true}, Case{"abc", "ab", false}, Case{"abc", "abc", false},
                          Case{"abc", "abd", true}, Case{"b", "abc", false}, Case{"", "a", true},
                          Case{"\x7F", "\x80", true}, Case{"\xFF", "a", false}}) {
        EXPECT_EQ(QvCharString(c.a).IsLessThan(QvCharString(c.b)), c.less) << c.a << " < " << c.b;
    }
}

TEST(DynamicString, Searches)
{
    QvCharString s("abcabc");
    EXPECT_EQ(s.Find('b'), 1);
    EXPECT_EQ(s.Find('b', 2), 4);
    EXPECT_EQ(s.Find('b', 5), -1);
    EXPECT_EQ(s.Find('b', 6), -1);
    EXPECT_EQ(s.Find('b', 1000), -1);
    EXPECT_EQ(s.Find('\0'), -1);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find("bc", 2), 4);
    EXPECT_EQ(s.Find("bcx"), -1);
    EXPECT_EQ(s.Find("abcabcabc"), -1);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(s.Find("c", 100), -1);

    EXPECT_EQ(s.FindOneOf("xc"), 2);
    EXPECT_EQ(s.FindOneOf("xc", 3), 5);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_EQ(s.FindOneOf(nullptr), -1);
    EXPECT_EQ(s.ReverseFindOneOf("ab", -1), 4);
    EXPECT_EQ(s.ReverseFindOneOf("ab", 2), 1);
    EXPECT_EQ(s.ReverseFindOneOf("ab", 100), 4);
    EXPECT_EQ(s.ReverseFindOneOf("x", -1), -1);
    EXPECT_EQ(s.ReverseFindOneOf(nullptr, -1), -1);
    EXPECT_EQ(QvCharString().ReverseFindOneOf("a", -1), -1);

    EXPECT_EQ(s.ReverseFind("bc"), 4);
    EXPECT_EQ(s.ReverseFind("bc", 3), 1);
    EXPECT_EQ(s.ReverseFind("bc", 100), 4);
    EXPECT_EQ(s.ReverseFind("bc", 5), 4);  // a start past the last place a match fits
    EXPECT_EQ(s.ReverseFind("xy"), -1);
    EXPECT_EQ(s.ReverseFind(nullptr), -1);
    EXPECT_EQ(QvCharString().ReverseFind("a"), -1);
    // The 1-character text at both ends of a 4-character string, and a
    // string that is only that character.
    EXPECT_EQ(QvCharString("axya").ReverseFind("a", -1), 3);
    EXPECT_EQ(QvCharString("a").ReverseFind("a", -1), -1);
    EXPECT_EQ(QvCharString("abc").ReverseFind("abc", -1), -1);

    // Searches stop at the length, not at a zero in the buffer: a shortened
    // string keeps its old characters past the terminator.
    QvCharString cut("abcdef");
    cut.SetLength(2);
    EXPECT_EQ(cut.Find('d'), -1);
    EXPECT_EQ(cut.Find("de"), -1);
    EXPECT_EQ(cut.FindOneOf("ef"), -1);
}

TEST(DynamicString, WideInstantiation)
{
    QvWideString s(u"key\u00E9");
    EXPECT_EQ(s.Length(), 4u);
    EXPECT_EQ(s.Capacity(), 8u);
    s.AppendText(u"board");
    EXPECT_EQ(Text(s), u"key\u00E9board");
    EXPECT_EQ(s.Capacity(), 16u);
    EXPECT_EQ(s.Find(u'b'), 4);
    EXPECT_EQ(s.ReverseFind(u"o"), 5);
    EXPECT_TRUE(QvWideString(u"\u00FF").IsLessThan(QvWideString(u"\u0100")));
    EXPECT_TRUE(s.Equals(u"key\u00E9board"));
    ExpectSound(s);
}

TEST(DynamicString, FormatSizesEveryConversion)
{
    QvCharString s;
    EXPECT_EQ(s.Format("%d-%s", 42, "x"), 4u);
    EXPECT_EQ(Text(s), "42-x");
    ExpectSound(s);

    // Conversions an estimate would size as nothing.
    s.Format("%lld|%llx|%zu|%hhd|%jd", 1234567890123456789LL, 0xFEDCBA9876543210ULL, size_t{77},
             static_cast<signed char>(-5), static_cast<intmax_t>(-9));
    EXPECT_EQ(Text(s), "1234567890123456789|fedcba9876543210|77|-5|-9");
    ExpectSound(s);
    s.Format("%I64d %I32u", static_cast<long long>(-1) << 40, 7u);
    EXPECT_EQ(Text(s), "-1099511627776 7");

    // Long floating output.
    s.Format("%f", DBL_MAX);
    EXPECT_EQ(s.Length(), 316u);
    EXPECT_EQ(s.Data()[0], '1');
    EXPECT_EQ(Text(s).substr(309), ".000000");
    ExpectSound(s);
    s.Format("%.300f|%Lf", 1.0, LDBL_MAX);
    EXPECT_GT(s.Length(), 4900u);
    ExpectSound(s);

    // Null text and null format.
    s.Format("%s", static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(s), "(null)");
    s.Format(nullptr);
    EXPECT_EQ(s.Length(), 0u);

    // Width from the arguments, and a huge width is held to its limit.
    s.Format("[%*d]", -4, 7);
    EXPECT_EQ(Text(s), "[7   ]");
    s.Format("%999999999d", 1);
    EXPECT_EQ(s.Length(), 65535u);
    ExpectSound(s);

    // A result past the longest formatted text is cut there.
    std::string format;
    for (int i = 0; i < 17; ++i) format += "%65535d";
    s.Format(format.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17);
    EXPECT_EQ(s.Length(), QvCharString::kMaxFormattedLength);
    ExpectSound(s);
}

TEST(DynamicString, FormatFromItsOwnText)
{
    // Growing: the old buffer must outlive the formatting.
    QvCharString s("abcdefg");
    s.Format("%s|%s|%s", s.Data(), s.Data(), s.Data());
    EXPECT_EQ(Text(s), "abcdefg|abcdefg|abcdefg");
    // Shrinking: the buffer is kept and the source is not overwritten while read.
    QvCharString t("0123456789abcdef");
    const char* buffer = t.Data();
    t.Format("%.3s-%s", t.Data() + 10, t.Data() + 2);
    EXPECT_EQ(Text(t), "abc-23456789abcdef");
    EXPECT_EQ(t.Data(), buffer);
    EXPECT_EQ(t.Capacity(), 24u);
    ExpectSound(t);
}

TEST(DynamicString, FormatWide)
{
    QvWideString s;
    EXPECT_EQ(s.Format(u"%s=%d %S %c", u"gr\u00FC\u00DF", -3, "caf\xE9", u'\u20AC'), 14u);
    EXPECT_EQ(Text(s), u"gr\u00FC\u00DF=-3 caf\u00E9 \u20AC");
    ExpectSound(s);
    s.Format(u"%hs|%ls|%5.2f|%-3c|", "n", u"w", 3.14159, u'z');
    EXPECT_EQ(Text(s), u"n|w| 3.14|z  |");
    s.Format(u"%lld %f", -1234567890123LL, DBL_MAX);
    EXPECT_EQ(s.Length(), 15u + 316u);
    ExpectSound(s);
}
