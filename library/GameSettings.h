#pragma once
// CGameSettings: the kind and options of the game about to be started or
// being played. Most fields are set for the run by start-up options, the
// front end and the game component; GameSpeed and the custom-game options
// persist in the registry key "Game".
#include <cstdint>
#include <memory>

class QvRegistryKey;

inline constexpr const char* kGameGroupKeyName = "Game";

class CGameSettings {
public:
    // Sizes of the text fields, in 16-bit characters with the terminating 0.
    static constexpr int kNameLength = 64;
    static constexpr int kPlayerNameLength = 32;
    static constexpr int kPlayerSlots = 8;        // slots 1 to 7 are used
    static constexpr int kAllianceRows = 8;       // rows and columns: Umbrex players 3 to 10
    static constexpr int kItemTables = 5;         // creatures, traps, rooms, Umbrex spells, doors
    static constexpr int kItemEntrySize = 5;      // 8-bit type id, 32-bit little-endian value
    // More entries than any definition list can name (type ids are 8-bit,
    // with room to spare); a larger count is refused.
    static constexpr uint32_t kMaxItemTableCount = 65536;

    CGameSettings();
    ~CGameSettings();
    CGameSettings(const CGameSettings&) = delete;
    CGameSettings& operator=(const CGameSettings&) = delete;

    // Group operations.
    int32_t OpenKey(QvRegistryKey& key);
    void Load();
    void ReadValues(QvRegistryKey& key);
    void SetDefaults();
    void WriteVersion(int32_t version);
    // Reads the stored values again when the "Game" key opens.
    void Reload();

    // Write-through setters (store, then write to "Game") and memory-only
    // setters (store only, for values from another machine or a saved game).
    void SetGameSpeed(int32_t value);
    void SetGameSpeedInMemory(int32_t value);
    void WriteFogOfWar(int32_t value);
    void SetFogOfWar(int32_t value);
    void WriteImpenetrableWalls(int32_t value);
    void SetImpenetrableWalls(int32_t value);
    void WriteGoldDensity(uint32_t value);
    void SetGoldDensity(uint32_t value);
    void WriteGameDuration(uint32_t value);
    void SetGameDuration(uint32_t value);
    void WriteLoseHeartType(int32_t value);
    void SetLoseHeartType(int32_t value);
    void WriteMaxCreatures(uint32_t value);
    void SetMaxCreatures(uint32_t value);
    void WriteManaRegeneration(uint32_t value);
    void SetManaRegeneration(uint32_t value);

    // "NewCampaign" lives only in the registry.
    void SetNewCampaign(int32_t value);
    int32_t GetNewCampaign();

    // Copy at most 63 characters and terminate; the level name clears
    // LoadSavedGame, the saved-game name sets it.
    void SetLevelName(const char16_t* name);
    void SetSavedGameName(const char16_t* name);
    const char16_t* GetLevelName() const { return LevelName; }
    const char16_t* GetSavedGameName() const { return SavedGameName; }

    // The engine heap in bytes: EngineHeapMegabytes when it lies in 1 to
    // 1,024, else (with one log line) the default for this machine's memory.
    uint64_t GetEngineHeapBytes() const;

    // Image-file kinds: 3 tries ".png" before ".444", 10 ".444" before ".png".
    int32_t GetArtFileKinds() const { return 3; }
    int32_t GetGameArtFileKinds() const { return ArtPatching ? 3 : 10; }

    // Item tables, numbered 1 to 5. With count 0 nothing changes. Otherwise
    // the old table is freed, a zeroed table of count entries takes its place
    // and, with copyOut, a second zeroed table of the same size is handed to
    // the caller. A count above kMaxItemTableCount, or a failed allocation,
    // leaves the table empty with count 0 and returns -1.
    int32_t AllocateItemTable1(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count);
    int32_t AllocateItemTable2(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count);
    int32_t AllocateItemTable3(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count);
    int32_t AllocateItemTable4(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count);
    int32_t AllocateItemTable5(std::unique_ptr<uint8_t[]>* copyOut, uint32_t count);
    // Table n (1 to 5) and its count; null and 0 for other numbers.
    uint8_t* GetItemTable(int32_t table);
    uint32_t GetItemTableCount(int32_t table) const;
    // One entry of table n; -1 when the table or index is out of range.
    int32_t GetItemTableEntry(int32_t table, uint32_t index, uint8_t* typeId, uint32_t* value) const;
    int32_t SetItemTableEntry(int32_t table, uint32_t index, uint8_t typeId, uint32_t value);

