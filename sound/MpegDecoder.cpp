#include "sound/MpegDecoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "library/SystemInfo.h"
#include "sound/SoundDevice.h"

DEEPS_DEFINE_SOURCE_POOL(QvMpegDecoder)
DEEPS_DEFINE_SOURCE_POOL(QvMpegFileDecoder)

namespace {

// -1 until first asked: then from the processor's MMX feature flag.
std::atomic<int> g_fixedPath{-1};
std::atomic<int> g_halfRateOverride{-1};

// Indexed by rateIndex: the three MPEG-1 rates, then those of MPEG-2, then those of MPEG 2.5, in
// the order of the header's rate field.
constexpr uint32_t kRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// kbit/s by bitrate index (0 free format, 15 reserved: both refused).
constexpr uint16_t kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // low rates, Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},         // low rates, Layers II, III
};

// Quantisation classes: levels, bits per code (per group of three for the
// grouped classes), grouped.
struct QuantClass {
    uint32_t levels;
    int bits;
    bool grouped;
};
// The position in this table is the class number used by the allocation rows and both factor
// tables, so the order must not change. In a grouped class one code carries three values: 3 levels
// make 27 combinations and fit in 5 bits, where three separate 2-bit codes would take 6.
constexpr QuantClass kClasses[17] = {
    {3, 5, true},    {5, 7, true},    {7, 3, false},   {9, 10, true},    {15, 4, false},   {31, 5, false},
    {63, 6, false},  {127, 7, false}, {255, 8, false}, {511, 9, false},  {1023, 10, false}, {2047, 11, false},
    {4095, 12, false}, {8191, 13, false}, {16383, 14, false}, {32767, 15, false}, {65535, 16, false},
};

// Layer II allocation rows: the allocation field's width and the class of
// each nonzero allocation.
struct AllocRow {
    int bits;
    int8_t classes[15];
};
constexpr AllocRow kRowHighLow = {4, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
constexpr AllocRow kRowHighMid = {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}};
constexpr AllocRow kRowHighUpper = {3, {0, 1, 2, 3, 4, 5, 16}};
constexpr AllocRow kRowHighTop = {2, {0, 1, 16}};
constexpr AllocRow kRowLowRateLow = {4, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
constexpr AllocRow kRowLowRateHigh = {3, {0, 1, 3, 4, 5, 6, 7}};
constexpr AllocRow kRowLsfLow = {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}};
constexpr AllocRow kRowLsfTop = {2, {0, 1, 3}};

struct AllocTable {
    int sblimit;
    const AllocRow* rows[32];
};

// Rows from sblimit on stay null, so loops over subbands must stop at the table's own sblimit.
AllocTable MakeTable(int sblimit, int kind)
{
    AllocTable table{sblimit, {}};
    for (int sb = 0; sb < sblimit; ++sb) {
        const AllocRow* row = nullptr;
        if (kind == 0) // the higher bitrates per channel (27 or 30 subbands)
            row = sb < 3 ? &kRowHighLow : sb < 11 ? &kRowHighMid : sb < 23 ? &kRowHighUpper : &kRowHighTop;
        else if (kind == 1) // the lowest bitrates per channel (8 or 12)
            row = sb < 2 ? &kRowLowRateLow : &kRowLowRateHigh;
        else // the low sampling frequencies
            row = sb < 4 ? &kRowLsfLow : sb < 11 ? &kRowLowRateHigh : &kRowLsfTop;
        table.rows[sb] = row;
    }
    return table;
}

struct DecoderTables {
    AllocTable tables[5]; // 27, 30, 8, 12 subbands, low sampling frequencies
    // Requantised value x scalefactor = m x factor, m = 2v - (levels - 1):
    // factor = scalefactor / levels.
    float floatFactor[17][64];
    // The same x 2^42: the finest classes under the smallest scalefactors
    // keep their precision.
    int64_t fixedFactor[17][64];
    // The grouped codes split into three values: the 27 codes of 3 levels,
    // then the 125 of 5, then the 729 of 9 (every value below 9).
    uint8_t groups[27 + 125 + 729][3];
};

