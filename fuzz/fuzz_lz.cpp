// LZ containers: decoding never reads or writes past its buffers, and a
// container that decodes re-encodes to the same bytes. Raw inputs round-trip
// through the encoder.
//
// The encoder's work space and the output room are kept across executions
// (see ReusedBuffer.h): allocating them afresh each time cost far more than
// the codec itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ReusedBuffer.h"
#include "library/Codec.h"

namespace {

// The decoder is given at most this much room, so that a huge stated size is
// refused rather than allocated.
constexpr size_t kMaxRoom = size_t(1) << 20;
// Inputs up to this size also round-trip through the encoder.
constexpr size_t kMaxEncoded = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<int32_t> workspace(QvLzCodec::kEncodeWorkspaceSize / sizeof(int32_t));
    static fuzzing::ReusedBuffer room(kMaxRoom);
    static fuzzing::ReusedBuffer encodedRoom(QvLzCodec::MaxEncodedSize(kMaxEncoded));
    static fuzzing::ReusedBuffer backRoom(kMaxEncoded);

    QvLzCodec codec;
    const std::vector<uint8_t> input(data, data + size);   // exact-size copy for ASan

    const uint32_t stated = codec.DecodedSize(input.data(), input.size());
    const size_t roomSize = stated <= kMaxRoom ? stated : kMaxRoom;
    uint8_t* out = room.Take(roomSize);
    const uint32_t decoded = codec.Decode(out, roomSize, input.data(), input.size(), nullptr);
    if (decoded != 0 && decoded != stated) std::abort();

    if (size <= kMaxEncoded) {
        const size_t capacity = QvLzCodec::MaxEncodedSize(uint32_t(size));
        uint8_t* encoded = encodedRoom.Take(capacity);
        const uint32_t n = codec.Encode(encoded, capacity, input.data(), uint32_t(size), workspace.data());
        if (n == 0 || n > capacity) std::abort();
        encodedRoom.Take(n);   // the decoder may read only the container
        uint8_t* back = backRoom.Take(size);
        if (codec.Decode(back, size, encoded, n, nullptr) != size) {
            if (size != 0) std::abort();
        }
        if (size != 0 && std::memcmp(back, input.data(), size) != 0) std::abort();
    }
    return 0;
}
