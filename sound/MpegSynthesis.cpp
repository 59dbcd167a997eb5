#include "sound/MpegSynthesis.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The standard synthesis window's first 257 coefficients in units of 2^-16
// (every one is an exact multiple); the rest follow from its symmetry:
// D[512 - i] = -D[i], except at multiples of 64, where D[512 - i] = D[i].
constexpr int32_t kWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038,
};

double WindowValue(int i)
{
    if (i <= 256)
        return kWindowHalf[i] / 65536.0;
    const int mirror = 512 - i;
    return (i % 64 == 0 ? 1.0 : -1.0) * kWindowHalf[mirror] / 65536.0;
}

// The fixed path's order of output samples inside a set: the even samples
// first, then the odd ones, so that half-rate mode takes the first half.
constexpr int FixedOrder(int position) { return position < 16 ? 2 * position : 2 * (position - 16) + 1; }

// The fixed transform's rows in the order the history is built from: the
// even outputs from 16, the odd ones from 17, the even ones from 0, the odd
// ones from 1 (four vectors of eight).
constexpr int FixedRow(int row) { return (row < 16 ? 16 : 0) + 2 * (row % 8) + (row / 8) % 2; }

struct Tables {
    // Float path: the window x 32768 per tap i and output sample j:
    // floatFront[i][j] = D[64i + j], floatBack[i][j] = D[64i + 32 + j].
    alignas(16) float floatFront[8][32];
    alignas(16) float floatBack[8][32];
    // The fast transform's 31 coefficients 1 / (2 cos((2k + 1) pi / 4N)),
    // N = 16, 8, 4, 2, 1, stored one size after the other.
    float dctScale[31];
    // Fixed path: the transform folded in half. Subband k and 31 - k meet
    // every even row with the same cosine and every odd row with opposite
    // ones, so even rows take the sums S[k] + S[31 - k] and odd rows the
    // differences, k = 0..15. cos(n (2k + 1) pi / 64) x 16384 arranged for
    // the pairwise multiply-add: for output group g of 4 rows and k pair p,
    // fixedCos[g][p][4 x 2] = (C[n][2p], C[n][2p + 1]) for n = FixedRow(r),
    // r = 4g .. 4g + 3.
    alignas(16) int16_t fixedCos[8][8][8];
    // The window x 16384 in the fixed path's pair layout and sample order:
    // fixedWindow[i][position] = (D[64i + j], D[64i + 32 + j]), j = FixedOrder(position).
    alignas(16) int16_t fixedWindow[8][32][2];
};

int16_t Saturate16(int64_t value)
{
    return int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

const Tables& GetTables()
{
    static const Tables tables = [] {
        Tables t{};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                t.floatFront[i][j] = float(WindowValue(64 * i + j) * 32768.0);
                t.floatBack[i][j] = float(WindowValue(64 * i + 32 + j) * 32768.0);
                const int order = FixedOrder(j);
                t.fixedWindow[i][j][0] = Saturate16(std::lround(WindowValue(64 * i + order) * 16384.0));
                t.fixedWindow[i][j][1] = Saturate16(std::lround(WindowValue(64 * i + 32 + order) * 16384.0));
            }
        int index = 0;
        for (int n = 16; n >= 1; n /= 2)
            for (int k = 0; k < n; ++k)
                t.dctScale[index++] = float(1.0 / (2.0 * std::cos((2 * k + 1) * M_PI / (4.0 * n))));
        for (int p = 0; p < 8; ++p)
            for (int g = 0; g < 8; ++g)
                for (int r = 0; r < 4; ++r) {
                    const int n = FixedRow(4 * g + r);
                    for (int h = 0; h < 2; ++h)
                        t.fixedCos[g][p][2 * r + h] =
                            Saturate16(std::lround(std::cos(n * (2 * (2 * p + h) + 1) * M_PI / 64.0) * 16384.0));
                }
        return t;
    }();
    return tables;
}

