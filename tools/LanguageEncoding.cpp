/*
 * Holds the language's byte encoding in both directions and a UTF-8 decoder to feed it. The table
 * from code to character is built first, and the map from character to byte is derived from it, so
 * the two agree. Each is built on first use and then only read. Text usually goes through
 * Utf8ToWide and then EncodeEnglish.
 */
#include "tools/LanguageEncoding.h"

#include <map>

#include "library/CodePage.h"

namespace tools {

namespace {

std::vector<char16_t> BuildCodeTable()
{
    std::vector<char16_t> table(kEnglishCodeCount, 0);
    table[kByteSpace - 1] = u' ';
    table[kByteTab - 1] = u'\t';
    table[kByteLineBreak - 1] = u'\n';
    table[kByteHyphen - 1] = u'\u2010';
    table[kByteInlineItem - 1] = u'\uFFFC';
    // Starting at 0x20 leaves the special low bytes set above untouched.
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char16_t c = CodePageToWide(uint8_t(b));
        // Bytes the code page leaves undefined come back as controls.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            continue;
        table[b - 1] = c;
    }
    return table;
}

std::map<char16_t, uint8_t> BuildByteMap()
{
    std::map<char16_t, uint8_t> bytes;
    const std::vector<char16_t>& table = EnglishCodeTable();
    // The special bytes first, so that a space keeps its break-space byte.
    for (uint8_t b : {kByteSpace, kByteTab, kByteLineBreak, kByteHyphen, kByteInlineItem})
        bytes[table[b - 1]] = b;
    // emplace keeps an entry that is already there. Code 31, byte 0x20, is a space as well and so
    // does not displace byte 12.
    for (int code = 0; code < kEnglishCodeCount; ++code)
        if (table[code] != 0)
            bytes.emplace(table[code], uint8_t(code + 1));
    return bytes;
}

} // namespace

const std::vector<char16_t>& EnglishCodeTable()
{
    static const std::vector<char16_t> table = BuildCodeTable();
    return table;
}

// Leaves *byte untouched when it returns false.
bool EncodeEnglishChar(char16_t character, uint8_t* byte)
{
    static const std::map<char16_t, uint8_t> bytes = BuildByteMap();
    auto it = bytes.find(character);
    if (it == bytes.end())
        return false;
    *byte = it->second;
    return true;
}

bool EncodeEnglish(std::u16string_view text, std::string& out)
{
    out.clear();
    for (char16_t c : text) {
        uint8_t b = 0;
        if (!EncodeEnglishChar(c, &b))
            return false;
        out.push_back(char(b));
    }
    return true;
}

// Takes sequences of one to three bytes. The euro sign, E2 82 AC, starts as 0x02, becomes 0x82 and
// ends as 0x20AC. On failure, out keeps the characters decoded before the bad one.
bool Utf8ToWide(std::string_view utf8, std::u16string& out)
{
    out.clear();
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t lead = uint8_t(utf8[i]);
        uint32_t c = 0;
        size_t extra = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            extra = 2;
        } else {
            return false; // malformed, or beyond 16 bits
        }
        // i + extra is the index of the sequence's last byte, so a text cut off in mid-character
        // fails before the loop reads past its end.
        if (i + extra >= utf8.size() && extra != 0)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t next = uint8_t(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are not characters.
        if ((extra == 1 && c < 0x80) || (extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))))
            return false;
        out.push_back(char16_t(c));
        i += extra + 1;
    }
    return true;
}

} // namespace tools
