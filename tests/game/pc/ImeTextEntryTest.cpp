// East-Asian text entry on the fake input method: composition limits and
// cuts, double-byte characters, candidate pages, attach and detach, the
// messages passed on, and the checks on what the input method reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/pc/Ime.h"
#include "platform/InputMethod.h"
#include "platform/Window.h"

namespace {

using namespace platform;

struct ImeSeenMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
// A window procedure is a plain function with no access to the fixture, so the messages it sees
// are kept in a global that SetUp clears.
std::vector<ImeSeenMessage> g_imeSeen;

// The window's own procedure, beneath the input method's. The unusual result 77 lets a test tell a
// message that was passed on from one that the input method answered itself.
intptr_t ImeTestWindowProc(WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    g_imeSeen.push_back({message, wParam, lParam});
    return 77;
}

// Runs until the queue is empty, so messages posted while another is being dispatched are handled
// as well.
void ImeDrainQueue()
{
    WindowMessage m;
    while (PeekWindowMessage(m, true))
        DispatchWindowMessage(m);
}

// Gives each test a fake input method, a window with a recording procedure and an unattached
// object. The helpers post what an input method would send and drain the queue at once, so the
// effect can be checked as soon as they return.
class ImeTextEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SelectInputMethodBackend(InputMethodBackend::Fake);
        ImeDrainQueue();
        g_imeSeen.clear();
        WindowDesc desc;
        desc.proc = &ImeTestWindowProc;
        window = CreateAppWindow(desc);
        // The window gets a context of its own before anything attaches, so that a test can check
        // that detaching gives exactly this one back.
        previous = ImmCreateContext();
        ImmAssociateContext(window, previous);
    }
    void TearDown() override
    {
        // The object goes first, while the window it may be attached to still exists. The queue is
        // drained after the window's end so that nothing is left for the next test.
        ime.reset();
        DestroyAppWindow(window);
        ImeDrainQueue();
        SelectInputMethodBackend(InputMethodBackend::Absent);
    }
    void Attach() { ASSERT_EQ(ime->Attach(window), 0); }
    InputContext Context() const { return ime->InputContext; }
    // The text is turned into bytes first, as the input method reports its strings in bytes.
    // Characters beyond the single-byte ones need the double-byte page selected before this call.
    void Compose(const std::u16string& text)
    {
        fakeime::PostComposition(window, Context(), fakeime::Narrow(text));
        ImeDrainQueue();
    }
    // Bit n of lists names candidate list n, so 1 means list 0 and 1 << 3 means list 3.
    void Notify(uintptr_t command, uint32_t lists)
    {
        fakeime::PostNotify(window, command, intptr_t(lists));
        ImeDrainQueue();
    }
    static std::vector<std::string> Numbered(int n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back("c" + std::to_string(i));
        return out;
    }

    WindowHandle window = nullptr;
    InputContext previous = 0;
    // Held by pointer so that a test can swap in a fresh object between its cases.
    std::unique_ptr<IME::CIME> ime = std::make_unique<IME::CIME>();
};

TEST_F(ImeTextEntryTest, CompositionLimitIsAtMostTwelve)
{
    struct Case {
        uint32_t limit;
        size_t kept;
    };
    // The kept length is the smaller of the limit and 12, out of 17 characters composed.
    // 0xFFFFFFFF must count as a very large limit and not as -1, and 0 keeps nothing.
    for (const Case& c : {Case{5, 5}, Case{40, 12}, Case{12, 12}, Case{0xFFFFFFFFu, 12}, Case{0, 0}}) {
        Attach();
        ime->SetMaxCompositionLength(c.limit);
        Compose(u"abcdefghijklmnopq");
        EXPECT_EQ(ime->GetCompositionText().size(), c.kept) << c.limit;
        ime->Detach();
    }
}

TEST_F(ImeTextEntryTest, AThirteenthCharacterIsCutAndTheCutStringWrittenBack)
{
    struct Case {
        const char* description;
        uint32_t cancels;
    };
    // The first two descriptions share their beginning, so the match is on the prefix. For the
    // others, the empty one included, the composition is cancelled once before the cut string is
    // written.
    for (const Case& c : {Case{"Microsoft IME 98", 0}, Case{"Microsoft IME 98 Extra", 0}, Case{"Other IME", 1},
                          Case{"", 1}}) {
        fakeime::SetDescription(c.description);
        Attach();
        fakeime::SelectDoubleBytePage(true);
        // Thirteen characters of two bytes each. The cut leaves twelve characters, not twelve
        // bytes, and never splits a pair.
        const std::u16string text = u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09\u4E0A\u4E0B\u4E0C";
        Compose(text);
        EXPECT_EQ(ime->GetCompositionText(), text.substr(0, 12)) << c.description;
        EXPECT_EQ(fakeime::CancelCount(Context()), c.cancels) << c.description;
        EXPECT_EQ(fakeime::SetCompositionCount(Context()), 1u);
        EXPECT_EQ(fakeime::LastSetComposition(Context()), fakeime::Narrow(text.substr(0, 12)));
        fakeime::SelectDoubleBytePage(false);
        ime->Detach();
        // A new object for each case, so no state from the previous description carries over.
        ime = std::make_unique<IME::CIME>();
    }
}

