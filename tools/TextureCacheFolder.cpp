#include "tools/TextureCacheFolder.h"

#include <system_error>

#include "fixtures/TextureCacheWriter.h"

namespace tools {

const std::vector<SampleTexture>& SampleTextures()
{
    static const std::vector<SampleTexture> textures = [] {
        std::vector<SampleTexture> t;
        // The engine interface's built-ins and the device's test textures.
        for (const char* name : {"Lightning", "Cursor", "Ice Ring", "White"})
            t.push_back({name, 32, 32});
        for (const char* name : {"EngineTestLight", "EngineTestCross", "EngineTextureWhite"})
            t.push_back({name, 16, 16});
        // The torch's animation frames.
        for (int i = 0; i < 8; ++i)
            t.push_back({"VTorch" + std::to_string(i), 32, 64});
        // The sample object types' pictures.
        for (int id : {1, 2, 3, 9, 10, 74, 110, 121, 130})
            t.push_back({"SAMPLE_OBJECT_" + std::to_string(id), 64, 64});
        // One picture per terrain kind of the sample level.
        for (const char* name : {"Rock", "Earth", "Floor", "Claimed Floor", "Wall", "Gold", "Water", "Lava"})
            t.push_back({name, 64, 64});
        // Plain patterns.
        for (uint32_t side : {16u, 32u, 64u, 128u})
            t.push_back({"Pattern" + std::to_string(side), side, side});
        t.push_back({"Pattern128x64", 128, 64});
        t.push_back({"Pattern32x128", 32, 128});
        // The opaque forms of the water and lava surfaces.
        for (const char* name : {"WaterSOLID", "LavaSOLID"})
            t.push_back({name, 64, 64});
        // The reward tablets' sparkle.
        t.push_back({"TabletSparkle", 16, 16});
        return t;
    }();
    return textures;
}

namespace {

// A white picture for the white textures, else the name's pattern.
std::vector<uint32_t> Picture(const SampleTexture& t)
{
    if (t.name.find("White") != std::string::npos)
        return std::vector<uint32_t>(size_t(t.width) * t.height, 0xFFFFFFFFu);
    return fixtures::PatternPicture(t.name, t.width, t.height);
}

} // namespace

int WriteTextureCacheFolder(const std::filesystem::path& root, std::string* why)
{
    fixtures::TextureCacheWriter writer;
    for (const SampleTexture& t : SampleTextures()) {
        std::vector<uint32_t> picture = Picture(t);
        uint32_t w = t.width;
        uint32_t h = t.height;
        // The chain the engine makes: halving while both sides stay 16 or
        // more, at most four levels.
        for (int mip = 0; mip < 4; ++mip) {
            writer.Add(t.name + "MM" + std::to_string(mip), w, h, fixtures::TextureCacheWriter::Compress(picture, w, h));
            if (w / 2 < 16 || h / 2 < 16)
                break;
            picture = fixtures::HalvePicture(picture, w, h);
            w /= 2;
            h /= 2;
        }
    }
    const std::filesystem::path folder = root / "VrnTextureCache";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !writer.Write(folder.string())) {
        if (why)
            *why = "cannot write " + folder.string();
        return -1;
    }
    return 0;
}

} // namespace tools
