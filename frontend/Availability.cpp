/*
 * Runs the game options window. It builds five lists (creatures, rooms, doors, traps, spells) from
 * the definition files, lets the player set a value for each entry, and edits the simple options
 * beside them. The lists live in g_availability, while the simple options are packed into the
 * lobby's option word and reached under its lock. The scroll bar's frame callback builds the lists
 * when they are missing and refills the rows when LastFilled is -1, which is how other code asks
 * for a refresh. ApplyGameOptions copies options and lists to the settings; WriteLobbyLists and
 * ReadLobbyLists carry the lists through the lobby options.
 */
#include "frontend/Availability.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "frontend/FrontEndComponent.h"
#include "frontend/Lobby.h"
#include "frontend/SetupText.h"
#include "game/gui/Buttons.h"
#include "game/gui/Gadget.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/NetworkSession.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/WorldDataReader.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextSystem.h"

namespace {

AvailabilityState g_availability;

// Gadget keys of window 35.
constexpr int32_t kFogBox = 602, kWallsBox = 603;
constexpr int32_t kSpeedSlider = 606, kCreaturesSlider = 607, kGoldSlider = 608, kManaSlider = 609;
constexpr int32_t kDurationInput = 616, kSpeedBox = 620, kCreaturesBox = 624, kGoldBox = 625, kManaBox = 626;
// Row k uses the first key plus k, so row 2 has slider 640 and value box 648. The blocks from 638
// on are eight keys apart, so a ninth row would run into the next block.
constexpr int32_t kNameBoxFirst = 628, kRowSliderFirst = 638, kRowValueFirst = 646, kRowButtonFirst = 654;
constexpr int32_t kLoseHeartButton = 637;
constexpr int32_t kCountTitle = 599, kEqualsTitle = 600, kStateTitle = 601, kScrollBar = 662;
// The three-state texts: 2 researchable, 3 available, otherwise not.
constexpr uint32_t kResearchableText = 319, kAvailableText = 1493, kUnavailableText = 22;
// Indexed by the option's value, 0 to 2, so the order of the ids matters and not their size. The
// same holds for the next table.
constexpr uint32_t kLevelTexts[3] = {1443, 281, 1442};
constexpr uint32_t kLoseHeartTexts[3] = {1537, 1538, 1539};
// The creature sliders edit 0 to 32.
constexpr int32_t kMaxCreatureCount = 32;
constexpr int kRowFont = 2, kOptionFont = 3;

// Where each list's filter and fields lie in its callback record.
struct DefinitionLayout {
    int32_t recordSize;
    int32_t nameAt;        // narrow name
    int32_t typeAt;        // 8-bit type id
    int32_t textAt;        // 16-bit name text id
};
// Byte offsets into the records WorldDataReader hands to the callbacks; they must follow any
// change of those records.
constexpr DefinitionLayout kCreatureLayout{kCreatureCallbackSize, 1008, 4923, 4884};
constexpr DefinitionLayout kRoomLayout{kRoomCallbackSize, 212, 1126, 1098};
constexpr DefinitionLayout kDoorLayout{kDoorCallbackSize, 116, 696, 688};
constexpr DefinitionLayout kTrapLayout{kTrapCallbackSize, 168, 692, 688};
constexpr DefinitionLayout kSpellLayout{kUmbrexSpellCallbackSize, 120, 358, 350};
// The spell that is never offered.
constexpr uint8_t kHiddenSpell = 14;

// Builds the value byte by byte, lowest first, so the offset needs no alignment: 2C 01 00 00 gives
// 300.
uint32_t Read32(const uint8_t* record, int32_t at)
{
    return uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 | uint32_t(record[at + 2]) << 16 |
           uint32_t(record[at + 3]) << 24;
}

uint16_t Read16(const uint8_t* record, int32_t at)
{
    return uint16_t(record[at] | record[at + 1] << 8);
}

// Compares the first seven characters only, so a name such as "Deleted2" counts as deleted too.
bool Deleted(const uint8_t* record, const DefinitionLayout& layout)
{
    return std::memcmp(record + layout.nameAt, "Deleted", 7) == 0;
}

// Decides whether a definition record enters its list. What is refused here gets no entry, so
// later level variables and lobby data for its id change nothing.
bool Passes(int32_t list, const uint8_t* record)
{
    switch (list) {
    case kAvailabilityCreatures: {
        const uint32_t flags = Read32(record, 4844);
        constexpr uint32_t kExcluded = (1u << 0) | (1u << 8) | (1u << 14) | (1u << 27);
        // Bit 10 must be set and none of bits 0, 8, 14 and 27 may be: 0x400 passes, 0x401 does
        // not.
        return (flags & (1u << 10)) && !(flags & kExcluded) && !Deleted(record, kCreatureLayout);
    }
    case kAvailabilityRooms: {
        const uint32_t flags = Read32(record, 1092);
        // Bit 7 must be set and bit 13 clear: 0x80 passes, 0x2080 does not.
        return (flags & (1u << 7)) && !(flags & (1u << 13)) && !Deleted(record, kRoomLayout);
    }
    case kAvailabilityDoors: return !(record[668] & 0x80) && !Deleted(record, kDoorLayout);
    case kAvailabilityTraps: {
        const uint32_t flags = Read32(record, 660);
        return !(flags & ((1u << 13) | (1u << 15))) && !Deleted(record, kTrapLayout);
    }
    case kAvailabilitySpells: return record[kSpellLayout.typeAt] != kHiddenSpell && !Deleted(record, kSpellLayout);
    default: return false;
    }
}

// Anything that is not one of the four named lists gets the spell layout, so callers must pass a
// valid list.
const DefinitionLayout& LayoutOf(int32_t list)
{
    switch (list) {
    case kAvailabilityCreatures: return kCreatureLayout;
    case kAvailabilityRooms: return kRoomLayout;
    case kAvailabilityDoors: return kDoorLayout;
    case kAvailabilityTraps: return kTrapLayout;
    default: return kSpellLayout;
    }
}

// The header of a list's chunk empties the list; the count is kept only as
// a reservation (a damaged count must not allocate without bound).
template <int32_t List>
int32_t OnDefinitionHeader(const uint8_t* header, void*)
{
    AvailabilityList& list = g_availability.Lists[List];
    // The three vectors run in parallel: index i in each describes the same entry, so they are
    // always emptied and extended together.
    list.Ids.clear();
    list.Names.clear();
    list.Values.clear();
    const uint32_t count = Read32(header, 0);
    // A larger count is not refused; the vectors then simply grow as the records arrive.
    if (count <= 256) {
        list.Ids.reserve(count);
        list.Names.reserve(count);
        list.Values.reserve(count);
    }
    return 1;
}

template <int32_t List>
int32_t OnDefinitionRecord(const uint8_t* record, void*)
{
    // A filtered record is no error and returns the same 1 as a stored one.
    if (!Passes(List, record))
        return 1;
    const DefinitionLayout& layout = LayoutOf(List);
    AvailabilityList& list = g_availability.Lists[List];
    list.Ids.push_back(record[layout.typeAt]);
    list.Names.push_back(Read16(record, layout.textAt));
    // A creature's value is a number with its count in the low byte, starting at 0. In the other
    // lists the value is a state code.
    list.Values.push_back(List == kAvailabilityCreatures ? 0 : kUnavailable);
    return 1;
}

// Joins without a separator, so the editor path must end with one.
std::string DataFile(const char* name)
{
    return std::string(GetSettings().Paths.EditorPath) + name;
}

// Callbacks receive their owner untyped. A non-null pointer must really be a CFrontEndComponent,
// since the cast checks nothing; null selects the global one.
CFrontEndComponent& Owner(void* owner)
{
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

// Searches window 35 afresh on every call, so no gadget pointer outlives the window. It gives null
// when the window or the key is missing, and callers have to test for that.
CButton* Gadget(CFrontEndComponent& frontEnd, int32_t key)
{
    CWindow* found = frontEnd.Gui.FindWindow(kGameOptionsWindow);
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == key)
            return gadget;
    }
    return nullptr;
}

