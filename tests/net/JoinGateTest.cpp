// Who gets into a session: no one once its game has started, whatever the
// host is told afterwards; and silent connections, a flood of them from one
// address included, keep no joiner out: the host takes at most two that
// have not joined from one address and closes each after 2 s without a join.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NetTestSupport.h"

using namespace nettest;

namespace {

// An ENet client on a loopback address of its own that opens connections to
// a host and never sends anything on them; a connection the host closes is
// opened again. Only its own thread touches it.
class SilentConnections {
public:
    SilentConnections(uint16_t hostPort, const char* from, size_t count)
    {
        ENetAddress bind{};
        enet_address_set_host_ip(&bind, from);
        bind.port = 0;
        m_host = enet_host_create(&bind, count, 4, 0, 0);
        enet_address_set_host_ip(&m_target, "127.0.0.1");
        m_target.port = hostPort;
        if (m_host)
            for (size_t i = 0; i < count; ++i)
                enet_host_connect(m_host, &m_target, 4, 0);
    }
    ~SilentConnections()
    {
        if (m_host)
            enet_host_destroy(m_host);
    }
    bool Made() const { return m_host != nullptr; }

    // Services the connections for ms (acknowledgements only), opening a
    // closed one again when reopen is set.
    void Run(int ms, bool reopen)
    {
        if (!m_host)
            return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            ENetEvent e;
            while (enet_host_service(m_host, &e, 1) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT) {
                    ++connected;
                } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                    ++closed;
                    if (closed == 1)
                        firstClosed = std::chrono::steady_clock::now();
                    if (reopen)
                        enet_host_connect(m_host, &m_target, 4, 0);
                } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    ++received;
                    enet_packet_destroy(e.packet);
                }
            }
        }
    }

    size_t connected = 0;
    size_t closed = 0;
    size_t received = 0;
    std::chrono::steady_clock::time_point firstClosed{};

private:
    ENetHost* m_host = nullptr;
    ENetAddress m_target{};
};

} // namespace

TEST(NetJoinGate, ASealedSessionRefusesEveryJoinWhateverItIsToldLater)
{
    LogCapture log;
    Machine host;
    host.Host();
    Machine player(host.Port());
    ASSERT_EQ(player.Join(host, "Player"), ZKRPLAY_OK);
    EXPECT_EQ(player.Play().SealSession(), ZKRPLAY_NOTHOST);
    ASSERT_EQ(host.Play().SealSession(), ZKRPLAY_OK);
    // What a lobby or any caller does afterwards lets no one in.
    EXPECT_EQ(host.Play().EnableNewPlayers(1), ZKRPLAY_OK);

    Machine stranger(host.Port());
    EXPECT_EQ(stranger.Join(host, "Stranger"), ZKRPLAY_ERROR);
    EXPECT_EQ(log.Count("the host refused to let this machine join (reason 2)"), 1u);
    // A plain ENet client with the session's version and instance is told
    // the same: a refusal, then the connection closes.
    RawPeer raw(host.Port());
    ASSERT_TRUE(raw.Connected());
    EXPECT_EQ(raw.Join(host), -1);
    ASSERT_FALSE(raw.received.empty());
    EXPECT_EQ(raw.received[0], (std::vector<uint8_t>{3, 2}));

    // Traffic to every player reaches the player and neither stranger.
    const uint8_t byte = 41;
    uint32_t out = 0;
    ASSERT_EQ(host.Play().SendData(ZKRPLAY_TO_ALL, &byte, 1, 0, &out), ZKRPLAY_OK);
    ASSERT_TRUE(player.WaitCount(ZKRPLAY_EVENT_DATA, 1));
    raw.Pump(100);
    EXPECT_EQ(stranger.Count(ZKRPLAY_EVENT_DATA), 0u);
    for (size_t i = 1; i < raw.received.size(); ++i)
        EXPECT_NE(raw.received[i][0], 7) << "the stranger was sent data";
    uint8_t info[kPlayerInfoSize];
    ASSERT_TRUE(host.Play().GetPlayerInfo(info));
    int present = 0;
    for (int n = 0; n < kZKRPlayMaxPlayers; ++n)
        present += (info[n * kPlayerInfoEntrySize] & 0x0F) ? 1 : 0;
    EXPECT_EQ(present, 2);
}

TEST(NetJoinGate, ANewSessionTakesJoinersAgain)
{
    Machine host;
    host.Host();
    ASSERT_EQ(host.Play().SealSession(), ZKRPLAY_OK);
    ASSERT_EQ(host.Play().DestroySession(), ZKRPLAY_OK);
    host.Host();
    Machine joiner(host.Port());
    EXPECT_EQ(joiner.Join(host), ZKRPLAY_OK);
}

TEST(NetJoinGate, AConnectionThatSendsNoJoinIsClosedAfterTwoSeconds)
{
    LogCapture log;
    Machine host;
    host.Host();
    SilentConnections silent(host.Port(), "127.0.0.1", 1);
    ASSERT_TRUE(silent.Made());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100 && silent.closed == 0; ++i)
        silent.Run(100, false);
    ASSERT_EQ(silent.connected, 1u);
    ASSERT_EQ(silent.closed, 1u);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(silent.firstClosed - start).count();
    EXPECT_GE(ms, 1900);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(silent.received, 0u);
    EXPECT_EQ(log.Count("closed a connection that sent no join within 2000 ms"), 1u);
    EXPECT_EQ(host.Play().GetCounters().connectionsRefused, 1u);
}

// Twenty silent connections from 127.0.0.2 (more than the host's sixteen
// connection slots), opened again as soon as they are closed, while a
// joiner from 127.0.0.1 joins: it gets in at once.
TEST(NetJoinGate, AFloodOfSilentConnectionsKeepsNoJoinerOut)
{
    LogCapture log;
    Machine host;
    host.Host();
    SilentConnections flood(host.Port(), "127.0.0.2", 20);
    ASSERT_TRUE(flood.Made());
    flood.Run(500, true);
    std::thread floodThread([&] { flood.Run(3500, true); });
    Machine joiner(host.Port());
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = joiner.Join(host);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    floodThread.join();
    EXPECT_EQ(result, ZKRPLAY_OK);
    EXPECT_LT(ms, 1000);
    // All twenty got through to the host, which kept at most two waiting
    // and closed the rest at once, over and over.
    EXPECT_GE(flood.connected, 20u);
    EXPECT_GE(flood.closed, 18u);
    EXPECT_GE(host.Play().GetCounters().connectionsRefused, 18u);
    EXPECT_GE(log.Count("closed a connection from an address with 2 waiting to join"), 1u);
    EXPECT_EQ(flood.received, 0u);
}
