#pragma once
// The texture cache: every mip level of the game's file textures already in
// the compressed image format, in two files of the texture cache folder.
// "EngineTextures.dir" is a chunk file (outer id "TCHC", version 4): a
// 32-bit entry count, then per entry a NUL-terminated name ("<level>MM<mip>",
// at most 255 characters) and a 32-bit offset into "EngineTextures.dat",
// which holds at each offset width, height, data size S (32-bit each) and S
// bytes of compressed image data. The engine only reads the cache.
//
// Every number is checked against the files: a damaged entry is a level not
// in the cache (one log line), never a read outside the data file.
#include <cstdint>
#include <string>

#include "engine/EngineNameTable.h"

class QvDiscFile;
class CEngineCompressedSurface;
struct EnginePixelFormat;

inline constexpr uint32_t kTextureCacheVersion = 4;
inline constexpr int32_t kTextureCacheNameMax = 255;
inline constexpr int32_t kTextureCacheRecordHeader = 12;

class CTextureCache {
public:
    CTextureCache() = default;
    ~CTextureCache();
    CTextureCache(const CTextureCache&) = delete;
    CTextureCache& operator=(const CTextureCache&) = delete;

    // The two file names; empty names leave the cache empty.
    void SetFileNames(const std::string& directory, const std::string& data);
    void ClearFileNames();
    // Reads the directory and opens the data file; surfaces read later are
    // made in the format. Without the data file the directory is emptied.
    void Open(const EnginePixelFormat* format);
    void Close();
    bool IsOpen() const { return m_open; }
    int32_t GetEntryCount() const { return m_directory.GetCount(); }
    // The name of an entry in file order (null out of range).
    const char* GetEntryName(int32_t index) const { return m_directory.GetName(index); }

    // Whether a cache name is in the directory.
    bool Contains(const char* cacheName) const;
    // The stored width and height of an entry; false when absent or damaged.
    bool ReadSize(const char* cacheName, int32_t& width, int32_t& height);
    // A new compressed surface of the entry, or null when it is absent or
    // damaged. A non-zero expected size must match the stored one (levels
    // below the first of a chain keep their chain's size).
    CEngineCompressedSurface* ReadSurface(const char* cacheName, int32_t expectedWidth = 0,
                                          int32_t expectedHeight = 0);

private:
    // The record header of an entry after checking it against the data
    // file: size, offset of the image data.
    bool ReadRecord(const char* cacheName, uint32_t& width, uint32_t& height, uint32_t& size, int64_t& dataOffset);

    CEngineNameTable m_directory; // name -> offset in the data file
    QvDiscFile* m_data = nullptr;
    int64_t m_dataSize = 0;
    bool m_open = false;
    std::string m_directoryName;
    std::string m_dataName;
    const EnginePixelFormat* m_format = nullptr;
};

// The engine's one texture cache.
CTextureCache& GetTextureCache();
// True when "<levelName>MM0" is in the cache.
bool IsTextureInCache(const char* levelName);
