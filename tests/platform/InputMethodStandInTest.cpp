// The input method stand-in: the absent back end's answers, the fake's
// contexts, strings and packed candidate lists, the double-byte code page,
// and the window layer's procedure replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/InputMethod.h"
#include "platform/Window.h"

namespace {

using namespace platform;

// Drives the input method calls through either the absent or the fake back end and checks their
// answers, then checks procedure replacement on a plain window. The chosen back end is state
// shared by the whole process, so each test that needs one selects it first, and TearDown puts the
// absent one back so that the fake's settings do not reach the next test.
class InputMethodStandInTest : public ::testing::Test {
protected:
    void TearDown() override { SelectInputMethodBackend(InputMethodBackend::Absent); }
};

// Returns the message plus one, so a dispatch result shows whether this procedure ran: message 7
// gives 8, while a window without a procedure gives 0.
intptr_t ImsRecordingProc(WindowHandle, uint32_t message, uintptr_t, intptr_t) { return intptr_t(message) + 1; }

TEST_F(InputMethodStandInTest, AbsentBackEndHasNoContextsAndWindows1252)
{
    SelectInputMethodBackend(InputMethodBackend::Absent);
    EXPECT_EQ(ImmCreateContext(), 0u);
    EXPECT_EQ(ImmGetContext(nullptr), 0u);
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    char description[32] = {};
    EXPECT_EQ(ImmGetDescriptionA(GetKeyboardLayout(0), description, sizeof description), 0u);
    // 0x80 is the euro sign; the undefined 0x81 stands for itself.
    const char narrow[] = {'A', char(0x80), char(0x81), char(0xE9)};
    char16_t wide[4] = {};
    ASSERT_EQ(MultiByteToWideChar(narrow, 4, wide, 4), 4);
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[1], char16_t(0x20AC));
    EXPECT_EQ(wide[2], char16_t(0x81));
    EXPECT_EQ(wide[3], char16_t(0xE9));
    char back[4] = {};
    ASSERT_EQ(WideCharToMultiByte(wide, 4, back, 4), 4);
    EXPECT_EQ(std::memcmp(back, narrow, 4), 0);
    const char16_t foreign = 0x4E00;
    char out = 0;
    // A character with no place in the code page does not fail the call: it still takes one byte,
    // a question mark.
    ASSERT_EQ(WideCharToMultiByte(&foreign, 1, &out, 1), 1);
    EXPECT_EQ(out, '?');
}

TEST_F(InputMethodStandInTest, FakeDoubleBytePageRoundTripsAndDropsALoneLead)
{
    SelectInputMethodBackend(InputMethodBackend::Fake);
    fakeime::SelectDoubleBytePage(true);
    // 0x81 and 0x9F are tested as lead bytes, and 0xA0 lies just past that range.
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_TRUE(IsDBCSLeadByte(0x9F));
    EXPECT_FALSE(IsDBCSLeadByte(0xA0));
    const std::u16string text = u"a\u4E00\u4F11z";
    const std::string narrow = fakeime::Narrow(text);
    // The two letters take one byte each and the two ideographs two each: 1 + 2 + 2 + 1 = 6 bytes,
    // which convert back to 4 UTF-16 units.
    ASSERT_EQ(narrow.size(), 6u);
    char16_t wide[8] = {};
    ASSERT_EQ(MultiByteToWideChar(narrow.data(), int32_t(narrow.size()), wide, 8), 4);
    EXPECT_EQ(std::u16string(wide, 4), text);
    // A lead byte at the end has no character.
    const char lone[] = {'x', char(0x85)};
    // A null buffer of size 0 asks for the length alone. The 'x' counts as one and the unfinished
    // pair adds nothing.
    EXPECT_EQ(MultiByteToWideChar(lone, 2, nullptr, 0), 1);
    // Too small a buffer converts nothing.
    EXPECT_EQ(MultiByteToWideChar(narrow.data(), int32_t(narrow.size()), wide, 3), 0);
}

