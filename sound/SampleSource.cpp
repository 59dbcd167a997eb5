/*
 * Keeps the format, position and end-of-data state that leaves share, and reads streamed data by
 * file offset. At the end of the data ReachEnd normally starts a timed drain, and DrainStep then
 * reports the end only once the last bytes have had time to play.
 */
#include "sound/SampleSource.h"

#include "library/gfx/SystemServices.h"
#include "sound/BankDataFile.h"

QvSampleSource::QvSampleSource(QvBankDataFile* file, const uint8_t* header, const uint8_t* data)
    : m_data(data), m_file(file)
{
    if (m_file)
        m_file->AddRef();
    // Without a header the length and format flags stay 0, but the file reference is held all the
    // same.
    if (!header)
        return;
    const SampleEntryHeader fields = ParseEntryHeader(header);
    m_length = fields.dataLength;
    m_format = (fields.format & kEntryStereo) ? kFormatStereo : kFormatMono;
    m_format |= fields.bitsPerSample == 16 ? kFormat16Bit : kFormat8Bit;
    SetSampleRate(fields.sampleRate);
}

QvSampleSource::~QvSampleSource()
{
    if (m_file)
        m_file->Release();
}

uint16_t QvSampleSource::GetSampleRate()
{
    if (m_format & kFormat22050)
        return 22050;
    if (m_format & kFormat44100)
        return 44100;
    return 11025;
}

// Draining must be cleared too, or DrainStep would go on reporting the old end.
void QvSampleSource::Rewind()
{
    m_position = 0;
    m_draining = false;
}

int32_t* QvSampleSource::Open(int32_t* result, VoiceDescriptor*)
{
    *result = 0;
    return result;
}

void QvSampleSource::SetSampleRate(uint32_t hz)
{
    // Only the rate bits are replaced. Any other rate, such as 48000, is kept as 11025.
    m_format &= uint8_t(~(kFormat11025 | kFormat22050 | kFormat44100));
    if (hz == 22050)
        m_format |= kFormat22050;
    else if (hz == 44100)
        m_format |= kFormat44100;
    else
        m_format |= kFormat11025;
}

int32_t QvSampleSource::DrainStep(uint32_t* delivered)
{
    if (!m_draining)
        return -1;
    *delivered = 0;
    // Unsigned difference: the clock wraps at 2^32.
    return int32_t(GetTimerMilliseconds() - m_drainEnd) >= 0 ? 1 : 0;
}

int32_t QvSampleSource::ReachEnd(uint32_t lastBytes, uint32_t* flags)
{
    uint32_t local = 0;
    if (ReadFlags(flags, local) & kReadEndAtOnce)
        return 1;
    uint64_t frames = lastBytes;
    if (m_format & kFormatStereo)
        frames /= 2;
    if (m_format & kFormat16Bit)
        frames /= 2;
    // For example, 17640 bytes of 16-bit stereo at 44100 are 4410 frames, or 100 ms, so the drain
    // lasts 300 ms.
    const uint64_t playMs = frames * 1000 / GetSampleRate();
    m_drainEnd = GetTimerMilliseconds() + uint32_t(playMs) + kDrainMarginMs;
    m_draining = true;
    return 0;
}

// Knows nothing of the entry's length, so the caller must limit count to the data left.
uint32_t QvFileReader::Read(void* buffer, uint32_t count)
{
    if (m_fd < 0 || count == 0)
        return 0;
    const uint32_t got = uint32_t(ReadFileAt(m_fd, buffer, count, m_dataStart + m_position));
    m_position += got;
    return got;
}
