#pragma once
// The multiplayer lobby and the skirmish set-up's slots: eight LobbySlot
// records indexed by the network library's player number (computer players
// take numbers no network player uses), the lobby's message protocol that
// keeps every machine's copy equal, the host's pings and time-outs, and the
// start message on which every machine writes the same game settings.
//
// CLobby knows nothing of the front end or of the one session layer: it
// talks to the network through LobbyNetwork and hands what the screen must
// do (issue a command, show a notice, start the game) to LobbyActions, so
// several lobbies can meet in one process on the loopback.
//
// Threads: the message handlers (OnLobbyData, OnStartMessage,
// OnSessionNotice, OnChatMessage) run on the network library's thread;
// everything else on the main thread. Every read and write of the lobby's
// state holds Lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/FrontEndNetwork.h"

class CFrontEndComponent;
class CGameSettings;

inline constexpr int32_t kLobbySlots = 8;
inline constexpr int32_t kLobbyNameChars = 16;       // a slot's name, without its terminator
inline constexpr int32_t kLobbyLevelNameChars = 64;  // with the terminator
inline constexpr int32_t kComputerTypes = 9;         // computer player types 0 to 8
// Senders besides a slot number: the library itself and the host's address.
inline constexpr uint32_t kLobbyFromLibrary = 0xFFFC;
inline constexpr uint32_t kLobbyFromHost = 0xFFFE;
inline constexpr uint32_t kLobbyToAll = 0xFFFF;

// Times, in ms of the library's clock.
inline constexpr uint32_t kLobbyFirstCheckMs = 250;
inline constexpr uint32_t kLobbyCheckMs = 1000;
inline constexpr uint32_t kLobbyTimeoutMs = 30000;
inline constexpr uint32_t kLobbyPingIntervalMs = 2001;
inline constexpr uint32_t kLobbyPendingPingMs = 4999;
inline constexpr int32_t kLobbyRoundTrips = 16;

// The message kinds (first byte).
enum : uint8_t {
    kLobbyPing = 'e',
    kLobbyPingReply = 'f',
    kLobbyPingTable = 'g',
    kLobbySlotInfo = 'h',
    kLobbyLevelName = 'i',
    kLobbyAllSlots = 'k',
    kLobbyRemoval = 'n',
    kLobbyAvailability = 'o',
    kLobbyStart = 199,
};

// Slot kinds (status bits 0-2).
enum : uint8_t { kSlotEmpty = 0, kSlotComputer = 1, kSlotHuman = 2, kSlotHumanToo = 3 };
// Status bits in memory.
inline constexpr uint8_t kSlotKindMask = 0x07;
inline constexpr uint8_t kSlotReady = 0x08;
inline constexpr uint8_t kSlotHasLevel = 0x10;
inline constexpr uint8_t kSlotHost = 0x20;
// The same on the wire.
inline constexpr uint8_t kWireReady = 0x10;
inline constexpr uint8_t kWireHasLevel = 0x40;
inline constexpr uint8_t kWireHost = 0x80;

struct LobbySlot {
    char16_t Name[kLobbyNameChars + 1] = {};   // a human's name, zero-ended
    int32_t ComputerType = 0;                  // a computer player's type, 0 to 8
    uint32_t Ping = 0;                         // average round trip, ms
    uint16_t Carried = 0;                      // the machine's memory in MB + 1, carried along
    uint8_t AllianceWish[kLobbySlots] = {};    // 1: this slot wants an alliance with slot i
    uint8_t Alliance[kLobbySlots] = {};        // 1: the wish is mutual
    uint8_t Status = 0;                        // kind, ready, has-level, host (memory bits)
    uint32_t NetworkId = 0;

    uint8_t Kind() const { return Status & kSlotKindMask; }
    bool Empty() const { return Kind() == kSlotEmpty; }
    bool Computer() const { return Kind() == kSlotComputer; }
    bool Human() const { return Kind() == kSlotHuman || Kind() == kSlotHumanToo; }
    bool Ready() const { return (Status & kSlotReady) != 0; }
    bool HasLevel() const { return (Status & kSlotHasLevel) != 0; }
    bool Host() const { return (Status & kSlotHost) != 0; }
    void SetName(const char16_t* name);
    void Clear() { *this = LobbySlot(); }
};

// The slot form of 'h' and 'k': an empty slot writes nothing.
void EncodeLobbySlot(const LobbySlot& slot, std::vector<uint8_t>& out);
// False (out unchanged) unless the bytes are exactly one record: a kind of
// 1, 2 or 3, a type 0 to 8, a name that ends within 16 characters.
bool DecodeLobbySlot(const uint8_t* bytes, size_t length, LobbySlot& out);

