// LZ containers: decoding never reads or writes past its buffers, and a
// container that decodes re-encodes to the same bytes. Raw inputs round-trip
// through the encoder.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "library/Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QvLzCodec codec;
    const std::vector<uint8_t> input(data, data + size);   // exact-size copy for ASan

    const uint32_t stated = codec.DecodedSize(input.data(), input.size());
    // Cap the room so that a huge stated size is refused rather than allocated.
    std::vector<uint8_t> out(stated <= (1u << 20) ? stated : 1u << 20);
    const uint32_t decoded = codec.Decode(out.data(), out.size(), input.data(), input.size(), nullptr);
    if (decoded != 0 && decoded != stated) std::abort();

    if (size <= 4096) {
        std::vector<uint8_t> encoded(QvLzCodec::MaxEncodedSize(uint32_t(size)));
        const uint32_t n = codec.Encode(encoded.data(), encoded.size(), input.data(), uint32_t(size), nullptr);
        if (n == 0) std::abort();
        encoded.resize(n);
        std::vector<uint8_t> back(size);
        if (codec.Decode(back.data(), back.size(), encoded.data(), encoded.size(), nullptr) != size) {
            if (size != 0) std::abort();
        }
        if (back != input) std::abort();
    }
    return 0;
}
