// Sessions on the loopback: create, search, join and refusals, the player
// records, who receives what, guaranteed results, chat, dropping players
// and losing the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "NetTestSupport.h"
#include "platform/net/NetWire.h"

using namespace nettest;

namespace {

// Reads four bytes, lowest first. The top byte is widened to uint32_t before the shift: as a plain
// int, a value of 0x80 or more shifted by 24 would run into the sign bit. The other three bytes
// fit in an int after their shifts.
uint32_t SessionGet32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
// The inverse of SessionGet32: 0x10002 is stored as the bytes 02 00 01 00, whatever the byte order
// of the machine running the test.
void SessionPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Takes a fixed-width field of 16-bit characters, low byte first, and stops at the first zero or
// at the end of the field, so a name that fills the field without a terminator is still read
// whole. The length counts characters, not bytes: 32 covers 64 bytes.
std::u16string NameAt(const uint8_t* field, size_t chars)
{
    std::u16string out;
    for (size_t i = 0; i < chars; ++i) {
        const char16_t c = char16_t(field[2 * i] | (field[2 * i + 1] << 8));
        if (!c) break;
        out.push_back(c);
    }
    return out;
}

} // namespace

TEST(NetSession, ServiceAndAddressRecords)
{
    ZKRPlay play;
    // The callback captures nothing and reaches this record through the context pointer handed
    // over as the last argument.
    struct Seen {
        int count = 0;
        ZKRGuid type{};
        std::u16string name;
    } seen;
    play.EnumerateServices(
        [](const ZKRPlayServiceDesc* d, const char16_t* name, const ZKRGuid*, uint32_t, void* context) {
            Seen* s = static_cast<Seen*>(context);
            ++s->count;
            s->name = name;
            // The list is read only when it holds exactly one type, so an empty list is not
            // indexed; in other cases the type keeps its initial value.
            if (d->addressTypeCount == 1) s->type = d->addressTypes[0];
        },
        &seen);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.name, u"Internet");
    EXPECT_TRUE(seen.type == MPAID_INet);

    // Asked without a buffer, the address answers 16 and its size, then 2.
    const std::u16string address = u"127.0.0.1";
    // The record is built from the string's own characters, so address has to stay alive while
    // inet is in use. Its length is in characters without the terminator, 9 for this text, whereas
    // the DPAID_INet element further down gives bytes with the terminator: 9 * 2 + 2 = 20.
    MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), 7575};
    const NetworkAddressElement elements[2] = {{ZKRPLAY_SERVICE_INTERNET, 16, &ZKRPLAY_SERVICE_INTERNET},
                                               {MPAID_INet, 10, &inet}};
    uint32_t size = 0;
    EXPECT_EQ(play.CreateNetworkAddress(elements, 2, nullptr, &size), ZKRPLAY_BUFFERTOOSMALL);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> buffer(size);
    // A separate variable goes to the call that must fail, because the size argument is also
    // written to; size keeps the needed value for the call that must succeed.
    uint32_t small = size - 1;
    EXPECT_EQ(play.CreateNetworkAddress(elements, 2, buffer.data(), &small), ZKRPLAY_BUFFERTOOSMALL);
    EXPECT_EQ(play.CreateNetworkAddress(elements, 2, buffer.data(), &size), ZKRPLAY_OK);
    // Events only come after the connection is set up: before, sessions
    // are refused.
    ASSERT_NE(play.StartupNetwork([](uintptr_t, uintptr_t, uintptr_t, int32_t, void*) {}), 0);
    uint32_t number = 0;
    const std::vector<uint8_t> record = CreateRecord(1, 8);
    EXPECT_EQ(play.CreateSession(&number, u"S", u"H", record.data(), 4), ZKRPLAY_ERROR);
    EXPECT_NE(play.SetupConnection(buffer.data(), nullptr, nullptr), 0);
    // DirectPlay's Internet address text serves when the library's own
    // record is missing; a modem element is passed over.
    const std::u16string text = u"127.0.0.1";
    const NetworkAddressElement plain[3] = {{ZKRPLAY_SERVICE_INTERNET, 16, &ZKRPLAY_SERVICE_INTERNET},
                                            {DPAID_Modem, 4, u"mdm"},
                                            {DPAID_INet, uint32_t(text.size() * 2 + 2), text.c_str()}};
    uint32_t plainSize = 0;
    EXPECT_EQ(play.CreateNetworkAddress(plain, 3, nullptr, &plainSize), ZKRPLAY_BUFFERTOOSMALL);
    // The text form must need just as much room as the library's own record did, so neither the
    // extra modem element nor the lack of a port may change the length.
    EXPECT_EQ(plainSize, size);
    std::vector<uint8_t> plainBuffer(plainSize);
    EXPECT_EQ(play.CreateNetworkAddress(plain, 3, plainBuffer.data(), &plainSize), ZKRPLAY_OK);
    EXPECT_NE(play.SetupConnection(plainBuffer.data(), nullptr, nullptr), 0);
    // An address buffer that is not one of ours is refused.
    std::vector<uint8_t> junk(buffer.size(), 0xAB);
    // SetupConnection is given no length. The junk is therefore as long as a real address, which
    // leaves its content as the reason for the refusal.
    EXPECT_EQ(play.SetupConnection(junk.data(), nullptr, nullptr), 0);
    play.ShutdownNetwork();
}

