/*
 * Supplies the compressed image codec's constants and the lookup that decodes its AC codes. The
 * scan order and code lists are plain constants; the dequantisation factors and the lookup are
 * computed on first request and then shared for the rest of the run. ReadCompressedAcCode relies
 * on the split made here: short codes sit in the primary table, and entries marked long send it to
 * the secondary one.
 */
#include "library/image/CompressedImageTables.h"

#include <cmath>

const uint8_t kCompressedZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

struct DequantisationTable {
    int32_t q[64];
    DequantisationTable()
    {
        const double pi = 3.14159265358979323846;
        double w[8];
        w[0] = 1.0;
        // k = 0 is set apart because this formula would give 1 / sqrt(2) there instead of 1.
        for (int k = 1; k < 8; ++k)
            w[k] = 1.0 / (std::sqrt(2.0) * std::cos(k * pi / 16.0));
        // 8 x 8192 is 65536, so a weight product of 1 is stored as 1.0 in 16.16. That holds for
        // q[0] and, as w[4] is also 1, for q[4].
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                q[8 * v + u] = 8 * int32_t(std::lround(8192.0 * w[u] * w[v]));
    }
};

} // namespace

const int32_t* CompressedDequantisationTable()
{
    static const DequantisationTable table;
    return table.q;
}

const CompressedCode kCompressedDcSizeCodes[9] = {
    {0x0, 2}, {0x1, 2}, {0x2, 2}, {0x6, 3}, {0xE, 4}, {0x1E, 5}, {0x3E, 6}, {0x7E, 7}, {0xFE, 8},
};

// Length tells codes with equal bits apart: 0x1F occurs at 12, 13, 14, 15 and 16 bits. If a row is
// removed without lowering kCompressedAcCodeCount, the zero-filled last row has length 0 and
// overwrites the whole primary table.
const CompressedAcCode kCompressedAcCodes[kCompressedAcCodeCount] = {
    {0, 1, 2, 0x3},
    {1, 1, 3, 0x3},
    {0, 2, 4, 0x4},
    {2, 1, 4, 0x5},
    {0, 3, 5, 0x5},
    {3, 1, 5, 0x7},
    {4, 1, 5, 0x6},
    {1, 2, 6, 0x6},
    {5, 1, 6, 0x7},
    {6, 1, 6, 0x5},
    {7, 1, 6, 0x4},
    {0, 4, 7, 0x6},
    {2, 2, 7, 0x4},
    {8, 1, 7, 0x7},
    {9, 1, 7, 0x5},
    {0, 5, 8, 0x26},
    {0, 6, 8, 0x21},
    {1, 3, 8, 0x25},
    {3, 2, 8, 0x24},
    {10, 1, 8, 0x27},
    {11, 1, 8, 0x23},
    {12, 1, 8, 0x22},
    {13, 1, 8, 0x20},
    {0, 7, 10, 0xA},
    {1, 4, 10, 0xC},
    {2, 3, 10, 0xB},
    {4, 2, 10, 0xF},
    {5, 2, 10, 0x9},
    {14, 1, 10, 0xE},
    {15, 1, 10, 0xD},
    {16, 1, 10, 0x8},
    {0, 8, 12, 0x1D},
    {0, 9, 12, 0x18},
    {0, 10, 12, 0x13},
    {0, 11, 12, 0x10},
    {1, 5, 12, 0x1B},
    {2, 4, 12, 0x14},
    {3, 3, 12, 0x1C},
    {4, 3, 12, 0x12},
    {6, 2, 12, 0x1E},
    {7, 2, 12, 0x15},
    {8, 2, 12, 0x11},
    {17, 1, 12, 0x1F},
    {18, 1, 12, 0x1A},
    {19, 1, 12, 0x19},
    {20, 1, 12, 0x17},
    {21, 1, 12, 0x16},
    {0, 12, 13, 0x1A},
    {0, 13, 13, 0x19},
    {0, 14, 13, 0x18},
    {0, 15, 13, 0x17},
    {1, 6, 13, 0x16},
    {1, 7, 13, 0x15},
    {2, 5, 13, 0x14},
    {3, 4, 13, 0x13},
    {5, 3, 13, 0x12},
    {9, 2, 13, 0x11},
    {10, 2, 13, 0x10},
    {22, 1, 13, 0x1F},
    {23, 1, 13, 0x1E},
    {24, 1, 13, 0x1D},
    {25, 1, 13, 0x1C},
    {26, 1, 13, 0x1B},
    {0, 16, 14, 0x1F},
    {0, 17, 14, 0x1E},
    {0, 18, 14, 0x1D},
    {0, 19, 14, 0x1C},
    {0, 20, 14, 0x1B},
    {0, 21, 14, 0x1A},
    {0, 22, 14, 0x19},
    {0, 23, 14, 0x18},
    {0, 24, 14, 0x17},
    {0, 25, 14, 0x16},
    {0, 26, 14, 0x15},
    {0, 27, 14, 0x14},
    {0, 28, 14, 0x13},
    {0, 29, 14, 0x12},
    {0, 30, 14, 0x11},
    {0, 31, 14, 0x10},
    {0, 32, 15, 0x18},
    {0, 33, 15, 0x17},
    {0, 34, 15, 0x16},
    {0, 35, 15, 0x15},
    {0, 36, 15, 0x14},
    {0, 37, 15, 0x13},
    {0, 38, 15, 0x12},
    {0, 39, 15, 0x11},
    {0, 40, 15, 0x10},
    {1, 8, 15, 0x1F},
    {1, 9, 15, 0x1E},
    {1, 10, 15, 0x1D},
    {1, 11, 15, 0x1C},
    {1, 12, 15, 0x1B},
    {1, 13, 15, 0x1A},
    {1, 14, 15, 0x19},
    {1, 15, 16, 0x13},
    {1, 16, 16, 0x12},
    {1, 17, 16, 0x11},
    {1, 18, 16, 0x10},
    {6, 3, 16, 0x14},
    {11, 2, 16, 0x1A},
    {12, 2, 16, 0x19},
    {13, 2, 16, 0x18},
    {14, 2, 16, 0x17},
    {15, 2, 16, 0x16},
    {16, 2, 16, 0x15},
    {27, 1, 16, 0x1F},
    {28, 1, 16, 0x1E},
    {29, 1, 16, 0x1D},
    {30, 1, 16, 0x1C},
    {31, 1, 16, 0x1B},
};

