#pragma once
// The record the software triangle rasteriser, the quads and the frame
// buffer share (private to engine/Software*.cpp).
#include <array>
#include <cstdint>

namespace software_raster {

struct RasterState {
    uint32_t* Colour = nullptr; // first pixel of the target, ARGB
    uint16_t* Depth = nullptr;  // first depth value of the target
    int32_t ColourPitch = 0;    // bytes
    int32_t DepthPitch = 0;     // bytes
    int32_t Width = 0;          // pixels
    int32_t Height = 0;         // rows
    const uint32_t* TexelBase = nullptr; // bound page, 256 x 256 ARGB
    int32_t DepthParity = 0;
    bool Layout555 = false;
    // The plain C++ loops instead of the SIMD ones (tests compare the two).
    bool PlainLoops = false;
};

extern RasterState g_raster;

// Blend factors for a 6-bit alpha a: F(a) = floor(a x 65536 / 255), the
// source's share in 1/16384 (F(63) = 16191); the destination takes
// 16384 - F(a).
constexpr std::array<int32_t, 64> MakeBlendFactors()
{
    std::array<int32_t, 64> table{};
    for (int32_t a = 0; a < 64; ++a)
        table[size_t(a)] = a * 65536 / 255;
    return table;
}
inline constexpr std::array<int32_t, 64> kBlendFactor = MakeBlendFactors();

inline int32_t Channel(uint32_t pixel, int shift) { return int32_t((pixel >> shift) & 0xFFu); }
inline uint32_t ClampChannel(int32_t value) { return uint32_t(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// Source over destination with the blend factor F of a 6-bit alpha:
// ((scaledSource x F) >> 16) + ((4 x destination x (16384 - F)) >> 16),
// scaledSource being the source channel x 4 (the caller clamps the sum).
inline int32_t BlendChannel(int32_t scaledSource, int32_t destination, int32_t factor)
{
    return ((scaledSource * factor) >> 16) + ((4 * destination * (16384 - factor)) >> 16);
}

} // namespace software_raster