TEST(NetSession, CreateSearchJoinAndPlayerRecords)
{
    Machine host;
    host.Host(8, 0x10002, "Deep Den");
    // The host's own words show in what a search answers.
    std::vector<uint8_t> desc(kSessionDescSize);
    uint32_t size = kSessionDescSize;
    // The whole description is read first and only some words are changed, so that SetSessionDesc
    // hands back the instance, name and version as the host had them.
    ASSERT_EQ(host.Play().GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
    SessionPut32(desc.data() + SessionDescOffset::Word, 4);
    // Four different values, 0x1000 to 0x1003, placed 4 bytes apart, so a swapped or shifted word
    // shows up in the comparison after the search.
    for (int i = 0; i < 4; ++i) SessionPut32(desc.data() + SessionDescOffset::UserWords + 4 * i, 0x1000u + i);
    ASSERT_EQ(host.Play().SetSessionDesc(desc.data(), kSessionDescSize), ZKRPLAY_OK);

    // Search is given no host, unlike Join, so the port to ask goes in when the machine is built.
    // The description was changed before this point, so the first answer already carries the new
    // words.
    Machine joiner(host.Port());
    ASSERT_EQ(joiner.Search(0), ZKRPLAY_OK);
    ASSERT_TRUE(WaitFor([&] { return !joiner.Found().empty(); }));
    // A copy, because the joiner may still be adding answers while the checks below run.
    const std::vector<uint8_t> found = joiner.Found()[0];
    EXPECT_EQ(SessionGet32(found.data() + SessionDescOffset::Version), 0x10002u);
    EXPECT_EQ(0, std::memcmp(found.data() + SessionDescOffset::Instance, desc.data() + SessionDescOffset::Instance, 16));
    EXPECT_EQ(SessionGet32(found.data() + SessionDescOffset::Word), 4u);
    // The host counts as a player itself, so a session nobody has joined answers 1.
    EXPECT_EQ(SessionGet32(found.data() + SessionDescOffset::PlayerCount), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SessionGet32(found.data() + SessionDescOffset::UserWords + 4 * i), 0x1000u + i);
    EXPECT_EQ(NameAt(found.data() + SessionDescOffset::Name, 32), u"Deep Den");

    // Joins with the very bytes the search answered, which shows that a search result can be used
    // for joining as it is.
    ASSERT_EQ(joiner.JoinDesc(found.data(), "Digger"), ZKRPLAY_OK);
    EXPECT_EQ(joiner.Number(), 1u);

    // Both machines read the same eight entries.
    uint8_t fromHost[kPlayerInfoSize], fromJoiner[kPlayerInfoSize];
    // The joiner's records may trail the host's, so both buffers are filled again on each try
    // until they match. From then on a check on fromHost holds for the joiner's copy too.
    ASSERT_TRUE(WaitFor([&] {
        return host.Play().GetPlayerInfo(fromHost) && joiner.Play().GetPlayerInfo(fromJoiner) &&
               std::memcmp(fromHost, fromJoiner, kPlayerInfoSize) == 0;
    }));
    const uint8_t* e0 = fromHost;
    const uint8_t* e1 = fromHost + kPlayerInfoEntrySize;
    // The host's entry reads 0x11 and the joined player's 0x01: they share the low bit and differ
    // in 0x10.
    EXPECT_EQ(e0[PlayerInfoOffset::State], 0x11);
    EXPECT_EQ(e0[PlayerInfoOffset::Number], 0);
    EXPECT_EQ(NameAt(e0 + PlayerInfoOffset::Name, 16), u"Host");
    EXPECT_EQ(e1[PlayerInfoOffset::State], 0x01);
    EXPECT_EQ(e1[PlayerInfoOffset::Number], 1);
    EXPECT_EQ(NameAt(e1 + PlayerInfoOffset::Name, 16), u"Digger");
    EXPECT_NE(SessionGet32(e0 + PlayerInfoOffset::Id), SessionGet32(e1 + PlayerInfoOffset::Id));
    // Entries without a player must be zero in every byte, not just in their state, since the two
    // tables are compared as raw memory.
    for (int n = 2; n < 8; ++n)
        for (size_t b = 0; b < kPlayerInfoEntrySize; ++b) EXPECT_EQ(fromHost[n * kPlayerInfoEntrySize + b], 0);
    uint8_t entry[kPlayerInfoEntrySize];
    EXPECT_EQ(joiner.Play().GetPlayerDesc(entry, 1), ZKRPLAY_OK);
    EXPECT_EQ(0, std::memcmp(entry, e1, kPlayerInfoEntrySize));
    // Number 5 lies within the eight entries but nobody holds it, so the answer is an invalid
    // player and not a bad parameter.
    EXPECT_EQ(joiner.Play().GetPlayerDesc(entry, 5), ZKRPLAY_INVALIDPLAYER);
    size = kSessionDescSize;
    ASSERT_EQ(joiner.Play().GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
    EXPECT_EQ(SessionGet32(desc.data() + SessionDescOffset::PlayerCount), 2u);
    // The size goes both ways: 10 is too small, and the refused call replaces it with the size
    // that is needed.
    size = 10;
    EXPECT_EQ(joiner.Play().GetSessionDesc(desc.data(), &size), ZKRPLAY_BUFFERTOOSMALL);
    EXPECT_EQ(size, kSessionDescSize);
    // What the host sets later reaches the joined machine; a joiner sets
    // nothing.
    SessionPut32(desc.data() + SessionDescOffset::UserWords, 0xBEEF);
    // By now desc holds the joiner's own reading. The same bytes are refused from the joiner and
    // then accepted from the host, so it is the caller's role that decides.
    EXPECT_EQ(joiner.Play().SetSessionDesc(desc.data(), kSessionDescSize), ZKRPLAY_NOTHOST);
    ASSERT_EQ(host.Play().SetSessionDesc(desc.data(), kSessionDescSize), ZKRPLAY_OK);
    ASSERT_TRUE(WaitFor([&] {
        std::vector<uint8_t> seen(kSessionDescSize);
        uint32_t n = kSessionDescSize;
        return joiner.Play().GetSessionDesc(seen.data(), &n) == ZKRPLAY_OK &&
               SessionGet32(seen.data() + SessionDescOffset::UserWords) == 0xBEEF;
    }));
}

TEST(NetSession, RepeatedSearchAnswersUntilStopped)
{
    Machine host;
    host.Host();
    Machine joiner(host.Port());
    // There is one host on this port, so two or more answers to a single Search(2) mean that the
    // query was repeated. Search(4) below ends it.
    ASSERT_EQ(joiner.Search(2), ZKRPLAY_OK);
    ASSERT_TRUE(WaitFor([&] { return joiner.Found().size() >= 2; }));
    ASSERT_EQ(joiner.Search(4), ZKRPLAY_OK);
    // Counted after the stop has returned, so answers that came in between the wait and the stop
    // are already included. Any growth during the pause that follows is an answer taken too late.
    const size_t stopped = joiner.Found().size();
    // Stopped: no answer is taken any more, even to a query in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(joiner.Found().size(), stopped);
}

TEST(NetSession, EightJoinAndTheNinthIsRefused)
{
    Machine host;
    host.Host(8);
    // Held by pointer so that one machine can be destroyed on its own later, and so that growing
    // the vector leaves the others where they are.
    std::vector<std::unique_ptr<Machine>> joiners;
    // The limit of 8 includes the host, which is number 0. Seven joiners fill the session and get
    // the numbers 1 to 7 in the order they join.
    for (int i = 0; i < 7; ++i) {
        joiners.push_back(std::make_unique<Machine>());
        ASSERT_EQ(joiners.back()->Join(host), ZKRPLAY_OK);
        EXPECT_EQ(joiners.back()->Number(), uint32_t(i + 1));
    }
    Machine ninth;
    EXPECT_EQ(ninth.Join(host), ZKRPLAY_ERROR);
    // A freed number is the lowest one given again; its id is new.
    const uint32_t oldId = joiners[2]->Id();
    joiners[2].reset();
    // The ninth machine may only try again once the host has noticed the departure; before that
    // the session still counts as full. The same machine that was refused joins here, so a refusal
    // does not spoil it for a later try.
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_PLAYERLEFT, 1));
    EXPECT_EQ(host.EventsOf(ZKRPLAY_EVENT_PLAYERLEFT)[0].a1, 3u);
    EXPECT_EQ(host.EventsOf(ZKRPLAY_EVENT_PLAYERLEFT)[0].id, oldId);
    ASSERT_EQ(ninth.Join(host), ZKRPLAY_OK);
    EXPECT_EQ(ninth.Number(), 3u);
    EXPECT_NE(ninth.Id(), oldId);
}

