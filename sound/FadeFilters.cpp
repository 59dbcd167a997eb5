/*
 * Applies linear gain ramps to 16-bit data pulled from an inner source. Both filters read the
 * inner source into the caller's buffer and then scale part of it in place, carrying the sample
 * position from one read to the next so the ramp continues across buffers. Fade lengths are in
 * bytes while the gain step is per sample, hence the factors of 2.
 */
#include "sound/FadeFilters.h"

#include <algorithm>
#include <cmath>

#include "sound/SampleMath.h"
#include "sound/VoiceDescriptor.h"

DEEPS_DEFINE_SOURCE_POOL(QvFadeInFilter)
DEEPS_DEFINE_SOURCE_POOL(QvFadeOutFilter)


// ---------------------------------------------------------------------------

int32_t* QvFadeInFilter::Open(int32_t* result, VoiceDescriptor* descriptor)
{
    QvAudioSource::Open(result, descriptor);
    if (*result != 0)
        return result;
    if (descriptor && (descriptor->flags & kVoiceFadeLength)) {
        m_fadeLength = descriptor->fadeLength;
        // Two bytes make a sample: a fade of 8,820 bytes covers 4,410 samples, so the step is
        // 1/4,410. A length of 0 must not reach the division.
        m_step = m_fadeLength ? 2.0f / float(m_fadeLength) : 0.0f;
    }
    return result;
}

int32_t QvFadeInFilter::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    if (!m_inner)
        return 1;
    const int32_t result = m_inner->Read(buffer, wanted, delivered, flags);
    // Limits the scaling to what is left of the fade. The inner min keeps the unsigned subtraction
    // from wrapping.
    const uint32_t k = std::min(*delivered, m_fadeLength - std::min(m_done, m_fadeLength));
    m_done += k;
    SampleMath::Ramp(static_cast<uint8_t*>(buffer), k / 2, 0.0f, m_step, m_scaled);
    m_scaled += k / 2;
    // With a fade length of 0 this is already true on the first read, whose data passes unscaled.
    if (m_done >= m_fadeLength || result == 1)
        Finish();
    return result;
}

void QvFadeInFilter::SetId(uint32_t id)
{
    if (m_inner)
        m_inner->SetId(id);
}

// ---------------------------------------------------------------------------

int32_t* QvFadeOutFilter::Open(int32_t* result, VoiceDescriptor* descriptor)
{
    QvAudioSource::Open(result, descriptor);
    if (*result != 0)
        return result;
    if (descriptor && (descriptor->flags & kVoiceFadeLength)) {
        m_fadeLength = descriptor->fadeLength;
        const uint32_t total = GetLength();
        // A sound shorter than its fade is faded over its whole length. With 100,000 bytes and a
        // 20,000-byte fade, the fade starts at 80,000 and the step is -0.0001.
        const uint32_t c = std::min(m_fadeLength, total);
        m_fadeStart = total - c;
        m_step = c ? -2.0f / float(c) : 0.0f;
    }
    return result;
}

int32_t QvFadeOutFilter::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    if (!m_inner)
        return 1;
    if (!m_fading) {
        const int32_t result = m_inner->Read(buffer, wanted, delivered, flags);
        if (result != 0)
            return result;
        m_delivered += *delivered;
        // With the fade at 80,000 and reads of 9,216 bytes, this turns true after the eighth read,
        // at 73,728. The next read then skips 6,272 bytes and scales the remaining 1,472 samples.
        if (uint64_t(m_delivered) + kStreamBufferBytes >= m_fadeStart)
            m_fading = true;
        return 0;
    }
    const uint32_t skip = m_fadeStart > m_delivered ? m_fadeStart - m_delivered : 0;
    const int32_t result = m_inner->Read(buffer, wanted, delivered, flags);
    // Only the bytes the inner delivered are scaled.
    if (*delivered > skip) {
        const uint32_t count = (*delivered - skip) / 2;
        SampleMath::Ramp(static_cast<uint8_t*>(buffer) + skip, count, 1.0f, m_step, m_scaled);
        m_scaled += count;
    }
    m_delivered += *delivered;
    // The gain the next sample would get.
    const float gain = float(m_scaled) * m_step + 1.0f;
    // Ends the sound once the gain is used up, even if the inner source has more data. An error
    // from the inner source is passed on, and any other ending becomes 1.
    if (result != 0 || !(gain > 0.0f)) {
        m_fading = false;
        return result < 0 ? result : 1;
    }
    return 0;
}

void QvFadeOutFilter::SetId(uint32_t id)
{
    if (m_inner)
        m_inner->SetId(id);
}
