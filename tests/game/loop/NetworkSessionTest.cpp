// The network session layer: service choice, address elements, the session
// list, event routing and the handler slots, and whole sessions on the
// loopback with plain library machines as the other players.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetworkPeer.h"
#include "game/loop/NetworkSession.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "platform/Clock.h"

using namespace nettest;

namespace {

// What reached the layer's four slots.
struct Recorder {
    // Guards events and leftIds, which handlers fill on the library's thread while the test reads
    // them.
    std::mutex lock;
    std::vector<PeerEvent> events;
    std::vector<uint32_t> leftIds;

    // Its handlers leave the slots before it goes (the clear waits for one
    // that runs).
    ~Recorder() { NetworkSession::ClearHandlers(); }

    void Add(PeerEvent e)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(e));
    }
    size_t Count(int32_t event)
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (const PeerEvent& e : events)
            n += e.event == event ? 1 : 0;
        return n;
    }
    // Copies out the events of one kind in order of arrival, so index 0 is the first of that kind
    // whatever came between.
    std::vector<PeerEvent> Of(int32_t event)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<PeerEvent> out;
        for (const PeerEvent& e : events)
            if (e.event == event)
                out.push_back(e);
        return out;
    }
    bool WaitCount(int32_t event, size_t count) { return WaitFor([&] { return Count(event) >= count; }); }

    static void Chat(uint32_t sender, const char16_t* text, void* context)
    {
        PeerEvent e;
        // The chat slot is not told an event code, so the number is put in by hand. It has to
        // equal ZKRPLAY_EVENT_CHAT, because tests count by that name; Data and Guaranteed do the
        // same with 4 and 5.
        e.event = 6;
        e.a1 = sender;
        for (size_t i = 0; text[i]; ++i)
            e.bytes.push_back(uint8_t(text[i]));
        static_cast<Recorder*>(context)->Add(std::move(e));
    }
    static void Data(const uint8_t* bytes, uint32_t length, uint32_t sender, void* context)
    {
        PeerEvent e;
        e.event = 4;
        e.a1 = sender;
        // The bytes are copied during the call, so the recorder does not depend on how long the
        // library keeps its buffer.
        e.bytes.assign(bytes, bytes + length);
        static_cast<Recorder*>(context)->Add(std::move(e));
    }
    static void Guaranteed(const ZKRPlayGuaranteedResult* record, uint32_t size, uint32_t sender, void* context)
    {
        PeerEvent e;
        e.event = 5;
        e.a1 = sender;
        e.status = record->status;
        // size covers the header as well. A record of 13 bytes with a 12-byte header carries one
        // byte of payload, and one with the header alone leaves bytes empty.
        if (size > kZKRPlayGuaranteedHeader)
            e.bytes.assign(record->data, record->data + (size - kZKRPlayGuaranteedHeader));
        static_cast<Recorder*>(context)->Add(std::move(e));
    }
    static void System(uintptr_t a1, uintptr_t a2, uintptr_t, int32_t event, void* context)
    {
        Recorder* self = static_cast<Recorder*>(context);
        PeerEvent e;
        e.event = event;
        e.a1 = uint32_t(a1);
        // Of the system events only this one has a2 read as a pointer to the player's id, and only
        // when it is not zero.
        if (event == ZKRPLAY_EVENT_PLAYERLEFT && a2) {
            // The id is stored before Add makes the event countable, so a test that has waited for
            // the event finds the id in leftIds. The inner block releases the lock first, because
            // Add takes the same mutex and it is not recursive.
            std::lock_guard<std::mutex> guard(self->lock);
            self->leftIds.push_back(*reinterpret_cast<const uint32_t*>(a2));
        }
        self->Add(std::move(e));
    }
    // The slots keep a bare pointer to this recorder, so it must stay in place until they are
    // cleared, which its destructor does.
    void Attach()
    {
        NetworkSession::SetChatHandler(&Recorder::Chat, this);
        NetworkSession::SetDataHandler(&Recorder::Data, this);
        NetworkSession::SetGuaranteedHandler(&Recorder::Guaranteed, this);
        NetworkSession::SetSystemHandler(&Recorder::System, this);
    }
};

// Captures message-log lines of this thread.
struct LogLines {
    std::vector<std::string> lines;
    // The sink that was there before is put back by the destructor, so captures can be nested if
    // they end in reverse order.
    LogMessageSinkSlot previous;
    LogLines() { previous = SetThreadLogMessageSink(&LogLines::Sink, this); }
    ~LogLines() { SetThreadLogMessageSink(previous.sink, previous.user); }
    static void Sink(const char* text, void* user) { static_cast<LogLines*>(user)->lines.push_back(text); }
};

void SetSessionConnection(const char* address, uint16_t port)
{
    CNetworkSettings& settings = GetSettings().Network;
    // The field is zeroed and one byte less than its size is copied, so the text ends in a zero
    // even when the address is too long.
    std::memset(settings.JoinAddress, 0, sizeof settings.JoinAddress);
    std::strncpy(settings.JoinAddress, address, sizeof settings.JoinAddress - 1);
    settings.JoinPort = port;
}

// The layer and the settings are one per process, so each test starts from the loopback address
// and leaves nothing open behind it.
class NetworkSessionTest : public ::testing::Test {
protected:
    // Port 0 lets the library take any free port when the layer hosts, so tests do not collide
    // with a port already in use.
    void SetUp() override { SetSessionConnection("127.0.0.1", 0); }
    void TearDown() override
    {
        // The library is closed before the slots are cleared. The connect hook and the settings
        // follow, since both would otherwise carry over into the next test. Locals of the test
        // body are already gone by now, so a hook or handler that refers to them must not be
        // called any more.
        NetworkSession::Close();
        NetworkSession::ClearHandlers();
        NetworkSession::SetConnectAttemptForTest({});
        SetSessionConnection("", kDefaultJoinPort);
    }

