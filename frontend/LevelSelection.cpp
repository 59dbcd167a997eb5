/*
 * Builds the front end's table of maps outside the campaign, derives three filtered lists from it
 * and keeps the current selection. PrepareFrontEndData drives the build in a fixed order: file
 * names, then entries filled by reader callbacks, then name checksums, then the lists, each stage
 * reading what the one before left in the one shared catalogue. Choices from a list row or a
 * random pick both end in SelectLevel, which records the entry, informs the session and lobby and
 * removes surplus computer players. Questions about players go through the installed lobby
 * callbacks, with defaults where a callback is null. Thumbnails are loaded separately, after a
 * selection.
 */
#include "frontend/LevelSelection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNetwork.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelNameChecksums.h"
#include "frontend/PackedLists.h"
#include "game/gui/SaveGameList.h"
#include "game/loop/NetworkSession.h"
#include "game/world/LevelRecords.h"
#include "game/world/WorldDataReader.h"
#include "game/world/WorldSave.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/gfx/SystemServices.h"
#include "library/image/GraphicFileLoader.h"

namespace {

// Narrow characters of a map name as the catalogue forms paths from it.
constexpr size_t kNarrowNameBytes = 64;
// Paths are formed in fixed buffers of this size; a map whose path would not fit is left out
// rather than opened under a truncated name.
constexpr size_t kPathBytes = 260;
// Bits of the level-information flags word and the kinds they give.
constexpr uint16_t kFlagMultiplayer = 1u << 10, kFlagSkirmish = 1u << 11, kFlagThird = 1u << 12,
                   kFlagPetDungeon = 1u << 13;
// Pet-dungeon levels up to this number belong to the menu's fixed buttons.
constexpr int32_t kLastFixedPetDungeon = 6;
// The players record counts the hero and the neutral player too.
constexpr int32_t kFixedPlayers = 2;
// Where the front end's fields sit in the reader's level-information
// callback record: the stored record follows the record's present flags.
constexpr int32_t kInfoBase = 4 * kLevelInformationFlagCount;
// The random choice's generator (the sound engine's kind of generator).
constexpr uint32_t kRandomMultiplier = 1664525u, kRandomIncrement = 1013904223u;
// In a generator that wraps at 2^32 the low bits repeat with short periods. Rotating right by 13
// brings higher bits down to where the remainder by the entry count depends on them most.
constexpr int32_t kRandomRotation = 13;
// The front end's skirmish set-up screen, and the library's "done".
constexpr uint8_t kSkirmishSetUp = 7;
constexpr uint32_t kLibraryDone = 2;
// More rows than any list can hold (one per map), so that a row's first
// field number never overflows.
constexpr int32_t kMostListRows = INT32_MAX / kLevelListFields;

// Starts with all callbacks null, so the small wrappers below must test each one before calling
// it.
LevelLobby g_lobby;

// The static is constructed on the first call, so the catalogue is usable even from code that runs
// during static initialisation.
LevelCatalogue& Catalogue()
{
    static LevelCatalogue catalogue;
    return catalogue;
}

// Gadget callbacks receive their owner as an untyped pointer; null stands for the global front
// end.
CFrontEndComponent& Owner(void* owner)
{
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

uint16_t ReadU16(const uint8_t* bytes)
{
    // Little-endian, assembled by bytes so that alignment does not matter: the bytes 34 12 give
    // 0x1234.
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

uint32_t ReadU32(const uint8_t* bytes)
{
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by 24
    // as a signed int would reach the sign bit.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// A wide text field of characters 16-bit characters, read up to its first 0
// and always ended inside out.
void ReadWideField(const uint8_t* bytes, size_t characters, char16_t* out, size_t count)
{
    size_t n = 0;
    // The test n + 1 < count keeps one place for the terminator, so a 64-character field read into
    // a 64-character buffer yields at most 63 characters. A field without a 0 is therefore cut,
    // not overrun.
    for (; n < characters && n + 1 < count; ++n) {
        const char16_t c = char16_t(ReadU16(bytes + 2 * n));
        if (!c)
            break;
        out[n] = c;
    }
    out[n] = 0;
}

// Cuts text at its first ".vwd" (any case).
template <class Char>
void CutAtVwd(Char* text)
{
    // Each character is tested for 0 before the next one is read, so a text ending in ".v" is not
    // read past its end. Setting bit 0x20 folds the letters to lower case: "Isle.VWD" becomes
    // "Isle".
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] == '.' && text[i + 1] && (text[i + 1] | 0x20) == 'v' && text[i + 2] &&
            (text[i + 2] | 0x20) == 'w' && text[i + 3] && (text[i + 3] | 0x20) == 'd') {
            text[i] = 0;
            return;
        }
    }
}

// The number after "mpd" (first three letters in any case), read as a
// signed decimal (0 when no digits follow); false when the name does not
// begin with those letters.
bool PetDungeonNumber(const char16_t* name, int32_t& number)
{
    if (!name[0] || !name[1] || !name[2])
        return false;
    if ((name[0] | 0x20) != 'm' || (name[1] | 0x20) != 'p' || (name[2] | 0x20) != 'd')
        return false;
    const char16_t* p = name + 3;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        // The running value is held at INT32_MAX after each digit, so a long run of digits can
        // overflow neither the 64-bit sum nor the final conversion. "mpd12" gives 12 and "MPD-3"
        // gives -3.
        value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
        ++p;
    }
    number = int32_t(negative ? -value : value);
    return true;
}

