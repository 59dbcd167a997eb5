// Fuzzes the saved-game reader: the input is a whole saved-game file, read
// into a world in an install folder that holds the sample level "Sample1"
// and the scripted level "Scripted1" (FuzzWorld.h: trigger trees, parties
// and a thing of every kind), so a file that names one is read block by
// block over the level read again. The build text of the inputs is the
// fixed test text of FuzzWorld.h. Any result is fine; a crash, hang or
// overrun is not, and a refused file leaves no forced tag id behind.
//
// The reader reads the level itself, so the level cannot be loaded once
// for the run here; fuzz_world_commands and fuzz_level_state play on a
// level put back between inputs.
#include "FuzzWorld.h"

#include "game/loop/GameManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::FuzzInstall install("deeps-fuzz-saved-game-");
    const std::string file = (install.Root() / "input.sav").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static CWorld world;
    static CGameManager manager;
    ResetTagHint();
    manager.GameTurn = 1;
    if (manager.AttachWorld(&world) == 1) {
        if (world.ReadSavedGame(file.c_str())) {
            volatile uint32_t checksum = world.ComputeChecksum();
            (void)checksum;
        }
        if (ThingTagForcedFlag != 0)
            std::abort();
        manager.DetachWorld();
    }
    return 0;
}
