// The TCP/IP address book: its 1288-byte file field by field, the default
// book for a missing or mis-sized file, the screen's 24 inputs shown and
// stored, a failed save that keeps the old file, and the connection
// search's tries of an entry.
#include "frontend/AddressBook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndScreens.h"
#include "game/gui/GuiDescriptions.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/NetworkSession.h"
#include "library/Settings.h"

namespace {

// Ten units long and unlike the other fixture texts, so a field holding it can only have come from
// the default book or a test that typed it.
constexpr const char16_t* kBookDefaultText = u"Empty Slot";

// Decodes a text field of the file independently of the parser under test. Each unit is two bytes,
// low byte first, and reading stops at a zero unit or after the given number of units. The uint8_t
// casts keep bytes of 0x80 and above from being sign-extended into the other half.
std::u16string BookFieldAt(const std::string& bytes, size_t offset, size_t units)
{
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = char16_t(uint8_t(bytes[offset + 2 * i]) | uint8_t(bytes[offset + 2 * i + 1]) << 8);
        if (!c)
            break;
        text.push_back(c);
    }
    return text;
}

// Id -1 ends a list: this one closes the gadget list and the next one the window list.
const GadgetDescription kBookEndGadget{.KeyId = -1};
const WindowDescription kBookEndWindow{.Id = -1};

// Window 30 with its 24 text inputs (name, address, port per record) after
// a caption that is not an input.
struct BookScreenTable {
    // The window points into the gadget vector and the window array points at this object's own
    // member, so a copied or moved table would still refer to the old object. The fixture
    // therefore builds it in place as a member.
    BookScreenTable()
    {
        GadgetDescription caption;
        caption.Type = kGadgetTextBox;
        caption.KeyId = 429;
        caption.Width = caption.Height = 100;
        gadgets.push_back(caption);
        for (int32_t i = 0; i < 24; ++i) {
            GadgetDescription input;
            input.Type = kGadgetTextInput;
            // Keys run from 500 to 523, and the fixture's Input(i) finds a gadget by 500 + i.
            input.KeyId = 500 + i;
            input.Y = int16_t(40 * i);
            input.Width = 400;
            input.Height = 36;
            // Every third input is a port with 10 units; names and addresses have 35, the same
            // counts as the file's fields.
            input.Value2 = i % 3 == 2 ? 10 : 35;
            gadgets.push_back(input);
        }
        gadgets.push_back(kBookEndGadget);
        window.Id = kAddressBookWindow;
        window.Visible = 1;
        window.Width = 2000;
        window.Height = 1500;
        // Taken only after the last push_back, since a growing vector may move its elements and
        // leave this pointer dangling.
        window.Gadgets = gadgets.data();
        windows[0] = &window;
        windows[1] = &kBookEndWindow;
    }
    std::vector<GadgetDescription> gadgets;
    WindowDescription window;
    const WindowDescription* windows[2] = {};
};

