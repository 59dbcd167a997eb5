// The creature definition record: its fourteen arrays read through the
// accessors from records that went through the reader, the split arrays 7, 9
// and 10, shortened records, and the type id rule.
#include "game/world/CreatureDefinition.h"

#include "WorldDataTestSupport.h"

#include <gtest/gtest.h>

using fixtures::RecordBytes;
using fixtures::WorldDataWriter;
namespace wd = fixtures::worlddata;
using namespace worlddatatest;

namespace {

using R = CreatureDefinitionRecord;

// A creature record whose array entries hold values made from their array
// and index, placed at the offsets of the format's table.
RecordBytes ArrayRecord()
{
    RecordBytes r(wd::kCreatureSize);
    for (uint32_t i = 0; i < 2; ++i) {
        r.U32(3500 + 8 * i, 0x01000000 + i).U32(3504 + 8 * i, 0x01100000 + i);  // array 1
        // Array 9 is split by field: its bytes sit at 3910 and 3911, its 32-bit values at 5353 and
        // 5357, so one index needs two separate bases.
        r.U8(3910 + i, uint8_t(0x90 + i)).U32(5353 + 4 * i, 0x09000000 + i);    // array 9
        r.U8(4133 + i, uint8_t(0xE0 + i));                                      // array 14
    }
    for (uint32_t i = 0; i < 3; ++i) {
        // The fill must come before the next two lines, which overwrite bytes 13, 16 to 19, 22 and
        // 23 of the same 24-byte record. Byte 0 keeps the fill value, and the test uses it to
        // recognise the record that Array2Record points to.
        r.Fill(3524 + 24 * i, 24, uint8_t(0x20 + i));  // array 2, whole records
        r.U8(3524 + 24 * i + 13, uint8_t(0xA0 + i)).U32(3524 + 24 * i + 16, 0x02000000 + i);
        r.U8(3524 + 24 * i + 22, uint8_t(0xB0 + i)).U8(3524 + 24 * i + 23, uint8_t(0xC0 + i));
        r.U32(3708 + 8 * i, 0x08000000 + i).U16(3712 + 8 * i, uint16_t(0x8100 + i)).U16(3714 + 8 * i, uint16_t(0x8200 + i));
        r.U8(3906 + i, uint8_t(0xD0 + i));  // array 13
    }
    for (uint32_t i = 0; i < 4; ++i)
        r.U8(3596 + 2 * i, uint8_t(0x30 + i)).U8(3597 + 2 * i, uint8_t(0x38 + i));  // array 3
    // Arrays 4, 5 and 6: 12-byte records.
    const uint32_t smallBase[] = {3604, 3640, 3664};
    // Bases and counts depend on each other: 3604 + 3 * 12 = 3640, 3640 + 2 * 12 = 3664, and array
    // 6 ends at 3700, where array 7 begins. Changing a count alone would make two arrays overlap
    // or leave a hole between them.
    const uint32_t smallCount[] = {3, 2, 3};
    for (uint32_t a = 0; a < 3; ++a)
        for (uint32_t i = 0; i < smallCount[a]; ++i) {
            const uint32_t at = smallBase[a] + 12 * i;
            // The array number is a + 4. Entry 1 of array 5 (a = 1, i = 1) lands at 3640 + 12 =
            // 3652 and holds 0x04100001, then 0x4111, 0x4211 and the byte 0x51.
            r.U32(at, 0x04000000 + 0x100000 * a + i).U16(at + 4, uint16_t(0x4100 + 0x10 * a + i));
            r.U16(at + 6, uint16_t(0x4200 + 0x10 * a + i)).U8(at + 8, uint8_t(0x40 + 0x10 * a + i));
        }
    // Array 7: two entries at 3700, two at 5345.
    r.U32(3700, 0x07000000).U32(3704, 0x07000001).U32(5345, 0x07000002).U32(5349, 0x07000003);
    // Array 10: nine entries at 3333, the tenth at 3319; the second name at
    // 3351 follows, so entry 9 cannot be read after entry 8.
    for (uint32_t i = 0; i < 9; ++i)
        r.U16(3333 + 2 * i, uint16_t(0x1000 + i));
    // An accessor that simply kept counting would look for entry 9 at 3333 + 18 = 3351 and get the
    // letters "Se", 0x6553, instead of 0x1009.
    r.U16(3319, 0x1009);
    r.Text(3351, "SecondName", 32);
    for (uint32_t i = 0; i < 7; ++i)
        r.Fill(4731 + 12 * i, 12, uint8_t(0x70 + i));  // array 11
    // The 48 pairs fill 4899 to 5090. They start at odd offsets, so the 16-bit values are not
    // aligned in the record.
    for (uint32_t i = 0; i < 48; ++i)
        r.U16(4899 + 4 * i, uint16_t(0xC000 + i)).U16(4901 + 4 * i, uint16_t(0xC100 + i));  // array 12
    return r;
}

// Passes a record through a written file and the real reader, so the accessors are tested on the
// bytes a callback receives, flags in front, and not on the stored bytes.
class CreatureRecordTest : public WorldDataTest {
protected:
    // The callback record of one creature record stored with `stored` bytes.
    std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& record, size_t stored = wd::kCreatureSize)
    {
        // Cuts the record when `stored` is smaller than it. The resize on the next line adds zeros
        // when `stored` is larger, so the file holds a record of exactly `stored` bytes either
        // way.
        std::vector<uint8_t> bytes(record.begin(), record.begin() + std::ptrdiff_t(std::min(stored, record.size())));
        bytes.resize(stored, 0);
        WorldDataWriter writer;
        writer.AddRecords(wd::kCreature, {bytes});
        Recorder recorder;
        FullSet full(recorder);
        // EXPECT is needed here because the ASSERT macros return without a value and do not
        // compile in a function that returns a vector.
        EXPECT_EQ(full.set.ReadFile(Write("Creatures.vwd", writer).c_str()), 1);
        auto records = recorder.Of(wd::kCreature, "record");
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? std::vector<uint8_t>() : records[0].bytes;
    }
};

