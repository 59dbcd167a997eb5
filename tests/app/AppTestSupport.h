#pragma once
// Shared set-up of the program's tests: one install folder per test
// program with the sample data (the English language, the level Sample1
// and the front-end archive with the splash pictures), and a per-test
// environment that points the program's paths, logs and clocks at it.
#include <string>

namespace apptest {

// Made on first use and kept for the whole test program: the folder (with
// a trailing '/') holding "data/".
const std::string& SampleInstallFolder();

// The message log's text in folder ("" when there is none).
std::string ReadLog(const std::string& folder);

// How often part occurs in text.
size_t Count(const std::string& text, const std::string& part);

// A stored 16-bit text (at most 127 characters) as narrow text.
std::string Narrow(const char16_t* wide);

} // namespace apptest
