/*
 * Hands stored PCM to the caller block by block: copied from memory, read through a file reader,
 * or thinned to every second sample from either. Each Read sets delivered to the bytes it wrote.
 * The first two let DrainStep answer before they touch the data and leave the end to ReachEnd,
 * while the half-rate source answers 1 at the end by itself. The file source keeps its position in
 * its reader; the other two count in m_position.
 */
#include "sound/PcmSources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/BankDataFile.h"

DEEPS_DEFINE_SOURCE_POOL(QvPcmMemorySource)
DEEPS_DEFINE_SOURCE_POOL(QvPcmFileSource)
DEEPS_DEFINE_SOURCE_POOL(QvPcmHalfRateSource)

namespace {

// A float count of bytes as a 32-bit count, rounded to nearest.
uint32_t RoundBytes(float value)
{
    // Written as a negated test so that a NaN also gives 0.
    if (!(value > 0.0f))
        return 0;
    // This is the largest float below 2^32; from here on the result saturates instead of
    // overflowing the conversion.
    if (value >= 4294967040.0f)
        return 0xFFFFFFFFu;
    return uint32_t(std::lrint(value));
}

} // namespace

// ---------------------------------------------------------------------------

QvPcmMemorySource::QvPcmMemorySource(QvBankDataFile* file, const uint8_t* header)
    : QvSampleSource(file, header, header ? header + kEntryHeaderSize : nullptr), m_available(m_length)
{
}

int32_t QvPcmMemorySource::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    const int32_t drained = DrainStep(delivered);
    if (drained >= 0)
        return drained;
    // Without data the end is 0, so the call copies nothing and goes straight to ReachEnd.
    const uint32_t end = m_data ? std::min(m_length, m_available) : 0;
    // Comparing first keeps the unsigned subtraction from wrapping when the position lies past the
    // end. With end 1000, position 900 and 256 wanted, n is 100.
    const uint32_t n = m_position < end ? std::min(wanted, end - m_position) : 0;
    if (n) {
        std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
    }
    *delivered = n;
    if (m_position >= end)
        return ReachEnd(n, flags);
    return 0;
}

// ---------------------------------------------------------------------------

QvPcmFileSource::QvPcmFileSource(QvBankDataFile* file, const uint8_t* header, uint32_t index)
    : QvSampleSource(file, header, nullptr)
{
    // The reader starts at the first data byte, so its positions count from 0 like those of mapped
    // data.
    if (file)
        m_reader = QvFileReader(file->GetFileHandle(), uint64_t(file->GetEntryFileOffset(index)) + kEntryHeaderSize);
}

int32_t QvPcmFileSource::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    const int32_t drained = DrainStep(delivered);
    if (drained >= 0)
        return drained;
    const uint32_t position = m_reader.Tell();
    const uint32_t n = position < m_length ? std::min(wanted, m_length - position) : 0;
    const uint32_t got = m_reader.Read(buffer, n);
    *delivered = got;
    // A short read (the file ended early) is the end of the data: the
    // bytes the header promised are not there to be played.
    if (m_reader.Tell() >= m_length || got < n)
        return ReachEnd(got, flags);
    return 0;
}

void QvPcmFileSource::Rewind()
{
    // The base class does not know the reader, which holds the position, so both must be reset.
    QvSampleSource::Rewind();
    m_reader.Reset();
}

// ---------------------------------------------------------------------------

QvPcmHalfRateSource::QvPcmHalfRateSource(QvBankDataFile* file, const uint8_t* header, uint32_t halfRate,
                                         uint32_t index)
    : QvSampleSource(file, header, nullptr)
{
    m_streamed = file && file->IsStreamed();
    if (m_streamed)
        m_reader = QvFileReader(file->GetFileHandle(), uint64_t(file->GetEntryFileOffset(index)) + kEntryHeaderSize);
    else if (header) {
        // Without a header m_available stays 0 and Read reports the end at once.
        m_data = header + kEntryHeaderSize;
        m_available = m_length;
    }
    const uint16_t entryRate = header ? ParseEntryHeader(header).sampleRate : 0;
    // A rate of 0 counts as 11,025 Hz, as everywhere a rate divides.
    m_ratio = float(halfRate) / float(entryRate ? entryRate : 11025);
    // What comes out: 16-bit mono at the channel's half rate.
    m_format = kFormat16Bit | kFormatMono;
    SetSampleRate(halfRate);
}

uint32_t QvPcmHalfRateSource::CopySamples(uint8_t* out, uint32_t offset, uint32_t count)
{
    if (!m_streamed) {
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(out + 2 * size_t(i), m_data + offset + 4 * size_t(i), 2);
        return count;
    }
    uint8_t staging[2048];
    // That is 512 samples, which span 4 * 511 + 2 = 2046 bytes.
    constexpr uint32_t kBatch = (sizeof staging + 2) / 4; // samples whose 2 bytes fit
    uint32_t copied = 0;
    while (copied < count) {
        const uint32_t batch = std::min(count - copied, kBatch);
        // The last sample needs only its own 2 bytes; reading the 2 skipped ones after it could
        // run past the entry.
        const uint32_t bytes = 4 * (batch - 1) + 2;
        // The previous batch stopped 2 bytes short of the next wanted sample, so each batch seeks
        // afresh.
        m_reader.Seek(offset + 4 * copied);
        const uint32_t got = m_reader.Read(staging, bytes);
        // Counts only complete samples: 7 bytes hold two, at bytes 0 and 4.
        const uint32_t whole = got >= 2 ? (got - 2) / 4 + 1 : 0;
        for (uint32_t i = 0; i < whole; ++i)
            std::memcpy(out + 2 * size_t(copied + i), staging + 4 * size_t(i), 2);
        copied += whole;
        if (whole < batch)
            break;
    }
    return copied;
}

int32_t QvPcmHalfRateSource::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t*)
{
    *delivered = 0;
    const uint32_t end = m_streamed ? m_length : std::min(m_length, m_available);
    if (m_position >= end)
        return 1;
    const uint32_t remaining = end - m_position;
    // With 1000 bytes left at ratio 0.5, at most 500 bytes, or 250 samples, come out.
    const uint32_t n = std::min(wanted, RoundBytes(float(remaining) * m_ratio));
    // Sample i sits at byte 4i from the position: never past the data.
    const uint32_t fit = remaining >= 2 ? (remaining - 2) / 4 + 1 : 0;
    const uint32_t want = std::min(n / 2, fit);
    const uint32_t samples = CopySamples(static_cast<uint8_t*>(buffer), m_position, want);
    *delivered = 2 * samples;
    if (samples == 0 || samples < want) {
        // Nothing more can come out (a tiny ratio, or the file ended).
        m_position = end;
        return 1;
    }
    // Converts output bytes back to source bytes: 200 delivered at ratio 0.5 advance 400. At least
    // 1 keeps the position moving.
    const uint32_t advance = std::max(1u, RoundBytes(float(*delivered) / m_ratio));
    // Comparing with remaining before adding avoids a wrap when advance is very large.
    m_position = advance >= remaining ? end : m_position + advance;
    return m_position >= end ? 1 : 0;
}