// The unnormalised 32-point transform A[n] = sum_k x[k] cos(n (2k + 1) pi / 64)
// by halving: even outputs from the sums, odd ones from the scaled
// differences. scale points at the coefficients of this size.
template <int N>
void FastDct(const float* x, float* out, const float* scale)
{
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        float sums[N / 2];
        float diffs[N / 2];
        for (int k = 0; k < N / 2; ++k) {
            sums[k] = x[k] + x[N - 1 - k];
            diffs[k] = (x[k] - x[N - 1 - k]) * scale[k];
        }
        float even[N / 2];
        float odd[N / 2];
        FastDct<N / 2>(sums, even, scale + N / 2);
        FastDct<N / 2>(diffs, odd, scale + N / 2);
        for (int m = 0; m < N / 2; ++m) {
            out[2 * m] = even[m];
            out[2 * m + 1] = odd[m] + (m + 1 < N / 2 ? odd[m + 1] : 0.0f);
        }
    }
}

} // namespace

void MpegSynthesisWarmTables()
{
    GetTables();
}

// The 64 values of the standard's matrixing, V[i] = A[16 + i], follow from
// A[0..31] by A[64 - n] = -A[n], A[n + 64] = -A[n] and A[32] = 0. The window
// sum of set t needs V[0..31] of sets t, t - 2, ... (the "front" half F) and
// V[32..63] of sets t - 1, t - 3, ... (the "back" half G), so each slot of the
// history holds the pair (F of its set, G of the set before).
void MpegFloatSynthesis::Reset()
{
    std::memset(this, 0, sizeof *this);
}

void MpegFloatSynthesis::Synthesize(const float* subbands, int16_t* out, int stride, bool halfRate)
{
    const Tables& t = GetTables();
    float a[32];
    FastDct<32>(subbands, a, t.dctScale);
    m_offset = (m_offset - 1) & 15;
    float* front = m_front[m_offset];
    float* back = m_back[m_offset];
    for (int j = 0; j < 16; ++j)
        front[j] = a[16 + j];
    front[16] = 0.0f;
    for (int j = 17; j < 32; ++j)
        front[j] = -a[48 - j];
    // The back half of the previous set pairs with this set's front half.
    std::memcpy(back, m_lastBack, sizeof m_lastBack);
    for (int j = 0; j <= 16; ++j)
        m_lastBack[j] = -a[16 - j];
    for (int j = 17; j < 32; ++j)
        m_lastBack[j] = -a[j - 16];

    // Per output sample the sum runs over the taps in order, front then
    // back; the loops over samples are independent, so they vectorise
    // without changing any sum's order.
    float sums[32] = {};
    for (int i = 0; i < 8; ++i) {
        const int slot = (m_offset + 2 * i) & 15;
        const float* f = m_front[slot];
        const float* b = m_back[slot];
        const float* wf = t.floatFront[i];
        const float* wb = t.floatBack[i];
        for (int j = 0; j < 32; ++j) {
            sums[j] = sums[j] + f[j] * wf[j];
            sums[j] = sums[j] + b[j] * wb[j];
        }
    }
    const int step = halfRate ? 2 : 1;
    for (int j = 0, o = 0; j < 32; j += step, ++o) {
        const float rounded = std::nearbyint(sums[j]);
        out[o * stride] = rounded >= 32767.0f ? 32767 : rounded <= -32768.0f ? -32768 : int16_t(rounded);
    }
}

// ---------------------------------------------------------------------------
// The fixed path. Every step is integer arithmetic with 32-bit wrap-around
// (as the SIMD instructions have it), so the scalar and SSE2 kernels give the
// same bits.

