#pragma once
// The multi-byte encoding of the sample English language: one byte a
// character, based on the Windows-1252 code page. A byte b (1 to 255) stands
// for character code b - 1; the code indexes the glyphs of the language's
// font faces and the entries of its multi-byte to wide table.
//
// The text layout gives a few codes a meaning of their own, so the low
// bytes carry them:
//   byte 12 (code 11): space, a break space the layout may wrap at;
//   byte 13 (code 12): tab, a second, wider break space;
//   byte 14 (code 13): line feed, a line break;
//   byte 19 (code 18): the hyphen drawn after a word broken at a line end
//                      (U+2010 HYPHEN);
//   byte 20 (code 19): inline item, followed by a raw item-id byte
//                      (U+FFFC OBJECT REPLACEMENT CHARACTER).
// Bytes 0x20 to 0xFF are those of Windows-1252, except that the five bytes
// the code page leaves undefined and DEL stand for nothing; byte 0x20 also
// decodes to a space, but one that never breaks a line, and a space always
// encodes as byte 12. The other control bytes stand for nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Single-byte count of the encoding: every byte 1 to 255 is one character.
inline constexpr uint8_t kEnglishSingleByteCount = 255;
// Number of character codes (and of entries of the multi-byte to wide table).
inline constexpr int kEnglishCodeCount = 255;

inline constexpr uint8_t kByteSpace = 12;
inline constexpr uint8_t kByteTab = 13;
inline constexpr uint8_t kByteLineBreak = 14;
inline constexpr uint8_t kByteHyphen = 19;
inline constexpr uint8_t kByteInlineItem = 20;

// The wide character of each code 0 to 254; 0 for a code that stands for
// nothing.
const std::vector<char16_t>& EnglishCodeTable();

// The byte of a wide character: true with the byte, false when the
// encoding has none.
bool EncodeEnglishChar(char16_t character, uint8_t* byte);

// Wide text to the encoding's bytes; false (and out partly written) when a
// character has no byte.
bool EncodeEnglish(std::u16string_view text, std::string& out);

// UTF-8 to wide text; false for malformed UTF-8 or a character beyond
// 16 bits.
bool Utf8ToWide(std::string_view utf8, std::u16string& out);

} // namespace tools
