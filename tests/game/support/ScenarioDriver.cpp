#include "game/support/ScenarioDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fixtures/RecordingWriter.h"
#include "fixtures/TempDir.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/creatures/Creature.h"
#include "game/loop/TurnClock.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include <cstring>
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/WorldLog.h"
#include "game/world/WorldSave.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/gfx/SystemServices.h"

namespace gametest {

// The local turn source, counting the turns it hands out so that the
// driver knows whether a frame ran one.
class ScenarioDriver::CountingTurnSource : public CLocalCommunication {
public:
    int32_t GetNextTurnPacket(TurnPacket& packet) override
    {
        const int32_t handed = CLocalCommunication::GetNextTurnPacket(packet);
        if (handed)
            ++turnsHandedOut;
        return handed;
    }
    int32_t turnsHandedOut = 0;
};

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

ScenarioDriver::ScenarioDriver(Options options)
    : m_options(std::move(options)), m_turnSource(std::make_unique<CountingTurnSource>()),
      m_recorder(GetSettings().Game)
{
    m_world = m_options.World ? std::move(m_options.World) : MakeFreshWorld();
#ifdef DEEPS_SCENARIO_SANITIZED
    if (m_options.Exceptions.TagHint && m_options.CadenceFreeRecords &&
        m_options.ReloadEveryTurnUntil > kSanitizedReloadEveryTurnUntil) {
        m_options.ReloadEveryTurnUntil = kSanitizedReloadEveryTurnUntil;
        m_options.ReloadEveryNAfter = std::max<uint32_t>(m_options.ReloadEveryNAfter, kSanitizedReloadEveryN);
    }
#endif
    m_manager.Recorder = &m_recorder;
    m_turnSource->Recorder = &m_recorder;
    CGameSettings& game = GetSettings().Game;
    m_savedGameMode = game.GameMode;
    m_savedFrontEnd = game.FrontEndActive;
    m_savedSpecials = game.GenerateSpecials;
    m_savedExit = game.ExitRequested;
    m_savedLocalPlayer = game.LocalPlayerNumber;
    m_savedProgramFileStamp = game.UseProgramFileStamp;
    m_savedLoadSavedGame = game.LoadSavedGame;
    m_savedLevelName = game.LevelName;
    // Recordings made by tests carry no program-file stamp, so they replay
    // with any build of the tests.
    game.UseProgramFileStamp = 0;
    // Saved games (a multiplayer game's resync saves among them) go to the
    // private install folder.
    char* savePath = GetSettings().Paths.SavePath;
    m_savedSavePath = savePath;
    std::snprintf(savePath, sizeof GetSettings().Paths.SavePath, "%sdata\\Save\\", m_environment.Folder().c_str());
    game.GameMode = m_options.GameMode;
    game.LocalPlayerNumber = m_options.LocalPlayerNumber;
    game.FrontEndActive = m_options.FrontEndActive;
    game.GenerateSpecials = m_options.GenerateSpecials;
    const platform::LocalDateTime clock = m_options.Clock;
    platform::SetLocalTimeOverride([clock] { return clock; });
}

ScenarioDriver::~ScenarioDriver()
{
    EndGame();
    if (m_attached)
        m_manager.DetachWorld();
    m_world.reset();
    platform::SetLocalTimeOverride({});
    CGameSettings& game = GetSettings().Game;
    game.GameMode = m_savedGameMode;
    game.FrontEndActive = m_savedFrontEnd;
    game.GenerateSpecials = m_savedSpecials;
    game.ExitRequested = m_savedExit;
    game.LocalPlayerNumber = m_savedLocalPlayer;
    game.SetLevelName(m_savedLevelName.c_str());
    game.LoadSavedGame = m_savedLoadSavedGame;
    game.UseProgramFileStamp = m_savedProgramFileStamp;
    std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s", m_savedSavePath.c_str());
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
    // The game settings name the level being played, as the front end
    // sets them before a load; a saved game carries that name.
    char16_t wide[64] = {};
    if (levelName && NarrowToWide(levelName, wide, 64))
        GetSettings().Game.SetLevelName(wide);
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

void ScenarioDriver::RecordTurn(TurnRecord& record)
{
    if (m_afterTurn)
        m_afterTurn(*this);
    if (m_options.ReloadThingsEveryTurn && ReloadsThingsAfterTurn(uint32_t(m_records.size()) + 1) && !ReloadThings())
        ++m_reloadFailures;
    record.Seed = m_world->GetGameSeed();
    record.Checksum = m_world->ComputeChecksum();
    if (m_options.HashWorldLog)
        record.WorldLogHash = HashWorldLog(*m_world);
    m_records.push_back(record);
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
    RecordTurn(record);
    if (m_saveAndReload && ReloadsAfterTurn(turn)) {
        std::string fault = SaveAndReload();
        if (!fault.empty()) {
            m_saveReloadFaults.push_back("turn " + std::to_string(turn) + ": " + fault);
            // DEEPS_SCENARIO_FAULTS=1 prints each fault as it comes, for a
            // test that counts them without naming them.
            if (const char* print = std::getenv("DEEPS_SCENARIO_FAULTS"); print && *print == '1')
                std::fprintf(stderr, "save and reload: %s\n", m_saveReloadFaults.back().c_str());
        }
    }
    return record;
}

namespace {

// Clears the reveal bit (owner word bit 13) and the seen bit (flag byte
// bit 6) of every tile's 10-byte saved form in a saved game's map block,
// found by its header (block version, width << 16 | height).
void MaskMapKnowledge(std::string& saved, uint32_t width, uint32_t height)
{
    std::string header(size_t(kMapBlockHeaderSize), '\0');
    const uint32_t words[2] = {kMapBlockVersion, (width << 16) + height};
    for (size_t i = 0; i < 8; ++i)
        header[i] = char(uint8_t(words[i / 4] >> (8 * (i % 4))));
    const size_t at = saved.find(header);
    const size_t tiles = size_t(width) * height;
    if (at == std::string::npos || saved.size() < at + header.size() + tiles * kSavedElementSize)
        return;
    for (size_t i = 0; i < tiles; ++i) {
        const size_t form = at + header.size() + i * kSavedElementSize;
        saved[form + 7] = char(uint8_t(saved[form + 7]) & ~uint8_t(kOwnerRevealed >> 8));
        saved[form + 9] = char(uint8_t(saved[form + 9]) & ~kTileSeen);
    }
}

} // namespace

bool ScenarioDriver::ReloadsThingsAfterTurn([[maybe_unused]] uint32_t turn) const
{
#ifdef DEEPS_SCENARIO_SANITIZED
    // A things-only reload keeps every tag, so its records equal the plain
    // run's whatever the cadence: the instrumented build takes the same
    // cadence as a run that carries the tag hint.
    return turn <= kSanitizedReloadEveryTurnUntil || turn % kSanitizedReloadEveryN == 0;
#else
    return true;
#endif
}

bool ScenarioDriver::ReloadsAfterTurn(uint32_t turn) const
{
    if (turn <= m_options.ReloadEveryTurnUntil || m_options.ReloadEveryNAfter <= 1)
        return true;
    return turn % m_options.ReloadEveryNAfter == 0;
}

std::unique_ptr<CWorld> ScenarioDriver::MakeFreshWorld() const
{
    return m_options.MakeWorld ? m_options.MakeWorld() : std::make_unique<CWorld>();
}

namespace {

} // namespace

namespace {

// Names the thing whose record in the things block holds byte at (the
// block's own order: each section's header, then its records from the
// list's tail to its head, furniture left out), for a fault message.
std::string ThingRecordAt(CWorld& world, size_t at)
{
    constexpr size_t kSectionHeader = 8;
    size_t start = 0;
    for (const ThingSection& section : kThingSections) {
        if (at < start + kSectionHeader)
            return " (a section header)";
        start += kSectionHeader;
        std::vector<CThing*> things;
        WalkTagList<CThing>(world.Things.ThingsList[section.Kind], &CThing::TypeNode,
                            [&](CThing* thing) { things.push_back(thing); });
        for (auto it = things.rbegin(); it != things.rend(); ++it) {
            CThing* thing = *it;
            if (section.Kind == kThingObject && static_cast<CObject*>(thing)->AutoPlaced)
                continue;
            SavedGameBuffer buffer;
            if (!thing->Save(&buffer))
                return " (a record not measured)";
            const size_t size = buffer.Bytes().size();
            if (at < start + size)
                return " (thing " + std::to_string(thing->TagId) + " of kind " + std::to_string(thing->Type) +
                       ", byte " + std::to_string(at - start) + " of its " + std::to_string(size) + ")";
            start += size;
        }
    }
    return "";
}

// Names the block of a saved game of the world that holds byte at, and
// the byte's place in it, for a fault message: each block is saved alone
// to measure it, from the end of the file back (the head block before
// the research order is whatever is left). fileSize is the size of the
// world's own save.
std::string SavedBlockAt(CWorld& world, size_t fileSize, size_t at)
{
    struct Block {
        const char* name;
        size_t size;
    };
    auto measure = [](const std::function<int32_t(FileSystem::QvFile*)>& save) {
        SavedGameBuffer buffer;
        return save(&buffer) ? buffer.Bytes().size() : size_t(0);
    };
    std::vector<Block> blocks = {
        {"research order", measure([&](FileSystem::QvFile* f) { return world.ResearchOrder.Save(f); })},
        {"players", measure([&](FileSystem::QvFile* f) { return world.Players.Save(f); })},
        {"map", measure([&](FileSystem::QvFile* f) { return world.Map.Save(f); })},
        {"rooms", measure([&](FileSystem::QvFile* f) { return world.Rooms.Save(f); })},
        {"things", measure([&](FileSystem::QvFile* f) { return world.Things.Save(f); })},
        {"triggers", measure([&](FileSystem::QvFile* f) { return world.SaveTriggers(f); })},
        {"invasion-party counts", size_t(kInvasionPartyCount)},
        {"camera", kSavedGameCameraSize},
        {"player messages", measure([&](FileSystem::QvFile* f) { return world.MessageQueue.Save(f); })},
        {"list-order", measure([&](FileSystem::QvFile* f) { return SaveListOrders(world, f); })},
    };
    size_t tail = 0;
    for (const Block& block : blocks)
        tail += block.size;
    if (tail > fileSize)
        return "blocks not measured";
    size_t start = fileSize - tail;
    if (at < start)
        return "head block, byte " + std::to_string(at);
    for (const Block& block : blocks) {
        if (at < start + block.size) {
            std::string where = std::string(block.name) + " block, byte " + std::to_string(at - start);
            if (std::strcmp(block.name, "things") == 0)
                where += ThingRecordAt(world, at - start);
            return where;
        }
        start += block.size;
    }
    return "past the last block";
}

} // namespace

std::string ScenarioDriver::ReadIntoFreshWorld(const std::string& path)
{
    // What no saved game holds leaves with the old world, by name.
    const ReloadExceptions& keep = m_options.Exceptions;
    const uint16_t hint = ThingTagHint;
    // Player numbers 1 to 7.
    int32_t manaCaps[8] = {};
    if (keep.MaxManaGainPerSecond) {
        for (int32_t number = 1; number < 8; ++number)
            if (const CPlayer* player = m_world->Players.GetPlayerByNumber(number))
                manaCaps[number] = player->MaxManaGainPerSecond;
    }

    // The old world goes as a game's end takes it; the fresh one comes as
    // at a game's start (the tag hint reset first: the level load that
    // the saved game's read runs makes the players, whose tags the saved
    // map names), and the engine, when one is attached, sees it.
    m_manager.DetachWorld();
    m_attached = false;
    m_world.reset();
    m_world = MakeFreshWorld();
    ResetTagHint();
    if (!m_world || m_manager.AttachWorld(m_world.get()) != 1)
        return "the fresh world cannot be attached";
    m_attached = true;
    const bool read = m_world->ReadSavedGame(path.c_str()) != 0;

    if (keep.MaxManaGainPerSecond && read) {
        for (int32_t number = 1; number < 8; ++number)
            if (CPlayer* player = m_world->Players.GetPlayerByNumber(number))
                player->MaxManaGainPerSecond = manaCaps[number];
    }
    if (keep.TagHint)
        ThingTagHint = hint;
    if (read)
        return "";
    // The reason is the last line the load logged.
    std::string log = m_environment.ReadMessageLog();
    while (!log.empty() && log.back() == '\n')
        log.pop_back();
    // The last three lines: the reason and the steps that gave up after it.
    size_t line = log.size();
    for (int32_t lines = 0; lines < 3 && line != std::string::npos && line > 0; ++lines)
        line = log.rfind('\n', line - 1);
    return "the load failed (" + log.substr(line == std::string::npos ? 0 : line + 1) + ")";
}

std::string ScenarioDriver::ReadSavedGame(const std::string& path)
{
    if (!m_attached && !Attach())
        return "the world cannot be attached";
    return ReadIntoFreshWorld(path);
}

std::string ScenarioDriver::SaveAndReload()
{
    const std::string first = (std::filesystem::path(m_environment.Folder()) / "SaveReload1.sav").string();
    const std::string second = (std::filesystem::path(m_environment.Folder()) / "SaveReload2.sav").string();
    if (!m_world->SaveGame(first.c_str()))
        return "the save failed";
    ++m_reloadsMade;
    if (m_options.ReloadIntoSameWorld) {
        const uint16_t hint = ThingTagHint;
        if (!m_world->ReadSavedGame(first.c_str()))
            return "the load failed";
        if (m_options.Exceptions.TagHint)
            ThingTagHint = hint;
    } else {
        const std::string fault = ReadIntoFreshWorld(first);
        if (!fault.empty())
            return fault;
    }
    if (!m_world->SaveGame(second.c_str()))
        return "the save after the load failed";
    std::string a, b;
    fixtures::ReadFileBytes(first, a);
    fixtures::ReadFileBytes(second, b);
    // The pending world event's start time is the saving machine's clock,
    // which a load restarts.
    if (m_world->PendingEvent.Kind != kNoPendingWorldEvent) {
        const size_t at = kSavedGameLevelStateAt + 84;
        for (std::string* bytes : {&a, &b})
            if (bytes->size() >= at + 4)
                bytes->replace(at, 4, 4, '\0');
    }
    // The map's reveal and seen flags are the local machine's knowledge of
    // the map, and a load reveals the map round the local player's
    // creatures anew (through a door that has opened beside one, say): a
    // save after the load may know more, so the flags are not compared.
    MaskMapKnowledge(a, m_world->Map.Width, m_world->Map.Height);
    MaskMapKnowledge(b, m_world->Map.Width, m_world->Map.Height);
    if (a == b)
        return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "the save after the load differs at byte " + std::to_string(i) + " (sizes " + std::to_string(a.size()) +
           " and " + std::to_string(b.size()) + "; " + SavedBlockAt(*m_world, b.size(), i) + ")";
}

std::string ScenarioDriver::FirstDivergence(const std::vector<TurnRecord>& expected,
                                            const std::vector<TurnRecord>& actual)
{
    const size_t count = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < count; ++i) {
        const TurnRecord& e = expected[i];
        const TurnRecord& a = actual[i];
        auto say = [&](const char* field, uint64_t want, uint64_t got) {
            return "turn " + std::to_string(e.Turn) + ": " + field + " " + std::to_string(got) + ", expected " +
                   std::to_string(want);
        };
        if (e.Turn != a.Turn)
            return say("turn", e.Turn, a.Turn);
        if (e.Seed != a.Seed)
            return say("seed", e.Seed, a.Seed);
        if (e.Checksum != a.Checksum)
            return say("checksum", e.Checksum, a.Checksum);
        if (e.WorldLogHash != a.WorldLogHash)
            return say("world-log hash", e.WorldLogHash, a.WorldLogHash);
        if (e.StillInGame != a.StillInGame)
            return say("still in game", uint64_t(e.StillInGame), uint64_t(a.StillInGame));
    }
    if (expected.size() != actual.size())
        return "runs of " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) + " turns";
    return "";
}

