// The address-book screen of the front end's table (window 30): its 24
// inputs in list order with their length limits, filled by command 86 and
// taken back by command 70 (the address's first letter upper-cased, the
// default address marking a record unused).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FrontEndSupport.h"
#include "fixtures/TempDir.h"
#include "frontend/AddressBook.h"
#include "game/gui/TextGadgets.h"

namespace {

// Runs the screen on the real window table with a temporary settings folder. SetUp swaps global
// state (settings path, default text, the book) and TearDown puts it back, so tests after it are
// not affected.
class AddressBookScreenTest : public fetest::FrontEndDisplayFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndDisplayFixture::SetUp();
        // Copied into a string before the buffer is overwritten on the next line, as TearDown
        // restores the path from it.
        m_path = GetSettings().Paths.SettingsPath;
        std::snprintf(GetSettings().Paths.SettingsPath, sizeof GetSettings().Paths.SettingsPath, "%s",
                      m_dir.Path().c_str());
        SetAddressBookDefaultTextForTest(u"Empty");
        // A copy by value, so the tests may change the shared book freely.
        m_book = GetAddressBook();
        ASSERT_EQ(m_frontEnd.Gui.CreateFromTable(GetFrontEndWindowTable(), &m_frontEnd), 1);
    }
    void TearDown() override
    {
        m_frontEnd.Gui.DeleteGadgets();
        GetAddressBook() = m_book;
        SetAddressBookDefaultTextForTest(nullptr);
        std::snprintf(GetSettings().Paths.SettingsPath, sizeof GetSettings().Paths.SettingsPath, "%s",
                      m_path.c_str());
        fetest::FrontEndDisplayFixture::TearDown();
    }
    // Walks the window's gadget list and keeps what casts to a text input, so captions and buttons
    // do not shift the numbering. An absent window gives an empty list, which the size checks of
    // the tests catch.
    std::vector<CTextInput*> Inputs()
    {
        std::vector<CTextInput*> inputs;
        CWindow* window = m_frontEnd.Gui.FindWindow(kAddressBookWindow);
        for (CButton* g = window ? window->FirstGadget : nullptr; g; g = g->Next)
            if (auto* input = dynamic_cast<CTextInput*>(g))
                inputs.push_back(input);
        return inputs;
    }

    fixtures::TempDir m_dir;
    std::string m_path;
    AddressBook m_book;
    CFrontEndComponent m_frontEnd;
};

TEST_F(AddressBookScreenTest, TwentyFourInputsWithTheirLimits)
{
    const std::vector<CTextInput*> inputs = Inputs();
    ASSERT_EQ(inputs.size(), 24u);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const size_t record = i / 3, field = i % 3;
        // Inputs come in threes: name, address, port. Input 8 is record 2, field 2, so 10; input 7
        // is record 2, field 1, so 20; input 4 is record 1, field 1, so 35.
        const int32_t limit = field == 2 ? 10 : record == 2 ? 20 : 35;
        EXPECT_EQ(inputs[i]->LengthLimit, limit) << "input " << i;
    }
}

TEST_F(AddressBookScreenTest, CommandsFillAndStoreTheBook)
{
    ASSERT_EQ(ReadAddressBook(m_frontEnd), 0);   // no file: the default book
    FrontEndCommand(0, 86, &m_frontEnd);
    std::vector<CTextInput*> inputs = Inputs();
    ASSERT_EQ(inputs.size(), 24u);
    EXPECT_EQ(std::u16string(inputs[1]->GetText()), u"Empty");
    EXPECT_EQ(std::u16string(inputs[2]->GetText()), u"7575");

    inputs[0]->SetText(u"Home");
    inputs[1]->SetText(u"lair.example");
    // Input 5 is record 1's port and input 4 its address (1 * 3 + 2 and 1 * 3 + 1). The port is
    // still stored although the address leaves the record unused.
    inputs[5]->SetText(u"9000");
    inputs[4]->SetText(u"Empty");
    FrontEndCommand(0, 70, &m_frontEnd);
    const AddressBook& book = GetAddressBook();
    EXPECT_EQ(std::u16string(book.Entries[0].Address), u"Lair.example");
    EXPECT_EQ(book.Entries[0].InUse, 1);
    EXPECT_EQ(book.Entries[1].InUse, 0) << "the default address marks the record unused";
    EXPECT_EQ(std::u16string(book.Entries[1].Port), u"9000");
    EXPECT_EQ(ConnectToAddressBookEntry(1), kAddressBookEntryUnused) << "the search skips it";
}

} // namespace
