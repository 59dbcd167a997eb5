// QvSoundFontManager and the SoundFont bank file over a test table of the
// manager library's function positions and a recording MIDI output: device
// scores and selection, preset counts, the notes and controllers a play
// sends, the system-exclusive messages, and the mended faults (a count that
// starts from 0 at each load, presets of no count or sample 0 refused, a
// failed retry reported).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/LogCapture.h"
#include "fixtures/SoundFontWriter.h"
#include "fixtures/TempDir.h"
#include "sound/BankDataFile.h"
#include "sound/SoundFontBankFile.h"
#include "sound/SoundFontManager.h"
#include "sound/VoiceDescriptor.h"

namespace sfmgrtest {

// One synthesiser device as the library would report it. Caps hands out flags, Open obeys opens
// and Memory reports the size that the score is worked out from.
struct Device {
    uint32_t flags = 0;
    uint32_t memory = 0; // bytes
    bool opens = true;
};

// The state behind both function tables. Their entries are plain functions without a context
// argument, so they reach it through g_fake; a test sets the inputs here and reads back what the
// manager did.
struct Fake {
    std::vector<Device> devices;
    std::vector<int> opens;  // devices opened, in order
    // -1 while no device is open. It follows the latest successful Open, and Close resets it
    // whatever device number it is given.
    int openDevice = -1;
    // The four bytes differ and each has its top bit set, so a wrong byte order or a missing 7-bit
    // mask would show in the message sent at Init.
    uint32_t value = 0x81828384u; // position 2's value
    // Load copies this into names, so a test must set it before the load; changing it afterwards
    // has no effect on the bank already held.
    std::vector<std::string> loadNames; // bank 1 after the next load
    std::vector<std::string> names;     // bank 1 now
    bool loadFails = false;
    int clears = 0;
    std::vector<std::string> midiNames = {"Another output", "SoundFont Synth"};
    bool midiOpens = true;
    bool midiOpen = false;
    std::vector<uint32_t> shorts;
    std::vector<std::vector<uint8_t>> longs;
    // The default -1 matches no message, because the status compared with it is a byte from 0 to
    // 255.
    int failStatus = -1; // short messages of this status byte fail...
    int failCount = 0;   // ...this many times
};

// Must point at a live Fake whenever a table function runs. The fixture sets it in SetUp and
// clears it only after the manager has been released.
Fake* g_fake = nullptr;

int32_t Count(uint16_t* count)
{
    *count = uint16_t(g_fake->devices.size());
    return 0;
}
int32_t Caps(uint16_t device, uint8_t* record)
{
    // The caller has to put 102 in the record's first byte before the call, or the device counts
    // as unreadable.
    if (device >= g_fake->devices.size() || record[0] != 102)
        return 1;
    // The flags go into bytes 14 to 17, lowest byte first, so 0x80000000 leaves 0x80 in byte 17
    // and zeros before it.
    const uint32_t f = g_fake->devices[device].flags;
    for (int i = 0; i < 4; ++i)
        record[14 + i] = uint8_t(f >> (8 * i));
    return 0;
}
int32_t Value(uint16_t, uint32_t* value)
{
    *value = g_fake->value;
    return 0;
}
int32_t Open(uint16_t device)
{
    // Recorded before the outcome is known, so the list also holds the attempts that fail.
    g_fake->opens.push_back(device);
    if (!g_fake->devices[device].opens)
        return 1;
    g_fake->openDevice = device;
    return 0;
}
int32_t Close(uint16_t)
{
    g_fake->openDevice = -1;
    return 0;
}
int32_t Memory(uint16_t device, uint32_t* value, uint32_t* size)
{
    *value = 0;
    *size = g_fake->devices[device].memory;
    return 0;
}
int32_t Load(uint16_t, const platform::SoundFontLocation* location, const platform::SoundFontBuffer* file)
{
    // Only bank 1, preset 0 and a file of at least 128 bytes are accepted. The contents are not
    // read: the presets come from loadNames, whatever the file holds.
    if (location->bank != 1 || location->preset != 0 || file->size < 128 || g_fake->loadFails)
        return 1;
    g_fake->names = g_fake->loadNames;
    return 0;
}
int32_t Clear(uint16_t, const platform::SoundFontLocation* location)
{
    if (location->bank != 1)
        return 1;
    ++g_fake->clears;
    g_fake->names.clear();
    return 0;
}
int32_t Name(uint16_t, const platform::SoundFontLocation* location, platform::SoundFontBuffer* text)
{
    if (location->bank != 1 || text->size != 64)
        return 1;
    // A preset past the end answers success with an empty text, and that is what lets the
    // manager's count stop. With names a, b, c, preset 3 reads as "".
    const std::string name = location->preset < g_fake->names.size() ? g_fake->names[location->preset] : "";
    std::snprintf(static_cast<char*>(text->address), text->size, "%s", name.c_str());
    return 0;
}

// Fills the table by member name, so the order of the members in the structure does not matter
// here. The braces start the entries not assigned below from their initial value.
platform::SoundFontManagerTable MakeTable()
{
    platform::SoundFontManagerTable t{};
    t.GetDeviceCount = Count;
    t.GetCapabilities = Caps;
    t.GetDeviceValue = Value;
    t.OpenDevice = Open;
    t.CloseDevice = Close;
    t.GetSampleMemory = Memory;
    t.LoadBank = Load;
    t.ClearBank = Clear;
    t.GetPresetName = Name;
    return t;
}
// Holds only function addresses, so it can be built at program start, when g_fake is still null.
const platform::SoundFontManagerTable g_table = MakeTable();

// The library's entry point: it hands out its table only for version 0x10001. The table is static
// and so outlives each manager that keeps the pointer.
int32_t Entry(uint32_t version, const platform::SoundFontManagerTable** table)
{
    if (version != 0x10001)
        return 1;
    *table = &g_table;
    return 0;
}

uint32_t MidiCount()
{
    return uint32_t(g_fake->midiNames.size());
}
int32_t MidiName(uint32_t device, char* name, size_t size)
{
    // at() throws for an index past the list, so a search that runs beyond MidiCount fails the
    // test instead of reading stray memory.
    std::snprintf(name, size, "%s", g_fake->midiNames.at(device).c_str());
    return 0;
}
int32_t MidiOpen(platform::MidiOutHandle* handle, uint32_t)
{
    if (!g_fake->midiOpens)
        return 1;
    g_fake->midiOpen = true;
    *handle = 7;
    return 0;
}
int32_t MidiClose(platform::MidiOutHandle)
{
    g_fake->midiOpen = false;
    return 0;
}
int32_t MidiShort(platform::MidiOutHandle handle, uint32_t message)
{
    if (handle != 7)
        return 1;
    // A refused message uses up one failure and is not recorded. With failCount 1 the first
    // matching message is missing from shorts and the second one appears.
    if (int(message & 0xFF) == g_fake->failStatus && g_fake->failCount > 0) {
        --g_fake->failCount;
        return 1;
    }
    g_fake->shorts.push_back(message);
    return 0;
}
int32_t MidiLong(platform::MidiOutHandle handle, const uint8_t* bytes, size_t size)
{
    if (handle != 7)
        return 1;
    // Copies the bytes, so the record stays good once the caller's buffer is gone.
    g_fake->longs.emplace_back(bytes, bytes + size);
    return 0;
}
const platform::MidiOutTable g_midi = {MidiCount, MidiName, MidiOpen, MidiClose, MidiShort, MidiLong};

// Packs a MIDI short message with the status in the low byte and the data bytes above it:
// Short(0x92, 60, 127) is 0x7F3C92. It masks nothing, so arguments must already fit their bytes.
uint32_t Short(uint32_t status, uint32_t d1, uint32_t d2)
{
    return status | d1 << 8 | d2 << 16;
}

// Gives each test a fresh fake, a valid SoundFont file on disk and a slot for one manager. Tests
// call Make, then Init, or Loaded for both plus a load.
class SoundFontManagerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake;
        // One device of 8 MB that opens: 16 units of 512 KB, for a score of 64 + 16 = 80, so Init
        // has something to choose.
        fake.devices = {{0, 8u << 20, true}};
        const std::vector<uint8_t> bytes = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
        font = dir.File("bank.sf2");
        ASSERT_TRUE(fixtures::WriteFileBytes(font, bytes.data(), bytes.size()));
    }
    void TearDown() override
    {
        // Released while g_fake is still set, because closing the device and the MIDI output calls
        // back into the tables.
        if (manager)
            manager->Release();
        g_fake = nullptr;
    }
    // Replaces the pointer without releasing the manager it held, so a test that makes a second
    // one must release the first. With midi false the platform has no MIDI output table.
    QvSoundFontManager* Make(bool midi = true)
    {
        manager = new QvSoundFontManager(QvSoundFontManager::Platform{Entry, midi ? &g_midi : nullptr});
        return manager;
    }
    int32_t Init()
    {
        // Starts at 1, which is neither success (0) nor failure (-1), so an Init that writes no
        // result cannot pass for either.
        int32_t r = 1;
        manager->Init(&r);
        return r;
    }
    // An initialised manager with bank 1 holding names.
    void Loaded(std::vector<std::string> names)
    {
        Make();
        ASSERT_EQ(Init(), 0);
        fake.loadNames = std::move(names);
        int32_t r = -1;
        manager->LoadBank(&r, font.c_str());
        ASSERT_EQ(r, 0);
        // Drops what Init and the load sent, so that a test sees only the messages of its own
        // calls.
        fake.shorts.clear();
        fake.longs.clear();
    }

    Fake fake;
    fixtures::TempDir dir;
    std::string font;
    // Counted by reference and given back with Release, not delete. A test that releases it early
    // must set it to null or make another, or TearDown would release it twice.
    QvSoundFontManager* manager = nullptr;
};

} // namespace sfmgrtest