TEST_F(ImeTextEntryTest, CompositionReadsKeepAtMost63BytesAndAFailedReadKeepsTheOldString)
{
    Attach();
    Compose(u"abc");
    ASSERT_EQ(ime->GetCompositionText(), u"abc");
    fakeime::FailCompositionReads(true);
    // The message arrives but its string cannot be read, so the old text stays instead of being
    // emptied.
    Compose(u"xyz");
    EXPECT_EQ(ime->GetCompositionText(), u"abc");
    fakeime::FailCompositionReads(false);
    // The result string is read in full up to 63 bytes.
    fakeime::PostResult(window, Context(), std::string(100, 'r'));
    ImeDrainQueue();
    // The 100 bytes are single-byte characters, so 63 bytes give 63 characters.
    EXPECT_EQ(ime->Result.size(), 63u);
    // Flags 0 empty the composition; the end of composition too.
    Compose(u"abc");
    PostWindowMessage(window, WM_IME_COMPOSITION, 0, 0);
    ImeDrainQueue();
    EXPECT_TRUE(ime->GetCompositionText().empty());
}

TEST_F(ImeTextEntryTest, DoubleByteCharactersArePassedOnAsOneWideCharacter)
{
    Attach();
    fakeime::SelectDoubleBytePage(true);
    // The result is three bytes: a lead and trail pair for U+4E05, then a plain 'a'. The pair has
    // to be joined into one wide message, while the single byte stays an ordinary WM_CHAR.
    fakeime::PostResult(window, Context(), fakeime::Narrow(u"\u4E05a"));
    ImeDrainQueue();
    std::vector<ImeSeenMessage> chars;
    // Other messages also reach the window, so only the two kinds that carry characters are kept.
    for (const ImeSeenMessage& m : g_imeSeen)
        if (m.message == WM_CHAR || m.message == IME::kWideCharMessage)
            chars.push_back(m);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].message, IME::kWideCharMessage);
    EXPECT_EQ(chars[0].wParam, 0x4E05u);
    EXPECT_EQ(chars[1].message, WM_CHAR);
    EXPECT_EQ(chars[1].wParam, uintptr_t('a'));
    EXPECT_EQ(ime->Result, u"\u4E05a");
}

TEST_F(ImeTextEntryTest, ALeadByteWithoutTrailIsDroppedAfterTenLooks)
{
    Attach();
    fakeime::SelectDoubleBytePage(true);
    ImeDrainQueue();
    g_imeSeen.clear();
    // Dispatched directly with an empty queue, so the second half of the pair never comes. The
    // byte must not reach the window alone, and it must not be put back into the queue.
    WindowMessage lead;
    lead.window = window;
    lead.message = WM_CHAR;
    lead.wParam = 0x85;
    DispatchWindowMessage(lead);
    EXPECT_TRUE(g_imeSeen.empty());
    EXPECT_EQ(PendingWindowMessageCount(), 0u);
    // Without the double-byte page the same byte is an ordinary character.
    fakeime::SelectDoubleBytePage(false);
    DispatchWindowMessage(lead);
    ASSERT_EQ(g_imeSeen.size(), 1u);
    EXPECT_EQ(g_imeSeen[0].wParam, 0x85u);
}

TEST_F(ImeTextEntryTest, TwentyFiveCandidatesPageNineSelectionTwenty)
{
    Attach();
    // 25 candidates, selection 20, page start 18 and page size 9. The last page holds 25 - 18 = 7
    // entries, and the selection within it is 20 - 18 = 2.
    fakeime::SetCandidateList(Context(), 0, Numbered(25), 20, 18, 9);
    Notify(IMN_OPENCANDIDATE, 1);
    EXPECT_EQ(ime->OpenList, 0);
    EXPECT_EQ(ime->ChangeState, 2);
    ASSERT_EQ(ime->GetCandidateCount(), 7);
    for (int i = 0; i < 7; ++i) {
        // The number in front counts within the page and the name within the whole list: i = 0
        // gives "1:c18" and i = 2 gives "3:c20".
        const std::u16string expected = std::u16string(1, char16_t(u'1' + i)) + u":c" +
                                        (i + 18 < 20 ? u"1" : u"2") + std::u16string(1, char16_t(u'0' + (i + 18) % 10));
        EXPECT_EQ(ime->GetCandidate(i), expected);
    }
    EXPECT_EQ(ime->GetSelectedCandidate(), 2);
    // An index outside the page gives an empty text, on either side.
    EXPECT_TRUE(ime->GetCandidate(7).empty());
    EXPECT_TRUE(ime->GetCandidate(-1).empty());
}

