// The unlit procedural mesh: chunks of 256 triangles with dense
// chunk-local vertex numbers, one batch entry a chunk with the texture of
// the first triangle, dropped triangles that name missing vertices or
// positions, the generators' sink, and a picture of a 256-triangle chunk
// of 768 vertices crossing the screen edge (tests/engine/
// SoftwareRasterGolden/unlit_chunk_edge.png, written afresh only when
// DEEPS_WRITE_GOLDEN names a folder).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EngineTexture.h"
#include "engine/UnlitProceduralMesh.h"
#include "tests/engine/WorldPrimitiveHarness.h"

namespace unlitmesh_test {

using namespace worldharness;

class UnlitProceduralMeshTest : public WorldPrimitiveWorld {
protected:
    // A mesh of separate triangles (three vertices each) in a strip.
    static ProceduralMesh Strip(int32_t triangles, uint16_t texture)
    {
        ProceduralMesh mesh;
        for (int32_t t = 0; t < triangles; ++t) {
            const float x = float(t % 16) * 0.1f - 0.8f;
            const float y = float(t / 16) * 0.1f - 0.8f;
            const uint16_t a = mesh.AddPoint({x, y, 0.0f}, 0, 0, 1, 0.5f, 0.25f);
            const uint16_t b = mesh.AddPoint({x + 0.09f, y, 0.0f}, 1, 0, 0.5f, 1, 0.25f);
            const uint16_t c = mesh.AddPoint({x, y + 0.09f, 0.0f}, 0, 1, 0.25f, 0.5f, 1);
            mesh.AddTriangle(a, b, c, texture);
        }
        return mesh;
    }
    static CEngineUnlitProceduralMesh* Make(const ProceduralMesh& mesh)
    {
        return CreateUnlitProceduralMesh(mesh, nullptr);
    }
};

TEST_F(UnlitProceduralMeshTest, ChunksOf256TrianglesMakeOneEntryEach)
{
    const int32_t texture = FileTexture("Pattern32");
    const struct {
        int32_t triangles;
        int32_t chunks;
        std::vector<uint16_t> entries;
    } cases[] = {
        {0, 1, {}}, {1, 1, {1}}, {256, 1, {256}}, {257, 2, {256, 1}}, {600, 3, {256, 256, 88}},
    };
    for (const auto& c : cases) {
        GetFrameBatchEntries().Count = 0;
        auto* mesh = Submit(Make(Strip(c.triangles, uint16_t(texture))), Scene());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->ChunkCount, c.chunks) << c.triangles;
        const std::vector<BatchEntry> entries = Entries();
        ASSERT_EQ(entries.size(), c.entries.size()) << c.triangles;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].TriangleCount, c.entries[i]);
            EXPECT_EQ(entries[i].VertexCount, 3 * c.entries[i]);
            EXPECT_EQ(entries[i].DrawParameter, i);
            EXPECT_EQ(entries[i].Levels[0], GetEngineTexture(texture)->Slots[0]);
            EXPECT_EQ(entries[i].PassFlags[0], GetEngineTexture(texture)->RenderBits);
            EXPECT_EQ(entries[i].Primitive, mesh);
        }
    }
}

