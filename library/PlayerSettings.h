#pragma once
// CPlayerSettings: the settings of the person at this computer rather than
// of one game: campaign progress (current campaign and pet-dungeon level,
// status, attempts and evil rating per campaign level, secret, special and
// pet-dungeon levels completed), the creature carried into the next campaign
// level, mouse and interface options, key bindings, saved cameras, the
// end-of-game records of the last game, the multiplayer names and the
// language. Stored in the registry key "Player".
//
// Unlike the other groups this one repairs its key value by value: a value
// that cannot be read gets its default, which is written back at once.
// Without the "Player" key everything runs in memory.
#include <cstdint>
#include <functional>
#include <string>

#include "library/KeyTable.h"

class QvRegistryKey;

inline constexpr const char* kPlayerGroupKeyName = "Player";

class CPlayerSettings {
public:
    static constexpr int kCampaignLevels = 40;        // levels 1 to 40 at entries 0 to 39
    static constexpr int kSecretLevels = 16;          // secret and special levels 0 to 15
    static constexpr int kPetDungeonLevels = 7;
    static constexpr int kSlots = 7;                  // player slots 1 to 7
    static constexpr int kSlotRecordSize = 68;        // bytes of one end-of-game record
    static constexpr int kUserCameraBytes = 30;
    static constexpr int kNameLength = 32;            // wide characters, terminating 0 included
    static constexpr int kLanguageNameLength = 24;    // bytes, terminating 0 included
    static constexpr int kDefaultLanguage = 9;        // English

    CPlayerSettings();
    // Writes "Key Table", "User Cameras" and "Version Number" 1.
    ~CPlayerSettings();
    CPlayerSettings(const CPlayerSettings&) = delete;
    CPlayerSettings& operator=(const CPlayerSettings&) = delete;

    // Group operations.
    int32_t OpenKey(QvRegistryKey& key);
    void Load();
    void ReadValues(QvRegistryKey& key);
    void SetDefaults();
    void WriteVersion(int32_t version);

    // Write-through setters of single values; the 8-bit ones keep the low
    // 8 bits and write them as a 32-bit number.
    void SetLevelNumber(uint32_t value);
    void SetMpdLevelNumber(uint32_t value);
    void SetTransferCreatureId(uint32_t value);
    void SetTransferCreatureLevel(uint32_t value);
    void SetInvertMouse(int32_t value);
    void SetAlternativeScroll(int32_t value);
    void SetMouseSensitivity(int32_t value);
    void SetScrollSpeed(int32_t value);
    void SetMessageTabsEnabled(int32_t value);
    void SetWorldTooltipsEnabled(int32_t value);
    void SetSecretLevelNumber(int32_t value);

    // Campaign level status, levels 1 to 40; 0 for any other level. Setting
    // writes the whole table.
    int32_t GetLevelStatus(int32_t level) const;
    void SetLevelStatus(int32_t level, int32_t status);
    // Keeps a current status of 1 or 3, else sets the new one.
    void MarkLevelStatus(int32_t level, int32_t status);

    // Attempts and evil rating per campaign level 1 to 40. The registry is
    // authoritative: each call reads the whole table again (an unreadable
    // table counts as zeros), changes one entry and writes the table back.
    // Without the "Player" key nothing happens and the getters answer 0.
    void IncrementLevelAttempts(int32_t level);   // the end of game calls it AddLevelAttempt
    void ClearLevelAttempts(int32_t level);
    int32_t GetLevelAttempts(int32_t level);
    void SetTotalEvilRating(int32_t level, int32_t rating);
    int32_t GetTotalEvilRating(int32_t level);

    // Secret and special levels 0 to 15. Entry 4 of the secret levels
    // answers whether the moon is near new instead of its stored value.
    int32_t IsSecretLevelAvailable(int32_t index) const;
    void SetSecretLevel(int32_t index, int32_t value);
    void SetSecretLevelCompleted(int32_t index, int32_t value);
    void SetSpecialLevelCompleted(int32_t index, int32_t value);
    int32_t IsSecretLevelCompleted(int32_t index) const;
    int32_t IsSpecialLevelCompleted(int32_t index) const;
    int32_t CountSecretLevelsCompleted() const;
    void ClearSecretLevels();
    void ClearSecretLevelsCompleted();
    void ClearSpecialLevelsCompleted();

    // Pet-dungeon levels: the setter takes entries 0 to 6 and the count
    // covers all seven; reading and clearing cover entries 0 to 5.
    void SetPetDungeonLevelCompleted(int32_t index, int32_t value);
    int32_t IsPetDungeonLevelCompleted(int32_t index) const;
    int32_t CountPetDungeonLevelsCompleted() const;
    void ClearPetDungeonLevelsCompleted();

    // End-of-game records of player slots 1 to 7 (memory only).
    void SetSlotRecord(int32_t slot, const uint8_t* record);   // the end of game calls it StorePlayerStatistics
    // The slot's 68 bytes; a record of zeros for a slot outside 1 to 7.
    const uint8_t* GetSlotRecord(int32_t slot) const;
    int32_t HasSlotRecord(int32_t slot) const;
    void SetSlotValue(int32_t slot, int32_t value);   // the end of game calls it SetPlayerScore
    int32_t GetSlotValue(int32_t slot) const;
    void ClearSlotRecords();

    // Multiplayer names: at most 31 characters kept, written as narrow text.
    // A null name changes nothing.
    void SetMultiplayerName(const char16_t* name);
    void SetMultiplayerGameName(const char16_t* name);
    const char16_t* GetMultiplayerName() const { return MultiplayerName; }
    const char16_t* GetMultiplayerGameName() const { return MultiplayerGameName; }

