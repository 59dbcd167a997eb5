/*
 * Opens a sample file and answers for its entries by 1-based index, either through positional
 * reads or through a read-only mapping of the whole file. The base class supplies the refusing or
 * empty answers, the duration calculation and the bounds checks, and the two derived classes
 * supply Open, Close and ReadEntryHeader. Open checks the count and offset table and sets the open
 * flag last, so entry lookups are refused until the table is complete. Each header is then checked
 * in two passes against the file size: first its own 40 bytes, then the data it announces.
 */
#include "sound/BankDataFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/ByteStream.h"
#include "library/FilePath.h"
#include "library/Log.h"

// Picks the fields out by fixed offset: length at 4, rate at 24, bits at 26, format at 27, loop
// points at 32 and 36. The caller must supply all 40 bytes, since nothing here checks that they
// exist.
SampleEntryHeader ParseEntryHeader(const uint8_t* header)
{
    SampleEntryHeader fields;
    ByteReader reader(header, kEntryHeaderSize);
    reader.Seek(4);
    fields.dataLength = reader.U32();
    reader.Seek(24);
    fields.sampleRate = reader.U16();
    fields.bitsPerSample = reader.U8();
    fields.format = reader.U8();
    reader.Seek(32);
    fields.loopStart = reader.U32();
    fields.loopEnd = reader.U32();
    return fields;
}