    // Opens the layer and sets up its one Internet service on the current
    // connection settings.
    void OpenAndSetUp()
    {
        // The order matters: opening fills the service list, GetService takes an entry from it,
        // and SetupService makes the connection from the settings as they are at that moment.
        ASSERT_EQ(NetworkSession::Open(), 1);
        NetworkServiceRef service;
        ASSERT_EQ(NetworkSession::GetService(0, service), 1);
        ASSERT_EQ(NetworkSession::SetupService(service), 1);
    }
    // The layer hosts on the loopback; the session's description for peers.
    std::vector<uint8_t> HostHere(const char16_t* name = u"Layer Den")
    {
        OpenAndSetUp();
        // Starts at a value the host never gets, so the 0 checked below must have been written by
        // CreateSession.
        uint32_t id = 99;
        EXPECT_EQ(NetworkSession::CreateSession(name, u"Host", &id, 8), 1);
        EXPECT_EQ(id, 0u);
        std::vector<uint8_t> desc(kSessionDescSize);
        uint32_t size = kSessionDescSize;
        EXPECT_EQ(NetworkSession::GetLibrary()->GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
        const uint8_t loopback[4] = {127, 0, 0, 1};
        // As in Peer::Desc, the address and the port really in use are written into the
        // description, so peers can join without a search. The port must be asked for, because the
        // settings asked for any free one.
        std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
        Put32(desc.data() + SessionDescOffset::HostPort, NetworkSession::GetLibrary()->HostPort());
        return desc;
    }
    // The layer finds a peer's session by a search and joins it.
    void JoinPeer(Peer& host, const char16_t* name = u"Layer")
    {
        // The host's port has to be in the settings before the setup reads them; the search then
        // asks that port.
        SetSessionConnection("127.0.0.1", host.Play().HostPort());
        OpenAndSetUp();
        ASSERT_EQ(NetworkSession::LookForSessions(), 1);
        // Answers to the search come in later on the library's thread, so the list is polled until
        // it has an entry.
        ASSERT_TRUE(WaitFor([] { return NetworkSession::GetSessionCount() >= 1; }));
        NetworkSessionRef session;
        ASSERT_EQ(NetworkSession::GetSession(0, session), 1);
        // 99 is no number the join can give here, so the comparison also shows that the id was
        // written and agrees with the layer's own number.
        uint32_t id = 99;
        ASSERT_EQ(NetworkSession::JoinSession(session, name, &id), 1);
        EXPECT_EQ(int32_t(id), NetworkSession::Instance().LocalNumber.load());
    }
};

// The description points into types and copies nothing, so the vector must outlive it. Callers
// therefore pass a named vector and not a temporary.
ZKRPlayServiceDesc Service(const std::vector<ZKRGuid>& types, const ZKRGuid& id = ZKRPLAY_SERVICE_INTERNET)
{
    return ZKRPlayServiceDesc{id, int32_t(types.size()), u"Svc", types.empty() ? nullptr : types.data()};
}

} // namespace

// The first address type the layer knows decides. Internet then modem is kept and modem then
// Internet is not, while an unknown type in front is passed over. A service that lists no types is
// kept as well.
TEST_F(NetworkSessionTest, OnlyServicesReachableByInternetAddressAreKept)
{
    struct Case {
        const char* what;
        std::vector<ZKRGuid> types;
        bool kept;
    };
    const Case cases[] = {
        {"Internet then modem", {DPAID_INet, DPAID_Modem}, true},
        {"modem then Internet", {DPAID_Modem, DPAID_INet}, false},
        {"no address types", {}, true},
        {"the library's own Internet", {MPAID_INet}, true},
        {"the library's modem", {MPAID_MODEM, MPAID_INet}, false},
        {"serial port", {DPAID_ComPort}, false},
        {"nothing known", {DPAID_ServiceProvider}, false},
        {"wide Internet after an unknown type", {DPAID_ServiceProvider, DPAID_INetW}, true},
    };
    NetworkSession& s = NetworkSession::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at 3 makes a kept service land at index 3 and raise the count to 4. 255 lies
        // outside the 16 places, so it shows that no preferred service was chosen.
        s.ServiceCount = 3;
        s.PreferredService = 255;
        const ZKRPlayServiceDesc desc = Service(c.types);
        NetworkSession::OnService(&desc, u"Svc", &desc.identifier, 0, &s);
        EXPECT_EQ(s.ServiceCount, c.kept ? 4 : 3);
        // A service without address types is kept but does not become the preferred one.
        const bool internet = c.kept && !c.types.empty();
        EXPECT_EQ(s.PreferredService, internet ? 3 : 255);
    }
    // More than 16 acceptable services: the extra ones are not kept.
    s.ServiceCount = 0;
    const std::vector<ZKRGuid> internet = {MPAID_INet};
    const ZKRPlayServiceDesc desc = Service(internet);
    // The same service is offered 20 times. Duplicates are not filtered out, so the list fills to
    // its limit and the last four offers change nothing.
    for (int i = 0; i < 20; ++i)
        NetworkSession::OnService(&desc, u"Svc", &desc.identifier, 0, &s);
    EXPECT_EQ(s.ServiceCount, kNetworkMaxServices);
    NetworkServiceRef ref;
    EXPECT_EQ(NetworkSession::GetService(15, ref), 1);
    // The list holds the pointer it was given, not a copy of the description.
    EXPECT_EQ(ref.Description, &desc);
    EXPECT_EQ(NetworkSession::GetService(16, ref), 0);
    EXPECT_EQ(NetworkSession::GetService(-1, ref), 0);
    // The list still points at descriptions that are locals of this test, so it is emptied before
    // they go.
    s.ServiceCount = 0;
}