using namespace sfmgrtest;

TEST(SoundFontManagerTest, DeviceScores)
{
    // Without bits 30 and 31, an opened device scores 64 plus its units of 512 KB, cut to 8 bits.
    // 100 MB is 200 units, and 264 cut to 8 bits is 8, less than the 65 of a 512 KB device.
    const struct {
        uint32_t flags;
        bool opened;
        uint32_t memory;
        uint32_t score;
    } cases[] = {
        {0, true, 2u << 20, 68},             // 4 units of 512 KB
        {0x80000000u, false, 0, 128},        // capability bit 31
        {0, true, 32u << 20, 128},           // 64 units
        {0xC0000000u, false, 0, 32},         // bit 30 is tested first
        {0x40000000u, false, 0, 32},
        {0, true, 128u << 20, 0},            // 256 units: the low 8 bits are 0
        {0, true, 100u << 20, (64 + 200) & 0xFF},
        {0, true, 512u << 10, 65},
        {0, true, (512u << 10) - 1, 0},      // under one unit
        {0, false, 8u << 20, 0},             // did not open to be measured
    };
    for (const auto& c : cases)
        EXPECT_EQ(QvSoundFontManager::DeviceScore(c.flags, c.opened, c.memory), c.score)
            << std::hex << c.flags << std::dec << " " << c.memory;
}

