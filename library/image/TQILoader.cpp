/*
 * Decodes a picture stored as 8x8 macroblocks of red, green and blue blocks, with optional alpha
 * and key masks, into 16-bit or 32-bit pixels. ReadImageFrom checks the header and destination,
 * builds the colour tables from the channel masks, then decodes the whole file from memory. Each
 * macroblock has its codes read, dequantised and inverse transformed into 16.16 samples, which the
 * tables turn into pixels. The tables and the decoder state are file-wide, so SetupTqiColourTables
 * must run before DecodeTqiImage and two decodes must not overlap.
 */
#include "library/image/TQILoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/RuntimeRandom.h"
#include "library/Stream.h"
#include "library/image/CompressedImageTables.h"

namespace {

int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

// ---- Colour tables ------------------------------------------------------------------------

constexpr int32_t kTableSize = 1024;
// The 1024 entries cover samples -384 to 639, because the transform can overshoot 0 to 255. Sample
// -10 uses entry 374, which packs 0, and sample 300 uses entry 684, which packs 255.
constexpr int32_t kTableBias = 384; // entry t + 384 packs sample t
// The start index k stays within 0 to 255 and the dither reads up to k + 3, so 258 is the last
// index needed.
constexpr int32_t kNoiseBytes = 259;

struct TqiColour {
    // red, green, blue, alpha; for 16-bit output the colour entries hold the
    // reduced value in the low bits and the dropped bits at bits 24 + n up.
    uint32_t table[4][kTableSize] = {};
    // Channel order is red, green, blue, alpha here too: the width of each mask, its lowest bit,
    // and the largest value it holds.
    int32_t bits[4] = {};
    int32_t shift[4] = {};
    uint32_t maximum[4] = {};
    uint32_t dropMask[3] = {}; // 0xFF000000 << n: the dropped bits of a 16-bit entry
    uint32_t alphaMask = 0;
    int32_t depth = 32;
    uint8_t noise[kNoiseBytes] = {};
    bool noiseFilled = false;
};
TqiColour g_tqi;

// 0xFF000000 << n, and value << count, as 0 for shifts of 32 or more.
inline uint32_t ShiftLeft(uint32_t value, int32_t count)
{
    return count < 32 ? value << count : 0u;
}

// ---- Bit reader and codes -----------------------------------------------------------------

struct TqiBits {
    // Position counts bits from the start of stream. Reads past the end give zeros instead of
    // failing, so callers have to look at damaged before they trust what they read.
    const uint8_t* stream = nullptr;
    size_t bytes = 0;
    uint64_t totalBits = 0;
    uint64_t position = 0;
    bool damaged = false;

