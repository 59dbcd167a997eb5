// deeps_netpeer: one machine of a multiplayer game on this computer, for
// the games between processes. It plays the network level "Net4" headless
// through the network library, the session layer, the network turn source
// and the game component, as the program does, with a scripted player in
// place of the interface:
//   deeps_netpeer --dir FOLDER --shared FOLDER --index N --peers COUNT
//                 (--host --port-file FILE | --join PORT) [options]
// FOLDER is this machine's own: the install folder with the sample data, the
// settings (registry), the single-instance lock, the logs and the saved
// games (resync saves too). The shared folder holds one "done-N" file per
// machine that has run its last turn; each machine plays on until all
// have, so that no one leaves while another still needs it.
//
// Written to FOLDER:
//   turns.log    "turn seed checksum" before each turn (hex), in the order
//                played (a resync plays turns again)
//   packets.log  "turn player type param1 param2 param3" per command run
//                (in every turn run, past the last logged one too)
//   issued.log   "type param1 param2 param3" per command this machine issued
//   player.txt   this machine's world player number, once it is known
//   notices.log  each notice shown to the player ("value text"), in the
//                English language the program installs
//   result.txt   "lastturn N", "left N" (players that left before the end),
//                "waiting N" (the host: the most commands of one other
//                machine seen waiting at once), "desync N" (the turn of an
//                injected divergence, 0 when none), and the network
//                library's counters: "received N", "baddatagrams N",
//                "overlimit N" (plain data dropped over a connection's
//                limits, on the host)
//
// Options:
//   --turns N      the last turn logged (default 2000)
//   --seed N       the scripted player's dice (default: the index + 1)
//   --speed N      the game's clock runs N times real time (default 8; at
//                  game speed 16 that is up to 128 turns a real second; at
//                  this program's 60 frames a second the turn clock, which
//                  halves its lateness each turn, keeps it near 85)
//   --faults       5% loss, duplication and reordering with 0 to 20 ms delay
//                  in the library's own fault hook
//   --desync N     at turn N run one command on this world only
//   --rogue        forge another player's tag in commands, send messages
//                  only the host may send (1, 11, 41) and flood commands and
//                  resend requests
//   --eager        the scripted player issues a command every 1 to 3 turns
//                  without waiting to see the earlier ones run
// DEEPS_NETPEER_PHASES=1 writes how long each phase took to the standard
// error. Exit code 0 when the last turn was played, 1 otherwise, 2 for bad
// options.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/loop/GameComponent.h"
#include "game/loop/GameManager.h"
#include "game/loop/LockstepMessages.h"
#include "game/loop/NetworkCommunication.h"
#include "game/loop/NetworkSession.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/LogFile.h"
#include "library/Semaphore.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"
#include "library/TextSystem.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/NamedMutex.h"
#include "platform/Window.h"
#include "tools/LanguageFolder.h"
#include "tools/NetLevel.h"
#include "tools/SampleLevel.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int32_t kMultiplayer = 3;
constexpr int32_t kHumanSlot = 255;
constexpr int32_t kClosedSlot = 9;
constexpr int32_t kGameSpeed = 16;
// Generous bounds that only guard against hangs (real seconds).
constexpr int kJoinSeconds = 30;
// A game may take ten minutes and a second for every 16 turns (it plays
// about 85 a second).
constexpr int kGameBaseSeconds = 600;
constexpr uint32_t kGuardTurnsPerSecond = 16;
constexpr int kWaitForOthersSeconds = 120;
// Turns before the last in which no command is issued any more.
constexpr uint32_t kLastCommandMargin = 400;
// The marker in Param3 of a rogue machine's raw commands.
constexpr int32_t kRogueMarker = 0x7E000000;

struct Options {
    std::string dir;
    std::string shared;
    std::string portFile;
    int32_t index = 0;
    int32_t peers = 2;
    bool host = false;
    uint16_t joinPort = 0;
    uint32_t lastTurn = 2000;
    uint64_t seed = 0;
    bool seedGiven = false;
    uint32_t speed = 8;
    uint32_t framesPerSecond = 60;
    bool faults = false;
    uint32_t desyncTurn = 0;
    bool rogue = false;
    bool eager = false;
};