// Where a grouped class's codes start in the split table.
int GroupBase(uint32_t levels)
{
    return levels == 3 ? 0 : levels == 5 ? 27 : 27 + 125;
}

const DecoderTables& Tables()
{
    static const DecoderTables tables = [] {
        DecoderTables t{};
        t.tables[0] = MakeTable(27, 0);
        t.tables[1] = MakeTable(30, 0);
        t.tables[2] = MakeTable(8, 1);
        t.tables[3] = MakeTable(12, 1);
        t.tables[4] = MakeTable(30, 2);
        // Three steps of the scalefactor index s halve the factor: 3 levels give 2/3 with s = 0
        // and 1/3 with s = 3. Index 63 keeps a factor of 0; both layer decoders refuse it before
        // they look here.
        for (int c = 0; c < 17; ++c)
            for (int s = 0; s < 63; ++s) {
                const double factor = std::pow(2.0, 1.0 - s / 3.0) / kClasses[c].levels;
                t.floatFactor[c][s] = float(factor);
                t.fixedFactor[c][s] = std::llround(std::ldexp(factor, 42));
            }
        // The first value is the lowest digit in base levels: code 5 of 3 levels splits into 2, 1,
        // 0, since 5 = 2 + 1 x 3.
        for (uint32_t levels : {3u, 5u, 9u})
            for (uint32_t code = 0; code < levels * levels * levels; ++code)
                for (uint32_t i = 0, v = code; i < 3; ++i, v /= levels)
                    t.groups[GroupBase(levels) + int(code)][i] = uint8_t(v % levels);
        return t;
    }();
    return tables;
}

// Most significant bit first; bits past the body read as 0.
class BitReader {
public:
    BitReader(const uint8_t* data, uint32_t length) : m_p(data), m_end(data + length) {}
    // n: 1..16 bits.
    uint32_t Read(int n)
    {
        if (m_count < n)
            Refill();
        const uint32_t value = uint32_t(m_cache >> (64 - n));
        m_cache <<= n;
        m_count -= n;
        return value;
    }

    // Three fields of n bits (n: 1..16).
    void Read3(int n, uint32_t* a, uint32_t* b, uint32_t* c)
    {
        if (m_count < 3 * n)
            Refill();
        *a = uint32_t(m_cache >> (64 - n));
        *b = uint32_t((m_cache << n) >> (64 - n));
        *c = uint32_t((m_cache << 2 * n) >> (64 - n));
        m_cache <<= 3 * n;
        m_count -= 3 * n;
    }

private:
    // The m_count unread bits sit at the top of m_cache. A refill leaves at least 56 of them,
    // enough for the 48 that Read3 may take at once.
    void Refill()
    {
        if (m_end - m_p >= 8) {
            // Eight bytes at once; the bits past the whole bytes claimed
            // are the stream's own next bits, so a later refill that ORs
            // them in again changes nothing.
            uint64_t word;
            std::memcpy(&word, m_p, 8);
            m_cache |= __builtin_bswap64(word) >> m_count;
            // Claims the whole bytes that fit: with 5 bits left, (63 - 5) >> 3 = 7 bytes are taken
            // and the count becomes 61.
            const int bytes = (63 - m_count) >> 3;
            m_p += bytes;
            m_count += 8 * bytes;
            return;
        }
        while (m_count <= 56) {
            const uint64_t byte = m_p < m_end ? *m_p++ : 0;
            m_cache |= byte << (56 - m_count);
            m_count += 8;
        }
    }
    const uint8_t* m_p;
    const uint8_t* m_end;
    uint64_t m_cache = 0;
    int m_count = 0;
};

uint32_t ReadBigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// m x factor in units of 2^-14, rounded and saturated. m is at least
// -(levels - 1), so the value never reaches -2 (-32,768); a code above the
// top level (all ones, which the standard leaves unused) can pass +2.
int16_t FixedSample(int m, int64_t factor)
{
    // The factor carries 2^42, so a shift by 28 leaves units of 2^-14, and adding 2^27 first
    // rounds to nearest. The top code of 3 levels with scalefactor 0 has m = 2: 2 x 2/3 x 16,384
    // gives 21,845.
    const int64_t value = (int64_t(m) * factor + (int64_t(1) << 27)) >> 28;
    return int16_t(value < 32767 ? value : 32767);
}

} // namespace

