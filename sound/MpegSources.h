#pragma once
// The MPEG audio leaves: QvMpegMemorySource decodes an entry's data in a
// mapped bank's view, QvMpegFileSource streams it through the bank's file.
//
// The leaf reports the decoder's output rate (any of the nine MPEG rates,
// halved in half-rate mode) and 16-bit samples; its length is the decoded
// length in bytes: the entry header's field when the entry carries it, else
// the decoder's estimate, halved in half-rate mode.
#include <cstdint>

#include "sound/MpegDecoder.h"
#include "sound/SampleSource.h"
#include "sound/SourcePool.h"

class QvMpegSource : public QvSampleSource {
public:
    uint16_t GetSampleRate() override;
    uint32_t GetBitsPerSample() override { return 16; }
    uint32_t GetChannels() override;
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    void Rewind() override;
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    // The position is the decoder's: it cannot be moved.
    void SetPosition(uint32_t) override {}

    virtual void StartDecoder() {}
    // 0 when the decoder is open and data remains, else -1.
    virtual int32_t OpenDecoder();
    virtual void CloseDecoder();
    // Decodes up to bytes bytes; answers the bytes written.
    virtual uint32_t Decode(void* buffer, uint32_t bytes);

    QvMpegDecoder* Decoder() const { return m_decoder; }

protected:
    QvMpegSource(QvBankDataFile* file, const uint8_t* header, const uint8_t* data);
    ~QvMpegSource() override;
    // A new open decoder over the entry's data, or null.
    virtual QvMpegDecoder* MakeDecoder() = 0;

    QvMpegDecoder* m_decoder = nullptr;
    uint32_t m_entryLength = 0;   // bytes of coded data
    uint32_t m_headerLength = 0;  // the decoded length the header gives, when known
    bool m_lengthKnown = false;
    uint16_t m_headerRate = 0;    // Hz, until a decoder reports its own
};

class QvMpegMemorySource : public QvMpegSource {
    DEEPS_POOLED_SOURCE()
public:
    // header: the entry's header in a mapped bank's view (its data follows).
    QvMpegMemorySource(QvBankDataFile* file, const uint8_t* header);

protected:
    QvMpegDecoder* MakeDecoder() override;
};

class QvMpegFileSource : public QvMpegSource {
    DEEPS_POOLED_SOURCE()
public:
    // header: a copy of entry index's header.
    QvMpegFileSource(QvBankDataFile* file, const uint8_t* header, uint32_t index);
    void Rewind() override;

protected:
    QvMpegDecoder* MakeDecoder() override;

private:
    QvFileReader m_reader;
};
