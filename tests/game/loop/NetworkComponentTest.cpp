// The network test console driven by typed lines (synthetic character and
// key input through its own input table), with plain library machines on
// the loopback as the other players.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetworkPeer.h"
#include "game/loop/GameComponent.h"
#include "game/loop/NetworkComponent.h"
#include "game/loop/NetworkSession.h"
#include "library/Console.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"

using namespace nettest;

namespace {

// Stands in for the entry component. Its methods do nothing, because the tests need only its
// address: QUIT must hand back exactly the component registered under kEntryComponent.
class StubComponent : public CComponent {
public:
    int Init() override { return 1; }
    void Shutdown() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    CComponent* Run() override { return nullptr; }
};

// Writes straight into the global settings, which outlive a test. Clearing the field first and
// copying at most its size less one keeps the last byte zero, so a longer address is cut but still
// terminated. The address must not be null.
void SetConnection(const char* address, uint16_t port)
{
    CNetworkSettings& settings = GetSettings().Network;
    std::memset(settings.JoinAddress, 0, sizeof settings.JoinAddress);
    std::strncpy(settings.JoinAddress, address, sizeof settings.JoinAddress - 1);
    settings.JoinPort = port;
}

// Drives the one component that GetNetworkComponent returns, so its state carries over from test
// to test. SetUp and TearDown bracket each test with Enter and Leave, and a test that leaves on
// its own must enter again before it ends.
class NetworkComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry keeps a bare pointer and m_entry dies with the fixture, so the earlier
        // entry is remembered here and put back in TearDown.
        m_previousEntry = GetRegisteredComponent(kEntryComponent);
        RegisterComponent(kEntryComponent, &m_entry);
        SetConnection("127.0.0.1", 0);
        // Both values start at 0 so that a test can tell a started game by the 3 and the player
        // number written over them.
        GetSettings().Game.GameMode = 0;
        GetSettings().Game.LocalPlayerNumber = 0;
        ASSERT_EQ(NetworkSession::Open(), 1);
        GetConsole().Clear();
        // Installed before Enter, so that TearDown can check that Leave gives the console back the
        // list it had before.
        GetConsole().SetCommandList(&m_entryList);
        ASSERT_EQ(component.Init(), 1);
        ASSERT_EQ(component.Enter(), 1);
    }
    void TearDown() override
    {
        component.Leave();
        EXPECT_EQ(GetConsole().GetCommandList(), &m_entryList);
        // The console lives on after the fixture, so it must not keep pointing at m_entryList.
        GetConsole().SetCommandList(nullptr);
        NetworkSession::Close();
        RegisterComponent(kEntryComponent, m_previousEntry);
        SetConnection("", kDefaultJoinPort);
        // The close request is global too. Left at 1 by the QUIT test, it would reach the tests
        // that run after it.
        SetCloseRequested(0);
    }

    // Types a line and Enter; the lines the console printed for it.
    std::vector<std::string> Type(const char* line)
    {
        // Emptied first, so that what Since returns below was printed for this line alone.
        GetConsole().Clear();
        // The text goes in one character at a time, as a keyboard would deliver it. The cast keeps
        // characters above 127 from turning negative.
        for (const char* p = line; *p; ++p)
            component.Callbacks().OnMessage(258, uint8_t(*p), 0, 0);
        // Enter comes as a key press, not as a character. The command has run by the time this
        // returns, so its output can be read at once.
        component.Callbacks().OnKeyEx(kScanEnter, 1, 0, 0);
        return Since(0);
    }
    // SESSION, typed again while a loaded machine has not answered within
    // the search's wait.
    std::vector<std::string> Search()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 10; ++i) {
            lines = Type("SESSION");
            // An answer with a session in it has at least three lines: a blank one, the heading
            // and one for each session found. After ten tries the last output is returned as it
            // is, and the caller's comparison shows what was missing.
            if (lines.size() > 2)
                break;
        }
        return lines;
    }
    // The printed lines, oldest first (the console keeps 64).
    std::vector<std::string> Since(int32_t)
    {
        std::vector<std::string> lines;
        // Index 0 is the newest line, so the walk goes down from the highest index: with three
        // lines it reads 2, 1, 0.
        for (int32_t i = GetConsole().PrintedCount() - 1; i >= 0; --i)
            lines.push_back(GetConsole().PrintedLine(i));
        return lines;
    }
    // What the handlers queued, printed on the main thread.
    std::vector<std::string> Applied()
    {
        GetConsole().Clear();
        component.ApplyQueued();
        return Since(0);
    }
    // Applies the queue again and again until a line equal to the text turns up. Each pass clears
    // the console, so the lines are gathered in seen, in order. The search covers all of seen,
    // also what earlier calls left there: a caller waiting for the same text twice must clear it
    // in between.
    bool AppliedUntil(const char* text, std::vector<std::string>& seen)
    {
        return WaitFor([&] {
            for (const std::string& line : Applied())
                seen.push_back(line);
            for (const std::string& line : seen)
                if (line == text)
                    return true;
            return false;
        });
    }
    // The description a peer needs to join the session hosted by the console. Address and port are
    // filled in here: loopback, since the peers run in this process, and the port the library
    // really got.
    std::vector<uint8_t> HostDesc()
    {
        std::vector<uint8_t> desc(kSessionDescSize);
        uint32_t size = kSessionDescSize;
        EXPECT_EQ(NetworkSession::GetLibrary()->GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
        const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
        Put32(desc.data() + SessionDescOffset::HostPort, NetworkSession::GetLibrary()->HostPort());
        return desc;
    }

    // A reference to the shared component, not a copy.
    CNetworkComponent& component = GetNetworkComponent();
    StubComponent m_entry;
    CComponent* m_previousEntry = nullptr;
    CCommandList m_entryList;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(NetworkComponentTest, EnterGreetsAndTheFixedCommandsPrintTheirTexts)
{
    // SetUp's Enter has already printed the greeting, so the console is cleared and the component
    // entered a second time to catch it alone.
    GetConsole().Clear();
    component.Leave();
    ASSERT_EQ(component.Enter(), 1);
    EXPECT_EQ(Since(0), (Lines{"Entered Network Component", ""}));
    EXPECT_EQ(GetConsole().GetCommandList(), &component.Commands());
    struct Case {
        const char* line;
        Lines printed;
    };
    // All of these run with no service set up and no session. The lower-case line shows that the
    // case of a command does not matter.
    const Case cases[] = {
        {"GETNEWS", {"[News]"}},
        {"getgamenews", {"[GameNews]"}},
        {"LOGIN", {"[Login]"}},
        {"LOGOUT", {"[Logout]"}},
        {"SERVICE", {"", "Network Services:", " 0: Internet"}},
        {"SERVICE 99", {"Invalid Service"}},
        {"SESSION 3", {"Invalid Session"}},
        {"PLAYERS", {"Unable to get players"}},
        {"PLIST", {"Unable to get players"}},
        {"PKICK 5", {"Invaliud Player"}},
        {"CREATE", {"Unable to create session"}},   // no service set up yet
        {"NOSUCH", {"Unknown command: NOSUCH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Type(c.line), c.printed);
    }
}

TEST_F(NetworkComponentTest, CreateHostsVrnaSessionAndAPeerShowsInThePlayers)
{
    // A dotted address reads as a number unless it is quoted.
    EXPECT_EQ(Type("SERVICE 0 127.0.0.1"), Lines{"Unknown command: SERVICE 0 127.0.0.1"});
    // Emptied so that the check on JoinAddress below proves that the command itself stored the
    // address.
    SetConnection("", 0);
    EXPECT_EQ(Type("SERVICE 0 \"127.0.0.1\""), Lines{"Setup Service Success"});
    EXPECT_STREQ(GetSettings().Network.JoinAddress, "127.0.0.1");
    EXPECT_EQ(Type("CREATE"), Lines{"Session Created"});
    const std::vector<uint8_t> desc = HostDesc();
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(desc.data() + SessionDescOffset::Name)),
              u"VRNA Session");
    EXPECT_EQ(Get32(desc.data() + SessionDescOffset::MaxPlayers), 8u);
    Peer a, b, c;
    // Numbers follow the order of joining: the host is 0, Alpha 1 and Beta 2.
    ASSERT_EQ(a.Join(desc, u"Alpha"), ZKRPLAY_OK);
    ASSERT_EQ(b.Join(desc, u"Beta"), ZKRPLAY_OK);
    EXPECT_EQ(Type("PLAYERS"), (Lines{"", "Players", "0: Host", "1: Alpha", "2: Beta"}));
    // Three players: 5 is no player.
    EXPECT_EQ(Type("PKICK 5"), Lines{"Invaliud Player"});
    // Players in slots 0, 2 and 5: slot 1 is empty and slot 5 is dropped.
    ASSERT_EQ(c.Join(desc, u"Gamma"), ZKRPLAY_OK);
    std::vector<std::unique_ptr<Peer>> more;
    for (int i = 0; i < 2; ++i) {
        more.push_back(std::make_unique<Peer>());
        ASSERT_EQ(more.back()->Join(desc, u"More"), ZKRPLAY_OK);
    }
    // Gamma took 3 and the first of the two extra peers 4, which leaves 5 for the second. The
    // steps below rely on that number.
    ASSERT_EQ(more[1]->Number(), 5u);
    // Numbers 1, 3 and 4 leave, so 0, 2 and 5 remain. Three players with a highest number of 5
    // tell a lookup by slot from one by count.
    a.Play().ShutdownNetwork();
    c.Play().ShutdownNetwork();
    more[0].reset();
    // The departures reach the host some time later, so the player list is refreshed until it has
    // dropped to three.
    ASSERT_TRUE(WaitFor([] {
        NetworkSession::RefreshPlayers();
        return NetworkSession::Instance().PresentCount == 3;
    }));
    EXPECT_EQ(Type("PKICK 1"), Lines{"Invaliud Player"});
    EXPECT_EQ(Type("PKICK 5"), Lines{"Player Dumped"});
    // The dropped peer must hear of it as well; the printed line alone would not prove that.
    ASSERT_TRUE(more[1]->WaitCount(ZKRPLAY_EVENT_SESSIONLOST, 1));
    // The host cannot drop itself.
    EXPECT_EQ(Type("PKICK 0"), Lines{"Error!"});
    // The first session is still being hosted, so a second one is refused. After LEAVE the service
    // is set up anew before CREATE works again.
    EXPECT_EQ(Type("CREATE Den2"), Lines{"Unable to create session"});
    EXPECT_EQ(Type("LEAVE"), Lines{"Network System Reinitialised"});
    EXPECT_EQ(Type("SERVICE 0"), Lines{"Setup Service Success"});
    // The quotes keep the two words together as one name.
    EXPECT_EQ(Type("CREATE \"Deep Den\""), Lines{"Session Created"});
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(HostDesc().data() + SessionDescOffset::Name)),
              u"Deep Den");
}

