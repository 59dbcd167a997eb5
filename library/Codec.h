#pragma once
// The data codecs of compressed archive members: the library's own LZ
// container (big-endian signature 0x10FB) and the zlib container (a 28-byte
// "BILZ" header followed by a zlib stream).
//
// Every operation answers a byte count, 0 on failure. Decoders are given the
// real sizes of their input and output buffers and never read or write past
// either, whatever the container's header claims: a container that does not
// fit its buffers fails. The codecs log nothing; the member stream that calls
// them reports the failure.
#include <cstddef>
#include <cstdint>

// The callbacks of the streaming operations: a write callback (hands over
// encoded bytes), a read callback (fetches the next chunk of a container)
// and the user value both are given.
//
// Write answers the number of bytes it took; fewer than count is a failure.
// Read answers the number of bytes it placed in the buffer; fewer than count
// means the container ends there (0: nothing more to read).
class QvCodecCallbacks {
public:
    using WriteFunction = uint32_t (*)(const void* buffer, uint32_t count, void* user);
    using ReadFunction = uint32_t (*)(void* buffer, uint32_t count, void* user);

    QvCodecCallbacks(WriteFunction write, ReadFunction read, void* user)
        : m_write(write), m_read(read), m_user(user) {}
    virtual ~QvCodecCallbacks() = default;

    // A missing callback takes nothing and reads nothing.
    virtual uint32_t Write(const void* buffer, uint32_t count);
    virtual uint32_t Read(void* buffer, uint32_t count);

private:
    WriteFunction m_write;
    ReadFunction m_read;
    void* m_user;
};

// The codec interface. A workspace may be passed in (at least the size the
// matching ...WorkspaceSize reports); with null the codec allocates that size
// for the call and frees it afterwards.
class QvCodec {
public:
    virtual ~QvCodec() = default;

    // Encodes inSize bytes into out (outCapacity bytes). Answers the encoded
    // size, header included; 0 when it fails or the output would not fit.
    virtual uint32_t Encode(void* out, size_t outCapacity, const void* in, uint32_t inSize, void* workspace) = 0;

    // Decodes the container of inSize bytes into out (outCapacity bytes).
    // Answers the decoded size, 0 on failure (an empty member also decodes to
    // 0: ask DecodedSize first to tell the two apart).
    virtual uint32_t Decode(void* out, size_t outCapacity, const void* in, size_t inSize, void* workspace) = 0;

    virtual uint32_t EncodeWorkspaceSize() const = 0;
    virtual uint32_t DecodeWorkspaceSize() const = 0;

    // The decoded size the container's header states (0 when the header is
    // missing or cut short).
    virtual uint32_t DecodedSize(const void* in, size_t inSize) const = 0;

    // Streaming forms; codecs without them answer 0.
    virtual uint32_t EncodeStream(const void* in, uint32_t inSize, void* chunk, uint32_t chunkSize, void* workspace,
                                  QvCodecCallbacks& callbacks);
    virtual uint32_t DecodeStream(void* out, size_t outCapacity, void* chunk, uint32_t chunkSize, void* workspace,
                                  QvCodecCallbacks& callbacks);
};

// The LZ container:
//   0  2  signature 0x10FB, big-endian; when bit 0 of the first byte is set a
//         3-byte field follows that decoders skip
//   2  3  decoded size, big-endian (or at 5 after the skipped field)
//   5     commands up to the stop command
class QvLzCodec : public QvCodec {
public:
    static constexpr uint32_t kEncodeWorkspaceSize = 786432; // 65,536 chain heads + 131,072 links, 4 bytes each
    static constexpr uint32_t kMaxDecodedSize = 0xFFFFFF;    // the header's 24-bit size field

    uint32_t Encode(void* out, size_t outCapacity, const void* in, uint32_t inSize, void* workspace) override;
    uint32_t Decode(void* out, size_t outCapacity, const void* in, size_t inSize, void* workspace) override;
    uint32_t EncodeWorkspaceSize() const override { return kEncodeWorkspaceSize; }
    uint32_t DecodeWorkspaceSize() const override { return 0; }
    uint32_t DecodedSize(const void* in, size_t inSize) const override;

    // The largest container Encode can produce for inSize bytes (all
    // literals): an output buffer of this size never fails for lack of room.
    static size_t MaxEncodedSize(uint32_t inSize);
};

// The zlib container: seven little-endian 32-bit words, then a zlib stream.
//   0 magic "BILZ", 4 decoded size, 8 total size including the header (0
//   from the streaming encoder), 12 window bits (15), 16 memory level (9),
//   20 and 24 zero.
// Decode and DecodeStream answer the decoded size only when the zlib stream
// ends having produced exactly that many bytes; a stream that ends short of
// it answers 0 like one that does not end, so a member never reads as its
// full size with bytes at its end that nothing decoded.
class QvZlibCodec : public QvCodec {
public:
    static constexpr uint32_t kHeaderSize = 28;
    static constexpr uint32_t kEncodeWorkspaceSize = 404025;
    static constexpr uint32_t kDecodeWorkspaceSize = 86920;

    uint32_t Encode(void* out, size_t outCapacity, const void* in, uint32_t inSize, void* workspace) override;
    uint32_t Decode(void* out, size_t outCapacity, const void* in, size_t inSize, void* workspace) override;
    uint32_t EncodeWorkspaceSize() const override { return kEncodeWorkspaceSize; }
    uint32_t DecodeWorkspaceSize() const override { return kDecodeWorkspaceSize; }
    uint32_t DecodedSize(const void* in, size_t inSize) const override;
    uint32_t EncodeStream(const void* in, uint32_t inSize, void* chunk, uint32_t chunkSize, void* workspace,
                          QvCodecCallbacks& callbacks) override;
    uint32_t DecodeStream(void* out, size_t outCapacity, void* chunk, uint32_t chunkSize, void* workspace,
                          QvCodecCallbacks& callbacks) override;
};

// The program's one zlib codec, made on the first call.
QvZlibCodec* GetZlibCodec();

// Decodes a zlib container read chunk by chunk through read (with user),
// into out (outCapacity bytes), through GetZlibCodec()->DecodeStream.
// Answers the decoded size, 0 on failure.
uint32_t DecodeZlibWithCallback(void* out, size_t outCapacity, void* chunk, uint32_t chunkSize,
                                QvCodecCallbacks::ReadFunction read, void* user, void* workspace);

// The unsigned value of n (1 to 4) bytes, most significant first.
uint32_t ReadBigEndian(const uint8_t* bytes, int n);
// Writes the low n (1 to 4) bytes of value, most significant first.
void WriteBigEndian(uint8_t* bytes, uint32_t value, int n);
// The number of equal leading bytes of a and b, at most limit.
uint32_t CountMatchingBytes(const uint8_t* a, const uint8_t* b, uint32_t limit);
