/*
 * Plays entries as silence by counting bytes only: the constructor settles m_length, and Read
 * moves m_position towards it.
 */
#include "sound/SilentSources.h"

#include <algorithm>
#include <cmath>

#include "sound/BankDataFile.h"

DEEPS_DEFINE_SOURCE_POOL(QvSilentSource)
DEEPS_DEFINE_SOURCE_POOL(QvSilentScaledSource)

QvSilentSource::QvSilentSource(QvBankDataFile* file, const uint8_t* header) : QvSampleSource(file, header, nullptr)
{
}

int32_t QvSilentSource::Read(void*, uint32_t wanted, uint32_t* delivered, uint32_t*)
{
    // Of 10000 bytes, a Read of 9216 returns 0; the next delivers 784 and already returns 1.
    const uint32_t n = m_position < m_length ? std::min(wanted, m_length - m_position) : 0;
    m_position += n;
    *delivered = n;
    return m_position >= m_length ? 1 : 0;
}

QvSilentScaledSource::QvSilentScaledSource(QvBankDataFile* file, const uint8_t* header, uint32_t halfRate)
    : QvSilentSource(file, header)
{
    const uint16_t entryRate = header ? ParseEntryHeader(header).sampleRate : 0;
    // 44100 bytes at 22050 Hz become 22050 at a half rate of 11025.
    const float scaled = float(m_length) * float(halfRate) / float(entryRate ? entryRate : 11025);
    // The first test also turns NaN into 0; values too large for 32 bits saturate.
    m_length = !(scaled > 0.0f) ? 0 : scaled >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(std::lrint(scaled));
    SetSampleRate(halfRate);
}
