#pragma once
// The multi-byte encoding of narrow language text.
//
// A byte a from 1 to L (L, the single-byte count, comes from the language's
// wide converter) stands for code a - 1; a higher byte leads a two-byte code
// whose trail byte b (1 to 255) gives a x 255 + b - L x 254 - 256, so each
// lead byte covers 255 codes continuing after code L - 1. The zero byte ends
// a text and is never part of a character.
#include <cstddef>
#include <cstdint>

#include "library/Resource.h"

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

// The multi-byte scheme resource (kind 2): "MPMB", the complement of L, one
// byte not read, then a lead and a trail byte whose code is the number of
// codes of the encoding. Nothing draws with it; faces read L from the
// language's wide converter (resource 1), whose header has the same layout.
class QvMultiByteScheme : public QvResource {
public:
    uint8_t singleByteCount = 0; // L
    uint16_t codeCountBytes = 0; // lead byte low, trail byte high

private:
    friend int LoadMultiByteSchemeResource(const uint8_t*, size_t, QvMultiByteScheme**, const char*);
    QvMultiByteScheme() = default;
    ~QvMultiByteScheme() override = default;
};

// Builds a scheme from a resource file's bytes: 0 with *scheme set (one
// reference, the caller's), or -1 with *scheme null and one log line naming
// source (the file's path, or null) when fewer than 8 bytes arrived or the
// magic differs.
int LoadMultiByteSchemeResource(const uint8_t* data, size_t size, QvMultiByteScheme** scheme,
                                const char* source = nullptr);