TEST_F(NetworkComponentTest, JoinSendDataAndChatAndStartOnTheHostsByte)
{
    // The roles are swapped here: the peer hosts and the console joins, so the peer's event list
    // shows what the console sent.
    Peer host;
    host.Host(u"Their Den");
    // The port is known only once the peer is hosting, so it is read after Host.
    SetConnection("127.0.0.1", host.Play().HostPort());
    EXPECT_EQ(Type("SERVICE 0"), Lines{"Setup Service Success"});
    EXPECT_EQ(Search(), (Lines{"", "Network Sessions:", " 0: Their Den"}));
    EXPECT_EQ(Type("SESSION 0"), Lines{"Joined Session"});
    EXPECT_EQ(NetworkSession::Instance().LocalNumber.load(), 1);

    // Five letters: five wide characters and the terminator to the host.
    EXPECT_EQ(Type("DATA hello"), Lines{"Data Send Success"});
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, 1));
    // Two bytes for each character, low byte first: six characters with the terminator make 12
    // bytes.
    const std::vector<uint8_t> expected = {'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 0, 0};
    EXPECT_EQ(host.Events().back().bytes, expected);
    EXPECT_EQ(host.Events().back().a1, 1u);
    // Text longer than the field: DATA is cut, CHAT refuses.
    const std::string longText(80, 'x');
    EXPECT_EQ(Type(("DATA " + longText).c_str()), Lines{"Data Send Success"});
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_DATA, 2));
    // 128 bytes hold 64 wide characters, so the 80 letters cannot all have gone out.
    EXPECT_EQ(host.Events().back().bytes.size(), 128u);
    EXPECT_EQ(Type(("CHAT " + longText).c_str()), Lines{"Char 2 Unicode Failed"});
    EXPECT_EQ(Type("CHAT hi"), Lines{"Chat Success"});
    ASSERT_TRUE(host.WaitCount(ZKRPLAY_EVENT_CHAT, 1));

    // The host's chat and data reach the console through the queue.
    uint32_t out = 0;
    // The chat is sent before the data, so once the data line has been printed the chat text is
    // expected among the lines seen.
    ASSERT_EQ(host.Play().SendChat(ZKRPLAY_TO_ALL, u"welcome", 0, &out), ZKRPLAY_OK);
    const uint8_t five = 5;
    ASSERT_EQ(host.Play().SendData(1, &five, 1, 0, &out), ZKRPLAY_OK);
    Lines seen;
    ASSERT_TRUE(AppliedUntil("Data Callback called", seen));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "welcome"), seen.end());

    // A guaranteed byte other than 99 starts nothing.
    ASSERT_EQ(host.Play().SendData(ZKRPLAY_TO_ALL, &five, 1, ZKRPLAY_SEND_GUARANTEED, &out), ZKRPLAY_OK);
    seen.clear();
    // This is the last of the three lines a guaranteed message prints, so waiting for it lets the
    // whole list be compared.
    ASSERT_TRUE(AppliedUntil("    Data Received (Size 1) 5", seen));
    EXPECT_EQ(seen, (Lines{"Guaranteed Data Callback called - From Other Player", "  Success",
                           "    Data Received (Size 1) 5"}));
    EXPECT_EQ(component.GetExitFlag(), 0);
    EXPECT_EQ(GetSettings().Game.GameMode, 0);
    // Byte 99 starts the game: multiplayer, world player 3 + position.
    const uint8_t go = 99;
    ASSERT_EQ(host.Play().SendData(ZKRPLAY_TO_ALL, &go, 1, ZKRPLAY_SEND_GUARANTEED, &out), ZKRPLAY_OK);
    seen.clear();
    ASSERT_TRUE(AppliedUntil("    Data Received (Size 1) 99", seen));
    // The session's thread queues the line and then the start, each under
    // the queue's lock: a frame may apply the line before the start comes.
    ASSERT_TRUE(WaitFor([&] {
        component.ApplyQueued();
        return component.GetExitFlag() == 1;
    }));
    EXPECT_EQ(GetSettings().Game.GameMode, 3);
    // The console joined as number 1, so its world player is 3 + 1 = 4.
    EXPECT_EQ(GetSettings().Game.LocalPlayerNumber, 4);
    EXPECT_EQ(component.GetExitFlag(), 1);
    EXPECT_EQ(component.GetNextComponent(), &GetGameComponent());
}

