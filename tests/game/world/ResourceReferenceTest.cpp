/*
 * Pins down how a resource reference takes on a handle and a parameter block, and how it is laid
 * out in bytes. A block is either read from raw bytes or built by a helper, and Set then packs the
 * values its kind needs into a 10-byte area beside the kind, flags and handle. Set does not wipe
 * that area first, so results depend on what the reference held before, and several tests call it
 * twice to show this. Multi-byte numbers are little-endian throughout.
 */
#include "game/world/ResourceReference.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Bytes(const ResourceReference& reference)
{
    // The buffer starts uninitialised, so the comparisons hold only if ToBytes writes all
    // kStoredSize bytes, zeros included.
    uint8_t out[ResourceReference::kStoredSize];
    reference.ToBytes(out);
    return std::vector<uint8_t>(out, out + ResourceReference::kStoredSize);
}

ResourceParameters Parameters(uint8_t kind)
{
    ResourceParameters p;
    // Bit 0 is left clear here so that the bit Set adds for a kind is visible: 0x80000010 becomes
    // 0x80000011.
    p.Flags = 0x80000010u;
    p.Value1 = 0x11223344;
    p.Value2 = 0x55667788;
    p.Value3 = 0x99AA;
    p.Value4 = 0xBBCC;
    p.Kind = kind;
    p.Value5 = 0xDD;
    p.Value6 = 0xEE;
    return p;
}

} // namespace

TEST(ResourceReference, ParameterBlockReadsFieldByField)
{
    // Offsets are 0 Flags, 4 Value1, 8 Value2, 12 Value3, 14 Value4, 16 Kind, 17 Value5 and 18
    // Value6; the closing 0xFF lands in none of the fields checked.
    const uint8_t block[20] = {0x10, 0, 0, 0x80, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77,
                               0x66, 0x55, 0xAA, 0x99, 0xCC, 0xBB, 6,    0xDD, 0xEE, 0xFF};
    ResourceParameters p = ResourceParameters::FromBytes(block);
    EXPECT_EQ(p.Flags, 0x80000010u);
    EXPECT_EQ(p.Value1, 0x11223344);
    EXPECT_EQ(p.Value2, 0x55667788);
    EXPECT_EQ(p.Value3, 0x99AA);
    EXPECT_EQ(p.Value4, 0xBBCC);
    EXPECT_EQ(p.Kind, 6);
    EXPECT_EQ(p.Value5, 0xDD);
    EXPECT_EQ(p.Value6, 0xEE);
}

TEST(ResourceReference, KindLayoutsAreExact)
{
    struct Case {
        uint8_t kind;
        std::vector<uint8_t> parameters;  // the 10-byte area after Set
    };
    // Narrowed values keep their low byte: kinds 1 to 3 store 0xAA of Value3 (0x99AA), and kind 5
    // stores 0x88 of Value2 (0x55667788).
    const Case cases[] = {
        {1, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xAA, 0x00}},
        {2, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xAA, 0x00}},
        {3, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xAA, 0x00}},
        {5, {0x44, 0x33, 0x22, 0x11, 0x88, 0x00, 0, 0, 0, 0}},
        // Value3, Value4, then the low half of Value2 before that of Value1.
        {6, {0xAA, 0x99, 0xCC, 0xBB, 0x88, 0x77, 0x44, 0x33, 0xDD, 0xEE}},
        {7, {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0}},
        {4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new reference for each case keeps one kind's bytes from showing up in the area of a
        // kind that writes fewer.
        ResourceReference reference;
        reference.Set(0x12345678u, Parameters(c.kind));
        std::vector<uint8_t> area(reference.Parameters, reference.Parameters + ResourceReference::kParameterBytes);
        EXPECT_EQ(area, c.parameters) << int(c.kind);
        EXPECT_EQ(reference.Kind, c.kind);
        EXPECT_EQ(reference.Flags, 0x80000011u) << "flags copied, bit 0 set for a kind";
        EXPECT_EQ(reference.Handle, 0x12345678u);
    }
}

TEST(ResourceReference, KindZeroOnAClearedReferenceStoresOnlyTheHandle)
{
    ResourceReference reference;
    reference.Clear();
    reference.Set(99, Parameters(0));
    EXPECT_EQ(reference.Handle, 99u);
    EXPECT_EQ(reference.Kind, 0);
    // The block carried 0x80000010, so zero here shows that kind 0 neither copies the flags nor
    // sets bit 0.
    EXPECT_EQ(reference.Flags, 0u);
    EXPECT_EQ(reference.ParameterU32(0), 0u);
}

TEST(ResourceReference, KindAboveEightKeepsKindParametersAndFlags)
{
    ResourceReference reference;
    reference.Set(1, Parameters(7));
    reference.Set(2, Parameters(9));
    EXPECT_EQ(reference.Handle, 2u);
    EXPECT_EQ(reference.Kind, 7);
    EXPECT_EQ(reference.ParameterU32(0), 0x11223344u);
    EXPECT_EQ(reference.Flags, 0x80000011u);
}

TEST(ResourceReference, KindFourKeepsTheKindSevenValueInTheArea)
{
    ResourceReference reference;
    reference.Set(1, Parameters(7));
    ResourceParameters four = Parameters(4);
    // Differs from the first call's flags to show replacement: merging would give 0x80000031, not
    // 0x21.
    four.Flags = 0x20;
    reference.Set(2, four);
    EXPECT_EQ(reference.Kind, 4);
    EXPECT_EQ(reference.ParameterU32(0), 0x11223344u) << "kind 4 does not write the area";
    EXPECT_EQ(reference.Flags, 0x21u);
}

TEST(ResourceReference, StoredFormIs27BytesInFieldOrder)
{
    ResourceReference reference;
    reference.Set(0xA1A2A3A4u, Parameters(7));
    reference.UserWord1 = 0x01020304;
    reference.UserWord2 = 0x05060708;
    // The parts add up to 10 + 1 + 4 + 4 + 8 = 27 bytes, with no padding between them.
    const std::vector<uint8_t> expected = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0,                // area
                                           7,                                                        // kind
                                           0x11, 0x00, 0x00, 0x80,                                   // flags
                                           0xA4, 0xA3, 0xA2, 0xA1,                                   // handle
                                           0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05};          // user words
    EXPECT_EQ(Bytes(reference), expected);
    // Clear has to reset the user words too, although Set never received them.
    reference.Clear();
    EXPECT_EQ(Bytes(reference), std::vector<uint8_t>(27, 0));
}
