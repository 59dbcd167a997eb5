/*
 * Holds the address book in one memory copy, g_addressBook, and moves it between the file in the
 * settings folder, the text inputs of its window and the network settings used to join a server.
 * File bytes enter through ParseAddressBook, and edits come back through StoreAddressBook, which
 * changes memory before it saves. The default text links these steps: it fills a fresh book, and
 * comparing an address with it decides whether the entry is in use. ConnectToAddressBookEntry
 * looks at memory and not at the window, so edits must be stored before they can take effect.
 */
#include "frontend/AddressBook.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndScreens.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/NetworkSession.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"

namespace {

AddressBook g_addressBook;
// Kept apart from the string because an empty override has its own meaning: it makes
// AddressBookDefaultText fail, while no override goes to the text system.
bool g_defaultTextOverridden = false;
std::u16string g_defaultTextForTest;

// Copies at most N - 1 units and zeroes the rest, so the field always ends within itself and keeps
// nothing of a longer earlier text. A 12-unit text put into the 10-unit port keeps its first 9
// units; null gives an empty field.
template <size_t N>
void CopyBookField(char16_t (&field)[N], const char16_t* text)
{
    size_t i = 0;
    for (; text && text[i] && i + 1 < N; ++i)
        field[i] = text[i];
    for (; i < N; ++i)
        field[i] = 0;
}

template <size_t N>
void CopyBookField(char16_t (&field)[N], const std::u16string& text)
{
    CopyBookField(field, text.c_str());
}

// Seeks to the field's place in the record, so no field depends on where the previous read
// stopped. Read errors are left to the caller, which asks reader.Ok() once after the last field.
template <size_t N>
void ReadBookField(ByteReader& reader, size_t offset, char16_t (&field)[N])
{
    reader.Seek(offset);
    for (char16_t& unit : field)
        unit = char16_t(reader.U16());
    field[N - 1] = 0;
}

template <size_t N>
void WriteBookField(ByteWriter& writer, const char16_t (&field)[N])
{
    // Units after the terminator go as zeros, so equal books give equal files.
    bool ended = false;
    for (size_t i = 0; i < N; ++i) {
        ended = ended || field[i] == 0 || i + 1 == N;
        writer.U16(ended ? 0 : uint16_t(field[i]));
    }
}

// Upper case of the Windows-1252 letters (the code page of every text).
char16_t BookUpperCase(char16_t c)
{
    // Small letters lie 32 above their capitals: 'a' is 97 and 'A' is 65.
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 32);
    // 0xF7 is the division sign, not a letter. 0xFF stays out of the range because 0xFF - 32 is
    // 0xDF, the sharp s, not its capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    return c;
}

// The window's text inputs in gadget order, at most count.
int32_t CollectBookInputs(CFrontEndComponent& frontEnd, CTextInput** out, int32_t count)
{
    CWindow* window = frontEnd.Gui.FindWindow(kAddressBookWindow);
    int32_t found = 0;
    // Other gadgets are skipped without being counted, so out[n] is the n-th text input whatever
    // stands between them. A missing window gives 0.
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget && found < count; gadget = gadget->Next) {
        if (CTextInput* input = dynamic_cast<CTextInput*>(gadget))
            out[found++] = input;
    }
    return found;
}

// Input i belongs to entry i / 3 and field i % 3: input 7 is the address (field 1) of entry 2. The
// window must therefore keep its inputs in the order name, address, port.
constexpr int32_t kBookInputsPerEntry = 3;
constexpr int32_t kAddressBookInputs = kAddressBookEntries * kBookInputsPerEntry;

} // namespace

AddressBook& GetAddressBook()
{
    return g_addressBook;
}

bool ParseAddressBook(const uint8_t* bytes, size_t size, AddressBook& out)
{
    // The exact size is checked first, so every record slice below lies within the buffer.
    if (!bytes || size != kAddressBookFileSize)
        return false;
    // Filled apart from out, so a failure in a late record cannot leave out half replaced.
    AddressBook book;
    for (int32_t i = 0; i < kAddressBookEntries; ++i) {
        // Each reader gets one record, which makes the offsets relative to it: record 2 starts at
        // byte 322 and its port at 322 + 141 = 463.
        ByteReader reader(bytes + size_t(i) * kAddressBookRecordSize, kAddressBookRecordSize);
        AddressBookEntry& entry = book.Entries[i];
        entry.InUse = reader.U8();
        ReadBookField(reader, AddressBookOffset::Name, entry.Name);
        ReadBookField(reader, AddressBookOffset::Address, entry.Address);
        ReadBookField(reader, AddressBookOffset::Port, entry.Port);
        if (!reader.Ok())
            return false;
    }
    out = book;
    return true;
}