bool ParseNumber(const char* text, uint64_t max, uint64_t* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != 0 || value > max)
        return false;
    *out = value;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t n = 0;
        auto number = [&](uint64_t max) {
            if (!ParseNumber(next, max, &n))
                return false;
            ++i;
            return true;
        };
        if (a == "--dir" && next) {
            o.dir = next;
            ++i;
        } else if (a == "--shared" && next) {
            o.shared = next;
            ++i;
        } else if (a == "--port-file" && next) {
            o.portFile = next;
            ++i;
        } else if (a == "--host") {
            o.host = true;
        } else if (a == "--join" && number(65535) && n != 0) {
            o.joinPort = uint16_t(n);
        } else if (a == "--index" && number(3)) {
            o.index = int32_t(n);
        } else if (a == "--peers" && number(4) && n >= 2) {
            o.peers = int32_t(n);
        } else if (a == "--turns" && number(10000000) && n >= 2) {
            o.lastTurn = uint32_t(n);
        } else if (a == "--seed" && number(UINT64_MAX)) {
            o.seed = n;
            o.seedGiven = true;
        } else if (a == "--speed" && number(64) && n >= 1) {
            o.speed = uint32_t(n);
        } else if (a == "--fps" && number(1000) && n >= 1) {
            o.framesPerSecond = uint32_t(n);
        } else if (a == "--faults") {
            o.faults = true;
        } else if (a == "--desync" && number(10000000) && n >= 2) {
            o.desyncTurn = uint32_t(n);
        } else if (a == "--rogue") {
            o.rogue = true;
        } else if (a == "--eager") {
            o.eager = true;
        } else {
            std::fprintf(stderr, "deeps_netpeer: bad or incomplete option '%s'\n", a.c_str());
            return false;
        }
    }
    if (o.dir.empty() || o.shared.empty() || o.host == (o.joinPort != 0) || (o.host && o.portFile.empty()) ||
        o.index >= o.peers) {
        std::fprintf(stderr, "deeps_netpeer: needs --dir, --shared, --index below --peers, and either --host "
                             "with --port-file or --join PORT\n");
        return false;
    }
    if (!o.seedGiven)
        o.seed = uint64_t(o.index) + 1;
    // Absolute: the lock's folder must be, and the program changes no folder.
    std::error_code ec;
    o.dir = std::filesystem::absolute(o.dir, ec).string();
    o.shared = std::filesystem::absolute(o.shared, ec).string();
    if (o.dir.back() != '/')
        o.dir += '/';
    if (o.shared.back() != '/')
        o.shared += '/';
    return true;
}

// The game's clock at a multiple of real time: the library timer reads a
// counter that runs speed times faster than the monotonic clock, while the
// network library and the platform's sleeps keep real time.
uint32_t g_speed = 8;
bool SpeedFrequency(uint64_t* countsPerSecond)
{
    *countsPerSecond = 1000000;
    return true;
}
bool SpeedCounter(uint64_t* count)
{
    *count = platform::MonotonicMicroseconds() * g_speed;
    return true;
}
const PerformanceCounterSource kSpeedCounter{&SpeedFrequency, &SpeedCounter};

// splitmix64: the scripted player's dice.
class Dice {
public:
    explicit Dice(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint64_t(hi - lo + 1)); }

private:
    uint64_t m_state;
};

