/*
 * Implements byte streams that stack: file and memory streams supply the data, while positioned,
 * cursor, window and buffered streams work on the stream in m_inner. Calls travel down the chain,
 * and each layer keeps its own 32-bit position, which may differ from where the inner stream
 * stands. The cursor and buffered streams therefore move the inner stream before using it, the
 * cursor under the inner stream's lock. Streams are reference counted, and releasing the last
 * reference closes a layer before letting go of the one below. Open, Allocate, SetWindow or
 * SetInner has to prepare a stream before it can deliver data.
 */
#include "library/Stream.h"

#include <optional>

#include "library/FilePath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- base ----------------------------------------------------------------

const void* QvStream::Map(int32_t offset, int32_t size)
{
    // The offset is passed on unchanged, so a layer that starts elsewhere in the inner stream has
    // to override this, as the window does.
    return m_inner ? m_inner->Map(offset, size) : nullptr;
}

void QvStream::Unmap(const void* pointer)
{
    if (m_inner)
        m_inner->Unmap(pointer);
}

int32_t QvStream::Flush(int32_t* result)
{
    // The base has nothing to flush and reports failure without asking the inner stream.
    if (result)
        *result = -1;
    return -1;
}

// Inserts stream directly below this one. With A over B, A.SetInner(C) gives A over C over B. Null
// is ignored, so this cannot detach a layer. No reference is added: the caller's reference passes
// to this stream, and Release gives it up.
void QvStream::SetInner(QvStream* stream)
{
    if (!stream)
        return;
    // The old inner stream must be handed over before m_inner is overwritten, or the rest of the
    // chain would be lost.
    if (m_inner)
        stream->SetInner(m_inner);
    m_inner = stream;
}

QvStreamLock* QvStream::GetLock()
{
    // The request runs down the chain until a layer answers it, so streams stacked on the same one
    // find the same lock. Null means there is none.
    return m_inner ? m_inner->GetLock() : nullptr;
}

// Returns the references left; after 0 the object is gone and must not be touched.
int32_t QvStream::Release()
{
    int32_t remaining = --m_refs;
    if (remaining > 0)
        return remaining;
    // Close comes before m_inner is cleared because a layer may still need it: the window stream
    // unmaps its view through it.
    Close();
    QvStream* inner = m_inner;
    m_inner = nullptr;
    if (inner)
        inner->Release();
    delete this;
    return 0;
}

// ---- file back-end -------------------------------------------------------

namespace {

// Open flags for a library mode: access bits 0xC0000000, disposition from
// bits 0x10 (create), 0x20 (open when present) and 0x40 (only when absent).
int OpenFlags(uint32_t mode)
{
    int flags;
    bool read = mode & 0x80000000u;
    bool write = mode & 0x40000000u;
    if (read && write)
        flags = O_RDWR;
    else if (write)
        flags = O_WRONLY;
    else
        flags = O_RDONLY;
    // Without bit 0x10 the file must already exist. Mode 0x40000010 creates the file or empties an
    // existing one, 0x40000030 keeps its contents, and 0x40000050 fails if it exists. When both
    // 0x20 and 0x40 are set, 0x20 wins.
    if (mode & 0x10) {
        if (mode & 0x20)
            flags |= O_CREAT;
        else if (mode & 0x40)
            flags |= O_CREAT | O_EXCL;
        else
            flags |= O_CREAT | O_TRUNC;
    }
    // O_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
    return flags | O_CLOEXEC;
}

} // namespace

QvWin32FileStream::~QvWin32FileStream() { Close(); }

int32_t QvWin32FileStream::Open(int32_t* result, const char* path, uint32_t mode)
{
    int32_t dummy;
    if (!result)
        result = &dummy;
    // Any earlier file is closed first, so a failed Open leaves the stream closed rather than on
    // the old file.
    Close();
    *result = -1;
    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, path) != 0)
        return *result;
    std::string resolved = ResolveDiscPath(absolute);
    int handle = ::open(resolved.c_str(), OpenFlags(mode), 0644);
    if (handle < 0)
        return *result;
    // A directory can be opened for reading without an error, so it has to be recognised and
    // turned away here.
    struct stat st;
    if (::fstat(handle, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(handle);
        return *result;
    }
    // Reads are random access; tell the system not to read ahead.
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_RANDOM);
    m_handle = handle;
    m_position = 0;
    *result = 0;
    return *result;
}

