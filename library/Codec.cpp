#include "library/Codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "library/ByteStream.h"

// ---------------------------------------------------------------------------
// Small helpers

uint32_t ReadBigEndian(const uint8_t* bytes, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void WriteBigEndian(uint8_t* bytes, uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        bytes[i] = uint8_t(value);
        value >>= 8;
    }
}

uint32_t CountMatchingBytes(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t count = 0;
    while (count < limit && a[count] == b[count])
        ++count;
    return count;
}

uint32_t QvCodecCallbacks::Write(const void* buffer, uint32_t count)
{
    return m_write ? m_write(buffer, count, m_user) : 0;
}

uint32_t QvCodecCallbacks::Read(void* buffer, uint32_t count)
{
    return m_read ? m_read(buffer, count, m_user) : 0;
}

uint32_t QvCodec::EncodeStream(const void*, uint32_t, void*, uint32_t, void*, QvCodecCallbacks&) { return 0; }
uint32_t QvCodec::DecodeStream(void*, size_t, void*, uint32_t, void*, QvCodecCallbacks&) { return 0; }

namespace {

// The workspace of one call: the caller's block, or one allocated for the
// call and released at its end.
class Workspace {
public:
    Workspace(void* given, size_t size) : m_size(size)
    {
        if (given) {
            m_data = static_cast<uint8_t*>(given);
        } else {
            m_owned.reset(new (std::nothrow) uint8_t[size]);
            m_data = m_owned.get();
        }
    }
    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_owned;
    uint8_t* m_data = nullptr;
    size_t m_size;
};

// ---------------------------------------------------------------------------
// LZ container

constexpr uint32_t kHashHeads = 65536;
constexpr uint32_t kChainLinks = 131072;
constexpr uint32_t kWindow = 131071;   // farthest a match may reach back, minus one
constexpr uint32_t kMaxMatch = 1028;   // longest match of the 4-byte command

// CRC-16, reflected polynomial 0xA001, used as the hash of three bytes.
struct Crc16Table {
    uint16_t entries[256];
    constexpr Crc16Table() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
            entries[i] = uint16_t(crc);
        }
    }
};
constexpr Crc16Table kCrc16;

// The hash of the three bytes at pos; bytes past the end of the input count
// as zero (only the last two positions reach there, and no match starts
// there: a match needs three bytes).
inline uint32_t HashAt(const uint8_t* in, uint32_t size, uint32_t pos)
{
    uint32_t crc = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        uint8_t b = pos + i < size ? in[pos + i] : 0;
        crc = (crc >> 8) ^ kCrc16.entries[(crc ^ b) & 0xFF];
    }
    return crc;
}

// Output with a hard limit: a write past the capacity is dropped and marks
// the whole encoding as failed.
class BoundedOutput {
public:
    BoundedOutput(uint8_t* out, size_t capacity) : m_out(out), m_capacity(out ? capacity : 0) {}
    void Byte(uint8_t b)
    {
        if (m_pos < m_capacity) m_out[m_pos] = b;
        else m_overflow = true;
        ++m_pos;
    }
    void Bytes(const uint8_t* p, uint32_t n)
    {
        if (n == 0) return;
        if (n > m_capacity || m_pos > m_capacity - n) { m_overflow = true; m_pos += n; return; }
        std::memcpy(m_out + m_pos, p, n);
        m_pos += n;
    }
    bool Ok() const { return !m_overflow; }
    size_t Size() const { return m_pos; }

private:
    uint8_t* m_out;
    size_t m_capacity;
    size_t m_pos = 0;
    bool m_overflow = false;
};

// Literal runs of 4 to 112 bytes while more than 3 literals wait.
void FlushLiteralRuns(BoundedOutput& out, const uint8_t* literals, uint32_t& pending)
{
    while (pending > 3) {
        uint32_t run = std::min<uint32_t>(pending & ~3u, 112);
        out.Byte(uint8_t(0xE0 + run / 4 - 1));
        out.Bytes(literals, run);
        literals += run;
        pending -= run;
    }
}

inline uint32_t CommandSize(uint32_t offset, uint32_t length)
{
    if (offset < 1024 && length <= 10) return 2;
    if (offset < 16384 && length <= 67) return 3;
    return 4;
}

} // namespace