// Also null when the key belongs to a gadget that is not a slider, which is what makes the cast
// valid.
CVerticalSlider* SliderOf(CFrontEndComponent& frontEnd, int32_t key)
{
    CButton* gadget = Gadget(frontEnd, key);
    return gadget && gadget->IsSlider() ? static_cast<CVerticalSlider*>(gadget) : nullptr;
}

void Show(CFrontEndComponent& frontEnd, int32_t key, int32_t shown)
{
    if (CButton* gadget = Gadget(frontEnd, key))
        gadget->Enabled = shown;
}

// The texts of the value boxes, by key (the boxes draw them).
struct BoxText {
    int32_t Key;
    // All boxes have the same size, which lets the setters use sizeof g_boxTexts[0].Text for any
    // of them. Longer texts are cut to 23 characters.
    char Text[24];
};
// A box can show a text only if its key is listed here; for other keys the setters do nothing.
// Keys 646 to 653 are the rows' value boxes, kRowValueFirst + k.
BoxText g_boxTexts[] = {
    {kSpeedBox, {}}, {kCreaturesBox, {}}, {kGoldBox, {}}, {kManaBox, {}},
    {646, {}}, {647, {}}, {648, {}}, {649, {}}, {650, {}}, {651, {}}, {652, {}}, {653, {}},
};

char* BoxTextOf(int32_t key)
{
    for (BoxText& box : g_boxTexts)
        if (box.Key == key)
            return box.Text;
    return nullptr;
}

// The format must take exactly one int.
void SetBoxNumber(int32_t key, const char* format, int32_t value)
{
    if (char* text = BoxTextOf(key))
        std::snprintf(text, sizeof g_boxTexts[0].Text, format, value);
}

void SetBoxText(int32_t key, uint32_t textId)
{
    if (char* text = BoxTextOf(key)) {
        // The text is copied through "%s", so a percent sign in it is not taken for a format, and
        // a missing text gives an empty box.
        const char* source = GetText(textId);
        std::snprintf(text, sizeof g_boxTexts[0].Text, "%s", source ? source : "");
    }
}

// Any code other than the two named ones reads as unavailable, including odd codes taken from a
// level file.
uint32_t CodeText(int32_t code)
{
    return code == kResearchable ? kResearchableText : code == kAvailable ? kAvailableText : kUnavailableText;
}

