/*
 * Checks the settings block of a saved game: its exact bytes, its effect on memory and registry
 * when read, and how bad blocks and short files are refused. Fill and FillTables set known values,
 * Build turns the settings into bytes, and Golden holds the bytes expected from offsets written
 * out by hand. A block has a fixed part of 849 bytes; in mode 2, five bytes follow for each
 * item-table entry. Most of the reading tests build the block from one CSettings and read it into
 * another, so that leftovers of the writer cannot pass for values read.
 */
#include "library/SettingsBlock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/TempDir.h"
#include "library/DiscFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PlayerSettingsTestSupport.h"
#include "library/ByteStream.h"

namespace {

const char kPlayer[] = "Configuration\\Player";
const char kGame[] = "Configuration\\Game";

// Writes the expected block by offsets, apart from the code under test.
struct Golden {
    // Bytes that no Put touches stay zero and are compared too, such as 805 to 828 in a campaign
    // block.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(849, 0);
    // Stores the low byte first and cuts what does not fit the width: 0x1234 in two bytes becomes
    // 34 12. A write past the end grows the block, which is how the entries after byte 849 get
    // their room.
    void Put(size_t offset, uint32_t value, int width)
    {
        if (bytes.size() < offset + width)
            bytes.resize(offset + width, 0);
        for (int i = 0; i < width; ++i)
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void Put32(size_t offset, uint32_t value) { Put(offset, value, 4); }
};

// A file in memory that takes or gives at most limit bytes in all; a
// transfer past the limit moves only what fits, as a full disc would.
class LimitedFile : public FileSystem::QvFile {
public:
    LimitedFile(std::vector<uint8_t> data, size_t limit) : m_data(std::move(data)), m_limit(limit) {}
    int32_t Close() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override
    {
        // Takes the least of what is asked for, what data is left and what the limit still allows.
        // The inner min keeps the unsigned subtraction from wrapping should the position ever be
        // past the limit.
        size_t n = std::min({static_cast<size_t>(count), m_data.size() - m_pos, m_limit - std::min(m_limit, m_pos)});
        std::copy(m_data.begin() + m_pos, m_data.begin() + m_pos + n, static_cast<uint8_t*>(buffer));
        m_pos += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        size_t n = std::min(static_cast<size_t>(count), m_limit - std::min(m_limit, m_pos));
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        // Appends at the end whatever the position is, so a file meant for writing has to start
        // empty for Tell and GetSize to agree.
        m_data.insert(m_data.end(), p, p + n);
        m_pos += n;
        return static_cast<int32_t>(n);
    }
    // Neither seeking nor mapping works here, which leaves the code under test with plain reads
    // and writes in sequence.
    int32_t Seek(int32_t, int32_t) override { return -1; }
    int32_t GetSize() override { return static_cast<int32_t>(m_data.size()); }
    int32_t Tell() override { return static_cast<int32_t>(m_pos); }
    const void* Map() override { return nullptr; }
    int32_t Flush(int32_t* result) override { return result ? (*result = 0) : 0; }
    int32_t Open(int32_t* result, const char*, uint32_t) override { return result ? (*result = -1) : -1; }

    std::vector<uint8_t> m_data;
    size_t m_limit;
    size_t m_pos = 0;
};

class SettingsBlockTest : public PlayerSettingsTestBase {
protected:
    void SetUp() override
    {
        PlayerSettingsTestBase::SetUp();
        // A first run leaves every key with its version, as at any later start.
        Run([](CSettings&) {});
    }