TEST_F(NetworkSessionTest, ResultTexts)
{
    // 3 is the codes 1 and 2 together and still has no text: a value is looked up as a whole, not
    // bit by bit.
    EXPECT_STREQ(NetworkSession::ResultText(3), "Unknown Error!");
    EXPECT_STREQ(NetworkSession::ResultText(2), "ZKRPLAY_COMPLETE,ZKRPLAY_OK");
    EXPECT_STREQ(NetworkSession::ResultText(1), "ZKRPLAY_CONNECTING");
    // 2097152 is 2 to the power of 21. The next power, 4194304, is past the known codes and gets
    // the general text, as does 0.
    EXPECT_STREQ(NetworkSession::ResultText(2097152), "ZKRPLAY_PROTOCOLERROR");
    EXPECT_STREQ(NetworkSession::ResultText(4194304), "Unknown Error!");
    EXPECT_STREQ(NetworkSession::ResultText(0), "Unknown Error!");
}

TEST_F(NetworkSessionTest, AddressElementsCarryTheConnectionSettings)
{
    CNetworkSettings& settings = GetSettings().Network;
    std::strcpy(settings.ConnectionText, "5551234");
    std::strcpy(settings.ModemText, "Modem");
    SetSessionConnection("10.1.2.3", 4321);
    const ZKRGuid guid = DPSPGUID_MODEM;
    // Nine of these ten types are known. With the service element in front that makes the ten
    // elements checked below.
    const std::vector<ZKRGuid> types = {DPAID_Phone, DPAID_PhoneW, DPAID_Modem,  DPAID_ModemW, DPAID_INet,
                                        DPAID_INetW, DPAID_ComPort, MPAID_INet, MPAID_MODEM,  DPAID_ServiceProvider};
    const ZKRPlayServiceDesc desc = Service(types, guid);
    NetworkAddress address;
    NetworkSession::BuildAddress(&desc, address);
    // The service element, then one per known type (the unknown one gives none).
    ASSERT_EQ(address.Count, 10);
    struct Expect {
        ZKRGuid type;
        uint32_t size;
        const void* data;
    };
    // Sizes are in bytes of UTF-16 text. The phone number has 7 characters, so 7 * 2 + 2 = 16 with
    // its zero, and the address has 8, so 18. The modem name is sent without its zero, 5 * 2 = 10.
    // The wide types yield the same element type and data as their plain forms, which is why three
    // of the rows come in pairs.
    const Expect expected[] = {
        {DPAID_ServiceProvider, 16, &address.Service}, {DPAID_Phone, 7 * 2 + 2, address.Phone},
        {DPAID_Phone, 16, address.Phone},               {DPAID_Modem, 5 * 2, address.Modem},
        {DPAID_Modem, 10, address.Modem},               {DPAID_INet, 8 * 2 + 2, address.Address},
        {DPAID_INet, 18, address.Address},              {DPAID_ComPort, 20, address.ComPort},
        {MPAID_INet, 10, &address.INet},                {MPAID_MODEM, 16, &address.ModemRecord},
    };
    for (int i = 0; i < address.Count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(address.Elements[i].type == expected[i].type);
        EXPECT_EQ(address.Elements[i].size, expected[i].size);
        // Pointers are compared, not contents: the elements point into the NetworkAddress itself,
        // so it has to stay where it is while they are in use.
        EXPECT_EQ(address.Elements[i].data, expected[i].data);
    }
    EXPECT_TRUE(address.Service == DPSPGUID_MODEM);
    EXPECT_EQ(std::u16string(address.Phone), u"5551234");
    EXPECT_EQ(std::u16string(address.Address), u"10.1.2.3");
    EXPECT_EQ(address.INet.address, address.Address);
    // The length in this record counts characters without the zero, unlike the element sizes,
    // which count bytes.
    EXPECT_EQ(address.INet.length, 8u);
    EXPECT_EQ(address.INet.port, 4321);
    EXPECT_EQ(address.ModemRecord.modemName, address.Modem);
    // Here the modem name does include its zero: 5 * 2 + 2 = 12, against 10 in the modem element
    // above.
    EXPECT_EQ(address.ModemRecord.modemNameBytes, 12u);
    EXPECT_EQ(address.ModemRecord.phoneNumber, address.Phone);
    EXPECT_EQ(address.ModemRecord.phoneNumberBytes, 16u);
    for (uint8_t b : address.ComPort)
        EXPECT_EQ(b, 0);

    // An address longer than its field is cut to 63 characters and the
    // terminator.
    std::memset(settings.JoinAddress, 'a', sizeof settings.JoinAddress - 1);
    const std::vector<ZKRGuid> inetTypes = {DPAID_INet};
    const ZKRPlayServiceDesc inet = Service(inetTypes);
    NetworkSession::BuildAddress(&inet, address);
    ASSERT_EQ(address.Count, 2);
    // 63 characters and the zero take 128 bytes.
    EXPECT_EQ(address.Elements[1].size, 63u * 2 + 2);
    EXPECT_EQ(address.Address[63], 0);
    // TearDown resets only the join address and port, so these two texts are emptied here.
    settings.ConnectionText[0] = 0;
    settings.ModemText[0] = 0;
}

