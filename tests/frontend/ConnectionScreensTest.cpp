// The connection screens: session rows (version column, joinable rule),
// held sessions replaced by instance, title-cased names, the search
// buttons' requests, and the address-book search's and the server search's
// statuses on a manual clock.
#include "frontend/ConnectionScreens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/AddressBook.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndScreens.h"
#include "library/TextSystem.h"
#include "platform/Clock.h"

namespace {

// A session description with the fields the rows read.
SessionDescBytes ConnectionDesc(uint32_t version, uint8_t instance, uint32_t current, uint32_t w1, uint32_t w3,
                                const char16_t* name)
{
    // Starts as zeros, so fields left unset read 0 and a short name is already ended.
    SessionDescBytes desc{};
    auto put32 = [&](size_t at, uint32_t v) {
        // Lowest byte first: 0x40001 is stored as 01 00 04 00.
        for (int i = 0; i < 4; ++i)
            desc[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(SessionDescOffset::Version, version);
    // Sets one byte of the instance and leaves the rest 0. Sessions with the same number here
    // count as the same one.
    desc[SessionDescOffset::Instance] = instance;
    put32(SessionDescOffset::PlayerCount, current);
    put32(SessionDescOffset::UserWords, w1);
    // The third user word; the second, 4 bytes in, stays 0.
    put32(SessionDescOffset::UserWords + 8, w3);
    for (size_t i = 0; name[i]; ++i) {
        desc[SessionDescOffset::Name + 2 * i] = uint8_t(name[i]);
        desc[SessionDescOffset::Name + 2 * i + 1] = uint8_t(name[i] >> 8);
    }
    return desc;
}

std::vector<std::u16string> SessionRowColumns(const std::u16string& row)
{
    // Begins with one column, so a row without '#' gives one and each '#' adds another, even an
    // empty one at the end.
    std::vector<std::u16string> columns(1);
    for (char16_t c : row) {
        if (c == u'#')
            columns.emplace_back();
        else
            columns.back().push_back(c);
    }
    return columns;
}

std::u16string ConnectionText(uint32_t id)
{
    std::u16string out;
    if (const char* text = GetText(id))
        for (; *text; ++text)
            out.push_back(char16_t(uint8_t(*text)));
    return out;
}

std::string ConnectionNarrowText(uint32_t id)
{
    const char* text = GetText(id);
    // A std::string cannot be built from null, so an absent text becomes an empty one.
    return text ? text : "";
}

// Tests the screen logic without windows or a network. The screen state and the address book are
// global, so both are saved and put back around each test. Where a search is run, hooks take the
// place of the session layer and a manual clock sets the pace.
class ConnectionScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = GetConnectionScreenState();
        m_book = GetAddressBook();
        GetConnectionScreenState() = ConnectionScreenState{};
        // Rows made with 0x1234 as their third user word count as the same build.
        SetProgramFileChecksum(0x1234);
    }
    void TearDown() override
    {
        // The hooks refer to locals of the finished test, so they must not outlive it.
        SetConnectionHooksForTest({});
        SetProgramFileChecksum(0);
        GetConnectionScreenState() = m_saved;
        GetAddressBook() = m_book;
    }

    CFrontEndComponent m_frontEnd;
    ConnectionScreenState m_saved;
    AddressBook m_book;
};

TEST_F(ConnectionScreensTest, SessionRowsShowVersionAndJoinableRule)
{
    const uint32_t ours = ProgramVersionWord();
    // The upper half of w1 is the slot count, and its lower half is added to the current players.
    // With w1 = 0x40001 and 1 current player the row shows 1 + 1 = 2 of 4. A joinable row needs
    // our version, our checksum, a free slot and w1 above 0x1FFFF.
    struct Case {
        uint32_t version, current, w1, w3;
        const char16_t* players;
        bool joinable;
        const char* why;
    } const cases[] = {
        {ours, 1, 0x40000 | 1, 0x1234, u"2 / 4", true, "room, same build"},
        {ours, 1, 0x40000 | 1, 0x9999, u"2 / 4", false, "another build"},
        {ours, 3, 0x40000 | 1, 0x1234, u"4 / 4", false, "full"},
        {ours + 1, 1, 0x40000, 0x1234, u"1 / 4", false, "another version"},
        {ours, 1, 0x10000, 0x1234, u"1 / 1", false, "slot count word not above 0x1FFFF"},
        {ours, 0, 5, 0x1234, u"5 / 4", false, "no slot count: a maximum of 4 shown"},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected answer, so the check passes only if
        // SessionRowText writes it.
        bool joinable = !c.joinable;
        const std::u16string row = SessionRowText(ConnectionDesc(c.version, 1, c.current, c.w1, c.w3, u"Den"), joinable);
        const auto columns = SessionRowColumns(row);
        ASSERT_EQ(columns.size(), 5u) << c.why;
        EXPECT_EQ(columns[0], u"Den") << c.why;
        EXPECT_EQ(columns[1], c.players) << c.why;
        EXPECT_EQ(joinable, c.joinable) << c.why;
    }

    bool joinable = false;
    // The version's upper half is the major number and its lower half the minor: 65536 is 0x10000,
    // so 1.0, and 0x20003 is 2.3. For 7 the upper half is 0, and text 3020 is shown instead.
    auto columns = SessionRowColumns(SessionRowText(ConnectionDesc(65536, 1, 0, 0x40000, 0x1234, u"A"), joinable));
    EXPECT_EQ(columns[3], u"1.0");
    columns = SessionRowColumns(SessionRowText(ConnectionDesc(0x20003, 1, 0, 0x40000, 0x1234, u"A"), joinable));
    EXPECT_EQ(columns[3], u"2.3");
    columns = SessionRowColumns(SessionRowText(ConnectionDesc(7, 1, 0, 0x40000, 0x1234, u"A"), joinable));
    EXPECT_EQ(columns[3], ConnectionText(3020));
    // A '#' in a session's name cannot split its row.
    columns = SessionRowColumns(SessionRowText(ConnectionDesc(7, 1, 0, 0x40000, 0x1234, u"a#b"), joinable));
    EXPECT_EQ(columns[0], u"a b");
}

TEST_F(ConnectionScreensTest, HeldSessionsAreReplacedByInstanceAndCapped)
{
    EXPECT_TRUE(HoldSession(ConnectionDesc(1, 7, 0, 0, 0, u"One")));
    EXPECT_TRUE(HoldSession(ConnectionDesc(1, 8, 0, 0, 0, u"Two")));
    // Same instance as "One", so it takes over that place: two rows remain and "Uno" is the first.
    EXPECT_TRUE(HoldSession(ConnectionDesc(1, 7, 0, 0, 0, u"Uno")));
    BuildSessionRows();
    ASSERT_EQ(GetConnectionScreenState().Rows.size(), 2u);
    EXPECT_EQ(SessionRowColumns(GetConnectionScreenState().Rows[0])[0], u"Uno");
    // Two sessions are held already, so filling starts at 2. The number goes into the second and
    // third instance bytes with the first left 0, so none matches 7, 8 or another filler; a match
    // would replace a session and not add one.
    for (int32_t i = 2; i < kMaxHeldSessions; ++i) {
        SessionDescBytes desc = ConnectionDesc(1, 0, 0, 0, 0, u"x");
        desc[SessionDescOffset::Instance + 1] = uint8_t(i);
        desc[SessionDescOffset::Instance + 2] = uint8_t(i >> 8);
        ASSERT_TRUE(HoldSession(desc));
    }
    // Instance 99 is not held, so it would need a new place and is refused. The list keeps its
    // size.
    EXPECT_FALSE(HoldSession(ConnectionDesc(1, 99, 0, 0, 0, u"late")));
    EXPECT_EQ(int32_t(GetConnectionScreenState().Sessions.size()), kMaxHeldSessions);
}

TEST_F(ConnectionScreensTest, NamesAreTitleCased)
{
    struct {
        const char16_t* typed;
        const char16_t* shown;
    } const names[] = {
        {u"old tOWER guard", u"Old Tower Guard"},
        {u"x", u"X"},
        {u" two  spaces", u" Two  Spaces"},
        {u"MIX3d name", u"Mix3d Name"},
        {u"", u""},
    };
    for (const auto& name : names)
        EXPECT_EQ(TitleCase(name.typed), name.shown);
}

TEST_F(ConnectionScreensTest, SearchButtonsFlipAndRequest)
{
    ConnectionScreenState& state = GetConnectionScreenState();
    // Each press flips SearchButton and leaves a request for the next update: going to 1 asks for
    // a stop, going to 0 asks for a start.
    ToggleSessionSearch(m_frontEnd);   // the front end's entry
    EXPECT_EQ(state.SearchButton, 1);
    EXPECT_EQ(state.StopPending, 1);
    EXPECT_EQ(state.StartPending, 0);
    ToggleSessionSearch(m_frontEnd);   // the player's press
    EXPECT_EQ(state.SearchButton, 0);
    EXPECT_EQ(state.StartPending, 1);
    // Cleared so that the sum below shows only what the third call does.
    state.StartPending = state.StopPending = 0;
    // With 1 passed, the button is set without a request, since there is no search left to stop.
    ToggleSessionSearch(m_frontEnd, 1);   // the search ended by itself
    EXPECT_EQ(state.SearchButton, 1);
    EXPECT_EQ(state.StartPending + state.StopPending, 0);
}

TEST_F(ConnectionScreensTest, AddressBookSearchTriesEntriesAndStops)
{
    platform::ManualClock clock(1000000);
    AddressBook& book = GetAddressBook();
    for (AddressBookEntry& entry : book.Entries)
        entry.InUse = 0;
    book.Entries[2].InUse = 1;
    // Copies 24 bytes, 11 characters and the ending zero.
    std::memcpy(book.Entries[2].Address, u"Ten.example", sizeof u"Ten.example");
    std::vector<int32_t> tried;
    std::vector<int32_t> searches;
    ConnectionHooks hooks;
    hooks.TryBookEntry = [&](int32_t index) {
        // An index past the book counts as connected, which ends the skipping. After entry 2, the
        // unused 3 to 7 are passed over in one update and 8 then holds for a full period.
        tried.push_back(index);
        return index < kAddressBookEntries && !GetAddressBook().Entries[index].InUse ? kAddressBookEntryUnused
                                                                                      : kAddressBookConnected;
    };
    hooks.EnumerateSessions = [&](int32_t flag) {
        searches.push_back(flag);
        return uint32_t(ZKRPLAY_OK);
    };
    SetConnectionHooksForTest(hooks);

    ConnectionScreenState& state = GetConnectionScreenState();
    state.AddressKinds[0] = kAddressKindText;
    state.AddressKinds[1] = kAddressKindEnd;
    // Two presses bring the button from 0 to 1 and back to 0, which leaves both a stop and a start
    // request. The update must still end up searching.
    ToggleSessionSearch(m_frontEnd);
    ToggleSessionSearch(m_frontEnd);
    UpdateConnectionScreen(m_frontEnd);
    EXPECT_EQ(state.Searching, 1);
    EXPECT_EQ(tried, (std::vector<int32_t>{0, 1, 2})) << "unused entries are skipped at once";
    EXPECT_EQ(state.Status, ConnectionNarrowText(204) + " - Ten.example");
    EXPECT_EQ(state.StatusAnimated, 1);
    EXPECT_EQ(state.StatusLine, state.Status) << "no dots at the first rebuild";

    // Nothing more is tried for 32 ticks of 250 ms; the dots grow every
    // third tick.
    for (int i = 0; i < 31; ++i) {
        clock.AdvanceMilliseconds(250);
        UpdateConnectionScreen(m_frontEnd);
    }
    EXPECT_EQ(tried.size(), 3u);
    clock.AdvanceMilliseconds(100);
    UpdateConnectionScreen(m_frontEnd);
    EXPECT_EQ(tried.size(), 3u) << "not a tick yet";
    // The 100 ms before this were kept: 100 + 150 makes the 32nd tick, and the next entries are
    // tried.
    clock.AdvanceMilliseconds(150);
    UpdateConnectionScreen(m_frontEnd);
    EXPECT_EQ(tried, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(state.Status, ConnectionNarrowText(1556));
    EXPECT_EQ(state.BookIndex, 9);

    // A second period of 32 ticks. At its end BookIndex 9 is past the last step, so the search
    // stops and the index goes back to 0.
    for (int i = 0; i < 32; ++i) {
        clock.AdvanceMilliseconds(250);
        UpdateConnectionScreen(m_frontEnd);
    }
    EXPECT_EQ(tried.size(), 9u) << "the period after entry 8 tries nothing";
    EXPECT_EQ(state.Searching, 0);
    EXPECT_EQ(state.BookIndex, 0);
    EXPECT_EQ(state.SearchButton, 1) << "the buttons show the search label again";
    EXPECT_EQ(state.Status, ConnectionNarrowText(1557)) << "no sessions held";
    EXPECT_EQ(state.StatusAnimated, 0);
    EXPECT_EQ(searches.back(), 0) << "the session layer stops searching";
    // One search a tick while searching: not at the tick that stops it.
    EXPECT_EQ(std::count(searches.begin(), searches.end(), 1), 64);
}

TEST_F(ConnectionScreensTest, ServerSearchGivesUpAfterAboutThirtySeconds)
{
    platform::ManualClock clock(5000000);
    ConnectionHooks hooks;
    int32_t failures = 0;
    hooks.EnumerateSessions = [&](int32_t flag) {
        // Counts only the calls that ask for a search; the stopping call passes 0 and succeeds.
        if (flag)
            ++failures;
        return flag ? uint32_t(ZKRPLAY_ERROR) : uint32_t(ZKRPLAY_OK);
    };
    SetConnectionHooksForTest(hooks);
    ConnectionScreenState& state = GetConnectionScreenState();
    state.AddressKinds[0] = kAddressKindServer;
    state.AddressKinds[1] = kAddressKindEnd;
    // Set by hand so that one press asks for a start with no stop request beside it.
    state.SearchButton = 1;
    ToggleSessionSearch(m_frontEnd);
    UpdateConnectionScreen(m_frontEnd);
    EXPECT_EQ(state.Status, ConnectionNarrowText(1551));
    // The failure changes the line shown but not Status, which still holds text 1551.
    EXPECT_EQ(state.StatusLine, ConnectionNarrowText(1554)) << "a failed search shows text 1554";
    // 120 ticks of 250 ms are 30 s, and the search is still on; the tick after them gives up.
    for (int i = 0; i < 120; ++i) {
        clock.AdvanceMilliseconds(250);
        UpdateConnectionScreen(m_frontEnd);
    }
    EXPECT_EQ(state.Searching, 1);
    clock.AdvanceMilliseconds(250);
    UpdateConnectionScreen(m_frontEnd);
    EXPECT_EQ(state.Searching, 0);
    EXPECT_EQ(state.Status, ConnectionNarrowText(2067));
    EXPECT_EQ(state.SearchButton, 1);
    // One failure at the starting update and one at each of the 120 ticks. The tick that gives up
    // does not search.
    EXPECT_EQ(failures, 121);
}

TEST_F(ConnectionScreensTest, StatusDotsCycleEveryThirdTick)
{
    platform::ManualClock clock(2000000);
    ConnectionScreenState& state = GetConnectionScreenState();
    state.AddressKinds[0] = kAddressKindNone;
    state.AddressKinds[1] = kAddressKindEnd;
    UpdateConnectionScreen(m_frontEnd);
    EXPECT_TRUE(state.StatusLine.empty()) << "the first tick comes 1000 ms after the first frame";
    const std::string text = ConnectionNarrowText(1551);
    std::vector<std::string> lines;
    // Brings the clock exactly to the first tick, so the loop's first update already shows the
    // text without dots.
    clock.AdvanceMilliseconds(1000);
    for (int i = 0; i < 16; ++i) {
        UpdateConnectionScreen(m_frontEnd);
        // Samples updates 0, 3, 6, 9, 12 and 15. Five dot counts of three ticks each make a cycle
        // of 15, so the sixth sample is back at none.
        if (i % 3 == 0)
            lines.push_back(state.StatusLine);
        clock.AdvanceMilliseconds(250);
    }
    const char* expected[] = {"", ".", "..", "...", "....", ""};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i], expected[i] + text + expected[i]) << i;
}

} // namespace
