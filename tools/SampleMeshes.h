#pragma once
// The sample set's mesh archive "data/Meshes.Wad": mesh files made with the
// mesh writer, each a member "<name>.vmf": a floor and a wall piece, a prop
// of three detail levels with control points, a looping 300-frame
// animation, a group of those three pieces, the torch "Torch1", and an
// animation for every mesh name the sample creature types give
// ("SAMPLE_<type>_IDLE", "_WALK" and "_DIE", of 16, 12 and 20 frames),
// and the tile pieces the sample terrain and room definitions name: tops
// and side faces of the solid terrains, the open floors,
// a door frame, the eight shore pieces of the water and lava pools and the
// room types' floor pieces, and the attack overlays' strokes. Their
// materials name pictures of the sample texture cache. The same bytes on
// every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct SampleMesh {
    std::string name; // without ".vmf"
    std::vector<uint8_t> bytes;
};

// The meshes, in the order written.
std::vector<SampleMesh> MakeSampleMeshes();

// Writes installFolder/data/Meshes.Wad; 0, or -1 with the reason in why.
int WriteSampleMeshes(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
