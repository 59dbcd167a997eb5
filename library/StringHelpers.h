#pragma once
// Small text routines of both widths (narrow code-page text and 16-bit wide
// text) for the string classes and their callers. Every routine that writes
// takes the capacity of its destination in characters, the terminating zero
// included, and never writes past it; null texts read as empty.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

size_t StringLength(const char* text);
size_t StringLength(const char16_t* text);

// Copy and append, cut to the capacity and always terminated (for a capacity
// of at least 1). 0 when the whole text went in, -1 when it was cut or the
// destination is null or has no room.
int StringCopy(char* destination, size_t capacity, const char* source);
int StringCopy(char16_t* destination, size_t capacity, const char16_t* source);
// The same with at most n characters of the source.
int StringCopyN(char* destination, size_t capacity, const char* source, size_t n);
int StringCopyN(char16_t* destination, size_t capacity, const char16_t* source, size_t n);
// Appending to a destination that holds no terminator within its capacity
// changes nothing and answers -1.
int StringAppend(char* destination, size_t capacity, const char* source);
int StringAppend(char16_t* destination, size_t capacity, const char16_t* source);
int StringAppendN(char* destination, size_t capacity, const char* source, size_t n);
int StringAppendN(char16_t* destination, size_t capacity, const char16_t* source, size_t n);

// The decimal number at the start of a text: leading white space, an
// optional sign, then digits; 0 when there is none. Values beyond the 32-bit
// range are held at its ends.
int32_t StringToInt(const char* text);
int32_t StringToInt(const char16_t* text);

// '0' to '9' only, whatever the locale.
bool IsDigitChar(char c);
bool IsDigitChar(char16_t c);

// Formatting in the manner of the standard formatted print, for both widths,
// with the same conversions and rules on any machine:
// - flags "-+ #0", width and precision (digits or "*"), size prefixes
//   hh h l ll L q j z t and I I32 I64 w;
// - d i o u x X e E f F g G a A p as usual (numbers in the "C" locale);
// - "s" and "c" take text and characters of the format's own width, "S" and
//   "C" of the other width; "h" asks for narrow (char) and "l" or "w" for
//   wide (char16_t, never wchar_t). Text crossing widths goes through the
//   code page. A null text prints "(null)";
// - "n" takes its pointer and stores nothing; "%%" prints "%"; any other
//   conversion is copied to the output as it stands and takes no argument.
// Widths and precisions are held at kMaxFormatField.
// Writes at most capacity - 1 characters and a terminating zero (nothing for
// a null buffer or a capacity of 0) and returns the length the whole result
// needs, so a result not below the capacity means the text was cut. A null
// format formats as an empty text.
constexpr int kMaxFormatField = 65535;
size_t StringFormatV(char* buffer, size_t capacity, const char* format, va_list args);
size_t StringFormatV(char16_t* buffer, size_t capacity, const char16_t* format, va_list args);
size_t StringFormat(char* buffer, size_t capacity, const char* format, ...);
size_t StringFormat(char16_t* buffer, size_t capacity, const char16_t* format, ...);

// Stores -1 ("no position") into the integer and returns its address.
int32_t* NoPosition(int32_t* value);