    // The next 32 bits, first bit most significant; bits past the data read 0.
    uint32_t Peek32() const
    {
        // Bits are taken from little-endian 32-bit words, top bit first. Two words make a 64-bit
        // window, so 32 valid bits remain even after the largest shift of 31.
        const uint64_t word = position >> 5;
        uint64_t window;
        if ((word + 2) * 4 <= bytes) {
            uint32_t pair[2];
            std::memcpy(pair, stream + word * 4, 8); // two little-endian words
            window = uint64_t(pair[0]) << 32 | pair[1];
        } else {
            // Near the end the same window is built byte by byte in the order 3, 2, 1, 0, 7, 6, 5,
            // 4, with zeros for bytes that do not exist.
            window = 0;
            for (uint64_t i = 0; i < 8; ++i) {
                const uint64_t at = word * 4 + (i < 4 ? 3 - i : 11 - i);
                window |= uint64_t(at < bytes ? stream[at] : 0) << (8 * (7 - i));
            }
        }
        return uint32_t((window << (position & 31)) >> 32);
    }
    // n must be 1 to 32; 0 would shift a 32-bit value by 32, which is undefined.
    uint32_t Peek(int32_t n) const { return Peek32() >> (32 - n); }
    void Skip(int32_t n)
    {
        position += uint64_t(n);
        // Ending exactly on the last bit is allowed; one bit more sets the flag, and it stays set
        // until the next image resets the reader.
        if (position > totalBits)
            damaged = true;
    }
    uint32_t Read(int32_t n)
    {
        const uint32_t value = Peek(n);
        Skip(n);
        return value;
    }
};

using TqiCodeTables = CompressedCodeLookup;

const TqiCodeTables& TqiCodes()
{
    return CompressedCodeLookupTables();
}

// ---- Decoder state ------------------------------------------------------------------------

struct TqiDecoder {
    TqiBits bits;
    bool alphaPlane = false;
    bool keyMasks = false;
    uint32_t keyColour = 0;
    const TqiCodeTables* codes = nullptr;
    // Multipliers indexed by position in the block (8 times row plus column), not by zigzag order.
    const int32_t* q = nullptr;
    int32_t samples[4][64] = {}; // 16.16 per plane, 8y + x
    uint8_t keyMask[8] = {};     // one byte per row, bit 7 = column 0
    // Dither accumulators of the 8 pixel rows of the macroblock row.
    uint32_t dither[8][3] = {};
};
TqiDecoder g_tqiDecoder;

constexpr float kTqiC2M6 = 0.54119611f; // cos(pi/8) - cos(3pi/8)
constexpr float kTqiC2P6 = 1.30656302f; // cos(pi/8) + cos(3pi/8)
constexpr float kTqiC6 = 0.38268343f;   // cos(3pi/8)

// To the nearest integer, ties to even, held within the 32-bit range: the
// conversion in the floating-point unit's rounding mode, which this
// program leaves at its default (to nearest).
inline int32_t RoundToInt32(float value)
{
    // 2147483520 is the largest float below 2^31. The limit 2147483647 itself would round up to
    // 2^31 as a float, and converting that overflows.
    value = std::min(std::max(value, -2147483648.0f), 2147483520.0f);
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(value));
#else
    return int32_t(std::nearbyint(value));
#endif
}

// t / sqrt(2) as floor(t x 1518500250 / 2^31) on the signed 64-bit product.
inline uint32_t TqiHalfRoot(uint32_t t)
{
    // The shift rounds towards minus infinity: 65536 gives 46340, while -65536 gives -46341.
    return uint32_t(int32_t((int64_t(int32_t(t)) * 1518500250) >> 31));
}

// The 8-point inverse transform of in[0], in[step], ... into out[0],
// out[step], ...; 32-bit additions wrap.
inline void TqiInverse8(const int32_t* in, int32_t* out, int32_t step)
{
    // The values are held unsigned because signed overflow is undefined, while damaged or extreme
    // coefficients may overflow here.
    const uint32_t x0 = uint32_t(in[0]);
    const uint32_t x1 = uint32_t(in[step]);
    const uint32_t x2 = uint32_t(in[2 * step]);
    const uint32_t x3 = uint32_t(in[3 * step]);
    const uint32_t x4 = uint32_t(in[4 * step]);
    const uint32_t x5 = uint32_t(in[5 * step]);
    const uint32_t x6 = uint32_t(in[6 * step]);
    const uint32_t x7 = uint32_t(in[7 * step]);
    // With only the first input set, the full path would also give x0 in all eight outputs, so
    // this saves work without changing the result.
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        for (int32_t i = 0; i < 8; ++i)
            out[i * step] = int32_t(x0);
        return;
    }
    // Odd inputs: sums and differences are formed first, then the two differences z10 and z12 are
    // rotated in floating point and rounded back to integers. The product f is shared by both
    // results.
    const uint32_t z13 = x3 + x5;
    const uint32_t z10 = x5 - x3;
    const uint32_t z11 = x1 + x7;
    const uint32_t z12 = x1 - x7;
    const uint32_t r0 = z11 + z13;
    const float f10 = float(int32_t(z10));
    const float f12 = float(int32_t(z12));
    const float f = kTqiC6 * (f10 + f12);
    const uint32_t a = uint32_t(RoundToInt32(kTqiC2M6 * f10 + f));
    const uint32_t b = uint32_t(RoundToInt32(kTqiC2P6 * f12 - f));
    const uint32_t h = TqiHalfRoot(z11 - z13);
    const uint32_t p = a + h;
    const uint32_t q = h + b;
    const uint32_t r = b + r0;
    // Even inputs: e and o are the sum and difference of inputs 0 and 4, while g and k come from
    // inputs 2 and 6.
    const uint32_t e = x0 + x4;
    const uint32_t o = x0 - x4;
    const uint32_t g = TqiHalfRoot(x2 - x6);
    const uint32_t k = x2 + x6 + g;
    // Outputs n and 7 - n share the same even part, with the odd part added for one and subtracted
    // for the other.
    out[0] = int32_t((k + e) + r);
    out[7 * step] = int32_t((k + e) - r);
    out[step] = int32_t((g + o) + q);
    out[6 * step] = int32_t((g + o) - q);
    out[2 * step] = int32_t((o - g) + p);
    out[5 * step] = int32_t((o - g) - p);
    out[3 * step] = int32_t((e - k) + a);
    out[4 * step] = int32_t((e - k) - a);
}

