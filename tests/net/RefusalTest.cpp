// What the stand-in refuses from its peers: claimed sender numbers, traffic
// over a connection's limits, malformed datagrams (dropped with at most one
// log line a second per peer), and queries beyond ten answers a second.
// The per-second rules run on the program's clock, which these tests hold
// still and move by hand.
#include <gtest/gtest.h>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetTestSupport.h"
#include "platform/Clock.h"
#include "platform/net/NetWire.h"

using namespace nettest;

namespace {

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Takes a by value, so callers can pass a brace list or reuse a vector without changing it.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Waits until the machine has taken count more messages than before.
bool WaitReceived(Machine& m, uint64_t count)
{
    // count is the counter's total to reach, not an increase: callers read the counter first and
    // pass that value plus what they send.
    return WaitFor([&] { return m.Play().GetCounters().messagesReceived >= count; });
}

} // namespace

TEST(NetRefusals, ClaimedSenderNumbersArriveWithTheConnectionsOwn)
{
    Machine host;
    host.Host();
    Machine b;
    ASSERT_EQ(b.Join(host), ZKRPLAY_OK);
    RawPeer raw(host.Port());
    ASSERT_TRUE(raw.Connected());
    const int number = raw.Join(host);
    ASSERT_EQ(number, 2);
    // b hears of player 2 from the host, separately from raw's own join, so the test waits until b
    // lists it before checking what b receives.
    ASSERT_TRUE(WaitFor([&] {
        uint8_t e[kPlayerInfoEntrySize];
        return b.Play().GetPlayerDesc(e, 2) == ZKRPLAY_OK;
    }));
    // In this session 0 is the host, 1 is b, 2 is raw's true number, and 5 and 7 belong to no one.
    for (uint8_t claim : {0, 1, 2, 5, 7}) {
        SCOPED_TRACE(testing::Message() << "claims " << int(claim));
        // Empties both lists so that the counts and the check over all events below cover this
        // claim only.
        host.Clear();
        b.Clear();
        raw.Send(netwire::kDataChannel, DataMessage(claim, ZKRPLAY_TO_ALL, {claim, 1}));
        // After the kind and the claimed sender come the destination 0xFFFF, the number 9 in four
        // bytes, low byte first, and one byte of payload.
        raw.Send(netwire::kGuaranteedChannel, {netwire::kGuaranteed, claim, 0xFF, 0xFF, 9, 0, 0, 0, claim});
        // The two bytes after the destination count 16-bit units: one unit, 'x' with a zero high
        // byte.
        raw.Send(netwire::kChatChannel, {netwire::kChat, claim, 0xFF, 0xFF, 1, 0, 'x', 0});
        for (Machine* m : {&host, &b}) {
            ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_DATA, 1));
            ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
            ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_CHAT, 1));
            // Goes over every recorded event, so one that kept the claimed number fails here
            // whatever its kind.
            for (const Event& e : m->Events()) EXPECT_EQ(e.a1, 2u) << "event " << e.event;
        }
        // raw is serviced only when pumped; this lets it take in what the host sent before the
        // next round.
        raw.Pump(5);
    }
}

