#pragma once
// QvForwardingFilter: the base of the filters that answer for the leaf below
// them (fades, loops, loop regions, start offsets): the sample rate, rewind
// and the leaf's fields are handed to the inner source (0 without one).
#include <cstdint>

#include "sound/AudioSource.h"

class QvForwardingFilter : public QvAudioSource {
public:
    uint16_t GetSampleRate() override { return m_inner ? m_inner->GetSampleRate() : 0; }
    void Rewind() override
    {
        if (m_inner)
            m_inner->Rewind();
    }
    void SetData(const uint8_t* data) override
    {
        if (m_inner)
            m_inner->SetData(data);
    }
    const uint8_t* GetData() override { return m_inner ? m_inner->GetData() : nullptr; }
    void SetPosition(uint32_t bytes) override
    {
        if (m_inner)
            m_inner->SetPosition(bytes);
    }
    uint32_t GetPosition() override { return m_inner ? m_inner->GetPosition() : 0; }
    void SetLength(uint32_t bytes) override
    {
        if (m_inner)
            m_inner->SetLength(bytes);
    }
    uint32_t GetLength() override { return m_inner ? m_inner->GetLength() : 0; }
    void SetSampleRate(uint32_t hz) override
    {
        if (m_inner)
            m_inner->SetSampleRate(hz);
    }
    uint32_t GetBitsPerSample() override { return m_inner ? m_inner->GetBitsPerSample() : 0; }
    uint32_t GetChannels() override { return m_inner ? m_inner->GetChannels() : 0; }
};