TEST_F(NetworkSessionTest, TheSessionListGrowsBySixtyFourAndHandsOutCopies)
{
    NetworkSession& s = NetworkSession::Instance();
    ASSERT_EQ(NetworkSession::Open(), 1);
    // Opening alone reserves no room; the first session found does.
    EXPECT_EQ(s.SessionCapacity, 0);
    uint8_t desc[kSessionDescSize] = {};
    for (int i = 0; i < 64; ++i) {
        // The player count serves as a label here, so each entry can be told apart. One buffer is
        // reused for every call, which works only because OnSession copies the description.
        Put32(desc + SessionDescOffset::PlayerCount, uint32_t(i));
        NetworkSession::OnSession(desc, &s);
    }
    EXPECT_EQ(s.SessionCapacity, 64);
    NetworkSessionRef first;
    ASSERT_EQ(NetworkSession::GetSession(0, first), 1);
    Put32(desc + SessionDescOffset::PlayerCount, 64);
    // The list is full at 64, so this 65th entry makes it grow by another 64 to 128.
    NetworkSession::OnSession(desc, &s);
    EXPECT_EQ(s.SessionCapacity, 128);
    EXPECT_EQ(NetworkSession::GetSessionCount(), 65);
    // The copy handed out earlier is untouched by the growth.
    EXPECT_EQ(Get32(first.Description + SessionDescOffset::PlayerCount), 0u);
    NetworkSessionRef last;
    ASSERT_EQ(NetworkSession::GetSession(64, last), 1);
    EXPECT_EQ(Get32(last.Description + SessionDescOffset::PlayerCount), 64u);
    // With 65 entries the last valid index is 64; an index equal to the count is refused.
    EXPECT_EQ(NetworkSession::GetSession(65, last), 0);
    // A new search empties the list and keeps its room.
    NetworkSession::EnumerateSessions(0);
    EXPECT_EQ(NetworkSession::GetSessionCount(), 0);
    EXPECT_EQ(s.SessionCapacity, 128);
    NetworkSession::Close();
    // Unlike a new search, closing gives the room back too.
    EXPECT_EQ(s.SessionCapacity, 0);
    EXPECT_EQ(NetworkSession::GetSession(0, last), 0);
}

TEST_F(NetworkSessionTest, EventsReachTheirSlotsAndOthersAreDropped)
{
    NetworkSession& s = NetworkSession::Instance();
    // No library is opened. The test calls OnLibraryEvent itself, so the handlers run on this
    // thread and the recorder can be read directly without waiting.
    Recorder recorder;
    recorder.Attach();
    const uint8_t bytes[3] = {1, 2, 3};
    const char16_t text[] = u"hi";
    const uint8_t data[1] = {99};
    // The record points at a single payload byte. It is passed below with a size of 13, which is
    // the 12-byte header and that byte.
    ZKRPlayGuaranteedResult result{0, 1, nullptr, data};
    const uint32_t id = 77;
    // The counter belongs to the one instance and runs on from earlier tests, so only the
    // difference is checked.
    const uint32_t before = s.CallbackCount.load();
    NetworkSession::OnLibraryEvent(2, reinterpret_cast<uintptr_t>(bytes), 3, 4, &s);
    NetworkSession::OnLibraryEvent(1, reinterpret_cast<uintptr_t>(&result), 13, 5, &s);
    NetworkSession::OnLibraryEvent(3, reinterpret_cast<uintptr_t>(text), 0, 6, &s);
    // These five codes go to the system slot. Each call passes the address of id, yet 77 is
    // recorded once, because only one of the codes tells of a player leaving.
    for (int32_t event : {1, 2, 3, 10, 12})
        NetworkSession::OnLibraryEvent(5, reinterpret_cast<uintptr_t>(&id), 0, event, &s);
    for (int32_t event : {0, 7, 8, 9, 11, 13, -1})
        NetworkSession::OnLibraryEvent(5, 0, 0, event, &s);
    // Dropped events are counted as well: 3 with slots of their own, 5 system and 7 unknown make
    // 15. Only the first 8 reach the recorder.
    EXPECT_EQ(s.CallbackCount.load() - before, 15u);
    ASSERT_EQ(recorder.events.size(), 8u);
    EXPECT_EQ(recorder.events[0].event, 4);
    // The sender number arrives as the first argument, 2 in the data call above, and is passed on
    // unchanged.
    EXPECT_EQ(recorder.events[0].a1, 2u);
    EXPECT_EQ(recorder.events[0].bytes, std::vector<uint8_t>(bytes, bytes + 3));
    EXPECT_EQ(recorder.events[1].event, 5);
    EXPECT_EQ(recorder.events[1].bytes, std::vector<uint8_t>{99});
    EXPECT_EQ(recorder.events[2].event, 6);
    EXPECT_EQ(recorder.events[2].a1, 3u);
    EXPECT_EQ(recorder.events[2].bytes, (std::vector<uint8_t>{'h', 'i'}));
    const int32_t system[] = {1, 2, 3, 10, 12};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(recorder.events[3 + i].event, system[i]);
    EXPECT_EQ(recorder.leftIds, std::vector<uint32_t>{77});
    // A slot without a function drops its events.
    NetworkSession::SetDataHandler(nullptr, nullptr);
    // The null function is checked before the call, so the event is lost quietly and the recorder
    // stays at 8.
    NetworkSession::OnLibraryEvent(2, reinterpret_cast<uintptr_t>(bytes), 3, 4, &s);
    EXPECT_EQ(recorder.events.size(), 8u);
}

TEST_F(NetworkSessionTest, ClearingASlotWaitsForItsRunningHandlerAndIsRefusedFromInsideOne)
{
    // The gate holds the handler inside its call until the test lets it go. refused starts at -1,
    // so reading 0 later shows that the inner clear really returned a refusal.
    struct Gate {
        std::atomic<int> entered{0};
        std::atomic<int> release{0};
        std::atomic<int> finished{0};
        std::atomic<int> refused{-1};
    } gate;
    NetworkSession::SetDataHandler(
        [](const uint8_t*, uint32_t, uint32_t, void* context) {
            Gate* g = static_cast<Gate*>(context);
            // Waiting here for the running handler would mean waiting for itself and never ending,
            // so the layer refuses with 0 and leaves the slot as it was.
            g->refused = NetworkSession::SetDataHandler(nullptr, nullptr);
            // Set after refused, so once the test sees entered it can read refused.
            g->entered = 1;
            while (!g->release)
                std::this_thread::yield();
            g->finished = 1;
        },
        &gate);
    // This thread plays the library's part, as the handler blocks the thread that delivers the
    // event.
    std::thread library([] {
        const uint8_t byte = 1;
        NetworkSession::OnLibraryEvent(0, reinterpret_cast<uintptr_t>(&byte), 1, 4, &NetworkSession::Instance());
    });
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load() == 1; }));
    EXPECT_EQ(gate.refused.load(), 0);
    std::atomic<int> cleared{0};
    std::thread clearer([&] {
        NetworkSession::SetDataHandler(nullptr, nullptr);
        cleared = 1;
        // Once the clear returns the handler has returned.
        EXPECT_EQ(gate.finished.load(), 1);
    });
    // Gives the clearing thread time to reach its wait. A slow start cannot fail the next check,
    // because the handler is held until release is set and no clear can finish before that.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(cleared.load(), 0);
    gate.release = 1;
    // The handler has to be released before this join, since the clearing thread is waiting for
    // it.
    clearer.join();
    library.join();
    EXPECT_EQ(cleared.load(), 1);
}

