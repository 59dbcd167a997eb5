/*
 * Builds shadow textures on the processor, chooses the lights that cast shadows on a point and
 * draws one light's shadow as a quad on the ground. One shared state holds the coverage image, the
 * target texture and the shadow radius, so shadows are built one at a time: BeginDynamicShadow or
 * BeginShadow sets the target and clears the image, RasteriseShadowTriangle adds triangles, and
 * EndShadow uploads the result. MakeDynamicShadowTextures must run before the first dynamic
 * shadow; it also resets the state and registers the functions as the shadow operations.
 * AdaptShadowRadius moves the radius that SelectShadowLights then applies.
 */
#include "engine/Shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/EngineDevice.h"
#include "engine/EnginePrimitive.h"
#include "engine/EngineTexture.h"
#include "engine/VertexPipeline.h"

namespace {

ShadowState g_shadowState;

// 65536 / i for i = 1 .. 255 (entry 0 is 0): the coverage edges' steps.
struct ReciprocalTable {
    int32_t Values[256];
    ReciprocalTable()
    {
        // Present so that dy itself is the index; the callers ask just for a dy above zero.
        Values[0] = 0;
        for (int32_t i = 1; i < 256; ++i)
            Values[i] = 65536 / i;
    }
};
const ReciprocalTable g_reciprocals;

// 1 / dy in 16.16, rounded down; dy must be above zero. A dy of 3 gives 21845, so three steps
// reach 65535 and the edge can end just short of its vertex. Above 65536 the result is 0 and the
// edge runs vertically.
int32_t Reciprocal(int64_t dy)
{
    return dy < 256 ? g_reciprocals.Values[dy] : int32_t(65536 / dy);
}

// The same engine flag steers the pixel format in EndShadow, so the two choices belong together.
uint32_t ShadowRequestFlags()
{
    return (g_EngineFlags & kEngineFlagAlternativeBlend) ? 0x480u : 0x81u;
}

int32_t MakeNamedShadowTexture(const std::string& name)
{
    CTextureRequest request;
    request.InitSized(name.c_str(), name.c_str(), kShadowImageSide, kShadowImageSide, ShadowRequestFlags());
    return FindOrCreateTexture(request, 1);
}

void ClearCoverage()
{
    std::memset(g_shadowState.Coverage, 0, sizeof g_shadowState.Coverage);
}

// The shifts by 3 in the rasteriser assume eight units to a texel and must change along with these
// constants.
constexpr int32_t kImageUnits = kShadowImageSide * kShadowUnitsPerTexel;  // 256
// Coordinates are held to this much either way before any arithmetic, so
// that edge steps stay inside 64 bits.
constexpr int32_t kCoordinateLimit = 1 << 20;

// Adds one sub-row's span [left, right) (1/8 texel) to a texel row: 4 x
// the length inside each texel, saturating at 255.
void AddSpan(uint8_t* row, int64_t left, int64_t right)
{
    left = std::max<int64_t>(left, 0);
    right = std::min<int64_t>(right, kImageUnits);
    if (left >= right)
        return;
    // A full texel collects 8 sub-rows of 8 units, 4 * 64 = 256, one more than a byte holds, and
    // overlapping triangles add still more; without the cap the sum would wrap to dark.
    auto add = [row](int64_t texel, int64_t length) {
        const int32_t sum = int32_t(row[texel]) + int32_t(4 * length);
        row[texel] = uint8_t(std::min(sum, 255));
    };
    // A span from 5 to 18 covers texels 0 to 2 and adds 4 * 3 = 12, 4 * 8 = 32 and 4 * 2 = 8.
    const int64_t first = left >> 3;
    const int64_t last = right >> 3;
    if (first == last) {
        add(first, right - left);
        return;
    }
    add(first, ((left & ~int64_t(7)) + 8) - left);
    for (int64_t texel = first + 1; texel < last; ++texel)
        add(texel, 8);
    // A span clipped at 256 ends exactly on the image edge, where last is one past the row and its
    // length is zero.
    if (last < kShadowImageSide)
        add(last, right - (last << 3));
}

} // namespace

ShadowState::ShadowState()
{
    std::fill(DynamicTextures, DynamicTextures + kDynamicShadowTextures, -1);
}

ShadowState& GetShadowState()
{
    return g_shadowState;
}