size_t QvLzCodec::MaxEncodedSize(uint32_t inSize)
{
    // Header, every byte a literal, one command byte per 112 literals (and
    // one for a shorter run), and the stop byte.
    return 5 + size_t(inSize) + inSize / 112 + 2;
}

uint32_t QvLzCodec::Encode(void* outBuffer, size_t outCapacity, const void* input, uint32_t n, void* workspace)
{
    if (n > kMaxDecodedSize || (!input && n > 0) || !outBuffer) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    if (workspace && reinterpret_cast<uintptr_t>(workspace) % alignof(int32_t) != 0) return 0;
    // A caller's block is always the full size. One made for this call holds
    // only the links the input can reach: a position's link sits at
    // pos % kChainLinks, so an input shorter than the link table uses its
    // first n links and no more.
    const size_t ownSize = (size_t(kHashHeads) + std::min<uint32_t>(n, kChainLinks)) * sizeof(int32_t);
    Workspace work(workspace, workspace ? kEncodeWorkspaceSize : ownSize);
    if (!work.Data()) return 0;
    int32_t* heads = reinterpret_cast<int32_t*>(work.Data());
    int32_t* links = heads + kHashHeads;
    std::fill(heads, heads + kHashHeads, -1);

    BoundedOutput out(static_cast<uint8_t*>(outBuffer), outCapacity);
    out.Byte(0x10);
    out.Byte(0xFB);
    out.Byte(uint8_t(n >> 16));
    out.Byte(uint8_t(n >> 8));
    out.Byte(uint8_t(n));

    auto insert = [&](uint32_t pos) {
        uint32_t hash = HashAt(in, n, pos);
        links[pos % kChainLinks] = heads[hash];
        heads[hash] = int32_t(pos);
    };

    uint32_t pending = 0;
    uint32_t pos = 0;
    while (pos < n) {
        const uint32_t limit = std::min(n - pos, kMaxMatch);
        uint32_t bestLength = 2;
        uint32_t bestSize = 2;
        uint32_t bestOffset = 0;
        const int64_t oldest = int64_t(pos) - int64_t(kWindow);
        for (int32_t candidate = heads[HashAt(in, n, pos)];
             candidate >= 0 && candidate >= oldest && bestLength < limit;
             candidate = links[uint32_t(candidate) % kChainLinks]) {
            const uint8_t* match = in + candidate;
            if (match[bestLength] != in[pos + bestLength]) continue;
            uint32_t length = CountMatchingBytes(match, in + pos, limit);
            if (length <= bestLength) continue;
            uint32_t offset = pos - uint32_t(candidate) - 1;
            uint32_t size = CommandSize(offset, length);
            if (int32_t(length - size) > int32_t(bestLength - bestSize)) {
                bestLength = length;
                bestSize = size;
                bestOffset = offset;
            }
        }

        if (bestSize >= bestLength) {
            insert(pos);
            ++pending;
            ++pos;
            continue;
        }

        const uint8_t* literals = in + pos - pending;
        FlushLiteralRuns(out, literals, pending);
        literals = in + pos - pending;
        const uint32_t m = bestOffset;
        const uint32_t length = bestLength;
        if (bestSize == 2) {
            out.Byte(uint8_t(((length - 3) << 2) | ((m >> 3) & 0x60) | pending));
            out.Byte(uint8_t(m));
        } else if (bestSize == 3) {
            out.Byte(uint8_t(0x80 + length - 4));
            out.Byte(uint8_t((pending << 6) + (m >> 8)));
            out.Byte(uint8_t(m));
        } else {
            out.Byte(uint8_t(0xC0 + (((length - 5) >> 6) & 0x0C) + ((m >> 12) & 0x10) + pending));
            out.Byte(uint8_t(m >> 8));
            out.Byte(uint8_t(m));
            out.Byte(uint8_t(length - 5));
        }
        out.Bytes(literals, pending);
        pending = 0;
        for (uint32_t i = 0; i < length; ++i)
            insert(pos + i);
        pos += length;
    }

    const uint8_t* literals = in ? in + pos - pending : nullptr;
    FlushLiteralRuns(out, literals, pending);
    literals = in ? in + pos - pending : nullptr;
    out.Byte(uint8_t(0xFC + pending));
    out.Bytes(literals, pending);

    if (!out.Ok() || out.Size() > UINT32_MAX) return 0;
    return uint32_t(out.Size());
}