TEST_F(SoundFontManagerFixture, SelectsTheDeviceOfBestScore)
{
    // The scores decide each row: 2 MB gives 68 and loses to the 128 of bit 31, but beats the 32
    // that bit 30 gives. A score of 0 never wins, even when it is the only device.
    const struct {
        const char* name;
        std::vector<Device> devices;
        int chosen; // -1: Init fails
    } cases[] = {
        {"2 MB loses to bit 31", {{0, 2u << 20, true}, {0x80000000u, 0, true}}, 1},
        {"32 MB ties bit 31: the first wins", {{0, 32u << 20, true}, {0x80000000u, 0, true}}, 0},
        {"bits 30 and 31 score 32", {{0xC0000000u, 0, true}, {0, 2u << 20, true}}, 1},
        {"128 MB scores 0", {{0, 128u << 20, true}}, -1},
        {"128 MB loses to 2 MB", {{0, 128u << 20, true}, {0, 2u << 20, true}}, 1},
        {"the best does not open: the next", {{0x80000000u, 0, false}, {0, 2u << 20, true}}, 1},
        {"none opens", {{0x80000000u, 0, false}, {0x40000000u, 0, false}}, -1},
        {"no device", {}, -1},
    };
    for (const auto& c : cases) {
        // Assigning over the fake keeps its address, so g_fake stays valid. The old manager is
        // released after this, and any short messages it sends land in the new record, where this
        // test checks only the long ones.
        fake = Fake{};
        fake.devices = c.devices;
        if (manager)
            manager->Release();
        Make();
        const int32_t r = Init();
        if (c.chosen < 0) {
            EXPECT_EQ(r, -1) << c.name;
            EXPECT_FALSE(manager->IsInitialised()) << c.name;
            EXPECT_FALSE(fake.midiOpen) << c.name; // a failed start closes what it opened
            continue;
        }
        ASSERT_EQ(r, 0) << c.name;
        EXPECT_EQ(manager->Device(), c.chosen) << c.name;
        // Device() is what the manager believes; this is what the library was left with. The two
        // could differ, since devices are also opened just to measure their memory.
        EXPECT_EQ(fake.openDevice, c.chosen) << c.name;
        // The MIDI output's first message is type 127, then type 0 with the
        // device's value, each byte masked to 7 bits.
        ASSERT_EQ(fake.longs.size(), 2u) << c.name;
        EXPECT_EQ(fake.longs[0], (std::vector<uint8_t>{0xF0, 0x00, 0x20, 0x21, 0x5F, 0x00, 0x7F, 0xF7}));
        // The value goes out lowest byte first: 0x81828384 gives 84 83 82 81, which masked become
        // 04 03 02 01.
        EXPECT_EQ(fake.longs[1],
                  (std::vector<uint8_t>{0xF0, 0x00, 0x20, 0x21, 0x5F, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0xF7}));
        // Initialised once: a second Init does nothing.
        EXPECT_EQ(Init(), 0);
        EXPECT_EQ(fake.longs.size(), 2u);
    }
}

