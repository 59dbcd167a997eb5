#pragma once
// Chunk files: the mesh files and the texture cache index.
//
// A chunk is a four-character id (compared as one little-endian word), a
// 32-bit little-endian length that counts the 8 header bytes too, and a body
// of raw data and nested chunks in any order, with no padding. A file is
// one outer chunk whose body starts with a 4-byte version word.
//
// CIFFFile keeps its own position and a stack of open chunks; entry 0 is
// the whole file. Chunks are found by searching forward inside the open
// chunk: one that lies before the position is found again only after its
// parent is reopened. A length below 8, or a chunk running past its parent,
// ends a search as if the chunk were absent (logged), so a damaged file
// cannot loop a search or lead it outside its parent.
//
// Results: 1 success, 0 failure; every operation in the wrong mode answers 0
// and does nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/DiscFile.h"

// The word of a four-character id as it lies in a file.
constexpr uint32_t IFFChunkId(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}

class CIFFFile {
public:
    static constexpr int kStackEntries = 128; // entry 0 the whole file, so 127 levels of chunks
    static constexpr int64_t kWholeFileEnd = 0x7FFF0000;
    static constexpr size_t kHeaderBytes = 8;

    enum Mode : int32_t { kClosed = 0, kReading = 1, kWriting = 2 };

    CIFFFile() = default;
    virtual ~CIFFFile() = default;
    CIFFFile(const CIFFFile&) = delete;
    CIFFFile& operator=(const CIFFFile&) = delete;

    // The transfers of a kind of file; each moves the position by count on
    // success and leaves it on failure.
    virtual int32_t ReadBytes(void* buffer, size_t count) = 0;
    virtual int32_t WriteBytes(const void* buffer, size_t count) = 0;
    // Moves the underlying file to an absolute offset (nothing for images).
    virtual void Seek(int64_t offset) { (void)offset; }

    // Reading: searches forward in the open chunk for id and opens it, the
    // position at its body; 0 with the position unchanged when it is absent.
    // Writing: writes the id and a placeholder length and opens the chunk.
    // 0 when 127 chunks are open already.
    int32_t OpenChunk(uint32_t id);
    // Reading: moves to the end of the innermost chunk however much of it
    // was read. Writing: writes its length. 0 when no chunk is open.
    int32_t CloseChunk();
    // Closes the innermost chunk (writing: every open chunk, so no length is
    // left unwritten) and the file.
    void Close();
    int32_t ReadData(void* buffer, size_t count);
    int32_t WriteData(const void* buffer, size_t count);
    // Reads a NUL-terminated string, the NUL included. 0 when no NUL comes
    // within bufferSize bytes or before the end of the open chunk; the
    // position is then where the string began and buffer is empty.
    int32_t ReadString(char* buffer, size_t bufferSize);
    void SetPosition(int64_t offset);

    int64_t GetPosition() const { return m_position; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetDepth() const { return m_depth; }

protected:
    // Steps shared by opening either kind for reading: the whole-file entry,
    // the outer chunk and its version word.
    int32_t StartReading(uint32_t outerId, uint32_t* version);
    // Closes the chunks as Close does, without touching the mode.
    void CloseOpenChunks();

    int64_t m_position = 0;
    int32_t m_mode = kClosed;
    int32_t m_depth = 0;
    int64_t m_starts[kStackEntries] = {}; // offset of each open chunk's id
    int64_t m_ends[kStackEntries] = {};   // reading: start + length
};

// A chunk file on disc, through the library's file layer (paths map as
// everywhere).
class CDirectIFFFile : public CIFFFile {
public:
    CDirectIFFFile() = default;
    ~CDirectIFFFile() override;

    int32_t ReadBytes(void* buffer, size_t count) override;
    int32_t WriteBytes(const void* buffer, size_t count) override;
    void Seek(int64_t offset) override;

    // Opens a file for reading; its outer chunk must be outerId.
    int32_t Open(const char* path, uint32_t outerId, uint32_t* version);
    // Opens a file for writing with its outer chunk and version word. The
    // bytes go to "<path>.tmp", which replaces the file when Close finds
    // every write done, so a failed write leaves the old file whole.
    int32_t Create(const char* path, uint32_t outerId, uint32_t version);
    // Closes the chunks, then the file. 0 when a written file could not be
    // completed (the old file is then kept).
    int32_t Close();

private:
    QvDiscFile* m_file = nullptr;
    bool m_writeFailed = false;
    std::string m_target;    // writing: the file the temporary replaces
    std::string m_temporary;
};

// A chunk file whose whole image is in memory, owned by the caller. Reads
// never pass the image's size.
class CMemLoadIFFFile : public CIFFFile {
public:
    CMemLoadIFFFile() = default;
    ~CMemLoadIFFFile() override = default;

    int32_t ReadBytes(void* buffer, size_t count) override;
    int32_t WriteBytes(const void* buffer, size_t count) override;

    int32_t Open(const void* image, size_t size, uint32_t outerId, uint32_t* version);

private:
    const uint8_t* m_image = nullptr;
    size_t m_size = 0;
};
