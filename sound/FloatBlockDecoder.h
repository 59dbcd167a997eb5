#pragma once
// The float block coder's decoder: each channel is rebuilt in blocks of 432
// samples from twelve quantised reflection coefficients, a long-term (pitch)
// predictor and a sparse pulse excitation, in single precision in a fixed
// order of operations (the build keeps multiply-adds unfused), so the same
// stream gives the same samples on every compiler and optimisation level.
//
// Bits are read from the least significant end of each byte. Bytes past the
// entry's data read as 0; the byte count still advances, so the end of the
// data is seen by the caller.
#include <cstdint>

#include "sound/SampleSource.h"

class QvFloatBlockBitReader {
public:
    // Memory input: the entry's data.
    void StartMemory(const uint8_t* data, uint32_t length);
    // File input: read through reader (from its current position, the
    // entry's start), never past length bytes, 8,192 bytes at a time.
    void StartFile(QvFileReader* reader, uint32_t length);

    uint32_t Read(int bits); // 0..8 bits
    void Skip(int bits) { Read(bits); }
    // Bytes taken into the bit buffer so far (may pass the data's length).
    uint64_t BytesTaken() const { return m_taken; }
    bool AtEnd() const { return m_taken >= m_length; }

private:
    uint8_t NextByte();

    const uint8_t* m_data = nullptr;
    QvFileReader* m_reader = nullptr;
    uint32_t m_length = 0;
    uint64_t m_taken = 0;  // bytes taken, counted from the data's start
    uint32_t m_buffer = 0; // the bit buffer
    int m_count = 0;       // bits in it
    // File input.
    uint8_t m_block[8192];
    uint32_t m_blockLength = 0;
    uint32_t m_blockPos = 0;
    uint32_t m_fileRead = 0;
};

class QvFloatBlockDecoder {
public:
    static constexpr int kBlock = 432;
    static constexpr int kSubBlock = 108;
    static constexpr int kHistory = 324;

    // Reads the stream header and clears both channels; stereoBit: the
    // stream begins with its stereo bit (else it is mono).
    void Start(QvFloatBlockBitReader* reader, bool stereoBit);
    // Decodes the next block of every channel.
    void DecodeBlock();

    bool Stereo() const { return m_stereo; }
    // Channel ch's output samples of the current block (432 values).
    const float* Output(int ch) const { return m_channels[ch].x + kHistory; }
    // Rounded to nearest and saturated to 16 bits (not a number: 0).
    static int16_t ToSample(float value);

private:
    struct Channel {
        int32_t threshold;
        float gains[64];
        float coefficients[12];
        float memory[12]; // the 12 most recent outputs, newest first
        float x[kHistory + kBlock]; // excitation history, then the block
    };
    void DecodeChannel(Channel& c);
    // Pulses of one sub-block at positions 0, step, 2 step, ... (plus
    // phase); the rest left as they are.
    void DecodePulses(float* pulses, bool voiced, int step, int phase);
    static void Taps(const float* s, float* h);

    QvFloatBlockBitReader* m_reader = nullptr;
    bool m_mode = false; // excitation mode 1: half the pulses
    bool m_stereo = false;
    Channel m_channels[2];
};