// One plane block (8 plain DC bits, then the AC codes) into samples; false
// when the stream is damaged.
bool DecodeTqiPlane(int32_t plane)
{
    TqiDecoder& d = g_tqiDecoder;
    // A local copy of the reader, kept in registers; written back at the end.
    TqiBits bits = d.bits;
    // The destructor runs on every return, so the shared reader gets the new position and the
    // damaged flag on failure too. It is declared after bits and so is destroyed first, while bits
    // still exists.
    struct WriteBack {
        TqiBits& target;
        TqiBits& source;
        ~WriteBack() { target = source; }
    } writeBack{d.bits, bits};
    const uint32_t dc = bits.Read(8);
    int32_t block[64] = {};
    // The 8-bit DC value becomes 16.16: 200 is stored as 13107200. The largest, 255, still fits a
    // signed 32-bit integer.
    block[0] = int32_t(dc * 65536u);
    const TqiCodeTables& codes = *d.codes;
    const int32_t* q = d.q;
    bool anyAc = false;
    // k starts on the DC coefficient, and each code skips run zeros and then fills one place: runs
    // of 0 and then 2 fill zigzag places 1 and 4.
    for (int32_t k = 0;;) {
        int32_t run;
        int32_t level;
        const int32_t got = ReadCompressedAcCode(bits, codes, run, level);
        // A negative answer is a bad code and 0 ends the block; anything else delivers a run and a
        // level.
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (bits.damaged)
            return false;
        k += run + 1;
        // A run past the last coefficient would index outside the zigzag table, so it counts as
        // damage.
        if (k > 63) {
            bits.damaged = true;
            return false;
        }
        const int32_t at = kCompressedZigZag[k];
        // The product is unsigned so that an oversized level wraps rather than overflowing a
        // signed integer.
        block[at] = int32_t(uint32_t(level) * uint32_t(q[at]));
        anyAc = true;
    }
    // Catches an end code that was itself read from beyond the data; the check inside the loop is
    // not reached for it.
    if (bits.damaged)
        return false;
    int32_t* samples = d.samples[plane];
    // A block with only DC is flat, and both transform passes would just copy that value to all 64
    // samples.
    if (!anyAc) {
        std::fill(samples, samples + 64, block[0]);
        return true;
    }
    // Columns are transformed first, with a step of 8, and the rows of that result second, with a
    // step of 1.
    int32_t intermediate[64]; // m(u, y) at 8y + u
    for (int32_t u = 0; u < 8; ++u)
        TqiInverse8(block + u, intermediate + u, 8);
    for (int32_t y = 0; y < 8; ++y)
        TqiInverse8(intermediate + 8 * y, samples + 8 * y, 1);
    return true;
}

