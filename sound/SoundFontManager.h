#pragma once
// QvSoundFontManager: the SoundFont synthesiser behind the SoundFont banks.
// It picks the manager library's best device, opens the MIDI output whose
// name begins with "SoundFont", loads one SoundFont file into bank 1 and
// plays its presets with MIDI messages on channel 3 (channel number 2).
//
// The manager library and the MIDI output come as function tables (the
// platform's FluidSynth stand-in unless a test gives its own). Used from the
// thread that starts sounds; takes no lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/RefCounted.h"
#include "platform/SoundFontSynth.h"

// PlayMidi's kinds, tested in this order: note on, note off, pan,
// expression, sustain, reverb; the first bit set is sent.
enum SoundFontMidiKind : uint32_t {
    kMidiNoteOn = 0x01,     // note, velocity = value
    kMidiNoteOff = 0x02,    // note, velocity = value
    kMidiPan = 0x04,        // controller 10
    kMidiSustain = 0x08,    // controller 64
    kMidiExpression = 0x10, // controller 11
    kMidiReverb = 0x20,     // controller 91
};

// PlayMidi's answer without an open MIDI output.
constexpr int32_t kSoundFontNoMidiOutput = int32_t(0xCFFD0200u);

// A system-exclusive record: the type (32-bit) at 0; types 2 and 4 read
// bytes 4, 8, 10, 12 and 14.
constexpr size_t kSysExRecordSize = 16;

class QvSoundFontManager : public QvRefCounted {
public:
    struct Platform {
        platform::SoundFontManagerEntry entry = nullptr; // null: no manager library
        const platform::MidiOutTable* midi = nullptr;    // null: no MIDI output
    };
    // The platform's stand-in.
    QvSoundFontManager();
    explicit QvSoundFontManager(const Platform& platform);

    // 0 or -1 (also 0 when already initialised).
    int32_t* Init(int32_t* result);
    // 1 when it was initialised, else 0.
    int32_t Shutdown();
    // Loads a SoundFont file into bank 1 (replacing the one loaded before);
    // 0, or -1 with one log line.
    int32_t* LoadBank(int32_t* result, const char* fileName);
    // Unloads bank 1: 1 on success, else 0; the preset count is 0 after.
    int32_t ClearBanks();
    // Counts bank 1's presets from 0 (up to the first without a name).
    uint32_t CountPresets();
    // A preset's name into text (64 bytes, zero-terminated); 0 or -1.
    int32_t* GetPresetName(int32_t* result, uint32_t preset, char* text);
    int32_t* PlayMidi(int32_t* result, uint32_t preset, uint32_t kind, uint32_t value, uint32_t note);
    void AllNotesOff();
    // The MIDI output's answer (0 success); nonzero without an output.
    int32_t SendShortMessage(uint32_t status, uint32_t data1, uint32_t data2);
    // record: kSysExRecordSize bytes, its type at 0. 0 or -1.
    int32_t* SendSysEx(int32_t* result, uint32_t value, const uint8_t* record);

    bool IsInitialised() const { return (m_flags & kInitialised) != 0; }
    uint32_t PresetCount() const { return m_presetCount; }
    uint16_t Device() const { return m_device; }
    // Goes up with each successful load: a bank file clears bank 1 on close
    // only while its own load is the one in it.
    uint32_t LoadSerial() const { return m_loadSerial; }

    // The selection score of a device from its capability flags and sample
    // memory in bytes (open: whether the device opened to be measured).
    static uint32_t DeviceScore(uint32_t flags, bool opened, uint32_t memoryBytes);

protected:
    ~QvSoundFontManager() override;

private:
    enum : uint32_t { kInitialised = 0x1, kDeviceOpen = 0x100 };

    int32_t OpenMidiOutput();
    bool SelectDevice(uint16_t count);
    void Fail();

    Platform m_platform;
    const platform::SoundFontManagerTable* m_table = nullptr; // the library's table while loaded
    uint16_t m_device = 0;
    platform::MidiOutHandle m_midi = 0; // 0: closed
    uint32_t m_flags = 0;
    uint32_t m_presetCount = 0;
    uint32_t m_loadSerial = 0;
};
