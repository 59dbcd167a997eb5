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
// The same for a variadic caller, without the copy of its arguments that
// vsnprintf would need: true when the format is one of the above and the
// text is written; false, with args partly read, when it is not (or size is
// 0), and the caller starts its arguments again for vsnprintf. (A va_copy of
// a list just started reads it back before the processor has stored it, a
// stall that took an eighth of the time of a scenario hashing its world log
// every turn.)
bool TryFormatLogText(char* out, size_t size, const char* format, va_list args);

// snprintf for the formats above, written as FormatLogText writes them: the
// same text and the same answer (the length of the whole text, cut or not).
// For the dumps that build a line of many values, where snprintf's set-up
// for each value cost a sixth of a long scenario's time.
int FormatLogLine(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// FormatLogLine(out, size, " %lld", value), the same text and answer, for
// the dumps' lines of many numbers: without a format to read, a number
// costs a tenth of it.
int AppendLogNumber(char* out, size_t size, long long value);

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

// Adds to the hash the text FormatLogText(out, size, format, args) would
// write, as HashLogText(out, hash) after it would: the same bytes, up to
// the first zero (a %c of 0 ends the text there) and cut to size - 1;
// nothing when size is 0. The text itself is written nowhere: the world
// log's hash is all its readers keep. Each piece of the line (a run of the
// format's text, a number's digits) is hashed in one loop that does nothing
// else: the hash's multiply chain (some 4 cycles a byte) is then the one
// thing the processor waits for, the rest of the line's formatting done in
// its shadow.
void HashLogFormat(size_t size, const char* format, va_list args, LogTextHash& hash);
// The same as TryFormatLogText: false, with nothing added to the hash and
// args partly read, when the caller must start its arguments again for
// vsnprintf and HashLogText.
bool TryHashLogFormat(size_t size, const char* format, va_list args, LogTextHash& hash);
