// Multiplayer games between processes on this computer: each machine is a
// deeps_netpeer of its own, playing Net4 headless through the network
// library on the loopback, directly, with the library's own fault hook, or
// through a relay that loses, duplicates, reorders and delays datagrams.
// Every machine logs each turn's seed and checksum before the turn runs and
// the commands it runs; the logs must agree.
//
// Turns per game: DEEPS_NETGAME_TURNS (default 1,500, about 18 s at the
// peers' 85 turns a real second); DEEPS_NETGAME_KEEP=folder keeps every
// machine's folder (logs, saves) there. CTest runs each game as its own entry, with a
// time-out that only guards against a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <enet/enet.h>

#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "net/UdpRelay.h"
#include "platform/net/ZKRPlay.h"

extern char** environ;

namespace netgame {

enum class Route { Direct, Hook, Relay };

struct PeerRole {
    uint32_t desyncTurn = 0;
    bool rogue = false;
    bool eager = false;
};

// A number from the environment within [lowest, highest], else fallback.
uint32_t NumberFromEnvironment(const char* name, uint32_t lowest, uint32_t highest, uint32_t fallback)
{
    const char* text = std::getenv(name);
    if (text && *text) {
        const unsigned long value = std::strtoul(text, nullptr, 10);
        if (value >= lowest && value <= highest)
            return uint32_t(value);
    }
    return fallback;
}

// The machines' clocks run this many times real time: DEEPS_NETGAME_SPEED
// (default 8; at game speed 16 up to 128 turns a real second, and the turn
// clock keeps it near 85); the silence after which a player is dropped or
// the host given up, 35 s of the game's clock, is then 4.4 real seconds.
// A faster clock shortens that in proportion: at 16, a resync's reload on a
// busy computer outlasted it.
uint32_t ClockSpeed() { return NumberFromEnvironment("DEEPS_NETGAME_SPEED", 1, 64, 8); }

uint32_t TurnsPerGame() { return NumberFromEnvironment("DEEPS_NETGAME_TURNS", 200, 10000000, 1500); }

// A raw command of a rogue machine carries this in the top bits of Param3.
constexpr uint32_t kRogueMarker = 0x7E000000u;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The numbers after each occurrence of the text in the message log.
std::vector<long> NumbersAfter(const std::string& log, const std::string& text)
{
    std::vector<long> numbers;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        numbers.push_back(std::strtol(log.c_str() + at + text.size(), nullptr, 10));
    return numbers;
}

// A stranger: a network library of its own in this process that finds the
// session at the host's port and asks to join it with the session's own
// version and instance. What it was answered, the data it received and the
// library's log lines.
struct StrangerOutcome {
    uint32_t joinResult = 0;
    size_t dataReceived = 0;
    std::vector<std::string> log;
};

std::mutex g_strangerLock;
std::vector<std::string>* g_strangerLog = nullptr;
std::atomic<size_t> g_strangerData{0};
std::vector<uint8_t> g_strangerFound;

StrangerOutcome JoinAsStranger(uint16_t hostPort)
{
    StrangerOutcome outcome;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> guard(g_strangerLock);
        g_strangerLog = &lines;
        g_strangerFound.clear();
    }
    g_strangerData = 0;
    SetZKRPlayLogHook([](const char* line) {
        std::lock_guard<std::mutex> guard(g_strangerLock);
        if (g_strangerLog)
            g_strangerLog->push_back(line);
    });
    {
        ZKRPlay play;
        auto onEvent = [](uintptr_t, uintptr_t, uintptr_t, int32_t event, void*) {
            if (event == ZKRPLAY_EVENT_DATA || event == ZKRPLAY_EVENT_GUARANTEED)
                ++g_strangerData;
        };
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), hostPort};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        std::vector<uint8_t> buffer;
        // The program's application identifier, the same in every copy: the
        // host answers only searches that carry it.
        static const ZKRGuid program = {
            {0x64, 0x65, 0x65, 0x70, 0x73, 0x2D, 0x6E, 0x65, 0x74, 0x00, 0x5A, 0x1C, 0x93, 0x4E, 0x27, 0xB1}};
        if (play.StartupNetwork(onEvent) && play.CreateNetworkAddress(&element, 1, nullptr, &size) == 16) {
            buffer.resize(size);
            play.CreateNetworkAddress(&element, 1, buffer.data(), &size);
        }
        if (!buffer.empty() && play.SetupConnection(buffer.data(), &program, nullptr)) {
            auto onSession = [](const uint8_t* desc, void*) {
                std::lock_guard<std::mutex> guard(g_strangerLock);
                g_strangerFound.assign(desc, desc + kSessionDescSize);
            };
            std::vector<uint8_t> desc;
            for (int i = 0; i < 50 && desc.empty(); ++i) {
                play.EnumerateSessions(0, onSession, 0, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                std::lock_guard<std::mutex> guard(g_strangerLock);
                desc = g_strangerFound;
            }
            if (!desc.empty()) {
                std::vector<uint8_t> record(kSessionCreateRecordSize, 0);
                record[0] = uint8_t(kSessionCreateRecordSize);
                std::memcpy(record.data() + 4, desc.data() + SessionDescOffset::Version, 4);
                uint32_t number = 0;
                outcome.joinResult = ZKRPLAY_CONNECTING;
                for (int i = 0; i < 100000 && outcome.joinResult == ZKRPLAY_CONNECTING; ++i)
                    outcome.joinResult = play.JoinSession(desc.data(), &number, u"Stranger", record.data());
                // Whatever the game sends meanwhile must not reach it.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            }
        }
        play.ShutdownNetwork();
    }
    SetZKRPlayLogHook(nullptr);
    std::lock_guard<std::mutex> guard(g_strangerLock);
    g_strangerLog = nullptr;
    outcome.dataReceived = g_strangerData.load();
    outcome.log = lines;
    return outcome;
}

