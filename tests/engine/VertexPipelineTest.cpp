/*
 * Follows vertices from mesh coordinates through transform, fog, clipping and depth ranges to the
 * software vertex stream, checking exact values on the way. Some tests drive the pipeline by hand
 * in the order BeginBatch, BeginObject, transform, output, EndObject, EndBatch. Others queue a
 * MeshPrimitive, let a batch build or a presented frame do that work, and compare what the
 * recorder caught. Object state, depth ranges, parity and the render cursor are global, so each
 * test runs inside a RenderWorld and ends every object it begins.
 */
#include "engine/VertexPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/EngineRounding.h"
#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

// Fills in the least an object needs: one pass with one texture. The range argument picks which of
// the ranges set by SetDepthRange its vertices use.
BatchEntry MakeEntry(uint32_t flags, uint16_t vertices, uint8_t range = 0)
{
    BatchEntry entry;
    entry.PassFlags[0] = flags;
    entry.VertexCount = vertices;
    entry.TriangleCount = 4;
    entry.TextureCount = 1;
    entry.PassCount = 1;
    entry.TexturesPerPass[0] = 1;
    entry.DepthRange = range;
    return entry;
}

// Alpha is scaled to 255, cut to a whole number and held within a byte before it moves to the top.
// For 0.5 that is 127.5, cut to 0x7F, so rounding up would fail here; NaN ends as 0, like a
// negative alpha.
TEST(VertexPipelineTest, ObjectAlphaIsClampedIntoTheTopByte)
{
    RenderWorld world(nullptr);
    BatchEntry entry = MakeEntry(0x180, 3);
    struct Case {
        float alpha;
        uint32_t expected;
    } const cases[] = {{1.0f, 0xFF000000u}, {-0.2f, 0u}, {0.5f, 0x7F000000u}, {7.0f, 0xFF000000u},
                       {std::numeric_limits<float>::quiet_NaN(), 0u}};
    for (const Case& c : cases) {
        BeginObject(&entry, true, nullptr, Vector3{}, c.alpha, false);
        EXPECT_EQ(GetObjectState().Alpha, c.expected) << c.alpha;
        EndObject();
    }
}

TEST(VertexPipelineTest, HyperbolicRangeIsContinuousAtHalf)
{
    RenderWorld world(nullptr);
    BatchEntry entry = MakeEntry(0x180, 3);
    SetDepthRange(0, 0.25f, 40.0f, 0.1f, 1.0f, true);
    BeginObject(&entry, true, nullptr, Vector3{}, 1.0f, false);
    const DepthRange& r = GetDepthRange(0);
    // Two formulas share the range: a straight line below 0.5 and Base - Scale / z from there on.
    // They have to meet at 0.5, or points crossing it would jump in depth.
    EXPECT_NEAR(r.Slope * 0.5f + r.Offset, r.Base - r.Scale / 0.5f, 1e-6f);
    EXPECT_NEAR(ProjectDepth(0.5f), ProjectDepth(0.50001f), 1e-5f);
    EXPECT_FLOAT_EQ(ProjectDepth(0.0f), 0.1f);
    EXPECT_FLOAT_EQ(ProjectDepth(40.0f), kMaxDepthValue);  // high (1.0) held below 1 - 2^-14
    EndObject();

    // A near above 0.5: nearer points keep the range's low value, and
    // nothing goes below 0.
    SetDepthRange(0, 2.0f, 40.0f, 0.1f, 1.0f, true);
    BeginObject(&entry, true, nullptr, Vector3{}, 1.0f, false);
    EXPECT_FLOAT_EQ(ProjectDepth(0.3f), 0.1f);
    EXPECT_NEAR(ProjectDepth(2.0f), 0.1f, 1e-6f);
    EndObject();
    // The line from -0.5 at distance 0 to 0.1 at distance 1 gives -0.5 + 0.6 * 0.1 = -0.44 at 0.1,
    // which is held at 0.
    SetDepthRange(1, 0.0f, 1.0f, -0.5f, 0.1f, false);
    BatchEntry overlay = MakeEntry(0x180, 3, 1);
    BeginObject(&overlay, false, nullptr, Vector3{}, 1.0f, false);
    EXPECT_EQ(ProjectDepth(0.1f), 0.0f);
    EndObject();
}

