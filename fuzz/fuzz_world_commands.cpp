// Fuzzes the world's command dispatch: the sample level "Sample1" is loaded
// afresh for each input (with a fourth player, so that alliances and gifts
// have a partner), then the input's 18-byte command records run through the
// command table, either as turn packets of up to 16 commands (the route of
// a peer's packet, with its refusals) or at once through ExecuteCommand
// (the route of game logic). Any result is fine; a crash, hang or overrun
// is not.
//
// Input: byte 0 holds the options: bit 0 the packet route, bit 1 a
// multiplayer game (game mode 3), bit 2 "aimed" commands. Then 18-byte
// records in the stored command form (Param1, Param2, Param3, Type, each 4
// bytes, then the 16-bit player tag, little-endian). Aimed commands keep
// their parameters but take a type below 138 and, unless bit 15 of the
// player field is set, the tag of one of the level's live players, so that
// the handlers are reached rather than refused at the door.
//
// Bit 3 aims at possession: before the commands run, every player with
// creatures possesses the first of its creature list (the players' own
// possession start is not built yet), and aimed commands take the
// possession types 25 to 39 (move, act, hypnotise, use, sneak, bat form,
// pray, movement, creep, disarm, gather, dismiss, sniper mode, view, end).

#include "tools/SampleLevel.h"

#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int32_t kMultiplayerGameMode = 3;
constexpr int32_t kWorldCommandTypes = 138;
constexpr int32_t kFirstPossessionCommand = 25;
constexpr int32_t kPossessionCommands = 15;   // types 25..39
// At most this many records of one input run (about 2 kB of commands).
constexpr size_t kMaxRecords = 128;

// The private install folder with the sample level, made once and removed
// at exit.
class InstallFolder {
public:
    InstallFolder()
    {
        const char* base = std::getenv("TMPDIR");
        m_root = std::filesystem::path(base && *base ? base : "/tmp") /
                 ("deeps-fuzz-commands-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root);
        const std::string root = m_root.string() + "/";
        SetBaseDirectory(root.c_str());
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(root.c_str());
        const std::string editor = root + "data\\editor\\";
        StringCopy(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, editor.c_str());
        GetSettings().Game.LocalPlayerNumber = tools::kSampleLocalPlayer;
        GetSettings().Game.SetLevelName(u"Sample1");
        // Quick saves and the reload write and read only here.
        StringCopy(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, root.c_str());
        m_ready = tools::MakeSampleLevelFiles().WriteAll(root);
    }
    ~InstallFolder()
    {
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    bool Ready() const { return m_ready; }

private:
    std::filesystem::path m_root;
    bool m_ready = false;
};

InstallFolder& Folder()
{
    static InstallFolder folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Folder().Ready() || size == 0)
        return 0;
    const uint8_t options = data[0];
    const bool packetRoute = (options & 1) != 0;
    const bool aimed = (options & 4) != 0;
    const bool possession = (options & 8) != 0;
    GetSettings().Game.GameMode = (options & 2) ? kMultiplayerGameMode : 1;
    GetSettings().Game.ExitRequested = 0;

    static CWorld world;
    static CGameManager manager;
    ResetTagHint();
    manager.GameTurn = 1;
    manager.TurnsPerSecond = 4;
    manager.Paused = 0;
    if (manager.AttachWorld(&world) != 1)
        return 0;
    if (world.LoadLevel("Sample1")) {
        uint16_t partner = 0;
        if (world.Players.CreatePlayer(4, &partner))
            world.GetPlayer(partner)->PlayerFlags |= kPlayerFlagActive;
        uint16_t players[4] = {GoodPlayerId, NeutralPlayerId, world.GetLocalPlayerId(), partner};
        if (possession) {
            for (uint16_t tag : players) {
                CPlayer* player = tag ? world.GetPlayer(tag) : nullptr;
                const uint16_t first = player ? player->ThingsOwnedList[kThingCreature] : 0;
                CCreature* creature = first && IsTagAlive(first) ? dynamic_cast<CCreature*>(ThingTagTable[first]) : nullptr;
                if (!creature || creature->Type != kThingCreature)
                    continue;
                creature->SetPossessed(1);
                player->CreaturePossessed = creature->TagId;
            }
        }

        ByteReader in(data + 1, size - 1);
        TurnPacket packet;
        auto runTurn = [&]() {
            packet.GameTurn = manager.GameTurn;
            world.ProcessGameTurn(packet);
            ++manager.GameTurn;
            packet = TurnPacket{};
        };
        for (size_t i = 0; i < kMaxRecords && in.Remaining() >= size_t(kPlayerCommandBytes); ++i) {
            PlayerCommand command = ReadPlayerCommand(in);
            if (aimed) {
                command.Type = possession
                                   ? kFirstPossessionCommand + int32_t(uint32_t(command.Type) % kPossessionCommands)
                                   : int32_t(uint32_t(command.Type) % kWorldCommandTypes);
                if (!(command.Player & 0x8000))
                    command.Player = players[command.Player & 3];
            }
            if (!world.Map.Opened)
                break;   // a failed reload closed the level: nothing more to act on
            if (packetRoute) {
                packet.Commands[packet.CommandCount++] = command;
                if (packet.CommandCount == kTurnPacketMaxCommands)
                    runTurn();
            } else {
                world.ExecuteCommand(command);
            }
        }
        if (packetRoute && packet.CommandCount > 0 && world.Map.Opened)
            runTurn();
        volatile uint32_t checksum = world.ComputeChecksum();
        (void)checksum;
    }
    manager.DetachWorld();
    GetSettings().Game.GameMode = 1;
    return 0;
}
