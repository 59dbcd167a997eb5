#pragma once
// ZKRPlay: the network library object that carries all multiplayer traffic,
// over ENet on UDP.
//
// The host takes at most two connections at a time that have not joined
// from one IPv4 address (further ones are closed at once) and closes a
// connection that has not sent its join within 2 s, so that silent
// connections cannot keep joiners out.
//
// One machine hosts a session and every other machine keeps one connection
// to it (a star): the host forwards each message to its addressees, stamping
// the sender number it gave the sending connection. Player numbers are 0..7,
// the host is 0. Data (plain and guaranteed) and chat arrive reliably and in
// order per sender and receiver.
//
// Events reach the event callback from the library's network thread, one
// at a time, in arrival order, and only after SetupConnection; a datagram
// is delivered by the thread that its arrival woke. A callback may call any
// operation except ShutdownNetwork (those that need the network thread run
// at once), and holds up the network while it runs.
#include <cstddef>
#include <cstdint>
#include <memory>

// Results: single bits.
enum : uint32_t {
    ZKRPLAY_CONNECTING = 1,
    ZKRPLAY_OK = 2,
    ZKRPLAY_SESSIONLOST = 4,
    ZKRPLAY_BUSY = 8,
    ZKRPLAY_BUFFERTOOSMALL = 16,
    ZKRPLAY_ERROR = 32,
    ZKRPLAY_INVALIDPLAYER = 64,
    ZKRPLAY_NOMESSAGES = 128,
    ZKRPLAY_SESSIONTERMINATED = 256,
    ZKRPLAY_UNKNOWNHOSTNAME = 262144,
    ZKRPLAY_NOTHOST = 524288,
    ZKRPLAY_INVALIDPARAMS = 1048576,
};

// Events (the event argument of the event callback).
enum : int32_t {
    ZKRPLAY_EVENT_PLAYERLEFT = 2,   // a1 player number, a2 points at its 32-bit id
    ZKRPLAY_EVENT_DATA = 4,         // a1 sender number, a2 bytes, a3 length
    ZKRPLAY_EVENT_GUARANTEED = 5,   // a1 sender number, a2 ZKRPlayGuaranteedResult, a3 size
    ZKRPLAY_EVENT_CHAT = 6,         // a1 sender number, a2 zero-ended 16-bit text
    ZKRPLAY_EVENT_SESSIONLOST = 12, // this machine is no longer in the session
};

// Destinations of SendData and SendChat besides a player number 0..7.
constexpr uint32_t ZKRPLAY_TO_HOST = 0xFFFE;
constexpr uint32_t ZKRPLAY_TO_ALL = 0xFFFF;
// SendData flags.
constexpr uint32_t ZKRPLAY_SEND_GUARANTEED = 2;

constexpr int kZKRPlayMaxPlayers = 8;
// The longest the library waits (ms) before it sends again a datagram that
// was not acknowledged: its resend interval on a damaged link.
constexpr uint32_t kZKRPlayMaxResendWaitMs = 200;
// The largest message a send takes, in bytes.
constexpr uint32_t kZKRPlayMaxMessage = 16384;
constexpr int kZKRPlayNameChars = 16;        // player names, with the terminator
constexpr int kZKRPlaySessionNameChars = 32; // session names, with the terminator

// A 16-byte identifier (service, address type, application).
struct ZKRGuid {
    uint8_t bytes[16];
    friend bool operator==(const ZKRGuid& a, const ZKRGuid& b);
};

// The library's own address types and its one service.
extern const ZKRGuid MPAID_INet;
extern const ZKRGuid MPAID_MODEM;
extern const ZKRGuid ZKRPLAY_SERVICE_INTERNET;
// DirectPlay's address data types and modem service, as the program's own
// 16-byte values (no DirectPlay exists here). A DPAID_INet element (the
// address as zero-ended 16-bit text) serves as the address when no
// MPAID_INet element is given.
extern const ZKRGuid DPAID_ServiceProvider;
extern const ZKRGuid DPAID_INet;
extern const ZKRGuid DPAID_INetW;
extern const ZKRGuid DPAID_Phone;
extern const ZKRGuid DPAID_PhoneW;
extern const ZKRGuid DPAID_Modem;
extern const ZKRGuid DPAID_ModemW;
extern const ZKRGuid DPAID_ComPort;
extern const ZKRGuid DPSPGUID_MODEM;

// The description of a connection service handed to the service callback.
struct ZKRPlayServiceDesc {
    ZKRGuid identifier;
    int32_t addressTypeCount;
    const char16_t* name;
    const ZKRGuid* addressTypes;
};

// One element of a connection address: a type, the data's size in bytes and
// the data.
struct NetworkAddressElement {
    ZKRGuid type;
    uint32_t size;
    const void* data;
};