namespace {

// Where the decoded size sits: after the signature, and after the skipped
// 3-byte field when bit 0 of the first byte is set. Decode and DecodedSize
// share this rule so that they never disagree about a container.
inline size_t LzSizeOffset(const uint8_t* in) { return (in[0] & 1) ? 5 : 2; }

} // namespace

uint32_t QvLzCodec::DecodedSize(const void* input, size_t inSize) const
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    if (!in || inSize < 1) return 0;
    size_t at = LzSizeOffset(in);
    if (at + 3 > inSize) return 0;
    return ReadBigEndian(in + at, 3);
}

uint32_t QvLzCodec::Decode(void* outBuffer, size_t outCapacity, const void* input, size_t inSize, void*)
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(outBuffer);
    if (!in || inSize < 2) return 0;
    size_t ip = LzSizeOffset(in);
    if (ip + 3 > inSize) return 0;
    const uint32_t size = ReadBigEndian(in + ip, 3);
    ip += 3;
    if (size > outCapacity || (size > 0 && !out)) return 0;

    size_t op = 0;
    for (;;) {
        if (ip >= inSize) return 0;
        const uint32_t c = in[ip];
        uint32_t literals, distance = 0, length = 0, commandSize;
        bool stop = false;
        if (c < 0x80) {
            commandSize = 2;
            if (inSize - ip < commandSize) return 0;
            const uint32_t d = in[ip + 1];
            literals = c & 3;
            distance = ((c & 0x60) << 3) + d + 1;
            length = ((c >> 2) & 7) + 3;
        } else if (c < 0xC0) {
            commandSize = 3;
            if (inSize - ip < commandSize) return 0;
            const uint32_t d = in[ip + 1], e = in[ip + 2];
            literals = d >> 6;
            distance = ((d & 0x3F) << 8) + e + 1;
            length = (c & 0x3F) + 4;
        } else if (c < 0xE0) {
            commandSize = 4;
            if (inSize - ip < commandSize) return 0;
            const uint32_t d = in[ip + 1], e = in[ip + 2], f = in[ip + 3];
            literals = c & 3;
            distance = ((c & 0x10) << 12) + (d << 8) + e + 1;
            length = ((c & 0x0C) << 6) + f + 5;
        } else if (c < 0xFC) {
            commandSize = 1;
            literals = ((c & 0x1F) << 2) + 4;
        } else {
            commandSize = 1;
            literals = c & 3;
            stop = true;
        }
        ip += commandSize;

        if (literals > inSize - ip || literals > size - op) return 0;
        if (literals) std::memcpy(out + op, in + ip, literals);
        ip += literals;
        op += literals;

        if (stop) break;
        if (length) {
            // A match copies byte by byte so that it may overlap its own
            // output (distance 1 repeats the last byte).
            if (distance > op || length > size - op) return 0;
            const uint8_t* from = out + op - distance;
            for (uint32_t i = 0; i < length; ++i)
                out[op + i] = from[i];
            op += length;
        }
    }
    // A container whose commands stop short of its stated size leaves part of
    // the output unwritten: that is a bad member too.
    if (op != size) return 0;
    return size;
}

// ---------------------------------------------------------------------------
// zlib container