// The game options and the five availability lists as the lobby carries
// them; the availability screen fills them on the host and applies them on
// every machine at the start. Lists: creatures, traps, rooms, spells, doors;
// each entry kItemEntryBytes: an 8-bit type id, a 32-bit value.
struct LobbyOptions {
    static constexpr int kLists = 5;
    static constexpr size_t kItemEntryBytes = 5;
    uint32_t OptionWord = 0;                   // bits 28-31: the level's slot count
    std::vector<uint8_t> Lists[kLists];        // whole entries only
    // Entries of list i.
    size_t Count(int i) const { return Lists[i].size() / kItemEntryBytes; }
    size_t TotalCount() const;
    int32_t SlotCount() const { return int32_t(OptionWord >> 28); }
    void SetSlotCount(int32_t count) { OptionWord = (OptionWord & 0x0FFFFFFFu) | (uint32_t(count & 15) << 28); }
};

// What the start writes into the game settings, by world player number
// (3 + the player's position among the present players, humans in slot
// order first, then the computer players in slot order).
struct LobbyStartSettings {
    int32_t LocalPlayerNumber = 3;
    std::u16string LevelName;
    std::u16string Names[8];                      // by number; 8 to 10 have no place
    int32_t ComputerKinds[8] = {};                // 255 human, 9 nobody, else a type
    uint8_t Alliances[8][8] = {};                 // row and column: number - 3
    int32_t ComputerCount = 0;
};
// The world player number of each slot (-1 for an empty slot).
void NumberLobbySlots(const LobbySlot (&slots)[kLobbySlots], int32_t (&numbers)[kLobbySlots]);
// Builds the start's settings from the slots; typeName names computer type t.
LobbyStartSettings BuildStartSettings(const LobbySlot (&slots)[kLobbySlots], int32_t localSlot,
                                      const std::u16string& levelName,
                                      const std::function<std::u16string(int32_t)>& typeName);
// Writes them (names, kinds, alliances, local number, level name, computer
// count) into the game settings.
void WriteStartSettings(const LobbyStartSettings& start, CGameSettings& game);

// What the lobby needs of the session layer.
class LobbyNetwork {
public:
    virtual ~LobbyNetwork() = default;
    // true when the library reports the send as made.
    virtual bool Send(uint32_t destination, const uint8_t* bytes, size_t length, bool guaranteed) = 0;
    virtual bool SendChat(uint32_t destination, const char16_t* text) = 0;
    // The library's eight entries; false changes nothing.
    virtual bool ReadPlayers(FrontEndPlayerEntry (&out)[kLobbySlots]) = 0;
    virtual int32_t LocalSlot() = 0;
    virtual bool IsHost() = 0;
    virtual uint32_t NowMs() = 0;
    // The host's session description words (64 to 76, and 36).
    virtual void SetSessionWords(uint32_t word36, const uint32_t (&userWords)[4]) = 0;
    virtual void EnableNewPlayers(bool enable) = 0;
};

// What the lobby asks of its screen. Each may be empty.
struct LobbyActions {
    std::function<void(int32_t command, int32_t value1)> Command;   // a front-end command
    std::function<void(int32_t textId)> Notice;                    // a message of that text id
    std::function<void()> ShowMissingLevel;                         // window 46
    std::function<void(bool host)> EnableHostButtons;
    std::function<void(bool enable)> EnableLobbyButtons;
    // A client's 'i' named another level than the selected one (called by
    // the next update, on the main thread).
    std::function<void(const std::u16string& name)> LevelChanged;
    // The start: the settings by the one numbering, the options to apply.
    std::function<void(const LobbyStartSettings& start, const LobbyOptions& options)> Start;
    // 1 when the named level is one of this machine's multiplayer maps.
    std::function<bool(const std::u16string& name)> HasLevel;
    // A computer player type's name (text 1604 + type).
    std::function<std::u16string(int32_t type)> ComputerTypeName;
};

struct LobbyTimeout {
    uint32_t Start = 0;     // ms the round started, 0 none
    uint8_t Waiting = 0;
    uint8_t Answered = 0;
};

struct LobbyPendingPing {
    uint32_t Sequence = 0;
    uint32_t SendTime = 0;
    int32_t Slot = 0;
};

class CLobby {
public:
    // ---- set-up ----------------------------------------------------------
    // Empties the slots, the removed flag, the level name, the chat and its
    // line table, all eight time-outs; the options' slot-count nibble
    // becomes LargestPlayerCount.
    void Reset();
    // After a create or join: the local player in its slot (host: host
    // bit; its library id; carried: the machine's memory in MB + 1), counts
    // 1 and 0, the missing-level flag cleared, the session active, the
    // contact time now.
    void Begin(const char16_t* name, bool host, uint32_t networkId = 0, uint16_t carried = 0);
    // The pending pings and round-trip windows emptied (front-end entry).
    void ClearPings();

    // ---- per frame and once a second (main thread) -----------------------
    void Update();
    void PingPlayers();
    void SendPing(int32_t slot);
    void SendSlotInfo(bool force);
    void SendAllSlots();
    void SendAvailability();
    void SendLevelName();
    // 1 when every present player was sent the start.
    bool SendStartMessage();
    bool SendRemoval(int32_t slot);
    bool AllReady() const;
    void ReadPlayerTable();
    void ComputeAlliances();