ShadowOperations EngineShadowOperations()
{
    ShadowOperations o;
    o.SelectShadowLights = &SelectShadowLights;
    o.MakeShadowTexture = &MakeShadowTexture;
    o.BeginDynamicShadow = &BeginDynamicShadow;
    o.BeginShadow = &BeginShadow;
    o.RasteriseShadowTriangle = &RasteriseShadowTriangle;
    o.EndShadow = &EndShadow;
    o.DrawLightShadow = &DrawLightShadow;
    return o;
}

void MakeDynamicShadowTextures()
{
    ShadowState& s = g_shadowState;
    for (int32_t i = 0; i < kDynamicShadowTextures; ++i)
        s.DynamicTextures[i] = MakeNamedShadowTexture("ENGINE_SHADOW_DYNAMIC_" + std::to_string(i));
    s.DynamicCounter = 0;
    s.Target = -1;
    s.Radius = kShadowRadiusMax;
    s.RadiusSquared = kShadowRadiusMax * kShadowRadiusMax;
    s.PageView = false;
    const ShadowOperations operations = EngineShadowOperations();
    SetShadowOperations(&operations);
}

int32_t MakeShadowTexture(const char* name, int32_t number)
{
    return MakeNamedShadowTexture("ENGINE_SHADOW_" + std::string(name ? name : "") + "_" + std::to_string(number));
}

// The counter holds how many textures have been handed out, so the index is one less.
// ResetDynamicShadowCounter starts again from the first texture.
int32_t BeginDynamicShadow()
{
    ShadowState& s = g_shadowState;
    // Every one of the 64 textures is used; later shadows share the last.
    s.DynamicCounter = std::min(s.DynamicCounter + 1, kDynamicShadowTextures);
    s.Target = s.DynamicTextures[s.DynamicCounter - 1];
    ClearCoverage();
    return s.Target;
}

void BeginShadow(int32_t texture)
{
    g_shadowState.Target = texture;
    ClearCoverage();
}

// Coordinates are in 1/8 texel with y growing down the rows. The triangle is walked one sub-row at
// a time and each row's span is added to the coverage, so parts outside the image are clipped and
// overlaps accumulate.
void RasteriseShadowTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    struct Point {
        int64_t x, y;
    };
    auto held = [](int32_t v) { return int64_t(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); };
    Point p[3] = {{held(x0), held(y0)}, {held(x1), held(y1)}, {held(x2), held(y2)}};
    // The top vertex first, the other two in their cyclic order after it.
    int32_t top = 0;
    for (int32_t i = 1; i < 3; ++i)
        if (p[i].y < p[top].y)
            top = i;
    const Point a = p[top];
    const Point b = p[(top + 1) % 3];  // the second
    const Point c = p[(top + 2) % 3];  // the third
    // Edge steps in 16.16 x per sub-row: left toward the third vertex,
    // right toward the second.
    const int64_t leftStep = c.y > a.y ? Reciprocal(c.y - a.y) * (c.x - a.x) : std::numeric_limits<int64_t>::min();
    // A flat top edge gets an extreme step that is never multiplied: its lower end is then the
    // middle vertex, at the top's own height, so no row falls in the upper part.
    const int64_t rightStep = b.y > a.y ? Reciprocal(b.y - a.y) * (b.x - a.x) : std::numeric_limits<int64_t>::max();
    // One winding draws: the second vertex must lie to the right of the third as seen from the
    // top. The other winding and zero-width triangles stop here, or give empty spans in AddSpan
    // when an edge is flat.
    if (leftStep >= rightStep)
        return;
    const Point middle = b.y < c.y ? b : c;
    const Point bottom = b.y < c.y ? c : b;
    const bool rightEndsFirst = b.y < c.y;
    const int64_t lowerStep = bottom.y > middle.y ? Reciprocal(bottom.y - middle.y) * (bottom.x - middle.x) : 0;

    // Clipping moves the first row but not the edges, which are still measured from a.y.
    const int64_t firstRow = std::max<int64_t>(a.y, 0);
    const int64_t endRow = std::min<int64_t>(bottom.y, kImageUnits);
    // For (0,0), (64,64), (0,64) the steps are 0 and 1024 * 64 = 65536, so row 10 spans 0 to 10.
    for (int64_t y = firstRow; y < endRow; ++y) {
        int64_t left;
        int64_t right;
        if (y < middle.y) {
            left = (a.x << 16) + leftStep * (y - a.y);
            right = (a.x << 16) + rightStep * (y - a.y);
        } else if (rightEndsFirst) {
            left = (a.x << 16) + leftStep * (y - a.y);
            right = (middle.x << 16) + lowerStep * (y - middle.y);
        } else {
            left = (middle.x << 16) + lowerStep * (y - middle.y);
            right = (a.x << 16) + rightStep * (y - a.y);
        }
        AddSpan(g_shadowState.Coverage + (y >> 3) * kShadowImageSide, left >> 16, right >> 16);
    }
}