void SetMpegFixedPath(bool on)
{
    g_fixedPath.store(on ? 1 : 0);
}

bool MpegFixedPath()
{
    int value = g_fixedPath.load();
    if (value < 0) {
        // The packed 16-bit multiply-add the fixed path needs is there on
        // every processor of this platform; the feature flag is the record.
        QvProcessorInfo info;
        IdentifyProcessor(info);
        int expected = -1;
        // The exchange succeeds only while the value is still -1, so a SetMpegFixedPath call made
        // during the detection wins; the second load picks up whichever value stands.
        g_fixedPath.compare_exchange_strong(expected, info.HasMmx() ? 1 : 0);
        value = g_fixedPath.load();
    }
    return value != 0;
}

void SetMpegHalfRateOverride(int value)
{
    g_halfRateOverride.store(value);
}

bool MpegHalfRate()
{
    const int forced = g_halfRateOverride.load();
    return forced < 0 ? DecoderHalfRate() : forced != 0;
}

// word is the header's four bytes, the first one most significant. *header is written only when
// the whole word is accepted, so a caller's old values survive a refusal.
bool ParseMpegHeader(uint32_t word, MpegFrameHeader* header)
{
    // An 11-bit sync: MPEG 2.5 headers have bit 20 clear.
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const uint32_t version = (word >> 19) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5, 1 reserved
    const uint32_t layerField = (word >> 17) & 3;
    const uint32_t bitrateIndex = (word >> 12) & 15;
    const uint32_t rateField = (word >> 10) & 3;
    // Reserved version, layer and rate fields are refused here. With bitrate indexes 0 and 15 gone
    // as well, h.bitrate cannot be 0, which Start relies on when it divides by the frame length.
    if (version == 1 || layerField == 0 || rateField == 3 || bitrateIndex == 0 || bitrateIndex == 15)
        return false;
    MpegFrameHeader h;
    h.layer = int(4 - layerField);
    h.protection = int((word >> 16) & 1);
    h.bitrateIndex = int(bitrateIndex);
    h.padding = int((word >> 9) & 1);
    h.mode = int((word >> 6) & 3);
    h.modeExtension = int((word >> 4) & 3);
    h.mpeg25 = version == 0;
    h.lowSampling = version != 3;
    h.rateIndex = int(rateField) + (version == 3 ? 0 : version == 2 ? 3 : 6);
    h.channels = h.mode == 3 ? 1 : 2;
    h.sampleRate = kRates[h.rateIndex];
    const int table = h.lowSampling ? (h.layer == 1 ? 3 : 4) : h.layer - 1;
    h.bitrate = kBitrates[table][bitrateIndex];
    if (h.layer == 1)
        h.bodyLength = (h.bitrate * 12000 / h.sampleRate + uint32_t(h.padding)) * 4 - 4;
    else
        h.bodyLength = h.bitrate * 144000 / h.sampleRate + uint32_t(h.padding) - 4;
    *header = h;
    return true;
}

// ---------------------------------------------------------------------------

QvMpegDecoder::~QvMpegDecoder()
{
    Close();
}

// A null pointer counts as length 0 and fails with -1, as does data without a valid header at its
// very first byte: there is no search for a sync further on.
int32_t QvMpegDecoder::Open(const uint8_t* data, uint32_t length)
{
    if (m_open)
        Close();
    m_data = data;
    m_length = data ? length : 0;
    if (FirstFrameHeader() != 0)
        return -1;
    Start();
    return 0;
}

