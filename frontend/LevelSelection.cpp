#include "frontend/LevelSelection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndNetwork.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelNameChecksums.h"
#include "frontend/PackedLists.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/SaveGameList.h"
#include "game/loop/NetworkSession.h"
#include "game/world/LevelRecords.h"
#include "game/world/WorldDataReader.h"
#include "game/world/WorldSave.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/SystemServices.h"
#include "library/gfx/TextRender.h"
#include "library/image/GraphicFileLoader.h"

namespace {

// Narrow characters of a map name as the catalogue forms paths from it.
constexpr size_t kNarrowNameBytes = 64;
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
constexpr int32_t kRandomRotation = 13;
// The front end's skirmish set-up screen, and the library's "done".
constexpr uint8_t kSkirmishSetUp = 7;
constexpr uint32_t kLibraryDone = 2;
// More rows than any list can hold (one per map), so that a row's first
// field number never overflows.
constexpr int32_t kMostListRows = INT32_MAX / kLevelListFields;

LevelLobby g_lobby;

LevelCatalogue& Catalogue()
{
    static LevelCatalogue catalogue;
    return catalogue;
}

CFrontEndComponent& Owner(void* owner)
{
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

uint16_t ReadU16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

uint32_t ReadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// A wide text field of characters 16-bit characters, read up to its first 0
// and always ended inside out.
void ReadWideField(const uint8_t* bytes, size_t characters, char16_t* out, size_t count)
{
    size_t n = 0;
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
        value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
        ++p;
    }
    number = int32_t(negative ? -value : value);
    return true;
}

int32_t OnInformation(const uint8_t* record, void* user)
{
    LevelEntry& entry = *static_cast<LevelEntry*>(user);
    ReadWideField(record + kInfoBase + kLevelInfoNameAt, kLevelNameChars, entry.Name, kLevelNameChars);
    CutAtVwd(entry.Name);
    ReadWideField(record + kInfoBase + kLevelInfoTextAt, kLevelDescriptionChars, entry.Description,
                  kLevelDescriptionChars);
    const uint16_t flags = ReadU16(record + kInfoBase + kLevelInfoFlagsAt);
    uint8_t kinds = 0;
    kinds |= (flags & kFlagSkirmish) ? kLevelKindSkirmish : 0;
    kinds |= (flags & kFlagMultiplayer) ? kLevelKindMultiplayer : 0;
    kinds |= (flags & kFlagThird) ? kLevelKindThird : 0;
    kinds |= (flags & kFlagPetDungeon) ? kLevelKindPetDungeon : 0;
    int32_t number = 0;
    if ((kinds & kLevelKindPetDungeon) && PetDungeonNumber(entry.Name, number) && number <= kLastFixedPetDungeon)
        kinds &= uint8_t(~kLevelKindPetDungeon);
    entry.Kinds = kinds;
    entry.Extra = record[kInfoBase + kLevelInfoLevelNumberAt];
    return 1;
}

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
    return 0;
}

int32_t ListIndex(LevelList list)
{
    const int32_t index = int32_t(list);
    return index >= 0 && index < kLevelListCount ? index : 0;
}

void AppendField(std::vector<char16_t>& list, const char16_t* text)
{
    for (size_t i = 0; text[i]; ++i)
        list.push_back(text[i]);
    list.push_back(char16_t(kPackedSeparator));
}

void AppendNarrowField(std::vector<char16_t>& list, const char* text)
{
    for (size_t i = 0; text[i]; ++i)
        list.push_back(char16_t(uint8_t(text[i])));
    list.push_back(char16_t(kPackedSeparator));
}