int32_t QvWin32FileStream::Read(void* buffer, int32_t count)
{
    if (count <= 0 || m_handle < 0 || !buffer)
        return 0;
    // read may deliver less than asked, so the loop goes on until count is reached, the file ends
    // or an error occurs. An interrupted call is retried. The caller gets the bytes read so far,
    // and an error looks the same as the end of the file.
    int32_t total = 0;
    while (total < count) {
        ssize_t n = ::read(m_handle, static_cast<uint8_t*>(buffer) + total, size_t(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += int32_t(n);
    }
    m_position += total;
    return total;
}

int32_t QvWin32FileStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || m_handle < 0 || !buffer)
        return 0;
    // Loops like Read; a result below count means that writing stopped early, for example on a
    // full disk.
    int32_t total = 0;
    while (total < count) {
        ssize_t n = ::write(m_handle, static_cast<const uint8_t*>(buffer) + total, size_t(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += int32_t(n);
    }
    m_position += total;
    return total;
}

int32_t QvWin32FileStream::Seek(int32_t offset, int32_t origin)
{
    if (m_handle < 0)
        return -1;
    int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    off_t answer = ::lseek(m_handle, off_t(offset), whence);
    // Positions are 32-bit: a file position beyond that range is refused.
    if (answer < 0 || answer > INT32_MAX) {
        // lseek has already moved the file by now, so it is put back to keep it in agreement with
        // m_position.
        if (answer > INT32_MAX)
            ::lseek(m_handle, off_t(m_position), SEEK_SET);
        return -1;
    }
    m_position = int32_t(answer);
    return m_position;
}

int32_t QvWin32FileStream::GetSize()
{
    if (m_handle < 0)
        return -1;
    struct stat st;
    if (::fstat(m_handle, &st) != 0)
        return -1;
    // Keeps the low 32 bits: a file of 3 GiB gives -1073741824, which read as unsigned is
    // 3221225472.
    return int32_t(uint32_t(uint64_t(st.st_size)));
}

// Hands out two kinds of read-only view. Offset 0 with size 0 gives the whole file through one
// cached view shared by later calls; other requests get a view of their own, listed in m_views
// until Unmap or Close.
const void* QvWin32FileStream::Map(int32_t offset, int32_t size)
{
    if (m_handle < 0)
        return nullptr;
    struct stat st;
    // mmap refuses a length of zero, so an empty file has no view.
    if (::fstat(m_handle, &st) != 0 || st.st_size <= 0)
        return nullptr;
    size_t fileSize = size_t(st.st_size);
    if (offset == 0 && size == 0) {
        if (!m_wholeView.base) {
            void* view = ::mmap(nullptr, fileSize, PROT_READ, MAP_SHARED, m_handle, 0);
            if (view == MAP_FAILED)
                return nullptr;
            m_wholeView = {view, fileSize};
        }
        return m_wholeView.base;
    }
    if (offset < 0 || size < 0)
        return nullptr;
    size_t mapStart;
    size_t length;
    // mmap needs a page-aligned file offset, so kMapGranularity must be a multiple of the page
    // size. With granularity g, offset 2g + 100 and size 50 map 150 bytes from 2g, and the caller
    // gets the view's base plus 100. Offsets up to g map the file from its start instead.
    if (offset > kMapGranularity) {
        mapStart = size_t(offset) / kMapGranularity * kMapGranularity;
        length = size_t(size) + (size_t(offset) - mapStart);
    } else {
        mapStart = 0;
        length = fileSize;
    }
    // A view past the file's end would fault when touched.
    if (mapStart + length > fileSize || length == 0)
        return nullptr;
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, m_handle, off_t(mapStart));
    if (view == MAP_FAILED)
        return nullptr;
    // The base and full length are recorded because munmap needs them, while the returned pointer
    // may lie inside the view.
    m_views.push_back({view, length});
    return static_cast<uint8_t*>(view) + (size_t(offset) - mapStart);
}

void QvWin32FileStream::Unmap(const void* pointer)
{
    if (!pointer)
        return;
    auto p = static_cast<const uint8_t*>(pointer);
    // Searches by address range because callers hold pointers into a view, not its base. Live
    // views do not overlap, so the first match is the right one.
    for (size_t i = 0; i < m_views.size(); ++i) {
        auto base = static_cast<const uint8_t*>(m_views[i].base);
        if (p >= base && p < base + m_views[i].length) {
            ::munmap(m_views[i].base, m_views[i].length);
            m_views.erase(m_views.begin() + ptrdiff_t(i));
            return;
        }
    }
    // The whole-file view is cached and released by Close.
}

int32_t QvWin32FileStream::Flush(int32_t* result)
{
    // Writes go straight to the system, so there is no buffer here to empty; fsync asks for the
    // data to reach the storage device.
    int32_t answer = (m_handle >= 0 && ::fsync(m_handle) == 0) ? 0 : -1;
    if (result)
        *result = answer;
    return answer;
}

// Ends every view, so pointers from Map become invalid. It can run twice, from Release and then
// from the destructor, which is why each member is reset after its resource is freed.
void QvWin32FileStream::Close()
{
    if (m_wholeView.base)
        ::munmap(m_wholeView.base, m_wholeView.length);
    m_wholeView = {nullptr, 0};
    for (View& view : m_views)
        ::munmap(view.base, view.length);
    m_views.clear();
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}

// ---- multimedia-file back-end --------------------------------------------

QvMmioFileStream::~QvMmioFileStream() { Close(); }

int32_t QvMmioFileStream::Open(int32_t* result, const char* path, uint32_t mode)
{
    int32_t dummy;
    if (!result)
        result = &dummy;
    Close();
    *result = -1;
    // This back-end only reads, so a mode with the write bit is refused before the path is looked
    // at.
    if (mode & 0x40000000u)
        return *result;
    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, path) != 0)
        return *result;
    std::string resolved = ResolveDiscPath(absolute);
    std::FILE* file = std::fopen(resolved.c_str(), "rbe");
    if (!file)
        return *result;
    struct stat st;
    if (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return *result;
    }
    // The buffer has to be set before the first read or seek on the file; fstat above works on the
    // descriptor and does not count as one.
    std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
    m_file = file;
    m_position = 0;
    *result = 0;
    return *result;
}

