/*
 * Tests loading, caching and trimming of mesh resources, and the vertex positions of animated
 * meshes. A test builds file bytes with the fixture writers, puts them on an in-memory shelf under
 * a name, and registers that name; the cache then asks the shelf for the bytes through an
 * installed callback. The shelf counts these requests, which is how the tests see whether a file
 * was read again. The writers are themselves checked against bytes laid out by hand, so the later
 * tests can build on their layout. The shelf and its callback must be in place before a load and
 * outlast the cache.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "TextureTestWorld.h"
#include "engine/EngineResources.h"
#include "engine/MeshResource.h"
#include "fixtures/LogCapture.h"
#include "fixtures/MeshWriter.h"

namespace meshresourcetest {

using fixtures::AnimMeshSpec;
using fixtures::MeshKeySpec;
using fixtures::PackMeshPosition;
using fixtures::PolyMeshSpec;

// Mesh files served by name, and how often each was asked for.
struct MeshShelf {
    // The callback hands out pointers straight into these vectors, so an entry must not change
    // while a load is reading it.
    std::map<std::string, std::vector<uint8_t>> Files;
    std::map<std::string, int> Asked;
};
// The file source is a plain function with no context argument, so it finds the current test's
// shelf through this static pointer. Returning a reference lets the fixture set and clear it.
MeshShelf*& Shelf()
{
    static MeshShelf* shelf = nullptr;
    return shelf;
}
const uint8_t* ShelfMesh(const char* name, size_t* size)
{
    MeshShelf* s = Shelf();
    *size = 0;
    if (!s)
        return nullptr;
    // Counted before the lookup, so a request for a missing file shows up in the tally too.
    ++s->Asked[name];
    auto found = s->Files.find(name);
    if (found == s->Files.end())
        return nullptr;
    *size = found->second.size();
    return found->second.data();
}

class MeshResourceTest : public texturetest::TextureWorld {
protected:
    // The texture world comes up first because loading a mesh also registers its textures. The
    // file source is set before the cache exists, so no load can run without it.
    void SetUp() override
    {
        TextureWorld::SetUp();
        Shelf() = &meshes;
        SetMeshFileSource(ShelfMesh);
        InitMeshCache();
        Open(nullptr);
    }
    void TearDown() override
    {
        // The cache goes first, while the source, the shelf and the texture system still exist;
        // the rest is undone in reverse order of SetUp.
        ReleaseMeshCache();
        SetMeshFileSource(nullptr);
        Shelf() = nullptr;
        TextureWorld::TearDown();
    }
    template <class T>
    T* Load(const char* name)
    {
        // Registers with immediate loading, level 1 and texture set 0. The cast gives null both
        // for a refused file and for a mesh of another kind. The use taken by GetMeshResource is
        // not released here, so the mesh stays in use for the rest of the test.
        return dynamic_cast<T*>(GetMeshResource(RegisterMeshResource(name, 1, 1, 0)));
    }
    MeshShelf meshes;
};

// Little-endian bytes written by hand, to pin the writer's layout.
struct HandBytes {
    std::vector<uint8_t> b;
    HandBytes& Id(const char* id)
    {
        b.insert(b.end(), id, id + 4);
        return *this;
    }
    HandBytes& U32(uint32_t v)
    {
        // Lowest byte first: 0x8000 becomes 00 80 00 00.
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    HandBytes& U16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    HandBytes& U8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    HandBytes& F(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    HandBytes& Str(const char* s)
    {
        // The terminating zero is written as well, so "t" takes two bytes and an empty string one.
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
    // The length includes the eight bytes of the id and the length itself. A chunk holding two
    // 32-bit values is therefore 16 long, and a parent's length is 8 plus its own fields plus the
    // full lengths of its children.
    HandBytes& Chunk(const char* id, uint32_t length) { return Id(id).U32(length); }
};

HandBytes& MaterialT(HandBytes& h)
{
    // "MATL" {1; "MAT2" {"t"; 1 "t"; flags 0; colour 1; material 0; ""}}
    return h.Chunk("MATL", 41).U32(1).Chunk("MAT2", 29).Str("t").U32(1).Str("t").U32(0).F(1.0f).F(0.0f).Str("");
}

fixtures::MeshMaterialSpec MaterialSpecT()
{
    return fixtures::MeshMaterialSpec{"t", {"t"}, 0, 1.0f, 0.0f, ""};
}

fixtures::MeshSpriteSpec OneTriangle(uint16_t a, uint16_t b, uint16_t c)
{
    // The arguments are the point indices of the three corners. The packed texture coordinates set
    // no bit, the top bit of the low half and the top bit of the high half, so swapped halves or a
    // lost high bit would show.
    fixtures::MeshSpriteSpec s;
    s.LevelCounts = {1};
    s.Triangles = {0, 1, 2};
    s.Vertices = {{a, 0, {0, 0, 1}}, {b, 0x8000u, {0, 0, 1}}, {c, 0x80000000u, {0, 0, 1}}};
    return s;
}

TEST_F(MeshResourceTest, GoldenBytesOfAMinimalFileOfEachKind)
{
    PolyMeshSpec poly;
    poly.Name = "m";
    poly.Materials = {MaterialSpecT()};
    poly.Sprites = {OneTriangle(0, 1, 2)};
    poly.Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    HandBytes p;
    p.Chunk("VMSH", 256).U32(1).Chunk("HEAD", 16).U32(1).U32(0);
    MaterialT(p);
    // The mesh chunk is 8 + 38 + 97 + 44 = 187 bytes: its header, the sprites and the points. A
    // static vertex starts with its 16-bit point index, then the packed coordinates and the
    // normal, 18 bytes in all; three of them, 3 index bytes, a material number and the chunk
    // header make the inner 69.
    p.Chunk("MESH", 187).Chunk("HEAD", 38).Str("m").U32(1).U32(3).F(0).F(0).F(0).F(1.0f).U32(1);
    p.Chunk("SPRS", 97).Chunk("SPHD", 20).U32(1).U32(3).F(1.0f);
    p.Chunk("SPRS", 69).U32(0).U8(0).U8(1).U8(2);
    p.U16(0).U32(0).F(0).F(0).F(1.0f).U16(1).U32(0x8000).F(0).F(0).F(1.0f).U16(2).U32(0x80000000u).F(0).F(0).F(1.0f);
    p.Chunk("GEOM", 44).F(0).F(0).F(0).F(1).F(0).F(0).F(0).F(1).F(0);
    EXPECT_EQ(fixtures::WritePolyMesh(poly), p.b);

    AnimMeshSpec anim;
    anim.Name = "a";
    anim.Materials = {MaterialSpecT()};
    // All three corners use point 0, so one point with one key is enough. The packed key
    // 0x20080200 holds 512 in each of its three ten-bit axes.
    anim.Sprites = {OneTriangle(0, 0, 0)};
    anim.PointKeys = {{MeshKeySpec{0, 0x20080200u}}};
    HandBytes a;
    a.Chunk("VMSH", 278).U32(1).Chunk("HEAD", 16).U32(2).U32(0);
    MaterialT(a);
    a.Chunk("ANIM", 209).Chunk("HEAD", 54).Str("a").U32(1).U32(1).U32(1).U32(1).U32(0);
    a.F(0).F(0).F(0).F(1.0f).F(1.0f).U32(1);
    // The outer sprite chunk also encloses the ITAB, GEOM and VGEO chunks: 8 + 20 + 85 + 12 + 13 +
    // 9 = 147.
    a.Chunk("SPRS", 147).Chunk("SPHD", 20).U32(1).U32(3).F(1.0f);
    a.Chunk("SPRS", 85).U32(0).Chunk("POLY", 11).U8(0).U8(1).U8(2).Chunk("VERT", 62);
    // Unlike in a static mesh, the 16-bit point index comes last in an animated vertex.
    a.U32(0).F(0).F(0).F(1.0f).U16(0).U32(0x8000).F(0).F(0).F(1.0f).U16(0).U32(0x80000000u).F(0).F(0).F(1.0f).U16(0);
    a.Chunk("ITAB", 12).U32(0).Chunk("GEOM", 13).U32(0x20080200u).U8(0).Chunk("VGEO", 9).U8(0);
    EXPECT_EQ(fixtures::WriteAnimMesh(anim), a.b);

    HandBytes g;
    // A group has no material chunk: 8 + 4 + 16 + 42 = 70 bytes.
    g.Chunk("VMSH", 70).U32(1).Chunk("HEAD", 16).U32(3).U32(0);
    g.Chunk("GROP", 42).Chunk("HEAD", 12).U32(1).Chunk("ELEM", 22).Str("a").F(0).F(0).F(0);
    EXPECT_EQ(fixtures::WriteMeshGroup(fixtures::GroupOf({"a"})), g.b);

    // And each reads back as its kind.
    meshes.Files["m"] = p.b;
    meshes.Files["a"] = a.b;
    meshes.Files["g"] = g.b;
    // The file numbers its kinds from 1 and GetKind from 0, so file kinds 1, 2 and 3 read back as
    // 0, 1 and 2.
    EXPECT_EQ(Load<CMeshResourceBase>("m")->GetKind(), 0);
    EXPECT_EQ(Load<CMeshResourceBase>("a")->GetKind(), 1);
    EXPECT_EQ(Load<CMeshResourceBase>("g")->GetKind(), 2);
}

TEST_F(MeshResourceTest, AStaticMeshReadsItsGeometryMaterialsAndControlPoints)
{
    PolyMeshSpec spec = fixtures::MinimalPolyMesh();
    spec.Materials[0].Flags = 0xFF; // every bit: bits 1 and 7 add nothing
    spec.WriteControls = true;
    // Point 2 is the last of the three points, so this is the highest index a control may name
    // here.
    spec.Controls = {{2, 77}};
    spec.Centre = {0.5f, 0.25f, 0.0f};
    meshes.Files["tri"] = fixtures::WritePolyMesh(spec);
    auto* mesh = Load<CPolyMeshResource>("tri");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->Sprites.size(), 1u);
    EXPECT_EQ(mesh->LevelZeroTriangles, 1);
    ASSERT_EQ(mesh->Points.size(), 3u);
    EXPECT_EQ(mesh->Points[2].y, 1.0f);
    EXPECT_EQ(mesh->Centre.x, 0.5f);
    ASSERT_EQ(mesh->Controls.size(), 1u);
    EXPECT_EQ(mesh->Controls[0].Point, 2u);
    EXPECT_EQ(mesh->Controls[0].Id, 77u);
    const MeshSprite& s = mesh->Sprites[0];
    EXPECT_EQ(s.VertexCount, 3);
    EXPECT_EQ(s.Vertices[2].PackedUV, 0x80000000u);
    // The index list is kept at a length divisible by four, so the three indices of one triangle
    // cannot be stored as just three.
    EXPECT_EQ(s.Triangles.size() % 4, 0u);
    // After loading, a sprite's Material is an index into the engine's textures and no longer the
    // material number from the file.
    CEngineTexture* texture = GetEngineTexture(s.Material);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(GetTextureSystem().TextureNames.GetName(s.Material), "stoneTEXTURE_SET0");
    // The sum of the single-bit results in FileFlagBitsGiveRequestFlags: 0x4 in the file gives the
    // pair 0x30, for example. The file-request flag is there whatever the file says.
    EXPECT_EQ(texture->RequestFlags, 0x1u | 0x30u | 0x2u | 0x4u | 0x8u | 0x200u | kTextureRequestFiles);
    // Without control points the mesh has none.
    meshes.Files["bare"] = fixtures::WritePolyMesh(fixtures::MinimalPolyMesh());
    EXPECT_TRUE(Load<CPolyMeshResource>("bare")->Controls.empty());
}

TEST_F(MeshResourceTest, FileFlagBitsGiveRequestFlags)
{
    const struct {
        uint32_t file;
        uint32_t request;
    } cases[] = {{0x1, 0x1}, {0x2, 0}, {0x4, 0x30}, {0x8, 0x2}, {0x10, 0x4}, {0x20, 0x8}, {0x40, 0x200}, {0x80, 0}};
    int n = 0;
    for (const auto& c : cases) {
        PolyMeshSpec spec = fixtures::MinimalPolyMesh();
        // A texture name of its own keeps a case from finding the texture, and the flags, of an
        // earlier one.
        spec.Materials[0].Texture = "flag" + std::to_string(n);
        spec.Materials[0].Flags = c.file;
        const std::string name = "m" + std::to_string(n++);
        meshes.Files[name] = fixtures::WritePolyMesh(spec);
        auto* mesh = Load<CPolyMeshResource>(name.c_str());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(GetEngineTexture(mesh->Sprites[0].Material)->RequestFlags, c.request | kTextureRequestFiles)
            << std::hex << c.file;
    }
}

TEST_F(MeshResourceTest, TextureSetsNameTheCacheEntryAndOddSetsUseUniqueFrames)
{
    meshes.Files["tri"] = fixtures::WritePolyMesh(fixtures::MinimalPolyMesh());
    // The arguments after the name are load now, level and texture set. This call asks for no load
    // at level 1, so it only makes the entry.
    const int32_t plain = RegisterMeshResource("tri", 0, 1, 0);
    const int32_t three = RegisterMeshResource("tri", 1, 1, 3);
    EXPECT_NE(plain, three);
    // The set number goes into the entry's name, so one file can have several entries. The lookup
    // ignores case, as the TRI call below shows.
    EXPECT_STREQ(GetMeshCacheName(three), "triTEXTURE_SET3");
    EXPECT_EQ(RegisterMeshResource("tri", 1, 1, 3), three);
    EXPECT_EQ(RegisterMeshResource("TRI", 0, 1, 0), plain);
    EXPECT_FALSE(IsMeshLoaded(plain)); // not loaded now
    ASSERT_TRUE(IsMeshLoaded(three));
    auto* mesh = dynamic_cast<CPolyMeshResource*>(GetMeshResource(three));
    ASSERT_NE(mesh, nullptr);
    const int32_t texture = mesh->Sprites[0].Material;
    EXPECT_STREQ(GetTextureSystem().TextureNames.GetName(texture), "stoneTEXTURE_SET3");
    const CTextureLevel* level = GetEngineTexture(texture)->Slots[0];
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(GetTextureSystem().LevelNames.GetName(level->NameIndex), "unique_stone");
    // Two entries exist but one was loaded, so the file was read once, and under its plain name
    // without the set suffix.
    EXPECT_EQ(meshes.Asked["tri"], 1);
    // Level 0 loads at once even when not asked to.
    meshes.Files["now"] = meshes.Files["tri"];
    EXPECT_TRUE(IsMeshLoaded(RegisterMeshResource("now", 0, 0, 0)));
}

TEST_F(MeshResourceTest, AMaterialNamingA256PictureLoadsHalved)
{
    // Gives the picture its size before the mesh is loaded, since loading the mesh brings in the
    // texture.
    art.Sizes["big"] = {256, 256};
    PolyMeshSpec spec = fixtures::MinimalPolyMesh();
    spec.Materials[0] = fixtures::MeshMaterialSpec{"big", {"big"}, 0, 1.0f, 0.0f, ""};
    meshes.Files["big"] = fixtures::WritePolyMesh(spec);
    auto* mesh = Load<CPolyMeshResource>("big");
    ASSERT_NE(mesh, nullptr);
    const CTextureLevel* level = GetEngineTexture(mesh->Sprites[0].Material)->Slots[0];
    EXPECT_EQ(level->Width, 128);
    EXPECT_EQ(level->Height, 128);
    EXPECT_TRUE(level->Surface);
}

// The writer's position of a key.
Vector3 KeyPosition(uint32_t packed, float e)
{
    // Bits 20 to 29 hold x, 10 to 19 y and 0 to 9 z. The shift binds tighter than the mask, so a
    // field is moved down before it is cut to ten bits. Expected values go through the same
    // unpacking, so the loss from packing does not count as an error.
    return Vector3{fixtures::UnpackMeshAxis(packed >> 20 & 0x3FF, e), fixtures::UnpackMeshAxis(packed >> 10 & 0x3FF, e),
                   fixtures::UnpackMeshAxis(packed & 0x3FF, e)};
}

void ExpectNear(const Vector3& a, const Vector3& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST_F(MeshResourceTest, VertexPositionsAtKeysBetweenThemAndAfterTheLast)
{
    // Point 0: keys at frames 0, 10 and 20 of a 300-frame animation, then a
    // key at the start of blocks 1 and 2; point 1: one key per block.
    AnimMeshSpec spec = fixtures::MinimalAnimMesh(300);
    const float e = spec.Extent;
    const uint32_t k0 = PackMeshPosition(0, 0, 0, e), k10 = PackMeshPosition(1, 0.5f, -1, e),
                   k20 = PackMeshPosition(-1, 1, 0.25f, e), k128 = PackMeshPosition(0.5f, 0.5f, 0.5f, e),
                   k140 = PackMeshPosition(1.5f, 0, 0, e), k256 = PackMeshPosition(-0.5f, 0, 0, e);
    // Point 0 has three keys in block 0, two in block 1 and one in block 2, which covers a blend
    // inside a block, a hold at its end and a block with nothing to blend.
    spec.PointKeys[0] = {{0, k0}, {10, k10}, {20, k20}, {128, k128}, {140, k140}, {256, k256}};
    meshes.Files["wave"] = fixtures::WriteAnimMesh(spec);
    auto* mesh = Load<CAnimMeshResource>("wave");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->FirstKeys.size(), 3u * 3u); // three blocks of three points
    struct Case {
        float t;
        int32_t frame;
        Vector3 expected;
    };
    // The expected blend runs straight from a to b, with s as the share of b.
    auto mix = [&](uint32_t a, uint32_t b, float s) {
        const Vector3 p = KeyPosition(a, e), q = KeyPosition(b, e);
        return Vector3{p.x + s * (q.x - p.x), p.y + s * (q.y - p.y), p.z + s * (q.z - p.z)};
    };
    // The share is the time since the earlier key over the gap between the keys: at 12.5 it is
    // (12.5 - 10) / (20 - 10) = 0.25, and at 139 it is (139 - 128) / (140 - 128) = 11/12. Time and
    // whole frame are passed separately and must agree.
    const Case cases[] = {
        {0.0f, 0, KeyPosition(k0, e)},
        {10.0f, 10, KeyPosition(k10, e)},
        {5.0f, 5, mix(k0, k10, 0.5f)},
        {12.5f, 12, mix(k10, k20, 0.25f)},
        {20.0f, 20, KeyPosition(k20, e)},
        {100.0f, 100, KeyPosition(k20, e)},  // last key of its block: no blend
        {127.9f, 127, KeyPosition(k20, e)},
        {134.0f, 134, mix(k128, k140, 0.5f)}, // frame 130 and on use block 1
        {139.0f, 139, mix(k128, k140, 11.0f / 12.0f)},
        {200.0f, 200, KeyPosition(k140, e)},
        {299.0f, 299, KeyPosition(k256, e)},  // the very last key
    };
    // Vertex 0 uses point 0, the point whose keys were replaced above.
    for (const Case& c : cases)
        ExpectNear(mesh->GetVertexPosition(0, c.t, c.frame, 0), c.expected, "frame " + std::to_string(c.frame));
    // Vertex 2 is point 2, which has one key per block.
    ExpectNear(mesh->GetVertexPosition(0, 50.0f, 50, 2), KeyPosition(spec.PointKeys[2][0].Packed, e), "point 2");
    // Out of range: nothing.
    ExpectNear(mesh->GetVertexPosition(0, 300.0f, 300, 0), Vector3{}, "frame 300");
    // The mesh has one sprite of three vertices, so sprite 1 and vertex 3 are the first indices
    // past the end. Like frame 300, they must yield a zero vector.
    ExpectNear(mesh->GetVertexPosition(1, 0.0f, 0, 0), Vector3{}, "sprite 1");
    ExpectNear(mesh->GetVertexPosition(0, 0.0f, 0, 3), Vector3{}, "vertex 3");
}

TEST_F(MeshResourceTest, AOneFrameAnimationDrawsFrameZero)
{
    AnimMeshSpec spec = fixtures::MinimalAnimMesh(1);
    meshes.Files["one"] = fixtures::WriteAnimMesh(spec);
    auto* mesh = Load<CAnimMeshResource>("one");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->FrameCount, 1);
    // The time of 0.75 lies past the single frame; with no later key to blend towards, the first
    // key must come back unchanged.
    for (int32_t v = 0; v < 3; ++v)
        ExpectNear(mesh->GetVertexPosition(0, 0.75f, 0, v), KeyPosition(spec.PointKeys[size_t(v)][0].Packed, spec.Extent),
                   "vertex " + std::to_string(v));
}

TEST_F(MeshResourceTest, KeyFrameBytesAbove127BlendWithoutLeavingTheTable)
{
    // Point 0's second key (frame 3) claims frame byte 200: the blend from
    // frame 0 divides by 200.
    AnimMeshSpec spec = fixtures::MinimalAnimMesh(4);
    std::vector<uint8_t> bytes = fixtures::WriteAnimMesh(spec);
    const uint8_t geom[] = {'G', 'E', 'O', 'M'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(geom), std::end(geom));
    ASSERT_NE(at, bytes.end());
    // Skips the 8-byte chunk header, the first key of 5 bytes and the 4 packed position bytes of
    // the second, landing on that key's frame byte.
    const size_t secondKeyFrame = size_t(at - bytes.begin()) + 8 + 5 + 4;
    // Confirms the offset before the byte is changed; a shift in the layout would otherwise
    // corrupt some other field unnoticed.
    ASSERT_EQ(bytes[secondKeyFrame], 3);
    bytes[secondKeyFrame] = 200;
    meshes.Files["far"] = bytes;
    auto* mesh = Load<CAnimMeshResource>("far");
    ASSERT_NE(mesh, nullptr);
    const Vector3 a = KeyPosition(spec.PointKeys[0][0].Packed, spec.Extent);
    const Vector3 b = KeyPosition(spec.PointKeys[0][1].Packed, spec.Extent);
    const Vector3 p = mesh->GetVertexPosition(0, 2.0f, 2, 0);
    // Two frames out of 200 move the point by a hundredth of the way; with the original byte of 3
    // it would be two thirds.
    EXPECT_NEAR(p.x, a.x + (b.x - a.x) * 2.0f / 200.0f, 1e-5f);
}

TEST_F(MeshResourceTest, AGroupLoadsItsMembersAndSurvivesNamingItself)
{
    meshes.Files["a"] = fixtures::WritePolyMesh(fixtures::MinimalPolyMesh());
    meshes.Files["b"] = fixtures::WriteAnimMesh(fixtures::MinimalAnimMesh());
    meshes.Files["c"] = fixtures::WritePolyMesh(fixtures::MinimalPolyMesh());
    meshes.Files["abc"] = fixtures::WriteMeshGroup(fixtures::GroupOf({"a", "b", "c"}));
    auto* group = Load<CMeshGroup>("abc");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Members.size(), 3u);
    EXPECT_EQ(group->Members[2].Offset.x, 2.0f);
    // Loading the group was enough to load its members, static and animated alike; the test never
    // registers a, b or c itself.
    for (const MeshGroupMember& m : group->Members)
        EXPECT_TRUE(IsMeshLoaded(m.Mesh)) << GetMeshCacheName(m.Mesh);

    // A group naming itself, and two naming each other, load once each.
    fixtures::LogCapture log;
    // The capture above stays open to the end of the test, so the counts below cover the self
    // reference, the pair and the chain together.
    meshes.Files["self"] = fixtures::WriteMeshGroup(fixtures::GroupOf({"a", "self"}));
    // Loading x loads y, which names x while x is still being loaded. The inner request must end
    // there without another read.
    meshes.Files["x"] = fixtures::WriteMeshGroup(fixtures::GroupOf({"y"}));
    meshes.Files["y"] = fixtures::WriteMeshGroup(fixtures::GroupOf({"x"}));
    EXPECT_NE(Load<CMeshGroup>("self"), nullptr);
    EXPECT_NE(Load<CMeshGroup>("x"), nullptr);
    EXPECT_EQ(meshes.Asked["self"], 1);
    EXPECT_EQ(meshes.Asked["x"], 1);
    // One line for self and one for the x and y pair: the loop is reported where it closes, not
    // once per member.
    EXPECT_EQ(log.CountLines("contains itself"), 2);

    // A chain of 20 groups stops loading at 16 deep.
    for (int i = 0; i < 20; ++i)
        meshes.Files["n" + std::to_string(i)] = fixtures::WriteMeshGroup(fixtures::GroupOf({"n" + std::to_string(i + 1)}));
    // The groups run from n0 to n19. With n0 at depth 0, n16 is the last one read and the request
    // for n17 is turned away. The outermost group still loads, so hitting the limit does not
    // refuse the parents.
    EXPECT_NE(Load<CMeshGroup>("n0"), nullptr);
    EXPECT_EQ(meshes.Asked["n16"], 1);
    EXPECT_EQ(meshes.Asked["n17"], 0);
    EXPECT_EQ(log.CountLines("groups nest deeper"), 1);
}

TEST_F(MeshResourceTest, TrimDropsATenthLeastRecentFirstAndNeverOneInUse)
{
    meshes.Files["tri"] = fixtures::WritePolyMesh(fixtures::MinimalPolyMesh());
    std::vector<int32_t> index;
    // A different texture set on each pass gives 25 separate entries from one file, loaded in the
    // order 0 to 24.
    for (int i = 0; i < 25; ++i)
        index.push_back(RegisterMeshResource("tri", 1, 1, i));
    // Entry 0 is in use; entry 1 was used last.
    GetMeshResource(index[0]);
    GetMeshResource(index[1]);
    // Releasing ends the use but keeps the mesh loaded; its recent use is what protects entry 1
    // from the first trim.
    ReleaseMeshResource(index[1]);
    EXPECT_TRUE(TrimMeshCache());
    // 25 / 10 = 2: entries 2 and 3, the least recently used not in use.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(IsMeshLoaded(index[size_t(i)]), i != 2 && i != 3) << i;
    // Every visited entry went to the end: 4 and 5 next.
    EXPECT_TRUE(TrimMeshCache());
    EXPECT_FALSE(IsMeshLoaded(index[4]));
    EXPECT_FALSE(IsMeshLoaded(index[5]));
    // A dropped mesh loads again on use.
    EXPECT_NE(GetMeshResource(index[2]), nullptr);
    // Balances the use taken by the line above, so that the loop below starts from entries with
    // known use.
    ReleaseMeshResource(index[2]);
    // With everything in use nothing goes.
    for (int32_t i : index)
        GetMeshResource(i);
    // Entries dropped earlier were loaded again by the loop above, so all 25 are loaded and held
    // here. The return value tells whether anything was dropped.
    EXPECT_FALSE(TrimMeshCache());
    for (int32_t i : index)
        EXPECT_TRUE(IsMeshLoaded(i));
    // Fewer than ten entries: nothing to drop.
    ReleaseMeshCache();
    // The cache needs a fresh start before it takes entries again, and TearDown will release it
    // once more. With one entry, 1 / 10 rounds down to 0.
    InitMeshCache();
    RegisterMeshResource("tri", 1, 1, 0);
    EXPECT_FALSE(TrimMeshCache());
}

// A refused file: no resource, one log line, and no reread.
struct Refusal {
    // Labels the failing case in the test output; the log line itself is matched by file name.
    const char* what;
    std::function<std::vector<uint8_t>()> make;
};

// Applies one edit to a file that loads as it stands. Counts in the spec can be set apart from the
// lists they describe, so a header can claim more than the file holds.
std::vector<uint8_t> Poly(const std::function<void(PolyMeshSpec&)>& edit)
{
    PolyMeshSpec spec = fixtures::MinimalPolyMesh();
    edit(spec);
    return fixtures::WritePolyMesh(spec);
}

// Four frames give point 0 a second key, so the file holds at least four keys and a claimed count
// of 3 leaves one out of reach.
std::vector<uint8_t> Anim(const std::function<void(AnimMeshSpec&)>& edit)
{
    AnimMeshSpec spec = fixtures::MinimalAnimMesh(4);
    edit(spec);
    return fixtures::WriteAnimMesh(spec);
}

TEST_F(MeshResourceTest, RefusedFilesLogOnceAndAreNotReadAgain)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Bad indices are mostly one past the end: with three vertices, three points and one material,
    // the cases use 3, 3 and 1. That catches a bounds check that is off by one.
    const Refusal cases[] = {
        {"not a mesh file", [] { return std::vector<uint8_t>{'V', 'M', 'S'}; }},
        {"truncated", [] {
             std::vector<uint8_t> b = fixtures::WritePolyMesh(fixtures::MinimalPolyMesh());
             // The chunk lengths still describe the full file, so they now reach past its end.
             b.resize(b.size() - 10);
             return b;
         }},
        {"kind 0", [] { return fixtures::WriteMeshOfKind(0); }},
        {"kind 4", [] { return fixtures::WriteMeshOfKind(4); }},
        {"257 materials", [] { return Poly([](PolyMeshSpec& s) { s.MaterialCount = 257; }); }},
        {"0 levels", [] { return Poly([](PolyMeshSpec& s) { s.Levels = 0; }); }},
        {"17 levels", [] { return Poly([](PolyMeshSpec& s) { s.Levels = 17; }); }},
        {"level of 256", [] { return Poly([](PolyMeshSpec& s) { s.Sprites[0].LevelCounts = {256}; }); }},
        {"65536 vertices", [] { return Poly([](PolyMeshSpec& s) { s.Sprites[0].VertexCount = 65536; }); }},
        {"1000 sprites", [] { return Poly([](PolyMeshSpec& s) { s.SpriteCount = 1000; }); }},
        {"more sprites than chunks", [] { return Poly([](PolyMeshSpec& s) { s.SpriteCount = 2; }); }},
        {"triangle index", [] { return Poly([](PolyMeshSpec& s) { s.Sprites[0].Triangles[2] = 3; }); }},
        {"vertex point", [] { return Poly([](PolyMeshSpec& s) { s.Sprites[0].Vertices[1].Point = 3; }); }},
        {"material index", [] { return Poly([](PolyMeshSpec& s) { s.Sprites[0].Material = 1; }); }},
        {"control point", [] {
             return Poly([](PolyMeshSpec& s) {
                 s.WriteControls = true;
                 // Point 3 does not exist; the valid ones are 0 to 2.
                 s.Controls = {{3, 1}};
             });
         }},
        {"points beyond bytes", [] { return Poly([](PolyMeshSpec& s) { s.PointCount = 1000000; }); }},
        {"NaN centre", [nan] { return Poly([nan](PolyMeshSpec& s) { s.Centre[1] = nan; }); }},
        {"infinite normal",
         [] { return Poly([](PolyMeshSpec& s) { s.Sprites[0].Vertices[0].Normal[0] = INFINITY; }); }},
        {"negative radius", [] { return Poly([](PolyMeshSpec& s) { s.Radius = -1.0f; }); }},
        {"long name", [] { return Poly([](PolyMeshSpec& s) { s.Name = std::string(300, 'n'); }); }},
        {"anim 0 frames", [] { return Anim([](AnimMeshSpec& s) { s.Frames = 0; }); }},
        {"anim vertex point", [] { return Anim([](AnimMeshSpec& s) { s.Sprites[0].Vertices[0].Point = 3; }); }},
        {"anim key beyond keys", [] { return Anim([](AnimMeshSpec& s) { s.KeyCount = 3; }); }},
        {"anim control sprite", [] {
             return Anim([](AnimMeshSpec& s) {
                 s.WriteControls = true;
                 // Sprite, vertex and id. The vertex is valid, so the missing sprite 1 is the sole
                 // reason to refuse.
                 s.Controls = {{1, 0, 5}};
             });
         }},
        {"anim control vertex", [] {
             return Anim([](AnimMeshSpec& s) {
                 s.WriteControls = true;
                 // Here the sprite is valid and the vertex is one past the last.
                 s.Controls = {{0, 3, 5}};
             });
         }},
        {"anim NaN extent", [nan] { return Anim([nan](AnimMeshSpec& s) { s.Extent = nan; }); }},
        {"anim 1000 sprites", [] { return Anim([](AnimMeshSpec& s) { s.SpriteCount = 1000; }); }},
        {"group beyond bytes", [] {
             std::vector<uint8_t> b = fixtures::WriteMeshGroup(fixtures::GroupOf({"a"}));
             // Offset 44 follows from the layout: the file header and version take 12 bytes, the
             // first HEAD chunk 16, and the headers of GROP and its HEAD 8 each.
             b[44] = 200; // member count
             return b;
         }},
    };
    int n = 0;
    for (const Refusal& c : cases) {
        // A refusal is remembered with the cache entry, so each case needs a name of its own.
        const std::string name = "bad" + std::to_string(n++);
        meshes.Files[name] = c.make();
        // A new capture per case, opened before the load, keeps the count below to this file's
        // lines.
        fixtures::LogCapture log;
        const int32_t index = RegisterMeshResource(name.c_str(), 1, 1, 0);
        EXPECT_FALSE(IsMeshLoaded(index)) << c.what;
        EXPECT_TRUE(IsMeshRefused(index)) << c.what;
        // Asks again after the failed load. This is the call that would read the file a second
        // time if the refusal were not remembered.
        EXPECT_EQ(GetMeshResource(index), nullptr) << c.what;
        // Callers may pair every get with a release, so releasing after a null result has to be
        // accepted.
        ReleaseMeshResource(index);
        EXPECT_EQ(meshes.Asked[name], 1) << c.what;
        EXPECT_EQ(log.CountLines("Mesh file \"" + name + "\": refused"), 1) << c.what;
    }
    // The same edits left alone load, so each case tests only its fault.
    meshes.Files["good"] = Poly([](PolyMeshSpec&) {});
    meshes.Files["goodanim"] = Anim([](AnimMeshSpec&) {});
    EXPECT_NE(Load<CPolyMeshResource>("good"), nullptr);
    EXPECT_NE(Load<CAnimMeshResource>("goodanim"), nullptr);
    // A missing file is refused the same way.
    const int32_t missing = RegisterMeshResource("missing", 1, 1, 0);
    EXPECT_EQ(GetMeshResource(missing), nullptr);
    // The shelf tallies requests it cannot serve, so 1 means that registering asked once and the
    // later get did not ask again.
    EXPECT_EQ(meshes.Asked["missing"], 1);
}

TEST_F(MeshResourceTest, MeshHandlesOfTheEngineAreCacheIndicesPlusOne)
{
    meshes.Files["tri"] = fixtures::WritePolyMesh(fixtures::MinimalPolyMesh());
    // The offset of one leaves 0 free to mean no mesh, although cache index 0 is a valid entry.
    const uint32_t handle = FindOrLoadMesh("tri", 1, 0);
    ASSERT_NE(handle, 0u);
    EXPECT_STREQ(GetMeshName(handle), "tri");
    EXPECT_TRUE(IsMeshLoaded(int32_t(handle) - 1));
    // The entry already exists, so a different second argument still finds it and returns the same
    // handle.
    EXPECT_EQ(FindOrLoadMesh("tri", 0, 0), handle);
    // Handle 0 gives an empty name, not a null pointer, so a caller can use the result as a string
    // at once.
    EXPECT_STREQ(GetMeshName(0), "");
}

} // namespace meshresourcetest
