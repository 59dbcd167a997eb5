// The bridge's resource loading: mesh files and bitmaps read for the 3-D
// engine through the game's file managers, and the ten in-game digit
// textures. Every mesh or bitmap is read into one shared buffer, so a load
// overwrites the previous one; the engine copies what it keeps.
#include <cstdio>
#include <new>

#include "game/bridge/Bridge.h"
#include "library/DiscFile.h"
#include "library/FileManager.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/image/GraphicFileLoader.h"

namespace {

constexpr size_t kResourceNameBytes = 260;
// The largest bitmap the shared buffer grows to, in bytes (256 MiB).
constexpr int64_t kMaxBitmapBytes = int64_t(256) << 20;
constexpr int32_t kDigitCount = 10;

// The one buffer every mesh and bitmap is read into; it lives for the run.
QvByteBuffer& SharedResourceBuffer()
{
    static QvByteBuffer buffer;
    return buffer;
}

// Formats a resource's file name; false (with one log line) when it does
// not fit, so that no cut name is ever looked up.
template <typename... Args>
bool FormatResourceName(char (&out)[kResourceNameBytes], const char* format, Args... args)
{
    const int n = std::snprintf(out, sizeof out, format, args...);
    if (n < 0 || size_t(n) >= sizeof out) {
        out[0] = '\0';
        LogMessage("Bridge: resource name too long (%s)\n", format);
        return false;
    }
    return true;
}

// Grows the shared buffer to hold bytes; its contents are not kept. False
// (the buffer then empty) when the allocation fails.
bool GrowSharedBuffer(int64_t bytes)
{
    QvByteBuffer& buffer = SharedResourceBuffer();
    if (bytes < 0 || bytes > kMaxBitmapBytes)
        return false;
    if (buffer.capacity < bytes || !buffer.data) {
        buffer.data.reset(new (std::nothrow) uint8_t[size_t(bytes) + 1]);
        if (!buffer.data) {
            buffer.capacity = buffer.size = 0;
            return false;
        }
        buffer.capacity = int32_t(bytes);
    }
    buffer.size = int32_t(bytes);
    return true;
}

bool ReadMeshFile(QvByteBuffer& buffer, const char (&name)[kResourceNameBytes])
{
    int32_t result = -1;
    GetSettings().Paths.MeshFiles.LoadFile(&result, &buffer, name);
    return result == 0;
}

} // namespace

const uint8_t* CBridge::LoadMeshResource(const char* name, size_t* size)
{
    if (size)
        *size = 0;
    BitmapSurface.data = nullptr;
    if (!name)
        return nullptr;
    QvByteBuffer& buffer = SharedResourceBuffer();
    char fileName[kResourceNameBytes];
    bool loaded = false;
    if (ResourcePrefix[0] != '\0' && FormatResourceName(fileName, "%s%s.vmf", ResourcePrefix, name))
        loaded = ReadMeshFile(buffer, fileName);
    if (!loaded && FormatResourceName(fileName, "%s.vmf", name))
        loaded = ReadMeshFile(buffer, fileName);
    if (!loaded) {
        // Whatever an earlier load left in the buffer is not this mesh.
        LogMessage("Unable to Load Resource, '%s'\n", name);
        return nullptr;
    }
    if (size)
        *size = size_t(buffer.size);
    return buffer.data.get();
}

bool CBridge::ReadBitmapFile(const char* fileName)
{
    BitmapSurface.data = nullptr;
    CFileManager& files = GetSettings().Paths.EngineTextureFiles;
    QvDiscFile file;  // closed on every path by its destructor
    QvGraphicFileLoader* loader =
        OpenGraphicFile(file, files, fileName, uint32_t(GetSettings().Game.GetGameArtFileKinds()));
    if (!loader)
        return false;
    int32_t result = -1;
    QvSurface header;
    if (loader->ReadHeader(&result, &file, &header) != 0)
        return false;
    // Rows x pitch in 64 bits: a header's size must not wrap the buffer's.
    const int64_t bytes = int64_t(header.height) * int64_t(header.pitch);
    if (header.width <= 0 || header.height <= 0 || header.pitch <= 0 || bytes > kMaxBitmapBytes) {
        LogMessage("Bridge: bitmap '%s' of %d x %d is too large\n", fileName, header.width, header.height);
        return false;
    }
    if (!GrowSharedBuffer(bytes))
        return false;
    BitmapSurface = header;
    BitmapSurface.data = SharedResourceBuffer().data.get();
    const int32_t fileSize = file.GetSize();
    LogMessage("[%5d]\n", fileSize);
    LoadedBytesTotal += uint32_t(fileSize < 0 ? 0 : fileSize);
    if (loader->ReadImage(&result, &BitmapSurface, &file, nullptr) != 0) {
        BitmapSurface.data = nullptr;
        return false;
    }
    return true;
}

QvSurface* CBridge::LoadBitmapResource(const char* name)
{
    BitmapSurface.data = nullptr;
    if (!name)
        return nullptr;
    char fileName[kResourceNameBytes];
    bool loaded = false;
    if (ResourcePrefix[0] != '\0' && FormatResourceName(fileName, "%s%s", ResourcePrefix, name))
        loaded = ReadBitmapFile(fileName);
    if (!loaded && FormatResourceName(fileName, "%s", name))
        loaded = ReadBitmapFile(fileName);
    if (!loaded)
        loaded = ReadBitmapFile("NoTexture");
    if (!loaded) {
        LogMessage("Unable to Load Bitmap Resource, '%s'\n", name);
        return nullptr;
    }
    return &BitmapSurface;
}

int32_t CBridge::LoadDigitTextures()
{
    FreeDigitTextures();
    DigitReferences = new (std::nothrow) ResourceReference[kDigitCount];
    if (!DigitReferences)
        return 0;
    for (int32_t i = 0; i < kDigitCount; ++i)
        DigitReferences[i].Clear();
    if (!Next)
        return 0;
    for (int32_t i = 0; i < kDigitCount; ++i) {
        char name[kResourceNameBytes];
        if (!FormatResourceName(name, "InGameDigit%d", i))
            return 0;
        uint32_t texture = 0;
        if (!Next->LoadResourceByName(name, 1, 0, &texture, 1, 0))
            return 0;
        ResourceReference& reference = DigitReferences[i];
        reference.SetParameterU32(0, 4096);
        reference.SetParameterU32(4, 4096);
        reference.Kind = 1;
        reference.Handle = texture;
        reference.Flags |= 1u;  // valid
    }
    return 1;
}

void CBridge::FreeDigitTextures()
{
    delete[] DigitReferences;
    DigitReferences = nullptr;
}
