/*
 * Turns a direction into an 11-bit angle using integers and a table only. IntArcTan2 takes the
 * magnitudes of both components, and SlopeAngle looks up the smaller over the larger, so one
 * eighth of a turn in the table serves all eight octants. The signs and the larger component then
 * choose the axis angle to add to or subtract from.
 */
#include "library/IntMath.h"


const uint16_t kIntSqrtSeeds[32] = {
    1,    2,    2,    4,     5,     8,     11,    16,    22,    32,    45,
    64,   90,   128,  181,   256,   362,   512,   724,   1024,  1448,  2048,
    2896, 4096, 5792, 8192,  11585, 16384, 23170, 32768, 46340, 65535,
};

const uint16_t kIntArcTanTable[257] = {
    0,   1,   2,   3,   5,   6,   7,   8,   10,  11,  12,  13,  15,  16,  17,  19,
    20,  21,  22,  24,  25,  26,  27,  29,  30,  31,  32,  34,  35,  36,  38,  39,
    40,  41,  43,  44,  45,  46,  48,  49,  50,  51,  53,  54,  55,  56,  57,  59,
    60,  61,  62,  64,  65,  66,  67,  68,  70,  71,  72,  73,  75,  76,  77,  78,
    79,  81,  82,  83,  84,  85,  87,  88,  89,  90,  91,  92,  94,  95,  96,  97,
    98,  99,  101, 102, 103, 104, 105, 106, 107, 109, 110, 111, 112, 113, 114, 115,
    116, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 129, 130, 131, 132, 133,
    134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 147, 148, 149, 150,
    151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166,
    167, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181,
    182, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 191, 192, 193, 194, 195,
    196, 197, 198, 198, 199, 200, 201, 202, 203, 203, 204, 205, 206, 207, 208, 208,
    209, 210, 211, 212, 212, 213, 214, 215, 216, 216, 217, 218, 219, 220, 220, 221,
    222, 223, 223, 224, 225, 226, 226, 227, 228, 229, 229, 230, 231, 232, 232, 233,
    234, 235, 235, 236, 237, 237, 238, 239, 239, 240, 241, 242, 242, 243, 244, 244,
    245, 246, 246, 247, 248, 248, 249, 250, 250, 251, 252, 252, 253, 254, 254, 255,
    256,
};

namespace {

// Negating as unsigned avoids signed overflow: INT32_MIN gives 2147483648.
uint32_t Magnitude(int32_t v)
{
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// The table angle of the slope smaller / larger (smaller <= larger, larger > 0).
// The product is formed in 64 bits so that large components keep their angle.
int32_t SlopeAngle(uint32_t smaller, uint32_t larger)
{
    // The quotient runs from 0 to 256; equal components reach 256, hence the table's 257 entries.
    const uint64_t i = (static_cast<uint64_t>(smaller) << 8) / larger;
    return kIntArcTanTable[i];
}

} // namespace

int32_t IntArcTan2(int32_t a, int32_t b)
{
    // Without this, SlopeAngle would divide by zero.
    if (a == 0 && b == 0) return 0;
    const uint32_t ma = Magnitude(a);
    const uint32_t mb = Magnitude(b);
    int32_t result;
    if (a >= 0) {
        if (b >= 0) {
            // For (100, 200) the slope index is 100 * 256 / 200 = 128, the table gives 151, and
            // the result is 1024 - 151 = 873.
            result = ma >= mb ? 512 + SlopeAngle(mb, ma) : 1024 - SlopeAngle(ma, mb);
        } else {
            result = ma >= mb ? 512 - SlopeAngle(mb, ma) : SlopeAngle(ma, mb);
        }
    } else {
        if (b >= 0) {
            result = ma >= mb ? 1536 - SlopeAngle(mb, ma) : 1024 + SlopeAngle(ma, mb);
        } else {
            result = ma >= mb ? 1536 + SlopeAngle(mb, ma) : 2048 - SlopeAngle(ma, mb);
        }
    }
    // Wraps a full turn to 0: (-1, -1000) has slope index 0 and arrives here as 2048.
    return result & 2047;
}

