/*
 * Checks how typed command lines are matched against registered patterns, and how the console
 * keeps input, history and printed output. Tests register a recording handler under a pattern;
 * Execute hands back that handler's id, or 0 when no pattern fits, so the return value tells which
 * pattern won. The handler also appends its arguments and user pointer to a shared list that the
 * tests read afterwards. The fixture ties one console to one command list, so messages such as
 * those for unknown commands are read back from that console.
 */
#include "library/CommandList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/Console.h"
#include "library/LibraryCore.h"

namespace {

struct Call {
    int id;
    // Copied out of the caller's array so that it can be read after Execute has returned. Index 0
    // holds the command word, so the first parameter is at index 1.
    std::vector<CommandArgument> arguments;
    void* user;
};
std::vector<Call> g_calls;

// Each Id makes a separate plain function, so patterns can be told apart without any state in the
// handler. Ids start at 1 because 0 is Execute's answer for no match.
template <int Id>
int32_t Record(int32_t count, const CommandArgument* arguments, void* user)
{
    g_calls.push_back({Id, std::vector<CommandArgument>(arguments, arguments + count), user});
    return Id;
}

class CommandListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list lives outside the fixture and would otherwise still hold the calls of the
        // previous test.
        g_calls.clear();
        m_console.SetCommandList(&m_list);
    }
    void TearDown() override
    {
        // Detached here because m_list is declared after m_console and is therefore destroyed
        // first; the console must not keep a pointer to it.
        m_console.SetCommandList(nullptr);
        SetCloseRequested(0);
    }
    CConsole m_console;
    CCommandList m_list;
    // Its address serves as a user pointer; the value is not read.
    int m_component = 0;
};

TEST_F(CommandListTest, WordMatchesStringPlaceholderAndNewestFirst)
{
    ASSERT_EQ(m_list.Add("LEVEL", &Record<1>, nullptr), 1);
    ASSERT_EQ(m_list.Add("LEVEL <STRING>", &Record<2>, nullptr), 1);
    EXPECT_EQ(m_list.Execute("level", &m_component), 1);
    // Extra blanks are skipped and the command word ignores case, while the argument keeps its
    // spelling.
    EXPECT_EQ(m_list.Execute("  Level  Cavern01 ", &m_component), 2);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].arguments[1].text, "Cavern01");
    EXPECT_EQ(g_calls[1].arguments[1].kind, CommandArgument::kWord);
    EXPECT_EQ(g_calls[1].user, &m_component); // Execute's user, not the registering one
}

TEST_F(CommandListTest, NumbersAndQuotedStrings)
{
    ASSERT_EQ(m_list.Add("D3D <NUMBER>", &Record<3>, nullptr), 1);
    ASSERT_EQ(m_list.Add("SAY <STRING>", &Record<4>, nullptr), 1);
    EXPECT_EQ(m_list.Execute("D3D 3", nullptr), 3);
    EXPECT_EQ(g_calls.back().arguments[1].number, 3);
    EXPECT_EQ(m_list.Execute("d3d -1", nullptr), 3);
    EXPECT_EQ(g_calls.back().arguments[1].number, -1);
    // Digits are read up to the first other character, so 12abc still matches and gives 12. A word
    // without a leading digit, such as three below, does not match at all.
    EXPECT_EQ(m_list.Execute("D3D 12abc", nullptr), 3);
    EXPECT_EQ(g_calls.back().arguments[1].number, 12);
    EXPECT_EQ(m_list.Execute("D3D 99999999999", nullptr), 3); // held, not overflowed
    EXPECT_EQ(g_calls.back().arguments[1].number, INT32_MAX);
    const size_t before = g_calls.size();
    EXPECT_EQ(m_list.Execute("D3D three", nullptr), 0);
    EXPECT_EQ(g_calls.size(), before);
    EXPECT_STREQ(m_console.PrintedLine(0), "Unknown command: D3D three");

    EXPECT_EQ(m_list.Execute("SAY \"hello big world\"", nullptr), 4);
    ASSERT_EQ(g_calls.back().arguments.size(), 2u);
    EXPECT_EQ(g_calls.back().arguments[1].kind, CommandArgument::kString);
    EXPECT_EQ(g_calls.back().arguments[1].text, "hello big world");
    // A missing closing quote is tolerated: the string runs to the end of the line.
    EXPECT_EQ(m_list.Execute("SAY \"unterminated text", nullptr), 4);
    EXPECT_EQ(g_calls.back().arguments[1].text, "unterminated text");
    // A quoted string matches only a string placeholder; a number never a word.
    EXPECT_EQ(m_list.Execute("\"SAY\" x", nullptr), 0);
    EXPECT_EQ(m_list.Execute("SAY 5", nullptr), 0);
}

TEST_F(CommandListTest, RefusedPatternsEmptyLinesAndRemoval)
{
    EXPECT_EQ(m_list.Add("GO <PLACE>", &Record<5>, nullptr), 0);
    // Placeholder names ignore case, while an unknown one such as PLACE makes Add return 0.
    EXPECT_EQ(m_list.Add("GO <number>", &Record<5>, &m_component), 1);
    EXPECT_EQ(m_list.Execute("", nullptr), 0);
    EXPECT_EQ(m_list.Execute("   \t ", nullptr), 0);
    // Blank lines return 0 without printing the unknown-command message.
    EXPECT_EQ(m_console.PrintedCount(), 0);
    EXPECT_EQ(m_list.Execute("go 7", nullptr), 5);
    // Removal goes by the pointer given to Add, not by the one given to Execute.
    m_list.RemoveByUser(&m_component);
    m_list.RemoveClassesByUser(&m_component);
    EXPECT_EQ(m_list.Execute("go 7", nullptr), 0);
}