// Draws one mesh as an immediate batch on the software path and answers
// the recorder's log.
std::string DrawSoftware(const Mesh& mesh, uint32_t viewFlags = 0, float range = 100.0f, bool unclipped = false,
                         uint32_t* vertexCount = nullptr)
{
    RenderWorld world(nullptr);
    SetViewTransform(StandardView(viewFlags, range));
    MeshPrimitive primitive;
    primitive.Meshes = {mesh};
    primitive.Unclipped = unclipped;
    BatchEntry& entry = AppendEntry(&primitive, 0, uint16_t(mesh.Triangles.size() / 3), uint16_t(mesh.Positions.size()));
    entry.PassFlags[0] = 0x180;
    entry.TextureCount = entry.PassCount = entry.TexturesPerPass[0] = 1;
    BuildRenderBatches();
    // Taken after the build and before the flush, the count tells what clipping let through even
    // when nothing is drawn.
    if (vertexCount)
        *vertexCount = g_RenderCursor.BatchVertexCount;
    FlushRenderQueue();
    return world.Recorder.Log;
}

TEST(VertexPipelineTest, RejectionFogAndDegenerateTriangles)
{
    Mesh left;
    // At z = 10 the view's left edge is x = -10, so all three points lie outside the same plane
    // and the triangle goes as a whole. Starting the count at 99 shows that the 0 was really
    // stored.
    left.Positions = {{-30, 0, 10}, {-20, 5, 10}, {-25, -5, 10}};
    left.Triangles = {0, 1, 2};
    uint32_t written = 99;
    EXPECT_EQ(DrawSoftware(left, 0, 100.0f, false, &written), "");
    EXPECT_EQ(written, 0u);

    // With fog ending at 10: a triangle beyond it is dropped, one before it
    // drawn.
    Mesh far;
    far.Positions = {{0, 0, 20}, {1, 0, 20}, {0, 1, 20}};
    far.Triangles = {0, 1, 2};
    EXPECT_EQ(DrawSoftware(far, 8, 10.0f), "");
    EXPECT_NE(DrawSoftware(far, 8, 100.0f), "");

    // Zero screen area passes the back-face test.
    Mesh line;
    line.Positions = {{0, 0, 10}, {1, 1, 10}, {2, 2, 10}};
    line.Triangles = {0, 1, 2};
    // Screen positions are 5124 + 5120 * x / z across and 3844 + 5120 * y / z down, so the point
    // (1, 1, 10) lands at (5636, 4356).
    EXPECT_EQ(DrawSoftware(line),
              "page 0\nselect 0x180 0\ntriz (5124,3844) (5636,4356) (6148,4868)\n");
}

TEST(VertexPipelineTest, FogScalesColoursAndMarksVerticesBeyondIt)
{
    RenderWorld world(nullptr);
    SetViewTransform(StandardView(8, 10.0f));
    BatchEntry entry = MakeEntry(0x180, 3);
    RenderBatch batch;
    batch.PassFlags[0] = 0x180;
    batch.TriangleTotal = 1;
    batch.VertexTotal = 3;
    BeginBatch(&batch);
    BeginObject(&entry, true, nullptr, Vector3{}, 1.0f, false);
    // The values noted here fit g = (10 - d) / 5, with no fog from 1 upward. Fog holds g in units
    // of 1 / 65536, so 0.5 is stored as 32768. For vertex 1, d is 7.5 and not the true length of
    // about 7.07.
    TransformVertex(0, {0, 0, 4});     // d = 4: g = 1.2, unfogged
    TransformVertex(1, {1, 0, 7});     // d = 7.5: g = 0.5
    TransformVertex(2, {0, 0, 11});    // beyond the end
    const ProjectedVertex* v = GetProjectedVertices();
    const uint8_t* flags = GetVertexFlags();
    EXPECT_EQ(flags[0], kVertexTransformed);
    EXPECT_EQ(flags[1], kVertexTransformed | kVertexFogged);
    EXPECT_EQ(v[1].Fog, 32768);
    EXPECT_EQ(v[2].Planes, kPlaneBeyondFog);
    EXPECT_EQ(v[2].Fog, 0);
    ClipTestTriangle(0, 1, 2);  // not all beyond: pending
    EXPECT_EQ(GetObjectState().Pending.size(), 3u);
    const float colours[3] = {200.0f, 100.0f, 255.0f};
    const float uv[2] = {0.0f, 0.0f};
    for (uint32_t n = 0; n < 3; ++n)
        OutputVertex(n, colours, uv);
    EndObject();
    // Half of 200, 100 and 255 is 100, 50 and 127.5, cut to the bytes 0x64, 0x32 and 0x7F.
    EXPECT_EQ(g_RenderCursor.SoftwareStream[0][1].Colour & 0xFFFFFF, 0x64327Fu);
    EndBatch();
}

