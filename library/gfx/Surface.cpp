/*
 * Rectangle arithmetic, pixel buffers and colour conversion for the 2-D library, with no shared
 * state. Allocate gives a surface its own buffer and GetSubSurface makes views into it, so the
 * buffer must outlive its views and be freed through the owner. Colours become pixel values in two
 * ways: SetChannelShifts prepares shifts that can be applied to many colours, while
 * PixelColour::ColourToPixel handles the standard formats directly and rotates masks for others.
 */
#include "library/gfx/Surface.h"

#include "library/MemAlloc.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

// Rectangles that don't meet can leave a inverted: 0 to 10 with 20 to 30 gives left 20, right 10.
// Width() is then negative, so test the result or call MakeEmpty before using sizes.
int QvRect::Intersect(QvRect& a, const QvRect& b)
{
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.IsEmpty() ? 0 : 1;
}

void QvRect::Normalise()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

void QvRect::FromOriginAndSize(QvPoint origin, QvSize size)
{
    left = origin.x;
    top = origin.y;
    right = origin.x + size.width;
    bottom = origin.y + size.height;
}

int QvRect::Contains(const QvRect& inner) const
{
    return inner.left >= left && inner.top >= top && inner.right <= right && inner.bottom <= bottom ? 1 : 0;
}

// Stores the pointer without copying pixels or freeing earlier data; free an owned buffer before
// calling this.
void QvSurface::Init(QvSize size, const QvPixelFormat& pixelFormat, uint8_t* pixels, int32_t rowPitch)
{
    format = pixelFormat;
    data = pixels;
    width = size.width;
    height = size.height;
    pitch = rowPitch != 0 ? rowPitch : static_cast<int32_t>(static_cast<int64_t>(size.width) * format.BytesPerPixel());
}

int QvSurface::Allocate()
{
    if (data != nullptr || width <= 0 || height <= 0)
        return -1;
    // In 64 bits: a large width times bytes per pixel, or pitch times
    // height, must not wrap into a small buffer.
    const int64_t rowBytes = static_cast<int64_t>(width) * format.BytesPerPixel();
    // Also refuses a format of 0 bits per pixel. The upper limit is there because pitch is 32-bit:
    // 600,000,000 pixels at 4 bytes would need 2,400,000,000.
    if (rowBytes <= 0 || rowBytes > std::numeric_limits<int32_t>::max())
        return -1;
    const uint64_t total = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
    if (total > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        return -1;
    auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(total)));
    if (block == nullptr)
        return -1;
    pitch = static_cast<int32_t>(rowBytes);
    data = block;
    return 0;
}

// Only for a buffer from Allocate, never for a view, whose data may point into the middle of a
// block. Size and format stay, so Allocate can be called again.
void QvSurface::Free()
{
    if (data != nullptr) {
        MemFree(data);
        data = nullptr;
    }
}

int QvSurface::GetSubSurface(QvSurface& destination, const QvRect& rect) const
{
    QvRect clipped{0, 0, width, height};
    if (QvRect::Intersect(clipped, rect) == 0) {
        // Keep the empty view's corner inside this surface, so its data
        // pointer never points outside the buffer.
        clipped.left = std::clamp(clipped.left, 0, std::max(width - 1, 0));
        // In a 640-wide surface a rectangle starting at 700 is pulled back to left 639, then given
        // width 0.
        clipped.top = std::clamp(clipped.top, 0, std::max(height - 1, 0));
        clipped.MakeEmpty();
    }
    destination.format = format;
    destination.pitch = pitch;
    destination.width = clipped.right - clipped.left;
    destination.height = clipped.bottom - clipped.top;
    // The offset steps by this surface's pitch, so a view of a view works too. Left 10, top 2 with
    // pitch 1280 at 16 bits gives 2580 bytes.
    destination.data = data == nullptr ? nullptr
                                       : data + static_cast<int64_t>(clipped.top) * pitch +
                                             static_cast<int64_t>(clipped.left) * format.BytesPerPixel();
    return destination.width == 0 || destination.height == 0 ? -1 : 0;
}

namespace {

// Index of the highest set bit; 31 for a mask of 0.
uint32_t TopBit(uint32_t mask)
{
    // __builtin_clz is undefined for 0, hence the separate case. Mask 0xF800 gives 15.
    return mask == 0 ? 31u : 31u - static_cast<uint32_t>(__builtin_clz(mask));
}

} // namespace

// At least one shift is 0. Red mask 0xF800 has top bit 15 against target 23, so the colour moves
// right by 8; a blue mask of 0xFF0000 against target 7 moves it left by 16.
void ChannelShift::Set(uint32_t channelMask, uint32_t targetBit)
{
    mask = channelMask;
    const uint32_t top = TopBit(channelMask);
    if (top >= targetBit) {
        leftShift = static_cast<uint16_t>(top - targetBit);
        rightShift = 0;
    } else {
        leftShift = 0;
        rightShift = static_cast<uint16_t>(targetBit - top);
    }
}

void SetChannelShifts(const QvPixelFormat& format, ChannelShift shifts[4])
{
    shifts[0].Set(format.redMask, 23);
    shifts[1].Set(format.greenMask, 15);
    shifts[2].Set(format.blueMask, 7);
    shifts[3].Set(format.alphaMask, 31);
}

// The standard formats return early and leave rotation and colourSideMask untouched; only the
// general rule fills them.
uint32_t PixelColour::ColourToPixel(const QvPixelFormat& format)
{
    const uint32_t c = colour;
    const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (format.Equals(PixelFormatARGB1555))
        return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    if (format.Equals(PixelFormatRGB555))
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    // For example 0xFF8040C0 has channels 16, 16 and 24 after the shifts and gives 0x8218.
    if (format.Equals(PixelFormatRGB565))
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    if (format.Equals(PixelFormatARGB4444))
        return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    if (format.Equals(PixelFormatARGB8888))
        return c;
    if (format.Equals(PixelFormatABGR8888))
        return (a << 24) | (b << 16) | (g << 8) | r;
    if (format.Equals(PixelFormatXRGB8888) || format.Equals(PixelFormatRGB888))
        return c & 0xFFFFFF;
    if (format.Equals(PixelFormatXBGR8888) || format.Equals(PixelFormatBGR888))
        return (b << 16) | (g << 8) | r;

    // General rule: rotate each channel mask so its top bit sits on the
    // channel's top bit in the colour, take those colour bits and rotate
    // them back under the mask.
    const uint32_t masks[4] = {format.redMask, format.greenMask, format.blueMask, format.alphaMask};
    const uint32_t targets[4] = {23, 15, 7, 31};
    uint32_t pixel = 0;
    for (int i = 0; i < 4; ++i) {
        // The unsigned difference wraps, and & 31 turns it into a left rotation: blue mask
        // 0xFF0000 gives 7 - 23 = -16, so 16, which brings the mask to 0xFF.
        const uint32_t rot = masks[i] == 0 ? 0 : (targets[i] - TopBit(masks[i])) & 31;
        rotation[i] = static_cast<int32_t>(rot);
        colourSideMask[i] = std::rotl(masks[i], int(rot & 31));
        pixel |= std::rotr(c & colourSideMask[i], int(rot & 31));
    }
    return pixel;
}

uint32_t ColourToPixel(const QvPixelFormat& format, uint32_t colour)
{
    PixelColour pc;
    pc.colour = colour;
    return pc.ColourToPixel(format);
}
