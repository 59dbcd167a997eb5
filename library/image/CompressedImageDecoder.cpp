// The compressed image decoder: colour tables, the bit reader, block
// decoding, the inverse transform and the four macroblock routines.
//
// Arithmetic on samples is done on unsigned 32-bit values, so that damaged
// data (huge levels, DC predictors that run away) wraps instead of
// overflowing; float-to-integer conversions saturate.
#include <algorithm>
#include <cmath>
#include <cstring>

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

struct ColourState {
    uint32_t table[4][kTableSize] = {}; // red, green, blue, alpha
    uint32_t alphaMask = 0;
    int32_t depth = 32;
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

enum : uint8_t { kInvalid = 0, kRunLevel = 1, kEnd = 2, kEscape = 3, kLong = 4 };

struct CodeEntry {
    uint8_t run = 0;
    uint8_t level = 0;
    uint8_t length = 0;
    uint8_t kind = kInvalid;
};

// Codes of up to 8 bits by the next 8 bits; codes beginning with six zeros
// (10 to 16 bits) by the 10 bits after those zeros.
struct CodeTables {
    CodeEntry primary[256];
    CodeEntry secondary[1024];
    CodeTables()
    {
        auto fill = [](CodeEntry* table, int32_t indexBits, uint32_t code, int32_t length, CodeEntry entry) {
            const int32_t spare = indexBits - length;
            for (uint32_t low = 0; low < (1u << spare); ++low)
                table[(code << spare) | low] = entry;
        };
        for (uint32_t i = 0; i < 4; ++i)
            primary[i] = CodeEntry{0, 0, 0, kLong};
        fill(primary, 8, kCompressedEndOfBlock.bits, kCompressedEndOfBlock.length, CodeEntry{0, 0, 2, kEnd});
        fill(primary, 8, kCompressedEscape.bits, kCompressedEscape.length, CodeEntry{0, 0, 6, kEscape});
        for (const CompressedAcCode& code : kCompressedAcCodes) {
            const CodeEntry entry{code.run, code.level, code.length, kRunLevel};
            if (code.length <= 8)
                fill(primary, 8, code.bits, code.length, entry);
            else
                fill(secondary, 10, code.bits, code.length - 6, entry);
        }
    }
};

const CodeTables& Codes()
{
    static const CodeTables tables;
    return tables;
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
        const uint32_t peek = bits.Peek(16);
        CodeEntry entry = codes.primary[peek >> 8];
        if (entry.kind == kLong)
            entry = codes.secondary[peek & 0x3FF];
        int32_t run;
        int32_t level;
        if (entry.kind == kRunLevel) {
            bits.Skip(entry.length);
            run = entry.run;
            level = bits.Read(1) ? -int32_t(entry.level) : int32_t(entry.level);
        } else if (entry.kind == kEnd) {
            bits.Skip(2);
            break;
        } else if (entry.kind == kEscape) {
            bits.Skip(6);
            run = int32_t(bits.Read(6));
            const uint32_t first = bits.Read(8);
            if (first == 0x00)
                level = int32_t(bits.Read(8));
            else if (first == 0x80)
                level = int32_t(bits.Read(8)) - 256;
            else
                level = int32_t(int8_t(uint8_t(first)));
        } else {
            bits.damaged = true;
            return false;
        }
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

} // namespace

void SetupCompressedImageColourTables(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask)
{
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

int32_t DecodeCompressedImage(const uint8_t* data, size_t size, uint8_t* destination, int32_t pitch, int32_t width,
                              int32_t height)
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
    for (int32_t y = 0; y < height; y += 8) {
        for (int32_t x = 0; x < width; x += 8) {
            uint8_t* at = destination + int64_t(y) * pitch + int64_t(x) * pixelBytes;
            if (routine(at, pitch, std::min(8, width - x), std::min(8, height - y)) != 0) {
                LogMessage("Compressed image: damaged stream at macroblock (%d, %d), bit %llu of %llu\n", x / 8,
                           y / 8, static_cast<unsigned long long>(d.bits.position),
                           static_cast<unsigned long long>(d.bits.totalBits));
                return -1;
            }
        }
    }
    return 0;
}
