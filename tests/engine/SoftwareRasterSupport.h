#pragma once
// Shared by the software rasteriser's tests: a drawing target with guard
// bands round both buffers, pages and vertices.
#include <cstdint>
#include <vector>

#include "engine/SoftwareRaster.h"

namespace raster_test {

constexpr uint32_t kGuardColour = 0xDEADBEEFu;
constexpr uint16_t kGuardDepth = 0x5A5Au;

// Buffers of width x height inside guard bands of `guard` pixels on every
// side; the rasteriser draws into the inside while the target lives.
class GuardedTarget {
public:
    GuardedTarget(int32_t width, int32_t height, int32_t guard = 8)
        : m_width(width), m_height(height), m_guard(guard), m_stride(width + 2 * guard),
          m_colour(size_t(m_stride) * size_t(height + 2 * guard), kGuardColour),
          m_depth(size_t(m_stride) * size_t(height + 2 * guard), kGuardDepth)
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                Pixel(x, y) = 0;
                Depth(x, y) = kSoftwareDepthClear;
            }
        SetSoftwareRenderTarget(&Pixel(0, 0), m_stride * 4, &Depth(0, 0), m_stride * 2, width, height);
    }
    ~GuardedTarget() { SetSoftwareRenderTarget(nullptr, 0, nullptr, 0, 0, 0); }
    // Points the rasteriser at this target again.
    void Select() { SetSoftwareRenderTarget(&Pixel(0, 0), m_stride * 4, &Depth(0, 0), m_stride * 2, m_width, m_height); }
    GuardedTarget(const GuardedTarget&) = delete;
    GuardedTarget& operator=(const GuardedTarget&) = delete;

    uint32_t& Pixel(int32_t x, int32_t y) { return m_colour[Index(x, y)]; }
    uint16_t& Depth(int32_t x, int32_t y) { return m_depth[Index(x, y)]; }
    uint32_t* ColourBase() { return &Pixel(0, 0); }
    uint16_t* DepthBase() { return &Depth(0, 0); }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t ColourPitch() const { return m_stride * 4; }
    int32_t DepthPitch() const { return m_stride * 2; }

    // Pixels of the guard bands that changed (0 when untouched).
    int GuardDamage() const
    {
        int damage = 0;
        for (int32_t y = -m_guard; y < m_height + m_guard; ++y)
            for (int32_t x = -m_guard; x < m_width + m_guard; ++x) {
                if (x >= 0 && x < m_width && y >= 0 && y < m_height)
                    continue;
                damage += m_colour[Index(x, y)] != kGuardColour ? 1 : 0;
                damage += m_depth[Index(x, y)] != kGuardDepth ? 1 : 0;
            }
        return damage;
    }
    // The inside as rows of ARGB pixels.
    std::vector<uint32_t> Colours()
    {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x)
                out.push_back(Pixel(x, y));
        return out;
    }

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(y + m_guard) * size_t(m_stride) + size_t(x + m_guard); }
    int32_t m_width, m_height, m_guard, m_stride;
    std::vector<uint32_t> m_colour;
    std::vector<uint16_t> m_depth;
};

// A page of one texel value.
inline std::vector<uint32_t> FlatPage(uint32_t texel) { return std::vector<uint32_t>(256 * 256, texel); }

// A page whose texel (u, v) is distinct and shows its coordinates: red u,
// green v, blue a mix, alpha from both.
inline std::vector<uint32_t> PatternPage()
{
    std::vector<uint32_t> page(256 * 256);
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t u = 0; u < 256; ++u) {
            const uint32_t alpha = ((u / 16 + v / 16) & 1) ? 0xFFu : (u ^ v) & 0xFFu;
            page[v * 256 + u] = alpha << 24 | u << 16 | v << 8 | ((u * 3 + v * 5) & 0xFFu);
        }
    return page;
}

// A vertex at pixel position (x, y) given in 1/16 pixels.
inline SoftwareVertex Vertex(int32_t x16, int32_t y16, uint32_t colour = 0xFFFFFFFFu, uint32_t depth = 100,
                             uint32_t u = 0, uint32_t v = 0)
{
    SoftwareVertex vertex;
    vertex.X = x16;
    vertex.Y = y16;
    vertex.Colour = colour;
    vertex.Depth = depth;
    vertex.U = u;
    vertex.V = v;
    return vertex;
}

} // namespace raster_test
