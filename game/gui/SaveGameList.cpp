/*
 * Reads the matching files of a folder into one block of bytes with a table of offsets, and hands
 * entries out as narrow or wide text. Load stores the search and calls ReadFolderList, which
 * filters the listing, narrows the names, sorts dated lists by time and packs the result. The wide
 * getters write to buffers shared by every list object, so their text lasts only until the next
 * call of the same getter. Each read or free moves Generation on, which marks pointers into the
 * old block as stale.
 */
#include "game/gui/SaveGameList.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "library/CodePage.h"
#include "library/DiscFile.h"
#include "library/FilePath.h"
#include "library/Log.h"

namespace {

// Seconds from 1 January 1601 to 1 January 1970.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;
// Attributes a listed file may carry: read-only, archive, normal.
constexpr uint32_t kListedAttributes = 0x01 | 0x20 | 0x80;
constexpr uint32_t kHiddenAttribute = 0x02;

// Two buffers, so that the result of GetEntryName can be passed straight to GetNameField without
// being overwritten while it is read.
char16_t g_entryText[kSaveListTextCharacters];
char16_t g_nameText[kSaveListTextCharacters];

struct ListedFile {
    std::string Name;     // narrow
    uint64_t Ticks = 0;   // last write, 100 ns since 1601
};

// The narrow (Windows-1252) form of a name the system gave as UTF-8; false
// when a character has no byte there or the name holds a byte the packed
// list cannot carry (its codes 0-31 and its end byte 255).
bool NarrowFileName(const std::string& utf8, std::string& narrow)
{
    // Converting back and comparing catches any character that the narrow form lost or replaced.
    narrow = Utf8ToCodePage(utf8);
    if (CodePageToUtf8(narrow) != utf8)
        return false;
    // The byte must be unsigned: as a signed char, 128 to 255 would be negative and fail the test
    // against 32. Refusing codes below 32 also keeps the field code 2 and the terminator 0 out of
    // names.
    for (unsigned char c : narrow)
        if (c < 32 || c == kSaveListEnd)
            return false;
    return !narrow.empty();
}

// "dd/mm/yyyy" and "hh:mm:ss" of a file time in local time.
void FormatFileTime(uint64_t ticks, char* date, size_t dateSize, char* time, size_t timeSize)
{
    // Fractions of a second are dropped. 116444736000000000 ticks make 11644473600 seconds, which
    // is second 0 of 1970.
    std::time_t seconds = std::time_t(int64_t(ticks / uint64_t(kTicksPerSecond)) - kSecondsFrom1601To1970);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        // The placeholders are as long as a real date and time.
        std::snprintf(date, dateSize, "--/--/----");
        std::snprintf(time, timeSize, "--:--:--");
        return;
    }
    std::snprintf(date, dateSize, "%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    std::snprintf(time, timeSize, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

} // namespace

uint64_t FileTimeTicks(int64_t seconds, int64_t nanoseconds)
{
    // A time before 1601 becomes 0; cast to unsigned, a negative count would turn into a huge one
    // and sort as the newest.
    int64_t since1601 = seconds + kSecondsFrom1601To1970;
    if (since1601 < 0)
        return 0;
    return uint64_t(since1601) * uint64_t(kTicksPerSecond) + uint64_t(nanoseconds / 100);
}

int32_t SaveGameList::Load(const char* folder, const char* pattern, int32_t dated)
{
    // Freed before anything can fail, so an unsuccessful Load leaves an empty list and not the
    // previous folder's entries.
    FreeData();
    Folder = folder ? folder : "";
    Pattern = pattern ? pattern : "";
    Dated = dated;
    Success = 0;
    if (Folder.empty() || Pattern.empty())
        return kNothingRead;
    // The search name is the folder followed by the pattern: both must fit
    // a path, as the search would take them.
    if (Folder.size() + Pattern.size() + 1 > kMaxPath) {
        LogMessage("Saved-game list: folder %s is too long to search\n", PathForDisplay(folder).c_str());
        return kNothingRead;
    }
    if (!ReadFolderList())
        return kListingFailed;
    return kRead;
}

void SaveGameList::FreeData()
{
    // Clearing alone would keep the capacity. Folder, Pattern and Dated are left, so
    // ReadFolderList can fill the list again.
    Packed.clear();
    Packed.shrink_to_fit();
    Offsets.clear();
    Offsets.shrink_to_fit();
    Count = 0;
    ++Generation;
}

bool SaveGameList::ReadFolderList()
{
    Packed.clear();
    Offsets.clear();
    Count = 0;
    Success = 0;
    // Advanced even if the listing then fails. One Load can advance it twice, so compare for a
    // difference, not for a step of one.
    ++Generation;

    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, Folder.c_str()) != 0)
        return false;
    std::vector<QvDiscSearch::Entry> entries;
    if (!ListDiscFolder(absolute, Pattern.c_str(), entries))
        return false;
    // Set as soon as the folder is listed, even if every file is then filtered out.
    Success = 1;

    // Used only to name left-out files in the log.
    std::string systemFolder = ResolveDiscPath(absolute);
    if (systemFolder.empty() || systemFolder.back() != '/')
        systemFolder.push_back('/');

    std::vector<ListedFile> files;
    files.reserve(entries.size());
    for (const QvDiscSearch::Entry& entry : entries) {
        uint32_t attributes = entry.attributes;
        // Names starting with a dot are hidden files by Unix custom, so they are treated like the
        // hidden attribute.
        if (!entry.name.empty() && entry.name[0] == '.')
            attributes |= kHiddenAttribute;
        // At least one listed attribute is required: 0x20 passes, 0x22 is hidden, and 0 has none.
        if ((attributes & (kAttributeDirectory | kHiddenAttribute)) || !(attributes & kListedAttributes))
            continue;
        ListedFile file;
        if (!NarrowFileName(entry.name, file.Name)) {
            LogMessage("Saved-game list: %s left out: its name has no plain narrow form\n",
                       PathForDisplay((systemFolder + entry.name).c_str()).c_str());
            continue;
        }
        // The file layer gives whole seconds since 1970.
        file.Ticks = FileTimeTicks(int64_t(entry.lastWriteTime), 0);
        files.push_back(std::move(file));
    }

    // Oldest first keeping folder order among equal times (the order a
    // bubble sort leaves), then read backwards: the newest file comes first.
    if (Dated)
        std::stable_sort(files.begin(), files.end(),
                         [](const ListedFile& a, const ListedFile& b) { return a.Ticks < b.Ticks; });

    // Starts at 1 for the end byte. A dated entry normally adds 20 bytes (two codes, 10 for the
    // date, 8 for the time), so 24 leaves room; it is only a reservation, and the vector can still
    // grow.
    size_t bytes = 1;
    for (const ListedFile& file : files)
        bytes += file.Name.size() + 1 + (Dated ? 24 : 0);
    Packed.reserve(bytes);
    Offsets.reserve(files.size());
    auto append = [&](const ListedFile& file) {
        // Recorded before the bytes go in. A dated "a.sav" takes 5 + 1 + 10 + 1 + 8 + 1 = 26
        // bytes, so the entry after a first one starts at 26.
        Offsets.push_back(uint32_t(Packed.size()));
        Packed.insert(Packed.end(), file.Name.begin(), file.Name.end());
        if (Dated) {
            char date[50];
            char time[49];
            FormatFileTime(file.Ticks, date, sizeof date, time, sizeof time);
            Packed.push_back(kSaveListFieldCode);
            Packed.insert(Packed.end(), date, date + std::char_traits<char>::length(date));
            Packed.push_back(kSaveListFieldCode);
            Packed.insert(Packed.end(), time, time + std::char_traits<char>::length(time));
        }
        Packed.push_back(0);
    };
    if (Dated)
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            append(*it);
    else
        for (const ListedFile& file : files)
            append(file);
    // Written for an empty list too, whose block is then this single byte.
    Packed.push_back(char(kSaveListEnd));
    Count = int32_t(Offsets.size());
    return true;
}

