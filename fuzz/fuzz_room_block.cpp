// Fuzzes the rooms block of saved games: the input is read, as the saved
// game's load reads it, into a world whose map load has rebuilt four rooms
// (fuzz/RoomFuzzWorld.h), after the furniture of the rebuild (here: of the
// previous input) is removed. A refused block is fine; an accepted one is
// checksummed, saved, read back and saved again, and the two saves must be
// the same bytes. A crash, hang or overrun is not fine.
#include "RoomFuzzWorld.h"
#include "game/world/WorldSave.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::RoomFuzzWorld rooms;
    if (!rooms.ok) {
        std::fprintf(stderr, "fuzz_room_block: the world could not be set up\n");
        std::abort();
    }
    CRoomManager& manager = rooms.world->Rooms;
    manager.RemoveAllAutoPlacedObjects();
    SavedGameBuffer file(std::vector<uint8_t>(data, data + size));
    if (!manager.Load(&file))
        return 0;
    volatile uint32_t checksum = manager.GetChecksum();
    (void)checksum;
    SavedGameBuffer first;
    if (!manager.Save(&first))
        std::abort();
    manager.RemoveAllAutoPlacedObjects();
    SavedGameBuffer again(first.Bytes());
    if (!manager.Load(&again))
        std::abort();
    SavedGameBuffer second;
    if (!manager.Save(&second) || second.Bytes() != first.Bytes())
        std::abort();
    return 0;
}
