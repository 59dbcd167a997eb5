#include "tools/SampleMeshes.h"

#include <cmath>
#include <cstring>
#include <set>

#include "fixtures/MeshWriter.h"
#include "fixtures/WadWriter.h"
#include "tools/SampleLevel.h"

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
