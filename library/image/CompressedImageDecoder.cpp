// The compressed image decoder: colour tables, the bit reader, block
// decoding, the inverse transform and the four macroblock routines.
//
// Arithmetic on samples is done on unsigned 32-bit values, so that damaged
// data (huge levels, DC predictors that run away) wraps instead of
// overflowing; float-to-integer conversions saturate.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The transform's lanes and the pixel loops are written to run in vector
// registers; g++ at -O2 only vectorises loops that need no run-time checks,
// so this file asks it to weigh the cost as it does at -O3. The arithmetic
// is the same IEEE single-precision and integer arithmetic either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

#include "library/Log.h"
#include "library/image/CompressedImage.h"
#include "library/image/CompressedImageTables.h"

namespace {

// ---- Colour tables ------------------------------------------------------------------------

constexpr int32_t kTableSize = 1024;
constexpr int32_t kTableBias = 384; // entry t + 384 packs sample t

// What a table entry does to a sample clamped to 0..255: shift right,
// shift left, keep the mask's bits. The vector path packs by these instead
// of reading the table; both give the table's entry.
struct Packing {
    int32_t right = 0;
    int32_t left = 0;
    uint32_t mask = 0;
};

struct ColourState {
    uint32_t table[4][kTableSize] = {}; // red, green, blue, alpha
    uint32_t alphaMask = 0;
    int32_t depth = 32;
    bool built = false;
    uint32_t masks[4] = {};
    Packing channel[4];
};
ColourState g_colour;

int32_t CountBits(uint32_t mask)
{
    return __builtin_popcount(mask);
}

int32_t LowestBit(uint32_t mask)
{
    return mask ? __builtin_ctz(mask) : 0;
}

void BuildTable(uint32_t* table, uint32_t mask)
{
    const int32_t n = CountBits(mask);
    const int32_t s = LowestBit(mask);
    if (n == 0) {
        std::fill(table, table + kTableSize, 0u);
        return;
    }
    // Masks wider than 8 bits are outside the format's use; they keep the
    // 8 bits at the channel's top rather than shifting by a negative count.
    const int32_t right = n < 8 ? 8 - n : 0;
    const int32_t left = std::min(31, s + (n > 8 ? n - 8 : 0));
    for (int32_t i = 0; i < kTableSize; ++i) {
        const uint32_t c = uint32_t(std::clamp(i - kTableBias, 0, 255));
        table[i] = ((c >> right) << left) & mask;
    }
}

Packing ChannelPacking(uint32_t mask)
{
    const int32_t n = CountBits(mask);
    const int32_t s = LowestBit(mask);
    Packing p;
    if (n == 0)
        return p; // mask 0: every entry 0
    p.right = n < 8 ? 8 - n : 0;
    p.left = std::min(31, s + (n > 8 ? n - 8 : 0));
    p.mask = mask;
    return p;
}

inline uint32_t Pack(int32_t channel, int32_t value)
{
    const int32_t index = std::clamp(value + kTableBias, 0, kTableSize - 1);
    return g_colour.table[channel][index];
}

// ---- Bit reader ---------------------------------------------------------------------------

struct BitReader {
    const uint8_t* stream = nullptr;
    size_t bytes = 0;
    uint64_t totalBits = 0;
    uint64_t position = 0;
    bool damaged = false;

