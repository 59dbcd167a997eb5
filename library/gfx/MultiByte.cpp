/*
 * Turns the bytes of narrow language text into character codes and loads the resource that
 * describes such an encoding. Decoding moves the caller's cursor past one character at a time,
 * while the test for a cut character only looks ahead and moves nothing.
 */
#include "library/gfx/MultiByte.h"

#include <new>

#include "library/Log.h"

uint16_t DecodeMultiByteChar(const uint8_t*& cursor, uint8_t singleByteCount)
{
    const uint32_t a = *cursor++;
    const uint32_t t = (a - 1) & 0xFFFF;
    if (t < singleByteCount)
        return static_cast<uint16_t>(t);
    const uint32_t b = *cursor;
    if (b == 0)
        return kIncompleteCharCode;
    ++cursor;
    // With a count of 200, the bytes 201 and 1 give 51255 + 1 - 50800 - 256 = 200, the first code
    // after the one-byte range.
    return static_cast<uint16_t>(a * 255 + b - static_cast<uint32_t>(singleByteCount) * 254 - 256);
}

bool IsIncompleteMultiByteChar(const uint8_t* cursor, uint8_t singleByteCount)
{
    const uint32_t a = cursor[0];
    if (a == 0)
        return false;
    return ((a - 1) & 0xFFFF) >= singleByteCount && cursor[1] == 0;
}

int LoadMultiByteSchemeResource(const uint8_t* data, size_t size, QvMultiByteScheme** scheme, const char* source)
{
    if (scheme == nullptr)
        return -1;
    *scheme = nullptr;
    if (data == nullptr || size < 8 || data[0] != 'M' || data[1] != 'P' || data[2] != 'M' || data[3] != 'B') {
        LogMessage("Multi-byte scheme %s: short file or bad magic\n", ResourceSourceName(source));
        return -1;
    }
    auto* made = new (std::nothrow) QvMultiByteScheme();
    if (made == nullptr) {
        LogMessage("Multi-byte scheme %s: out of memory\n", ResourceSourceName(source));
        return -1;
    }
    // The file holds the complement, so a byte of 0x37 gives 200.
    made->singleByteCount = static_cast<uint8_t>(~data[4]);
    made->codeCountBytes = static_cast<uint16_t>(data[6] | (data[7] << 8));
    *scheme = made;
    return 0;
}
