#include "platform/SoundFontSynth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SoundFontCheck.h"
#include "platform/WaveMix.h"

namespace platform {

namespace {

constexpr uint32_t kSampleMemoryBytes = 32u << 20; // the stand-in device's stated sample memory
constexpr uint16_t kLoadedBank = 1;                 // the one bank the manager uses
constexpr uint32_t kMaxPreset = 127;
constexpr const char* kMidiDeviceName = "SoundFont Synth (FluidSynth)";
// The name the synthesiser is asked to load: its loader reads the checked
// bytes in memory, never the disc, whatever the name.
constexpr const char* kMemoryName = "\001deeps-checked-soundfont";

struct MemoryFile {
    const std::vector<uint8_t>* bytes = nullptr;
    fluid_long_long_t position = 0;
};

// The bytes being loaded (under g_lock, for the loader's open call).
const std::vector<uint8_t>* g_pendingBytes = nullptr;

void* MemoryOpen(const char* name)
{
    if (!g_pendingBytes || !name || std::strcmp(name, kMemoryName) != 0)
        return nullptr;
    auto* file = new MemoryFile;
    file->bytes = g_pendingBytes;
    return file;
}

int MemoryRead(void* buffer, fluid_long_long_t count, void* handle)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const auto size = fluid_long_long_t(file->bytes->size());
    if (count < 0 || file->position > size || count > size - file->position)
        return FLUID_FAILED;
    std::memcpy(buffer, file->bytes->data() + file->position, size_t(count));
    file->position += count;
    return FLUID_OK;
}

int MemorySeek(void* handle, fluid_long_long_t offset, int origin)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const auto size = fluid_long_long_t(file->bytes->size());
    fluid_long_long_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? file->position : size;
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)
        return FLUID_FAILED;
    if ((offset > 0 && base > size - offset) || base + offset < 0)
        return FLUID_FAILED;
    file->position = base + offset;
    return FLUID_OK;
}

fluid_long_long_t MemoryTell(void* handle)
{
    return static_cast<MemoryFile*>(handle)->position;
}

int MemoryClose(void* handle)
{
    delete static_cast<MemoryFile*>(handle);
    return FLUID_OK;
}

struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int fontId = -1;                    // the loaded SoundFont, -1 none
    std::map<uint32_t, std::string> names; // bank 1's presets by program
    std::vector<float> left, right;     // render scratch
};

std::mutex g_lock;
Synth* g_synth = nullptr;
bool g_deviceOpen = false;
bool g_midiOpen = false;
constexpr MidiOutHandle kMidiHandle = 1;

// Short messages wait here for the synthesiser, which takes them at the
// start of its next render (or when its state is asked for): a message is
// handed over in a few hundred nanoseconds, as to a MIDI device, and the
// synthesiser's work for it is done where it renders. Lock order: g_lock,
// then g_queueLock.
std::mutex g_queueLock;
std::vector<uint32_t> g_queue;
std::vector<uint32_t> g_taken; // the queue's messages being applied (under g_lock)
bool g_midiQueueOpen = false;  // the MIDI output is open (under g_queueLock)
constexpr size_t kQueueLimit = 4096; // messages; beyond, the sender applies them

void ApplyMessage(fluid_synth_t* s, uint32_t message)
{
    const uint32_t status = message & 0xFF;
    const int channel = int(status & 0x0F);
    const int data1 = int((message >> 8) & 0x7F);
    const int data2 = int((message >> 16) & 0x7F);
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, channel, data1); break;
    case 0x90: fluid_synth_noteon(s, channel, data1, data2); break;
    case 0xA0: fluid_synth_key_pressure(s, channel, data1, data2); break;
    case 0xB0: fluid_synth_cc(s, channel, data1, data2); break;
    case 0xC0: fluid_synth_program_change(s, channel, data1); break;
    case 0xD0: fluid_synth_channel_pressure(s, channel, data1); break;
    case 0xE0: fluid_synth_pitch_bend(s, channel, data1 | (data2 << 7)); break;
    default: break;
    }
}