// The loops run to the header's own counts, so a count that became too small would merely check
// fewer entries here. The next test holds the counts as literals and catches that.
TEST_F(CreatureRecordTest, EveryArrayIsReadFromItsStoredPlace)
{
    const std::vector<uint8_t> callback = ReadBack(ArrayRecord());
    // Stops the test before an accessor can read past the end of a callback record that is too
    // short.
    ASSERT_EQ(callback.size(), size_t(kCreatureCallbackSize));
    const R record(callback.data());

    for (int32_t i = 0; i < R::kArray1Count; ++i) {
        EXPECT_EQ(record.Array1First(i), 0x01000000u + i);
        EXPECT_EQ(record.Array1Second(i), 0x01100000u + i);
    }
    for (int32_t i = 0; i < R::kArray2Count; ++i) {
        ASSERT_NE(record.Array2Record(i), nullptr);
        EXPECT_EQ(record.Array2Record(i)[0], 0x20 + i);
        EXPECT_EQ(record.Array2Value(i), 0x02000000u + i);
        EXPECT_EQ(record.Array2Byte13(i), 0xA0 + i);
        EXPECT_EQ(record.Array2Byte22(i), 0xB0 + i);
        EXPECT_EQ(record.Array2Byte23(i), 0xC0 + i);
    }
    for (int32_t i = 0; i < R::kArray3Count; ++i) {
        EXPECT_EQ(record.Array3First(i), 0x30 + i);
        EXPECT_EQ(record.Array3Second(i), 0x38 + i);
    }
    for (int32_t i = 0; i < R::kArray4Count; ++i) {
        EXPECT_EQ(record.Array4Value(i), 0x04000000u + i);
        EXPECT_EQ(record.Array4First16(i), 0x4100 + i);
        EXPECT_EQ(record.Array4Second16(i), 0x4200 + i);
        EXPECT_EQ(record.Array4Byte(i), 0x40 + i);
    }
    for (int32_t i = 0; i < R::kArray5Count; ++i) {
        EXPECT_EQ(record.Array5Value(i), 0x04100000u + i);
        EXPECT_EQ(record.Array5First16(i), 0x4110 + i);
        EXPECT_EQ(record.Array5Second16(i), 0x4210 + i);
        EXPECT_EQ(record.Array5Byte(i), 0x50 + i);
    }
    for (int32_t i = 0; i < R::kArray6Count; ++i) {
        EXPECT_EQ(record.Array6Value(i), 0x04200000u + i);
        EXPECT_EQ(record.Array6First16(i), 0x4120 + i);
        EXPECT_EQ(record.Array6Second16(i), 0x4220 + i);
        EXPECT_EQ(record.Array6Byte(i), 0x60 + i);
    }
    // One index runs over both halves: entries 0 and 1 come from 3700 and 3704, entries 2 and 3
    // from 5345 and 5349.
    for (int32_t i = 0; i < R::kArray7Count; ++i)
        EXPECT_EQ(record.Array7Value(i), 0x07000000u + i);
    for (int32_t i = 0; i < R::kArray8Count; ++i) {
        EXPECT_EQ(record.Array8Value(i), 0x08000000u + i);
        EXPECT_EQ(record.Array8First16(i), 0x8100 + i);
        EXPECT_EQ(record.Array8Second16(i), 0x8200 + i);
    }
    for (int32_t i = 0; i < R::kArray9Count; ++i) {
        EXPECT_EQ(record.Array9Byte(i), 0x90 + i);
        EXPECT_EQ(record.Array9Value(i), 0x09000000u + i);
    }
    for (int32_t i = 0; i < R::kArray10Count; ++i)
        EXPECT_EQ(record.Array10Value(i), 0x1000 + i);
    for (int32_t i = 0; i < R::kArray11Count; ++i) {
        ASSERT_NE(record.Array11Record(i), nullptr);
        // Checks the last byte of the 12-byte entry. A pointer one byte too far on would show the
        // next entry's fill, 0x71 instead of 0x70 for entry 0.
        EXPECT_EQ(record.Array11Record(i)[11], 0x70 + i);
    }
    for (int32_t i = 0; i < R::kArray12Count; ++i) {
        EXPECT_EQ(record.Array12First(i), 0xC000 + i);
        EXPECT_EQ(record.Array12Second(i), 0xC100 + i);
    }
    for (int32_t i = 0; i < R::kArray13Count; ++i)
        EXPECT_EQ(record.Array13Byte(i), 0xD0 + i);
    for (int32_t i = 0; i < R::kArray14Count; ++i)
        EXPECT_EQ(record.Array14Byte(i), 0xE0 + i);
}

