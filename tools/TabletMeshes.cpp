#include "tools/TabletMeshes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "fixtures/MeshWriter.h"

namespace tools {
namespace {

using fixtures::MeshMaterialSpec;
using fixtures::MeshSpriteSpec;
using fixtures::MeshVertexSpec;
using Point = std::array<float, 3>;

// Mesh units: the slab is 0.04 wide, 0.052 high and 0.008 thick, x to the
// right, y down, z away from the viewer.
constexpr float kExtent = 0.05f;
constexpr float kHalfWidth = 0.02f;
constexpr float kHalfHeight = 0.026f;
constexpr float kHalfThickness = 0.004f;
// A digit: 0.009 wide, 0.018 high, bars 0.0025 thick, standing just off
// each face.
constexpr float kDigitWidth = 0.009f;
constexpr float kDigitHeight = 0.018f;
constexpr float kBar = 0.0025f;
constexpr float kFaceGap = 0.0005f;

MeshMaterialSpec Material(const char* picture)
{
    return MeshMaterialSpec{picture, {picture}, 0, 1.0f, 0.0f, ""};
}

uint32_t UV(float u, float v)
{
    return uint32_t(std::lround(u * 32768.0f)) | uint32_t(std::lround(v * 32768.0f)) << 16;
}

MeshSpriteSpec Quad(uint16_t first, uint32_t material, float nz)
{
    MeshSpriteSpec s;
    s.Material = material;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint16_t i = 0; i < 4; ++i)
        s.Vertices.push_back(MeshVertexSpec{uint16_t(first + i), UV(uv[i][0], uv[i][1]), {0.0f, 0.0f, nz}});
    s.LevelCounts.push_back(2);
    s.Triangles.insert(s.Triangles.end(), {0, 1, 2, 0, 2, 3});
    return s;
}

// The bars a through g of a digit (top, upper right, lower right, bottom,
// lower left, upper left, middle) lit for 0 to 9.
constexpr uint8_t kDigitBars[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// A bar's rectangle (left, top, right, bottom) in a digit whose top-left
// corner is at (x, y).
std::array<float, 4> BarRect(int bar, float x, float y)
{
    const float w = kDigitWidth;
    const float h = kDigitHeight / 2;
    switch (bar) {
    case 0: return {x, y, x + w, y + kBar};
    case 1: return {x + w - kBar, y, x + w, y + h};
    case 2: return {x + w - kBar, y + h, x + w, y + 2 * h};
    case 3: return {x, y + 2 * h - kBar, x + w, y + 2 * h};
    case 4: return {x, y + h, x + kBar, y + 2 * h};
    case 5: return {x, y, x + kBar, y + h};
    default: return {x, y + h - kBar / 2, x + w, y + h + kBar / 2};
    }
}

// Adds a quad of four points with one key each (a still part).
void AddStillQuad(fixtures::AnimMeshSpec& m, const std::array<Point, 4>& corners, uint32_t material, float nz)
{
    const uint16_t first = uint16_t(m.PointKeys.size());
    for (const Point& p : corners)
        m.PointKeys.push_back({{0, fixtures::PackMeshPosition(p[0], p[1], p[2], m.Extent)}});
    m.Sprites.push_back(Quad(first, material, nz));
}

fixtures::AnimMeshSpec Tablet()
{
    fixtures::AnimMeshSpec m;
    m.Name = "Tablet";
    m.Frames = uint32_t(kTabletFrames);
    m.Flags = 0;
    m.Extent = kExtent;
    m.Materials = {Material("Wall"), Material("Gold")};
    const float l = -kHalfWidth, r = kHalfWidth, t = -kHalfHeight, b = kHalfHeight;
    const float f = -kHalfThickness, k = kHalfThickness;
    // The slab: front, back and the four edges.
    AddStillQuad(m, {{{l, t, f}, {r, t, f}, {r, b, f}, {l, b, f}}}, 0, -1.0f);
    AddStillQuad(m, {{{r, t, k}, {l, t, k}, {l, b, k}, {r, b, k}}}, 0, 1.0f);
    AddStillQuad(m, {{{l, t, k}, {r, t, k}, {r, t, f}, {l, t, f}}}, 0, 0.0f);
    AddStillQuad(m, {{{l, b, f}, {r, b, f}, {r, b, k}, {l, b, k}}}, 0, 0.0f);
    AddStillQuad(m, {{{l, t, k}, {l, t, f}, {l, b, f}, {l, b, k}}}, 0, 0.0f);
    AddStillQuad(m, {{{r, t, f}, {r, t, k}, {r, b, k}, {r, b, f}}}, 0, 0.0f);
    // The sparkles start at the slab's eight corners.
    m.WriteControls = true;
    for (uint16_t sprite = 0; sprite < 2; ++sprite)
        for (uint16_t vertex = 0; vertex < 4; ++vertex)
            m.Controls.push_back({sprite, vertex, uint32_t(1 + sprite * 4 + vertex)});
    // Two digits on each face: a bar lit in frame n stands at its place,
    // an unlit one shrinks to its centre.
    const float gap = 0.002f;
    const float digitLeft[2] = {-kDigitWidth - gap / 2, gap / 2};
    const float top = -kDigitHeight / 2;
    for (int face = 0; face < 2; ++face) {
        const float z = face == 0 ? f - kFaceGap : k + kFaceGap;
        for (int digit = 0; digit < 2; ++digit) {
            for (int bar = 0; bar < 7; ++bar) {
                // The back face is seen mirrored: its digits swap sides.
                const float x = face == 0 ? digitLeft[digit] : -digitLeft[digit] - kDigitWidth;
                const std::array<float, 4> rect = BarRect(bar, x, top);
                const float cx = (rect[0] + rect[2]) / 2;
                const float cy = (rect[1] + rect[3]) / 2;
                const Point corners[4] = {{rect[0], rect[1], z}, {rect[2], rect[1], z}, {rect[2], rect[3], z},
                                          {rect[0], rect[3], z}};
                const uint16_t first = uint16_t(m.PointKeys.size());
                for (const Point& corner : corners) {
                    std::vector<fixtures::MeshKeySpec> keys;
                    for (int n = 0; n < kTabletFrames; ++n) {
                        const int tens = n / 10;
                        const int value = digit == 0 ? tens : n % 10;
                        const bool shown = digit == 1 || tens != 0;
                        const bool lit = shown && (kDigitBars[value] >> bar) & 1;
                        const Point p = lit ? corner : Point{cx, cy, z};
                        keys.push_back({uint32_t(n), fixtures::PackMeshPosition(p[0], p[1], p[2], m.Extent)});
                    }
                    m.PointKeys.push_back(keys);
                }
                m.Sprites.push_back(Quad(first, 1, face == 0 ? -1.0f : 1.0f));
            }
        }
    }
    m.Centre = {0.0f, 0.0f, 0.0f};
    m.Radius = 0.034f;
    return m;
}

fixtures::AnimMeshSpec AlarmRing()
{
    fixtures::AnimMeshSpec m;
    m.Name = "Trap_Alarm(Rings)";
    m.Frames = uint32_t(kAlarmRingFrames);
    m.Flags = 1;   // loops
    m.Extent = kExtent;
    m.Materials = {Material("Gold")};
    constexpr int kSegments = 8;
    constexpr float kPi = 3.14159265358979f;
    for (int s = 0; s < kSegments; ++s) {
        const float a0 = 2 * kPi * float(s) / kSegments;
        const float a1 = 2 * kPi * float(s + 1) / kSegments;
        const uint16_t first = uint16_t(m.PointKeys.size());
        // Outer a0, outer a1, inner a1, inner a0.
        const float angles[4] = {a0, a1, a1, a0};
        const bool outer[4] = {true, true, false, false};
        for (int c = 0; c < 4; ++c) {
            std::vector<fixtures::MeshKeySpec> keys;
            for (int n = 0; n < kAlarmRingFrames; ++n) {
                const float swell = 0.004f * std::sin(2 * kPi * float(n) / kAlarmRingFrames);
                const float radius = (outer[c] ? 0.03f : 0.022f) + swell;
                keys.push_back({uint32_t(n), fixtures::PackMeshPosition(radius * std::cos(angles[c]),
                                                                       radius * std::sin(angles[c]), 0.0f, m.Extent)});
            }
            m.PointKeys.push_back(keys);
        }
        m.Sprites.push_back(Quad(first, 0, -1.0f));
        // The same quad seen from behind.
        MeshSpriteSpec back = Quad(first, 0, 1.0f);
        std::swap(back.Vertices[1], back.Vertices[3]);
        m.Sprites.push_back(back);
    }
    // The sparkles start at the outer corners.
    m.WriteControls = true;
    for (uint16_t segment = 0; segment < kSegments; ++segment)
        m.Controls.push_back({uint16_t(segment * 2), 0, uint32_t(1 + segment)});
    m.Centre = {0.0f, 0.0f, 0.0f};
    m.Radius = 0.035f;
    return m;
}

} // namespace

std::vector<SampleMesh> MakeTabletMeshes()
{
    return {
        {"Tablet", fixtures::WriteAnimMesh(Tablet())},
        {"Trap_Alarm(Rings)", fixtures::WriteAnimMesh(AlarmRing())},
    };
}

} // namespace tools
