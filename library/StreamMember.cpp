// The decoding member streams: a compressed WAD member is decoded whole,
// into memory, when its stream is stacked on the member's window.
#include "library/Stream.h"

#include "library/Codec.h"

#include <new>

void QvLzMemberStream::SetInner(QvStream* stream)
{
    QvStream::SetInner(stream);
    m_decodeStatus = -1;
    if (!m_inner || !m_buffer) {
        FailDecode();
        return;
    }
    int32_t stored = m_inner->GetSize();
    if (stored <= 0) {
        FailDecode();
        return;
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(stored)]);
    if (!block || m_inner->Read(block.get(), stored) != stored) {
        FailDecode();
        return;
    }
    QvLzCodec codec;
    // The container must state exactly the entry's decoded size and decode
    // to it; anything else is not this member.
    uint32_t stated = codec.DecodedSize(block.get(), size_t(stored));
    if (stated != uint32_t(m_size)) {
        FailDecode();
        return;
    }
    uint32_t decoded = codec.Decode(m_buffer.get(), size_t(m_size), block.get(), size_t(stored), nullptr);
    if (decoded != uint32_t(m_size) || (m_size == 0 && stored < 6)) {
        FailDecode();
        return;
    }
    m_position = 0;
    m_decodeStatus = 0;
}

namespace {

uint32_t ReadChunk(void* buffer, uint32_t count, void* user)
{
    auto* inner = static_cast<QvStream*>(user);
    int32_t n = inner->Read(buffer, int32_t(count));
    return n < 0 ? 0 : uint32_t(n);
}

} // namespace

void QvZlibMemberStream::SetInner(QvStream* stream)
{
    QvStream::SetInner(stream);
    m_decodeStatus = -1;
    if (!m_inner || !m_buffer) {
        FailDecode();
        return;
    }
    // Check the container's stated size against the entry's before
    // decoding; then start again from the container's first byte.
    uint8_t header[QvZlibCodec::kHeaderSize];
    int32_t start = m_inner->Tell();
    if (start < 0 || m_inner->Read(header, int32_t(sizeof header)) != int32_t(sizeof header) ||
        GetZlibCodec()->DecodedSize(header, sizeof header) != uint32_t(m_size) ||
        m_inner->Seek(start, kSeekSet) != start) {
        FailDecode();
        return;
    }
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunkSize]);
    if (!chunk) {
        FailDecode();
        return;
    }
    uint32_t decoded = DecodeZlibWithCallback(m_buffer.get(), size_t(m_size), chunk.get(), kChunkSize, &ReadChunk,
                                              m_inner, nullptr);
    if (decoded != uint32_t(m_size)) {
        FailDecode();
        return;
    }
    m_position = 0;
    m_decodeStatus = 0;
}
