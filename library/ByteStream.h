#pragma once
// The byte reader and writer of every stored layout: files, saved games,
// turn packets, registry blocks and world data records are read and written
// field by field, little-endian, through these two classes and never by
// copying a struct. Sizes and offsets are exactly those of the layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads little-endian fields from a byte range it does not own. A read past
// the end fails: it returns zero (or leaves the destination zeroed), sets the
// sticky failure flag and leaves the position at the end, so a reader can
// check Ok() once after a run of fields.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}
    explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

    bool Ok() const { return m_ok; }
    size_t Position() const { return m_pos; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_pos; }
    const uint8_t* Data() const { return m_data; }
    const uint8_t* Current() const { return m_data + m_pos; }

    // Moves to an absolute offset; an offset past the end fails.
    bool Seek(size_t offset)
    {
        if (offset > m_size) { Fail(); return false; }
        m_pos = offset;
        return true;
    }
    bool Skip(size_t count)
    {
        if (count > Remaining()) { Fail(); return false; }
        m_pos += count;
        return true;
    }

    uint8_t U8() { uint8_t v = 0; Bytes(&v, 1); return v; }
    int8_t I8() { return static_cast<int8_t>(U8()); }
    uint16_t U16()
    {
        uint8_t b[2] = {};
        Bytes(b, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64()
    {
        uint64_t lo = U32();
        uint64_t hi = U32();
        return lo | (hi << 32);
    }
    // Big-endian reads, for the few layouts that store them (the LZ
    // container's signature and sizes).
    uint16_t U16BE()
    {
        uint8_t b[2] = {};
        Bytes(b, 2);
        return static_cast<uint16_t>((b[0] << 8) | b[1]);
    }
    uint32_t U24BE()
    {
        uint8_t b[3] = {};
        Bytes(b, 3);
        return (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
    }
    uint32_t U32BE()
    {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    }

    // Copies count bytes; on failure the destination is zeroed.
    bool Bytes(void* out, size_t count);

    // A fixed-size text field: count bytes, the text ending at the first zero
    // byte or at the end of the field.
    std::string FixedString(size_t count);

    void Fail() { m_ok = false; m_pos = m_size; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Appends little-endian fields to a byte vector it owns (or patches fields
// already written, for sizes and counts known only at the end).
class ByteWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void I8(int8_t v) { U8(static_cast<uint8_t>(v)); }
    void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v) { U32(uint32_t(v)); U32(uint32_t(v >> 32)); }
    void U16BE(uint16_t v) { U8(uint8_t(v >> 8)); U8(uint8_t(v)); }
    void U24BE(uint32_t v) { U8(uint8_t(v >> 16)); U8(uint8_t(v >> 8)); U8(uint8_t(v)); }
    void U32BE(uint32_t v) { U16BE(uint16_t(v >> 16)); U16BE(uint16_t(v)); }
    void Bytes(const void* data, size_t count)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + count);
    }
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    // A text in a fixed-size field: cut to the field, zero-padded.
    void FixedString(const std::string& text, size_t count);

    // Overwrites a 32-bit field at an offset already written.
    void PatchU32(size_t offset, uint32_t v)
    {
        if (offset + 4 > m_bytes.size()) return;
        for (int i = 0; i < 4; ++i) m_bytes[offset + i] = uint8_t(v >> (8 * i));
    }
    void PatchU16(size_t offset, uint16_t v)
    {
        if (offset + 2 > m_bytes.size()) return;
        m_bytes[offset] = uint8_t(v);
        m_bytes[offset + 1] = uint8_t(v >> 8);
    }

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};
