// Seeds of fuzz_room_block: rooms blocks written by the fixture writer from
// the block's layout table, for the rooms of fuzz/RoomFuzzWorld.h.
#include "RoomFuzzWorld.h"
#include "SeedFormats.h"
#include "fixtures/RoomBlockWriter.h"

namespace fuzzing {

void AddRoomBlockSeeds(std::vector<Seed>& seeds)
{
    const RoomFuzzWorld rooms;
    if (!rooms.ok)
        return;
    const std::vector<uint16_t> tags = rooms.SavedOrder();
    // As built: full health for the size, the values a new room takes.
    std::vector<fixtures::SavedRoom> rebuilt;
    for (uint16_t tag : tags) {
        fixtures::SavedRoom room;
        room.tag = tag;
        room.health = 50;
        rebuilt.push_back(room);
    }
    seeds.push_back({"room_block", "rebuilt", fixtures::WriteRoomsBlock(rebuilt)});
    // In play: a treasury's tally, a guard post's bounds, a gate's sound
    // handle (presentation, saved as 0), sparks and fights.
    std::vector<fixtures::SavedRoom> busy = rebuilt;
    for (size_t i = 0; i < busy.size(); ++i) {
        fixtures::SavedRoom& room = busy[i];
        room.health = 100 - int32_t(i);
        room.data[0] = uint8_t(0x40 + i);
        room.data[1] = 0x1f;
        room.data[4] = uint8_t(i + 2);
        room.capacities = {8, 0, 3, 1, 2, 0};
        room.gameTickLastUpdated = 1200;
        room.gameTickStartFight = 900;
        room.gameTickFightDuration = 40;
        room.sparkPosition = 2048;
        room.sparkPositionUpdate = 800;
        room.sparkSlab[0] = 2;
        room.sparkSlab[1] = 2;
        room.sparkEdge = 3;
        room.wallAlignmentX = 1;
        room.wallAlignmentY = 0;
        room.flags = 1;
        room.orientation = 2;
        room.functional = 1;
    }
    seeds.push_back({"room_block", "busy", fixtures::WriteRoomsBlock(busy)});
    // The leisure rooms mid-job: a graveyard's store, a casino's party with
    // its switch and pay-out tile, a pit's hatch and fighter count, a
    // crypt's centre, laid creature (tags that name nothing here) and the
    // power it raised.
    std::vector<fixtures::SavedRoom> leisure = rebuilt;
    for (fixtures::SavedRoom& room : leisure) {
        auto put32 = [&room](int32_t offset, uint32_t value) {
            for (int32_t i = 0; i < 4; ++i)
                room.data[size_t(offset + i)] = uint8_t(value >> (8 * i));
        };
        switch (rooms.TypeOf(room.tag)) {
        case 14:
            put32(0, 0xFFFFFFF0u);
            room.data[4] = 3;
            break;
        case 15:
            room.data[1] = 1;
            put32(2, 10);
            put32(6, 2);
            put32(10, 1);
            room.discoModeActive = 1;
            room.discoModeStartedOnGameTick = 300;
            room.clockMusicOn = 1;
            break;
        case 16:
            put32(2, 5);
            put32(6, 7);
            put32(10, 280);
            room.data[16] = 4;
            break;
        case 12:
            room.data[0] = 3;
            room.data[1] = 100;
            break;
        case 13:
            // Two offerings in slots 0 and 2, the next to go to slot 1.
            put32(0, 2);
            room.data[4] = 10;
            put32(12, 1);
            room.data[16] = 4;
            room.data[17] = 3;
            room.data[18] = 2;
            room.data[19] = 1;
            room.data[20] = 2;
            put32(24, 1);
            break;
        case 26:
            room.data[0] = 0x34;
            room.data[1] = 0x12;
            room.data[2] = 10;
            room.data[4] = 8;
            put32(6, 1);
            room.data[10] = 0x21;
            room.data[11] = 0x03;
            put32(12, 40);
            room.data[16] = 0x01;
            room.data[18] = 9;
            break;
        default:
            break;
        }
    }
    seeds.push_back({"room_block", "leisure", fixtures::WriteRoomsBlock(leisure)});
    // A temple whose saved ring names a slot past the third.
    std::vector<fixtures::SavedRoom> badRing = leisure;
    for (fixtures::SavedRoom& room : badRing)
        if (rooms.TypeOf(room.tag) == 13)
            room.data[18] = 5;
    seeds.push_back({"room_block", "temple_ring_out_of_range", fixtures::WriteRoomsBlock(badRing)});
}

} // namespace fuzzing
