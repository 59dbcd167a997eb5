#pragma once
// The ANSI code page of narrow text: Windows-1252 on every machine, from a
// fixed table, so that no conversion depends on the user's locale. One narrow
// byte stands for one 16-bit character and back, which keeps narrow and wide
// texts of the same length.
#include <cstdint>
#include <string>
#include <string_view>

// The character a narrow byte stands for. The five bytes that Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same value, so every byte converts and converts back.
char16_t CodePageToWide(uint8_t byte);

// The narrow byte of a character: true with the byte, false when the code
// page has no byte for it.
bool WideToCodePage(char16_t character, uint8_t* byte);

// The byte written for a character the code page cannot show.
constexpr char kCodePageDefaultChar = '?';

// The narrow byte of a character, or kCodePageDefaultChar.
char WideToCodePageOrDefault(char16_t character);

// Narrow text to UTF-8 and back, for names that cross to the operating
// system (file names, window titles). UTF-8 that is malformed, or that names
// a character the code page cannot show, gives kCodePageDefaultChar for it.
std::string CodePageToUtf8(std::string_view narrow);
std::string Utf8ToCodePage(std::string_view utf8);
