#pragma once
// The message log's formatter. The world log writes millions of short lines
// in a long game (every thing and player, every turn it is asked for), and
// the C library's vsnprintf spent more time setting up each call and
// walking its conversions than the lines took to hash or write. This one
// writes the conversions those lines use itself and hands every other
// format to vsnprintf, so the text is the same byte for byte.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Writes format with args into out as vsnprintf(out, size, format, args)
// would: cut to size - 1 characters and ended with a zero (nothing is
// written when size is 0). Formats whose conversions are all of %d, %i, %u,
// %x, %X (flags '-' and '0', a width, lengths hh, h, l, ll and z), %s and %c
// (flag '-' and a width) and %% are written here; any other (a precision, a
// '*' width, %f, %p, ...) goes to vsnprintf whole.
void FormatLogText(char* out, size_t size, const char* format, va_list args);
// The same for a variadic caller that started its arguments twice: args is
// read, and again, untouched, goes to vsnprintf when the format is not one
// of the above. (A va_copy of a list just started reads it back before the
// processor has stored it, a stall that took an eighth of the time of a
// scenario hashing its world log every turn.)
void FormatLogText(char* out, size_t size, const char* format, va_list args, va_list again);

// snprintf for the formats above, written as FormatLogText writes them: the
// same text and the same answer (the length of the whole text, cut or not).
// For the dumps that build a line of many values, where snprintf's set-up
// for each value cost a sixth of a long scenario's time.
int FormatLogLine(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A running 64-bit FNV-1a hash of text, with the number of its line ends
// ("\n") and bytes: what a test or a benchmark keeps of a long log instead
// of its text.
struct LogTextHash {
    static constexpr uint64_t kEmptyHash = 14695981039346656037ull;
    static constexpr uint64_t kPrime = 1099511628211ull;

    uint64_t Hash = kEmptyHash;
    size_t Lines = 0;
    size_t Bytes = 0;
};

// Adds the text up to its zero to the hash.
void HashLogText(const char* text, LogTextHash& hash);

// FormatLogText that also adds the text it writes to the hash, as
// HashLogText(out, hash) after it would: the same bytes, up to the first
// zero (a %c of 0 ends the text there) and cut to size - 1. The hash is
// taken as each character is written, not by reading the line again: its
// multiply chain (some 4 cycles a byte) is then the one thing the processor
// waits for, the formatting done in its shadow (a scenario that hashes its
// world log every turn spent as long formatting as hashing).
void FormatLogTextHashed(char* out, size_t size, const char* format, va_list args, va_list again, LogTextHash& hash);
