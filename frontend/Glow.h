#pragma once
// The soft coloured halo drawn behind the front end's labels, and a copy of
// an image with its alpha scaled (the fading frames of menu buttons).
//
// Both work on 32-bit ARGB surfaces (PixelFormatARGB8888). Arithmetic is
// fixed point, so a glow is the same pixel for pixel on every compiler.
#include <cstdint>

#include "library/gfx/Draw.h"
#include "library/gfx/Surface.h"

// One blur kernel: size x size integer weights, row-major, summing to 65536
// (1.0 in 16.16 fixed point). Tap (centre, centre) lies over the pixel being
// blurred.
struct GlowKernel {
    int32_t size = 0;
    int32_t centre = 0;
    int32_t weights[13 * 13] = {};
};

class CGlow {
public:
    CGlow() = default;
    virtual ~CGlow() = default;

    // The kernel of a blur radius 1 to 4 (sizes 5, 8, 10, 13; sampled
    // Gaussians of sigma 1 to 4); null for any other radius.
    static const GlowKernel* GetKernel(int32_t radius);

    // destination = the source's shape grown by radius pixels (the largest
    // alpha in the square around each pixel), blurred with the radius's
    // kernel, in the colour's red, green and blue. The radius is clamped to
    // 0..4; 0 grows nothing and blurs nothing. Destination and source may be
    // the same surface. *result (when given) and the return value: 0, or -1
    // when the destination is missing, the surfaces are not compatible
    // 32-bit ARGB surfaces of one size, or the working surface cannot be
    // allocated; on -1 the destination is untouched.
    int32_t Apply(int32_t* result, QvSurface* destination, const QvSurface* source, int32_t radius,
                  const QvColour& colour);

    // destination = source with every alpha multiplied by factor (truncated,
    // limited to 0..255); red, green and blue copied. Same results and
    // conditions as Apply.
    int32_t ScaleAlpha(int32_t* result, QvSurface* destination, const QvSurface* source, float factor);
};
