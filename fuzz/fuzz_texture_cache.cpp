// The texture cache's two files from one input: a 32-bit little-endian
// length n, then n bytes of "EngineTextures.dir" (fewer when the input is
// shorter) and the rest as "EngineTextures.dat". The cache is opened, every
// entry's size and surface read, and each surface decoded into a 5-6-5 and
// an 8-8-8-8 surface of its size: nothing may read outside either file or
// write outside a surface.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/EngineHeap.h"
#include "engine/EngineSurface.h"
#include "engine/TextureCache.h"
#include "library/Log.h"

namespace {

void DropLine(const char*, void*) {}

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    SetThreadLogMessageSink(DropLine, nullptr);
    static bool heap = EngineHeapInit(64u * 1024u * 1024u);
    if (!heap)
        std::abort();
    static EnginePixelFormat argb, rgb565;
    argb.SetFromMasks(0xFF000000u, 0xFF0000, 0xFF00, 0xFF, 32);
    rgb565.SetFromMasks(0, 0xF800, 0x7E0, 0x1F, 16);
    const char* folder = std::getenv("TMPDIR");
    const std::string base = std::string(folder && *folder ? folder : "/tmp") + "/";
    size_t dirSize = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    if (dirSize > size - 4)
        dirSize = size - 4;
    const std::string dir = base + "fuzz.dir";
    const std::string dat = base + "fuzz.dat";
    if (!WriteWhole(dir, data + 4, dirSize) || !WriteWhole(dat, data + 4 + dirSize, size - 4 - dirSize))
        std::abort();
    CTextureCache cache;
    cache.SetFileNames(dir, dat);
    cache.Open(&argb);
    for (int32_t i = 0; i < cache.GetEntryCount() && i < 64; ++i) {
        const char* name = cache.GetEntryName(i);
        int32_t w = 0, h = 0;
        const bool sized = cache.ReadSize(name, w, h);
        std::unique_ptr<CEngineCompressedSurface> s(cache.ReadSurface(name));
        if (!s)
            continue;
        if (!sized || s->Width != w || s->Height != h || s->Width <= 0 || s->Height <= 0)
            std::abort();
        // Keep the decodes small enough for a quick run.
        if (int64_t(s->Width) * s->Height > 512 * 512)
            continue;
        CEngineSurface wide(s->Width, s->Height, &argb);
        CEngineSurface narrow(s->Width, s->Height, &rgb565);
        wide.Blit(*s, 0, 0);
        narrow.Blit(*s, 0, 0);
    }
    cache.Close();
    SetThreadLogMessageSink(nullptr, nullptr);
    return 0;
}