// Writes without offsets, so the order and widths of the fields are the layout: 1 + 70 + 70 + 20 =
// 161 bytes a record. A change here must be matched in AddressBookOffset.
void WriteAddressBookBytes(const AddressBook& book, uint8_t (&out)[kAddressBookFileSize])
{
    ByteWriter writer;
    for (const AddressBookEntry& entry : book.Entries) {
        writer.U8(entry.InUse);
        WriteBookField(writer, entry.Name);
        WriteBookField(writer, entry.Address);
        WriteBookField(writer, entry.Port);
    }
    const std::vector<uint8_t>& bytes = writer.Data();
    std::memset(out, 0, sizeof out);
    std::memcpy(out, bytes.data(), bytes.size() < sizeof out ? bytes.size() : sizeof out);
}

bool AddressBookPath(std::string& out)
{
    char path[260];
    // The two parts are joined without a separator, so the settings path must bring its own at the
    // end.
    const int written =
        std::snprintf(path, sizeof path, "%s%s", GetSettings().Paths.SettingsPath, kAddressBookFileName);
    // snprintf returns the length it needed, so 260 or more means the path was cut. A cut path
    // would name a different file.
    if (written < 0 || size_t(written) >= sizeof path) {
        LogMessage("Address book: the settings path is too long\n");
        return false;
    }
    out = path;
    return true;
}

// Passes the text through a field of the address's size, so it is cut exactly as a stored address
// is. Otherwise a default text of more than 34 units would never equal its own stored copy in
// StoreAddressBook.
bool AddressBookDefaultText(std::u16string& out)
{
    char16_t field[kAddressBookAddressChars] = {};
    if (g_defaultTextOverridden) {
        CopyBookField(field, g_defaultTextForTest);
    } else {
        const char* text = GetText(kAddressBookDefaultTextId);
        if (text)
            TextToWide(text, field, std::size(field));
        field[kAddressBookAddressChars - 1] = 0;
    }
    if (field[0] == 0)
        return false;
    out = field;
    return true;
}

void SetAddressBookDefaultTextForTest(const char16_t* text)
{
    g_defaultTextOverridden = text != nullptr;
    g_defaultTextForTest = text ? text : u"";
}

namespace {

int32_t SaveAddressBookFile(const AddressBook& book)
{
    std::string path;
    if (!AddressBookPath(path))
        return -1;
    uint8_t bytes[kAddressBookFileSize];
    WriteAddressBookBytes(book, bytes);
    int32_t result = 0;
    if (SaveWholeFile(&result, path.c_str(), bytes, int32_t(sizeof bytes)) != 0) {
        LogMessage("Address book: %s could not be written\n", path.c_str());
        return -1;
    }
    return 0;
}

} // namespace

int32_t WriteDefaultAddressBook()
{
    std::u16string text;
    // Fetched before anything changes, so a missing text leaves memory and file as they were.
    if (!AddressBookDefaultText(text)) {
        LogMessage("Address book: the default entry text is missing\n");
        return -1;
    }
    AddressBook book;
    for (AddressBookEntry& entry : book.Entries) {
        entry.InUse = 0;
        CopyBookField(entry.Name, text);
        CopyBookField(entry.Address, text);
        CopyBookField(entry.Port, u"7575");
    }
    // Memory is replaced before the save, so the default book can be used even when the write
    // fails.
    g_addressBook = book;
    return SaveAddressBookFile(book);
}

// A load failure and a wrong size both end in the default book. After a good read the inputs are
// not filled here; that takes a separate call of ShowAddressBook.
int32_t ReadAddressBook(CFrontEndComponent& frontEnd)
{
    std::string path;
    if (AddressBookPath(path)) {
        uint8_t bytes[kAddressBookFileSize];
        int32_t result = 0;
        int32_t size = 0;
        // A longer file does not fit the buffer and fails the load.
        if (LoadWholeFile(&result, path.c_str(), bytes, int32_t(sizeof bytes), &size) == 0 &&
            ParseAddressBook(bytes, size_t(size), g_addressBook))
            return 0;
        LogMessage("Address book: %s is missing or not %zu bytes; the default book replaces it\n", path.c_str(),
                   kAddressBookFileSize);
    }
    if (WriteDefaultAddressBook() != 0)
        return -1;
    ShowAddressBook(frontEnd);
    return 0;
}

