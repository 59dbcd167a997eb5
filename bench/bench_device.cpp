// The OpenGL device's frame traffic under Mesa's software renderer: a
// 1024 x 768 surface of 32-bit pixels written into the device's framebuffer
// and read back, as a frame does when the processor drew 2-D on it. The
// goal is under 4 ms. ".../present" is the engine's whole hardware present
// around an empty frame: the draw surface (32-bit, locked) converted and
// uploaded, the frame read back and converted into it. Without an EGL
// context the benchmarks report an error.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "library/gfx/Surface.h"
#include "platform/Device3DOpenGL.h"

namespace {

void BM_DeviceUploadReadBack(benchmark::State& state)
{
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    if (!driver || !driver->OpenDirect3D()) {
        state.SkipWithError("no OpenGL 3.3 context through EGL");
        return;
    }
    platform::Device3D* device = driver->CreateDevice(1024, 768);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<uint32_t> surface(size_t(1024) * 768);
    for (size_t i = 0; i < surface.size(); ++i)
        surface[i] = uint32_t(i * 2654435761u);
    std::vector<uint32_t> back;
    int32_t width = 0, height = 0;
    for (auto _ : state) {
        platform::WriteOpenGLFrame(device, surface);
        platform::ReadOpenGLFrame(device, back, width, height);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(surface.size()) * 4 * 2);
    driver->ReleaseDevice(device);
    driver->CloseDirect3D();
}
BENCHMARK(BM_DeviceUploadReadBack)->Name("device/upload_read_back/ours")->Unit(benchmark::kMillisecond);

class BenchDeviceDisplay : public CEngineDisplay {
public:
    platform::Device3DDriver* Driver = nullptr;
    bool GetDrawSurfaceSize(int32_t& width, int32_t& height) override
    {
        width = 1024;
        height = 768;
        return true;
    }
    platform::Device3DDriver* GetDevice3DDriver() override { return Driver; }
};

void BM_DevicePresent(benchmark::State& state)
{
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    if (!driver || !driver->OpenDirect3D()) {
        state.SkipWithError("no OpenGL 3.3 context through EGL");
        return;
    }
    driver->CloseDirect3D();
    EngineInit(0.0f, -9.0f, "", 16u << 20);
    BenchDeviceDisplay display;
    display.Driver = driver.get();
    if (!SetUpDevice(display, 0, 0)) {
        state.SkipWithError("no device");
        EngineShutdown();
        return;
    }
    std::vector<uint8_t> pixels(size_t(1024) * 768 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 2654435761u >> 24);
    QvSurface surface;
    surface.Init(QvSize{1024, 768}, PixelFormatXRGB8888, pixels.data(), 0);
    uint64_t changes = 0;
    for (auto _ : state) {
        // The processor cleared the surface since the last frame.
        BeginDeviceFrame(surface, ++changes, true);
        EndDeviceFrame(surface);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()) * 2);
    EngineShutdown();
    ReleaseEngineResources();
}
BENCHMARK(BM_DevicePresent)->Name("device/present/ours")->Unit(benchmark::kMillisecond);

} // namespace
