// Seeds of fuzz_vmf: mesh files made with the mesh writer: a static mesh
// with control points and two detail levels, a one-frame and a 300-frame
// animation, a group of three, a group naming itself, and a truncated
// static mesh; and the sample set's meshes (a floor, a prop of three
// detail levels, a looping animation, the torch, one creature animation).
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/MeshWriter.h"
#include "tools/SampleMeshes.h"

namespace fuzzing {

void AddMeshSeeds(std::vector<Seed>& seeds)
{
    fixtures::PolyMeshSpec prop = fixtures::MinimalPolyMesh();
    prop.Levels = 2;
    prop.Sprites[0].LevelCounts = {1, 1};
    prop.Sprites[0].Triangles = {0, 1, 2, 0, 2, 1};
    prop.WriteControls = true;
    prop.Controls = {{0, 1}, {2, 2}};
    seeds.push_back({"vmf", "static", fixtures::WritePolyMesh(prop)});
    seeds.push_back({"vmf", "one_frame", fixtures::WriteAnimMesh(fixtures::MinimalAnimMesh(1))});
    fixtures::AnimMeshSpec loop = fixtures::MinimalAnimMesh(300);
    loop.Flags = 1;
    loop.WriteControls = true;
    loop.Controls = {{0, 2, 9}};
    seeds.push_back({"vmf", "loop300", fixtures::WriteAnimMesh(loop)});
    seeds.push_back({"vmf", "group", fixtures::WriteMeshGroup(fixtures::GroupOf({"a", "b", "c"}))});
    seeds.push_back({"vmf", "self_group", fixtures::WriteMeshGroup(fixtures::GroupOf({"fuzz"}))});
    std::vector<uint8_t> truncated = fixtures::WritePolyMesh(prop);
    truncated.resize(truncated.size() * 2 / 3);
    seeds.push_back({"vmf", "truncated", truncated});
    for (const tools::SampleMesh& mesh : tools::MakeSampleMeshes())
        if (mesh.name == "SampleFloor" || mesh.name == "SampleProp" || mesh.name == "SampleLoop" ||
            mesh.name == "SampleGroup" || mesh.name == "Torch1" || mesh.name == "SAMPLE_Worker_IDLE")
            seeds.push_back({"vmf", "sample_" + mesh.name, mesh.bytes});
}

} // namespace fuzzing