// The planes and the key mask of the next macroblock; false when damaged.
bool DecodeTqiMacroblockPlanes()
{
    TqiDecoder& d = g_tqiDecoder;
    // Without an alpha plane, samples[3] keeps old values, and the pixel routines must not read
    // it.
    const int32_t planes = d.alphaPlane ? 4 : 3;
    for (int32_t plane = 0; plane < planes; ++plane)
        if (!DecodeTqiPlane(plane))
            return false;
    // Cleared for each macroblock, since one without a mask would otherwise reuse the previous
    // macroblock's mask.
    std::memset(d.keyMask, 0, sizeof d.keyMask);
    // One flag bit says whether eight mask bytes follow. The bit is present only when the header
    // announces key masks, so reading it otherwise would shift all later codes.
    if (d.keyMasks && d.bits.Read(1)) {
        for (uint8_t& row : d.keyMask)
            row = uint8_t(d.bits.Read(8));
    }
    return !d.bits.damaged;
}

inline int32_t TqiIndex(int32_t value)
{
    // Clamping keeps even wild samples from damaged data inside the table.
    return std::min(std::max(value + kTableBias, 0), kTableSize - 1);
}

inline int32_t Floor16(int32_t sample)
{
    return sample >> 16;
}

// The 32-bit macroblock routine.
bool DecodeTqiBlock32(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows)
{
    // All planes are decoded before the first pixel is stored, so a damaged macroblock leaves its
    // own area of the destination untouched.
    if (!DecodeTqiMacroblockPlanes())
        return false;
    const TqiDecoder& d = g_tqiDecoder;
    const TqiColour& c = g_tqi;
    // Locals: the pixel stores may alias anything the compiler cannot see.
    const uint32_t* redTable = c.table[0];
    const uint32_t* greenTable = c.table[1];
    const uint32_t* blueTable = c.table[2];
    const uint32_t* alphaTable = c.table[3];
    const uint32_t keyColour = d.keyColour;
    const bool alphaPlane = d.alphaPlane;
    const uint32_t alphaMask = c.alphaMask;
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* row = destination + int64_t(r) * pitch;
        const int32_t* red = d.samples[0] + 8 * r;
        const int32_t* green = d.samples[1] + 8 * r;
        const int32_t* blue = d.samples[2] + 8 * r;
        const int32_t* alpha = d.samples[3] + 8 * r;
        const uint8_t mask = d.keyMask[r];
        for (int32_t x = 0; x < columns; ++x) {
            uint32_t pixel;
            // Bit 7 is the leftmost pixel: a mask of 0x81 keys columns 0 and 7.
            if (mask & (0x80 >> x)) {
                // The key colour is built from three channels only, so a keyed pixel has zero
                // alpha bits.
                pixel = keyColour;
            } else {
                // Colours are rounded by adding one half (32768) before the shift, so 1.5 gives 2.
                // Alpha is floored, so 1.5 gives 1.
                pixel = redTable[TqiIndex(int32_t(uint32_t(red[x]) + 32768u) >> 16)] |
                        greenTable[TqiIndex(int32_t(uint32_t(green[x]) + 32768u) >> 16)] |
                        blueTable[TqiIndex(int32_t(uint32_t(blue[x]) + 32768u) >> 16)] |
                        (alphaPlane ? alphaTable[TqiIndex(Floor16(alpha[x]))] : alphaMask);
            }
            // Copying the bytes puts no alignment demand on the destination.
            std::memcpy(row + 4 * x, &pixel, 4);
        }
    }
    return true;
}