// Points the book file at a temporary folder and starts each test with an empty book in memory.
// The settings changed by connection tries are saved here too, so each test leaves the globals as
// it found them.
class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char* settingsPath = GetSettings().Paths.SettingsPath;
        m_savedPath = settingsPath;
        std::snprintf(settingsPath, sizeof GetSettings().Paths.SettingsPath, "%s", m_dir.Path().c_str());
        // A successful try of an entry overwrites the join address and port, so both are kept for
        // TearDown.
        m_savedAddress = GetSettings().Network.JoinAddress;
        m_savedPort = GetSettings().Network.JoinPort;
        SetAddressBookDefaultTextForTest(kBookDefaultText);
        GetAddressBook() = AddressBook{};
    }
    void TearDown() override
    {
        // Tests that connect leave a session open; closing it here lets the next test start with
        // no network library, which several of them check.
        NetworkSession::Close();
        SetAddressBookDefaultTextForTest(nullptr);
        GetAddressBook() = AddressBook{};
        std::snprintf(GetSettings().Paths.SettingsPath, sizeof GetSettings().Paths.SettingsPath, "%s",
                      m_savedPath.c_str());
        CNetworkSettings& network = GetSettings().Network;
        std::snprintf(network.JoinAddress, sizeof network.JoinAddress, "%s", m_savedAddress.c_str());
        network.JoinPort = m_savedPort;
    }

    std::string BookFile() const { return m_dir.File(kAddressBookFileName); }
    std::string FileBytes() const
    {
        std::string bytes;
        fixtures::ReadFileBytes(BookFile(), bytes);
        return bytes;
    }
    // The assertion sits in a helper, so a failure returns from the helper only and the calling
    // test carries on.
    void BuildScreen() { ASSERT_EQ(m_frontEnd.Gui.CreateFromTable(m_table.windows, &m_frontEnd), 1); }
    // Returns null when the window has not been built or no gadget has the key, so a test must
    // call BuildScreen before it uses the result.
    CTextInput* Input(int32_t i)
    {
        CWindow* window = m_frontEnd.Gui.FindWindow(kAddressBookWindow);
        for (CButton* g = window ? window->FirstGadget : nullptr; g; g = g->Next)
            if (g->KeyId == 500 + i)
                return dynamic_cast<CTextInput*>(g);
        return nullptr;
    }
    // Fills a record in memory only, without the file or the screen. Clearing the fields first
    // supplies the terminator, because the copies leave it out; the texts must therefore be
    // shorter than their fields.
    void UseEntry(int32_t index, const char16_t* address, const char16_t* port)
    {
        AddressBookEntry& entry = GetAddressBook().Entries[index];
        entry.InUse = 1;
        std::memset(entry.Address, 0, sizeof entry.Address);
        std::memset(entry.Port, 0, sizeof entry.Port);
        std::char_traits<char16_t>::copy(entry.Address, address, std::char_traits<char16_t>::length(address));
        std::char_traits<char16_t>::copy(entry.Port, port, std::char_traits<char16_t>::length(port));
    }

    fixtures::TempDir m_dir;
    CFrontEndComponent m_frontEnd;
    BookScreenTable m_table;
    std::string m_savedPath, m_savedAddress;
    uint16_t m_savedPort = 0;
};

// Checks the layout of all eight records. One takes 161 bytes: the in-use flag at 0, 35 units of
// name at 1, 35 of address at 71 and 10 of port at 141 (1 + 70 + 70 + 20), and 8 * 161 is 1288.
// The size is asserted first so that the indexes below stay in range.
void ExpectDefaultBookBytes(const std::string& bytes)
{
    ASSERT_EQ(bytes.size(), 1288u);
    for (size_t r = 0; r < 8; ++r) {
        const size_t base = r * 161;
        EXPECT_EQ(uint8_t(bytes[base]), 0) << r;
        EXPECT_EQ(BookFieldAt(bytes, base + 1, 35), kBookDefaultText) << r;
        EXPECT_EQ(BookFieldAt(bytes, base + 71, 35), kBookDefaultText) << r;
        EXPECT_EQ(BookFieldAt(bytes, base + 141, 10), u"7575") << r;
        // Units after the terminator are zeros.
        EXPECT_EQ(bytes[base + 1 + 2 * 10], 0);
        // The last byte of the port field (141 + 20 - 1), so the tail of the record is zero as
        // well.
        EXPECT_EQ(bytes[base + 160], 0);
    }
}