TEST_F(SoundFontManagerFixture, InitNeedsAMidiOutputNamedSoundFont)
{
    // The search for "SoundFont" minds upper and lower case, so neither of these names will do.
    fake.midiNames = {"Synth", "soundfont lower case"};
    Make();
    EXPECT_EQ(Init(), -1);
    fake.midiNames = {"SoundFont"};
    fake.midiOpens = false;
    // A failed Init leaves the manager usable: the same object is tried again each time and
    // succeeds once the output opens.
    EXPECT_EQ(Init(), -1);
    fake.midiOpens = true;
    EXPECT_EQ(Init(), 0);
    EXPECT_TRUE(fake.midiOpen);
    manager->Release();
    manager = nullptr;
    // With no MIDI output table Init fails even though the device itself could be chosen.
    Make(false);
    EXPECT_EQ(Init(), -1);
}

TEST_F(SoundFontManagerFixture, CountsFromZeroAtEachLoad)
{
    Loaded({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    EXPECT_EQ(manager->PresetCount(), 10u);
    // The second file's count replaces the first's.
    fake.loadNames = {"x", "y", "z"};
    int32_t r = -1;
    manager->LoadBank(&r, font.c_str());
    EXPECT_EQ(r, 0);
    // A count carried on from the ten presets of the first load would come out above 3.
    EXPECT_EQ(manager->PresetCount(), 3u);
    EXPECT_EQ(manager->CountPresets(), 3u);
    // Counting again must give the same answer: CountPresets starts afresh and does not add to the
    // stored count.
    EXPECT_EQ(manager->CountPresets(), 3u);
    // The count ends at the first empty name.
    fake.names = {"a", "", "c"};
    EXPECT_EQ(manager->CountPresets(), 1u);
    // ClearBanks answers 1 for success, unlike the calls that answer through r, where 0 is
    // success.
    EXPECT_EQ(manager->ClearBanks(), 1);
    EXPECT_EQ(manager->PresetCount(), 0u);
    // A bank without presets does not load.
    fake.loadNames = {};
    // Load itself accepts this file, so the refusal comes from the manager finding no preset
    // names.
    manager->LoadBank(&r, font.c_str());
    EXPECT_EQ(r, -1);
}

TEST_F(SoundFontManagerFixture, LoadRefusesWithOneLogLine)
{
    Make();
    int32_t r = 0;
    manager->LoadBank(&r, font.c_str());
    EXPECT_EQ(r, -1); // not initialised
    ASSERT_EQ(Init(), 0);
    fake.loadNames = {"a"};
    fixtures::SoundFontBank bank = fixtures::ToneSoundFont();
    // Load never looks at the contents, so damage inside the file can only be caught on the
    // manager's side of the table.
    bank.damagedHydra = "pgen";
    bank.damageBytes = 6;
    const std::vector<uint8_t> bytes = fixtures::WriteSoundFont(bank);
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("bad.sf2"), bytes.data(), bytes.size()));
    {
        // Each case has its own capture in its own block, so lines logged by one are not counted
        // in the next.
        fixtures::LogCapture log;
        manager->LoadBank(&r, dir.File("bad.sf2").c_str());
        EXPECT_EQ(r, -1);
        EXPECT_EQ(log.CountLines("SoundFont"), 1);
    }
    {
        fixtures::LogCapture log;
        fake.loadFails = true;
        manager->LoadBank(&r, font.c_str());
        EXPECT_EQ(r, -1);
        EXPECT_EQ(log.CountLines("SoundFont"), 1);
    }
    {
        // No ".sf2" at all is the plain case of a bank of sample data.
        fixtures::LogCapture log;
        manager->LoadBank(&r, dir.File("none.sf2").c_str());
        EXPECT_EQ(r, -1);
        EXPECT_EQ(log.CountLines("SoundFont"), 0);
    }
}

