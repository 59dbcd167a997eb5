// Fuzzes the network stand-in's session queries: what a hosting machine
// answers on its port, and what a searching machine takes as an answer. A
// host and a searcher on the loopback are built once; each input is a
// script of datagrams handed to the host as queries from 127.0.0.1 (its
// answers, at most ten a second to one address, go to the discard port
// there), or to the searcher as answers from the address it searches. Any
// bytes must be answered, refused or dropped without a crash, an overrun
// or a hang; a session the searcher takes is read whole by its callback.
#include "platform/net/ZKRPlay.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::atomic<uint32_t> g_querySink{0};

void FailQuery(const char* what)
{
    std::fprintf(stderr, "fuzz_netlib_query: %s\n", what);
    std::abort();
}

void OnQueryEvent(uintptr_t, uintptr_t, uintptr_t, int32_t, void*) {}

void OnFound(const uint8_t* desc, void*)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < kSessionDescSize; ++i) sum += desc[i];
    g_querySink += sum;
}

const ZKRGuid kQueryApplication = {{'f', 'u', 'z', 'z', 'q'}};
constexpr uint16_t kDiscardPort = 9;

bool SetUpQuery(ZKRPlay& play, uint16_t port)
{
    if (!play.StartupNetwork(&OnQueryEvent)) return false;
    const std::u16string address = u"127.0.0.1";
    MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), port};
    NetworkAddressElement element{MPAID_INet, 10, &inet};
    uint32_t size = 0;
    play.CreateNetworkAddress(&element, 1, nullptr, &size);
    std::vector<uint8_t> buffer(size);
    if (play.CreateNetworkAddress(&element, 1, buffer.data(), &size) != ZKRPLAY_OK) return false;
    return play.SetupConnection(buffer.data(), &kQueryApplication, nullptr) != 0;
}

struct Searching {
    ZKRPlay host;
    ZKRPlay searcher;

    Searching()
    {
        SetZKRPlayLogHook([](const char*) {});
        if (!SetUpQuery(host, 0)) FailQuery("host set-up failed");
        std::vector<uint8_t> record(kSessionCreateRecordSize, 0);
        record[0] = uint8_t(kSessionCreateRecordSize);
        record[16] = record[20] = 8;
        uint32_t number = 0;
        if (host.CreateSession(&number, u"Fuzz", u"H", record.data(), 4) != ZKRPLAY_OK) FailQuery("no session");
        if (!SetUpQuery(searcher, host.HostPort())) FailQuery("searcher set-up failed");
        // A search that stays open: answers are taken for it.
        if (searcher.EnumerateSessions(0, &OnFound, 2, nullptr) != ZKRPLAY_OK) FailQuery("no search");
    }
};

} // namespace

// Input: records of a selector byte (bit 0: to the searcher as an answer
// rather than to the host as a query; bit 1: an answer carries the current
// search's number, a query the program's identifier, in place of bytes 4 to
// 7 or 8 to 23), a 16-bit length and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Searching* s = new Searching; // lives for the whole run
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        std::vector<uint8_t> bytes(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        if (selector & 1) {
            s->searcher.InjectAnswerForTest(bytes.data(), bytes.size(), (selector & 2) != 0);
        } else {
            if ((selector & 2) && bytes.size() >= 24) std::memcpy(bytes.data() + 8, kQueryApplication.bytes, 16);
            s->host.InjectQueryForTest(bytes.data(), bytes.size(), kDiscardPort);
        }
    }
    uint8_t info[kPlayerInfoSize];
    if (!s->host.GetPlayerInfo(info)) FailQuery("the host left its session");
    return 0;
}
