// Seeds of fuzz_settings: registry values of the settings groups, as the
// target's records (key, name index, type, 16-bit size, bytes).
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "library/ByteStream.h"
#include "library/KeyTable.h"

namespace fuzzing {

namespace {

// The target's keys and the index of each name in its tables.
enum Key : uint8_t { kPlayer = 0, kGame = 1, kSound = 2, kVideo = 3, kNetwork = 4, kUserProduct = 5, kMachineProduct = 6 };

constexpr uint8_t kDword = 4;
constexpr uint8_t kDwordBigEndian = 5;
constexpr uint8_t kBinary = 3;
constexpr uint8_t kText = 1;
constexpr uint8_t kRawBlock = 9;

class Records {
public:
    explicit Records(uint8_t options) { m_bytes.push_back(options); }
    Records& Value(Key key, uint8_t name, uint8_t type, const std::vector<uint8_t>& data)
    {
        m_bytes.push_back(key);
        m_bytes.push_back(name);
        m_bytes.push_back(type);
        m_bytes.push_back(uint8_t(data.size()));
        m_bytes.push_back(uint8_t(data.size() >> 8));
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return *this;
    }
    Records& Dword(Key key, uint8_t name, uint32_t value)
    {
        return Value(key, name, kDword, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    }
    Records& Text(Key key, uint8_t name, const std::string& text, bool terminated = true)
    {
        std::vector<uint8_t> data(text.begin(), text.end());
        if (terminated)
            data.push_back(0);
        return Value(key, name, kText, data);
    }
    std::vector<uint8_t> Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> Table(const std::vector<int32_t>& entries)
{
    ByteWriter out;
    for (int32_t entry : entries)
        out.I32(entry);
    return out.Take();
}

// The stored key table: 64 slots of a 32-bit key and 32-bit modifiers.
std::vector<uint8_t> KeyTableBytes(const KeyBinding* table)
{
    ByteWriter out;
    for (int slot = 0; slot < kKeyTableSlots; ++slot) {
        out.U32(table[slot].Key);
        out.U32(table[slot].Modifiers);
    }
    return out.Take();
}

// Every group at its current version, with ordinary values.
Records Stored(uint8_t options)
{
    KeyBinding keys[kKeyTableSlots];
    SetDefaultKeyBindings(keys, false);
    keys[30] = KeyBinding{30, 7};   // every modifier at once
    Records records(options);
    records.Dword(kPlayer, 0, 1)
        .Dword(kPlayer, 1, 12)
        .Dword(kPlayer, 3, 6)
        .Dword(kPlayer, 4, 4)
        .Dword(kPlayer, 8, 3)
        .Value(kPlayer, 12, kRawBlock, KeyTableBytes(keys))
        .Value(kPlayer, 13, kRawBlock, std::vector<uint8_t>(30, 7))
        .Value(kPlayer, 14, kBinary, Table(std::vector<int32_t>(40, 1)))
        .Value(kPlayer, 15, kBinary, Table({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}))
        .Value(kPlayer, 16, kBinary, Table({0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}))
        .Value(kPlayer, 18, kBinary, Table({1, 1, 0, 0, 0, 0, 0}))
        .Dword(kPlayer, 19, 3)
        .Text(kPlayer, 20, "Keeper")
        .Text(kPlayer, 21, "Deep game")
        .Value(kPlayer, 22, kBinary, Table(std::vector<int32_t>(40, -5)))
        .Value(kPlayer, 23, kBinary, Table(std::vector<int32_t>(40, 2)))
        .Dword(kGame, 0, 1)
        .Dword(kGame, 1, 4)
        .Dword(kGame, 6, 3)
        .Dword(kGame, 9, 200)
        .Dword(kSound, 0, 2)
        .Dword(kSound, 1, 80)
        .Dword(kSound, 13, 16)
        .Dword(kVideo, 0, 4)
        .Dword(kVideo, 1, 800)
        .Dword(kVideo, 2, 600)
        .Dword(kVideo, 3, 16)
        .Dword(kVideo, 4, 1)
        .Dword(kVideo, 5, 0)
        .Dword(kVideo, 6, 0)
        .Text(kVideo, 30, "{01234567-89AB-CDEF-0123-456789ABCDEF}")
        .Dword(kVideo, 31, 3)
        .Dword(kNetwork, 0, 0)
        .Text(kNetwork, 1, "deeps.example")
        .Dword(kMachineProduct, 0, 7);
    return records;
}

} // namespace

void AddSettingsSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "settings";
    // No values at all, with and without the group keys: every group's defaults.
    seeds.push_back({format, "empty", Records(0).Bytes()});
    seeds.push_back({format, "empty_keys_written_back", Records(0x11).Bytes()});
    seeds.push_back({format, "stored", Stored(0).Bytes()});
    seeds.push_back({format, "stored_japanese_markers_written_back", Stored(0x0F).Bytes()});