TEST_F(CreatureRecordTest, EntriesWithinTheCountArePresentAndOthersEmpty)
{
    const std::vector<uint8_t> callback = ReadBack(ArrayRecord());
    const R record(callback.data());
    struct Array {
        int32_t count;
        // Pointer to a const member function, which lets one loop check the flag accessors of all
        // fourteen arrays.
        uint32_t (R::*flag)(int32_t) const;
    } arrays[] = {
        {2, &R::Array1Flag},  {3, &R::Array2Flag},  {4, &R::Array3Flag},   {3, &R::Array4Flag},  {2, &R::Array5Flag},
        {3, &R::Array6Flag},  {4, &R::Array7Flag},  {3, &R::Array8Flag},   {2, &R::Array9Flag},  {10, &R::Array10Flag},
        {7, &R::Array11Flag}, {48, &R::Array12Flag}, {3, &R::Array13Flag}, {2, &R::Array14Flag},
    };
    for (size_t a = 0; a < std::size(arrays); ++a) {
        // The table is in array order, so index + 1 is the array number shown with a failure. Keep
        // that order when editing it.
        SCOPED_TRACE(a + 1);
        // The flags are probed on both sides of the valid range: -1 and the count itself must give
        // 0, and the indexes between them 1.
        EXPECT_EQ((record.*arrays[a].flag)(-1), 0u);
        for (int32_t i = 0; i < arrays[a].count; ++i)
            EXPECT_EQ((record.*arrays[a].flag)(i), 1u);
        EXPECT_EQ((record.*arrays[a].flag)(arrays[a].count), 0u);
    }
    // Values beyond the count are empty, never read from the next field.
    EXPECT_EQ(record.Array1First(2), 0u);
    EXPECT_EQ(record.Array2Record(3), nullptr);
    EXPECT_EQ(record.Array2Value(-1), 0u);
    // Array 5 starts right behind array 4, so an unchecked read of entry 3 at 3604 + 36 = 3640
    // would return 0x04100000.
    EXPECT_EQ(record.Array4Value(3), 0u);
    // Without the range check, entry 4 would be read at 5345 + 8 = 5353, the first value of array
    // 9, 0x09000000.
    EXPECT_EQ(record.Array7Value(4), 0u);
    EXPECT_EQ(record.Array9Byte(2), 0);
    EXPECT_EQ(record.Array10Value(10), 0);
    EXPECT_EQ(record.Array11Record(7), nullptr);
    EXPECT_EQ(record.Array12Second(48), 0);
    EXPECT_EQ(record.Array14Byte(2), 0);
}