    // The 64 bits from word index on, near the end of the stream: bytes
    // past the end read as 0.
    __attribute__((noinline)) uint64_t TailWindow(uint64_t index) const
    {
        uint64_t window = 0;
        for (uint64_t i = 0; i < 8; ++i) {
            const uint64_t at = index * 4 + (i < 4 ? 3 - i : 7 - (i - 4));
            const uint64_t byte = at < bytes ? stream[at] : 0;
            window |= byte << (8 * (7 - i));
        }
        return window;
    }
    // The next 32 bits, first bit most significant, through a 64-bit window
    // of two adjacent words.
    __attribute__((always_inline)) uint32_t Peek32() const
    {
        const uint64_t word = position >> 5;
        uint64_t window;
        if ((word + 2) * 4 <= bytes) {
            uint32_t pair[2];
            std::memcpy(pair, stream + word * 4, 8); // two little-endian words
            window = uint64_t(pair[0]) << 32 | pair[1];
        } else {
            window = TailWindow(word);
        }
        return uint32_t((window << (position & 31)) >> 32);
    }
    uint32_t Peek(int32_t n) const { return Peek32() >> (32 - n); }
    void Skip(int32_t n)
    {
        position += uint64_t(n);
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

// ---- Code tables --------------------------------------------------------------------------

using CodeEntry = CompressedCodeEntry;
using CodeTables = CompressedCodeLookup;
constexpr uint8_t kRunLevel = kCompressedCodeRunLevel;
constexpr uint8_t kEnd = kCompressedCodeEnd;
constexpr uint8_t kEscape = kCompressedCodeEscape;
constexpr uint8_t kLong = kCompressedCodeLong;

const CodeTables& Codes()
{
    return CompressedCodeLookupTables();
}

// ---- Decoder state ------------------------------------------------------------------------

struct DecoderState {
    BitReader bits;
    uint32_t predictor[4] = {};
    bool alphaPlane = false;
    bool keyMasks = false;
    uint32_t keyColour = 0;
    const CodeTables* codes = nullptr;
    const int32_t* q = nullptr;
    int32_t coefficients[64] = {};
    int32_t samples[4][64] = {}; // 16.16 per plane
    uint8_t keyMask[8] = {};     // one byte per row, bit 7 = column 0
};
DecoderState g_decoder;

// Truncates toward zero, held within the 32-bit range (the largest float
// below 2^31 is 2^31 - 128). The inputs are finite: sums of integers.
inline int32_t SaturateToInt32(float value)
{
    return int32_t(std::min(std::max(value, -2147483648.0f), 2147483520.0f));
}

constexpr float kC2M6 = 0.54119611f; // cos(pi/8) - cos(3pi/8)
constexpr float kC2P6 = 1.30656302f; // cos(pi/8) + cos(3pi/8)
constexpr float kC6 = 0.38268343f;   // cos(3pi/8)

// t / sqrt(2) as 2 x floor(t x 1518500250 / 2^32), t signed: the high word
// of the unsigned product, less the constant when t is negative (the
// two's-complement correction), which vectorises where a signed 64-bit
// product does not.
constexpr uint32_t kHalfRootFactor = 1518500250u; // 2^31 / sqrt(2), rounded
inline uint32_t HalfRoot(uint32_t t)
{
    const uint32_t high = uint32_t((uint64_t(t) * kHalfRootFactor) >> 32);
    return (high - (int32_t(t) < 0 ? kHalfRootFactor : 0u)) * 2u;
}

// Eight 8-point inverse transforms side by side: lane j takes input k from
// in[8k + j] and gives output k to out[8k + j]. One straight-line body per
// lane, so the compiler can run the lanes in vector registers.
inline void Inverse8Lanes(const int32_t* __restrict in, int32_t* __restrict out)
{
    for (int32_t j = 0; j < 8; ++j) {
        const uint32_t x0 = uint32_t(in[j]);
        const uint32_t x1 = uint32_t(in[8 + j]);
        const uint32_t x2 = uint32_t(in[16 + j]);
        const uint32_t x3 = uint32_t(in[24 + j]);
        const uint32_t x4 = uint32_t(in[32 + j]);
        const uint32_t x5 = uint32_t(in[40 + j]);
        const uint32_t x6 = uint32_t(in[48 + j]);
        const uint32_t x7 = uint32_t(in[56 + j]);

        const uint32_t z13 = x3 + x5;
        const uint32_t z10 = x5 - x3;
        const uint32_t z11 = x1 + x7;
        const uint32_t z12 = x1 - x7;
        const uint32_t r0 = z11 + z13;
        const float f10 = float(int32_t(z10));
        const float f12 = float(int32_t(z12));
        const float f = kC6 * (f10 + f12);
        const uint32_t a = uint32_t(SaturateToInt32(kC2M6 * f10 + f));
        const uint32_t b = uint32_t(SaturateToInt32(kC2P6 * f12 - f));
        const uint32_t h = HalfRoot(z11 - z13);
        const uint32_t p = a + h;
        const uint32_t q = h + b;
        const uint32_t r = b + r0;

        const uint32_t e = x0 + x4;
        const uint32_t o = x0 - x4;
        const uint32_t g = HalfRoot(x2 - x6);
        const uint32_t k = x2 + x6 + g;

        out[j] = int32_t((k + e) + r);
        out[56 + j] = int32_t((k + e) - r);
        out[8 + j] = int32_t((g + o) + q);
        out[48 + j] = int32_t((g + o) - q);
        out[16 + j] = int32_t((o - g) + p);
        out[40 + j] = int32_t((o - g) - p);
        out[24 + j] = int32_t((e - k) + a);
        out[32 + j] = int32_t((e - k) - a);
    }
}

inline void Transpose8(const int32_t* in, int32_t* out)
{
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            out[8 * c + r] = in[8 * r + c];
}

// Both passes: coefficients (8v + u) to samples (8y + x). With only
// vertical frequency 0 present every column's outputs equal its first
// input, exactly, so the first pass is a copy.
inline void InverseDct(const int32_t* coefficients, int32_t* samples, bool firstRowOnly)
{
    int32_t intermediate[64]; // m(u, y) at 8y + u
    int32_t work[64];
    if (firstRowOnly) {
        for (int32_t y = 0; y < 8; ++y)
            std::memcpy(intermediate + 8 * y, coefficients, 8 * sizeof(int32_t));
    } else {
        Inverse8Lanes(coefficients, intermediate); // lane u: the column over v
    }
    Transpose8(intermediate, work);            // m(u, y) at 8u + y
    Inverse8Lanes(work, intermediate);         // lane y: the row over u; sample (x, y) at 8x + y
    Transpose8(intermediate, samples);
}

// One plane block into samples; false when the stream is damaged.
bool DecodePlane(int32_t plane, bool yuv)
{
    DecoderState& d = g_decoder;
    BitReader& bits = d.bits;
    uint32_t dc;
    if (!yuv) {
        dc = bits.Read(8);
    } else {
        // Chrominance DC size: 00 = 0, 01 = 1, 10 = 2, then n ones and a
        // zero for size n + 1 (3 to 8).
        const uint32_t peek = bits.Peek(9);
        int32_t size;
        int32_t length;
        if ((peek >> 8) == 0) {
            size = int32_t((peek >> 7) & 1);
            length = 2;
        } else {
            int32_t ones = __builtin_clz(~(peek << 23) | 0x7F);
            if (ones == 1) {
                size = 2;
                length = 2;
            } else if (ones <= 7) {
                size = ones + 1;
                length = ones + 1;
            } else {
                bits.damaged = true;
                return false;
            }
        }
        bits.Skip(length);
        uint32_t difference = 0;
        if (size > 0) {
            const uint32_t value = bits.Read(size);
            difference = (value >> (size - 1)) ? value : value - ((1u << size) - 1u);
        }
        d.predictor[plane] += difference;
        dc = d.predictor[plane];
        if (bits.Peek(2) == kCompressedEndOfBlock.bits) {
            bits.Skip(2);
            const int32_t flat = int32_t(dc * 65536u);
            std::fill(d.samples[plane], d.samples[plane] + 64, flat);
            return !bits.damaged;
        }
    }

    int32_t* block = d.coefficients;
    std::memset(block, 0, sizeof d.coefficients);
    block[0] = int32_t(dc * 65536u);
    const CodeTables& codes = *d.codes;
    uint32_t rowsUsed = 0; // bit v: a coefficient of vertical frequency v was placed
    for (int32_t k = 0;;) {
        int32_t run;
        int32_t level;
        const int32_t got = ReadCompressedAcCode(bits, codes, run, level);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (bits.damaged)
            return false;
        k += run + 1;
        if (k > 63) {
            bits.damaged = true;
            return false;
        }
        const int32_t at = kCompressedZigZag[k];
        block[at] = level * d.q[at];
        rowsUsed |= 1u << (at >> 3);
    }
    if (bits.damaged)
        return false;
    if (rowsUsed == 0) {
        // DC alone: every output of the transform is the DC, exactly.
        std::fill(d.samples[plane], d.samples[plane] + 64, block[0]);
        return true;
    }
    InverseDct(block, d.samples[plane], rowsUsed == 1);
    return true;
}

// All planes of the next macroblock, and its key mask; false when damaged.
bool DecodeMacroblockPlanes(bool yuv)
{
    DecoderState& d = g_decoder;
    const int32_t planes = d.alphaPlane ? 4 : 3;
    for (int32_t plane = 0; plane < planes; ++plane)
        if (!DecodePlane(plane, yuv))
            return false;
    std::memset(d.keyMask, 0, sizeof d.keyMask);
    if (!yuv && d.keyMasks && d.bits.Read(1)) {
        for (uint8_t& row : d.keyMask)
            row = uint8_t(d.bits.Read(8));
    }
    return !d.bits.damaged;
}

inline int32_t Rounded(int32_t sample)
{
    return int32_t(uint32_t(sample) + 32768u) >> 16;
}

template <typename Pixel>
inline void Store(uint8_t* row, int32_t column, uint32_t value)
{
    const Pixel pixel = Pixel(value);
    std::memcpy(row + size_t(column) * sizeof(Pixel), &pixel, sizeof(Pixel));
}

// The table index of each sample of a plane: (value >> 16) + 384, held
// within the table. Straight-line loops over all 64 samples, which the
// compiler can vectorise.
inline int32_t TableIndex(int32_t shifted)
{
    return std::min(std::max(shifted + kTableBias, 0), kTableSize - 1);
}

// Packs the pixels from the channels' table indices; a key pixel (its mask
// bit set) is key instead.
template <typename Pixel>
void WritePixels(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows, const int32_t* red,
                 const int32_t* green, const int32_t* blue, const uint8_t* keyMask, uint32_t key)
{
    const DecoderState& d = g_decoder;
    const uint32_t* redTable = g_colour.table[0];
    const uint32_t* greenTable = g_colour.table[1];
    const uint32_t* blueTable = g_colour.table[2];
    uint32_t alpha[64];
    if (d.alphaPlane) {
        for (int32_t i = 0; i < 64; ++i)
            alpha[i] = g_colour.table[3][TableIndex(d.samples[3][i] >> 16)]; // truncated, not rounded
    } else {
        std::fill(alpha, alpha + 64, g_colour.alphaMask);
    }
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = destination + int64_t(y) * pitch;
        const uint8_t mask = keyMask ? keyMask[y] : 0;
        for (int32_t x = 0; x < columns; ++x) {
            const int32_t i = 8 * y + x;
            uint32_t value = redTable[red[i]] | greenTable[green[i]] | blueTable[blue[i]] | alpha[i];
            if (mask & (0x80 >> x))
                value = key;
            Store<Pixel>(row, x, value);
        }
    }
}

template <typename Pixel>
int32_t DecodeYuvBlock(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows)
{
    if (!DecodeMacroblockPlanes(true))
        return -1;
    const DecoderState& d = g_decoder;
    int32_t red[64];
    int32_t green[64];
    int32_t blue[64];
    for (int32_t i = 0; i < 64; ++i) {
        const float y1 = 1.169f * float(int32_t(uint32_t(d.samples[0][i]) - 16u * 65536u));
        const float cb = float(int32_t(uint32_t(d.samples[1][i]) - 128u * 65536u));
        const float cr = float(int32_t(uint32_t(d.samples[2][i]) - 128u * 65536u));
        red[i] = TableIndex(SaturateToInt32(y1 + 1.602f * cr + 32776.0f) >> 16);
        green[i] = TableIndex(SaturateToInt32(y1 + (-0.391f * cb - 0.813f * cr) + 32776.0f) >> 16);
        blue[i] = TableIndex(SaturateToInt32(y1 + 2.025f * cb + 32776.0f) >> 16);
    }
    WritePixels<Pixel>(destination, pitch, columns, rows, red, green, blue, nullptr, 0);
    return 0;
}

template <typename Pixel>
int32_t DecodeRgbBlock(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows)
{
    if (!DecodeMacroblockPlanes(false))
        return -1;
    const DecoderState& d = g_decoder;
    int32_t red[64];
    int32_t green[64];
    int32_t blue[64];
    for (int32_t i = 0; i < 64; ++i) {
        red[i] = TableIndex(Rounded(d.samples[0][i]));
        green[i] = TableIndex(Rounded(d.samples[1][i]));
        blue[i] = TableIndex(Rounded(d.samples[2][i]));
    }
    // Key pixels carry every alpha bit at 16 bits, none at 32.
    const uint32_t key = sizeof(Pixel) == 2 ? (d.keyColour | g_colour.alphaMask) : d.keyColour;
    WritePixels<Pixel>(destination, pitch, columns, rows, red, green, blue, d.keyMasks ? d.keyMask : nullptr, key);
    return 0;
}

// ---- The vector path ----------------------------------------------------------------------
//
// DecodeCompressedImage's usual way through an image: the same arithmetic
// as the macroblock routines above, reorganised for speed. The stream is
// read through a 64-bit register refilled a word at a time; the common
// run/level codes come with their sign bit from one table lookup; a
// macroblock's planes are all read before any is transformed; the
// transform runs four lanes wide in SSE2 registers, or eight with AVX2
// where the processor has it, and its output stays transposed (sample
// (x, y) at 8x + y) through the colour conversion, so that one transpose
// of the packed pixels replaces one per plane; the colour tables are
// replaced by the clamp, shifts and mask that built them. A macroblock
// found damaged is decoded again, from its first bit, by the macroblock
// routine, which reports it exactly as without this path.
#if defined(__SSE2__)

struct FastBits {
    const uint8_t* stream = nullptr;
    size_t bytes = 0;
    size_t next = 0;     // byte offset of the next word to load
    uint64_t buffer = 0; // the next bits from bit 63 down, zeros below them
    int32_t count = 0;   // bits held in buffer

