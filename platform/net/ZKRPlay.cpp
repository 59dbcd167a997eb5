// The network library stand-in over ENet. One thread per started object:
// the network thread owns the ENet host (or client) and the query socket,
// does every ENet call but the calling threads' direct sends, and hands the
// events to the callback one at a time at the end of each pass, without the
// lock. A datagram thus reaches the callback on the thread that the socket
// woke, with no hand-over between threads. The session state lives behind
// one lock that the network thread holds while it handles what arrived, and
// the calling threads hold while they send.
#include "platform/net/ZKRPlay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <enet/enet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/net/NetFaultDice.h"
#include "platform/net/NetWire.h"

using namespace netwire;

bool operator==(const ZKRGuid& a, const ZKRGuid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }

const ZKRGuid MPAID_INet = {{0x6d, 0x70, 0x61, 0x69, 0x64, 0x2d, 0x69, 0x6e, 0x65, 0x74, 0x2d, 0x64, 0x65, 0x65, 0x70, 0x73}};
const ZKRGuid MPAID_MODEM = {{0x6d, 0x70, 0x61, 0x69, 0x64, 0x2d, 0x6d, 0x6f, 0x64, 0x6d, 0x2d, 0x64, 0x65, 0x65, 0x70, 0x73}};
namespace {
constexpr ZKRGuid DirectPlayType(uint8_t kind)
{
    return {{'d', 'p', 'a', 'i', 'd', '-', 't', 'y', 'p', 'e', '-', 'd', 'e', 'e', 'p', kind}};
}
} // namespace
const ZKRGuid DPAID_ServiceProvider = DirectPlayType(1);
const ZKRGuid DPAID_INet = DirectPlayType(2);
const ZKRGuid DPAID_INetW = DirectPlayType(3);
const ZKRGuid DPAID_Phone = DirectPlayType(4);
const ZKRGuid DPAID_PhoneW = DirectPlayType(5);
const ZKRGuid DPAID_Modem = DirectPlayType(6);
const ZKRGuid DPAID_ModemW = DirectPlayType(7);
const ZKRGuid DPAID_ComPort = DirectPlayType(8);
const ZKRGuid DPSPGUID_MODEM = DirectPlayType(9);
const ZKRGuid ZKRPLAY_SERVICE_INTERNET = {{0x7a, 0x6b, 0x72, 0x2d, 0x73, 0x76, 0x63, 0x2d, 0x69, 0x6e, 0x65, 0x74, 0x2d, 0x64, 0x70, 0x73}};

namespace {

std::atomic<void (*)(const char*)> g_logHook{nullptr};

void Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (auto hook = g_logHook.load())
        hook(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

uint32_t NowMs() { return platform::MonotonicMilliseconds(); }

// Connection addresses built by CreateNetworkAddress: a tag, the port, the
// address length in characters and the characters.
constexpr uint32_t kAddressTag = 0x5a4b4e41; // "ANKZ"
constexpr uint32_t kMaxAddressChars = 255;
constexpr int kHostConnections = 16; // eight players and room for refusals
constexpr uint32_t kPeerTimeoutMs = 40000;
// A joiner waits this long for the host's answer to its join.
constexpr uint32_t kJoinTimeoutMs = 10000;
// The host closes a connection that has not sent its join this long after
// it connected (ms): a real joiner sends it at once, so a silent one is
// not a joiner and must not hold a connection slot.
constexpr uint32_t kJoinGraceMs = 2000;
// Connections from one address (IPv4, any port) that have not joined yet,
// at most; one more is closed at once. Joined players do not count, so
// machines behind one address can all play.
constexpr int kPendingPerAddress = 2;
constexpr uint32_t kQueryAnswersPerSecond = 10;
constexpr size_t kQueryRateTable = 64;
constexpr int kDirectGapUs = 200;
// The network thread services ENet at least this often (ms) when nothing
// arrives while datagrams wait for their acknowledgement or to be sent:
// ENet's resends run on that call. With nothing in flight, only ENet's
// pings (every 500 ms) and time-outs wait on the clock, and the thread
// sleeps up to kIdleTickMs: a machine of a game wakes far less often.
constexpr int kServiceTickMs = 5;
constexpr int kIdleTickMs = 50;
constexpr uint16_t kDefaultPort = 7575; // the connection settings' default
// The longest wait (ms) before a datagram that was not acknowledged is
// sent again. ENet doubles its wait with each resend and sizes it from the
// measured round trip; a machine that got no processor for a few seconds
// measures round trips of seconds and doubles its way to waits of seconds,
// and since data arrives in order, everything behind a lost datagram then
// waits as long: a peer that was only slow looks silent to the others long
// after it has woken. Capped, a lost datagram costs at most this much more
// than the stall itself. Losing the connection still takes kPeerTimeoutMs.
constexpr uint32_t kMaxResendWaitMs = kZKRPlayMaxResendWaitMs;
// Guaranteed messages the host tracks at once; past this the oldest fails
// for those that never acknowledged it, so a peer that withholds its
// acknowledgements cannot grow the table without end.
constexpr size_t kMaxPending = 1024;

// A name from outside: at most chars-1 characters, control characters
// replaced; false when no terminator comes within the field.
bool CleanName(const uint8_t* field, size_t chars, char16_t* out)
{
    size_t i = 0;
    for (; i < chars; ++i) {
        char16_t c = Get16(field + 2 * i);
        if (c == 0) break;
        out[i] = (c < 0x20 || c == 0x7F) ? u'?' : c;
    }
    if (i == chars) return false;
    for (; i < chars; ++i) out[i] = 0;
    return true;
}

// A name given by the caller: cut to fit, control characters replaced.
void CopyLocalName(const char16_t* text, size_t chars, char16_t* out)
{
    size_t i = 0;
    for (; text && i + 1 < chars && text[i]; ++i) out[i] = (text[i] < 0x20 || text[i] == 0x7F) ? u'?' : text[i];
    for (; i < chars; ++i) out[i] = 0;
}

void PutName(uint8_t* field, const char16_t* name, size_t chars)
{
    for (size_t i = 0; i < chars; ++i) Put16(field + 2 * i, name[i]);
}

bool IsLoopback(uint32_t hostNetworkOrder)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&hostNetworkOrder);
    return b[0] == 127;
}

// One event on its way to the callback.
struct Item {
    int32_t event = 0;
    uint32_t a1 = 0;
    uint32_t id = 0;
    int32_t status = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> failed;
    ZKRPlaySessionCallback sessionCallback = nullptr;
    void* sessionContext = nullptr;
};

enum class Role { None, Host, Joining, Joined };

struct Player {
    bool present = false;
    uint32_t id = 0;
    char16_t name[kZKRPlayNameChars] = {};
    int conn = -1; // the host's connection index; -1 for the host itself
};

// Per connection on the host: what it may send (token buckets in
// thousandths, refilled by the millisecond) and how far over it has been.
struct Limiter {
    uint64_t messageTokens = 0;
    uint64_t byteTokens = 0;
    uint32_t lastMs = 0;
    uint32_t windowStartMs = 0;
    uint64_t windowMessages = 0;
    uint64_t windowBytes = 0;
    uint32_t heavyRun = 0;
    bool started = false;
};

struct Conn {
    bool used = false;
    int number = -1; // the player number once joined
    uint32_t connectId = 0;
    uint32_t connectedMs = 0;
    uint32_t address = 0; // IPv4, network order
    Limiter limiter;
};

struct Out {
    int peer;
    uint32_t connectId;
    uint8_t channel;
    bool disconnect;
    uint32_t disconnectReason;
    std::vector<uint8_t> bytes;
};

// A guaranteed message the host tracks until every addressee holds it.
struct Pending {
    uint64_t order = 0;  // when it was taken, to find the oldest
    uint8_t waiting = 0; // player mask
    std::vector<uint32_t> failed;
    std::vector<uint8_t> data; // kept only when the host sent it
};

// A guaranteed message this machine sent, until its result comes.
struct LocalPending {
    std::vector<uint8_t> data;
    std::vector<uint32_t> addressees; // ids, for a failure when the session is lost
};

thread_local ZKRPlay::Impl* t_interceptOwner = nullptr;

} // namespace

struct ZKRPlay::Impl {
    // Set once by StartupNetwork / SetupConnection.
    // Read by the network thread without the lock while it delivers.
    std::atomic<ZKRPlayEventCallback> callback{nullptr};
    std::atomic<void*> context{nullptr};
    bool started = false;
    bool connectionSet = false;
    ZKRGuid application{};
    std::string addressText;
    uint16_t port = 0;

    // Threads.
    std::thread netThread;
    std::atomic<bool> stopNet{false};
    int wakeFd = -1;
    std::atomic<bool> wakePending{false};
    std::chrono::steady_clock::time_point lastDirectSend{};
    std::atomic<std::thread::id> netId{};

    // Session state, under lock.
    std::mutex lock;
    ENetHost* host = nullptr;
    ENetSocket querySocket = ENET_SOCKET_NULL;
    std::vector<std::function<void()>> jobs;
    std::vector<Out> outgoing;
    std::vector<Item> posts;
    Role role = Role::None;
    bool loopbackOnly = false;
    uint8_t desc[kSessionDescSize] = {};
    Player players[kZKRPlayMaxPlayers];
    uint32_t lastLeftId[kZKRPlayMaxPlayers] = {};
    int localNumber = 0;
    bool newPlayers = true;
    // Set by SealSession: every join is refused until the session ends,
    // whatever EnableNewPlayers is told.
    bool sealed = false;
    uint32_t nextId = 1;
    std::vector<Conn> conns;
    std::map<std::pair<uint8_t, uint32_t>, Pending> pending;
    uint64_t nextPendingOrder = 0;
    std::map<uint32_t, LocalPending> localPending;
    uint32_t nextSequence = 1;
    uint32_t joinResult = 0;
    uint32_t joinDeadline = 0;
    ENetAddress joinAddress{};
    uint8_t joinRecordVersion[4] = {};
    char16_t joinName[kZKRPlayNameChars] = {};
    // Search.
    bool searching = false;    // answers to searchNonce are taken
    bool searchRepeat = false; // a query each second
    bool queryDue = false;
    uint32_t searchNonce = 0;
    uint32_t nextQueryMs = 0;
    ENetAddress searchTarget{};
    ZKRPlaySessionCallback sessionCallback = nullptr;
    void* sessionContext = nullptr;
    struct QueryRate {
        uint32_t address = 0;
        uint32_t windowStartMs = 0;
        uint32_t count = 0;
        uint32_t lastMs = 0;
    };
    std::vector<QueryRate> queryRates;
    std::unordered_map<uint64_t, uint32_t> lastLogMs;
    ZKRPlayLimits limits;
    ZKRPlayCounters counters;
    std::mt19937 idRandom{std::random_device{}()};

