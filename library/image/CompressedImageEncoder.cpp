// The compressed image encoder: planes from 32-bit ARGB pixels, the
// forward transform and quantiser, and the entropy coding of each block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/Log.h"
#include "library/image/CompressedImage.h"
#include "library/image/CompressedImageTables.h"

namespace {

// Longest code of a plane block in bits: a DC of 16 bits (size code and
// difference), 63 escapes of 6 + 6 + 16 bits and the end of block.
constexpr uint64_t kMaxBlockBits = 16 + 63 * 28 + 2;
// One flag bit, then one bit for each of the 64 pixels when the flag is set.
constexpr uint64_t kKeyMaskBits = 1 + 64;

struct EncoderTables {
    float scale[64]; // t(u, v) at 8v + u
    float c4, c2m6, c2p6, c6;
    // Code of (run, level) for runs 0..31 and levels 1..40; length 0 = none.
    CompressedCode acCode[32][41] = {};
    EncoderTables()
    {
        const double pi = 3.14159265358979323846;
        double s[8];
        // These divisors undo the uneven gains that Forward8 leaves on its outputs. With the
        // 0.125, scale[0] is 0.125 / 8 = 1/64, so the DC coefficient is the mean of the block: a
        // flat plane of 255 sums to 16320 and comes out as 255, which still fits the 8-bit DC.
        s[0] = std::sqrt(8.0);
        for (int k = 1; k < 8; ++k)
            s[k] = 4.0 * std::cos(k * pi / 16.0);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                scale[8 * v + u] = float(0.125 / (s[u] * s[v]));
        c4 = float(std::cos(pi / 4));
        c2m6 = float(std::cos(pi / 8) - std::cos(3 * pi / 8));
        c2p6 = float(std::cos(pi / 8) + std::cos(3 * pi / 8));
        c6 = float(std::cos(3 * pi / 8));
        // Pairs absent from the list keep length 0, which sends WriteCompressedBlock to the escape
        // form. Each listed run and level must lie inside the array bounds.
        for (const CompressedAcCode& code : kCompressedAcCodes)
            acCode[code.run][code.level] = CompressedCode{code.bits, code.length};
    }
};

// The tables are built on the first call and shared read-only afterwards; the language makes that
// first initialisation safe across threads.
const EncoderTables& Tables()
{
    static const EncoderTables tables;
    return tables;
}

// One 8-point DCT in place over elements stride apart, using five multiplications. The outputs are
// not normalised: each carries its own gain, which EncoderTables::scale removes later, so the two
// must change together.
void Forward8(float* data, int32_t stride, const EncoderTables& t)
{
    // All inputs are copied first because the results overwrite the same elements.
    float s[8];
    for (int i = 0; i < 8; ++i)
        s[i] = data[i * stride];
    const float tmp0 = s[0] + s[7], tmp7 = s[0] - s[7];
    const float tmp1 = s[1] + s[6], tmp6 = s[1] - s[6];
    const float tmp2 = s[2] + s[5], tmp5 = s[2] - s[5];
    const float tmp3 = s[3] + s[4], tmp4 = s[3] - s[4];

    const float e10 = tmp0 + tmp3, e13 = tmp0 - tmp3;
    const float e11 = tmp1 + tmp2, e12 = tmp1 - tmp2;
    data[0] = e10 + e11;
    data[4 * stride] = e10 - e11;
    const float z1 = (e12 + e13) * t.c4;
    data[2 * stride] = e13 + z1;
    data[6 * stride] = e13 - z1;

    const float o10 = tmp4 + tmp5, o11 = tmp5 + tmp6, o12 = tmp6 + tmp7;
    // The shared term z5 lets the rotation of o10 and o12 take three multiplications instead of
    // four.
    const float z5 = (o10 - o12) * t.c6;
    const float z2 = t.c2m6 * o10 + z5;
    const float z4 = t.c2p6 * o12 + z5;
    const float z3 = o11 * t.c4;
    const float z11 = tmp7 + z3, z13 = tmp7 - z3;
    data[5 * stride] = z13 + z2;
    data[3 * stride] = z13 - z2;
    data[stride] = z11 + z4;
    data[7 * stride] = z11 - z4;
}

// Nearest integer, ties to even, held within the 32-bit range.
int32_t RoundToInt(float value)
{
    const float rounded = std::nearbyint(value);
    // The negated comparison is also true for NaN, which then becomes 0. Both range checks have to
    // precede the cast, since converting an out-of-range float to int32_t is undefined.
    if (!(rounded > -2147483648.0f))
        return rounded != rounded ? 0 : INT32_MIN;
    if (rounded >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(rounded);
}

int32_t SignificantBits(uint32_t value)
{
    // Zero is handled apart because __builtin_clz is undefined for it. A value of 5 gives 3.
    return value ? 32 - __builtin_clz(value) : 0;
}

// Pads the last partial word with zero bits so that WriteBits stores it; with nothing pending it
// adds nothing. Call it once, after the last block.
void FinishWriter(CompressedBitWriter& writer)
{
    if (writer.count > 0)
        WriteBits(writer, 0, 32 - writer.count);
}

} // namespace

// Appends the low n bits of value, highest bit first, for n up to 32. Between calls fewer than 32
// bits are pending, so the 64-bit accumulator cannot lose any. The mask lets callers pass negative
// numbers cast to unsigned.
void WriteBits(CompressedBitWriter& writer, uint32_t value, int32_t n)
{
    const uint64_t mask = n >= 32 ? 0xFFFFFFFFull : ((1ull << n) - 1);
    writer.accumulator = (writer.accumulator << n) | (uint64_t(value) & mask);
    writer.count += n;
    if (writer.count >= 32) {
        writer.count -= 32;
        // The oldest 32 bits leave and the rest stay pending: 30 pending bits plus 5 new ones make
        // 35, so one word goes out and 3 bits remain.
        const uint32_t word = uint32_t(writer.accumulator >> writer.count);
        writer.accumulator &= (1ull << writer.count) - 1;
        if (writer.written + 4 > writer.capacity || !writer.output) {
            // The word is dropped but the pending count is already reduced, so further calls keep
            // the invariant. The flag is not cleared here, and the caller must test it.
            writer.overflow = true;
            return;
        }
        uint8_t* at = writer.output + writer.written;
        // Words are stored low byte first whatever the host byte order, so the first bit of the
        // stream is the top bit of the fourth byte.
        at[0] = uint8_t(word);
        at[1] = uint8_t(word >> 8);
        at[2] = uint8_t(word >> 16);
        at[3] = uint8_t(word >> 24);
        writer.written += 4;
    }
}

void ForwardDctQuantise(const float plane[64], int32_t coefficients[64])
{
    const EncoderTables& t = Tables();
    float work[64];
    std::memcpy(work, plane, sizeof work);
    for (int x = 0; x < 8; ++x)
        Forward8(work + x, 8, t); // each column, over y
    for (int y = 0; y < 8; ++y)
        Forward8(work + 8 * y, 1, t); // each row, over x
    for (int i = 0; i < 64; ++i) {
        const float scaled = work[i] * t.scale[i];
        coefficients[i] = RoundToInt(scaled);
    }
}

// Writes the DC, then run and level pairs in zigzag order, then the end of block. With yuv the DC
// is coded as a difference from predictor, which is updated for the next block of that plane;
// otherwise the DC is written whole and predictor is left alone.
void WriteCompressedBlock(CompressedBitWriter& writer, const int32_t coefficients[64], int32_t& predictor, bool yuv)
{
    const int32_t dc = coefficients[0];
    if (yuv) {
        // Unsigned subtraction wraps, where a signed one could overflow.
        const int32_t difference = int32_t(uint32_t(dc) - uint32_t(predictor));
        predictor = dc;
        int32_t size;
        if (difference > 255 || difference < -255) {
            std::printf("warning:: DC value out of range (%d)\n", difference);
            size = 8;
        } else {
            size = SignificantBits(uint32_t(std::abs(difference)));
        }
        WriteBits(writer, kCompressedDcSizeCodes[size].bits, kCompressedDcSizeCodes[size].length);
        if (size > 0) {
            // Negative differences are offset so that their top bit is 0, while positive ones
            // start with 1. With size 3, a difference of 5 is written as 101 and -5 as -5 + 7 = 2,
            // or 010.
            const uint32_t value =
                difference < 0 ? uint32_t(difference) + ((1u << size) - 1u) : uint32_t(difference);
            WriteBits(writer, value, size);
        }
    } else {
        if (dc > 255 || dc < 0)
            std::printf("warning! DC out of range :%d\n", dc);
        WriteBits(writer, uint32_t(dc) & 0xFF, 8);
    }

    const EncoderTables& t = Tables();
    int32_t run = 0;
    for (int32_t k = 1; k < 64; ++k) {
        const int32_t level = coefficients[kCompressedZigZag[k]];
        if (level == 0) {
            ++run;
            continue;
        }
        // Widened to 64 bits because negating INT32_MIN does not fit in 32.
        int64_t magnitude = level < 0 ? -int64_t(level) : int64_t(level);
        if (magnitude > 255) {
            std::printf("warning:: AC value out of range (run=%d, signed_level=%d)\n", run, level);
            magnitude = 255;
        }
        const CompressedCode code = (run < 32 && magnitude <= 40) ? t.acCode[run][magnitude] : CompressedCode{0, 0};
        if (code.length != 0) {
            WriteBits(writer, code.bits, code.length);
            WriteBits(writer, level < 0 ? 1 : 0, 1);
        } else {
            WriteBits(writer, kCompressedEscape.bits, kCompressedEscape.length);
            WriteBits(writer, uint32_t(run), 6);
            // Levels from -127 to 127 take one byte. A lone level byte is never 0x00 or 0x80, so
            // these can mark a second byte: 200 becomes 0x00 0xC8 and -200 becomes 0x80 0x38.
            if (level > 127)
                WriteBits(writer, 0x00, 8);
            else if (level < -127)
                WriteBits(writer, 0x80, 8);
            WriteBits(writer, uint32_t(level) & 0xFF, 8);
        }
        run = 0;
    }
    // Zeros after the last nonzero level are not coded; this marker stands for them, and it is
    // written even when the block has no AC levels.
    WriteBits(writer, kCompressedEndOfBlock.bits, kCompressedEndOfBlock.length);
}

// Upper bound for the capacity to give EncodeCompressedImage, or 0 for dimensions it rejects. An 8
// x 8 image without alpha or masks needs at most 3 * 1782 = 5346 bits, rounded up to 168 words,
// plus the header.
size_t CompressedImageMaxSize(int32_t width, int32_t height, uint32_t flags)
{
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
        return 0;
    const uint64_t macroblocks = uint64_t((width + 7) / 8) * uint64_t((height + 7) / 8);
    const uint64_t planes = (flags & kEncodeAlpha) ? 4 : 3;
    const uint64_t perMacroblock = planes * kMaxBlockBits + ((flags & kEncodeKeyMasks) ? kKeyMaskBits : 0);
    const uint64_t words = (macroblocks * perMacroblock + 31) / 32;
    return size_t(kCompressedHeaderBytes) + size_t(words) * 4;
}

// Returns the bytes written, header included, or 0 on failure, when output may already be partly
// filled. Pitch is the byte distance between rows.
size_t EncodeCompressedImage(const uint8_t* pixels, uint8_t* output, size_t capacity, int32_t width, int32_t height,
                             int32_t pitch, int32_t /*reserved*/, uint32_t flags)
{
    const bool alpha = (flags & kEncodeAlpha) != 0;
    const bool keys = (flags & kEncodeKeyMasks) != 0;
    const bool yuv = (flags & kEncodeYuv) != 0;
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) {
        LogMessage("Compressed image: %d x %d does not fit the header\n", width, height);
        return 0;
    }
    if (yuv && keys) {
        LogMessage("Compressed image: the YUV variant with key masks is not encoded\n");
        return 0;
    }
    // Null pixels are accepted only for an empty image, which yields just the header.
    if (!output || capacity < size_t(kCompressedHeaderBytes) || (!pixels && width > 0 && height > 0))
        return 0;