namespace {

constexpr uint8_t kBilzMagic[4] = {'B', 'I', 'L', 'Z'};
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 9;

// zlib's allocations come from the call's workspace: consecutive pieces, and
// null once the block would be overrun. Freeing does nothing; the block goes
// as a whole at the end of the call.
struct WorkBlock {
    uint8_t* base;
    size_t size;
    size_t used;
};

voidpf WorkAlloc(voidpf opaque, uInt items, uInt size)
{
    WorkBlock* block = static_cast<WorkBlock*>(opaque);
    const size_t bytes = size_t(items) * size;   // both are 32-bit: no overflow in 64 bits
    const size_t start = (block->used + 15) & ~size_t(15);
    if (start > block->size || bytes > block->size - start) return Z_NULL;
    block->used = start + bytes;
    return block->base + start;
}

void WorkFree(voidpf, voidpf) {}

void PrepareStream(z_stream& stream, WorkBlock& block)
{
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = WorkAlloc;
    stream.zfree = WorkFree;
    stream.opaque = &block;
}

// A deflate stream with the container's parameters, drawing its memory
// from `block`; false when zlib refuses it.
bool StartDeflate(z_stream& stream, WorkBlock& block)
{
    PrepareStream(stream, block);
    return deflateInit2_(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY,
                         ZLIB_VERSION, int(sizeof(z_stream))) == Z_OK;
}

bool HasMagic(const uint8_t* in, size_t size)
{
    return in && size >= 4 && std::memcmp(in, kBilzMagic, 4) == 0;
}

void WriteBilzHeader(uint8_t* out, uint32_t decodedSize, uint32_t totalSize)
{
    ByteWriter header;
    header.Bytes(kBilzMagic, 4);
    header.U32(decodedSize);
    header.U32(totalSize);
    header.U32(kWindowBits);
    header.U32(kMemoryLevel);
    header.U32(0);
    header.U32(0);
    std::copy(header.Data().begin(), header.Data().end(), out);
}

// zlib's counts are 32-bit.
inline uInt ClampToUInt(size_t n) { return n > UINT_MAX ? UINT_MAX : uInt(n); }

} // namespace

uint32_t QvZlibCodec::Encode(void* outBuffer, size_t outCapacity, const void* input, uint32_t n, void* workspace)
{
    if (n <= kHeaderSize || !input || !outBuffer || outCapacity <= kHeaderSize) return 0;
    uint8_t* out = static_cast<uint8_t*>(outBuffer);
    Workspace work(workspace, kEncodeWorkspaceSize);
    if (!work.Data()) return 0;
    WorkBlock block{work.Data(), work.Size(), 0};
    z_stream stream;
    if (!StartDeflate(stream, block))
        return 0;
    // Only a container smaller than its input is worth storing: the room is
    // the input's size less the header.
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    stream.avail_in = n;
    stream.next_out = out + kHeaderSize;
    stream.avail_out = ClampToUInt(std::min<size_t>(n - kHeaderSize, outCapacity - kHeaderSize));
    const int result = deflate(&stream, Z_FINISH);
    const uLong compressed = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return 0;
    const uint32_t total = uint32_t(compressed) + kHeaderSize;
    WriteBilzHeader(out, n, total);
    return total;
}

uint32_t QvZlibCodec::DecodedSize(const void* input, size_t inSize) const
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    if (!HasMagic(in, inSize) || inSize < 8) return 0;
    ByteReader reader(in, inSize);
    reader.Skip(4);
    return reader.U32();
}

uint32_t QvZlibCodec::Decode(void* outBuffer, size_t outCapacity, const void* input, size_t inSize, void* workspace)
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    if (!HasMagic(in, inSize) || inSize < kHeaderSize) return 0;
    ByteReader header(in, kHeaderSize);
    header.Skip(4);
    const uint32_t decodedSize = header.U32();
    header.U32();   // total size: the buffer's own size is the one trusted
    const uint32_t windowBits = header.U32();
    if (windowBits < 8 || windowBits > 15) return 0;
    if (decodedSize > outCapacity || (decodedSize > 0 && !outBuffer)) return 0;
    const size_t dataSize = inSize - kHeaderSize;
    if (dataSize > UINT_MAX) return 0;

    Workspace work(workspace, kDecodeWorkspaceSize);
    if (!work.Data()) return 0;
    WorkBlock block{work.Data(), work.Size(), 0};
    z_stream stream;
    PrepareStream(stream, block);
    if (inflateInit2_(&stream, int(windowBits), ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK) return 0;
    uint8_t spare = 0;   // zlib wants an output pointer even for no room
    stream.next_in = const_cast<Bytef*>(in + kHeaderSize);
    stream.avail_in = uInt(dataSize);
    stream.next_out = decodedSize ? static_cast<Bytef*>(outBuffer) : &spare;
    stream.avail_out = decodedSize;
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    // The stream must end, and exactly fill the size the header states.
    if (result != Z_STREAM_END || produced != decodedSize) return 0;
    return decodedSize;
}

