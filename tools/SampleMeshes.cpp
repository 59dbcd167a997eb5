#include "tools/SampleMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include "fixtures/MeshWriter.h"
#include "fixtures/WadWriter.h"
#include "tools/AttackOverlayMeshes.h"
#include "tools/SampleLevel.h"
#include "tools/TabletMeshes.h"

namespace tools {

namespace {

using fixtures::MeshMaterialSpec;
using fixtures::MeshSpriteSpec;
using fixtures::MeshVertexSpec;

MeshMaterialSpec Material(const std::string& picture)
{
    return MeshMaterialSpec{picture, {picture}, 0, 1.0f, 0.0f, ""};
}

uint32_t UV(float u, float v)
{
    return uint32_t(std::lround(u * 32768.0f)) | uint32_t(std::lround(v * 32768.0f)) << 16;
}

// A quad of four points as one sprite of two triangles (per detail level).
MeshSpriteSpec Quad(uint16_t first, uint32_t material, float nx, float ny, float nz, int levels = 1)
{
    MeshSpriteSpec s;
    s.Material = material;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint16_t i = 0; i < 4; ++i)
        s.Vertices.push_back(MeshVertexSpec{uint16_t(first + i), UV(uv[i][0], uv[i][1]), {nx, ny, nz}});
    for (int l = 0; l < levels; ++l) {
        if (l == levels - 1 && levels > 1) {
            s.LevelCounts.push_back(1); // the coarsest level: one triangle
            s.Triangles.insert(s.Triangles.end(), {0, 1, 2});
        } else {
            s.LevelCounts.push_back(2);
            s.Triangles.insert(s.Triangles.end(), {0, 1, 2, 0, 2, 3});
        }
    }
    return s;
}

fixtures::PolyMeshSpec Floor()
{
    fixtures::PolyMeshSpec m;
    m.Name = "SampleFloor";
    m.Materials = {Material("Floor")};
    m.Points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.Sprites = {Quad(0, 0, 0, 0, -1)};
    m.Centre = {0.5f, 0.5f, 0.0f};
    m.Radius = 0.75f;
    return m;
}

fixtures::PolyMeshSpec Wall()
{
    fixtures::PolyMeshSpec m;
    m.Name = "SampleWall";
    m.Materials = {Material("Wall")};
    m.Points = {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, -1}};
    m.Sprites = {Quad(0, 0, 0, -1, 0)};
    m.Centre = {0.5f, 0.0f, -0.5f};
    m.Radius = 0.75f;
    return m;
}

// A box of two sprites (top and side) at three detail levels, with
// control points at its top corners.
fixtures::PolyMeshSpec Prop()
{
    fixtures::PolyMeshSpec m;
    m.Name = "SampleProp";
    m.Materials = {Material("Rock"), Material("Pattern64")};
    m.Levels = 3;
    const float h = -0.5f;
    m.Points = {{0.25f, 0.25f, h}, {0.75f, 0.25f, h}, {0.75f, 0.75f, h}, {0.25f, 0.75f, h},
                {0.25f, 0.25f, 0}, {0.75f, 0.25f, 0}, {0.75f, 0.25f, h}, {0.25f, 0.25f, h}};
    m.Sprites = {Quad(0, 0, 0, 0, -1, 3), Quad(4, 1, 0, -1, 0, 3)};
    m.WriteControls = true;
    m.Controls = {{0, 1}, {2, 2}};
    m.Centre = {0.5f, 0.5f, -0.25f};
    m.Radius = 0.5f;
    return m;
}