    // Events on their way to the callback, under lock: ready in order, and
    // those the test faults hold back until their time.
    std::deque<Item> ready;
    std::multimap<std::chrono::steady_clock::time_point, Item> delayed;
    // JoinSession's caller waits here for the join's answer.
    std::condition_variable joinAnswered;
    bool faultsOn = false;
    ZKRPlayDataFaults faults;
    NetFaultDice dice;

    // ---- logging -------------------------------------------------------
    // A bad datagram is logged at most once a second per peer.
    void LogBad(uint64_t peerKey, const char* what, size_t length)
    {
        ++counters.datagramsDropped;
        const uint32_t now = NowMs();
        auto it = lastLogMs.find(peerKey);
        if (it != lastLogMs.end() && now - it->second < 1000) return;
        if (lastLogMs.size() > 256) lastLogMs.clear();
        lastLogMs[peerKey] = now;
        Log("Network: dropped a bad message from peer %llu (%s, %zu bytes)",
            static_cast<unsigned long long>(peerKey), what, length);
    }

    // A log line at most once a second per key.
    __attribute__((format(printf, 3, 4))) void LogRated(uint64_t key, const char* format, ...)
    {
        const uint32_t now = NowMs();
        auto it = lastLogMs.find(key);
        if (it != lastLogMs.end() && now - it->second < 1000) return;
        if (lastLogMs.size() > 256) lastLogMs.clear();
        lastLogMs[key] = now;
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        Log("%s", line);
    }

    // Host: connections from address (network order) that have not joined.
    int PendingFrom(uint32_t address) const
    {
        int count = 0;
        for (const Conn& c : conns)
            if (c.used && c.number < 0 && c.address == address) ++count;
        return count;
    }

    // ---- dispatch ------------------------------------------------------
    // Events are gathered under the lock while a pass of the network
    // thread or one call runs, and queued for delivery together by
    // FlushPosts; the network thread delivers them at the end of its pass.
    void Post(Item&& item) { posts.push_back(std::move(item)); }

    void PostData(uint32_t sender, const uint8_t* bytes, size_t length)
    {
        Item item;
        item.event = ZKRPLAY_EVENT_DATA;
        item.a1 = sender;
        item.bytes.assign(bytes, bytes + length);
        posts.push_back(std::move(item));
    }

    bool OnNetThread() const { return std::this_thread::get_id() == netId.load(); }

    // Plain data passes the test faults here, in the order it came, when
    // they are on and the session is on the loopback only. Under lock. A
    // calling thread wakes the network thread to deliver; the network
    // thread itself delivers at the end of its pass anyway.
    void FlushPosts()
    {
        if (QueuePosts() && !OnNetThread()) Wake();
    }

