// Stored layouts of the world data records and the callback records the
// reader builds from them: golden sizes, the forced name ends and unread
// bytes of every kind, and golden record checksums.
#include "game/world/DefinitionRecords.h"

#include "WorldDataTestSupport.h"

#include <gtest/gtest.h>

using fixtures::RecordBytes;
using fixtures::WorldDataWriter;
namespace wd = fixtures::worlddata;
using namespace worlddatatest;

namespace {

// Golden sizes, from the format's tables.
struct Sizes {
    int32_t chunkId;
    int32_t stored;
    // A flag takes four bytes in the callback record, ahead of the stored bytes: for kind 110, 552
    // + 4 * 46 = 736.
    int32_t flags;
    int32_t callback;
    int32_t before, after;
};
constexpr Sizes kGoldenSizes[] = {
    {110, 552, 46, 736, 7, 8},       {120, 1055, 53, 1267, 11, 12}, {130, 579, 42, 747, 17, 18},
    {140, 616, 29, 732, 19, 20},     {150, 406, 30, 526, 23, 24},   {160, 266, 20, 346, 15, 16},
    {170, 5449, 252, 6457, 13, 14},  {180, 205, 8, 237, 25, 26},    {230, 16, 4, 32, 0, 0},
    {240, 894, 32, 1022, 9, 10},     {250, 182, 27, 290, 0, 0},     {260, 239, 34, 375, 21, 22},
    {270, 246, 45, 426, 0, 0},
};

TEST(DefinitionRecordsTest, EveryLayoutCoversItsRecordExactly)
{
    // Comparing the number of kinds first makes a newly added kind fail here until it gets a row
    // of golden values.
    ASSERT_EQ(CountedKinds().size(), std::size(kGoldenSizes));
    for (const Sizes& golden : kGoldenSizes) {
        SCOPED_TRACE(golden.chunkId);
        const WorldDataKind* kind = FindCountedKind(golden.chunkId);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->currentSize, golden.stored);
        EXPECT_EQ(kind->flagCount, golden.flags);
        EXPECT_EQ(kind->CallbackSize(), golden.callback);
        EXPECT_EQ(kind->progressBefore, golden.before);
        EXPECT_EQ(kind->progressAfter, golden.after);
        // Kind 230 is the one kind expected to be marked as fixed in size; the comparison yields
        // false for the other rows.
        EXPECT_EQ(kind->fixedSize, golden.chunkId == 230);
        // The runs follow each other without gap or overlap up to the
        // record's end.
        int32_t next = 0;
        // Adds up the runs from offset 0: each must start where the one before it ended, and the
        // last must end at the stored size. An empty run would slip through that sum unnoticed,
        // which is why count and width are checked as well.
        for (const RecordField& field : kind->layout) {
            EXPECT_EQ(field.offset, next) << "run at " << field.offset;
            EXPECT_GT(field.count, 0);
            EXPECT_GT(field.width, 0);
            next = field.offset + field.count * field.width;
        }
        EXPECT_EQ(next, golden.stored);
    }
    // Ids that belong to no counted kind, among them neighbours of real ones such as 111, must
    // give a null pointer rather than the nearest match.
    for (int32_t other : {0, 100, 111, 190, 200, 210, 220, 280})
        EXPECT_EQ(FindCountedKind(other), nullptr) << other;
    // Compares addresses, not contents: both calls must hand out the same table, so the two can't
    // drift apart.
    EXPECT_EQ(CreatureRecordLayout().data(), FindCountedKind(170)->layout.data());
}