// A name that may become part of a path: no separators, no "..", no drive
// and nothing below the space.
bool IsPlainLevelName(const char16_t* name)
{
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
    for (int32_t attempt = 0; attempt < 2 * count && chosen < 0; ++attempt) {
        seed = seed * kRandomMultiplier + kRandomIncrement;
        const uint32_t rotated = (seed >> kRandomRotation) | (seed << (32 - kRandomRotation));
        const int32_t candidate = int32_t(rotated % uint32_t(count));
        if (qualifies(candidate))
            chosen = candidate;
    }
    for (int32_t index = 0; index < count && chosen < 0; ++index) {
        if (qualifies(index))
            chosen = index;
    }
    SelectLevel(frontEnd, chosen);
    return 1;
}

} // namespace

void SetLevelLobby(const LevelLobby& lobby)
{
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
    catalogue.MapNames.clear();
    char folder[kPathBytes];
    const int written = std::snprintf(folder, sizeof folder, "%sMaps\\", GetSettings().Paths.EditorPath);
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
        std::vector<char> text(name.begin(), name.end());
        text.push_back(0);
        CutAtVwd(text.data());
        catalogue.MapNames.emplace_back(text.data());
    }
    return 1;
}

int32_t CountMapFiles()
{
    return int32_t(Catalogue().MapNames.size());
}

bool ReadLevelHeaderFile(const char* path, LevelEntry& entry)
{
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
    catalogue.SelectedIndex = -1;
    const char* editor = GetSettings().Paths.EditorPath;
    int32_t processed = 0;
    for (const std::string& listed : catalogue.MapNames) {
        ++processed;
        char16_t wide[kLevelNameChars] = {};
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
        for (size_t i = 0; i < 3; ++i) {
            const bool read = ReadLevelHeaderFile(paths[i], entry);
            playersRead = playersRead || (i == 1 && read);
        }
        std::copy(wide, wide + kLevelNameChars, entry.Name);
        entry.Name[kLevelNameChars - 1] = 0;
        // A file of the folder without a players file (a level's own
        // definitions) is no map to report.
        if (!IsListable(entry) && playersRead)
            LogMessage("Level catalogue: the map %s has %d player slots (1 to 8 are listed); it is in no list\n",
                       listed.c_str(), entry.PlayerCount);
        else
            catalogue.LargestPlayerCount = std::max(catalogue.LargestPlayerCount, uint32_t(entry.PlayerCount));
        catalogue.Entries.push_back(entry);
    }
    return processed;
}

void ComputeLevelNameCrcs()
{
    LevelCatalogue& catalogue = Catalogue();
    ComputeLevelNameCrcs(catalogue.Entries.data(), catalogue.Entries.size());
}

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
        if (entry.PlayerCount == 1 && which != LevelList::PetDungeon)
            continue;
        if (!(entry.Kinds & kindBit))
            continue;
        char count[16], size[32];
        std::snprintf(count, sizeof count, "%lu", static_cast<unsigned long>(entry.PlayerCount));
        std::snprintf(size, sizeof size, "%lu x %lu", static_cast<unsigned long>(entry.Width),
                      static_cast<unsigned long>(entry.Height));
        AppendField(list, entry.Name);
        AppendNarrowField(list, count);
        AppendNarrowField(list, size);
        AppendField(list, entry.Description);
        rows.push_back(int32_t(i));
    }
    list.push_back(kPackedWideEnd);
    UnpackSeparatorsWide(list.data(), list.size());
    catalogue.CachedRows[index] = -1;
}

const char16_t* GetLevelListField(LevelList which, int32_t n)
{
    const std::vector<char16_t>& list = Catalogue().Lists[ListIndex(which)];
    return GetPackedEntryPointer(n, list.data(), list.size());
}

int32_t CountLevelListRows(LevelList which)
{
    LevelCatalogue& catalogue = Catalogue();
    const int32_t index = ListIndex(which);
    if (catalogue.CachedRows[index] < 0) {
        const std::vector<char16_t>& list = catalogue.Lists[index];
        catalogue.CachedRows[index] = CountPackedEntriesWide(list.data(), list.size()) / kLevelListFields;
    }
    return catalogue.CachedRows[index];
}

