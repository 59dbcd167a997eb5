#pragma once
// The command-line options of the program's main. Every argument after the
// program's name is compared with the option names without regard to case,
// in the table's order (the first match wins); an option consumes the
// arguments it takes; anything else is skipped. An option whose argument is
// missing at the end of the list ends the loop.
#include <cstdint>

struct StartupState;

// The option names in the table's order (47 of them), for listing.
int32_t GetOptionCount();
const char* GetOptionName(int32_t index);

// Applies the options of argv[1..argc-1] to the settings, the packet
// recorder and the state. 0, or 1 when -LEVEL names no usable level (not a
// plain name, or it does not convert): start-up then ends.
int32_t ApplyCommandLineOptions(int argc, char** argv, StartupState& state);

// "n" of an option: an optional sign and the leading decimal digits (0
// when there are none), saturating at the 32-bit limits.
int32_t ParseOptionNumber(const char* text);
