#pragma once
// The silent leaves: an entry whose data is silence of its length. They
// report the bytes as delivered without writing them (the channel fills what
// it was given with silence) and end at once, without a drain.
// QvSilentScaledSource plays the entry on a channel at half its rate: the
// length is scaled to that rate when the source is made.
#include <cstdint>

#include "sound/SampleSource.h"
#include "sound/SourcePool.h"

class QvSilentSource : public QvSampleSource {
    DEEPS_POOLED_SOURCE()
public:
    QvSilentSource(QvBankDataFile* file, const uint8_t* header);
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
};

class QvSilentScaledSource : public QvSilentSource {
    DEEPS_POOLED_SOURCE()
public:
    // halfRate: half the channel's rate, in Hz.
    QvSilentScaledSource(QvBankDataFile* file, const uint8_t* header, uint32_t halfRate);
};
