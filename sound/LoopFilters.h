#pragma once
// The filters that move through the inner's data: QvLoopFilter plays the
// whole data a number of times, QvLoopRegionFilter repeats the entry's loop
// region and then plays on to the end, QvStartOffsetFilter starts the data
// at a time into it. They keep the chain's identifier and hand it on, and
// set read flags bit 0 (end at once) before they read.
#include <cstdint>

#include "sound/ForwardingFilter.h"
#include "sound/SourcePool.h"

class QvLoopFilter : public QvForwardingFilter {
    DEEPS_POOLED_SOURCE()
public:
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    void StoreParameters(VoiceDescriptor* descriptor) override;
    void SetId(uint32_t id) override;

    int32_t Count() const { return m_count; }

protected:
    // Counts one pass; true when passes remain.
    bool CountPass();

    int32_t m_count = 9999; // plays left; 9999 plays for ever and is never counted down

private:
    uint32_t m_passBytes = 0; // bytes delivered since the last rewind
    bool m_rewound = false;   // the current pass started at the beginning of the data
};

class QvLoopRegionFilter : public QvLoopFilter {
    DEEPS_POOLED_SOURCE()
public:
    // header: the entry's 40-byte header (loop start and end, bytes).
    explicit QvLoopRegionFilter(const uint8_t* header);
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;

    uint32_t LoopStart() const { return m_loopStart; }
    uint32_t LoopEnd() const { return m_loopEnd; }

private:
    uint32_t m_loopStart = 0;
    uint32_t m_loopEnd = 0;
    bool m_done = false; // the passes are over: play on to the end of the data
};

class QvStartOffsetFilter : public QvForwardingFilter {
    DEEPS_POOLED_SOURCE()
public:
    void SetId(uint32_t id) override;
    // Moves the inner to ms milliseconds into its data (wrapped by the
    // length when past it), on a whole frame. -1 without an inner.
    int32_t MoveToOffset(uint32_t ms);
};