TEST_F(ImeTextEntryTest, PagesPastTheTenthEntryHaveNoPrefixAndOddSizesStaySafe)
{
    struct Case {
        uint32_t count, selection, pageSize;
        int32_t pageCount;
        int32_t pageSelection;
        const char16_t* first;
        const char16_t* eleventh;
    };
    // Every case reports a page start of 0, yet the third begins at c18: the page comes from the
    // selection. 40 is brought down to the last index, 24, and 24 / 9 = 2 whole pages put the
    // start at 18, with 24 - 18 = 6 selected.
    const Case cases[] = {
        {12, 3, 12, 12, 3, u"1:c0", u"c10"},    // the tenth gets "0:", later ones nothing
        {12, 11, 0, 12, 11, u"1:c0", u"c10"},   // page size 0: one page of everything
        {25, 40, 9, 7, 6, u"1:c18", nullptr},   // a selection past the end: the last page
        {0, 0, 9, 0, 0, nullptr, nullptr},      // no candidates
    };
    for (const Case& c : cases) {
        Attach();
        fakeime::SetCandidateList(Context(), 0, Numbered(int(c.count)), c.selection, 0, c.pageSize);
        Notify(IMN_OPENCANDIDATE, 1);
        EXPECT_EQ(ime->GetCandidateCount(), c.pageCount) << c.count << "/" << c.selection << "/" << c.pageSize;
        EXPECT_EQ(ime->GetSelectedCandidate(), c.pageSelection);
        if (c.first) {
            EXPECT_EQ(ime->GetCandidate(0), c.first);
        }
        if (c.eleventh) {
            EXPECT_EQ(ime->GetCandidate(10), c.eleventh);
        }
        // Only a page with at least ten entries has a tenth to check. The 25-candidate case is
        // left out by its page size of 9, as its page holds just 7.
        if (c.count >= 10 && c.pageSize != 9) {
            EXPECT_EQ(ime->GetCandidate(9), u"0:c9");
        }
        ime->Detach();
        ime = std::make_unique<IME::CIME>();
    }
}

TEST_F(ImeTextEntryTest, OpenChangeAndCloseOfSeveralLists)
{
    Attach();
    // Closing before any list opened touches no slot.
    Notify(IMN_CLOSECANDIDATE, 0xFFFFFFFFu);
    // The mask named all 32 lists while no slots existed, so the close has to check for that
    // before it touches one. It still counts as a change, hence the state 1.
    EXPECT_TRUE(ime->CandidateLists.empty());
    EXPECT_EQ(ime->ChangeState, 1);
    EXPECT_EQ(ime->GetCandidateCount(), 0);

    // List 1 has nothing: the first named list that reads opens (2).
    fakeime::SetCandidateList(Context(), 2, {"x", "y"}, 0, 0, 9);
    fakeime::SetCandidateList(Context(), 3, {"p"}, 0, 0, 9);
    // Opening stops at the first list that can be read, so list 3 stays empty although it is named
    // and has a candidate. The slots for all 32 possible lists are made at this point.
    Notify(IMN_OPENCANDIDATE, (1u << 1) | (1u << 2) | (1u << 3));
    ASSERT_EQ(ime->CandidateLists.size(), 32u);
    EXPECT_EQ(ime->OpenList, 2);
    EXPECT_TRUE(ime->CandidateLists[3].Candidates.empty());   // not read
    EXPECT_EQ(ime->GetCandidateCount(), 2);

    // A change reads every named list; the page follows the open one.
    fakeime::SetCandidateList(Context(), 2, {"x", "y", "z"}, 2, 0, 9);
    Notify(IMN_CHANGECANDIDATE, (1u << 2) | (1u << 3));
    EXPECT_EQ(ime->CandidateLists[3].Candidates.size(), 1u);
    EXPECT_EQ(ime->GetCandidateCount(), 3);
    EXPECT_EQ(ime->GetSelectedCandidate(), 2);
    // Asking for a candidate must not count as a change to the list, so the counter is compared
    // before and after.
    const uint32_t before = ime->CandidateLists[2].ChangeCount;
    EXPECT_EQ(ime->GetCandidate(2), u"3:z");
    EXPECT_EQ(ime->CandidateLists[2].ChangeCount, before);

    // Closing list 3 keeps list 2 open; closing list 2 ends the page.
    ime->ChangeState = 0;
    // The state was set to 0 by hand, so the 1 found below can only come from this close.
    Notify(IMN_CLOSECANDIDATE, 1u << 3);
    EXPECT_EQ(ime->OpenList, 2);
    EXPECT_EQ(ime->ChangeState, 1);
    EXPECT_TRUE(ime->CandidateLists[3].Candidates.empty());
    Notify(IMN_CLOSECANDIDATE, 1u << 2);
    EXPECT_EQ(ime->OpenList, -1);
    EXPECT_EQ(ime->GetCandidateCount(), 0);

    // The input method closing drops every list and the composition and
    // puts its composition window at (0, 0).
    Compose(u"ab");
    // The status is changed before the notification is sent, because the message itself does not
    // say whether the input method is now open or closed.
    ImmSetOpenStatus(Context(), false);
    Notify(IMN_SETOPENSTATUS, 0);
    EXPECT_TRUE(ime->CandidateLists.empty());
    EXPECT_TRUE(ime->GetCompositionText().empty());
    EXPECT_EQ(fakeime::LastCompositionWindow(Context()).style, CFS_POINT);
}