// Reader callback for the level-information record; user is the LevelEntry being filled. Name,
// description, kind bits and level number are taken at offsets counted from kInfoBase, past the
// present flags.
int32_t OnInformation(const uint8_t* record, void* user)
{
    LevelEntry& entry = *static_cast<LevelEntry*>(user);
    ReadWideField(record + kInfoBase + kLevelInfoNameAt, kLevelNameChars, entry.Name, kLevelNameChars);
    CutAtVwd(entry.Name);
    ReadWideField(record + kInfoBase + kLevelInfoTextAt, kLevelDescriptionChars, entry.Description,
                  kLevelDescriptionChars);
    const uint16_t flags = ReadU16(record + kInfoBase + kLevelInfoFlagsAt);
    // The record's flag bits are translated one by one, because the entry's kind bits have other
    // positions: flag bit 11 becomes kind bit 1, flag bit 10 becomes 2.
    uint8_t kinds = 0;
    kinds |= (flags & kFlagSkirmish) ? kLevelKindSkirmish : 0;
    kinds |= (flags & kFlagMultiplayer) ? kLevelKindMultiplayer : 0;
    kinds |= (flags & kFlagThird) ? kLevelKindThird : 0;
    kinds |= (flags & kFlagPetDungeon) ? kLevelKindPetDungeon : 0;
    int32_t number = 0;
    // The number comes from the name stored in the record, before ReadLevelEntries puts the file
    // name in its place. "mpd6" loses the pet-dungeon kind and "mpd7" keeps it; a bare "mpd"
    // counts as 0 and loses it too. A name without the prefix keeps its kind.
    if ((kinds & kLevelKindPetDungeon) && PetDungeonNumber(entry.Name, number) && number <= kLastFixedPetDungeon)
        kinds &= uint8_t(~kLevelKindPetDungeon);
    entry.Kinds = kinds;
    entry.Extra = record[kInfoBase + kLevelInfoLevelNumberAt];
    return 1;
}

// Reader callback for the map header: two consecutive 32-bit values, the width first.
int32_t OnMapSize(const uint8_t* header, void* user)
{
    LevelEntry& entry = *static_cast<LevelEntry*>(user);
    entry.Width = ReadU32(header);
    entry.Height = ReadU32(header + 4);
    return 1;
}

int32_t OnPlayers(const uint8_t* header, void* user)
{
    LevelEntry& entry = *static_cast<LevelEntry*>(user);
    // Subtracting in 64 bits and clamping afterwards keeps a very negative stored count from
    // overflowing. A stored count of 6 gives 4 slots; a count of 2 gives 0, which IsListable
    // rejects.
    const int64_t slots = int64_t(int32_t(ReadU32(header))) - kFixedPlayers;
    entry.PlayerCount = int32_t(std::clamp<int64_t>(slots, INT32_MIN, INT32_MAX));
    return 1;
}

bool IsListable(const LevelEntry& entry)
{
    return entry.PlayerCount >= kFewestLevelSlots && entry.PlayerCount <= kMostLevelSlots;
}

