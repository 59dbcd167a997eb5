// Fuzzes the world's command dispatch on the scripted level "Scripted1"
// (FuzzWorld.h: Sample1's cavern with trigger trees, parties and a thing of
// every kind; player 4 the partner of alliances and gifts). The level is
// loaded once; before each input the world is put back as it was right
// after that load (WorldSnapshot). Then the input's 18-byte command records
// run through the command table, either as turn packets of up to 16
// commands (the route of a peer's packet, with its refusals) or at once
// through ExecuteCommand (the route of game logic). Any result is fine; a
// crash, hang or overrun is not.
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

#include "FuzzWorld.h"

#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t kMultiplayerGameMode = 3;
constexpr int32_t kWorldCommandTypes = 138;
constexpr int32_t kFirstPossessionCommand = 25;
constexpr int32_t kPossessionCommands = 15;   // types 25..39
// At most this many records of one input run (about 2 kB of commands).
constexpr size_t kMaxRecords = 128;

// The level, loaded once, and the world as it stood after the load.
struct Fixture {
    fuzzing::FuzzInstall install{"deeps-fuzz-commands-"};
    CWorld world;
    CGameManager manager;
    fuzzing::WorldSnapshot snapshot;
    uint16_t players[4] = {};
    uint32_t checksum = 0;   // of the world put back

    Fixture()
    {
        if (!install.Ready())
            return;
        GetSettings().Game.SetLevelName(u"Scripted1");
        GetSettings().Game.GameMode = 1;
        ResetTagHint();
        manager.GameTurn = 1;
        manager.TurnsPerSecond = 4;
        if (manager.AttachWorld(&world) != 1 || !world.LoadLevel(fuzzing::kScriptedLevelName)) {
            std::fprintf(stderr, "fuzz_world_commands: the scripted level does not load\n");
            std::abort();
        }
        CPlayer* partner = world.Players.GetPlayerByNumber(4);
        if (partner)
            partner->PlayerFlags |= kPlayerFlagActive;
        players[0] = GoodPlayerId;
        players[1] = NeutralPlayerId;
        players[2] = world.GetLocalPlayerId();
        players[3] = partner ? partner->TagId : 0;
        if (!snapshot.Take(world, fuzzing::kScriptedLevelName))
            std::abort();
        checksum = world.ComputeChecksum();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;  // kept for the whole run
    if (!fixture->snapshot.Taken() || size == 0)
        return 0;
    const uint8_t options = data[0];
    const bool packetRoute = (options & 1) != 0;
    const bool aimed = (options & 4) != 0;
    const bool possession = (options & 8) != 0;
    GetSettings().Game.ExitRequested = 0;
    GetSettings().Game.SetLevelName(u"Scripted1");

    CWorld& world = fixture->world;
    CGameManager& manager = fixture->manager;
    GetSettings().Game.GameMode = 1;
    manager.TurnsPerSecond = 4;
    manager.Paused = 0;
    if (!fixture->snapshot.Restore(world) || world.ComputeChecksum() != fixture->checksum) {
        std::fprintf(stderr, "fuzz_world_commands: the level does not come back as it was\n");
        std::abort();
    }
    GetSettings().Game.GameMode = (options & 2) ? kMultiplayerGameMode : 1;
    const uint16_t* players = fixture->players;
    if (possession) {
        for (int32_t i = 0; i < 4; ++i) {
            CPlayer* player = players[i] ? world.GetPlayer(players[i]) : nullptr;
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
            command.Type = possession ? kFirstPossessionCommand + int32_t(uint32_t(command.Type) % kPossessionCommands)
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
    if (world.Map.Opened) {
        volatile uint32_t checksum = world.ComputeChecksum();
        (void)checksum;
    } else if (!world.LoadLevel(fuzzing::kScriptedLevelName)) {
        // A failed reload leaves no level to put back over: read it again.
        std::fprintf(stderr, "fuzz_world_commands: the level does not load again\n");
        std::abort();
    }
    GetSettings().Game.GameMode = 1;
    return 0;
}