TEST_F(ImeTextEntryTest, AListOpenedAfterTheInputMethodClosedShowsItsPage)
{
    Attach();
    fakeime::SetCandidateList(Context(), 0, {"a", "b", "c"}, 0, 0, 9);
    Notify(IMN_OPENCANDIDATE, 1);
    ASSERT_EQ(ime->GetCandidateCount(), 3);
    // The slots go with the input method's closing; new ones count from 0
    // again, so the reopened list reaches the count the page was built at.
    ImmSetOpenStatus(Context(), false);
    Notify(IMN_SETOPENSTATUS, 0);
    EXPECT_EQ(ime->GetCandidateCount(), 0);
    fakeime::SetCandidateList(Context(), 0, {"d", "e"}, 1, 0, 9);
    Notify(IMN_OPENCANDIDATE, 1);
    // The new slot stands at 1, as the first list's slot did. An equal count alone must therefore
    // not keep the old page of three entries, and the checks below expect the two new ones.
    ASSERT_EQ(ime->CandidateLists[0].ChangeCount, 1u);
    EXPECT_EQ(ime->GetCandidateCount(), 2);
    EXPECT_EQ(ime->GetCandidate(1), u"2:e");
}

TEST_F(ImeTextEntryTest, MalformedCandidateListsAreNotRead)
{
    Attach();
    // A packed list of size bytes naming count candidates, with the words
    // given at their offsets.
    auto packed = [](uint32_t size, uint32_t count, std::vector<std::pair<size_t, uint32_t>> words) {
        std::vector<uint8_t> bytes(size, 0);
        words.push_back({0, size});
        words.push_back({8, count});
        words.push_back({20, 9});
        for (const auto& [at, v] : words)
            for (int i = 0; i < 4; ++i)
                bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
        return bytes;
    };
    std::vector<std::vector<uint8_t>> lists;
    // 28 bytes hold the 24-byte header and a single offset, far short of a million.
    lists.push_back(packed(28, 1000000, {}));            // count past the size
    lists.push_back(packed(40, 1, {{24, 4000}}));        // offset outside
    {
        // The string starts at 28 and fills the list to its last byte, so a reader looking for the
        // end would run past it.
        std::vector<uint8_t> bytes = packed(32, 1, {{24, 28}});
        for (size_t i = 28; i < 32; ++i)
            bytes[i] = 'a';                               // no terminator
        lists.push_back(bytes);
    }
    lists.push_back(packed(32, 1, {{24, 4}}));           // offset into the header
    lists.push_back(std::vector<uint8_t>(10, 0));          // shorter than a header
    for (const std::vector<uint8_t>& bytes : lists) {
        fakeime::SetRawCandidateList(Context(), 0, bytes);
        Notify(IMN_OPENCANDIDATE, 1);
        // None of the lists opens, so there is no page either. The good list afterwards shows that
        // the failures leave nothing behind that blocks a later one.
        EXPECT_EQ(ime->OpenList, -1);
        EXPECT_EQ(ime->GetCandidateCount(), 0);
    }
    // A size reported past the bytes the list holds reads only zeros there.
    fakeime::SetCandidateList(Context(), 0, {"ok"}, 0, 0, 9);
    Notify(IMN_OPENCANDIDATE, 1);
    EXPECT_EQ(ime->OpenList, 0);
    EXPECT_EQ(ime->GetCandidate(0), u"1:ok");
}

