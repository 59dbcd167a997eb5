#pragma once
// The front end's catalogue of the maps that can be played outside the
// campaign (skirmish, multiplayer and pet-dungeon maps), its three filtered
// lists for the level-choice screens, the selected level and its
// thumbnail, and the pet-dungeon menu's buttons.
//
// The catalogue is built once per front-end entry from the maps folder
// (EditorPath "Maps\"): each "*.vwd" found gives one entry, read from the
// map's three header files (name + "Map.vld", name + "Players.vld",
// name + ".vwd").
#include <cstdint>
#include <string>
#include <vector>

#include "library/gfx/ScreenSurface.h"

class CButton;
class CFrontEndComponent;
class CListBox;

// Kind bits of an entry.
inline constexpr uint8_t kLevelKindSkirmish = 1;
inline constexpr uint8_t kLevelKindMultiplayer = 2;
inline constexpr uint8_t kLevelKindThird = 4;      // copied, not used by the front end
inline constexpr uint8_t kLevelKindPetDungeon = 8; // the pet-dungeon menu's further list

// Player slots a listed map may have; a map outside the range is in no list.
inline constexpr int32_t kFewestLevelSlots = 1;
inline constexpr int32_t kMostLevelSlots = 8;

// Characters of an entry's name and description, terminator included.
inline constexpr size_t kLevelNameChars = 64;
inline constexpr size_t kLevelDescriptionChars = 1024;

struct LevelEntry {
    char16_t Name[kLevelNameChars] = {};         // the map's file name without ".vwd"
    int32_t PlayerCount = 0;                     // Umbrex slots: the players record's count - 2
    uint32_t Width = 0, Height = 0;              // tiles
    char16_t Description[kLevelDescriptionChars] = {};
    uint16_t NameCrc = 0;
    uint8_t Kinds = 0;                           // kLevelKind* bits
    uint8_t Extra = 0;                           // the level-information record's level number byte
};

// The three lists of the level-choice screens, in the order of their kinds
// 2, 1 and 4.
enum class LevelList : int32_t { Multiplayer = 0, Skirmish = 1, PetDungeon = 2 };
inline constexpr int32_t kLevelListCount = 3;
// Fields of one list row: name, player count, size, description.
inline constexpr int32_t kLevelListFields = 4;

// The lobby that the selection limits: who may choose a multiplayer map,
// how many players it holds, and the removal of a computer player from a
// slot (which never removes a human nor the last computer player). The
// front end's lobby installs its own at start-up; an empty one answers one
// human and no computers, the host being this machine unless a session it
// does not host is open.
struct LevelLobby {
    bool (*IsHost)() = nullptr;                  // null: this machine chooses
    int32_t (*ComputerCount)() = nullptr;        // null: 0
    int32_t (*HumanCount)() = nullptr;           // null: 1
    bool (*SlotHasComputer)(int32_t slot) = nullptr;
    void (*RemoveComputer)(int32_t slot) = nullptr;
    // Called once a level is selected (the lobby's session description and
    // the availability defaults of the level's variables file); null: none.
    void (*LevelSelected)(const LevelEntry& entry) = nullptr;
};
void SetLevelLobby(const LevelLobby& lobby);
const LevelLobby& GetLevelLobby();

struct LevelCatalogue {
    std::vector<std::string> MapNames;           // the names found in the maps folder
    std::vector<LevelEntry> Entries;
    uint32_t LargestPlayerCount = 0;             // capped at 8 once the table is built
    // Each list: the packed wide rows (fields ended by 0, the list by
    // 0xFFFF), the entry of each row, and the cached row count (-1: count
    // again).
    std::vector<char16_t> Lists[kLevelListCount];
    std::vector<int32_t> RowEntries[kLevelListCount];
    int32_t CachedRows[kLevelListCount] = {-1, -1, -1};

    // The selection.
    int32_t SelectedIndex = -1;
    char16_t SelectedName[kLevelNameChars] = {};
    uint16_t SelectedCrc = 0;
    uint8_t SelectedPlayerCount = 0;             // 4 bits
    int32_t SelectedMultiplayerRow = -1;
    int32_t SelectedListRow = -1;                // the skirmish and pet-dungeon lists share it
    char16_t LobbyLevelName[kLevelNameChars] = {};  // the name the host sends