    // FlushPosts without the wake: true when anything was queued for
    // delivery. Under lock.
    bool QueuePosts()
    {
        if (posts.empty()) return false;
        bool queued = false;
        for (Item& item : posts) {
            if (item.event != ZKRPLAY_EVENT_DATA || !faultsOn || !loopbackOnly) {
                ready.push_back(std::move(item));
                queued = true;
                continue;
            }
            if (dice.Chance(faults.lossPerMille)) continue;
            const int copies = dice.Chance(faults.duplicatePerMille) ? 2 : 1;
            for (int i = 0; i < copies; ++i) {
                uint32_t delay = dice.Range(faults.delayMinMs, faults.delayMaxMs);
                if (dice.Chance(faults.reorderPerMille)) delay += faults.delayMaxMs + dice.Range(1, 10);
                Item copy = (i + 1 < copies) ? item : std::move(item);
                if (delay == 0)
                    ready.push_back(std::move(copy));
                else
                    delayed.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay),
                                    std::move(copy));
                queued = true;
            }
        }
        posts.clear();
        return queued;
    }

    // Whether any connection has datagrams unacknowledged or not yet sent,
    // or is connecting or leaving (ENet's handshakes run on its clock).
    bool InFlight() const
    {
        if (!host) return false;
        for (size_t i = 0; i < host->peerCount; ++i) {
            const ENetPeer& peer = host->peers[i];
            if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
            if (peer.state != ENET_PEER_STATE_CONNECTED || !enet_list_empty(&peer.sentReliableCommands) ||
                !enet_list_empty(&peer.outgoingCommands) || !enet_list_empty(&peer.acknowledgements))
                return true;
        }
        return false;
    }

    // How long the network thread may wait for its sockets (ms): not at
    // all with events ready, until the first held-back event is due, and
    // at most kServiceTickMs while anything is in flight (ENet's resends
    // run on its clock), else kIdleTickMs (pings, time-outs).
    int PollTimeoutMs() const
    {
        if (!ready.empty()) return 0;
        int timeout = InFlight() ? kServiceTickMs : kIdleTickMs;
        if (!delayed.empty()) {
            const auto wait = delayed.begin()->first - std::chrono::steady_clock::now();
            // Rounded up, so the wait never ends before the event is due.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
            timeout = int(std::clamp<decltype(ms)>(ms, 0, timeout));
        }
        return timeout;
    }

    // Network thread, lock held on entry and on return: everything ready
    // (held-back events whose time has come included) goes to the
    // callback in order, one at a time, without the lock, so that a
    // callback may call the library. Events posted meanwhile wait for the
    // next pass, which then does not sleep.
    void DeliverReady(std::unique_lock<std::mutex>& guard)
    {
        const auto now = std::chrono::steady_clock::now();
        while (!delayed.empty() && delayed.begin()->first <= now) {
            ready.push_back(std::move(delayed.begin()->second));
            delayed.erase(delayed.begin());
        }
        if (ready.empty()) return;
        std::deque<Item> batch;
        batch.swap(ready);
        guard.unlock();
        for (Item& item : batch) {
            if (stopNet.load()) break;
            Deliver(item);
        }
        guard.lock();
    }

    void Deliver(Item& item)
    {
        if (item.sessionCallback) {
            item.sessionCallback(item.bytes.data(), item.sessionContext);
            return;
        }
        const ZKRPlayEventCallback callback = this->callback.load();
        void* const context = this->context.load();
        if (!callback) return;
        switch (item.event) {
        case ZKRPLAY_EVENT_DATA:
            callback(item.a1, reinterpret_cast<uintptr_t>(item.bytes.data()), item.bytes.size(), item.event, context);
            break;
        case ZKRPLAY_EVENT_CHAT:
            callback(item.a1, reinterpret_cast<uintptr_t>(item.bytes.data()), 0, item.event, context);
            break;
        case ZKRPLAY_EVENT_GUARANTEED: {
            std::vector<ZKRPlayFailureEntry> entries;
            for (uint32_t id : item.failed) entries.push_back({id, 0});
            ZKRPlayFailureLog failureLog{{0, 0}, static_cast<int32_t>(entries.size()), entries.data()};
            ZKRPlayGuaranteedResult result{0, item.status,
                                           item.status == ZKRPLAY_GUARANTEED_FAILED ? &failureLog : nullptr,
                                           item.bytes.data()};
            callback(item.a1, reinterpret_cast<uintptr_t>(&result), kZKRPlayGuaranteedHeader + item.bytes.size(),
                     item.event, context);
            break;
        }
        case ZKRPLAY_EVENT_PLAYERLEFT:
            callback(item.a1, reinterpret_cast<uintptr_t>(&item.id), 0, item.event, context);
            break;
        case ZKRPLAY_EVENT_SESSIONLOST:
            callback(0, 0, 0, item.event, context);
            break;
        default:
            break;
        }
    }

    void PostSimple(int32_t event, uint32_t a1, uint32_t id = 0)
    {
        Item item;
        item.event = event;
        item.a1 = a1;
        item.id = id;
        Post(std::move(item));
    }

    void PostChat(uint32_t sender, const char16_t* text, size_t chars)
    {
        Item item;
        item.event = ZKRPLAY_EVENT_CHAT;
        item.a1 = sender;
        item.bytes.resize((chars + 1) * 2);
        if (chars) std::memcpy(item.bytes.data(), text, chars * 2); // char16_t in memory, zero-ended
        item.bytes[chars * 2] = item.bytes[chars * 2 + 1] = 0;
        Post(std::move(item));
    }

    void PostGuaranteed(uint32_t sender, int32_t status, const uint8_t* data, size_t length,
                        std::vector<uint32_t> failed = {})
    {
        Item item;
        item.event = ZKRPLAY_EVENT_GUARANTEED;
        item.a1 = sender;
        item.status = status;
        item.bytes.assign(data, data + length);
        item.failed = std::move(failed);
        Post(std::move(item));
    }

    // ---- sending (under lock) -----------------------------------------
    // Sends from the calling thread (under lock, so never beside the
    // network thread's own use of ENet): a lone message goes out at once;
    // in a burst, the messages after the first within kDirectGapUs are
    // left to the network thread, which bundles them. The datagrams leave
    // before anything is queued for this machine itself. True when the
    // network thread must be woken (to send, or to deliver this machine's
    // own copy); the caller wakes it once it has released the lock
    // (WakeAfterUnlock), so that the woken thread neither takes the
    // processor from a sender that still has datagrams to hand to the
    // socket nor blocks on the lock the sender holds.
    [[nodiscard]] bool SendNow()
    {
        const auto now = std::chrono::steady_clock::now();
        bool wake = true;
        if (host && now - lastDirectSend >= std::chrono::microseconds(kDirectGapUs)) {
            lastDirectSend = now;
            FlushOutgoing();
            enet_host_flush(host);
            wake = false;
        }
        if (QueuePosts() && !OnNetThread()) wake = true;
        return wake;
    }

    // Declared before a call's lock_guard, so that it runs after the lock
    // is released: wakes the network thread when due is set.
    struct WakeAfterUnlock {
        Impl& d;
        bool due = false;
        ~WakeAfterUnlock()
        {
            if (due) d.Wake();
        }
    };

    // One wake-up at a time: sends that come while one is pending ride on it.
    void Wake()
    {
        uint64_t one = 1;
        if (wakeFd >= 0 && !wakePending.exchange(true)) (void)!write(wakeFd, &one, sizeof one);
    }

    void SendTo(int peer, uint32_t connectId, const uint8_t* bytes, size_t length)
    {
        outgoing.push_back({peer, connectId, ChannelOf(bytes[0]), false, 0, std::vector<uint8_t>(bytes, bytes + length)});
    }

    // To a player number: on the host, that player's connection; on a
    // joiner, always the host.
    void SendToNumber(int number, const uint8_t* bytes, size_t length)
    {
        if (role == Role::Host) {
            const Player& p = players[number];
            if (!p.present || p.conn < 0) return;
            SendTo(p.conn, conns[p.conn].connectId, bytes, length);
        } else {
            SendTo(0, 0, bytes, length);
        }
    }

    void Disconnect(int conn, uint32_t reason)
    {
        outgoing.push_back({conn, conns[conn].connectId, 0, true, reason, {}});
    }

    // ---- records --------------------------------------------------------
    void FillPlayerInfo(uint8_t* out) const
    {
        std::memset(out, 0, kPlayerInfoSize);
        for (int n = 0; n < kZKRPlayMaxPlayers; ++n) {
            const Player& p = players[n];
            if (!p.present) continue;
            uint8_t* e = out + n * kPlayerInfoEntrySize;
            e[PlayerInfoOffset::State] = n == 0 ? 0x11 : 0x01;
            e[PlayerInfoOffset::Number] = uint8_t(n);
            PutName(e + PlayerInfoOffset::Name, p.name, kZKRPlayNameChars);
            Put32(e + PlayerInfoOffset::Id, p.id);
        }
    }

    int PresentCount() const
    {
        int count = 0;
        for (const Player& p : players) count += p.present ? 1 : 0;
        return count;
    }

    void RefreshDescCount() { Put32(desc + SessionDescOffset::PlayerCount, uint32_t(PresentCount())); }

    // Reads a description from the host; false when it is malformed.
    static bool CheckDesc(const uint8_t* in, uint8_t* out)
    {
        const uint32_t count = Get32(in + SessionDescOffset::PlayerCount);
        const uint32_t maximum = Get32(in + SessionDescOffset::MaxPlayers);
        if (count > kZKRPlayMaxPlayers || maximum < 1 || maximum > kZKRPlayMaxPlayers) return false;
        char16_t name[kZKRPlaySessionNameChars];
        if (!CleanName(in + SessionDescOffset::Name, kZKRPlaySessionNameChars, name)) return false;
        std::memcpy(out, in, kSessionDescSize);
        PutName(out + SessionDescOffset::Name, name, kZKRPlaySessionNameChars);
        return true;
    }

    // Reads a player table from the host into players; false (and nothing
    // changed) when it is malformed.
    bool ReadPlayers(const uint8_t* in, int mustHold)
    {
        Player next[kZKRPlayMaxPlayers];
        for (int n = 0; n < kZKRPlayMaxPlayers; ++n) {
            const uint8_t* e = in + n * kPlayerInfoEntrySize;
            const uint8_t state = e[PlayerInfoOffset::State];
            if (state == 0) continue;
            if (state != (n == 0 ? 0x11 : 0x01) || e[PlayerInfoOffset::Number] != n) return false;
            if (!CleanName(e + PlayerInfoOffset::Name, kZKRPlayNameChars, next[n].name)) return false;
            next[n].present = true;
            next[n].id = Get32(e + PlayerInfoOffset::Id);
        }
        if (!next[0].present || !next[mustHold].present) return false;
        for (int n = 0; n < kZKRPlayMaxPlayers; ++n) players[n] = next[n];
        return true;
    }

    // ---- destinations ---------------------------------------------------
    // The players a message to destination reaches, as a mask; 0 when the
    // destination names nobody present.
    uint8_t Addressees(uint32_t destination) const
    {
        if (destination == ZKRPLAY_TO_ALL) {
            uint8_t mask = 0;
            for (int n = 0; n < kZKRPlayMaxPlayers; ++n)
                if (players[n].present) mask |= uint8_t(1u << n);
            return mask;
        }
        if (destination == ZKRPLAY_TO_HOST) destination = 0;
        if (destination < kZKRPlayMaxPlayers && players[destination].present) return uint8_t(1u << destination);
        return 0;
    }

    static bool ValidDestination(uint32_t destination)
    {
        return destination < kZKRPlayMaxPlayers || destination == ZKRPLAY_TO_HOST || destination == ZKRPLAY_TO_ALL;
    }

    // ---- host side ------------------------------------------------------
    void HostRemovePlayer(int number, bool notifyLeaver)
    {
        Player& p = players[number];
        if (!p.present) return;
        const uint32_t id = p.id;
        const int conn = p.conn;
        if (conn >= 0) {
            conns[conn].number = -1;
            // The join's grace again, for the connection to take what is
            // queued for it and leave before it is closed outright.
            conns[conn].connectedMs = NowMs();
            if (notifyLeaver) Disconnect(conn, 1);
        }
        p = Player{};
        lastLeftId[number] = id;
        RefreshDescCount();
        // Guaranteed messages waiting for it fail for it; those it sent are
        // forgotten.
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->first.first == number) {
                it = pending.erase(it);
                continue;
            }
            if (it->second.waiting & (1u << number)) {
                it->second.waiting &= uint8_t(~(1u << number));
                it->second.failed.push_back(id);
                if (it->second.waiting == 0) {
                    CompletePending(it->first, it->second);
                    it = pending.erase(it);
                    continue;
                }
            }
            ++it;
        }
        PostSimple(ZKRPLAY_EVENT_PLAYERLEFT, uint32_t(number), id);
        uint8_t left[kLeftSize] = {kLeft, uint8_t(number)};
        Put32(left + 2, id);
        uint8_t table[kPlayersSize] = {kPlayers};
        FillPlayerInfo(table + 1);
        for (int n = 1; n < kZKRPlayMaxPlayers; ++n) {
            if (!players[n].present) continue;
            SendToNumber(n, left, sizeof left);
            SendToNumber(n, table, sizeof table);
        }
    }

    // Tells the origin of a guaranteed message how it went.
    void CompletePending(const std::pair<uint8_t, uint32_t>& key, Pending& p)
    {
        const int32_t status = p.failed.empty() ? ZKRPLAY_GUARANTEED_DELIVERED : ZKRPLAY_GUARANTEED_FAILED;
        if (key.first == 0) {
            PostGuaranteed(0, status, p.data.data(), p.data.size(), p.failed);
            return;
        }
        if (!players[key.first].present) return;
        const size_t count = std::min<size_t>(p.failed.size(), 7);
        uint8_t result[kResultHeader + 7 * 4] = {kResult};
        Put32(result + 1, key.second);
        result[5] = uint8_t(status);
        result[6] = uint8_t(count);
        for (size_t i = 0; i < count; ++i) Put32(result + kResultHeader + 4 * i, p.failed[i]);
        SendToNumber(key.first, result, kResultHeader + 4 * count);
    }

    void TrackPending(const std::pair<uint8_t, uint32_t>& key, Pending&& p)
    {
        if (pending.size() >= kMaxPending) {
            auto oldest = std::min_element(pending.begin(), pending.end(), [](const auto& a, const auto& b) {
                return a.second.order < b.second.order;
            });
            for (int n = 0; n < kZKRPlayMaxPlayers; ++n)
                if (oldest->second.waiting & (1u << n)) oldest->second.failed.push_back(players[n].id);
            Log("Network: a guaranteed message was never acknowledged by all its addressees");
            CompletePending(oldest->first, oldest->second);
            pending.erase(oldest);
        }
        p.order = nextPendingOrder++;
        pending[key] = std::move(p);
    }

    void AckPending(uint8_t origin, uint32_t sequence, int number)
    {
        auto it = pending.find({origin, sequence});
        if (it == pending.end()) return;
        it->second.waiting &= uint8_t(~(1u << number));
        if (it->second.waiting == 0) {
            CompletePending(it->first, it->second);
            pending.erase(it);
        }
    }

    // True when the message may pass the connection's limits; plain data
    // over them is dropped, and a connection far over them for long is
    // dropped itself (then false and *dropConn).
    bool TakeFromLimits(Conn& c, bool plainData, size_t length, bool* dropConn)
    {
        Limiter& l = c.limiter;
        const uint32_t now = NowMs();
        const uint64_t messageCap = uint64_t(limits.messagesPerSecond) * limits.burstSeconds * 1000;
        const uint64_t byteCap = uint64_t(limits.bytesPerSecond) * limits.burstSeconds * 1000;
        if (!l.started) {
            l.started = true;
            l.messageTokens = messageCap;
            l.byteTokens = byteCap;
            l.lastMs = l.windowStartMs = now;
        }
        const uint64_t elapsed = uint32_t(now - l.lastMs);
        l.lastMs = now;
        l.messageTokens = std::min(messageCap, l.messageTokens + elapsed * limits.messagesPerSecond);
        l.byteTokens = std::min(byteCap, l.byteTokens + elapsed * limits.bytesPerSecond);

        const uint64_t heavyMessages = uint64_t(limits.messagesPerSecond) * limits.overFactor;
        const uint64_t heavyBytes = uint64_t(limits.bytesPerSecond) * limits.overFactor;
        const uint32_t windows = uint32_t(now - l.windowStartMs) / 1000;
        if (windows > 0) {
            const bool heavy = l.windowMessages > heavyMessages || l.windowBytes > heavyBytes;
            l.heavyRun = (heavy && windows == 1) ? l.heavyRun + 1 : 0;
            l.windowStartMs += windows * 1000;
            l.windowMessages = l.windowBytes = 0;
        }
        l.windowMessages += 1;
        l.windowBytes += length;
        if ((l.windowMessages > heavyMessages || l.windowBytes > heavyBytes) && l.heavyRun + 1 >= limits.overSeconds) {
            *dropConn = true;
            return false;
        }
        const uint64_t byteCost = uint64_t(length) * 1000;
        if (plainData && (l.messageTokens < 1000 || l.byteTokens < byteCost)) return false;
        l.messageTokens -= std::min<uint64_t>(l.messageTokens, 1000);
        l.byteTokens -= std::min(l.byteTokens, byteCost);
        return true;
    }

    void HostJoin(int conn, const uint8_t* m)
    {
        Conn& c = conns[conn];
        char16_t name[kZKRPlayNameChars];
        if (!CleanName(m + 21, kZKRPlayNameChars, name)) {
            LogBad(uint64_t(conn) + 1, "join name not ended", kJoinSize);
            return;
        }
        uint8_t reason = 0;
        int number = -1;
        for (int n = 1; n < kZKRPlayMaxPlayers && number < 0; ++n)
            if (!players[n].present) number = n;
        if (Get32(m + 1) != Get32(desc + SessionDescOffset::Version))
            reason = kRefuseVersion;
        else if (std::memcmp(m + 5, desc + SessionDescOffset::Instance, 16) != 0)
            reason = kRefuseOtherSession;
        else if (!newPlayers || sealed)
            reason = kRefuseClosed;
        else if (number < 0 || PresentCount() >= int(Get32(desc + SessionDescOffset::MaxPlayers)))
            reason = kRefuseFull;
        if (reason) {
            uint8_t refuse[kRefuseSize] = {kRefuse, reason};
            SendTo(conn, c.connectId, refuse, sizeof refuse);
            Disconnect(conn, 2);
            Log("Network: refused a joiner (reason %u)", reason);
            return;
        }
        Player& p = players[number];
        p.present = true;
        p.id = nextId++;
        p.conn = conn;
        std::memcpy(p.name, name, sizeof name);
        c.number = number;
        RefreshDescCount();
        uint8_t accept[kAcceptSize] = {kAccept, uint8_t(number)};
        Put32(accept + 2, p.id);
        std::memcpy(accept + 6, desc, kSessionDescSize);
        FillPlayerInfo(accept + 6 + kSessionDescSize);
        SendTo(conn, c.connectId, accept, sizeof accept);
        uint8_t table[kPlayersSize] = {kPlayers};
        FillPlayerInfo(table + 1);
        for (int n = 1; n < kZKRPlayMaxPlayers; ++n)
            if (n != number && players[n].present) SendToNumber(n, table, sizeof table);
    }

    // A message from connection conn (host side), already checked.
    void HostHandle(int conn, uint8_t* m, size_t length)
    {
        Conn& c = conns[conn];
        const uint8_t kind = m[0];
        if (kind == kJoin) {
            if (c.number >= 0) {
                LogBad(uint64_t(conn) + 1, "join from a joined player", length);
                return;
            }
            ++counters.messagesReceived;
            HostJoin(conn, m);
            return;
        }
        if (c.number < 0) {
            LogBad(uint64_t(conn) + 1, "message before joining", length);
            return;
        }
        ++counters.messagesReceived;
        const int sender = c.number;
        bool dropConn = false;
        const bool pass = TakeFromLimits(c, kind == kData, length, &dropConn);
        if (dropConn) {
            Log("Network: dropped player %d, far over its limits", sender);
            HostRemovePlayer(sender, true);
            return;
        }
        if (!pass) {
            ++counters.dataOverLimit;
            return;
        }
        if (kind == kAck) {
            AckPending(m[1], Get32(m + 2), sender);
            return;
        }
        // Data, guaranteed data and chat: stamp the sender and forward.
        m[1] = uint8_t(sender);
        const uint32_t destination = Get16(m + 2);
        uint8_t mask = Addressees(destination);
        mask &= uint8_t(~(1u << sender)); // the sender has its own copy
        if (kind == kGuaranteed) {
            const uint32_t sequence = Get32(m + 4);
            Pending p;
            p.waiting = uint8_t(mask & ~1u);
            if (destination < kZKRPlayMaxPlayers && destination != uint32_t(sender) && !(mask & (1u << destination)))
                p.failed.push_back(lastLeftId[destination]);
            if (mask & 1u)
                PostGuaranteed(uint32_t(sender), ZKRPLAY_GUARANTEED_DELIVERED, m + kGuaranteedHeader,
                               length - kGuaranteedHeader);
            const auto key = std::make_pair(uint8_t(sender), sequence);
            if (p.waiting == 0)
                CompletePending(key, p);
            else
                TrackPending(key, std::move(p));
        } else if (mask & 1u) {
            if (kind == kData)
                PostData(uint32_t(sender), m + kDataHeader, length - kDataHeader);
            else
                PostChatFromWire(uint32_t(sender), m, length);
        }
        for (int n = 1; n < kZKRPlayMaxPlayers; ++n)
            if (mask & (1u << n)) SendToNumber(n, m, length);
    }

    void PostChatFromWire(uint32_t sender, const uint8_t* m, size_t length)
    {
        const size_t chars = (length - kChatHeader) / 2;
        std::vector<char16_t> text(chars);
        for (size_t i = 0; i < chars; ++i) {
            char16_t ch = Get16(m + kChatHeader + 2 * i);
            text[i] = (ch < 0x20 || ch == 0x7F) ? u'?' : ch;
        }
        PostChat(sender, text.data(), chars);
    }

    // ---- joiner side ----------------------------------------------------
    void LoseSession()
    {
        for (auto& [sequence, p] : localPending)
            PostGuaranteed(uint32_t(localNumber), ZKRPLAY_GUARANTEED_FAILED, p.data.data(), p.data.size(),
                           p.addressees);
        localPending.clear();
        for (Player& p : players) p = Player{};
        role = Role::None;
        PostSimple(ZKRPLAY_EVENT_SESSIONLOST, 0);
    }

    // A message from the host (joiner side), already checked.
    void JoinerHandle(uint8_t* m, size_t length)
    {
        const uint8_t kind = m[0];
        if (role == Role::Joining) {
            if (kind == kRefuse) {
                ++counters.messagesReceived;
                Log("Network: the host refused to let this machine join (reason %u)", m[1]);
                joinResult = ZKRPLAY_ERROR;
                return;
            }
            if (kind != kAccept) {
                LogBad(0, "message before the join was accepted", length);
                return;
            }
            const uint8_t number = m[1];
            uint8_t newDesc[kSessionDescSize];
            if (number == 0 || number >= kZKRPlayMaxPlayers || !CheckDesc(m + 6, newDesc) ||
                !ReadPlayers(m + 6 + kSessionDescSize, number)) {
                LogBad(0, "bad accept", length);
                return;
            }
            ++counters.messagesReceived;
            std::memcpy(desc, newDesc, kSessionDescSize);
            localNumber = number;
            role = Role::Joined;
            joinResult = ZKRPLAY_OK;
            return;
        }
        if (role != Role::Joined) return;
        switch (kind) {
        case kPlayers:
            if (!ReadPlayers(m + 1, localNumber)) {
                LogBad(0, "bad player table", length);
                return;
            }
            break;
        case kDesc: {
            uint8_t newDesc[kSessionDescSize];
            if (!CheckDesc(m + 1, newDesc)) {
                LogBad(0, "bad session description", length);
                return;
            }
            std::memcpy(desc, newDesc, kSessionDescSize);
            break;
        }
        case kLeft:
            if (m[1] == 0 || int(m[1]) == localNumber || !players[m[1]].present ||
                players[m[1]].id != Get32(m + 2)) {
                LogBad(0, "bad player left", length);
                return;
            }
            players[m[1]] = Player{};
            PostSimple(ZKRPLAY_EVENT_PLAYERLEFT, m[1], Get32(m + 2));
            break;
        case kData:
            PostData(m[1], m + kDataHeader, length - kDataHeader);
            break;
        case kGuaranteed: {
            PostGuaranteed(m[1], ZKRPLAY_GUARANTEED_DELIVERED, m + kGuaranteedHeader, length - kGuaranteedHeader);
            uint8_t ack[kAckSize] = {kAck, m[1]};
            std::memcpy(ack + 2, m + 4, 4);
            SendTo(0, 0, ack, sizeof ack);
            break;
        }
        case kChat:
            PostChatFromWire(m[1], m, length);
            break;
        case kResult: {
            auto it = localPending.find(Get32(m + 1));
            if (it == localPending.end()) {
                LogBad(0, "result of an unknown send", length);
                return;
            }
            std::vector<uint32_t> failed;
            for (size_t i = 0; i < m[6]; ++i) failed.push_back(Get32(m + kResultHeader + 4 * i));
            PostGuaranteed(uint32_t(localNumber), m[5], it->second.data.data(), it->second.data.size(),
                           std::move(failed));
            localPending.erase(it);
            break;
        }
        default:
            LogBad(0, "kind not sent by a host", length);
            return;
        }
        ++counters.messagesReceived;
    }

    // Checks one message's size and fields for its kind and direction; the
    // reason when it is bad.
    static const char* CheckMessage(const uint8_t* m, size_t length, uint8_t channel, bool fromHost)
    {
        if (length < 1) return "empty";
        const uint8_t kind = m[0];
        if (kind < kJoin || kind > kResult) return "unknown kind";
        if (channel != ChannelOf(kind)) return "wrong channel";
        auto number = [](uint8_t n) { return n < kZKRPlayMaxPlayers; };
        auto destination = [](uint32_t d) { return ValidDestination(d); };
        switch (kind) {
        case kJoin: return fromHost ? "join from the host" : length == kJoinSize ? nullptr : "join size";
        case kAccept: return !fromHost ? "accept from a joiner" : length == kAcceptSize ? nullptr : "accept size";
        case kRefuse: return !fromHost ? "refuse from a joiner" : length == kRefuseSize ? nullptr : "refuse size";
        case kPlayers: return !fromHost ? "players from a joiner" : length == kPlayersSize ? nullptr : "players size";
        case kDesc: return !fromHost ? "desc from a joiner" : length == kDescSize ? nullptr : "desc size";
        case kLeft:
            if (!fromHost) return "left from a joiner";
            return length == kLeftSize && number(m[1]) ? nullptr : "left size or number";
        case kData:
            if (length <= kDataHeader || length > kDataHeader + kZKRPlayMaxMessage) return "data size";
            return number(m[1]) && destination(Get16(m + 2)) ? nullptr : "data number or destination";
        case kGuaranteed:
            if (length <= kGuaranteedHeader || length > kGuaranteedHeader + kZKRPlayMaxMessage) return "guaranteed size";
            return number(m[1]) && destination(Get16(m + 2)) ? nullptr : "guaranteed number or destination";
        case kChat:
            if (length < kChatHeader) return "chat size";
            if (Get16(m + 4) > kMaxChatChars || length != kChatHeader + 2u * Get16(m + 4)) return "chat count";
            return number(m[1]) && destination(Get16(m + 2)) ? nullptr : "chat number or destination";
        case kAck:
            if (fromHost) return "ack from the host";
            return length == kAckSize && number(m[1]) ? nullptr : "ack size or number";
        case kResult:
            if (!fromHost) return "result from a joiner";
            if (length < kResultHeader || m[6] > 7 || length != kResultHeader + 4u * m[6]) return "result count";
            if (m[5] != ZKRPLAY_GUARANTEED_DELIVERED && m[5] != ZKRPLAY_GUARANTEED_FAILED) return "result status";
            return m[5] == ZKRPLAY_GUARANTEED_DELIVERED && m[6] != 0 ? "result log with success" : nullptr;
        default: return "unknown kind";
        }
    }

    // Handles one received message (network thread or a test's injection,
    // under lock). The bytes may be changed in place.
    void Receive(int conn, uint8_t channel, uint8_t* m, size_t length)
    {
        const bool fromHost = role != Role::Host;
        if (length >= 1 && m[0] == kBundle) {
            // The lengths must tile the bundle exactly before any of it is
            // taken; each message in it is then checked on its own.
            size_t at = 1, count = 0;
            while (at + 2 <= length) {
                const size_t inner = Get16(m + at);
                if (inner == 0 || inner > length - at - 2) break;
                at += 2 + inner;
                ++count;
            }
            if (at != length || count < 2) {
                LogBad(fromHost ? 0 : uint64_t(conn) + 1, "bad bundle", length);
                return;
            }
            const int numberBefore = role == Role::Host ? conns[conn].number : -1;
            for (at = 1; at < length; at += 2 + Get16(m + at)) {
                if (m[at + 2] == kBundle) {
                    LogBad(fromHost ? 0 : uint64_t(conn) + 1, "bundle in a bundle", length);
                    continue;
                }
                ReceiveOne(conn, channel, m + at + 2, Get16(m + at));
                // A message may end this machine's part in the session.
                if (role == Role::None || (numberBefore >= 0 && conns[conn].number != numberBefore)) return;
            }
            return;
        }
        ReceiveOne(conn, channel, m, length);
    }

    void ReceiveOne(int conn, uint8_t channel, uint8_t* m, size_t length)
    {
        const bool fromHost = role != Role::Host;
        if (const char* bad = CheckMessage(m, length, channel, fromHost)) {
            LogBad(fromHost ? 0 : uint64_t(conn) + 1, bad, length);
            return;
        }
        if (fromHost)
            JoinerHandle(m, length);
        else
            HostHandle(conn, m, length);
    }

    // ---- query answers --------------------------------------------------
    bool TakeQueryRate(uint32_t address)
    {
        const uint32_t now = NowMs();
        QueryRate* slot = nullptr;
        for (QueryRate& r : queryRates)
            if (r.address == address) slot = &r;
        if (!slot) {
            if (queryRates.size() < kQueryRateTable) {
                queryRates.push_back({});
                slot = &queryRates.back();
            } else {
                slot = &*std::min_element(queryRates.begin(), queryRates.end(),
                                          [](const QueryRate& a, const QueryRate& b) { return a.lastMs < b.lastMs; });
            }
            *slot = {address, now, 0, now};
        }
        slot->lastMs = now;
        if (now - slot->windowStartMs >= 1000) {
            slot->windowStartMs = now;
            slot->count = 0;
        }
        if (slot->count >= kQueryAnswersPerSecond) return false;
        ++slot->count;
        return true;
    }

    // A raw datagram on the hosting socket: a query is answered here, the
    // rest goes on to ENet.
    int Intercept(ENetHost* h)
    {
        return TakeQuery(h->receivedData, h->receivedDataLength, h->receivedAddress, h->socket);
    }

    // A datagram that may be a query, from an address, on the socket the
    // answer goes out of: 1 when it was a query (answered or refused), 0
    // when it is for ENet.
    int TakeQuery(const uint8_t* d, size_t n, const ENetAddress& from, ENetSocket socket)
    {
        if (n != kQuerySize || std::memcmp(d, kQueryMagic, 4) != 0) return 0;
        if (role != Role::Host || std::memcmp(d + 8, application.bytes, 16) != 0) {
            LogBad(0x100000000ull | from.host, "query for another program", n);
            return 1;
        }
        if (!TakeQueryRate(from.host)) {
            ++counters.queriesRefused;
            return 1;
        }
        uint8_t answer[kQuerySize] = {};
        std::memcpy(answer, kAnswerMagic, 4);
        std::memcpy(answer + 4, d + 4, 4);
        RefreshDescCount();
        std::memcpy(answer + 8, desc, kSessionDescSize);
        ENetBuffer buffer{answer, sizeof answer};
        enet_socket_send(socket, &from, &buffer, 1);
        ++counters.queriesAnswered;
        return 1;
    }

    static int ENET_CALLBACK InterceptThunk(ENetHost* h, ENetEvent*)
    {
        return t_interceptOwner ? t_interceptOwner->Intercept(h) : 0;
    }

    void ReadAnswers()
    {
        for (int i = 0; i < 64; ++i) {
            uint8_t d[kQuerySize + 1];
            ENetBuffer buffer{d, sizeof d};
            ENetAddress from{};
            const int n = enet_socket_receive(querySocket, &from, &buffer, 1);
            if (n <= 0) return;
            TakeAnswer(d, size_t(n), from);
        }
    }

    // A datagram on the searching socket: a session for the callback when
    // it answers this machine's current search.
    void TakeAnswer(const uint8_t* d, size_t n, const ENetAddress& from)
    {
        if (n != kQuerySize || std::memcmp(d, kAnswerMagic, 4) != 0 || Get32(d + 4) != searchNonce || !searching) {
            LogBad(0x100000000ull | from.host, "not an answer to our query", n);
            return;
        }
        Item item;
        item.bytes.resize(kSessionDescSize);
        if (!CheckDesc(d + 8, item.bytes.data())) {
            LogBad(0x100000000ull | from.host, "bad session answer", n);
            return;
        }
        // Where to join: where the answer came from, not what it says.
        std::memcpy(item.bytes.data() + SessionDescOffset::HostAddress, &from.host, 4);
        Put32(item.bytes.data() + SessionDescOffset::HostPort, from.port);
        item.sessionCallback = sessionCallback;
        item.sessionContext = sessionContext;
        if (item.sessionCallback) Post(std::move(item));
    }

    void SendQuery()
    {
        uint8_t query[kQuerySize] = {};
        std::memcpy(query, kQueryMagic, 4);
        Put32(query + 4, searchNonce);
        std::memcpy(query + 8, application.bytes, 16);
        ENetBuffer buffer{query, sizeof query};
        enet_socket_send(querySocket, &searchTarget, &buffer, 1);
    }

    // ---- the network thread ---------------------------------------------
    // Sends what is queued. Small messages for one peer and channel ride
    // together in bundles of at most kBundleLimit bytes, in their order, so
    // that a burst costs ENet a few commands rather than one per message.
    void FlushOutgoing()
    {
        struct Open {
            int peer;
            uint8_t channel;
            std::vector<uint8_t> bundle;
            size_t count = 0;
            std::vector<uint8_t> single;
        };
        std::vector<Open> open;
        auto peerOf = [&](const Out& o) -> ENetPeer* {
            ENetPeer* peer = (host && o.peer >= 0 && size_t(o.peer) < host->peerCount) ? &host->peers[o.peer] : nullptr;
            const bool live = peer && peer->state == ENET_PEER_STATE_CONNECTED &&
                              (role != Role::Host || peer->connectID == o.connectId);
            return live ? peer : nullptr;
        };
        auto send = [&](ENetPeer* peer, uint8_t channel, const uint8_t* bytes, size_t length) {
            ENetPacket* packet = enet_packet_create(bytes, length, ENET_PACKET_FLAG_RELIABLE);
            if (packet && enet_peer_send(peer, channel, packet) < 0) enet_packet_destroy(packet);
        };
        auto finish = [&](Open& b) {
            ENetPeer* peer = &host->peers[b.peer];
            if (b.count == 1)
                send(peer, b.channel, b.single.data(), b.single.size());
            else if (b.count > 1)
                send(peer, b.channel, b.bundle.data(), b.bundle.size());
            b.bundle.assign(1, kBundle);
            b.single.clear();
            b.count = 0;
        };
        for (Out& o : outgoing) {
            ENetPeer* peer = peerOf(o);
            if (!peer) continue;
            if (o.disconnect) {
                for (Open& b : open)
                    if (b.peer == o.peer) finish(b);
                enet_peer_disconnect_later(peer, o.disconnectReason);
                continue;
            }
            Open* b = nullptr;
            for (Open& candidate : open)
                if (candidate.peer == o.peer && candidate.channel == o.channel) b = &candidate;
            if (!b) {
                open.push_back({o.peer, o.channel, std::vector<uint8_t>(1, kBundle), 0, {}});
                b = &open.back();
            }
            if (b->bundle.size() + 2 + o.bytes.size() > kBundleLimit) finish(*b);
            if (1 + 2 + o.bytes.size() > kBundleLimit) {
                send(peer, o.channel, o.bytes.data(), o.bytes.size());
                continue;
            }
            const size_t at = b->bundle.size();
            b->bundle.resize(at + 2 + o.bytes.size());
            Put16(b->bundle.data() + at, uint32_t(o.bytes.size()));
            std::memcpy(b->bundle.data() + at + 2, o.bytes.data(), o.bytes.size());
            if (b->count++ == 0) b->single = std::move(o.bytes);
        }
        for (Open& b : open) finish(b);
        outgoing.clear();
    }

    // Holds every connection's resend waits to kMaxResendWaitMs: the waits
    // of datagrams in flight, the next check of them and the estimate that
    // sizes the next ones.
    void CapResendWaits()
    {
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer& peer = host->peers[i];
            if (peer.state == ENET_PEER_STATE_DISCONNECTED)
                continue;
            if (peer.roundTripTime + 4 * peer.roundTripTimeVariance > kMaxResendWaitMs) {
                peer.roundTripTime = std::min<enet_uint32>(peer.roundTripTime, kMaxResendWaitMs / 2);
                peer.roundTripTimeVariance = (kMaxResendWaitMs - peer.roundTripTime) / 4;
            }
            bool any = false;
            enet_uint32 due = 0;
            for (ENetListIterator at = enet_list_begin(&peer.sentReliableCommands);
                 at != enet_list_end(&peer.sentReliableCommands); at = enet_list_next(at)) {
                auto* command = reinterpret_cast<ENetOutgoingCommand*>(at);
                command->roundTripTimeout = std::min<enet_uint32>(command->roundTripTimeout, kMaxResendWaitMs);
                const enet_uint32 when = command->sentTime + command->roundTripTimeout;
                if (!any || int32_t(when - due) < 0)
                    due = when;
                any = true;
            }
            if (any && int32_t(due - peer.nextTimeout) < 0)
                peer.nextTimeout = due;
        }
    }

    void HandleEvent(ENetEvent& e)
    {
        const int index = int(e.peer - host->peers);
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            enet_peer_timeout(e.peer, 32, kPeerTimeoutMs, kPeerTimeoutMs);
            if (role == Role::Host) {
                conns[index] = Conn{};
                if (PendingFrom(e.peer->address.host) >= kPendingPerAddress) {
                    // Freed at once, so that a flood from one address never
                    // holds more than its few slots.
                    ++counters.connectionsRefused;
                    LogRated(0x200000000ull | e.peer->address.host,
                             "Network: closed a connection from an address with %d waiting to join",
                             kPendingPerAddress);
                    enet_peer_disconnect_now(e.peer, 4);
                    break;
                }
                conns[index].used = true;
                conns[index].connectId = e.peer->connectID;
                conns[index].connectedMs = NowMs();
                conns[index].address = e.peer->address.host;
            } else if (role == Role::Joining) {
                uint8_t join[kJoinSize] = {kJoin};
                std::memcpy(join + 1, joinRecordVersion, 4);
                std::memcpy(join + 5, desc + SessionDescOffset::Instance, 16);
                PutName(join + 21, joinName, kZKRPlayNameChars);
                SendTo(0, 0, join, sizeof join);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (role == Role::Host && (index >= int(conns.size()) || conns[index].connectId != e.peer->connectID)) {
                enet_packet_destroy(e.packet);
                break;
            }
            Receive(index, e.channelID, e.packet->data, e.packet->dataLength);
            enet_packet_destroy(e.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (role == Role::Host) {
                // ENet has already reset the peer (its connect id is 0).
                if (index < int(conns.size()) && conns[index].used) {
                    if (conns[index].number >= 0) HostRemovePlayer(conns[index].number, false);
                    conns[index] = Conn{};
                }
            } else if (role == Role::Joining) {
                if (!joinResult) {
                    Log("Network: the connection to the host failed while joining");
                    joinResult = ZKRPLAY_ERROR;
                }
            } else if (role == Role::Joined) {
                LoseSession();
            }
            break;
        default:
            break;
        }
    }

    void Periodic()
    {
        const uint32_t now = NowMs();
        if (queryDue && querySocket != ENET_SOCKET_NULL && int32_t(now - nextQueryMs) >= 0) {
            SendQuery();
            nextQueryMs = now + 1000;
            queryDue = searchRepeat;
        }
        if (role == Role::Joining && !joinResult && int32_t(now - joinDeadline) >= 0) {
            Log("Network: no answer from the host while joining");
            joinResult = ZKRPLAY_ERROR;
        }
        if (role == Role::Host && host) {
            for (size_t i = 0; i < conns.size() && i < host->peerCount; ++i)
                if (conns[i].used && conns[i].number < 0 && now - conns[i].connectedMs >= kJoinGraceMs) {
                    ++counters.connectionsRefused;
                    LogRated(0x300000000ull | conns[i].address,
                             "Network: closed a connection that sent no join within %u ms", unsigned(kJoinGraceMs));
                    ENetPeer& peer = host->peers[i];
                    if (peer.state != ENET_PEER_STATE_DISCONNECTED && peer.connectID == conns[i].connectId)
                        enet_peer_disconnect_now(&peer, 3);
                    conns[i] = Conn{};
                }
        }
    }

    void NetLoop()
    {
        t_interceptOwner = this;
        netId = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(lock);
        while (!stopNet) {
            pollfd fds[3];
            nfds_t count = 0;
            fds[count++] = {wakeFd, POLLIN, 0};
            if (host) fds[count++] = {host->socket, POLLIN, 0};
            if (querySocket != ENET_SOCKET_NULL) fds[count++] = {querySocket, POLLIN, 0};
            const int timeout = PollTimeoutMs();
            guard.unlock();
            poll(fds, count, timeout);
            uint64_t drained;
            if (fds[0].revents & POLLIN) {
                // Drained before the flag is cleared: a wake that comes in
                // between finds the flag still set and writes nothing, and
                // what it announced is under the lock this pass takes next.
                // (The other order could drain that wake's write and leave
                // the flag set with nothing to read: no later wake would
                // write again.)
                (void)!read(wakeFd, &drained, sizeof drained);
                wakePending = false;
            }
            guard.lock();
            const uint32_t joinBefore = joinResult;
            std::vector<std::function<void()>> run;
            run.swap(jobs);
            for (auto& job : run) job();
            if (host) {
                FlushOutgoing();
                ENetEvent e;
                for (int i = 0; i < 4096 && enet_host_service(host, &e, 0) > 0; ++i) HandleEvent(e);
                FlushOutgoing();
                CapResendWaits();
                enet_host_flush(host);
            } else {
                outgoing.clear();
            }
            if (querySocket != ENET_SOCKET_NULL) ReadAnswers();
            Periodic();
            FlushPosts();
            if (joinResult != joinBefore) joinAnswered.notify_all();
            DeliverReady(guard);
        }
    }

    // Runs a job on the network thread and waits for it; a callback, which
    // runs on the network thread, runs it at once.
    void RunOnNet(std::unique_lock<std::mutex>& guard, std::function<void()> job)
    {
        if (OnNetThread()) {
            job();
            return;
        }
        bool done = false;
        std::condition_variable finished;
        jobs.push_back([&] {
            job();
            done = true;
            finished.notify_all();
        });
        Wake();
        finished.wait(guard, [&] { return done; });
    }

    // Ends the hosted or joined session (network thread, under lock): a
    // notice to every peer, a short wait for it to leave, then the host
    // is destroyed.
    void CloseHost()
    {
        if (!host) return;
        for (size_t i = 0; i < host->peerCount; ++i)
            if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect(&host->peers[i], 0);
        enet_host_flush(host);
        // Up to 100 ms for the notices to be taken; the peers' own time-out
        // covers a notice that is lost.
        ENetEvent e;
        for (int i = 0; i < 20 && host->connectedPeers > 0; ++i)
            while (enet_host_service(host, &e, 5) > 0)
                if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        enet_host_destroy(host);
        host = nullptr;
        outgoing.clear();
    }

    void ResetSession()
    {
        role = Role::None;
        for (Player& p : players) p = Player{};
        conns.clear();
        pending.clear();
        localPending.clear();
        localNumber = 0;
        joinResult = 0;
        loopbackOnly = false;
        sealed = false;
        std::memset(desc, 0, sizeof desc);
    }

    bool ResolveConnection(ENetAddress& out)
    {
        out.host = ENET_HOST_ANY;
        out.port = port;
        if (addressText.empty()) return true;
        return enet_address_set_host(&out, addressText.c_str()) == 0;
    }
};