TEST(NetSession, JoinRefusals)
{
    // Each refused row has one reason for its refusal, and the open row shows that the same steps
    // succeed without it. A limit of 1 is already used up by the host, so that session is full
    // before anyone joins.
    struct Case {
        const char* what;
        uint32_t maxPlayers;
        bool closed;
        uint32_t joinVersion;
        bool otherInstance;
        uint32_t expected;
    } cases[] = {
        {"open", 2, false, 0x10002, false, ZKRPLAY_OK},
        {"full", 1, false, 0x10002, false, ZKRPLAY_ERROR},
        {"new players disabled", 8, true, 0x10002, false, ZKRPLAY_ERROR},
        {"another version", 8, false, 0x10003, false, ZKRPLAY_ERROR},
        {"another session", 8, false, 0x10002, true, ZKRPLAY_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets a fresh host, so a closed or full session cannot affect the rows after
        // it.
        Machine host;
        host.Host(c.maxPlayers, 0x10002);
        if (c.closed) {
            EXPECT_EQ(host.Play().EnableNewPlayers(0), ZKRPLAY_OK);
        }
        std::vector<uint8_t> desc = DescOf(host);
        // Flipping one bit of the instance is enough to name another session, while the rest of
        // the description and the host asked stay the same.
        if (c.otherInstance) desc[SessionDescOffset::Instance] ^= 1;
        Machine joiner;
        EXPECT_EQ(joiner.JoinDesc(desc.data(), "J", c.joinVersion), c.expected);
        uint8_t info[kPlayerInfoSize];
        // A refused machine must be left without a session, so the player table may be read only
        // after a join that succeeded.
        EXPECT_EQ(joiner.Play().GetPlayerInfo(info) != 0, c.expected == ZKRPLAY_OK);
    }
}

// Who receives a plain message, by sender and destination.
TEST(NetSession, SendDataReachesItsAddressees)
{
    Machine host;
    host.Host();
    Machine a, b;
    ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
    ASSERT_EQ(b.Join(host), ZKRPLAY_OK);
    // Machine a joined before b and hears of b afterwards. Without this wait the row that sends
    // from 1 to 2 could be answered with an invalid player.
    ASSERT_TRUE(WaitFor([&] {
        uint8_t e[kPlayerInfoEntrySize];
        return a.Play().GetPlayerDesc(e, 2) == ZKRPLAY_OK;
    }));
    Machine* machines[3] = {&host, &a, &b};
    // Senders and receivers are indexes into machines, which match the player numbers because a
    // joined first and b second. Number 0 is the host, and a sender may address itself.
    struct Case {
        int from;
        uint32_t destination;
        uint32_t result;
        std::set<int> receivers;
    } cases[] = {
        {0, ZKRPLAY_TO_ALL, ZKRPLAY_OK, {0, 1, 2}},
        {0, ZKRPLAY_TO_HOST, ZKRPLAY_OK, {0}},
        {0, 0, ZKRPLAY_OK, {0}},
        {0, 2, ZKRPLAY_OK, {2}},
        {0, 5, ZKRPLAY_INVALIDPLAYER, {}},
        {1, ZKRPLAY_TO_ALL, ZKRPLAY_OK, {0, 1, 2}},
        {1, ZKRPLAY_TO_HOST, ZKRPLAY_OK, {0}},
        {1, 1, ZKRPLAY_OK, {1}},
        {1, 2, ZKRPLAY_OK, {2}},
        {1, 7, ZKRPLAY_INVALIDPLAYER, {}},
        {2, 0, ZKRPLAY_OK, {0}},
    };
    uint8_t tag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.destination);
        for (Machine* m : machines) {
            m->Clear();
        }
        // Each row has its own tag, so a message left over from an earlier row is not counted for
        // this one.
        ++tag;
        const uint8_t bytes[3] = {tag, 0xEE, uint8_t(c.from)};
        EXPECT_EQ(machines[c.from]->Play().SendData(c.destination, bytes, 3, 0, nullptr), c.result);
        // A marker to everyone afterwards: once it is in, the message would be too.
        const uint8_t marker[1] = {0xFF};
        // Rows whose send is refused send the marker as well. That makes it possible to check that
        // nothing arrived without waiting out a fixed time. The marker is one byte long and the
        // message three, so their sizes tell them apart.
        ASSERT_EQ(machines[c.from]->Play().SendData(ZKRPLAY_TO_ALL, marker, 1, 0, nullptr), ZKRPLAY_OK);
        for (int r = 0; r < 3; ++r) {
            ASSERT_TRUE(WaitFor([&] {
                for (const Event& e : machines[r]->EventsOf(ZKRPLAY_EVENT_DATA))
                    if (e.bytes.size() == 1) return true;
                return false;
            }));
            std::vector<Event> data = machines[r]->EventsOf(ZKRPLAY_EVENT_DATA);
            // Counts the matches instead of looking for one: the expected value is 0 or 1, so a
            // message delivered twice fails as well.
            const size_t got = std::count_if(data.begin(), data.end(), [&](const Event& e) {
                return e.bytes.size() == 3 && e.bytes[0] == tag;
            });
            EXPECT_EQ(got, c.receivers.count(r)) << "receiver " << r;
            // The first event argument is the sender's player number, for the marker as much as
            // for the message.
            for (const Event& e : data) EXPECT_EQ(e.a1, machines[c.from]->Number());
        }
    }
    // Sizes: the largest message passes, one byte more is refused.
    std::vector<uint8_t> large(kZKRPlayMaxMessage + 1, 7);
    EXPECT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, large.data(), kZKRPlayMaxMessage + 1, 0, nullptr), ZKRPLAY_INVALIDPARAMS);
    // Removes the events of the last row, so that the first data event found below is the large
    // message.
    host.Clear();
    EXPECT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, large.data(), kZKRPlayMaxMessage, 0, nullptr), ZKRPLAY_OK);
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, 1));
    EXPECT_EQ(host.EventsOf(ZKRPLAY_EVENT_DATA)[0].bytes.size(), kZKRPlayMaxMessage);
    // 0x1234 is refused as a bad parameter, unlike 5 and 7 in the rows above, which are possible
    // player numbers that nobody holds.
    EXPECT_EQ(a.Play().SendData(0x1234, large.data(), 1, 0, nullptr), ZKRPLAY_INVALIDPARAMS);
    EXPECT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, nullptr, 1, 0, nullptr), ZKRPLAY_INVALIDPARAMS);
}

