#pragma once
// The structure check a SoundFont file (".sf2") passes before the
// synthesiser reads it: a RIFF form "sfbk" whose chunks all lie inside the
// file (and every list's chunks inside their list), with a "pdta" list that
// holds each of the nine hydra chunks, each a whole number of its records:
// phdr 38, pbag 4, pmod 10, pgen 4, inst 22, ibag 4, imod 10, igen 4 and
// shdr 46 bytes, and an "sdta" list holding the sample data "smpl". What the
// records say is the synthesiser's to judge.
#include <cstddef>
#include <cstdint>

namespace platform {

// Null when the bytes pass, else what is wrong (one short phrase).
const char* CheckSoundFontBytes(const uint8_t* data, size_t size);

// The same for a file; a file that cannot be read, or larger than
// kSoundFontMaxBytes, fails too.
const char* CheckSoundFontFile(const char* path);

constexpr uint64_t kSoundFontMaxBytes = 512ull << 20;

} // namespace platform