// Needs m_header and m_length from the open functions. The half-rate and arithmetic choices are
// taken here and held until the next Start, so a later SetMpegHalfRateOverride or SetMpegFixedPath
// does not disturb an open decoder, whose m_frameBytes depends on them.
void QvMpegDecoder::Start()
{
    m_halfRate = MpegHalfRate();
    m_fixed = MpegFixedPath();
    for (int ch = 0; ch < 2; ++ch) {
        m_floatSynthesis[ch].Reset();
        m_fixedSynthesis[ch].Reset();
    }
    const MpegFrameHeader& h = m_header;
    m_outputRate = m_halfRate ? h.sampleRate / 2 : h.sampleRate;
    const uint32_t samples = h.layer == 1 ? 384 : 1152;
    // Layer II in stereo: 1,152 x 2 x 2 = 4,608 bytes a frame, 2,304 at half rate.
    m_frameBytes = samples * uint32_t(h.channels) * 2;
    if (m_halfRate)
        m_frameBytes /= 2;
    // The frame count from the average frame length: L whole units plus
    // r hundredths of a unit per (rate / 100) frames, units of u bytes.
    const uint64_t rate100 = h.sampleRate / 100;
    const uint64_t bitrate = h.bitrate;
    uint64_t u, whole, remainder;
    if (h.layer == 1) {
        u = 4;
        whole = bitrate * 12000 / h.sampleRate;
        remainder = (bitrate * 12000 % h.sampleRate) / 100;
    } else {
        u = 1;
        whole = bitrate * 144000 / h.sampleRate;
        remainder = (bitrate * 144000 % h.sampleRate) / 100;
    }
    // Adding u keeps the last frame in the count when its length was rounded down. Layer II at 192
    // kbit/s and 44,100 Hz has whole = 626 and remainder = 414, so 100 frames average 62,693.9
    // bytes; data of 62,693 bytes gives 62,694 x 441 / 276,480 = 100, where without u it would
    // give 99.
    const uint64_t frames = (uint64_t(m_length) + u) * rate100 / (u * (rate100 * whole + remainder));
    m_frameCount = uint32_t(std::min<uint64_t>(frames, 0xFFFFFFFFu));
    m_totalBytes = uint64_t(m_frameCount) * samples * uint32_t(h.channels) * 2;
    Reset();
    m_open = true;
}

void QvMpegDecoder::Close()
{
    m_open = false;
}

// offset must be the first byte of a frame header, because NextFrameHeader does not search for
// one. Staged samples belong to the old position and are dropped.
void QvMpegDecoder::SeekBytes(uint32_t offset)
{
    m_next = offset;
    m_stagingBytes = m_stagingOffset = 0;
}

int32_t QvMpegDecoder::FirstFrameHeader()
{
    if (!m_data || m_length < 4)
        return 1;
    MpegFrameHeader h;
    if (!ParseMpegHeader(ReadBigEndian(m_data), &h))
        return 1;
    m_header = h;
    return 0;
}

bool QvMpegDecoder::AcceptFrame(const MpegFrameHeader& next)
{
    // Bitrate, padding and the stereo coding may change from frame to
    // frame; what sizes the output may not.
    return next.layer == m_header.layer && next.channels == m_header.channels &&
           next.rateIndex == m_header.rateIndex;
}

int32_t QvMpegDecoder::NextFrameHeader()
{
    // SeekBytes may have put m_next past the end; testing that first keeps the unsigned
    // subtraction from wrapping.
    if (!m_data || m_next > m_length || m_length - m_next < 4)
        return 1;
    MpegFrameHeader h;
    if (!ParseMpegHeader(ReadBigEndian(m_data + m_next), &h) || !AcceptFrame(h))
        return 1;
    const uint32_t body = m_next + 4;
    // A body cut short by the end of the data ends the stream.
    if (m_length - body < h.bodyLength)
        return 1;
    m_header = h;
    m_body = m_data + body;
    m_bodyLength = h.bodyLength;
    m_next = body + h.bodyLength;
    return 0;
}

void QvMpegDecoder::Reset()
{
    m_next = 0;
    m_ended = false;
    m_stagingBytes = m_stagingOffset = 0;
}

// out must hold m_frameBytes. A refused header or body ends the stream and is not skipped; a Layer
// III header parses, but no branch decodes it, so it ends the stream too. After a false return out
// may hold part of a frame, since the layer decoders write set by set.
bool QvMpegDecoder::DecodeFrame(int16_t* out)
{
    if (!m_open || m_ended)
        return false;
    bool decoded = false;
    if (NextFrameHeader() == 0) {
        if (m_header.layer == 1)
            decoded = DecodeLayer1(out);
        else if (m_header.layer == 2)
            decoded = DecodeLayer2(out);
    }
    if (!decoded)
        m_ended = true;
    return decoded;
}

