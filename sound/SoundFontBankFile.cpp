/*
 * Presents a SoundFont's presets as a bank, handing the load, the count and the notes to a
 * QvSoundFontManager. Open records the load serial that Close compares, so closing one bank leaves
 * a SoundFont loaded later in place. Close also gives up the manager, after which this object can
 * neither be opened nor play again.
 */
#include "sound/SoundFontBankFile.h"

#include <cstring>

#include "sound/SoundFontManager.h"
#include "sound/VoiceDescriptor.h"

QvSoundFontBankFile::QvSoundFontBankFile(QvRefCounted* device, QvSoundFontManager* manager)
    : QvBankDataFile(device), m_manager(manager)
{
    if (m_manager)
        m_manager->AddRef();
}

QvSoundFontBankFile::~QvSoundFontBankFile()
{
    Close();
}

int32_t* QvSoundFontBankFile::Open(int32_t* result, const char* fileName, int32_t)
{
    *result = -1;
    if (!m_manager)
        return result;
    // A second Open succeeds without loading, whatever name it is given.
    if (!m_loaded) {
        m_manager->LoadBank(result, fileName);
        if (*result != 0)
            return result;
        m_loaded = true;
        m_loadSerial = m_manager->LoadSerial();
        m_name = fileName ? fileName : "";
        m_open = true;
    }
    *result = 0;
    return result;
}

void QvSoundFontBankFile::Close()
{
    // The destructor calls Close too; after an explicit Close the null manager turns that second
    // call into nothing.
    if (!m_manager)
        return;
    // A file loaded after this one replaced it: that one stays.
    if (m_loaded && m_manager->LoadSerial() == m_loadSerial)
        m_manager->ClearBanks();
    // Released only after ClearBanks: this reference is what lets the file use the manager.
    m_manager->Release();
    m_manager = nullptr;
    m_loaded = false;
    m_open = false;
}

uint32_t QvSoundFontBankFile::GetEntryCount()
{
    return m_manager ? m_manager->PresetCount() : 0;
}

int32_t* QvSoundFontBankFile::ReadEntryHeader(int32_t* result, const uint8_t** header, uint32_t)
{
    *result = -1;
    if (!m_manager || !header || !*header)
        return result;
    // The caller's own buffer, handed in through a pointer to const.
    uint8_t* buffer = const_cast<uint8_t*>(*header);
    // Bytes 4 to 7 take the length, low byte first.
    buffer[4] = 1;
    buffer[5] = buffer[6] = buffer[7] = 0;
    buffer[27] |= kEntrySoundFont;
    *result = 0;
    return result;
}

int32_t QvSoundFontBankFile::GetEntryDurationMs(uint32_t)
{
    return 0;
}

int32_t* QvSoundFontBankFile::PlaySoundFontNote(int32_t* result, const VoiceDescriptor* descriptor)
{
    *result = -1;
    if (!m_manager || !descriptor)
        return result;
    const uint32_t count = m_manager->PresetCount();
    // No presets, or sample 0 (no preset -1): nothing to play.
    if (count == 0 || descriptor->sampleNumber == 0)
        return result;
    // With 128 presets, sample 128 plays preset 127, and sample 130 wraps round: 129 % 128 = 1.
    uint32_t preset = descriptor->sampleNumber - 1;
    if (preset >= count)
        preset %= count;
    // The controllers go out before the note on, so that the note starts with them. r is not read:
    // once a preset is chosen the call answers 0.
    int32_t r = 0;
    if (descriptor->flags & kVoicePan)
        m_manager->PlayMidi(&r, preset, kMidiPan, uint32_t(descriptor->pan), 60);
    if (descriptor->flags & kVoiceVolume)
        m_manager->PlayMidi(&r, preset, kMidiExpression, uint32_t(descriptor->volume), 60);
    if (descriptor->flags & kVoiceReverbMix) {
        // A send level of 0.0 to 1.0 as a controller value, truncated.
        float mix = descriptor->reverbMix;
        // A NaN fails both comparisons and becomes 0; a mix of 0.5 gives 63.5, sent as 63.
        mix = mix > 1.0f ? 1.0f : mix > 0.0f ? mix : 0.0f;
        m_manager->PlayMidi(&r, preset, kMidiReverb, uint32_t(mix * 127.0f), 60);
    }
    char name[64];
    // A failed lookup leaves the name empty, so the note stays 60.
    m_manager->GetPresetName(&r, preset, name);
    uint32_t note = 60;
    if (std::strstr(name, "_1ol"))
        note = 48;
    else if (std::strstr(name, "_2ol"))
        note = 36;
    else if (std::strstr(name, "_3ol"))
        note = 24;
    m_manager->PlayMidi(&r, preset, kMidiNoteOn, 127, note);
    *result = 0;
    return result;
}