// Field field (0-3) of row row, or null.
static const char16_t* GetLevelListRowField(LevelList which, int32_t row, int32_t field)
{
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
    catalogue.LargestPlayerCount = 0;
    ReadLevelEntries();
    catalogue.LargestPlayerCount = std::min<uint32_t>(catalogue.LargestPlayerCount, kMostLevelSlots);
    ComputeLevelNameCrcs();
    BuildLevelList(LevelList::Multiplayer);
    BuildLevelList(LevelList::Skirmish);
    BuildLevelList(LevelList::PetDungeon);
    for (int32_t& rows : catalogue.CachedRows)
        rows = -1;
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
        catalogue.Lists[i].assign(1, kPackedWideEnd);
        catalogue.RowEntries[i].clear();
        catalogue.CachedRows[i] = -1;
    }
    catalogue.SelectedIndex = -1;
    ReleaseThumbnail();
}

bool IsCatalogueLevelName(const char16_t* name)
{
    if (!IsPlainLevelName(name))
        return false;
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
    catalogue.SelectedPlayerCount = uint8_t(entry.PlayerCount & 0x0F);
    // The host's session description tells the finders that a level with
    // room for players is chosen.
    constexpr uint32_t kLevelChosenWord = 4;
    if (frontEnd.FrontEndScreen != kSkirmishSetUp && NetworkSession::GetLibrary() && IsHost() &&
        entry.PlayerCount >= 2) {
        FrontEndSessionDesc description;
        if (FrontEndGetSessionDesc(description) == kLibraryDone) {
            description.Word = kLevelChosenWord;
            FrontEndSetSessionDesc(description);
        }
    }
    if (g_lobby.LevelSelected)
        g_lobby.LevelSelected(entry);

    // Computer players that do not fit the map's slots leave.
    const int32_t computers = ComputerCount();
    const int32_t humans = HumanCount();
    constexpr int32_t kSlots = 8;
    if (frontEnd.FrontEndScreen != kSkirmishSetUp) {
        if (computers + humans + 1 > entry.PlayerCount) {
            int32_t removals = computers + humans + 1 - entry.PlayerCount;
            for (int32_t slot = 0; slot < kSlots && removals > 0; ++slot) {
                if (g_lobby.SlotHasComputer && g_lobby.SlotHasComputer(slot)) {
                    RemoveComputer(slot);
                    --removals;
                }
            }
        }
    } else if (computers + 1 > entry.PlayerCount) {
        const int32_t removals = computers + 1 - entry.PlayerCount;
        for (int32_t i = 0; i < removals; ++i)
            RemoveComputer(computers - i);
    }
}

int32_t SelectListedLevel(CFrontEndComponent& frontEnd, bool skirmish)
{
    LevelCatalogue& catalogue = Catalogue();
    if (!skirmish && !IsHost())
        return 0;
    const LevelList list = skirmish ? LevelList::Skirmish : LevelList::Multiplayer;
    const int32_t row = skirmish ? catalogue.SelectedListRow : catalogue.SelectedMultiplayerRow;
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
    if (!skirmish && ComputerCount() + HumanCount() > catalogue.Entries[size_t(index)].PlayerCount)
        return 0;
    CopyLevelName(name, LevelNameLength(name, kLevelNameChars), catalogue.SelectedName, kLevelNameChars);
    CopyLevelName(name, LevelNameLength(name, kLevelNameChars), catalogue.LobbyLevelName, kLevelNameChars);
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
    ReleaseThumbnail();
    char narrow[kPathBytes];
    if (!name || !WideToNarrow(name, narrow, int(sizeof narrow)))
        return 0;
    // Only a catalogue map's own name reaches a path.
    if (!IsCatalogueLevelName(name))
        return 1;
    char path[kPathBytes + 32];
    std::snprintf(path, sizeof path, "Maps\\Thumbnails\\%s144", narrow);
    LevelCatalogue& catalogue = Catalogue();
    int32_t result = -1;
    CSettings& settings = GetSettings();
    if (LoadArtToSurface(&result, catalogue.Thumbnail, settings.Paths.FrontEndFiles, path,
                         uint32_t(settings.Game.GetArtFileKinds())) == 0)
        catalogue.ThumbnailLoaded = 1;
    return 1;
}