int32_t QvMmioFileStream::Read(void* buffer, int32_t count)
{
    // A count of 0 succeeds even with no file open. Other invalid calls give -1 here, where
    // QvWin32FileStream gives 0.
    if (count == 0)
        return 0;
    if (!m_file || count < 0 || !buffer)
        return -1;
    size_t n = std::fread(buffer, 1, size_t(count), m_file);
    // An error is reported only when no bytes arrived; a partial read counts as a success.
    if (n == 0 && std::ferror(m_file)) {
        std::clearerr(m_file);
        return -1;
    }
    // Clears the end-of-file mark as well, so that a later read tries the file again.
    std::clearerr(m_file);
    m_position += int32_t(n);
    return int32_t(n);
}

int32_t QvMmioFileStream::Write(const void*, int32_t count)
{
    // The file is open for reading only: every write fails.
    return count == 0 ? 0 : -1;
}

int32_t QvMmioFileStream::Seek(int32_t offset, int32_t origin)
{
    if (!m_file)
        return -1;
    int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
    if (origin == kSeekCurrent) {
        // The system position may differ from ours after a failed read.
        whence = SEEK_SET;
        // A relative seek becomes an absolute one from our own position: at 100, an offset of -30
        // seeks to 70.
        int64_t target = int64_t(m_position) + offset;
        if (target < 0)
            return -1;
        offset = int32_t(target);
    }
    if (std::fseek(m_file, long(offset), whence) != 0)
        return -1;
    // fseek reports only success, so the new position is asked for separately.
    long answer = std::ftell(m_file);
    if (answer < 0 || answer > INT32_MAX)
        return -1;
    m_position = int32_t(answer);
    return m_position;
}

int32_t QvMmioFileStream::GetSize()
{
    if (!m_file)
        return -1;
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(m_file);
    // Measuring the size moved the file to its end; without this step the next Read would start
    // there.
    std::fseek(m_file, long(m_position), SEEK_SET);
    return end < 0 ? -1 : int32_t(uint32_t(end));
}

int32_t QvMmioFileStream::Flush(int32_t* result)
{
    int32_t answer = (m_file && std::fflush(m_file) == 0) ? 0 : -1;
    if (result)
        *result = answer;
    return answer;
}

void QvMmioFileStream::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

// ---- positioned and cursor streams ---------------------------------------

int32_t QvPositionedStream::Read(void* buffer, int32_t count)
{
    if (!m_inner)
        return 0;
    // The inner stream is taken to stand at m_position already. Its failure code is returned as it
    // is and does not move the position.
    int32_t n = m_inner->Read(buffer, count);
    if (n > 0)
        m_position += n;
    return n;
}