TEST_F(NetworkComponentTest, GameOnTheHostStartsEveryMachine)
{
    EXPECT_EQ(Type("SERVICE 0"), Lines{"Setup Service Success"});
    EXPECT_EQ(Type("CREATE"), Lines{"Session Created"});
    Peer peer;
    ASSERT_EQ(peer.Join(HostDesc(), u"Peer"), ZKRPLAY_OK);
    EXPECT_EQ(Type("GAME"), Lines{"Send Guaranteed Data success"});
    ASSERT_TRUE(peer.WaitCount(ZKRPLAY_EVENT_GUARANTEED, 1));
    // The peer gets the single byte 99, the same one that starts the console in the join test.
    EXPECT_EQ(peer.Events().back().bytes, std::vector<uint8_t>{99});
    Lines seen;
    // The host starts through its own guaranteed message, which comes back to its handler marked
    // as its own.
    ASSERT_TRUE(AppliedUntil("Guaranteed Data Callback called - From Me", seen));
    EXPECT_EQ(GetSettings().Game.GameMode, 3);
    // The host's number is 0, so its world player is 3 + 0 = 3.
    EXPECT_EQ(GetSettings().Game.LocalPlayerNumber, 3);
    EXPECT_EQ(component.GetNextComponent(), &GetGameComponent());
    // Newcomers are refused once the game is started.
    Peer late;
    EXPECT_NE(late.Join(HostDesc(), u"Late"), ZKRPLAY_OK);
}