// ---------------------------------------------------------------------------

void SetZKRPlayLogHook(void (*hook)(const char* line)) { g_logHook = hook; }

ZKRPlay::ZKRPlay() : m_impl(std::make_unique<Impl>()) {}

ZKRPlay::~ZKRPlay() { ShutdownNetwork(); }

int32_t ZKRPlay::StartupNetwork(ZKRPlayEventCallback callback)
{
    Impl& d = *m_impl;
    if (d.started) return 0;
    static std::once_flag once;
    static int initResult = -1;
    std::call_once(once, [] { initResult = enet_initialize(); });
    if (initResult != 0) {
        Log("Network: ENet could not start");
        return 0;
    }
    d.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.wakeFd < 0) return 0;
    d.callback = callback;
    d.stopNet = false;
    d.netThread = std::thread([&d] { d.NetLoop(); });
    d.netId = d.netThread.get_id();
    d.started = true;
    return 1;
}

void ZKRPlay::ShutdownNetwork()
{
    Impl& d = *m_impl;
    if (!d.started) return;
    if (d.OnNetThread()) {
        Log("Network: ShutdownNetwork refused inside a callback");
        return;
    }
    {
        std::unique_lock<std::mutex> guard(d.lock);
        d.RunOnNet(guard, [&d] {
            d.CloseHost();
            if (d.querySocket != ENET_SOCKET_NULL) enet_socket_destroy(d.querySocket);
            d.querySocket = ENET_SOCKET_NULL;
            d.searching = d.queryDue = false;
            d.ResetSession();
        });
        d.stopNet = true;
        d.Wake();
    }
    d.netThread.join();
    d.ready.clear();
    d.delayed.clear();
    d.posts.clear();
    close(d.wakeFd);
    d.wakeFd = -1;
    d.started = false;
    d.connectionSet = false;
    d.callback = nullptr;
    d.netId = std::thread::id();
}

