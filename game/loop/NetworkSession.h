#pragma once
// NetworkSession: the program's one object in front of the network library
// (ZKRPlay). It starts, stops and restarts the library, lists the connection
// services and sets one up with the connection settings, lists, creates and
// joins sessions, reads the session's players, sends data, guaranteed data
// and chat, and routes the library's events, which arrive on the library's
// network thread, to four handler slots that the current user of the
// network (the multiplayer turn source, the network test console) fills.
//
// Threads: everything runs on the main thread except where a comment says
// "any thread". The layer keeps one lock; it guards the player entries, the
// session list and the handler slots, and is held only while they are copied
// or written, never across a library call or a handler.
//
// Handler slots: writing a slot waits until a handler running in the slot's
// old function has returned, so a user may free its context as soon as its
// clear returns. Writing a slot from inside a handler would wait for itself:
// it is refused (result 0, one log line).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/net/ZKRPlay.h"

// A kept service: valid 1 and the library's description (owned by the
// library, alive while it is started).
struct NetworkServiceRef {
    int32_t Valid = 0;
    const ZKRPlayServiceDesc* Description = nullptr;
};

// A listed session: valid 1 and a copy of its 164-byte description (a copy,
// because the list may be rewritten by a search answer at any time).
struct NetworkSessionRef {
    int32_t Valid = 0;
    uint8_t Description[kSessionDescSize] = {};
};

// One present player as GetPlayerList gives it: 77 bytes without gaps, read
// and written field by field (little-endian): 1 at 0 (in use), the name at 4
// (32 wide characters, at most 31 used, zero-ended), the library's player id
// at 68, the player number at 72, the host nibble as an int at 73.
namespace LobbyPlayerOffset {
constexpr size_t InUse = 0;
constexpr size_t Name = 4;
constexpr size_t Id = 68;
constexpr size_t Number = 72;
constexpr size_t HostNibble = 73;
} // namespace LobbyPlayerOffset
inline constexpr size_t kLobbyPlayerNameChars = 32;

struct LobbyPlayerRecord {
    static constexpr size_t kSize = 77;
    uint8_t Bytes[kSize] = {};

    int32_t InUse() const { return int32_t(Read32(LobbyPlayerOffset::InUse)); }
    uint32_t Id() const { return Read32(LobbyPlayerOffset::Id); }
    uint8_t Number() const { return Bytes[LobbyPlayerOffset::Number]; }
    // Not 0 on the session's host.
    int32_t HostNibble() const { return int32_t(Read32(LobbyPlayerOffset::HostNibble)); }
    // The name up to its terminator.
    std::u16string Name() const
    {
        std::u16string name;
        for (size_t i = 0; i < kLobbyPlayerNameChars; ++i) {
            const size_t at = LobbyPlayerOffset::Name + 2 * i;
            const char16_t c = char16_t(Bytes[at] | Bytes[at + 1] << 8);
            if (!c)
                break;
            name.push_back(c);
        }
        return name;
    }

private:
    uint32_t Read32(size_t at) const
    {
        return uint32_t(Bytes[at]) | uint32_t(Bytes[at + 1]) << 8 | uint32_t(Bytes[at + 2]) << 16 |
               uint32_t(Bytes[at + 3]) << 24;
    }
};
static_assert(sizeof(LobbyPlayerRecord) == 77, "LobbyPlayerRecord is 77 bytes");

// The address elements SetupConnection hands to the library, with the
// records and texts they point at.
struct NetworkAddress {
    static constexpr int kMaxElements = 32;
    NetworkAddressElement Elements[kMaxElements] = {};
    int32_t Count = 0;
    // What the elements point at: the connection settings as wide text.
    char16_t Phone[64] = {};       // phone number
    char16_t Modem[256] = {};      // modem name
    char16_t Address[64] = {};     // Internet address
    uint8_t ComPort[20] = {};      // serial-port settings (DPCOMPORTADDRESS layout)
    MpaidINetRecord INet = {};
    MpaidModemRecord ModemRecord = {};
    ZKRGuid Service = {};
};