bool ScenarioDriver::ReloadThings()
{
    ThingManager& things = m_world->Things;
    fixtures::MemoryFile first;
    bool ok = things.Save(&first) == 1;
    // A room's furniture (its auto-placed objects) is no part of the thing
    // block but of the room's own, which reads it back after the things as
    // a saved game's reader does; the removal of every thing takes it too.
    std::vector<std::pair<CRoom*, std::vector<uint8_t>>> furnished;
    WalkTagList<CRoom>(m_world->Rooms.RoomList, &CRoom::ManagerNode, [&](CRoom* room) {
        if (room->ThingList == 0)
            return;
        fixtures::MemoryFile block;
        ok = ok && room->Save(&block) == 1;
        furnished.emplace_back(room, block.Bytes());
    });
    // The lists' orders, which the thing block does not hold: carried over
    // as a whole saved game's list-order block carries them.
    fixtures::MemoryFile orders;
    ok = ok && SaveListOrders(*m_world, &orders) == 1;
    m_world->Status |= kWorldReadingSavedGame;
    ok = ok && things.RemoveAll() == 1;
    // The tag search hint is no part of the thing block: like the rest of
    // the world it stays as it was, so that things made after the reload
    // take the tags they take in the plain run. (A whole saved game's read
    // starts the hint afresh, and the ids it hands out then differ.)
    const uint16_t hint = ThingTagHint;
    ResetTagHint();
    fixtures::MemoryFile saved(first.Bytes());
    ok = ok && things.Load(&saved) == 1 && saved.Tell() == saved.GetSize();
    for (auto& [room, bytes] : furnished) {
        // The block after the room's tag, which the room manager reads.
        fixtures::MemoryFile block(std::vector<uint8_t>(bytes.begin() + std::min<size_t>(2, bytes.size()), bytes.end()));
        ok = ok && room->Load(&block) == 1;
    }
    m_world->Status &= uint8_t(~kWorldReadingSavedGame);
    ok = ok && things.RestoreLinks() == 1;
    ClearForcedTagId();
    SavedListOrders listOrders;
    fixtures::MemoryFile orderBlock(orders.Bytes());
    ok = ok && ReadListOrders(&orderBlock, listOrders) == 1 && ApplyListOrders(*m_world, listOrders) == 1;
    ThingTagHint = hint;
    fixtures::MemoryFile second;
    ok = ok && things.Save(&second) == 1 && second.Bytes() == first.Bytes();
    return ok;
}