void ShowOptionValues()
{
    // One step of the speed option is 25 percent, so 4 shows as "100%".
    SetBoxNumber(kSpeedBox, "%d%%", OptionGameSpeed() * 25);
    SetBoxNumber(kCreaturesBox, "%d", OptionMaxCreatures());
    // The field has two bits and can hold 3, while the table has three texts; the clamp keeps the
    // index within it.
    SetBoxText(kGoldBox, kLevelTexts[std::clamp(OptionGoldDensity(), 0, 2)]);
    SetBoxText(kManaBox, kLevelTexts[std::clamp(OptionManaRegeneration(), 0, 2)]);
}

// byte 0 to 3 of the lobby's option word, shift within that byte.
void SetField(int32_t byte, int32_t shift, int32_t bits, int32_t value)
{
    // For the game speed (byte 2, shift 3, 5 bits) at is 19 and the mask is 0x00F80000. The mask
    // also cuts the value, so it cannot spill into neighbouring fields.
    const int32_t at = 8 * byte + shift;
    const uint32_t mask = ((1u << bits) - 1) << at;
    CLobby& lobby = GetFrontEndLobby();
    // Held over the whole read, change and write, because all options share this word: a change
    // made by another thread in between would be lost.
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    lobby.Options.OptionWord = (lobby.Options.OptionWord & ~mask) | ((uint32_t(value) << at) & mask);
}

// The reading side of SetField, taking the same byte, shift and width. A speed of 4 is stored as
// 0x00200000 and comes back as 4.
int32_t Field(int32_t byte, int32_t shift, int32_t bits)
{
    CLobby& lobby = GetFrontEndLobby();
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    return int32_t((lobby.Options.OptionWord >> (8 * byte + shift)) & ((1u << bits) - 1));
}

} // namespace

AvailabilityState& GetAvailability()
{
    return g_availability;
}

// Registers handlers for all five kinds, so the chunks in a file and not its name decide which
// lists are filled. Each chunk header empties its list, so reading a kind again replaces it. On
// failure, entries already stored by the callbacks stay.
bool ReadDefinitionFile(const char* path)
{
    WorldDataReader reader;
    reader.Creature = {&OnDefinitionHeader<kAvailabilityCreatures>, &OnDefinitionRecord<kAvailabilityCreatures>};
    reader.Room = {&OnDefinitionHeader<kAvailabilityRooms>, &OnDefinitionRecord<kAvailabilityRooms>};
    reader.Door = {&OnDefinitionHeader<kAvailabilityDoors>, &OnDefinitionRecord<kAvailabilityDoors>};
    reader.Trap = {&OnDefinitionHeader<kAvailabilityTraps>, &OnDefinitionRecord<kAvailabilityTraps>};
    reader.UmbrexSpell = {&OnDefinitionHeader<kAvailabilitySpells>, &OnDefinitionRecord<kAvailabilitySpells>};
    WorldDataResult result = WorldDataResult::Ok;
    if (!reader.ReadFile(path, &result)) {
        LogMessage("Game options: %s was not read (%s)\n", path, WorldDataResultText(result));
        return false;
    }
    return true;
}

void LoadDefinitionLists(CFrontEndComponent& frontEnd)
{
    if (g_availability.Built)
        return;
    for (AvailabilityList& list : g_availability.Lists)
        list = AvailabilityList{};
    // The results are ignored on purpose of order: each file is tried even if an earlier one
    // failed, and the failure is in the log.
    for (const char* name : {"Creatures.vwd", "Rooms.vwd", "Doors.vwd", "Traps.vwd", "UmbrexSpells.vwd"})
        ReadDefinitionFile(DataFile(name).c_str());
    CGameSettings& game = GetSettings().Game;
    // Creatures, traps, rooms, spells and doors take tables 1 to 5. ApplyGameOptions uses table l
    // + 1 for list l, so the list constants must keep this same order.
    game.AllocateItemTable1(nullptr, uint32_t(g_availability.Lists[kAvailabilityCreatures].Count()));
    game.AllocateItemTable2(nullptr, uint32_t(g_availability.Lists[kAvailabilityTraps].Count()));
    game.AllocateItemTable3(nullptr, uint32_t(g_availability.Lists[kAvailabilityRooms].Count()));
    game.AllocateItemTable4(nullptr, uint32_t(g_availability.Lists[kAvailabilitySpells].Count()));
    game.AllocateItemTable5(nullptr, uint32_t(g_availability.Lists[kAvailabilityDoors].Count()));
    RefreshGameOptions(frontEnd);
    // Asks for the rows to be filled by the next frame of the scroll bar.
    g_availability.LastFilled = -1;
    g_availability.Built = 1;
}

// Clearing Built makes the scroll bar's next frame load the lists again. The item tables in the
// settings and the chosen tab are left alone.
void FreeAvailabilityLists()
{
    for (AvailabilityList& list : g_availability.Lists)
        list = AvailabilityList{};
    g_availability.Built = 0;
    g_availability.LastFilled = -1;
}

void ResetAvailabilityValues()
{
    for (int32_t l = 0; l < kAvailabilityListCount; ++l) {
        // For creatures only the low byte, the count, is cleared and the higher bits stay: 0x105
        // becomes 0x100.
        for (int32_t& value : g_availability.Lists[l].Values)
            value = l == kAvailabilityCreatures ? (value & ~0xFF) : kUnavailable;
    }
}

