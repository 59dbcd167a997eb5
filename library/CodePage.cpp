/*
 * Converts between single bytes and 16-bit characters, and builds the UTF-8 conversions on top of
 * that. One 32-entry table serves both directions: it is indexed going to wide and searched
 * linearly coming back. Text bound for UTF-8 is widened byte by byte and then encoded; text coming
 * from UTF-8 is decoded to a code first and then narrowed, with the default character standing in
 * for whatever fails. No state is kept between calls.
 */
#include "library/CodePage.h"

namespace {

// Bytes 0x80 to 0x9F; every other byte stands for the character of its own
// value (ISO 8859-1 agrees with Windows-1252 there).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are the longest form needed, since callers pass 16-bit characters: 0x20AC becomes E2
// 82 AC.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

char16_t CodePageToWide(uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
    return static_cast<char16_t>(byte);
}

// A null byte pointer just asks whether the character converts; on failure the target is left
// untouched. U+0080 fails, because its slot in the table holds 0x20AC.
bool WideToCodePage(char16_t character, uint8_t* byte)
{
    uint8_t result = 0;
    bool found = false;
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        result = static_cast<uint8_t>(character);
        found = true;
    } else {
        for (int i = 0; i < 32; ++i) {
            if (kHighControls[i] == character) {
                result = static_cast<uint8_t>(0x80 + i);
                found = true;
                break;
            }
        }
    }
    if (found && byte) *byte = result;
    return found;
}

char WideToCodePageOrDefault(char16_t character)
{
    uint8_t byte = 0;
    if (!WideToCodePage(character, &byte)) return kCodePageDefaultChar;
    return static_cast<char>(byte);
}

std::string CodePageToUtf8(std::string_view narrow)
{
    std::string out;
    out.reserve(narrow.size());
    for (char c : narrow) AppendUtf8(out, CodePageToWide(static_cast<uint8_t>(c)));
    return out;
}

std::string Utf8ToCodePage(std::string_view utf8)
{
    std::string out;
    // Each output byte uses up at least one input byte, so this room is enough.
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const uint8_t lead = static_cast<uint8_t>(utf8[i]);
        uint32_t code = 0;
        size_t extra = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F; extra = 1; minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F; extra = 2; minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07; extra = 3; minimum = 0x10000;
        } else {
            out.push_back(kCodePageDefaultChar);
            ++i;
            continue;
        }
        size_t used = 1;
        bool ok = true;
        for (; used <= extra; ++used) {
            // The bounds test must come first, as it guards the read of the next byte.
            if (i + used >= n || (static_cast<uint8_t>(utf8[i + used]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            code = (code << 6) | (static_cast<uint8_t>(utf8[i + used]) & 0x3F);
        }
        if (!ok) {
            // A cut or broken sequence: one default character for the bytes
            // read so far, then carry on at the byte that broke it.
            out.push_back(kCodePageDefaultChar);
            // For E2 82 41, used is 2 here, so 41 is read next as a character of its own.
            i += used;
            continue;
        }
        i += used;
        // The minimum rejects overlong forms such as C0 80, which decodes to 0. Codes above 0xFFFF
        // must stop here, or the cast below would cut 0x10041 down to 0x41.
        if (code < minimum || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(kCodePageDefaultChar);
            continue;
        }
        out.push_back(WideToCodePageOrDefault(static_cast<char16_t>(code)));
    }
    return out;
}
