/*
 * Plays float block coded entries as 16-bit samples through the QvSampleSource interface.
 * StartDecoder has the leaf class point the bit reader at the data, in memory or in a file, and
 * then lets the decoder read the stream header. Read hands out the current block frame by frame
 * and decodes another when m_blockPos reaches kBlock. The end of the sound comes from the bit
 * reader, not from a sample count.
 */
#include "sound/FloatBlockSources.h"

#include "sound/BankDataFile.h"

DEEPS_DEFINE_SOURCE_POOL(QvFloatBlockMemorySource)
DEEPS_DEFINE_SOURCE_POOL(QvFloatBlockFileSource)

QvFloatBlockSource::QvFloatBlockSource(QvBankDataFile* file, const uint8_t* header, const uint8_t* data)
    : QvSampleSource(file, header, data)
{
    if (!header)
        return;
    const SampleEntryHeader fields = ParseEntryHeader(header);
    m_entryLength = fields.dataLength;
    m_rate = fields.sampleRate;
    m_stereoBit = (fields.format & kEntryCodedVariant) == 0;
    // The entry holds coded data, but Read hands out 16-bit samples, so the format flags must say
    // 16 bits.
    m_format = uint8_t((m_format & ~kFormat8Bit) | kFormat16Bit);
}

QvFloatBlockSource::~QvFloatBlockSource()
{
    delete m_bits;
}

void QvFloatBlockSource::StartDecoder()
{
    if (!m_bits)
        m_bits = new QvFloatBlockBitReader;
    // The bit reader must be placed before m_decoder.Start, which reads the stream header from it.
    // Setting m_blockPos to kBlock then marks the block as used up, so the next Read decodes
    // before it delivers.
    StartReader();
    m_decoder.Start(m_bits, m_stereoBit);
    m_blockPos = QvFloatBlockDecoder::kBlock;
    m_started = true;
}

int32_t* QvFloatBlockSource::Open(int32_t* result, VoiceDescriptor*)
{
    StartDecoder();
    *result = 0;
    return result;
}

void QvFloatBlockSource::Rewind()
{
    QvSampleSource::Rewind();
    StartDecoder();
}

int32_t QvFloatBlockSource::Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags)
{
    *delivered = 0;
    const int32_t drained = DrainStep(delivered);
    if (drained >= 0)
        return drained;
    if (!m_started)
        StartDecoder();
    const uint32_t channels = GetChannels();
    // Whole frames only: a stereo request for 10 bytes gives 2 frames, 8 bytes.
    const uint32_t frames = wanted / 2 / channels;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t bytes = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        if (m_blockPos >= QvFloatBlockDecoder::kBlock) {
            m_decoder.DecodeBlock();
            m_blockPos = 0;
            // AtEnd already holds once the last byte is taken, so a block that uses up the data
            // exactly counts as the end too.
            if (m_bits->AtEnd()) {
                // The block that reached the end is not delivered.
                m_blockPos = QvFloatBlockDecoder::kBlock;
                m_position += bytes;
                *delivered = bytes;
                return ReachEnd(bytes, flags);
            }
        }
        for (uint32_t ch = 0; ch < channels; ++ch) {
            // A mono stream in a stereo entry plays on both sides.
            const int from = (ch == 1 && m_decoder.Stereo()) ? 1 : 0;
            const int16_t sample = QvFloatBlockDecoder::ToSample(m_decoder.Output(from)[m_blockPos]);
            out[bytes] = uint8_t(uint16_t(sample));
            out[bytes + 1] = uint8_t(uint16_t(sample) >> 8);
            bytes += 2;
        }
        ++m_blockPos;
    }
    m_position += bytes;
    *delivered = bytes;
    return 0;
}

// ---------------------------------------------------------------------------

QvFloatBlockMemorySource::QvFloatBlockMemorySource(QvBankDataFile* file, const uint8_t* header)
    : QvFloatBlockSource(file, header, header ? header + kEntryHeaderSize : nullptr)
{
}

void QvFloatBlockMemorySource::StartReader()
{
    m_bits->StartMemory(m_data, m_entryLength);
}

QvFloatBlockFileSource::QvFloatBlockFileSource(QvBankDataFile* file, const uint8_t* header, uint32_t index)
    : QvFloatBlockSource(file, header, nullptr)
{
    if (file)
        m_reader = QvFileReader(file->GetFileHandle(), uint64_t(file->GetEntryFileOffset(index)) + kEntryHeaderSize);
}

void QvFloatBlockFileSource::StartReader()
{
    m_reader.Reset();
    m_bits->StartFile(&m_reader, m_entryLength);
}