uint32_t ZKRPlay::EnumerateServices(ZKRPlayServiceCallback callback, void* context)
{
    static const ZKRGuid types[1] = {MPAID_INet};
    static const ZKRPlayServiceDesc internet{ZKRPLAY_SERVICE_INTERNET, 1, u"Internet", types};
    if (callback) callback(&internet, internet.name, &internet.identifier, 0, context);
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::CreateNetworkAddress(const NetworkAddressElement* elements, int32_t count, void* buffer,
                                       uint32_t* size)
{
    if (!size || count < 0 || (count > 0 && !elements)) return ZKRPLAY_INVALIDPARAMS;
    const MpaidINetRecord* inet = nullptr;
    const char16_t* text = nullptr;
    uint32_t limit = 0;
    uint16_t port = 0;
    for (int32_t i = 0; i < count; ++i) {
        const NetworkAddressElement& e = elements[i];
        if (!e.data) continue;
        if (e.type == MPAID_INet && e.size >= 10) {
            inet = static_cast<const MpaidINetRecord*>(e.data);
            text = inet->address;
            limit = inet->length;
            port = inet->port;
        } else if ((e.type == DPAID_INet || e.type == DPAID_INetW) && !inet) {
            text = static_cast<const char16_t*>(e.data);
            limit = e.size / 2;
            port = kDefaultPort;
        }
    }
    uint32_t chars = 0;
    if (text)
        while (chars < limit && chars < kMaxAddressChars && text[chars]) ++chars;
    const uint32_t needed = 12 + 2 * chars;
    if (!buffer || *size < needed) {
        *size = needed;
        return ZKRPLAY_BUFFERTOOSMALL;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    Put32(out, kAddressTag);
    Put32(out + 4, port);
    Put32(out + 8, chars);
    for (uint32_t i = 0; i < chars; ++i) Put16(out + 12 + 2 * i, text[i]);
    *size = needed;
    return ZKRPLAY_OK;
}

int32_t ZKRPlay::SetupConnection(const void* address, const ZKRGuid* application, void* context)
{
    Impl& d = *m_impl;
    if (!d.started || !address) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(address);
    if (Get32(in) != kAddressTag || Get32(in + 4) > 0xFFFF || Get32(in + 8) > kMaxAddressChars) return 0;
    std::string text;
    for (uint32_t i = 0; i < Get32(in + 8); ++i) {
        const uint16_t c = Get16(in + 12 + 2 * i);
        if (c <= 0x20 || c >= 0x7F) return 0; // host names and dotted addresses are plain ASCII
        text.push_back(char(c));
    }
    std::lock_guard<std::mutex> guard(d.lock);
    d.addressText = text;
    d.port = uint16_t(Get32(in + 4));
    d.application = application ? *application : ZKRGuid{};
    d.context = context;
    d.connectionSet = true;
    return 1;
}

uint32_t ZKRPlay::EnumerateSessions(uint32_t, ZKRPlaySessionCallback callback, uint32_t flags, void* context)
{
    Impl& d = *m_impl;
    std::unique_lock<std::mutex> guard(d.lock);
    if (!d.connectionSet) return ZKRPLAY_ERROR;
    if (flags & 4) {
        d.searching = false;
        d.searchRepeat = false;
        d.queryDue = false;
        return ZKRPLAY_OK;
    }
    ENetAddress target;
    if (!d.ResolveConnection(target)) return ZKRPLAY_UNKNOWNHOSTNAME;
    if (target.host == ENET_HOST_ANY) return ZKRPLAY_INVALIDPARAMS;
    uint32_t result = ZKRPLAY_OK;
    d.RunOnNet(guard, [&] {
        if (d.querySocket == ENET_SOCKET_NULL) {
            d.querySocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
            ENetAddress local{IsLoopback(target.host) ? target.host : ENET_HOST_ANY, 0};
            if (d.querySocket == ENET_SOCKET_NULL || enet_socket_set_option(d.querySocket, ENET_SOCKOPT_NONBLOCK, 1) < 0 ||
                enet_socket_bind(d.querySocket, &local) < 0) {
                if (d.querySocket != ENET_SOCKET_NULL) enet_socket_destroy(d.querySocket);
                d.querySocket = ENET_SOCKET_NULL;
                result = ZKRPLAY_ERROR;
                return;
            }
        }
        d.searchTarget = target;
        d.searchNonce = uint32_t(d.idRandom());
        d.sessionCallback = callback;
        d.sessionContext = context;
        d.searching = true;
        d.queryDue = true;
        d.searchRepeat = (flags & 2) != 0;
        d.nextQueryMs = NowMs();
        d.Periodic();
    });
    return result;
}

uint32_t ZKRPlay::CreateSession(uint32_t* playerNumber, const char16_t* sessionName, const char16_t* playerName,
                                const uint8_t* record, uint32_t)
{
    Impl& d = *m_impl;
    if (!playerNumber || !record || Get32(record + SessionCreateOffset::Size) != kSessionCreateRecordSize)
        return ZKRPLAY_INVALIDPARAMS;
    std::unique_lock<std::mutex> guard(d.lock);
    if (!d.connectionSet) return ZKRPLAY_ERROR;
    if (d.role != Role::None) return ZKRPLAY_BUSY;
    ENetAddress bind;
    if (!d.ResolveConnection(bind)) return ZKRPLAY_UNKNOWNHOSTNAME;
    const bool loopback = bind.host != ENET_HOST_ANY && IsLoopback(bind.host);
    if (!loopback) bind.host = ENET_HOST_ANY;
    uint32_t maximum = Get32(record + SessionCreateOffset::MaxPlayers);
    if (maximum == 0 || maximum > kZKRPlayMaxPlayers) maximum = kZKRPlayMaxPlayers;
    uint32_t result = ZKRPLAY_OK;
    d.RunOnNet(guard, [&] {
        ENetHost* h = enet_host_create(&bind, kHostConnections, kChannelCount, 0, 0);
        if (!h) {
            Log("Network: cannot listen on port %u", unsigned(bind.port));
            result = ZKRPLAY_ERROR;
            return;
        }
        h->maximumPacketSize = kGuaranteedHeader + kZKRPlayMaxMessage;
        h->intercept = &Impl::InterceptThunk;
        d.host = h;
        d.ResetSession();
        d.role = Role::Host;
        d.loopbackOnly = loopback;
        d.conns.assign(kHostConnections, Conn{});
        d.newPlayers = true;
    });
    if (result != ZKRPLAY_OK) return result;
    Put32(d.desc + SessionDescOffset::Version, Get32(record + SessionCreateOffset::Version));
    for (size_t i = 0; i < 16; ++i) d.desc[SessionDescOffset::Instance + i] = uint8_t(d.idRandom());
    Put32(d.desc + SessionDescOffset::MaxPlayers, maximum);
    char16_t name[kZKRPlaySessionNameChars];
    CopyLocalName(sessionName, kZKRPlaySessionNameChars, name);
    PutName(d.desc + SessionDescOffset::Name, name, kZKRPlaySessionNameChars);
    Player& me = d.players[0];
    me.present = true;
    me.id = d.nextId++;
    CopyLocalName(playerName, kZKRPlayNameChars, me.name);
    d.RefreshDescCount();
    d.localNumber = 0;
    *playerNumber = 0;
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::JoinSession(const uint8_t* sessionDesc, uint32_t* playerNumber, const char16_t* playerName,
                              const uint8_t* record)
{
    Impl& d = *m_impl;
    if (!sessionDesc || !playerNumber || !record || Get32(record + SessionCreateOffset::Size) != kSessionCreateRecordSize)
        return ZKRPLAY_INVALIDPARAMS;
    std::unique_lock<std::mutex> guard(d.lock);
    if (!d.connectionSet) return ZKRPLAY_ERROR;
    if (d.role == Role::None) {
        ENetAddress target;
        std::memcpy(&target.host, sessionDesc + SessionDescOffset::HostAddress, 4);
        target.port = uint16_t(Get32(sessionDesc + SessionDescOffset::HostPort));
        if (target.host == ENET_HOST_ANY && !d.ResolveConnection(target)) return ZKRPLAY_UNKNOWNHOSTNAME;
        if (target.host == ENET_HOST_ANY) return ZKRPLAY_INVALIDPARAMS;
        uint32_t result = ZKRPLAY_CONNECTING;
        d.RunOnNet(guard, [&] {
            ENetHost* h = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
            if (!h) {
                result = ZKRPLAY_ERROR;
                return;
            }
            h->maximumPacketSize = kGuaranteedHeader + kZKRPlayMaxMessage;
            if (!enet_host_connect(h, &target, kChannelCount, 0)) {
                enet_host_destroy(h);
                result = ZKRPLAY_ERROR;
                return;
            }
            // The state is in place before the network thread can see the
            // connection made.
            d.host = h;
            d.ResetSession();
            d.role = Role::Joining;
            d.loopbackOnly = IsLoopback(target.host);
            std::memcpy(d.desc, sessionDesc, kSessionDescSize);
            std::memcpy(d.joinRecordVersion, record + SessionCreateOffset::Version, 4);
            CopyLocalName(playerName, kZKRPlayNameChars, d.joinName);
            d.joinDeadline = NowMs() + kJoinTimeoutMs;
        });
        if (result != ZKRPLAY_CONNECTING) return result;
    }
    if (d.role == Role::Joined) {
        *playerNumber = uint32_t(d.localNumber);
        return ZKRPLAY_OK;
    }
    if (d.role != Role::Joining) return ZKRPLAY_BUSY;
    // Answer "connecting" after a short wait for the answer (the network
    // thread wakes the wait when it comes), so that a caller that repeats
    // the call at once does not spin.
    if (!d.OnNetThread())
        d.joinAnswered.wait_for(guard, std::chrono::milliseconds(20), [&d] { return d.joinResult != 0; });
    if (d.joinResult == ZKRPLAY_OK) {
        *playerNumber = uint32_t(d.localNumber);
        return ZKRPLAY_OK;
    }
    if (d.joinResult) {
        d.RunOnNet(guard, [&d] { d.CloseHost(); });
        d.ResetSession();
        return ZKRPLAY_ERROR;
    }
    return ZKRPLAY_CONNECTING;
}

uint32_t ZKRPlay::DestroySession()
{
    Impl& d = *m_impl;
    std::unique_lock<std::mutex> guard(d.lock);
    if (!d.started) return ZKRPLAY_ERROR;
    d.RunOnNet(guard, [&d] { d.CloseHost(); });
    d.ResetSession();
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::GetSessionDesc(uint8_t* sessionDesc, uint32_t* size)
{
    Impl& d = *m_impl;
    if (!sessionDesc || !size) return ZKRPLAY_INVALIDPARAMS;
    if (*size < kSessionDescSize) {
        *size = kSessionDescSize;
        return ZKRPLAY_BUFFERTOOSMALL;
    }
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role != Role::Host && d.role != Role::Joined) return ZKRPLAY_ERROR;
    d.RefreshDescCount();
    std::memcpy(sessionDesc, d.desc, kSessionDescSize);
    *size = kSessionDescSize;
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::SetSessionDesc(const uint8_t* sessionDesc, uint32_t size)
{
    Impl& d = *m_impl;
    if (!sessionDesc || size < kSessionDescSize) return ZKRPLAY_INVALIDPARAMS;
    Impl::WakeAfterUnlock wake{d};
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role != Role::Host) return ZKRPLAY_NOTHOST;
    // The host sets its word, the user words and the name; the version,
    // instance, counts and address stay the library's.
    std::memcpy(d.desc + SessionDescOffset::Word, sessionDesc + SessionDescOffset::Word, 4);
    std::memcpy(d.desc + SessionDescOffset::UserWords, sessionDesc + SessionDescOffset::UserWords, 16);
    char16_t name[kZKRPlaySessionNameChars];
    std::u16string text;
    for (size_t i = 0; i < kZKRPlaySessionNameChars; ++i) {
        const char16_t c = Get16(sessionDesc + SessionDescOffset::Name + 2 * i);
        if (!c) break;
        text.push_back(c);
    }
    CopyLocalName(text.c_str(), kZKRPlaySessionNameChars, name);
    PutName(d.desc + SessionDescOffset::Name, name, kZKRPlaySessionNameChars);
    uint8_t message[kDescSize] = {kDesc};
    std::memcpy(message + 1, d.desc, kSessionDescSize);
    for (int n = 1; n < kZKRPlayMaxPlayers; ++n)
        if (d.players[n].present) d.SendToNumber(n, message, sizeof message);
    wake.due = d.SendNow();
    return ZKRPLAY_OK;
}

int32_t ZKRPlay::GetPlayerInfo(uint8_t* entries)
{
    Impl& d = *m_impl;
    if (!entries) return 0;
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role != Role::Host && d.role != Role::Joined) return 0;
    d.FillPlayerInfo(entries);
    return 1;
}

uint32_t ZKRPlay::GetPlayerDesc(uint8_t* entry, uint32_t number)
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.lock);
    if (number >= kZKRPlayMaxPlayers || !d.players[number].present ||
        (d.role != Role::Host && d.role != Role::Joined))
        return ZKRPLAY_INVALIDPLAYER;
    if (entry) {
        uint8_t all[kPlayerInfoSize];
        d.FillPlayerInfo(all);
        std::memcpy(entry, all + number * kPlayerInfoEntrySize, kPlayerInfoEntrySize);
    }
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::EnableNewPlayers(int32_t enable)
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role != Role::Host) return ZKRPLAY_NOTHOST;
    d.newPlayers = enable != 0;
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::SealSession()
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role != Role::Host) return ZKRPLAY_NOTHOST;
    d.newPlayers = false;
    d.sealed = true;
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::DumpPlayer(uint32_t number)
{
    Impl& d = *m_impl;
    Impl::WakeAfterUnlock wake{d};
    std::lock_guard<std::mutex> guard(d.lock);
    // Only the host drops players, and never itself.
    if (d.role != Role::Host || number == 0) return ZKRPLAY_ERROR;
    if (number >= kZKRPlayMaxPlayers || !d.players[number].present) return ZKRPLAY_INVALIDPLAYER;
    d.HostRemovePlayer(int(number), true);
    wake.due = d.SendNow();
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::SendData(uint32_t destination, const void* bytes, uint32_t length, uint32_t flags, uint32_t* out)
{
    Impl& d = *m_impl;
    if (out) *out = 0;
    if (!bytes || length == 0 || length > kZKRPlayMaxMessage || !Impl::ValidDestination(destination) ||
        (flags & ~ZKRPLAY_SEND_GUARANTEED) != 0)
        return ZKRPLAY_INVALIDPARAMS;
    Impl::WakeAfterUnlock wake{d};
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role != Role::Host && d.role != Role::Joined) return ZKRPLAY_ERROR;
    const uint8_t mask = d.Addressees(destination);
    if (!mask) return ZKRPLAY_INVALIDPLAYER;
    const int self = d.localNumber;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    const bool guaranteed = (flags & ZKRPLAY_SEND_GUARANTEED) != 0;
    const uint8_t others = uint8_t(mask & ~(1u << self));
    const size_t header = guaranteed ? kGuaranteedHeader : kDataHeader;
    std::vector<uint8_t> message(header + length);
    message[0] = guaranteed ? kGuaranteed : kData;
    message[1] = uint8_t(self);
    Put16(message.data() + 2, destination == ZKRPLAY_TO_HOST ? 0 : destination);
    uint32_t sequence = 0;
    if (guaranteed) {
        sequence = d.nextSequence++;
        Put32(message.data() + 4, sequence);
    }
    std::memcpy(message.data() + header, data, length);
    if (out) *out = sequence;

    if (!guaranteed) {
        if (mask & (1u << self)) d.PostData(uint32_t(self), data, length);
        if (others) {
            if (d.role == Role::Host) {
                for (int n = 1; n < kZKRPlayMaxPlayers; ++n)
                    if (others & (1u << n)) d.SendToNumber(n, message.data(), message.size());
            } else {
                d.SendTo(0, 0, message.data(), message.size());
            }
        }
    } else if (!others) {
        d.PostGuaranteed(uint32_t(self), ZKRPLAY_GUARANTEED_DELIVERED, data, length);
    } else if (d.role == Role::Host) {
        Pending p;
        p.waiting = others;
        p.data.assign(data, data + length);
        d.TrackPending({uint8_t(0), sequence}, std::move(p));
        for (int n = 1; n < kZKRPlayMaxPlayers; ++n)
            if (others & (1u << n)) d.SendToNumber(n, message.data(), message.size());
    } else {
        LocalPending p;
        p.data.assign(data, data + length);
        for (int n = 0; n < kZKRPlayMaxPlayers; ++n)
            if (others & (1u << n)) p.addressees.push_back(d.players[n].id);
        d.localPending[sequence] = std::move(p);
        d.SendTo(0, 0, message.data(), message.size());
    }
    wake.due = d.SendNow();
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::SendChat(uint32_t destination, const char16_t* text, uint32_t, uint32_t* out)
{
    Impl& d = *m_impl;
    if (out) *out = 0;
    if (!text || !Impl::ValidDestination(destination)) return ZKRPLAY_INVALIDPARAMS;
    size_t chars = 0;
    while (chars <= kMaxChatChars && text[chars]) ++chars;
    if (chars > kMaxChatChars) return ZKRPLAY_INVALIDPARAMS;
    Impl::WakeAfterUnlock wake{d};
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role != Role::Host && d.role != Role::Joined) return ZKRPLAY_ERROR;
    const uint8_t mask = d.Addressees(destination);
    if (!mask) return ZKRPLAY_INVALIDPLAYER;
    const int self = d.localNumber;
    std::vector<uint8_t> message(kChatHeader + 2 * chars);
    message[0] = kChat;
    message[1] = uint8_t(self);
    Put16(message.data() + 2, destination == ZKRPLAY_TO_HOST ? 0 : destination);
    Put16(message.data() + 4, uint32_t(chars));
    for (size_t i = 0; i < chars; ++i) Put16(message.data() + kChatHeader + 2 * i, text[i]);
    if (mask & (1u << self)) d.PostChatFromWire(uint32_t(self), message.data(), message.size());
    const uint8_t others = uint8_t(mask & ~(1u << self));
    if (others) {
        if (d.role == Role::Host) {
            for (int n = 1; n < kZKRPlayMaxPlayers; ++n)
                if (others & (1u << n)) d.SendToNumber(n, message.data(), message.size());
        } else {
            d.SendTo(0, 0, message.data(), message.size());
        }
    }
    wake.due = d.SendNow();
    return ZKRPLAY_OK;
}