    uint64_t Position() const { return uint64_t(next) * 8 - uint64_t(count); }

    // The word at next; bytes past the end of the data read as 0.
    uint32_t LoadWord()
    {
        uint32_t word = 0;
        if (next + 4 <= bytes) {
            std::memcpy(&word, stream + next, 4); // little-endian
        } else {
            for (size_t i = 0; i < 4; ++i)
                if (next + i < bytes)
                    word |= uint32_t(stream[next + i]) << (8 * i);
        }
        next += 4;
        return word;
    }
    // At least 33 bits held afterwards.
    void Refill()
    {
        while (count <= 32) {
            buffer |= uint64_t(LoadWord()) << (32 - count);
            count += 32;
        }
    }
    void Seek(uint64_t position)
    {
        next = size_t(position >> 5) * 4;
        buffer = 0;
        count = 0;
        Refill();
        Consume(int32_t(position & 31));
    }
    // n from 1 to 32; as many bits must be held.
    uint32_t Peek(int32_t n) const { return uint32_t(buffer >> (64 - n)); }
    void Consume(int32_t n)
    {
        buffer <<= n;
        count -= n;
    }
    uint32_t Take(int32_t n)
    {
        const uint32_t value = Peek(n);
        Consume(n);
        return value;
    }
};

// Codes by their first 10 bits: a run/level code of up to 9 bits together
// with its sign bit (length counts both), the end of block, or 0 for the
// rest (escape, longer codes, no code), which go through the code tables.
constexpr int32_t kFastIndexBits = 10;
struct FastEntry {
    int8_t level = 0; // signed
    uint8_t run = 0;
    uint8_t length = 0;
    uint8_t kind = kCompressedCodeInvalid;
};
struct FastCodeTable {
    FastEntry entries[1 << kFastIndexBits];
    uint8_t scan[64];  // block index of scan position k
    int32_t scanQ[64]; // its dequantisation factor
    FastCodeTable()
    {
        const int32_t* q = CompressedDequantisationTable();
        for (int32_t k = 0; k < 64; ++k) {
            scan[k] = kCompressedZigZag[k];
            scanQ[k] = q[kCompressedZigZag[k]];
        }
        auto fill = [this](uint32_t code, int32_t length, FastEntry entry) {
            const int32_t spare = kFastIndexBits - length;
            for (uint32_t low = 0; low < (1u << spare); ++low)
                entries[(code << spare) | low] = entry;
        };
        fill(kCompressedEndOfBlock.bits, kCompressedEndOfBlock.length, FastEntry{0, 0, 2, kEnd});
        for (const CompressedAcCode& code : kCompressedAcCodes) {
            if (code.length + 1 > kFastIndexBits)
                continue;
            for (uint32_t sign = 0; sign < 2; ++sign) {
                const int32_t level = sign ? -int32_t(code.level) : int32_t(code.level);
                fill(uint32_t(code.bits) << 1 | sign, code.length + 1,
                     FastEntry{int8_t(level), code.run, uint8_t(code.length + 1), kRunLevel});
            }
        }
    }
};

const FastCodeTable& FastCodes()
{
    static const FastCodeTable table;
    return table;
}

inline void FillBlock(int32_t* out, int32_t value)
{
    const __m128i v = _mm_set1_epi32(value);
    for (int32_t i = 0; i < 64; i += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), v);
}

// H(t) on four lanes: the high words of the unsigned products, corrected
// for negative t, doubled.
inline __m128i HalfRoot4(__m128i t)
{
    const __m128i factor = _mm_set1_epi32(int32_t(kHalfRootFactor));
    const __m128i even = _mm_mul_epu32(t, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(t, 32), factor);
    const __m128i high = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
    const __m128i corrected = _mm_sub_epi32(high, _mm_and_si128(_mm_srai_epi32(t, 31), factor));
    return _mm_add_epi32(corrected, corrected);
}

inline __m128i Saturate4(__m128 value)
{
    value = _mm_max_ps(value, _mm_set1_ps(-2147483648.0f));
    value = _mm_min_ps(value, _mm_set1_ps(2147483520.0f));
    return _mm_cvttps_epi32(value);
}

inline __m128i Load4(const int32_t* p)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store4(int32_t* p, __m128i v)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}