TEST_F(NetworkComponentTest, GuaranteedResultsWithoutDataOrWithFailures)
{
    // The handlers are called by hand here, without a network. The third argument is the sender:
    // compared with this 2, a 1 prints as another player and a 2 as this machine.
    NetworkSession::Instance().LocalNumber = 2;
    // Delivered, but with a null data pointer: the handler must print size 0 and start nothing.
    ZKRPlayGuaranteedResult empty{0, ZKRPLAY_GUARANTEED_DELIVERED, nullptr, nullptr};
    CNetworkComponent::OnGuaranteed(&empty, 12, 1, &component);
    EXPECT_EQ(Applied(), (Lines{"Guaranteed Data Callback called - From Other Player", "  Success",
                                "    Data Received (Size 0)"}));
    EXPECT_EQ(component.GetExitFlag(), 0);
    ZKRPlayGuaranteedResult failed{0, ZKRPLAY_GUARANTEED_FAILED, nullptr, nullptr};
    // For another player's message a failure is printed without details. Only for its own does the
    // console go on to the failure log.
    CNetworkComponent::OnGuaranteed(&failed, 13, 1, &component);
    EXPECT_EQ(Applied(), (Lines{"Guaranteed Data Callback called - From Other Player", "  Failed"}));

    CNetworkComponent::OnGuaranteed(&failed, 13, 2, &component);
    EXPECT_EQ(Applied(), (Lines{"Guaranteed Data Callback called - From Me", "  Failed",
                                "    Failed Msg Log Not Available"}));
    // The log claims two entries but has a null list, so the pointer has to be checked and not
    // just the count.
    ZKRPlayFailureLog noEntries{{0, 0}, 2, nullptr};
    failed.failureLog = &noEntries;
    CNetworkComponent::OnGuaranteed(&failed, 13, 2, &component);
    EXPECT_EQ(Applied(), (Lines{"Guaranteed Data Callback called - From Me", "  Failed",
                                "    Failed Players Not Available"}));
    const ZKRPlayFailureEntry entries[2] = {{7, 0}, {9, 0}};
    ZKRPlayFailureLog withEntries{{0, 0}, 2, entries};
    failed.failureLog = &withEntries;
    CNetworkComponent::OnGuaranteed(&failed, 13, 2, &component);
    EXPECT_EQ(Applied(), (Lines{"Guaranteed Data Callback called - From Me", "  Failed", "Failed Players:",
                                "      Id 7", "      Id 9"}));
    // None of the failed results may have started the game.
    EXPECT_EQ(component.GetExitFlag(), 0);
    CNetworkComponent::OnSystem(1, 0, 0, 10, &component);
    EXPECT_EQ(Applied(), Lines{"System Callback"});
    // Entering again forgets what was queued before.
    CNetworkComponent::OnData(nullptr, 0, 1, &component);
    component.Leave();
    ASSERT_EQ(component.Enter(), 1);
    GetConsole().Clear();
    component.ApplyQueued();
    EXPECT_EQ(GetConsole().PrintedCount(), 0);
}

