// Seeds of fuzz_meminfo: texts of the system's memory report.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"

namespace fuzzing {

namespace {

// Copies by the string's length, so a zero byte inside the text is kept and no terminator is
// added.
std::vector<uint8_t> TextBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

void AddMemInfoSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "meminfo";
    seeds.push_back({format, "ordinary", TextBytes("MemTotal:       16318480 kB\n"
                                                   "MemFree:         1205536 kB\n"
                                                   "MemAvailable:    9875312 kB\n"
                                                   "Buffers:          402996 kB\n"
                                                   "SwapTotal:       2097148 kB\n"
                                                   "SwapFree:        2096624 kB\n"
                                                   "HugePages_Total:       0\n")});
    seeds.push_back({format, "no_total", TextBytes("MemFree: 1 kB\nMemAvailable: 2 kB\nSwapFree: 3 kB\n")});
    // The first number is the largest that 64 bits hold, so it parses but overflows if scaled from
    // kB to bytes; the second does not fit 64 bits at all, and the third is negative.
    seeds.push_back({format, "huge_and_negative",
                     TextBytes("MemTotal: 18446744073709551615 kB\nMemAvailable: 99999999999999999999999 kB\n"
                               "SwapFree: -5 kB\n")});
    // In turn: a 100-character name, a line with no colon, a lone colon, a bare carriage return, a
    // value that is no number, and a last line with no newline.
    seeds.push_back({format, "odd_lines",
                     TextBytes(std::string(100, 'M') + ": 5 kB\nMemTotal 7 kB\n:\n\r\nMemTotal:\tabc\n"
                               "MemTotal:       1024 kB")});
    std::string zero = "MemTotal: 4 kB\n";
    // The zero replaces the T of MemTotal. It is set afterwards because a string built from a
    // literal would end at an embedded zero. An intact MemTotal line follows it.
    zero[3] = '\0';
    seeds.push_back({format, "zero_byte", TextBytes(zero + "MemTotal: 8 kB\n")});
}

} // namespace fuzzing
