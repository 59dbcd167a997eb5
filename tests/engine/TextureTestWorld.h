#pragma once
// A texture system for one test: the engine heap, a texture cache folder
// written by the fixture writer, an art source of pattern pictures, and
// the software or Direct3D page sets (the latter on a recording device that
// may refuse textures after a count).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EngineTexture.h"
#include "engine/TextureCache.h"
#include "engine/TexturePage.h"
#include "fixtures/TempDir.h"
#include "fixtures/TextureCacheWriter.h"
#include "RenderRecorder.h"

namespace texturetest {

// A recording device that makes at most Limit bound textures.
class LimitedDevice : public rendertest::RecordingDevice {
public:
    int32_t Limit = 1 << 30;
    int32_t Made = 0;
    platform::Device3DSurface* CreateSurface(int32_t w, int32_t h, const platform::DDPixelFormat& f, uint32_t flags,
                                             uint32_t caps) override
    {
        if (caps == platform::kDDSCapsVideoTexture && Made >= Limit)
            return nullptr;
        if (caps == platform::kDDSCapsVideoTexture)
            ++Made;
        return RecordingDevice::CreateSurface(w, h, f, flags, caps);
    }
};

// Pictures the art source hands out by name (size by name, else 32 x 32).
struct ArtShelf {
    std::map<std::string, std::pair<int32_t, int32_t>> Sizes;
    std::map<std::string, std::vector<uint32_t>> Pixels;
    std::map<std::string, QvSurface> Surfaces;
    int32_t Loads = 0;
};
inline ArtShelf*& Shelf()
{
    static ArtShelf* shelf = nullptr;
    return shelf;
}
inline QvSurface* ShelfArt(const char* name)
{
    ArtShelf* s = Shelf();
    if (!s)
        return nullptr;
    auto size = s->Sizes.find(name);
    if (size == s->Sizes.end())
        return nullptr;
    ++s->Loads;
    std::vector<uint32_t>& pixels = s->Pixels[name];
    const auto [w, h] = size->second;
    pixels = fixtures::PatternPicture(name, uint32_t(w), uint32_t(h));
    QvSurface& surface = s->Surfaces[name];
    surface.Init({w, h}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(pixels.data()), w * 4);
    return &surface;
}

inline std::vector<uint8_t> Compressed(const std::string& name, uint32_t w, uint32_t h)
{
    return fixtures::TextureCacheWriter::Compress(fixtures::PatternPicture(name, w, h), w, h);
}

// Every level of a chain from w x h down, as the cache keeps them.
inline void AddChain(fixtures::TextureCacheWriter& writer, const std::string& name, uint32_t w, uint32_t h)
{
    for (int mip = 0; mip < 4 && w >= 16 && h >= 16; ++mip, w /= 2, h /= 2)
        writer.Add(name + "MM" + std::to_string(mip), w, h, Compressed(name + std::to_string(mip), w, h));
}

class TextureWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EngineHeapInit(32u * 1024u * 1024u));
        Shelf() = &art;
        SetTextureBitmapSource(ShelfArt);
    }
    void TearDown() override
    {
        CloseTextureSystem();
        GetTextureSystem().LastSoftware = -1;
        SetTextureBitmapSource(nullptr);
        Shelf() = nullptr;
        GetEngineDeviceState().Device = nullptr;
        GetEngineDeviceState().DeviceLost = 0;
        EngineHeapRelease();
    }
    // Writes the cache and opens the texture system on the software path
    // (device null) or on the device.
    void Open(platform::Device3D* device, int32_t minimumMip = 0, uint16_t extraFlags = 0)
    {
        ASSERT_TRUE(writer.Write(dir.Path()));
        std::string folder = dir.Path();
        folder.pop_back();
        SetTextureCacheFolder(folder.c_str());
        GetEngineDeviceState().Device = device;
        const uint16_t flags = uint16_t((device ? 0 : kEngineFlagSoftware) | extraFlags);
        ASSERT_EQ(OpenTextureSystem(device, 1, flags, minimumMip), 1);
    }
    int32_t FileTexture(const char* name, uint32_t flags = 0, int32_t loadNow = 0)
    {
        CTextureRequest r;
        r.InitSingle(name, name, flags, 1.0f, 0);
        return FindOrCreateTexture(r, loadNow);
    }
    static CTextureLevel* Level(int32_t texture, int32_t slot = 0)
    {
        CEngineTexture* t = GetEngineTexture(texture);
        return t ? t->Slots[size_t(slot)] : nullptr;
    }

    LimitedDevice device;
    fixtures::TempDir dir;
    fixtures::TextureCacheWriter writer;
    ArtShelf art;
};

} // namespace texturetest