void ShowAddressBook(CFrontEndComponent& frontEnd)
{
    CTextInput* inputs[kAddressBookInputs] = {};
    const int32_t count = CollectBookInputs(frontEnd, inputs, kAddressBookInputs);
    for (int32_t i = 0; i < count; ++i) {
        const AddressBookEntry& entry = g_addressBook.Entries[i / kBookInputsPerEntry];
        const int32_t field = i % kBookInputsPerEntry;
        inputs[i]->SetText(field == 0 ? entry.Name : field == 1 ? entry.Address : entry.Port);
    }
}

int32_t StoreAddressBook(CFrontEndComponent& frontEnd)
{
    std::u16string defaultText;
    // InUse cannot be decided without this text, so it is fetched before the first entry is
    // touched.
    if (!AddressBookDefaultText(defaultText)) {
        LogMessage("Address book: the default entry text is missing; nothing is stored\n");
        return -1;
    }
    CTextInput* inputs[kAddressBookInputs] = {};
    const int32_t count = CollectBookInputs(frontEnd, inputs, kAddressBookInputs);
    for (int32_t i = 0; i < count; ++i) {
        AddressBookEntry& entry = g_addressBook.Entries[i / kBookInputsPerEntry];
        // The inputs' limits keep typed texts within the fields; a longer
        // text is cut at the field so that it still ends within it.
        const char16_t* text = inputs[i]->GetText();
        switch (i % kBookInputsPerEntry) {
        case 0: CopyBookField(entry.Name, text); break;
        case 1:
            CopyBookField(entry.Address, text);
            // Done before the comparison, so InUse is judged by the address as it is stored. An
            // empty address passes through unchanged.
            entry.Address[0] = BookUpperCase(entry.Address[0]);
            entry.InUse = defaultText != entry.Address ? 1 : 0;
            break;
        default: CopyBookField(entry.Port, text); break;
        }
    }
    // Entries whose inputs were not found are saved as they stand in memory.
    return SaveAddressBookFile(g_addressBook);
}

bool ParseAddressBookPort(const char16_t* text, uint16_t& port)
{
    if (!text || !text[0])
        return false;
    uint32_t value = 0;
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + uint32_t(text[i] - u'0');
        // Checked after every digit, so the next step reaches at most 65535 * 10 + 9 = 655359 and
        // cannot overflow, however long the text is. Leading zeros are accepted: "0080" gives 80.
        if (value > 65535)
            return false;
    }
    if (value == 0)
        return false;
    port = uint16_t(value);
    return true;
}

int32_t ConnectToAddressBookEntry(int32_t index)
{
    // Index 8 passes this check but has no record: entry stays null and port keeps the default.
    if (index < 0 || index > kAddressBookServerEntry)
        return kAddressBookConnectFailed;
    uint16_t port = kAddressBookDefaultPort;
    const AddressBookEntry* entry = nullptr;
    if (index < kAddressBookEntries) {
        entry = &g_addressBook.Entries[index];
        if (!entry->InUse)
            return kAddressBookEntryUnused;
        // Checked before the network is touched, so a bad entry leaves the
        // session layer as it was.
        if (!ParseAddressBookPort(entry->Port, port)) {
            LogMessage("Address book: entry %d's port is not a number from 1 to 65535\n", index);
            return kAddressBookConnectFailed;
        }
    }
    NetworkSession::EnumerateSessions(0);
    if (!NetworkSession::Reopen())
        return kAddressBookConnectFailed;
    const uint8_t preferred = NetworkSession::Instance().PreferredService;
    NetworkServiceRef service;
    // 255 is treated as no preferred service.
    if (preferred == 255 || !NetworkSession::GetService(preferred, service))
        return kAddressBookConnectFailed;
    CNetworkSettings& settings = GetSettings().Network;
    // Cleared for every attempt, so the configured server gets an empty address and not the one
    // tried before it.
    std::memset(settings.JoinAddress, 0, sizeof settings.JoinAddress);
    if (entry)
        WideToNarrow(entry->Address, settings.JoinAddress, int(sizeof settings.JoinAddress));
    settings.JoinPort = port;
    // Comes last, because the join address and port must be in place when the service is set up.
    return NetworkSession::SetupService(service) ? kAddressBookConnected : kAddressBookConnectFailed;
}

// The front end's hooks of the address-book screen.
namespace frontend_screens {

// The leading :: is needed: without it the call would find this function itself and recurse
// without end.
void ReadAddressBook(CFrontEndComponent& frontEnd)
{
    ::ReadAddressBook(frontEnd);
}

void SaveAddressBook(CFrontEndComponent& frontEnd)
{
    // The result is dropped, so a failed save shows only in the log.
    StoreAddressBook(frontEnd);
}

void FillAddressBookInputs(CFrontEndComponent& frontEnd)
{
    ShowAddressBook(frontEnd);
}

} // namespace frontend_screens