TEST(NetRefusals, PlainDataOverTheLimitsIsDropped)
{
    struct Case {
        const char* what;
        uint32_t count;
        uint32_t size;
        uint32_t expected;      // what the burst allowance lets through
        uint32_t expectedAfter; // what is left of it, and a second's more
    } cases[] = {
        {"messages", 2500, 1, 2000, 1000},
        // 2 x 256 KiB takes 32 messages of 16,000 bytes; 12,288 bytes are
        // left, and a second adds 262,144: 17 more.
        {"bytes", 40, 16000, 32, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Time stands still during a burst, so no allowance comes back however long the sending
        // really takes. The clock is declared before the machines and therefore outlives them.
        platform::ManualClock clock(1000000);
        Machine host;
        host.Host();
        Machine a;
        ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
        const uint64_t before = host.Play().GetCounters().messagesReceived;
        std::vector<uint8_t> payload(c.size, 3);
        // Each send is expected to succeed, even those past the limit, because the dropping is
        // done by the host and not by the sender.
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, payload.data(), c.size, 0, nullptr), ZKRPLAY_OK);
        // Chat and guaranteed data count but are never dropped.
        ASSERT_EQ(a.Play().SendChat(ZKRPLAY_TO_HOST, u"still here", 0, nullptr), ZKRPLAY_OK);
        ASSERT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, payload.data(), 1, ZKRPLAY_SEND_GUARANTEED, nullptr), ZKRPLAY_OK);
        // The 2 are the chat and the guaranteed message. Dropped data has to be in this total as
        // well, or the wait would never reach it.
        ASSERT_TRUE(WaitReceived(host, before + c.count + 2));
        ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_CHAT, 1));
        ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
        ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, c.expected));
        // WaitCount returns as soon as the number is reached, so this pause gives a message too
        // many time to show up before the exact check.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(host.Count(ZKRPLAY_EVENT_DATA), c.expected);
        // The rest of the burst: 2500 - 2000 = 500 in the first case, 40 - 32 = 8 in the second.
        EXPECT_EQ(host.Play().GetCounters().dataOverLimit, c.count - c.expected);
        // A second later the steady rate is back: one second's worth passes.
        clock.AdvanceMilliseconds(1000);
        // The host has taken the whole first burst by now, so the data counted from here on
        // belongs to the second.
        host.Clear();
        const uint64_t again = host.Play().GetCounters().messagesReceived;
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, payload.data(), c.size, 0, nullptr), ZKRPLAY_OK);
        ASSERT_TRUE(WaitReceived(host, again + c.count));
        // In the bytes case 17 messages use 272,000 of the 274,432 bytes available, so the few
        // bytes of chat and guaranteed data sent before do not change the result.
        ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, c.expectedAfter));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(host.Count(ZKRPLAY_EVENT_DATA), c.expectedAfter);
        // Going over the limits in two bursts costs data, not the connection.
        EXPECT_EQ(a.Count(ZKRPLAY_EVENT_SESSIONLOST), 0u);
    }
}

// A connection four times over its limits for five seconds is dropped; four
// seconds are not enough.
TEST(NetRefusals, FarOverTheLimitsForFiveSecondsIsDropped)
{
    platform::ManualClock clock(1000000);
    Machine host;
    host.Host();
    Machine a, b;
    ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
    ASSERT_EQ(b.Join(host), ZKRPLAY_OK);
    std::vector<uint8_t> payload(16000, 1);
    // Four times 262,144 is 1,048,576 bytes, which 65 messages (1,040,000) would not reach and 66
    // would; 70 leaves some room.
    const uint32_t perSecond = 70; // 1,120,000 bytes: over 4 x 256 KiB
    for (int second = 0; second < 4; ++second) {
        const uint64_t before = host.Play().GetCounters().messagesReceived;
        for (uint32_t i = 0; i < perSecond; ++i)
            ASSERT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, payload.data(), uint32_t(payload.size()), 0, nullptr), ZKRPLAY_OK);
        // The host must have taken this second's messages before the clock moves, or some of them
        // would fall into the next second and leave this one under the threshold.
        ASSERT_TRUE(WaitReceived(host, before + perSecond));
        clock.AdvanceMilliseconds(1000);
    }
    EXPECT_EQ(a.Count(ZKRPLAY_EVENT_SESSIONLOST), 0u);
    // Results are not checked here, because the host may close the connection partway through the
    // burst and later sends may then fail.
    for (uint32_t i = 0; i < perSecond; ++i)
        a.Play().SendData(ZKRPLAY_TO_HOST, payload.data(), uint32_t(payload.size()), 0, nullptr);
    // The clock is not moved after the fifth burst, so the drop has to come from handling that
    // traffic and not from a later tick.
    ASSERT_TRUE(a.WaitCount(ZKRPLAY_EVENT_SESSIONLOST, 1));
    for (Machine* m : {&host, &b}) {
        ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_PLAYERLEFT, 1));
        // a joined first and so holds number 1; the host and the other joiner both have to name it
        // as the one that left.
        EXPECT_EQ(m->EventsOf(ZKRPLAY_EVENT_PLAYERLEFT)[0].a1, 1u);
    }
    EXPECT_EQ(b.Count(ZKRPLAY_EVENT_SESSIONLOST), 0u);
}