// Inverse8Lanes for four lanes (in and out 16-byte aligned, rows 8 apart).
inline void Inverse4Lanes(const int32_t* in, int32_t* out)
{
    const __m128i x0 = Load4(in);
    const __m128i x1 = Load4(in + 8);
    const __m128i x2 = Load4(in + 16);
    const __m128i x3 = Load4(in + 24);
    const __m128i x4 = Load4(in + 32);
    const __m128i x5 = Load4(in + 40);
    const __m128i x6 = Load4(in + 48);
    const __m128i x7 = Load4(in + 56);

    const __m128i z13 = _mm_add_epi32(x3, x5);
    const __m128i z10 = _mm_sub_epi32(x5, x3);
    const __m128i z11 = _mm_add_epi32(x1, x7);
    const __m128i z12 = _mm_sub_epi32(x1, x7);
    const __m128i r0 = _mm_add_epi32(z11, z13);
    const __m128 f10 = _mm_cvtepi32_ps(z10);
    const __m128 f12 = _mm_cvtepi32_ps(z12);
    const __m128 f = _mm_mul_ps(_mm_set1_ps(kC6), _mm_add_ps(f10, f12));
    const __m128i a = Saturate4(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kC2M6), f10), f));
    const __m128i b = Saturate4(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(kC2P6), f12), f));
    const __m128i h = HalfRoot4(_mm_sub_epi32(z11, z13));
    const __m128i p = _mm_add_epi32(a, h);
    const __m128i q = _mm_add_epi32(h, b);
    const __m128i r = _mm_add_epi32(b, r0);

    const __m128i e = _mm_add_epi32(x0, x4);
    const __m128i o = _mm_sub_epi32(x0, x4);
    const __m128i g = HalfRoot4(_mm_sub_epi32(x2, x6));
    const __m128i k = _mm_add_epi32(_mm_add_epi32(x2, x6), g);

    const __m128i ke = _mm_add_epi32(k, e);
    const __m128i go = _mm_add_epi32(g, o);
    const __m128i og = _mm_sub_epi32(o, g);
    const __m128i ek = _mm_sub_epi32(e, k);
    Store4(out, _mm_add_epi32(ke, r));
    Store4(out + 56, _mm_sub_epi32(ke, r));
    Store4(out + 8, _mm_add_epi32(go, q));
    Store4(out + 48, _mm_sub_epi32(go, q));
    Store4(out + 16, _mm_add_epi32(og, p));
    Store4(out + 40, _mm_sub_epi32(og, p));
    Store4(out + 24, _mm_add_epi32(ek, a));
    Store4(out + 32, _mm_sub_epi32(ek, a));
}

inline void Inverse8LanesFast(const int32_t* in, int32_t* out)
{
    Inverse4Lanes(in, out);
    Inverse4Lanes(in + 4, out + 4);
}

// 8 x 8 transpose of 32-bit values (both 16-byte aligned).
inline void Transpose8Fast(const int32_t* in, int32_t* out)
{
    for (int32_t br = 0; br < 2; ++br)
        for (int32_t bc = 0; bc < 2; ++bc) {
            const int32_t* from = in + 32 * br + 4 * bc;
            const __m128i r0 = Load4(from);
            const __m128i r1 = Load4(from + 8);
            const __m128i r2 = Load4(from + 16);
            const __m128i r3 = Load4(from + 24);
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
            const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
            const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
            int32_t* to = out + 32 * bc + 4 * br;
            Store4(to, _mm_unpacklo_epi64(t0, t1));
            Store4(to + 8, _mm_unpackhi_epi64(t0, t1));
            Store4(to + 16, _mm_unpacklo_epi64(t2, t3));
            Store4(to + 24, _mm_unpackhi_epi64(t2, t3));
        }
}

struct FastState {
    alignas(32) int32_t coefficients[4][64]; // per plane, dequantised
    uint32_t rowsUsed[4] = {};               // per plane, bit v: vertical frequency v present
    alignas(32) int32_t work[64];
    alignas(32) int32_t intermediate[64];
    alignas(32) int32_t samples[4][64]; // 16.16, sample (x, y) at 8x + y
    alignas(32) uint32_t pixels[64];    // packed, (x, y) at 8x + y
    alignas(32) uint32_t transposed[64]; // packed, (x, y) at 8y + x
    const FastCodeTable* codes = nullptr;
};
FastState g_fast;

// Both passes of the transform, coefficients (8v + u) to samples at
// 8x + y. With only vertical frequency 0 present every column's outputs
// equal its first input: row u of the transposed intermediate is
// coefficient u throughout.
void TransformNarrow(const int32_t* block, int32_t* out, bool firstRowOnly)
{
    int32_t* work = g_fast.work;
    if (firstRowOnly) {
        for (int32_t u = 0; u < 8; ++u) {
            const __m128i v = _mm_set1_epi32(block[u]);
            Store4(work + 8 * u, v);
            Store4(work + 8 * u + 4, v);
        }
    } else {
        Inverse8LanesFast(block, g_fast.intermediate);
        Transpose8Fast(g_fast.intermediate, work);
    }
    Inverse8LanesFast(work, out);
}

void TransformWide(const int32_t* block, int32_t* out, bool firstRowOnly);

// One plane block into g_fast.samples[plane], transposed; false when the
// stream is damaged (or may be: bits past the end are checked by the
// caller).
__attribute__((always_inline)) inline bool DecodePlaneBody(FastBits& bits, int32_t plane, bool yuv)
{
    DecoderState& d = g_decoder;
    int32_t* out = g_fast.samples[plane];
    bits.Refill();
    uint32_t dc;
    if (!yuv) {
        dc = bits.Take(8);
    } else {
        const uint32_t peek = bits.Peek(9);
        int32_t size;
        int32_t length;
        if ((peek >> 8) == 0) {
            size = int32_t((peek >> 7) & 1);
            length = 2;
        } else {
            const int32_t ones = __builtin_clz(~(peek << 23) | 0x7F);
            if (ones == 1) {
                size = 2;
                length = 2;
            } else if (ones <= 7) {
                size = ones + 1;
                length = ones + 1;
            } else {
                return false;
            }
        }
        bits.Consume(length);
        uint32_t difference = 0;
        if (size > 0) {
            const uint32_t value = bits.Take(size);
            difference = (value >> (size - 1)) ? value : value - ((1u << size) - 1u);
        }
        d.predictor[plane] += difference;
        dc = d.predictor[plane];
        if (bits.Peek(2) == kCompressedEndOfBlock.bits) {
            bits.Consume(2);
            FillBlock(out, int32_t(dc * 65536u));
            g_fast.rowsUsed[plane] = 0;
            return true;
        }
    }

    // The blocks are all 0 between macroblocks: each plane clears the rows
    // it used once transformed.
    int32_t* block = g_fast.coefficients[plane];
    block[0] = int32_t(dc * 65536u);
    const FastCodeTable& table = *g_fast.codes;
    const FastEntry* fast = table.entries;
    const CodeTables& codes = *d.codes;
    uint32_t rowsUsed = 0; // bit v: a coefficient of vertical frequency v was placed
    for (int32_t k = 0;;) {
        if (bits.count < 32)
            bits.Refill();
        const FastEntry e = fast[bits.buffer >> (64 - kFastIndexBits)];
        int32_t run;
        int32_t level;
        if (e.kind == kRunLevel) {
            bits.Consume(e.length);
            run = e.run;
            level = e.level;
        } else if (e.kind == kEnd) {
            bits.Consume(2);
            break;
        } else {
            const uint32_t peek = bits.Peek(16);
            CodeEntry entry = codes.primary[peek >> 8];
            if (entry.kind == kLong)
                entry = codes.secondary[peek & 0x3FF];
            if (entry.kind == kRunLevel) {
                bits.Consume(entry.length);
                run = entry.run;
                level = bits.Take(1) ? -int32_t(entry.level) : int32_t(entry.level);
            } else if (entry.kind == kEscape) {
                bits.Consume(6);
                run = int32_t(bits.Take(6));
                const uint32_t first = bits.Take(8);
                if (first == 0x00)
                    level = int32_t(bits.Take(8));
                else if (first == 0x80)
                    level = int32_t(bits.Take(8)) - 256;
                else
                    level = int32_t(int8_t(uint8_t(first)));
            } else {
                return false;
            }
        }
        k += run + 1;
        if (k > 63)
            return false;
        const int32_t at = table.scan[k];
        block[at] = level * table.scanQ[k];
        rowsUsed |= 1u << (at >> 3);
    }
    if (rowsUsed == 0) {
        FillBlock(out, block[0]);
        block[0] = 0;
    }
    g_fast.rowsUsed[plane] = rowsUsed; // transformed once every plane is read
    return true;
}

