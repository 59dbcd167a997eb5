// Fuzzes the level-state block of saved games on its own: the input's first
// 122 bytes (missing bytes 0) are read as the block into the scripted level
// "Scripted1" (FuzzWorld.h), loaded once and put back before each input;
// then as many game turns as byte 122 gives (its value mod 33) run over
// whatever the block set (the local player's tag, the timed areas, the
// pending world event, the specials' timer and count, the reaper's type,
// the level option byte, the score, the time limit, the special
// information's player and room type), and the world is checksummed.
//
// The block must write back as it was read, but for the pending event's
// start time, which a load restarts; nothing may crash, hang or overrun.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzWorld.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Settings.h"

namespace {

constexpr int32_t kMaxTurns = 33;
constexpr size_t kEventKindAt = 78;
constexpr size_t kEventStartAt = 84;
constexpr uint8_t kNoEvent = 255;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_level_state: %s\n", what);
        std::abort();
    }
}

struct Fixture {
    fuzzing::FuzzInstall install{"deeps-fuzz-level-state-"};
    CWorld world;
    CGameManager manager;
    fuzzing::WorldSnapshot snapshot;
    uint32_t checksum = 0;

    Fixture()
    {
        GetSettings().Game.SetLevelName(u"Scripted1");
        GetSettings().Game.GameMode = 1;
        ResetTagHint();
        manager.GameTurn = 1;
        manager.TurnsPerSecond = 4;
        Check(install.Ready() && manager.AttachWorld(&world) == 1 && world.LoadLevel(fuzzing::kScriptedLevelName),
              "the scripted level does not load");
        Check(snapshot.Take(world, fuzzing::kScriptedLevelName), "the scripted level cannot be put back");
        checksum = world.ComputeChecksum();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;  // kept for the whole run
    CWorld& world = fixture->world;
    CGameManager& manager = fixture->manager;
    GetSettings().Game.GameMode = 1;
    GetSettings().Game.ExitRequested = 0;
    manager.Paused = 0;
    Check(fixture->snapshot.Restore(world) && world.ComputeChecksum() == fixture->checksum,
          "the level does not come back as it was");

    uint8_t block[kLevelStateSize] = {};
    std::memcpy(block, data, std::min(size, sizeof block));
    world.ReadLevelStateBlock(block);
    uint8_t written[kLevelStateSize] = {};
    world.WriteLevelStateBlock(written);
    if (block[kEventKindAt] != kNoEvent)
        std::memcpy(written + kEventStartAt, block + kEventStartAt, 4);
    Check(std::memcmp(written, block, sizeof block) == 0, "the block does not write back as it was read");

    const int32_t turns = size > sizeof block ? data[sizeof block] % kMaxTurns : 0;
    for (int32_t turn = 0; turn < turns && world.Map.Opened; ++turn) {
        TurnPacket packet;
        packet.GameTurn = manager.GameTurn;
        world.ProcessGameTurn(packet);
        ++manager.GameTurn;
    }
    volatile uint32_t checksum = world.ComputeChecksum();
    (void)checksum;
    return 0;
}