void SetSelectedLevelName(const char16_t* name)
{
    LevelCatalogue& catalogue = Catalogue();
    CopyLevelName(name, LevelNameLength(name, kLevelNameChars), catalogue.SelectedName, kLevelNameChars);
}

int32_t IsSelectedLevelMultiplayer()
{
    const LevelCatalogue& catalogue = Catalogue();
    for (const LevelEntry& entry : catalogue.Entries) {
        if ((entry.Kinds & kLevelKindMultiplayer) &&
            std::u16string_view(entry.Name) == std::u16string_view(catalogue.SelectedName))
            return 1;
    }
    return 0;
}

// ---- List boxes and drawing -------------------------------------------------

namespace {

LevelList ListOfWindow(const CListBox* list)
{
    const int32_t window = list && list->Window ? list->Window->Id : 0;
    switch (window) {
    case 33: return LevelList::Multiplayer;
    case 48: return LevelList::PetDungeon;
    default: return LevelList::Skirmish;
    }
}

LevelList ListOfGadget(const CButton* gadget)
{
    const int32_t window = gadget && gadget->Window ? gadget->Window->Id : 0;
    return window == 33 ? LevelList::Multiplayer : window == 48 ? LevelList::PetDungeon : LevelList::Skirmish;
}

int32_t SelectedRowOf(LevelList list)
{
    const LevelCatalogue& catalogue = Catalogue();
    return list == LevelList::Multiplayer ? catalogue.SelectedMultiplayerRow : catalogue.SelectedListRow;
}

// Horizontal alignments of the text renderer.
constexpr int32_t kAlignLeft = 0, kAlignCentre = 2;

// The grey of the details and the selected-level box (red, green and blue
// 191), also the rows' colour while their font has none.
constexpr uint32_t kTextGrey = 0xFFBFBFBF;

// Draws text (wide) in font slot into rect; grey forces the grey colour.
void DrawWideText(const QvRect& rect, const char16_t* text, int32_t fontSlot, int32_t alignment, bool grey = false)
{
    QvFont* font = GetGlobalFont(fontSlot);
    char narrow[512];
    if (!font || !font->PeekFace() || !text || !WideToNarrow(text, narrow, int(sizeof narrow)))
        return;
    QvFont copy = *font;
    if (grey || copy.GetColourMode() != kFontModeColour)
        copy.SetColour(QvFontColour{kTextGrey, 0});
    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(alignment);
    renderer.DrawTextInRect(rect, narrow, copy, nullptr);
}

} // namespace

int32_t LevelListCount(CListBox* list, void*)
{
    return CountLevelListRows(ListOfWindow(list));
}

const char16_t* LevelListItemText(CListBox* list, int32_t row, void*)
{
    return GetLevelListRowField(ListOfWindow(list), row, 0);
}

void OnLevelListPress(int32_t row, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    if (row < 0 || row >= kMostListRows)
        return;
    // The list windows open over their return window: the press belongs to
    // the list window that shows.
    auto shown = [&](int32_t id) {
        CWindow* window = frontEnd.Gui.FindWindow(id);
        return window && window->Visible;
    };
    LevelCatalogue& catalogue = Catalogue();
    const LevelList list = shown(33) ? LevelList::Multiplayer : shown(48) ? LevelList::PetDungeon
                                                                          : LevelList::Skirmish;
    const char16_t* name = GetLevelListRowField(list, row, 0);
    if (!name)
        return;
    if (list == LevelList::Multiplayer)
        catalogue.SelectedMultiplayerRow = row;
    else
        catalogue.SelectedListRow = row;
    if (list == LevelList::PetDungeon)
        frontEnd.TypedLevelName = name;
    else
        LoadLevelThumbnail(name);
}

