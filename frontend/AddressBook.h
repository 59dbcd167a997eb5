#pragma once
// The TCP/IP address book: eight remembered servers (name, address, port),
// kept in "AddressBookWinsock.dat" in the settings folder, edited on the
// address-book screen (window 30) and tried one after the other by the
// connection screen's automatic search.
//
// The file is exactly 1288 bytes, no header: eight records of 161 bytes,
// byte-packed, read and written field by field (UTF-16 little-endian):
//   0    1  InUse: 1 when the address differs from the default text
//   1   70  Name: 35 units, zero-ended
//   71  70  Address: 35 units, zero-ended (host name or dotted address)
//   141 20  Port: 10 units, zero-ended, decimal
#include <cstddef>
#include <cstdint>
#include <string>

class CFrontEndComponent;

inline constexpr const char* kAddressBookFileName = "AddressBookWinsock.dat";
inline constexpr int32_t kAddressBookEntries = 8;
inline constexpr size_t kAddressBookRecordSize = 161;
inline constexpr size_t kAddressBookFileSize = kAddressBookEntries * kAddressBookRecordSize;   // 1288
inline constexpr int32_t kAddressBookNameChars = 35;       // units, terminator included
inline constexpr int32_t kAddressBookAddressChars = 35;
inline constexpr int32_t kAddressBookPortChars = 10;
inline constexpr uint16_t kAddressBookDefaultPort = 7575;
// The text every name and address of the default book carries.
inline constexpr uint32_t kAddressBookDefaultTextId = 1497;
inline constexpr int32_t kAddressBookWindow = 30;
// The connection search's last entry: no record, the configured server.
inline constexpr int32_t kAddressBookServerEntry = 8;

namespace AddressBookOffset {
inline constexpr size_t InUse = 0;
inline constexpr size_t Name = 1;
inline constexpr size_t Address = 71;
inline constexpr size_t Port = 141;
} // namespace AddressBookOffset

struct AddressBookEntry {
    uint8_t InUse = 0;
    char16_t Name[kAddressBookNameChars] = {};
    char16_t Address[kAddressBookAddressChars] = {};
    char16_t Port[kAddressBookPortChars] = {};
};

struct AddressBook {
    AddressBookEntry Entries[kAddressBookEntries];
};

// ConnectToAddressBookEntry's results.
inline constexpr int32_t kAddressBookConnectFailed = 0;
inline constexpr int32_t kAddressBookConnected = 1;
inline constexpr int32_t kAddressBookEntryUnused = 2;

// The front end's memory copy of the book.
AddressBook& GetAddressBook();

// Reads exactly 1288 bytes; false (out unchanged) for any other size. Every
// text ends within its field, whatever the bytes say.
bool ParseAddressBook(const uint8_t* bytes, size_t size, AddressBook& out);
void WriteAddressBookBytes(const AddressBook& book, uint8_t (&out)[kAddressBookFileSize]);

// The file's path in the settings folder; false when it does not fit.
bool AddressBookPath(std::string& out);

// Text 1497 as it is stored in a field (at most 34 units); false when the
// text cannot be had.
bool AddressBookDefaultText(std::u16string& out);
// Tests: the default text instead of text 1497 (null: text 1497 again; an
// empty text stands for a text that cannot be had).
void SetAddressBookDefaultTextForTest(const char16_t* text);

// Reads the file into memory. A file that cannot be read or is not exactly
// 1288 bytes is replaced by the default book, which then fills window 30's
// inputs. 0, or -1 when the default book could not be written.
int32_t ReadAddressBook(CFrontEndComponent& frontEnd);
// Eight records of the default text and port 7575, not in use, in memory
// and on disc. 0, or -1 when the text cannot be had or the write fails.
int32_t WriteDefaultAddressBook();
// Fills window 30's 24 text inputs (name, address, port per record, in the
// window's gadget order) from memory.
void ShowAddressBook(CFrontEndComponent& frontEnd);
// Takes the inputs' texts back (the address's first letter upper-cased, in
// use when it differs from the default text) and saves the book. 0, or -1
// when the default text cannot be had (nothing stored) or the save fails
// (the memory copy stays, the old file stays whole).
int32_t StoreAddressBook(CFrontEndComponent& frontEnd);

// The port text as a number: decimal digits only, 1 to 65535; false
// otherwise (empty, too large, not a number).
bool ParseAddressBookPort(const char16_t* text, uint16_t& port);

// Tries entry 0-7 (its address and port) or 8 (the configured server: an
// empty address and port 7575) on the session layer's Internet service.
// kAddressBookEntryUnused for a record not in use (nothing else happens),
// kAddressBookConnected when the service was set up for the address, else
// kAddressBookConnectFailed (also for a port that is not 1 to 65535).
int32_t ConnectToAddressBookEntry(int32_t index);
