// Fuzzes the TCP/IP address book ("AddressBookWinsock.dat"): any bytes as
// the file in the settings folder, read by ReadAddressBook. A file of
// exactly 1288 bytes becomes the memory copy with every text ending within
// its field; any other size is replaced by the default book, on disc too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/AddressBook.h"
#include "frontend/FrontEndComponent.h"
#include "library/DiscFile.h"
#include "library/Settings.h"

namespace {

template <size_t N>
bool Ended(const char16_t (&field)[N])
{
    return field[N - 1] == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFrontEndComponent* frontEnd = [] {
        // The private run folder of the fuzz set-up stands for the settings
        // folder; the default text stands for text 1497 (no text system).
        const char* folder = std::getenv("TMPDIR");
        std::snprintf(GetSettings().Paths.SettingsPath, sizeof GetSettings().Paths.SettingsPath, "%s/",
                      folder && *folder ? folder : "/tmp");
        SetAddressBookDefaultTextForTest(u"Empty Slot");
        return new CFrontEndComponent;
    }();
    std::string path;
    if (!AddressBookPath(path))
        std::abort();
    int32_t result = 0;
    if (SaveWholeFile(&result, path.c_str(), data, int32_t(size)) != 0)
        return 0;
    GetAddressBook() = AddressBook{};
    if (ReadAddressBook(*frontEnd) != 0)
        std::abort();
    for (const AddressBookEntry& entry : GetAddressBook().Entries)
        if (!Ended(entry.Name) || !Ended(entry.Address) || !Ended(entry.Port))
            std::abort();
    if (size != kAddressBookFileSize) {
        // Replaced by the default book: 1288 bytes, no entry in use.
        if (DiscGetFileSize(path.c_str()) != int32_t(kAddressBookFileSize))
            std::abort();
        for (const AddressBookEntry& entry : GetAddressBook().Entries)
            if (entry.InUse != 0 || std::u16string(entry.Port) != u"7575")
                std::abort();
    } else if (GetAddressBook().Entries[0].InUse != data[0]) {
        std::abort();
    }
    // Every try answers one of its three results; an entry's port decides
    // before the network is touched, so an unused or bad entry opens nothing.
    for (int32_t i = 0; i < kAddressBookEntries; ++i) {
        const AddressBookEntry& entry = GetAddressBook().Entries[i];
        uint16_t port = 0;
        if (entry.InUse && ParseAddressBookPort(entry.Port, port))
            continue;
        const int32_t tried = ConnectToAddressBookEntry(i);
        if (tried != (entry.InUse ? kAddressBookConnectFailed : kAddressBookEntryUnused))
            std::abort();
    }
    return 0;
}