TEST_F(CommandListTest, HelpAndExit)
{
    ASSERT_EQ(m_list.Add("D3D <NUMBER>", &Record<3>, nullptr), 1);
    ASSERT_EQ(m_list.Add("LOAD <STRING> NOW", &Record<6>, nullptr), 1);
    m_list.Execute("help", nullptr);
    // Two added patterns plus HELP and EXIT, which the list brings itself. Index 0 is the newest
    // line, so index 3 was printed first: the latest added pattern leads and EXIT comes last.
    ASSERT_EQ(m_console.PrintedCount(), 4);
    EXPECT_STREQ(m_console.PrintedLine(3), "LOAD <STRING> NOW ");
    EXPECT_STREQ(m_console.PrintedLine(2), "D3D <NUMBER> ");
    EXPECT_STREQ(m_console.PrintedLine(1), "HELP ");
    EXPECT_STREQ(m_console.PrintedLine(0), "EXIT ");
    EXPECT_EQ(IsCloseRequested(), 0);
    m_list.Execute("EXIT", nullptr);
    EXPECT_STREQ(m_console.PrintedLine(0), "Quitting...");
    EXPECT_EQ(IsCloseRequested(), 1);
}

TEST_F(CommandListTest, ConsoleEnterDispatchesToActiveList)
{
    ASSERT_EQ(m_list.Add("PING <NUMBER>", &Record<7>, nullptr), 1);
    for (char c : std::string("ping 42"))
        m_console.HandleChar(c);
    EXPECT_EQ(m_console.HandleKey(kScanEnter, &m_component), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].arguments[1].number, 42);
    EXPECT_EQ(g_calls[0].user, &m_component);
    EXPECT_STREQ(m_console.CurrentInput(), "");

    CCommandList other;
    // Swapping returns the previous list and updates the back pointers of both lists.
    EXPECT_EQ(m_console.SetCommandList(&other), &m_list);
    EXPECT_EQ(m_list.GetConsole(), nullptr);
    EXPECT_EQ(other.GetConsole(), &m_console);
    for (char c : std::string("ping 1"))
        m_console.HandleChar(c);
    m_console.HandleKey(kScanEnter, nullptr);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_STREQ(m_console.PrintedLine(0), "Unknown command: ping 1");
    // The local list dies when this body ends, before TearDown runs. Putting m_list back keeps
    // TearDown's detach from reaching a destroyed list.
    m_console.SetCommandList(&m_list);
}

TEST(ConsoleTest, HistoryBrowsing)
{
    CConsole console;
    for (const char* line : {"one", "two", "three"}) {
        for (const char* p = line; *p; ++p)
            console.HandleChar(*p);
        console.HandleKey(kScanEnter, nullptr); // no list: only history
    }
    // Four steps up over three entries: browsing stops at the oldest line and does not wrap round.
    const char* expected[] = {"three", "two", "one", "one"};
    for (const char* want : expected) {
        console.HandleKey(kScanUp, nullptr);
        EXPECT_STREQ(console.CurrentInput(), want);
    }
    console.HandleKey(kScanDown, nullptr);
    EXPECT_STREQ(console.CurrentInput(), "two");
    console.HandleKey(kScanDown, nullptr);
    EXPECT_STREQ(console.CurrentInput(), "three");
    // Stepping past the newest entry gives an empty input line, and further steps stay there.
    console.HandleKey(kScanDown, nullptr);
    EXPECT_STREQ(console.CurrentInput(), "");
    console.HandleKey(kScanDown, nullptr);
    EXPECT_STREQ(console.CurrentInput(), "");
    console.HandleChar('x');
    console.HandleKey(kScanBackspace, nullptr);
    console.HandleKey(kScanBackspace, nullptr);
    EXPECT_STREQ(console.CurrentInput(), "");
}

TEST(ConsoleTest, LineLimitsAndOutputRing)
{
    CConsole console;
    for (int i = 0; i < 200; ++i)
        console.HandleChar('a');
    console.HandleChar(7);    // not printable
    // Input stops at 127 characters; the excess is dropped and what was typed first is kept.
    EXPECT_EQ(std::string(console.CurrentInput()), std::string(127, 'a'));

    console.Print(std::string(300, 'b').c_str());
    EXPECT_EQ(std::string(console.PrintedLine(0)), std::string(127, 'b'));
    for (int i = 0; i < 70; ++i)
        console.Printf("line %d", i);
    EXPECT_EQ(console.PrintedCount(), 64);
    EXPECT_STREQ(console.PrintedLine(0), "line 69");
    EXPECT_STREQ(console.PrintedLine(62), "line 7");
    EXPECT_EQ(console.PrintedLine(64), nullptr);
    console.NewLine();
    EXPECT_STREQ(console.PrintedLine(0), "");
    EXPECT_EQ(console.PrintWide(u"wide"), 1);
    EXPECT_STREQ(console.PrintedLine(0), "wide");
    EXPECT_EQ(console.PrintWide(nullptr), 0);
}

} // namespace