// An animation of a quad whose far edge rises and falls over the frames.
fixtures::AnimMeshSpec Wave(const std::string& name, uint32_t frames, bool loops, const std::string& picture)
{
    fixtures::AnimMeshSpec m;
    m.Name = name;
    m.Frames = frames;
    m.Flags = loops ? 1 : 0;
    m.Extent = 1.0f;
    m.Materials = {Material(picture)};
    m.Sprites = {Quad(0, 0, 0, 0, -1)};
    const float base[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    m.PointKeys.resize(4);
    for (uint32_t p = 0; p < 4; ++p) {
        const bool moves = p >= 2;
        for (uint32_t f = 0; f < frames; f += 8) {
            const float phase = float(f) / float(frames) * 6.2831853f;
            const float z = moves ? -0.25f * std::sin(phase) : 0.0f;
            // A key every 8 frames: every 128-frame block starts with one.
            m.PointKeys[p].push_back({f, fixtures::PackMeshPosition(base[p][0], base[p][1], z, m.Extent)});
        }
    }
    m.Centre = {0, 0, 0};
    m.Radius = 0.8f;
    return m;
}

fixtures::PolyMeshSpec Torch()
{
    fixtures::PolyMeshSpec m;
    m.Name = "Torch1";
    MeshMaterialSpec flame{"VTorch", {}, 0x1, 1.0f, 0.0f, ""}; // additive
    for (int i = 0; i < 8; ++i)
        flame.Frames.push_back("VTorch" + std::to_string(i));
    m.Materials = {flame};
    m.Points = {{-0.1f, 0, 0}, {0.1f, 0, 0}, {0.1f, 0, -0.4f}, {-0.1f, 0, -0.4f}};
    m.Sprites = {Quad(0, 0, 0, -1, 0)};
    m.WriteControls = true;
    m.Controls = {{2, 1}}; // the flame's tip
    m.Centre = {0, 0, -0.2f};
    m.Radius = 0.25f;
    return m;
}

// ---------------------------------------------------------------------------
// The tile pieces the sample terrain and room definitions name. Engine
// units: tiles, z pointing down (the floor at 0, a wall's top at
// -kSampleWallHeight). A whole-tile piece is centred on the tile's centre,
// a quarter piece on its quarter's centre; the engine turns both about that
// centre, a quarter turn taking +x to +y. Unturned, a side face stands on
// the north edge and a border runs along the named edges.

constexpr float kSampleWallHeight = 2.0f;
constexpr float kLiquidBed = 0.3f;     // depth of a pool's bed below the floor
constexpr float kBorderLift = 0.01f;   // borders and bridge decks ride above the floor they cover

struct Quad4 {
    std::array<std::array<float, 3>, 4> points;
    uint32_t material;
    std::array<float, 3> normal;
};

fixtures::PolyMeshSpec PieceMesh(const std::string& name, const std::vector<std::string>& pictures,
                                 const std::vector<Quad4>& quads, float radius)
{
    fixtures::PolyMeshSpec m;
    m.Name = name;
    for (const std::string& picture : pictures)
        m.Materials.push_back(Material(picture));
    for (const Quad4& q : quads) {
        const uint16_t first = uint16_t(m.Points.size());
        for (const auto& p : q.points)
            m.Points.push_back(p);
        m.Sprites.push_back(Quad(first, q.material, q.normal[0], q.normal[1], q.normal[2]));
    }
    m.Centre = {0.0f, 0.0f, 0.0f};
    m.Radius = radius;
    return m;
}

// A flat square of half side e at height z.
Quad4 Square(float x0, float y0, float x1, float y1, float z, uint32_t material)
{
    return {{{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}}, material, {0, 0, -1}};
}

// The top of a solid tile, and its face on the north edge.
fixtures::PolyMeshSpec BlockTop(const std::string& name, const std::string& picture)
{
    return PieceMesh(name, {picture}, {Square(-0.5f, -0.5f, 0.5f, 0.5f, -kSampleWallHeight, 0)}, 1.5f);
}
fixtures::PolyMeshSpec BlockSide(const std::string& name, const std::string& picture)
{
    const float h = -kSampleWallHeight;
    return PieceMesh(name, {picture},
                     {{{{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, -0.5f, h}, {-0.5f, -0.5f, h}}}, 0, {0, -1, 0}}},
                     1.5f);
}

// A door's frame on the north edge: two posts and a lintel.
fixtures::PolyMeshSpec DoorFrame(const std::string& name, const std::string& picture)
{
    const float h = -kSampleWallHeight;
    const float y = -0.5f;
    auto upright = [&](float x0, float x1, float z0, float z1) {
        return Quad4{{{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}}, 0, {0, -1, 0}};
    };
    return PieceMesh(name, {picture},
                     {upright(-0.5f, -0.3f, 0, h), upright(0.3f, 0.5f, 0, h), upright(-0.3f, 0.3f, -1.2f, h)}, 1.5f);
}

// A pool's bed of half side e with banks rising to the floor on the
// south and west edges and in the north-east corner, as asked.
fixtures::PolyMeshSpec PoolPiece(const std::string& name, const std::string& picture, float e, bool south, bool west,
                                 bool northEastCorner)
{
    const float b = 0.4f * e;
    const float d = kLiquidBed;
    const float x0 = west ? -e + b : -e;
    const float y1 = south ? e - b : e;
    std::vector<Quad4> quads = {Square(x0, -e, e, y1, d, 0)};
    if (south)
        quads.push_back({{{{x0, y1, d}, {e, y1, d}, {e, e, 0}, {x0, e, 0}}}, 0, {0, 0.6f, -0.8f}});
    if (west)
        quads.push_back({{{{-e, -e, 0}, {x0, -e, d}, {x0, y1, d}, {-e, y1, 0}}}, 0, {-0.6f, 0, -0.8f}});
    if (south && west)
        quads.push_back({{{{x0, y1, d}, {x0, e, 0}, {-e, e, 0}, {-e, y1, 0}}}, 0, {-0.4f, 0.4f, -0.8f}});
    if (northEastCorner)
        quads.push_back({{{{e - b, -e, d}, {e, -e, 0}, {e, -e + b, d}, {e - b, -e, d}}}, 0, {0.4f, -0.4f, -0.8f}});
    return PieceMesh(name, {picture}, quads, 1.5f * e + d);
}