void EndShadow()
{
    ShadowState& s = g_shadowState;
    if (!GetEngineTexture(s.Target))
        return;
    QvSurface surface;
    if ((g_EngineFlags & kEngineFlagAlternativeBlend) || s.PageView) {
        uint32_t grey[kShadowImageSide * kShadowImageSide];
        for (int32_t i = 0; i < kShadowImageSide * kShadowImageSide; ++i) {
            const uint32_t c = s.Coverage[i];
            grey[i] = 0xFF000000u | (c << 16) | (c << 8) | c;
        }
        // Written out byte by byte, lowest first, so the memory order is blue, green, red, alpha
        // on any processor.
        uint8_t bytes[sizeof grey];
        for (int32_t i = 0; i < kShadowImageSide * kShadowImageSide; ++i)
            for (int32_t k = 0; k < 4; ++k)
                bytes[4 * i + k] = uint8_t(grey[i] >> (8 * k));
        surface.Init(QvSize{kShadowImageSide, kShadowImageSide}, PixelFormatARGB8888, bytes, kShadowImageSide * 4);
        UpdateTextureFromSurface(s.Target, surface, false);
        return;
    }
    // Here the coverage bytes serve directly as 8-bit alpha, with no colour channels.
    const QvPixelFormat alphaOnly{0, 0, 0, 0xFF, 8, 0};
    surface.Init(QvSize{kShadowImageSide, kShadowImageSide}, alphaOnly, s.Coverage, kShadowImageSide);
    UpdateTextureFromSurface(s.Target, surface, false);
}

void ResetDynamicShadowCounter()
{
    g_shadowState.DynamicCounter = 0;
}

// The radius follows a quarter of the frame rate above 10, so 30 frames aim at 5.0. It moves 0.1 a
// call and rests within 0.5 of the target, which keeps it from flickering. At zero,
// SelectShadowLights picks no lights.
void AdaptShadowRadius(int32_t framesPerSecond)
{
    ShadowState& s = g_shadowState;
    const float target = float(framesPerSecond - 10) * 2.5f * 0.1f;
    if (target < s.Radius - 0.5f)
        s.Radius -= 0.1f;
    else if (target > s.Radius + 0.5f)
        s.Radius += 0.1f;
    s.Radius = std::clamp(s.Radius, 0.0f, kShadowRadiusMax);
    s.RadiusSquared = s.Radius * s.Radius;
}

// Fills selection with list indices of shadow-casting lights, at most MaxLights. On the early
// return Distance is left as it was, so Count has to be checked first.
void SelectShadowLights(ShadowSelection& selection, const LightList& lights, float x, float y, float z)
{
    const ShadowState& s = g_shadowState;
    selection.Count = 0;
    if (selection.MaxLights == 0 || !(s.Radius > 0.0f))
        return;
    const int32_t most = std::min<int32_t>(selection.MaxLights, kLightListEntries);
    // Negative counts are taken as zero and the total is capped, so i stays inside the local
    // arrays.
    const int32_t end = std::min(std::max(lights.StaticCount, 0) + std::max(lights.DynamicCount, 0), kLightListEntries);
    float distances[kLightListEntries];
    bool casts[kLightListEntries] = {};
    int32_t candidates = 0;
    for (int32_t i = 0; i < end; ++i) {
        const EngineLight* light = lights.Lights[i];
        if (!light || !(light->TypeFlags & kLightCastsShadow))
            continue;
        const float dx = light->Position.x - x, dy = light->Position.y - y, dz = light->Position.z - z;
        distances[i] = dx * dx + dy * dy + dz * dz;
        casts[i] = true;
        if (distances[i] < s.RadiusSquared)
            ++candidates;
    }
    // When all lights in range fit, they are kept in list order and Distance is the full radius.
    if (candidates <= most) {
        for (int32_t i = 0; i < end; ++i)
            if (casts[i] && distances[i] < s.RadiusSquared)
                selection.Lights[selection.Count++] = uint8_t(i);
        selection.Distance = s.Radius;
        return;
    }
    // The nearest lights, and the distance of the nearest one left out.
    bool taken[kLightListEntries] = {};
    // One round more than the lights wanted finds the first one left out. With two allowed and
    // squared distances 9, 1 and 4, lights 1 and 2 are taken and Distance becomes 3. Ties go to
    // the lower index.
    for (int32_t round = 0; round <= most; ++round) {
        int32_t nearest = -1;
        for (int32_t i = 0; i < end; ++i)
            if (casts[i] && !taken[i] && (nearest < 0 || distances[i] < distances[nearest]))
                nearest = i;
        if (nearest < 0)
            break;
        taken[nearest] = true;
        if (round < most)
            selection.Lights[selection.Count++] = uint8_t(nearest);
        else
            selection.Distance = std::sqrt(distances[nearest]);
    }
}