CompressedCodeLookup::CompressedCodeLookup()
{
    // Writes entry at each index whose leading bits are the code, whatever bits follow it. The
    // 3-bit code 011 leaves 5 spare bits in the primary table and fills indices 96 to 127.
    auto fill = [](CompressedCodeEntry* table, int32_t indexBits, uint32_t code, int32_t length,
                   CompressedCodeEntry entry) {
        const int32_t spare = indexBits - length;
        for (uint32_t low = 0; low < (1u << spare); ++low)
            table[(code << spare) | low] = entry;
    };
    for (uint32_t i = 0; i < 4; ++i)
        primary[i] = CompressedCodeEntry{0, 0, 0, kCompressedCodeLong};
    fill(primary, 8, kCompressedEndOfBlock.bits, kCompressedEndOfBlock.length,
         CompressedCodeEntry{0, 0, 2, kCompressedCodeEnd});
    fill(primary, 8, kCompressedEscape.bits, kCompressedEscape.length, CompressedCodeEntry{0, 0, 6, kCompressedCodeEscape});
    for (const CompressedAcCode& code : kCompressedAcCodes) {
        // The full length is stored even for secondary entries, because ReadCompressedAcCode skips
        // the six zeros and the rest in one step.
        const CompressedCodeEntry entry{code.run, code.level, code.length, kCompressedCodeRunLevel};
        // The six zeros add nothing to the value of bits, so only the length shrinks: the 10-bit
        // code 0xA becomes 4 bits and fills 640 to 703. Secondary indices 0 to 15 match no code
        // and stay invalid.
        if (code.length <= 8)
            fill(primary, 8, code.bits, code.length, entry);
        else
            fill(secondary, 10, code.bits, code.length - 6, entry);
    }
}

const CompressedCodeLookup& CompressedCodeLookupTables()
{
    static const CompressedCodeLookup tables;
    return tables;
}
