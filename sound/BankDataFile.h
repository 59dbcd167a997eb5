#pragma once
// The bank data files: one sample-data file (".sdt") of a sound bank, opened
// for the sources that play its entries.
//
// File layout, little-endian: the entry count N (32-bit), N entry offsets
// (32-bit; entry i, 1-based, at offset i), and at each offset an entry: a
// 40-byte header followed by the entry's data.
//
// Two kinds answer one interface: QvStreamedBankFile reads the file as the
// sources need it (positional reads, each reader with its own offset, so the
// stream thread and the threads that read headers never move one shared
// file position), QvMappedBankFile maps the whole file read-only and the
// in-memory sources read straight from the view.
//
// Every entry is checked against the bytes the file has before anything of
// it is used: the count and offsets at Open, the header when it is read,
// and the data of entries whose data is read (a silent entry's length is a
// play length, not bytes in the file). A bad entry fails with -1 while the
// others stay usable; a bad file is logged once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/RefCounted.h"

struct VoiceDescriptor;

constexpr uint32_t kEntryHeaderSize = 40;

// Entry header format flags (header byte 27).
enum EntryFormat : uint8_t {
    kEntryStereo = 0x01,
    kEntryCodedVariant = 0x04, // MPEG: decoded length at 32; float block: no stereo bit in the stream
    kEntryFloatBlock = 0x10,
    kEntryMpeg = 0x20,
    kEntrySoundFont = 0x40,
    kEntrySilent = 0x80,
};

// The header fields this system reads.
struct SampleEntryHeader {
    uint32_t dataLength = 0; // bytes (a silent entry: bytes of silence to play)
    uint16_t sampleRate = 0; // Hz
    uint8_t bitsPerSample = 0; // 16, anything else is 8
    uint8_t format = 0;      // EntryFormat bits
    uint32_t loopStart = 0;  // bytes into the data; an MPEG entry with kEntryCodedVariant: decoded length
    uint32_t loopEnd = 0;    // bytes into the data
};

// Reads the fields of a 40-byte header.
SampleEntryHeader ParseEntryHeader(const uint8_t* header);

class QvBankDataFile : public QvRefCounted {
public:
    // The file holds a reference on device for its life (null: none; the
    // sound device passes none, since it holds the files' references).
    explicit QvBankDataFile(QvRefCounted* device);

    // fileName: the path as the program writes it. 0 or -1 through *result.
    virtual int32_t* Open(int32_t* result, const char* fileName, int32_t unused);
    virtual void Close();
    virtual uint32_t GetEntryCount();
    // index 1..N. Streamed: *header points at the caller's 40-byte buffer,
    // which receives a copy; mapped: *header is set to the header in the
    // view. 0 or -1 through *result.
    virtual int32_t* ReadEntryHeader(int32_t* result, const uint8_t** header, uint32_t index);
    // The entry's playing time, in milliseconds (0 when it has no header or
    // no rate).
    virtual int32_t GetEntryDurationMs(uint32_t index);
    // Mapped: the entry in the view + 8; null otherwise or when invalid.
    virtual const uint8_t* GetEntryData(uint32_t index);
    // Streamed: the entry's file offset; 0 otherwise or when invalid.
    virtual uint32_t GetEntryFileOffset(uint32_t index);
    // Streamed: the open file descriptor; -1 otherwise.
    virtual int GetFileHandle();
    virtual int32_t HasSampleData();
    virtual int32_t IsStreamed();
    virtual int32_t* GetObject(int32_t* result, QvBankDataFile** object);
    virtual int32_t* PlaySoundFontNote(int32_t* result, const VoiceDescriptor* descriptor);

    // Bytes of the file as opened (0 when closed).
    uint64_t FileSize() const { return m_fileSize; }
    bool IsOpen() const { return m_open; }

protected:
    ~QvBankDataFile() override;

    // Checks an entry's header and (unless silent or a SoundFont entry) its
    // data against the file's size; logs the file's first fault.
    bool EntryFits(uint32_t index, uint64_t offset, const uint8_t* header);
    bool IndexValid(uint32_t index) const { return m_open && index >= 1 && index <= m_count; }
    void ReportBadFile(const char* what, uint32_t index);

    uint32_t m_count = 0;
    uint64_t m_fileSize = 0;
    bool m_open = false;
    std::atomic<bool> m_reported{false}; // the file's fault has been logged
    std::string m_name;

private:
    QvRefCounted* m_device = nullptr;
};

class QvStreamedBankFile : public QvBankDataFile {
public:
    using QvBankDataFile::QvBankDataFile;
    int32_t* Open(int32_t* result, const char* fileName, int32_t unused) override;
    void Close() override;
    int32_t* ReadEntryHeader(int32_t* result, const uint8_t** header, uint32_t index) override;
    uint32_t GetEntryFileOffset(uint32_t index) override;
    int GetFileHandle() override { return m_fd; }
    int32_t IsStreamed() override { return 1; }

protected:
    ~QvStreamedBankFile() override;

private:
    uint32_t* m_offsets = nullptr; // N entry offsets
    int m_fd = -1;
};

class QvMappedBankFile : public QvBankDataFile {
public:
    using QvBankDataFile::QvBankDataFile;
    int32_t* Open(int32_t* result, const char* fileName, int32_t unused) override;
    void Close() override;
    int32_t* ReadEntryHeader(int32_t* result, const uint8_t** header, uint32_t index) override;
    const uint8_t* GetEntryData(uint32_t index) override;

protected:
    ~QvMappedBankFile() override;

private:
    const uint8_t* m_view = nullptr;
    std::atomic<const uint8_t*>* m_entries = nullptr; // N checked header addresses, filled on first use
};

// Reads up to count bytes at a file offset, retrying interrupted reads;
// answers the bytes read (fewer at the end of the file or on an error).
size_t ReadFileAt(int fd, void* buffer, size_t count, uint64_t offset);