TEST(NetSession, GuaranteedResults)
{
    Machine host;
    host.Host();
    Machine a, b;
    ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
    ASSERT_EQ(b.Join(host), ZKRPLAY_OK);
    // The first joiner must know of the second before it sends to all; otherwise its list of
    // addressees could be one short.
    ASSERT_TRUE(WaitFor([&] {
        uint8_t e[kPlayerInfoEntrySize];
        return a.Play().GetPlayerDesc(e, 2) == ZKRPLAY_OK;
    }));
    // To all from a joiner: the sender gets one result 1, every other
    // machine the data with status 1.
    const uint8_t game[1] = {99};
    ASSERT_EQ(a.Play().SendData(ZKRPLAY_TO_ALL, game, 1, ZKRPLAY_SEND_GUARANTEED, nullptr), ZKRPLAY_OK);
    // The sender's result and the receivers' data arrive as the same kind of event, so one wait
    // serves all three machines. The checks below then tell the two uses apart.
    for (Machine* m : {&host, &a, &b}) ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
    for (Machine* m : {&host, &b}) {
        const Event e = m->EventsOf(ZKRPLAY_EVENT_GUARANTEED)[0];
        EXPECT_EQ(e.a1, 1u);
        EXPECT_EQ(e.status, ZKRPLAY_GUARANTEED_DELIVERED);
        // The reported size is 12 more than the single byte of payload, while the bytes kept in
        // the event are the payload alone.
        EXPECT_EQ(e.size, 13u);
        EXPECT_EQ(e.bytes, std::vector<uint8_t>{99});
    }
    const Event mine = a.EventsOf(ZKRPLAY_EVENT_GUARANTEED)[0];
    EXPECT_EQ(mine.a1, 1u);
    EXPECT_EQ(mine.status, ZKRPLAY_GUARANTEED_DELIVERED);
    EXPECT_TRUE(mine.failed.empty());
    // From the host as well.
    for (Machine* m : {&host, &a, &b}) m->Clear();
    ASSERT_EQ(host.Play().SendData(ZKRPLAY_TO_ALL, game, 1, ZKRPLAY_SEND_GUARANTEED, nullptr), ZKRPLAY_OK);
    for (Machine* m : {&host, &a, &b}) ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
    EXPECT_EQ(host.EventsOf(ZKRPLAY_EVENT_GUARANTEED)[0].status, ZKRPLAY_GUARANTEED_DELIVERED);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // After a short pause for stragglers each machine must still have a single event. This matters
    // most for the host, which is both the sender and one of the addressees.
    for (Machine* m : {&host, &a, &b}) EXPECT_EQ(m->Count(ZKRPLAY_EVENT_GUARANTEED), 1u);

    // An addressee that leaves before it holds the message: status 3 with
    // its id in the failure log, for a sender on the host and on a joiner.
    for (Machine* sender : {&host, &a}) {
        SCOPED_TRACE(sender == &host ? "from the host" : "from a joiner");
        // A real machine would acknowledge by itself. The raw peer lets the test hold a message
        // unacknowledged and then leave.
        RawPeer raw(host.Port());
        ASSERT_TRUE(raw.Connected());
        const int number = raw.Join(host);
        ASSERT_GT(number, 0);
        uint8_t entry[kPlayerInfoEntrySize];
        ASSERT_TRUE(WaitFor([&] { return sender->Play().GetPlayerDesc(entry, uint32_t(number)) == ZKRPLAY_OK; }));
        // Has to be read while the peer is still listed, because the entry is gone once it has
        // left. The failure log is compared with this id, not with the player number.
        const uint32_t rawId = SessionGet32(entry + PlayerInfoOffset::Id);
        // The joiner still holds its event from the host's message above, which would otherwise be
        // taken for the result of this send.
        sender->Clear();
        ASSERT_EQ(sender->Play().SendData(uint32_t(number), game, 1, ZKRPLAY_SEND_GUARANTEED, nullptr), ZKRPLAY_OK);
        // The raw peer takes the message but never acknowledges it.
        ASSERT_TRUE(raw.PumpUntil([&] {
            for (const auto& m : raw.received)
                if (!m.empty() && m[0] == netwire::kGuaranteed) return true;
            return false;
        }));
        raw.Disconnect();
        ASSERT_TRUE(sender->WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
        const Event e = sender->EventsOf(ZKRPLAY_EVENT_GUARANTEED)[0];
        EXPECT_EQ(e.status, ZKRPLAY_GUARANTEED_FAILED);
        EXPECT_EQ(e.failed, std::vector<uint32_t>{rawId});
        // Every machine drops the leaver before the next round: a joiner
        // still listing it would read its id for the next raw peer, which
        // takes the same player number.
        for (Machine* m : {&host, &a, &b})
            ASSERT_TRUE(WaitFor([&] { return m->Play().GetPlayerDesc(entry, uint32_t(number)) != ZKRPLAY_OK; }));
    }
}

TEST(NetSession, ChatReachesEveryoneWithControlCharactersReplaced)
{
    Machine host;
    host.Host();
    Machine a;
    ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
    // The escape ends before the t, which is no hexadecimal digit, so the text is 11 characters
    // with one control character in the middle.
    const std::u16string text = u"hello\x01there";
    ASSERT_EQ(a.Play().SendChat(ZKRPLAY_TO_ALL, text.c_str(), 0, nullptr), ZKRPLAY_OK);
    // The sender is checked too: it gets its own line back with the character replaced, the same
    // as the host does.
    for (Machine* m : {&host, &a}) {
        ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_CHAT, 1));
        const Event e = m->EventsOf(ZKRPLAY_EVENT_CHAT)[0];
        EXPECT_EQ(e.a1, 1u);
        std::u16string got;
        // Puts the characters together from byte pairs, low byte first. The bound of i + 1 keeps
        // an odd last byte from being read as half a character.
        for (size_t i = 0; i + 1 < e.bytes.size(); i += 2) got.push_back(char16_t(e.bytes[i] | (e.bytes[i + 1] << 8)));
        EXPECT_EQ(got, u"hello?there");
    }
    EXPECT_EQ(a.Play().SendChat(6, u"x", 0, nullptr), ZKRPLAY_INVALIDPLAYER);
}