uint32_t ZKRPlay::GetCurrentMs() { return NowMs(); }

void ZKRPlay::SetDataFaults(const ZKRPlayDataFaults& faults)
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.lock);
    d.faults = faults;
    d.dice = NetFaultDice(faults.seed);
    d.faultsOn = faults.lossPerMille || faults.duplicatePerMille || faults.reorderPerMille || faults.delayMaxMs;
}

void ZKRPlay::SetLimits(const ZKRPlayLimits& limits)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->limits = limits;
}

ZKRPlayCounters ZKRPlay::GetCounters()
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->counters;
}

uint16_t ZKRPlay::HostPort()
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.lock);
    return d.role == Role::Host && d.host ? d.host->address.port : 0;
}

void ZKRPlay::InjectForTest(uint32_t number, uint8_t channel, const uint8_t* bytes, size_t length)
{
    Impl& d = *m_impl;
    std::vector<uint8_t> copy(bytes, bytes + length);
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role == Role::Host) {
        if (number >= kZKRPlayMaxPlayers || !d.players[number].present || d.players[number].conn < 0) return;
        d.Receive(d.players[number].conn, channel, copy.data(), copy.size());
    } else if (d.role == Role::Joining || d.role == Role::Joined) {
        d.Receive(0, channel, copy.data(), copy.size());
    }
    d.FlushPosts();
    d.Wake();
}