TEST_F(ImeTextEntryTest, AttachTwiceAndAttachFailuresLeaveTheWindowAsItWas)
{
    Attach();
    const InputContext mine = Context();
    EXPECT_EQ(ImmGetContext(window), mine);
    EXPECT_EQ(GetAppWindowProc(window), &IME::ImeSubclassWindowProc);
    // Attaching again fails and leaves the first attachment in place, as the checks on the second
    // object go on to show.
    EXPECT_EQ(ime->Attach(window), -1);

    // A second object: the window is taken; its context stays the first's.
    IME::CIME other;
    EXPECT_EQ(other.Attach(window), -1);
    EXPECT_EQ(ImmGetContext(window), mine);
    // One entry per attached window: the refused object must not add one or replace the first.
    EXPECT_EQ(IME::ImeWindowMapSize(), 1u);

    // Detach gives back the procedure and the context.
    ime->Detach();
    EXPECT_EQ(GetAppWindowProc(window), &ImeTestWindowProc);
    EXPECT_EQ(ImmGetContext(window), previous);
    EXPECT_EQ(IME::ImeWindowMapSize(), 0u);
    // The object's own context is closed on detaching, not merely taken off the window.
    EXPECT_FALSE(ImmGetOpenStatus(mine));
    ime->Detach();   // nothing

    // A window whose procedure cannot be replaced: the association goes back.
    WindowDesc desc;
    // The window is destroyed first, so its procedure can no longer be replaced, but the fake
    // still keeps an association for the handle. Attaching fails halfway and has to put the old
    // context back.
    WindowHandle gone = CreateAppWindow(desc);
    DestroyAppWindow(gone);
    ImmAssociateContext(gone, previous);
    EXPECT_EQ(other.Attach(gone), -1);
    EXPECT_EQ(ImmGetContext(gone), previous);
    EXPECT_FALSE(other.IsAttached());

    // No context can be made.
    fakeime::FailContextCreation(true);
    IME::CIME third;
    EXPECT_EQ(third.Attach(window), -1);
    // The failure stays switched on in the fake until it is turned off here.
    fakeime::FailContextCreation(false);
}

TEST_F(ImeTextEntryTest, MessagesPassedOnAndSwallowed)
{
    Attach();
    g_imeSeen.clear();
    // Dispatches without the queue, so the procedure's result can be checked: 77 means passed on
    // to the window, 1 means handled by the input method's procedure.
    auto send = [&](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        WindowMessage m;
        m.window = window;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        return DispatchWindowMessage(m);
    };
    EXPECT_EQ(send(WM_IME_SETCONTEXT, 1, intptr_t(0xFFFFFFFFu)), 77);
    ASSERT_EQ(g_imeSeen.size(), 1u);
    // The message is passed on with its top bit and lowest four bits cleared. Those ask the system
    // to draw its own composition and candidate windows, which the game shows itself.
    EXPECT_EQ(uintptr_t(g_imeSeen[0].lParam), 0x7FFFFFF0u);
    g_imeSeen.clear();
    EXPECT_EQ(send(WM_IME_STARTCOMPOSITION, 0, 0), 1);
    EXPECT_EQ(send(WM_IME_CONTROL, 0, 0), 1);
    EXPECT_EQ(send(WM_IME_COMPOSITIONFULL, 0, 0), 1);
    EXPECT_EQ(send(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0), 1);
    EXPECT_TRUE(g_imeSeen.empty());
    // A notification with no handling of its own goes on to the window, as does the activation
    // below; these two are all that the window sees.
    EXPECT_EQ(send(WM_IME_NOTIFY, 0x0B, 5), 77);
    EXPECT_EQ(send(WM_ACTIVATE, 1, 0), 77);
    EXPECT_EQ(g_imeSeen.size(), 2u);
}

TEST_F(ImeTextEntryTest, TheRealBackEndHasNoInputMethod)
{
    // Takes the place of the fake chosen in SetUp. Attaching must fail without touching the
    // window's procedure, and an object that was never attached answers its queries with nothing.
    SelectInputMethodBackend(InputMethodBackend::Absent);
    IME::CIME absent;
    EXPECT_EQ(absent.Attach(window), -1);
    EXPECT_EQ(GetAppWindowProc(window), &ImeTestWindowProc);
    EXPECT_EQ(absent.GetCandidateCount(), 0);
    EXPECT_TRUE(absent.GetCompositionText().empty());
}

} // namespace
