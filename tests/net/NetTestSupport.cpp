/*
 * Runs ZKRPlay objects and a raw ENet client against each other on the loopback and keeps what
 * they receive, so that tests can poll for outcomes. A machine's callbacks copy each event into a
 * list under that machine's lock, and the counting and waiting methods read the list. Joins start
 * from the host's own description with a loopback address and a port patched in. The raw peer has
 * no thread of its own: it takes in messages only while one of its methods services it. Log lines
 * go to one process-wide list that exists while a capture is alive.
 */
#include "NetTestSupport.h"

#include <cstring>

namespace nettest {

namespace {

void StoreLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// p[3] is widened before the shift because a byte of 0x80 or more, promoted to int and shifted by
// 24, would reach the sign bit.
uint32_t LoadLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Guards both the pointer and the list behind it, so recording a line and ending a capture cannot
// overlap.
std::mutex g_logLock;
std::vector<std::string>* g_logLines = nullptr;

void RecordLog(const char* line)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    if (g_logLines) g_logLines->push_back(line);
}

} // namespace

const ZKRGuid kTestApplication = {{'d', 'e', 'e', 'p', 's', '-', 't', 'e', 's', 't', 0, 0, 0, 0, 0, 1}};

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        // Asks once more at the deadline, so an outcome that came after the last check still
        // counts.
        if (std::chrono::steady_clock::now() >= end) return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::u16string Wide(const char* text)
{
    std::u16string out;
    // The step through uint8_t stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (; *text; ++text) out.push_back(char16_t(uint8_t(*text)));
    return out;
}

std::vector<uint8_t> CreateRecord(uint32_t version, uint32_t maxPlayers)
{
    std::vector<uint8_t> record(48, 0);
    StoreLe32(record.data(), 48);
    StoreLe32(record.data() + 4, version);
    // The same maximum goes into two fields; bytes not written here stay zero.
    StoreLe32(record.data() + 16, maxPlayers);
    StoreLe32(record.data() + 20, maxPlayers);
    return record;
}

Machine::Machine(uint16_t port, const char* address)
{
    EXPECT_NE(m_play.StartupNetwork(&Machine::OnEvent), 0);
    std::u16string text = Wide(address);
    // The record only points at text, which therefore has to live until both CreateNetworkAddress
    // calls are done.
    MpaidINetRecord inet{text.c_str(), uint32_t(text.size()), port};
    NetworkAddressElement element{MPAID_INet, 10, &inet};
    uint32_t size = 0;
    // Without a buffer the call is expected to fail but to set size; the second call fills a
    // buffer of that size.
    EXPECT_EQ(m_play.CreateNetworkAddress(&element, 1, nullptr, &size), ZKRPLAY_BUFFERTOOSMALL);
    std::vector<uint8_t> buffer(size);
    EXPECT_EQ(m_play.CreateNetworkAddress(&element, 1, buffer.data(), &size), ZKRPLAY_OK);
    EXPECT_NE(m_play.SetupConnection(buffer.data(), &kTestApplication, this), 0);
}

Machine::~Machine()
{
    // Callbacks have to stop here, because m_lock and m_events are destroyed before m_play, which
    // is declared ahead of them. The flag is set only after the call returns, so events raised
    // during the shutdown do not count as late.
    m_play.ShutdownNetwork();
    shutDown = true;
}

void Machine::Host(uint32_t maxPlayers, uint32_t version, const char* name)
{
    const std::vector<uint8_t> record = CreateRecord(version, maxPlayers);
    const std::u16string session = Wide(name);
    const std::u16string player = Wide("Host");
    // Starts at a value other than 0, so the check below shows that CreateSession wrote the
    // number.
    uint32_t number = 99;
    // A failure here returns from Host only; the calling test runs on.
    ASSERT_EQ(m_play.CreateSession(&number, session.c_str(), player.c_str(), record.data(), 4), ZKRPLAY_OK);
    EXPECT_EQ(number, 0u);
    m_number = number;
    EXPECT_NE(Port(), 0);
}