TEST_F(NetworkSessionTest, CloseIsSafeWhenNothingIsOpenAndReopenWithoutALibraryOpens)
{
    NetworkSession::Close();
    // The second call finds nothing open and must change nothing.
    NetworkSession::Close();
    EXPECT_EQ(NetworkSession::GetLibrary(), nullptr);
    EXPECT_EQ(NetworkSession::Reopen(), 1);
    EXPECT_NE(NetworkSession::GetLibrary(), nullptr);
    EXPECT_EQ(NetworkSession::Instance().Opened, 1);
    // The library offers a single service, and as it is reachable by Internet address it is also
    // the preferred one, at index 0.
    EXPECT_EQ(NetworkSession::Instance().ServiceCount, 1);
    EXPECT_EQ(NetworkSession::Instance().PreferredService, 0);
    // Without a session: no players, no list, unknown ids.
    LobbyPlayerRecord records[8];
    // The layer is open but has no session, so these questions must answer 0, or -1 for an id that
    // cannot be found, without failing.
    int32_t count = -1;
    EXPECT_EQ(NetworkSession::GetPlayerList(records, &count), 0);
    EXPECT_EQ(NetworkSession::RefreshPlayers(), 0);
    int32_t players = -1;
    EXPECT_EQ(NetworkSession::GetPlayerCount(&players), 0);
    EXPECT_EQ(NetworkSession::IsPlayerPresent(0), 0);
    EXPECT_EQ(NetworkSession::GetPlayerNumberById(12345), -1);
    uint32_t id = 0;
    NetworkSessionRef none;
    // A session reference that was never filled in is not valid and is refused.
    EXPECT_EQ(NetworkSession::JoinSession(none, nullptr, &id), 0);
    NetworkSession::Close();
    EXPECT_EQ(NetworkSession::Instance().Opened, 0);
    // After closing there is no library to send through, and the send reports 0.
    EXPECT_EQ(NetworkSession::SendData("x", 1, kNetworkToAll), 0);
}

TEST_F(NetworkSessionTest, AJoinThatKeepsConnectingIsGivenUpAfterFifteenSeconds)
{
    // The wait runs on this clock, which starts at 1000000 microseconds, so the 15 seconds pass
    // without the test taking that long.
    platform::ManualClock clock(1000000);
    ASSERT_EQ(NetworkSession::Open(), 1);
    int tries = 0;
    // The hook takes the place of the library's own connect attempt and keeps answering that it is
    // still connecting.
    NetworkSession::SetConnectAttemptForTest([&](uint32_t*) {
        ++tries;
        return uint32_t(ZKRPLAY_CONNECTING);
    });
    NetworkSessionRef session;
    // Marked valid by hand to get past the check on the reference; the description is not needed
    // while the hook answers.
    session.Valid = 1;
    uint32_t id = 0;
    LogLines log;
    EXPECT_EQ(NetworkSession::JoinSession(session, u"Joiner", &id), 0);
    // Tried every 5 ms for 15 s of the clock.
    EXPECT_EQ(tries, int(kNetworkConnectGiveUpMs / kNetworkRetryMs) + 1);
    EXPECT_GE(clock.NowMicroseconds() - 1000000, uint64_t(kNetworkConnectGiveUpMs) * 1000);
    // The failure is logged once, not once per try.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("joining"), std::string::npos);
    EXPECT_EQ(NetworkSession::CreateSession(u"S", u"Host", &id, 8), 0);
    // A try that ends gives its result at once.
    tries = 0;
    NetworkSession::SetConnectAttemptForTest([&](uint32_t* out) {
        *out = 4;
        // Tries 1 and 2 are still connecting and the third succeeds, so the join returns 1 after
        // exactly three calls.
        return uint32_t(++tries < 3 ? ZKRPLAY_CONNECTING : ZKRPLAY_OK);
    });
    EXPECT_EQ(NetworkSession::JoinSession(session, u"Joiner", &id), 1);
    EXPECT_EQ(tries, 3);
    // The number the attempt wrote to its out argument becomes the layer's local number.
    EXPECT_EQ(NetworkSession::Instance().LocalNumber.load(), 4);
    // The library's threads read the clock: stop them before it goes.
    NetworkSession::Close();
}

