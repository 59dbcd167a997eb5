/*
 * Builds small meshes at draw time: a pulsing pyramid, lightning, the cursor's frame of bars, ice
 * rings, trails, and the effects tied to a mesh's control points. A caller makes a
 * ProceduralContext once the frame's view is set, because view, texture indices and time are
 * copied into it, then hands it to BuildProceduralThing or ApplyMeshControlPoints, whose meshes go
 * to the context's sink. Lightning is laid out in view space and flagged so; the other meshes stay
 * in engine coordinates. Pulse, glow, arc seed and trails persist between calls in function
 * statics, as do the scratch mesh and the bolt buffers, so the builders must run on one thread at
 * a time.
 */
#include "engine/ProceduralThing.h"

#include <cmath>
#include <map>
#include <utility>

#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "library/gfx/SystemServices.h"
#include "library/Random.h"
#include "library/RuntimeRandom.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kPulseStep = 0.00025f;      // per pyramid drawn
// The full 0..1 range takes 250 ms, so dark to bright and back is half a second.
constexpr float kGlowPerMs = 0.004f;
// 157 / 256.
constexpr float kSecondGlowScale = 0.61328125f;
constexpr float kBarHalfWidth = 0.03f;
constexpr float kBoltSegment = 0.06f;       // tiles: no segment is longer
constexpr float kBoltWidth = 0.03f;
constexpr int32_t kBoltMaxNodes = 32;
constexpr int32_t kBoltMaxDepth = 16;       // halvings of one bolt
// Also the number of node buffers in BoltBuilder, so a nesting level below this is a valid index
// there.
constexpr int32_t kBoltMaxNesting = 8;      // branches of branches
// Jaggedness is in 2048ths of the span being halved: 192 scales the random push to 3/32 of the
// span, 256 to 1/8.
constexpr int32_t kThingJaggedness = 192;
constexpr int32_t kArcJaggedness = 256;