// Every kind of malformed message from a joiner is dropped, the session
// goes on, and the log gets one line a second from that peer.
TEST(NetRefusals, BadMessagesToTheHostAreDropped)
{
    // With the clock held still, everything below falls into one second of the log limit, however
    // long the test really runs.
    platform::ManualClock clock(1000000);
    LogCapture log;
    Machine host;
    host.Host();
    RawPeer raw(host.Port());
    ASSERT_TRUE(raw.Connected());
    // The cases below rely on number 1: messages that are wrong in some other way claim it as
    // sender, so the sender is not what gets them dropped.
    ASSERT_EQ(raw.Join(host), 1);
    using namespace netwire;
    // Each case is meant to have one flaw. The chat over the limit counts 0x1001 = 4097 units and
    // really carries them; the bundle of one gives the correct length 5 for its message (4 bytes
    // of header, 1 of payload); the bundle cut short promises 5 bytes and holds 2.
    struct Case {
        const char* what;
        uint8_t channel;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", kControlChannel, {}},
        {"unknown kind 0", kControlChannel, {0, 1, 2}},
        {"unknown kind 200", kControlChannel, {200}},
        {"data on the control channel", kControlChannel, DataMessage(1, 0, {1})},
        {"data without payload", kDataChannel, {kData, 1, 0, 0}},
        {"data to no destination", kDataChannel, DataMessage(1, 0x1234, {1})},
        {"data from number 9", kDataChannel, DataMessage(9, 0, {1})},
        {"data too long", kDataChannel, DataMessage(1, 0, std::vector<uint8_t>(kZKRPlayMaxMessage + 1, 0))},
        {"guaranteed too short", kGuaranteedChannel, {kGuaranteed, 1, 0, 0, 1, 0, 0}},
        {"chat count past the end", kChatChannel, {kChat, 1, 0xFF, 0xFF, 3, 0, 'a', 0}},
        {"chat count over the limit", kChatChannel, Cat({kChat, 1, 0xFF, 0xFF, 0x01, 0x10}, std::vector<uint8_t>(2 * 4097, 'a'))},
        {"join again", kControlChannel, JoinMessage(0x10002, std::vector<uint8_t>(16, 0).data(), "again")},
        {"join too short", kControlChannel, {kJoin, 2, 0, 1, 0}},
        {"ack from number 8", kControlChannel, {kAck, 8, 1, 0, 0, 0}},
        {"accept from a joiner", kControlChannel, Cat({kAccept}, std::vector<uint8_t>(505, 0))},
        {"players from a joiner", kControlChannel, Cat({kPlayers}, std::vector<uint8_t>(336, 0))},
        {"left from a joiner", kControlChannel, {kLeft, 1, 1, 0, 0, 0}},
        {"result from a joiner", kControlChannel, {kResult, 1, 0, 0, 0, 1, 0}},
        {"bundle cut short", kDataChannel, {kBundle, 5, 0, kData, 1}},
        {"bundle of one", kDataChannel, Cat({kBundle, 5, 0}, DataMessage(1, 0, {1}))},
        {"bundle with a zero length", kDataChannel, {kBundle, 0, 0, 0, 0}},
    };
    // The cases use several channels, and ENet keeps order only within a channel, so the test
    // compares totals and not the order of drops.
    const uint64_t before = host.Play().GetCounters().datagramsDropped;
    size_t sent = 0;
    for (const Case& c : cases) {
        raw.Send(c.channel, c.bytes);
        ++sent;
    }
    // A bundle in a bundle is dropped; the message beside it is taken.
    const std::vector<uint8_t> good = DataMessage(1, 0, {42});
    // good is 5 bytes long, so inner is 1 + 2 + 5 = 8 bytes here and 15 with the second message.
    // Holding two messages, it would pass as a bundle on its own; only the nesting is wrong.
    std::vector<uint8_t> inner = Cat({kBundle, uint8_t(good.size()), 0}, good);
    inner = Cat(inner, Cat({uint8_t(good.size()), 0}, good));
    // outer holds inner as its first message and good as its second: 3 + 15 bytes, then 2 + 5
    // more.
    std::vector<uint8_t> outer = Cat({kBundle, uint8_t(inner.size()), 0}, inner);
    outer = Cat(outer, Cat({uint8_t(good.size()), 0}, good));
    raw.Send(kDataChannel, outer);
    // One drop is expected for the nested bundle as a whole, not one for each message inside it.
    ++sent;
    // Uses PumpUntil because raw has to be serviced while it waits; WaitFor would only sleep.
    ASSERT_TRUE(raw.PumpUntil([&] { return host.Play().GetCounters().datagramsDropped >= before + sent; }));
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, 1));
    // The wait stops at this total or above; the exact check shows that nothing was counted twice
    // and that the good message was not dropped.
    EXPECT_EQ(host.Play().GetCounters().datagramsDropped, before + sent);
    // 22 drops (21 cases and the nested bundle) within one second of the clock give one line.
    EXPECT_EQ(log.Count("dropped a bad message"), 1u) << testing::PrintToString(log.Lines());
    // A second later, one more line.
    clock.AdvanceMilliseconds(1000);
    raw.Send(kControlChannel, {0});
    ASSERT_TRUE(raw.PumpUntil([&] { return host.Play().GetCounters().datagramsDropped >= before + sent + 1; }));
    EXPECT_EQ(log.Count("dropped a bad message"), 2u);
    // Still in the session, still heard.
    uint8_t info[kPlayerInfoSize];
    ASSERT_NE(host.Play().GetPlayerInfo(info), 0);
    // Entry 1 is raw's, and a low half other than zero in its first byte marks a player as
    // present.
    EXPECT_EQ(info[kPlayerInfoEntrySize], 0x01);
    raw.Send(kDataChannel, DataMessage(1, 0, {7, 7}));
    // The second data event: the first was the 42 that travelled beside the nested bundle.
    ASSERT_TRUE(raw.PumpUntil([&] { return host.Count(ZKRPLAY_EVENT_DATA) >= 2; }));
}