TEST_F(UnlitProceduralMeshTest, ChunkLocalNumbersAreDenseAndRestartAtZero)
{
    // 257 triangles over 1000 vertices: the first chunk's triangles 0 and
    // 1 use vertices 500, 12, 500 and 12, 999, 3; the second chunk's one
    // triangle uses 999, 500, 3.
    ProceduralMesh mesh;
    for (int32_t i = 0; i < 1000; ++i)
        mesh.AddPoint({float(i) * 0.001f, 0.0f, 0.0f}, 0, 0, 1, 1, 1);
    mesh.AddTriangle(500, 12, 500, 7);
    mesh.AddTriangle(12, 999, 3, 9);
    for (int32_t t = 2; t < 256; ++t)
        mesh.AddTriangle(uint16_t(t), uint16_t(t + 1), uint16_t(t + 2), 9);
    mesh.AddTriangle(999, 500, 3, 9);
    CEngineUnlitProceduralMesh* primitive = Make(mesh);
    ASSERT_NE(primitive, nullptr);
    PushFramePrimitive(primitive);
    ASSERT_EQ(primitive->ChunkCount, 2);
    const uint16_t* local = primitive->LocalNumbers;
    EXPECT_EQ(std::vector<uint16_t>(local, local + 6), (std::vector<uint16_t>{0, 1, 0, 1, 2, 3}));
    EXPECT_EQ(std::vector<uint16_t>(local + 3 * 256, local + 3 * 257), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(primitive->ChunkVertexCounts[1], 3);
    // The triangles keep their own numbers; the mesh draws with triangle
    // 0's texture.
    EXPECT_EQ(primitive->Triangles[0].Vertices[0], 500);
    EXPECT_EQ(primitive->TextureIndex, 7);
}

TEST_F(UnlitProceduralMeshTest, AnEmptyMeshTouchesNothingAndBadNumbersAreDropped)
{
    ProceduralMesh empty;
    auto* none = Submit(Make(empty), Scene());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->ChunkCount, 1);
    EXPECT_EQ(none->TextureIndex, -1);
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);

    const int32_t texture = FileTexture("Pattern32");
    ProceduralMesh mesh = Strip(3, uint16_t(texture));
    mesh.Triangles[1].Vertices[2] = 9;     // past the nine vertices
    mesh.Vertices[6].Position = 40;        // past the nine positions: triangle 2
    auto* primitive = Submit(Make(mesh), Scene());
    ASSERT_NE(primitive, nullptr);
    EXPECT_NE(primitive->LocalNumbers[0], kUnlitDroppedVertex);
    EXPECT_EQ(primitive->LocalNumbers[3], kUnlitDroppedVertex);
    EXPECT_EQ(primitive->LocalNumbers[6], kUnlitDroppedVertex);
    // Drawing skips them.
    raster_test::GuardedTarget target(128, 96);
    Present(target);
    EXPECT_EQ(target.GuardDamage(), 0);
}

TEST_F(UnlitProceduralMeshTest, TheGeneratorsSinkSubmitsEachMeshToTheFrame)
{
    const int32_t texture = FileTexture("Pattern32");
    UnlitProceduralMeshSink sink(Scene());
    ProceduralMesh mesh = Strip(300, uint16_t(texture));
    sink.AddMesh(mesh);
    mesh.ReverseWindings();
    sink.AddMesh(mesh);
    EXPECT_EQ(GetFrameBatchEntries().Count, 4);
    int32_t primitives = 0;
    for (CEnginePrimitiveBase* p = GetFramePrimitives(); p; p = p->Next)
        ++primitives;
    EXPECT_EQ(primitives, 2);
}

TEST_F(UnlitProceduralMeshTest, AChunkOf768VerticesCrossingTheScreenEdge)
{
    const int32_t texture = FileTexture("Pattern32", kTextureRequestUnlit);
    SetView(TopView(Vector3{0, 0, 0}, 4.0f, 96.0f));
    // A fan of 256 separate triangles round a centre near the right edge,
    // each with its own three vertices: many cross the screen's edge.
    ProceduralMesh mesh;
    const float cx = 1.6f;
    const float cy = 0.2f;
    for (int32_t winding = 0; winding < 2; ++winding)
        for (int32_t t = 0; t < 256; ++t) {
            const float a0 = float(t) * 6.2831853f / 256.0f;
            const float a1 = float(t + 1) * 6.2831853f / 256.0f;
            const float r = 0.6f + 0.5f * float(t % 8) / 8.0f;
            const float shade = float(t % 16) / 15.0f;
            const uint16_t c = mesh.AddPoint({cx, cy, 0.0f}, 0.5f, 0.5f, 1.0f, shade, 0.2f);
            const uint16_t p = mesh.AddPoint({cx + r * std::cos(a0), cy + r * std::sin(a0), 0.0f}, 0.0f, 1.0f,
                                             shade, 0.3f, 1.0f - shade);
            const uint16_t q = mesh.AddPoint({cx + r * std::cos(a1), cy + r * std::sin(a1), 0.0f}, 1.0f, 1.0f,
                                             0.2f, 1.0f - shade, shade);
            if (winding == 0)
                mesh.AddTriangle(c, q, p, uint16_t(texture));
            else
                mesh.AddTriangle(c, p, q, uint16_t(texture));
        }
    // One chunk a winding (one of them faces the eye), 768 vertices each.
    auto* primitive = Submit(Make(mesh), Scene());
    ASSERT_NE(primitive, nullptr);
    ASSERT_EQ(primitive->ChunkCount, 2);
    EXPECT_EQ(primitive->ChunkVertexCounts[0], 768);
    EXPECT_EQ(primitive->ChunkVertexCounts[1], 768);
    raster_test::GuardedTarget target(128, 96);
    Present(target);
    goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures", "unlit_chunk_edge",
                                    Snapshot(target));
}

} // namespace unlitmesh_test
