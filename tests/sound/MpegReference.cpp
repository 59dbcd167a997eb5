#include "sound/MpegReference.h"

#include <algorithm>
#include <cmath>

#include "fixtures/MpegAudioWriter.h"

namespace reference {

namespace {

// Rows follow the decoder's version number (0, 1, 2), columns the header's rate field. Field value
// 3 is rejected before the lookup, so three columns are enough.
const uint32_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
const uint32_t kBitrates[4][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// One subband's choice of quantisers in Layer II: the width of its allocation field, and the step
// count for each nonzero value. Allocation a uses levels[a - 1], so levels must hold 2^bits - 1
// entries; 0 means the subband is silent.
struct Row {
    int bits;
    std::vector<uint32_t> levels;
};

// The number of rows returned is also the number of subbands coded, so it sets how many allocation
// fields are read. Stereo at 192 kbit/s and 44,100 Hz has 96 per channel and gets 30 rows; at
// 48,000 Hz it gets 27.
std::vector<Row> AllocationTable(bool low, uint32_t rate, uint32_t perChannel)
{
    const Row a0{4, {3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535}};
    const Row a1{4, {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535}};
    const Row a2{3, {3, 5, 7, 9, 15, 31, 65535}};
    const Row a3{2, {3, 5, 65535}};
    const Row c0{4, {3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767}};
    const Row c1{3, {3, 5, 9, 15, 31, 63, 127}};
    const Row l0{4, {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383}};
    const Row l2{2, {3, 5, 9}};
    std::vector<Row> rows;
    if (low) {
        for (int sb = 0; sb < 30; ++sb)
            rows.push_back(sb < 4 ? l0 : sb < 11 ? c1 : l2);
    } else if (perChannel <= 48) {
        const int limit = rate == 32000 ? 12 : 8;
        for (int sb = 0; sb < limit; ++sb)
            rows.push_back(sb < 2 ? c0 : c1);
    } else {
        const int limit = (perChannel <= 80 || rate == 48000) ? 27 : 30;
        for (int sb = 0; sb < limit; ++sb)
            rows.push_back(sb < 3 ? a0 : sb < 11 ? a1 : sb < 23 ? a2 : a3);
    }
    return rows;
}

class Bits {
public:
    Bits(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    // Takes the most significant bit first: from byte 0xB4, Get(3) gives 5 and then Get(5) gives
    // 20. Past the end it yields zero bits while the position still advances, so a short frame
    // never reads outside its buffer.
    uint32_t Get(int count)
    {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            const size_t byte = m_pos >> 3;
            const uint32_t bit = byte < m_n ? (m_p[byte] >> (7 - (m_pos & 7))) & 1 : 0;
            v = (v << 1) | bit;
            ++m_pos;
        }
        return v;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
};

// Spreads codes 0 to levels - 1 evenly about zero: with 3 levels they become -2/3, 0 and 2/3 of
// the scale.
double Requantise(uint32_t v, uint32_t levels, double scale)
{
    return (2.0 * v - (levels - 1.0)) / levels * scale;
}

// Three index steps halve the factor: 0 gives 2.0, 3 gives 1.0, 6 gives 0.5.
double Scale(uint32_t index)
{
    return std::pow(2.0, 1.0 - index / 3.0);
}

// The polyphase filter of one channel. v holds the last 16 matrixed blocks of 64, newest first,
// and each Run appends 32 samples to out.
struct Synthesis {
    double v[1024] = {};
    void Run(const double* s, std::vector<double>& out)
    {
        // Runs downward so that a value is copied on before its own slot is overwritten.
        for (int i = 1023; i >= 64; --i)
            v[i] = v[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64.0) * s[k];
            v[i] = sum;
        }
        double u[512];
        // Takes the first half of each even block and the second half of the odd block after it,
        // giving the 512 values that the window is applied to.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                u[i * 64 + j] = v[i * 128 + j];
                u[i * 64 + 32 + j] = v[i * 128 + 96 + j];
            }
        for (int j = 0; j < 32; ++j) {
            double sum = 0.0;
            for (int i = 0; i < 16; ++i)
                sum += u[j + 32 * i] * fixtures::MpegSynthesisWindow(j + 32 * i);
            out.push_back(sum * 32768.0);
        }
    }
};

} // namespace

Decoded DecodeMpeg(const std::vector<uint8_t>& data)
{
    Decoded result;
    Synthesis synthesis[2];
    size_t pos = 0;
    while (pos + 4 <= data.size()) {
        const uint32_t h = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                           data[pos + 3];
        // Without the 11 sync bits the walk ends; there is no search for a later frame.
        if ((h >> 21) != 0x7FF)
            break;
        const int versionBits = int((h >> 19) & 3);
        const int layer = 4 - int((h >> 17) & 3);
        const int bitrateIndex = int((h >> 12) & 15);
        const int rateField = int((h >> 10) & 3);
        if (versionBits == 1 || layer > 2 || layer < 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateField == 3)
            break;
        const int version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
        const bool low = version != 0;
        const uint32_t rate = kRates[version][rateField];
        const uint32_t bitrate = kBitrates[(low ? 2 : 0) + (layer - 1)][bitrateIndex];
        const int padding = int((h >> 9) & 1);
        const int mode = int((h >> 6) & 3);
        const int extension = int((h >> 4) & 3);
        const int channels = mode == 3 ? 1 : 2;
        const size_t frameBytes =
            layer == 1 ? (12000 * bitrate / rate + size_t(padding)) * 4 : 144000 * bitrate / rate + size_t(padding);
        if (pos + frameBytes > data.size())
            break;
        result.channels = channels;
        result.rate = rate;
        // Limited to this frame's bytes, so reading too far gives zeros instead of the next
        // frame's data.
        Bits bits(data.data() + pos + 4, frameBytes - 4);
        // A clear protection bit means a 16-bit checksum follows the header. It is skipped without
        // being compared.
        if (((h >> 16) & 1) == 0)
            bits.Get(16);
        // In joint stereo, subbands from bound up carry one set of allocations and samples for
        // both channels; extension 2 puts it at 12. Scale factors stay separate for each channel.
        const int bound = mode == 1 ? 4 * extension + 4 : 32;
        std::vector<double> pcm[2];
        if (layer == 1) {
            uint32_t alloc[2][32] = {}, scale[2][32] = {};
            for (int sb = 0; sb < 32; ++sb)
                for (int ch = 0; ch < channels; ++ch)
                    alloc[ch][sb] = (sb >= bound && ch == 1) ? alloc[0][sb] : bits.Get(4);
            for (int sb = 0; sb < 32; ++sb)
                for (int ch = 0; ch < channels; ++ch)
                    if (alloc[ch][sb])
                        scale[ch][sb] = bits.Get(6);
            for (int s = 0; s < 12; ++s) {
                double sub[2][32] = {};
                for (int sb = 0; sb < 32; ++sb) {
                    uint32_t v = 0;
                    for (int ch = 0; ch < channels; ++ch) {
                        if (!alloc[ch][sb])
                            continue;
                        const int n = int(alloc[ch][sb]) + 1;
                        // Above the bound the second channel reads nothing and reuses v from the
                        // first, so v is declared outside the channel loop.
                        if (sb < bound || ch == 0)
                            v = bits.Get(n);
                        sub[ch][sb] = Requantise(v, (1u << n) - 1, Scale(scale[ch][sb]));
                    }
                }
                for (int ch = 0; ch < channels; ++ch)
                    synthesis[ch].Run(sub[ch], pcm[ch]);
            }
        } else {
            const uint32_t perChannel = channels == 2 ? bitrate / 2 : bitrate;
            const std::vector<Row> rows = AllocationTable(low, rate, perChannel);
            const int sblimit = int(rows.size());
            const int jbound = std::min(bound, sblimit);
            uint32_t alloc[2][32] = {}, scfsi[2][32] = {}, scale[2][32][3] = {};
            for (int sb = 0; sb < sblimit; ++sb)
                for (int ch = 0; ch < channels; ++ch)
                    alloc[ch][sb] = (sb >= jbound && ch == 1) ? alloc[0][sb] : bits.Get(rows[size_t(sb)].bits);
            for (int sb = 0; sb < sblimit; ++sb)
                for (int ch = 0; ch < channels; ++ch)
                    if (alloc[ch][sb])
                        scfsi[ch][sb] = bits.Get(2);
            for (int sb = 0; sb < sblimit; ++sb)
                for (int ch = 0; ch < channels; ++ch) {
                    if (!alloc[ch][sb])
                        continue;
                    uint32_t* s = scale[ch][sb];
                    // The selector tells which of the frame's three parts share a scale factor,
                    // costing 18, 12, 6 or 12 bits. The reads must stay in this order.
                    switch (scfsi[ch][sb]) {
                    case 0: s[0] = bits.Get(6); s[1] = bits.Get(6); s[2] = bits.Get(6); break;
                    case 1: s[0] = s[1] = bits.Get(6); s[2] = bits.Get(6); break;
                    case 2: s[0] = s[1] = s[2] = bits.Get(6); break;
                    default: s[0] = bits.Get(6); s[1] = s[2] = bits.Get(6); break;
                    }
                }
            for (int granule = 0; granule < 12; ++granule) {
                double sub[3][2][32] = {};
                for (int sb = 0; sb < sblimit; ++sb) {
                    uint32_t v[3] = {};
                    for (int ch = 0; ch < channels; ++ch) {
                        if (!alloc[ch][sb])
                            continue;
                        const uint32_t levels = rows[size_t(sb)].levels[alloc[ch][sb] - 1];
                        if (sb < jbound || ch == 0) {
                            // These step counts pack three samples into one code, first sample in
                            // the lowest digit. With 3 levels, code 14 unpacks to 2, 1, 1.
                            if (levels == 3 || levels == 5 || levels == 9) {
                                uint32_t code = bits.Get(levels == 3 ? 5 : levels == 5 ? 7 : 10);
                                for (auto& x : v) {
                                    x = code % levels;
                                    code /= levels;
                                }
                            } else {
                                int n = 0;
                                // Finds the smallest width that holds the step count: 7 levels
                                // take 3 bits, 65,535 take 16.
                                while ((1u << n) < levels + 1)
                                    ++n;
                                for (auto& x : v)
                                    x = bits.Get(n);
                            }
                        }
                        // Twelve granules share three scale factors, four granules to each.
                        for (int i = 0; i < 3; ++i)
                            sub[i][ch][sb] = Requantise(v[i], levels, Scale(scale[ch][sb][granule / 4]));
                    }
                }
                for (int i = 0; i < 3; ++i)
                    for (int ch = 0; ch < channels; ++ch)
                        synthesis[ch].Run(sub[i][ch], pcm[ch]);
            }
        }
        for (size_t i = 0; i < pcm[0].size(); ++i)
            for (int ch = 0; ch < channels; ++ch)
                result.samples.push_back(pcm[ch][i]);
        ++result.frames;
        pos += frameBytes;
    }
    return result;
}

std::vector<int16_t> ToPcm(const Decoded& decoded, bool halfRate)
{
    std::vector<int16_t> out;
    // At least 1, so a result with no decoded frame does not divide by zero below.
    const size_t channels = size_t(std::max(decoded.channels, 1));
    for (size_t i = 0; i < decoded.samples.size(); ++i) {
        // Drops whole sample sets, so stereo keeps indices 0 and 1, skips 2 and 3, and the
        // channels stay paired.
        if (halfRate && (i / channels) % 2 == 1)
            continue;
        const double r = std::nearbyint(decoded.samples[i]);
        // Clamped before the cast, since a sample at 32,768 does not fit in int16_t.
        out.push_back(int16_t(std::clamp(r, -32768.0, 32767.0)));
    }
    return out;
}

} // namespace reference