void DrawLightShadow(BatchEntry* entry, float lightX, float lightY, float angle, const Vector3& object, float size,
                     float ground, float range)
{
    if (!(size > 0.0f) || !(range > 0.0f))
        return;
    const int32_t level = GetWorldPrimitiveState().ShadowLevel;
    const float dx = object.x - lightX;
    const float dy = object.y - lightY;
    const float h = std::sqrt(dx * dx + dy * dy);
    float ux = 1.0f;
    float uy = 0.0f;
    if (h > 0.0f) {
        ux = dx / h;
        uy = dy / h;
    } else if (level <= 2) {
        // A light straight above: the quad has no length.
        return;
    }
    float nearDistance;
    float farDistance;
    // Low levels stretch the quad with the light's horizontal distance: h = 2, size = 1 and ground
    // one unit from object.z give 0 to 2.
    if (level <= 2) {
        nearDistance = h * size * ((ground - object.z) / (2.0f * size) - 0.5f);
        farDistance = nearDistance + h * size;
    } else {
        // Higher levels tilt a segment of half length size by the angle and project its two ends
        // onto the ground. An angle of 0 gives -size to +size, a square centred on the object.
        const float s = std::sin(angle);
        const float c = std::cos(angle);
        farDistance = (ground - (object.z - size * s)) * s / c + size * c;
        nearDistance = (ground - (object.z + size * s)) * s / c - size * c;
    }
    // Strength stays at 0.7 up to about 0.53 of the range, then fades to zero at the range. Beyond
    // it the value is negative and nothing is drawn; the negated test also stops NaN. All returns
    // come before BeginObject, which keeps it paired with EndObject.
    const float strength = std::min((range - h) / range * 1.5f, 0.7f);
    if (!(strength >= 0.0f) || !std::isfinite(nearDistance) || !std::isfinite(farDistance))
        return;
    // The light's direction turned by a right angle, giving a half width of size.
    const float wx = size * uy;
    const float wy = -size * ux;
    const Vector3 corners[4] = {
        {object.x + ux * nearDistance - wx, object.y + uy * nearDistance - wy, ground},
        {object.x + ux * nearDistance + wx, object.y + uy * nearDistance + wy, ground},
        {object.x + ux * farDistance - wx, object.y + uy * farDistance - wy, ground},
        {object.x + ux * farDistance + wx, object.y + uy * farDistance + wy, ground},
    };
    BeginObject(entry, true, nullptr, Vector3{}, strength, false);
    for (uint32_t n = 0; n < 4; ++n)
        g_ObjectCallbacks.Transform(n, corners[n]);
    // Both triangles share the diagonal from corner 0 to corner 3 and wind the same way.
    g_ObjectCallbacks.Triangle(0, 1, 3);
    g_ObjectCallbacks.Triangle(0, 3, 2);
    static constexpr float kCoordinates[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    const float grey = strength * 255.0f;
    for (uint32_t n = 0; n < 4; ++n)
        if (GetVertexFlags()[n] & kVertexMustWrite)
            OutputWorldVertex(n, Vector3{grey, grey, grey}, kCoordinates[n][0], kCoordinates[n][1]);
    EndObject();
}