// The data of an MPAID_INet element: the host's address text (a dotted
// address or a host name; empty to host on every interface), its length in
// characters, and the port.
struct MpaidINetRecord {
    const char16_t* address;
    uint32_t length;
    uint16_t port;
};

// The data of an MPAID_MODEM element (kept for the address layout; no
// modem service exists).
struct MpaidModemRecord {
    const char16_t* modemName;
    uint32_t modemNameBytes;
    const char16_t* phoneNumber;
    uint32_t phoneNumberBytes;
};

// One entry of a guaranteed send's failure log: an addressee that left
// before it held the message.
struct ZKRPlayFailureEntry {
    uint32_t playerId;
    uint32_t reserved;
};

struct ZKRPlayFailureLog {
    uint32_t reserved[2];
    int32_t count;
    const ZKRPlayFailureEntry* entries;
};

// The record of event 5. The event's size argument is 12 + the data length.
struct ZKRPlayGuaranteedResult {
    uint32_t reserved;
    int32_t status;                     // 1 delivered, 3 failed
    const ZKRPlayFailureLog* failureLog; // null unless status is 3
    const uint8_t* data;
};
constexpr int32_t ZKRPLAY_GUARANTEED_DELIVERED = 1;
constexpr int32_t ZKRPLAY_GUARANTEED_FAILED = 3;
constexpr uint32_t kZKRPlayGuaranteedHeader = 12;

// Byte records.
constexpr size_t kSessionDescSize = 164;
constexpr size_t kPlayerInfoEntrySize = 42;
constexpr size_t kPlayerInfoSize = kZKRPlayMaxPlayers * kPlayerInfoEntrySize; // 336
constexpr size_t kSessionCreateRecordSize = 48;

// ZKRPLAY_SESSIONDESC, 164 bytes: version major x 65536 + minor at 0; the
// instance identifier at 4 (16 bytes); maximum players at 20; the host's
// IPv4 address (network order) at 24 and port at 28, filled by the
// searching machine from where the answer came; the host's word at 36; the
// player count at 40; four user words at 64..79; the name at 100 (32
// 16-bit characters).
namespace SessionDescOffset {
constexpr size_t Version = 0;
constexpr size_t Instance = 4;
constexpr size_t MaxPlayers = 20;
constexpr size_t HostAddress = 24;
constexpr size_t HostPort = 28;
constexpr size_t Word = 36;
constexpr size_t PlayerCount = 40;
constexpr size_t UserWords = 64;
constexpr size_t Name = 100;
} // namespace SessionDescOffset

// ZKRPLAY_PLAYERINFO entry, 42 bytes: state at 0 (low nibble present, high
// nibble host), number at 5, name at 6 (16 16-bit characters), id at 38.
// The 32-bit player id is at byte 38, after the whole name, and never at
// byte 6, where the name begins: the session layer, the lobby and every
// other reader of these entries take it from byte 38.
namespace PlayerInfoOffset {
constexpr size_t State = 0;
constexpr size_t Number = 5;
constexpr size_t Name = 6;
constexpr size_t Id = 38;
} // namespace PlayerInfoOffset

// SessionCreateRecord, 48 bytes: the size 48 at 0, the version at 4, the
// maximum players at 16 and 20.
namespace SessionCreateOffset {
constexpr size_t Size = 0;
constexpr size_t Version = 4;
constexpr size_t MaxPlayers = 16;
constexpr size_t MaxPlayers2 = 20;
} // namespace SessionCreateOffset

using ZKRPlayEventCallback = void (*)(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context);
using ZKRPlayServiceCallback = void (*)(const ZKRPlayServiceDesc* description, const char16_t* name,
                                        const ZKRGuid* identifier, uint32_t flags, void* context);
using ZKRPlaySessionCallback = void (*)(const uint8_t* sessionDesc, void* context);

// Test hooks: damage to plain data (flags 0) just before it is dispatched,
// own messages included, chosen from a seed. Acts only while every address
// of the session is on the loopback. Rates in parts per thousand.
struct ZKRPlayDataFaults {
    uint64_t seed = 1;
    uint32_t lossPerMille = 0;
    uint32_t duplicatePerMille = 0;
    uint32_t reorderPerMille = 0;
    uint32_t delayMinMs = 0;
    uint32_t delayMaxMs = 0;
};

// What the host takes from one connection; a test may lower or raise it.
struct ZKRPlayLimits {
    uint32_t messagesPerSecond = 1000;
    uint32_t bytesPerSecond = 256 * 1024;
    uint32_t burstSeconds = 2;      // the allowance above the steady rate
    uint32_t overFactor = 4;        // this many times over ...
    uint32_t overSeconds = 5;       // ... for this long drops the connection
};

