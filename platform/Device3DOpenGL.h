#pragma once
// The hardware 3-D device over OpenGL 3.3 core: a context from EGL's
// surfaceless platform (headless, no window), an off-screen framebuffer of
// the device's size with a colour and a depth buffer, and one shader that
// draws the transformed, lit vertices the way the Direct3D-shaped device
// describes them (texture x diffuse, the blend and depth states, point or
// linear filtering). Built only when the EGL and OpenGL headers and
// libraries are present; otherwise the driver is never made.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Device3D.h"

namespace platform {

struct OpenGLDriverOptions {
    // Software renderers (llvmpipe, softpipe) count as no hardware unless a
    // test asks for them.
    bool AllowSoftwareRenderer = false;
};

// Null when the build has no OpenGL back end.
std::unique_ptr<Device3DDriver> CreateOpenGLDriver(const OpenGLDriverOptions& options);

// The framebuffer of a device made by that driver, as ARGB rows from the
// top; false for any other device.
bool ReadOpenGLFrame(Device3D* device, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
// Replaces the framebuffer's colour with ARGB rows from the top (the 2-D
// drawing the processor did); false for another device or a wrong size.
bool WriteOpenGLFrame(Device3D* device, const std::vector<uint32_t>& pixels);

} // namespace platform