uint8_t KindBitOf(LevelList list)
{
    switch (list) {
    case LevelList::Multiplayer: return kLevelKindMultiplayer;
    case LevelList::Skirmish: return kLevelKindSkirmish;
    case LevelList::PetDungeon: return kLevelKindPetDungeon;
    }
    // A value outside the enumeration has no kind bit, so a list built for it matches no entry.
    return 0;
}

int32_t ListIndex(LevelList list)
{
    // The result indexes the catalogue's per-list arrays directly, so an unknown value is mapped
    // to index 0 instead of running past them.
    const int32_t index = int32_t(list);
    return index >= 0 && index < kLevelListCount ? index : 0;
}

void AppendField(std::vector<char16_t>& list, const char16_t* text)
{
    // The separator is written even for an empty text, so a map without a description still
    // contributes its full four fields and later rows stay aligned.
    for (size_t i = 0; text[i]; ++i)
        list.push_back(text[i]);
    list.push_back(char16_t(kPackedSeparator));
}

void AppendNarrowField(std::vector<char16_t>& list, const char* text)
{
    // Going through uint8_t keeps characters above 127 from being sign-extended into large 16-bit
    // values.
    for (size_t i = 0; text[i]; ++i)
        list.push_back(char16_t(uint8_t(text[i])));
    list.push_back(char16_t(kPackedSeparator));
}

// A name that may become part of a path: no separators, no "..", no drive
// and nothing below the space.
bool IsPlainLevelName(const char16_t* name)
{
    // A single dot is accepted, so "Isle.1" passes while "a..b" and "c:map" do not. An empty or
    // null name is refused.
    if (!name || !name[0])
        return false;
    for (size_t i = 0; name[i]; ++i) {
        const char16_t c = name[i];
        if (c < 0x20 || c == '/' || c == '\\' || c == ':')
            return false;
        if (c == '.' && name[i + 1] == '.')
            return false;
    }
    return true;
}

void ReleaseThumbnail()
{
    // The flag is the sole record of whether the surface holds a picture, so a repeated call does
    // nothing.
    LevelCatalogue& catalogue = Catalogue();
    if (catalogue.ThumbnailLoaded)
        ReleaseScreenSurface(catalogue.Thumbnail);
    catalogue.ThumbnailLoaded = 0;
}

int32_t ComputerCount()
{
    return g_lobby.ComputerCount ? g_lobby.ComputerCount() : 0;
}

int32_t HumanCount()
{
    return g_lobby.HumanCount ? g_lobby.HumanCount() : 1;
}

// Without a lobby's own answer: the host of an open session, or a machine
// with no session at all.
bool IsHost()
{
    if (g_lobby.IsHost)
        return g_lobby.IsHost();
    return !NetworkSession::GetLibrary() || NetworkSession::GetLocalPlayerState() != 0;
}

void RemoveComputer(int32_t slot)
{
    if (g_lobby.RemoveComputer)
        g_lobby.RemoveComputer(slot);
}

// Selects a random listable entry of the given kind with min to max slots. Returns 0 and leaves
// the selection alone when the table is empty; otherwise returns 1, even if nothing qualified and
// the selection was cleared.
int32_t PickRandomLevel(CFrontEndComponent& frontEnd, int32_t min, int32_t max, uint8_t kindBit)
{
    const LevelCatalogue& catalogue = Catalogue();
    const int32_t count = int32_t(catalogue.Entries.size());
    if (count == 0)
        return 0;
    auto qualifies = [&](int32_t index) {
        const LevelEntry& entry = catalogue.Entries[size_t(index)];
        return IsListable(entry) && entry.PlayerCount >= min && entry.PlayerCount <= max &&
               (entry.Kinds & kindBit) != 0;
    };
    uint32_t seed = GetTimerMilliseconds();
    int32_t chosen = -1;
    // Random probes are limited to twice the table size, 20 for 10 entries, so the search ends
    // even when few or no maps qualify. Probes may hit the same entry again.
    for (int32_t attempt = 0; attempt < 2 * count && chosen < 0; ++attempt) {
        seed = seed * kRandomMultiplier + kRandomIncrement;
        const uint32_t rotated = (seed >> kRandomRotation) | (seed << (32 - kRandomRotation));
        const int32_t candidate = int32_t(rotated % uint32_t(count));
        if (qualifies(candidate))
            chosen = candidate;
    }
    // If the probes all missed, a scan from the start takes the first qualifying entry, so a
    // suitable map is found whenever one exists.
    for (int32_t index = 0; index < count && chosen < 0; ++index) {
        if (qualifies(index))
            chosen = index;
    }
    // Here chosen is still -1 if no entry qualified, which makes SelectLevel clear the selection.
    SelectLevel(frontEnd, chosen);
    return 1;
}

} // namespace

