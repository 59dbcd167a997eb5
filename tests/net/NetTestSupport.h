#pragma once
// What the network tests share: a machine (a ZKRPlay object with an event
// recorder), sessions on the loopback, a raw ENet peer that writes its own
// bytes, and bounded waits for outcomes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include "platform/net/ZKRPlay.h"

namespace nettest {

// Waits are generous and bounded: they end as soon as the outcome is there.
constexpr int kWaitMs = 20000;

// Polls until the predicate holds or the time is up; the predicate's last
// answer.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = kWaitMs);

// The application identifier every test machine sets up with.
extern const ZKRGuid kTestApplication;

// A 16-bit text from ASCII.
std::u16string Wide(const char* text);

// One recorded event, copied out of the callback.
struct Event {
    int32_t event = 0;
    uint32_t a1 = 0;
    std::vector<uint8_t> bytes;  // data, chat text (16-bit units), guaranteed data
    int32_t status = 0;          // guaranteed result
    std::vector<uint32_t> failed; // guaranteed failure log ids
    uint32_t id = 0;             // player left
    uint32_t size = 0;           // the size argument
    std::thread::id thread;
};

// A machine: one ZKRPlay, started, with its connection set to the loopback.
class Machine {
public:
    // port: the connection's port (0: any free one when hosting).
    explicit Machine(uint16_t port = 0, const char* address = "127.0.0.1");
    ~Machine();

    ZKRPlay& Play() { return m_play; }
    // Connects to a session (hosted or joined) through another port, such
    // as a relay's, and joins it.
    uint32_t JoinThrough(Machine& host, uint16_t port, const char* name = "Joiner");

    // Hosts a session; its port goes to Port().
    void Host(uint32_t maxPlayers = 8, uint32_t version = 0x10002, const char* name = "Den");
    uint16_t Port() { return m_play.HostPort(); }
    // Joins the session of a host on the loopback (its own description with
    // the address filled in as a search does). The join's result.
    uint32_t Join(Machine& host, const char* name = "Joiner", uint32_t version = 0x10002);
    uint32_t JoinDesc(const uint8_t* desc, const char* name = "Joiner", uint32_t version = 0x10002);
    uint32_t Number() const { return m_number; }
    uint32_t Id();

    std::vector<Event> Events();
    std::vector<Event> EventsOf(int32_t event);
    size_t Count(int32_t event);
    bool WaitCount(int32_t event, size_t count, int timeoutMs = kWaitMs);
    void Clear();

    // Searches the connection's address (EnumerateSessions flags).
    uint32_t Search(uint32_t flags);
    // Sessions found by a search.
    std::vector<std::vector<uint8_t>> Found();

    std::atomic<int> callbacksAfterShutdown{0};
    std::atomic<bool> shutDown{false};

private:
    static void OnEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context);
    static void OnSession(const uint8_t* desc, void* context);

    ZKRPlay m_play;
    std::mutex m_lock;
    std::vector<Event> m_events;
    std::vector<std::vector<uint8_t>> m_found;
    uint32_t m_number = 0;
};

// Builds a 48-byte session create record.
std::vector<uint8_t> CreateRecord(uint32_t version, uint32_t maxPlayers);

// A host's description with its loopback address and port filled in.
std::vector<uint8_t> DescOf(Machine& host);

// A raw ENet peer that joins with its own bytes, for messages a real
// machine never sends.
class RawPeer {
public:
    explicit RawPeer(uint16_t hostPort);
    ~RawPeer();
    bool Connected() const { return m_connected; }
    void Send(uint8_t channel, const std::vector<uint8_t>& bytes);
    // Services the peer for a while (acks, incoming packets).
    void Pump(int ms);
    // Pumps until the predicate holds or the time is up.
    bool PumpUntil(const std::function<bool()>& predicate, int timeoutMs = kWaitMs);
    // Joins with the host's version and instance; the number given, or -1.
    int Join(Machine& host, const char* name = "Raw");
    void Disconnect();
    bool Disconnected() const { return m_disconnected; }
    std::vector<std::vector<uint8_t>> received;

private:
    ENetHost* m_host = nullptr;
    ENetPeer* m_peer = nullptr;
    bool m_connected = false;
    bool m_disconnected = false;
};

// Captures the library's log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines();
    size_t Count(const char* containing);
};

// Message bytes, written from the wire layout.
std::vector<uint8_t> DataMessage(uint8_t sender, uint16_t destination, const std::vector<uint8_t>& payload);
std::vector<uint8_t> JoinMessage(uint32_t version, const uint8_t* instance, const char* name);

} // namespace nettest