// Returns the bytes written; fewer than asked means that the stream ended or is not open. Frames
// go straight into the buffer while a whole one fits, the address is even and nothing is staged,
// otherwise through m_staging. With 4,608-byte frames a request for 10,000 bytes decodes two in
// place and copies 784 bytes of a third, whose other 3,824 open the next call.
uint32_t QvMpegDecoder::Decode(void* buffer, uint32_t bytes)
{
    if (!m_open || m_frameBytes == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t written = 0;
    while (written < bytes) {
        const uint32_t space = bytes - written;
        const bool aligned = (reinterpret_cast<uintptr_t>(out + written) & 1) == 0;
        if (m_stagingOffset < m_stagingBytes || space < m_frameBytes || !aligned) {
            if (m_stagingOffset >= m_stagingBytes) {
                if (!DecodeFrame(m_staging))
                    break;
                m_stagingBytes = m_frameBytes;
                m_stagingOffset = 0;
            }
            const uint32_t n = std::min(space, m_stagingBytes - m_stagingOffset);
            std::memcpy(out + written, reinterpret_cast<const uint8_t*>(m_staging) + m_stagingOffset, n);
            m_stagingOffset += n;
            written += n;
        } else {
            // written moves only after success, so whatever a failed frame left in the buffer is
            // not counted.
            if (!DecodeFrame(reinterpret_cast<int16_t*>(out + written)))
                break;
            written += m_frameBytes;
        }
    }
    return written;
}

// Turns one set of 32 subband values per channel into 32 samples per channel, 16 at half rate. The
// filters carry state from set to set, so the sets must come in stream order, silent ones
// included. Only the array of the path in use is read: fixed when m_fixed is set, else floats.
void QvMpegDecoder::Synthesize(float (*floats)[32], int16_t (*fixed)[32], int16_t* out)
{
    const int channels = m_header.channels;
    if (m_fixed && channels == 2) {
        alignas(16) int16_t pcm[2][32];
        m_fixedSynthesis[0].Synthesize(fixed[0], pcm[0], 1, m_halfRate);
        m_fixedSynthesis[1].Synthesize(fixed[1], pcm[1], 1, m_halfRate);
        MpegInterleave(pcm[0], pcm[1], out, m_halfRate ? 16 : 32);
        return;
    }
    for (int ch = 0; ch < channels; ++ch) {
        if (m_fixed)
            m_fixedSynthesis[ch].Synthesize(fixed[ch], out + ch, channels, m_halfRate);
        else
            m_floatSynthesis[ch].Synthesize(floats[ch], out + ch, channels, m_halfRate);
    }
}

bool QvMpegDecoder::DecodeLayer1(int16_t* out)
{
    const DecoderTables& t = Tables();
    BitReader bits(m_body, m_bodyLength);
    if (m_header.protection == 0)
        bits.Read(16); // the check word, not checked
    const int channels = m_header.channels;
    // In joint stereo the subbands from the bound on share one set of values between the channels:
    // mode extension 0 gives 4, extension 3 gives 16. Otherwise the bound is 32 and nothing is
    // shared.
    const int bound = m_header.mode == 1 ? 4 * m_header.modeExtension + 4 : 32;
    int cls[2][32];      // quantisation class, -1 when not allocated
    int scale[2][32] = {};
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (sb >= bound && ch == 1) {
                cls[1][sb] = cls[0][sb];
                continue;
            }
            const uint32_t allocation = bits.Read(4);
            if (allocation == 15)
                return false; // forbidden
            // n = allocation + 1 bits: 2^n - 1 levels.
            const int n = int(allocation) + 1;
            cls[ch][sb] = allocation == 0 ? -1 : n == 2 ? 0 : n == 3 ? 2 : n;
        }
    }
    // The scalefactors of all subbands come before the first sample in the stream, so they need a
    // pass of their own. Index 63 has no factor in the tables and is refused.
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (cls[ch][sb] >= 0) {
                scale[ch][sb] = int(bits.Read(6));
                if (scale[ch][sb] == 63)
                    return false;
            }
    float floats[2][32] = {};
    int16_t fixed[2][32] = {};
    const int perSet = (m_halfRate ? 16 : 32) * channels;
    for (int s = 0; s < 12; ++s) {
        for (int sb = 0; sb < 32; ++sb) {
            // Kept across the channel loop: from the bound on, channel 1 reads no bits and scales
            // channel 0's m with its own scalefactor.
            int m = 0;
            for (int ch = 0; ch < channels; ++ch) {
                const int c = cls[ch][sb];
                if (c < 0) {
                    floats[ch][sb] = 0.0f;
                    fixed[ch][sb] = 0;
                    continue;
                }
                if (sb < bound || ch == 0) {
                    const QuantClass& q = kClasses[c];
                    m = int(2 * bits.Read(q.bits)) - int(q.levels - 1);
                }
                if (m_fixed)
                    fixed[ch][sb] = FixedSample(m, t.fixedFactor[c][scale[ch][sb]]);
                else
                    floats[ch][sb] = float(m) * t.floatFactor[c][scale[ch][sb]];
            }
        }
        Synthesize(floats, fixed, out + s * perSet);
    }
    return true;
}