// The same for what a joiner takes from its host.
TEST(NetRefusals, BadMessagesToAJoinerAreDropped)
{
    platform::ManualClock clock(1000000);
    LogCapture log;
    Machine host;
    host.Host();
    Machine a;
    ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
    // A copy of the true table, used to build the messages below and to show at the end that none
    // of them changed it.
    uint8_t players[kPlayerInfoSize];
    ASSERT_NE(a.Play().GetPlayerInfo(players), 0);
    using namespace netwire;
    // Builds a players message that is right except for one byte. at counts from the start of the
    // table, so the kind byte in front adds 1; a multiple of kPlayerInfoEntrySize reaches a later
    // player's entry.
    auto table = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> t = Cat({kPlayers}, std::vector<uint8_t>(players, players + kPlayerInfoSize));
        t[1 + at] = value;
        return t;
    };
    std::vector<uint8_t> desc(kSessionDescSize);
    uint32_t size = kSessionDescSize;
    ASSERT_EQ(a.Play().GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
    // Does the same for a description message: one byte of the true description is changed.
    auto descWith = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> d = Cat({kDesc}, desc);
        d[1 + at] = value;
        return d;
    };
    std::vector<uint8_t> unended = Cat({kDesc}, desc);
    // Fills the name with nonzero bytes so that no zero unit is left to end it.
    for (size_t i = 0; i < 64; ++i) unended[1 + SessionDescOffset::Name + i] = 'n';
    std::vector<uint8_t> unendedPlayer = table(0, 0x11);
    // These 32 bytes are the 16 units of the host's name, since entry 0 starts the table.
    for (size_t i = 0; i < 32; ++i) unendedPlayer[1 + PlayerInfoOffset::Name + i] = 'p';
    // Several cases are well formed and wrong only in their place or meaning: the accept carries
    // the true description and table but comes after the join, the result with status 1 also lists
    // a failed player, and the log of 8 really holds its 32 bytes of ids.
    struct Case {
        const char* what;
        uint8_t channel;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown kind", kControlChannel, {77}},
        {"join from the host", kControlChannel, JoinMessage(1, desc.data() + 4, "x")},
        {"accept when joined", kControlChannel, Cat({kAccept, 2, 9, 0, 0, 0}, Cat(desc, std::vector<uint8_t>(players, players + kPlayerInfoSize)))},
        {"player state 5", kControlChannel, table(kPlayerInfoEntrySize, 0x05)},
        {"player number out of place", kControlChannel, table(PlayerInfoOffset::Number, 3)},
        {"no host", kControlChannel, table(0, 0)},
        {"player name not ended", kControlChannel, unendedPlayer},
        {"players too short", kControlChannel, {kPlayers, 1, 2, 3}},
        {"desc count 9", kControlChannel, descWith(SessionDescOffset::PlayerCount, 9)},
        {"desc maximum 0", kControlChannel, descWith(SessionDescOffset::MaxPlayers, 0)},
        {"desc name not ended", kControlChannel, unended},
        {"left of number 9", kControlChannel, {kLeft, 9, 0, 0, 0, 0}},
        {"left of the host", kControlChannel, {kLeft, 0, 1, 0, 0, 0}},
        {"left of this machine", kControlChannel, {kLeft, 1, 2, 0, 0, 0}},
        {"result status 2", kControlChannel, {kResult, 1, 0, 0, 0, 2, 0}},
        {"result failure log with success", kControlChannel, {kResult, 1, 0, 0, 0, 1, 1, 5, 0, 0, 0}},
        {"result log of 8", kControlChannel, Cat({kResult, 1, 0, 0, 0, 3, 8}, std::vector<uint8_t>(32, 0))},
        {"result of an unknown send", kControlChannel, {kResult, 9, 0, 0, 0, 1, 0}},
        {"ack from the host", kControlChannel, {kAck, 0, 1, 0, 0, 0}},
        {"data from number 8", kDataChannel, DataMessage(8, 1, {1})},
        {"chat odd length", kChatChannel, {kChat, 0, 1, 0, 1, 0, 'a'}},
    };
    const uint64_t before = a.Play().GetCounters().datagramsDropped;
    // The bytes are handed straight to the joiner without a network between, and the counters are
    // read right after the loop with no wait.
    for (const Case& c : cases) a.Play().InjectForTest(0, c.channel, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(a.Play().GetCounters().datagramsDropped, before + std::size(cases));
    EXPECT_EQ(log.Count("dropped a bad message"), 1u);
    uint8_t after[kPlayerInfoSize];
    ASSERT_NE(a.Play().GetPlayerInfo(after), 0);
    // Compares the whole table, so a message that was counted as dropped but partly applied would
    // show here.
    EXPECT_EQ(0, std::memcmp(players, after, kPlayerInfoSize));
    EXPECT_EQ(a.Count(ZKRPLAY_EVENT_PLAYERLEFT), 0u);
    EXPECT_EQ(a.Count(ZKRPLAY_EVENT_DATA), 0u);
    // Control characters in a name from the host are replaced, not dropped.
    std::vector<uint8_t> named = table(PlayerInfoOffset::Name, 0x07);
    a.Play().InjectForTest(0, kControlChannel, named.data(), named.size());
    uint8_t entry[kPlayerInfoEntrySize];
    ASSERT_EQ(a.Play().GetPlayerDesc(entry, 0), ZKRPLAY_OK);
    EXPECT_EQ(entry[PlayerInfoOffset::Name], '?');
    // The session goes on.
    const uint8_t bytes[1] = {5};
    // a is the only joiner and holds number 1, so this reaches it through the real connection.
    ASSERT_EQ(host.Play().SendData(1, bytes, 1, 0, nullptr), ZKRPLAY_OK);
    EXPECT_TRUE(a.WaitCount(ZKRPLAY_EVENT_DATA, 1));
}