// Only the exact size is accepted: one byte less or more is treated like no file at all. In each
// case the read succeeds, writes a default file and resets the book in memory.
TEST_F(AddressBookTest, AMissingOrMisSizedFileIsReplacedByTheDefaultBook)
{
    struct Case {
        const char* what;
        int size;   // -1: no file
    } cases[] = {{"missing", -1}, {"empty", 0}, {"one short", 1287}, {"one long", 1289}, {"far too long", 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The round before left a valid default file, which would hide the "missing" case.
        std::filesystem::remove(BookFile());
        if (c.size >= 0) {
            // Filled with a non-zero byte, so content wrongly taken from the file would show up as
            // flags and letters.
            const std::string bytes(size_t(c.size), '\x41');
            ASSERT_TRUE(fixtures::WriteFileBytes(BookFile(), bytes.data(), bytes.size()));
        }
        // Marks the old book in memory, so the check below shows that it was replaced and not just
        // the file.
        GetAddressBook().Entries[3].InUse = 1;
        EXPECT_EQ(ReadAddressBook(m_frontEnd), 0);
        ExpectDefaultBookBytes(FileBytes());
        EXPECT_EQ(GetAddressBook().Entries[3].InUse, 0);
        EXPECT_EQ(std::u16string(GetAddressBook().Entries[7].Name), kBookDefaultText);
        EXPECT_EQ(std::u16string(GetAddressBook().Entries[7].Port), u"7575");
    }
}

TEST_F(AddressBookTest, AFileOfExactly1288BytesIsReadFieldByField)
{
    std::string bytes(1288, '\0');
    // Writes units low byte first. No terminator is needed, as the buffer is already zero.
    auto put = [&](size_t offset, const std::u16string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            bytes[offset + 2 * i] = char(text[i] & 0xFF);
            bytes[offset + 2 * i + 1] = char(text[i] >> 8);
        }
    };
    bytes[161 * 5] = 1;
    // The last character has two different non-zero bytes, 0x20 and 0xAC, so swapped or dropped
    // halves would be noticed.
    put(161 * 5 + 1, u"Den \u20AC");
    put(161 * 5 + 71, u"Host.example");
    put(161 * 5 + 141, u"2300");
    ASSERT_TRUE(fixtures::WriteFileBytes(BookFile(), bytes.data(), bytes.size()));
    ASSERT_EQ(ReadAddressBook(m_frontEnd), 0);
    const AddressBookEntry& entry = GetAddressBook().Entries[5];
    EXPECT_EQ(entry.InUse, 1);
    EXPECT_EQ(std::u16string(entry.Name), u"Den \u20AC");
    EXPECT_EQ(std::u16string(entry.Address), u"Host.example");
    EXPECT_EQ(std::u16string(entry.Port), u"2300");
    EXPECT_EQ(GetAddressBook().Entries[4].InUse, 0);
    // A good file is left as it was.
    EXPECT_EQ(FileBytes(), bytes);
}

// With every byte 0x41 no field has a terminator, so the parser must end each text itself: 35
// units give 34 characters and 10 give 9. The flag is kept as read, not reduced to 0 or 1.
TEST_F(AddressBookTest, TextsWithoutATerminatorEndWithinTheirField)
{
    const std::vector<uint8_t> bytes(1288, 0x41);
    AddressBook book;
    ASSERT_TRUE(ParseAddressBook(bytes.data(), bytes.size(), book));
    for (const AddressBookEntry& entry : book.Entries) {
        EXPECT_EQ(entry.InUse, 0x41);
        EXPECT_EQ(std::u16string(entry.Name).size(), 34u);
        EXPECT_EQ(std::u16string(entry.Address).size(), 34u);
        EXPECT_EQ(std::u16string(entry.Port).size(), 9u);
    }
    // A wrong size and a null pointer are both refused. The bytes checked below also need the book
    // to have kept the contents of the first parse.
    EXPECT_FALSE(ParseAddressBook(bytes.data(), 1287, book));
    EXPECT_FALSE(ParseAddressBook(nullptr, 1288, book));
    // Written back, each field's last unit is the terminator.
    uint8_t written[kAddressBookFileSize];
    WriteAddressBookBytes(book, written);
    // The name starts at 1, so its unit 33 ends at byte 68 and its last unit, 34, is bytes 69 and
    // 70. In the same way the address ends with 139 and 140 and the port with 159 and 160; byte
    // 161 is the next record's flag.
    EXPECT_EQ(written[68], 0x41);
    EXPECT_EQ(written[69], 0);
    EXPECT_EQ(written[70], 0);
    EXPECT_EQ(written[138], 0x41);
    EXPECT_EQ(written[139], 0);
    EXPECT_EQ(written[158], 0x41);
    EXPECT_EQ(written[159], 0);
    EXPECT_EQ(written[160], 0);
    EXPECT_EQ(written[161], 0x41);
}