TEST_F(NetworkComponentTest, QuitReturnsToTheEntryConsoleAndACloseRequestEndsTheProgram)
{
    // QUIT prints nothing; it shows only in the exit flag and the next component.
    EXPECT_EQ(Type("QUIT"), Lines{});
    EXPECT_EQ(component.GetExitFlag(), 1);
    EXPECT_EQ(component.GetNextComponent(), &m_entry);
    // Quitting the console leaves the library open.
    EXPECT_NE(NetworkSession::GetLibrary(), nullptr);
    component.Leave();
    // Enter must clear the exit flag, or the component would still count as finished when it is
    // entered again.
    ASSERT_EQ(component.Enter(), 1);
    EXPECT_EQ(component.GetExitFlag(), 0);
    SetCloseRequested(1);
    // With a close requested, Run returns at once with null instead of the entry component.
    EXPECT_EQ(component.Run(), nullptr);
    EXPECT_EQ(component.GetExitFlag(), 1);
}

// The handlers queue from the library's thread while the main thread types
// commands and prints the queue. Run under ThreadSanitizer too.
TEST_F(NetworkComponentTest, HandlersQueueWhileTheMainThreadTypes)
{
    Peer host;
    host.Host(u"Chatty Den");
    SetConnection("127.0.0.1", host.Play().HostPort());
    EXPECT_EQ(Type("SERVICE 0"), Lines{"Setup Service Success"});
    EXPECT_EQ(Search(), (Lines{"", "Network Sessions:", " 0: Chatty Den"}));
    EXPECT_EQ(Type("SESSION 0"), Lines{"Joined Session"});
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        // Any byte but 99 would do: 99 would start the game in the middle of the flood.
        const uint8_t five = 5;
        uint32_t out = 0;
        for (int i = 0; !stop; ++i) {
            host.Play().SendChat(ZKRPLAY_TO_ALL, u"chatter", 0, &out);
            // Every third message is guaranteed, so the chat, data and guaranteed handlers all
            // queue during the test.
            host.Play().SendData(ZKRPLAY_TO_ALL, &five, 1, i % 3 == 0 ? ZKRPLAY_SEND_GUARANTEED : 0, &out);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int chatter = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Runs at least 100 rounds and on until 20 chat lines have been printed, but gives up after 20
    // seconds, so a slow machine gets time and a broken queue still ends in a failure.
    for (int round = 0; std::chrono::steady_clock::now() < end && (round < 100 || chatter < 20); ++round) {
        // One command reads the player list and the other sends, so both run against the handlers.
        Type(round % 2 ? "PLAYERS" : "DATA ping");
        for (const std::string& line : Applied())
            chatter += line == "chatter" ? 1 : 0;
    }
    EXPECT_GE(chatter, 20);
    // Leaving clears the slots while events still come; nothing is queued
    // after it returns.
    component.Leave();
    GetConsole().SetCommandList(&m_entryList);
    // Prints whatever was still queued when the component left, and the console is then cleared,
    // so that the count below can come only from later events.
    component.ApplyQueued();
    GetConsole().Clear();
    // The flood goes on during this pause, giving late events the chance to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    component.ApplyQueued();
    EXPECT_EQ(GetConsole().PrintedCount(), 0);
    stop = true;
    // The thread uses host and stop by reference, so it must have ended before they go out of
    // scope.
    flood.join();
    // Entered again because TearDown leaves the component and checks that m_entryList comes back.
    ASSERT_EQ(component.Enter(), 1);
}