// Looks up the run that contains each offset and checks its kind and width. Most keys are one byte
// wide, but 3836 in kind 170 has four bytes and the keys of kinds 250 and 270 have two.
TEST(DefinitionRecordsTest, TheIdFieldsAreSingleBytesOfTheirLayouts)
{
    struct Key {
        int32_t chunkId;
        int32_t offset;
        int32_t width;
    } keys[] = {
        {110, 470, 1}, {120, 914, 1}, {120, 916, 1}, {120, 962, 1}, {140, 580, 1}, {140, 581, 1},
        {130, 524, 1}, {130, 560, 1}, {240, 858, 1}, {150, 238, 1}, {150, 219, 1}, {150, 239, 1},
        {150, 218, 1}, {160, 230, 1}, {260, 190, 1}, {170, 3318, 1}, {170, 3387, 1}, {170, 3915, 1},
        {170, 3836, 4}, {250, 160, 2}, {270, 184, 2},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(testing::Message() << key.chunkId << " at " << key.offset);
        // Without this the test would pass silently for an offset that no run covers, because the
        // checks inside the loop would not run.
        bool found = false;
        for (const RecordField& field : FindCountedKind(key.chunkId)->layout) {
            if (key.offset >= field.offset && key.offset < field.offset + field.count * field.width) {
                found = true;
                EXPECT_EQ(field.kind, RecordFieldKind::Value);
                EXPECT_EQ(field.width, key.width);
                // The offset must fall on the start of an element. A four-byte run starting at
                // 3834 would contain 3836 but leave a remainder of 2.
                EXPECT_EQ((key.offset - field.offset) % field.width, 0);
            }
        }
        EXPECT_TRUE(found);
    }
}

// What the reader must make of a record of all 0xFF bytes, from the format's
// tables: the 8-bit names whose last character it ends, the bytes it does not
// read, and the record's checksum (the byte sum of its callback record).
struct Conversion {
    int32_t chunkId;
    std::vector<int32_t> names;                        // offsets of 32-character names
    std::vector<std::pair<int32_t, int32_t>> notRead;  // (offset, length)
    // One for each flag plus 255 for each byte that stays 0xFF. A name costs one byte and an
    // unread range its length: kind 140 gives 29 + 255 * (616 - 2 - 8) = 154559.
    uint32_t checksumOfOnes;
};

const std::vector<Conversion>& Conversions()
{
    static const std::vector<Conversion> table = {
        {110, {0, 479, 516}, {}, 46 + 255u * (552 - 3)},
        {120, {0, 930}, {{879, 1}}, 53 + 255u * (1055 - 2 - 1)},
        {130, {0, 527}, {}, 42 + 255u * (579 - 2)},
        {140, {0, 584}, {{542, 6}, {560, 2}}, 29 + 255u * (616 - 2 - 8)},
        {150, {0, 241, 372}, {{224, 2}}, 30 + 255u * (406 - 3 - 2)},
        {160, {0}, {{239, 27}}, 20 + 255u * (266 - 1 - 27)},
        {170, {0, 3351, 3926}, {{3391, 1}}, 252 + 255u * (5449 - 3 - 1)},
        {180, {173}, {}, 8 + 255u * (205 - 1)},
        {230, {}, {}, 4 + 255u * 16},
        {240, {0, 862}, {{833, 3}}, 32 + 255u * (894 - 2 - 3)},
        {250, {0}, {}, 27 + 255u * (182 - 1)},
        {260, {0, 201}, {}, 34 + 255u * (239 - 2)},
        {270, {0}, {{244, 2}}, 45 + 255u * (246 - 1 - 2)},
    };
    return table;
}

class DefinitionConversionTest : public WorldDataTest {};

// Stores records of 0xFF bytes so that a byte the reader clears stands out; in a record of zeros
// the clearing would not show. The expected callback record is built by hand and compared whole,
// because a byte sum can't tell where a cleared byte lies.
TEST_F(DefinitionConversionTest, EveryKindEndsItsNamesAndClearsItsUnreadBytes)
{
    for (const Conversion& c : Conversions()) {
        SCOPED_TRACE(c.chunkId);
        const int32_t size = wd::RecordSizeOf(c.chunkId);
        WorldDataWriter writer;
        writer.AddRecords(c.chunkId, {std::vector<uint8_t>(size_t(size), 0xFF)});
        Recorder recorder;
        FullSet full(recorder);
        ASSERT_EQ(full.set.ReadFile(Write("Kind.vwd", writer).c_str()), 1);
        auto records = recorder.Of(c.chunkId, "record");
        ASSERT_EQ(records.size(), 1u);
        const std::vector<uint8_t>& record = records[0].bytes;
        const int32_t flagBytes = CallbackSizeOf(c.chunkId) - size;

        std::vector<uint8_t> expected(size_t(flagBytes), 0);
        // A set flag is a 32-bit 1 in little-endian order, so the first byte of each group of four
        // is 1 and the others stay 0.
        for (int32_t f = 0; f < flagBytes; f += 4)
            expected[size_t(f)] = 1;
        std::vector<uint8_t> values(size_t(size), 0xFF);
        // A name field has 32 bytes and its last one is forced to zero: the name at 479 ends at
        // byte 510.
        for (int32_t name : c.names)
            values[size_t(name + 31)] = 0;
        for (auto [offset, length] : c.notRead)
            std::fill(values.begin() + offset, values.begin() + offset + length, 0);
        expected.insert(expected.end(), values.begin(), values.end());
        EXPECT_EQ(record, expected);
        EXPECT_EQ(CallbackRecordChecksum(record.data(), record.size()), c.checksumOfOnes);
    }
}