TEST_F(SoundFontManagerFixture, PlayMidiSendsBankProgramAndTheFirstKind)
{
    Loaded({"a", "b", "c"});
    // One call sends one kind, and the rows with two bits show which is tested first: note on
    // before pan, pan and expression before sustain, sustain before reverb.
    const struct {
        uint32_t kind;
        uint32_t message;
    } cases[] = {
        {kMidiNoteOn, Short(0x92, 40, 100)},
        {kMidiNoteOff, Short(0x82, 40, 100)},
        {kMidiPan, Short(0xB2, 10, 100)},
        {kMidiExpression, Short(0xB2, 11, 100)},
        {kMidiSustain, Short(0xB2, 64, 100)},
        {kMidiReverb, Short(0xB2, 91, 100)},
        {kMidiNoteOn | kMidiPan, Short(0x92, 40, 100)},
        {kMidiPan | kMidiSustain, Short(0xB2, 10, 100)},
        {kMidiExpression | kMidiSustain, Short(0xB2, 11, 100)}, // expression is tested before sustain
        {kMidiSustain | kMidiReverb, Short(0xB2, 64, 100)},
    };
    for (const auto& c : cases) {
        fake.shorts.clear();
        int32_t r = -1;
        manager->PlayMidi(&r, 2, c.kind, 100, 40);
        EXPECT_EQ(r, 0);
        // Controller 0 with value 1 selects bank 1, then the program change picks the preset. Both
        // go out on each call, ahead of the message asked for.
        EXPECT_EQ(fake.shorts, (std::vector<uint32_t>{Short(0xB2, 0, 1), Short(0xC2, 2, 0), c.message}))
            << std::hex << c.kind;
    }
    // Values and notes are masked to 7 bits.
    fake.shorts.clear();
    int32_t r = -1;
    manager->PlayMidi(&r, 0, kMidiNoteOn, 0x1FF, 0x80 + 60);
    ASSERT_EQ(fake.shorts.size(), 3u);
    // 0x1FF keeps its low 7 bits, 127, and 0x80 + 60 = 188 comes down to 60.
    EXPECT_EQ(fake.shorts[2], Short(0x92, 60, 127));
    // No kind: bank and program only.
    fake.shorts.clear();
    manager->PlayMidi(&r, 0, 0x40, 1, 60);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(fake.shorts.size(), 2u);
    // A preset beyond the count.
    fake.shorts.clear();
    // Presets 0 to 2 exist, so 3 is the first one refused, and it is refused before the bank
    // select is sent.
    manager->PlayMidi(&r, 3, kMidiNoteOn, 1, 60);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(fake.shorts.empty());
}

TEST_F(SoundFontManagerFixture, PlayMidiRetriesOnceAndReportsTheRetry)
{
    Loaded({"a"});
    int32_t r = 1;
    // The note fails once: all notes off, then the note again.
    fake.failStatus = 0x92;
    // One failure swallows the first note on, so the record shows bank, program, all notes off
    // (controller 123) and only the second note on.
    fake.failCount = 1;
    manager->PlayMidi(&r, 0, kMidiNoteOn, 127, 60);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(fake.shorts,
              (std::vector<uint32_t>{Short(0xB2, 0, 1), Short(0xC2, 0, 0), Short(0xB2, 123, 0), Short(0x92, 60, 127)}));
    // It fails twice: the call fails.
    fake.shorts.clear();
    // Two failures use up the first try and the retry, and there is no third.
    fake.failCount = 2;
    manager->PlayMidi(&r, 0, kMidiNoteOn, 127, 60);
    EXPECT_EQ(r, -1);
    // Bank select or program change failing fails the call at once.
    for (int status : {0xB2, 0xC2}) {
        fake.shorts.clear();
        fake.failStatus = status;
        // A single failure would let a second try succeed, so the -1 below shows that these two
        // messages are not retried.
        fake.failCount = 1;
        manager->PlayMidi(&r, 0, kMidiNoteOn, 127, 60);
        EXPECT_EQ(r, -1);
        for (uint32_t m : fake.shorts)
            EXPECT_NE(m & 0xF0, 0x90u);
    }
}

TEST_F(SoundFontManagerFixture, WithoutAMidiOutputPlayMidiAnswersItsCode)
{
    Make();
    int32_t r = 0;
    manager->PlayMidi(&r, 0, kMidiNoteOn, 127, 60);
    // The manager was made but never initialised. The code has its top bit set and is negative as
    // int32_t, so it is compared unsigned.
    EXPECT_EQ(uint32_t(r), 0xCFFD0200u);
    EXPECT_NE(manager->SendShortMessage(0x90, 60, 127), 0);
    // 127 is a type that SendSysEx accepts, so the refusal comes from the missing output and not
    // from the record.
    uint8_t record[kSysExRecordSize] = {127};
    manager->SendSysEx(&r, 0, record);
    EXPECT_EQ(r, -1);
}

