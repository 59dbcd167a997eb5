#pragma once
// Texture surfaces of the OpenGL device: a bound texture is a GL texture with
// a memory copy; a blitter copy into it (or an unlock) uploads the copy.
// 4-4-4-4 and 8-8-8-8 ARGB are the formats it makes; any other, or a texture
// GL refuses, is refused. Surfaces that are not textures (the page scratch)
// are memory only. Built with the OpenGL back end.
#include <cstdint>

#include "platform/Device3D.h"

namespace platform {

// Null when refused. Needs the device's context current.
Device3DSurface* CreateOpenGLTextureSurface(int32_t width, int32_t height, const DDPixelFormat& format,
                                            uint32_t caps);

} // namespace platform