// The handler slots' functions. Each runs on the library's network thread.
// Chat: sender number, zero-ended wide text.
using NetworkChatHandler = void (*)(uint32_t sender, const char16_t* text, void* context);
// Data: the bytes, their length, the sender number.
using NetworkDataHandler = void (*)(const uint8_t* bytes, uint32_t length, uint32_t sender, void* context);
// Guaranteed-send result: the library's record, its size (12 + data), sender.
using NetworkGuaranteedHandler = void (*)(const ZKRPlayGuaranteedResult* record, uint32_t size, uint32_t sender,
                                          void* context);
// System events 1, 2 (a player left; a2 points at its 32-bit id), 3, 10, 12.
using NetworkSystemHandler = void (*)(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context);

// Services kept at most, and the session list's growth step.
inline constexpr int32_t kNetworkMaxServices = 16;
inline constexpr int32_t kNetworkSessionGrowth = 64;
// Destinations.
inline constexpr uint32_t kNetworkToHost = ZKRPLAY_TO_HOST;
inline constexpr uint32_t kNetworkToAll = ZKRPLAY_TO_ALL;
// A create or join that keeps answering "connecting" is given up after this
// long (ms of the platform clock), trying again every kNetworkRetryMs.
inline constexpr uint32_t kNetworkConnectGiveUpMs = 15000;
inline constexpr uint32_t kNetworkRetryMs = 5;
// How long the modem search keeps asking (ms).
inline constexpr uint32_t kNetworkModemSearchMs = 10000;
// How long the console's search waits for a first answer (ms).
inline constexpr uint32_t kNetworkSearchWaitMs = 1000;

// The program's own application identifier, the same in every copy.
extern const ZKRGuid ApplicationGuid;

class NetworkSession {
public:
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    // The one object (its fields are public for the lobby and for tests).
    static NetworkSession& Instance();

    // 1 when the library started and its services were listed; else 0 with
    // no library object.
    static int Open();
    // Frees the session list, shuts the library down and deletes it. Safe
    // when nothing is open. Not from inside a handler.
    static void Close();
    // Restarts the library (Open when there is none); handlers, session list
    // and LocalNumber stay. 1 or 0.
    static int32_t Reopen();

    static int32_t GetService(int32_t index, NetworkServiceRef& out);
    static int32_t SetupService(const NetworkServiceRef& service);
    // The test console's blocking search; 1 when the search worked.
    static int32_t LookForSessions();
    // Empties the list and asks the library to search (flag set: repeated
    // search, else stop searching); the library's result.
    static uint32_t EnumerateSessions(int32_t flag);
    static int32_t GetSession(int32_t index, NetworkSessionRef& out);
    static int32_t GetSessionCount();
    // 1 as host with *playerId set, else 0.
    static int32_t CreateSession(const char16_t* sessionName, const char16_t* playerName, uint32_t* playerId,
                                 int32_t maxPlayers);
    static int32_t JoinSession(const NetworkSessionRef& session, const char16_t* playerName, uint32_t* playerId);

    static int32_t GetPlayerCount(int32_t* count);
    // Any thread.
    static int32_t IsPlayerPresent(int32_t number);
    static int32_t RefreshPlayers();
    // 1 with the present players in slot order, 0 without a session.
    static int32_t GetPlayerList(LobbyPlayerRecord out[kZKRPlayMaxPlayers], int32_t* count);
    // Any thread: the local entry's host nibble (not 0 on the host).
    static int32_t GetLocalPlayerState();
    // Any thread: the number of the player with that library id, -1 when no
    // entry has it.
    static int32_t GetPlayerNumberById(uint32_t id);
    // Present players before the local one; 0 when it is not listed.
    static int32_t GetLocalPlayerPosition();
    // A copy of the player entries as last read (336 bytes); any thread.
    // Each entry of 42 bytes: the state at 0, the number at 5, the name at
    // 6 (16 wide characters) and the library's 32-bit player id at byte 38,
    // after the name; the lobby reads the id from byte 38 too, never from
    // byte 6.
    static void CopyPlayerInfo(uint8_t out[kPlayerInfoSize]);
    // The game has started: on the host, the library refuses every join
    // from now until the session ends, whatever EnableNewPlayers is told
    // later, so no machine that is not a player of the game receives any
    // of it; a joining machine is told by a refusal. 1 on the host, 0
    // elsewhere (nothing to close) or without a library.
    static int32_t CloseToNewPlayers();

