/*
 * Keeps one list of texture requests and hands out handles that are list positions + 1, and gives
 * mesh cache entries the same kind of handle. FindOrCreateTexture records a request and, if the
 * texture system is set up, passes it on and stores the engine index it gets back; the texture
 * getters only read that record. Entries are appended and never removed singly, so a handle stays
 * good until ReleaseEngineResources clears the list.
 */
#include "engine/EngineResources.h"

#include <string>
#include <vector>

#include "engine/EngineTexture.h"
#include "engine/MeshResource.h"
#include "engine/TextureCache.h"

namespace {

struct TextureEntry {
    std::string name;
    std::vector<std::string> frames;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags = 0;
    int32_t engineIndex = -1; // in the engine's texture table; -1 none
};

std::vector<TextureEntry>& Textures()
{
    // Built on the first call, so it exists whenever a caller asks for it, even during static
    // initialisation.
    static std::vector<TextureEntry> textures;
    return textures;
}

} // namespace

uint32_t FindOrCreateTexture(const char* internalName, const char* const* frameNames, int32_t frameCount,
                             int32_t width, int32_t height, uint32_t flags, int32_t loadNow)
{
    if (!internalName)
        return 0;
    std::vector<TextureEntry>& textures = Textures();
    // The match is exact, case included, and the first request wins: frames, size and flags of a
    // later one are ignored.
    for (size_t i = 0; i < textures.size(); ++i)
        if (textures[i].name == internalName)
            return uint32_t(i + 1);
    TextureEntry entry;
    entry.name = internalName;
    // A null frame name is stored as an empty string, so the frames after it keep their positions.
    for (int32_t i = 0; frameNames && i < frameCount; ++i)
        entry.frames.emplace_back(frameNames[i] ? frameNames[i] : "");
    entry.width = width;
    entry.height = height;
    entry.flags = flags;
    // The engine's texture: from files when no size is given, else a
    // texture of that size.
    if (GetTextureSystem().SetUp) {
        // These pointers borrow the strings in entry.frames, so entry may be moved into the list
        // only after the request has been used.
        std::vector<const char*> names;
        for (const std::string& frame : entry.frames)
            names.push_back(frame.c_str());
        CTextureRequest request;
        if (width == 0 && height == 0 && !names.empty())
            request.InitFrames(internalName, names.data(), int32_t(names.size()), flags, 1.0f, 0.0f, nullptr, 0);
        else
            request.InitSized(internalName, names.empty() ? internalName : names[0], width, height, flags);
        entry.engineIndex = FindOrCreateTexture(request, loadNow ? 1 : 0);
    }
    textures.push_back(std::move(entry));
    return uint32_t(textures.size());
}

int32_t GetEngineTextureIndex(uint32_t handle)
{
    const std::vector<TextureEntry>& textures = Textures();
    // Handle 0 fails the first test, so handle - 1 cannot wrap round.
    return handle >= 1 && handle <= textures.size() ? textures[handle - 1].engineIndex : -1;
}

bool TextureStoreHasImage(const char* name)
{
    return IsTextureInCache(name);
}

uint32_t FindOrLoadMesh(const char* name, int32_t option, int32_t)
{
    // The handle is the mesh cache index + 1, so that 0 stays "none".
    const int32_t index = RegisterMeshResource(name, option, 1, 0);
    return index >= 0 ? uint32_t(index) + 1 : 0;
}

const char* GetTextureName(uint32_t handle)
{
    const std::vector<TextureEntry>& textures = Textures();
    // The pointer reaches into the entry, and appending a texture may move the entries, so copy
    // the name if it has to outlast the next FindOrCreateTexture.
    return handle >= 1 && handle <= textures.size() ? textures[handle - 1].name.c_str() : "";
}

uint32_t GetTextureFlags(uint32_t handle)
{
    const std::vector<TextureEntry>& textures = Textures();
    return handle >= 1 && handle <= textures.size() ? textures[handle - 1].flags : 0;
}

int32_t GetTextureFrameCount(uint32_t handle)
{
    const std::vector<TextureEntry>& textures = Textures();
    return handle >= 1 && handle <= textures.size() ? int32_t(textures[handle - 1].frames.size()) : 0;
}

const char* GetMeshName(uint32_t handle)
{
    return handle >= 1 ? GetMeshCacheName(int32_t(handle - 1)) : "";
}

int32_t GetTextureCount()
{
    return int32_t(Textures().size());
}

void ReleaseEngineResources()
{
    Textures().clear();
    ReleaseMeshCache();
}
