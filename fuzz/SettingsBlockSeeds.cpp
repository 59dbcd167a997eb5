// Seeds of fuzz_settings_block: saved games' settings blocks, laid out
// field by field (849 fixed bytes, then a custom game's item tables of 5
// bytes an entry).
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "library/ByteStream.h"

namespace fuzzing {

namespace {

// The defaults describe a campaign block (mode 1) whose item tables are empty.
struct Block {
    int32_t mode = 1;
    uint32_t flags = 0x1F;
    uint32_t counts[5] = {};   // in stored order: tables 1, 3, 5, 2, 4
    int32_t status = 1;
    int32_t secretNumber = 3;
};

// Writes 849 bytes whatever the mode, then the table entries if withTables is set. The order and
// width of the writes are the layout, so a changed line shifts all that follows.
std::vector<uint8_t> Write(const Block& block, bool withTables)
{
    ByteWriter out;
    // Seven slots of 68 bytes, each byte the low 8 bits of its offset: the last, at 475, holds
    // 219.
    for (int slot = 0; slot < 7; ++slot)
        for (int i = 0; i < 68; ++i)
            out.U8(uint8_t(slot * 68 + i));
    out.I32(block.mode);
    out.I32(3);           // LocalPlayerNumber
    out.I32(5);           // ReturnMenu
    out.U32(block.flags);
    out.I32(1);           // ExtraGameOption
    out.I32(2);           // LoseHeartType
    out.U16(250);         // MaxCreatures
    out.U16(3);           // GoldDensity
    out.U16(4);           // ManaRegeneration
    out.U16(60);          // GameDuration
    out.U8(7);            // LevelNumber
    out.U8(2);            // MpdLevelNumber
    out.U8(1);            // CustomGameByte
    // Outside mode 1 the campaign fields are still written, as zeros, which keeps the later
    // offsets fixed.
    const bool campaign = block.mode == 1;
    for (int level = 0; level < 25; ++level)
        out.I32(campaign ? block.status + level % 3 : 0);
    for (int i = 0; i < 16; ++i)
        out.I32(campaign ? i % 2 : 0);
    for (int i = 0; i < 16; ++i)
        out.I32(campaign ? (i + 1) % 2 : 0);
    out.U8(campaign ? 4 : 0);
    out.U8(campaign ? uint8_t(block.secretNumber) : 0);
    for (int i = 0; i < 16; ++i)
        out.I32(campaign ? i % 3 == 0 : 0);
    out.Zeros(24);
    // The counts are written even without tables, so a block can announce entries that do not
    // follow.
    for (uint32_t count : block.counts)
        out.U32(count);
    if (withTables)
        for (int t = 0; t < 5; ++t)
            for (uint32_t i = 0; i < block.counts[t]; ++i) {
                // The id byte wraps: entry 255 gets 0 and entry 256 gets 1 again.
                out.U8(uint8_t(i + 1));
                out.I32(int32_t(t * 100 + i));
            }
    return out.Take();
}

} // namespace

void AddSettingsBlockSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "settings_block";
    seeds.push_back({format, "campaign", Write(Block{}, true)});
    {
        Block block;
        block.mode = 3;
        block.flags = 0xFFFFFFFF;
        block.counts[0] = 9;   // counts outside a custom game are not read
        seeds.push_back({format, "multiplayer", Write(block, false)});
    }
    {
        Block block;
        block.mode = 2;
        block.counts[0] = 3;
        block.counts[1] = 256;
        block.counts[3] = 1;
        // 3 + 256 + 1 entries of 5 bytes make 1300 bytes after the fixed part, 2149 in all.
        seeds.push_back({format, "custom_tables", Write(block, true)});
        std::vector<uint8_t> cut = Write(block, true);
        // Leaves the last entry its id and one byte of its four-byte value.
        cut.resize(cut.size() - 3);
        seeds.push_back({format, "custom_table_cut", cut});
        // The earlier counts stay set, so this table's 257 entries follow the 260 above.
        block.counts[4] = 257;
        seeds.push_back({format, "custom_count_257", Write(block, true)});
    }
    std::vector<uint8_t> shortBlock = Write(Block{}, false);
    // Drops the last byte of the fifth count.
    shortBlock.resize(848);
    seeds.push_back({format, "one_byte_short", shortBlock});
    seeds.push_back({format, "empty", {}});
}

} // namespace fuzzing
