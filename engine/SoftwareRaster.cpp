// The software path's buffers. The rasteriser's span fillers, the quads and
// the present conversions are declared bodies until the rasteriser lands:
// they draw nothing.
#include "engine/SoftwareRaster.h"

#include <cstdlib>

namespace {

struct SoftwareState {
    uint32_t* Colour = nullptr;
    uint16_t* Depth = nullptr;
    const uint32_t* TexelBase = nullptr;
    int32_t DepthParity = 0;
};

SoftwareState g_state;

} // namespace

uint32_t* InitSoftwareBuffers(platform::DisplaySurface*, uint16_t** depthBuffer, int32_t width, int32_t height)
{
    if (depthBuffer)
        *depthBuffer = nullptr;
    if (g_state.Colour || g_state.Depth || width <= 0 || height <= 0)
        return nullptr;
    const size_t pixels = size_t(width) * size_t(height);
    g_state.Colour = static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t)));
    g_state.Depth = static_cast<uint16_t*>(std::calloc(pixels, sizeof(uint16_t)));
    if (!g_state.Colour || !g_state.Depth) {
        ReleaseSoftwareBuffers();
        return nullptr;
    }
    if (depthBuffer)
        *depthBuffer = g_state.Depth;
    return g_state.Colour;
}

void ReleaseSoftwareBuffers()
{
    std::free(g_state.Colour);
    std::free(g_state.Depth);
    g_state.Colour = nullptr;
    g_state.Depth = nullptr;
}

void ClearSoftwareBuffers(int32_t, int32_t, uint32_t*, int32_t, uint16_t*, int32_t) { g_state.DepthParity = 0; }
void ConvertFrameTo16(const uint32_t*, void*, int32_t, int32_t, int32_t, int32_t) {}
void ConvertFrameTo32(const uint32_t*, void*, int32_t, int32_t, int32_t, int32_t) {}
void DrawQuad(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void DrawQuadAlphaTested(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void DrawQuadBlended(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void DrawQuadAdditive(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
int32_t GetSoftwareDepthParity() { return g_state.DepthParity; }
void ToggleSoftwareDepthParity() { g_state.DepthParity ^= 1; }
void SetSoftwareTexelBase(const uint32_t* page) { g_state.TexelBase = page; }
void SelectSpanFiller(uint32_t, bool) {}
void ResetSpanFiller() {}
void RasteriseTriangleZ(const SoftwareVertex*, const SoftwareVertex*, const SoftwareVertex*) {}
void RasteriseTriangle(const SoftwareVertex*, const SoftwareVertex*, const SoftwareVertex*) {}
