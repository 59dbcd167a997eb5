// Sound banks played through the whole engine. Input: as fuzz_sound_map (a
// 32-bit little-endian size n, n bytes of "BANK.map" (0xFFFFFFFF: none),
// the rest "SFX.map"). The bank is loaded into a running game engine whose
// sample data holds "sfx/A" and "sfx/B"; then every sample of every bank
// record is played (twice, the second on the first's handle), moved, given
// parameters and stopped, with and without a fade, while the clock moves
// and the engine updates. Voices must never outlive their bank, and every
// handle the engine gives must be found or already gone.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/SampleDataWriter.h"
#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"
#include "platform/Clock.h"
#include "sound/AudioSystem.h"
#include "sound/SoundOutput.h"
#include "sound/SysCommand.h"
#include "sound/VoiceManager.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The sample data stays for the run; the engine is started afresh for each
// input and shut down before it returns, so that no voice or chain outlives
// the input (nor the source pools at exit).
struct Engine {
    fixtures::TempDir dir;
    platform::ManualClock clock{1000000};
    Engine()
    {
        std::filesystem::create_directories(dir.File("sfx"));
        std::vector<fixtures::SampleDataEntry> entries;
        for (uint32_t i = 0; i < 4; ++i)
            entries.push_back(fixtures::PcmEntry(22050, 16, 1 + int(i % 2), 600 + 300 * i, i));
        const std::vector<uint8_t> bytes = fixtures::WriteSampleData(entries);
        for (const char* name : {"sfx/AMW.sdt", "sfx/BMW.sdt"})
            Check(fixtures::WriteFileBytes(dir.File(name), bytes.data(), bytes.size()));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine;
    if (size < 4)
        return 0;
    const uint32_t stated = uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) |
                            (uint32_t(data[3]) << 24);
    data += 4;
    size -= 4;
    const bool noBank = stated == 0xFFFFFFFFu;
    const size_t bankSize = noBank ? 0 : std::min<size_t>(stated, size);
    const std::string bankPath = engine.dir.File("INBANK.map");
    std::remove(bankPath.c_str());
    if (!noBank)
        Check(fixtures::WriteFileBytes(bankPath, data, bankSize));
    Check(fixtures::WriteFileBytes(engine.dir.File("INSFX.map"), data + bankSize, size - bankSize));

    GameAudioSystem system;
    SoundDatabase& db = SoundDatabase::Instance();
    int32_t r = -1;
    system.Startup(&r, engine.dir.Path().c_str());
    Check(r == 0);
    SoundBankHandle bank = 0;
    system.LoadBankDirectory(&r, "", "IN", &bank);
    if (r == 0) {
        Check(bank != 0);
        const SfxBankRecord* record = db.GetBank(bank);
        Check(record != nullptr);
        std::vector<SoundHandle> handles;
        for (uint32_t s = 0; s < record->sampleCount && s < 64; ++s) {
            PlayRequest request;
            request.bank = bank;
            request.sampleId = record->samples[s].id;
            request.position[0] = float(int32_t(s * 2741 % 60000) - 30000);
            request.position[2] = float(int32_t(s * 977 % 20000) - 10000);
            request.distanceOverride = (s % 3 == 0) ? 8192.0f : 0.0f;
            const SoundHandle first = system.Play(0, request);
            handles.push_back(first);
            handles.push_back(system.Play(first, request));
        }
        for (int frame = 0; frame < 12; ++frame) {
            engine.clock.AdvanceMilliseconds(frame % 3 == 0 ? 400 : 35);
            for (size_t i = 0; i < handles.size(); ++i) {
                const float position[3] = {float(frame * 500) - float(i * 300), 0.0f, float(i * 100)};
                system.MoveVoice(handles[i], position);
                system.SetVoiceParameter(handles[i], uint32_t(i % 5), uint32_t(frame * 23 + i) % 140);
                if (frame == 5 && i % 3 == 0) {
                    system.ExecuteCommand(&r, QvSysCommand::StopHandle(handles[i]));
                } else if (frame == 7 && i % 3 == 1) {
                    system.ExecuteCommand(&r, QvSysCommand::StopHandleWithFade(handles[i], 60 + uint32_t(i % 41)));
                }
            }
            system.ExecuteCommand(&r, QvSysCommand::Process());
        }
        for (SoundHandle h : handles) {
            system.ExecuteCommand(&r, QvSysCommand::StopHandle(h));
            Check(r == 0 || system.Voices()->Find(h) == nullptr);
        }
    }
    // Nothing may hold the bank's records once it goes: every channel
    // stops, the deferred voices have started, the busy list empties.
    SoundDevice* device = system.Output()->Device();
    device->Control(&r, 0, kControlStop, kScopeAll);
    for (int i = 0; i < 2000 && !system.Voices()->DeferredIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Check(system.Voices()->DeferredIdle());
    device->Control(&r, 0, kControlStop, kScopeAll);
    engine.clock.AdvanceMilliseconds(100);
    system.ExecuteCommand(&r, QvSysCommand::Process());
    Check(system.Voices()->BusyCount() == 0);
    system.Shutdown(&r);
    db.UnloadAll();
    return 0;
}
