/*
 * Reads and writes files made of nested chunks: an eight-byte header of id and little-endian
 * length, then data and further chunks. CIFFFile keeps the current position and a stack with the
 * start and end of every open chunk, and leaves moving the bytes to ReadBytes, WriteBytes and Seek
 * of the derived classes. CDirectIFFFile works on a file, CMemLoadIFFFile on an image in memory
 * that it only reads. Opening a file also opens its outer chunk and takes the version word that
 * follows the header. A written file grows under a temporary name and replaces its target only
 * when Close finds that every step succeeded.
 */
#include "engine/IFFFile.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "library/FilePath.h"
#include "library/Log.h"

namespace {

uint32_t ReadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteWord(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The id as text for a log line; bytes outside printable ASCII show as '?'.
void IdText(uint32_t id, char (&text)[5])
{
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(id >> (8 * i));
        text[i] = c >= 32 && c < 127 ? c : '?';
    }
    text[4] = 0;
}

// The operating system's path of a file-layer path, or "" when it has none.
std::string OperatingSystemPath(const char* path)
{
    char absolute[kMaxPath];
    int32_t result;
    if (MakeAbsolutePath(&result, absolute, sizeof absolute, path) != 0)
        return std::string();
    return ResolveDiscPath(absolute);
}

} // namespace

// ---- CIFFFile ------------------------------------------------------------

int32_t CIFFFile::OpenChunk(uint32_t id)
{
    // When reading, the search runs forward from the current position, which must be at a chunk
    // boundary, to the parent's end. Success leaves the position just after the header; failure
    // puts it back, so another id can be tried from the same place.
    if (m_mode == kClosed)
        return 0;
    // Entry 0 stands for the whole file, so one entry fewer than the stack holds is left for
    // chunks.
    if (m_depth >= kStackEntries - 1) {
        char text[5];
        IdText(id, text);
        LogMessage("Chunk file: \"%s\" would nest deeper than %d chunks\n", text, kStackEntries - 1);
        return 0;
    }
    if (m_mode == kWriting) {
        uint8_t header[kHeaderBytes];
        WriteWord(header, id);
        WriteWord(header + 4, 0xFFFFFFFFu); // written by CloseChunk
        if (!WriteBytes(header, sizeof header))
            return 0;
        ++m_depth;
        // The position is already past the header here, and the start must point at the header
        // itself for CloseChunk to find the length field.
        m_starts[m_depth] = m_position - int64_t(kHeaderBytes);
        m_ends[m_depth] = 0;
        return 1;
    }

    const int64_t remembered = m_position;
    const int64_t parentEnd = m_ends[m_depth];
    int64_t at = m_position;
    while (at < parentEnd) {
        uint8_t header[kHeaderBytes];
        if (!ReadBytes(header, sizeof header))
            break;
        const uint32_t length = ReadWord(header + 4);
        // Ends in 64 bits: a 32-bit end could wrap round behind the start.
        const int64_t end = at + int64_t(length);
        // The length counts its own header, so anything below eight is invalid; a length of 0
        // would also keep the loop on the same chunk.
        if (length < kHeaderBytes || end > parentEnd) {
            char text[5];
            IdText(ReadWord(header), text);
            LogMessage("Chunk file: chunk \"%s\" at %lld has a length of %u, outside its parent ending at %lld\n",
                       text, static_cast<long long>(at), length, static_cast<long long>(parentEnd));
            break;
        }
        if (ReadWord(header) == id) {
            ++m_depth;
            m_starts[m_depth] = at;
            m_ends[m_depth] = end;
            return 1;
        }
        // The outer chunk is looked for at the start of the file only.
        if (m_depth == 0)
            break;
        SetPosition(end);
        at = end;
    }
    SetPosition(remembered);
    return 0;
}

