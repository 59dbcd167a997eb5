#pragma once
// Byte streams: the chains through which every open file reads and writes.
//
// A stream is reference-counted and holds one inner stream beneath it. The
// bottom of a chain is a back-end on a system file; the streams above add a
// private position on a shared file (cursor), a window onto part of a file,
// a read buffer, or a member decoded into memory. Positions, sizes and
// counts are 32-bit byte counts, as in the stored formats.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "library/Semaphore.h"

// The lock that guards a bottom file for the cursor streams that share it:
// the library's semaphore of count one, taken through QvSemaphoreLock. It
// has no owner thread, so a chain must never take it twice (a cursor is
// never stacked on another cursor of the same file).
using QvStreamLock = QvSemaphore;

// Seek origins.
enum : int32_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

class QvStream {
public:
    QvStream() = default;
    virtual ~QvStream() = default;
    QvStream(const QvStream&) = delete;
    QvStream& operator=(const QvStream&) = delete;

    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // New position, or -1 when refused.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t GetSize() = 0;
    virtual int32_t Tell() = 0;
    // Read-only view of (offset, size) bytes; (0, 0) is the whole file.
    virtual const void* Map(int32_t offset, int32_t size);
    virtual void Unmap(const void* pointer);
    virtual int32_t Flush(int32_t* result);
    virtual void Close() {}
    // Stacks a stream beneath this one: the new stream takes this stream's
    // old inner stream (and this stream's reference to it) as its own inner.
    virtual void SetInner(QvStream* stream);
    virtual QvStreamLock* GetLock();

    int32_t AddRef() { return ++m_refs; }
    // At the last reference: Close, release the inner stream (which may
    // cascade down the chain) and destroy this stream. Returns the remaining
    // count.
    int32_t Release();

    QvStream* GetInner() const { return m_inner; }
    int32_t RefCount() const { return m_refs.load(); }

protected:
    QvStream* m_inner = nullptr;

private:
    std::atomic<int32_t> m_refs{0};
};

// The file back-end: a system file opened with a library open mode.
class QvWin32FileStream : public QvStream {
public:
    ~QvWin32FileStream() override;
    int32_t Open(int32_t* result, const char* path, uint32_t mode);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override;
    int32_t Tell() override { return m_position; }
    const void* Map(int32_t offset, int32_t size) override;
    void Unmap(const void* pointer) override;
    int32_t Flush(int32_t* result) override;
    void Close() override;
    void SetInner(QvStream*) override {}
    QvStreamLock* GetLock() override { return &m_lock; }

    // Views are taken in units of this many bytes from the file's start.
    static constexpr int32_t kMapGranularity = 65536;

private:
    struct View {
        void* base;
        size_t length;
    };
    int m_handle = -1;
    int32_t m_position = 0;
    View m_wholeView{nullptr, 0};
    std::vector<View> m_views;
    QvStreamLock m_lock;
};

// The multimedia-file back-end (mode bit 0x8000): read only, through a
// 16,384-byte buffer; a failed transfer answers -1.
class QvMmioFileStream : public QvStream {
public:
    ~QvMmioFileStream() override;
    int32_t Open(int32_t* result, const char* path, uint32_t mode);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override;
    int32_t Tell() override { return m_position; }
    const void* Map(int32_t, int32_t) override { return nullptr; }
    void Unmap(const void*) override {}
    int32_t Flush(int32_t* result) override;
    void Close() override;
    void SetInner(QvStream*) override {}
    QvStreamLock* GetLock() override { return &m_lock; }

    static constexpr int32_t kBufferSize = 16384;

private:
    std::FILE* m_file = nullptr;
    int32_t m_position = 0;
    QvStreamLock m_lock;
};

// Keeps a position of its own over the inner stream.
class QvPositionedStream : public QvStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override;
    int32_t Tell() override { return m_position; }
    void Close() override { m_position = 0; }

protected:
    int32_t m_position = 0;
};

// A private position on a shared file: each transfer, seek and size query
// takes the bottom file's lock and first brings the shared file to this
// cursor's position, so many cursors read one file independently.
class QvCursorStream : public QvPositionedStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override;
    void SetInner(QvStream* stream) override;

private:
    template <typename F>
    int32_t Locked(F&& operation);
};

// A window of (size) bytes starting at (start) in the inner stream.
class QvWindowStream : public QvStream {
public:
    int32_t SetWindow(int32_t* result, int32_t size, int32_t start);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override { return m_size; }
    int32_t Tell() override { return m_position; }
    const void* Map(int32_t offset, int32_t size) override;
    void Close() override;

private:
    int32_t m_size = 0;
    int32_t m_position = 0;
    int32_t m_start = 0;
    const void* m_view = nullptr;
};

// Bytes held in memory. The decoding streams derive from it; their decode
// status tells the member open whether the bytes are the member's.
class QvMemoryStream : public QvStream {
public:
    int32_t Allocate(int32_t* result, int32_t size);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override { return m_size; }
    int32_t Tell() override { return m_position; }
    void Close() override;

    // 0 when the buffer holds the whole decoded member, -1 when decoding
    // failed (the stream then reads as empty).
    int32_t DecodeStatus() const { return m_decodeStatus; }

protected:
    void FailDecode();
    std::unique_ptr<uint8_t[]> m_buffer;
    int32_t m_size = 0;
    int32_t m_position = 0;
    int32_t m_decodeStatus = 0; // the decoding streams start at -1 when stacked
};

// A WAD member in the LZ container, decoded whole when stacked.
class QvLzMemberStream : public QvMemoryStream {
public:
    void SetInner(QvStream* stream) override;
};

// A WAD member in the zlib container ("BILZ"), decoded whole when stacked,
// reading the container in chunks of 16,384 bytes.
class QvZlibMemberStream : public QvMemoryStream {
public:
    void SetInner(QvStream* stream) override;
    static constexpr int32_t kChunkSize = 16384;
};

// A read buffer over any stream: small reads are served from the buffer,
// reads of at least its capacity go straight to the inner stream.
class QvBufferedStream : public QvStream {
public:
    int32_t Allocate(int32_t* result, int32_t capacity);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override;
    int32_t Tell() override;
    void Close() override;
    void SetInner(QvStream* stream) override;

    // The buffered range, as positions in the inner stream (for tests).
    int32_t BufferedStart() const { return m_rangeStart; }
    int32_t BufferedEnd() const { return m_rangeEnd; }

private:
    bool MoveInnerTo(int32_t position);
    std::unique_ptr<uint8_t[]> m_buffer;
    int32_t m_position = 0;
    int32_t m_rangeStart = 0;
    int32_t m_rangeEnd = 0;
    int32_t m_innerPosition = 0;
    int32_t m_capacity = 0;
};