namespace {

int32_t Wrap32(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}

// The 32 transform outputs in units of 2^-14, saturated to 16 bits, in
// row order: a[r] = A[FixedRow(r)].
void FixedDctScalar(const int16_t* s, int16_t* a)
{
    const Tables& t = GetTables();
    int16_t sums[16], differences[16];
    for (int k = 0; k < 16; ++k) {
        sums[k] = Saturate16(int32_t(s[k]) + s[31 - k]);
        differences[k] = Saturate16(int32_t(s[k]) - s[31 - k]);
    }
    for (int g = 0; g < 8; ++g) {
        const int16_t* x = (FixedRow(4 * g) % 2) ? differences : sums;
        for (int r = 0; r < 4; ++r) {
            int32_t acc = 0;
            for (int p = 0; p < 8; ++p) {
                const int16_t* c = &t.fixedCos[g][p][2 * r];
                const int32_t pair = Wrap32(int64_t(x[2 * p]) * c[0] + int64_t(x[2 * p + 1]) * c[1]);
                acc = Wrap32(int64_t(acc) + pair);
            }
            a[4 * g + r] = Saturate16(Wrap32(int64_t(acc) + 8192) >> 14);
        }
    }
}

int16_t NegateSaturated(int16_t v)
{
    return v == -32768 ? 32767 : int16_t(-v);
}

// The window sum for the positions [0, count) of the fixed order, in units
// of 2^-15 and saturated.
void FixedWindowScalar(const int16_t (*history)[32][2], int offset, int16_t* result, int count)
{
    const Tables& t = GetTables();
    for (int position = 0; position < count; ++position) {
        int32_t acc = 0;
        for (int i = 0; i < 8; ++i) {
            const int16_t* v = history[(offset + 2 * i) & 15][position];
            const int16_t* d = t.fixedWindow[i][position];
            const int32_t pair = Wrap32(int64_t(v[0]) * d[0] + int64_t(v[1]) * d[1]);
            acc = Wrap32(int64_t(acc) + pair);
        }
        result[position] = Saturate16(acc >> 13);
    }
}

#if defined(__SSE2__)
// Reverses the eight 16-bit lanes.
__m128i Reverse16(__m128i v)
{
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}

__m128i Negate16(__m128i v)
{
    return _mm_subs_epi16(_mm_setzero_si128(), v);
}

// The transform, then the front halves (F) and back halves (G) of the
// standard's 64 values in the fixed output order, four vectors each.
void FixedDctSse2(const int16_t* s, __m128i* front, __m128i* back)
{
    const Tables& t = GetTables();
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
    const __m128i high0 = Reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24)));
    const __m128i high1 = Reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)));
    const __m128i folded[4] = {_mm_adds_epi16(s0, high0), _mm_adds_epi16(s1, high1), _mm_subs_epi16(s0, high0),
                               _mm_subs_epi16(s1, high1)};
    __m128i pairs[2][8]; // sums, differences
    for (int f = 0; f < 2; ++f)
        for (int h = 0; h < 2; ++h) {
            const __m128i v = folded[2 * f + h];
            pairs[f][4 * h + 0] = _mm_shuffle_epi32(v, 0x00);
            pairs[f][4 * h + 1] = _mm_shuffle_epi32(v, 0x55);
            pairs[f][4 * h + 2] = _mm_shuffle_epi32(v, 0xAA);
            pairs[f][4 * h + 3] = _mm_shuffle_epi32(v, 0xFF);
        }
    __m128i acc[8];
    for (int g = 0; g < 8; ++g) {
        const __m128i* c = reinterpret_cast<const __m128i*>(t.fixedCos[g]);
        const __m128i* x = pairs[(g / 2) % 2];
        __m128i sum0 = _mm_madd_epi16(x[0], _mm_load_si128(c));
        __m128i sum1 = _mm_madd_epi16(x[1], _mm_load_si128(c + 1));
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(x[2], _mm_load_si128(c + 2)));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(x[3], _mm_load_si128(c + 3)));
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(x[4], _mm_load_si128(c + 4)));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(x[5], _mm_load_si128(c + 5)));
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(x[6], _mm_load_si128(c + 6)));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(x[7], _mm_load_si128(c + 7)));
        acc[g] = _mm_add_epi32(sum0, sum1);
    }
    const __m128i round = _mm_set1_epi32(8192);
    __m128i rows[4];
    for (int r = 0; r < 4; ++r) {
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(acc[2 * r], round), 14);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(acc[2 * r + 1], round), 14);
        rows[r] = _mm_packs_epi32(lo, hi);
    }
    // rows: [A16 A18 .. A30], [A17 .. A31], [A0 A2 .. A14], [A1 .. A15].
    front[0] = rows[0];
    front[1] = Negate16(_mm_slli_si128(Reverse16(rows[0]), 2));
    front[2] = rows[1];
    front[3] = Negate16(Reverse16(rows[1]));
    const __m128i shifted = _mm_slli_si128(Reverse16(rows[2]), 2);
    back[0] = Negate16(_mm_insert_epi16(shifted, _mm_extract_epi16(rows[0], 0), 0));
    back[1] = Negate16(rows[2]);
    back[2] = Negate16(Reverse16(rows[3]));
    back[3] = Negate16(rows[3]);
}