// The 16-bit macroblock routine, dithered: each channel adds the bits its
// reduction drops to the row's accumulator and rounds up on its carry.
bool DecodeTqiBlock16(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows)
{
    if (!DecodeTqiMacroblockPlanes())
        return false;
    TqiDecoder& d = g_tqiDecoder;
    const TqiColour& c = g_tqi;
    // Locals: the pixel stores may alias anything the compiler cannot see.
    const uint32_t keyPixel = d.keyColour | c.alphaMask;
    const uint32_t* tables[3] = {c.table[0], c.table[1], c.table[2]};
    const uint32_t drop[3] = {c.dropMask[0], c.dropMask[1], c.dropMask[2]};
    const uint32_t maximum[3] = {c.maximum[0], c.maximum[1], c.maximum[2]};
    const int32_t shift[3] = {c.shift[0], c.shift[1], c.shift[2]};
    const bool alphaPlane = d.alphaPlane;
    const uint32_t alphaMask = c.alphaMask;
    const int32_t alphaBits = c.bits[3];
    const int32_t alphaShift = c.shift[3];
    // Table indices of every sample first, in straight-line loops the
    // compiler can vectorise; the serial dither loop below only looks up.
    int32_t index[3][64];
    for (int32_t channel = 0; channel < 3; ++channel)
        for (int32_t i = 0; i < 64; ++i)
            index[channel][i] = TqiIndex(Floor16(d.samples[channel][i]));
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* row = destination + int64_t(r) * pitch;
        // The accumulators continue from the macroblock on the left, so the dither runs along the
        // whole picture row without a seam.
        uint32_t accumulator[3] = {d.dither[r][0], d.dither[r][1], d.dither[r][2]};
        const int32_t* planes[3] = {index[0] + 8 * r, index[1] + 8 * r, index[2] + 8 * r};
        const int32_t* alpha = d.samples[3] + 8 * r;
        const uint8_t mask = d.keyMask[r];
        for (int32_t x = 0; x < columns; ++x) {
            uint32_t pixel;
            if (mask & (0x80 >> x)) {
                pixel = keyPixel;
            } else {
                // The carry out of bit 31 of the accumulator rounds the channel up.
                auto channel = [&](int32_t i, int32_t at) __attribute__((always_inline)) {
                    // Example for 5 bits: sample 173 reduces to 21 with 5/8 dropped, so the entry
                    // is 0xA0000015. Added to an accumulator of 0x80000000, the fraction wraps to
                    // 0x20000000, and the carry raises the channel to 22.
                    const uint32_t e = tables[i][at];
                    const uint32_t f = e & drop[i];
                    const uint32_t sum = accumulator[i] + f;
                    // The cap matters for bright samples: 31 plus a carry would be 32, which
                    // spills into the neighbouring channel of the pixel.
                    const uint32_t v = std::min(e - f + (sum < f ? 1u : 0u), maximum[i]);
                    accumulator[i] = sum;
                    return v << shift[i];
                };
                pixel = channel(0, planes[0][x]) | channel(1, planes[1][x]) | channel(2, planes[2][x]);
                if (alphaPlane) {
                    const uint32_t a = uint32_t(std::clamp(Floor16(alpha[x]), 0, 255));
                    // Alpha is truncated, not dithered: with one alpha bit, 128 and above give 1
                    // and lower values give 0.
                    pixel |= alphaBits > 0 ? (a >> (8 - alphaBits)) << alphaShift : 0u;
                } else {
                    pixel |= alphaMask;
                }
            }
            const uint16_t value = uint16_t(pixel);
            std::memcpy(row + 2 * x, &value, 2);
        }
        d.dither[r][0] = accumulator[0];
        d.dither[r][1] = accumulator[1];
        d.dither[r][2] = accumulator[2];
    }
    return true;
}

} // namespace