void ZKRPlay::InjectJoinerForTest(uint8_t channel, const uint8_t* bytes, size_t length)
{
    Impl& d = *m_impl;
    std::vector<uint8_t> copy(bytes, bytes + length);
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.role != Role::Host) return;
    int conn = -1;
    for (size_t i = 0; i < d.conns.size() && conn < 0; ++i)
        if (!d.conns[i].used) conn = int(i);
    if (conn < 0) return;
    // A connection with no live peer behind it: what is sent to it goes
    // nowhere.
    d.conns[size_t(conn)] = Conn{};
    d.conns[size_t(conn)].used = true;
    d.conns[size_t(conn)].connectedMs = NowMs();
    d.conns[size_t(conn)].address = 0x0100007f;
    d.Receive(conn, channel, copy.data(), copy.size());
    if (d.conns[size_t(conn)].number >= 0) d.HostRemovePlayer(d.conns[size_t(conn)].number, false);
    d.conns[size_t(conn)] = Conn{};
    d.FlushPosts();
    d.Wake();
}

void ZKRPlay::InjectQueryForTest(const uint8_t* bytes, size_t length, uint16_t fromPort)
{
    Impl& d = *m_impl;
    std::vector<uint8_t> copy(bytes, bytes + length);
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.host) return;
    ENetAddress from{};
    enet_address_set_host_ip(&from, "127.0.0.1");
    from.port = fromPort;
    d.TakeQuery(copy.data(), copy.size(), from, d.host->socket);
}

void ZKRPlay::InjectAnswerForTest(const uint8_t* bytes, size_t length, bool currentNonce)
{
    Impl& d = *m_impl;
    std::vector<uint8_t> copy(bytes, bytes + length);
    std::lock_guard<std::mutex> guard(d.lock);
    if (currentNonce && copy.size() >= 8) Put32(copy.data() + 4, d.searchNonce);
    ENetAddress from{};
    enet_address_set_host_ip(&from, "127.0.0.1");
    from.port = d.searchTarget.port;
    d.TakeAnswer(copy.data(), copy.size(), from);
    d.FlushPosts();
    d.Wake();
}
