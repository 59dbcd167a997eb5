#pragma once
// Pixel buffers of the 2-D library: how a pixel value is laid out
// (QvPixelFormat), where the pixels are and how rows step (QvSurface), the
// integer rectangle QvRect, and the colour convention.
//
// A colour is a 32-bit value 0xAARRGGBB: alpha in the top byte, then red,
// green and blue. ColourToPixel turns one into the pixel value of a format.
#include <cstdint>

// A point and a size in pixels.
struct QvPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct QvSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct QvPixelFormat {
    uint32_t redMask = 0;    // bits of the pixel value that hold red
    uint32_t greenMask = 0;  // bits that hold green
    uint32_t blueMask = 0;   // bits that hold blue
    uint32_t alphaMask = 0;  // bits that hold alpha; 0 = no alpha
    uint32_t bitsPerPixel = 0; // 8, 16, 24 or 32 in practice
    uint32_t palettised = 0; // non-zero: 8-bit indices into a 256-entry palette

    // 1 when the four masks and the bits per pixel are equal and both are
    // palettised or both are not; else 0. Formats are always compared by
    // value, never by address.
    constexpr int Equals(const QvPixelFormat& other) const
    {
        return redMask == other.redMask && greenMask == other.greenMask && blueMask == other.blueMask &&
                       alphaMask == other.alphaMask && bitsPerPixel == other.bitsPerPixel &&
                       (palettised != 0) == (other.palettised != 0)
                   ? 1
                   : 0;
    }

    constexpr void Set(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t bits,
                       uint32_t isPalettised)
    {
        redMask = red;
        greenMask = green;
        blueMask = blue;
        alphaMask = alpha;
        bitsPerPixel = bits;
        palettised = isPalettised;
    }

    // (bits per pixel + 7) / 8.
    constexpr uint32_t BytesPerPixel() const { return (bitsPerPixel + 7) / 8; }
};

// The library's standard formats. Constant-initialised, so they are valid
// before any static constructor runs.
// 8-bit indices into a 256-entry palette: no masks.
inline constexpr QvPixelFormat PixelFormat8Palette{0, 0, 0, 0, 8, 1};
inline constexpr QvPixelFormat PixelFormatARGB1555{0x7C00, 0x3E0, 0x1F, 0x8000, 16, 0};
inline constexpr QvPixelFormat PixelFormatRGB555{0x7C00, 0x3E0, 0x1F, 0, 16, 0};
inline constexpr QvPixelFormat PixelFormatRGB565{0xF800, 0x7E0, 0x1F, 0, 16, 0};
inline constexpr QvPixelFormat PixelFormatARGB4444{0xF00, 0xF0, 0xF, 0xF000, 16, 0};
inline constexpr QvPixelFormat PixelFormatRGB888{0xFF0000, 0xFF00, 0xFF, 0, 24, 0};
inline constexpr QvPixelFormat PixelFormatBGR888{0xFF, 0xFF00, 0xFF0000, 0, 24, 0};
inline constexpr QvPixelFormat PixelFormatARGB8888{0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32, 0};
inline constexpr QvPixelFormat PixelFormatABGR8888{0xFF, 0xFF00, 0xFF0000, 0xFF000000, 32, 0};
inline constexpr QvPixelFormat PixelFormatXRGB8888{0xFF0000, 0xFF00, 0xFF, 0, 32, 0};
inline constexpr QvPixelFormat PixelFormatXBGR8888{0xFF, 0xFF00, 0xFF0000, 0, 32, 0};

// Right and bottom are exclusive; a rectangle is empty when left >= right or
// top >= bottom.
struct QvRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    void Clear() { left = top = right = bottom = 0; }
    void Set(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    static void Copy(QvRect& destination, const QvRect& source) { destination = source; }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }

    // a becomes the intersection of a and b; 1 when it is not empty, else 0
    // (a keeps the empty result).
    static int Intersect(QvRect& a, const QvRect& b);
    // right = left, bottom = top.
    void MakeEmpty()
    {
        right = left;
        bottom = top;
    }
    // Swaps left/right and top/bottom where they are the wrong way round.
    void Normalise();
    void FromOriginAndSize(QvPoint origin, QvSize size);
    // 1 when inner lies wholly inside this rectangle (signed compares).
    int Contains(const QvRect& inner) const;
};

// One pixel buffer. A surface either owns its buffer (Allocate / Free) or
// only looks at pixels owned by something else (a sub-surface view, locked
// screen pixels, a loader's buffer); the code that made it frees it, so the
// record has no destructor and copies freely.
struct QvSurface {
    QvPixelFormat format;
    uint8_t* data = nullptr; // the top-left pixel; null = no pixels
    int32_t width = 0;       // pixels per row
    int32_t height = 0;      // rows
    int32_t pitch = 0;       // bytes from one row's start to the next

    QvSurface() = default;

    uint32_t BytesPerPixel() const { return format.BytesPerPixel(); }

    // Copies the format and stores the pixels; a pitch of 0 becomes
    // width x bytes per pixel.
    void Init(QvSize size, const QvPixelFormat& pixelFormat, uint8_t* pixels, int32_t rowPitch);

    // Only when data is null: pitch = width x bytes per pixel and a new
    // buffer of pitch x height bytes. 0 on success; -1 when the surface
    // already has data, the size is not positive or does not fit, or the
    // allocation fails (nothing is changed then).
    int Allocate();

    // Frees an owned buffer (from Allocate) and sets data to null.
    void Free();

    // Fills destination with a view of rect clipped to this surface; it
    // shares this surface's format and pitch. -1 when the clipped rectangle
    // is empty (the view then has width or height 0 and points at a corner
    // inside this surface), else 0.
    int GetSubSurface(QvSurface& destination, const QvRect& rect) const;
};

// Aligns one channel mask of a format with that channel's position in a
// 0xAARRGGBB colour: pixel bits = ((colour >> rightShift) << leftShift) & mask.
struct ChannelShift {
    uint32_t mask = 0;
    uint16_t leftShift = 0;
    uint16_t rightShift = 0;

    // targetBit: 23 red, 15 green, 7 blue, 31 alpha (the channel's top bit in
    // a colour). A mask of 0 contributes nothing.
    void Set(uint32_t channelMask, uint32_t targetBit);
    uint32_t Apply(uint32_t colour) const { return ((colour >> rightShift) << leftShift) & mask; }
};

// Fills shifts[0..3] (red, green, blue, alpha) for the format.
void SetChannelShifts(const QvPixelFormat& format, ChannelShift shifts[4]);

// A colour value with the work area that the general conversion fills.
struct PixelColour {
    uint32_t colour = 0;           // 0xAARRGGBB
    int32_t rotation[4] = {};      // red, green, blue, alpha
    uint32_t colourSideMask[4] = {}; // red, green, blue, alpha

    // The pixel value of the colour in the format; the low bits of each
    // channel are dropped.
    uint32_t ColourToPixel(const QvPixelFormat& format);
};

// The pixel value of a 0xAARRGGBB colour in the format.
uint32_t ColourToPixel(const QvPixelFormat& format, uint32_t colour);