int32_t CIFFFile::CloseChunk()
{
    if (m_mode == kClosed || m_depth == 0)
        return 0;
    if (m_mode == kReading) {
        // Skips whatever was left unread, so the next OpenChunk begins at the following sibling.
        SetPosition(m_ends[m_depth]);
        --m_depth;
        return 1;
    }
    const int64_t end = m_position;
    const int64_t start = m_starts[m_depth];
    uint8_t length[4];
    // A chunk starting at 100 with 12 bytes of data ends at 120, so the length 20 is written at
    // 104.
    WriteWord(length, static_cast<uint32_t>(end - start));
    SetPosition(start + 4);
    const int32_t written = WriteBytes(length, sizeof length);
    // Back to the end, or the parent's next data would overwrite this chunk's.
    SetPosition(end);
    --m_depth;
    return written;
}

void CIFFFile::CloseOpenChunks()
{
    if (m_mode == kWriting) {
        // Each open chunk still needs its length, innermost first. The loop ends even when writes
        // fail, because CloseChunk lowers the depth either way.
        while (m_depth > 0)
            CloseChunk();
    } else {
        CloseChunk();
    }
}

void CIFFFile::Close()
{
    CloseOpenChunks();
    m_mode = kClosed;
    m_depth = 0;
}

int32_t CIFFFile::ReadData(void* buffer, size_t count)
{
    return m_mode == kReading ? ReadBytes(buffer, count) : 0;
}

int32_t CIFFFile::WriteData(const void* buffer, size_t count)
{
    return m_mode == kWriting ? WriteBytes(buffer, count) : 0;
}

int32_t CIFFFile::ReadString(char* buffer, size_t bufferSize)
{
    if (m_mode != kReading || !buffer || bufferSize == 0)
        return 0;
    const int64_t start = m_position;
    const int64_t end = m_ends[m_depth];
    // The terminator must fit as well: with a buffer of 4, "abc" is read but "abcd" fails, leaving
    // an empty string and the position where it was.
    for (size_t i = 0; i < bufferSize && m_position < end; ++i) {
        char c = 0;
        if (!ReadBytes(&c, 1))
            break;
        buffer[i] = c;
        if (c == 0)
            return 1;
    }
    LogMessage("Chunk file: no string end at %lld within %zu bytes or its chunk\n", static_cast<long long>(start),
               bufferSize);
    buffer[0] = 0;
    SetPosition(start);
    return 0;
}

void CIFFFile::SetPosition(int64_t offset)
{
    if (offset != m_position) {
        m_position = offset;
        Seek(offset);
    }
}

int32_t CIFFFile::StartReading(uint32_t outerId, uint32_t* version)
{
    m_mode = kReading;
    m_depth = 0;
    m_position = 0;
    m_starts[0] = 0;
    // Gives the outer chunk a parent, so OpenChunk can apply the same bounds test to it.
    m_ends[0] = kWholeFileEnd;
    uint8_t word[4];
    if (!OpenChunk(outerId) || !ReadBytes(word, sizeof word)) {
        m_mode = kClosed;
        m_depth = 0;
        return 0;
    }
    if (version)
        *version = ReadWord(word);
    return 1;
}

// ---- CDirectIFFFile -------------------------------------------------------

CDirectIFFFile::~CDirectIFFFile()
{
    Close();
}

int32_t CDirectIFFFile::ReadBytes(void* buffer, size_t count)
{
    // The file layer takes a signed 32-bit count, so larger requests are refused before the cast.
    if (!m_file || count > size_t(INT32_MAX))
        return 0;
    int32_t result;
    if (!FileReadExact(&result, m_file, buffer, static_cast<int32_t>(count))) {
        Seek(m_position); // a short read moved the file
        return 0;
    }
    m_position += int64_t(count);
    return 1;
}

int32_t CDirectIFFFile::WriteBytes(const void* buffer, size_t count)
{
    if (!m_file || count > size_t(INT32_MAX)) {
        // The mark stays until Close, so one failed write is enough to discard the whole temporary
        // file, even if the caller ignores the result.
        m_writeFailed = true;
        return 0;
    }
    int32_t result;
    if (!FileWriteExact(&result, m_file, buffer, static_cast<int32_t>(count))) {
        m_writeFailed = true;
        Seek(m_position);
        return 0;
    }
    m_position += int64_t(count);
    return 1;
}