    // The language's name; when none is set it is first filled from
    // Language. SetLanguageName keeps at most 23 characters.
    const char* GetLanguageName();
    void SetLanguageName(const char* name);

    // Key bindings: the defaults (on the keyboard the system reports) with
    // the names table, and the write of the 512-byte "Key Table".
    void SetDefaultKeyTable();
    void WriteKeyTable();

    // The slot of the action at a position of the options screens' action
    // list (0..62), 0 outside the list; the text id of its name, 0 outside.
    static int32_t GetKeyActionId(int32_t position);
    static int32_t GetKeyActionTextId(int32_t position);
    // Binds scanCode with modifiers (1 Shift, 2 Ctrl, 4 Alt) to slot for the
    // action at position, displacing an older binding of the same keys; 1
    // when bound, 0 when refused. A key without a name makes it write the
    // current table and refuse.
    int32_t BindKey(int32_t position, int32_t slot, uint32_t scanCode, uint32_t modifiers);
    // Puts the name of the key bound to the action into the shared key-text
    // buffer (GetKeyTextBuffer); 1.
    int32_t GetKeyName(int32_t position) const;
    // 0 when the binding has no modifier (the buffer is untouched); else 1
    // with the modifier keys' names in the order Ctrl, Alt, Shift joined by
    // "+".
    int32_t GetKeyModifierText(int32_t position) const;

    // The whole campaign progress of a saved game at once: level status of
    // levels 1 to statusCount, the secret, secret-completed and
    // special-completed tables, the count and the secret level number.
    // Memory and registry end as after the single setters, with one write
    // per table.
    void RestoreCampaignProgress(const int32_t* status, int statusCount, const int32_t* secret,
        const int32_t* secretCompleted, uint8_t secretCount, int32_t secretLevelNumber,
        const int32_t* specialCompleted);

    int32_t Version = 0;
    int32_t ReturnMenu = 0;             // front-end menu to show when the game ends
    int32_t NextMenu = 0;
    uint16_t ChatChannel = 0;           // lobby chat is shown only between machines on one channel (memory only)
    uint8_t LevelNumber = 1;
    uint8_t MpdLevelNumber = 1;
    uint8_t TransferCreatureId = 0;     // creature type carried into the next level, 0 none
    uint8_t TransferCreatureLevel = 0;  // its experience level
    int32_t SecretLevels[kSecretLevels] = {};
    uint8_t SecretLevelCount = 0;
    int32_t SecretLevelsCompleted[kSecretLevels] = {};
    int32_t SpecialLevelsCompleted[kSecretLevels] = {};
    int32_t PetDungeonLevelsCompleted[kPetDungeonLevels] = {};
    int32_t InvertMouse = 0;
    int32_t AlternativeScroll = 0;
    int32_t MouseSensitivity = 2;
    int32_t ScrollSpeed = 10;
    int32_t MessageTabsEnabled = 1;
    int32_t WorldTooltipsEnabled = 1;
    int32_t UseBlood = 1;
    uint16_t Language = kDefaultLanguage;   // Windows primary language number
    char LanguageName[kLanguageNameLength] = {};
    int32_t TotalEvilRating[kCampaignLevels] = {};
    int32_t LevelAttempts[kCampaignLevels] = {};
    KeyBinding KeyTable[kKeyTableSlots] = {};
    int32_t KeyNames[kKeyNameCount] = {};   // text id of each scan code's name
    uint8_t UserCameras[kUserCameraBytes] = {};
    int32_t LevelStatus[kCampaignLevels] = {};
    uint8_t SlotRecords[kSlots][kSlotRecordSize] = {};
    int32_t SlotRecordPresent[kSlots] = {};
    int32_t SlotValues[kSlots] = {};
    int32_t SecretLevelNumber = 0;
    int32_t LevelEntryFlag = 0;
    // Pet-dungeon progress is stored only while the replay value is 0; the
    // evil rating of the last pet-dungeon game (memory only).
    int32_t PetDungeonReplay = 0;
    int32_t LastPetDungeonEvilRating = 0;
    char16_t MultiplayerName[kNameLength] = {};
    char16_t MultiplayerGameName[kNameLength] = {};

private:
    void ReadLanguage();
    void WriteLevelStatus();
    void WriteSecretLevels();
    void WriteSecretLevelsCompleted();
    void WriteSpecialLevelsCompleted();
    void WritePetDungeonLevels();
    void SetDefaultMultiplayerName();
};

// The name of a Windows primary language number ("English" for any number
// the table does not hold).
const char* LanguageNameForNumber(int32_t language);

// Where the user's login name comes from: true with the name, false when
// there is none. The built-in source asks the password database for the
// name of the real user. An empty function restores it.
using UserNameSource = std::function<bool(std::string&)>;
void SetUserNameSource(UserNameSource source);

// The multiplayer name made from the login name: converted to narrow text,
// control characters dropped, cut to 31 characters; "???" when there is no
// name or nothing is left of it.
std::string DefaultMultiplayerName();

// Where the moon phase comes from (-1 new moon, 0 full, +1 just before the
// next new moon): the display object's, computed when the display opened
// (0 before that), unless a test installs another source. An empty function
// restores the display's.
using MoonPhaseSource = std::function<float()>;
void SetMoonPhaseSource(MoonPhaseSource source);
float GetMoonPhaseNow();
