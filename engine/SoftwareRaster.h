#pragma once
// The software path's drawing: the triangle rasteriser with its span
// fillers, and the frame buffer it draws into (a 32-bit ARGB colour buffer
// and a 16-bit depth buffer of the screen's size), the screen-aligned quads,
// and the conversion of the colour buffer into the display's back buffer at
// the end of a frame.
//
// Everything here runs on the render thread only. The rasteriser state (the
// buffers, the bound page, the depth parity, the selected filler) is one
// record shared by the triangle and quad drawers.
#include <cstdint>

namespace platform {
class DisplaySurface;
}

// A vertex as the software path draws it.
struct SoftwareVertex {
    int32_t X = 0;       // screen pixels x 16 (28.4 fixed point)
    int32_t Y = 0;       // screen pixels x 16 (28.4 fixed point)
    uint32_t Depth = 0;  // 16-bit depth in the low half
    uint32_t Colour = 0; // ARGB, one byte a channel
    uint32_t U = 0;      // page coordinates x 4096 (only the low 12 bits count)
    uint32_t V = 0;
};

// ---------------------------------------------------------------------------
// Frame buffer.

// Builds the blend factor tables, chooses 5-5-5 or 5-6-5 from the back
// surface's green mask for 16-bit displays, allocates both buffers of
// width x height (64-byte aligned, pitches width x 4 and width x 2 bytes)
// and answers the colour buffer (the depth buffer through depthBuffer); the
// rasteriser and the quads then draw into them. Answers null, with one log
// line, when a buffer cannot be had or both are still held.
uint32_t* InitSoftwareBuffers(platform::DisplaySurface* backSurface, uint16_t** depthBuffer, int32_t width,
                              int32_t height);
// Frees both buffers (device release); nothing when none is held.
void ReleaseSoftwareBuffers();
// Clears the rectangle of width x height pixels of both buffers (pitches in
// bytes): colour to 0, depth to kSoftwareDepthClear; resets the depth parity.
// Nothing outside the rectangle is written.
void ClearSoftwareBuffers(int32_t width, int32_t height, uint32_t* colour, int32_t colourPitch, uint16_t* depth,
                          int32_t depthPitch);
// The present's conversions of height rows of width pixels into the locked
// back buffer (pitches in bytes).
void ConvertFrameTo16(const uint32_t* colourRow, void* backRow, int32_t width, int32_t height, int32_t colourPitch,
                      int32_t backPitch);
void ConvertFrameTo32(const uint32_t* colourRow, void* backRow, int32_t width, int32_t height, int32_t colourPitch,
                      int32_t backPitch);

// Screen-aligned quads from the bound page: (x, y) the top-left pixel in the
// colour buffer, (u, v) the top-left texel of the page, colour ARGB with
// 0xFFFFFFFF unmodulated.
void DrawQuad(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height, uint32_t colour);
void DrawQuadAlphaTested(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height,
                         uint32_t colour);
void DrawQuadBlended(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height, uint32_t colour);
void DrawQuadAdditive(int32_t x, int32_t y, int32_t u, int32_t v, int32_t width, int32_t height, uint32_t colour);

// The depth parity that frames without a clear alternate (0 or 1).
int32_t GetSoftwareDepthParity();
void ToggleSoftwareDepthParity();

// The cleared depth: beyond every value either parity writes, so a pixel
// untouched since the clear lets every triangle through in both parities.
constexpr uint16_t kSoftwareDepthClear = 0x8000;
// The depth a software vertex carries for a depth of floor(depth x 32768)
// (0 nearest): clamped to 1..32767, then negated modulo 65536 while the
// parity is 1, so parity 0 writes 1..32767 and parity 1 32769..65535.
uint32_t MakeSoftwareDepth(int64_t depth, int32_t parity);

// The buffers the triangles and quads draw into: set by InitSoftwareBuffers
// (cleared by ReleaseSoftwareBuffers); a test or a tool may point them at
// buffers of its own (pitches in bytes, whole pixels and whole depth
// values; null colour: nothing is drawn).
void SetSoftwareRenderTarget(uint32_t* colour, int32_t colourPitch, uint16_t* depth, int32_t depthPitch,
                             int32_t width, int32_t height);
// The 16-bit present's layout: 5-5-5 when true, else 5-6-5 (chosen by
// InitSoftwareBuffers from the back surface; settable for tests).
bool SoftwareUses555();
void SetSoftware555(bool layout555);

// ---------------------------------------------------------------------------
// Rasteriser.

// The bound texture page: 256 x 256 texels of 32-bit ARGB, rows of 256
// texels; null while none is bound (nothing is drawn then).
void SetSoftwareTexelBase(const uint32_t* page);
// Chooses the span filler for the render flags (nothing when the flags and
// softwareFilter equal those last chosen); softwareFilter is engine flag
// bit 3. Depth-tested table with 0x100, else the plain one; position 2 (4
// filtered) with 0x1, else 1 (6) with 0x20, else 0 (5) depth-tested and 5
// plain.
void SelectSpanFiller(uint32_t renderFlags, bool softwareFilter);
// Forgets the last flags and selects depth-tested position 0 (render queue
// set-up).
void ResetSpanFiller();
// Selects a filler by table and position (the texture-page view draws with
// plain position 0, which no render flags select) and forgets the last
// flags. Positions that hold no filler (3, 7 and up) select nothing: the
// next triangles draw nothing.
void SelectSpanFillerAt(bool depthTested, int32_t position);
// The selected filler's position, its table through depthTested.
int32_t SelectedSpanFiller(bool* depthTested);
// Draws (and converts) with the plain C++ loops, which define every result,
// instead of the SIMD ones, which must give the same pixels (tests compare
// the two).
void SetSoftwarePlainLoops(bool plain);
void SetSoftwarePlainConversions(bool plain);
// Whether the conversions may use AVX2 where the processor has it (else
// SSE2 only; tests compare both with the plain loop).
void SetSoftwareAvx2Conversions(bool allowed);
// A triangle through the selected filler: with the depth gradients, and
// without them for the plain fillers.
void RasteriseTriangleZ(const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c);
void RasteriseTriangle(const SoftwareVertex* a, const SoftwareVertex* b, const SoftwareVertex* c);
