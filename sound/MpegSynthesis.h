#pragma once
// The polyphase synthesis filterbank of MPEG audio Layers I and II: 32
// subband samples in, 32 PCM samples out (16 in half-rate mode, every second
// one), one state per channel.
//
// Two paths: the float path (a fast 32-point transform, the window scaled so
// that the sum is directly in 16-bit units, rounded and clamped) and the
// 16-bit fixed path (cosines and window x 16384, products summed in pairs,
// >> 13 and saturated), which has an SSE2 kernel and a scalar kernel that
// give the same bits.
#include <cstdint>

// Builds the shared tables (they are built on first use otherwise).
void MpegSynthesisWarmTables();

// Interleaves count samples of two channels (left first) into out.
void MpegInterleave(const int16_t* left, const int16_t* right, int16_t* out, int count);

class MpegFloatSynthesis {
public:
    void Reset();
    // subbands: 32 values at the standard's scale (full scale 1.0); out:
    // 32 (or 16) samples, stride int16 values apart.
    void Synthesize(const float* subbands, int16_t* out, int stride, bool halfRate);

private:
    float m_front[16][32];
    float m_back[16][32];
    float m_lastBack[32];
    int m_offset; // 0..15, the newest slot
};

class MpegFixedSynthesis {
public:
    void Reset();
    // subbands: 32 values in units of 2^-14.
    void Synthesize(const int16_t* subbands, int16_t* out, int stride, bool halfRate);

    // The kernel in use: SSE2 (true, the default where the processor has
    // it) or the scalar one; tests compare them.
    static bool s_simd;

private:
    // Slot s, position p (the even output samples first): the pair (front
    // half of set s, back half of the set before).
    alignas(16) int16_t m_history[16][32][2];
    alignas(16) int16_t m_lastBack[32]; // the back half of the set before, by position
    int m_offset;
};