TEST_F(NetworkSessionTest, HostOnTheLoopbackWithPlainMachines)
{
    Recorder recorder;
    const std::vector<uint8_t> desc = HostHere(u"VRNA Session");
    recorder.Attach();
    // Declared after the recorder, so these machines shut down before it goes.
    Peer a, b;
    // Joined one after the other, so Alpha gets number 1 and the long name number 2.
    ASSERT_EQ(a.Join(desc, u"Alpha"), ZKRPLAY_OK);
    ASSERT_EQ(b.Join(desc, u"A name far longer than sixteen"), ZKRPLAY_OK);
    // The host counts as a player too, so two peers make three. The list is read only once the
    // layer knows them both.
    ASSERT_TRUE(WaitFor([] {
        int32_t count = 0;
        return NetworkSession::GetPlayerCount(&count) && count == 3;
    }));
    EXPECT_EQ(NetworkSession::GetLocalPlayerState(), 1);
    EXPECT_EQ(NetworkSession::GetLocalPlayerPosition(), 0);
    EXPECT_EQ(NetworkSession::IsPlayerPresent(1), 1);
    EXPECT_EQ(NetworkSession::IsPlayerPresent(3), 0);
    LobbyPlayerRecord records[8];
    int32_t count = 0;
    ASSERT_EQ(NetworkSession::GetPlayerList(records, &count), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(records[0].Name(), u"Host");
    EXPECT_EQ(records[0].HostNibble(), 1);
    // The host's record byte by byte: in use, "Host" and its zero, the id,
    // number 0, host nibble 1.
    const uint8_t* raw = records[0].Bytes;
    // Four bytes for the in-use mark, lowest first, then five UTF-16 characters: 14 bytes.
    const uint8_t head[] = {1, 0, 0, 0, 'H', 0, 'o', 0, 's', 0, 't', 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(raw, head, sizeof head));
    uint8_t entry[kPlayerInfoEntrySize] = {};
    ASSERT_EQ(NetworkSession::GetLibrary()->GetPlayerDesc(entry, 0), ZKRPLAY_OK);
    // The id at byte 68 is compared with the library's own entry for player 0, so it must be the
    // id as the library gives it.
    EXPECT_EQ(0, std::memcmp(raw + 68, entry + PlayerInfoOffset::Id, 4));
    const uint8_t tail[] = {0, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(raw + 72, tail, sizeof tail));
    // Byte 72 and the five bytes of the tail end the record at 77, and eight records follow one
    // another without padding.
    EXPECT_EQ(sizeof records, 8 * 77u);
    EXPECT_EQ(records[1].Name(), u"Alpha");
    EXPECT_EQ(records[1].Number(), 1);
    EXPECT_EQ(records[1].HostNibble(), 0);
    // The name has 30 characters and comes back with 15, which leaves room for a zero in a field
    // of 16.
    EXPECT_EQ(records[2].Name().size(), 15u);
    EXPECT_EQ(NetworkSession::GetPlayerNumberById(records[2].Id()), 2);
    EXPECT_EQ(NetworkSession::GetPlayerNumberById(0xFFFFFFF0u), -1);

    // Every destination: a player, the host (itself), all.
    const uint8_t one[2] = {1, 10};
    const uint8_t host[2] = {2, 20};
    const uint8_t all[2] = {3, 30};
    EXPECT_EQ(NetworkSession::SendData(one, 2, 1), 1);
    EXPECT_EQ(NetworkSession::SendData(host, 2, kNetworkToHost), 1);
    EXPECT_EQ(NetworkSession::SendData(all, 2, kNetworkToAll), 1);
    // a gets the bytes sent to it and those sent to all, b only the latter. The recorder gets two
    // as well, the bytes for the host and those for all, because the layer hears its own sends.
    ASSERT_TRUE(a.WaitCount(ZKRPLAY_EVENT_DATA, 2));
    ASSERT_TRUE(b.WaitCount(ZKRPLAY_EVENT_DATA, 1));
    ASSERT_TRUE(recorder.WaitCount(ZKRPLAY_EVENT_DATA, 2));
    EXPECT_EQ(a.Events()[0].bytes, std::vector<uint8_t>(one, one + 2));
    EXPECT_EQ(recorder.Of(ZKRPLAY_EVENT_DATA)[0].bytes, std::vector<uint8_t>(host, host + 2));
    // A peer's data and chat to the host reach the data and chat slots.
    uint32_t out = 0;
    const uint8_t fromA[3] = {7, 7, 7};
    ASSERT_EQ(a.Play().SendData(ZKRPLAY_TO_HOST, fromA, 3, 0, &out), ZKRPLAY_OK);
    ASSERT_EQ(b.Play().SendChat(ZKRPLAY_TO_ALL, u"hello", 0, &out), ZKRPLAY_OK);
    ASSERT_TRUE(recorder.WaitCount(ZKRPLAY_EVENT_DATA, 3));
    ASSERT_TRUE(recorder.WaitCount(ZKRPLAY_EVENT_CHAT, 1));
    // Entries 0 and 1 are the layer's own sends, so index 2 is the data from a, which joined first
    // and has number 1.
    EXPECT_EQ(recorder.Of(ZKRPLAY_EVENT_DATA)[2].a1, 1u);
    EXPECT_EQ(recorder.Of(ZKRPLAY_EVENT_CHAT)[0].bytes, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    // The layer's chat and guaranteed data.
    EXPECT_EQ(NetworkSession::SendChat(u"hi all", kNetworkToAll), 1);
    ASSERT_TRUE(a.WaitCount(ZKRPLAY_EVENT_CHAT, 1));
    const uint8_t go = 99;
    EXPECT_EQ(NetworkSession::SendGuaranteedData(&go, 1, kNetworkToAll), 1);
    ASSERT_TRUE(recorder.WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
    ASSERT_TRUE(b.WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
    EXPECT_EQ(b.Events().back().bytes, std::vector<uint8_t>{99});

    // A player leaves: the system slot hears it with the id; a send to it
    // still counts as sent.
    const uint32_t leftId = records[1].Id();
    a.Play().ShutdownNetwork();
    ASSERT_TRUE(recorder.WaitCount(ZKRPLAY_EVENT_PLAYERLEFT, 1));
    // Read without waiting further: the id is stored before the event becomes countable.
    EXPECT_EQ(recorder.leftIds, std::vector<uint32_t>{leftId});
    EXPECT_EQ(NetworkSession::IsPlayerPresent(1), 0);
    // The result says that the send was accepted, not that anyone received it, so callers must ask
    // IsPlayerPresent to learn whether the player is there.
    EXPECT_EQ(NetworkSession::SendData(one, 2, 1), 1);
}

TEST_F(NetworkSessionTest, JoinAPlainHostAndReadPlayersInSlotsZeroTwoAndFive)
{
    Peer host;
    host.Host(u"Their Den");
    const std::vector<uint8_t> desc = host.Desc();
    std::vector<std::unique_ptr<Peer>> peers;
    // Each join is finished before the next begins, so the numbers 1 to 4 follow the loop and the
    // layer gets 5 after them.
    for (int i = 1; i <= 4; ++i) {
        peers.push_back(std::make_unique<Peer>());
        ASSERT_EQ(peers.back()->Join(desc, u"Peer"), ZKRPLAY_OK);
        ASSERT_EQ(peers.back()->Number(), uint32_t(i));
    }
    Recorder recorder;
    JoinPeer(host, u"Layer");
    recorder.Attach();
    EXPECT_EQ(NetworkSession::Instance().LocalNumber.load(), 5);
    EXPECT_EQ(NetworkSession::GetLocalPlayerState(), 0);
    // Slots 1, 3 and 4 empty again.
    for (int i : {0, 2, 3})
        peers[size_t(i)].reset();
    // Resetting indices 0, 2 and 3 shuts down players 1, 3 and 4. Player 2 stays, so the list must
    // step over gaps.
    ASSERT_TRUE(recorder.WaitCount(ZKRPLAY_EVENT_PLAYERLEFT, 3));
    LobbyPlayerRecord records[8];
    int32_t count = 0;
    ASSERT_EQ(NetworkSession::GetPlayerList(records, &count), 1);
    ASSERT_EQ(count, 3);
    // Records are packed without the empty slots, so the index in the list is not the player
    // number: 0, 2 and 5 sit at 0, 1 and 2.
    EXPECT_EQ(records[0].Number(), 0);
    EXPECT_EQ(records[1].Number(), 2);
    EXPECT_EQ(records[2].Number(), 5);
    EXPECT_EQ(records[2].Name(), u"Layer");
    EXPECT_EQ(NetworkSession::Instance().PresentCount, 3);
    // The position is the layer's place among the players present, 2, although its number is 5.
    EXPECT_EQ(NetworkSession::GetLocalPlayerPosition(), 2);
    // Data to the host from here arrives from number 5.
    const uint8_t bytes[2] = {5, 5};
    EXPECT_EQ(NetworkSession::SendData(bytes, 2, kNetworkToHost), 1);
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, 1));
    EXPECT_EQ(host.Events().back().a1, 5u);

    // Leaving by restarting the library keeps handlers, list and number.
    const int32_t sessions = NetworkSession::GetSessionCount();
    ASSERT_EQ(NetworkSession::Reopen(), 1);
    NetworkSession& s = NetworkSession::Instance();
    // The number outlives the restart even though the layer has left the session, so it does not
    // show whether one is joined.
    EXPECT_EQ(s.LocalNumber.load(), 5);
    EXPECT_EQ(NetworkSession::GetSessionCount(), sessions);
    EXPECT_EQ(reinterpret_cast<void*>(s.DataHandler.Function), reinterpret_cast<void*>(&Recorder::Data));
    EXPECT_EQ(s.DataHandler.Context, &recorder);
    EXPECT_EQ(s.ServiceCount, 1);
    // Three peers and then the layer itself: the restart is seen by the host as a player leaving.
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_PLAYERLEFT, 4));

    // The host drops the layer after it joins again: the layer hears event 12.
    JoinPeer(host, u"Again");
    recorder.Attach();
    // Several slots are free by now, so the number is read back from the layer rather than
    // assumed.
    const uint32_t number = uint32_t(NetworkSession::Instance().LocalNumber.load());
    ASSERT_EQ(host.Play().DumpPlayer(number), ZKRPLAY_OK);
    ASSERT_TRUE(recorder.WaitCount(ZKRPLAY_EVENT_SESSIONLOST, 1));
}

