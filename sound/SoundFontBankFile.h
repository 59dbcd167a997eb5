#pragma once
// QvSoundFontBankFile: a bank whose sounds are a SoundFont's presets, played
// as MIDI notes by the sound device's SoundFont manager rather than mixed
// from sample data. Entry i plays preset i - 1 (taken modulo the preset
// count): a note on at velocity 127, after the descriptor's pan, expression
// (its volume) and reverb send; the note is 48, 36 or 24 for a preset whose
// name holds "_1ol", "_2ol" or "_3ol", else 60 (middle C). No note-off is
// sent: a sound lasts as long as its preset's own sound.
#include <cstdint>

#include "sound/BankDataFile.h"

class QvSoundFontManager;

class QvSoundFontBankFile : public QvBankDataFile {
public:
    // Holds a reference on the manager until Close.
    QvSoundFontBankFile(QvRefCounted* device, QvSoundFontManager* manager);

    // Loads the SoundFont into bank 1 (once). 0 or -1.
    int32_t* Open(int32_t* result, const char* fileName, int32_t unused) override;
    // Unloads bank 1 when this file's load is the one in it; forgets the
    // manager.
    void Close() override;
    // The manager's preset count.
    uint32_t GetEntryCount() override;
    // Sets the SoundFont format bit and a data length of 1 in the caller's
    // 40-byte buffer (*header); -1 without a manager.
    int32_t* ReadEntryHeader(int32_t* result, const uint8_t** header, uint32_t index) override;
    // A SoundFont sound's length is its preset's: 0 here.
    int32_t GetEntryDurationMs(uint32_t index) override;
    int32_t HasSampleData() override { return 0; }
    int32_t* PlaySoundFontNote(int32_t* result, const VoiceDescriptor* descriptor) override;

protected:
    ~QvSoundFontBankFile() override;

private:
    QvSoundFontManager* m_manager = nullptr;
    uint32_t m_loadSerial = 0; // the manager's load serial of this file's load
    bool m_loaded = false;
};
