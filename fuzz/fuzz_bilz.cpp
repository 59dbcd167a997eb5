// "BILZ" zlib containers: decoding, whole or chunk by chunk, never reads or
// writes past its buffers, and both decoders agree. Raw inputs round-trip
// through the encoder when it takes them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/Codec.h"

namespace {

struct Source {
    const std::vector<uint8_t>* bytes;
    size_t pos;
};

uint32_t ReadChunk(void* buffer, uint32_t count, void* user)
{
    Source* s = static_cast<Source*>(user);
    const size_t n = std::min<size_t>(count, s->bytes->size() - s->pos);
    if (n) std::memcpy(buffer, s->bytes->data() + s->pos, n);
    s->pos += n;
    return uint32_t(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QvZlibCodec& codec = *GetZlibCodec();
    const std::vector<uint8_t> input(data, data + size);

    const uint32_t stated = codec.DecodedSize(input.data(), input.size());
    std::vector<uint8_t> whole(std::min<uint32_t>(stated, 1u << 20));
    const uint32_t decoded = codec.Decode(whole.data(), whole.size(), input.data(), input.size(), nullptr);
    if (decoded != 0 && decoded != stated) std::abort();

    // The chunk size comes from the last byte, so the fuzzer explores it.
    const uint32_t chunkSize = 30 + (size ? input[size - 1] : 0) * 4;
    std::vector<uint8_t> chunk(chunkSize);
    std::vector<uint8_t> streamed(whole.size());
    Source source{&input, 0};
    const uint32_t streamedSize = DecodeZlibWithCallback(streamed.data(), streamed.size(), chunk.data(), chunkSize,
                                                         ReadChunk, &source, nullptr);
    // A stream that decodes both ways gives the same bytes (the streaming
    // decoder always uses a 32 KB window, so it may refuse what Decode takes).
    if (decoded && streamedSize && streamed != whole) std::abort();

    std::vector<uint8_t> encoded(size);
    const uint32_t n = codec.Encode(encoded.data(), encoded.size(), input.data(), uint32_t(size), nullptr);
    if (n) {
        encoded.resize(n);
        std::vector<uint8_t> back(size);
        if (codec.Decode(back.data(), back.size(), encoded.data(), encoded.size(), nullptr) != size) std::abort();
        if (back != input) std::abort();
    }
    return 0;
}
