#pragma once
// The fades, over 16-bit samples. QvFadeInFilter raises the gain from 0 to
// 1 over the fade length and then leaves the chain; QvFadeOutFilter lowers
// it from 1 to 0 over the last fade length of the inner's data, starting to
// look one stream buffer (9,216 bytes) ahead so that the buffer that crosses
// the fade's start is scaled in one read. A fade length of 0 leaves the data
// as it is. Both pass the caller's read flags on unchanged and hand the
// chain's identifier to their inner source.
#include <cstdint>

#include "sound/ForwardingFilter.h"
#include "sound/SourcePool.h"

class QvFadeInFilter : public QvForwardingFilter {
    DEEPS_POOLED_SOURCE()
public:
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    void SetId(uint32_t id) override;

private:
    uint32_t m_fadeLength = 0; // bytes
    float m_step = 0.0f;       // gain per sample; the gain starts at 0
    uint32_t m_scaled = 0;     // samples of the fade scaled
    uint32_t m_done = 0;       // bytes of the fade delivered
};

class QvFadeOutFilter : public QvForwardingFilter {
    DEEPS_POOLED_SOURCE()
public:
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    void SetId(uint32_t id) override;

    uint32_t FadeStart() const { return m_fadeStart; }
    float Step() const { return m_step; }
    bool IsFading() const { return m_fading; }

private:
    uint32_t m_fadeLength = 0; // bytes
    float m_step = 0.0f;       // gain per sample (negative); the gain starts at 1
    uint32_t m_scaled = 0;     // samples of the fade scaled
    bool m_fading = false;
    uint32_t m_delivered = 0;  // bytes delivered so far
    uint32_t m_fadeStart = 0;  // bytes into the data
};