// The transforms of the macroblock's planes that need one, after all its
// planes are read (by then the scattered stores into the blocks have
// reached the cache, and the transform's whole-row loads do not wait for
// them); each block is left all 0.
template <bool Wide>
void TransformPlanes(int32_t planes)
{
    const __m128i zero = _mm_setzero_si128();
    for (int32_t plane = 0; plane < planes; ++plane) {
        uint32_t rowsUsed = g_fast.rowsUsed[plane];
        if (rowsUsed == 0)
            continue;
        int32_t* block = g_fast.coefficients[plane];
        if constexpr (Wide)
            TransformWide(block, g_fast.samples[plane], rowsUsed == 1);
        else
            TransformNarrow(block, g_fast.samples[plane], rowsUsed == 1);
        rowsUsed |= 1; // the DC
        do {
            int32_t* row = block + 8 * __builtin_ctz(rowsUsed);
            Store4(row, zero);
            Store4(row + 4, zero);
            rowsUsed &= rowsUsed - 1;
        } while (rowsUsed);
    }
}

// On a copy of the reader, so that the compiler keeps it in registers
// (the block's 32-bit stores could otherwise alias its count).
bool DecodePlaneFast(FastBits& shared, int32_t plane, bool yuv)
{
    FastBits bits = shared;
    const bool done = DecodePlaneBody(bits, plane, yuv);
    shared = bits;
    return done;
}

// Eight channel values (two vectors of 32-bit integers) clamped to 0..255
// and packed by the channel's shifts and mask.
inline void PackChannel8(__m128i low, __m128i high, const Packing& p, __m128i& packedLow, __m128i& packedHigh)
{
    __m128i c = _mm_packs_epi32(low, high); // saturates to 16 bits, which keeps the clamp
    c = _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), _mm_set1_epi16(255));
    const __m128i right = _mm_cvtsi32_si128(p.right);
    const __m128i left = _mm_cvtsi32_si128(p.left);
    const __m128i mask = _mm_set1_epi32(int32_t(p.mask));
    const __m128i c0 = _mm_unpacklo_epi16(c, _mm_setzero_si128());
    const __m128i c1 = _mm_unpackhi_epi16(c, _mm_setzero_si128());
    packedLow = _mm_and_si128(_mm_sll_epi32(_mm_srl_epi32(c0, right), left), mask);
    packedHigh = _mm_and_si128(_mm_sll_epi32(_mm_srl_epi32(c1, right), left), mask);
}

// The macroblock's packed pixels into g_fast.pixels (transposed), from the
// samples.
void ConvertPixelsFast(bool yuv, bool alphaPlane)
{
    const Packing* channel = g_colour.channel;
    const __m128i alphaConstant = _mm_set1_epi32(int32_t(g_colour.alphaMask));
    for (int32_t i = 0; i < 64; i += 8) {
        __m128i rgb[3][2];
        for (int32_t half = 0; half < 2; ++half) {
            const int32_t at = i + 4 * half;
            if (yuv) {
                const __m128 y1 = _mm_mul_ps(
                    _mm_set1_ps(1.169f), _mm_cvtepi32_ps(_mm_sub_epi32(Load4(g_fast.samples[0] + at),
                                                                       _mm_set1_epi32(16 * 65536))));
                const __m128 cb =
                    _mm_cvtepi32_ps(_mm_sub_epi32(Load4(g_fast.samples[1] + at), _mm_set1_epi32(128 * 65536)));
                const __m128 cr =
                    _mm_cvtepi32_ps(_mm_sub_epi32(Load4(g_fast.samples[2] + at), _mm_set1_epi32(128 * 65536)));
                const __m128 bias = _mm_set1_ps(32776.0f);
                const __m128 r = _mm_add_ps(_mm_add_ps(y1, _mm_mul_ps(_mm_set1_ps(1.602f), cr)), bias);
                const __m128 g = _mm_add_ps(
                    _mm_add_ps(y1, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(-0.391f), cb),
                                              _mm_mul_ps(_mm_set1_ps(0.813f), cr))),
                    bias);
                const __m128 b = _mm_add_ps(_mm_add_ps(y1, _mm_mul_ps(_mm_set1_ps(2.025f), cb)), bias);
                rgb[0][half] = _mm_srai_epi32(Saturate4(r), 16);
                rgb[1][half] = _mm_srai_epi32(Saturate4(g), 16);
                rgb[2][half] = _mm_srai_epi32(Saturate4(b), 16);
            } else {
                const __m128i round = _mm_set1_epi32(32768);
                for (int32_t c = 0; c < 3; ++c)
                    rgb[c][half] = _mm_srai_epi32(_mm_add_epi32(Load4(g_fast.samples[c] + at), round), 16);
            }
        }
        __m128i low;
        __m128i high;
        PackChannel8(rgb[0][0], rgb[0][1], channel[0], low, high);
        __m128i pixelLow = low;
        __m128i pixelHigh = high;
        PackChannel8(rgb[1][0], rgb[1][1], channel[1], low, high);
        pixelLow = _mm_or_si128(pixelLow, low);
        pixelHigh = _mm_or_si128(pixelHigh, high);
        PackChannel8(rgb[2][0], rgb[2][1], channel[2], low, high);
        pixelLow = _mm_or_si128(pixelLow, low);
        pixelHigh = _mm_or_si128(pixelHigh, high);
        if (alphaPlane) {
            // Truncated, not rounded.
            PackChannel8(_mm_srai_epi32(Load4(g_fast.samples[3] + i), 16),
                         _mm_srai_epi32(Load4(g_fast.samples[3] + i + 4), 16), channel[3], low, high);
            pixelLow = _mm_or_si128(pixelLow, low);
            pixelHigh = _mm_or_si128(pixelHigh, high);
        } else {
            pixelLow = _mm_or_si128(pixelLow, alphaConstant);
            pixelHigh = _mm_or_si128(pixelHigh, alphaConstant);
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(g_fast.pixels + i), pixelLow);
        _mm_store_si128(reinterpret_cast<__m128i*>(g_fast.pixels + i + 4), pixelHigh);
    }
}

// Stores columns x rows of the packed pixels (row-major in g_fast.transposed),
// key pixels replaced, as 16- or 32-bit pixels.
template <typename Pixel>
void StorePixelsFast(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows, const uint8_t* keyMask,
                     uint32_t key)
{
    uint32_t* pixels = g_fast.transposed;
    for (int32_t y = 0; y < rows; ++y) {
        uint32_t* row = pixels + 8 * y;
        const uint8_t mask = keyMask ? keyMask[y] : 0;
        if (mask) {
            for (int32_t x = 0; x < 8; ++x)
                if (mask & (0x80 >> x))
                    row[x] = key;
        }
        uint8_t* target = destination + int64_t(y) * pitch;
        const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(row + 4));
        if constexpr (sizeof(Pixel) == 4) {
            if (columns == 8) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target), low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), high);
            } else {
                std::memcpy(target, row, size_t(columns) * 4);
            }
        } else {
            // The low 16 bits of each value: sign-extended first, so that
            // the saturating pack keeps them as they are.
            const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
                                                   _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
            if (columns == 8) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target), packed);
            } else {
                alignas(16) uint16_t narrow[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(narrow), packed);
                std::memcpy(target, narrow, size_t(columns) * 2);
            }
        }
    }
}