bool ReadTqiHeader(const uint8_t* data, size_t size, int32_t* width, int32_t* height)
{
    if (!data || size < size_t(kTqiMinimumFileBytes))
        return false;
    // Sizes are signed 16-bit little-endian values, so stored values from 0x8000 up turn negative
    // and are refused below. Neither output is written on failure.
    const int32_t w = int16_t(uint16_t(data[0] | data[1] << 8));
    const int32_t h = int16_t(uint16_t(data[2] | data[3] << 8));
    if (w <= 0 || h <= 0)
        return false;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

int32_t SetupTqiColourTables(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask)
{
    const uint32_t masks[4] = {redMask, greenMask, blueMask, alphaMask};
    // More than 8 bits would make the shift by 8 - n negative. The check comes before any write,
    // so a refused set of masks leaves the earlier tables intact.
    for (uint32_t mask : masks)
        if (__builtin_popcount(mask) > 8)
            return -1;
    TqiColour& c = g_tqi;
    for (int32_t i = 0; i < 4; ++i) {
        c.bits[i] = __builtin_popcount(masks[i]);
        // Counting the trailing zeros of 0 is undefined, so an absent channel gets shift 0.
        c.shift[i] = masks[i] ? __builtin_ctz(masks[i]) : 0;
        c.maximum[i] = (1u << c.bits[i]) - 1u;
    }
    // Alpha is not counted: 5-6-5 and 5-5-5 with one alpha bit give 16, and 8-8-8 gives 32.
    c.depth = c.bits[0] + c.bits[1] + c.bits[2] <= 16 ? 16 : 32;
    c.alphaMask = alphaMask;
    for (int32_t channel = 0; channel < 4; ++channel) {
        const int32_t n = c.bits[channel];
        const int32_t s = c.shift[channel];
        if (channel < 3)
            c.dropMask[channel] = ShiftLeft(0xFF000000u, n);
        for (int32_t i = 0; i < kTableSize; ++i) {
            const uint32_t value = uint32_t(std::clamp(i - kTableBias, 0, 255));
            uint32_t entry = 0;
            if (n > 0) {
                const uint32_t reduced = value >> (8 - n);
                // In 32-bit output the entries are already in place and can be joined with OR. The
                // 16-bit colours stay unshifted because the dither may still add 1 to them.
                if (c.depth == 32 || channel == 3)
                    entry = reduced << s;
                else
                    entry = reduced | (ShiftLeft(value, 24 + n) & 0xFF000000u);
            }
            c.table[channel][i] = entry;
        }
    }
    // Filled on the first setup only; later calls change the tables but keep the noise.
    if (!c.noiseFilled) {
        for (uint8_t& byte : c.noise)
            byte = uint8_t(RuntimeRandom());
        c.noiseFilled = true;
    }
    return 0;
}

int32_t TqiOutputDepth()
{
    return g_tqi.depth;
}

int32_t DecodeTqiImage(const uint8_t* data, size_t size, uint8_t* destination, int32_t pitch, int32_t width,
                       int32_t height)
{
    if (!data || size < size_t(kTqiMinimumFileBytes) || !destination || width <= 0 || height <= 0)
        return -1;
    TqiDecoder& d = g_tqiDecoder;
    TqiColour& c = g_tqi;
    d.codes = &TqiCodes();
    d.q = CompressedDequantisationTable();
    d.keyColour = 0;
    for (int32_t channel = 0; channel < 3; ++channel) {
        // Header bytes 5 to 7 hold the key colour as red, green and blue. A red of 255 with 5 bits
        // at shift 11 becomes 31 and then 0xF800.
        if (c.bits[channel] > 0)
            d.keyColour |= uint32_t(data[5 + channel] >> (8 - c.bits[channel])) << c.shift[channel];
    }
    d.alphaPlane = (data[4] & 0x80) != 0;
    // The flag is inverted: a clear bit 0 means that key masks are present.
    d.keyMasks = (data[4] & 0x01) == 0;
    // A fresh reader also clears the damaged flag left by an earlier failed image.
    d.bits = TqiBits{};
    d.bits.stream = data + 8;
    d.bits.bytes = size - 8;
    d.bits.totalBits = uint64_t(size - 8) * 8;

    // The stream holds whole macroblocks only: a width of 13 rounds up to 16, so two are decoded
    // per row and the second stores 5 columns.
    const int32_t rowsUp = (height + 7) & ~7;
    const int32_t columnsUp = (width + 7) & ~7;
    const bool sixteen = c.depth == 16;
    int32_t k = 0;
    // A random start in the noise varies the dither from one decode to the next.
    if (sixteen)
        k = RuntimeRandom() & 0xFF;
    for (int32_t y = 0; y < rowsUp; y += 8) {
        if (sixteen) {
            for (int32_t r = 0; r < 8; ++r) {
                // The mask keeps the noise bits that line up with the dropped bits. With 5 channel
                // bits, a noise byte of 0xB7 seeds the accumulator with 0xA0000000.
                d.dither[r][0] = (uint32_t(c.noise[k + 1]) << 24) & c.dropMask[0];
                d.dither[r][1] = (uint32_t(c.noise[k + 2]) << 24) & c.dropMask[1];
                d.dither[r][2] = (uint32_t(c.noise[k + 3]) << 24) & c.dropMask[2];
                k = (k + 5) & 0xFF;
            }
        }
        const int32_t rows = std::min(8, height - y);
        for (int32_t x = 0; x < columnsUp; x += 8) {
            const int32_t columns = std::min(8, width - x);
            uint8_t* block = destination + int64_t(y) * pitch + int64_t(x) * (sixteen ? 2 : 4);
            const bool ok = sixteen ? DecodeTqiBlock16(block, pitch, columns, rows)
                                    : DecodeTqiBlock32(block, pitch, columns, rows);
            if (!ok) {
                LogMessage("TQI: damaged stream at macroblock (%d, %d)\n", x / 8, y / 8);
                // Codes have variable length, so nothing after the damage can be located.
                // Macroblocks already drawn stay in the destination.
                return -1;
            }
        }
    }
    return 0;
}

int32_t QvTQILoader::ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header)
{
    if (!file || file->GetSize() < kTqiMinimumFileBytes || file->Seek(0, kSeekSet) != 0) {
        LogMessage("TQI: file shorter than %d bytes\n", kTqiMinimumFileBytes);
        return Answer(result, -1);
    }
    uint8_t bytes[kTqiMinimumFileBytes];
    int32_t width = 0;
    int32_t height = 0;
    if (file->Read(bytes, kTqiMinimumFileBytes) != kTqiMinimumFileBytes ||
        !ReadTqiHeader(bytes, sizeof bytes, &width, &height)) {
        LogMessage("TQI: no picture of a positive size\n");
        return Answer(result, -1);
    }
    // With no header given, the loader's own Header is filled directly.
    QvSurface& target = header ? *header : Header;
    target.format = PixelFormatARGB8888;
    target.data = nullptr;
    target.width = width;
    target.height = height;
    target.pitch = 4 * width;
    // Header must hold the size in either case, because ReadImageFrom compares the destination
    // with it.
    if (&target != &Header)
        Header = target;
    return Answer(result, 0);
}

