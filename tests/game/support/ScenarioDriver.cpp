#include "game/support/ScenarioDriver.h"

#include "game/players/Player.h"
#include "library/ErrorReport.h"
#include "library/Settings.h"

namespace gametest {

platform::LocalDateTime FixedWeekdayAfternoon()
{
    platform::LocalDateTime when;
    when.year = 2026;
    when.month = 3;
    when.day = 11;
    when.dayOfWeek = 3;
    when.hour = 15;
    when.minute = 30;
    when.second = 0;
    when.millisecond = 0;
    return when;
}

ScenarioDriver::ScenarioDriver() : ScenarioDriver(Options{}) {}

ScenarioDriver::ScenarioDriver(Options options) : m_options(std::move(options))
{
    m_world = m_options.World ? std::move(m_options.World) : std::make_unique<CWorld>();
    CGameSettings& game = GetSettings().Game;
    m_savedGameMode = game.GameMode;
    m_savedFrontEnd = game.FrontEndActive;
    m_savedSpecials = game.GenerateSpecials;
    m_savedExit = game.ExitRequested;
    game.GameMode = m_options.GameMode;
    game.FrontEndActive = m_options.FrontEndActive;
    game.GenerateSpecials = m_options.GenerateSpecials;
    const platform::LocalDateTime clock = m_options.Clock;
    platform::SetLocalTimeOverride([clock] { return clock; });
}

ScenarioDriver::~ScenarioDriver()
{
    if (m_attached)
        m_manager.DetachWorld();
    m_world.reset();
    platform::SetLocalTimeOverride({});
    CGameSettings& game = GetSettings().Game;
    game.GameMode = m_savedGameMode;
    game.FrontEndActive = m_savedFrontEnd;
    game.GenerateSpecials = m_savedSpecials;
    game.ExitRequested = m_savedExit;
}

bool ScenarioDriver::Attach()
{
    ResetTagHint();
    m_manager.GameTurn = 1;
    m_attached = m_manager.AttachWorld(m_world.get()) == 1;
    return m_attached;
}

bool ScenarioDriver::Build(const std::function<void(ScenarioDriver&)>& builder)
{
    if (!Attach())
        return false;
    if (builder)
        builder(*this);
    return true;
}

bool ScenarioDriver::Load(const char* levelName)
{
    if (!Attach())
        return false;
    return m_world->LoadLevel(levelName) != 0;
}

uint16_t ScenarioDriver::CreatePlayer(int32_t number)
{
    uint16_t tag = 0;
    if (!m_world->Players.CreatePlayer(number, &tag))
        return 0;
    if (CPlayer* player = m_world->GetPlayer(tag))
        player->PlayerFlags |= kPlayerFlagActive;
    if (number == 1)
        GoodPlayerId = tag;
    else if (number == 2)
        NeutralPlayerId = tag;
    return tag;
}

void ScenarioDriver::AddCommand(uint32_t turn, const PlayerCommand& command)
{
    TurnPacket& packet = m_packets[turn];
    if (packet.CommandCount < kTurnPacketMaxCommands)
        packet.Commands[packet.CommandCount++] = command;
}

void ScenarioDriver::SetPacket(uint32_t turn, const TurnPacket& packet)
{
    m_packets[turn] = packet;
}

uint64_t ScenarioDriver::HashNewWorldLog()
{
    g_LibraryLogs.CloseLogs();
    std::string text = m_environment.ReadMessageLog();
    if (text.size() < m_logOffset)
        m_logOffset = 0;
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = m_logOffset; i < text.size(); ++i) {
        hash ^= uint8_t(text[i]);
        hash *= 1099511628211ull;
    }
    m_logOffset = text.size();
    return hash;
}

TurnRecord ScenarioDriver::RunTurn()
{
    const uint32_t turn = m_manager.GameTurn;
    TurnPacket packet;
    auto found = m_packets.find(turn);
    if (found != m_packets.end())
        packet = found->second;
    // The turn source stamps each packet with the sender's seed and
    // checksum before the turn runs.
    packet.GameTurn = turn;
    packet.RandomSeed = m_world->GetGameSeed();
    packet.SeedPresent = 1;
    packet.Checksum = m_world->ComputeChecksum();
    packet.ChecksumPresent = 1;

    TurnRecord record;
    record.Turn = turn;
    record.StillInGame = m_world->ProcessGameTurn(packet);
    if (!m_manager.Paused)
        ++m_manager.GameTurn;
    if (m_afterTurn)
        m_afterTurn(*this);
    record.Seed = m_world->GetGameSeed();
    record.Checksum = m_world->ComputeChecksum();
    if (m_options.HashWorldLog) {
        HashNewWorldLog();  // what the turn itself logged is not part of the world log
        m_world->WriteWorldLog();
        record.WorldLogHash = HashNewWorldLog();
    }
    m_records.push_back(record);
    return record;
}

const std::vector<TurnRecord>& ScenarioDriver::Run(int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!RunTurn().StillInGame)
            break;
    }
    return m_records;
}

uint64_t ScenarioDriver::Fingerprint(const std::vector<TurnRecord>& records)
{
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= uint8_t(value >> (8 * i));
            hash *= 1099511628211ull;
        }
    };
    for (const TurnRecord& r : records) {
        mix(r.Turn, 4);
        mix(r.Seed, 4);
        mix(r.Checksum, 4);
        mix(r.WorldLogHash, 8);
        mix(uint32_t(r.StillInGame), 4);
    }
    return hash;
}

} // namespace gametest
