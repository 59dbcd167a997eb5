// Fuzzes the two effect definition files as the bridge reads them at
// Attach, and then plays every effect they define: each is made on a
// 16 x 16 bridge map (in view, the camera in a ground mode) and all of them
// run for 50 tick batches of one to three ticks, then level end takes them.
// A damaged file gives 0 and one log line; nothing may crash, hang, overrun
// or leave a thing behind.
//
// Input: a little-endian 32-bit length L, then L bytes of
// "EffectElements.vwd", then the rest as "Effects.vwd".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/EngineInterface.h"
#include "game/bridge/Bridge.h"

namespace {

class SeeingEngine : public CEngineInterface {
public:
    int32_t IsSphereVisible(const CFixedVector&, int32_t) override { return 1; }
};

std::string Folder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        const std::string path = std::string(base && *base ? base : "/tmp") + "/effect_files/";
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        return path;
    }();
    return folder;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_effect_files: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t length = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                            uint32_t(data[3]) << 24;
    const size_t first = std::min<size_t>(length, size - 4);
    const std::string elements = Folder() + "EffectElements.vwd";
    const std::string effects = Folder() + "Effects.vwd";
    WriteFile(elements, data + 4, first);
    WriteFile(effects, data + 4 + first, size - 4 - first);

    SeeingEngine next;
    CBridge bridge;
    if (!bridge.Connect(&next))
        return 0;
    bridge.CreateBridgeMap(16, 16);
    bridge.Camera.Mode = 2;
    if (bridge.LoadEffectFile(elements.c_str()) && bridge.LoadEffectFile(effects.c_str())) {
        for (int32_t i = 0; i < bridge.GetEffectCount(); ++i) {
            const uint16_t id = bridge.GetEffectIdAt(i);
            const CFixedVector at{(1 + i % 14) * 4096 + 2048, (1 + (i / 14) % 14) * 4096 + 2048, 1024};
            bridge.CreateEffect(id, 1, at, at, int16_t(i * 97), nullptr);
        }
        for (int32_t batch = 0; batch < 50; ++batch)
            bridge.UpdateEffects(1 + batch % 3);
    }
    bridge.ProcessEngineMessage(GameMessage{0, 0, 0, kMessageMapClosed});
    Check(bridge.EffectList == nullptr && bridge.LightList == nullptr, "level end left effects or lights");
    Check(BridgeThings::FreeCount() == kBridgeThingSlots - 1, "a bridge thing outlived level end");
    bridge.Disconnect();
    return 0;
}