// Applies one variable record to the lists. Entries are found by id, so the definition lists must
// be built first; a variable for an id that is not listed changes nothing.
int32_t OnLevelVariable(const uint8_t* record, void*)
{
    // The callback record: four present flags, then id, type word, id
    // field and value.
    const int32_t kind = int32_t(Read32(record, 16));
    const uint32_t type = Read32(record, 20);
    const int32_t id = int32_t(Read32(record, 24));
    const int32_t value = int32_t(Read32(record, 28));
    if (kind == 2) {
        // The type word holds the player in its upper half and the category in its lower half:
        // 0x00030001 is player 3, category 1, the rooms. Records of players other than 0 and 3 are
        // skipped.
        const uint32_t player = type >> 16;
        if (player != 0 && player != 3)
            return 1;
        int32_t list = -1;
        switch (type & 0xFFFF) {
        case 1: list = kAvailabilityRooms; break;
        case 3: list = kAvailabilityTraps; break;
        case 4: list = kAvailabilityDoors; break;
        case 5: list = kAvailabilitySpells; break;
        default: return 1;
        }
        // Code 4 is folded into unavailable. Code 2 is kept for spells and becomes available
        // elsewhere, matching NextAvailabilityCode, which has no researchable step outside the
        // spells.
        int32_t code = value;
        if (code == 4)
            code = kUnavailable;
        else if (code == 2 && list != kAvailabilitySpells)
            code = kAvailable;
        AvailabilityList& entries = g_availability.Lists[list];
        // There is no break, so every entry with this id gets the code.
        for (int32_t i = 0; i < entries.Count(); ++i)
            if (entries.Ids[size_t(i)] == uint8_t(id))
                entries.Values[size_t(i)] = code;
    } else if (kind == 1 && value == 3) {
        // In this kind the fields change roles: the low byte of the type word is the creature id,
        // and the id field carries the number to store. It is stored whole, including any bits
        // above the count.
        AvailabilityList& creatures = g_availability.Lists[kAvailabilityCreatures];
        for (int32_t i = 0; i < creatures.Count(); ++i)
            if (creatures.Ids[size_t(i)] == uint8_t(type & 0xFF))
                creatures.Values[size_t(i)] = id;
    }
    return 1;
}

bool ReadLevelVariables(const char* name)
{
    // Reset first, so nothing of a level read earlier remains for ids the new files do not
    // mention.
    ResetAvailabilityValues();
    WorldDataReader reader;
    reader.Variable.Record = &OnLevelVariable;
    WorldDataResult result = WorldDataResult::Ok;
    // The global file goes first and the level second, so the level's own values overwrite the
    // global ones. If the global file fails, the level is not read at all.
    if (!reader.ReadFile(DataFile("GlobalVariables.vwd").c_str(), &result)) {
        LogMessage("Game options: the global variables were not read (%s)\n", WorldDataResultText(result));
        return false;
    }
    // Without a level name the global values stay applied even though the result is false.
    if (!name)
        return false;
    const std::string level = DataFile("Maps\\") + name;
    if (!reader.ReadFile(level.c_str(), &result)) {
        LogMessage("Game options: %s was not read (%s)\n", level.c_str(), WorldDataResultText(result));
        return false;
    }
    return true;
}

void SetAvailabilityValue(int32_t list, int32_t entry, int32_t value)
{
    if (list < 0 || list >= kAvailabilityListCount || entry < 0 || entry >= g_availability.Lists[list].Count())
        return;
    g_availability.Lists[list].Values[size_t(entry)] = value;
}

int32_t GetAvailabilityValue(int32_t list, int32_t entry)
{
    // An entry that does not exist counts as available.
    if (list < 0 || list >= kAvailabilityListCount || entry < 0 || entry >= g_availability.Lists[list].Count())
        return kAvailable;
    return g_availability.Lists[list].Values[size_t(entry)];
}

void SetCreatureCount(int32_t entry, int32_t value)
{
    AvailabilityList& creatures = g_availability.Lists[kAvailabilityCreatures];
    if (entry < 0 || entry >= creatures.Count())
        return;
    int32_t& stored = creatures.Values[size_t(entry)];
    // Replaces the count in the low byte and keeps the bits above it: 0x105 with a value of 40,
    // clamped to 32, becomes 0x120.
    stored = (stored & ~0xFF) | (std::clamp(value, 0, kMaxCreatureCount) & 0xFF);
}

int32_t NextAvailabilityCode(int32_t list, int32_t code, int32_t left)
{
    // Spells go round three states. The left button steps from unavailable to researchable to
    // available and back to unavailable; the right button goes the other way round.
    if (list == kAvailabilitySpells) {
        if (left)
            return code == kUnavailable ? kResearchable : code == kResearchable ? kAvailable : kUnavailable;
        return code == kUnavailable ? kAvailable : code == kAvailable ? kResearchable : kUnavailable;
    }
    // The other lists switch between two states, so the button makes no difference. A code that is
    // neither is returned unchanged, and a click then has no effect.
    if (code == kUnavailable)
        return kAvailable;
    if (code == kAvailable)
        return kUnavailable;
    return code;
}