// The next macroblock, decoded and written; false when the stream is or
// may be damaged, with nothing written.
void ConvertStoreWide(bool yuv, bool alphaPlane, bool sixteen, uint8_t* destination, int32_t pitch,
                      int32_t columns, int32_t rows, const uint8_t* keyMask, uint32_t key);

template <bool Wide>
bool DecodeMacroblockFast(FastBits& bits, uint64_t totalBits, bool yuv, bool sixteen, uint8_t* destination,
                          int32_t pitch, int32_t columns, int32_t rows)
{
    DecoderState& d = g_decoder;
    const int32_t planes = d.alphaPlane ? 4 : 3;
    for (int32_t plane = 0; plane < planes; ++plane)
        if (!DecodePlaneFast(bits, plane, yuv))
            return false;
    const bool keys = !yuv && d.keyMasks;
    bool keyed = false;
    if (keys) {
        bits.Refill();
        if (bits.Take(1)) {
            keyed = true;
            for (uint8_t& row : d.keyMask) {
                bits.Refill();
                row = uint8_t(bits.Take(8));
            }
        }
    }
    if (bits.Position() > totalBits)
        return false;
    TransformPlanes<Wide>(planes);
    if constexpr (Wide) {
        const uint32_t key = sixteen ? d.keyColour | g_colour.alphaMask : d.keyColour;
        ConvertStoreWide(yuv, d.alphaPlane, sixteen, destination, pitch, columns, rows, keyed ? d.keyMask : nullptr,
                         key);
        return true;
    }
    ConvertPixelsFast(yuv, d.alphaPlane);
    Transpose8Fast(reinterpret_cast<const int32_t*>(g_fast.pixels), reinterpret_cast<int32_t*>(g_fast.transposed));
    const uint8_t* keyMask = keyed ? d.keyMask : nullptr;
    if (sixteen)
        StorePixelsFast<uint16_t>(destination, pitch, columns, rows, keyMask, d.keyColour | g_colour.alphaMask);
    else
        StorePixelsFast<uint32_t>(destination, pitch, columns, rows, keyMask, d.keyColour);
    return true;
}

// ---- The same eight lanes wide, with AVX2, on processors that have it ----

#define DECODER_AVX2 __attribute__((target("avx2")))

DECODER_AVX2 inline __m256i HalfRoot8(__m256i t)
{
    const __m256i factor = _mm256_set1_epi32(int32_t(kHalfRootFactor));
    const __m256i even = _mm256_mul_epu32(t, factor);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(t, 32), factor);
    const __m256i oddHigh = _mm256_and_si256(odd, _mm256_set1_epi64x(int64_t(0xFFFFFFFF00000000ull)));
    const __m256i high = _mm256_or_si256(_mm256_srli_epi64(even, 32), oddHigh);
    const __m256i corrected = _mm256_sub_epi32(high, _mm256_and_si256(_mm256_srai_epi32(t, 31), factor));
    return _mm256_add_epi32(corrected, corrected);
}

DECODER_AVX2 inline __m256i Saturate8(__m256 value)
{
    value = _mm256_max_ps(value, _mm256_set1_ps(-2147483648.0f));
    value = _mm256_min_ps(value, _mm256_set1_ps(2147483520.0f));
    return _mm256_cvttps_epi32(value);
}

// Eight registers of eight lanes, named so that the compiler keeps them in
// registers (an array of them it may copy through memory).
struct Rows8 {
    __m256i r0, r1, r2, r3, r4, r5, r6, r7;
};

DECODER_AVX2 inline Rows8 LoadRows8(const int32_t* from)
{
    const __m256i* p = reinterpret_cast<const __m256i*>(from);
    return Rows8{_mm256_load_si256(p), _mm256_load_si256(p + 1), _mm256_load_si256(p + 2),
                 _mm256_load_si256(p + 3), _mm256_load_si256(p + 4), _mm256_load_si256(p + 5),
                 _mm256_load_si256(p + 6), _mm256_load_si256(p + 7)};
}

DECODER_AVX2 inline void StoreRows8(int32_t* to, const Rows8& x)
{
    __m256i* p = reinterpret_cast<__m256i*>(to);
    _mm256_store_si256(p, x.r0);
    _mm256_store_si256(p + 1, x.r1);
    _mm256_store_si256(p + 2, x.r2);
    _mm256_store_si256(p + 3, x.r3);
    _mm256_store_si256(p + 4, x.r4);
    _mm256_store_si256(p + 5, x.r5);
    _mm256_store_si256(p + 6, x.r6);
    _mm256_store_si256(p + 7, x.r7);
}

// Inverse8Lanes on eight registers: x.rk holds input k of every lane and
// receives output k.
DECODER_AVX2 inline void Inverse8Registers(Rows8& x)
{
    const __m256i z13 = _mm256_add_epi32(x.r3, x.r5);
    const __m256i z10 = _mm256_sub_epi32(x.r5, x.r3);
    const __m256i z11 = _mm256_add_epi32(x.r1, x.r7);
    const __m256i z12 = _mm256_sub_epi32(x.r1, x.r7);
    const __m256i r0 = _mm256_add_epi32(z11, z13);
    const __m256 f10 = _mm256_cvtepi32_ps(z10);
    const __m256 f12 = _mm256_cvtepi32_ps(z12);
    const __m256 f = _mm256_mul_ps(_mm256_set1_ps(kC6), _mm256_add_ps(f10, f12));
    const __m256i a = Saturate8(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kC2M6), f10), f));
    const __m256i b = Saturate8(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(kC2P6), f12), f));
    const __m256i h = HalfRoot8(_mm256_sub_epi32(z11, z13));
    const __m256i p = _mm256_add_epi32(a, h);
    const __m256i q = _mm256_add_epi32(h, b);
    const __m256i r = _mm256_add_epi32(b, r0);

    const __m256i e = _mm256_add_epi32(x.r0, x.r4);
    const __m256i o = _mm256_sub_epi32(x.r0, x.r4);
    const __m256i g = HalfRoot8(_mm256_sub_epi32(x.r2, x.r6));
    const __m256i k = _mm256_add_epi32(_mm256_add_epi32(x.r2, x.r6), g);

    const __m256i ke = _mm256_add_epi32(k, e);
    const __m256i go = _mm256_add_epi32(g, o);
    const __m256i og = _mm256_sub_epi32(o, g);
    const __m256i ek = _mm256_sub_epi32(e, k);
    x.r0 = _mm256_add_epi32(ke, r);
    x.r7 = _mm256_sub_epi32(ke, r);
    x.r1 = _mm256_add_epi32(go, q);
    x.r6 = _mm256_sub_epi32(go, q);
    x.r2 = _mm256_add_epi32(og, p);
    x.r5 = _mm256_sub_epi32(og, p);
    x.r3 = _mm256_add_epi32(ek, a);
    x.r4 = _mm256_sub_epi32(ek, a);
}

