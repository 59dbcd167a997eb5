// "BILZ" zlib containers: decoding, whole or chunk by chunk, never reads or
// writes past its buffers, and both decoders agree. Raw inputs round-trip
// through the encoder when it takes them.
//
// The codec's work spaces and the output rooms are kept across executions
// (see ReusedBuffer.h): allocating them afresh each time cost far more than
// the codec itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ReusedBuffer.h"
#include "library/Codec.h"

namespace {

// The decoders are given at most this much room, so that a huge stated size
// is refused rather than allocated.
constexpr size_t kMaxRoom = size_t(1) << 20;
// The largest chunk the streaming decoder is given (30 + 255 * 4).
constexpr size_t kMaxChunk = 30 + 255 * 4;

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
    static std::vector<uint64_t> encodeWork((QvZlibCodec::kEncodeWorkspaceSize + 7) / 8);
    static std::vector<uint64_t> decodeWork((QvZlibCodec::kDecodeWorkspaceSize + 7) / 8);
    static fuzzing::ReusedBuffer wholeRoom(kMaxRoom);
    static fuzzing::ReusedBuffer streamedRoom(kMaxRoom);
    static fuzzing::ReusedBuffer chunkRoom(kMaxChunk);

    QvZlibCodec& codec = *GetZlibCodec();
    const std::vector<uint8_t> input(data, data + size);

    const uint32_t stated = codec.DecodedSize(input.data(), input.size());
    const size_t roomSize = std::min<size_t>(stated, kMaxRoom);
    uint8_t* whole = wholeRoom.Take(roomSize);
    const uint32_t decoded = codec.Decode(whole, roomSize, input.data(), input.size(), decodeWork.data());
    if (decoded != 0 && decoded != stated) std::abort();

    // The chunk size comes from the last byte, so the fuzzer explores it.
    const uint32_t chunkSize = 30 + (size ? input[size - 1] : 0) * 4;
    uint8_t* chunk = chunkRoom.Take(chunkSize);
    uint8_t* streamed = streamedRoom.Take(roomSize);
    Source source{&input, 0};
    const uint32_t streamedSize = DecodeZlibWithCallback(streamed, roomSize, chunk, chunkSize, ReadChunk, &source,
                                                         decodeWork.data());
    // A stream that decodes both ways gives the same bytes (the streaming
    // decoder always uses a 32 KB window, so it may refuse what Decode takes).
    if (decoded && streamedSize && (streamedSize != decoded || std::memcmp(streamed, whole, decoded) != 0))
        std::abort();

    // The encoder is given as much room as the input: it takes only what
    // shrinks, and the round trip reuses the rooms of the decoders.
    std::vector<uint8_t> encoded(size);
    const uint32_t n = codec.Encode(encoded.data(), encoded.size(), input.data(), uint32_t(size), encodeWork.data());
    if (n) {
        if (n > size) std::abort();
        uint8_t* back = wholeRoom.Take(size);
        if (!back) return 0;   // larger than the decoders' room: nothing to compare in
        if (codec.Decode(back, size, encoded.data(), n, decodeWork.data()) != size) std::abort();
        if (std::memcmp(back, input.data(), size) != 0) std::abort();
    }
    return 0;
}