// Each getter must name the same byte, shift and width as its setter below. Byte 2, for example,
// holds the fog in bit 0, the mana level in bits 1 and 2 and the speed in bits 3 to 7.
int32_t OptionGameDuration() { return Field(0, 1, 7); }
int32_t OptionImpenetrableWalls() { return Field(0, 0, 1); }
int32_t OptionMaxCreatures() { return Field(1, 1, 7); }
int32_t OptionFogOfWar() { return Field(2, 0, 1); }
int32_t OptionManaRegeneration() { return Field(2, 1, 2); }
int32_t OptionGameSpeed() { return Field(2, 3, 5); }
int32_t OptionLoseHeartType() { return Field(3, 0, 2); }
int32_t OptionGoldDensity() { return Field(3, 2, 2); }
int32_t OptionSlotCount() { return Field(3, 4, 4); }
// Values outside a field's range are clamped, never let into a neighbour.
void SetOptionGameDuration(int32_t value) { SetField(0, 1, 7, std::max(value, 0) % 128); }
void SetOptionImpenetrableWalls(int32_t value) { SetField(0, 0, 1, value ? 1 : 0); }
void SetOptionMaxCreatures(int32_t value) { SetField(1, 1, 7, std::clamp(value, 0, 127)); }
void SetOptionFogOfWar(int32_t value) { SetField(2, 0, 1, value ? 1 : 0); }
// Stops at 2 although two bits could hold 3, because there are three levels; the gold density does
// the same.
void SetOptionManaRegeneration(int32_t value) { SetField(2, 1, 2, std::clamp(value, 0, 2)); }
void SetOptionGameSpeed(int32_t value) { SetField(2, 3, 5, std::clamp(value, 0, 31)); }
// An unknown type becomes 0, not the nearest valid one: 5 gives 0.
void SetOptionLoseHeartType(int32_t value) { SetField(3, 0, 2, value >= 0 && value <= 2 ? value : 0); }
void SetOptionGoldDensity(int32_t value) { SetField(3, 2, 2, std::clamp(value, 0, 2)); }
void SetOptionSlotCount(int32_t value) { SetField(3, 4, 4, std::clamp(value, 0, 15)); }

int32_t ParseDurationText(const char16_t* text)
{
    if (!text || !text[0])
        return 0;
    int32_t value = 0;
    for (size_t i = 0; text[i]; ++i) {
        // A fifth digit voids the whole text instead of being cut off: "1234" gives 1234, "12345"
        // gives 0. This also keeps the sum far from overflow.
        if (text[i] < u'0' || text[i] > u'9' || i >= 4)
            return 0;
        value = value * 10 + (text[i] - u'0');
    }
    return value;
}

// Brings the settings into the lobby's option word and then into the gadgets. Each gadget is
// looked up separately, so the options are set even when the window is absent.
void RefreshGameOptions(CFrontEndComponent& frontEnd)
{
    CGameSettings& game = GetSettings().Game;
    const bool host = frontEnd.NetworkSessionActive && NetworkSession::GetLibrary() &&
                      NetworkSession::GetLocalPlayerState() != 0;
    // On screen 7, or while the session test above holds, the reload is skipped and the values
    // already in the settings object are used.
    if (frontEnd.FrontEndScreen != 7 && !host)
        game.Reload();
    const int32_t lose = game.LoseHeartType;
    // The option word is set before any gadget. The check boxes and sliders below read from it, so
    // they show the values as limited by the setters.
    SetOptionLoseHeartType(lose);
    SetOptionFogOfWar(game.FogOfWar);
    SetOptionImpenetrableWalls(game.ImpenetrableWalls);
    SetOptionGameDuration(game.GameDuration);
    SetOptionGameSpeed(game.GameSpeed);
    SetOptionMaxCreatures(game.MaxCreatures);
    SetOptionGoldDensity(game.GoldDensity);
    SetOptionManaRegeneration(game.ManaRegeneration);

    if (CButton* input = Gadget(frontEnd, kDurationInput); input && input->Type == kGadgetTextInput) {
        char16_t text[8] = {};
        char narrow[8];
        // The remainder has at most four digits, so the number and its terminator fit the eight
        // characters.
        std::snprintf(narrow, sizeof narrow, "%d", int(game.GameDuration % 10000));
        for (size_t i = 0; narrow[i]; ++i)
            text[i] = char16_t(narrow[i]);
        static_cast<CTextInput*>(input)->SetText(text);
    }
    // Arg2 carries the id of the button's text; an unknown type gives 0.
    if (CButton* button = Gadget(frontEnd, kLoseHeartButton))
        button->Arg2 = lose >= 0 && lose <= 2 ? int32_t(kLoseHeartTexts[lose]) : 0;
    // The type is checked before the cast, because the key alone does not prove that the gadget is
    // a check box.
    if (CButton* fog = Gadget(frontEnd, kFogBox); fog && fog->Type == kGadgetCheckBox)
        static_cast<CCheckBoxButton*>(fog)->CheckState = OptionFogOfWar();
    if (CButton* walls = Gadget(frontEnd, kWallsBox); walls && walls->Type == kGadgetCheckBox)
        static_cast<CCheckBoxButton*>(walls)->CheckState = OptionImpenetrableWalls();
    if (CVerticalSlider* slider = SliderOf(frontEnd, kSpeedSlider))
        slider->SetValue(OptionGameSpeed());
    if (CVerticalSlider* slider = SliderOf(frontEnd, kCreaturesSlider))
        slider->SetValue(OptionMaxCreatures());
    if (CVerticalSlider* slider = SliderOf(frontEnd, kGoldSlider))
        slider->SetValue(OptionGoldDensity());
    if (CVerticalSlider* slider = SliderOf(frontEnd, kManaSlider))
        slider->SetValue(OptionManaRegeneration());
    ShowOptionValues();
}