TEST_F(SoundFontManagerFixture, EveryShortMessageGoesToChannelThree)
{
    Loaded({"a"});
    for (uint32_t status : {0x80u, 0x90u, 0xA0u, 0xB0u, 0xC0u, 0xD0u, 0xE0u, 0x91u, 0x9Fu}) {
        fake.shorts.clear();
        EXPECT_EQ(manager->SendShortMessage(status, 0x85, 0xFF), 0);
        ASSERT_EQ(fake.shorts.size(), 1u);
        // The status is combined with 0x82, not given a new channel: 0x90 becomes 0x92, 0x91
        // becomes 0x93 and 0x9F stays as it is. The data bytes are masked, 0x85 to 5 and 0xFF to
        // 127.
        EXPECT_EQ(fake.shorts[0], Short((status | 0x82) & 0xFF, 5, 127)) << std::hex << status;
        // Only a status that came without channel bits is sure to end on channel 3.
        if ((status & 0x0F) == 0) {
            EXPECT_EQ(fake.shorts[0] & 0x0F, 2u); // MIDI channel 3
        }
    }
    fake.shorts.clear();
    manager->AllNotesOff();
    EXPECT_EQ(fake.shorts, (std::vector<uint32_t>{Short(0xB2, 123, 0)}));
}

TEST_F(SoundFontManagerFixture, SystemExclusiveBytesByType)
{
    Loaded({"a"});
    // Bytes 0 to 3 hold the type, lowest byte first. From byte 4 on, each byte carries its own
    // offset, so an 0xA8 in a message can only be record[8].
    uint8_t record[kSysExRecordSize] = {};
    for (int i = 4; i < 16; ++i)
        record[i] = uint8_t(0xA0 + i);
    const uint32_t value = 0xFF7F8001u; // bytes 01 80 7F FF, masked 01 00 7F 7F
    const std::vector<uint8_t> head = {0xF0, 0x00, 0x20, 0x21, 0x5F, 0x00};
    // Type 2 sends record[4] before the value; type 4 sends bytes 8, 10, 12 and 14 around it.
    // Record bytes go out unmasked, while the value's bytes are cut to 7 bits.
    const struct {
        uint32_t type;
        std::vector<uint8_t> rest;
    } cases[] = {
        {0, {0x00, 0x01, 0x00, 0x7F, 0x7F, 0xF7}},
        {2, {0x02, 0xA4, 0x01, 0x00, 0x7F, 0x7F, 0xF7}},
        {4, {0x04, 0x00, 0xA8, 0x00, 0xAA, 0x01, 0x00, 0x7F, 0x7F, 0xAC, 0x00, 0xAE, 0xF7}},
        {127, {0x7F, 0xF7}},
    };
    // The six bytes of the head plus the rest of each row, for instance 6 + 13 = 19 for type 4.
    const size_t lengths[] = {12, 13, 19, 8};
    for (size_t i = 0; i < 4; ++i) {
        fake.longs.clear();
        record[0] = uint8_t(cases[i].type);
        int32_t r = -1;
        manager->SendSysEx(&r, value, record);
        EXPECT_EQ(r, 0);
        std::vector<uint8_t> expected = head;
        expected.insert(expected.end(), cases[i].rest.begin(), cases[i].rest.end());
        ASSERT_EQ(fake.longs.size(), 1u);
        EXPECT_EQ(fake.longs[0], expected) << cases[i].type;
        EXPECT_EQ(fake.longs[0].size(), lengths[i]);
    }
    // The last type, 0x100, has a low byte of 0, which alone would be the valid type 0. Its
    // refusal shows that the type is not read from the first byte only.
    for (uint32_t type : {1u, 3u, 5u, 126u, 128u, 0x100u + 0u}) {
        fake.longs.clear();
        std::memset(record, 0, 4);
        for (int b = 0; b < 4; ++b)
            record[b] = uint8_t(type >> (8 * b));
        int32_t r = 0;
        manager->SendSysEx(&r, value, record);
        EXPECT_EQ(r, -1) << type;
        EXPECT_TRUE(fake.longs.empty());
    }
    int32_t r = 0;
    manager->SendSysEx(&r, value, nullptr);
    EXPECT_EQ(r, -1);
}

