// The OpenGL device's frame traffic under Mesa's software renderer: a
// 1024 x 768 surface of 32-bit pixels written into the device's framebuffer
// and read back, as a frame does when the processor drew 2-D on it. The
// goal is under 4 ms. Without an EGL context the benchmark reports an error.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

} // namespace