void ApplyGameOptions(CFrontEndComponent&)
{
    CGameSettings& game = GetSettings().Game;
    // Both branches cover the same eight options and must be extended together. The speed breaks
    // the naming pattern: SetGameSpeed belongs to the Write calls, and its partner below is
    // SetGameSpeedInMemory.
    if (game.WriteCustomGameOptions) {
        game.WriteLoseHeartType(OptionLoseHeartType());
        game.WriteFogOfWar(OptionFogOfWar());
        game.WriteImpenetrableWalls(OptionImpenetrableWalls());
        game.WriteGameDuration(uint32_t(OptionGameDuration()));
        game.SetGameSpeed(OptionGameSpeed());
        game.WriteMaxCreatures(uint32_t(OptionMaxCreatures()));
        game.WriteGoldDensity(uint32_t(OptionGoldDensity()));
        game.WriteManaRegeneration(uint32_t(OptionManaRegeneration()));
    } else {
        game.SetLoseHeartType(OptionLoseHeartType());
        game.SetFogOfWar(OptionFogOfWar());
        game.SetImpenetrableWalls(OptionImpenetrableWalls());
        game.SetGameDuration(uint32_t(OptionGameDuration()));
        game.SetGameSpeedInMemory(OptionGameSpeed());
        game.SetMaxCreatures(uint32_t(OptionMaxCreatures()));
        game.SetGoldDensity(uint32_t(OptionGoldDensity()));
        game.SetManaRegeneration(uint32_t(OptionManaRegeneration()));
    }
    using Allocate = int32_t (CGameSettings::*)(std::unique_ptr<uint8_t[]>*, uint32_t);
    // Indexed by list from 0, while the settings number their tables from 1, hence l + 1 in the
    // calls below.
    const Allocate allocate[kAvailabilityListCount] = {&CGameSettings::AllocateItemTable1,
                                                       &CGameSettings::AllocateItemTable2,
                                                       &CGameSettings::AllocateItemTable3,
                                                       &CGameSettings::AllocateItemTable4,
                                                       &CGameSettings::AllocateItemTable5};
    for (int32_t l = 0; l < kAvailabilityListCount; ++l) {
        const AvailabilityList& list = g_availability.Lists[l];
        // The table is allocated again only when its size differs, and this must come before the
        // entries are written. All entries are then rewritten either way.
        if (game.GetItemTableCount(l + 1) != uint32_t(list.Count()))
            (game.*allocate[l])(nullptr, uint32_t(list.Count()));
        for (int32_t i = 0; i < list.Count(); ++i)
            game.SetItemTableEntry(l + 1, uint32_t(i), list.Ids[size_t(i)], uint32_t(list.Values[size_t(i)]));
    }
}

void WriteLobbyLists(LobbyOptions& options)
{
    for (int32_t l = 0; l < kAvailabilityListCount; ++l) {
        const AvailabilityList& list = g_availability.Lists[l];
        std::vector<uint8_t>& bytes = options.Lists[l];
        // Sized from the list and zeroed, so an empty list gives an empty byte vector and leaves
        // nothing of an earlier one.
        bytes.assign(size_t(list.Count()) * LobbyOptions::kItemEntryBytes, 0);
        for (int32_t i = 0; i < list.Count(); ++i) {
            uint8_t* entry = bytes.data() + size_t(i) * LobbyOptions::kItemEntryBytes;
            const uint32_t value = uint32_t(list.Values[size_t(i)]);
            entry[0] = list.Ids[size_t(i)];
            // An entry is the id followed by its value, lowest byte first: id 7 with value 300
            // becomes 07 2C 01 00 00. ReadLobbyLists relies on this order.
            for (int32_t k = 0; k < 4; ++k)
                entry[1 + k] = uint8_t(value >> (8 * k));
        }
    }
}

void ReadLobbyLists(const LobbyOptions& options)
{
    for (int32_t l = 0; l < kAvailabilityListCount; ++l) {
        AvailabilityList& list = g_availability.Lists[l];
        const std::vector<uint8_t>& bytes = options.Lists[l];
        // Whole entries only; an entry of an unknown type changes nothing.
        const size_t count = std::min(bytes.size() / LobbyOptions::kItemEntryBytes, size_t(list.Count()));
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* entry = bytes.data() + i * LobbyOptions::kItemEntryBytes;
            // Entries are matched by position and then confirmed by id, not searched for. Both
            // sides therefore need lists built in the same order; an entry standing elsewhere is
            // skipped.
            if (entry[0] != list.Ids[i])
                continue;
            uint32_t value = 0;
            for (int32_t k = 0; k < 4; ++k)
                value |= uint32_t(entry[1 + k]) << (8 * k);
            list.Values[i] = int32_t(value);
        }
    }
    // The rows may now show old values, so the scroll bar's next frame has to refill them.
    g_availability.LastFilled = -1;
}