int32_t TileWord(int32_t x, int32_t y) { return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

struct Files {
    FILE* turns = nullptr;
    FILE* packets = nullptr;
    FILE* issued = nullptr;
    FILE* notices = nullptr;
};

// The world, logging each turn's seed and checksum before it runs and the
// commands it runs.
class LoggingWorld : public CWorld {
public:
    int32_t ProcessGameTurn(const TurnPacket& packet) override
    {
        const uint32_t turn = GameManager ? GameManager->GameTurn : packet.GameTurn;
        if (turn <= lastTurn)
            std::fprintf(files->turns, "%" PRIu32 " %08" PRIX32 " %08" PRIX32 "\n", turn, GetGameSeed(),
                         ComputeChecksum());
        // The commands of every turn run, the last one's included: a
        // command of a machine that lags far behind may be packed after it.
        for (int c = 0; c < packet.CommandCount && c < kTurnPacketMaxCommands; ++c) {
            const PlayerCommand& command = packet.Commands[c];
            std::fprintf(files->packets, "%" PRIu32 " %u %d %d %d %d\n", turn, unsigned(command.Player),
                         int(command.Type), int(command.Param1), int(command.Param2), int(command.Param3));
            if (onOwnCommand && (command.Param3 >> 20) == ownIndex)
                onOwnCommand(command.Param3 & 0xFFFFF);
        }
        return CWorld::ProcessGameTurn(packet);
    }
    Files* files = nullptr;
    uint32_t lastTurn = 0;
    // Told the number of each of this machine's own commands that runs.
    int32_t ownIndex = 0;
    std::function<void(int32_t)> onOwnCommand;
};

// The scripted player: seeded dig-area commands (types 40 to 42) on its own
// quarter of the map, one now and then, while there are turns left to pack
// them into; it notes the notice that a player left.
//
// Like a player who waits to see a click take effect, it keeps at most 4
// commands unseen (issued in the last 400 turns and not yet run), unless
// it is eager: then it issues one every 1 to 3 turns regardless, and the
// turn source holds back what would put more than the host's 8 waiting
// of one machine on their way at once.
class ScriptedInterface : public CPlayerInterface {
public:
    ScriptedInterface(const Options& options, Files* files)
        : m_options(options), m_files(files), m_dice(options.seed * 7919 + 17)
    {
    }
    int32_t ProcessInput(int32_t) override
    {
        if (!GameManager || !GameManager->World)
            return 1;
        const uint32_t turn = GameManager->GameTurn;
        // Leave room for the command to reach the host and come back, with
        // resends through a damaged network (400 turns: about 5 s).
        if (turn + kLastCommandMargin >= m_options.lastTurn || turn < m_nextTurn)
            return 1;
        while (!m_unseen.empty() && m_unseen.begin()->second + kUnseenTurns < turn)
            m_unseen.erase(m_unseen.begin());
        if (!m_options.eager && m_unseen.size() >= kMostUnseen)
            return 1;
        m_nextTurn = turn + uint32_t(m_options.eager ? m_dice.Range(1, 3) : m_dice.Range(8, 24));
        const tools::NetDomain domain = tools::NetDomainOf(m_position);
        PlayerCommand command;
        command.Type = 40 + m_dice.Range(0, 2);
        command.Player = LocalPlayer;
        const int32_t x = domain.column + m_dice.Range(-5, 5);
        const int32_t y = domain.row + m_dice.Range(-5, 5);
        if (command.Type == 42) {
            command.Param1 = TileWord(x, y);
            command.Param2 = m_dice.Range(0, 1);
        } else {
            command.Param1 = TileWord(x, y);
            command.Param2 = TileWord(x + m_dice.Range(-3, 3), y + m_dice.Range(-3, 3));
        }
        // Every command of the game is told apart by its sender and number.
        command.Param3 = m_options.index << 20 | m_sequence;
        if (GameManager->QueueCommand(command)) {
            m_unseen[m_sequence] = turn;
            ++m_sequence;
            std::fprintf(m_files->issued, "%d %d %d %d\n", int(command.Type), int(command.Param1),
                         int(command.Param2), int(command.Param3));
        }
        return 1;
    }
    void ShowMessageText(uint16_t value, const char16_t* text) override
    {
        CPlayerInterface::ShowMessageText(value, text);
        // The notices are English: every character is below 128 but for a
        // few the log shows as '?'.
        std::string narrow;
        for (const char16_t* c = text; c && *c; ++c)
            narrow += *c < 128 ? char(*c) : '?';
        std::fprintf(m_files->notices, "%u %s\n", unsigned(value), narrow.c_str());
        std::fflush(m_files->notices);
        if (value == uint16_t(kPlayerLeftMessageValue) && !finished)
            ++leftBeforeEnd;
    }
    void SetPosition(int32_t position) { m_position = position; }
    // One of this machine's commands ran.
    void Seen(int32_t number) { m_unseen.erase(number); }

    bool finished = false;
    int32_t leftBeforeEnd = 0;

private:
    const Options& m_options;
    Files* m_files;
    Dice m_dice;
    int32_t m_position = 0;
    uint32_t m_nextTurn = 32;
    int32_t m_sequence = 0;
    static constexpr size_t kMostUnseen = 4;
    static constexpr uint32_t kUnseenTurns = 400;
    std::map<int32_t, uint32_t> m_unseen;  // command number -> turn issued
};

void SendRaw(const std::vector<uint8_t>& message, uint32_t destination)
{
    NetworkSession::SendData(message.data(), uint32_t(message.size()), destination);
}

// What a rogue machine does each time: a command with another player's tag,
// the host's own messages (1, 11, 41) to everyone, and bursts of commands
// and resend requests.
class Rogue {
public:
    explicit Rogue(uint64_t seed) : m_dice(seed * 31 + 5) {}
    void Act(CWorld& world, uint32_t turn, uint16_t victimTag)
    {
        PlayerCommand forged;
        forged.Type = 40;
        forged.Player = victimTag;
        forged.Param1 = TileWord(m_dice.Range(2, 45), m_dice.Range(2, 45));
        forged.Param2 = forged.Param1;
        forged.Param3 = kRogueMarker | (m_sequence++ & 0xFFFFF);
        SendRaw(lockstep::InputMessage(forged), kNetworkToHost);

        TurnPacket fake;
        fake.GameTurn = turn + 3;
        fake.RandomSeed = world.GetGameSeed() ^ 0x5A5A5A5Au;
        fake.Checksum = 0xDEADBEEF;
        fake.SeedPresent = 1;
        fake.ChecksumPresent = 1;
        PlayerCommand planted = forged;
        planted.Param3 = kRogueMarker | 0xFFFFF;
        fake.AddCommand(planted);
        SendRaw(lockstep::PacketsMessage(fake), kNetworkToAll);
        SendRaw(lockstep::ReadyMaskMessage(1, 0xFF), kNetworkToAll);
        SendRaw(lockstep::SyncPingMessage(int32_t(turn + 100)), kNetworkToAll);

        // A flood far beyond what the host keeps waiting for one machine,
        // and requests for turns the host holds, lacks and never had.
        for (int32_t i = 0; i < 40; ++i) {
            forged.Param3 = kRogueMarker | (m_sequence++ & 0xFFFFF);
            forged.Player = uint16_t(i % 2 ? victimTag : 0);
            SendRaw(lockstep::InputMessage(forged), kNetworkToHost);
            // From the recent past to beyond the newest turn: a request
            // older than the host's history would drop this machine, as
            // it would any machine too far behind to catch up.
            const int32_t oldest = turn > 100 ? int32_t(turn) - 100 : 2;
            const uint32_t from = uint32_t(m_dice.Range(oldest, int32_t(turn) + 50));
            SendRaw(lockstep::ResendRequestMessage(from, from + uint32_t(m_dice.Range(0, 100))), kNetworkToHost);
        }
    }

private:
    Dice m_dice;
    int32_t m_sequence = 0;
};

const SteadyClock::time_point g_start = SteadyClock::now();
// A line on the standard error with the real time since the start, for
// finding where a slow game spends its time.
void Phase(const char* what)
{
    if (std::getenv("DEEPS_NETPEER_PHASES"))
        std::fprintf(stderr, "deeps_netpeer: %s after %lld ms\n", what,
                     (long long)std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - g_start)
                         .count());
}