// Counters a test reads to know that traffic was handled.
struct ZKRPlayCounters {
    uint64_t messagesReceived = 0;  // well-formed messages taken from connections
    uint64_t datagramsDropped = 0;  // bad datagrams and messages dropped
    uint64_t dataOverLimit = 0;     // plain data dropped over a connection's limits
    uint64_t queriesAnswered = 0;
    uint64_t queriesRefused = 0;    // over an address's answer rate
    // Connections the host closed before they joined: over the bound of
    // one address, or silent past the join's grace.
    uint64_t connectionsRefused = 0;
};

// Where the library writes its log lines (one line, no line end). Without
// a hook they go to standard error.
void SetZKRPlayLogHook(void (*hook)(const char* line));

class ZKRPlay {
public:
    ZKRPlay();
    ~ZKRPlay();
    ZKRPlay(const ZKRPlay&) = delete;
    ZKRPlay& operator=(const ZKRPlay&) = delete;

    // Nonzero when started. The callback receives every event.
    int32_t StartupNetwork(ZKRPlayEventCallback callback);
    // Leaves any session and stops the threads; returns after the last
    // callback. Refused (logged) from inside a callback.
    void ShutdownNetwork();

    // Calls back once per service before returning. 2 done.
    uint32_t EnumerateServices(ZKRPlayServiceCallback callback, void* context);
    // Without a buffer: 16 and the size needed; with one large enough: 2.
    uint32_t CreateNetworkAddress(const NetworkAddressElement* elements, int32_t count, void* buffer,
                                  uint32_t* size);
    // Nonzero on success; later event callbacks get this context.
    int32_t SetupConnection(const void* address, const ZKRGuid* application, void* context);

    // Flags 0 asks the connection's address once, 2 asks each second until
    // a call with flags 4. Answers come on the network thread. 2 started.
    uint32_t EnumerateSessions(uint32_t reserved, ZKRPlaySessionCallback callback, uint32_t flags,
                               void* context);
    // The record is a SessionCreateRecord; the flag 4 is not read.
    uint32_t CreateSession(uint32_t* playerNumber, const char16_t* sessionName,
                           const char16_t* playerName, const uint8_t* record, uint32_t flags);
    // 1 while connecting (call again), 2 joined, 32 refused or failed.
    uint32_t JoinSession(const uint8_t* sessionDesc, uint32_t* playerNumber, const char16_t* playerName,
                         const uint8_t* record);
    uint32_t DestroySession();

    uint32_t GetSessionDesc(uint8_t* sessionDesc, uint32_t* size);
    uint32_t SetSessionDesc(const uint8_t* sessionDesc, uint32_t size);
    // Nonzero with the eight 42-byte entries.
    int32_t GetPlayerInfo(uint8_t* entries);
    // 2 with the entry when the player exists, else 64.
    uint32_t GetPlayerDesc(uint8_t* entry, uint32_t number);
    // Host only: 0 refuses newcomers (a join is answered with a refusal),
    // nonzero lets them in again. 2, or 524288 on a joiner.
    uint32_t EnableNewPlayers(int32_t enable);
    // Host only: refuses every join from now until the session ends, and
    // EnableNewPlayers can no longer let anyone in; for a session whose
    // game has started. 2, or 524288 on a joiner.
    uint32_t SealSession();
    // On the host only: 2 dropped (it gets event 12, the others event 2),
    // 64 no such player, 32 on a joiner or for the host itself.
    uint32_t DumpPlayer(uint32_t number);

    uint32_t SendData(uint32_t destination, const void* bytes, uint32_t length, uint32_t flags,
                      uint32_t* out);
    uint32_t SendChat(uint32_t destination, const char16_t* text, uint32_t flags, uint32_t* out);
    uint32_t GetCurrentMs();

    // Test hooks.
    void SetDataFaults(const ZKRPlayDataFaults& faults);
    void SetLimits(const ZKRPlayLimits& limits);
    ZKRPlayCounters GetCounters();
    // The port the hosted session listens on (0 when none).
    uint16_t HostPort();
    // Feeds one datagram to this machine as if it came from connection
    // (a joined player number on the host, the host on a joiner) on a
    // channel, without a network; for the fuzz target.
    void InjectForTest(uint32_t number, uint8_t channel, const uint8_t* bytes, size_t length);
    // The host takes one datagram on a channel as if from a connection that
    // has just been made and has not joined (a join, or anything else a
    // stranger may send first); a player it lets in leaves again at once.
    void InjectJoinerForTest(uint8_t channel, const uint8_t* bytes, size_t length);
    // The host takes one datagram on its port as if from 127.0.0.1:fromPort
    // (a query is answered there).
    void InjectQueryForTest(const uint8_t* bytes, size_t length, uint16_t fromPort);
    // A searching machine takes one datagram as an answer from the address
    // it searches; with currentNonce, bytes 4..7 are replaced by the
    // current search's number first.
    void InjectAnswerForTest(const uint8_t* bytes, size_t length, bool currentNonce);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