std::vector<uint8_t> DescOf(Machine& host)
{
    std::vector<uint8_t> desc(kSessionDescSize);
    uint32_t size = uint32_t(desc.size());
    EXPECT_EQ(host.Play().GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
    StoreLe32(desc.data() + SessionDescOffset::HostPort, host.Port());
    return desc;
}

uint32_t Machine::Join(Machine& host, const char* name, uint32_t version)
{
    const std::vector<uint8_t> desc = DescOf(host);
    return JoinDesc(desc.data(), name, version);
}

uint32_t Machine::JoinThrough(Machine& host, uint16_t port, const char* name)
{
    std::vector<uint8_t> desc = DescOf(host);
    // Replaces the port DescOf put in, so the connection goes to port while the rest still
    // describes the host.
    StoreLe32(desc.data() + SessionDescOffset::HostPort, port);
    return JoinDesc(desc.data(), name);
}

uint32_t Machine::JoinDesc(const uint8_t* desc, const char* name, uint32_t version)
{
    const std::vector<uint8_t> record = CreateRecord(version, 0);
    const std::u16string player = Wide(name);
    uint32_t result = ZKRPLAY_CONNECTING;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // JoinSession is called again with the same arguments while it reports that it is connecting.
    // If kWaitMs runs out first, the caller gets ZKRPLAY_CONNECTING back.
    while (result == ZKRPLAY_CONNECTING && std::chrono::steady_clock::now() < end)
        result = m_play.JoinSession(desc, &m_number, player.c_str(), record.data());
    return result;
}

uint32_t Machine::Id()
{
    uint8_t entry[kPlayerInfoEntrySize] = {};
    EXPECT_EQ(m_play.GetPlayerDesc(entry, m_number), ZKRPLAY_OK);
    return LoadLe32(entry + PlayerInfoOffset::Id);
}

void Machine::OnEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context)
{
    Machine* self = static_cast<Machine*>(context);
    if (self->shutDown) self->callbacksAfterShutdown++;
    Event e;
    e.event = event;
    e.a1 = uint32_t(a1);
    e.size = uint32_t(a3);
    e.thread = std::this_thread::get_id();
    // What a2 points at depends on the event, so each case copies what it needs before the
    // callback returns. The lock is taken only for the push at the end.
    switch (event) {
    case ZKRPLAY_EVENT_DATA: {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(a2);
        e.bytes.assign(bytes, bytes + a3);
        break;
    }
    case ZKRPLAY_EVENT_CHAT: {
        const char16_t* text = reinterpret_cast<const char16_t*>(a2);
        // Each unit is stored low byte first and the ending zero is left out: 'x' becomes 0x78,
        // 0x00.
        for (size_t i = 0; text[i]; ++i) {
            e.bytes.push_back(uint8_t(text[i]));
            e.bytes.push_back(uint8_t(text[i] >> 8));
        }
        break;
    }
    case ZKRPLAY_EVENT_GUARANTEED: {
        const auto* result = reinterpret_cast<const ZKRPlayGuaranteedResult*>(a2);
        e.status = result->status;
        // a3 covers the header as well as the payload; the comparison keeps the subtraction from
        // wrapping when there is no payload.
        if (a3 > kZKRPlayGuaranteedHeader) e.bytes.assign(result->data, result->data + (a3 - kZKRPlayGuaranteedHeader));
        if (result->failureLog)
            for (int32_t i = 0; i < result->failureLog->count; ++i) e.failed.push_back(result->failureLog->entries[i].playerId);
        break;
    }
    case ZKRPLAY_EVENT_PLAYERLEFT:
        e.id = *reinterpret_cast<const uint32_t*>(a2);
        break;
    default:
        break;
    }
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_events.push_back(std::move(e));
}

void Machine::OnSession(const uint8_t* desc, void* context)
{
    Machine* self = static_cast<Machine*>(context);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_found.emplace_back(desc, desc + kSessionDescSize);
}

std::vector<Event> Machine::Events()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
}

std::vector<Event> Machine::EventsOf(int32_t event)
{
    std::vector<Event> out;
    // Events() returns a copy, so moving entries out of it leaves m_events whole.
    for (Event& e : Events())
        if (e.event == event) out.push_back(std::move(e));
    return out;
}

size_t Machine::Count(int32_t event)
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (const Event& e : m_events) count += e.event == event ? 1 : 0;
    return count;
}

bool Machine::WaitCount(int32_t event, size_t count, int timeoutMs)
{
    return WaitFor([&] { return Count(event) >= count; }, timeoutMs);
}

void Machine::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.clear();
    m_found.clear();
}

std::vector<std::vector<uint8_t>> Machine::Found()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_found;
}

uint32_t Machine::Search(uint32_t flags) { return m_play.EnumerateSessions(0, &Machine::OnSession, flags, this); }

