// Seeds of fuzz_bridge_messages: streams of engine messages and player
// commands with frames between them (the layout at the top of
// fuzz_bridge_messages.cpp): a level's notices, the local player's camera
// and mark commands, a multiplayer game's frames, and values at the edges
// of their ranges.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "library/ByteStream.h"

namespace fuzzing {

namespace {

// One step of a stream. The seeds fill it by position, so a change in the order of the fields
// changes what their numbers mean; the bytes written follow BridgeStream, not this layout.
struct BridgeRecord {
    uint8_t kind;        // bit 0 a command, bit 1 a frame after it
    uint8_t step;        // milliseconds before the frame
    int32_t p1, p2, p3, id;
    uint16_t player;
};

// Message is the absence of bit 0, so a message with a frame is 0 | 2 = 2 and a command with a
// frame is 1 | 2 = 3.
constexpr uint8_t kMessage = 0;
constexpr uint8_t kCommand = 1;
constexpr uint8_t kFrame = 2;

// Packs a position into one parameter, y in the upper 16 bits and x in the lower: Tile(3, 4) is 4
// * 65536 + 3 = 262147. Both are cut to 16 bits first, so neither spills into the other, and the
// shift is done unsigned so that a large y such as 0xFFFF cannot overflow a signed value.
int32_t Tile(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

// Writes the options byte and then 20 bytes for each record (1 + 1 + 4 * 4 + 2). No record count
// is stored, so only the length tells how many there are: ten records make 201 bytes. The fields
// go out one by one, which keeps the struct's padding out of the stream; their order must stay
// that of the layout the fuzz target reads.
std::vector<uint8_t> BridgeStream(uint8_t options, const std::vector<BridgeRecord>& records)
{
    ByteWriter out;
    out.U8(options);
    for (const BridgeRecord& r : records) {
        out.U8(r.kind);
        out.U8(r.step);
        out.I32(r.p1);
        out.I32(r.p2);
        out.I32(r.p3);
        out.I32(r.id);
        out.U16(r.player);
    }
    return out.Take();
}

} // namespace

// Appends four streams to the caller's list and leaves what is already there. Records without the
// frame bit gather up until the next one that has it, so several messages or commands can fall
// before a single frame: in the first stream message 15 comes twice with the same values, and only
// the second is followed by a frame, of 50 milliseconds.
void AddBridgeMessageSeeds(std::vector<Seed>& seeds)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Player 2 of the aimed players is the local one.
    seeds.push_back({"bridge_messages", "level_notices",
                     BridgeStream(2, {{kMessage | kFrame, 20, 0, Tile(64, 64), 0, 6, 0},
                                      {kMessage, 0, Tile(3, 4), 1, 0, 3, 0},
                                      {kMessage | kFrame, 60, 10 * 4096, 12 * 4096, 100 | (5 << 16), 13, 0},
                                      {kMessage, 0, 8, 100, 0, 15, 2},
                                      {kMessage | kFrame, 50, 8, 100, 0, 15, 2},
                                      {kMessage, 0, Tile(5, 5), 1, 0, 17, 1},
                                      {kMessage, 0, 0, 0, 0, 9, 2},
                                      {kMessage | kFrame, 30, 3, 0, 0, 10, 2},
                                      {kMessage, 0, 4, 4, 0, 16, 0},
                                      {kMessage | kFrame, 90, 4, 4, 0, 19, 0}})});
    // Commands only, all from player 2; each one without a frame is followed by one with a frame,
    // so they run in pairs after the first.
    seeds.push_back({"bridge_messages", "camera_and_marks",
                     BridgeStream(2, {{kCommand | kFrame, 16, 100, -40, 0, 3, 2},
                                      {kCommand, 0, 0, 0, 0, 7, 2},
                                      {kCommand | kFrame, 17, Tile(6, 5), Tile(2, 3), 0, 40, 2},
                                      {kCommand, 0, Tile(2, 3), 1, 0, 42, 2},
                                      {kCommand | kFrame, 17, 5, Tile(1, 1), Tile(4, 4), 47, 2},
                                      {kCommand, 0, 1, 1, 1, 126, 2},
                                      {kCommand | kFrame, 100, 3, 0, 0, 15, 2},
                                      {kCommand, 0, 4096, 0, 0, 104, 2},
                                      {kCommand | kFrame, 16, 0, 0, 0, 102, 2}})});
    // One command, then four records whose message id and parameters are all 0 and which serve to
    // add frames: 17, 17, 200 and 255 milliseconds, the last being the most the step byte can
    // hold.
    seeds.push_back({"bridge_messages", "multiplayer_frames",
                     BridgeStream(3, {{kCommand | kFrame, 16, Tile(0, 0), Tile(63, 63), 0, 40, 2},
                                      {kMessage | kFrame, 17, 0, 0, 0, 0, 0},
                                      {kMessage | kFrame, 17, 0, 0, 0, 0, 0},
                                      {kMessage | kFrame, 200, 0, 0, 0, 0, 0},
                                      {kMessage | kFrame, 255, 0, 0, 0, 0, 0}})});
    // Tile(0xFFFF, 0xFFFF) is -1 as a whole, and Tile(0x8000, 0x7FFF) is 0x7FFF8000, whose halves
    // read as signed 16-bit numbers are the lowest x and the highest y. The last record puts the
    // largest value in the id itself.
    seeds.push_back({"bridge_messages", "edges",
                     BridgeStream(0, {{kMessage | kFrame, 1, kMin, kMax, kMin, 13, 0},
                                      {kMessage, 0, kMax, kMax, 0, 6, 0},
                                      {kMessage | kFrame, 5, kMax, 0, 0, 10, 0},
                                      {kCommand, 0, kMax, kMax, kMax, 3, 0},
                                      {kCommand | kFrame, 7, Tile(0xFFFF, 0xFFFF), Tile(0x8000, 0x7FFF), 0, 40, 0},
                                      {kCommand, 0, Tile(0xFFFF, 0xFFFF), 1, 0, 42, 0},
                                      {kMessage, 0, 0, 0, 0, 2, 0},
                                      {kMessage | kFrame, 9, 0, Tile(256, 256), 0, 6, 0},
                                      {kMessage, 0, kMax, kMax, 0, 1, 0},
                                      {kCommand, 0, kMin, kMin, kMin, 7, 0},
                                      {kMessage, 0, 0, 0, 0, kMax, 0}})});
}

} // namespace fuzzing
