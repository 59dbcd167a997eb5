/*
 * Decodes a bit-packed stream into float samples, one block per channel at a time. Start reads the
 * stream's settings, then each DecodeBlock call reads 12 filter coefficients per channel, builds
 * an excitation from coded pulses plus a delayed copy of earlier excitation, and runs it through a
 * recursive 12-tap filter. Excitation history, filter memory and coefficients carry over between
 * blocks, so blocks must be decoded in stream order. The bit reader must be started before the
 * decoder, and the decoder keeps a pointer to it.
 */
#include "sound/FloatBlockDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The 64-entry coefficient table: 0 at 0 and 32, entry 32 - k the negative
// of entry 32 + k; the 32-entry table is entries 16 to 47.
struct CoefficientTable {
    float values[64];
    CoefficientTable()
    {
        static const float upper[31] = {
            0.051587f, 0.103175f, 0.154762f, 0.206349f, 0.257937f, 0.309524f, 0.361111f, 0.412698f,
            0.464286f, 0.515873f, 0.56746f,  0.619048f, 0.670635f, 0.698611f, 0.724405f, 0.750198f,
            0.775992f, 0.801786f, 0.827579f, 0.853373f, 0.879167f, 0.90496f,  0.930754f, 0.951637f,
            0.958085f, 0.964534f, 0.970982f, 0.977431f, 0.983879f, 0.990327f, 0.996776f,
        };
        values[0] = 0.0f;
        values[32] = 0.0f;
        // For k = 1 this sets entry 33 to 0.051587 and entry 31 to -0.051587. Every magnitude
        // stays below 1, which keeps the lattice filter built from these values stable.
        for (int k = 1; k <= 31; ++k) {
            values[32 + k] = upper[k - 1];
            values[32 - k] = -upper[k - 1];
        }
    }
};

const CoefficientTable kTable;

} // namespace

void QvFloatBlockBitReader::StartMemory(const uint8_t* data, uint32_t length)
{
    m_data = data;
    m_reader = nullptr;
    m_length = data ? length : 0;
    m_taken = 0;
    m_buffer = NextByte();
    m_count = 8;
}

void QvFloatBlockBitReader::StartFile(QvFileReader* reader, uint32_t length)
{
    m_data = nullptr;
    m_reader = reader;
    m_length = reader ? length : 0;
    m_taken = 0;
    // Reset before NextByte, which loads the first file block straight away.
    m_blockLength = m_blockPos = m_fileRead = 0;
    m_buffer = NextByte();
    m_count = 8;
}

uint8_t QvFloatBlockBitReader::NextByte()
{
    const uint64_t index = m_taken++;
    // Past the end the stream continues as zero bits. This also ends the loops in DecodePulses
    // that count 1 bits, so truncated data can't keep them running.
    if (index >= m_length)
        return 0;
    if (m_data)
        return m_data[index];
    if (m_blockPos >= m_blockLength) {
        // The next 8,192 bytes, never past the entry (the next entry
        // follows it in the file).
        const uint32_t want = std::min<uint32_t>(sizeof m_block, m_length - m_fileRead);
        m_blockLength = m_reader ? m_reader->Read(m_block, want) : 0;
        m_fileRead += m_blockLength;
        m_blockPos = 0;
        if (m_blockLength == 0)
            return 0;
    }
    return m_block[m_blockPos++];
}

uint32_t QvFloatBlockBitReader::Read(int bits)
{
    // Bits are taken from the low end. At least 8 are held between calls, so a read may ask for up
    // to 8 and one new byte restores the level: from 8 bits, reading 6 leaves 2, and the next byte
    // goes in at bit 2 to make 10.
    const uint32_t value = m_buffer & ((1u << bits) - 1);
    m_buffer >>= bits;
    m_count -= bits;
    if (m_count < 8) {
        m_buffer |= uint32_t(NextByte()) << m_count;
        m_count += 8;
    }
    return value;
}

// ---------------------------------------------------------------------------

int16_t QvFloatBlockDecoder::ToSample(float value)
{
    const float r = std::nearbyint(value);
    // Only NaN differs from itself. It and out-of-range values are handled first because
    // converting them to an integer is undefined.
    if (!(r == r))
        return 0;
    if (r >= 32767.0f)
        return 32767;
    if (r <= -32768.0f)
        return -32768;
    return int16_t(r);
}

