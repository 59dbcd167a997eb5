/*
 * Drives a SoundFont synthesiser through two function tables, one for devices and banks and one
 * for MIDI output. Init must succeed first: it takes the library table, opens the MIDI output,
 * then scores and opens a device, and a failing step undoes the earlier ones. LoadBank then fills
 * the bank and counts its presets, and that count limits what PlayMidi accepts. Notes and
 * controllers leave through SendShortMessage, setup messages through SendSysEx. Shutdown takes it
 * all down in an order that keeps each table and handle until its last use.
 */
#include "sound/SoundFontManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "library/Log.h"
#include "platform/SoundFontCheck.h"

namespace {

// Loading, clearing and name lookup use this bank; the bank select in PlayMidi sends the same
// number as a literal, so the two must change together.
constexpr uint16_t kBank = 1;
constexpr uint32_t kPresetNameBytes = 64;
constexpr uint32_t kMaxPresets = 128;
constexpr uint32_t kFileNameBytes = 128; // the load call's name buffer, at least
constexpr uint32_t kChannelBits = 0x82;  // status | 0x82: MIDI channel 3
constexpr uint32_t kScoreBit30 = 0x40000000u;
constexpr uint32_t kScoreBit31 = 0x80000000u;

// System-exclusive types and their lengths in bytes.
constexpr uint8_t kSysExHeader[] = {0xF0, 0x00, 0x20, 0x21, 0x5F, 0x00};

// Reads low byte first, one byte at a time, so p needs no alignment and the host's byte order does
// not matter.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

QvSoundFontManager::QvSoundFontManager()
    : QvSoundFontManager(Platform{platform::SFManager, &platform::SoundFontMidiOut()})
{
}

QvSoundFontManager::QvSoundFontManager(const Platform& platform) : m_platform(platform) {}

QvSoundFontManager::~QvSoundFontManager()
{
    // Shutdown does nothing on a manager that is not initialised, hence the separate check for an
    // output still open.
    Shutdown();
    if (m_midi && m_platform.midi) {
        m_platform.midi->Close(m_midi);
        m_midi = 0;
    }
}

uint32_t QvSoundFontManager::DeviceScore(uint32_t flags, bool opened, uint32_t memoryBytes)
{
    // Bit 30 is tested first, so a device with both bits scores 32, not 128.
    if (flags & kScoreBit30)
        return 32;
    if (flags & kScoreBit31)
        return 128;
    if (!opened)
        return 0;
    // A device with 8 MB has 16 units and scores 80, between the two fixed scores; one with less
    // than 512 KB scores 0, which SelectDevice treats as unusable.
    const uint32_t units = memoryBytes >> 19; // 512 KB
    if ((units & 0xFF) == 0)
        return 0;
    return (64 + units) & 0xFF;
}

void QvSoundFontManager::Fail()
{
    // What this call opened is closed again, so that a failed start leaves
    // the synthesiser as it found it.
    if (m_table && (m_flags & kDeviceOpen)) {
        m_table->CloseDevice(m_device);
        m_flags &= ~uint32_t(kDeviceOpen);
    }
    if (m_midi && m_platform.midi) {
        m_platform.midi->Close(m_midi);
        m_midi = 0;
    }
    // Dropped last, because the device is closed through it.
    m_table = nullptr;
}

int32_t* QvSoundFontManager::Init(int32_t* result)
{
    *result = 0;
    if (IsInitialised())
        return result;
    *result = -1;
    // 1. The library's table.
    const platform::SoundFontManagerTable* table = nullptr;
    if (!m_platform.entry || m_platform.entry(platform::kSoundFontManagerVersion, &table) != 0 || !table)
        return result;
    // Stored before the remaining steps, since both SelectDevice and Fail work through m_table.
    m_table = table;
    // 2. The device count.
    uint16_t count = 0;
    if (!m_table->GetDeviceCount || m_table->GetDeviceCount(&count) != 0) {
        Fail();
        return result;
    }
    // 3. The MIDI output.
    if (OpenMidiOutput() != 0) {
        Fail();
        return result;
    }
    // 4. The device.
    if (!SelectDevice(count)) {
        Fail();
        return result;
    }
    // Set only when every step has succeeded; LoadBank and Shutdown refuse to work without it.
    m_flags |= kInitialised;
    *result = 0;
    return result;
}

int32_t QvSoundFontManager::OpenMidiOutput()
{
    if (!m_platform.midi)
        return -1;
    if (!m_midi) {
        const platform::MidiOutTable& midi = *m_platform.midi;
        const uint32_t devices = midi.GetDeviceCount();
        for (uint32_t i = 0; i < devices && !m_midi; ++i) {
            char name[64] = {};
            // The nine characters compared are the whole of "SoundFont", so any ending matches. A
            // matching output that fails to open does not end the search.
            if (midi.GetDeviceName(i, name, sizeof name) != 0 || std::strncmp(name, "SoundFont", 9) != 0)
                continue;
            platform::MidiOutHandle handle = 0;
            if (midi.Open(&handle, i) == 0 && handle != 0)
                m_midi = handle;
        }
        if (!m_midi)
            return -1;
    }
    // The first byte makes the record's type 127, which carries no data: the message is the
    // header, the type and the end byte. Its answer decides whether this step succeeds.
    uint8_t record[kSysExRecordSize] = {127};
    int32_t r = -1;
    SendSysEx(&r, 0, record);
    return r;
}

// Scores the devices first, then opens the best one that will open. Ends with a device open and
// kDeviceOpen set, or returns false and leaves the clean-up to Fail.
bool QvSoundFontManager::SelectDevice(uint16_t count)
{
    if (count == 0 || !m_table->GetCapabilities || !m_table->OpenDevice || !m_table->CloseDevice)
        return false;
    std::vector<uint32_t> scores(count, 0);
    for (uint16_t d = 0; d < count; ++d) {
        uint8_t caps[platform::kSoundFontCapabilitySize] = {};
        caps[0] = uint8_t(platform::kSoundFontCapabilitySize);
        // The score stays 0, so a device that does not report its capabilities is not chosen.
        if (m_table->GetCapabilities(d, caps) != 0)
            continue;
        const uint32_t flags = ReadU32(caps + platform::kSoundFontCapabilityFlags);
        // Either bit settles the score by itself, so the device need not be opened for measuring.
        if (flags & (kScoreBit30 | kScoreBit31)) {
            scores[d] = DeviceScore(flags, false, 0);
            continue;
        }
        const bool opened = m_table->OpenDevice(d) == 0;
        uint32_t value = 0, memory = 0;
        if (opened && m_table->GetSampleMemory && m_table->GetSampleMemory(d, &value, &memory) != 0)
            memory = 0;
        scores[d] = DeviceScore(flags, opened, memory);
        // Opened only to be measured; the chosen device is opened again below.
        if (opened)
            m_table->CloseDevice(d);
    }
    // A device that fails to open has its score zeroed and the next best is tried. Ties go to the
    // lower number: scores of 80, 128 and 80 are tried in the order 1, 0, 2.
    for (uint16_t attempt = 0; attempt < count; ++attempt) {
        uint16_t best = 0;
        for (uint16_t d = 1; d < count; ++d)
            if (scores[d] > scores[best])
                best = d;
        if (scores[best] == 0)
            return false;
        if (m_table->OpenDevice(best) == 0) {
            m_device = best;
            // Set before the checks that follow, so that Fail closes the device if one of them
            // returns false.
            m_flags |= kDeviceOpen;
            uint32_t value = 0;
            if (!m_table->GetDeviceValue || m_table->GetDeviceValue(best, &value) != 0)
                return false;
            uint8_t record[kSysExRecordSize] = {0};
            int32_t r = -1;
            SendSysEx(&r, value, record);
            return r == 0;
        }
        scores[best] = 0;
    }
    return false;
}

int32_t QvSoundFontManager::Shutdown()
{
    if (!IsInitialised())
        return 0;
    // Silencing needs the MIDI output and clearing needs the table, so both come before either is
    // given up. m_loadSerial is not reset, so serials go on rising after another Init.
    AllNotesOff();
    ClearBanks();
    if (m_midi && m_platform.midi)
        m_platform.midi->Close(m_midi);
    m_midi = 0;
    m_table->CloseDevice(m_device);
    m_table = nullptr;
    m_flags = 0;
    return 1;
}

int32_t* QvSoundFontManager::LoadBank(int32_t* result, const char* fileName)
{
    *result = -1;
    if (!IsInitialised() || !fileName || !m_table->LoadBank)
        return result;
    // No ".sf2" beside a bank is the ordinary case of a bank that plays its
    // sample data: no log line for it.
    struct stat info;
    if (::stat(fileName, &info) != 0)
        return result;
    // A non-null answer is the text of what is wrong with the file, and it goes into the log line.
    if (const char* fault = platform::CheckSoundFontFile(fileName)) {
        LogMessage("SoundFont \"%s\": %s\n", fileName, fault);
        return result;
    }
    std::string name(fileName);
    // The buffer is zero-filled and at least 128 bytes: a 20-character name gets 128, a
    // 200-character name 201 with its terminating zero.
    name.resize(std::max<size_t>(name.size() + 1, kFileNameBytes), '\0');
    const platform::SoundFontLocation location{kBank, 0};
    const platform::SoundFontBuffer file{uint32_t(name.size()), name.data()};
    if (m_table->LoadBank(m_device, &location, &file) != 0) {
        // With a count of 0, PlayMidi refuses every preset.
        m_presetCount = 0;
        LogMessage("SoundFont \"%s\": the synthesiser did not load it\n", fileName);
        return result;
    }
    // Raised as soon as the library has taken the file, before the count: from here an earlier
    // bank file's serial no longer matches, so closing it leaves this load alone.
    ++m_loadSerial;
    if (CountPresets() == 0) {
        LogMessage("SoundFont \"%s\": its first bank holds no presets\n", fileName);
        return result;
    }
    *result = 0;
    return result;
}

int32_t QvSoundFontManager::ClearBanks()
{
    m_presetCount = 0;
    if (!m_table || !m_table->ClearBank)
        return 0;
    const platform::SoundFontLocation location{kBank, 0};
    return m_table->ClearBank(m_device, &location) == 0 ? 1 : 0;
}

uint32_t QvSoundFontManager::CountPresets()
{
    // From 0 at every count: the presets of a file loaded before are gone.
    m_presetCount = 0;
    for (uint32_t preset = 0; preset < kMaxPresets; ++preset) {
        char name[kPresetNameBytes];
        int32_t r = -1;
        GetPresetName(&r, preset, name);
        if (r != 0)
            return 0;
        // Counting stops at the first empty name, so presets must follow on from 0: with names at
        // 0, 1 and 3 but none at 2, the count is 2 and PlayMidi refuses 3.
        if (name[0] == 0)
            break;
        ++m_presetCount;
    }
    return m_presetCount;
}

int32_t* QvSoundFontManager::GetPresetName(int32_t* result, uint32_t preset, char* text)
{
    *result = -1;
    if (!text)
        return result;
    // Emptied before any check that can fail, so a caller that ignores the result still reads a
    // valid string.
    text[0] = 0;
    if (!m_table || !m_table->GetPresetName || preset >= kMaxPresets)
        return result;
    const platform::SoundFontLocation location{kBank, uint16_t(preset)};
    platform::SoundFontBuffer buffer{kPresetNameBytes, text};
    if (m_table->GetPresetName(m_device, &location, &buffer) != 0) {
        text[0] = 0;
        return result;
    }
    // Ends the string even when the name fills all 64 bytes.
    text[kPresetNameBytes - 1] = 0;
    *result = 0;
    return result;
}

int32_t QvSoundFontManager::SendShortMessage(uint32_t status, uint32_t data1, uint32_t data2)
{
    if (!m_midi || !m_platform.midi)
        return -1;
    // Packs the status in the low byte and the data bytes above it, each cut to 7 bits. Note on
    // 0x90 with note 60 and velocity 127 becomes 0x7F3C92.
    const uint32_t message = ((status | kChannelBits) & 0xFF) | (data1 & 127) << 8 | (data2 & 127) << 16;
    return m_platform.midi->ShortMessage(m_midi, message);
}

void QvSoundFontManager::AllNotesOff()
{
    // Controller 123 is MIDI's All Notes Off; it acts on the one channel this class plays on.
    if (m_midi)
        SendShortMessage(0xB0, 123, 0);
}

int32_t* QvSoundFontManager::PlayMidi(int32_t* result, uint32_t preset, uint32_t kind, uint32_t value, uint32_t note)
{
    if (!m_midi) {
        *result = kSoundFontNoMidiOutput;
        return result;
    }
    *result = -1;
    if (preset >= m_presetCount)
        return result;
    // Each call selects the preset afresh, controllers included. The bank select comes first
    // because MIDI applies it at the next program change.
    if (SendShortMessage(0xB0, 0, 1) != 0 || SendShortMessage(0xC0, preset, 0) != 0)
        return result;
    uint32_t status = 0, data1 = 0, data2 = 0;
    if (kind & kMidiNoteOn) {
        status = 0x90, data1 = note, data2 = value;
    } else if (kind & kMidiNoteOff) {
        status = 0x80, data1 = note, data2 = value;
    } else if (kind & kMidiPan) {
        status = 0xB0, data1 = 10, data2 = value;
    } else if (kind & kMidiExpression) {
        status = 0xB0, data1 = 11, data2 = value;
    } else if (kind & kMidiSustain) {
        status = 0xB0, data1 = 64, data2 = value;
    } else if (kind & kMidiReverb) {
        status = 0xB0, data1 = 91, data2 = value;
    }
    // A kind with no known bit leaves status at 0: only the preset is selected, and the call
    // succeeds. A message that fails is tried once more after the channel's notes are released.
    if (status != 0 && SendShortMessage(status, data1, data2) != 0) {
        AllNotesOff();
        // The retry's failure is the call's.
        if (SendShortMessage(status, data1, data2) != 0)
            return result;
    }
    *result = 0;
    return result;
}

int32_t* QvSoundFontManager::SendSysEx(int32_t* result, uint32_t value, const uint8_t* record)
{
    *result = -1;
    if (!m_midi || !m_platform.midi || !record)
        return result;
    // Sized for type 4, the longest: 6 header bytes, the type, 4 bytes, the 4 value bytes, 3 more
    // and the end byte make 19. A longer type needs a larger array.
    uint8_t message[19];
    size_t n = 0;
    for (uint8_t b : kSysExHeader)
        message[n++] = b;
    const uint32_t type = ReadU32(record);
    // Bytes inside a system-exclusive message must stay below 0x80, so a larger type cannot be
    // sent.
    if (type > 127)
        return result;
    message[n++] = uint8_t(type);
    // Takes the low 7 bits of each byte of value, lowest byte first: 0x1234 gives 0x34, 0x12, 0,
    // 0.
    const uint8_t b[4] = {uint8_t(value & 127), uint8_t((value >> 8) & 127), uint8_t((value >> 16) & 127),
                          uint8_t((value >> 24) & 127)};
    switch (type) {
    case 0:
        for (uint8_t v : b)
            message[n++] = v;
        break;
    case 2:
        message[n++] = record[4];
        for (uint8_t v : b)
            message[n++] = v;
        break;
    case 4:
        message[n++] = 0;
        message[n++] = record[8];
        message[n++] = 0;
        message[n++] = record[10];
        for (uint8_t v : b)
            message[n++] = v;
        message[n++] = record[12];
        message[n++] = 0;
        message[n++] = record[14];
        break;
    case 127: break;
    default: return result;
    }
    // 0xF7 ends a system-exclusive message; n now counts the bytes used, 12 for type 0 and 8 for
    // type 127.
    message[n++] = 0xF7;
    if (m_platform.midi->LongMessage(m_midi, message, n) != 0)
        return result;
    *result = 0;
    return result;
}