TEST_F(AddressBookTest, WithoutTheDefaultTextNothingIsWrittenOrStored)
{
    SetAddressBookDefaultTextForTest(u"");
    EXPECT_EQ(WriteDefaultAddressBook(), -1);
    EXPECT_EQ(ReadAddressBook(m_frontEnd), -1);
    EXPECT_FALSE(std::filesystem::exists(BookFile()));
    BuildScreen();
    // Input 1 is the address of record 0. The refused store must not copy it, so that field stays
    // empty as SetUp left it.
    Input(1)->SetText(u"somewhere");
    EXPECT_EQ(StoreAddressBook(m_frontEnd), -1);
    EXPECT_EQ(GetAddressBook().Entries[0].Address[0], 0);
    EXPECT_FALSE(std::filesystem::exists(BookFile()));
}

TEST_F(AddressBookTest, TheDefaultBookFillsTheScreensInputsInListOrder)
{
    BuildScreen();
    // Must be gone after the read, which also refreshes the inputs without a separate call to
    // ShowAddressBook.
    Input(0)->SetText(u"stale");
    ASSERT_EQ(ReadAddressBook(m_frontEnd), 0);
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(std::u16string(Input(i)->GetText()), i % 3 == 2 ? u"7575" : kBookDefaultText) << i;

    UseEntry(2, u"Ten.example", u"9");
    // Changing the book does not change the screen by itself. Record 2 appears in inputs 6 to 8,
    // so its address is input 7 and its port input 8.
    ShowAddressBook(m_frontEnd);
    EXPECT_EQ(std::u16string(Input(7)->GetText()), u"Ten.example");
    EXPECT_EQ(std::u16string(Input(8)->GetText()), u"9");
}

TEST_F(AddressBookTest, StoringUpperCasesTheAddressAndMarksEntriesInUseAndSaves)
{
    BuildScreen();
    ASSERT_EQ(ReadAddressBook(m_frontEnd), 0);
    Input(0)->SetText(u"Home");
    Input(1)->SetText(u"old.example.org");
    Input(2)->SetText(u"2301");
    // Record 1's address begins with an accented letter, so upper-casing has to work beyond ASCII.
    Input(4)->SetText(u"\u00e9lan.example");
    // Inputs 21 and 22 are the name and address of record 7 (7 * 3 and 7 * 3 + 1).
    Input(21)->SetText(u"Last");
    Input(22)->SetText(kBookDefaultText);
    ASSERT_EQ(StoreAddressBook(m_frontEnd), 0);

    const AddressBook& book = GetAddressBook();
    EXPECT_EQ(std::u16string(book.Entries[0].Address), u"Old.example.org");
    EXPECT_EQ(book.Entries[0].InUse, 1);
    EXPECT_EQ(std::u16string(book.Entries[1].Address), u"\u00c9lan.example");
    EXPECT_EQ(book.Entries[1].InUse, 1);
    // The default text as address: not in use, whatever the name.
    EXPECT_EQ(std::u16string(book.Entries[7].Name), u"Last");
    EXPECT_EQ(book.Entries[7].InUse, 0);
    // Record 2 was not edited and still shows the default address, so it is stored as unused too.
    EXPECT_EQ(book.Entries[2].InUse, 0);

    const std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 1288u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(BookFieldAt(bytes, 1, 35), u"Home");
    EXPECT_EQ(BookFieldAt(bytes, 71, 35), u"Old.example.org");
    EXPECT_EQ(BookFieldAt(bytes, 141, 10), u"2301");
    EXPECT_EQ(bytes[161], 1);
    EXPECT_EQ(bytes[7 * 161], 0);
    EXPECT_EQ(BookFieldAt(bytes, 7 * 161 + 1, 35), u"Last");

    // Read back, the book is the same; an unused entry is skipped by a try.
    GetAddressBook() = AddressBook{};
    // The book was emptied just before, so the port checked next can only come from the file.
    ASSERT_EQ(ReadAddressBook(m_frontEnd), 0);
    EXPECT_EQ(std::u16string(GetAddressBook().Entries[0].Port), u"2301");
    EXPECT_EQ(ConnectToAddressBookEntry(7), kAddressBookEntryUnused);
    // An unused entry is turned away before a network library is created.
    EXPECT_EQ(NetworkSession::GetLibrary(), nullptr);
}