void QvFloatBlockDecoder::Start(QvFloatBlockBitReader* reader, bool stereoBit)
{
    m_reader = reader;
    m_stereo = stereoBit ? reader->Read(1) != 0 : false;
    m_mode = reader->Read(1) != 0;
    // Each field is read in its own statement because the order of the reads is the order of the
    // bits in the stream.
    const int a = int(reader->Read(4));
    const int b = int(reader->Read(4));
    const int c = int(reader->Read(6));
    const float r = 1.04f + 0.001f * float(c);
    for (Channel& ch : m_channels) {
        std::memset(&ch, 0, sizeof ch);
        ch.threshold = 32 - a;
        // The gains form a geometric series. With b = 3 and c = 10 they start at 32 and grow by
        // 1.05: 32, 33.6, 35.28 and so on.
        float g = float((b + 1) * 8);
        for (float& gain : ch.gains) {
            gain = g;
            g = g * r;
        }
    }
}

void QvFloatBlockDecoder::DecodeBlock()
{
    if (!m_reader)
        return;
    // The channels' blocks follow each other in the one bit stream, so the first must be fully
    // decoded before the second.
    DecodeChannel(m_channels[0]);
    if (m_stereo)
        DecodeChannel(m_channels[1]);
}

void QvFloatBlockDecoder::DecodePulses(float* pulses, bool voiced, int step, int phase)
{
    QvFloatBlockBitReader& in = *m_reader;
    int context = 0;
    for (int p = 0; p < kSubBlock; p += step) {
        // The simple code: 0 gives a zero pulse, 11 gives +2 and 10 gives -2.
        if (!voiced) {
            if (in.Read(1) == 0)
                pulses[p + phase] = 0.0f;
            else
                pulses[p + phase] = in.Read(1) ? 2.0f : -2.0f;
            continue;
        }
        // Count the leading 1 bits of the prefix code, at most 8 (context
        // 0) or 7 (context 1).
        const int limit = context == 0 ? 8 : 7;
        int ones = 0;
        while (ones < limit && in.Read(1) == 1)
            ++ones;
        int magnitude = 0;
        bool run = false;
        bool large = false;
        if (ones == limit) {
            run = true; // all ones: a zero run
        } else if (ones == limit - 1) {
            // In context 0, the bits 1111111 0 110 1 decode as +9: seven ones and a 0 select this
            // case, two more ones raise 7 to 9, the 0 ends the count and the last bit is the sign.
            large = true; // ones then 0: a large value
        } else if (context == 0) {
            // 00 -> 0, 01 -> -1, 10 -> +1, 1^k 0 s (k >= 2) -> magnitude k.
            if (ones == 0) {
                pulses[p + phase] = in.Read(1) ? -1.0f : 0.0f;
                context = 0;
                continue;
            }
            if (ones == 1) {
                pulses[p + phase] = 1.0f;
                context = 0;
                continue;
            }
            magnitude = ones;
        } else {
            // 00 -> 0, 01s -> 1, 10s -> 2, 1^k 0 s (k >= 2) -> magnitude k + 1.
            if (ones == 0) {
                if (in.Read(1) == 0) {
                    pulses[p + phase] = 0.0f;
                    context = 0;
                    continue;
                }
                magnitude = 1;
            } else if (ones == 1) {
                magnitude = 2;
            } else {
                magnitude = ones + 1;
            }
        }
        if (run) {
            // A run is 7 to 70 pulses long and is cut at the end of the sub-block. With step 1 at
            // p = 10, a length field of 0 clears pulses 10 to 16 and decoding resumes at 17.
            const int count = int(in.Read(6)) + 7;
            int written = 0;
            for (; written < count && p < kSubBlock; ++written, p += step)
                pulses[p + phase] = 0.0f;
            p -= step; // the loop's own step follows
            context = 0;
            continue;
        }
        if (large) {
            magnitude = 7;
            while (in.Read(1) == 1)
                ++magnitude;
        }
        const bool positive = in.Read(1) != 0;
        pulses[p + phase] = positive ? float(magnitude) : -float(magnitude);
        // The size of this pulse chooses the prefix code for the next one.
        context = magnitude == 1 ? 0 : 1;
    }
}