const std::vector<TurnRecord>& ScenarioDriver::Run(int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!RunTurn().StillInGame)
            break;
    }
    return m_records;
}

uint64_t ScenarioDriver::HashWorldLog(CWorld& world)
{
    // The world log's lines go to a hashing sink instead of the message
    // log; what the turn itself logged is not part of it.
    WorldLogHashSink sink;
    WorldLogSink* previous = SetWorldLogSink(&sink);
    world.WriteWorldLog();
    SetWorldLogSink(previous);
    return sink.Hash;
}

std::vector<TurnRecord> ScenarioDriver::Slice(const std::vector<TurnRecord>& records, size_t first, size_t count)
{
    const size_t begin = first < records.size() ? first : records.size();
    const size_t end = count < records.size() - begin ? begin + count : records.size();
    return std::vector<TurnRecord>(records.begin() + std::ptrdiff_t(begin), records.begin() + std::ptrdiff_t(end));
}

std::vector<uint64_t> ScenarioDriver::BlockFingerprints(const std::vector<TurnRecord>& records, size_t block)
{
    std::vector<uint64_t> blocks;
    for (size_t at = 0; block > 0 && at + block <= records.size(); at += block)
        blocks.push_back(Fingerprint(Slice(records, at, block)));
    return blocks;
}