    // Values of the wrong type or size in place of each kind the groups read.
    {
        Records records(0x10);
        records.Dword(kPlayer, 0, 1)
            .Value(kPlayer, 1, kDword, {1, 2, 3})                    // a number of 3 bytes
            .Value(kPlayer, 5, kDwordBigEndian, {0, 0, 0, 1})
            .Value(kPlayer, 12, kRawBlock, std::vector<uint8_t>(600, 0xFF))   // a key table too long
            .Value(kPlayer, 13, kRawBlock, {})
            .Value(kPlayer, 14, kBinary, {1, 2, 3, 4, 5, 6, 7})       // a table cut inside an entry
            .Value(kPlayer, 15, kBinary, std::vector<uint8_t>(65, 1))   // a table one byte too long
            .Value(kPlayer, 18, kText, {1, 0, 0, 0})
            .Dword(kPlayer, 20, 0x41414141)                            // a number for a text
            .Text(kPlayer, 21, "no end", false)
            .Value(kPlayer, 22, kBinary, Table({1, 2, 3}))
            .Text(kGame, 0, "1")
            .Dword(kSound, 0, 2)
            .Value(kSound, 1, kBinary, {0xFF, 0xFF, 0xFF, 0xFF})
            .Dword(kVideo, 0, 4)
            .Dword(kVideo, 1, 0xFFFFFFFF)
            .Dword(kVideo, 2, 0x80000000)
            .Text(kVideo, 30, "{not a guid}")
            .Dword(kVideo, 31, 99)
            .Dword(kNetwork, 0, 0)
            .Value(kNetwork, 1, kText, std::vector<uint8_t>(300, 'h'))   // a server name longer than its field
            .Value(kUserProduct, 0, kBinary, {9, 0, 0, 0});
        seeds.push_back({format, "wrong_types_and_sizes", records.Bytes()});
    }

    // Key bindings the names table cannot hold, a table cut short, and
    // every modifier bit set; a version each group refuses.
    {
        KeyBinding keys[kKeyTableSlots];
        SetDefaultKeyBindings(keys, true);
        keys[1] = KeyBinding{256, 0};
        keys[2] = KeyBinding{0xFFFFFFFF, 0xFFFFFFFF};
        keys[3] = KeyBinding{13, 0xFFFFFFFF};
        keys[28] = KeyBinding{13, 0};
        std::vector<uint8_t> table = KeyTableBytes(keys);
        Records full(0x02);
        full.Dword(kPlayer, 0, 1).Value(kPlayer, 12, kRawBlock, table);
        seeds.push_back({format, "key_table_out_of_range", full.Bytes()});
        table.resize(100);
        Records cut(0x03);
        cut.Dword(kPlayer, 0, 1).Value(kPlayer, 12, kBinary, table);
        seeds.push_back({format, "key_table_cut", cut.Bytes()});
    }
    {
        Records records(0x11);
        records.Dword(kPlayer, 0, 2).Dword(kGame, 0, 0).Dword(kSound, 0, 1).Dword(kVideo, 0, 5).Dword(kNetwork, 0, 1);
        seeds.push_back({format, "other_versions", records.Bytes()});
    }
}

} // namespace fuzzing
