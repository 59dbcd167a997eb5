#pragma once
// What every Umbrex player starts with in a skirmish or multiplayer game,
// and the game options: five availability lists built from the global
// definition files (creatures: how many the portal offers; traps, rooms,
// Umbrex spells, doors: 1 unavailable, 2 researchable, 3 available), their
// defaults from the chosen level's variables, the game-settings screen
// (window 35) that edits them and the options, the four-byte option word
// the lobby sends, and the copy into the game settings when a game starts.
#include <cstdint>
#include <string>
#include <vector>

class CButton;
class CFrontEndComponent;
struct LobbyOptions;

// The lists in the order used everywhere (tabs, messages, copying).
inline constexpr int32_t kAvailabilityCreatures = 0;
inline constexpr int32_t kAvailabilityTraps = 1;
inline constexpr int32_t kAvailabilityRooms = 2;
inline constexpr int32_t kAvailabilitySpells = 3;
inline constexpr int32_t kAvailabilityDoors = 4;
inline constexpr int32_t kAvailabilityListCount = 5;
// Availability codes.
inline constexpr int32_t kUnavailable = 1;
inline constexpr int32_t kResearchable = 2;
inline constexpr int32_t kAvailable = 3;
// The game-settings screen shows eight rows at a time.
inline constexpr int32_t kAvailabilityRows = 8;
inline constexpr int32_t kGameOptionsWindow = 35;

struct AvailabilityList {
    std::vector<uint8_t> Ids;        // the definition's type id
    std::vector<uint16_t> Names;     // the name's text id
    std::vector<int32_t> Values;     // creature count (low byte) or availability code
    int32_t Count() const { return int32_t(Ids.size()); }
};

struct AvailabilityState {
    AvailabilityList Lists[kAvailabilityListCount];
    // The screen: tab, first row shown, the first row last filled (-1
    // forces a refill), the creature sliders' last values.
    int32_t Tab = kAvailabilityCreatures;
    int32_t Scroll = 0;
    int32_t LastFilled = -1;
    int32_t LastSlider[kAvailabilityRows] = {};
    int32_t Built = 0;
};

AvailabilityState& GetAvailability();

// Reads one definition file, appending the records that pass each list's
// filter; false when the file cannot be read.
bool ReadDefinitionFile(const char* path);
// The five files of the data folder, then the game settings' tables and
// the options; nothing when the lists are built.
void LoadDefinitionLists(CFrontEndComponent& frontEnd);
void FreeAvailabilityLists();
// Creature counts 0, every other entry unavailable.
void ResetAvailabilityValues();
// Resets, then applies "GlobalVariables.vwd" and, when that was read, the
// level's variables file ("Maps\" and name, in the data folder); false
// when either read fails.
bool ReadLevelVariables(const char* name);
// The variables files' record handler (a 32-byte callback record).
int32_t OnLevelVariable(const uint8_t* record, void* user);

void SetAvailabilityValue(int32_t list, int32_t entry, int32_t value);
// 3 for an unknown list or entry.
int32_t GetAvailabilityValue(int32_t list, int32_t entry);
void SetCreatureCount(int32_t entry, int32_t value);
// The row state buttons: left and right presses.
int32_t NextAvailabilityCode(int32_t list, int32_t code, int32_t left);

// The option word's fields. The word is the front end's lobby's
// (LobbyOptions::OptionWord, read and written under its lock), the one
// the host sends: byte 0 walls bit 0, duration bits 1-7; byte 1 maximum
// creatures bits 1-7; byte 2 fog bit 0, mana bits 1-2, speed bits 3-7;
// byte 3 lose-heart bits 0-1, gold bits 2-3, slot count bits 4-7.
int32_t OptionGameDuration();
int32_t OptionMaxCreatures();
int32_t OptionFogOfWar();
int32_t OptionImpenetrableWalls();
int32_t OptionManaRegeneration();
int32_t OptionGameSpeed();
int32_t OptionLoseHeartType();
int32_t OptionGoldDensity();
int32_t OptionSlotCount();
void SetOptionGameDuration(int32_t value);
void SetOptionMaxCreatures(int32_t value);
void SetOptionFogOfWar(int32_t value);
void SetOptionImpenetrableWalls(int32_t value);
void SetOptionManaRegeneration(int32_t value);
void SetOptionGameSpeed(int32_t value);
void SetOptionLoseHeartType(int32_t value);
void SetOptionGoldDensity(int32_t value);
void SetOptionSlotCount(int32_t value);
// The duration box's typed text as a number: all digits, else 0.
int32_t ParseDurationText(const char16_t* text);

// Reads the options from the game settings into the option word and sets
// window 35's controls.
void RefreshGameOptions(CFrontEndComponent& frontEnd);
// Writes the option word and the five lists into the game settings.
void ApplyGameOptions(CFrontEndComponent& frontEnd);

// The lobby carries the five lists between machines (their option word is
// the lobby's own, above). Write: every entry's type id and value into
// options. Read: entry by entry, the values of options' lists whose type
// ids match this machine's. The caller holds the lobby's lock.
void WriteLobbyLists(LobbyOptions& options);
void ReadLobbyLists(const LobbyOptions& options);

// Window 35: tabs, rows, scroll bar.
void SelectAvailabilityTab(CFrontEndComponent& frontEnd, int32_t tab);
void RefreshAvailabilityRows(CFrontEndComponent& frontEnd);
void FillAvailabilityRows(CFrontEndComponent& frontEnd, int32_t first, int32_t count);

// Table callbacks of window 35.
void AvailabilityTabPress(int32_t tab, int32_t key, void* owner);
void AvailabilityRowLeft(int32_t row, int32_t key, void* owner);
void AvailabilityRowRight(int32_t row, int32_t key, void* owner);
void AvailabilitySliderFrame(CButton* gadget, void* owner);
void AvailabilityScrollFrame(CButton* gadget, void* owner);
void GameOptionSliderFrame(CButton* gadget, void* owner);
void GameOptionCheckBox(int32_t value1, int32_t key, void* owner);
void GameOptionDurationEntered(int32_t value1, int32_t value2, void* owner);
void GameOptionLoseHeart(int32_t value1, int32_t key, void* owner);
void DrawAvailabilityName(CButton* gadget, void* owner);
void DrawGameOptionText(CButton* gadget, void* owner);
