#pragma once
// A slow decoder of MPEG audio Layers I and II in double precision, written
// from the standard's definition (the 64 x 32 matrixing into a 1,024-value
// buffer, the 512-tap window), that the tests measure the decoder against.
#include <cstdint>
#include <vector>

namespace reference {

struct Decoded {
    std::vector<double> samples; // interleaved, in 16-bit units (full scale 32,768), unrounded
    int channels = 0;
    uint32_t rate = 0;
    int frames = 0;
};

// Decodes every whole frame until the data ends or a header does not
// parse.
Decoded DecodeMpeg(const std::vector<uint8_t>& data);

// Rounded and clamped to 16 bits; halfRate keeps every second sample of
// each channel.
std::vector<int16_t> ToPcm(const Decoded& decoded, bool halfRate);

} // namespace reference