// Bytes missing from a shortened record read as zero, even in the middle of a value. Entry 3
// covers 5349 to 5352; with 5351 bytes stored, 5349 and 5350 survive, and 0x07000003 becomes
// 0x00000003.
TEST_F(CreatureRecordTest, ShortRecordsLoseTheEndOfArraySeven)
{
    const std::vector<uint8_t> full = ArrayRecord();
    struct Case {
        size_t stored;
        uint32_t entry2;
        uint32_t entry3;
    } cases[] = {
        {5449, 0x07000002, 0x07000003},
        {5351, 0x07000002, 0x00000003},  // entry 3 keeps its two low bytes
        {5347, 0x00000002, 0},           // entry 2 keeps its two low bytes
        {5345, 0, 0},
        {4000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::vector<uint8_t> callback = ReadBack(full, c.stored);
        // The callback record keeps its full size however few bytes were stored, so the accessors'
        // offsets hold for short records too.
        ASSERT_EQ(callback.size(), size_t(kCreatureCallbackSize));
        const R record(callback.data());
        // Entries 0 and 1 end at 3708, below the shortest case of 4000 bytes, so no cut touches
        // them.
        EXPECT_EQ(record.Array7Value(0), 0x07000000u);
        EXPECT_EQ(record.Array7Value(1), 0x07000001u);
        EXPECT_EQ(record.Array7Value(2), c.entry2);
        EXPECT_EQ(record.Array7Value(3), c.entry3);
        // Entry 0 of array 9 covers 5353 to 5356 and needs 5357 stored bytes, which the uncut case
        // alone provides.
        EXPECT_EQ(record.Array9Value(0), c.stored >= 5357 ? 0x09000000u : 0u);
    }
}

TEST_F(CreatureRecordTest, TheTypeIdIsTheOwnIdOnlyWithTypeFlagBit27)
{
    struct Case {
        uint32_t flags;
        // The expected id is 40, the own id, when bit 27 is set and 11, the base id, when it is
        // clear. The two middle cases are exact complements, so neither a test of another bit nor
        // one for any nonzero flags would pass.
        uint8_t typeId;
    } cases[] = {{0, 11}, {1u << 27, 40}, {~(1u << 27), 11}, {0xFFFFFFFFu, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RecordBytes stored(wd::kCreatureSize);
        // The own id, base id and order key all differ, so an accessor reading a neighbour's
        // offset gives a wrong number.
        stored.U8(wd::kCreatureOwnIdAt, 40).U8(wd::kCreatureBaseIdAt, 11).U32(wd::kCreatureTypeFlagsAt, c.flags);
        stored.U8(wd::kCreatureOrderAt, 5);
        const std::vector<uint8_t> callback = ReadBack(stored);
        const R record(callback.data());
        EXPECT_EQ(record.GetTypeId(), c.typeId);
        EXPECT_EQ(record.GetOwnId(), 40);
        EXPECT_EQ(record.GetBaseId(), 11);
        EXPECT_EQ(record.GetOrderKey(), 5);
        EXPECT_EQ(record.GetTypeFlags(), c.flags);
    }
}

} // namespace