// Silent connections: an ENet client on 127.0.0.2 that keeps count
// connections open to the host without a word, opening each again as soon as
// it is closed, for ms (real time).
size_t FloodWithSilentConnections(uint16_t hostPort, size_t count, int ms)
{
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, "127.0.0.2");
    ENetHost* host = enet_host_create(&bind, count, 4, 0, 0);
    if (!host)
        return 0;
    ENetAddress target{};
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = hostPort;
    for (size_t i = 0; i < count; ++i)
        enet_host_connect(host, &target, 4, 0);
    size_t connected = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        ENetEvent e;
        while (enet_host_service(host, &e, 1) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT)
                ++connected;
            else if (e.type == ENET_EVENT_TYPE_DISCONNECT)
                enet_host_connect(host, &target, 4, 0);
            else if (e.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(e.packet);
        }
    }
    enet_host_destroy(host);
    return connected;
}

struct Command {
    uint32_t turn = 0;
    uint32_t player = 0;
    int32_t type = 0, p1 = 0, p2 = 0, p3 = 0;
};

class NetGame : public ::testing::Test {
protected:
    std::string PeerDir(int32_t index) const { return m_dir.Path() + "peer" + std::to_string(index) + "/"; }
    std::string Shared() const { return m_dir.Path() + "shared/"; }

    pid_t Spawn(int32_t index, std::vector<std::string> arguments)
    {
        std::error_code ec;
        std::filesystem::create_directories(PeerDir(index), ec);
        const std::string peer = fixtures::BuildPath("DEEPS_NETPEER_PATH");
        if (peer.empty()) {
            ADD_FAILURE() << "the path of deeps_netpeer is not known: set DEEPS_NETPEER_PATH";
            return -1;
        }
        arguments.insert(arguments.begin(), peer);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = PeerDir(index) + "stderr.txt";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return failed ? -1 : pid;
    }