TEST(NetSession, DumpPlayerActsOnlyOnTheHost)
{
    Machine host;
    host.Host();
    Machine a, b;
    ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
    ASSERT_EQ(b.Join(host), ZKRPLAY_OK);
    // Taken while b is still in the session, for comparison with the id that the others are told.
    const uint32_t bId = b.Id();
    // The three refused calls come first and must leave everyone in place, since the accepted call
    // then drops player 2, which is b. A joiner may drop nobody, the host cannot drop itself, and
    // number 6 is not in use.
    EXPECT_EQ(a.Play().DumpPlayer(2), ZKRPLAY_ERROR);
    EXPECT_EQ(host.Play().DumpPlayer(0), ZKRPLAY_ERROR);
    EXPECT_EQ(host.Play().DumpPlayer(6), ZKRPLAY_INVALIDPLAYER);
    EXPECT_EQ(host.Play().DumpPlayer(2), ZKRPLAY_OK);
    // The dropped machine is told that the session is lost, and those that remain are told that a
    // player left. The counts of 0 below make sure that neither side gets the other's event.
    ASSERT_TRUE(b.WaitCount(ZKRPLAY_EVENT_SESSIONLOST, 1));
    for (Machine* m : {&host, &a}) {
        ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_PLAYERLEFT, 1));
        const Event e = m->EventsOf(ZKRPLAY_EVENT_PLAYERLEFT)[0];
        EXPECT_EQ(e.a1, 2u);
        EXPECT_EQ(e.id, bId);
        EXPECT_EQ(m->Count(ZKRPLAY_EVENT_SESSIONLOST), 0u);
    }
    EXPECT_EQ(b.Count(ZKRPLAY_EVENT_PLAYERLEFT), 0u);
    uint8_t info[kPlayerInfoSize];
    EXPECT_EQ(b.Play().GetPlayerInfo(info), 0);
    // A send to the player that just left counts as done elsewhere.
    const uint8_t byte[1] = {1};
    // The host has already reported the departure, so number 2 is free again and the send is
    // refused at once.
    EXPECT_EQ(host.Play().SendData(2, byte, 1, 0, nullptr), ZKRPLAY_INVALIDPLAYER);
}