DECODER_AVX2 inline void Transpose8Registers(Rows8& r)
{
    const __m256i t0 = _mm256_unpacklo_epi32(r.r0, r.r1);
    const __m256i t1 = _mm256_unpackhi_epi32(r.r0, r.r1);
    const __m256i t2 = _mm256_unpacklo_epi32(r.r2, r.r3);
    const __m256i t3 = _mm256_unpackhi_epi32(r.r2, r.r3);
    const __m256i t4 = _mm256_unpacklo_epi32(r.r4, r.r5);
    const __m256i t5 = _mm256_unpackhi_epi32(r.r4, r.r5);
    const __m256i t6 = _mm256_unpacklo_epi32(r.r6, r.r7);
    const __m256i t7 = _mm256_unpackhi_epi32(r.r6, r.r7);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    r.r0 = _mm256_permute2x128_si256(u0, u4, 0x20);
    r.r1 = _mm256_permute2x128_si256(u1, u5, 0x20);
    r.r2 = _mm256_permute2x128_si256(u2, u6, 0x20);
    r.r3 = _mm256_permute2x128_si256(u3, u7, 0x20);
    r.r4 = _mm256_permute2x128_si256(u0, u4, 0x31);
    r.r5 = _mm256_permute2x128_si256(u1, u5, 0x31);
    r.r6 = _mm256_permute2x128_si256(u2, u6, 0x31);
    r.r7 = _mm256_permute2x128_si256(u3, u7, 0x31);
}

DECODER_AVX2 void TransformWide(const int32_t* block, int32_t* out, bool firstRowOnly)
{
    Rows8 x;
    if (firstRowOnly) {
        x = Rows8{_mm256_set1_epi32(block[0]), _mm256_set1_epi32(block[1]), _mm256_set1_epi32(block[2]),
                  _mm256_set1_epi32(block[3]), _mm256_set1_epi32(block[4]), _mm256_set1_epi32(block[5]),
                  _mm256_set1_epi32(block[6]), _mm256_set1_epi32(block[7])};
    } else {
        x = LoadRows8(block);
        Inverse8Registers(x);
        Transpose8Registers(x);
    }
    Inverse8Registers(x);
    StoreRows8(out, x);
}

// One channel of eight pixels clamped to 0..255 and packed.
DECODER_AVX2 inline __m256i PackChannelWide(__m256i value, const Packing& p)
{
    const __m256i c = _mm256_min_epi32(_mm256_max_epi32(value, _mm256_setzero_si256()), _mm256_set1_epi32(255));
    const __m256i shifted =
        _mm256_sll_epi32(_mm256_srl_epi32(c, _mm_cvtsi32_si128(p.right)), _mm_cvtsi32_si128(p.left));
    return _mm256_and_si256(shifted, _mm256_set1_epi32(int32_t(p.mask)));
}

DECODER_AVX2 inline __m256i LoadSamples(int32_t plane, int32_t row)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(g_fast.samples[plane] + 8 * row));
}

// Transposed row i (image column i) of the macroblock's packed pixels.
DECODER_AVX2 inline __attribute__((always_inline)) __m256i ConvertWide(int32_t i, bool yuv, bool alphaPlane)
{
    const Packing* channel = g_colour.channel;
    __m256i red;
    __m256i green;
    __m256i blue;
    if (yuv) {
        const __m256 y1 =
            _mm256_mul_ps(_mm256_set1_ps(1.169f),
                          _mm256_cvtepi32_ps(_mm256_sub_epi32(LoadSamples(0, i), _mm256_set1_epi32(16 * 65536))));
        const __m256 cb = _mm256_cvtepi32_ps(_mm256_sub_epi32(LoadSamples(1, i), _mm256_set1_epi32(128 * 65536)));
        const __m256 cr = _mm256_cvtepi32_ps(_mm256_sub_epi32(LoadSamples(2, i), _mm256_set1_epi32(128 * 65536)));
        const __m256 bias = _mm256_set1_ps(32776.0f);
        const __m256 r = _mm256_add_ps(_mm256_add_ps(y1, _mm256_mul_ps(_mm256_set1_ps(1.602f), cr)), bias);
        const __m256 g = _mm256_add_ps(
            _mm256_add_ps(y1, _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(-0.391f), cb),
                                            _mm256_mul_ps(_mm256_set1_ps(0.813f), cr))),
            bias);
        const __m256 b = _mm256_add_ps(_mm256_add_ps(y1, _mm256_mul_ps(_mm256_set1_ps(2.025f), cb)), bias);
        red = _mm256_srai_epi32(Saturate8(r), 16);
        green = _mm256_srai_epi32(Saturate8(g), 16);
        blue = _mm256_srai_epi32(Saturate8(b), 16);
    } else {
        const __m256i round = _mm256_set1_epi32(32768);
        red = _mm256_srai_epi32(_mm256_add_epi32(LoadSamples(0, i), round), 16);
        green = _mm256_srai_epi32(_mm256_add_epi32(LoadSamples(1, i), round), 16);
        blue = _mm256_srai_epi32(_mm256_add_epi32(LoadSamples(2, i), round), 16);
    }
    __m256i pixel = _mm256_or_si256(PackChannelWide(red, channel[0]), PackChannelWide(green, channel[1]));
    pixel = _mm256_or_si256(pixel, PackChannelWide(blue, channel[2]));
    if (alphaPlane) // truncated, not rounded
        pixel = _mm256_or_si256(pixel, PackChannelWide(_mm256_srai_epi32(LoadSamples(3, i), 16), channel[3]));
    else
        pixel = _mm256_or_si256(pixel, _mm256_set1_epi32(int32_t(g_colour.alphaMask)));
    return pixel;
}

// One row of eight packed pixels stored, key pixels replaced.
DECODER_AVX2 inline void StoreRowWide(__m256i row, int32_t y, bool sixteen, uint8_t* destination, int32_t pitch,
                                      int32_t columns, const uint8_t* keyMask, uint32_t key)
{
    const uint8_t mask = keyMask ? keyMask[y] : 0;
    if (mask) {
        // Lane x is key when bit 7 - x of the mask is set.
        const __m256i bit = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
        const __m256i keyed = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(mask), bit), bit);
        row = _mm256_blendv_epi8(row, _mm256_set1_epi32(int32_t(key)), keyed);
    }
    uint8_t* target = destination + int64_t(y) * pitch;
    if (!sixteen) {
        if (columns == 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), row);
        } else {
            alignas(32) uint32_t wide[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(wide), row);
            std::memcpy(target, wide, size_t(columns) * 4);
        }
    } else {
        // The low 16 bits of each value, sign-extended so that the
        // saturating pack keeps them as they are.
        const __m256i low16 = _mm256_srai_epi32(_mm256_slli_epi32(row, 16), 16);
        const __m128i packed =
            _mm_packs_epi32(_mm256_castsi256_si128(low16), _mm256_extracti128_si256(low16, 1));
        if (columns == 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target), packed);
        } else {
            alignas(16) uint16_t narrow[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(narrow), packed);
            std::memcpy(target, narrow, size_t(columns) * 2);
        }
    }
}

DECODER_AVX2 void ConvertStoreWide(bool yuv, bool alphaPlane, bool sixteen, uint8_t* destination, int32_t pitch,
                                   int32_t columns, int32_t rows, const uint8_t* keyMask, uint32_t key)
{
    Rows8 pixels{ConvertWide(0, yuv, alphaPlane), ConvertWide(1, yuv, alphaPlane), ConvertWide(2, yuv, alphaPlane),
                 ConvertWide(3, yuv, alphaPlane), ConvertWide(4, yuv, alphaPlane), ConvertWide(5, yuv, alphaPlane),
                 ConvertWide(6, yuv, alphaPlane), ConvertWide(7, yuv, alphaPlane)};
    Transpose8Registers(pixels); // pixels.ry: row y
    const __m256i ordered[8] = {pixels.r0, pixels.r1, pixels.r2, pixels.r3,
                                pixels.r4, pixels.r5, pixels.r6, pixels.r7};
    for (int32_t y = 0; y < rows; ++y)
        StoreRowWide(ordered[y], y, sixteen, destination, pitch, columns, keyMask, key);
}