// The eight pieces of a pool's shore, "<base>0" to "<base>7": a straight
// bank, an outer corner, an inner corner and open water over the whole
// tile, then the same over one quarter.
void AddPoolPieces(std::vector<SampleMesh>& meshes, const std::string& base, const std::string& picture)
{
    for (int32_t quarter = 0; quarter < 2; ++quarter) {
        const float e = quarter ? 0.25f : 0.5f;
        const int32_t n = 4 * quarter;
        const std::string name = base + std::to_string(n);
        meshes.push_back({name, fixtures::WritePolyMesh(PoolPiece(name, picture, e, true, false, false))});
        meshes.push_back({base + std::to_string(n + 1),
                          fixtures::WritePolyMesh(PoolPiece(base + std::to_string(n + 1), picture, e, true, true, false))});
        meshes.push_back({base + std::to_string(n + 2),
                          fixtures::WritePolyMesh(PoolPiece(base + std::to_string(n + 2), picture, e, false, false, true))});
        meshes.push_back({base + std::to_string(n + 3),
                          fixtures::WritePolyMesh(PoolPiece(base + std::to_string(n + 3), picture, e, false, false, false))});
    }
}

// A room's floor of half side e with a border on its north and east edges
// and a notch in its south-west corner, as asked (material 1 draws them).
fixtures::PolyMeshSpec RoomPiece(const std::string& name, const std::string& floor, float e, bool north, bool east,
                                 bool southWestNotch)
{
    const float w = 0.3f * e;
    const float z = -kBorderLift;
    std::vector<Quad4> quads = {Square(-e, -e, e, e, 0, 0)};
    if (north)
        quads.push_back(Square(-e, -e, e, -e + w, z, 1));
    if (east)
        quads.push_back(Square(e - w, north ? -e + w : -e, e, e, z, 1));
    if (southWestNotch)
        quads.push_back(Square(-e, e - w, -e + w, e, z, 1));
    return PieceMesh(name, {floor, "Claimed Floor"}, quads, 1.5f * e);
}

// The room types' pieces as their definitions name them: "<base>0" to
// "<base>3" of a room drawn in quarters (a border on one side, a corner,
// an inner corner, the middle), of the heart's whole tiles (an inner
// corner, an inner side, a side, a corner) and the bridge's nine decks.
void AddRoomPieces(std::vector<SampleMesh>& meshes)
{
    struct Quartered {
        const char* base;
        const char* floor;
    };
    for (const Quartered& room : {Quartered{"SAMPLE_ROOM_Treasury_TILE", "Gold"},
                                  Quartered{"SAMPLE_ROOM_Lair_TILE", "Pattern64"},
                                  Quartered{"SAMPLE_ROOM_Hatchery_TILE", "Earth"},
                                  Quartered{"SAMPLE_ROOM_Library_TILE", "Pattern32"}}) {
        const std::string base = room.base;
        const bool sides[4][3] = {{true, false, false}, {true, true, false}, {false, false, true}, {false, false, false}};
        for (int32_t n = 0; n < 4; ++n) {
            const std::string name = base + std::to_string(n);
            meshes.push_back(
                {name, fixtures::WritePolyMesh(RoomPiece(name, room.floor, 0.25f, sides[n][0], sides[n][1], sides[n][2]))});
        }
    }
    const std::string heart = "SAMPLE_ROOM_Dungeon_Heart_TILE";
    const bool heartSides[4][3] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (int32_t n = 0; n < 4; ++n) {
        const std::string name = heart + std::to_string(n);
        // The inner ring's pieces are the outer ones turned inwards.
        const bool inner = n < 2;
        meshes.push_back({name, fixtures::WritePolyMesh(RoomPiece(name, inner ? "Pattern128" : "Wall", 0.5f,
                                                                  heartSides[n][0], heartSides[n][1], heartSides[n][2]))});
    }
    const std::string bridge = "SAMPLE_ROOM_Wooden_Bridge_TILE";
    for (int32_t n = 0; n <= 8; ++n) {
        const std::string name = bridge + std::to_string(n);
        meshes.push_back({name, fixtures::WritePolyMesh(PieceMesh(
                                    name, {"Pattern32x128"}, {Square(-0.5f, -0.5f, 0.5f, 0.5f, -0.1f, 0)}, 0.75f))});
    }
}