TEST(NetSession, JoinersLoseTheSessionWhenTheHostEndsIt)
{
    // Ending the session and shutting down the whole network must look the same to the joiners:
    // one lost session each.
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "DestroySession" : "ShutdownNetwork");
        Machine host;
        host.Host();
        Machine a, b;
        ASSERT_EQ(a.Join(host), ZKRPLAY_OK);
        ASSERT_EQ(b.Join(host), ZKRPLAY_OK);
        if (destroy)
            EXPECT_EQ(host.Play().DestroySession(), ZKRPLAY_OK);
        else
            host.Play().ShutdownNetwork();
        for (Machine* m : {&a, &b}) {
            ASSERT_TRUE(m->WaitCount(ZKRPLAY_EVENT_SESSIONLOST, 1));
            EXPECT_EQ(m->Count(ZKRPLAY_EVENT_SESSIONLOST), 1u);
        }
    }
}

// Every callback of a machine comes from one thread that is not the
// sender's, and none comes after ShutdownNetwork.
TEST(NetSession, CallbacksComeFromOneThreadAndStopAtShutdown)
{
    Machine host;
    host.Host();
    auto a = std::make_unique<Machine>();
    ASSERT_EQ(a->Join(host), ZKRPLAY_OK);
    const uint8_t bytes[2] = {1, 2};
    // Each round sends one message from a and one from the host, so after round i at most 2 * i +
    // 2 can have reached a: 2 after the first round and 400 after the last.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(a->Play().SendData(ZKRPLAY_TO_ALL, bytes, 2, 0, nullptr), ZKRPLAY_OK);
        ASSERT_EQ(host.Play().SendData(ZKRPLAY_TO_ALL, bytes, 2, 0, nullptr), ZKRPLAY_OK);
        // A message to oneself is queued, never delivered inside the send.
        EXPECT_EQ(a->Count(ZKRPLAY_EVENT_DATA) <= size_t(2 * i + 2), true);
    }
    ASSERT_TRUE(a->WaitCount(ZKRPLAY_EVENT_DATA, 400));
    std::set<std::thread::id> threads;
    // Goes through all recorded events, not only data, so an event delivered from a second thread
    // would add another entry to the set.
    for (const Event& e : a->Events()) threads.insert(e.thread);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    // Traffic still flowing while the machine shuts down.
    for (int i = 0; i < 200; ++i) host.Play().SendData(ZKRPLAY_TO_ALL, bytes, 2, 0, nullptr);
    a->Play().ShutdownNetwork();
    // Set only after ShutdownNetwork has returned, so callbacks that finish during the call are
    // not held against it. More traffic and a pause follow, to give a late one the chance to show.
    a->shutDown = true;
    for (int i = 0; i < 50; ++i) host.Play().SendData(ZKRPLAY_TO_ALL, bytes, 2, 0, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(a->callbacksAfterShutdown.load(), 0);
}

