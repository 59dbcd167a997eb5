#pragma once
// The screens between the multiplayer entry and the lobby: the list of
// network services (window 3), and for the chosen service a connection
// screen (window 10 without address fields, 11 with them, 39 for the
// configured server) where the player names himself and the game, searches
// for sessions, and hosts or joins one. Every network call goes through the
// session layer.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/ZKRPlay.h"

class CButton;
class CFrontEndComponent;
class CListBox;
class CWindow;

// Address-field kinds of a service (the list ends with kAddressKindEnd).
inline constexpr int32_t kAddressKindText = 2;
inline constexpr int32_t kAddressKindPort = 3;
inline constexpr int32_t kAddressKindNone = 6;
inline constexpr int32_t kAddressKindEnd = 7;
inline constexpr int32_t kAddressKindServer = 8;
inline constexpr int32_t kAddressKindSlots = 9;
// At most this many sessions are held.
inline constexpr int32_t kMaxHeldSessions = 1000;
// The name fields take at most 10 characters, the port field 5.
inline constexpr int32_t kNameFieldLimit = 11;
inline constexpr int32_t kPortFieldLimit = 6;
// A search tick every 250 ms, the first 1000 ms after the first frame.
inline constexpr uint32_t kConnectionTickMs = 250;
inline constexpr uint32_t kConnectionFirstTickMs = 1000;
// Ticks: an address-book entry every 32, the configured server for 121.
inline constexpr int32_t kBookTryTicks = 32;
inline constexpr int32_t kServerSearchTicks = 120;
// The direct connection's service row: text 2729.
inline constexpr uint32_t kServerServiceText = 2729;

using SessionDescBytes = std::array<uint8_t, kSessionDescSize>;

struct ConnectionScreenState {
    // The services' names, then text 2729.
    std::vector<std::u16string> Services;
    int32_t AddressKinds[kAddressKindSlots] = {kAddressKindEnd};
    // The held sessions (a found one with the same instance replaces its
    // entry) and their rows: name, "players / maximum", level name and
    // version, each ended by '#'.
    std::vector<SessionDescBytes> Sessions;
    std::vector<std::u16string> Rows;
    std::vector<uint8_t> Joinable;
    std::u16string PlayerName, GameName;
    // The status line: its text, whether it is framed by running dots, and
    // the line as shown.
    std::string Status;
    int32_t StatusAnimated = 0;
    std::string StatusLine;
    int32_t Dots = 0;                // 0-4
    // The search.
    int32_t SearchButton = 0;        // the search buttons' state (0 or 1)
    int32_t Searching = 0;
    int32_t StartPending = 0, StopPending = 0;
    int32_t BookIndex = 0;           // 0-10
    int32_t BookTicks = 0;
    int32_t ServerTicks = 0;
    int32_t RebuildCountdown = 0;
    int32_t TickStarted = 0;
    uint32_t NextTick = 0;           // ms
};

ConnectionScreenState& GetConnectionScreenState();

// What the screens call of the network where tests put their own: an
// address-book entry's try and the session search. Empty: the session
// layer's.
struct ConnectionHooks {
    std::function<int32_t(int32_t index)> TryBookEntry;
    std::function<uint32_t(int32_t flag)> EnumerateSessions;
};
void SetConnectionHooksForTest(ConnectionHooks hooks);

// This program's version word (major x 65536 + minor) and program-file
// checksum, which a joinable session must carry. The checksum is 0 until the
// program sets it at start-up.
uint32_t ProgramVersionWord();
void SetProgramFileChecksum(uint32_t checksum);
uint32_t GetProgramFileChecksum();
// The level name of a session's checksum and name length (the level
// catalogue's; by default the unknown level's text).
using SessionLevelNameResolver = std::function<void(uint16_t crc, size_t length, char16_t* out, size_t count)>;
void SetSessionLevelNameResolver(SessionLevelNameResolver resolver);

// One session's row and joinable flag.
std::u16string SessionRowText(const SessionDescBytes& desc, bool& joinable);
// Appends or replaces (same instance) one found session; false when the
// array is full.
bool HoldSession(const SessionDescBytes& desc);
// Copies the session layer's findings into the held sessions.
void MergeFoundSessions();
// Rebuilds the rows from the held sessions.
void BuildSessionRows();
// Merges, searches and rebuilds; 1 when the search answered, 0 on error
// (the status names a connecting search or an unknown host).
int32_t BuildSessionList(CFrontEndComponent& frontEnd);

// "old tOWER guard" becomes "Old Tower Guard".
std::u16string TitleCase(const std::u16string& text);
// Reads the player-name and game-name inputs (an empty one takes text 83),
// keeps them title-cased. 1 when both are present.
int32_t TitleCaseNames(CFrontEndComponent& frontEnd, int32_t window, int32_t playerKey, int32_t gameKey);
// Fills the name fields of window 10, 11 or 39 from the settings.
void SetDefaultNames(CFrontEndComponent& frontEnd, int32_t window);

// The service list (command 8) and the chosen service (command 13).
void BuildServiceList(CFrontEndComponent& frontEnd);
int32_t ConnectToService(CFrontEndComponent& frontEnd);
void SetUpAddressFields(CFrontEndComponent& frontEnd, const ZKRPlayServiceDesc& service);
int32_t ConnectPresetService(uint16_t port);

// The search buttons; flipOnly: the search ended by itself (state and
// label change, no request).
void ToggleSessionSearch(CFrontEndComponent& frontEnd, int32_t flipOnly = 0);
// The connection windows' per-frame update.
void UpdateConnectionScreen(CFrontEndComponent& frontEnd);
// The lobby after a create: screen 16, window 32.
void OpenHostedLobby(CFrontEndComponent& frontEnd);

// Table callbacks.
void ConnectionSearchButton(int32_t value1, int32_t value2, void* owner);
void ConnectionPlayerNameEntered(int32_t value1, int32_t value2, void* owner);
void ConnectionGameNameEntered(int32_t value1, int32_t value2, void* owner);
int32_t FrontEndConnectionFrame(CWindow* window, int32_t zero, void* owner);
int32_t ServiceListCount(CListBox* list, void* owner);
const char16_t* ServiceListRow(CListBox* list, int32_t row, void* owner);
int32_t SessionListCount(CListBox* list, void* owner);
const char16_t* SessionListRow(CListBox* list, int32_t row, void* owner);
void SessionListPress(int32_t row, int32_t zero, void* owner);
void DrawConnectionStatus(CButton* gadget, void* owner);
void DrawSessionList(CButton* gadget, void* owner);
// The lobby title (gadget 443 of window 32): the game name hosted or
// joined, centred in front-end font 9; nothing before a create or join.
void DrawLobbyTitle(CButton* gadget, void* owner);