void CDirectIFFFile::Seek(int64_t offset)
{
    if (!m_file)
        return;
    if (offset < 0 || offset > INT32_MAX || FileSeek(m_file, static_cast<int32_t>(offset), 0) < 0)
        m_writeFailed = true; // the position and the file disagree from here
}

int32_t CDirectIFFFile::Open(const char* path, uint32_t outerId, uint32_t* version)
{
    Close();
    int32_t result;
    if (!path || DiscOpenFile(&result, &m_file, path, kModeRead) != 0)
        return 0;
    if (!StartReading(outerId, version)) {
        Close();
        return 0;
    }
    return 1;
}

int32_t CDirectIFFFile::Create(const char* path, uint32_t outerId, uint32_t version)
{
    Close();
    if (!path)
        return 0;
    m_target = OperatingSystemPath(path);
    m_temporary = m_target.empty() ? std::string() : m_target + ".tmp";
    int32_t result;
    if (m_target.empty() || DiscOpenFile(&result, &m_file, m_temporary.c_str(), kModeWriteNew) != 0) {
        LogMessage("Chunk file: \"%s\" cannot be written\n", path);
        // A non-empty temporary name tells Close that there is a file to rename, so both names go
        // when nothing was opened.
        m_target.clear();
        m_temporary.clear();
        return 0;
    }
    m_mode = kWriting;
    m_depth = 0;
    m_position = 0;
    m_starts[0] = 0;
    m_ends[0] = kWholeFileEnd;
    m_writeFailed = false;
    uint8_t word[4];
    WriteWord(word, version);
    if (!OpenChunk(outerId) || !WriteBytes(word, sizeof word)) {
        Close();
        return 0;
    }
    return 1;
}

int32_t CDirectIFFFile::Close()
{
    // Taken first because the base Close resets the mode. That call must also come while the file
    // is open, since it writes the outstanding lengths.
    const bool writing = m_mode == kWriting;
    CIFFFile::Close();
    if (m_file) {
        int32_t result;
        if (writing) {
            int32_t flushed = 0;
            // Buffered data may fail to reach the file only now, and this must be known before the
            // rename replaces the old file.
            m_file->Flush(&flushed);
            if (flushed != 0)
                m_writeFailed = true;
        }
        DiscCloseFile(&result, m_file);
        m_file = nullptr;
    }
    int32_t answer = 1;
    if (!m_temporary.empty()) {
        if (m_writeFailed || std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            LogMessage("Chunk file: \"%s\" could not be completed; the old file is kept\n", m_target.c_str());
            ::unlink(m_temporary.c_str());
            answer = 0;
        }
        m_temporary.clear();
        m_target.clear();
    }
    m_writeFailed = false;
    return answer;
}

// ---- CMemLoadIFFFile -------------------------------------------------------

int32_t CMemLoadIFFFile::ReadBytes(void* buffer, size_t count)
{
    if (count == 0)
        return 1;
    // The position is checked first so that the subtraction cannot wrap. With 100 bytes and
    // position 96, a read of 8 fails because only 4 remain.
    if (!m_image || m_position < 0 || uint64_t(m_position) > m_size || count > m_size - uint64_t(m_position)) {
        LogMessage("Chunk file: a read of %zu bytes at %lld passes the image's %zu bytes\n", count,
                   static_cast<long long>(m_position), m_size);
        return 0;
    }
    std::memcpy(buffer, m_image + m_position, count);
    m_position += int64_t(count);
    return 1;
}

int32_t CMemLoadIFFFile::WriteBytes(const void*, size_t)
{
    return 0;
}

int32_t CMemLoadIFFFile::Open(const void* image, size_t size, uint32_t outerId, uint32_t* version)
{
    Close();
    // The image is not copied, so the caller must keep it alive while reading. A null image counts
    // as empty, and opening it fails at the first header.
    m_image = static_cast<const uint8_t*>(image);
    m_size = image ? size : 0;
    return StartReading(outerId, version);
}