    // Alliances: rows of 8 bytes; row r, byte c pairs Umbrex players r+3 and c+3.
    void SetStartAllianceRow(int32_t entry, const uint8_t row[8]);
    int32_t IsStartAlly(int32_t row, int32_t column) const;

    // Names of player slots 1 to 7 (at most 31 characters); other slots read
    // as an empty text and ignore writes.
    const char16_t* GetPlayerName(int32_t slot) const;
    void SetPlayerName(int32_t slot, const char16_t* name);

    int32_t Version = 0;
    int32_t GameMode = 0;          // 1 single level, 2 custom, 3 multiplayer, 4 pet dungeon, 5 front-end scene
    int32_t PreviousGameMode = 0;
    int32_t LocalPlayerNumber = 0;
    char16_t LevelName[kNameLength] = {};
    char16_t SavedGameName[kNameLength] = {};
    int32_t UseProgramFileStamp = 1;
    int32_t LoadSavedGame = 0;
    int32_t ShowFrameRate = 0;
    int32_t HideFrameRate = 0;
    int32_t EngineFromCommandLine = 0;
    int32_t LevelFromCommandLine = 0;
    int32_t PetDungeonFromCommandLine = 0;
    int32_t ScreenshotsEnabled = 0;
    int32_t ScreenshotNumber = 0;
    int32_t GenerateSpecials = 0;
    int32_t GameSpeed = 4;
    int32_t InputThreadMouseActive = 1;
    int32_t UseInputThreadMouse = 1;
    int32_t FogOfWar = 1;
    int32_t CheatsEnabled = 0;
    int32_t ImpenetrableWalls = 0;
    int32_t WriteCustomGameOptions = 0;
    int32_t ExtraGameOption = 0;
    int32_t LoseHeartType = 0;
    uint16_t MaxCreatures = 32;
    uint16_t GoldDensity = 1;
    uint16_t ManaRegeneration = 1;
    uint16_t GameDuration = 0;     // minutes
    int32_t FrontEndRequested = 0;
    int32_t FrontEndActive = 0;
    int32_t FrontEnd2D = 0;
    int32_t FrontEnd2DPreferred = 0;
    std::unique_ptr<uint8_t[]> ItemTables[kItemTables];
    uint32_t ItemTableCounts[kItemTables] = {};
    int32_t PreloadResources = 0;
    uint8_t StartAlliances[kAllianceRows][8] = {};
    int32_t ExitRequested = 0;
    int32_t ComputerPlayerKinds[kPlayerSlots] = {}; // 255 human, 9 closed, else a computer player kind
    int32_t ComputerCount = 0;     // computer players of a skirmish or multiplayer start (memory only)
    uint8_t CustomGameByte = 0;
    int32_t EngineHeapMegabytes = 18; // 1 to 1,024
    int32_t ArtPatching = 0;
    char16_t PlayerNames[kPlayerSlots][kPlayerNameLength] = {};
    int32_t LogOutOfSync = 0;
    // Set by the debug entry console's start commands; the engine's wall
    // lattices stand taller while it is set.
    int32_t GameStartFlag = 0;

private:
    int32_t AllocateItemTable(int32_t table, std::unique_ptr<uint8_t[]>* copyOut, uint32_t count);
};

// The engine heap in megabytes for a machine with this much physical memory
// (bytes): 18 up to 32 MB, 64 above 64 MB, else 32.
int32_t EngineHeapMegabytesForMemory(uint64_t bytes);