void SetLevelLobby(const LevelLobby& lobby)
{
    // All callbacks are replaced together; a member left null returns to its default behaviour
    // rather than keeping the earlier callback.
    g_lobby = lobby;
}

const LevelLobby& GetLevelLobby()
{
    return g_lobby;
}

LevelCatalogue& GetLevelCatalogue()
{
    return Catalogue();
}

// ---- The catalogue ----------------------------------------------------------

int32_t BuildMapNameList()
{
    LevelCatalogue& catalogue = Catalogue();
    // Cleared before anything can fail, so a failed listing leaves no names from an earlier one.
    catalogue.MapNames.clear();
    char folder[kPathBytes];
    const int written = std::snprintf(folder, sizeof folder, "%sMaps\\", GetSettings().Paths.EditorPath);
    // snprintf returns the length it needed, so a result as large as the buffer means the folder
    // name was cut.
    if (written < 0 || size_t(written) >= sizeof folder)
        return 0;
    SaveGameList listing;
    if (listing.Load(folder, "*.vwd", 0) != SaveGameList::kRead || listing.GetCount() == 0)
        return 0;
    for (int32_t i = 0; i < listing.GetCount(); ++i) {
        const char* listed = listing.GetEntry(i);
        if (!listed)
            continue;
        std::string name = listed;
        // CutAtVwd writes in place and needs a terminator, hence the copy with a 0 appended.
        // Building the stored string from the character pointer then drops whatever follows the
        // cut.
        std::vector<char> text(name.begin(), name.end());
        text.push_back(0);
        CutAtVwd(text.data());
        catalogue.MapNames.emplace_back(text.data());
    }
    return 1;
}

int32_t CountMapFiles()
{
    // Counts the names found, including those ReadLevelEntries later leaves out of the table.
    return int32_t(Catalogue().MapNames.size());
}

bool ReadLevelHeaderFile(const char* path, LevelEntry& entry)
{
    // All three callbacks are installed whichever header is read, so the caller need not know
    // which record it carries. They write straight into entry, so values delivered before a
    // failure remain there.
    WorldDataReader reader;
    reader.Level.Information = OnInformation;
    reader.Level.User = &entry;
    reader.Map.Header = OnMapSize;
    reader.Map.User = &entry;
    reader.Player.Header = OnPlayers;
    reader.Player.User = &entry;
    return reader.ReadFile(path) != 0;
}

int32_t ReadLevelEntries()
{
    LevelCatalogue& catalogue = Catalogue();
    catalogue.Entries.clear();
    // The selection is an index into the table being discarded, so it has to go with it.
    catalogue.SelectedIndex = -1;
    const char* editor = GetSettings().Paths.EditorPath;
    int32_t processed = 0;
    for (const std::string& listed : catalogue.MapNames) {
        // Counted before any check, so the result covers left-out names too and can exceed the
        // number of entries.
        ++processed;
        char16_t wide[kLevelNameChars] = {};
        // A name of up to 63 bytes passes, which leaves room for the terminator in the entry's 64
        // characters.
        if (listed.size() >= kNarrowNameBytes || !NarrowToWide(listed.c_str(), wide, int(kLevelNameChars))) {
            LogMessage("Level catalogue: the map name %s is too long; the map is left out\n", listed.c_str());
            continue;
        }
        LevelEntry entry;
        static const char* const kSuffixes[] = {"Map.vld", "Players.vld", ".vwd"};
        bool pathsFit = true;
        char paths[3][kPathBytes];
        for (size_t i = 0; i < 3; ++i) {
            const int n = std::snprintf(paths[i], kPathBytes, "%sMaps\\%s%s", editor, listed.c_str(), kSuffixes[i]);
            pathsFit = pathsFit && n > 0 && size_t(n) < kPathBytes;
        }
        if (!pathsFit)
            continue;
        // A header file that cannot be read leaves what the others gave.
        bool playersRead = false;
        // The three headers fill the same entry in turn. Index 1 is the players header, and its
        // success decides below whether an unlistable slot count is worth a log message.
        for (size_t i = 0; i < 3; ++i) {
            const bool read = ReadLevelHeaderFile(paths[i], entry);
            playersRead = playersRead || (i == 1 && read);
        }
        // The file name replaces the name read from the level information, because row lookups and
        // the thumbnail's path depend on it.
        std::copy(wide, wide + kLevelNameChars, entry.Name);
        entry.Name[kLevelNameChars - 1] = 0;
        // A file of the folder without a players file (a level's own
        // definitions) is no map to report.
        if (!IsListable(entry) && playersRead)
            LogMessage("Level catalogue: the map %s has %d player slots (1 to 8 are listed); it is in no list\n",
                       listed.c_str(), entry.PlayerCount);
        else
            catalogue.LargestPlayerCount = std::max(catalogue.LargestPlayerCount, uint32_t(entry.PlayerCount));
        // Unlistable maps are stored as well; the list builder and the random choice filter them
        // out with IsListable.
        catalogue.Entries.push_back(entry);
    }
    return processed;
}

