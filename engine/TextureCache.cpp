/*
 * Finds ready-compressed mip levels by name and turns them into surfaces. Open loads the directory
 * into a name table and keeps the data file open; a query then goes from name to table offset to
 * record header and, for a surface, on to the image bytes. ReadRecord is the one gate to the data
 * file: ReadSize and ReadSurface both pass through it and share the file position it moves. Before
 * Open and after Close the table is empty and the file handle null, so lookups fail.
 */
#include "engine/TextureCache.h"

#include <cstdio>
#include <cstring>

#include "engine/EngineSurface.h"
#include "engine/IFFFile.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/image/CompressedImage.h"

namespace {

// Built byte by byte, lowest first, so neither the host's byte order nor the alignment of p
// matters: 04 00 00 00 gives 4.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

CTextureCache& GetTextureCache()
{
    static CTextureCache cache;
    return cache;
}

bool IsTextureInCache(const char* levelName)
{
    if (!levelName)
        return false;
    char name[kTextureCacheNameMax + 16];
    std::snprintf(name, sizeof name, "%sMM0", levelName);
    return GetTextureCache().Contains(name);
}

CTextureCache::~CTextureCache()
{
    Close();
}

void CTextureCache::SetFileNames(const std::string& directory, const std::string& data)
{
    m_directoryName = directory;
    m_dataName = data;
}

void CTextureCache::ClearFileNames()
{
    m_directoryName.clear();
    m_dataName.clear();
}

// The format is kept as a pointer and handed to surfaces made later, so it must outlive the open
// cache. m_open turns true even when neither file is found; the cache then holds no entries.
void CTextureCache::Open(const EnginePixelFormat* format)
{
    if (m_open)
        Close();
    m_open = true;
    m_format = format;
    CDirectIFFFile file;
    uint32_t version = 0;
    if (!m_directoryName.empty() && file.Open(m_directoryName.c_str(), IFFChunkId("TCHC"), &version)) {
        uint8_t word[4];
        if (version == kTextureCacheVersion && file.ReadData(word, 4)) {
            const uint32_t count = ReadU32(word);
            // The chunk bounds the count: each entry takes at least 5 bytes
            // of it, and reading stops at the chunk's end.
            for (uint32_t i = 0; i < count; ++i) {
                char name[kTextureCacheNameMax + 1];
                if (!file.ReadString(name, sizeof name) || !file.ReadData(word, 4)) {
                    LogMessage("Texture cache: the directory ends after %u of %u entries\n", i, count);
                    break;
                }
                // The table stores pointers, so the offset travels as one. It is not an address;
                // ReadRecord casts it back to a number.
                m_directory.Add(name, reinterpret_cast<void*>(uintptr_t(ReadU32(word))));
            }
        } else if (version != kTextureCacheVersion) {
            LogMessage("Texture cache: directory version %u ignored\n", version);
        }
        file.Close();
    }
    int32_t result = 0;
    if (m_dataName.empty() || DiscOpenFile(&result, &m_data, m_dataName.c_str(), kModeRead) != 0) {
        m_data = nullptr;
        if (m_directory.GetCount() > 0)
            LogMessage("Texture cache: no data file, the directory is not used\n");
        // Emptied so that Contains cannot promise a level whose bytes cannot be read.
        m_directory.Clear();
        return;
    }
    m_dataSize = FileGetSize(m_data);
    // With size 0 ReadRecord refuses every entry, since even offset 0 needs room for the header.
    if (m_dataSize < 0)
        m_dataSize = 0;
}

// The file names stay, so a later Open can load the same cache again.
void CTextureCache::Close()
{
    m_directory.Clear();
    if (m_data) {
        int32_t result = 0;
        DiscCloseFile(&result, m_data);
        m_data = nullptr;
    }
    m_dataSize = 0;
    m_open = false;
}

bool CTextureCache::Contains(const char* cacheName) const
{
    return cacheName && m_directory.Find(cacheName) >= 0;
}

// Success leaves the file position just behind the header, and ReadSurface relies on that to read
// the image without a seek. The out values may already be written when a later check fails, so use
// them only after true.
bool CTextureCache::ReadRecord(const char* cacheName, uint32_t& width, uint32_t& height, uint32_t& size,
                               int64_t& dataOffset)
{
    if (!m_data || !cacheName)
        return false;
    const int32_t index = m_directory.Find(cacheName);
    if (index < 0)
        return false;
    const int64_t offset = int64_t(reinterpret_cast<uintptr_t>(m_directory.GetValue(index)));
    // Summed in 64 bits, so a large 32-bit offset cannot wrap. In a file of 100 bytes offset 88
    // passes (88 + 12 = 100) and 89 does not.
    if (offset + kTextureCacheRecordHeader > m_dataSize) {
        LogMessage("Texture cache: \"%s\" lies outside the data file\n", cacheName);
        return false;
    }
    uint8_t header[kTextureCacheRecordHeader];
    int32_t result = 0;
    if (FileSeek(m_data, int32_t(offset), 0) < 0 ||
        !FileReadExact(&result, m_data, header, kTextureCacheRecordHeader)) {
        LogMessage("Texture cache: \"%s\" cannot be read\n", cacheName);
        return false;
    }
    width = ReadU32(header);
    height = ReadU32(header + 4);
    size = ReadU32(header + 8);
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
        LogMessage("Texture cache: \"%s\" has a size of %ux%u\n", cacheName, width, height);
        return false;
    }
    // Whatever the encoder's flags, its data is not larger than this.
    const size_t bound = CompressedImageMaxSize(int32_t(width), int32_t(height), kEncodeAlpha | kEncodeKeyMasks);
    // Tested before a buffer is made from the number. In a file of 120 bytes a record at 88 has
    // 120 - 88 - 12 = 20 bytes left for its image.
    if (size > bound || int64_t(size) > m_dataSize - offset - kTextureCacheRecordHeader) {
        LogMessage("Texture cache: \"%s\" holds %u bytes, more than it can\n", cacheName, size);
        return false;
    }
    dataOffset = offset + kTextureCacheRecordHeader;
    return true;
}

bool CTextureCache::ReadSize(const char* cacheName, int32_t& width, int32_t& height)
{
    uint32_t w = 0, h = 0, size = 0;
    int64_t dataOffset = 0;
    if (!ReadRecord(cacheName, w, h, size, dataOffset))
        return false;
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

CEngineCompressedSurface* CTextureCache::ReadSurface(const char* cacheName, int32_t expectedWidth,
                                                     int32_t expectedHeight)
{
    uint32_t w = 0, h = 0, size = 0;
    int64_t dataOffset = 0;
    if (!ReadRecord(cacheName, w, h, size, dataOffset))
        return nullptr;
    // An expected width of 0 switches the whole check off, the height included.
    if (expectedWidth > 0 && (int32_t(w) != expectedWidth || int32_t(h) != expectedHeight)) {
        LogMessage("Texture cache: \"%s\" is %ux%u, not %dx%d\n", cacheName, w, h, expectedWidth, expectedHeight);
        return nullptr;
    }
    // The cache keeps no pointer to the surface; it passes to the caller, or is deleted here when
    // the read fails.
    CEngineCompressedSurface* surface = new CEngineCompressedSurface(int32_t(w), int32_t(h), m_format, size);
    if (size) {
        int32_t result = 0;
        uint8_t* buffer = surface->GetBuffer();
        if (!buffer || !FileReadExact(&result, m_data, buffer, int32_t(size))) {
            LogMessage("Texture cache: \"%s\" cannot be read\n", cacheName);
            delete surface;
            return nullptr;
        }
    }
    return surface;
}
