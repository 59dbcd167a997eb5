#pragma once
// The fixed tables of the compressed image codec, shared by the decoder and
// the encoder: the zig-zag scan, the dequantisation table, the DC size codes
// of the YUV variant and the run/level codes of the AC coefficients.
#include <cstdint>

// Scan position k (0 = DC) to block index 8v + u (u horizontal, v vertical
// frequency).
extern const uint8_t kCompressedZigZag[64];

// Q(u, v) at 8v + u, 16.16 fixed point: 8 x round(8192 x w(u) x w(v)) with
// w(0) = 1 and w(k) = 1 / (sqrt(2) cos(k pi / 16)).
const int32_t* CompressedDequantisationTable();

// A variable-length code: its bits right-aligned, and their count.
struct CompressedCode {
    uint16_t bits;
    uint8_t length;
};

// DC size codes (0 to 8) of the YUV variant.
extern const CompressedCode kCompressedDcSizeCodes[9];

// One run/level code; a sign bit follows it (1 = negative).
struct CompressedAcCode {
    uint8_t run;    // zero coefficients skipped, 0..31
    uint8_t level;  // magnitude, 1..40
    uint8_t length; // bits of the code without the sign, 2..16
    uint16_t bits;
};
inline constexpr int32_t kCompressedAcCodeCount = 111;
extern const CompressedAcCode kCompressedAcCodes[kCompressedAcCodeCount];

// End of block "10" and escape "000001".
inline constexpr CompressedCode kCompressedEndOfBlock{0x2, 2};
inline constexpr CompressedCode kCompressedEscape{0x1, 6};

// The run/level codes ready for decoding, shared by the compressed-image and
// TQI decoders: codes of up to 8 bits are found by the next 8 bits of the
// stream; codes that begin with six zeros (10 to 16 bits) by the 10 bits
// after those zeros.
enum : uint8_t {
    kCompressedCodeInvalid = 0,
    kCompressedCodeRunLevel = 1,
    kCompressedCodeEnd = 2,
    kCompressedCodeEscape = 3,
    kCompressedCodeLong = 4, // look in the secondary table
};

struct CompressedCodeEntry {
    uint8_t run = 0;
    uint8_t level = 0;
    uint8_t length = 0; // bits the code takes (in the secondary table: after the six zeros)
    uint8_t kind = kCompressedCodeInvalid;
};

struct CompressedCodeLookup {
    CompressedCodeEntry primary[256];
    CompressedCodeEntry secondary[1024];
    CompressedCodeLookup();
};

// Built once, on first use.
const CompressedCodeLookup& CompressedCodeLookupTables();

// Reads one AC code of a block through a stream reader with Peek (up to 16
// bits), Skip, Read and a `damaged` flag. Answers 1 with the code's run and
// signed level, 0 at the end of the block, and -1 for bits that are no code
// (the reader is then marked damaged).
template <class BitReader>
inline int32_t ReadCompressedAcCode(BitReader& bits, const CompressedCodeLookup& codes, int32_t& run, int32_t& level)
{
    const uint32_t peek = bits.Peek(16);
    CompressedCodeEntry entry = codes.primary[peek >> 8];
    if (entry.kind == kCompressedCodeLong)
        entry = codes.secondary[peek & 0x3FF];
    if (entry.kind == kCompressedCodeRunLevel) {
        bits.Skip(entry.length);
        run = entry.run;
        level = bits.Read(1) ? -int32_t(entry.level) : int32_t(entry.level);
        return 1;
    }
    if (entry.kind == kCompressedCodeEnd) {
        bits.Skip(2);
        return 0;
    }
    if (entry.kind == kCompressedCodeEscape) {
        bits.Skip(6);
        run = int32_t(bits.Read(6));
        // An escaped level: one byte, or a marker byte (0x00 positive, 0x80
        // negative) and a second byte.
        const uint32_t first = bits.Read(8);
        if (first == 0x00)
            level = int32_t(bits.Read(8));
        else if (first == 0x80)
            level = int32_t(bits.Read(8)) - 256;
        else
            level = int32_t(int8_t(uint8_t(first)));
        return 1;
    }
    bits.damaged = true;
    return -1;
}