int32_t QvPositionedStream::Write(const void* buffer, int32_t count)
{
    if (!m_inner)
        return 0;
    int32_t n = m_inner->Write(buffer, count);
    if (n > 0)
        m_position += n;
    return n;
}

int32_t QvPositionedStream::Seek(int32_t offset, int32_t origin)
{
    if (!m_inner)
        return -1;
    // The origin is resolved by the inner stream, so kSeekCurrent counts from where that stream
    // stands.
    int32_t answer = m_inner->Seek(offset, origin);
    if (answer >= 0)
        m_position = answer;
    return answer;
}

int32_t QvPositionedStream::GetSize()
{
    return m_inner ? m_inner->GetSize() : -1;
}

template <typename F>
int32_t QvCursorStream::Locked(F&& operation)
{
    // Runs operation with the inner stream at this cursor's position. Several cursors may share
    // one inner stream: if this one is at 100 and another left the stream at 500, it is moved back
    // to 100 first.
    if (!m_inner)
        return -1;
    QvStreamLock* lock = m_inner->GetLock();
    // Released on every path by the holder's destructor.
    std::optional<QvSemaphoreLock> hold;
    if (lock) {
        hold.emplace(*lock, false);
        hold->Acquire(1);
    }
    // Must follow the Acquire: the check, the seek and the operation have to happen under one hold
    // of the lock, or another cursor could move the stream in between.
    if (m_inner->Tell() != m_position)
        m_inner->Seek(m_position, kSeekSet);
    return operation();
}

int32_t QvCursorStream::Read(void* buffer, int32_t count)
{
    // Checked here because Locked answers -1 without an inner stream, while Read and Write answer
    // 0.
    if (!m_inner)
        return 0;
    return Locked([&] { return QvPositionedStream::Read(buffer, count); });
}

int32_t QvCursorStream::Write(const void* buffer, int32_t count)
{
    if (!m_inner)
        return 0;
    return Locked([&] { return QvPositionedStream::Write(buffer, count); });
}

int32_t QvCursorStream::Seek(int32_t offset, int32_t origin)
{
    // Locked has aligned the inner stream by the time this runs, so kSeekCurrent counts from this
    // cursor's position.
    return Locked([&] { return QvPositionedStream::Seek(offset, origin); });
}

int32_t QvCursorStream::GetSize()
{
    return Locked([&] { return QvPositionedStream::GetSize(); });
}

void QvCursorStream::SetInner(QvStream* stream)
{
    QvStream::SetInner(stream);
    if (m_inner) {
        // The cursor starts where the new inner stream stands; an unknown position counts as 0.
        int32_t at = m_inner->Tell();
        m_position = at < 0 ? 0 : at;
    }
}

// ---- window stream -------------------------------------------------------

int32_t QvWindowStream::SetWindow(int32_t* result, int32_t size, int32_t start)
{
    // Negative values become 0. The inner stream is not moved, and Read takes bytes from where it
    // stands, so it must be at start, or Seek must be called, before the first Read.
    m_size = size < 0 ? 0 : size;
    m_start = start < 0 ? 0 : start;
    m_position = 0;
    m_view = nullptr;
    if (result)
        *result = 0;
    return 0;
}

int32_t QvWindowStream::Read(void* buffer, int32_t count)
{
    if (!m_inner || count <= 0)
        return 0;
    // Limits the read to the window: with size 1000 and position 990, a request for 50 bytes gets
    // 10. Seek keeps the position within 0 to m_size, so the difference is not negative.
    uint32_t left = uint32_t(m_size - m_position);
    if (uint32_t(count) > left)
        count = int32_t(left);
    if (count == 0)
        return 0;
    int32_t n = m_inner->Read(buffer, count);
    if (n > 0)
        m_position += n;
    return n;
}

namespace {

// The position a seek asks for, in bytes from the start of a stream of
// `size` bytes now at `position`; -1 for an unknown origin, a positive
// offset from the end, or a target outside [0, size].
int64_t BoundedSeekTarget(int32_t offset, int32_t origin, int32_t position, int32_t size)
{
    // 64 bits keep position plus offset from overflowing. With size 100, an offset of -10 from the
    // end gives 90.
    int64_t target;
    switch (origin) {
    case kSeekSet: target = offset; break;
    case kSeekCurrent: target = int64_t(position) + offset; break;
    case kSeekEnd:
        if (offset > 0)
            return -1;
        target = int64_t(size) + offset;
        break;
    default: return -1;
    }
    // A target equal to size is allowed; the next read there returns 0.
    if (target < 0 || target > size)
        return -1;
    return target;
}

} // namespace