    output[0] = uint8_t(width);
    output[1] = uint8_t(width >> 8);
    output[2] = uint8_t(height);
    output[3] = uint8_t(height >> 8);
    // With alpha alone this is 0x80 | 0x01 | 0x64 = 0xE5.
    output[4] = uint8_t((alpha ? 0x80 : 0) | (yuv ? 0x10 : 0) | (keys ? 0 : 1) | 0x64);
    output[5] = keys ? 255 : 0;
    output[6] = 0;
    output[7] = keys ? 255 : 0;

    CompressedBitWriter writer;
    writer.output = output + kCompressedHeaderBytes;
    writer.capacity = capacity - size_t(kCompressedHeaderBytes);
    // One predictor per plane, carried from block to block across the whole image, so block order
    // is part of the format. Starting from 0, the first difference is the DC itself.
    int32_t predictor[4] = {};
    float plane[4][64];
    int32_t coefficients[64];
    const int32_t planes = alpha ? 4 : 3;

    for (int32_t y = 0; y < height && !writer.overflow; y += 8) {
        const int32_t rows = std::min(8, height - y);
        for (int32_t x = 0; x < width && !writer.overflow; x += 8) {
            const int32_t columns = std::min(8, width - x);
            uint8_t mask[8] = {};
            for (int32_t r = 0; r < 8; ++r) {
                for (int32_t c = 0; c < 8; ++c) {
                    const int32_t i = 8 * r + c;
                    if (r >= rows || c >= columns) {
                        // Blocks crossing the right or bottom edge are filled with zeros, and
                        // their mask bits stay clear. A width of 13 leaves 5 real columns in the
                        // second block.
                        plane[0][i] = plane[1][i] = plane[2][i] = plane[3][i] = 0.0f;
                        continue;
                    }
                    uint32_t argb;
                    // Copying avoids an unaligned read, and the 64-bit offset keeps row times
                    // pitch from overflowing.
                    std::memcpy(&argb, pixels + int64_t(y + r) * pitch + int64_t(x + c) * 4, 4);
                    const uint32_t red = (argb >> 16) & 0xFF;
                    const uint32_t green = (argb >> 8) & 0xFF;
                    const uint32_t blue = argb & 0xFF;
                    // Pure magenta marks a keyed pixel whatever its alpha; the leftmost pixel
                    // takes the highest bit.
                    if (red == 255 && green == 0 && blue == 255)
                        mask[r] |= uint8_t(0x80 >> c);
                    plane[3][i] = float(argb >> 24);
                    if (!yuv) {
                        plane[0][i] = float(red);
                        plane[1][i] = float(green);
                        plane[2][i] = float(blue);
                    } else {
                        const float luma = 0.299f * float(red) + 0.587f * float(green) + 0.114f * float(blue);
                        // Luma is squeezed into 16 to 235 and the colour differences are centred
                        // on 128: white gives 16 + 218.14, rounded to 234, and black gives 16.
                        plane[0][i] = std::nearbyint(16.0f + 0.85546875f * luma);
                        plane[1][i] = std::nearbyint(128.0f + 0.875f * 0.5643341f * (float(blue) - luma));
                        plane[2][i] = std::nearbyint(128.0f + 0.875f * 0.7132667f * (float(red) - luma));
                    }
                }
            }
            // Planes are interleaved block by block, with alpha last and the key mask after them.
            for (int32_t p = 0; p < planes; ++p) {
                ForwardDctQuantise(plane[p], coefficients);
                WriteCompressedBlock(writer, coefficients, predictor[p], yuv);
            }
            if (keys) {
                bool any = false;
                for (uint8_t row : mask)
                    any = any || row != 0;
                WriteBits(writer, any ? 1 : 0, 1);
                if (any)
                    for (uint8_t row : mask)
                        WriteBits(writer, row, 8);
            }
        }
    }
    // Must come before the overflow test, because storing this last word can itself run out of
    // room.
    FinishWriter(writer);
    if (writer.overflow)
        return 0;
    return size_t(kCompressedHeaderBytes) + writer.written;
}