TEST_F(SoundFontManagerFixture, ShutdownSilencesClearsAndCloses)
{
    Loaded({"a"});
    EXPECT_EQ(manager->Shutdown(), 1);
    EXPECT_EQ(fake.shorts, (std::vector<uint32_t>{Short(0xB2, 123, 0)}));
    EXPECT_EQ(fake.clears, 1);
    EXPECT_FALSE(fake.midiOpen);
    EXPECT_EQ(fake.openDevice, -1);
    EXPECT_EQ(manager->PresetCount(), 0u);
    // The first call answered 1; with everything already closed, a second answers 0.
    EXPECT_EQ(manager->Shutdown(), 0);
}

// ---------------------------------------------------------------------------
// The SoundFont bank file.

namespace sfmgrtest {

// A request for one sample. Extra flags announce further fields, such as pan or volume, which the
// caller must then fill in.
VoiceDescriptor Note(uint32_t sample, uint32_t flags = 0)
{
    VoiceDescriptor d;
    d.sampleNumber = sample;
    d.flags = kVoiceSampleNumber | flags;
    return d;
}

// The program and note of the plays recorded (status 0xC2 and 0x92).
std::vector<std::pair<uint32_t, uint32_t>> Plays(const std::vector<uint32_t>& shorts)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // No program can be 999, as they end at 127, so a note sent without a program change before it
    // stands out in the result.
    uint32_t program = 999;
    for (uint32_t m : shorts) {
        if ((m & 0xFF) == 0xC2)
            program = (m >> 8) & 0x7F;
        // Each note is paired with the latest program change before it; bank selects and other
        // controllers are skipped.
        if ((m & 0xFF) == 0x92)
            out.push_back({program, (m >> 8) & 0x7F});
    }
    return out;
}

} // namespace sfmgrtest

