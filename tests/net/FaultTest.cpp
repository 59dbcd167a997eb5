// Damaged traffic: through the relay (loss, duplication, reordering, delay
// on the wire) every message still arrives once and in order per sender;
// the data hook damages plain data only, and only on the loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "NetTestSupport.h"
#include "UdpRelay.h"

using namespace nettest;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A machine that only checks what arrives: per sender, the next sequence
// number expected; anything else (a gap, a copy, a step back) is an error.
struct OrderChecker {
    ZKRPlay play;
    std::mutex lock;
    std::array<uint32_t, 8> next{};
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> errors{0};
    uint32_t number = 0;

    static void OnEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context)
    {
        OrderChecker* self = static_cast<OrderChecker*>(context);
        if (event != ZKRPLAY_EVENT_DATA) return;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(a2);
        if (a3 < 5 || a1 >= 8 || b[0] != a1) {
            ++self->errors;
            return;
        }
        const uint32_t sequence = b[1] | (b[2] << 8) | (b[3] << 16) | (uint32_t(b[4]) << 24);
        std::lock_guard<std::mutex> guard(self->lock);
        if (sequence != self->next[a1]) ++self->errors;
        self->next[a1] = sequence + 1;
        ++self->received;
    }

    explicit OrderChecker(uint16_t port)
    {
        EXPECT_NE(play.StartupNetwork(&OrderChecker::OnEvent), 0);
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), port};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        play.CreateNetworkAddress(&element, 1, nullptr, &size);
        std::vector<uint8_t> buffer(size);
        EXPECT_EQ(play.CreateNetworkAddress(&element, 1, buffer.data(), &size), ZKRPLAY_OK);
        EXPECT_NE(play.SetupConnection(buffer.data(), &kTestApplication, this), 0);
    }

    void Send(uint32_t sequence)
    {
        uint8_t b[12] = {uint8_t(number), uint8_t(sequence), uint8_t(sequence >> 8), uint8_t(sequence >> 16),
                         uint8_t(sequence >> 24)};
        ASSERT_EQ(play.SendData(ZKRPLAY_TO_ALL, b, sizeof b, 0, nullptr), ZKRPLAY_OK);
    }
};

} // namespace

