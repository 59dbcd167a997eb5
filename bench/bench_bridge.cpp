// The engine bridge's cost: a player command and an engine message through
// the bridge (ours) against the same call made on the engine directly
// (reference); the fixed-point vector operations against the same formulas
// written inline; and an empty frame of the software device.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/PCEngineInterface.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Fixed.h"
#include "library/SineTable.h"
#include "library/gfx/Surface.h"
#include "library/Vector.h"

namespace {

// The engine behind the bridge: it claims one command type and counts.
class CountingEngine : public CEngineInterface {
public:
    // Claims only type 87, the type both dispatch benchmarks send, so the ProcessWorldMessage
    // branch is taken on each iteration.
    int32_t HandlesWorldMessage(int32_t type) override { return type == 87 ? 1 : 0; }
    int32_t ProcessWorldMessage(const PlayerCommand& command) override
    {
        // The sum is unsigned, so it may wrap over a long run without undefined behaviour.
        sum += uint32_t(command.Param1);
        return 1;
    }
    int32_t ProcessEngineMessage(const GameMessage& message) override
    {
        sum += uint32_t(message.Param1);
        return 1;
    }
    uint32_t sum = 0;
};

void BridgeDispatchOurs(benchmark::State& state)
{
    // Declared before the bridge, so it is destroyed after it: the bridge holds a connection to
    // this object until Disconnect.
    CountingEngine engine;
    CBridge bridge;
    bridge.Connect(&engine);
    PlayerCommand command;
    command.Type = 87;
    command.Param1 = 1;
    GameMessage message;
    message.Id = 5;
    message.Param1 = 1;
    CEngineInterface* front = &bridge;
    for (auto _ : state) {
        // Makes the pointer opaque on each pass, so the compiler cannot resolve the virtual calls
        // ahead of time or hoist them out of the loop.
        benchmark::DoNotOptimize(front);
        if (front->HandlesWorldMessage(command.Type))
            front->ProcessWorldMessage(command);
        front->ProcessEngineMessage(message);
    }
    // Uses the total after the loop, so the engine's additions count as needed work.
    benchmark::DoNotOptimize(engine.sum);
    bridge.Disconnect();
}
BENCHMARK(BridgeDispatchOurs)->Name("BridgeDispatch/ours");

void BridgeDispatchReference(benchmark::State& state)
{
    CountingEngine engine;
    PlayerCommand command;
    command.Type = 87;
    command.Param1 = 1;
    GameMessage message;
    message.Id = 5;
    message.Param1 = 1;
    // The same base pointer type and loop body as the bridged run, so the difference in time is
    // what the bridge adds.
    CEngineInterface* front = &engine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(front);
        if (front->HandlesWorldMessage(command.Type))
            front->ProcessWorldMessage(command);
        front->ProcessEngineMessage(message);
    }
    benchmark::DoNotOptimize(engine.sum);
}
BENCHMARK(BridgeDispatchReference)->Name("BridgeDispatch/reference");

// 1024 positions a few tiles apart.
std::vector<CFixedVector> Positions()
{
    std::vector<CFixedVector> positions(1024);
    // The fixed seed gives both FixedOps benchmarks identical positions.
    uint32_t seed = 12345;
    for (CFixedVector& p : positions) {
        seed = seed * 1103515245u + 12345u;
        // The mask keeps 18 bits, so a coordinate lies in 0 to 262143, just under 64 tiles of 4096
        // units.
        p.x = int32_t(seed >> 12) & 0x3FFFF;
        seed = seed * 1103515245u + 12345u;
        p.y = int32_t(seed >> 12) & 0x3FFFF;
        p.z = 0;
    }
    return positions;
}