    // Settings whose every block field holds a distinct value.
    void Fill(CSettings& s, int32_t mode)
    {
        CPlayerSettings& p = s.Player;
        CGameSettings& g = s.Game;
        for (int slot = 1; slot <= 7; ++slot) {
            uint8_t record[68];
            // Slot 1 holds 10 to 77 and slot 7 holds 70 to 137, so nothing is cut to fit a byte.
            // Neighbouring slots differ by 10 at each offset, which makes swapped records show.
            for (int i = 0; i < 68; ++i)
                record[i] = static_cast<uint8_t>(slot * 10 + i);
            p.SetSlotRecord(slot, record);
        }
        g.GameMode = mode;
        g.LocalPlayerNumber = 3;
        p.ReturnMenu = 0x0A0B0C0D;
        g.GenerateSpecials = 1;
        // The block keeps one bit of each of these two values: 2 reads back as 0 and 3 as 1. A
        // test for nonzero would give 1 for both.
        g.PetDungeonFromCommandLine = 2;   // lowest bit 0
        g.LevelFromCommandLine = 3;        // lowest bit 1
        g.FogOfWar = 0;
        g.ImpenetrableWalls = 1;
        g.ExtraGameOption = 0x11223344;
        g.LoseHeartType = 2;
        g.MaxCreatures = 0x1234;
        g.GoldDensity = 3;
        g.ManaRegeneration = 4;
        g.GameDuration = 0xABCD;
        p.LevelNumber = 12;
        p.MpdLevelNumber = 5;
        g.CustomGameByte = 0x77;
        // All 40 entries are set although a campaign block carries the first 25.
        for (int i = 0; i < 40; ++i)
            p.LevelStatus[i] = i + 1;
        // The three ranges, 100 to 115, 200 to 215 and 300 to 315, do not overlap, so an array
        // written in another's place is noticed.
        for (int i = 0; i < 16; ++i) {
            p.SecretLevels[i] = 100 + i;
            p.SecretLevelsCompleted[i] = 200 + i;
            p.SpecialLevelsCompleted[i] = 300 + i;
        }
        p.SecretLevelCount = 9;
        // Wider than the single byte the block has for it; 0x34 is what remains.
        p.SecretLevelNumber = 0x1234;
    }
    // The item tables 1 to 5 with the given counts; entry j of table t holds
    // type id t * 16 + j and value t << 24 | j.
    void FillTables(CSettings& s, const uint32_t (&counts)[5])
    {
        for (int t = 1; t <= 5; ++t) {
            // Drops the old table first, so a count of 0 leaves a null pointer and not just an
            // empty count.
            s.Game.ItemTables[t - 1].reset();
            s.Game.ItemTableCounts[t - 1] = 0;
            if (counts[t - 1] == 0)
                continue;
            // An entry takes five bytes, one for the type and four for the value.
            s.Game.ItemTables[t - 1].reset(new uint8_t[counts[t - 1] * 5]());
            s.Game.ItemTableCounts[t - 1] = counts[t - 1];
            for (uint32_t j = 0; j < counts[t - 1]; ++j)
                s.Game.SetItemTableEntry(t, j, static_cast<uint8_t>(t * 16 + j), (uint32_t(t) << 24) | j);
        }
    }
    std::vector<uint8_t> Build(const CSettings& s)
    {
        std::vector<uint8_t> bytes;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand
        // in a function that returns one.
        EXPECT_TRUE(BuildSettingsBlock(s, bytes));
        return bytes;
    }
    std::string RegistryText()
    {
        // A file that cannot be opened gives an empty string, so the comparison also notices a
        // registry file appearing where there was none.
        std::ifstream in(platform::RegistryFilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The fixed part common to the golden blocks.
    Golden CommonGolden(int32_t mode)
    {
        Golden g;
        for (int slot = 1; slot <= 7; ++slot)
            for (int i = 0; i < 68; ++i)
                g.bytes[(slot - 1) * 68 + i] = static_cast<uint8_t>(slot * 10 + i);
        // The seven slot records of 68 bytes end at 476, where the single fields begin.
        g.Put32(476, static_cast<uint32_t>(mode));
        g.Put32(480, 3);
        g.Put32(484, 0x0A0B0C0D);
        // 0x15 is 1 + 4 + 16, one bit for each of the three set flags. The pet dungeon value 2 and
        // the fog value 0 leave their bits clear.
        g.Put32(488, 0x15);   // GenerateSpecials, LevelFromCommandLine, ImpenetrableWalls
        g.Put32(492, 0x11223344);
        g.Put32(496, 2);
        // Four fields of two bytes and then three of one byte end at 511, so the four-byte values
        // that follow are not aligned.
        g.Put(500, 0x1234, 2);
        g.Put(502, 3, 2);
        g.Put(504, 4, 2);
        g.Put(506, 0xABCD, 2);
        g.Put(508, 12, 1);
        g.Put(509, 5, 1);
        g.Put(510, 0x77, 1);
        return g;
    }
};

TEST_F(SettingsBlockTest, GoldenCampaignBlock)
{
    m_moonPhase = -0.99f; // secret level 4 open by the moon
    CSettings s;
    LoadSettings(s);
    Fill(s, 1);
    Golden g = CommonGolden(1);
    // 25 levels of four bytes fill 511 to 610, and the secret levels start right after them.
    for (int level = 1; level <= 25; ++level)
        g.Put32(511 + 4 * (level - 1), static_cast<uint32_t>(level));
    for (int i = 0; i < 16; ++i) {
        // Entry 4 is written as 1 in place of the stored 104, as the writer puts the moon's answer
        // there.
        g.Put32(611 + 4 * i, i == 4 ? 1 : 100 + i);
        g.Put32(675 + 4 * i, 200 + i);
        g.Put32(741 + 4 * i, 300 + i);
    }
    // The two single bytes lie between the second and the third array: 675 + 64 is 739, and the
    // third starts at 741.
    g.Put(739, 9, 1);
    g.Put(740, 0x34, 1);
    EXPECT_EQ(Build(s), g.bytes);
}

// Mode 2 with counts 3, 0, 2, 1, 4 for tables 1 to 5: 849 + 5 x 10 bytes,
// the entries of table 1, then 3, 5, 2 and 4; no campaign progress.
TEST_F(SettingsBlockTest, GoldenCustomGameBlock)
{
    CSettings s;
    LoadSettings(s);
    Fill(s, 2);
    FillTables(s, {3, 0, 2, 1, 4});
    Golden g = CommonGolden(2);
    // The counts stand in the same order as the entries, tables 1, 3, 5, 2 and 4, so offset 833
    // belongs to table 3 and not to table 2.
    g.Put32(829, 3);
    g.Put32(833, 2);
    g.Put32(837, 4);
    g.Put32(841, 0);
    g.Put32(845, 1);
    size_t at = 849;
    for (int t : {1, 3, 5, 2, 4}) {
        const uint32_t counts[] = {3, 0, 2, 1, 4};
        for (uint32_t j = 0; j < counts[t - 1]; ++j) {
            g.Put(at, static_cast<uint32_t>(t * 16 + j), 1);
            // The value follows its type byte without padding. The first entry of table 3 lies at
            // 849 + 3 x 5 = 864 and reads 30 00 00 00 03 in hex.
            g.Put32(at + 1, (uint32_t(t) << 24) | j);
            at += 5;
        }
    }
    // Tests the expected block itself, so a slip in the offsets above shows here and not as a
    // difference in the code's output.
    ASSERT_EQ(g.bytes.size(), 899u);
    EXPECT_EQ(Build(s), g.bytes);
}

// Written to a file, read into fresh settings and written again: the same
// bytes, in every mode.
TEST_F(SettingsBlockTest, RoundTripsThroughAFileByteForByte)
{
    for (int32_t mode : {1, 2, 3}) {
        CSettings a;
        LoadSettings(a);
        Fill(a, mode);
        if (mode == 2)
            FillTables(a, {3, 0, 2, 1, 4});
        fixtures::TempDir dir;
        const std::string path = dir.File("block.sav");
        int32_t result = 0;
        {
            // The scope ends the writing object before the same path is opened for reading.
            QvDiscFile out;
            ASSERT_EQ(out.Open(&result, path.c_str(), kModeWriteNew), 0);
            ASSERT_EQ(a.WriteSaveBlock(&out), 1);
            // A marker behind the block: reading it back as the next byte shows that ReadSaveBlock
            // took neither too little nor too much.
            uint8_t trailer = 0xEE;
            ASSERT_EQ(out.Write(&trailer, 1), 1);
        }
        CSettings b;
        LoadSettings(b);
        QvDiscFile in;
        ASSERT_EQ(in.Open(&result, path.c_str(), kModeRead), 0);
        EXPECT_EQ(b.ReadSaveBlock(&in), 1) << mode;
        uint8_t next = 0; // the whole block, no more
        EXPECT_EQ(in.Read(&next, 1), 1) << mode;
        EXPECT_EQ(next, 0xEE) << mode;
        // Comparing rebuilt blocks, not fields, allows for values that were cut on writing: 0x1234
        // and 0x34 give the same byte.
        EXPECT_EQ(Build(b), Build(a)) << mode;
        EXPECT_EQ(b.Player.HasSlotRecord(7), 1);
    }
}

// A multiplayer block restores the game and the level numbers and keeps the
// registry's campaign progress and custom-game options.
TEST_F(SettingsBlockTest, MultiplayerBlockLeavesTheCampaignAlone)
{
    std::vector<uint8_t> block;
    {
        CSettings a;
        LoadSettings(a);
        Fill(a, 3);
        // Fill leaves the fog at 0, which the registry will also hold below; with 1 in the block
        // the two can be told apart.
        a.Game.FogOfWar = 1;
        block = Build(a);
    }
    Run([&](CSettings& s) {
        s.Player.SetLevelStatus(2, 44);
        s.Game.WriteFogOfWar(0);
        s.Game.WriteMaxCreatures(20);
        // Taken after SetLevelStatus, so it includes the 44 that must outlast the read.
        const std::vector<uint8_t> status = StoredBytes(kPlayer, "Player Level Status");
        ByteReader reader(block);
        ASSERT_EQ(ReadSettingsBlock(s, reader), 1);
        EXPECT_EQ(s.Game.GameMode, 3);
        // Memory follows the block while the registry, checked further down, keeps 0 for the fog
        // and 20 for the creatures.
        EXPECT_EQ(s.Game.FogOfWar, 1);
        EXPECT_EQ(s.Game.MaxCreatures, 0x1234);
        EXPECT_EQ(s.Game.LevelFromCommandLine, 1);
        EXPECT_EQ(s.Game.PetDungeonFromCommandLine, 0);
        EXPECT_EQ(s.Player.ReturnMenu, 0x0A0B0C0D);
        EXPECT_EQ(s.Player.LevelNumber, 12);
        EXPECT_EQ(StoredDword(kPlayer, "Level Number"), 12);
        EXPECT_EQ(StoredDword(kPlayer, "MPD Level Number"), 5);
        EXPECT_EQ(StoredBytes(kPlayer, "Player Level Status"), status);
        EXPECT_EQ(s.Player.GetLevelStatus(2), 44);
        EXPECT_EQ(StoredDword(kGame, "FogOfWar"), 0);
        EXPECT_EQ(StoredDword(kGame, "MaxCreatures"), 20);
    });
}

// A campaign block's progress replaces the registry's.
TEST_F(SettingsBlockTest, CampaignBlockRewritesTheProgress)
{
    std::vector<uint8_t> block;
    {
        CSettings a;
        LoadSettings(a);
        Fill(a, 1);
        block = Build(a);
    }
    Run([&](CSettings& s) {
        // Level 30 lies beyond the 25 a block carries, so its 8 has to survive the rewrite.
        s.Player.SetLevelStatus(30, 8);
        s.Game.WriteFogOfWar(1);
        s.Game.WriteImpenetrableWalls(0);
        ByteReader reader(block);
        ASSERT_EQ(ReadSettingsBlock(s, reader), 1);
        const std::vector<uint8_t> status = StoredBytes(kPlayer, "Player Level Status");
        // 40 levels of four bytes. Level n is at 4 x (n - 1), which puts level 25 at 96 and level
        // 30 at 116.
        ASSERT_EQ(status.size(), 160u);
        EXPECT_EQ(Le32At(status, 0), 1u);
        EXPECT_EQ(Le32At(status, 96), 25u);
        EXPECT_EQ(Le32At(status, 116), 8u);     // level 30 is not in the block
        EXPECT_EQ(Le32At(StoredBytes(kPlayer, "Secret Levels"), 0), 100u);
        // Offset 16 is entry 4, the one decided by the moon. Here the writer ran without the moon
        // phase that opened it in the golden test, so 0 is stored and not 104.
        EXPECT_EQ(Le32At(StoredBytes(kPlayer, "Secret Levels"), 16), 0u);   // the moon's answer of the writer
        EXPECT_EQ(Le32At(StoredBytes(kPlayer, "Secret Levels Completed"), 60), 215u);
        EXPECT_EQ(Le32At(StoredBytes(kPlayer, "Special Levels Completed"), 4), 301u);
        EXPECT_EQ(StoredDword(kPlayer, "Secret Level Number"), 0x34);
        EXPECT_EQ(StoredDword(kPlayer, "Level Number"), 12);
        EXPECT_EQ(StoredDword(kPlayer, "MPD Level Number"), 5);
        EXPECT_EQ(s.Player.SecretLevelCount, 9);
        // The block's walls reach memory, but the registry keeps the 0 written above: a campaign
        // block replaces progress, not the stored game options.
        EXPECT_EQ(s.Game.ImpenetrableWalls, 1);
        EXPECT_EQ(StoredDword(kGame, "FogOfWar"), 1);
        EXPECT_EQ(StoredDword(kGame, "ImpenetrableWalls"), 0);
    });
}

TEST_F(SettingsBlockTest, CustomBlockWithAnEmptyTableEmptiesIt)
{
    std::vector<uint8_t> block;
    {
        CSettings a;
        LoadSettings(a);
        Fill(a, 2);
        FillTables(a, {0, 1, 0, 0, 0});
        block = Build(a);
    }
    CSettings s;
    LoadSettings(s);
    // Five entries in each table beforehand, so a table that the read failed to clear would keep a
    // count of 5.
    FillTables(s, {5, 5, 5, 5, 5});
    ByteReader reader(block);
    ASSERT_EQ(ReadSettingsBlock(s, reader), 1);
    const uint32_t expected[] = {0, 1, 0, 0, 0};
    for (int t = 1; t <= 5; ++t)
        EXPECT_EQ(s.Game.GetItemTableCount(t), expected[t - 1]) << t;
    // An empty table has to be a null pointer as well as a zero count.
    EXPECT_EQ(s.Game.GetItemTable(1), nullptr);
    uint8_t type = 0;
    uint32_t value = 0;
    ASSERT_EQ(s.Game.GetItemTableEntry(2, 0, &type, &value), 0);
    EXPECT_EQ(type, 32);
    EXPECT_EQ(value, 2u << 24);
}

// A short block, or one whose item-table count is above 256, is refused:
// memory and registry stay exactly as they were, and a reader keeps its
// position.
TEST_F(SettingsBlockTest, BadBlocksChangeNothing)
{
    std::vector<uint8_t> campaign, custom;
    {
        CSettings a;
        LoadSettings(a);
        Fill(a, 1);
        campaign = Build(a);
        // Reuses the same settings for the second block; the campaign bytes were already copied
        // out.
        Fill(a, 2);
        FillTables(a, {3, 0, 2, 1, 4});
        custom = Build(a);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"fixed part short", std::vector<uint8_t>(campaign.begin(), campaign.end() - 1)});
    cases.push_back({"last entry short", std::vector<uint8_t>(custom.begin(), custom.end() - 1)});
    std::vector<uint8_t> big = custom;
    Golden patch{big};
    // The 1285 zero bytes added below are exactly what 257 more entries need, so the block is long
    // enough and the limit on the count alone can refuse it.
    patch.Put32(841, 257);                       // table 2
    patch.bytes.resize(patch.bytes.size() + 257 * 5, 0);
    cases.push_back({"count 257", patch.bytes});
    patch = Golden{custom};
    patch.Put32(829, 0xFFFFFFFFu);               // table 1: count x 5 overflows 32 bits
    cases.push_back({"count overflows", patch.bytes});
    patch = Golden{custom};
    // The true product is 0x100000004, so a size computed in 32 bits would be 4 and would seem to
    // fit in the bytes that are there.
    patch.Put32(837, 0x33333334u);               // table 5: x 5 wraps to 4
    cases.push_back({"count wraps", patch.bytes});

    for (const Case& c : cases) {
        CSettings s;
        LoadSettings(s);
        s.Player.SetLevelStatus(1, 77);
        FillTables(s, {1, 1, 1, 1, 1});
        // A mode that neither kind of block carries, so a mode taken over from a refused block
        // would show in the comparison.
        s.Game.GameMode = 5;
        const std::vector<uint8_t> before = Build(s);
        // Taken after the setup has made its own registry changes, so a later difference comes
        // from the read.
        const std::string registry = RegistryText();

        ByteReader reader(c.bytes);
        EXPECT_EQ(ReadSettingsBlock(s, reader), 0) << c.what;
        EXPECT_EQ(reader.Position(), 0u) << c.what;
        EXPECT_EQ(Build(s), before) << c.what;
        EXPECT_EQ(RegistryText(), registry) << c.what;

        // The limit equals the length, so the file simply ends where the bytes do.
        LimitedFile file(c.bytes, c.bytes.size());
        EXPECT_EQ(s.ReadSaveBlock(&file), 0) << c.what;
        EXPECT_EQ(Build(s), before) << c.what;
        EXPECT_EQ(RegistryText(), registry) << c.what;
        // The slot records come first in the block and are complete in all cases but the empty
        // one; still none may be stored once the block is refused.
        EXPECT_EQ(s.Player.HasSlotRecord(1), 0) << c.what;
    }
}

// The reader takes exactly one block and leaves what follows.
TEST_F(SettingsBlockTest, ReaderStopsAtTheEndOfTheBlock)
{
    CSettings s;
    LoadSettings(s);
    Fill(s, 2);
    FillTables(s, {1, 2, 0, 0, 1});
    std::vector<uint8_t> bytes = Build(s);
    EXPECT_EQ(bytes.size(), 849u + 20u);
    // Gets a pointer and no length, so the size has to come from the mode and counts inside the
    // block: 849 + 4 entries x 5 = 869.
    EXPECT_EQ(SettingsBlockSize(bytes.data()), bytes.size());
    bytes.push_back(0xEE);
    ByteReader reader(bytes);
    ASSERT_EQ(ReadSettingsBlock(s, reader), 1);
    EXPECT_EQ(reader.Remaining(), 1u);
    EXPECT_EQ(reader.U8(), 0xEE);
}

TEST_F(SettingsBlockTest, WriteFailures)
{
    CSettings s;
    LoadSettings(s);
    Fill(s, 2);
    FillTables(s, {3, 0, 2, 1, 4});
    // One byte too few for the fixed part.
    LimitedFile fixedFails({}, 848);
    EXPECT_EQ(s.WriteSaveBlock(&fixedFails), 0);
    // The fixed part fits, but the last byte of the 50 for the entries does not. The next case has
    // room for exactly all 899.
    LimitedFile entriesFail({}, 849 + 49);
    EXPECT_EQ(s.WriteSaveBlock(&entriesFail), 0);
    LimitedFile fits({}, 849 + 50);
    EXPECT_EQ(s.WriteSaveBlock(&fits), 1);
    EXPECT_EQ(fits.m_data.size(), 899u);

    // A table the block could not carry back is not written at all.
    ASSERT_EQ(s.Game.AllocateItemTable4(nullptr, 257), 0);
    // A megabyte of room, so the refusal cannot come from a full file.
    LimitedFile refused({}, 1u << 20);
    EXPECT_EQ(s.WriteSaveBlock(&refused), 0);
    // The table is checked before the first byte goes out, so a refused write leaves no partial
    // block behind.
    EXPECT_TRUE(refused.m_data.empty());
    s.Game.GameMode = 3; // outside a custom game the tables are not written
    EXPECT_EQ(s.WriteSaveBlock(&refused), 1);
    // The size is exactly 849 although table 4 still has its 257 entries and the file object is
    // the one refused before.
    EXPECT_EQ(refused.m_data.size(), 849u);
}

} // namespace
