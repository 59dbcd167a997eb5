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