void ComputeLevelNameCrcs()
{
    LevelCatalogue& catalogue = Catalogue();
    // Hands the table to the overload that works on an array of entries. It has to run after the
    // names are final, and before SelectLevel copies an entry's checksum.
    ComputeLevelNameCrcs(catalogue.Entries.data(), catalogue.Entries.size());
}

// Rebuilds one list from the table. Packed text and RowEntries grow together, one row per accepted
// entry, so row r starts at field 4r and belongs to entry RowEntries[r].
void BuildLevelList(LevelList which)
{
    LevelCatalogue& catalogue = Catalogue();
    const int32_t index = ListIndex(which);
    std::vector<char16_t>& list = catalogue.Lists[index];
    std::vector<int32_t>& rows = catalogue.RowEntries[index];
    list.clear();
    rows.clear();
    const uint8_t kindBit = KindBitOf(which);
    for (size_t i = 0; i < catalogue.Entries.size(); ++i) {
        const LevelEntry& entry = catalogue.Entries[i];
        if (!IsListable(entry))
            continue;
        // A map with a single slot leaves no room for an opponent, so it can appear in the
        // pet-dungeon list alone.
        if (entry.PlayerCount == 1 && which != LevelList::PetDungeon)
            continue;
        if (!(entry.Kinds & kindBit))
            continue;
        char count[16], size[32];
        std::snprintf(count, sizeof count, "%lu", static_cast<unsigned long>(entry.PlayerCount));
        std::snprintf(size, sizeof size, "%lu x %lu", static_cast<unsigned long>(entry.Width),
                      static_cast<unsigned long>(entry.Height));
        // The order must match the field numbers used by GetLevelListRowField. A map "Isle" with 4
        // slots and 128 by 96 tiles gives "Isle", "4", "128 x 96" and its description.
        AppendField(list, entry.Name);
        AppendNarrowField(list, count);
        AppendNarrowField(list, size);
        AppendField(list, entry.Description);
        rows.push_back(int32_t(i));
    }
    // The end mark goes in before the separators are converted, and a list without rows consists
    // of this mark alone.
    list.push_back(kPackedWideEnd);
    UnpackSeparatorsWide(list.data(), list.size());
    // The row count belongs to the previous contents; -1 makes CountLevelListRows count again.
    catalogue.CachedRows[index] = -1;
}

const char16_t* GetLevelListField(LevelList which, int32_t n)
{
    const std::vector<char16_t>& list = Catalogue().Lists[ListIndex(which)];
    // The pointer leads into the list's own storage and becomes invalid when that list is rebuilt
    // or freed.
    return GetPackedEntryPointer(n, list.data(), list.size());
}

int32_t CountLevelListRows(LevelList which)
{
    LevelCatalogue& catalogue = Catalogue();
    const int32_t index = ListIndex(which);
    if (catalogue.CachedRows[index] < 0) {
        const std::vector<char16_t>& list = catalogue.Lists[index];
        // Counting walks the whole packed text, so the result is kept until the list changes. 12
        // fields make 3 rows.
        catalogue.CachedRows[index] = CountPackedEntriesWide(list.data(), list.size()) / kLevelListFields;
    }
    return catalogue.CachedRows[index];
}