int32_t QvWindowStream::Seek(int32_t offset, int32_t origin)
{
    if (!m_inner)
        return -1;
    // Every origin keeps the position inside the window: a target before
    // its start would let later reads leave the member.
    const int64_t target = BoundedSeekTarget(offset, origin, m_position, m_size);
    if (target < 0)
        return -1;
    // Translates to the inner stream's offsets and back: with the window at 4096, target 20 seeks
    // to 4116 and the position becomes 20.
    int32_t answer = m_inner->Seek(int32_t(int64_t(m_start) + target), kSeekSet);
    if (answer < 0)
        return -1;
    m_position = answer - m_start;
    return m_position;
}

const void* QvWindowStream::Map(int32_t, int32_t)
{
    // Maps the whole window whatever the arguments say, and keeps the view for later calls until
    // Close.
    if (!m_view && m_inner)
        m_view = m_inner->Map(m_start, m_size);
    return m_view;
}

void QvWindowStream::Close()
{
    // Gives back the view only; the inner stream itself stays open.
    if (m_view && m_inner)
        m_inner->Unmap(m_view);
    m_view = nullptr;
}

// ---- memory stream -------------------------------------------------------

int32_t QvMemoryStream::Allocate(int32_t* result, int32_t size)
{
    int32_t answer = -1;
    if (size >= 0) {
        // The extra byte is not counted in m_size, so Read does not reach it. The contents start
        // uninitialised. If memory runs out the old buffer is dropped too, and Read then returns
        // 0.
        m_buffer.reset(new (std::nothrow) uint8_t[size_t(size) + 1]);
        if (m_buffer) {
            m_size = size;
            m_position = 0;
            answer = 0;
        }
    }
    if (result)
        *result = answer;
    return answer;
}

int32_t QvMemoryStream::Read(void* buffer, int32_t count)
{
    if (count <= 0 || !buffer || !m_buffer)
        return 0;
    // Reads past the end are cut short: at position 90 of 100, a request for 30 bytes gets 10.
    int32_t n = std::min(count, m_size - m_position);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_buffer.get() + m_position, size_t(n));
    m_position += n;
    return n;
}

int32_t QvMemoryStream::Seek(int32_t offset, int32_t origin)
{
    const int64_t target = BoundedSeekTarget(offset, origin, m_position, m_size);
    if (target < 0)
        return -1;
    m_position = int32_t(target);
    return m_position;
}

void QvMemoryStream::Close()
{
    m_buffer.reset();
    m_size = 0;
    m_position = 0;
}

void QvMemoryStream::FailDecode()
{
    // Records the failure and makes the stream look empty, so later reads return 0; the buffer
    // itself stays allocated.
    m_decodeStatus = -1;
    m_size = 0;
    m_position = 0;
}

// ---- buffered stream -----------------------------------------------------

int32_t QvBufferedStream::Allocate(int32_t* result, int32_t capacity)
{
    int32_t answer = -1;
    if (capacity > 0) {
        m_buffer.reset(new (std::nothrow) uint8_t[size_t(capacity)]);
        if (m_buffer) {
            m_capacity = capacity;
            // Sets the inner position to 0 as well, so call this before SetInner, which takes the
            // real position from the stream.
            m_position = m_rangeStart = m_rangeEnd = m_innerPosition = 0;
            answer = 0;
        }
    }
    if (result)
        *result = answer;
    return answer;
}

void QvBufferedStream::SetInner(QvStream* stream)
{
    QvStream::SetInner(stream);
    if (m_inner) {
        int32_t at = m_inner->Tell();
        if (at < 0)
            at = 0;
        m_position = m_innerPosition = at;
        // An empty range discards the buffered bytes, which belonged to the former inner stream.
        m_rangeStart = m_rangeEnd = at;
    }
}

// m_innerPosition records where the inner stream stands, which saves a seek when it is already in
// place. After a fill up to 4096, moving to 100 seeks by -3996. If the seek fails, Tell supplies
// the true position, and the result says whether it is the wanted one.
bool QvBufferedStream::MoveInnerTo(int32_t position)
{
    if (m_innerPosition != position) {
        int32_t answer = m_inner->Seek(position - m_innerPosition, kSeekCurrent);
        if (answer >= 0)
            m_innerPosition = answer;
        else
            m_innerPosition = m_inner->Tell();
    }
    return m_innerPosition == position;
}

