#pragma once
// The float block leaves: QvFloatBlockMemorySource decodes an entry's data in
// a mapped bank's view, QvFloatBlockFileSource streams it through the bank's
// file. Output: 16-bit samples, interleaved when the entry is stereo, at the
// entry's sample rate.
#include <cstdint>

#include "sound/FloatBlockDecoder.h"
#include "sound/SampleSource.h"
#include "sound/SourcePool.h"

class QvFloatBlockSource : public QvSampleSource {
public:
    uint16_t GetSampleRate() override { return m_rate ? m_rate : 11025; }
    uint32_t GetBitsPerSample() override { return 16; }
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    void Rewind() override;
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    void SetPosition(uint32_t) override {}

    // Restarts the stream from its first byte with every channel cleared;
    // the first read decodes a block.
    virtual void StartDecoder();

protected:
    QvFloatBlockSource(QvBankDataFile* file, const uint8_t* header, const uint8_t* data);
    ~QvFloatBlockSource() override;
    // Points the bit reader at the start of the data.
    virtual void StartReader() = 0;

    QvFloatBlockBitReader* m_bits = nullptr; // made on first use
    QvFloatBlockDecoder m_decoder;
    uint32_t m_entryLength = 0;
    uint16_t m_rate = 0;
    bool m_stereoBit = true; // the stream starts with its stereo bit
    int m_blockPos = QvFloatBlockDecoder::kBlock; // samples of the block delivered
    bool m_started = false;
};

class QvFloatBlockMemorySource : public QvFloatBlockSource {
    DEEPS_POOLED_SOURCE()
public:
    QvFloatBlockMemorySource(QvBankDataFile* file, const uint8_t* header);

protected:
    void StartReader() override;
};

class QvFloatBlockFileSource : public QvFloatBlockSource {
    DEEPS_POOLED_SOURCE()
public:
    QvFloatBlockFileSource(QvBankDataFile* file, const uint8_t* header, uint32_t index);

protected:
    void StartReader() override;

private:
    QvFileReader m_reader;
};