void DrawLevelList(CButton* gadget, void*)
{
    if (!gadget || gadget->Type != kGadgetListBox)
        return;
    CListBox* box = static_cast<CListBox*>(gadget);
    const LevelList list = ListOfGadget(gadget);
    QvRect screen;
    gadget->GetScreenRect(screen);
    const CDisplay& display = GetDisplay();
    const QvStandardColour& black = display.Colour(kColourBlack);
    const QvStandardColour& white = display.Colour(kColourWhite);
    const QvStandardColour& red = display.Colour(kColourRed);
    const int32_t rows = CountLevelListRows(list);
    if (rows <= 0) {
        FillRect(&screen, black.Value(), black.index);
        DrawRectOutline(&screen, white.Value(), white.index);
        return;
    }
    const int32_t height = box->GetEffectiveRowHeight();
    if (height <= 0)
        return;
    const CVerticalSlider* bar = box->ScrollBar();
    const int32_t first = bar && bar->Enabled ? std::max(0, bar->GetValue() / height) : 0;
    constexpr int32_t kVisibleRows = 8;
    for (int32_t row = first; row < rows && row < first + kVisibleRows; ++row) {
        const int32_t top = screen.top + (row - first) * height;
        const QvRect line{screen.left, top, screen.right, top + height};
        if (line.bottom > screen.bottom)
            break;
        if (row == SelectedRowOf(list))
            DrawRectOutline(&line, red.Value(), red.index);
        const int32_t field = kLevelListFields * row;
        if (list == LevelList::PetDungeon) {
            // The further list's text table, loaded when window 48 opened.
            char16_t title[kLevelNameChars] = {};
            const char* text = GetLevelInfoText(0);
            if (text && text[0])
                NarrowToWide(text, title, int(std::size(title)));
            DrawWideText(QvRect{line.left, top, line.left + 175, line.bottom},
                         title[0] ? title : GetLevelListField(list, field), 2, kAlignLeft);
        } else {
            DrawWideText(QvRect{line.left, top, line.left + 175, line.bottom}, GetLevelListField(list, field), 2,
                         kAlignLeft);
            DrawWideText(QvRect{line.left + 147, top, line.left + 226, line.bottom}, GetLevelListField(list, field + 1),
                         2, kAlignCentre);
        }
        DrawWideText(QvRect{line.left + 218, top, line.left + 317, line.bottom}, GetLevelListField(list, field + 2), 2,
                     kAlignCentre);
    }
}

void DrawSelectedLevelBox(CButton* gadget, void* owner)
{
    if (!gadget)
        return;
    (void)owner;
    LevelCatalogue& catalogue = Catalogue();
    if (catalogue.SelectedIndex < 0 && !catalogue.SelectedName[0])
        return;
    QvRect screen;
    gadget->GetScreenRect(screen);
    const QvStandardColour& grey = GetDisplay().Colour(kColourWhite);
    DrawRectOutline(&screen, grey.Value(), grey.index);
    if (gadget->Enabled) {
        DrawWideText(screen, catalogue.SelectedName, 5, kAlignCentre, true);
        CopyLevelName(catalogue.SelectedName, LevelNameLength(catalogue.SelectedName, kLevelNameChars),
                      catalogue.LobbyLevelName, kLevelNameChars);
    }
}