int32_t QvBufferedStream::Read(void* buffer, int32_t count)
{
    if (!m_inner || count <= 0 || !buffer)
        return 0;
    auto out = static_cast<uint8_t*>(buffer);
    bool inside = m_position >= m_rangeStart && m_position < m_rangeEnd;
    // Refills only when the position lies outside the buffered range. Requests of the full
    // capacity or more go directly to the caller's memory, saving a copy. With capacity 4096,
    // reading 100 bytes at 0 buffers 0 to 4096; reading 4000 more takes 3996 from the buffer and 4
    // directly.
    if (!inside && count < m_capacity && m_buffer) {
        if (MoveInnerTo(m_position)) {
            int32_t n = m_inner->Read(m_buffer.get(), m_capacity);
            if (n < 0)
                n = 0;
            m_innerPosition += n;
            // The range ends where the inner stream now stands, so a short read gives a short
            // range and a failed one an empty range.
            m_rangeEnd = m_innerPosition;
            m_rangeStart = m_rangeEnd - n;
        }
    }
    int32_t total = 0;
    if (m_position >= m_rangeStart && m_position < m_rangeEnd) {
        int32_t n = std::min(count, m_rangeEnd - m_position);
        std::memcpy(out, m_buffer.get() + (m_position - m_rangeStart), size_t(n));
        m_position += n;
        total += n;
    }
    // Fetches what the buffer could not supply. The inner stream may stand elsewhere, for instance
    // after a Seek, so it is moved first.
    if (total < count && MoveInnerTo(m_position)) {
        int32_t n = m_inner->Read(out + total, count - total);
        if (n > 0) {
            m_innerPosition += n;
            m_position += n;
            total += n;
        }
    }
    return total;
}

int32_t QvBufferedStream::Write(const void* buffer, int32_t count)
{
    if (!m_inner || count <= 0 || !buffer)
        return 0;
    // Writes are not buffered: they go to the inner stream at once.
    if (!MoveInnerTo(m_position))
        return 0;
    int32_t n = m_inner->Write(buffer, count);
    if (n < 0)
        n = 0;
    m_innerPosition += n;
    int32_t start = m_position;
    int32_t end = start + n;
    // Buffered bytes that were written over are out of date. A write starting inside the range
    // keeps only the part before it: with 0 to 4096 buffered, writing at 1000 leaves 0 to 1000.
    if (start >= m_rangeStart && start < m_rangeEnd)
        m_rangeEnd = start;
    else if (end > m_rangeStart && end < m_rangeEnd)
        m_rangeStart = end;
    else if (start <= m_rangeStart && end >= m_rangeEnd)
        m_rangeStart = m_rangeEnd = start;
    m_position = end;
    return n;
}

int32_t QvBufferedStream::Seek(int32_t offset, int32_t origin)
{
    if (!m_inner)
        return -1;
    // Only the size is asked of the inner stream; it is not moved until the next Read or Write, so
    // seeks within the buffered range keep the buffer useful.
    int32_t size = m_inner->GetSize();
    int64_t target = m_position;
    if (origin == kSeekSet)
        target = offset;
    else if (origin == kSeekCurrent)
        target = int64_t(m_position) + offset;
    else if (origin == kSeekEnd)
        target = int64_t(size) + offset;
    // Negative positions count as beyond the end.
    if (target < 0 || target > size) {
        // A refused seek still moves the position, to the end of the stream, or to 0 when the size
        // is unknown. The window and memory streams keep their position instead.
        m_position = size < 0 ? 0 : size;
        return -1;
    }
    m_position = int32_t(target);
    return m_position;
}

int32_t QvBufferedStream::GetSize()
{
    return m_inner ? m_inner->GetSize() : -1;
}

int32_t QvBufferedStream::Tell()
{
    // Gives the caller's position; after a fill the inner stream usually stands further on.
    return m_inner ? m_position : -1;
}

void QvBufferedStream::Close()
{
    m_buffer.reset();
    // With capacity 0, Read skips the refill and goes straight to the inner stream, which stays
    // attached.
    m_capacity = 0;
    m_rangeStart = m_rangeEnd = m_position;
}