// A callback may call the library, sends included.
TEST(NetSession, CallbacksMayCallTheLibrary)
{
    // The context of the callback. The counter is atomic because the callback raises it on the
    // network thread while the test thread reads it.
    struct Echo {
        ZKRPlay play;
        std::atomic<int> echoed{0};
    };
    Machine host;
    host.Host();
    Echo echo;
    ASSERT_NE(echo.play.StartupNetwork([](uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context) {
        Echo* self = static_cast<Echo*>(context);
        // Only data from player 0, the host, is echoed; other events pass by. For data the second
        // argument is the address of the bytes and the third their count.
        if (event != ZKRPLAY_EVENT_DATA || a1 != 0) return;
        uint8_t info[kPlayerInfoSize];
        self->play.GetPlayerInfo(info);
        // Sends straight from the buffer the callback was given, without a copy of its own.
        if (self->play.SendData(ZKRPLAY_TO_HOST, reinterpret_cast<const void*>(a2), uint32_t(a3), 0, nullptr) ==
            ZKRPLAY_OK)
            self->echoed++;
        self->play.ShutdownNetwork(); // refused inside a callback
    }), 0);
    {
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), host.Port()};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        echo.play.CreateNetworkAddress(&element, 1, nullptr, &size);
        std::vector<uint8_t> buffer(size);
        ASSERT_EQ(echo.play.CreateNetworkAddress(&element, 1, buffer.data(), &size), ZKRPLAY_OK);
        ASSERT_NE(echo.play.SetupConnection(buffer.data(), nullptr, &echo), 0);
        const std::vector<uint8_t> desc = DescOf(host);
        const std::vector<uint8_t> record = CreateRecord(0x10002, 0);
        // JoinSession answers ZKRPLAY_CONNECTING while the connection is under way, so the call is
        // repeated with the same arguments until it gives a final result.
        uint32_t number = 0, result = ZKRPLAY_CONNECTING;
        while (result == ZKRPLAY_CONNECTING) result = echo.play.JoinSession(desc.data(), &number, u"E", record.data());
        ASSERT_EQ(result, ZKRPLAY_OK);
    }
    // Starts before the messages go out, so that it catches the line logged for each refused
    // shutdown: five messages, five lines.
    LogCapture log;
    const uint8_t bytes[3] = {5, 6, 7};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(host.Play().SendData(1, bytes, 3, 0, nullptr), ZKRPLAY_OK);
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, 5));
    EXPECT_EQ(echo.echoed.load(), 5);
    EXPECT_EQ(log.Count("ShutdownNetwork refused"), 5u);
    // The same call made from the test thread, outside any callback, is the one that ends the
    // network.
    echo.play.ShutdownNetwork();
}

