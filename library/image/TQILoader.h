#pragma once
// The loader of the compressed TQI pictures (".444"): compressed image data
// of the RGB variant stored as a file (signed 16-bit width and height,
// flags, key colour, then the bit stream from byte 8; at least 16 bytes).
// It decodes straight into a 16- or 32-bit destination of the image's
// width with a block decoder of its own; 16-bit output is dithered by a
// per-row error diffusion that starts from random values.
#include <cstddef>
#include <cstdint>

#include "library/image/GraphicFileLoader.h"

class QvTQILoader final : public QvGraphicFileLoader {
public:
    // Width and height from the first 16 bytes; the format is ARGB8888 with
    // pitch 4 x width. -1 for files under 16 bytes and sizes of 0 or less.
    int32_t ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header) override;
    // Decodes into a destination of 2 or 4 bytes per pixel and the image's
    // width; rows beyond the image are not written. -1 when the file or
    // the destination does not fit, or the stream is damaged.
    int32_t ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                          QvSurface* header) override;
    // always true: the format has no signature.
    bool IsOwnFormat(FileSystem::QvFile* file) override;
};

inline constexpr int32_t kTqiMinimumFileBytes = 16;

// Width and height of TQI data of size bytes (signed 16-bit words); false
// when fewer than 16 bytes are given or either is 0 or less.
bool ReadTqiHeader(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

// Builds the colour tables, bit counts and output depth (16 when red,
// green and blue hold 16 bits or fewer together, else 32) for the
// destination's masks; the first call also fills the noise table from
// RuntimeRandom. -1 (nothing changed) when a channel is wider than 8 bits.
int32_t SetupTqiColourTables(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask);

// 16 or 32: the depth of the last set-up.
int32_t TqiOutputDepth();

// Decodes size bytes of TQI data (header first) into width x height pixels
// at destination, rows pitch bytes apart, in the depth of the last set-up.
// 0; -1 when the data are shorter than the header or damaged (bits needed
// past the data, a code that matches nothing, a run past the block's end):
// the macroblocks from the damaged one on are left unwritten.
int32_t DecodeTqiImage(const uint8_t* data, size_t size, uint8_t* destination, int32_t pitch, int32_t width,
                       int32_t height);