// Works in two stages: the allocations, scalefactor choices and scalefactors are read and
// condensed into plan, then 12 granules of three sets each, 1,152 samples per channel at full
// rate, are decoded from it.
bool QvMpegDecoder::DecodeLayer2(int16_t* out)
{
    const DecoderTables& t = Tables();
    BitReader bits(m_body, m_bodyLength);
    if (m_header.protection == 0)
        bits.Read(16); // the check word, not checked
    const MpegFrameHeader& h = m_header;
    const int channels = h.channels;
    int kind;
    if (h.lowSampling) {
        kind = 4;
    } else {
        // The table follows the bitrate per channel: 192 kbit/s in stereo at 44,100 Hz gives 96
        // and table 1 with 30 subbands, while the same bitrate at 48,000 Hz gives table 0 with 27.
        const uint32_t perChannel = channels == 2 ? h.bitrate / 2 : h.bitrate;
        if (h.sampleRate == 48000)
            kind = perChannel >= 56 ? 0 : 2;
        else if (perChannel >= 96)
            kind = 1;
        else if (perChannel >= 56)
            kind = 0;
        else
            kind = h.sampleRate == 32000 ? 3 : 2;
    }
    const AllocTable& table = t.tables[kind];
    const int sblimit = table.sblimit;
    // The bound cannot pass the table: mode extension 3 asks for 16, but a table of 8 subbands
    // gives 8, and then nothing is shared.
    const int bound = h.mode == 1 ? std::min(4 * h.modeExtension + 4, sblimit) : sblimit;

    int cls[2][32];
    for (int sb = 0; sb < sblimit; ++sb) {
        const AllocRow& row = *table.rows[sb];
        for (int ch = 0; ch < channels; ++ch) {
            if (sb >= bound && ch == 1) {
                cls[1][sb] = cls[0][sb];
                continue;
            }
            const uint32_t allocation = bits.Read(row.bits);
            cls[ch][sb] = allocation == 0 ? -1 : row.classes[allocation - 1];
        }
    }
    int scfsi[2][32] = {};
    for (int sb = 0; sb < sblimit; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (cls[ch][sb] >= 0)
                scfsi[ch][sb] = int(bits.Read(2));
    int scale[2][32][3] = {};
    for (int sb = 0; sb < sblimit; ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            if (cls[ch][sb] < 0)
                continue;
            int* s = scale[ch][sb];
            // The two-bit choice says which of the frame's three parts share a scalefactor: 0
            // none, 1 the first two, 2 all three, 3 the last two. The stream holds one index for
            // each distinct value.
            switch (scfsi[ch][sb]) {
            case 0:
                s[0] = int(bits.Read(6));
                s[1] = int(bits.Read(6));
                s[2] = int(bits.Read(6));
                break;
            case 1:
                s[0] = s[1] = int(bits.Read(6));
                s[2] = int(bits.Read(6));
                break;
            case 2:
                s[0] = s[1] = s[2] = int(bits.Read(6));
                break;
            default:
                s[0] = int(bits.Read(6));
                s[1] = s[2] = int(bits.Read(6));
                break;
            }
            if (s[0] == 63 || s[1] == 63 || s[2] == 63)
                return false;
        }

    // The coded subbands in stream order, with their factors per part.
    // Subbands that are not allocated stay 0 for the whole frame.
    struct Coded {
        int bits;                  // per code (per group of three when grouped)
        uint32_t limit;            // grouped: levels^3 valid codes; 0 when not grouped
        const uint8_t (*split)[3]; // grouped: the split of this class's first code
        int centre;                // levels - 1
        int count;                 // channels that take the values (two above the bound)
        int channel[2];            // the channels that take the values
        int sb;
        int codes;                 // fixed path: codes a field can hold when at most 9, else 0
        // Fixed path, classes of at most 9 codes: each code's value under
        // the current part's factor, the same FixedSample gives.
        int16_t byCode[2][9];
        int64_t fixedFactor[2][3];
        float floatFactor[2][3];
    };
    // The largest tables have 30 subbands, so two channels need at most 60 entries.
    Coded plan[64];
    int planned = 0;
    const bool fixedPath = m_fixed;
    for (int sb = 0; sb < sblimit; ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            const bool shared = sb >= bound;
            if (shared && ch == 1)
                continue;
            const int c = cls[ch][sb];
            if (c < 0)
                continue;
            const QuantClass& q = kClasses[c];
            Coded& e = plan[planned++];
            e.bits = q.bits;
            e.limit = q.grouped ? q.levels * q.levels * q.levels : 0;
            e.split = q.grouped ? t.groups + GroupBase(q.levels) : nullptr;
            e.centre = int(q.levels - 1);
            e.count = shared ? channels : 1;
            e.channel[0] = ch;
            e.channel[1] = 1;
            e.sb = sb;
            // Small classes get a table lookup in place of a multiplication per value. An
            // ungrouped field can hold any bit pattern, so the 7-level class counts 8 codes, its
            // unused all-ones code included; the 15-level class has 16 and is left out.
            const int codes = q.grouped ? int(q.levels) : 1 << q.bits;
            e.codes = codes <= 9 ? codes : 0;
            for (int k = 0; k < e.count; ++k) {
                const int taker = k == 0 ? ch : 1;
                for (int part = 0; part < 3; ++part) {
                    if (fixedPath)
                        e.fixedFactor[k][part] = t.fixedFactor[c][scale[taker][sb][part]];
                    else
                        e.floatFactor[k][part] = t.floatFactor[c][scale[taker][sb][part]];
                }
            }
        }
    float floats[3][2][32] = {};
    int16_t fixed[3][2][32] = {};
    const int perSet = (m_halfRate ? 16 : 32) * channels;
    for (int granule = 0; granule < 12; ++granule) {
        const int part = granule / 4;
        // A part lasts 4 granules, so the value tables are renewed at granules 0, 4 and 8.
        if (fixedPath && granule % 4 == 0) {
            for (int index = 0; index < planned; ++index) {
                Coded& e = plan[index];
                for (int k = 0; k < e.count; ++k)
                    for (int v = 0; v < e.codes; ++v)
                        e.byCode[k][v] = FixedSample(2 * v - e.centre, e.fixedFactor[k][part]);
            }
        }
        for (int index = 0; index < planned; ++index) {
            const Coded& e = plan[index];
            uint32_t v0, v1, v2;
            if (e.limit) {
                const uint32_t code = bits.Read(e.bits);
                // 5 bits hold 32 patterns, but 3 levels make only 27 codes; a higher one would
                // index past the rows of its class.
                if (code >= e.limit)
                    return false; // forbidden
                const uint8_t* split = e.split[code];
                v0 = split[0], v1 = split[1], v2 = split[2];
            } else {
                bits.Read3(e.bits, &v0, &v1, &v2);
            }
            if (fixedPath && e.codes) {
                const int sb = e.sb;
                const int ch = e.channel[0];
                fixed[0][ch][sb] = e.byCode[0][v0];
                fixed[1][ch][sb] = e.byCode[0][v1];
                fixed[2][ch][sb] = e.byCode[0][v2];
                if (e.count == 2) {
                    fixed[0][1][sb] = e.byCode[1][v0];
                    fixed[1][1][sb] = e.byCode[1][v1];
                    fixed[2][1][sb] = e.byCode[1][v2];
                }
                continue;
            }
            // Centres the codes on 0: for 15 levels, code 0 gives -14, code 7 gives 0 and code 14
            // gives 14.
            const int m0 = int(2 * v0) - e.centre;
            const int m1 = int(2 * v1) - e.centre;
            const int m2 = int(2 * v2) - e.centre;
            for (int k = 0; k < e.count; ++k) {
                const int ch = e.channel[k];
                if (fixedPath) {
                    const int64_t factor = e.fixedFactor[k][part];
                    fixed[0][ch][e.sb] = FixedSample(m0, factor);
                    fixed[1][ch][e.sb] = FixedSample(m1, factor);
                    fixed[2][ch][e.sb] = FixedSample(m2, factor);
                } else {
                    const float factor = e.floatFactor[k][part];
                    floats[0][ch][e.sb] = float(m0) * factor;
                    floats[1][ch][e.sb] = float(m1) * factor;
                    floats[2][ch][e.sb] = float(m2) * factor;
                }
            }
        }
        // The three values of a subband follow each other in time, so each belongs to its own set;
        // granule 2 writes sets 6, 7 and 8.
        for (int i = 0; i < 3; ++i)
            Synthesize(floats[i], fixed[i], out + (3 * granule + i) * perSet);
    }
    return true;
}

// ---------------------------------------------------------------------------

int32_t QvMpegFileDecoder::OpenFile(QvFileReader* reader, uint32_t length)
{
    if (m_open)
        Close();
    m_reader = reader;
    m_length = reader ? length : 0;
    if (FirstFrameHeader() != 0)
        return -1;
    // FirstFrameHeader has moved the reader 4 bytes on, but the first frame must be read from its
    // header.
    m_reader->Seek(0);
    Start();
    return 0;
}

int32_t QvMpegFileDecoder::FirstFrameHeader()
{
    if (!m_reader || m_length < 4)
        return 1;
    uint8_t bytes[4];
    m_reader->Seek(0);
    if (m_reader->Read(bytes, 4) != 4)
        return 1;
    MpegFrameHeader h;
    if (!ParseMpegHeader(ReadBigEndian(bytes), &h))
        return 1;
    m_header = h;
    return 0;
}

int32_t QvMpegFileDecoder::NextFrameHeader()
{
    if (!m_reader)
        return 1;
    // The reader's own position marks the next frame here, not m_next, so nothing else may move
    // the reader between frames.
    const uint32_t position = m_reader->Tell();
    if (position > m_length || m_length - position < 4)
        return 1;
    uint8_t bytes[4];
    if (m_reader->Read(bytes, 4) != 4)
        return 1;
    MpegFrameHeader h;
    if (!ParseMpegHeader(ReadBigEndian(bytes), &h) || !AcceptFrame(h))
        return 1;
    // Never past the entry's data (the next entry follows it in the file).
    if (m_length - position - 4 < h.bodyLength || h.bodyLength > kMpegMaxBody)
        return 1;
    // The size check above keeps this read within m_input. A short read ends the stream before
    // m_header changes.
    if (m_reader->Read(m_input, h.bodyLength) != h.bodyLength)
        return 1;
    m_header = h;
    m_body = m_input;
    m_bodyLength = h.bodyLength;
    return 0;
}

// Both positions must move: the base class drops the staged samples, and the reader is what
// NextFrameHeader follows.
void QvMpegFileDecoder::SeekBytes(uint32_t offset)
{
    QvMpegDecoder::SeekBytes(offset);
    if (m_reader)
        m_reader->Seek(offset);
}

void QvMpegFileDecoder::Reset()
{
    QvMpegDecoder::Reset();
    if (m_reader)
        m_reader->Seek(0);
}