TEST_F(AddressBookTest, AFailedStoreLeavesTheOldFileWholeAndTheMemoryCopy)
{
    BuildScreen();
    ASSERT_EQ(ReadAddressBook(m_frontEnd), 0);
    // Taken after the read, which created the default file that the failed store has to leave
    // unchanged.
    const std::string before = FileBytes();
    // The temporary file cannot be made: a folder has its name.
    std::filesystem::create_directory(BookFile() + ".tmp");
    Input(1)->SetText(u"new.example");
    EXPECT_EQ(StoreAddressBook(m_frontEnd), -1);
    EXPECT_EQ(FileBytes(), before);
    // The book in memory takes the edits before the save is tried, so it keeps them although the
    // store returns -1.
    EXPECT_EQ(std::u16string(GetAddressBook().Entries[0].Address), u"New.example");
    EXPECT_EQ(GetAddressBook().Entries[0].InUse, 1);
}

// Leading zeros are allowed, while an empty or null text, a sign, a space, a letter, zero and
// anything above 65535 are refused.
TEST_F(AddressBookTest, APortIsANumberFrom1To65535)
{
    struct Case {
        const char16_t* text;
        bool ok;
        uint16_t port;
    } cases[] = {
        {u"7575", true, 7575}, {u"1", true, 1},       {u"65535", true, 65535}, {u"007", true, 7},
        {u"", false, 0},       {u"0", false, 0},      {u"65536", false, 0},    {u"999999999", false, 0},
        {u"12a", false, 0},    {u" 80", false, 0},    {u"-1", false, 0},       {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        // A value that no case expects, so the check below shows that a refused text leaves the
        // output alone.
        uint16_t port = 4;
        EXPECT_EQ(ParseAddressBookPort(c.text, port), c.ok) << (c.text ? c.text[0] : 0);
        EXPECT_EQ(port, c.ok ? c.port : 4);
    }
}

TEST_F(AddressBookTest, AnEntryWithABadPortFailsWithoutTouchingTheNetwork)
{
    // One port for each kind of refusal: empty, one above the range, zero and not a digit.
    for (const char16_t* port : {u"", u"65536", u"0", u"x"}) {
        UseEntry(1, u"Host.example", port);
        EXPECT_EQ(ConnectToAddressBookEntry(1), kAddressBookConnectFailed);
        EXPECT_EQ(NetworkSession::GetLibrary(), nullptr);
    }
    // Indexes on both sides of the valid range count as a failure, not as an unused entry. Records
    // are 0 to 7 and 8 is the server entry, so 9 is the first one beyond.
    EXPECT_EQ(ConnectToAddressBookEntry(-1), kAddressBookConnectFailed);
    EXPECT_EQ(ConnectToAddressBookEntry(9), kAddressBookConnectFailed);
    EXPECT_EQ(NetworkSession::GetLibrary(), nullptr);
}

TEST_F(AddressBookTest, AnEntrySetsTheServerAndPortAndEntryEightUses7575)
{
    UseEntry(0, u"127.0.0.1", u"2345");
    // The test starts no server, so this result means that the try was set up, not that anyone
    // answered.
    EXPECT_EQ(ConnectToAddressBookEntry(0), kAddressBookConnected);
    EXPECT_STREQ(GetSettings().Network.JoinAddress, "127.0.0.1");
    EXPECT_EQ(GetSettings().Network.JoinPort, 2345);
    ASSERT_NE(NetworkSession::GetLibrary(), nullptr);

    // Entry 8 needs no record: the configured server text is emptied.
    EXPECT_EQ(ConnectToAddressBookEntry(kAddressBookServerEntry), kAddressBookConnected);
    EXPECT_STREQ(GetSettings().Network.JoinAddress, "");
    EXPECT_EQ(GetSettings().Network.JoinPort, 7575);
}

} // namespace
