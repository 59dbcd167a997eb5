/*
 * Draws small meshes through the render world onto a recording device and checks the vertices,
 * indices and draw calls that clipping leaves. Most tests build a front-facing mesh with Triangle
 * and hand it to DrawOnDevice, which sets the view, appends one batch entry per mesh, presents,
 * and decodes the recorded vertex bytes into a Drawn. The expected numbers are worked out by hand,
 * except for the random triangles, whose visible area comes from a separate double-precision
 * clipper. The test on running out of vertex numbers drives the device itself, because it needs
 * false vertex counts and the log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixtures/LogCapture.h"
#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

// A 480 x 480 view with focal 240: camera space is world space, and the
// view pyramid is |x| <= z, |y| <= z. Screen x = 240 x / z + 240.25.
ViewRecord SquareView()
{
    ViewRecord view;
    view.Orientation.SetIdentity(1);
    // With this scale the left plane x = -z lands on screen at 0.25 and the right plane x = z at
    // 480.25, and likewise for y; the tests below use these two limits.
    view.ProjectionScale = 240.0f;
    view.ViewportRight = 480.0f;
    view.ViewportBottom = 480.0f;
    view.Spare[0] = 240.0f;
    view.Spare[1] = 240.0f;
    view.ViewRange = 1000.0f;
    return view;
}

double ScreenArea(const Vector3& a, const Vector3& b, const Vector3& c)
{
    // Gives twice the signed area, positive for the order treated as front-facing: (0,0,1),
    // (1,0,1), (0,1,1) give 240 * 240 = 57,600. The screen centre is left out because an offset
    // cancels in the differences. z must not be zero.
    auto sx = [](const Vector3& v) { return 240.0 * v.x / v.z; };
    auto sy = [](const Vector3& v) { return 240.0 * v.y / v.z; };
    return (sy(c) - sy(a)) * (sx(b) - sx(a)) - (sy(b) - sy(a)) * (sx(c) - sx(a));
}

// A one-triangle mesh in front-facing order.
Mesh Triangle(Vector3 a, Vector3 b, Vector3 c)
{
    // The second and third corners may change places, so a test must not rely on the positions
    // keeping the order of its arguments.
    if (ScreenArea(a, b, c) < 0.0)
        std::swap(b, c);
    Mesh mesh;
    mesh.Positions = {a, b, c};
    mesh.Triangles = {0, 1, 2};
    return mesh;
}

struct Drawn {
    std::vector<float> X, Y;             // screen positions of the drawn vertices
    std::vector<uint32_t> Colours;
    std::vector<uint16_t> Indices;
    uint32_t Draws = 0;
};

// Draws meshes as one immediate batch on a recording device (one stage).
Drawn DrawOnDevice(const std::vector<Mesh>& meshes, bool perspective = true, uint32_t flags = 0x180)
{
    RecordingDevice device;
    RenderWorld world(&device);
    SetViewTransform(SquareView());
    // Only the screen-space mesh is expected to be cut here; the perspective tests expect vertices
    // at 0.25, left of this rectangle.
    Set2DClipRect(10.0f, 470.0f, 20.0f, 460.0f);
    MeshPrimitive primitive;
    primitive.Meshes = meshes;
    primitive.Perspective = perspective;
    for (size_t i = 0; i < meshes.size(); ++i) {
        // The counts are those before clipping: the last test passes 256 triangles and 768
        // vertices, though 1,280 and 1,792 come out.
        BatchEntry& entry = AppendEntry(&primitive, uint16_t(i), uint16_t(meshes[i].Triangles.size() / 3),
                                        uint16_t(meshes[i].Positions.size()));
        entry.PassFlags[0] = flags;
        entry.TextureCount = 1;
        entry.PassCount = 1;
        entry.TexturesPerPass[0] = 1;
        entry.DepthRange = perspective ? 0 : 1;
    }
    // Whatever the setup logged is dropped, so that the count of draws below covers Present alone.
    device.Log.clear();
    world.Present();
    Drawn drawn;
    // Each recorded vertex takes 28 bytes, with x and y at the start and the colour at byte 16.
    // They are copied out because the byte buffer gives no alignment for floats.
    const size_t stride = 28;
    for (size_t i = 0; i + stride <= device.DrawnVertices.size(); i += stride) {
        float xy[2];
        uint32_t colour;
        std::memcpy(xy, &device.DrawnVertices[i], 8);
        std::memcpy(&colour, &device.DrawnVertices[i + 16], 4);
        drawn.X.push_back(xy[0]);
        drawn.Y.push_back(xy[1]);
        drawn.Colours.push_back(colour);
    }
    drawn.Indices = device.DrawnIndices;
    for (size_t p = device.Log.find("draw "); p != std::string::npos; p = device.Log.find("draw ", p + 1))
        ++drawn.Draws;
    return drawn;
}

TEST(ClippingTest, OneVertexOutsideMakesAQuadTwoMakeATriangle)
{
    // Only (-3, 0, 2) is beyond the left plane, so two crossings replace it: 3 - 1 + 2 = 4
    // vertices. In the second triangle two corners go and two crossings come, which leaves 3.
    const Drawn one = DrawOnDevice({Triangle({-3, 0, 2}, {1, -1, 2}, {1, 1, 2})});
    EXPECT_EQ(one.X.size(), 4u);
    EXPECT_EQ(one.Indices.size(), 6u);
    const Drawn two = DrawOnDevice({Triangle({-3, 0, 2}, {-3, 1, 2}, {1, 0, 2})});
    EXPECT_EQ(two.X.size(), 3u);
    EXPECT_EQ(two.Indices.size(), 3u);
    for (float x : one.X)
        EXPECT_GE(x, 0.25f - 1e-3f);
}

TEST(ClippingTest, ACornerMakesSevenVerticesAndFiveTriangles)
{
    // At z = 1 the pyramid is the square from -1 to 1, and all three corners lie outside it. Each
    // of the four planes adds one vertex to the three, and the square's own corner (-1, 1) is
    // among the seven. Seven vertices split into 7 - 2 = 5 triangles.
    const Drawn drawn = DrawOnDevice({Triangle({1.9f, -0.3f, 1}, {-0.8f, -1.6f, 1}, {-1.4f, 1.9f, 1})});
    EXPECT_EQ(drawn.X.size(), 7u);
    EXPECT_EQ(drawn.Indices.size(), 15u);
}

TEST(ClippingTest, AVertexOnThePlaneMakesNoCrossing)
{
    // (-2, 0, 2) lies on the left plane; (-4, 1, 2) is outside.
    const Drawn drawn = DrawOnDevice({Triangle({-2, 0, 2}, {-4, 1, 2}, {1, 1, 2})});
    // The corner on the plane stays as it is, and only the edge from (-4, 1, 2) to (1, 1, 2) adds
    // a crossing, at (-2, 1, 2). A crossing made at the touching corner too would double it and
    // give 4.
    EXPECT_EQ(drawn.X.size(), 3u);
    EXPECT_EQ(drawn.Indices.size(), 3u);
}

TEST(ClippingTest, ABackFacingClippedTriangleWritesNothing)
{
    Mesh mesh = Triangle({-3, 0, 2}, {1, -1, 2}, {1, 1, 2});
    // Triangle has already put the corners in front-facing order, so this exchange turns the face
    // away.
    std::swap(mesh.Triangles[1], mesh.Triangles[2]);
    const Drawn drawn = DrawOnDevice({mesh});
    EXPECT_EQ(drawn.X.size(), 0u);
    EXPECT_EQ(drawn.Draws, 0u);
}

TEST(ClippingTest, AttributesFollowTheCameraSpaceEdge)
{
    // The edge from (-6, 0, 2) (red 0) to (1, 0, 8) (red 255) crosses
    // x = -z at t = (x + z) / ((x + z) - (x' + z')) = 4 / (4 + 9).
    Mesh mesh = Triangle({-6, 0, 2}, {1, 0, 8}, {1, 1, 8});
    mesh.Colours.assign(9, 0.0f);
    // The corners are found by depth because Triangle may have reordered them; red is the first of
    // three floats per vertex.
    for (size_t n = 0; n < 3; ++n)
        if (mesh.Positions[n].z == 8.0f)
            mesh.Colours[n * 3] = 255.0f;
    const Drawn drawn = DrawOnDevice({mesh});
    bool found = false;
    for (size_t i = 0; i < drawn.X.size(); ++i) {
        if (std::fabs(drawn.Y[i] - 240.25f) < 1e-3f && std::fabs(drawn.X[i] - 0.25f) < 1e-3f) {
            // 255 * 4 / 13 is 78.46, so 78. Interpolating along the screen edge instead, from -720
            // to 30 with the cut at -240, would give t = 0.64 and a red of 163.
            EXPECT_EQ((drawn.Colours[i] >> 16) & 0xFF, uint32_t(std::floor(255.0 * 4.0 / 13.0)));
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(ClippingTest, TheScreenClipperCutsAtTheClipRectangle)
{
    Mesh mesh;
    mesh.Space = Mesh::Screen;
    mesh.Positions = {{0, 100, 0.5f}, {200, 50, 0.5f}, {200, 150, 0.5f}};
    mesh.Triangles = {0, 1, 2};
    // ScreenArea divides by z, so a z of 1 stands in for the depth; the factor 240 leaves the sign
    // unchanged.
    if (ScreenArea({0, 100, 1}, {200, 50, 1}, {200, 150, 1}) < 0)
        std::swap(mesh.Triangles[1], mesh.Triangles[2]);
    const Drawn drawn = DrawOnDevice({mesh}, false, 0x180);
    EXPECT_EQ(drawn.X.size(), 4u);
    int onEdge = 0;
    for (float x : drawn.X) {
        EXPECT_GE(x, 10.0f);
        onEdge += x == 10.0f;
    }
    // The corner at x = 0 is replaced by two crossings at x = 10, at y 97.5 and 102.5. The
    // comparison is exact, so the clipper has to store the bound itself and not a rounded result.
    EXPECT_EQ(onEdge, 2);
}

// Sutherland-Hodgman in double on the screen: the reference area of a
// triangle's visible part.
double VisibleArea(const Vector3 (&t)[3])
{
    std::vector<std::pair<double, double>> poly;
    for (const Vector3& v : t)
        poly.push_back({240.0 * v.x / v.z + 240.25, 240.0 * v.y / v.z + 240.25});
    const double lo = 0.25, hi = 480.25;
    // Edges 0 and 1 bound x from below and above, 2 and 3 bound y. Each pass cuts what the one
    // before left; once nothing is left, the later passes do nothing and the area is 0.
    for (int edge = 0; edge < 4; ++edge) {
        const int axis = edge / 2;
        const bool low = edge % 2 == 0;
        auto inside = [&](const std::pair<double, double>& p) {
            const double c = axis ? p.second : p.first;
            return low ? c >= lo : c <= hi;
        };
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& cur = poly[i];
            const auto& prev = poly[(i + poly.size() - 1) % poly.size()];
            auto cross = [&] {
                const double bound = low ? lo : hi;
                const double pc = axis ? prev.second : prev.first;
                const double cc = axis ? cur.second : cur.first;
                // The divisor cannot be zero: cross runs only when one end is inside the bound and
                // the other is not, so their coordinates differ.
                const double s = (bound - pc) / (cc - pc);
                return std::make_pair(prev.first + (cur.first - prev.first) * s,
                                      prev.second + (cur.second - prev.second) * s);
            };
            if (inside(cur)) {
                if (!inside(prev))
                    out.push_back(cross());
                out.push_back(cur);
            } else if (inside(prev)) {
                out.push_back(cross());
            }
        }
        poly = out;
    }
    double area = 0.0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % poly.size()];
        area += a.first * b.second - b.first * a.second;
    }
    return std::fabs(area) / 2.0;
}

TEST(ClippingTest, RandomTrianglesClipToTheirVisiblePart)
{
    std::mt19937 random(20261215);
    std::uniform_real_distribution<float> depth(1.0f, 20.0f);
    // Scaled by z, this spreads the corners to 2.5 times the half-width of the view at any depth,
    // so that many triangles cross a border and some miss the view.
    std::uniform_real_distribution<float> lateral(-2.5f, 2.5f);
    int clipped = 0;
    int hidden = 0;
    for (int i = 0; i < 400; ++i) {
        Vector3 t[3];
        for (Vector3& v : t) {
            v.z = depth(random);
            v.x = lateral(random) * v.z;
            v.y = lateral(random) * v.z;
        }
        if (ScreenArea(t[0], t[1], t[2]) < 0.0)
            std::swap(t[1], t[2]);
        const Drawn drawn = DrawOnDevice({Triangle(t[0], t[1], t[2])});
        double area = 0.0;
        for (size_t k = 0; k + 2 < drawn.Indices.size(); k += 3) {
            const uint16_t a = drawn.Indices[k], b = drawn.Indices[k + 1], c = drawn.Indices[k + 2];
            const double cross = (double(drawn.Y[c]) - drawn.Y[a]) * (double(drawn.X[b]) - drawn.X[a]) -
                                 (double(drawn.Y[b]) - drawn.Y[a]) * (double(drawn.X[c]) - drawn.X[a]);
            // Clipping must keep the winding; a turned piece would also reduce the summed area.
            EXPECT_GE(cross, 0.0);
            area += cross / 2.0;
        }
        for (size_t k = 0; k < drawn.X.size(); ++k) {
            ASSERT_GE(drawn.X[k], 0.25f - 0.01f) << i;
            ASSERT_LE(drawn.X[k], 480.25f + 0.01f) << i;
            ASSERT_GE(drawn.Y[k], 0.25f - 0.01f) << i;
            ASSERT_LE(drawn.Y[k], 480.25f + 0.01f) << i;
        }
        const double expected = VisibleArea(t);
        // The fixed part covers slivers, the relative part float rounding on large pieces: an area
        // of 10,000 may be off by 2.05.
        ASSERT_NEAR(area, expected, 0.05 + expected * 2e-4) << "triangle " << i;
        // This undercounts, since a triangle cut down to three vertices looks like an uncut one.
        clipped += drawn.X.size() > 3;
        hidden += drawn.X.empty();
    }
    // The sample exercises the clipper and the rejection both.
    EXPECT_GT(clipped, 100);
    EXPECT_GT(hidden, 10);
}

TEST(ClippingTest, VertexNumbersPastSixteenBitsDropTheTriangleWithOneLine)
{
    fixtures::LogCapture logs;
    RecordingDevice device;
    RenderWorld world(&device);
    SetViewTransform(SquareView());
    StartFramePrimitives(480, 480);
    MeshPrimitive primitive;
    primitive.Meshes = {Triangle({-3, 0, 2}, {1, -1, 2}, {1, 1, 2}), Triangle({-3, 0, 2}, {1, -1, 2}, {1, 1, 2})};
    // Numbers up to 65,535 are taken: the first crossing gets 65,535, the
    // second finds none.
    for (uint16_t parameter : {0, 1}) {
        // The entry claims 65,535 vertices, numbers 0 to 65,534, though its mesh has three. Each
        // triangle needs two crossings, so both triangles are dropped, yet the log may hold only
        // one line.
        BatchEntry& entry = AppendEntry(&primitive, parameter, 1, 65535);
        entry.PassFlags[0] = 0x180;
        entry.TextureCount = entry.PassCount = entry.TexturesPerPass[0] = 1;
    }
    world.Present();
    EXPECT_EQ(device.DrawnIndices.size(), 0u);
    EXPECT_EQ(logs.CountLines("Engine: a clipped triangle found no room"), 1);
}

TEST(ClippingTest, PendingNumbersAboveAByteClipTheRightTriangle)
{
    Mesh low = Triangle({-3, 0, 2}, {1, -1, 2}, {1, 1, 2});
    Mesh high;
    // Cut to a byte, 297 to 299 would become 41 to 43, which are these filler points, all alike,
    // and nothing would match the low mesh.
    high.Positions.assign(300, Vector3{0, 0, 5});
    high.Positions[297] = low.Positions[0];
    high.Positions[298] = low.Positions[1];
    high.Positions[299] = low.Positions[2];
    high.Triangles = {297, 298, 299};
    const Drawn a = DrawOnDevice({low});
    const Drawn b = DrawOnDevice({high});
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    EXPECT_EQ(a.Indices, b.Indices);
}

TEST(ClippingTest, AClippedBatchOfFullEntriesFitsItsReservation)
{
    // 256 triangles, each cut at a corner into five: 1,280 triangles and
    // 1,792 vertices, past the 1,024 of a plain stream; both batch kinds.
    std::vector<Mesh> meshes;
    Mesh mesh;
    for (int i = 0; i < 256; ++i) {
        const Mesh t = Triangle({1.9f, -0.3f, 1}, {-0.8f, -1.6f, 1}, {-1.4f, 1.9f, 1});
        // Each copy's corner numbers are moved past those of the copies before it, up to 767 in
        // the end.
        const uint32_t base = uint32_t(mesh.Positions.size());
        mesh.Positions.insert(mesh.Positions.end(), t.Positions.begin(), t.Positions.end());
        for (uint32_t n : t.Triangles)
            mesh.Triangles.push_back(base + n);
    }
    const Drawn immediate = DrawOnDevice({mesh});
    // The index count alone shows whether a triangle was dropped for lack of room: each copy gives
    // 5 * 3 = 15.
    EXPECT_EQ(immediate.Indices.size(), 256u * 15u);
    const Drawn sorted = DrawOnDevice({mesh}, true, 0x320);
    EXPECT_EQ(sorted.Indices.size(), 256u * 15u);
}

} // namespace