TEST_F(InputMethodStandInTest, FakeContextsKeepStringsListsAndAssociations)
{
    SelectInputMethodBackend(InputMethodBackend::Fake);
    WindowDesc desc;
    WindowHandle window = CreateAppWindow(desc);
    const InputContext a = ImmCreateContext();
    const InputContext b = ImmCreateContext();
    ASSERT_NE(a, 0u);
    ASSERT_NE(a, b);
    // The return value is the context the window had before: none at first, then a.
    EXPECT_EQ(ImmAssociateContext(window, a), 0u);
    EXPECT_EQ(ImmAssociateContext(window, b), a);
    EXPECT_EQ(ImmGetContext(window), b);

    fakeime::SetComposition(b, "kanji");
    char buffer[8] = {};
    EXPECT_EQ(ImmGetCompositionStringA(b, GCS_COMPSTR, nullptr, 0), 5);
    // A short buffer gets as many bytes as fit and the call returns that number. No room is left
    // for a terminator, so the string is built with an explicit length.
    EXPECT_EQ(ImmGetCompositionStringA(b, GCS_COMPSTR, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "kan");
    fakeime::FailCompositionReads(true);
    // A failed read is negative, which keeps it apart from an empty string's length of 0.
    EXPECT_LT(ImmGetCompositionStringA(b, GCS_COMPSTR, buffer, 8), 0);
    fakeime::FailCompositionReads(false);

    fakeime::SetCandidateList(b, 2, {"one", "two"}, 1, 0, 9);
    const uint32_t size = ImmGetCandidateListA(b, 2, nullptr, 0);
    // After the header come two four-byte offsets (8 bytes) and "one" and "two" with their
    // terminators (4 + 4 bytes).
    ASSERT_EQ(size, kCandidateListHeaderBytes + 8 + 8);
    std::vector<uint8_t> bytes(size);
    // Unlike the composition string, a list is not cut to fit: one byte too few gives 0.
    EXPECT_EQ(ImmGetCandidateListA(b, 2, bytes.data(), size - 1), 0u);
    ASSERT_EQ(ImmGetCandidateListA(b, 2, bytes.data(), size), size);
    EXPECT_EQ(bytes[8], 2);    // count
    EXPECT_EQ(bytes[12], 1);   // selection
    EXPECT_EQ(bytes[20], 9);   // page size
    // The first string's offset is at byte 24 and counts from the start of the list. Reading a
    // single byte is enough because the value is small and stored low byte first.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + bytes[24]), "one");
    EXPECT_EQ(ImmGetCandidateListA(b, 3, nullptr, 0), 0u);

    EXPECT_TRUE(ImmNotifyIME(b, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
    EXPECT_EQ(fakeime::CancelCount(b), 1u);
    EXPECT_TRUE(ImmDestroyContext(b));
    // Destroying a context also ends its association with the window. Context a is still alive,
    // hence the count of 1 below.
    EXPECT_EQ(ImmGetContext(window), 0u);
    EXPECT_EQ(fakeime::LiveContextCount(), 1u);
    DestroyAppWindow(window);
}

TEST_F(InputMethodStandInTest, WindowProcedureReplacementGivesTheOldOneBack)
{
    WindowDesc desc;
    desc.proc = &ImsRecordingProc;
    WindowHandle window = CreateAppWindow(desc);
    WindowProc old = nullptr;
    ASSERT_TRUE(ReplaceAppWindowProc(window, nullptr, &old));
    EXPECT_EQ(old, &ImsRecordingProc);
    EXPECT_EQ(GetAppWindowProc(window), nullptr);
    WindowMessage m;
    m.window = window;
    m.message = 7;
    // With a null procedure the dispatch has nothing to call and returns 0.
    EXPECT_EQ(DispatchWindowMessage(m), 0);
    ASSERT_TRUE(ReplaceAppWindowProc(window, old, nullptr));
    EXPECT_EQ(DispatchWindowMessage(m), 8);
    DestroyAppWindow(window);
    // A destroyed window's handle is refused.
    EXPECT_FALSE(ReplaceAppWindowProc(window, nullptr, &old));
}

} // namespace