void FixedWindowSse2(const int16_t (*history)[32][2], int offset, int16_t* result, int count)
{
    const Tables& t = GetTables();
    const int16_t* slots[8];
    for (int i = 0; i < 8; ++i)
        slots[i] = history[(offset + 2 * i) & 15][0];
    for (int position = 0; position < count; position += 8) {
        __m128i lo = _mm_setzero_si128();
        __m128i hi = _mm_setzero_si128();
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const int16_t* v = slots[i] + 2 * position;
            const int16_t* d = t.fixedWindow[i][position];
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(v)),
                                                  _mm_load_si128(reinterpret_cast<const __m128i*>(d))));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(v + 8)),
                                                  _mm_load_si128(reinterpret_cast<const __m128i*>(d + 8))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(result + position),
                         _mm_packs_epi32(_mm_srai_epi32(lo, 13), _mm_srai_epi32(hi, 13)));
    }
}
#endif

} // namespace

bool MpegFixedSynthesis::s_simd = true;

void MpegFixedSynthesis::Reset()
{
    std::memset(m_history, 0, sizeof m_history);
    std::memset(m_lastBack, 0, sizeof m_lastBack);
    m_offset = 0;
}

void MpegFixedSynthesis::Synthesize(const int16_t* subbands, int16_t* out, int stride, bool halfRate)
{
#if defined(__SSE2__)
    const bool simd = s_simd;
#else
    const bool simd = false;
#endif
    m_offset = (m_offset - 1) & 15;
    int16_t(*slot)[2] = m_history[m_offset];
#if defined(__SSE2__)
    if (simd) {
        __m128i front[4], back[4];
        FixedDctSse2(subbands, front, back);
        for (int b = 0; b < 4; ++b) {
            const __m128i last = _mm_load_si128(reinterpret_cast<const __m128i*>(m_lastBack + 8 * b));
            _mm_store_si128(reinterpret_cast<__m128i*>(slot[8 * b]), _mm_unpacklo_epi16(front[b], last));
            _mm_store_si128(reinterpret_cast<__m128i*>(slot[8 * b + 4]), _mm_unpackhi_epi16(front[b], last));
            _mm_store_si128(reinterpret_cast<__m128i*>(m_lastBack + 8 * b), back[b]);
        }
    } else
#endif
    {
        int16_t rows[32];
        FixedDctScalar(subbands, rows);
        int16_t a[32];
        for (int r = 0; r < 32; ++r)
            a[FixedRow(r)] = rows[r];
        for (int position = 0; position < 32; ++position) {
            const int j = FixedOrder(position);
            int16_t front;
            if (j < 16)
                front = a[16 + j];
            else if (j == 16)
                front = 0;
            else
                front = NegateSaturated(a[48 - j]);
            slot[position][0] = front;
            slot[position][1] = m_lastBack[position];
        }
        for (int position = 0; position < 32; ++position) {
            const int j = FixedOrder(position);
            m_lastBack[position] = NegateSaturated(j <= 16 ? a[16 - j] : a[j - 16]);
        }
    }

    const int count = halfRate ? 16 : 32;
    alignas(16) int16_t result[32];
#if defined(__SSE2__)
    if (simd)
        FixedWindowSse2(m_history, m_offset, result, count);
    else
#endif
        FixedWindowScalar(m_history, m_offset, result, count);
#if defined(__SSE2__)
    if (stride == 1) {
        const __m128i* r = reinterpret_cast<const __m128i*>(result);
        __m128i* o = reinterpret_cast<__m128i*>(out);
        if (halfRate) {
            _mm_storeu_si128(o, _mm_load_si128(r));
            _mm_storeu_si128(o + 1, _mm_load_si128(r + 1));
        } else {
            // Even samples first in the result: back into time order.
            for (int b = 0; b < 2; ++b) {
                const __m128i even = _mm_load_si128(r + b);
                const __m128i odd = _mm_load_si128(r + 2 + b);
                _mm_storeu_si128(o + 2 * b, _mm_unpacklo_epi16(even, odd));
                _mm_storeu_si128(o + 2 * b + 1, _mm_unpackhi_epi16(even, odd));
            }
        }
        return;
    }
#endif
    if (halfRate) {
        for (int o = 0; o < 16; ++o)
            out[o * stride] = result[o];
    } else {
        for (int o = 0; o < 16; ++o) {
            out[2 * o * stride] = result[o];
            out[(2 * o + 1) * stride] = result[16 + o];
        }
    }
}

void MpegInterleave(const int16_t* left, const int16_t* right, int16_t* out, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
    }
#endif
    for (; i < count; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}