    std::vector<std::string> PeerArguments(int32_t index, int32_t peers, const PeerRole& role, bool hook)
    {
        std::vector<std::string> a = {"--dir",   PeerDir(index),         "--shared", Shared(),
                                      "--index", std::to_string(index),  "--peers",  std::to_string(peers),
                                      "--turns", std::to_string(m_turns), "--seed",   std::to_string(1000 + index),
                                      "--speed", std::to_string(ClockSpeed())};
        if (hook)
            a.push_back("--faults");
        if (role.desyncTurn) {
            a.push_back("--desync");
            a.push_back(std::to_string(role.desyncTurn));
        }
        if (role.rogue)
            a.push_back("--rogue");
        if (role.eager)
            a.push_back("--eager");
        return a;
    }

    // Plays one game; every process has ended when it returns. The
    // machines in mustFinish (all when empty) must end with exit code 0.
    void Play(int32_t peers, Route route, std::vector<PeerRole> roles = {}, std::vector<int32_t> mustFinish = {})
    {
        roles.resize(size_t(peers));
        m_peers = peers;
        std::error_code ec;
        std::filesystem::create_directories(Shared(), ec);
        const std::string portFile = Shared() + "port";
        std::vector<std::string> hostArguments = PeerArguments(0, peers, roles[0], route == Route::Hook);
        hostArguments.insert(hostArguments.end(), {"--host", "--port-file", portFile});
        std::vector<pid_t> pids;
        pids.push_back(Spawn(0, hostArguments));
        ASSERT_GT(pids[0], 0);

        // The host reports the port the system gave it.
        const auto start = std::chrono::steady_clock::now();
        uint16_t hostPort = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            const std::string text = ReadText(portFile);
            if (!text.empty() && text.back() == '\n') {
                hostPort = uint16_t(std::strtoul(text.c_str(), nullptr, 10));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::unique_ptr<nettest::UdpRelay> relay;
        uint16_t joinPort = hostPort;
        // Long enough for the longest game (real ms).
        const int lifetimeMs = int(std::min<uint64_t>(uint64_t(m_turns) * 40 + 180000, 2000000000));
        if (hostPort && route == Route::Relay) {
            nettest::RelayFaults faults;
            faults.seed = 77;
            faults.lossPerMille = 50;
            faults.duplicatePerMille = 50;
            faults.reorderPerMille = 50;
            faults.delayMinMs = 0;
            faults.delayMaxMs = 20;
            relay = std::make_unique<nettest::UdpRelay>(hostPort, faults, lifetimeMs);
            joinPort = relay->Port();
        }
        if (hostPort && m_beforeJoining)
            m_beforeJoining(hostPort);
        if (joinPort) {
            for (int32_t index = 1; index < peers; ++index) {
                std::vector<std::string> arguments =
                    PeerArguments(index, peers, roles[size_t(index)], route == Route::Hook);
                arguments.insert(arguments.end(), {"--join", std::to_string(joinPort)});
                pids.push_back(Spawn(index, arguments));
            }
        }

        // A bound that only guards against a hang: four times the game's
        // length at its real speed, and two minutes more.
        const auto limit = start + std::chrono::seconds(uint64_t(m_turns) * 4 / 128 + 120);
        m_exitCodes.assign(pids.size(), -1);
        size_t running = 0;
        for (pid_t pid : pids)
            running += pid > 0 ? 1 : 0;
        while (running > 0) {
            for (size_t i = 0; i < pids.size(); ++i) {
                if (pids[i] <= 0)
                    continue;
                int status = 0;
                if (waitpid(pids[i], &status, WNOHANG) == pids[i]) {
                    m_exitCodes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    pids[i] = -1;
                    --running;
                }
            }
            if (running > 0 && m_during)
                m_during(pids);
            if (running > 0 && std::chrono::steady_clock::now() > limit) {
                for (pid_t& pid : pids) {
                    if (pid > 0) {
                        kill(pid, SIGKILL);
                        waitpid(pid, nullptr, 0);
                        pid = -1;
                    }
                }
                ADD_FAILURE() << "the game did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // DEEPS_NETGAME_KEEP=folder keeps a copy of every machine's folder.
        if (const char* keep = std::getenv("DEEPS_NETGAME_KEEP"); keep && *keep) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::filesystem::copy(m_dir.Path(), std::string(keep) + "/" + name,
                                  std::filesystem::copy_options::recursive, ec);
        }
        ASSERT_NE(hostPort, 0) << "the host reported no port:\n" << ReadText(PeerDir(0) + "stderr.txt");
        if (mustFinish.empty())
            mustFinish = All();
        // A machine number below 0 stands for none.
        for (int32_t index : mustFinish) {
            if (index < 0)
                continue;
            EXPECT_EQ(m_exitCodes[size_t(index)], 0)
                << "machine " << index << ":\n" << ReadText(PeerDir(index) + "stderr.txt") << Tail(index);
        }
    }

    std::string Tail(int32_t index) const
    {
        const std::string log = ReadText(PeerDir(index) + "logs/MESSAGE.LOG");
        return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
    }
    std::string MessageLog(int32_t index) const { return ReadText(PeerDir(index) + "logs/MESSAGE.LOG"); }
    std::map<std::string, std::string> Result(int32_t index) const
    {
        std::map<std::string, std::string> fields;
        for (const std::string& line : Lines(PeerDir(index) + "result.txt")) {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                fields[line.substr(0, space)] = line.substr(space + 1);
        }
        return fields;
    }

    // Turn -> "seed checksum" as last logged (a resync plays turns again).
    std::map<uint32_t, std::string> TurnLog(int32_t index) const
    {
        std::map<uint32_t, std::string> turns;
        for (const std::string& line : Lines(PeerDir(index) + "turns.log")) {
            const size_t space = line.find(' ');
            if (space == std::string::npos)
                continue;
            turns[uint32_t(std::strtoul(line.c_str(), nullptr, 10))] = line.substr(space + 1);
        }
        return turns;
    }
    // The commands run, by turn as last run; up to the last logged turn
    // unless all is set (a machine runs on until every other is done).
    std::map<uint32_t, std::vector<Command>> Packets(int32_t index, bool all = false) const
    {
        std::map<uint32_t, std::vector<Command>> packets;
        std::set<uint32_t> replaced;
        for (const std::string& line : Lines(PeerDir(index) + "packets.log")) {
            Command c;
            std::istringstream in(line);
            in >> c.turn >> c.player >> c.type >> c.p1 >> c.p2 >> c.p3;
            if (!in || (!all && c.turn > m_turns))
                continue;
            // A turn seen again after a resync starts afresh.
            if (replaced.insert(c.turn).second)
                packets[c.turn].clear();
            packets[c.turn].push_back(c);
        }
        return packets;
    }
    std::vector<Command> Issued(int32_t index) const
    {
        std::vector<Command> issued;
        for (const std::string& line : Lines(PeerDir(index) + "issued.log")) {
            Command c;
            std::istringstream in(line);
            in >> c.type >> c.p1 >> c.p2 >> c.p3;
            if (in)
                issued.push_back(c);
        }
        return issued;
    }

    // Every machine in the set logged turns 1..last with the same seeds and
    // checksums, ran the same commands, wrote no out-of-sync line (unless
    // asked not to check) and saw no one leave.
    void ExpectLogsAgree(const std::vector<int32_t>& machines, bool expectInSync = true)
    {
        const std::map<uint32_t, std::string> reference = TurnLog(machines[0]);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(reference.rbegin()->first, m_turns);
        EXPECT_EQ(reference.size(), size_t(m_turns - reference.begin()->first + 1));
        const auto referencePackets = Packets(machines[0]);
        for (int32_t index : machines) {
            const std::map<uint32_t, std::string> turns = TurnLog(index);
            EXPECT_EQ(turns.size(), reference.size()) << index;
            size_t differing = 0;
            for (const auto& [turn, values] : reference) {
                const auto found = turns.find(turn);
                if (found == turns.end() || found->second != values) {
                    if (++differing <= 3)
                        ADD_FAILURE() << "machine " << index << " differs at turn " << turn;
                }
            }
            EXPECT_EQ(differing, 0u) << index;
            const auto packets = Packets(index);
            EXPECT_EQ(packets.size(), referencePackets.size()) << index;
            for (const auto& [turn, commands] : referencePackets) {
                const auto found = packets.find(turn);
                ASSERT_NE(found, packets.end()) << index << " turn " << turn;
                ASSERT_EQ(found->second.size(), commands.size()) << index << " turn " << turn;
                for (size_t c = 0; c < commands.size(); ++c) {
                    EXPECT_EQ(found->second[c].player, commands[c].player);
                    EXPECT_EQ(found->second[c].p3, commands[c].p3);
                }
            }
            const std::string log = MessageLog(index);
            if (expectInSync) {
                EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << index;
                EXPECT_EQ(log.find("Need To Resync"), std::string::npos) << index;
            }
            std::map<std::string, std::string> result = Result(index);
            EXPECT_EQ(result["lastturn"], std::to_string(m_turns)) << index;
            EXPECT_EQ(result["left"], "0") << index;
        }
    }

    // Every command the machines issued was run once, in its sender's
    // order, with one tag per sender that no other sender has.
    void ExpectEveryCommandOnce(const std::vector<int32_t>& senders)
    {
        std::map<int32_t, std::vector<Command>> runBySender;
        for (const auto& [turn, commands] : Packets(0, true))
            for (const Command& c : commands)
                if ((uint32_t(c.p3) & 0xFF000000u) != kRogueMarker)
                    runBySender[c.p3 >> 20].push_back(c);
        std::set<uint32_t> tags;
        for (int32_t index : senders) {
            const std::vector<Command> issued = Issued(index);
            const std::vector<Command>& run = runBySender[index];
            EXPECT_GT(issued.size(), 0u) << index;
            if (run.size() != issued.size()) {
                std::set<int32_t> ran;
                for (const Command& c : run)
                    ran.insert(c.p3);
                std::string missing;
                for (const Command& c : issued)
                    if (!ran.count(c.p3))
                        missing += " " + std::to_string(c.p3 & 0xFFFFF);
                FAIL() << "machine " << index << " issued " << issued.size() << " commands and " << run.size()
                       << " ran; not run (by number):" << missing;
            }
            for (size_t i = 0; i < issued.size(); ++i) {
                EXPECT_EQ(run[i].p3, issued[i].p3);
                EXPECT_EQ(run[i].type, issued[i].type);
                EXPECT_EQ(run[i].p1, issued[i].p1);
                EXPECT_EQ(run[i].p2, issued[i].p2);
                EXPECT_EQ(run[i].player, run[0].player) << "machine " << index;
            }
            if (!run.empty()) {
                EXPECT_TRUE(tags.insert(run[0].player).second) << "machine " << index << " shares a tag";
            }
        }
    }

    std::vector<int32_t> All() const
    {
        std::vector<int32_t> all;
        for (int32_t i = 0; i < m_peers; ++i)
            all.push_back(i);
        return all;
    }

    // The turns a machine has logged so far, roughly (its log is written
    // in blocks): for acting on a machine once its game is under way.
    uint32_t LoggedTurns(int32_t index) const
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(PeerDir(index) + "turns.log", ec);
        // "turn seed checksum" is about 22 bytes a turn.
        return ec ? 0 : uint32_t(size / 22);
    }

    // Runs action once on machine index's process, when that machine has
    // logged about turn turns.
    void OnceAtTurn(int32_t index, uint32_t turn, std::function<void(pid_t)> action)
    {
        m_during = [this, index, turn, action, done = false](const std::vector<pid_t>& pids) mutable {
            if (!done && size_t(index) < pids.size() && pids[size_t(index)] > 0 && LoggedTurns(index) >= turn) {
                done = true;
                action(pids[size_t(index)]);
            }
        };
    }

    fixtures::TempDir m_dir;
    // Called about every 50 ms while the machines run, with their process
    // ids (-1 for one that has ended).
    std::function<void(const std::vector<pid_t>&)> m_during;
    // Called once with the host's port, before the other machines start.
    std::function<void(uint16_t)> m_beforeJoining;
    uint32_t m_turns = TurnsPerGame();
    int32_t m_peers = 0;
    std::vector<int> m_exitCodes;
};

TEST_F(NetGame, TwoPeersThroughTheRelay)
{
    Play(2, Route::Relay);
    ExpectLogsAgree(All());
    ExpectEveryCommandOnce(All());
}

TEST_F(NetGame, ThreePeersThroughTheRelay)
{
    Play(3, Route::Relay);
    ExpectLogsAgree(All());
    ExpectEveryCommandOnce(All());
}

TEST_F(NetGame, FourPeersThroughTheRelay)
{
    Play(4, Route::Relay);
    ExpectLogsAgree(All());
    ExpectEveryCommandOnce(All());
}

// The hook loses messages outright (no resend below the game), so a lost
// command is lost; what runs must still agree.
TEST_F(NetGame, TwoPeersThroughTheHook)
{
    Play(2, Route::Hook);
    ExpectLogsAgree(All());
}

TEST_F(NetGame, FourPeersThroughTheHook)
{
    Play(4, Route::Hook);
    ExpectLogsAgree(All());
}

TEST_F(NetGame, TwoPeersDirect)
{
    Play(2, Route::Direct);
    ExpectLogsAgree(All());
    ExpectEveryCommandOnce(All());
}

// A client, then a save period (480 turns) later the host, runs a command
// on its own world alone: the divergence is found, every machine resyncs
// at the same turn from its newest periodic save, and from then on all
// agree.
TEST_F(NetGame, InjectedDesyncHealsFromTheResyncSave)
{
    ASSERT_GE(m_turns, 1400u) << "the game needs two save periods";
    std::vector<PeerRole> roles(3);
    roles[1].desyncTurn = 700;
    roles[0].desyncTurn = 1180;
    Play(3, Route::Direct, roles);
    ExpectLogsAgree(All(), false);
    std::vector<std::vector<long>> resyncs;
    bool goneOutOfSync = false;
    for (int32_t index : All()) {
        const std::string log = MessageLog(index);
        goneOutOfSync = goneOutOfSync || log.find("Gone Out Of Sync") != std::string::npos;
        resyncs.push_back(NumbersAfter(log, "Need To Resync GT "));
        EXPECT_EQ(log.find("Resync save"), std::string::npos) << index << "\n" << Tail(index);
    }
    EXPECT_TRUE(goneOutOfSync);
    EXPECT_NE(Result(1)["desync"], "0");
    EXPECT_NE(Result(0)["desync"], "0");
    // Two divergences, each healed by one resync at one turn everywhere.
    ASSERT_EQ(resyncs[0].size(), 2u);
    for (int32_t index : All())
        EXPECT_EQ(resyncs[size_t(index)], resyncs[0]) << index;
    // Every machine played again from the same turns: the newest periodic
    // save before each divergence (they are written every 480 turns), not
    // an older one.
    std::vector<std::vector<uint32_t>> replays;
    for (int32_t index : All()) {
        std::vector<uint32_t> starts;
        uint32_t previous = 0;
        for (const std::string& line : Lines(PeerDir(index) + "turns.log")) {
            const uint32_t turn = uint32_t(std::strtoul(line.c_str(), nullptr, 10));
            if (turn <= previous)
                starts.push_back(turn);
            previous = turn;
        }
        replays.push_back(starts);
    }
    ASSERT_EQ(replays[0].size(), 2u);
    EXPECT_LE(replays[0][0], 700u);
    EXPECT_GT(replays[0][0], 700u - 480u);
    EXPECT_LE(replays[0][1], 1180u);
    EXPECT_GT(replays[0][1], 1180u - 480u);
    for (int32_t index : All())
        EXPECT_EQ(replays[size_t(index)], replays[0]) << index;
}

// Machine 2 is a rogue: it forges another player's tag, sends the host's
// own messages and floods commands and resend requests. The others agree,
// none of its commands runs under another's tag, the host never keeps more
// than 8 of its commands waiting, and no one leaves.
TEST_F(NetGame, RoguePeerChangesNothing)
{
    std::vector<PeerRole> roles(3);
    roles[2].rogue = true;
    Play(3, Route::Relay, roles);
    ExpectLogsAgree({0, 1});
    ExpectEveryCommandOnce({0, 1});
    uint32_t rogueTag = 0;
    for (const auto& [turn, commands] : Packets(0))
        for (const Command& c : commands)
            if ((c.p3 >> 20) == 2)
                rogueTag = c.player;
    size_t rogueRun = 0;
    for (const auto& [turn, commands] : Packets(0)) {
        for (const Command& c : commands) {
            if ((uint32_t(c.p3) & 0xFF000000u) == kRogueMarker) {
                ++rogueRun;
                EXPECT_EQ(c.player, rogueTag) << "turn " << turn;
            }
        }
    }
    EXPECT_GT(rogueRun, 0u);
    const int waiting = std::atoi(Result(0)["waiting"].c_str());
    EXPECT_LE(waiting, 8);
    EXPECT_GT(waiting, 0);
    for (int32_t index : All())
        EXPECT_EQ(Result(index)["left"], "0") << index;
}

// A machine whose process gets no processor for a while (stopped, as an
// overloaded computer may leave it) is slow, not gone: it is waited for,
// catches up and no one leaves. It is stopped for 24 s of the game's clock
// (3 real seconds at 8 times real time), within the 35 s after which a
// silent player is dropped, while the relay damages a twentieth of the
// datagrams.
TEST_F(NetGame, AStalledMachineIsWaitedFor)
{
    bool stopped = false;
    OnceAtTurn(1, 400, [&](pid_t pid) {
        stopped = true;
        kill(pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(24000 / ClockSpeed()));
        kill(pid, SIGCONT);
    });
    Play(3, Route::Relay);
    EXPECT_TRUE(stopped);
    ExpectLogsAgree(All());
    ExpectEveryCommandOnce(All());
}

// A machine that dies is dropped: the others hear nothing from it for the
// game's 35 s, play on to the end and show the notice that its world
// player left, in the language's words.
TEST_F(NetGame, ADeadMachineIsDroppedAndTheOthersPlayOn)
{
    bool killed = false;
    OnceAtTurn(2, 400, [&](pid_t pid) {
        killed = true;
        kill(pid, SIGKILL);
        // It will never say it is done.
        std::ofstream(Shared() + "done-2") << "done\n";
    });
    Play(3, Route::Direct, {}, {0, 1});
    ASSERT_TRUE(killed);
    EXPECT_EQ(m_exitCodes[2], 128 + SIGKILL);
    // The order of joining gave the dead machine its player.
    const std::string player = ReadText(PeerDir(2) + "player.txt");
    ASSERT_FALSE(player.empty());
    const std::string notice = "33667 Umbrex " + player.substr(0, player.find('\n')) + " has left the game.\n";
    for (int32_t index : {0, 1}) {
        std::map<std::string, std::string> result = Result(index);
        EXPECT_EQ(result["lastturn"], std::to_string(m_turns)) << index;
        EXPECT_EQ(result["left"], "1") << index;
        EXPECT_EQ(ReadText(PeerDir(index) + "notices.log"), notice) << index;
    }
    const auto host = TurnLog(0);
    const auto client = TurnLog(1);
    EXPECT_EQ(host, client);
}

// A stranger asks the host's port for the session and joins it with its
// version and instance after the start: it is refused (its library logs the
// refusal) and receives nothing of the game, which the machines play on
// undisturbed.
TEST_F(NetGame, AJoinAfterTheStartIsRefused)
{
    StrangerOutcome stranger;
    bool tried = false;
    uint16_t port = 0;
    m_beforeJoining = [&](uint16_t hostPort) { port = hostPort; };
    OnceAtTurn(0, 500, [&](pid_t) {
        tried = true;
        stranger = JoinAsStranger(port);
    });
    Play(2, Route::Direct);
    ASSERT_TRUE(tried);
    EXPECT_EQ(stranger.joinResult, ZKRPLAY_ERROR);
    bool told = false;
    for (const std::string& line : stranger.log)
        told = told || line.find("the host refused to let this machine join (reason 2)") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(stranger.dataReceived, 0u);
    ExpectLogsAgree(All());
    EXPECT_NE(MessageLog(0).find("the session takes no new players"), std::string::npos);
}

// Twenty silent connections from another loopback address, reopened as
// soon as the host closes them, run through the whole lobby: every machine
// joins all the same and the game is played.
TEST_F(NetGame, AConnectionFloodKeepsNoJoinerOut)
{
    std::thread flood;
    size_t connections = 0;
    m_beforeJoining = [&](uint16_t hostPort) {
        flood = std::thread([&connections, hostPort] { connections = FloodWithSilentConnections(hostPort, 20, 12000); });
    };
    Play(3, Route::Direct);
    if (flood.joinable())
        flood.join();
    EXPECT_GE(connections, 20u);
    ExpectLogsAgree(All());
}

// The host dies: within the game's 35 s of silence (4.4 real seconds at the
// machines' 8 times real time) each client shows the notice that the host
// has stopped responding, in the language's words, logs why its game ended
// and stops.
TEST_F(NetGame, AKilledHostGivesEachClientANotice)
{
    bool killed = false;
    std::chrono::steady_clock::time_point killedAt;
    std::map<int32_t, std::chrono::steady_clock::time_point> noticed;
    const std::string notice = "33667 The host has stopped responding.\n";
    OnceAtTurn(0, 400, [&](pid_t pid) {
        killed = true;
        killedAt = std::chrono::steady_clock::now();
        kill(pid, SIGKILL);
        std::ofstream(Shared() + "done-0") << "done\n";
    });
    auto killHost = m_during;
    m_during = [&, killHost](const std::vector<pid_t>& pids) mutable {
        killHost(pids);
        if (!killed)
            return;
        for (int32_t index : {1, 2})
            if (!noticed.count(index) && ReadText(PeerDir(index) + "notices.log").find(notice) != std::string::npos)
                noticed[index] = std::chrono::steady_clock::now();
    };
    Play(3, Route::Direct, {}, {-1});
    ASSERT_TRUE(killed);
    EXPECT_EQ(m_exitCodes[0], 128 + SIGKILL);
    const auto silenceMs = 35000 / ClockSpeed();
    for (int32_t index : {1, 2}) {
        EXPECT_EQ(ReadText(PeerDir(index) + "notices.log"), notice) << index;
        EXPECT_NE(MessageLog(index).find("nothing heard from the host for"), std::string::npos) << index;
        ASSERT_TRUE(noticed.count(index)) << index;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(noticed[index] - killedAt).count();
        EXPECT_LT(ms, int64_t(silenceMs) + 3000) << index;
        EXPECT_EQ(m_exitCodes[size_t(index)], 1) << index;
    }
}

// Both players issue a command every 1 to 3 turns without waiting to see
// them run, through the relay that damages a twentieth of the datagrams:
// each machine keeps back what would put more than the host's 8 of its
// commands on their way, so every command runs once, in order.
TEST_F(NetGame, AnEagerPlayerOnADamagedLinkLosesNoCommand)
{
    std::vector<PeerRole> roles(2);
    roles[0].eager = roles[1].eager = true;
    Play(2, Route::Relay, roles);
    ExpectLogsAgree(All());
    ExpectEveryCommandOnce(All());
    EXPECT_GT(Issued(1).size(), 200u);
    for (int32_t index : All())
        EXPECT_EQ(MessageLog(index).find("dropped: too many are waiting"), std::string::npos) << index;
}

} // namespace netgame