// The animation names the sample creature types carry: NUL-terminated
// texts "SAMPLE_..._IDLE", "_WALK" and "_DIE" in their definitions.
std::vector<std::pair<std::string, uint32_t>> CreatureAnimations()
{
    static const std::pair<const char*, uint32_t> kSuffixes[] = {{"_IDLE", 16}, {"_WALK", 12}, {"_DIE", 20}};
    std::vector<std::pair<std::string, uint32_t>> names;
    std::set<std::string> seen;
    for (const std::vector<uint8_t>& definition : MakeSampleCreatureTypes()) {
        const char* text = reinterpret_cast<const char*>(definition.data());
        for (size_t i = 0; i + 7 < definition.size(); ++i) {
            if (std::memcmp(text + i, "SAMPLE_", 7) != 0 || (i > 0 && text[i - 1] != 0))
                continue;
            size_t n = 0;
            while (i + n < definition.size() && text[i + n] != 0)
                ++n;
            if (i + n == definition.size())
                break;
            const std::string name(text + i, n);
            for (const auto& [suffix, frames] : kSuffixes) {
                const size_t s = std::strlen(suffix);
                if (name.size() > s && name.compare(name.size() - s, s, suffix) == 0 && seen.insert(name).second)
                    names.emplace_back(name, frames);
            }
            i += n;
        }
    }
    return names;
}

} // namespace

std::vector<SampleMesh> MakeSampleMeshes()
{
    std::vector<SampleMesh> meshes;
    meshes.push_back({"SampleFloor", fixtures::WritePolyMesh(Floor())});
    meshes.push_back({"SampleWall", fixtures::WritePolyMesh(Wall())});
    meshes.push_back({"SampleProp", fixtures::WritePolyMesh(Prop())});
    meshes.push_back({"SampleLoop", fixtures::WriteAnimMesh(Wave("SampleLoop", 300, true, "Pattern64"))});
    fixtures::MeshGroupSpec group = fixtures::GroupOf({"SampleFloor", "SampleWall", "SampleProp"});
    meshes.push_back({"SampleGroup", fixtures::WriteMeshGroup(group)});
    meshes.push_back({"Torch1", fixtures::WritePolyMesh(Torch())});
    for (const auto& [name, frames] : CreatureAnimations())
        meshes.push_back({name, fixtures::WriteAnimMesh(Wave(name, frames, frames != 20, "Pattern32"))});
    // The tile pieces of the sample terrain and room definitions.
    for (const char* picture : {"Rock", "Earth", "Gold", "Wall"}) {
        const std::string top = std::string("SampleTop") + picture;
        const std::string side = std::string("SampleSide") + picture;
        meshes.push_back({top, fixtures::WritePolyMesh(BlockTop(top, picture))});
        meshes.push_back({side, fixtures::WritePolyMesh(BlockSide(side, picture))});
    }
    for (const char* picture : {"Floor", "Claimed Floor"}) {
        std::string name = std::string("SampleGround") + picture;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        meshes.push_back({name, fixtures::WritePolyMesh(PieceMesh(name, {picture},
                                                                  {Square(-0.5f, -0.5f, 0.5f, 0.5f, 0, 0)}, 0.75f))});
    }
    meshes.push_back({"SampleDoorFrame", fixtures::WritePolyMesh(DoorFrame("SampleDoorFrame", "Pattern128x64"))});
    AddPoolPieces(meshes, "SampleWaterShore", "Water");
    AddPoolPieces(meshes, "SampleLavaShore", "Lava");
    AddRoomPieces(meshes);
    for (SampleMesh& overlay : MakeAttackOverlayMeshes())
        meshes.push_back(std::move(overlay));
    // The reward and alert tablets.
    for (SampleMesh& tablet : MakeTabletMeshes())
        meshes.push_back(std::move(tablet));
    return meshes;
}

int WriteSampleMeshes(const std::filesystem::path& installFolder, std::string* why)
{
    fixtures::WadWriter wad(2);
    for (const SampleMesh& mesh : MakeSampleMeshes())
        wad.AddPlain(mesh.name + ".vmf", mesh.bytes);
    const std::filesystem::path path = installFolder / "data" / "Meshes.Wad";
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (!wad.WriteTo(path.string())) {
        if (why)
            *why = "cannot write " + path.string();
        return -1;
    }
    return 0;
}

} // namespace tools