// 100,000 messages among four machines (each sends a quarter to all),
// through a relay that loses, duplicates, reorders and delays datagrams
// both ways. Scaled down under the sanitizers, which run it many times
// slower.
TEST(NetFaults, RelayedMessagesArriveOnceInOrder)
{
    const uint32_t total = kSanitized ? 20000 : 100000;
    const uint32_t perMachine = total / 4;
    OrderChecker host(0);
    {
        const std::vector<uint8_t> record = CreateRecord(7, 8);
        uint32_t number = 9;
        ASSERT_EQ(host.play.CreateSession(&number, u"R", u"H", record.data(), 4), ZKRPLAY_OK);
        // The traffic here is far above what a real joiner may send.
        ZKRPlayLimits limits;
        limits.messagesPerSecond = 10000000;
        limits.bytesPerSecond = 1u << 30;
        host.play.SetLimits(limits);
    }
    RelayFaults faults;
    faults.seed = 80;
    faults.lossPerMille = 50;
    faults.duplicatePerMille = 50;
    faults.reorderPerMille = 50;
    faults.delayMinMs = 0;
    faults.delayMaxMs = 20;
    UdpRelay relay(host.play.HostPort(), faults);
    ASSERT_NE(relay.Port(), 0);

    std::vector<std::unique_ptr<OrderChecker>> joiners;
    std::vector<uint8_t> desc(kSessionDescSize);
    uint32_t size = kSessionDescSize;
    ASSERT_EQ(host.play.GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
    desc[SessionDescOffset::HostPort] = uint8_t(relay.Port());
    desc[SessionDescOffset::HostPort + 1] = uint8_t(relay.Port() >> 8);
    const std::vector<uint8_t> record = CreateRecord(7, 0);
    for (int i = 0; i < 3; ++i) {
        joiners.push_back(std::make_unique<OrderChecker>(relay.Port()));
        uint32_t result = ZKRPLAY_CONNECTING;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (result == ZKRPLAY_CONNECTING && std::chrono::steady_clock::now() < end)
            result = joiners.back()->play.JoinSession(desc.data(), &joiners.back()->number, u"J", record.data());
        ASSERT_EQ(result, ZKRPLAY_OK);
    }
    ASSERT_TRUE(WaitFor([&] {
        uint8_t e[kPlayerInfoEntrySize];
        for (auto& j : joiners)
            if (j->play.GetPlayerDesc(e, 3) != ZKRPLAY_OK) return false;
        return true;
    }));

    std::vector<OrderChecker*> all = {&host};
    for (auto& j : joiners) all.push_back(j.get());
    // In rounds, as a game sends: a round is sent, then taken by everyone.
    const uint32_t round = 5000;
    for (uint32_t first = 0; first < perMachine; first += round) {
        const uint32_t last = std::min(perMachine, first + round);
        for (uint32_t s = first; s < last; ++s)
            for (OrderChecker* m : all) m->Send(s);
        for (OrderChecker* m : all)
            ASSERT_TRUE(WaitFor([&] { return m->received >= uint64_t(last) * 4 || m->errors > 0; }))
                << "machine " << m->number << " received " << m->received;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (OrderChecker* m : all) {
        SCOPED_TRACE(testing::Message() << "machine " << m->number);
        EXPECT_EQ(m->errors.load(), 0u);
        EXPECT_EQ(m->received.load(), uint64_t(perMachine) * 4);
        for (int sender = 0; sender < 4; ++sender) EXPECT_EQ(m->next[sender], perMachine);
    }
    EXPECT_GT(relay.Dropped(), 0u);
}

// The data hook: what it does to plain data by setting, and that chat and
// guaranteed data pass untouched.
TEST(NetFaults, DataHookDamagesPlainDataOnly)
{
    struct Case {
        const char* what;
        ZKRPlayDataFaults faults;
        size_t expectedEach; // copies of each plain message; 0 lost
    } cases[] = {
        {"no faults", {}, 1},
        {"all lost", {5, 1000, 0, 0, 0, 0}, 0},
        {"all doubled", {5, 0, 1000, 0, 0, 0}, 2},
        {"delayed and reordered", {5, 0, 0, 500, 0, 20}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine host;
        host.Host();
        Machine a;
        ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
        host.Play().SetDataFaults(c.faults);
        a.Play().SetDataFaults(c.faults);
        const int messages = 50;
        for (int i = 0; i < messages; ++i) {
            const uint8_t bytes[2] = {uint8_t(i), 0};
            ASSERT_EQ(host.Play().SendData(ZKRPLAY_TO_ALL, bytes, 2, 0, nullptr), ZKRPLAY_OK);
        }
        const uint8_t guaranteed[1] = {99};
        ASSERT_EQ(host.Play().SendData(ZKRPLAY_TO_ALL, guaranteed, 1, ZKRPLAY_SEND_GUARANTEED, nullptr), ZKRPLAY_OK);
        ASSERT_EQ(host.Play().SendChat(ZKRPLAY_TO_ALL, u"hi", 0, nullptr), ZKRPLAY_OK);
        for (Machine* m : {&host, &a}) {
            // Own copies too: the host's messages to itself go through the hook.
            ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
            ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_CHAT, 1));
            ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_DATA, messages * c.expectedEach, 5000));
            std::this_thread::sleep_for(std::chrono::milliseconds(150)); // past the longest delay
            std::vector<int> copies(messages, 0);
            for (const Event& e : m->EventsOf(ZKRPLAY_EVENT_DATA)) copies[e.bytes[0]]++;
            for (int i = 0; i < messages; ++i) EXPECT_EQ(size_t(copies[i]), c.expectedEach) << "message " << i;
        }
    }
}

// The same seed loses the same messages.
TEST(NetFaults, DataHookIsSeeded)
{
    std::vector<std::set<int>> runs;
    for (int run = 0; run < 2; ++run) {
        Machine host;
        host.Host();
        host.Play().SetDataFaults({42, 300, 0, 0, 0, 0});
        for (int i = 0; i < 100; ++i) {
            const uint8_t bytes[1] = {uint8_t(i)};
            ASSERT_EQ(host.Play().SendData(0, bytes, 1, 0, nullptr), ZKRPLAY_OK);
        }
        ASSERT_EQ(host.Play().SendChat(0, u"end", 0, nullptr), ZKRPLAY_OK);
        ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_CHAT, 1));
        std::set<int> arrived;
        for (const Event& e : host.EventsOf(ZKRPLAY_EVENT_DATA)) arrived.insert(e.bytes[0]);
        runs.push_back(arrived);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_GT(runs[0].size(), 40u);
    EXPECT_LT(runs[0].size(), 95u);
}

// A session that is not on the loopback only is never damaged: a host
// listening on every interface keeps its data whole.
TEST(NetFaults, DataHookActsOnlyOnTheLoopback)
{
    Machine host(0, "");
    host.Host();
    Machine a;
    ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
    host.Play().SetDataFaults({5, 1000, 0, 0, 0, 0});
    for (int i = 0; i < 20; ++i) {
        const uint8_t bytes[1] = {uint8_t(i)};
        ASSERT_EQ(host.Play().SendData(ZKRPLAY_TO_HOST, bytes, 1, 0, nullptr), ZKRPLAY_OK);
        ASSERT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, bytes, 1, 0, nullptr), ZKRPLAY_OK);
    }
    EXPECT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, 40));
}
