#pragma once
// Compressed image data: an 8-byte header (width and height as 16-bit
// little-endian, flags, key colour red, green, blue) and a bit stream of
// 32-bit little-endian words, read from the most significant bit down, of
// 8x8-pixel macroblocks. Each macroblock codes three planes (red, green,
// blue, or Y, Cb, Cr in studio range) and optionally alpha as 8x8 DCT
// blocks with MPEG-1 entropy codes, and in the RGB variant optionally a
// key-pixel mask.
//
// The decoder turns the data into 16- or 32-bit pixels of any channel
// layout with at most 8 bits per channel: SetupCompressedImageColourTables
// for the destination's masks, then DecodeCompressedImage. The encoder
// turns 32-bit ARGB pixels into the data. Both hold their state once for
// the process: one image at a time, on one thread.
#include <cstddef>
#include <cstdint>

// Header flags byte.
inline constexpr uint8_t kCompressedFlagAlpha = 0x80;   // a fourth (alpha) plane per macroblock
inline constexpr uint8_t kCompressedFlagYuv = 0x10;     // YUV variant, else RGB
inline constexpr uint8_t kCompressedFlagNoKeys = 0x01;  // clear: key masks follow each macroblock
inline constexpr int32_t kCompressedHeaderBytes = 8;

// Encoder flags (EncodeCompressedImage's last argument).
inline constexpr uint32_t kEncodeAlpha = 1;
inline constexpr uint32_t kEncodeKeyMasks = 2;
inline constexpr uint32_t kEncodeYuv = 4;

// ---- Decoder ------------------------------------------------------------------------------

// Builds the four colour tables for the destination's channel masks and
// chooses the output depth: 16 bits when red, green and blue hold 16 bits
// or fewer together, else 32. Must precede DecodeCompressedImage.
void SetupCompressedImageColourTables(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask);

// 16 or 32: the depth the last set-up chose.
int32_t CompressedImageOutputDepth();

// Decodes size bytes of compressed data (header first) into width x height
// pixels at destination, rows pitch bytes apart. 0 on success; -1 with one
// log line when the data are shorter than the header, ask for the YUV
// variant with key masks, or are damaged (a code that matches no entry,
// a run past the block's end, or bits needed past the end of the data): the
// macroblocks from the damaged one on are left unwritten.
int32_t DecodeCompressedImage(const uint8_t* data, size_t size, uint8_t* destination, int32_t pitch, int32_t width,
                              int32_t height);

// The ways DecodeCompressedImage can take through an image, all with the
// same results (pixels, return value and log lines): every macroblock
// through the macroblock routines below; or the vector path, four lanes
// wide (SSE2) or eight (AVX2), which hands a damaged macroblock back to the
// routines. DecodeCompressedImage takes the best path the processor has;
// DecodeCompressedImageByPath one no better than path, for the tests that
// hold the vector path to the plain one.
inline constexpr int32_t kCompressedPathPlain = 0;
inline constexpr int32_t kCompressedPathSse2 = 1;
inline constexpr int32_t kCompressedPathAvx2 = 2;
int32_t CompressedImageBestPath();
int32_t DecodeCompressedImageByPath(int32_t path, const uint8_t* data, size_t size, uint8_t* destination,
                                    int32_t pitch, int32_t width, int32_t height);

// The two passes of the inverse transform on a block of 64 16.16 values,
// 8v + u: columns (each u over v) into the intermediate block, then rows
// (each y over u) into samples at 8y + x.
void InverseDctColumns(const int32_t coefficients[64], int32_t intermediate[64]);
void InverseDctRows(const int32_t intermediate[64], int32_t samples[64]);

// The macroblock routines: each decodes the next macroblock of the current
// image and writes columns x rows (1 to 8 each) pixels at destination. 0,
// or -1 when the stream is damaged (nothing written then). Used by
// DecodeCompressedImage, which sets the stream up.
int32_t DecodeRgbBlock16(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows);
int32_t DecodeRgbBlock32(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows);
int32_t DecodeYuvBlock16(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows);
int32_t DecodeYuvBlock32(uint8_t* destination, int32_t pitch, int32_t columns, int32_t rows);

// ---- Encoder ------------------------------------------------------------------------------

// The largest data EncodeCompressedImage can write for the size and flags
// (every coefficient an escape, every key mask present), in bytes; 0 for a
// size the header cannot hold (negative, or above 65,535).
size_t CompressedImageMaxSize(int32_t width, int32_t height, uint32_t flags);

// Encodes width x height 32-bit ARGB pixels (rows pitch bytes apart) into
// output, which holds capacity bytes. Answers the size written, 8 + 4 x the
// stream words; 0 when the data would not fit, the size does not fit the
// header, or the flags ask for the YUV variant with key masks. reserved is
// not used. Values the format cannot hold print a warning on the standard
// output and are written cut, as the format allows.
size_t EncodeCompressedImage(const uint8_t* pixels, uint8_t* output, size_t capacity, int32_t width, int32_t height,
                             int32_t pitch, int32_t reserved, uint32_t flags);

// The forward transform and quantisation of one plane (64 samples, 8y + x)
// into 64 coefficients (8v + u), each the DCT coefficient divided by 8 and
// rounded to the nearest integer, ties to even.
void ForwardDctQuantise(const float plane[64], int32_t coefficients[64]);

// Appends bits most significant first, storing whole 32-bit words.
struct CompressedBitWriter {
    uint8_t* output = nullptr; // the stream's first word
    size_t capacity = 0;       // bytes available at output
    size_t written = 0;        // bytes stored
    uint64_t accumulator = 0;
    int32_t count = 0;         // bits in the accumulator, 0..31
    bool overflow = false;     // a word did not fit
};
// Appends the n (1 to 32) low bits of value.
void WriteBits(CompressedBitWriter& writer, uint32_t value, int32_t n);

// Writes one plane block: its DC (8 plain bits, or a size code and the
// difference from predictor, which becomes the DC), its AC codes and the
// end of block.
void WriteCompressedBlock(CompressedBitWriter& writer, const int32_t coefficients[64], int32_t& predictor, bool yuv);