void DrawLevelDetails(CButton* gadget, void*)
{
    if (!gadget)
        return;
    const LevelList list = ListOfGadget(gadget);
    const int32_t row = SelectedRowOf(list);
    const char16_t* name = GetLevelListRowField(list, row, 0);
    if (!name)
        return;
    QvRect screen;
    gadget->GetScreenRect(screen);
    const QvStandardColour& grey = GetDisplay().Colour(kColourWhite);
    DrawRectOutline(&screen, grey.Value(), grey.index);
    DrawWideText(screen, name, 5, kAlignCentre, true);
    // The player count with its caption, then the size 222 pixels down.
    char16_t line[128] = {};
    char caption[64] = {};
    char count[16] = {};
    const char* label = GetText(1492);
    WideToNarrow(GetLevelListRowField(list, row, 1), count, int(sizeof count));
    std::snprintf(caption, sizeof caption, "%s : %s", label ? label : "", count);
    NarrowToWide(caption, line, int(std::size(line)));
    DrawWideText(QvRect{370, 115, 610, 145}, line, 4, kAlignCentre, true);
    const QvRect sizeLine{screen.left, screen.top + 222, screen.right, screen.top + 252};
    DrawWideText(sizeLine, GetLevelListRowField(list, row, 2), 5, kAlignCentre, true);
}

void DrawLevelThumbnail(CButton* gadget, void*)
{
    LevelCatalogue& catalogue = Catalogue();
    if (!gadget || !catalogue.ThumbnailLoaded)
        return;
    CDisplay& display = GetDisplay();
    QvScreenSurface* target = display.GetDrawSurface();
    QvRect screen;
    gadget->GetScreenRect(screen);
    if (!target)
        return;
    // The draw surface is locked while the GUI draws: a blit needs it free.
    display.UnlockScreen();
    BlitScreenSurface(*target, screen.left, screen.top, catalogue.Thumbnail, nullptr, 0);
    display.LockScreen();
}

void OnRandomLevelButton(int32_t, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    CWindow* lobby = frontEnd.Gui.FindWindow(32);
    const bool multiplayer = lobby && lobby->Visible;
    const int32_t min = std::max(2, ComputerCount() + HumanCount());
    const int32_t max = int32_t(Catalogue().LargestPlayerCount);
    if (multiplayer)
        PickRandomMultiplayerLevel(frontEnd, min, max);
    else
        PickRandomSkirmishLevel(frontEnd, min, max);
    if (Catalogue().SelectedIndex >= 0)
        LoadLevelThumbnail(Catalogue().SelectedName);
}

// ---- The pet-dungeon menu ---------------------------------------------------

void OnPetDungeonButton(int32_t number, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    if (number < 0 || number >= kLastFixedPetDungeon)
        return;
    frontEnd.SelectedLevel = number + 1;
    frontEnd.TypedLevelName.clear();
    if (StartLevelBriefing(frontEnd, kBriefingPetDungeon)) {
        if (CWindow* menu = frontEnd.Gui.FindWindow(38))
            menu->Visible = 0;
    }
}

void OnFurtherPetDungeons(int32_t, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    LevelCatalogue& catalogue = Catalogue();
    catalogue.SelectedListRow = 0;
    const char16_t* first = GetLevelListField(LevelList::PetDungeon, 0);
    frontEnd.TypedLevelName = first ? first : u"";
    if (CWindow* menu = frontEnd.Gui.FindWindow(38))
        menu->Visible = 0;
    // The rows' titles come from the further list's text table.
    ReadLevelHeader("mpd7");
    ShowFrontEndWindow(frontEnd, 1, 48);
    CWindow* further = frontEnd.Gui.FindWindow(48);
    for (CButton* gadget = further ? further->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == 565)
            gadget->Enabled = first ? 1 : 0;
    }
}

void DrawPetDungeonButton(CButton* gadget, void* owner)
{
    DrawMenuButton(gadget, owner);
}

// ---- The screens' stand-ins of this group -----------------------------------

namespace frontend_screens {

void BuildLevelLists(CFrontEndComponent& frontEnd)
{
    PrepareFrontEndData(frontEnd);
}

void FreeLevelLists(CFrontEndComponent& frontEnd)
{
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
    SetFrontEndLevelNameHook(SetSelectedLevelName);
    return true;
}();

} // namespace
