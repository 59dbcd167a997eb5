// Fuzzes the bridge's engine-message and player-command handlers and its
// frame update on the scripted level "Scripted1" (FuzzWorld.h). The level
// is loaded once with the bridge in front of a do-nothing engine; before
// each input the bridge's level is ended and started again over the
// level's map (messages 2, 1 and 7). Then the input's records reach the
// bridge as engine messages (the world's notices, carrying level data) or
// player commands (a peer's packet), with frames between them on a manual
// clock. Any result is fine; a crash, hang or overrun is not, and the
// world's checksum must not move.
//
// Input: byte 0 holds the options: bit 0 a multiplayer game (game mode 3,
// which adds the dig-mark upkeep to the frames), bit 1 "aimed" records
// (message ids taken modulo 23, command types modulo 138, players one of
// the level's). Then 20-byte records: a kind byte (bit 0 a command, else a
// message; bit 1 a frame after it), a clock step in milliseconds, then
// Param1, Param2, Param3 and the id or type (4 bytes each, little-endian)
// and a 16-bit player tag.

#include "FuzzWorld.h"

#include "engine/EngineInterface.h"
#include "game/bridge/Bridge.h"
#include "game/loop/GameManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Settings.h"
#include "platform/Clock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t kMultiplayerGameMode = 3;
constexpr size_t kRecordBytes = 20;
// At most this many records of one input run.
constexpr size_t kMaxRecords = 256;

struct Fixture {
    fuzzing::FuzzInstall install{"deeps-fuzz-bridge-"};
    platform::ManualClock clock{uint64_t(1000) * 1000};
    CWorld world;
    CGameManager manager;
    CEngineInterface engine;
    CBridge bridge;
    uint16_t players[4] = {};
    uint32_t checksum = 0;

    Fixture()
    {
        if (!install.Ready())
            return;
        GetSettings().Game.SetLevelName(u"Scripted1");
        GetSettings().Game.GameMode = 1;
        ResetTagHint();
        manager.GameTurn = 1;
        manager.TurnsPerSecond = 4;
        if (bridge.Connect(&engine) != 1 || manager.AttachWorld(&world) != 1 ||
            !world.LoadLevel(fuzzing::kScriptedLevelName)) {
            std::fprintf(stderr, "fuzz_bridge_messages: the scripted level does not load\n");
            std::abort();
        }
        manager.Engine = &bridge;
        bridge.GameManager = &manager;
        players[0] = GoodPlayerId;
        players[1] = NeutralPlayerId;
        players[2] = world.GetLocalPlayerId();
        players[3] = 0;
        checksum = world.ComputeChecksum();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;  // kept for the whole run
    if (!fixture->install.Ready() || size == 0)
        return 0;
    const uint8_t options = data[0];
    const bool aimed = (options & 2) != 0;
    CBridge& bridge = fixture->bridge;
    CWorld& world = fixture->world;
    GetSettings().Game.GameMode = (options & 1) ? kMultiplayerGameMode : 1;

    // A fresh level for the bridge over the level's map.
    bridge.ProcessEngineMessage(GameMessage{0, 0, 0, kMessageMapClosed});
    bridge.ProcessEngineMessage(
        GameMessage{int32_t(world.GetMapWidth()), int32_t(world.GetMapHeight()), 0, kMessageMapOpened});
    bridge.ProcessEngineMessage(GameMessage{1, 0, 0, kMessageLevelStart});
    bridge.CameraShake = 0;

    ByteReader in(data + 1, size - 1);
    int32_t turn = int32_t(fixture->manager.GameTurn);
    for (size_t i = 0; i < kMaxRecords && in.Remaining() >= kRecordBytes; ++i) {
        const uint8_t kind = in.U8();
        const uint8_t step = in.U8();
        const int32_t p1 = in.I32();
        const int32_t p2 = in.I32();
        const int32_t p3 = in.I32();
        int32_t id = in.I32();
        uint16_t player = in.U16();
        if (aimed) {
            id = (kind & 1) ? int32_t(uint32_t(id) % kBridgeCommandTableSize)
                            : int32_t(uint32_t(id) % kBridgeMessageTableSize);
            if (!(player & 0x8000))
                player = fixture->players[player & 3];
        }
        if (kind & 1) {
            PlayerCommand command;
            command.Param1 = p1;
            command.Param2 = p2;
            command.Param3 = p3;
            command.Type = id;
            command.Player = player;
            bridge.ProcessWorldMessage(command);
        } else {
            bridge.ProcessEngineMessage(GameMessage{p1, p2, p3, id});
        }
        if (kind & 2) {
            fixture->clock.AdvanceMilliseconds(step);
            fixture->manager.GameTurn = uint32_t(turn += (step >> 6));
            RenderTime time{turn, step};
            bridge.RenderFrame(&time);
        }
    }
    if (world.ComputeChecksum() != fixture->checksum) {
        std::fprintf(stderr, "fuzz_bridge_messages: the world's checksum moved\n");
        std::abort();
    }
    GetSettings().Game.GameMode = 1;
    return 0;
}