// Under g_lock: the queued messages, in order, to the synthesiser (dropped
// when none exists).
void ApplyQueued()
{
    {
        std::lock_guard<std::mutex> queue(g_queueLock);
        g_taken.swap(g_queue);
    }
    if (g_synth)
        for (uint32_t message : g_taken)
            ApplyMessage(g_synth->synth, message);
    g_taken.clear();
}

void QuietLog(int, const char*, void*) {}

void RenderIntoMix(int32_t* sum, size_t count)
{
    RenderSoundFontSynth(sum, count);
}

// Once for the process, before g_lock is taken (a render takes the mixer's
// lock, then g_lock): the synthesiser's log goes nowhere (a bad file is
// reported once by its loader's caller), and the mixer's source renders
// nothing while no synthesiser exists.
void RegisterOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, QuietLog, nullptr);
        SetWaveMixExternalSource(RenderIntoMix);
    });
}

// The synthesiser exists while the device or the MIDI output is open.
bool EnsureSynth()
{
    if (g_synth)
        return true;
    auto* s = new Synth;
    s->settings = new_fluid_settings();
    if (s->settings) {
        fluid_settings_setnum(s->settings, "synth.sample-rate", double(kMixRate));
        // Every call into it is made under g_lock.
        fluid_settings_setint(s->settings, "synth.threadsafe-api", 0);
        s->synth = new_fluid_synth(s->settings);
    }
    if (!s->synth) {
        if (s->settings)
            delete_fluid_settings(s->settings);
        delete s;
        return false;
    }
    if (fluid_sfloader_t* loader = new_fluid_defsfloader(s->settings)) {
        fluid_sfloader_set_callbacks(loader, MemoryOpen, MemoryRead, MemorySeek, MemoryTell, MemoryClose);
        fluid_synth_add_sfloader(s->synth, loader);
    }
    g_synth = s;
    return true;
}

void DropSynthIfUnused()
{
    if (!g_synth || g_deviceOpen || g_midiOpen)
        return;
    delete_fluid_synth(g_synth->synth);
    delete_fluid_settings(g_synth->settings);
    delete g_synth;
    g_synth = nullptr;
}

void UnloadFont(Synth& s)
{
    if (s.fontId >= 0)
        fluid_synth_sfunload(s.synth, s.fontId, 1);
    s.fontId = -1;
    s.names.clear();
}

int32_t GetDeviceCount(uint16_t* count)
{
    if (!count)
        return 1;
    *count = 1;
    return 0;
}

int32_t GetCapabilities(uint16_t device, uint8_t* record)
{
    if (device != 0 || !record)
        return 1;
    std::memset(record, 0, kSoundFontCapabilitySize);
    record[0] = uint8_t(kSoundFontCapabilitySize);
    record[1] = uint8_t(kSoundFontCapabilitySize >> 8);
    // No capability flags (bytes 14..17 stay 0).
    return 0;
}

int32_t GetDeviceValue(uint16_t device, uint32_t* value)
{
    if (device != 0 || !value)
        return 1;
    *value = 0;
    return 0;
}

int32_t OpenDevice(uint16_t device)
{
    RegisterOnce();
    std::lock_guard<std::mutex> lock(g_lock);
    if (device != 0 || !EnsureSynth())
        return 1;
    g_deviceOpen = true;
    return 0;
}

int32_t CloseDevice(uint16_t device)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (device != 0 || !g_deviceOpen)
        return 1;
    g_deviceOpen = false;
    ApplyQueued();
    if (g_synth)
        UnloadFont(*g_synth); // a closed device keeps no bank
    DropSynthIfUnused();
    return 0;
}

int32_t GetSampleMemory(uint16_t device, uint32_t* value, uint32_t* size)
{
    if (device != 0 || !value || !size)
        return 1;
    *value = 0;
    *size = kSampleMemoryBytes;
    return 0;
}