TEST_F(SoundFontManagerFixture, BankFileAnswersItsSlots)
{
    Loaded({"Plain", "Tone_1ol", "Tone_2ol", "Tone_3ol", "a_2ol_3ol", "pad"});
    auto* file = new QvSoundFontBankFile(nullptr, manager);
    int32_t r = -1;
    // Loads the same file into the manager once more; the fake answers with the same six names.
    file->Open(&r, font.c_str(), 0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(file->GetEntryCount(), 6u);
    EXPECT_EQ(file->HasSampleData(), 0);
    EXPECT_EQ(file->IsStreamed(), 0);
    EXPECT_EQ(file->GetEntryData(1), nullptr);
    EXPECT_EQ(file->GetEntryFileOffset(1), 0u);
    EXPECT_EQ(file->GetEntryDurationMs(1), 0);
    uint8_t header[kEntryHeaderSize] = {};
    header[27] = 0x01;
    const uint8_t* p = header;
    file->ReadEntryHeader(&r, &p, 3);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(ParseEntryHeader(header).dataLength, 1u);
    EXPECT_EQ(ParseEntryHeader(header).format, 0x41);

    // Notes by name: 60, 48, 36, 24; "_2ol" is looked for before "_3ol".
    fake.shorts.clear();
    for (uint32_t sample = 1; sample <= 6; ++sample) {
        VoiceDescriptor d = Note(sample);
        file->PlaySoundFontNote(&r, &d);
        EXPECT_EQ(r, 0);
    }
    // Presets are the sample number less one. A name ending in "_1ol", "_2ol" or "_3ol" lowers
    // note 60 by 12 for each step, so "Tone_2ol" plays 60 - 24 = 36.
    EXPECT_EQ(Plays(fake.shorts), (std::vector<std::pair<uint32_t, uint32_t>>{
                                      {0, 60}, {1, 48}, {2, 36}, {3, 24}, {4, 36}, {5, 60}}));
    // Velocity 127.
    EXPECT_EQ(fake.shorts.back() >> 16, 127u);
    file->Close();
    // This is the first clear since the start of the test: neither of the two loads cleared a bank
    // through the library.
    EXPECT_EQ(fake.clears, 1);
    EXPECT_EQ(manager->PresetCount(), 0u);
    file->ReadEntryHeader(&r, &p, 1);
    EXPECT_EQ(r, -1); // no manager after Close
    file->Release();
}

TEST_F(SoundFontManagerFixture, SampleIdsWrapAroundTheCount)
{
    Loaded({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    auto* file = new QvSoundFontBankFile(nullptr, manager);
    int32_t r = -1;
    file->Open(&r, font.c_str(), 0);
    ASSERT_EQ(r, 0);
    // The preset is (sample - 1) modulo the count: 25 gives 24 % 10 = 4. The largest number shows
    // that the sum is unsigned, since 0xFFFFFFFE % 10 is 4.
    const struct {
        uint32_t sample;
        uint32_t preset;
    } cases[] = {{1, 0}, {10, 9}, {11, 0}, {12, 1}, {25, 4}, {0xFFFFFFFFu, 0xFFFFFFFEu % 10}};
    for (const auto& c : cases) {
        fake.shorts.clear();
        VoiceDescriptor d = Note(c.sample);
        file->PlaySoundFontNote(&r, &d);
        EXPECT_EQ(r, 0);
        const auto plays = Plays(fake.shorts);
        ASSERT_EQ(plays.size(), 1u) << c.sample;
        EXPECT_EQ(plays[0].first, c.preset) << c.sample;
    }
    // Sample 0 would be preset -1: refused, nothing sent.
    fake.shorts.clear();
    VoiceDescriptor zero = Note(0);
    file->PlaySoundFontNote(&r, &zero);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(fake.shorts.empty());
    // No presets: refused rather than divided by 0.
    manager->ClearBanks();
    // The manager was emptied directly while the file is still open, which is how an open file
    // comes to face a count of 0.
    VoiceDescriptor one = Note(1);
    file->PlaySoundFontNote(&r, &one);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(fake.shorts.empty());
    file->Release();
}

TEST_F(SoundFontManagerFixture, PanExpressionAndReverbGoFirst)
{
    Loaded({"a"});
    auto* file = new QvSoundFontBankFile(nullptr, manager);
    int32_t r = -1;
    file->Open(&r, font.c_str(), 0);
    VoiceDescriptor d = Note(1, kVoicePan | kVoiceVolume | kVoiceReverbMix);
    d.pan = 20;
    d.volume = 90;
    d.reverbMix = 0.5f;
    file->PlaySoundFontNote(&r, &d);
    EXPECT_EQ(r, 0);
    std::vector<uint32_t> controls;
    // Each control is sent as a play of its own, led by bank select and program change. Leaving
    // out controller 0 drops those bank selects and keeps the real controls.
    for (uint32_t m : fake.shorts)
        if ((m & 0xFF) == 0xB2 && ((m >> 8) & 0x7F) != 0)
            controls.push_back(m);
    // The reverb level is the mix times 127 with the fraction cut off: 0.5 gives 63.5, sent as 63.
    EXPECT_EQ(controls, (std::vector<uint32_t>{Short(0xB2, 10, 20), Short(0xB2, 11, 90), Short(0xB2, 91, 63)}));
    // The note comes last, so the controls are already set when it starts to sound.
    EXPECT_EQ(fake.shorts.back(), Short(0x92, 60, 127));
    // Send levels out of range are held to 0..1.
    for (float mix : {-1.0f, 2.0f}) {
        fake.shorts.clear();
        VoiceDescriptor e = Note(1, kVoiceReverbMix);
        e.reverbMix = mix;
        file->PlaySoundFontNote(&r, &e);
        // Entries 0 and 1 are the bank select and program change of the reverb's own play, so the
        // control is entry 2.
        EXPECT_EQ(fake.shorts[2], Short(0xB2, 91, mix < 0 ? 0 : 127));
    }
    file->Release();
}

TEST_F(SoundFontManagerFixture, ABankFileClearsOnlyItsOwnLoad)
{
    Loaded({"a"});
    auto* first = new QvSoundFontBankFile(nullptr, manager);
    auto* second = new QvSoundFontBankFile(nullptr, manager);
    int32_t r = -1;
    first->Open(&r, font.c_str(), 0);
    ASSERT_EQ(r, 0);
    fake.loadNames = {"b", "c"};
    second->Open(&r, font.c_str(), 0);
    ASSERT_EQ(r, 0);
    // Taken after both loads, so the checks below count only the clears made by the releases.
    const int clears = fake.clears;
    first->Release(); // replaced: leaves the second file's bank alone
    EXPECT_EQ(fake.clears, clears);
    EXPECT_EQ(manager->PresetCount(), 2u);
    second->Release();
    // The second file's load is the one the manager holds, so its release does clear the bank.
    EXPECT_EQ(fake.clears, clears + 1);
    // Without a manager, nothing opens or plays.
    auto* none = new QvSoundFontBankFile(nullptr, nullptr);
    none->Open(&r, font.c_str(), 0);
    EXPECT_EQ(r, -1);
    VoiceDescriptor d = Note(1);
    none->PlaySoundFontNote(&r, &d);
    EXPECT_EQ(r, -1);
    none->Release();
}
