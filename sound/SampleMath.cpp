/*
 * Scales and mixes 16-bit samples in place, eight at a time with SSE2 where it is available and
 * one at a time otherwise. In each function the packed loop advances i and the scalar loop carries
 * on from there, so the latter handles the last few samples, or the whole buffer when the packed
 * loop is skipped. Both use the same formula, rounding and saturation, so that no step is heard
 * where one hands over to the other.
 */
#include "sound/SampleMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define DEEPS_SAMPLE_SSE2 1
#endif

namespace SampleMath {

namespace {

// Copied bytewise because the buffer may be unaligned; going through int16_t keeps the sign.
int32_t Load(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Store(uint8_t* p, int32_t v)
{
    // Clamped before narrowing: 40000 becomes 32767, where a plain cast would wrap to -25536.
    const int16_t s = int16_t(std::clamp(v, -32768, 32767));
    std::memcpy(p, &s, 2);
}

// Nearest integer, ties to even: the conversion the packed path makes.
int32_t RoundToInt(float x)
{
#ifdef DEEPS_SAMPLE_SSE2
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return int32_t(std::lrint(x));
#endif
}

// Ramp indexes are kept below 2^31 so that they convert exactly as signed.
int32_t Index(uint32_t first, uint32_t i)
{
    // The sum is made in 64 bits so that it cannot wrap to the start of the ramp. Beyond INT_MAX
    // the index stands still, and the gain with it.
    const uint64_t k = uint64_t(first) + i;
    return k > uint64_t(INT_MAX) ? INT_MAX : int32_t(k);
}

#ifdef DEEPS_SAMPLE_SSE2
// Eight samples to two vectors of 32-bit integers.
inline void Widen(__m128i raw, __m128i& low, __m128i& high)
{
    // Pairing each sample with itself puts it in the upper half of a 32-bit lane, and the
    // arithmetic shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
    low = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
    high = _mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16);
}

inline __m128 Indexes(int32_t k)
{
    return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3)));
}
#endif

} // namespace

// With start 1, step -0.25 and first 2, the gains are 0.5, 0.25, 0 and then 0 for the rest. A
// sample of 1001 at gain 0.5 is 500.5 and rounds to the even 500.
void Ramp(uint8_t* samples, uint32_t count, float start, float step, uint32_t first)
{
    uint32_t i = 0;
#ifdef DEEPS_SAMPLE_SSE2
    // The packed indexes are signed and have no clamp, so a ramp that reaches INT_MAX is left to
    // the scalar loop and Index.
    if (uint64_t(first) + count < uint64_t(INT_MAX)) {
        const __m128 vstep = _mm_set1_ps(step), vstart = _mm_set1_ps(start), zero = _mm_setzero_ps();
        for (; i + 8 <= count; i += 8) {
            uint8_t* p = samples + 2 * size_t(i);
            __m128i low, high;
            Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), low, high);
            const int32_t k = int32_t(first + i);
            const __m128 g0 = _mm_max_ps(_mm_add_ps(_mm_mul_ps(Indexes(k), vstep), vstart), zero);
            const __m128 g1 = _mm_max_ps(_mm_add_ps(_mm_mul_ps(Indexes(k + 4), vstep), vstart), zero);
            const __m128i r0 = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(low), g0));
            const __m128i r1 = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(high), g1));
            // The pack saturates to 16 bits, as Store does for single samples.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(r0, r1));
        }
    }
#endif
    for (; i < count; ++i) {
        uint8_t* p = samples + 2 * size_t(i);
        const float gain = std::max(float(Index(first, i)) * step + start, 0.0f);
        Store(p, RoundToInt(float(Load(p)) * gain));
    }
}

void Mix(uint8_t* dest, const uint8_t* side, uint32_t count)
{
    uint32_t i = 0;
#ifdef DEEPS_SAMPLE_SSE2
    for (; i + 8 <= count; i += 8) {
        uint8_t* p = dest + 2 * size_t(i);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(side + 2 * size_t(i)));
        // Saturating add: 30000 + 10000 gives 32767.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_adds_epi16(a, b));
    }
#endif
    for (; i < count; ++i) {
        uint8_t* p = dest + 2 * size_t(i);
        Store(p, Load(p) + Load(side + 2 * size_t(i)));
    }
}

// With step 0.25 and first 1, the first t is 0.25, so 1000 in dest and 2000 in side give 750 + 500
// = 1250. Once t reaches 1, dest becomes a plain copy of side.
void CrossMix(uint8_t* dest, const uint8_t* side, uint32_t count, float step, uint32_t first)
{
    uint32_t i = 0;
#ifdef DEEPS_SAMPLE_SSE2
    if (uint64_t(first) + count < uint64_t(INT_MAX)) {
        const __m128 vstep = _mm_set1_ps(step), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
        for (; i + 8 <= count; i += 8) {
            uint8_t* p = dest + 2 * size_t(i);
            __m128i aLow, aHigh, bLow, bHigh;
            Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), aLow, aHigh);
            Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(side + 2 * size_t(i))), bLow, bHigh);
            const int32_t k = int32_t(first + i);
            const __m128 t0 = _mm_mul_ps(Indexes(k), vstep);
            const __m128 t1 = _mm_mul_ps(Indexes(k + 4), vstep);
            const __m128 old0 = _mm_min_ps(_mm_max_ps(_mm_sub_ps(one, t0), zero), one);
            const __m128 old1 = _mm_min_ps(_mm_max_ps(_mm_sub_ps(one, t1), zero), one);
            const __m128 new0 = _mm_min_ps(_mm_max_ps(t0, zero), one);
            const __m128 new1 = _mm_min_ps(_mm_max_ps(t1, zero), one);
            // The two products are rounded separately and then added, as in the scalar loop. At t
            // = 0.5, samples 1 and 1 give 0 + 0 = 0, while rounding their sum would give 1.
            const __m128i r0 = _mm_add_epi32(_mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(aLow), old0)),
                                             _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(bLow), new0)));
            const __m128i r1 = _mm_add_epi32(_mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(aHigh), old1)),
                                             _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(bHigh), new1)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(r0, r1));
        }
    }
#endif
    for (; i < count; ++i) {
        uint8_t* p = dest + 2 * size_t(i);
        const float t = float(Index(first, i)) * step;
        const float previousGain = std::clamp(1.0f - t, 0.0f, 1.0f);
        const float newGain = std::clamp(t, 0.0f, 1.0f);
        Store(p, RoundToInt(float(Load(p)) * previousGain) + RoundToInt(float(Load(side + 2 * size_t(i))) * newGain));
    }
}

} // namespace SampleMath