bool Finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Distance(const Vector3& a, const Vector3& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vector3 Make(float x, float y, float z)
{
    Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Hands the mesh over once as built and once with its triangles turned round, so it shows from
// both sides. The sink must take what it needs inside AddMesh, because the same object is changed
// straight afterwards. The mesh is left reversed; callers clear it before building again.
void EmitTwoSided(ProceduralMeshSink* sink, ProceduralMesh& mesh)
{
    if (!sink)
        return;
    sink->AddMesh(mesh);
    mesh.ReverseWindings();
    sink->AddMesh(mesh);
}

// ---- Lightning ----------------------------------------------------------------

struct ScreenNode {
    float x, y;
};

// Builds bolts; one set of node buffers per nesting level, reused from
// bolt to bolt.
class BoltBuilder {
public:
    void Build(const ProceduralContext& context, const Vector3& start, const Vector3& end, int32_t jaggedness,
               int32_t nesting, std::vector<Vector3>* nodesOut);

private:
    // The working data of one bolt. A branch is built while its parent is still being subdivided,
    // so the two must not share these vectors.
    struct Level {
        std::vector<Vector3> nodes;
        std::vector<ScreenNode> screen;
        std::vector<ScreenNode> offsets;
    };
    void Subdivide(const ProceduralContext& context, std::vector<Vector3>& nodes, const Vector3& p, const Vector3& q,
                   float strength, int32_t jaggedness, int32_t depth, int32_t nesting);
    void Emit(const ProceduralContext& context, Level& level);

    Level m_levels[kBoltMaxNesting];
    // One mesh serves all levels: a branch has finished its Emit before the parent bolt starts its
    // own.
    ProceduralMesh m_mesh;
};

BoltBuilder& Bolts()
{
    static BoltBuilder builder;
    return builder;
}

// A random push along one axis, in proportion to the span, so the bolt looks equally rough at each
// scale. A draw of 16384 gives 0; a draw of 0 with span 1 and jaggedness 192 gives -192 / 2048 =
// -0.094.
float Offset(float span, int32_t jaggedness)
{
    return float(RuntimeRandom() - 16384) / 16384.0f * span * float(jaggedness) / 2048.0f;
}

// Midpoint displacement: adds the nodes strictly between p and q, leaving the two ends to Build.
// Strength is a quarter of the whole bolt's length and is passed down unchanged, so it governs
// branching alike at all depths.
void BoltBuilder::Subdivide(const ProceduralContext& context, std::vector<Vector3>& nodes, const Vector3& p,
                            const Vector3& q, float strength, int32_t jaggedness, int32_t depth, int32_t nesting)
{
    // The displaced halves can be longer than half the span, so length alone does not bound the
    // recursion; the depth limit does. The negated test also stops on a NaN span.
    const float span = Distance(p, q);
    if (!(span > kBoltSegment) || depth >= kBoltMaxDepth)
        return;
    Vector3 mid = Make((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f);
    mid.x += Offset(span, jaggedness);
    mid.y += Offset(span, jaggedness);
    mid.z += Offset(span, jaggedness);
    // In order: the first half's nodes, the midpoint, the second half's.
    Subdivide(context, nodes, p, mid, strength, jaggedness, depth + 1, nesting);
    nodes.push_back(mid);
    Subdivide(context, nodes, mid, q, strength, jaggedness, depth + 1, nesting);
    // Bolts up to 0.8 long (strength 0.2) do not branch. Above that the chance at a midpoint falls
    // as the bolt grows, which offsets its larger number of midpoints: at length 4, strength is 1
    // and the draw must be below 256; at length 8 it must be below 128.
    if (strength > 0.2f && float(RuntimeRandom()) < 256.0f / strength) {
        Vector3 branch = mid;
        branch.x += float(RuntimeRandom() - 16384) / 16384.0f * strength;
        branch.y += float(RuntimeRandom() - 16384) / 16384.0f * strength;
        branch.z += float(RuntimeRandom() - 16384) / 16384.0f * strength;
        // The branch uses the next level's buffers, so the nodes vector being filled here is
        // untouched. It reaches the sink before its parent does.
        Build(context, mid, branch, jaggedness, nesting + 1, nullptr);
    }
}

// Makes one bolt between two view-space points, with its branches. With nodesOut set, the bolt's
// own nodes are copied there instead of being drawn, though branches met on the way still go to
// the context's sink. A refused bolt (nested too deep, not finite, too long) leaves nodesOut as it
// was.
void BoltBuilder::Build(const ProceduralContext& context, const Vector3& start, const Vector3& end,
                        int32_t jaggedness, int32_t nesting, std::vector<Vector3>* nodesOut)
{
    if (nesting >= kBoltMaxNesting || !Finite(start) || !Finite(end))
        return;
    const float length = Distance(start, end);
    // A bolt longer than the map comes only from a broken position; its
    // subdivision would be deep and long.
    if (!std::isfinite(length) || length > context.MaxBoltLength)
        return;
    Level& level = m_levels[nesting];
    std::vector<Vector3>& nodes = level.nodes;
    nodes.clear();
    nodes.push_back(start);
    Subdivide(context, nodes, start, end, length * 0.25f, jaggedness, 0, nesting);
    nodes.push_back(end);
    // Thin to at most 32 nodes, halving the count each pass; the end stays.
    while (nodes.size() > size_t(kBoltMaxNodes)) {
        // Keeps the even positions and the last one, packing them in place; kept is never ahead of
        // i, so no unread node is overwritten. 65 nodes become 33, then 17; 40 become 21.
        const size_t last = nodes.size() - 1;
        size_t kept = 0;
        for (size_t i = 0; i <= last; ++i)
            if ((i & 1) == 0 || i == last)
                nodes[kept++] = nodes[i];
        nodes.resize(kept);
    }
    if (nodesOut) {
        *nodesOut = nodes;
        return;
    }
    Emit(context, level);
}

// Turns the node chain into a ribbon, one four-point mesh per segment. Directions are judged on
// the screen, but the offsets are applied to view-space x and y, leaving each node's depth alone.
void BoltBuilder::Emit(const ProceduralContext& context, Level& level)
{
    const std::vector<Vector3>& nodes = level.nodes;
    const size_t n = nodes.size();
    level.screen.resize(n);
    // The two end nodes keep a zero offset, so the ribbon narrows to a point at both ends.
    level.offsets.assign(n, ScreenNode{0.0f, 0.0f});
    const ProceduralView& view = context.View;
    for (size_t i = 0; i < n; ++i) {
        // Nodes at or behind the eye are projected as if at depth 0.1, which avoids dividing by
        // zero; the mesh itself uses the true depth.
        const float z = nodes[i].z > 0.1f ? nodes[i].z : 0.1f;
        level.screen[i].x = view.ProjectionScale / z * nodes[i].x + view.CentreX;
        level.screen[i].y = view.ProjectionScale / z * nodes[i].y + view.CentreY;
    }
    // Coinciding screen points give a zero vector rather than a division by zero.
    const auto unit = [](ScreenNode from, ScreenNode to) {
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        return length > 0.0f ? ScreenNode{dx / length, dy / length} : ScreenNode{0.0f, 0.0f};
    };
    for (size_t i = 1; i + 1 < n; ++i) {
        const ScreenNode toPrevious = unit(level.screen[i], level.screen[i - 1]);
        const ScreenNode toNext = unit(level.screen[i], level.screen[i + 1]);
        ScreenNode sum{toPrevious.x + toNext.x, toPrevious.y + toNext.y};
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
        // On a nearly straight run the two unit vectors cancel and their sum is too short to give
        // a steady direction, so the direction to the previous node stands in.
        const ScreenNode side = length > 0.1f ? ScreenNode{sum.x / length, sum.y / length} : toPrevious;
        level.offsets[i] = ScreenNode{side.y * kBoltWidth, side.x * kBoltWidth};
    }
    ProceduralMesh& mesh = m_mesh;
    for (size_t i = 0; i + 1 < n; ++i) {
        mesh.Clear();
        // Clear resets Flags, so the mark must be set again for each segment.
        mesh.Flags = kProceduralViewSpace;
        const Vector3& a = nodes[i];
        const Vector3& b = nodes[i + 1];
        const ScreenNode oa = level.offsets[i];
        const ScreenNode ob = level.offsets[i + 1];
        mesh.AddPoint(Make(a.x - oa.x, a.y - oa.y, a.z), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        mesh.AddPoint(Make(a.x + oa.x, a.y + oa.y, a.z), 1.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        mesh.AddPoint(Make(b.x - ob.x, b.y - ob.y, b.z), 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        mesh.AddPoint(Make(b.x + ob.x, b.y + ob.y, b.z), 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        mesh.AddTriangle(0, 1, 2, context.Textures.Lightning);
        mesh.AddTriangle(2, 1, 3, context.Textures.Lightning);
        EmitTwoSided(context.Sink, mesh);
    }
}

// ---- Things -------------------------------------------------------------------

ProceduralMesh& ScratchMesh()
{
    static ProceduralMesh mesh;
    return mesh;
}

// Four faces from a square at 0.5 above the position to a tip on the axis. With z down, the tip at
// p.z - s lies below the square: at size 0.25 the square spans 0.5 and the tip hangs 0.25 beneath
// it. There is no face over the square, and the mesh is sent one way round.
void BuildPyramid(const ProceduralContext& context, const ProceduralThingInput& thing)
{
    ProceduralThingState& state = GetProceduralThingState();
    const float s = state.PulseSize;
    const Vector3& p = thing.Position;
    ProceduralMesh& mesh = ScratchMesh();
    mesh.Clear();
    mesh.AddPoint(Make(p.x - s, p.y - s, p.z - 0.5f), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    mesh.AddPoint(Make(p.x + s, p.y - s, p.z - 0.5f), 1.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    mesh.AddPoint(Make(p.x + s, p.y + s, p.z - 0.5f), 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    mesh.AddPoint(Make(p.x - s, p.y + s, p.z - 0.5f), 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    mesh.AddPoint(Make(p.x, p.y, p.z - s), 0.5f, 0.5f, 1.0f, 1.0f, 1.0f);
    mesh.AddTriangle(0, 1, 4, thing.Texture);
    mesh.AddTriangle(1, 2, 4, thing.Texture);
    mesh.AddTriangle(2, 3, 4, thing.Texture);
    mesh.AddTriangle(3, 0, 4, thing.Texture);
    if (context.Sink)
        context.Sink->AddMesh(mesh);
    // Grows after the drawing, by count and not by time: all pyramids share the size, so two on
    // screen make it run twice as fast. A cycle is about 2,000 pyramids (0.5 / 0.00025).
    state.PulseSize += kPulseStep;
    if (state.PulseSize > 0.5f)
        state.PulseSize = 0.0f;
}

// Picks the bolt's ends in engine coordinates and moves them to view space, where BoltBuilder
// works. kProceduralLightningUp ignores the resolved ends, even Off, and uses the default vertical
// bolt.
void BuildLightningThing(const ProceduralContext& context, const ProceduralThingInput& thing)
{
    const LightningEnds& ends = thing.Lightning;
    if (thing.Kind != kProceduralLightningUp && ends.Off)
        return;
    Vector3 start = thing.Position;
    // By default straight up to one unit above the floor level.
    Vector3 end = Make(thing.Position.x, thing.Position.y, -1.0f);
    if (thing.Kind != kProceduralLightningUp) {
        if (ends.HasEnd)
            end = ends.End;
        // Only x and y are replaced; the start keeps the height of the thing itself.
        if (ends.HasStart) {
            start.x = ends.StartX;
            start.y = ends.StartY;
        }
    }
    const Vector3 viewStart = context.View.ToView(start);
    const Vector3 viewEnd = context.View.ToView(end);
    // The three bolts share both ends and differ by their random draws alone.
    const int32_t bolts = thing.Kind == kProceduralLightning3 ? 3 : 1;
    for (int32_t i = 0; i < bolts; ++i)
        BuildLightningBolt(context, viewStart, viewEnd, kThingJaggedness);
}

// A box of half-width 0.03 round the bar from a to b.
void AddBar(ProceduralMesh& mesh, const Vector3& a, const Vector3& b, float red, float green, uint16_t texture)
{
    // A bar of no length gets a made-up vertical direction, so the divisions below stay defined.
    Vector3 d = Make(b.x - a.x, b.y - a.y, b.z - a.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f)
        d = Make(d.x / length, d.y / length, d.z / length);
    else
        d = Make(0.0f, 0.0f, 1.0f);
    // Two directions across the bar.
    const Vector3 helper = std::fabs(d.z) < 0.9f ? Make(0.0f, 0.0f, 1.0f) : Make(1.0f, 0.0f, 0.0f);
    // p is the cross product of the bar and the helper axis. The helper was picked well away from
    // the bar's direction, so this product has a length of at least about 0.43 and can be
    // normalised.
    Vector3 p = Make(d.y * helper.z - d.z * helper.y, d.z * helper.x - d.x * helper.z, d.x * helper.y - d.y * helper.x);
    const float pl = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    p = Make(p.x / pl * kBarHalfWidth, p.y / pl * kBarHalfWidth, p.z / pl * kBarHalfWidth);
    // The direction has length 1 and is at right angles to p, so q comes out with the same
    // half-width without scaling.
    const Vector3 q = Make(d.y * p.z - d.z * p.y, d.z * p.x - d.x * p.z, d.x * p.y - d.y * p.x);
    // The corners go round the square in order, so corner k and corner k + 1 share a side.
    static constexpr float kSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    // Indices count from the points already in the mesh, so several bars could go into one mesh.
    // Corners 0 to 3 lie at a and 4 to 7 at b.
    const uint16_t base = uint16_t(mesh.Positions.size());
    for (int32_t end = 0; end < 2; ++end) {
        const Vector3& c = end == 0 ? a : b;
        for (int32_t k = 0; k < 4; ++k) {
            const float sp = kSigns[k][0];
            const float sq = kSigns[k][1];
            mesh.AddPoint(Make(c.x + sp * p.x + sq * q.x, c.y + sp * p.y + sq * q.y, c.z + sp * p.z + sq * q.z),
                          float(end), float(k & 1), red, green, 0.0f);
        }
    }
    // The four long sides, two triangles each; the ends stay open. Corner 3 joins back to corner
    // 0.
    for (uint16_t k = 0; k < 4; ++k) {
        const uint16_t n = uint16_t((k + 1) % 4);
        mesh.AddTriangle(uint16_t(base + k), uint16_t(base + n), uint16_t(base + 4 + k), texture);
        mesh.AddTriangle(uint16_t(base + n), uint16_t(base + 4 + n), uint16_t(base + 4 + k), texture);
    }
}

// Draws the bars chosen by SideByte on the cursor's tile, then moves the glow on. The lattice
// offsets come from the thing if it brings them, else from the tile's walls, else there are none
// and the frame is regular.
void BuildCursorFrame(const ProceduralContext& context, const ProceduralThingInput& thing)
{
    ProceduralThingState& state = GetProceduralThingState();
    Vector3 shape[27];
    const Vector3* lattice = thing.LatticeShape;
    if (!lattice && ShapeCursorLattice(context.Tiles, int32_t(std::floor(thing.Position.x)),
                                       int32_t(std::floor(thing.Position.y)), shape))
        lattice = shape;
    Vector3 points[27];
    CursorLatticePoints(thing.Position, thing.TallWalls || context.Tiles.TallLattice, lattice, points);
    const float g = state.CursorGlow;
    // Bit 0x20 picks the colour, green in place of red, and takes no part in choosing bars, as no
    // bar's mask contains it.
    const bool second = (thing.SideByte & 0x20) != 0;
    const float red = second ? 0.0f : g;
    const float green = second ? g * kSecondGlowScale : 0.0f;
    ProceduralMesh& mesh = ScratchMesh();
    for (int32_t i = kCursorBarCount - 1; i >= 0; --i) {
        const CursorBar& bar = kCursorBars[i];
        // A bar at a corner of two sides needs both bits: SideByte 1 draws just the two bars with
        // mask 1, while 17 adds the two with mask 17.
        if ((thing.SideByte & bar.Sides) != bar.Sides)
            continue;
        mesh.Clear();
        AddBar(mesh, points[bar.A], points[bar.B], red, green, context.Textures.Cursor);
        EmitTwoSided(context.Sink, mesh);
    }
    // The glow runs up and down at 0.004 a millisecond.
    const uint32_t elapsed = state.GlowTimeSet ? context.NowMs - state.GlowTime : 0;
    state.GlowTime = context.NowMs;
    state.GlowTimeSet = true;
    // Driven by time, not by drawings: a second cursor with the same NowMs adds nothing. After a
    // long pause the glow stops at 0 or 1 and turns, dropping the excess.
    const float step = kGlowPerMs * float(elapsed);
    if (state.GlowRising) {
        state.CursorGlow += step;
        if (state.CursorGlow > 1.0f) {
            state.CursorGlow = 1.0f;
            state.GlowRising = false;
        }
    } else {
        state.CursorGlow -= step;
        if (state.CursorGlow < 0.0f) {
            state.CursorGlow = 0.0f;
            state.GlowRising = true;
        }
    }
}

// An open band of eight sides, radius 0.25, between one ring at the position and one 0.125 below
// it (z down).
void BuildIceRings(const ProceduralContext& context, const ProceduralThingInput& thing)
{
    ProceduralMesh& mesh = ScratchMesh();
    mesh.Clear();
    const Vector3& p = thing.Position;
    for (int32_t h = 0; h < 2; ++h)
        for (int32_t k = 0; k < 8; ++k) {
            // Steps of 45 degrees. The texture's u alternates 0, 1, so it is mirrored from side to
            // side; with eight points the seam from 7 to 0 also runs 1 to 0 and matches.
            const float angle = float(k) * kPi / 4.0f;
            mesh.AddPoint(Make(p.x + 0.25f * std::cos(angle), p.y + 0.25f * std::sin(angle), p.z + float(h) * 0.125f),
                          float(k & 1), float(h), 1.0f, 1.0f, 1.0f);
        }
    for (uint16_t k = 0; k < 8; ++k) {
        const uint16_t n = uint16_t((k + 1) % 8);
        mesh.AddTriangle(k, n, uint16_t(8 + k), context.Textures.IceRing);
        mesh.AddTriangle(uint16_t(8 + k), n, uint16_t(8 + n), context.Textures.IceRing);
    }
    EmitTwoSided(context.Sink, mesh);
}

// ---- Trails -------------------------------------------------------------------

std::map<std::pair<uint32_t, int32_t>, ProceduralTrail>& Trails()
{
    static std::map<std::pair<uint32_t, int32_t>, ProceduralTrail> trails;
    return trails;
}

} // namespace

// ---- Meshes -------------------------------------------------------------------

void ProceduralMesh::Clear()
{
    Positions.clear();
    Vertices.clear();
    Triangles.clear();
    // Back to engine coordinates; a view-space builder sets its flag after this call.
    Flags = 0;
}

// Adds a position and a vertex together, so both lists share one index. That index is 16 bits, so
// a mesh must not pass 65,536 points.
uint16_t ProceduralMesh::AddPoint(const Vector3& position, float u, float v, float red, float green, float blue)
{
    const uint16_t index = uint16_t(Positions.size());
    Positions.push_back(position);
    ProceduralVertex vertex;
    vertex.U = u;
    vertex.V = v;
    vertex.Red = red;
    vertex.Green = green;
    vertex.Blue = blue;
    vertex.Position = index;
    Vertices.push_back(vertex);
    return index;
}

void ProceduralMesh::AddTriangle(uint16_t a, uint16_t b, uint16_t c, uint16_t texture)
{
    ProceduralTriangle triangle;
    triangle.Vertices[0] = a;
    triangle.Vertices[1] = b;
    triangle.Vertices[2] = c;
    triangle.Texture = texture;
    Triangles.push_back(triangle);
}

// Swapping two corners flips the side a triangle faces; a second call restores it.
void ProceduralMesh::ReverseWindings()
{
    for (ProceduralTriangle& triangle : Triangles)
        std::swap(triangle.Vertices[1], triangle.Vertices[2]);
}

// The position relative to the eye, through the transposed orientation, which for a rotation is
// its inverse. In the result z is the depth that projection divides by.
Vector3 ProceduralView::ToView(const Vector3& world) const
{
    Vector3 relative;
    world.Subtract(relative, Eye);
    Vector3 out;
    Orientation.TransformTransposed(relative, out);
    return out;
}

ProceduralView CurrentProceduralView()
{
    const EngineView& engineView = GetEngineView();
    ProceduralView view;
    view.Eye = engineView.View.Eye;
    view.Orientation = engineView.View.Orientation;
    view.ProjectionScale = engineView.View.ProjectionScale;
    view.CentreX = engineView.CentreX;
    view.CentreY = engineView.CentreY;
    return view;
}

// Collects what the builders read, as it stands now; a context kept into a later frame would hold
// an old view and time. A null sink is allowed: nothing is drawn, but pulse and glow still
// advance.
ProceduralContext MakeProceduralContext(CPCEngineInterface& engine, ProceduralMeshSink* sink)
{
    ProceduralContext context;
    context.Sink = sink;
    context.View = CurrentProceduralView();
    const auto index = [](uint32_t handle) {
        const int32_t i = GetEngineTextureIndex(handle);
        // Triangles hold 16-bit texture indices; a handle without an index falls back to 0.
        return uint16_t(i < 0 ? 0 : i);
    };
    context.Textures.Lightning = index(engine.TextureLightning);
    context.Textures.Cursor = index(engine.TextureCursor);
    context.Textures.IceRing = index(engine.TextureIceRing);
    context.Textures.White = index(engine.TextureWhite);
    // Without a world view, MaxBoltLength keeps the context's default.
    if (engine.WorldView)
        context.MaxBoltLength = MapDiagonal(engine.WorldView->GetMapWidth(), engine.WorldView->GetMapHeight());
    context.NowMs = GetTimerMilliseconds();
    context.Tiles = GetTileMeshInputs(engine);
    return context;
}

// In tiles; 128 x 128 gives about 181. The products are taken in float, so large sizes cannot
// overflow an integer.
float MapDiagonal(int32_t width, int32_t height)
{
    return std::sqrt(float(width) * float(width) + float(height) * float(height));
}

ProceduralThingState& GetProceduralThingState()
{
    static ProceduralThingState state;
    return state;
}

// ---- Lightning ends -------------------------------------------------------------

LightningEnds ResolveLightningEnds(int32_t kind, const LightningOwnerFacts& facts)
{
    LightningEnds ends;
    if (kind == kProceduralLightningUp)
        return ends;
    if (!facts.OwnerAlive) {
        ends.Off = true;
        return ends;
    }
    if (facts.OwnerKind != 1)
        return ends;
    // A shot: its target must live and still be in the kind lists.
    if (!facts.TargetAlive || facts.TargetKind == 9) {
        ends.Off = true;
        return ends;
    }
    ends.HasEnd = true;
    ends.End = GamePositionToEngine(facts.TargetX, facts.TargetY, facts.TargetZ);
    // The start follows the creature smoothly between two game turns: from 4096 to 8192 at
    // fraction 0.25 it is 5120, or 1.25 tiles. Without a living creature the thing's own position
    // remains the start.
    if (facts.CreatureAlive) {
        const float t = facts.TurnFraction;
        const float x = float(facts.CreaturePreviousX) + float(facts.CreatureX - facts.CreaturePreviousX) * t;
        const float y = float(facts.CreaturePreviousY) + float(facts.CreatureY - facts.CreaturePreviousY) * t;
        ends.HasStart = true;
        ends.StartX = x / 4096.0f;
        ends.StartY = y / 4096.0f;
    }
    return ends;
}

// ---- Things -------------------------------------------------------------------

const CursorBar kCursorBars[kCursorBarCount] = {
    {0, 1, 1},    {1, 2, 1},    {18, 19, 17}, {19, 20, 17}, {2, 5, 8},    {5, 8, 8},
    {20, 23, 24}, {23, 26, 24}, {6, 7, 2},    {7, 8, 2},    {24, 25, 18}, {25, 26, 18},
    {0, 3, 4},    {3, 6, 4},    {18, 21, 20}, {21, 24, 20}, {0, 9, 21},   {9, 18, 21},
    {2, 11, 25},  {11, 20, 25}, {8, 17, 26},  {17, 26, 26}, {6, 15, 22},  {15, 24, 22},
};

// Lays 27 points over the tile as 9 x level + 3 x row + column, half a tile apart, which is the
// numbering kCursorBars uses. Level 0 is the top: levels lie at z -2.05, -1.55, -1.05 with tall
// walls and -1.55, -1.30, -1.05 without, so the bottom is the same in both cases.
void CursorLatticePoints(const Vector3& position, bool tallWalls, const Vector3* shape, Vector3 out[27])
{
    const float x = std::floor(position.x);
    const float y = std::floor(position.y);
    const float d = tallWalls ? 2.0f : 4.0f;
    const float e = tallWalls ? 0.0f : 0.5f;
    for (int32_t l = 0; l < 3; ++l)
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t i = 9 * l + 3 * r + c;
                out[i] = Make(x + float(c) / 2.0f, y + float(r) / 2.0f, float(l) / d + e - 2.05f);
                if (shape) {
                    out[i].x += shape[i].x;
                    out[i].y += shape[i].y;
                    out[i].z += shape[i].z;
                }
            }
}

// Copies the wall grid's offsets into the lattice's numbering. False before the engine has
// started, with shape left unset, so callers must not read it then.
bool ShapeCursorLattice(const TileMeshInputs& in, int32_t tileX, int32_t tileY, Vector3 shape[27])
{
    if (!in.Started)
        return false;
    WallGridOffset grid[3][3][3];
    ShapeWallGrid(in, tileX, tileY, 3, grid);
    for (int32_t l = 0; l < 3; ++l)
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c) {
                const WallGridOffset& d = grid[l][r][c];
                shape[9 * l + 3 * r + c] = Make(float(d.X), float(d.Y), float(d.Z));
            }
    return true;
}

void BuildProceduralThing(const ProceduralContext& context, const ProceduralThingInput& thing)
{
    switch (thing.Kind) {
    case kProceduralPyramid:
        BuildPyramid(context, thing);
        break;
    case kProceduralLightning:
    case kProceduralLightning3:
    case kProceduralLightningUp:
        BuildLightningThing(context, thing);
        break;
    case kProceduralCursor:
        BuildCursorFrame(context, thing);
        break;
    case kProceduralIceRing:
    case kProceduralIceRing2:
        BuildIceRings(context, thing);
        break;
    // Other kinds draw nothing.
    default:
        break;
    }
}

// Both ends must already be in view space; callers convert them with ToView.
void BuildLightningBolt(const ProceduralContext& context, const Vector3& start, const Vector3& end,
                        int32_t jaggedness)
{
    Bolts().Build(context, start, end, jaggedness, 0, nullptr);
}

std::vector<Vector3> LightningBoltNodes(const ProceduralContext& context, const Vector3& start, const Vector3& end,
                                        int32_t jaggedness)
{
    std::vector<Vector3> nodes;
    Bolts().Build(context, start, end, jaggedness, 0, &nodes);
    return nodes;
}

// ---- Control points -------------------------------------------------------------

void ProceduralTrail::Reset()
{
    Rows = 0;
    First = 0;
    PointCount = 0;
}

// Stores one row in a ring, overwriting the oldest once it is full. Rows in a trail must have
// equal point counts, since the ribbon joins point p of one row to point p of the next.
void ProceduralTrail::Append(const Vector3* points, int32_t count, uint32_t frame)
{
    if (count > kTrailPoints)
        count = kTrailPoints;
    if (count != PointCount)
        Reset();  // another shape of row: start again
    PointCount = count;
    int32_t slot;
    if (Rows < kTrailRows) {
        slot = (First + Rows) % kTrailRows;
        ++Rows;
    } else {
        // When full, the oldest slot takes the new row and the next oldest becomes First, so order
        // by age survives without moving rows.
        slot = First;
        First = (First + 1) % kTrailRows;
    }
    for (int32_t i = 0; i < count; ++i)
        Points[slot][i] = points[i];
    LastFrame = frame;
}

// Creates an empty trail on first use. The reference holds until ForgetThingTrails.
ProceduralTrail& GetThingTrail(uint32_t tag, int32_t type)
{
    return Trails()[{tag, type}];
}

void ForgetThingTrails()
{
    Trails().clear();
}

void BuildTrailRibbon(const ProceduralContext& context, const ProceduralTrail& trail, int32_t type)
{
    // Two of each are needed for a surface, and the texture coordinates divide by rows - 1 and
    // points - 1.
    if (trail.Rows < 2 || trail.PointCount < 2)
        return;
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    if (type == 1) {
        red = 0.5f;
        green = 0.0f;
        blue = 0.35f;
    } else if (type == 2) {
        red = 0.0f;
        green = 0.35f;
        blue = 0.35f;
    }
    ProceduralMesh& mesh = ScratchMesh();
    mesh.Clear();
    const int32_t rows = trail.Rows;
    const int32_t points = trail.PointCount;
    for (int32_t r = 0; r < rows; ++r) {
        const Vector3* row = trail.Row(r);
        for (int32_t p = 0; p < points; ++p)
            mesh.AddPoint(row[p], float(p) / float(points - 1), float(r) / float(rows - 1), red, green, blue);
    }
    for (int32_t r = 0; r + 1 < rows; ++r)
        for (int32_t p = 0; p + 1 < points; ++p) {
            // a and b are the same point in neighbouring rows. With 3 points a row, r = 1 and p =
            // 1 give a = 4, b = 7 and the triangles 4, 7, 5 and 5, 7, 8.
            const uint16_t a = uint16_t(r * points + p);
            const uint16_t b = uint16_t((r + 1) * points + p);
            mesh.AddTriangle(a, b, uint16_t(a + 1), context.Textures.White);
            mesh.AddTriangle(uint16_t(a + 1), b, uint16_t(b + 1), context.Textures.White);
        }
    EmitTwoSided(context.Sink, mesh);
}

// Tries each pair of points once and now and then draws a bolt between them. The points are in
// engine coordinates and are converted here.
void ArcBetweenControlPoints(const ProceduralContext& context, const Vector3* points, const int32_t* ids,
                             int32_t count)
{
    if (!points || !ids || count < 2)
        return;
    uint32_t& seed = GetProceduralThingState().ArcSeed;
    // The chance falls from the last point to the first: 1 in 8 x i.
    for (int32_t i = count - 1; i >= 1; --i) {
        // Point i has i earlier partners at 1 in 8 x i each, so with no pair skipped it averages
        // 1/8 of an arc, wherever it stands in the list.
        const uint32_t d = uint32_t(8 * i);
        for (int32_t j = 0; j < i; ++j) {
            // Equal ids, and an id directly followed by the next one, get no arc. Skipped pairs
            // make no draw, so they do not advance the seed.
            if (ids[i] == ids[j] || ids[i] - ids[j] == 1)
                continue;
            if (Random(d, &seed, __FILE__, __LINE__) != 1)
                continue;
            BuildLightningBolt(context, context.View.ToView(points[j]), context.View.ToView(points[i]),
                               kArcJaggedness);
        }
    }
}

// Walks a mesh's control points and lets the id of each decide what it makes: arcs, effects or
// trail rows. The first test gates the trails too, not just the effects. A null effects sink drops
// the effects but not the arcs and ribbons.
void ApplyMeshControlPoints(const ProceduralContext& context, ProceduralEffectSink* effects,
                            const MeshControlInput& mesh)
{
    if (!(mesh.RenderFlagByte > 7 || (mesh.EffectFlags & 0xF) != 0))
        return;
    if (!mesh.Points || !mesh.Ids || mesh.Count <= 0)
        return;
    const int32_t count = mesh.Count;
    const auto inRange = [&](int32_t i, int32_t low, int32_t high) {
        return mesh.Ids[i] >= low && mesh.Ids[i] <= high;
    };
    // Converts engine tiles to 1/4096 game units and turns z from down to up: z -0.5 becomes 2048.
    const auto effectAt = [&](int32_t effect, const Vector3& p) {
        if (effects)
            effects->CreateEffectAt(effect, int32_t(p.x * 4096.0f), int32_t(p.y * 4096.0f), int32_t(-p.z * 4096.0f));
    };
    // 1. Arcs among the trail and arc points, from the first point on.
    if (mesh.EffectFlags & 2) {
        // Takes the leading points only, up to the first id of 2000 or more; lower ids after that
        // are not included.
        int32_t n = 0;
        while (n < count && mesh.Ids[n] < 2000)
            ++n;
        ArcBetweenControlPoints(context, mesh.Points, mesh.Ids, n);
    }
    const bool highSpec = mesh.MachineSpecLevel >= 4;
    for (int32_t i = 0; i < count;) {
        // A run: consecutive points of one id range.
        int32_t end = i + 1;
        // Has a side effect: on a match it moves end past the whole run, so the run is skipped
        // even if its flags turn the effect off. With no match end stays at i + 1, so the loop
        // still advances.
        const auto sameRange = [&](int32_t low, int32_t high) {
            if (!inRange(i, low, high))
                return false;
            while (end < count && inRange(end, low, high))
                ++end;
            return true;
        };
        if (sameRange(2000, 2999)) {
            if (highSpec && (mesh.RenderFlagByte & 0x20))
                for (int32_t k = i; k < end; ++k)
                    effectAt(262, mesh.Points[k]);
        } else if (sameRange(6000, 6999)) {
            if (mesh.RenderFlagByte & 0x80) {
                const int32_t chosen = mesh.WaterTerrain ? 282 : 268;
                for (int32_t k = i; k < end; ++k) {
                    // Within 0.01 tile of the floor a point gets effect 292 as well as the chosen
                    // one.
                    if (std::fabs(mesh.Points[k].z - mesh.FloorHeight) <= 0.01f)
                        effectAt(292, mesh.Points[k]);
                    effectAt(chosen, mesh.Points[k]);
                }
            }
        } else if (sameRange(4000, 4999)) {
            if (mesh.EffectFlags & 1)
                for (int32_t pass = 0; pass < 3; ++pass)
                    ArcBetweenControlPoints(context, mesh.Points + i, mesh.Ids + i, end - i);
        } else if (sameRange(10001, 10001)) {
            if (mesh.EffectFlags & 4)
                for (int32_t k = i; k < end; ++k)
                    effectAt(257, mesh.Points[k]);
        }
        i = end;
    }
    // 6. The trails of a creature's mesh.
    if (highSpec && mesh.ThingClass == 0) {
        // Type 1 gathers ids 0 to 999 and type 2 ids 1000 to 1999, from anywhere in the list and
        // in list order, up to kTrailPoints.
        for (int32_t type = 1; type <= 2; ++type) {
            const int32_t low = type == 1 ? 0 : 1000;
            Vector3 row[kTrailPoints];
            int32_t n = 0;
            for (int32_t i = 0; i < count && n < kTrailPoints; ++i)
                if (inRange(i, low, low + 999))
                    row[n++] = mesh.Points[i];
            if (n == 0)
                continue;
            ProceduralTrail& trail = GetThingTrail(mesh.Tag, type);
            // A trail not drawn in this frame or the last starts again.
            if (trail.Rows > 0 && mesh.Frame - trail.LastFrame > 1)
                trail.Reset();
            // Appending first makes this frame's row part of the ribbon; a new trail shows from
            // its second row.
            trail.Append(row, n, mesh.Frame);
            BuildTrailRibbon(context, trail, type);
        }
    }
}
