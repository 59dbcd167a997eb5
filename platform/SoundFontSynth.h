#pragma once
// The SoundFont manager library and its MIDI output, stood in by one
// FluidSynth synthesiser inside the process (no library is loaded by name).
//
// SFManager (version 0x10001, out table) hands out the manager's function
// table. Its entries, by position, each answering 0 for success:
//   0  (out device count)                       one device
//   1  (device, capability record)              102 bytes, size 102 at 0, flags (32-bit) at 14
//   2  (device, out value)                      a 32-bit value for the synthesiser (0 here)
//   4  (device)                                 opens the device
//   5  (device)                                 closes it
//   7  (device, out value, out size)            the sample memory in bytes
//   11 (device, {bank, 0}, {size, file name})   loads a SoundFont into the bank (1 only)
//   14 (device, {bank, 0})                      unloads the bank
//   16 (device, {bank, preset}, {size, buffer}) the preset's name ("" for none)
// The other positions are empty. The stand-in's device states no capability
// flags and 32 MB of sample memory (the synthesiser keeps samples in the
// process's memory and has no fixed limit).
//
// Bank 1 is the loaded file's first bank (its lowest bank number): its
// presets answer as presets 0..127 by their program numbers, and MIDI bank 1
// selects them (the synthesiser's bank offset). A new load replaces the
// file loaded before; one SoundFont is loaded at a time. The file passes the
// structure check of SoundFontCheck.h before the synthesiser reads it.
//
// The MIDI output list holds one device, "SoundFont Synth (FluidSynth)";
// its short messages go to the synthesiser, and system-exclusive messages
// are accepted and ignored. As with a MIDI device, a short message is
// accepted at once (0 for any status byte while the output is open) and the
// synthesiser acts on it at the start of its next render, in the order sent.
//
// The synthesiser has no audio driver: while it exists (the device or the
// MIDI output open) the platform mixer pulls its stereo output at 44,100 Hz
// into every mix it renders (WaveMix.h), so the SDL2, null and WAV sinks
// carry the notes.
#include <cstddef>
#include <cstdint>

namespace platform {

struct SoundFontLocation {
    uint16_t bank = 0;
    uint16_t preset = 0;
};

struct SoundFontBuffer {
    uint32_t size = 0; // bytes at address
    void* address = nullptr;
};

constexpr uint32_t kSoundFontCapabilitySize = 102; // bytes
constexpr uint32_t kSoundFontCapabilityFlags = 14; // offset of the 32-bit flags
constexpr uint32_t kSoundFontManagerVersion = 0x10001;

using SoundFontUnusedEntry = void (*)();

// The manager's function table; a member's position is its index in the
// table of pointers (checked below).
struct SoundFontManagerTable {
    int32_t (*GetDeviceCount)(uint16_t* count);                                      // 0
    int32_t (*GetCapabilities)(uint16_t device, uint8_t* record);                    // 1
    int32_t (*GetDeviceValue)(uint16_t device, uint32_t* value);                     // 2
    SoundFontUnusedEntry unused3;
    int32_t (*OpenDevice)(uint16_t device);                                          // 4
    int32_t (*CloseDevice)(uint16_t device);                                         // 5
    SoundFontUnusedEntry unused6;
    int32_t (*GetSampleMemory)(uint16_t device, uint32_t* value, uint32_t* size);    // 7
    SoundFontUnusedEntry unused8;
    SoundFontUnusedEntry unused9;
    SoundFontUnusedEntry unused10;
    int32_t (*LoadBank)(uint16_t device, const SoundFontLocation* location, const SoundFontBuffer* file); // 11
    SoundFontUnusedEntry unused12;
    SoundFontUnusedEntry unused13;
    int32_t (*ClearBank)(uint16_t device, const SoundFontLocation* location);       // 14
    SoundFontUnusedEntry unused15;
    int32_t (*GetPresetName)(uint16_t device, const SoundFontLocation* location, SoundFontBuffer* text); // 16
};
static_assert(offsetof(SoundFontManagerTable, GetCapabilities) == 1 * sizeof(void*));
static_assert(offsetof(SoundFontManagerTable, OpenDevice) == 4 * sizeof(void*));
static_assert(offsetof(SoundFontManagerTable, GetSampleMemory) == 7 * sizeof(void*));
static_assert(offsetof(SoundFontManagerTable, LoadBank) == 11 * sizeof(void*));
static_assert(offsetof(SoundFontManagerTable, ClearBank) == 14 * sizeof(void*));
static_assert(offsetof(SoundFontManagerTable, GetPresetName) == 16 * sizeof(void*));

// The manager library's entry point: 0 and the table for version 0x10001.
using SoundFontManagerEntry = int32_t (*)(uint32_t version, const SoundFontManagerTable** table);
int32_t SFManager(uint32_t version, const SoundFontManagerTable** table);

// The MIDI output calls (0 success, nonzero failure; handles nonzero).
using MidiOutHandle = uint32_t;
struct MidiOutTable {
    uint32_t (*GetDeviceCount)();
    // The device's name into name (size bytes, zero-terminated).
    int32_t (*GetDeviceName)(uint32_t device, char* name, size_t size);
    int32_t (*Open)(MidiOutHandle* handle, uint32_t device);
    int32_t (*Close)(MidiOutHandle handle);
    // status | data1 << 8 | data2 << 16.
    int32_t (*ShortMessage)(MidiOutHandle handle, uint32_t message);
    int32_t (*LongMessage)(MidiOutHandle handle, const uint8_t* bytes, size_t size);
};
const MidiOutTable& SoundFontMidiOut();

// The synthesiser's rendering, for the mixer and the benchmarks: adds count
// stereo frames at 44,100 Hz into sum (interleaved, 16-bit scale); nothing
// while no synthesiser exists.
void RenderSoundFontSynth(int32_t* sum, size_t count);
// Voices sounding now (0 without a synthesiser).
int32_t SoundFontSynthActiveVoices();

} // namespace platform