TEST(VertexPipelineTest, ASharedVertexIsWrittenOnceWithItsFirstIndex)
{
    // Triangle 0 lies inside; triangle 1 shares vertices 1 and 2 and
    // crosses the left plane.
    Mesh mesh;
    mesh.Positions = {{5, 0, 10}, {0, -2, 10}, {0, 2, 10}, {-30, 0, 10}};
    mesh.Triangles = {0, 2, 1, 3, 1, 2};
    RenderWorld world(nullptr);
    MeshPrimitive primitive;
    primitive.Meshes = {mesh};
    BatchEntry& entry = AppendEntry(&primitive, 0, 2, 4);
    entry.PassFlags[0] = 0x180;
    entry.TextureCount = entry.PassCount = entry.TexturesPerPass[0] = 1;
    BuildRenderBatches();
    // 3 of the first triangle, 2 made by the clipper.
    EXPECT_EQ(g_RenderCursor.BatchVertexCount, 5u);
    EXPECT_EQ(g_RenderCursor.BatchTriangleCount, 3u);
    FlushRenderQueue();
    // The left plane cuts triangle 1 at x = -10, y = 4/3 and -4/3, giving X = 5124 - 5120 = 4 and
    // Y = 4526 and 3161 with the fractions dropped. Four corners remain, drawn as two triangles.
    EXPECT_EQ(world.Recorder.Log,
              "page 0\nselect 0x180 0\n"
              "triz (7684,3844) (5124,4868) (5124,2820)\n"
              "triz (4,4526) (4,3161) (5124,2820)\n"
              "triz (4,4526) (5124,2820) (5124,4868)\n");
}