// The file's first bank becomes bank 1; its presets answer by program.
void IndexFont(Synth& s)
{
    fluid_sfont_t* font = fluid_synth_get_sfont_by_id(s.synth, s.fontId);
    if (!font)
        return;
    int firstBank = -1;
    fluid_sfont_iteration_start(font);
    while (fluid_preset_t* preset = fluid_sfont_iteration_next(font)) {
        const int bank = fluid_preset_get_banknum(preset);
        if (firstBank < 0 || bank < firstBank)
            firstBank = bank;
    }
    if (firstBank < 0)
        return;
    fluid_sfont_iteration_start(font);
    while (fluid_preset_t* preset = fluid_sfont_iteration_next(font)) {
        const int program = fluid_preset_get_num(preset);
        if (fluid_preset_get_banknum(preset) != firstBank || program < 0 || program > int(kMaxPreset))
            continue;
        const char* name = fluid_preset_get_name(preset);
        s.names[uint32_t(program)] = name ? name : "";
    }
    fluid_synth_set_bank_offset(s.synth, s.fontId, kLoadedBank - firstBank);
}

int32_t LoadBank(uint16_t device, const SoundFontLocation* location, const SoundFontBuffer* file)
{
    if (device != 0 || !location || location->bank != kLoadedBank || !file || !file->address || file->size == 0)
        return 1;
    const char* path = static_cast<const char*>(file->address);
    if (::strnlen(path, file->size) >= file->size)
        return 1; // the name is not terminated inside its buffer
    std::vector<uint8_t> bytes;
    {
        std::FILE* in = std::fopen(path, "rb");
        if (!in)
            return 1;
        uint8_t buffer[65536];
        size_t got;
        bool tooLarge = false;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            if (bytes.size() + got > kSoundFontMaxBytes) {
                tooLarge = true;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (failed || tooLarge)
            return 1;
    }
    if (CheckSoundFontBytes(bytes.data(), bytes.size()))
        return 1;
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_deviceOpen || !g_synth)
        return 1;
    ApplyQueued(); // what was sent before the load plays the old file
    UnloadFont(*g_synth);
    g_pendingBytes = &bytes;
    const int id = fluid_synth_sfload(g_synth->synth, kMemoryName, 1);
    g_pendingBytes = nullptr;
    if (id == FLUID_FAILED)
        return 1;
    g_synth->fontId = id;
    IndexFont(*g_synth);
    return 0;
}

int32_t ClearBank(uint16_t device, const SoundFontLocation* location)
{
    if (device != 0 || !location || location->bank != kLoadedBank)
        return 1;
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_deviceOpen || !g_synth)
        return 1;
    ApplyQueued();
    UnloadFont(*g_synth);
    return 0;
}

int32_t GetPresetName(uint16_t device, const SoundFontLocation* location, SoundFontBuffer* text)
{
    if (device != 0 || !location || location->bank != kLoadedBank || location->preset > kMaxPreset || !text ||
        !text->address || text->size == 0)
        return 1;
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_deviceOpen || !g_synth)
        return 1;
    char* out = static_cast<char*>(text->address);
    auto it = g_synth->names.find(location->preset);
    const std::string name = it == g_synth->names.end() ? std::string() : it->second;
    const size_t n = std::min<size_t>(name.size(), text->size - 1);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
    return 0;
}

const SoundFontManagerTable kTable = [] {
    SoundFontManagerTable t{};
    t.GetDeviceCount = GetDeviceCount;
    t.GetCapabilities = GetCapabilities;
    t.GetDeviceValue = GetDeviceValue;
    t.OpenDevice = OpenDevice;
    t.CloseDevice = CloseDevice;
    t.GetSampleMemory = GetSampleMemory;
    t.LoadBank = LoadBank;
    t.ClearBank = ClearBank;
    t.GetPresetName = GetPresetName;
    return t;
}();

