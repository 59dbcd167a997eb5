#pragma once
// QvSampleSource: the base of every leaf, the source that produces the
// samples of one bank entry; QvFileReader: a streamed leaf's reader of its
// entry's data in the bank's file.
#include <cstdint>

#include "sound/AudioSource.h"

class QvBankDataFile;

// A leaf's format flags byte.
enum SampleFormat : uint8_t {
    kFormat8Bit = 0x01,
    kFormat16Bit = 0x02,
    kFormat11025 = 0x04,
    kFormat22050 = 0x08,
    kFormat44100 = 0x10,
    kFormatMono = 0x20,
    kFormatStereo = 0x40,
};

class QvSampleSource : public QvAudioSource {
public:
    // header: the entry's 40-byte header (read here, not kept); data: the
    // entry's bytes when the leaf reads them from memory, else null. The
    // leaf holds a reference on file for its whole life.
    QvSampleSource(QvBankDataFile* file, const uint8_t* header, const uint8_t* data);

    void StoreParameters(VoiceDescriptor*) override {}
    // 22050 or 44100 by the format flags, else 11025.
    uint16_t GetSampleRate() override;
    void Rewind() override;
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    void SetData(const uint8_t* data) override { m_data = data; }
    const uint8_t* GetData() override { return m_data; }
    void SetPosition(uint32_t bytes) override { m_position = bytes; }
    uint32_t GetPosition() override { return m_position; }
    void SetLength(uint32_t bytes) override { m_length = bytes; }
    uint32_t GetLength() override { return m_length; }
    void SetSampleRate(uint32_t hz) override;
    uint32_t GetBitsPerSample() override { return (m_format & kFormat16Bit) ? 16 : 8; }
    uint32_t GetChannels() override { return (m_format & kFormatMono) ? 1 : 2; }

    uint8_t Format() const { return m_format; }
    bool IsDraining() const { return m_draining; }

protected:
    ~QvSampleSource() override;

    // While draining: delivers nothing and answers 1 once the drain time
    // has passed, else 0. Answers -1 when not draining.
    int32_t DrainStep(uint32_t* delivered);
    // The end of the data, reached by a call that delivered lastBytes:
    // 1 at once when the caller asked for it (read flags bit 0), else the
    // drain starts (the time those bytes take to play + 200 ms) and 0.
    int32_t ReachEnd(uint32_t lastBytes, uint32_t* flags);

    const uint8_t* m_data = nullptr; // the entry's data in memory; null for streamed leaves
    uint32_t m_position = 0;         // bytes delivered
    uint32_t m_length = 0;           // bytes of data
    uint32_t m_drainEnd = 0;         // milliseconds on the timer's clock
    bool m_draining = false;
    uint8_t m_format = 0;            // SampleFormat bits
    QvBankDataFile* m_file = nullptr;
};

// Reads one entry's data from a streamed bank's file with positional reads,
// so that it never depends on (or moves) a position shared with other
// readers.
class QvFileReader {
public:
    QvFileReader() = default;
    QvFileReader(int fd, uint64_t dataStart) : m_fd(fd), m_dataStart(dataStart) {}

    // Reads up to count bytes at the position and moves on by the bytes read.
    uint32_t Read(void* buffer, uint32_t count);
    void Seek(uint32_t offset) { m_position = offset; }
    uint32_t Tell() const { return m_position; }
    void Reset() { m_position = 0; }

private:
    int m_fd = -1;
    uint64_t m_dataStart = 0; // the entry's file offset + 40
    uint32_t m_position = 0;  // bytes into the entry's data
};
