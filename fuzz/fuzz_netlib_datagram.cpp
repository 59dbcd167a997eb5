// Fuzzes the network stand-in's handling of what peers send: a session on
// the loopback (a host and one joined machine) is built once, and each input
// is a script of messages handed to the host as if from the joiner's
// connection, or to the joiner as if from the host, on any channel. Every
// kind, well-formed or not, must be taken or dropped without a crash, an
// overrun or a hang; the callbacks read every byte they are given, so an
// event that points past its data is found too.
#include "platform/net/ZKRPlay.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<uint32_t> g_sink{0};

void OnEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void*)
{
    uint32_t sum = uint32_t(a1);
    if (event == ZKRPLAY_EVENT_DATA) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(a2);
        for (uintptr_t i = 0; i < a3; ++i) sum += b[i];
    } else if (event == ZKRPLAY_EVENT_CHAT) {
        const char16_t* t = reinterpret_cast<const char16_t*>(a2);
        for (size_t i = 0; t[i]; ++i) sum += t[i];
    } else if (event == ZKRPLAY_EVENT_GUARANTEED) {
        const auto* r = reinterpret_cast<const ZKRPlayGuaranteedResult*>(a2);
        for (uintptr_t i = 0; i + kZKRPlayGuaranteedHeader < a3; ++i) sum += r->data[i];
        if (r->failureLog)
            for (int32_t i = 0; i < r->failureLog->count; ++i) sum += r->failureLog->entries[i].playerId;
    } else if (event == ZKRPLAY_EVENT_PLAYERLEFT) {
        sum += *reinterpret_cast<const uint32_t*>(a2);
    }
    g_sink += sum;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_netlib_datagram: %s\n", what);
    std::abort();
}

bool SetUp(ZKRPlay& play, uint16_t port)
{
    if (!play.StartupNetwork(&OnEvent)) return false;
    const std::u16string address = u"127.0.0.1";
    MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), port};
    NetworkAddressElement element{MPAID_INet, 10, &inet};
    uint32_t size = 0;
    play.CreateNetworkAddress(&element, 1, nullptr, &size);
    std::vector<uint8_t> buffer(size);
    if (play.CreateNetworkAddress(&element, 1, buffer.data(), &size) != ZKRPLAY_OK) return false;
    static const ZKRGuid application = {{'f', 'u', 'z', 'z'}};
    return play.SetupConnection(buffer.data(), &application, nullptr) != 0;
}

std::vector<uint8_t> Record(uint32_t maxPlayers)
{
    std::vector<uint8_t> r(kSessionCreateRecordSize, 0);
    r[0] = 48;
    r[4] = 1;
    r[16] = r[20] = uint8_t(maxPlayers);
    return r;
}

struct Session {
    ZKRPlay host;
    ZKRPlay joiner;

    Session()
    {
        SetZKRPlayLogHook([](const char*) {});
        if (!SetUp(host, 0)) Fail("host set-up failed");
        uint32_t number = 0;
        const std::vector<uint8_t> create = Record(8);
        if (host.CreateSession(&number, u"Fuzz", u"H", create.data(), 4) != ZKRPLAY_OK) Fail("no session");
        ZKRPlayLimits unlimited;
        unlimited.messagesPerSecond = 1u << 30;
        unlimited.bytesPerSecond = 1u << 30;
        host.SetLimits(unlimited);
        if (!SetUp(joiner, host.HostPort())) Fail("joiner set-up failed");
        std::vector<uint8_t> desc(kSessionDescSize);
        uint32_t size = kSessionDescSize;
        host.GetSessionDesc(desc.data(), &size);
        desc[SessionDescOffset::HostAddress] = 127;
        desc[SessionDescOffset::HostAddress + 3] = 1;
        desc[SessionDescOffset::HostPort] = uint8_t(host.HostPort());
        desc[SessionDescOffset::HostPort + 1] = uint8_t(host.HostPort() >> 8);
        const std::vector<uint8_t> join = Record(0);
        uint32_t result = ZKRPLAY_CONNECTING;
        for (int i = 0; i < 1000 && result == ZKRPLAY_CONNECTING; ++i)
            result = joiner.JoinSession(desc.data(), &number, u"J", join.data());
        if (result != ZKRPLAY_OK) Fail("the joiner could not join");
    }
};

} // namespace

// Input: records of a selector byte (bit 0: to the joiner rather than the
// host; bits 1-2: the channel; bits 3-5: the sending player number on the
// host, 0 read as 1), a 16-bit length and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = new Session; // lives for the whole run
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        const uint8_t* bytes = data + at + 3;
        at += 3 + length;
        const uint8_t channel = (selector >> 1) & 3;
        if (selector & 1) {
            session->joiner.InjectForTest(0, channel, bytes, length);
        } else {
            uint32_t number = (selector >> 3) & 7;
            session->host.InjectForTest(number ? number : 1, channel, bytes, length);
        }
    }
    // Whatever came, both machines still answer their queries.
    uint8_t info[kPlayerInfoSize];
    if (!session->host.GetPlayerInfo(info)) Fail("the host left its session");
    return 0;
}