// Events keep arriving from the library's thread (data, guaranteed data,
// chat, search answers) while the main thread runs every operation and
// another thread asks what the turn source asks from any thread. Run under
// ThreadSanitizer too.
TEST_F(NetworkSessionTest, CallbacksArriveDuringEveryOperation)
{
    Peer host;
    host.Host(u"Busy Den");
    JoinPeer(host, u"Layer");
    // Counted on the library's thread and read by the loop below, hence atomic. It must outlive
    // the handlers that are given its address.
    struct Busy {
        std::atomic<int> data{0}, chat{0}, guaranteed{0}, system{0};
    } busy;
    // The handlers ask and send as the turn source's handlers do.
    NetworkSession::SetDataHandler(
        [](const uint8_t*, uint32_t, uint32_t sender, void* context) {
            // The layer is called from inside its own handler. This would hang if it held a lock
            // these calls need while it runs a handler.
            NetworkSession::GetLocalPlayerState();
            NetworkSession::IsPlayerPresent(int32_t(sender));
            NetworkSession::GetPlayerNumberById(sender);
            static_cast<Busy*>(context)->data++;
        },
        &busy);
    NetworkSession::SetGuaranteedHandler(
        [](const ZKRPlayGuaranteedResult*, uint32_t, uint32_t, void* context) {
            // A send from inside a handler has to work too, as an answer to a message is sent this
            // way.
            const uint8_t reply = 1;
            NetworkSession::SendData(&reply, 1, kNetworkToHost);
            static_cast<Busy*>(context)->guaranteed++;
        },
        &busy);
    NetworkSession::SetChatHandler([](uint32_t, const char16_t*, void* context) { static_cast<Busy*>(context)->chat++; },
                                   &busy);
    NetworkSession::SetSystemHandler(
        [](uintptr_t, uintptr_t, uintptr_t, int32_t, void* context) { static_cast<Busy*>(context)->system++; },
        &busy);

    // Two stop flags are used because the threads end at different times: the flood goes on
    // through the restart below, the other thread does not.
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const uint8_t bytes[4] = {1, 2, 3, 4};
        uint32_t out = 0;
        for (int i = 0; !stop; ++i) {
            // Messages 0, 5, 10 and so on go out guaranteed, and a chat line follows every
            // seventh, so the kinds of event arrive mixed.
            host.Play().SendData(ZKRPLAY_TO_ALL, bytes, 4, i % 5 == 0 ? ZKRPLAY_SEND_GUARANTEED : 0, &out);
            if (i % 7 == 0)
                host.Play().SendChat(ZKRPLAY_TO_ALL, u"busy", 0, &out);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::atomic<bool> stopOther{false};
    std::thread other([&] {
        const uint8_t byte = 2;
        while (!stopOther) {
            NetworkSession::GetLocalPlayerState();
            NetworkSession::IsPlayerPresent(0);
            NetworkSession::SendData(&byte, 1, kNetworkToHost);
            std::this_thread::yield();
        }
    });
    // A repeated search: its answers are listed while the list is read.
    NetworkSession::EnumerateSessions(1);
    // Takes the chat events that come while the slot is switched over. They do not count towards
    // busy.chat.
    Recorder spare;
    LobbyPlayerRecord records[8];
    int32_t count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Runs for at least 200 rounds and until enough of each event has come, but no longer than 20
    // seconds. If the time runs out first, the checks after the loop fail.
    for (int round = 0; std::chrono::steady_clock::now() < end &&
                        (round < 200 || busy.data < 100 || busy.chat < 5 || busy.guaranteed < 5);
         ++round) {
        NetworkSession::RefreshPlayers();
        NetworkSession::GetPlayerList(records, &count);
        NetworkSession::GetLocalPlayerPosition();
        NetworkSession::GetPlayerCount(&count);
        NetworkSessionRef session;
        NetworkSession::GetSession(0, session);
        NetworkSession::GetSessionCount();
        const uint8_t byte = 3;
        NetworkSession::SendData(&byte, 1, kNetworkToAll);
        NetworkSession::SendChat(u"main", kNetworkToHost);
        // In rounds 0, 50, 100 and so on the function and its context both change. They must
        // change together, since the Recorder's function called with busy as its context would use
        // the wrong type.
        if (round % 50 == 0) {
            // A slot rewritten while its events arrive, then put back.
            NetworkSession::SetChatHandler(&Recorder::Chat, &spare);
            NetworkSession::SetChatHandler(
                [](uint32_t, const char16_t*, void* context) { static_cast<Busy*>(context)->chat++; }, &busy);
        }
        std::this_thread::yield();
    }
    EXPECT_GE(busy.data.load(), 100);
    EXPECT_GE(busy.guaranteed.load(), 5);
    EXPECT_GE(busy.chat.load(), 5);
    EXPECT_GE(NetworkSession::GetSessionCount(), 1);
    // Ends the repeated search before the restart.
    NetworkSession::EnumerateSessions(0);
    // This thread is joined before the restart, so from here on only the library's events overlap
    // with the layer being taken down and set up.
    stopOther = true;
    other.join();
    // Leaving by a restart and clearing the slots while events still come.
    EXPECT_EQ(NetworkSession::Reopen(), 1);
    NetworkSession::ClearHandlers();
    // Stopped last, so the host is still sending while the restart and the clearing above run.
    stop = true;
    flood.join();
}

// Once the game has started the host's layer takes no one, whatever the
// library is told afterwards; a joiner's layer has nothing to close.
TEST_F(NetworkSessionTest, AfterTheStartTheHostsSessionTakesNoNewPlayer)
{
    const std::vector<uint8_t> desc = HostHere(u"Started");
    Peer player;
    ASSERT_EQ(player.Join(desc, u"Player"), ZKRPLAY_OK);
    // The player who is already in stays; closing only affects those who come later.
    EXPECT_EQ(NetworkSession::CloseToNewPlayers(), 1);
    // The lobby's own switch no longer opens it.
    EXPECT_EQ(NetworkSession::GetLibrary()->EnableNewPlayers(1), ZKRPLAY_OK);
    Peer stranger;
    // The refusal comes as an error at once, and not as a join that goes on connecting.
    EXPECT_EQ(stranger.Join(desc, u"Stranger"), ZKRPLAY_ERROR);
    int32_t count = 0;
    ASSERT_EQ(NetworkSession::GetPlayerCount(&count), 1);
    // The host and the first player; the refused one has left no entry.
    EXPECT_EQ(count, 2);
    // The player id sits at byte 38 of each 42-byte entry, after the name.
    uint8_t info[kPlayerInfoSize];
    // The layer's player table is brought up to date before it is copied out.
    NetworkSession::RefreshPlayers();
    NetworkSession::CopyPlayerInfo(info);
    // The library numbers its ids from 1, the host's, so the player's is 2.
    EXPECT_EQ(Get32(info + kPlayerInfoEntrySize * player.Number() + 38), 2u);
    EXPECT_EQ(NetworkSession::GetPlayerNumberById(2), int32_t(player.Number()));
    // The name starts at byte 6 and the id at 38, which leaves 32 bytes, or 16 UTF-16 characters.
    // For player 1 the entry starts at 42, so the name is at 48 and the id at 80. Comparing one
    // byte is enough, as the low byte of the first character comes first.
    EXPECT_EQ(info[kPlayerInfoEntrySize * player.Number() + 6], uint8_t(u'P'));
    NetworkSession::Close();
    // Without an open session there is nothing to close, and the call says so with 0.
    EXPECT_EQ(NetworkSession::CloseToNewPlayers(), 0);
}
