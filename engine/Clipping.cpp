// The clippers: a pending triangle is cut against the four side planes of
// the view pyramid (camera space) or the four edges of the 2-D clip
// rectangle (screen space), in the order left, right, top, bottom, and the
// convex polygon left is emitted as a fan.
#include <algorithm>
#include <cstring>

#include "engine/VertexPipeline.h"

namespace {

// A convex polygon gains at most one vertex per plane, so a triangle cut by four planes ends with
// at most 3 + 4 = 7. The rest is headroom for vertices whose codes and distances disagree.
constexpr int32_t kRingCapacity = 32;
constexpr int32_t kPlanes = 4;
// Plane code bits in the order the planes are applied.
constexpr uint8_t kPlaneBits[kPlanes] = {kPlaneLeft, kPlaneRight, kPlaneAbove, kPlaneBelow};
// Codes a vertex made by plane i still needs: those of the planes after it.
constexpr uint8_t kLaterPlanes[kPlanes] = {kPlaneRight | kPlaneAbove | kPlaneBelow, kPlaneAbove | kPlaneBelow,
                                           kPlaneBelow, 0};
constexpr int32_t kAttributeFloats = 3 * kMaxPasses;
constexpr int32_t kCoordinateFloats = 2 * kMaxTextures;

// The polygon being cut, as vertex numbers in order round its outline, the last joined to the
// first. The arrays start uninitialised, so just the first Count entries may be read.
struct Ring {
    uint32_t Vertex[kRingCapacity];
    uint8_t MadeBy[kRingCapacity];  // plane number 1..4, 0 the triangle's own
    int32_t Count = 0;
};

// Signed distance inside the plane (negative outside).
float Distance3D(const ProjectedVertex& v, int32_t plane)
{
    // The planes are X = -Z, X = Z, Y = -Z and Y = Z, and the distance is left unscaled: X 3, Z 2
    // is 2 - 3 = -1 from plane 1. Cross divides distances of the same plane, so the scale cancels.
    switch (plane) {
    case 0:
        return v.X + v.Z;
    case 1:
        return v.Z - v.X;
    case 2:
        return v.Y + v.Z;
    default:
        return v.Z - v.Y;
    }
}

float Distance2D(const ProjectedVertex& v, int32_t plane)
{
    const PipelineView& view = GetPipelineView();
    switch (plane) {
    case 0:
        return v.X - view.ClipLeft;
    case 1:
        return view.ClipRight - v.X;
    case 2:
        return v.Y - view.ClipTop;
    default:
        return view.ClipBottom - v.Y;
    }
}

// Strictly negative distances set a bit, so a vertex on a plane gets none, and planes left out of
// wanted stay clear wherever the vertex lies.
uint8_t Codes3D(const ProjectedVertex& v, uint8_t wanted)
{
    uint8_t codes = 0;
    for (int32_t plane = 0; plane < kPlanes; ++plane)
        if ((wanted & kPlaneBits[plane]) && Distance3D(v, plane) < 0.0f)
            codes |= kPlaneBits[plane];
    return codes;
}

uint8_t Codes2D(const ProjectedVertex& v, uint8_t wanted)
{
    uint8_t codes = 0;
    for (int32_t plane = 0; plane < kPlanes; ++plane)
        if ((wanted & kPlaneBits[plane]) && Distance2D(v, plane) < 0.0f)
            codes |= kPlaneBits[plane];
    return codes;
}

// The vertex where the edge from the outside vertex a to its inside
// neighbour b crosses the plane; false when no number is left for it.
bool Cross(uint32_t a, uint32_t b, int32_t plane, bool screen, uint32_t& made)
{
    ObjectState& object = GetObjectState();
    const uint32_t n = object.VertexCount;
    // The number is taken once the limit check and the reservation have succeeded, and the record
    // pointers are fetched after both, so they address the storage as it then stands.
    if (n + 1 > kMaxObjectVertices || !ReserveObjectVertices(n + 1))
        return false;
    object.VertexCount = n + 1;
    ProjectedVertex* records = GetProjectedVertices();
    const ProjectedVertex& va = records[a];
    const ProjectedVertex& vb = records[b];
    ProjectedVertex& v = records[n];
    v = ProjectedVertex{};
    float t = 0.0f;
    if (!screen) {
        const float da = Distance3D(va, plane);
        const float db = Distance3D(vb, plane);
        // The fraction of the way from a to b; while the two signs differ the divisor is not 0.
        // With da = -1 and db = 3, t = -1 / -4 = 0.25.
        t = da / (da - db);
        v.X = va.X + (vb.X - va.X) * t;
        v.Y = va.Y + (vb.Y - va.Y) * t;
        // Z is copied from X or Y instead of interpolated, so the vertex lies exactly on the
        // plane: on plane 0, X = -5 gives Z = 5 and a distance of 0.
        switch (plane) {
        case 0: v.Z = -v.X; break;
        case 1: v.Z = v.X; break;
        case 2: v.Z = -v.Y; break;
        default: v.Z = v.Y; break;
        }
        v.Planes = Codes3D(v, kLaterPlanes[plane]);
    } else {
        const PipelineView& view = GetPipelineView();
        if (plane < 2) {
            const float edge = plane == 0 ? view.ClipLeft : view.ClipRight;
            t = (edge - va.X) / (vb.X - va.X);
            v.X = edge;
            v.Y = va.Y + (vb.Y - va.Y) * t;
        } else {
            const float edge = plane == 2 ? view.ClipTop : view.ClipBottom;
            t = (edge - va.Y) / (vb.Y - va.Y);
            v.Y = edge;
            v.X = va.X + (vb.X - va.X) * t;
        }
        v.Z = va.Z + (vb.Z - va.Z) * t;
        v.Planes = Codes2D(v, kLaterPlanes[plane]);
    }
    GetVertexFlags()[n] = kVertexTransformed;
    const float* ca = GetRawColours(a);
    const float* cb = GetRawColours(b);
    float* cn = GetRawColours(n);
    for (int32_t i = 0; i < kAttributeFloats; ++i)
        cn[i] = ca[i] + (cb[i] - ca[i]) * t;
    const float* ta = GetRawCoordinates(a);
    const float* tb = GetRawCoordinates(b);
    float* tn = GetRawCoordinates(n);
    for (int32_t i = 0; i < kCoordinateFloats; ++i)
        tn[i] = ta[i] + (tb[i] - ta[i]) * t;
    made = n;
    return true;
}

// Each plane rebuilds the ring: inside vertices are copied, and an outside vertex is replaced by
// its crossings towards inside neighbours. One outside corner of a triangle yields two crossings,
// so 3 vertices become 4; with two outside corners each yields one and the ring stays at 3.
void ClipTriangle(uint32_t a, uint32_t b, uint32_t c, bool screen)
{
    Ring ring;
    ring.Vertex[0] = a;
    ring.Vertex[1] = b;
    ring.Vertex[2] = c;
    std::fill_n(ring.MadeBy, 3, uint8_t(0));
    ring.Count = 3;
    for (int32_t plane = 0; plane < kPlanes && ring.Count > 0; ++plane) {
        const uint8_t bit = kPlaneBits[plane];
        const ProjectedVertex* records = GetProjectedVertices();
        // Outside: the plane's code bit, unless this plane made the vertex
        // (it lies on it). A neighbour exactly on the plane, or made by it,
        // takes no crossing.
        bool outside[kRingCapacity];
        bool onPlane[kRingCapacity];
        bool any = false;
        for (int32_t i = 0; i < ring.Count; ++i) {
            const ProjectedVertex& v = records[ring.Vertex[i]];
            const bool madeHere = ring.MadeBy[i] == plane + 1;
            outside[i] = !madeHere && (v.Planes & bit);
            const float d = screen ? Distance2D(v, plane) : Distance3D(v, plane);
            onPlane[i] = madeHere || d == 0.0f;
            any = any || outside[i];
        }
        if (!any)
            continue;
        Ring next;
        for (int32_t i = 0; i < ring.Count; ++i) {
            if (!outside[i]) {
                if (next.Count >= kRingCapacity)
                    return;
                next.Vertex[next.Count] = ring.Vertex[i];
                next.MadeBy[next.Count++] = ring.MadeBy[i];
                continue;
            }
            // The modulo closes the ring: with 3 vertices and i = 0, previous is 2 and following
            // is 1. The loop below takes previous first so that new vertices keep the ring's
            // order.
            const int32_t previous = (i + ring.Count - 1) % ring.Count;
            const int32_t following = (i + 1) % ring.Count;
            for (int32_t neighbour : {previous, following}) {
                // An edge to an outside neighbour has no part to keep, and a neighbour on the
                // plane is itself the crossing, so a new vertex would duplicate it.
                if (outside[neighbour] || onPlane[neighbour])
                    continue;
                uint32_t made = 0;
                if (!Cross(ring.Vertex[i], ring.Vertex[neighbour], plane, screen, made)) {
                    ReportDroppedTriangle();
                    return;
                }
                if (next.Count >= kRingCapacity)
                    return;
                next.Vertex[next.Count] = made;
                next.MadeBy[next.Count++] = uint8_t(plane + 1);
                records = GetProjectedVertices();
            }
        }
        ring = next;
    }
    // A triangle that just touches a plane can shrink to a point: one vertex on the plane and two
    // outside leave a ring of 1.
    if (ring.Count < 3)
        return;

    ProjectedVertex* records = GetProjectedVertices();
    for (int32_t i = 0; i < ring.Count; ++i) {
        const uint32_t n = ring.Vertex[i];
        ProjectedVertex& v = records[n];
        if (!screen) {
            ProjectVertex(n, Vector3{v.X, v.Y, v.Z});
        } else {
            const DepthRange& range = GetDepthRange(GetObjectState().Range);
            v.ScreenX = v.X;
            v.ScreenY = v.Y;
            v.InverseZ = 1.0f;
            float depth = range.Slope * v.Z + range.Offset;
            // The negated test also catches a depth that is not a number, which a plain depth < 0
            // check would let through.
            if (!(depth >= 0.0f))
                depth = 0.0f;
            v.Depth = depth < kMaxDepthValue ? depth : kMaxDepthValue;
            v.Planes = 0;
        }
    }
    // A ring of n vertices gives n - 2 triangles sharing vertex 0: 4 vertices give (0, 1, 2) and
    // (0, 2, 3).
    for (int32_t i = 1; i + 1 < ring.Count; ++i)
        EmitTriangle(ring.Vertex[0], ring.Vertex[i], ring.Vertex[i + 1]);
    // This walks the ring and not the triangles, so a vertex shared by several fan triangles is
    // not handed over once for each.
    const uint8_t* flags = GetVertexFlags();
    for (int32_t i = 0; i < ring.Count; ++i) {
        const uint32_t n = ring.Vertex[i];
        if ((flags[n] & kVertexMustWrite) && g_ObjectCallbacks.Output)
            g_ObjectCallbacks.Output(n, GetRawColours(n), GetRawCoordinates(n));
    }
}

} // namespace

void ClipTriangle3D(uint32_t a, uint32_t b, uint32_t c)
{
    ClipTriangle(a, b, c, false);
}

void ClipTriangle2D(uint32_t a, uint32_t b, uint32_t c)
{
    ClipTriangle(a, b, c, true);
}