void SelectAvailabilityTab(CFrontEndComponent& frontEnd, int32_t tab)
{
    if (tab < 0 || tab >= kAvailabilityListCount)
        return;
    g_availability.Tab = tab;
    // Must come before the refresh: FillAvailabilityRows returns early when the first row is
    // unchanged, and a new tab starting at row 0 would keep the old tab's contents.
    g_availability.LastFilled = -1;
    RefreshAvailabilityRows(frontEnd);
}

void RefreshAvailabilityRows(CFrontEndComponent& frontEnd)
{
    const int32_t count = g_availability.Lists[g_availability.Tab].Count();
    g_availability.Scroll = 0;
    if (CVerticalSlider* bar = SliderOf(frontEnd, kScrollBar)) {
        // The range is the highest first row. With 8 rows, 20 entries scroll from 0 to 12, while 8
        // entries or fewer give 0 and disable the bar.
        const int32_t range = count < kAvailabilityRows + 1 ? 0 : count - kAvailabilityRows;
        bar->SetRange(0, range, 0);
        bar->Enabled = range > 0 ? 1 : 0;
    }
    const int32_t shown = std::min(count, kAvailabilityRows);
    const bool creatures = g_availability.Tab == kAvailabilityCreatures;
    Show(frontEnd, kCountTitle, creatures);
    Show(frontEnd, kEqualsTitle, creatures);
    Show(frontEnd, kStateTitle, !creatures);
    for (int32_t k = 0; k < kAvailabilityRows; ++k) {
        // Rows past the end of the list are hidden. A visible row shows either slider and value
        // box, for creatures, or the state button, never both.
        const int32_t on = k < shown ? 1 : 0;
        Show(frontEnd, kNameBoxFirst + k, on);
        Show(frontEnd, kRowSliderFirst + k, on && creatures);
        Show(frontEnd, kRowValueFirst + k, on && creatures);
        Show(frontEnd, kRowButtonFirst + k, on && !creatures);
    }
    // Called even when no row is shown, because it also sets LastFilled. Otherwise the -1 would
    // stay and the scroll bar would refresh the window in every frame.
    FillAvailabilityRows(frontEnd, 0, shown);
}

void FillAvailabilityRows(CFrontEndComponent& frontEnd, int32_t first, int32_t count)
{
    // The scroll bar calls this in every frame, so an unchanged first row ends it here. Code that
    // changes values must set LastFilled to -1 or update the gadget itself.
    if (first == g_availability.LastFilled)
        return;
    g_availability.LastFilled = first;
    // Ties rows to entries for the other callbacks: row k stands for entry Scroll + k.
    g_availability.Scroll = first;
    const AvailabilityList& list = g_availability.Lists[g_availability.Tab];
    for (int32_t k = 0; k < count && k < kAvailabilityRows; ++k) {
        const int32_t entry = first + k;
        if (entry >= list.Count())
            break;
        const int32_t value = list.Values[size_t(entry)];
        if (g_availability.Tab == kAvailabilityCreatures) {
            if (CVerticalSlider* slider = SliderOf(frontEnd, kRowSliderFirst + k))
                slider->SetValue(value & 0xFF);
            // Remembers the value just put on the slider, so AvailabilitySliderFrame does not take
            // this move for one made by the player.
            g_availability.LastSlider[k] = value & 0xFF;
            SetBoxNumber(kRowValueFirst + k, "%d", value & 0xFF);
        } else if (CButton* button = Gadget(frontEnd, kRowButtonFirst + k)) {
            button->Arg2 = int32_t(CodeText(value));
        }
    }
}

// ---- Table callbacks -------------------------------------------------------

void AvailabilityTabPress(int32_t tab, int32_t, void* owner)
{
    SelectAvailabilityTab(Owner(owner), tab);
}

namespace {

void StepRow(CFrontEndComponent& frontEnd, int32_t row, int32_t left)
{
    const int32_t tab = g_availability.Tab;
    // Creature rows are edited by their sliders and have no state to step.
    if (tab == kAvailabilityCreatures || row < 0 || row >= kAvailabilityRows)
        return;
    const int32_t entry = g_availability.Scroll + row;
    if (entry >= g_availability.Lists[tab].Count())
        return;
    const int32_t code = NextAvailabilityCode(tab, GetAvailabilityValue(tab, entry), left);
    SetAvailabilityValue(tab, entry, code);
    // The button is updated directly, since the first row has not changed and no refill will
    // follow.
    if (CButton* button = Gadget(frontEnd, kRowButtonFirst + row))
        button->Arg2 = int32_t(CodeText(code));
}

} // namespace

void AvailabilityRowLeft(int32_t row, int32_t, void* owner)
{
    StepRow(Owner(owner), row, 1);
}

void AvailabilityRowRight(int32_t row, int32_t, void* owner)
{
    StepRow(Owner(owner), row, 0);
}