size_t ReadFileAt(int fd, void* buffer, size_t count, uint64_t offset)
{
    // pread takes the offset as an argument and leaves the descriptor's own position alone, so
    // several threads can share one descriptor. Short reads are added up until count is reached,
    // and callers compare the answer with count to detect a truncated file.
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, static_cast<uint8_t*>(buffer) + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

namespace {

// Opens the file for reading: its descriptor and size, or -1.
int OpenForReading(const char* fileName, uint64_t* size)
{
    if (!fileName || !*fileName)
        return -1;
    char absolute[kMaxPath];
    int32_t result = 0;
    MakeAbsolutePath(&result, absolute, sizeof absolute, fileName);
    if (result != 0)
        return -1;
    const std::string path = ResolveDiscPath(absolute);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The size is the limit for every later bounds check, and st_size is only a dependable byte
    // count for a regular file, so directories and devices are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    *size = uint64_t(info.st_size);
    return fd;
}

// Count and offsets fit: 4 + 4 x N bytes.
bool TableFits(uint32_t count, uint64_t fileSize)
{
    // Widened to 64 bits because 4 times a 32-bit count can overflow 32 bits and make a huge count
    // look small.
    return 4 + 4 * uint64_t(count) <= fileSize;
}

} // namespace

// ---------------------------------------------------------------------------
// The base.

QvBankDataFile::QvBankDataFile(QvRefCounted* device) : m_device(device)
{
    // Balanced by the Release in the destructor.
    if (m_device)
        m_device->AddRef();
}

QvBankDataFile::~QvBankDataFile()
{
    if (m_device)
        m_device->Release();
}

int32_t* QvBankDataFile::Open(int32_t* result, const char*, int32_t)
{
    *result = -1;
    return result;
}

void QvBankDataFile::Close() {}

uint32_t QvBankDataFile::GetEntryCount()
{
    return m_count;
}

int32_t* QvBankDataFile::ReadEntryHeader(int32_t* result, const uint8_t**, uint32_t)
{
    *result = -1;
    return result;
}

int32_t QvBankDataFile::GetEntryDurationMs(uint32_t index)
{
    // The pointer starts at a local buffer to suit both kinds of file: the streamed one fills the
    // buffer, the mapped one redirects the pointer into its view.
    uint8_t copy[kEntryHeaderSize] = {};
    const uint8_t* header = copy;
    int32_t result = 0;
    ReadEntryHeader(&result, &header, index);
    if (result != 0 || !header)
        return 0;
    const SampleEntryHeader fields = ParseEntryHeader(header);
    if (fields.sampleRate == 0)
        return 0;
    // Bytes become sample frames by halving once for stereo and once for 16-bit. For example,
    // 88,200 bytes of 16-bit stereo at 22,050 Hz give 22,050 frames, which is 1,000 ms.
    uint32_t n = fields.dataLength;
    if (fields.format & kEntryStereo)
        n /= 2;
    if (fields.bitsPerSample == 16)
        n /= 2;
    const float ms = float(n) / float(fields.sampleRate) * 1000.0f;
    return int32_t(std::lrint(ms));
}

const uint8_t* QvBankDataFile::GetEntryData(uint32_t)
{
    return nullptr;
}

uint32_t QvBankDataFile::GetEntryFileOffset(uint32_t)
{
    return 0;
}

int QvBankDataFile::GetFileHandle()
{
    return -1;
}

int32_t QvBankDataFile::HasSampleData()
{
    return 1;
}

int32_t QvBankDataFile::IsStreamed()
{
    return 0;
}

// No reference is added for the pointer handed out.
int32_t* QvBankDataFile::GetObject(int32_t* result, QvBankDataFile** object)
{
    *object = this;
    *result = 0;
    return result;
}

int32_t* QvBankDataFile::PlaySoundFontNote(int32_t* result, const VoiceDescriptor*)
{
    *result = -1;
    return result;
}

void QvBankDataFile::ReportBadFile(const char* what, uint32_t index)
{
    // The exchange tests and sets in one step, so when several threads find faults at once only
    // one of them logs. Open clears the flag for the next file.
    if (m_reported.exchange(true))
        return;
    LogMessage("Sample data \"%s\": %s (entry %u)\n", m_name.c_str(), what, index);
}

bool QvBankDataFile::EntryFits(uint32_t index, uint64_t offset, const uint8_t* header)
{
    // The offset comes from a 32-bit table entry, so these 64-bit sums can't wrap. In a 1,000-byte
    // file an entry at 900 has its header end at 940, and a data length of 60 fits while 61 fails.
    if (offset + kEntryHeaderSize > m_fileSize) {
        ReportBadFile("entry header past the end of the file", index);
        return false;
    }
    // A null header asks for the first pass only, for callers that may not touch the header bytes
    // yet.
    if (!header)
        return true;
    const SampleEntryHeader fields = ParseEntryHeader(header);
    if ((fields.format & (kEntrySilent | kEntrySoundFont)) != 0)
        return true;
    if (offset + kEntryHeaderSize + fields.dataLength > m_fileSize) {
        ReportBadFile("entry data past the end of the file", index);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Streamed.

QvStreamedBankFile::~QvStreamedBankFile()
{
    // Each derived class closes itself here, because by the time the base destructor runs a
    // virtual call no longer reaches the derived Close.
    Close();
}

int32_t* QvStreamedBankFile::Open(int32_t* result, const char* fileName, int32_t)
{
    Close();
    *result = -1;
    uint64_t size = 0;
    const int fd = OpenForReading(fileName, &size);
    if (fd < 0)
        return result;
    // Stored before the checks so that Close releases the descriptor on each failure path below.
    m_fd = fd;
    m_fileSize = size;
    m_name = fileName;
    m_reported.store(false);
    uint8_t word[4] = {};
    if (ReadFileAt(fd, word, 4, 0) != 4) {
        ReportBadFile("no entry count", 0);
        Close();
        return result;
    }
    const uint32_t count = ByteReader(word, 4).U32();
    // Checked before the allocations, so a corrupt count can't ask for more memory than the file
    // justifies: 100 bytes allow at most 24 offsets.
    if (!TableFits(count, size)) {
        ReportBadFile("entry offsets past the end of the file", count);
        Close();
        return result;
    }
    m_offsets = new (std::nothrow) uint32_t[count ? count : 1];
    std::vector<uint8_t> table(size_t(count) * 4);
    // A count of 0 passes: zero bytes are wanted and zero are read, and the file opens with no
    // valid index.
    if (!m_offsets || ReadFileAt(fd, table.data(), table.size(), 4) != table.size()) {
        ReportBadFile("entry offsets unreadable", count);
        Close();
        return result;
    }
    ByteReader reader(table);
    for (uint32_t i = 0; i < count; ++i)
        m_offsets[i] = reader.U32();
    m_count = count;
    m_open = true;
    *result = 0;
    return result;
}

void QvStreamedBankFile::Close()
{
    // Also serves a half-opened object and repeated calls, since each member is reset to its empty
    // value.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    delete[] m_offsets;
    m_offsets = nullptr;
    m_count = 0;
    m_fileSize = 0;
    m_open = false;
}

int32_t* QvStreamedBankFile::ReadEntryHeader(int32_t* result, const uint8_t** header, uint32_t index)
{
    *result = -1;
    if (!IndexValid(index) || !header || !*header)
        return result;
    const uint64_t offset = m_offsets[index - 1];
    if (!EntryFits(index, offset, nullptr))
        return result;
    // The caller's own buffer, handed in through a pointer to const.
    uint8_t* buffer = const_cast<uint8_t*>(*header);
    if (ReadFileAt(m_fd, buffer, kEntryHeaderSize, offset) != kEntryHeaderSize) {
        ReportBadFile("entry header unreadable", index);
        return result;
    }
    // The second pass needs the length just read. If it fails, the caller's buffer has already
    // been overwritten although the result is -1.
    if (!EntryFits(index, offset, buffer))
        return result;
    *result = 0;
    return result;
}

uint32_t QvStreamedBankFile::GetEntryFileOffset(uint32_t index)
{
    return IndexValid(index) ? m_offsets[index - 1] : 0;
}

// ---------------------------------------------------------------------------
// Mapped.

QvMappedBankFile::~QvMappedBankFile()
{
    Close();
}

int32_t* QvMappedBankFile::Open(int32_t* result, const char* fileName, int32_t)
{
    Close();
    *result = -1;
    uint64_t size = 0;
    const int fd = OpenForReading(fileName, &size);
    if (fd < 0)
        return result;
    m_name = fileName;
    m_reported.store(false);
    // Must come before the mapping: mmap rejects a length of 0, and the count is read from the
    // first 4 bytes of the view.
    if (size < 4) {
        ::close(fd);
        ReportBadFile("no entry count", 0);
        return result;
    }
    void* view = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd); // the mapping keeps the file open
    if (view == MAP_FAILED)
        return result;
    m_view = static_cast<const uint8_t*>(view);
    m_fileSize = size;
    const uint32_t count = ByteReader(m_view, 4).U32();
    if (!TableFits(count, size)) {
        ReportBadFile("entry offsets past the end of the file", count);
        Close();
        return result;
    }
    m_entries = new (std::nothrow) std::atomic<const uint8_t*>[count ? count : 1];
    if (!m_entries) {
        Close();
        return result;
    }
    // Null marks an entry whose header has not been checked yet.
    for (uint32_t i = 0; i < count; ++i)
        m_entries[i].store(nullptr, std::memory_order_relaxed);
    m_count = count;
    m_open = true;
    *result = 0;
    return result;
}

void QvMappedBankFile::Close()
{
    // Unmapping needs the size, so m_fileSize is cleared only afterwards. Header and data pointers
    // handed out earlier become invalid here.
    if (m_view)
        ::munmap(const_cast<uint8_t*>(m_view), size_t(m_fileSize));
    m_view = nullptr;
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    m_fileSize = 0;
    m_open = false;
}

int32_t* QvMappedBankFile::ReadEntryHeader(int32_t* result, const uint8_t** header, uint32_t index)
{
    *result = -1;
    if (!IndexValid(index) || !header)
        return result;
    // Relaxed order is enough: threads racing on an empty slot compute the same address, and the
    // slot refers to bytes of a read-only view that existed before the file was marked open.
    const uint8_t* entry = m_entries[index - 1].load(std::memory_order_relaxed);
    if (!entry) {
        const uint64_t offset = ByteReader(m_view + 4 * uint64_t(index), 4).U32();
        // The order matters: the second call reads the header through the view, which is only
        // allowed once the first has shown that all 40 bytes lie inside it.
        if (!EntryFits(index, offset, nullptr) || !EntryFits(index, offset, m_view + offset))
            return result;
        entry = m_view + offset;
        m_entries[index - 1].store(entry, std::memory_order_relaxed);
    }
    *header = entry;
    *result = 0;
    return result;
}

const uint8_t* QvMappedBankFile::GetEntryData(uint32_t index)
{
    const uint8_t* header = nullptr;
    int32_t result = 0;
    ReadEntryHeader(&result, &header, index);
    return result == 0 ? header + 8 : nullptr;
}