#endif // __SSE2__

} // namespace

void SetupCompressedImageColourTables(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask)
{
    // The tables depend on the masks alone: the same masks again (every
    // level of a frame going into one page format) keep them.
    if (g_colour.built && g_colour.masks[0] == redMask && g_colour.masks[1] == greenMask &&
        g_colour.masks[2] == blueMask && g_colour.masks[3] == alphaMask)
        return;
    g_colour.built = true;
    g_colour.masks[0] = redMask;
    g_colour.masks[1] = greenMask;
    g_colour.masks[2] = blueMask;
    g_colour.masks[3] = alphaMask;
    for (int32_t c = 0; c < 4; ++c)
        g_colour.channel[c] = ChannelPacking(g_colour.masks[c]);
    g_colour.depth = CountBits(redMask) + CountBits(greenMask) + CountBits(blueMask) <= 16 ? 16 : 32;
    g_colour.alphaMask = alphaMask;
    BuildTable(g_colour.table[0], redMask);
    BuildTable(g_colour.table[1], greenMask);
    BuildTable(g_colour.table[2], blueMask);
    BuildTable(g_colour.table[3], alphaMask);
}

int32_t CompressedImageOutputDepth()
{
    return g_colour.depth;
}

void InverseDctColumns(const int32_t coefficients[64], int32_t intermediate[64])
{
    Inverse8Lanes(coefficients, intermediate);
}

void InverseDctRows(const int32_t intermediate[64], int32_t samples[64])
{
    int32_t work[64];
    int32_t transposed[64];
    Transpose8(intermediate, work);
    Inverse8Lanes(work, transposed);
    Transpose8(transposed, samples);
}

int32_t DecodeRgbBlock16(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows)
{
    return DecodeRgbBlock<uint16_t>(destination, pitch, columns, rows);
}

int32_t DecodeRgbBlock32(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows)
{
    return DecodeRgbBlock<uint32_t>(destination, pitch, columns, rows);
}

int32_t DecodeYuvBlock16(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows)
{
    return DecodeYuvBlock<uint16_t>(destination, pitch, columns, rows);
}

int32_t DecodeYuvBlock32(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows)
{
    return DecodeYuvBlock<uint32_t>(destination, pitch, columns, rows);
}

namespace {

int32_t DecodeImage(const uint8_t* data, size_t size, uint8_t* destination, int32_t pitch, int32_t width,
                    int32_t height, int32_t path)
{
    if (!data || size < size_t(kCompressedHeaderBytes)) {
        LogMessage("Compressed image: %zu bytes, shorter than its header\n", data ? size : size_t(0));
        return -1;
    }
    if (width <= 0 || height <= 0)
        return 0;
    if (!destination)
        return -1;
    const uint8_t flags = data[4];
    DecoderState& d = g_decoder;
    d.alphaPlane = (flags & kCompressedFlagAlpha) != 0;
    const bool yuv = (flags & kCompressedFlagYuv) != 0;
    d.keyMasks = (flags & kCompressedFlagNoKeys) == 0;
    if (yuv && d.keyMasks) {
        LogMessage("Compressed image: the YUV variant with key masks is not decoded\n");
        return -1;
    }
    d.keyColour = Pack(0, data[5]) | Pack(1, data[6]) | Pack(2, data[7]);
    if (g_colour.depth == 16)
        d.keyColour &= 0xFFFF;
    d.codes = &Codes();
    d.q = CompressedDequantisationTable();
    // InitBitReader: the stream after the header, predictors at 0.
    d.bits = BitReader{};
    d.bits.stream = data + kCompressedHeaderBytes;
    d.bits.bytes = size - size_t(kCompressedHeaderBytes);
    d.bits.totalBits = uint64_t(d.bits.bytes) * 8;
    std::fill(d.predictor, d.predictor + 4, 0u);

    int32_t (*routine)(uint8_t*, int32_t, int32_t, int32_t);
    if (g_colour.depth == 16)
        routine = yuv ? DecodeYuvBlock16 : DecodeRgbBlock16;
    else
        routine = yuv ? DecodeYuvBlock32 : DecodeRgbBlock32;
    const int32_t pixelBytes = g_colour.depth / 8;
#if defined(__SSE2__)
    const bool vectorPath = path != kCompressedPathPlain;
    const bool wide = path == kCompressedPathAvx2;
    const bool sixteen = g_colour.depth == 16;
    FastBits fast;
    g_fast.codes = &FastCodes();
    fast.stream = d.bits.stream;
    fast.bytes = d.bits.bytes;
    fast.Seek(0);
#else
    const bool vectorPath = false;
    (void)path;
#endif
    for (int32_t y = 0; y < height; y += 8) {
        for (int32_t x = 0; x < width; x += 8) {
            uint8_t* at = destination + int64_t(y) * pitch + int64_t(x) * pixelBytes;
            const int32_t columns = std::min(8, width - x);
            const int32_t rows = std::min(8, height - y);
#if defined(__SSE2__)
            if (vectorPath) {
                uint32_t predictors[4];
                std::copy(d.predictor, d.predictor + 4, predictors);
                const uint64_t start = fast.Position();
                const bool done =
                    wide ? DecodeMacroblockFast<true>(fast, d.bits.totalBits, yuv, sixteen, at, pitch, columns, rows)
                         : DecodeMacroblockFast<false>(fast, d.bits.totalBits, yuv, sixteen, at, pitch, columns, rows);
                if (done) {
                    d.bits.position = fast.Position();
                    continue;
                }
                // Again, from its first bit, by the macroblock routine.
                std::memset(g_fast.coefficients, 0, sizeof g_fast.coefficients);
                std::copy(predictors, predictors + 4, d.predictor);
                d.bits.position = start;
                d.bits.damaged = false;
            }
#endif
            const int32_t result = routine(at, pitch, columns, rows);
#if defined(__SSE2__)
            if (vectorPath && result == 0)
                fast.Seek(d.bits.position);
#endif
            if (result != 0) {
                LogMessage("Compressed image: damaged stream at macroblock (%d, %d), bit %llu of %llu\n", x / 8,
                           y / 8, static_cast<unsigned long long>(d.bits.position),
                           static_cast<unsigned long long>(d.bits.totalBits));
                return -1;
            }
        }
    }
    return 0;
}

} // namespace

int32_t CompressedImageBestPath()
{
#if defined(__SSE2__)
    static const int32_t best = __builtin_cpu_supports("avx2") ? kCompressedPathAvx2 : kCompressedPathSse2;
    return best;
#else
    return kCompressedPathPlain;
#endif
}

int32_t DecodeCompressedImage(const uint8_t* data, size_t size, uint8_t* destination, int32_t pitch, int32_t width,
                              int32_t height)
{
    return DecodeImage(data, size, destination, pitch, width, height, CompressedImageBestPath());
}

int32_t DecodeCompressedImageByPath(int32_t path, const uint8_t* data, size_t size, uint8_t* destination,
                                    int32_t pitch, int32_t width, int32_t height)
{
    return DecodeImage(data, size, destination, pitch, width, height, std::min(path, CompressedImageBestPath()));
}
