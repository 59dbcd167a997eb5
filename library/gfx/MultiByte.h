#pragma once
// The multi-byte encoding of narrow language text.
//
// A byte a from 1 to L (L, the single-byte count, comes from the language's
// wide converter) stands for code a - 1; a higher byte leads a two-byte code
// whose trail byte b (1 to 255) gives a x 255 + b - L x 254 - 256, so each
// lead byte covers 255 codes continuing after code L - 1. The zero byte ends
// a text and is never part of a character.
#include <atomic>
#include <cstddef>
#include <cstdint>

// What the font faces need of the language's wide converter (resource 1 of
// the text system's resource index): its single-byte count, shared by
// reference count. The text system hands its converter over through this
// interface; tests give faces a converter of their own.
class QvWideConverterLink {
public:
    virtual ~QvWideConverterLink() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // L: bytes 1..L are single-byte codes.
    virtual uint8_t GetSingleByteCount() const = 0;
};

// A converter that holds only L, reference counted; the count starts at 1.
class QvSingleByteCountLink final : public QvWideConverterLink {
public:
    explicit QvSingleByteCountLink(uint8_t singleByteCount) : m_count(singleByteCount) {}
    void AddRef() override { m_references.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    uint8_t GetSingleByteCount() const override { return m_count; }
    int32_t GetReferenceCount() const { return m_references.load(); }

private:
    ~QvSingleByteCountLink() override = default;
    std::atomic<int32_t> m_references{1};
    uint8_t m_count;
};

// Code given for a lead byte whose trail byte would be the terminator: the
// lead byte is consumed alone and the cursor stops on the zero byte.
inline constexpr uint16_t kIncompleteCharCode = 0xFFFF;

// Decodes the character under *cursor and advances past it (one or two
// bytes). The caller has checked that **cursor is not the terminator. A
// lead byte followed by the terminator gives kIncompleteCharCode and leaves
// the cursor on the terminator.
uint16_t DecodeMultiByteChar(const uint8_t*& cursor, uint8_t singleByteCount);

// True when the character under cursor is a lead byte whose trail byte is
// the terminator (a text cut inside a character).
bool IsIncompleteMultiByteChar(const uint8_t* cursor, uint8_t singleByteCount);

// The multi-byte scheme resource: "MPMB", the complement of L, one byte not
// read, then a lead and a trail byte whose code is the number of codes of
// the encoding. Nothing draws with it; faces read L from the converter.
class QvMultiByteScheme {
public:
    uint8_t singleByteCount = 0; // L
    uint16_t codeCountBytes = 0; // lead byte low, trail byte high
};

// Builds a scheme from a resource file's bytes: 0, or -1 with one log line
// when fewer than 8 bytes arrived or the magic differs.
int LoadMultiByteSchemeResource(const uint8_t* data, size_t size, QvMultiByteScheme& scheme);