TEST(VertexPipelineTest, WriteVertexSaturatesOutOfRangeValues)
{
    RenderWorld world(nullptr);
    BatchEntry entry = MakeEntry(0x180, 4);
    CTextureLevel level;
    level.UScale = 1e9f;
    entry.Levels[0] = &level;
    RenderBatch batch;
    batch.PassFlags[0] = 0x180;
    batch.TriangleTotal = 2;
    batch.VertexTotal = 4;
    BeginBatch(&batch);
    BeginObject(&entry, true, nullptr, Vector3{}, 1.0f, true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TransformVertexUnclipped(0, {1e6f, -1e6f, 1e-6f});
    TransformVertexUnclipped(1, {nan, nan, nan});
    TransformVertexUnclipped(2, {0, 0, 1});
    TransformVertexUnclipped(3, {0, 0, -1});
    // Unclipped objects emit whatever faces the screen; force numbering.
    for (uint32_t n = 0; n < 4; ++n)
        GetProjectedVertices()[n].Output = int32_t(n);
    g_RenderCursor.BatchVertexCount = 4;
    const float colours[3] = {1e20f, -5.0f, nan};
    const float uv[2] = {1e9f, nan};
    for (uint32_t n = 0; n < 4; ++n)
        WriteVertex(n, colours, uv);
    // Positions stop at plus or minus 2^22 = 4194304 and U at the same upper value, although 1e6 /
    // 1e-6 and 1e9 * 1e9 lie far beyond a 32-bit integer.
    const SoftwareVertex* out = g_RenderCursor.SoftwareStream[0];
    EXPECT_EQ(out[0].X, 4194304);
    EXPECT_EQ(out[0].Y, -4194304);
    EXPECT_EQ(out[1].X, 0);
    EXPECT_EQ(out[1].Y, 0);
    // NaN rounds to 0, and software depth is never below 1 (the nearest
    // value either parity writes).
    EXPECT_EQ(out[1].Depth, 1u);
    // Red 1e20 stops at 255, green -5 and blue NaN become 0, and the object's alpha of 1 fills the
    // top byte.
    EXPECT_EQ(out[0].Colour, 0xFFFF0000u);
    EXPECT_EQ(out[0].U, 4194304u);
    EXPECT_EQ(out[0].V, 0u);
    // Behind the eye: held at the range's low value (0.1).
    EXPECT_EQ(out[3].Depth, uint32_t(EngineRoundDown(0.1f * 32768.0f)));
    EndObject();
    EndBatch();
}

TEST(VertexPipelineTest, SoftwareDepthIsNegatedOnOddParity)
{
    Mesh mesh;
    mesh.Positions = {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}};
    mesh.Triangles = {0, 1, 2};
    RenderWorld world(nullptr);
    MeshPrimitive primitive;
    primitive.Meshes = {mesh};
    for (int parity = 0; parity < 2; ++parity) {
        world.Recorder.Vertices.clear();
        BatchEntry& entry = AppendEntry(&primitive, 0, 1, 3);
        entry.PassFlags[0] = 0x180;
        entry.TextureCount = entry.PassCount = entry.TexturesPerPass[0] = 1;
        world.Present();
        ASSERT_EQ(world.Recorder.Vertices.size(), 3u);
        // Range 0 (near 1, far 65, 0.1 .. 1.0): depth at z = 10.
        const int32_t depth = EngineRoundDown(ProjectDepth(10.0f) * 32768.0f);
        // On odd parity the 16-bit value is 65536 - depth: 0x7000 would be written as 0x9000.
        EXPECT_EQ(world.Recorder.Vertices[0].Depth, parity ? uint32_t(-depth) & 0xFFFFu : uint32_t(depth));
        ToggleSoftwareDepthParity();
    }
    // Parity is global, so it is left even for the tests that follow.
    if (GetSoftwareDepthParity())
        ToggleSoftwareDepthParity();
}

TEST(VertexPipelineTest, ObjectTransformPlacesAndTurnsTheMesh)
{
    RenderWorld world(nullptr);
    BatchEntry entry = MakeEntry(0x180, 1);
    Matrix3 turn;
    turn.SetAxisRotation(1, 3.14159265f / 2.0f);
    BeginObject(&entry, true, &turn, Vector3{0, 0, 10}, 1.0f, false);
    TransformVertex(0, {1, 0, 0});
    const ProjectedVertex& v = GetProjectedVertices()[0];
    Vector3 expected;
    // The expected point is the row times the matrix. A pipeline that applied the matrix the other
    // way round would turn the mesh in the opposite direction and miss the z checked below.
    turn.TransformTransposed(Vector3{1, 0, 0}, expected);
    EXPECT_NEAR(v.X, expected.x, 1e-5f);
    EXPECT_NEAR(v.Z, 10.0f + expected.z, 1e-5f);
    EndObject();
    // Without an orientation the view's own transform comes back.
    BeginObject(&entry, true, nullptr, Vector3{5, 5, 5}, 1.0f, false);
    TransformVertex(0, {1, 0, 10});
    // The position (5, 5, 5) goes unused when no orientation is given: x stays 1 and does not
    // become 6.
    EXPECT_NEAR(GetProjectedVertices()[0].X, 1.0f, 1e-6f);
    EXPECT_NEAR(GetProjectedVertices()[0].Z, 10.0f, 1e-6f);
    EndObject();
}

} // namespace