// ---------------------------------------------------------------------------
// The MIDI output.

uint32_t MidiDeviceCount()
{
    return 1;
}

int32_t MidiDeviceName(uint32_t device, char* name, size_t size)
{
    if (device != 0 || !name || size == 0)
        return 1;
    std::snprintf(name, size, "%s", kMidiDeviceName);
    return 0;
}

int32_t MidiOpen(MidiOutHandle* handle, uint32_t device)
{
    if (!handle || device != 0)
        return 1;
    RegisterOnce();
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_midiOpen || !EnsureSynth())
        return 1;
    g_midiOpen = true;
    {
        std::lock_guard<std::mutex> queue(g_queueLock);
        g_midiQueueOpen = true;
    }
    *handle = kMidiHandle;
    return 0;
}

int32_t MidiClose(MidiOutHandle handle)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (handle != kMidiHandle || !g_midiOpen)
        return 1;
    ApplyQueued();
    g_midiOpen = false;
    {
        std::lock_guard<std::mutex> queue(g_queueLock);
        g_midiQueueOpen = false;
    }
    if (g_synth && g_synth->synth)
        fluid_synth_all_notes_off(g_synth->synth, -1);
    DropSynthIfUnused();
    return 0;
}

int32_t MidiShort(MidiOutHandle handle, uint32_t message)
{
    const uint32_t status = message & 0xFF;
    if (status < 0x80)
        return 1; // not a status byte
    bool full = false;
    {
        std::lock_guard<std::mutex> queue(g_queueLock);
        if (handle != kMidiHandle || !g_midiQueueOpen)
            return 1;
        if (status >= 0xF0)
            return 0; // system messages: nothing for the synthesiser
        g_queue.push_back(message);
        full = g_queue.size() >= kQueueLimit;
    }
    if (full) {
        // Nothing renders: the synthesiser takes them now.
        std::lock_guard<std::mutex> lock(g_lock);
        ApplyQueued();
    }
    return 0;
}

int32_t MidiLong(MidiOutHandle handle, const uint8_t* bytes, size_t size)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (handle != kMidiHandle || !g_midiOpen || !bytes || size < 2 || bytes[0] != 0xF0 || bytes[size - 1] != 0xF7)
        return 1;
    return 0; // accepted; what it asks is the sound card's, and this synthesiser has no use for it
}

const MidiOutTable kMidiOut = {MidiDeviceCount, MidiDeviceName, MidiOpen, MidiClose, MidiShort, MidiLong};

} // namespace

int32_t SFManager(uint32_t version, const SoundFontManagerTable** table)
{
    if (!table || version != kSoundFontManagerVersion)
        return 1;
    *table = &kTable;
    return 0;
}

const MidiOutTable& SoundFontMidiOut()
{
    return kMidiOut;
}

void RenderSoundFontSynth(int32_t* sum, size_t count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    ApplyQueued();
    if (!g_synth || !sum || count == 0)
        return;
    Synth& s = *g_synth;
    constexpr size_t kBlock = 1024; // frames per synthesiser call
    s.left.resize(kBlock);
    s.right.resize(kBlock);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kBlock, count - done);
        if (fluid_synth_write_float(s.synth, int(n), s.left.data(), 0, 1, s.right.data(), 0, 1) != FLUID_OK)
            return;
        int32_t* out = sum + 2 * done;
        for (size_t i = 0; i < n; ++i) {
            out[2 * i] += int32_t(std::lrint(std::clamp(s.left[i], -1.0f, 1.0f) * 32767.0f));
            out[2 * i + 1] += int32_t(std::lrint(std::clamp(s.right[i], -1.0f, 1.0f) * 32767.0f));
        }
        done += n;
    }
}

int32_t SoundFontSynthActiveVoices()
{
    std::lock_guard<std::mutex> lock(g_lock);
    ApplyQueued();
    return g_synth ? fluid_synth_get_active_voice_count(g_synth->synth) : 0;
}

} // namespace platform
