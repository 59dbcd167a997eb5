#pragma once
// The hardware 3-D device over OpenGL 3.3 core: a context from a hidden SDL2
// window (on a desktop) or from EGL's surfaceless platform (headless), an
// off-screen framebuffer of the device's size with a colour and a depth
// buffer, and one shader that runs the device's three texture stages the
// way the Direct3D-shaped device describes them (select, modulate, add,
// bump environment map with and without luminance; the blend and depth
// states; point or linear filtering). Built only when the EGL and OpenGL
// headers and libraries are present; otherwise the driver is never made.
//
// A bump-map texture holds du in red and dv in green as two's-complement
// bytes (-128..127 for -1..1), the luminance in blue (0..255 for 0..1).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Device3D.h"

namespace platform {

enum class OpenGLContextSource {
    Surfaceless,   // EGL's surfaceless platform (Mesa): no window at all
    HiddenWindow,  // a hidden SDL2 window's context (needs a display)
};

// Test hooks: the step of a set-up that fails as if the GL refused it.
enum class OpenGLFailure {
    None,
    Context,      // no context
    Version,      // a context below OpenGL 3.3
    Framebuffer,  // an incomplete framebuffer
    Shader,       // a shader that does not compile
};

struct OpenGLDriverOptions {
    // Software renderers (llvmpipe, softpipe) count as no hardware unless a
    // test asks for them.
    bool AllowSoftwareRenderer = false;
    OpenGLContextSource Context = OpenGLContextSource::Surfaceless;
    OpenGLFailure SimulatedFailure = OpenGLFailure::None;
    // Test hook: capability bits the devices do not report.
    Device3DCaps RemovedCaps;
};

// Null when the build has no OpenGL back end.
std::unique_ptr<Device3DDriver> CreateOpenGLDriver(const OpenGLDriverOptions& options);

// What the driver's last open found: the renderer's name and whether it is
// a software renderer (also when the open refused it); false when no
// context was had or the driver is not an OpenGL driver.
bool GetOpenGLRendererInfo(Device3DDriver* driver, char* name, int32_t size, bool& software);

// The depth buffer's bits of the devices made from now on (16, 24 or 32;
// 24 until set): the z-buffer the display attached; 0 makes devices
// without one, whose depth states then change nothing.
void SetOpenGLDepthBits(int32_t bits);

// The framebuffer of a device made by that driver, as ARGB rows from the
// top; false for any other device.
bool ReadOpenGLFrame(Device3D* device, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
// Replaces the framebuffer's colour with ARGB rows from the top (the 2-D
// drawing the processor did); false for another device or a wrong size.
bool WriteOpenGLFrame(Device3D* device, const std::vector<uint32_t>& pixels);
// Clears the device's depth buffer to the farthest depth; false for another
// device.
bool ClearOpenGLDepth(Device3D* device);

} // namespace platform