    // ---- the session layer's handlers (network thread) -------------------
    void OnLobbyData(const uint8_t* bytes, size_t length, uint32_t sender);
    // A guaranteed message (the start); own is true for the host's copy.
    void OnStartMessage(const uint8_t* bytes, size_t length, uint32_t sender);
    void OnSessionNotice(int32_t notice);
    void OnChatMessage(uint32_t sender, const char16_t* text);

    // ---- the player list (main thread) -----------------------------------
    // Moves a slot's computer player to the first empty slot; its new slot,
    // -1 when none is free.
    int32_t MoveComputer(int32_t slot);
    void RemoveComputer(int32_t slot);
    // Clears every slot's wish and alliance toward a slot and the slot.
    void EmptySlot(int32_t slot);
    int32_t OccupiedCount() const { return ComputerCount + HumanCount; }

    LobbyNetwork* Network = nullptr;
    LobbyActions Actions;

    mutable std::recursive_mutex Lock;
    LobbySlot Slots[kLobbySlots];
    int32_t ComputerCount = 0;
    int32_t HumanCount = 0;
    int32_t LocalSlot = 0;
    int32_t HostSlot = 0;                 // the slot whose library entry carries the host mark
    bool Host = false;
    bool SessionActive = false;           // the lobby's session (cleared at the start)
    LobbyTimeout Timeouts[kLobbySlots];
    std::list<LobbyPendingPing> PendingPings;
    uint32_t PingSequence = 0;
    uint32_t RoundTrips[kLobbySlots][kLobbyRoundTrips] = {};
    uint8_t RemovedMask = 0;
    int8_t MissingLevel[kLobbySlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool MissingLevelPending = false;
    bool LeavePending = false;
    bool RemovedFromGame = false;
    bool DialogShown = false;             // the one-shot time-out and removal dialogs
    uint32_t NextCheck = 0;               // 0: the first update has not run
    uint32_t LastPingTime = 0;
    bool PingedOnce = false;
    uint32_t LastHostContact = 0;
    std::u16string LevelName;             // at most 63 characters
    std::u16string SelectedLevelName;     // this machine's selected level
    uint32_t LevelChecksum = 0;           // of the selected level
    uint32_t ProgramChecksum = 0;
    int32_t LargestPlayerCount = 8;
    LobbyOptions Options;
    FrontEndPlayerEntry PreviousEntries[kLobbySlots] = {};
    bool Started = false;                 // the start has been handed on
    bool LevelChangePending = false;      // a client's 'i' named another level

    // Chat: lines as received (slot digit, name, ": ", text), the last
    // kChatKeptLines kept, with the rows each needs in the chat box.
    static constexpr size_t kChatKeptLines = 256;
    static constexpr size_t kChatLineChars = 64;
    uint16_t ChatChannel = 0;
    std::vector<std::u16string> ChatLines;
    std::vector<uint8_t> ChatLineRows;
    // Measures a line (without its slot digit) in the chat box: its rows,
    // 0 when it cannot be measured (then it counts 1). Empty: 1 row.
    std::function<int32_t(const std::u16string& line)> MeasureChatLine;

private:
    void HandlePing(const uint8_t* body, size_t length, uint32_t sender);
    void HandlePingReply(const uint8_t* body, size_t length, uint32_t sender);
    void HandleSlotInfo(const uint8_t* body, size_t length, uint32_t sender);
    void HandleAllSlots(const uint8_t* body, size_t length);
    bool IsHostSender(uint32_t sender) const;
    void SendTo(uint32_t destination, const std::vector<uint8_t>& bytes, bool guaranteed = false);
    uint32_t Now() const;
};

// The front end's lobby (the one the session layer's callbacks reach).
// Its Options hold the game options' word that the availability screen
// edits (under the lobby's Lock); the screen's five lists are written into
// them on the host before each update's sends, and the received ones are
// read back and applied at the start through the hooks.
CLobby& GetFrontEndLobby();

// What the other screens give the front end's lobby; each may be empty.
struct FrontEndLobbyHooks {
    // At the start, before the settings are written: the options and lists
    // into the game settings (the availability screen's ApplyGameOptions).
    std::function<void(const LobbyOptions& options)> ApplyOptions;
    // After a lobby reset: the availability screen's creatures tab and
    // rows, and the game options refreshed.
    std::function<void()> AfterReset;
    // The level selection: a client's 'i' named another level; whether a
    // level is one of this machine's multiplayer maps.
    std::function<void(const std::u16string& name)> LevelChanged;
    std::function<bool(const std::u16string& name)> HasLevel;
};
FrontEndLobbyHooks& GetFrontEndLobbyHooks();

// After a create or join through the session layer: the lobby's handlers
// installed, the local player put into its slot with its library id, the
// lobby's buttons enabled; a joiner sends its slot to the host at once.
void BeginFrontEndLobby(CFrontEndComponent& frontEnd, const char16_t* name, bool host);
// The machine's memory in MB + 1, as a slot carries it (at most 0xFFFF).
uint16_t LobbyCarriedMemory();
