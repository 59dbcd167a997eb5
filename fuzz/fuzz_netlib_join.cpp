// Fuzzes what a stranger may send a hosting network stand-in first: each
// input is a script of datagrams, each handed to the host as if from a
// connection just made that has not joined. A join, well-formed or not,
// must be refused, taken or dropped without a crash, an overrun or a hang;
// a joiner it takes leaves again at once, so the session always ends an
// input with its host alone. A selector bit writes the session's own
// version and instance into a join first, so that taken joins are fuzzed
// too, and another seals the session for the rest of the script, as the
// start of a game does.
#include "platform/net/ZKRPlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_netlib_join: %s\n", what);
    std::abort();
}

void OnJoinEvent(uintptr_t, uintptr_t, uintptr_t, int32_t, void*) {}

struct JoinHost {
    ZKRPlay play;
    uint8_t desc[kSessionDescSize] = {};

    JoinHost()
    {
        SetZKRPlayLogHook([](const char*) {});
        if (!play.StartupNetwork(&OnJoinEvent)) Fail("no start");
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), 0};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        play.CreateNetworkAddress(&element, 1, nullptr, &size);
        std::vector<uint8_t> buffer(size);
        static const ZKRGuid application = {{'f', 'u', 'z', 'z', 'j'}};
        if (play.CreateNetworkAddress(&element, 1, buffer.data(), &size) != ZKRPLAY_OK ||
            !play.SetupConnection(buffer.data(), &application, nullptr))
            Fail("no connection");
        Open();
    }

    void Open()
    {
        play.DestroySession();
        std::vector<uint8_t> record(kSessionCreateRecordSize, 0);
        record[0] = uint8_t(kSessionCreateRecordSize);
        record[4] = 2;
        record[6] = 1;
        record[16] = record[20] = 8;
        uint32_t number = 0;
        if (play.CreateSession(&number, u"Fuzz", u"H", record.data(), 4) != ZKRPLAY_OK) Fail("no session");
        uint32_t size = kSessionDescSize;
        if (play.GetSessionDesc(desc, &size) != ZKRPLAY_OK) Fail("no description");
    }
};

} // namespace

// Input: records of a selector byte (bits 0-1: the channel; bit 2: the
// session's version and instance written into bytes 1 to 20 first; bit 3:
// seal the session before this record), a 16-bit length and that many
// bytes. Each input starts with a fresh, open session.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static JoinHost* host = new JoinHost; // lives for the whole run
    host->Open();
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        std::vector<uint8_t> bytes(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        if (selector & 4) {
            if (bytes.size() >= 5) std::memcpy(bytes.data() + 1, host->desc + SessionDescOffset::Version, 4);
            if (bytes.size() >= 21) std::memcpy(bytes.data() + 5, host->desc + SessionDescOffset::Instance, 16);
        }
        if (selector & 8) host->play.SealSession();
        host->play.InjectJoinerForTest(selector & 3, bytes.data(), bytes.size());
    }
    // Whatever came, the host is there and alone.
    uint8_t info[kPlayerInfoSize];
    if (!host->play.GetPlayerInfo(info)) Fail("the host left its session");
    for (int n = 1; n < kZKRPlayMaxPlayers; ++n)
        if (info[n * kPlayerInfoEntrySize + PlayerInfoOffset::State] & 0x0F) Fail("a joiner stayed");
    return 0;
}
