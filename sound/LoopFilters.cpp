#include "sound/LoopFilters.h"

#include <algorithm>
#include <cmath>

#include "sound/BankDataFile.h"
#include "sound/VoiceDescriptor.h"

DEEPS_DEFINE_SOURCE_POOL(QvLoopFilter)
DEEPS_DEFINE_SOURCE_POOL(QvLoopRegionFilter)
DEEPS_DEFINE_SOURCE_POOL(QvStartOffsetFilter)

int32_t* QvLoopFilter::Open(int32_t* result, VoiceDescriptor* descriptor)
{
    QvAudioSource::Open(result, descriptor);
    if (*result == 0 && descriptor && (descriptor->flags & kVoiceLoopCount))
        m_count = descriptor->loopCount;
    return result;
}

void QvLoopFilter::StoreParameters(VoiceDescriptor* descriptor)
{
    QvAudioSource::StoreParameters(descriptor);
    if (descriptor && (descriptor->flags & kVoiceLoopCount))
        descriptor->loopCount = m_count;
}

void QvLoopFilter::SetId(uint32_t id)
{
    m_id = id;
    if (m_inner)
        m_inner->SetId(id);
}

bool QvLoopFilter::CountPass()
{
    if (m_count != kLoopForever)
        --m_count;
    return m_count > 0;
}

int32_t QvLoopFilter::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    uint32_t local = 0;
    uint32_t& readFlags = ReadFlags(flags, local);
    *delivered = 0;
    if (!m_inner)
        return 1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < wanted) {
        readFlags |= kReadEndAtOnce;
        uint32_t got = 0;
        const int32_t result = m_inner->Read(out + total, wanted - total, &got, &readFlags);
        total += got;
        m_passBytes += got;
        *delivered = total;
        if (result < 0)
            return result;
        if (result == 1) {
            if (!CountPass())
                return 1;
            // A pass from the beginning that gave nothing will give nothing
            // again: the data is empty, and looping it would never end.
            if (m_rewound && m_passBytes == 0)
                return 1;
            m_inner->Rewind();
            m_rewound = true;
            m_passBytes = 0;
        } else if (got == 0) {
            break;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------

QvLoopRegionFilter::QvLoopRegionFilter(const uint8_t* header)
{
    if (header) {
        const SampleEntryHeader fields = ParseEntryHeader(header);
        m_loopStart = fields.loopStart;
        m_loopEnd = fields.loopEnd;
    }
}

int32_t QvLoopRegionFilter::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    if (!m_inner)
        return 1;
    // A region that does not lie inside the data would never reach its end
    // (or ask a negative chunk): it loops the whole entry instead.
    if (!m_done && !(m_loopStart < m_loopEnd && m_loopEnd <= m_inner->GetLength()))
        return QvLoopFilter::Read(buffer, wanted, delivered, flags);
    uint32_t local = 0;
    uint32_t& readFlags = ReadFlags(flags, local);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < wanted) {
        uint32_t chunk = wanted - total;
        if (!m_done) {
            const uint32_t position = m_inner->GetPosition();
            if (position >= m_loopEnd) {
                // Already at or past the end (a start offset behind it).
                if (CountPass())
                    m_inner->SetPosition(m_loopStart);
                if (m_count <= 0 || m_inner->GetPosition() >= m_loopEnd)
                    m_done = true;
                continue;
            }
            chunk = std::min(chunk, m_loopEnd - position);
        }
        readFlags |= kReadEndAtOnce;
        uint32_t got = 0;
        const int32_t result = m_inner->Read(out + total, chunk, &got, &readFlags);
        total += got;
        *delivered = total;
        if (result < 0)
            return result;
        const bool reached = !m_done && m_inner->GetPosition() >= m_loopEnd;
        // A region that ends where the data ends loops like any other: the
        // end of the data counts only once the passes are over.
        if (result == 1 && !reached)
            return 1;
        if (reached) {
            if (CountPass())
                m_inner->SetPosition(m_loopStart);
            else
                m_done = true;
        } else if (got == 0) {
            break;
        }
    }
    if (m_done)
        Finish();
    return 0;
}

// ---------------------------------------------------------------------------

void QvStartOffsetFilter::SetId(uint32_t id)
{
    m_id = id;
    if (m_inner)
        m_inner->SetId(id);
}

int32_t QvStartOffsetFilter::MoveToOffset(uint32_t ms)
{
    if (!m_inner)
        return -1;
    const uint32_t channels = GetChannels() == 2 ? 2 : 1;
    const uint32_t sampleBytes = GetBitsPerSample() == 16 ? 2 : 1;
    float bytes = float(GetSampleRate()) * float(ms) * 0.001f;
    if (channels == 2)
        bytes *= 2.0f;
    if (sampleBytes == 2)
        bytes *= 2.0f;
    uint64_t h = 0;
    if (bytes > 0.0f)
        h = bytes >= 1.8e19f ? UINT64_MAX / 2 : uint64_t(std::llrint(bytes));
    h += h & 3;
    const uint64_t length = GetLength();
    uint64_t position;
    if (length >= h)
        position = h;
    else if (length != 0)
        position = h % length;
    else
        return 0;
    // On a whole frame: half a frame in would swap the channels (or the
    // bytes of a sample) for the rest of the sound.
    const uint32_t frame = channels * sampleBytes;
    position -= position % frame;
    SetPosition(uint32_t(position));
    return 0;
}
