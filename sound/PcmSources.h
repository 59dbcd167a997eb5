#pragma once
// The PCM leaves: little-endian samples copied as they are stored.
//
// QvPcmMemorySource copies straight from a mapped bank's view;
// QvPcmFileSource reads a streamed bank's file through its own reader;
// QvPcmHalfRateSource plays 16-bit mono data on a channel that runs at half
// its rate, producing every second sample, from either kind of bank.
#include <cstdint>

#include "sound/SampleSource.h"
#include "sound/SourcePool.h"

class QvPcmMemorySource : public QvSampleSource {
    DEEPS_POOLED_SOURCE()
public:
    // header: the entry's header in a mapped bank's view (its data follows).
    QvPcmMemorySource(QvBankDataFile* file, const uint8_t* header);
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;

private:
    uint32_t m_available = 0; // bytes behind m_data that the bank checked
};

class QvPcmFileSource : public QvSampleSource {
    DEEPS_POOLED_SOURCE()
public:
    // header: a copy of entry index's header; the data is read from the
    // bank's file at the entry's offset + 40.
    QvPcmFileSource(QvBankDataFile* file, const uint8_t* header, uint32_t index);
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    void Rewind() override;
    // The position is the reader's, so start offsets and loop regions act
    // on streamed data as on mapped data.
    void SetPosition(uint32_t bytes) override { m_reader.Seek(bytes); }
    uint32_t GetPosition() override { return m_reader.Tell(); }

private:
    QvFileReader m_reader;
};

class QvPcmHalfRateSource : public QvSampleSource {
    DEEPS_POOLED_SOURCE()
public:
    // halfRate: half the channel's rate, in Hz. A streamed bank's entry
    // (index) is read through a reader, a mapped one from the view.
    QvPcmHalfRateSource(QvBankDataFile* file, const uint8_t* header, uint32_t halfRate, uint32_t index);
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;

    float Ratio() const { return m_ratio; }

private:
    // Copies count samples, every second 16-bit value from data byte
    // offset on; answers the samples copied (fewer at a short read).
    uint32_t CopySamples(uint8_t* out, uint32_t offset, uint32_t count);

    float m_ratio = 1.0f; // half the channel's rate / the entry's rate
    uint32_t m_available = 0;
    bool m_streamed = false;
    QvFileReader m_reader;
};