std::string ScenarioDriver::BlocksLiteral(const std::vector<uint64_t>& blocks)
{
    std::string text = "{";
    for (size_t i = 0; i < blocks.size(); ++i)
        text += (i % 3 == 0 ? "\n    " : " ") + std::to_string(blocks[i]) + "ull,";
    return text + "\n}";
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

// ---- As a game ----------------------------------------------------------------

CLocalCommunication& ScenarioDriver::TurnSource()
{
    return *m_turnSource;
}

bool ScenarioDriver::RecordTo(const char* name)
{
    return !m_gameStarted && m_recorder.OpenForRecording(name) == 1;
}

bool ScenarioDriver::PlayBack(const char* name, int32_t quitTurn)
{
    return !m_gameStarted && m_recorder.OpenForPlayback(name, 1, quitTurn) == 1;
}

bool ScenarioDriver::WriteScriptAsRecording(const char* name, int32_t turns)
{
    char relative[kMaxPath];
    char absolute[kMaxPath];
    char levelName[PacketRecorder::kLevelNameBytes];
    int32_t result = 0;
    if (!BuildRecordingPath(name, relative) || MakeAbsolutePath(&result, absolute, sizeof absolute, relative) != 0 ||
        WideToNarrow(m_options.LevelName.c_str(), levelName, PacketRecorder::kLevelNameBytes) != 1)
        return false;
    fixtures::RecordingWriter writer(levelName);
    for (int32_t turn = 1; turn <= turns; ++turn) {
        auto found = m_packets.find(uint32_t(turn));
        TurnPacket packet = found != m_packets.end() ? found->second : TurnPacket{};
        if (!packet.IsValid())
            return false;
        // Numbered as the local turn source numbers its packets.
        if (packet.GameTurn == 0)
            packet.GameTurn = uint32_t(turn) + 1;
        writer.AddTurn(packet);
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(absolute).parent_path(), error);
    return writer.WriteTo(absolute);
}

bool ScenarioDriver::AttachForGame(const char16_t* levelName)
{
    if (m_gameStarted || m_attached)
        return false;
    // The clock moves only when a frame says so: turns are due exactly one
    // a frame, whatever the machine's speed.
    m_clock.emplace(uint64_t(1000) * 1000000);
    InitTimer();
    // The level a recording's header names: a playback's own, else the
    // level about to be played.
    if (!m_recorder.IsPlayingBack())
        GetSettings().Game.SetLevelName(levelName);
    m_manager.StartGame();
    ResetTagHint();
    m_gameStarted = true;
    m_frame = 0;
    m_input.clear();
    if (!m_manager.AttachTurnSource(m_turnSource.get()))
        return false;
    if (m_engine && !m_manager.AttachEngine(m_engine, &GetSettings().Video))
        return false;
    return m_manager.AttachWorld(m_world.get()) == 1;
}

bool ScenarioDriver::StartGame(const std::function<void(ScenarioDriver&)>& builder)
{
    if (!AttachForGame(m_options.LevelName.c_str()))
        return false;
    if (builder)
        builder(*this);
    if (m_playerInterface && !m_manager.AttachPlayerInterface(m_playerInterface, m_world->GetLocalPlayerId()))
        return false;
    m_turnSource->StartTurnClock();
    return true;
}

bool ScenarioDriver::StartLevel(const char* levelName)
{
    char name[PacketRecorder::kLevelNameBytes];
    if (!levelName) {
        if (WideToNarrow(GetSettings().Game.LevelName, name, int(sizeof name)) != 1)
            return false;
        levelName = name;
    }
    const std::string level = levelName;
    char16_t wideLevel[CGameSettings::kNameLength];
    if (NarrowToWide(level.c_str(), wideLevel, CGameSettings::kNameLength) != 1)
        return false;
    if (!AttachForGame(wideLevel) || !m_world->LoadLevel(level.c_str()))
        return false;
    if (m_playerInterface && !m_manager.AttachPlayerInterface(m_playerInterface, m_world->GetLocalPlayerId()))
        return false;
    m_turnSource->StartTurnClock();
    return true;
}

void ScenarioDriver::AddInput(int32_t frame, const PlayerCommand& command)
{
    m_input.emplace(frame, command);
}

int32_t ScenarioDriver::RunFrame()
{
    if (!m_gameStarted)
        return 0;
    // One period and a millisecond: the next turn is due (a turn is due
    // once more than a period has passed), and only one.
    if (m_frame > 0)
        m_clock->AdvanceMilliseconds(TurnPeriodMilliseconds(m_manager.TurnsPerSecond) + 1);
    ++m_frame;
    const auto input = m_input.equal_range(m_frame);
    for (auto it = input.first; it != input.second; ++it)
        m_manager.QueueCommand(it->second);
    m_input.erase(input.first, input.second);

    const uint32_t turn = m_manager.GameTurn;
    const int32_t handedBefore = m_turnSource->turnsHandedOut;
    const int32_t result = m_manager.RunFrame(1);
    if (m_turnSource->turnsHandedOut != handedBefore) {
        TurnRecord record;
        record.Turn = turn;
        record.StillInGame = result;
        RecordTurn(record);
    }
    return result;
}

const std::vector<TurnRecord>& ScenarioDriver::RunFrames(int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!RunFrame())
            break;
    }
    return m_records;
}

void ScenarioDriver::EndGame()
{
    if (!m_gameStarted)
        return;
    m_manager.DetachPlayerInterface();
    m_manager.DetachTurnSource();
    m_manager.DetachWorld();
    m_manager.DetachEngine();
    m_recorder.Close();
    m_gameStarted = false;
    m_clock.reset();
    InitTimer();
}

} // namespace gametest