const char16_t* GetLevelListRowField(LevelList which, int32_t row, int32_t field)
{
    // Besides rejecting bad rows such as -1 for no selection, the upper limit keeps the product
    // below in range: the largest row, 536870910, gives field 2147483643 at most. Row 2, field 1
    // is field 9.
    if (row < 0 || row >= kMostListRows || field < 0 || field >= kLevelListFields)
        return nullptr;
    return GetLevelListField(which, kLevelListFields * row + field);
}

int32_t LevelListEntry(LevelList which, int32_t row)
{
    const std::vector<int32_t>& rows = Catalogue().RowEntries[ListIndex(which)];
    return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)] : -1;
}

int32_t FindLevelNameByCrc(uint16_t crc, size_t length, char16_t* out, size_t count)
{
    const LevelCatalogue& catalogue = Catalogue();
    return FindLevelNameByCrc(catalogue.Entries.data(), catalogue.Entries.size(), crc, length, out, count);
}

int32_t PrepareFrontEndData(CFrontEndComponent&)
{
    LevelCatalogue& catalogue = Catalogue();
    catalogue.MapNames.clear();
    BuildMapNameList();
    // ReadLevelEntries only raises this value, so without the reset a larger count from an earlier
    // build would survive.
    catalogue.LargestPlayerCount = 0;
    ReadLevelEntries();
    catalogue.LargestPlayerCount = std::min<uint32_t>(catalogue.LargestPlayerCount, kMostLevelSlots);
    ComputeLevelNameCrcs();
    // The lists store entry indices, so they are built after the table is complete and must be
    // rebuilt whenever it changes.
    BuildLevelList(LevelList::Multiplayer);
    BuildLevelList(LevelList::Skirmish);
    BuildLevelList(LevelList::PetDungeon);
    for (int32_t& rows : catalogue.CachedRows)
        rows = -1;
    // Selected rows refer to the previous lists and would point at other maps now.
    catalogue.SelectedMultiplayerRow = -1;
    catalogue.SelectedListRow = -1;
    return int32_t(catalogue.Entries.size());
}

void FreeLevelCatalogue()
{
    LevelCatalogue& catalogue = Catalogue();
    catalogue.MapNames.clear();
    catalogue.Entries.clear();
    for (int32_t i = 0; i < kLevelListCount; ++i) {
        // A lone end mark, as BuildLevelList leaves for a list without rows, so field lookups on a
        // freed list still meet an end.
        catalogue.Lists[i].assign(1, kPackedWideEnd);
        catalogue.RowEntries[i].clear();
        catalogue.CachedRows[i] = -1;
    }
    // The index is cleared because its table is gone; the selected name, checksum and slot count
    // keep their values.
    catalogue.SelectedIndex = -1;
    ReleaseThumbnail();
}

bool IsCatalogueLevelName(const char16_t* name)
{
    if (!IsPlainLevelName(name))
        return false;
    // The comparison is exact, including case, and the entry's name is measured within its 64
    // characters. LoadLevelThumbnail relies on this check before it forms a path.
    const std::u16string_view wanted(name);
    for (const LevelEntry& entry : Catalogue().Entries) {
        if (std::u16string_view(entry.Name, LevelNameLength(entry.Name, kLevelNameChars)) == wanted)
            return true;
    }
    return false;
}

// ---- Selection --------------------------------------------------------------