int32_t QvTQILoader::ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                                   QvSurface* header)
{
    if (!destination || !destination->data || !file)
        return Answer(result, -1);
    const uint32_t bytesPerPixel = destination->BytesPerPixel();
    if (bytesPerPixel != 2 && bytesPerPixel != 4) {
        LogMessage("TQI: destination of %u bytes per pixel\n", bytesPerPixel);
        return Answer(result, -1);
    }
    int32_t status = -1;
    ReadHeaderFrom(&status, file, header);
    if (status != 0)
        return Answer(result, -1);
    // The width must match exactly, since it sets how many macroblocks are read per row; another
    // width would put later blocks in the wrong places. A shorter destination only stops the
    // decoding early.
    if (destination->width != Header.width) {
        LogMessage("TQI: destination %d pixels wide for a picture of %d\n", destination->width, Header.width);
        return Answer(result, -1);
    }
    const QvPixelFormat& format = destination->format;
    // The second test stops a pixel size that disagrees with the masks, such as 5-6-5 masks in a
    // 4-byte format, for which the decoder would write 2-byte pixels.
    if (SetupTqiColourTables(format.redMask, format.greenMask, format.blueMask, format.alphaMask) != 0 ||
        uint32_t(TqiOutputDepth()) != bytesPerPixel * 8) {
        LogMessage("TQI: destination channels do not fit its depth\n");
        return Answer(result, -1);
    }
    const int32_t size = file->GetSize();
    // Reading the header moved the file position, and the decoder expects the data from the first
    // byte.
    if (size < kTqiMinimumFileBytes || file->Seek(0, kSeekSet) != 0)
        return Answer(result, -1);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(size)]);
    if (!data || file->Read(data.get(), size) != size)
        return Answer(result, -1);
    // A destination taller than the image: only the image's rows.
    const int32_t rows = std::min(destination->height, Header.height);
    return Answer(result, DecodeTqiImage(data.get(), size_t(size), destination->data, destination->pitch,
                                         destination->width, rows));
}

bool QvTQILoader::IsOwnFormat(FileSystem::QvFile*)
{
    // The header has no signature to test, so any file is accepted, even a null one. When loaders
    // are tried in turn, none after this one would be reached.
    return true;
}