uint32_t QvZlibCodec::EncodeStream(const void* input, uint32_t n, void* chunkBuffer, uint32_t chunkSize, void* workspace,
                                   QvCodecCallbacks& callbacks)
{
    if (!chunkBuffer || chunkSize <= kHeaderSize || (!input && n > 0)) return 0;
    uint8_t* chunk = static_cast<uint8_t*>(chunkBuffer);
    Workspace work(workspace, kEncodeWorkspaceSize);
    if (!work.Data()) return 0;
    WorkBlock block{work.Data(), work.Size(), 0};
    z_stream stream;
    if (!StartDeflate(stream, block))
        return 0;
    // The streaming header does not know the compressed size: total 0.
    WriteBilzHeader(chunk, n, 0);
    uint8_t none = 0;
    stream.next_in = n ? static_cast<Bytef*>(const_cast<void*>(input)) : &none;
    stream.avail_in = n;
    stream.next_out = chunk + kHeaderSize;
    stream.avail_out = chunkSize - kHeaderSize;
    bool ok = true;
    for (;;) {
        const int result = deflate(&stream, Z_FINISH);
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && result != Z_BUF_ERROR) { ok = false; break; }
        // Without finishing deflate has filled the chunk: hand it over and
        // go on into the emptied chunk.
        const uint32_t filled = chunkSize - stream.avail_out;
        if (filled == 0 && result == Z_BUF_ERROR) { ok = false; break; }
        if (callbacks.Write(chunk, filled) != filled) { ok = false; break; }
        stream.next_out = chunk;
        stream.avail_out = chunkSize;
    }
    const uLong compressed = stream.total_out;
    if (ok) {
        const uint32_t filled = chunkSize - stream.avail_out;
        if (filled > 0 && callbacks.Write(chunk, filled) != filled) ok = false;
    }
    deflateEnd(&stream);
    if (!ok || compressed > UINT32_MAX - kHeaderSize) return 0;
    return uint32_t(compressed) + kHeaderSize;
}

uint32_t QvZlibCodec::DecodeStream(void* outBuffer, size_t outCapacity, void* chunkBuffer, uint32_t chunkSize,
                                   void* workspace, QvCodecCallbacks& callbacks)
{
    if (!chunkBuffer || chunkSize <= kHeaderSize + 1) return 0;
    uint8_t* chunk = static_cast<uint8_t*>(chunkBuffer);
    uint32_t got = callbacks.Read(chunk, chunkSize);
    if (got > chunkSize || got < kHeaderSize || !HasMagic(chunk, got)) return 0;
    ByteReader header(chunk, kHeaderSize);
    header.Skip(4);
    const uint32_t decodedSize = header.U32();
    if (decodedSize > outCapacity || (decodedSize > 0 && !outBuffer)) return 0;

    Workspace work(workspace, kDecodeWorkspaceSize);
    if (!work.Data()) return 0;
    WorkBlock block{work.Data(), work.Size(), 0};
    z_stream stream;
    PrepareStream(stream, block);
    if (inflateInit2_(&stream, kWindowBits, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK) return 0;
    uint8_t spare = 0;
    // A read that fills less than the chunk marks the end of the container.
    bool sourceEnded = got < chunkSize;
    stream.next_in = chunk + kHeaderSize;
    stream.avail_in = got - kHeaderSize;
    stream.next_out = decodedSize ? static_cast<Bytef*>(outBuffer) : &spare;
    stream.avail_out = decodedSize;
    bool ended = false;
    for (;;) {
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) { ended = true; break; }
        if (result != Z_OK && result != Z_BUF_ERROR) break;
        if (stream.avail_in > 0) {
            // Input left over: either inflate made progress and goes on, or
            // the output room is used up before the stream's end.
            if (result == Z_BUF_ERROR) break;
            continue;
        }
        if (sourceEnded) break;
        got = callbacks.Read(chunk, chunkSize);
        if (got == 0 || got > chunkSize) break;
        sourceEnded = got < chunkSize;
        stream.next_in = chunk;
        stream.avail_in = got;
    }
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    if (!ended || produced != decodedSize) return 0;
    return decodedSize;
}

QvZlibCodec* GetZlibCodec()
{
    static QvZlibCodec codec;
    return &codec;
}

uint32_t DecodeZlibWithCallback(void* out, size_t outCapacity, void* chunk, uint32_t chunkSize,
                                QvCodecCallbacks::ReadFunction read, void* user, void* workspace)
{
    QvCodecCallbacks callbacks(nullptr, read, user);
    return GetZlibCodec()->DecodeStream(out, outCapacity, chunk, chunkSize, workspace, callbacks);
}