bool AllDone(const Options& o)
{
    for (int32_t i = 0; i < o.peers; ++i)
        if (!std::filesystem::exists(o.shared + "done-" + std::to_string(i)))
            return false;
    return true;
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    // Written beside, then renamed: a reader never sees half of it.
    const std::string temporary = path + ".tmp";
    if (FILE* f = std::fopen(temporary.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::rename(temporary.c_str(), path.c_str());
    }
}

// The session: hosted on an ephemeral loopback port (reported in the port
// file), or joined through a search of 127.0.0.1:port, which may be a
// relay's. 1 when this machine is in the session with the others.
bool EnterSession(const Options& o)
{
    CNetworkSettings& network = GetSettings().Network;
    StringCopy(network.JoinAddress, sizeof network.JoinAddress, "127.0.0.1");
    network.JoinPort = o.host ? 0 : o.joinPort;
    if (!NetworkSession::Open()) {
        std::fprintf(stderr, "deeps_netpeer: the network library did not start\n");
        return false;
    }
    NetworkServiceRef service;
    if (!NetworkSession::GetService(0, service) || !NetworkSession::SetupService(service)) {
        std::fprintf(stderr, "deeps_netpeer: the Internet service could not be set up\n");
        return false;
    }
    const auto deadline = SteadyClock::now() + std::chrono::seconds(kJoinSeconds);
    uint32_t id = 0;
    if (o.host) {
        if (!NetworkSession::CreateSession(u"Net4", u"Host", &id, 8)) {
            std::fprintf(stderr, "deeps_netpeer: the session could not be created\n");
            return false;
        }
        ZKRPlay* library = NetworkSession::GetLibrary();
        WriteTextFile(o.portFile, std::to_string(library ? library->HostPort() : 0) + "\n");
        int32_t count = 0;
        while (SteadyClock::now() < deadline) {
            NetworkSession::RefreshPlayers();
            if (NetworkSession::GetPlayerCount(&count) && count >= o.peers) {
                // As the lobby does before the start: every machine of the
                // game is here, so the session lets no one else in.
                if (library)
                    library->EnableNewPlayers(0);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::fprintf(stderr, "deeps_netpeer: only %d of %d machines joined\n", int(count), int(o.peers));
        return false;
    }
    while (SteadyClock::now() < deadline) {
        NetworkSessionRef session;
        if (NetworkSession::LookForSessions() && NetworkSession::GetSession(0, session) &&
            NetworkSession::JoinSession(session, u"Peer", &id))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (SteadyClock::now() >= deadline) {
        std::fprintf(stderr, "deeps_netpeer: no session to join on port %u\n", unsigned(o.joinPort));
        return false;
    }
    // Every machine is there before the game's set-up counts positions.
    int32_t count = 0;
    while (SteadyClock::now() < deadline) {
        NetworkSession::RefreshPlayers();
        if (NetworkSession::GetPlayerCount(&count) && count >= o.peers)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "deeps_netpeer: only %d of %d machines in the session\n", int(count), int(o.peers));
    return false;
}

// The host: the most commands of one other machine waiting now.
int32_t MostWaiting(CNetworkCommunication& source)
{
    PlayerCommandRing waiting;
    {
        QvSemaphoreLock input(source.InputLock, false);
        input.Acquire(1);
        waiting = source.HostInput;
    }
    int32_t perSender[CNetworkCommunication::kMaxPlayers] = {};
    int32_t most = 0;
    PlayerCommand command;
    while (waiting.Pop(&command))
        if (command.Player > 0 && command.Player < CNetworkCommunication::kMaxPlayers)
            most = std::max(most, ++perSender[command.Player]);
    return most;
}

// Runs one command on this world alone, one that moves its checksum. The
// turn it did so, or 0.
uint32_t Diverge(CWorld& world, uint32_t turn)
{
    const uint32_t before = world.ComputeChecksum();
    CPlayer* player = world.GetPlayer(world.GetLocalPlayerId());
    const tools::NetDomain domain = tools::NetDomainOf(player ? player->Number - tools::kNetFirstPlayer : 0);
    const PlayerCommand tries[] = {
        {TileWord(domain.column - 4, domain.row - 4), TileWord(domain.column + 4, domain.row + 4), 0, 40,
         world.GetLocalPlayerId()},
        {5000, 0, 0, 67, world.GetLocalPlayerId()},
    };
    for (const PlayerCommand& command : tries) {
        world.ExecuteCommand(command);
        if (world.ComputeChecksum() != before) {
            LogMessage("Netpeer: diverged on purpose at GT %u\n", unsigned(turn));
            return turn;
        }
    }
    return 0;
}

int Run(const Options& o)
{
    std::error_code ec;
    for (const char* sub : {"install", "config", "logs", "runtime", "saves", "tmp"})
        std::filesystem::create_directories(o.dir + sub, ec);
    // The registry, the single-instance lock and temporary files in this
    // machine's own folder.
    setenv("DEEPS_CONFIG_DIR", (o.dir + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (o.dir + "runtime").c_str(), 1);
    setenv("TMPDIR", (o.dir + "tmp").c_str(), 1);
    setenv("DEEPS_HEADLESS", "1", 1);
    platform::NamedMutex instance("VRNA MUTEX");
    if (!instance.HasHandle() || instance.AlreadyExists()) {
        std::fprintf(stderr, "deeps_netpeer: this folder's machine is already running\n");
        return 1;
    }

    const std::string install = o.dir + "install/";
    std::string failed;
    if (!tools::MakeSampleLevelFiles().WriteAll(install, &failed)) {
        std::fprintf(stderr, "deeps_netpeer: could not write %s\n", failed.c_str());
        return 1;
    }
    std::string why;
    if (tools::WriteNetLevel(install, &why) != 0) {
        std::fprintf(stderr, "deeps_netpeer: could not write the network level: %s\n", why.c_str());
        return 1;
    }

    // The player's language, as the program installs it: the notices (a
    // player left, the game ended) are its texts.
    if (tools::MakeEnglishLanguageFolder(install + "data/Text/English", tools::kDefaultFontFolder, &why) != 0) {
        std::fprintf(stderr, "deeps_netpeer: could not write the language folder: %s\n", why.c_str());
        return 1;
    }
    Phase("sample data written");
    g_speed = o.speed;
    SetPerformanceCounterSource(&kSpeedCounter);
    InitTimer();

    platform::SelectDisplayBackend(platform::DisplayBackend::Headless);
    SetBaseDirectory(install.c_str());
    g_LibraryLogs.CloseLogs();
    SetLogDirectory((o.dir + "logs").c_str());
    CSettings& settings = GetSettings();
    StringCopy(settings.Paths.EditorPath, sizeof settings.Paths.EditorPath, (install + "data\\editor\\").c_str());
    StringCopy(settings.Paths.SavePath, sizeof settings.Paths.SavePath, (o.dir + "saves/").c_str());
    settings.UseChecksum = 1;
    CVideoSettings& video = settings.Video;
    video.ScreenWidth = 400;
    video.ScreenHeight = 300;
    video.ScreenDepth = 16;
    video.ScreenWindowed = 0;
    video.EngineId = kEngineSoftware3DMmx;
    video.SavedEngineId = 0;
    if (OpenTextSystem() != 1) {
        std::fprintf(stderr, "deeps_netpeer: the text system did not open\n");
        return 1;
    }
    if (GetDisplay().Open() != 1) {
        std::fprintf(stderr, "deeps_netpeer: the headless display did not open\n");
        return 1;
    }

    if (!EnterSession(o)) {
        NetworkSession::Close();
        return 1;
    }
    Phase("in the session");
    if (o.faults) {
        ZKRPlayDataFaults faults;
        faults.seed = o.seed * 101 + 3;
        faults.lossPerMille = 50;
        faults.duplicatePerMille = 50;
        faults.reorderPerMille = 50;
        faults.delayMinMs = 0;
        faults.delayMaxMs = 20;
        if (ZKRPlay* library = NetworkSession::GetLibrary())
            library->SetDataFaults(faults);
    }

    CGameSettings& game = settings.Game;
    game.GameMode = kMultiplayer;
    game.PreviousGameMode = 0;
    game.FrontEndActive = 0;
    game.FrontEnd2D = 0;
    game.FrontEndRequested = 0;
    game.GenerateSpecials = 0;
    game.SetLevelName(u"Net4");
    game.SetGameSpeedInMemory(kGameSpeed);
    const int32_t position = NetworkSession::GetLocalPlayerPosition();
    game.LocalPlayerNumber = tools::kNetFirstPlayer + position;
    // Which world player this machine is: the order of joining decides it.
    WriteTextFile(o.dir + "player.txt", std::to_string(game.LocalPlayerNumber) + "\n");
    for (int32_t slot = 0; slot < CGameSettings::kPlayerSlots; ++slot) {
        const int32_t number = slot;
        const bool present = number >= tools::kNetFirstPlayer && number < tools::kNetFirstPlayer + o.peers;
        game.ComputerPlayerKinds[slot] = present ? kHumanSlot : kClosedSlot;
    }

    Files files;
    files.turns = std::fopen((o.dir + "turns.log").c_str(), "w");
    files.packets = std::fopen((o.dir + "packets.log").c_str(), "w");
    files.issued = std::fopen((o.dir + "issued.log").c_str(), "w");
    files.notices = std::fopen((o.dir + "notices.log").c_str(), "w");
    if (!files.turns || !files.packets || !files.issued || !files.notices) {
        std::fprintf(stderr, "deeps_netpeer: the logs could not be opened in %s\n", o.dir.c_str());
        return 1;
    }

    LoggingWorld world;
    world.files = &files;
    world.lastTurn = o.lastTurn;
    ScriptedInterface ui(o, &files);
    ui.SetPosition(position);
    world.ownIndex = o.index;
    world.onOwnCommand = [&ui](int32_t number) { ui.Seen(number); };
    CGameComponent& component = GetGameComponent();
    component.Parts.World = &world;
    component.Parts.PlayerInterface = &ui;
    component.MaxFramesPerSecond = 0;
    component.Enter();

    Rogue rogue(o.seed);
    int32_t mostWaiting = 0;
    uint32_t desyncAt = 0;
    bool reached = false;
    bool started = component.StartGame() == 1;
    if (!started)
        std::fprintf(stderr, "deeps_netpeer: the game did not start\n");
    Phase("game started");
    CNetworkCommunication& source = GetNetworkCommunication();
    const auto gameDeadline =
        SteadyClock::now() + std::chrono::seconds(kGameBaseSeconds + o.lastTurn / kGuardTurnsPerSecond);
    auto othersDeadline = gameDeadline;
    auto nextRogue = SteadyClock::now();
    auto nextFrame = SteadyClock::now();
    while (started && !component.QuitRequested && SteadyClock::now() < othersDeadline) {
        // Before the frame step too: it packs what waits.
        if (source.IsHost())
            mostWaiting = std::max(mostWaiting, MostWaiting(source));
        component.RunFrameStep();
        CGameManager& manager = component.Manager;
        if (o.desyncTurn && !desyncAt && manager.GameTurn >= o.desyncTurn && manager.World)
            desyncAt = Diverge(world, manager.GameTurn);
        if (o.rogue && manager.World && manager.GameTurn > 40 && manager.GameTurn + kLastCommandMargin < o.lastTurn &&
            SteadyClock::now() >= nextRogue) {
            nextRogue = SteadyClock::now() + std::chrono::milliseconds(250);
            const CPlayer* victim = world.FindLivePlayerByNumber(tools::kNetFirstPlayer + (position == 0 ? 1 : 0));
            rogue.Act(world, manager.GameTurn, victim ? victim->TagId : 0);
        }
        if (source.IsHost())
            mostWaiting = std::max(mostWaiting, MostWaiting(source));
        if (!reached && manager.GameTurn > o.lastTurn) {
            reached = true;
            ui.finished = true;
            std::fflush(files.turns);
            std::fflush(files.packets);
            std::fflush(files.issued);
            WriteTextFile(o.shared + "done-" + std::to_string(o.index), "done\n");
            othersDeadline = SteadyClock::now() + std::chrono::seconds(kWaitForOthersSeconds);
        }
        if (reached && AllDone(o))
            break;
        // At most 60 frames a real second: the software engine draws each,
        // and the turns due since the last frame run together.
        nextFrame += std::chrono::microseconds(1000000 / o.framesPerSecond);
        const auto now = SteadyClock::now();
        if (nextFrame < now)
            nextFrame = now;
        std::this_thread::sleep_until(nextFrame);
    }
    Phase("game over");
    ZKRPlayCounters counters;
    if (ZKRPlay* library = NetworkSession::GetLibrary())
        counters = library->GetCounters();
    ui.finished = true;
    std::fflush(files.packets);
    if (started)
        component.EndGame();
    component.Leave();
    NetworkSession::Close();
    GetDisplay().Close();
    CloseTextSystem();

    std::fclose(files.turns);
    std::fclose(files.packets);
    std::fclose(files.issued);
    std::fclose(files.notices);
    char result[512];
    std::snprintf(result, sizeof result,
                  "lastturn %u\nleft %d\nwaiting %d\ndesync %u\nreceived %llu\nbaddatagrams %llu\noverlimit %llu\n",
                  unsigned(reached ? o.lastTurn : 0), int(ui.leftBeforeEnd), int(mostWaiting), unsigned(desyncAt),
                  (unsigned long long)counters.messagesReceived, (unsigned long long)counters.datagramsDropped,
                  (unsigned long long)counters.dataOverLimit);
    WriteTextFile(o.dir + "result.txt", result);
    if (!reached)
        std::fprintf(stderr, "deeps_netpeer: machine %d stopped at turn %u of %u\n", int(o.index),
                     unsigned(component.Manager.GameTurn), unsigned(o.lastTurn));
    return reached ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    return Run(options);
}
