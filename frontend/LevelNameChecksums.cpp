/*
 * Supplies the helpers behind the checksum templates of the header: a bounded length, the checksum
 * itself and a bounded copy, which also delivers the substitute text for an unknown map.
 */
#include "frontend/LevelNameChecksums.h"

#include <algorithm>

#include "library/TextSystem.h"

uint16_t LevelNameCrc(const char16_t* name, size_t length)
{
    constexpr uint16_t kPolynomial = 0x1021;
    uint16_t crc = 0;
    for (size_t i = 0; name && i < length; ++i) {
        // The byte enters at the top of the register: a lone character of value 1 is 0x8000 after
        // seven shifts and 0x1021 after the eighth.
        crc = static_cast<uint16_t>(crc ^ ((name[i] & 0xFF) << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    return crc;
}

size_t LevelNameLength(const char16_t* name, size_t capacity)
{
    size_t length = 0;
    while (name && length < capacity && name[length])
        ++length;
    return length;
}

void CopyLevelName(const char16_t* name, size_t length, char16_t* out, size_t count)
{
    if (!out || count == 0)
        return;
    // One place is kept for the terminator: length 6 with count 4 copies 3 characters.
    const size_t n = name ? std::min(length, count - 1) : 0;
    std::copy(name, name + n, out);
    out[n] = 0;
}

void CopyUnknownLevelName(char16_t* out, size_t count)
{
    char16_t text[kUnknownLevelNameChars + 1] = {};
    if (const char* narrow = GetText(kUnknownLevelNameText))
        TextToWide(narrow, text, std::size(text));
    CopyLevelName(text, LevelNameLength(text, kUnknownLevelNameChars), out, count);
}