void SelectLevel(CFrontEndComponent& frontEnd, int32_t index)
{
    LevelCatalogue& catalogue = Catalogue();
    if (index < 0 || size_t(index) >= catalogue.Entries.size()) {
        // No map qualified: nothing is selected and no thumbnail shows.
        catalogue.SelectedIndex = -1;
        catalogue.SelectedName[0] = 0;
        catalogue.SelectedCrc = 0;
        catalogue.SelectedPlayerCount = 0;
        ReleaseThumbnail();
        return;
    }
    const LevelEntry& entry = catalogue.Entries[size_t(index)];
    catalogue.SelectedIndex = index;
    CopyLevelName(entry.Name, LevelNameLength(entry.Name, kLevelNameChars), catalogue.SelectedName,
                  kLevelNameChars);
    catalogue.SelectedCrc = entry.NameCrc;
    // Four bits are enough for the listed range of 1 to 8 slots.
    catalogue.SelectedPlayerCount = uint8_t(entry.PlayerCount & 0x0F);
    // The host's session description tells the finders that a level with
    // room for players is chosen.
    constexpr uint32_t kLevelChosenWord = 4;
    // Applies when this machine hosts an open session, outside the skirmish set-up, and the map
    // has at least 2 slots.
    if (frontEnd.FrontEndScreen != kSkirmishSetUp && NetworkSession::GetLibrary() && IsHost() &&
        entry.PlayerCount >= 2) {
        FrontEndSessionDesc description;
        // The description is read first and written back with one word changed, so its other
        // fields survive; if the read fails, nothing is written.
        if (FrontEndGetSessionDesc(description) == kLibraryDone) {
            description.Word = kLevelChosenWord;
            FrontEndSetSessionDesc(description);
        }
    }
    // Called before the player counts are taken, so changes the lobby makes here are included in
    // them.
    if (g_lobby.LevelSelected)
        g_lobby.LevelSelected(entry);

    // Computer players that do not fit the map's slots leave.
    const int32_t computers = ComputerCount();
    const int32_t humans = HumanCount();
    constexpr int32_t kSlots = 8;
    if (frontEnd.FrontEndScreen != kSkirmishSetUp) {
        if (computers + humans + 1 > entry.PlayerCount) {
            int32_t removals = computers + humans + 1 - entry.PlayerCount;
            // Slots are searched from 0 upwards, and a slot counts towards the removals only if
            // the lobby reports a computer there. Without SlotHasComputer nobody is removed.
            for (int32_t slot = 0; slot < kSlots && removals > 0; ++slot) {
                if (g_lobby.SlotHasComputer && g_lobby.SlotHasComputer(slot)) {
                    RemoveComputer(slot);
                    --removals;
                }
            }
        }
    } else if (computers + 1 > entry.PlayerCount) {
        // The 1 is the local player. With 5 computers on a 4-slot map, 6 exceeds 4 by 2, so slots
        // 5 and 4 are cleared, highest first. The count was taken beforehand, so the removals do
        // not shift the slot numbers.
        const int32_t removals = computers + 1 - entry.PlayerCount;
        for (int32_t i = 0; i < removals; ++i)
            RemoveComputer(computers - i);
    }
}

int32_t SelectListedLevel(CFrontEndComponent& frontEnd, bool skirmish)
{
    LevelCatalogue& catalogue = Catalogue();
    // In a multiplayer game the host alone chooses the map; a skirmish has no such condition.
    if (!skirmish && !IsHost())
        return 0;
    const LevelList list = skirmish ? LevelList::Skirmish : LevelList::Multiplayer;
    const int32_t row = skirmish ? catalogue.SelectedListRow : catalogue.SelectedMultiplayerRow;
    // A row of -1, or one past the end of the list, yields null here, and the call ends without
    // touching the selection.
    const char16_t* name = GetLevelListRowField(list, row, 0);
    if (!name)
        return 0;
    int32_t index = -1;
    for (size_t i = 0; i < catalogue.Entries.size() && index < 0; ++i) {
        if (std::u16string_view(catalogue.Entries[i].Name) == std::u16string_view(name))
            index = int32_t(i);
    }
    if (index < 0)
        return 0;
    // Refuses a map too small for those already present: 3 computers and 2 humans do not fit 4
    // slots. All refusals come before the first change, so the previous selection stays.
    if (!skirmish && ComputerCount() + HumanCount() > catalogue.Entries[size_t(index)].PlayerCount)
        return 0;
    CopyLevelName(name, LevelNameLength(name, kLevelNameChars), catalogue.SelectedName, kLevelNameChars);
    CopyLevelName(name, LevelNameLength(name, kLevelNameChars), catalogue.LobbyLevelName, kLevelNameChars);
    // The name goes to the settings as well as to the selection and the lobby, so the three agree
    // once the level is chosen.
    GetSettings().Game.SetLevelName(name);
    SelectLevel(frontEnd, index);
    return 1;
}

int32_t PickRandomMultiplayerLevel(CFrontEndComponent& frontEnd, int32_t min, int32_t max)
{
    return PickRandomLevel(frontEnd, min, max, kLevelKindMultiplayer);
}