RawPeer::RawPeer(uint16_t hostPort)
{
    // Without an address this is a client-only host, with one peer, four channels and no bandwidth
    // limits.
    m_host = enet_host_create(nullptr, 1, 4, 0, 0);
    if (!m_host) return;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = hostPort;
    m_peer = enet_host_connect(m_host, &address, 4, 0);
    // Running out of time is not reported here, which is why tests check Connected() afterwards.
    PumpUntil([&] { return m_connected || m_disconnected; });
}

RawPeer::~RawPeer()
{
    if (m_host) enet_host_destroy(m_host);
}

void RawPeer::Send(uint8_t channel, const std::vector<uint8_t>& bytes)
{
    if (!m_peer || !m_connected) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes over the packet only when the send succeeds; otherwise it has to be freed here.
    if (enet_peer_send(m_peer, channel, packet) < 0) enet_packet_destroy(packet);
    enet_host_flush(m_host);
}

void RawPeer::Pump(int ms)
{
    if (!m_host) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Services the host at least once, even for 0 ms.
    do {
        ENetEvent e;
        while (enet_host_service(m_host, &e, 1) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) m_connected = true;
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) m_disconnected = true, m_connected = false;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                received.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
                enet_packet_destroy(e.packet);
            }
        }
    } while (std::chrono::steady_clock::now() < end);
}

bool RawPeer::PumpUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end) return predicate();
        // A plain sleep would not do: received and the connection flags change only when the host
        // is serviced.
        Pump(2);
    }
    return true;
}

int RawPeer::Join(Machine& host, const char* name)
{
    const std::vector<uint8_t> desc = DescOf(host);
    Send(0, JoinMessage(LoadLe32(desc.data()), desc.data() + SessionDescOffset::Instance, name));
    size_t seen = 0;
    int number = -1;
    PumpUntil([&] {
        // seen lives outside the predicate, so each message is looked at once across its calls. A
        // message of kind 2 carries the number given in its second byte; a connection closed
        // without one leaves -1.
        for (; seen < received.size(); ++seen)
            if (!received[seen].empty() && received[seen][0] == 2) number = received[seen][1];
        return number >= 0 || m_disconnected;
    });
    return number;
}

void RawPeer::Disconnect()
{
    if (!m_peer || !m_connected) return;
    enet_peer_disconnect(m_peer, 0);
    PumpUntil([&] { return m_disconnected; }, 3000);
    // With no answer in 3 s the peer is dropped on this side alone, without telling the host.
    if (!m_disconnected) enet_peer_reset(m_peer);
    m_connected = false;
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    // The list exists before the hook is set, so the first line has somewhere to go.
    g_logLines = new std::vector<std::string>;
    SetZKRPlayLogHook(&RecordLog);
}

LogCapture::~LogCapture()
{
    // The hook is removed first. A RecordLog call already under way either finishes before the
    // delete or finds the null pointer and drops its line.
    SetZKRPlayLogHook(nullptr);
    std::lock_guard<std::mutex> guard(g_logLock);
    delete g_logLines;
    g_logLines = nullptr;
}

std::vector<std::string> LogCapture::Lines()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    return *g_logLines;
}

size_t LogCapture::Count(const char* containing)
{
    size_t count = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    for (const std::string& line : Lines()) count += line.find(containing) != std::string::npos ? 1 : 0;
    return count;
}

std::vector<uint8_t> DataMessage(uint8_t sender, uint16_t destination, const std::vector<uint8_t>& payload)
{
    // The destination goes low byte first: 0x1234 is written as 0x34, 0x12. The sender is whatever
    // the caller claims.
    std::vector<uint8_t> m = {7, sender, uint8_t(destination), uint8_t(destination >> 8)};
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

std::vector<uint8_t> JoinMessage(uint32_t version, const uint8_t* instance, const char* name)
{
    // One byte of kind, 4 of version, 16 of instance and 32 of name make 53. At most 15 of the
    // name's 16 units are written, so the last stays zero and ends the name.
    std::vector<uint8_t> m(53, 0);
    m[0] = 1;
    StoreLe32(m.data() + 1, version);
    std::memcpy(m.data() + 5, instance, 16);
    for (size_t i = 0; name[i] && i < 15; ++i) m[21 + 2 * i] = uint8_t(name[i]);
    return m;
}

} // namespace nettest