// Turns the lattice coefficients s into the direct filter taps h. It feeds an impulse through the
// lattice, then solves each tap from the response so far by subtracting what the earlier taps
// account for. If only s[0] is nonzero, say 0.5, then h[0] is -0.5 and the other taps are 0.
void QvFloatBlockDecoder::Taps(const float* s, float* h)
{
    float storage[12];
    float* l = storage + 1; // l[-1] .. l[10]
    for (int j = 0; j <= 10; ++j)
        l[j] = s[j];
    l[-1] = 1.0f;
    float y[12];
    for (int i = 0; i < 12; ++i) {
        float x = -l[10] * s[11];
        // Runs downwards because l[j] needs the value l[j - 1] had before this pass.
        for (int j = 10; j >= 0; --j) {
            x = x - l[j - 1] * s[j];
            l[j] = l[j - 1] + x * s[j];
        }
        l[-1] = x;
        y[i] = x;
        for (int n = 0; n < i; ++n)
            x = x - y[i - 1 - n] * h[n];
        h[i] = x;
    }
}

void QvFloatBlockDecoder::DecodeChannel(Channel& c)
{
    QvFloatBlockBitReader& in = *m_reader;
    float target[12];
    const uint32_t first = in.Read(6);
    target[0] = kTable.values[first];
    // The raw 6-bit index, not the table value, selects the pulse code for all four sub-blocks.
    const bool voiced = int32_t(first) < c.threshold;
    for (int k = 1; k < 4; ++k)
        target[k] = kTable.values[in.Read(6)];
    // The last eight coefficients use 5 bits, covering entries 16 to 47, from -0.750198 to
    // 0.724405.
    for (int k = 4; k < 12; ++k)
        target[k] = kTable.values[16 + in.Read(5)];
    float step[12];
    // A quarter of the way per stage: from 0 to 0.2 the filter uses 0.05, 0.1, 0.15 and 0.2.
    for (int k = 0; k < 12; ++k)
        step[k] = (target[k] - c.coefficients[k]) * 0.25f;

    float* work = c.x + kHistory;
    for (int sub = 0; sub < 4; ++sub) {
        const int lag = int(in.Read(8));
        const float pitchGain = float(in.Read(4)) / 15.0f;
        float gain = c.gains[in.Read(6)];
        // Five zeros of padding on each side for the interpolation.
        float padded[kSubBlock + 10] = {};
        float* pulses = padded + 5;
        if (!m_mode) {
            DecodePulses(pulses, voiced, 1, 0);
        } else {
            const int phase = int(in.Read(1));
            const bool zeroFill = in.Read(1) != 0;
            DecodePulses(pulses, voiced, 2, phase);
            if (!zeroFill) {
                // Fills the positions between the decoded pulses. Every neighbour used is an odd
                // distance away, so it is a decoded pulse or padding and never a value filled in
                // by this loop.
                for (int m = 1 - phase; m < kSubBlock; m += 2)
                    pulses[m] = 0.01803268f * (pulses[m - 5] + pulses[m + 5]) -
                                0.11459156f * (pulses[m - 3] + pulses[m + 3]) +
                                0.59738594f * (pulses[m - 1] + pulses[m + 1]);
                gain = gain * 0.5f;
            }
        }
        // The delay is a whole sub-block plus lag, so the copied values lie before pos, in
        // finished excitation.
        const int pos = kHistory + kSubBlock * sub;
        for (int i = 0; i < kSubBlock; ++i) {
            // A delay that reaches before the history takes 0 there.
            const int from = pos - kSubBlock - lag + i;
            const float past = from >= 0 ? c.x[from] : 0.0f;
            c.x[pos + i] = gain * pulses[i] + pitchGain * past;
        }
    }
    // The last 324 excitation values are the next block's history.
    std::memmove(c.x, c.x + kBlock, sizeof(float) * kHistory);
    float excitation[kBlock];
    std::memcpy(excitation, c.x + kHistory, sizeof excitation);

    float h[12];
    for (int stage = 0; stage < 4; ++stage) {
        for (int k = 0; k < 12; ++k)
            c.coefficients[k] = c.coefficients[k] + step[k];
        Taps(c.coefficients, h);
        const int begin = 12 * stage;
        // The first three stages last 12 samples each and the fourth covers the rest, so the
        // target coefficients apply from sample 36 on.
        const int end = stage < 3 ? begin + 12 : kBlock;
        for (int n = begin; n < end; ++n) {
            float y = excitation[n];
            for (int k = 0; k < 12; ++k)
                y = y + h[k] * c.memory[k];
            // Shifted from the oldest end so nothing is overwritten early. memory[0] holds the
            // latest output, and the memory runs on into the next block.
            for (int k = 11; k > 0; --k)
                c.memory[k] = c.memory[k - 1];
            c.memory[0] = y;
            work[n] = y;
        }
    }
}