int32_t PickRandomSkirmishLevel(CFrontEndComponent& frontEnd, int32_t min, int32_t max)
{
    return PickRandomLevel(frontEnd, min, max, kLevelKindSkirmish);
}

int32_t LoadLevelThumbnail(const char16_t* name)
{
    // The old picture is released first, so every failure below leaves no thumbnail rather than
    // that of another map.
    ReleaseThumbnail();
    char narrow[kPathBytes];
    if (!name || !WideToNarrow(name, narrow, int(sizeof narrow)))
        return 0;
    // Only a catalogue map's own name reaches a path.
    if (!IsCatalogueLevelName(name))
        return 1;
    // The extra 32 bytes cover the fixed parts: 16 characters before the name, 3 after it and the
    // terminator add 20 to a name of at most 259.
    char path[kPathBytes + 32];
    std::snprintf(path, sizeof path, "Maps\\Thumbnails\\%s144", narrow);
    LevelCatalogue& catalogue = Catalogue();
    int32_t result = -1;
    CSettings& settings = GetSettings();
    // A result of 0 means the picture was loaded. Failure leaves ThumbnailLoaded at 0, while the
    // function still returns 1, so callers must look at the flag to know whether there is a
    // picture.
    if (LoadArtToSurface(&result, catalogue.Thumbnail, settings.Paths.FrontEndFiles, path,
                         uint32_t(settings.Game.GetArtFileKinds())) == 0)
        catalogue.ThumbnailLoaded = 1;
    return 1;
}

void SetSelectedLevelName(const char16_t* name)
{
    LevelCatalogue& catalogue = Catalogue();
    // Changes the name alone; the selected index, checksum and slot count stay as they were.
    CopyLevelName(name, LevelNameLength(name, kLevelNameChars), catalogue.SelectedName, kLevelNameChars);
}

int32_t IsSelectedLevelMultiplayer()
{
    const LevelCatalogue& catalogue = Catalogue();
    // Searches by name instead of using SelectedIndex, so the answer also holds after
    // SetSelectedLevelName, which does not set the index.
    for (const LevelEntry& entry : catalogue.Entries) {
        if ((entry.Kinds & kLevelKindMultiplayer) &&
            std::u16string_view(entry.Name) == std::u16string_view(catalogue.SelectedName))
            return 1;
    }
    return 0;
}

void OnRandomLevelButton(int32_t, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    CWindow* lobby = frontEnd.Gui.FindWindow(32);
    // The button is shared by two windows; whether window 32 is visible decides which kind of map
    // is drawn.
    const bool multiplayer = lobby && lobby->Visible;
    // With 3 computers and 1 human the map needs at least 4 slots. If the largest map is smaller
    // than that, no entry qualifies and the selection is cleared.
    const int32_t min = std::max(2, ComputerCount() + HumanCount());
    const int32_t max = int32_t(Catalogue().LargestPlayerCount);
    if (multiplayer)
        PickRandomMultiplayerLevel(frontEnd, min, max);
    else
        PickRandomSkirmishLevel(frontEnd, min, max);
    // SelectLevel does not load a picture itself, so it is done here, and skipped when nothing was
    // selected.
    if (Catalogue().SelectedIndex >= 0)
        LoadLevelThumbnail(Catalogue().SelectedName);
}

// ---- The navigation's operations of this group ------------------------------

namespace frontend_screens {

void BuildLevelLists(CFrontEndComponent& frontEnd)
{
    PrepareFrontEndData(frontEnd);
}

void FreeLevelLists(CFrontEndComponent& frontEnd)
{
    // Frees the catalogue with its thumbnail, then the level pictures held for the front end.
    FreeLevelCatalogue();
    FreeLevelPictures(frontEnd);
}

void StartPetDungeonLevel(CFrontEndComponent& frontEnd)
{
    StartLevelBriefing(frontEnd, kBriefingPetDungeon);
}

} // namespace frontend_screens

namespace {

// A loaded saved game's level becomes the selected one.
[[maybe_unused]] const bool g_levelNameHook = [] {
    // The constant exists so that its initialiser installs the hook during static initialisation,
    // without an explicit call. A level name passed to the hook then replaces the selected name.
    SetFrontEndLevelNameHook(SetSelectedLevelName);
    return true;
}();

} // namespace