// One address gets at most ten answers a second, each no larger than its
// query; queries for another program and short ones get none.
TEST(NetRefusals, QueryAnswersAreLimitedPerAddress)
{
    platform::ManualClock clock(1000000);
    Machine host;
    host.Host();
    // Non-blocking, so that receive() ends when nothing is waiting instead of hanging the test.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(s, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose one. All queries leave from this one socket, so the host sees
    // a single address.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in to = local;
    to.sin_port = htons(host.Port());
    // A query is the four characters, the nonce low byte first at offset 4, the application at
    // offset 8, and zeros up to size.
    auto query = [&](uint32_t nonce, const ZKRGuid& application, size_t size) {
        std::vector<uint8_t> q(size, 0);
        std::memcpy(q.data(), "ZKQ?", 4);
        for (int i = 0; i < 4; ++i) q[4 + i] = uint8_t(nonce >> (8 * i));
        std::memcpy(q.data() + 8, application.bytes, 16);
        sendto(s, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    };
    std::vector<std::vector<uint8_t>> answers;
    auto receive = [&] {
        uint8_t buffer[2048];
        ssize_t n;
        while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) answers.emplace_back(buffer, buffer + n);
    };
    // Adds answered and refused queries, so the test can tell when the host has decided on a whole
    // burst, whichever way it went.
    auto handled = [&] {
        const ZKRPlayCounters c = host.Play().GetCounters();
        return c.queriesAnswered + c.queriesRefused;
    };
    // With the clock still, the thirty fall into one second: ten are to be answered and twenty
    // refused.
    for (uint32_t i = 0; i < 30; ++i) query(i, kTestApplication, 172);
    // Waits for all thirty decisions first; stopping at ten answers could miss an eleventh still
    // to come.
    ASSERT_TRUE(WaitFor([&] { return handled() >= 30; }));
    ASSERT_TRUE(WaitFor([&] {
        receive();
        return answers.size() >= 10;
    }));
    // Picks up whatever came after the tenth answer, so the count below can also fail for too
    // many.
    receive();
    EXPECT_EQ(answers.size(), 10u);
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.size(), 172u);
        EXPECT_EQ(0, std::memcmp(answer.data(), "ZKQ!", 4));
        // The description follows 8 bytes of header in the answer; its player count is 1 because
        // only the host is in the session.
        EXPECT_EQ(Get32(answer.data() + 8 + SessionDescOffset::PlayerCount), 1u);
    }
    // Another program's query, and short ones, get no answer.
    const uint64_t droppedBefore = host.Play().GetCounters().datagramsDropped;
    ZKRGuid other = kTestApplication;
    // Changing one byte is enough to make it a different application.
    other.bytes[0] ^= 0xFF;
    // Moves on first, so that the next two queries go unanswered for what they are and not because
    // the ten answers are used up.
    clock.AdvanceMilliseconds(1000);
    query(100, other, 172);
    query(101, kTestApplication, 100);
    ASSERT_TRUE(WaitFor([&] { return host.Play().GetCounters().datagramsDropped > droppedBefore; }));
    // A second later: ten more, not eleven.
    answers.clear();
    // The clock has not moved since the two queries above, so these eleven share that second.
    // Their nonces start at 200 to tell them from the earlier ones.
    for (uint32_t i = 0; i < 11; ++i) query(200 + i, kTestApplication, 172);
    // 41 is the thirty of the first burst and these eleven.
    ASSERT_TRUE(WaitFor([&] { return handled() >= 41; }));
    ASSERT_TRUE(WaitFor([&] {
        receive();
        return answers.size() >= 10;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    receive();
    EXPECT_EQ(answers.size(), 10u);
    // An answer to query 100 or 101 would carry its own nonce and fail here.
    for (const auto& answer : answers) EXPECT_GE(Get32(answer.data() + 4), 200u);
    close(s);
}

// A joiner that never acknowledges guaranteed messages cannot grow the
// host's table of them without end: past 1,024 the oldest fails for it.
TEST(NetRefusals, UnacknowledgedGuaranteedMessagesAreBounded)
{
    Machine host;
    host.Host();
    // raw is never pumped after its join and sends no acknowledgement, so every guaranteed message
    // to it stays open.
    RawPeer raw(host.Port());
    ASSERT_TRUE(raw.Connected());
    const int number = raw.Join(host);
    ASSERT_EQ(number, 1);
    uint8_t entry[kPlayerInfoEntrySize];
    ASSERT_EQ(host.Play().GetPlayerDesc(entry, 1), ZKRPLAY_OK);
    // Read while raw is surely in the session, to compare with the id in the failure log.
    const uint32_t rawId = Get32(entry + PlayerInfoOffset::Id);
    // 1025 is one more than the table holds for a player, so exactly one message has to give way.
    // The payload is its index, low byte first: message 256 would be 0, 1, 0, 0.
    for (uint32_t i = 0; i < 1025; ++i) {
        const uint8_t bytes[4] = {uint8_t(i), uint8_t(i >> 8), 0, 0};
        ASSERT_EQ(host.Play().SendData(1, bytes, 4, ZKRPLAY_SEND_GUARANTEED, nullptr), ZKRPLAY_OK);
    }
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
    // Leaves time for a second failure to appear, which the exact count below would then catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<Event> results = host.EventsOf(ZKRPLAY_EVENT_GUARANTEED);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, ZKRPLAY_GUARANTEED_FAILED);
    EXPECT_EQ(results[0].failed, std::vector<uint32_t>{rawId});
    // Index 0 shows that the oldest message was the one that failed, not the newest.
    EXPECT_EQ(results[0].bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
}