void FixedOpsOurs(benchmark::State& state)
{
    const std::vector<CFixedVector> positions = Positions();
    for (auto _ : state) {
        uint32_t sum = 0;
        // Works on neighbouring pairs, so 1024 positions give 1023 passes.
        for (size_t i = 0; i + 1 < positions.size(); ++i) {
            const CFixedVector& a = positions[i];
            const CFixedVector& b = positions[i + 1];
            sum += uint32_t(a.DistanceSquared2D(b));
            const CFixedVector d = b.Difference(a).Sum(a);
            sum += uint32_t(d.x);
            // The masks limit the rotated vector to 0 to 8191 per axis, just under two tiles; the
            // index serves as the angle and runs from 0 to 1022.
            const CFixedVector r = CFixedVector::Rotated2D(a.x & 0x1FFF, a.y & 0x1FFF, 0, int32_t(i));
            sum += uint32_t(r.x + r.y);
            sum += uint32_t(CFixed::Multiply(a.x, b.y));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(FixedOpsOurs)->Name("FixedOps/ours");

// The same bits computed in place.
void FixedOpsInline(benchmark::State& state)
{
    const std::vector<CFixedVector> positions = Positions();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i + 1 < positions.size(); ++i) {
            const CFixedVector& a = positions[i];
            const CFixedVector& b = positions[i + 1];
            // The subtraction wraps in 32 bits and is then widened with its sign, because a square
            // can need more than 32 bits: 262143 squared is about 68.7 billion.
            int64_t dx = int64_t(int32_t(uint32_t(b.x) - uint32_t(a.x)));
            int64_t dy = int64_t(int32_t(uint32_t(b.y) - uint32_t(a.y)));
            dx = dx < 0 ? -dx : dx;
            dy = dy < 0 ? -dy : dy;
            // Each square is shifted down before the addition, so each axis loses its own
            // fraction. With dx = dy = 50, each 2500 >> 12 is 0 and the total is 0, while shifting
            // the joint 5000 would give 1.
            sum += uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
            // Unsigned wrap-around makes this come out as exactly b.x, even when b.x is less than
            // a.x.
            sum += uint32_t(b.x) - uint32_t(a.x) + uint32_t(a.x);
            const int32_t s = kSineTable[i & 2047];
            // The cosine is read from the sine table 512 entries, a quarter of the 2048-step
            // circle, further on. The masked index can therefore reach 2559, though this loop
            // stops at 1534.
            const int32_t c = kSineTable[(i & 2047) + 512];
            const int32_t ax = a.x & 0x1FFF;
            const int32_t ay = a.y & 0x1FFF;
            // Multiplies and adds as unsigned so that overflow is defined, then converts back to
            // signed so that the shift keeps the sign of a negative result.
            const int32_t rx = int32_t(uint32_t(ax) * uint32_t(c) + uint32_t(ay) * uint32_t(s)) >> 16;
            const int32_t ry = int32_t(uint32_t(ay) * uint32_t(c) - uint32_t(ax) * uint32_t(s)) >> 16;
            sum += uint32_t(rx + ry);
            // The product of two values with 12 fraction bits has 24, so 12 are dropped: 8192 *
            // 6144 >> 12 is 12288, or 2.0 * 1.5 = 3.0.
            sum += uint32_t(int32_t((int64_t(a.x) * b.y) >> 12));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(FixedOpsInline)->Name("FixedOps/reference");

// The software device over a memory back buffer (or none: the frame's own
// work without the picture's conversion).
class BenchEngine : public CPCEngineInterface {
public:
    // The buffer is sized for four bytes a pixel, 1,228,800 bytes, whatever the depth; a 16-bit
    // picture fills half of it.
    BenchEngine(int32_t bits) : m_bits(bits), m_pixels(size_t(640) * 480 * 4) {}

protected:
    void GetScreenSize(int32_t& width, int32_t& height) override
    {
        width = 640;
        height = 480;
    }
    bool LockBackBuffer(QvSurface& surface) override
    {
        // Depth 0 reports that there is no back buffer to lock.
        if (m_bits == 0)
            return false;
        // Any depth other than 0 and 16 is treated as 32-bit. The surface points into m_pixels,
        // which is never resized, so the address holds for the engine's lifetime.
        surface.Init(QvSize{640, 480}, m_bits == 16 ? PixelFormatRGB565 : PixelFormatXRGB8888, m_pixels.data(), 0);
        return true;
    }
    void UnlockBackBuffer() override {}
    bool IsAppActive() override { return true; }
    bool ScreenModeChanged() override { return false; }

private:
    int32_t m_bits;
    std::vector<uint8_t> m_pixels;
};

// A camera over the middle of a 64 x 64 map, looking down, the view all
// map: the frame needs no full clear.
class MapView : public CEngineWorldView {
public:
    bool GetCameraView(EngineCameraView& out) override
    {
        // Resets the whole structure first, so fields not set below do not keep the caller's old
        // values.
        out = EngineCameraView{};
        out.Mode = 3;
        // Must agree with the 640 x 480 that BenchEngine::GetScreenSize reports, so that the view
        // covers the whole screen.
        out.ViewRight = 640;
        out.ViewBottom = 480;
        out.Target = CFixedVector{32 * 4096, 32 * 4096, 2 * 4096};
        out.Orientation.SetIdentity(1);
        out.Zoom = 4096;
        out.ViewRange = 12 * 4096;
        return true;
    }
    int32_t GetMapWidth() override { return 64; }
    int32_t GetMapHeight() override { return 64; }
    // Valid tiles run from 0 to 63 on both axes; 64 is already off the map.
    bool IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < 64 && y < 64; }
    bool IsTileBlocked(int32_t, int32_t) override { return false; }
    bool GetTileFlags(int32_t, int32_t, uint8_t& flags, uint16_t& owner) override
    {
        flags = 0;
        owner = 0;
        return true;
    }
    uint16_t GetWorldLocalPlayerId() override { return 3; }
    int32_t IsTextWindowAllowed() override { return 0; }
    void GetMapPanelSize(int32_t& width, int32_t& height) override { width = height = 0; }
};

void EmptyFrame(benchmark::State& state)
{
    // The benchmark argument is the back buffer depth in bits.
    BenchEngine engine(int32_t(state.range(0)));
    MapView view;
    engine.WorldView = &view;
    if (!engine.Attach(nullptr)) {
        state.SkipWithError("attach failed");
        return;
    }
    // Set once and not advanced by the loop, so each iteration asks for the same moment.
    RenderTime time{1, 0};
    for (auto _ : state) {
        // The 2-D pass is opened and closed inside the frame, after the 3-D part, even though
        // nothing is drawn in it.
        engine.BeginFrame();
        engine.RenderFrame(&time);
        engine.Begin2D();
        engine.End2D();
        engine.EndFrame();
    }
    engine.Detach();
}
// 0: no back buffer (the frame's own work); 16 and 32: the 640 x 480
// picture converted into a back buffer of that depth.
BENCHMARK(EmptyFrame)->Name("EmptySoftwareFrame")->Arg(0)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