    // Any thread. 1 when the library answers done or "no such player".
    static int32_t SendData(const void* bytes, uint32_t length, uint32_t destination);
    static int32_t SendGuaranteedData(const void* bytes, uint32_t length, uint32_t destination);
    static int32_t SendChat(const char16_t* text, uint32_t destination);

    // The text of a library result code (static text, valid for ever).
    static const char* ResultText(uint32_t code);

    // The handler slots. 1, or 0 when refused (from inside a handler).
    static int32_t SetChatHandler(NetworkChatHandler handler, void* context);
    static int32_t SetDataHandler(NetworkDataHandler handler, void* context);
    static int32_t SetGuaranteedHandler(NetworkGuaranteedHandler handler, void* context);
    static int32_t SetSystemHandler(NetworkSystemHandler handler, void* context);
    // All four cleared.
    static int32_t ClearHandlers();

    // The library's callbacks.
    static void OnLibraryEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context);
    static void OnService(const ZKRPlayServiceDesc* description, const char16_t* name, const ZKRGuid* identifier,
                          uint32_t flags, void* context);
    static void OnSession(const uint8_t* description, void* context);
    // True when the service is not reachable by an Internet address; an
    // accepted Internet service becomes the preferred one.
    static bool RejectService(const ZKRPlayServiceDesc* description);
    // Builds the address elements of a service from the connection settings.
    static void BuildAddress(const ZKRPlayServiceDesc* description, NetworkAddress& out);
    static int32_t SetupConnection(const ZKRPlayServiceDesc* description);

    // The library object (null when closed); any thread.
    static ZKRPlay* GetLibrary() { return Instance().Library.load(std::memory_order_acquire); }

    // Test hook: replaces the library's create and join calls (each try);
    // an empty function restores them.
    using ConnectAttempt = std::function<uint32_t(uint32_t* playerId)>;
    static void SetConnectAttemptForTest(ConnectAttempt attempt);

    // ---- the fields --------------------------------------------------------
    std::atomic<uint32_t> CallbackCount{0};   // library callbacks received (a statistic)
    int32_t Opened = 0;
    int32_t ModemService = 0;                 // the service set up last is the modem service
    std::atomic<ZKRPlay*> Library{nullptr};
    int32_t ServiceCount = 0;                 // 0..16
    const ZKRPlayServiceDesc* Services[kNetworkMaxServices] = {};
    int32_t SessionCount = 0;                 // under the lock
    struct FreeBlock {
        void operator()(uint8_t* block) const;
    };
    // SessionCapacity descriptions of 164 bytes, under the lock.
    std::unique_ptr<uint8_t[], FreeBlock> Sessions;
    int32_t SessionCapacity = 0;              // under the lock
    using AnyHandler = void (*)();
    struct Slot {
        AnyHandler Function = nullptr;       // one of the four handler types
        void* Context = nullptr;
        int32_t Running = 0;                  // handlers running in it now
    };
    Slot ChatHandler, DataHandler, GuaranteedHandler, SystemHandler;   // under the lock
    uint8_t PlayerInfo[kPlayerInfoSize] = {}; // 8 entries of 42 bytes, under the lock
    int32_t PresentCount = 0;                 // under the lock
    std::atomic<int32_t> LocalNumber{0};
    uint8_t PreferredService = 255;           // 255: none

private:
    NetworkSession() = default;
    ~NetworkSession();

    static int32_t SetSlot(Slot& slot, AnyHandler function, void* context);
    static uint32_t Connect(const std::function<uint32_t(uint32_t*)>& attempt, uint32_t* playerId,
                            const char* what);
    // Reads the entries from the library into PlayerInfo; 1, or 0 (nothing
    // changed) when the library cannot.
    static int32_t Refresh();
    static int32_t SendWithFlags(const void* bytes, uint32_t length, uint32_t destination, uint32_t flags);

    std::mutex m_lock;
    std::condition_variable m_slotIdle;
    ConnectAttempt m_connectAttempt;
};