void AvailabilitySliderFrame(CButton* gadget, void*)
{
    if (!gadget || !gadget->IsSlider())
        return;
    const int32_t row = gadget->KeyId - kRowSliderFirst;
    if (row < 0 || row >= kAvailabilityRows)
        return;
    const int32_t value = static_cast<CVerticalSlider*>(gadget)->Value;
    SetBoxNumber(kRowValueFirst + row, "%d", value);
    // Stores only a real change against LastSlider, so scrolling does not write one creature's
    // count into another. Disabled sliders, as on the other tabs, never store.
    if (gadget->Enabled && value != g_availability.LastSlider[row]) {
        if (g_availability.Tab == kAvailabilityCreatures)
            SetCreatureCount(g_availability.Scroll + row, value);
        g_availability.LastSlider[row] = value;
    }
}

// The scroll bar's frame: a new first row refills the rows; the lists
// come with the screen's first frame.
void AvailabilityScrollFrame(CButton* gadget, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    if (!g_availability.Built)
        LoadDefinitionLists(frontEnd);
    // The refresh goes back to the first row and fills everything, so the bar's value is not
    // looked at until the next call.
    if (g_availability.LastFilled == -1) {
        RefreshAvailabilityRows(frontEnd);
        return;
    }
    if (!gadget || !gadget->IsSlider() || !gadget->Enabled)
        return;
    const int32_t first = static_cast<CVerticalSlider*>(gadget)->Value;
    const int32_t count = g_availability.Lists[g_availability.Tab].Count();
    // Near the end fewer entries may remain than there are rows: with 20 entries and first at 15,
    // the count passed is 5.
    FillAvailabilityRows(frontEnd, first, std::min(count - first, kAvailabilityRows));
}

void GameOptionSliderFrame(CButton* gadget, void*)
{
    if (!gadget || !gadget->IsSlider())
        return;
    const int32_t value = static_cast<CVerticalSlider*>(gadget)->Value;
    // Writes the option on every call without looking for a change; the setters limit the value. A
    // slider with another key leaves both options and boxes alone.
    switch (gadget->KeyId) {
    case kSpeedSlider: SetOptionGameSpeed(value); break;
    case kCreaturesSlider: SetOptionMaxCreatures(value); break;
    case kGoldSlider: SetOptionGoldDensity(value); break;
    case kManaSlider: SetOptionManaRegeneration(value); break;
    default: return;
    }
    ShowOptionValues();
}

void GameOptionCheckBox(int32_t, int32_t key, void* owner)
{
    CButton* gadget = Gadget(Owner(owner), key);
    if (!gadget || gadget->Type != kGadgetCheckBox)
        return;
    // Copies the state the box has now and does not switch it itself.
    const int32_t on = static_cast<CCheckBoxButton*>(gadget)->CheckState;
    if (key == kFogBox)
        SetOptionFogOfWar(on);
    else if (key == kWallsBox)
        SetOptionImpenetrableWalls(on);
}

void GameOptionDurationEntered(int32_t, int32_t, void* owner)
{
    CButton* gadget = Gadget(Owner(owner), kDurationInput);
    if (!gadget || gadget->Type != kGadgetTextInput)
        return;
    CTextInput* input = static_cast<CTextInput*>(gadget);
    const int32_t value = ParseDurationText(input->GetText());
    char16_t text[8] = {};
    char narrow[8];
    std::snprintf(narrow, sizeof narrow, "%d", int(value));
    for (size_t i = 0; narrow[i]; ++i)
        text[i] = char16_t(narrow[i]);
    // Puts the parsed number back into the input, so the player sees what was understood: "0090"
    // turns into "90" and "12a" into "0".
    input->SetText(text);
    SetOptionGameDuration(value);
}

void GameOptionLoseHeart(int32_t, int32_t, void* owner)
{
    // Steps through 0, 1, 2 and back to 0. The remainder keeps the index within the text table
    // even if the two-bit field held 3.
    const int32_t type = (OptionLoseHeartType() + 1) % 3;
    SetOptionLoseHeartType(type);
    if (CButton* button = Gadget(Owner(owner), kLoseHeartButton))
        button->Arg2 = int32_t(kLoseHeartTexts[type]);
}

void DrawAvailabilityName(CButton* gadget, void*)
{
    if (!gadget || !gadget->Enabled)
        return;
    // For a name box Arg2 is its row number, so adding Scroll gives the entry to draw.
    const int32_t entry = g_availability.Scroll + gadget->Arg2;
    const AvailabilityList& list = g_availability.Lists[g_availability.Tab];
    if (entry < 0 || entry >= list.Count() || list.Names[size_t(entry)] == 0)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    DrawSetupText(box, GetText(list.Names[size_t(entry)]), kRowFont, kSetupAlignLeft);
}

void DrawGameOptionText(CButton* gadget, void*)
{
    if (!gadget || !gadget->Enabled)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    // The equals sign is fixed and has no entry in g_boxTexts, so it is drawn before the lookup.
    if (gadget->KeyId == kEqualsTitle) {
        DrawSetupText(box, "=", kRowFont, kSetupAlignCentre);
        return;
    }
    const char* text = BoxTextOf(gadget->KeyId);
    // A positive Arg3 chooses the font; otherwise the option font is used.
    DrawSetupText(box, text, gadget->Arg3 > 0 ? gadget->Arg3 : kOptionFont, kSetupAlignCentre);
}