const char* SaveGameList::GetEntry(int32_t n) const
{
    if (n < 0 || n >= Count || size_t(n) >= Offsets.size())
        return nullptr;
    // Points into the packed block, so it is valid only until the next read or free.
    return Packed.data() + Offsets[size_t(n)];
}

const char16_t* SaveGameList::GetEntryName(int32_t n) const
{
    const char* entry = GetEntry(n);
    if (!entry)
        return nullptr;
    size_t i = 0;
    // The field codes of a dated entry are copied along with the rest, which lets GetNameField
    // find the end of the name. Text beyond 259 characters is cut.
    for (; i + 1 < kSaveListTextCharacters && entry[i] != 0; ++i)
        g_entryText[i] = CodePageToWide(uint8_t(entry[i]));
    g_entryText[i] = 0;
    return g_entryText;
}

const char16_t* SaveGameList::GetNameField(const char16_t* text)
{
    size_t i = 0;
    if (text)
        for (; i + 1 < kSaveListTextCharacters && text[i] != 0 && text[i] != char16_t(kSaveListFieldCode); ++i)
            g_nameText[i] = text[i];
    g_nameText[i] = 0;
    return g_nameText;
}

SaveGameList& SharedSaveGameList()
{
    static SaveGameList list;
    return list;
}

int32_t CountSavedGames()
{
    int32_t count = SharedSaveGameList().GetCount();
    return count > 0 ? count : 0;
}
