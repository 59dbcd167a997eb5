/*
 * Plays MPEG audio entries of a sound bank as 16-bit PCM, with the coded data either in memory or
 * read through a file reader. The shared base class creates its decoder on the first open, through
 * a factory method each leaf supplies, and only then settles the decoded length and channel flags.
 * Reads need that decoder: they advance a byte position towards the length and hand over to the
 * drain steps at the end.
 */
#include "sound/MpegSources.h"

#include <algorithm>

#include "sound/BankDataFile.h"

DEEPS_DEFINE_SOURCE_POOL(QvMpegMemorySource)
DEEPS_DEFINE_SOURCE_POOL(QvMpegFileSource)

QvMpegSource::QvMpegSource(QvBankDataFile* file, const uint8_t* header, const uint8_t* data)
    : QvSampleSource(file, header, data)
{
    if (!header)
        return;
    const SampleEntryHeader fields = ParseEntryHeader(header);
    m_entryLength = fields.dataLength;
    m_lengthKnown = (fields.format & kEntryCodedVariant) != 0;
    // The loop start field doubles as the decoded length; OpenDecoder uses it only when the
    // coded-variant flag is set.
    m_headerLength = fields.loopStart;
    m_headerRate = fields.sampleRate;
    m_format = uint8_t((m_format & ~kFormat8Bit) | kFormat16Bit);
}

QvMpegSource::~QvMpegSource()
{
    CloseDecoder();
}

uint16_t QvMpegSource::GetSampleRate()
{
    if (m_decoder)
        return uint16_t(m_decoder->OutputRate());
    return m_headerRate ? m_headerRate : 11025;
}

uint32_t QvMpegSource::GetChannels()
{
    return (m_format & kFormatMono) ? 1 : 2;
}

int32_t QvMpegSource::OpenDecoder()
{
    if (!m_decoder) {
        // On failure m_decoder stays null, so a later call tries again.
        m_decoder = MakeDecoder();
        if (!m_decoder)
            return -1;
        uint64_t decoded = m_lengthKnown ? m_headerLength : m_decoder->TotalOutputBytes();
        if (m_decoder->HalfRate())
            decoded /= 2;
        const uint32_t frame = 2 * m_decoder->Channels();
        // Whole sample frames only: in half-rate stereo, 10,006 bytes halve to 5,003 and round
        // down to 5,000.
        decoded -= decoded % frame;
        // The cap is itself a whole number of frames, 0xFFFFFFFC for stereo, so clamping cannot
        // split one.
        m_length = uint32_t(std::min<uint64_t>(decoded, 0xFFFFFFFFu - 0xFFFFFFFFu % frame));
        m_format = uint8_t(m_format & ~(kFormatMono | kFormatStereo));
        m_format |= m_decoder->Channels() == 2 ? kFormatStereo : kFormatMono;
    }
    return m_position < m_length ? 0 : -1;
}

void QvMpegSource::CloseDecoder()
{
    if (!m_decoder)
        return;
    m_decoder->Close();
    delete m_decoder; // back to its pool
    m_decoder = nullptr;
}

uint32_t QvMpegSource::Decode(void* buffer, uint32_t bytes)
{
    return m_decoder ? m_decoder->Decode(buffer, bytes) : 0;
}

int32_t* QvMpegSource::Open(int32_t* result, VoiceDescriptor*)
{
    *result = OpenDecoder();
    return result;
}

int32_t QvMpegSource::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    // A negative answer means no drain is under way and decoding goes on; anything else is the
    // final result.
    const int32_t drained = DrainStep(delivered);
    if (drained >= 0)
        return drained;
    // With 1,000 bytes left and 4,096 wanted, n is 1,000 and ReachEnd gets 5,096.
    const uint32_t n = m_position < m_length ? std::min(wanted, m_length - m_position) : 0;
    const uint32_t got = n ? Decode(buffer, n) : 0;
    m_position += got;
    *delivered = got;
    // Fewer bytes than asked: the stream ended before its decoded length.
    // The drain covers the whole buffer asked for as well as the bytes
    // delivered.
    if (got < n || m_position >= m_length)
        return ReachEnd(uint32_t(std::min<uint64_t>(uint64_t(wanted) + got, 0xFFFFFFFFu)), flags);
    return 0;
}

void QvMpegSource::Rewind()
{
    QvSampleSource::Rewind();
    if (m_decoder)
        m_decoder->Reset();
}

// ---------------------------------------------------------------------------

QvMpegMemorySource::QvMpegMemorySource(QvBankDataFile* file, const uint8_t* header)
    : QvMpegSource(file, header, header ? header + kEntryHeaderSize : nullptr)
{
}

QvMpegDecoder* QvMpegMemorySource::MakeDecoder()
{
    if (!m_data)
        return nullptr;
    auto* decoder = new QvMpegDecoder;
    if (decoder->Open(m_data, m_entryLength) != 0) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

QvMpegFileSource::QvMpegFileSource(QvBankDataFile* file, const uint8_t* header, uint32_t index)
    : QvMpegSource(file, header, nullptr)
{
    // Widening before the addition keeps the data offset from wrapping at 32 bits.
    if (file)
        m_reader = QvFileReader(file->GetFileHandle(), uint64_t(file->GetEntryFileOffset(index)) + kEntryHeaderSize);
}

QvMpegDecoder* QvMpegFileSource::MakeDecoder()
{
    auto* decoder = new QvMpegFileDecoder;
    if (decoder->OpenFile(&m_reader, m_entryLength) != 0) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

void QvMpegFileSource::Rewind()
{
    // The base class resets only an existing decoder, so the reader is taken back here in either
    // case.
    m_reader.Reset();
    QvMpegSource::Rewind();
}