    QvScreenSurface Thumbnail;
    int32_t ThumbnailLoaded = 0;
};
LevelCatalogue& GetLevelCatalogue();

// The catalogue's part of the front end's entry: the map list, the table,
// the checksums and the three lists (caches -1). The number of entries.
int32_t PrepareFrontEndData(CFrontEndComponent& frontEnd);
// Lists "*.vwd" of EditorPath "Maps\" into MapNames (each cut at its first
// ".vwd"); 0 when the folder cannot be listed or holds none.
int32_t BuildMapNameList();
int32_t CountMapFiles();
// Reads every listed map's header files into a new table; the names
// processed.
int32_t ReadLevelEntries();
// Reads one header file into entry (level information, map size, players);
// true when the reader succeeded.
bool ReadLevelHeaderFile(const char* path, LevelEntry& entry);
void ComputeLevelNameCrcs();
void BuildLevelList(LevelList list);
// Field n of a list (row r starts at field 4r), or null past the end.
const char16_t* GetLevelListField(LevelList list, int32_t n);
// Field field (0 to 3) of row row, or null.
const char16_t* GetLevelListRowField(LevelList list, int32_t row, int32_t field);
int32_t CountLevelListRows(LevelList list);
// The table entry of a list row, -1 for none.
int32_t LevelListEntry(LevelList list, int32_t row);
// The name of the first entry with the checksum and exactly length
// characters into out; otherwise text 3078. 1 when found.
int32_t FindLevelNameByCrc(uint16_t crc, size_t length, char16_t* out, size_t count);

// Makes entry index the selected level; -1 (or any index outside the
// table) clears the selection and the thumbnail.
void SelectLevel(CFrontEndComponent& frontEnd, int32_t index);
// The OK of a level list (command 78): 1 when the row's map was selected.
int32_t SelectListedLevel(CFrontEndComponent& frontEnd, bool skirmish);
// Random choices among the multiplayer or skirmish maps with min to max
// slots; 0 when the table is empty, else 1 (the selection may be none).
int32_t PickRandomMultiplayerLevel(CFrontEndComponent& frontEnd, int32_t min, int32_t max);
int32_t PickRandomSkirmishLevel(CFrontEndComponent& frontEnd, int32_t min, int32_t max);
// Releases the thumbnail and loads "Maps\Thumbnails\<name>144" for a
// catalogue entry's name; 1 when the name converted.
int32_t LoadLevelThumbnail(const char16_t* name);
void SetSelectedLevelName(const char16_t* name);
int32_t IsSelectedLevelMultiplayer();
// 1 when name is exactly some entry's plain name.
bool IsCatalogueLevelName(const char16_t* name);
// Frees the table, the lists and the thumbnail.
void FreeLevelCatalogue();

// The list boxes of windows 33 (multiplayer), 34 (skirmish) and 48 (pet
// dungeon): counts, row names, presses.
int32_t LevelListCount(CListBox* list, void* owner);
const char16_t* LevelListItemText(CListBox* list, int32_t row, void* owner);
void OnLevelListPress(int32_t row, int32_t zero, void* owner);
// The lists' row renderer: up to 8 rows from the first shown, name, slots
// and size (window 48: the level title and size); the selected row
// outlined; an empty list a filled, outlined box.
void DrawLevelList(CButton* gadget, void* owner);
// Draw callbacks: the selected-level box (gadget 456), the level details
// (gadget 468) and the thumbnail frame (gadget 231).
void DrawSelectedLevelBox(CButton* gadget, void* owner);
void DrawLevelDetails(CButton* gadget, void* owner);
void DrawLevelThumbnail(CButton* gadget, void* owner);

// The random-level buttons (gadget 453 of windows 9 and 32): a random
// skirmish or multiplayer map for the players of the set-up (at least 2)
// up to the largest slot count, its thumbnail loaded.
void OnRandomLevelButton(int32_t zero, int32_t zero2, void* owner);

// The pet-dungeon menu (window 38): buttons 539 to 544 (Value1 0 to 5)
// start pet-dungeon level Value1 + 1; button 561 opens window 48.
void OnPetDungeonButton(int32_t number, int32_t zero, void* owner);
void OnFurtherPetDungeons(int32_t zero, int32_t zero2, void* owner);
void DrawPetDungeonButton(CButton* gadget, void* owner);