// With zero data, just the flags add to the sum, one each. The shot still reaches 34 from a single
// stored byte, so flags are set for fields beyond the stored end too.
TEST_F(DefinitionConversionTest, AnAllZeroTerrainHasTheChecksumOfItsFlags)
{
    WorldDataWriter writer;
    writer.AddRecords(wd::kTerrain, {std::vector<uint8_t>(wd::kTerrainSize, 0)})
        .AddRecords(wd::kShot, {std::vector<uint8_t>(1, 0)});  // a one-byte shot reads as all zero
    Recorder recorder;
    FullSet full(recorder);
    ASSERT_EQ(full.set.ReadFile(Write("Zero.vwd", writer).c_str()), 1);
    auto terrain = recorder.Of(wd::kTerrain, "record")[0].bytes;
    EXPECT_EQ(CallbackRecordChecksum(terrain.data(), terrain.size()), 46u);
    auto shot = recorder.Of(wd::kShot, "record")[0].bytes;
    EXPECT_EQ(CallbackRecordChecksum(shot.data(), shot.size()), 34u);
}

TEST_F(DefinitionConversionTest, AFixtureRecordOfEachKindKeepsItsChecksum)
{
    // One record a kind with a name cut to its field, an id and a resource
    // description's flags and kind. Golden: the flags, the name's first 31
    // characters (3018), the id 7, 0x34 + 0x12 and the kind 2.
    struct Case {
        int32_t chunkId;
        int32_t idAt;
        uint32_t checksum;
    } cases[] = {
        {110, 470, 3066}, {120, 914, 3073}, {130, 524, 3062}, {140, 580, 3049}, {150, 238, 3050},
        {160, 230, 3040}, {170, 3915, 3272}, {240, 858, 3052}, {260, 190, 3054},
    };
    // The 31 name characters that can count add up to 2941. With 7 for the id, 0x34 + 0x12 = 70
    // and the kind 2, that makes 3020 for all the cases, and the flag count makes the difference:
    // 3020 + 46 = 3066 for kind 110, 3020 + 252 = 3272 for kind 170.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunkId);
        RecordBytes record(size_t(wd::RecordSizeOf(c.chunkId)));
        // The text is longer than the field on purpose: the reader ends the name at byte 31, so a
        // character kept there would raise the sum.
        record.Text(0, "Fixture record name that is longer than its field", 32).U8(size_t(c.idAt), 7);
        record.U16(32 + 64, 0x1234).U8(32 + 80, 2);  // the first resource description's flags and kind
        WorldDataWriter writer;
        writer.AddRecords(c.chunkId, {record});
        Recorder recorder;
        FullSet full(recorder);
        ASSERT_EQ(full.set.ReadFile(Write("Fixture.vwd", writer).c_str()), 1);
        auto got = recorder.Of(c.chunkId, "record")[0].bytes;
        EXPECT_EQ(CallbackRecordChecksum(got.data(), got.size()), c.checksum);
    }
}

TEST(DefinitionRecordsTest, FieldReadsAreLittleEndian)
{
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF};
    EXPECT_EQ(RecordU32(bytes, 0), 0x12345678u);
    // Reads from an odd offset, so the helper must cope with unaligned values: bytes 0x56, 0x34
    // give 0x3456.
    EXPECT_EQ(RecordU16(bytes, 1), 0x3456u);
    // The bytes 0xFE, 0xFF form 0xFFFE, which must come back sign-extended as -2 and not as 65534.
    EXPECT_EQ(RecordI16(bytes, 4), -2);
    EXPECT_EQ(RecordU8(bytes, 3), 0x12);
}

} // namespace