// The operations that run on the network thread (session search, leaving,
// joining) may be called from a callback too, which runs on that thread.
TEST(NetSession, ACallbackMayLeaveTheSessionAndSearch)
{
    // Zero in the three results means that the callback has not got that far. The wait below
    // relies on this, and on a successful leave being reported as something other than zero.
    struct Leaver {
        ZKRPlay play;
        std::atomic<int> calls{0};
        std::atomic<uint32_t> searched{0}, left{0}, joined{0};
    };
    Machine host;
    host.Host();
    Leaver leaver;
    ASSERT_NE(leaver.play.StartupNetwork([](uintptr_t, uintptr_t, uintptr_t, int32_t event, void* context) {
        Leaver* self = static_cast<Leaver*>(context);
        // Only the first data event does the work; the counter keeps a later one from leaving and
        // joining a second time.
        if (event != ZKRPLAY_EVENT_DATA || self->calls++ != 0) return;
        self->searched = self->play.EnumerateSessions(0, [](const uint8_t*, void*) {}, 0, nullptr);
        self->left = self->play.DestroySession();
        // Joining again: a connection under way (1) or refused, never a hang.
        const std::vector<uint8_t> record = CreateRecord(0x10002, 0);
        uint32_t number = 0;
        const std::vector<uint8_t> desc(kSessionDescSize, 0);
        // One call and no loop as in the test body: this is the network thread, and repeating the
        // call here would hold up the very thread that joining runs on.
        self->joined = self->play.JoinSession(desc.data(), &number, u"L", record.data());
    }), 0);
    const std::u16string address = u"127.0.0.1";
    MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), host.Port()};
    NetworkAddressElement element{MPAID_INet, 10, &inet};
    uint32_t size = 0;
    leaver.play.CreateNetworkAddress(&element, 1, nullptr, &size);
    std::vector<uint8_t> buffer(size);
    ASSERT_EQ(leaver.play.CreateNetworkAddress(&element, 1, buffer.data(), &size), ZKRPLAY_OK);
    ASSERT_NE(leaver.play.SetupConnection(buffer.data(), &kTestApplication, &leaver), 0);
    const std::vector<uint8_t> desc = DescOf(host);
    const std::vector<uint8_t> record = CreateRecord(0x10002, 0);
    uint32_t number = 0, result = ZKRPLAY_CONNECTING;
    while (result == ZKRPLAY_CONNECTING) result = leaver.play.JoinSession(desc.data(), &number, u"L", record.data());
    ASSERT_EQ(result, ZKRPLAY_OK);
    const uint8_t bytes[1] = {9};
    // This single message sets off the callback, so it may only be sent once the join has
    // succeeded and number is filled in.
    ASSERT_EQ(host.Play().SendData(number, bytes, 1, 0, nullptr), ZKRPLAY_OK);
    // The callback stores the search result first and the join result last, so once joined is set
    // all three can be read.
    ASSERT_TRUE(WaitFor([&] { return leaver.left.load() != 0 && leaver.joined.load() != 0; }));
    EXPECT_EQ(leaver.searched.load(), ZKRPLAY_OK);
    EXPECT_EQ(leaver.left.load(), ZKRPLAY_OK);
    // The callback makes only one attempt, so a connection still under way counts as a good
    // outcome next to the two refusals. What matters is that the call returned.
    EXPECT_TRUE(leaver.joined.load() == ZKRPLAY_CONNECTING || leaver.joined.load() == ZKRPLAY_INVALIDPARAMS ||
                leaver.joined.load() == ZKRPLAY_ERROR)
        << leaver.joined.load();
    // The host learns that the player left.
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_PLAYERLEFT, 1));
    leaver.play.ShutdownNetwork();
}
