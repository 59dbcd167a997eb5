#pragma once
// The sample set's texture cache folder "VrnTextureCache" beside the
// program: "EngineTextures.dir" and "EngineTextures.dat" written by the
// texture-cache writer, with our own pattern pictures of the engine's
// built-in textures, its three test textures, the torch frames, the sample
// object types, one 64 x 64 picture per terrain kind of the sample level and
// plain patterns of 16 to 128 texels, each with its mip levels. The same
// bytes on every run.
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct SampleTexture {
    std::string name;   // the level name; entries are "<name>MM<mip>"
    uint32_t width = 0;
    uint32_t height = 0;
};

// The textures the folder holds, in the order written.
const std::vector<SampleTexture>& SampleTextures();

// Writes root/VrnTextureCache/; 0, or -1 with the reason in why.
int WriteTextureCacheFolder(const std::filesystem::path& root, std::string* why);

} // namespace tools
