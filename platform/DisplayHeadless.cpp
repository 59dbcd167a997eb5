// The present common to both back ends: every present expands the shown
// pixels to 0x00RRGGBB into the window's frame record (which tests read and
// write to PNG files); the SDL back end then uploads that frame.
#include <emmintrin.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Display.h"
#include "platform/WindowInternal.h"

namespace platform {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Expands an n-bit channel value to 8 bits by repeating its top bits.
uint32_t Widen(uint32_t value, uint32_t bits)
{
    // A channel with no bits in the mask comes out as 0. The early return also keeps the loop
    // below from running forever, since it steps by the bit count.
    if (bits == 0)
        return 0;
    // Channels wider than 8 bits keep their top 8 bits.
    if (bits >= 8)
        return value >> (bits - 8);
    // The value moves to the top of the byte, then copies of it fill the gap, so full scale
    // reaches 255 rather than 248. With 5 bits, 22 becomes 176 (10110000), and 176 >> 5 = 5 fills
    // the low bits, giving 181 (10110101).
    uint32_t out = value << (8 - bits);
    for (uint32_t shift = bits; shift < 8; shift += bits)
        out |= out >> shift;
    return out & 0xFF;
}

uint32_t MaskShift(uint32_t mask)
{
    // __builtin_ctz is undefined for 0, so an absent channel takes shift 0.
    return mask ? uint32_t(__builtin_ctz(mask)) : 0;
}

uint32_t MaskBits(uint32_t mask)
{
    // Counting the set bits gives the channel's width as long as the mask is one unbroken run of
    // bits.
    return uint32_t(__builtin_popcount(mask));
}

uint32_t ChannelTo8(uint32_t pixel, uint32_t mask)
{
    // With mask 0x07E0 and pixel 0x0400, the shift is 5 and the width 6, so the value 32 widens to
    // 128 | 2 = 130. A zero mask has width 0 and yields 0.
    return Widen((pixel & mask) >> MaskShift(mask), MaskBits(mask));
}

// One 65536-entry table per 16-bit layout other than 565 and 555 (which are
// widened arithmetically below), built on first use and kept for the run: a
// present on another thread may still be reading it.
struct Table16 {
    // The masks are the lookup key. Alpha is left out because the expanded pixel carries none.
    uint32_t red = 0, green = 0, blue = 0;
    // Indexed by the raw 16-bit pixel; 256 KB per table.
    uint32_t xrgb[65536];
};

constexpr int kTable16Slots = 4;

const uint32_t* TableFor16(const DisplayPixelFormat& format)
{
    // Guards the search and the filling of slots. The returned pointer is read after the lock is
    // released, which works because a filled slot is not replaced or freed while the program runs.
    static std::mutex lock;
    static std::unique_ptr<Table16> tables[kTable16Slots];
    std::lock_guard<std::mutex> guard(lock);
    for (auto& t : tables) {
        if (t && t->red == format.redMask && t->green == format.greenMask && t->blue == format.blueMask)
            return t->xrgb;
    }
    // No slot matched, so the first empty one is taken. The masks are set before the pixels are
    // computed, but the lock is held throughout, so another thread can't match a half-built table.
    for (auto& t : tables) {
        if (!t) {
            t = std::make_unique<Table16>();
            t->red = format.redMask;
            t->green = format.greenMask;
            t->blue = format.blueMask;
            for (uint32_t v = 0; v < 65536; ++v)
                t->xrgb[v] = ChannelTo8(v, format.redMask) << 16 | ChannelTo8(v, format.greenMask) << 8 |
                             ChannelTo8(v, format.blueMask);
            return t->xrgb;
        }
    }
    return nullptr; // more layouts than slots: widened pixel by pixel
}

// Separate, non-aliasing loops so that the compiler can vectorise them
// (g++ at -O2 vectorises only loops without a remainder unless asked).
#if defined(__GNUC__) && !defined(__clang__)
#define DEEPS_VECTORISE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define DEEPS_VECTORISE
#endif

DEEPS_VECTORISE void ExpandPlain32(const uint8_t* __restrict source, int32_t width, uint32_t* __restrict destination)
{
    for (int32_t x = 0; x < width; ++x) {
        uint32_t v;
        // memcpy reads the pixel without requiring the row to be aligned to 4 bytes.
        std::memcpy(&v, source + 4 * size_t(x), 4);
        destination[x] = v & 0xFFFFFF;
    }
}

// Four pixels (12 bytes) from two overlapping 8-byte reads that stay inside
// the four pixels' bytes.
void ExpandPlain24(const uint8_t* __restrict source, int32_t width, uint32_t* __restrict destination)
{
    int32_t x = 0;
    // Pixels 0 and 1 start at bytes 0 and 3, both inside the first read. Pixel 2 starts at byte 6,
    // which is byte 2 of the second read (shift 16), and pixel 3 at byte 9, its byte 5 (shift 40).
    // The second read ends at byte 11, the last byte of the group.
    for (; x + 4 <= width; x += 4, source += 12) {
        uint64_t low, high;
        std::memcpy(&low, source, 8);      // pixels 0, 1 and part of 2
        std::memcpy(&high, source + 4, 8); // the rest of 2, and 3
        destination[x] = static_cast<uint32_t>(low) & 0xFFFFFF;
        destination[x + 1] = static_cast<uint32_t>(low >> 24) & 0xFFFFFF;
        destination[x + 2] = static_cast<uint32_t>(high >> 16) & 0xFFFFFF;
        destination[x + 3] = static_cast<uint32_t>(high >> 40) & 0xFFFFFF;
    }
    // The last one to three pixels go byte by byte, as an 8-byte read could run past the row.
    for (; x < width; ++x, source += 3)
        destination[x] = uint32_t(source[0]) | uint32_t(source[1]) << 8 | uint32_t(source[2]) << 16;
}

// 565 and 555 to 0x00RRGGBB, eight pixels at a time: each channel's top bits
// repeated below themselves (5 bits a to a << 3 | a >> 2, 6 bits to
// a << 2 | a >> 4), as a multiply-high of the channel left in place.
template <bool Is565> void Expand16(const uint8_t* source, int32_t width, uint32_t* destination)
{
    int32_t x = 0;
    const __m128i redMask = _mm_set1_epi16(static_cast<int16_t>(Is565 ? 0xF800 : 0x7C00));
    const __m128i greenMask = _mm_set1_epi16(static_cast<int16_t>(Is565 ? 0x07E0 : 0x03E0));
    // Blue is moved up by 11 bits before its multiply, so it shares this mask and the factor 264
    // in both layouts.
    const __m128i topFive = _mm_set1_epi16(static_cast<int16_t>(0xF800));
    // Multipliers that bring each channel to 8 bits with its top bits repeated.
    const __m128i redTimes = _mm_set1_epi16(Is565 ? 264 : 528);
    // The high half of the product divides by 65536. For 565 red, (a << 11) x 264 / 65536 = 8.25a,
    // whose whole part is a << 3 | a >> 2: a = 31 gives 255. Channels lying one bit lower need
    // twice the factor (528). Six-bit green uses 8320 for 4.0625a, and five-bit green 16896 for
    // 8.25a.
    const __m128i greenTimes = _mm_set1_epi16(static_cast<int16_t>(Is565 ? 8320 : 16896));
    for (; x + 8 <= width; x += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * size_t(x)));
        const __m128i r = _mm_mulhi_epu16(_mm_and_si128(p, redMask), redTimes);
        const __m128i g = _mm_mulhi_epu16(_mm_and_si128(p, greenMask), greenTimes);
        const __m128i b = _mm_mulhi_epu16(_mm_and_si128(_mm_slli_epi16(p, 11), topFive), _mm_set1_epi16(264));
        // Each 16-bit lane holds green above blue. Interleaving it with the red lanes puts red in
        // the upper half of each 32-bit pixel and leaves the top byte 0.
        const __m128i blueGreen = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x), _mm_unpacklo_epi16(blueGreen, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x + 4), _mm_unpackhi_epi16(blueGreen, r));
    }
    // The remaining zero to seven pixels use Widen, which gives the same values as the multiplies,
    // so a pixel's colour does not depend on its position in the row.
    for (; x < width; ++x) {
        const uint32_t v = uint32_t(source[2 * x]) | uint32_t(source[2 * x + 1]) << 8;
        const uint32_t r5 = Is565 ? v >> 11 : (v >> 10) & 31, b5 = v & 31;
        const uint32_t g = Is565 ? Widen((v >> 5) & 63, 6) : Widen((v >> 5) & 31, 5);
        destination[x] = Widen(r5, 5) << 16 | g << 8 | Widen(b5, 5);
    }
}

DEEPS_VECTORISE void ExpandThroughTable16(const uint8_t* __restrict source, const uint32_t* __restrict table, int32_t width,
                          uint32_t* __restrict destination)
{
    for (int32_t x = 0; x < width; ++x) {
        uint16_t v;
        std::memcpy(&v, source + 2 * size_t(x), 2);
        destination[x] = table[v];
    }
}

DEEPS_VECTORISE void ExpandThroughTable8(const uint8_t* __restrict source, const uint32_t* __restrict table, int32_t width,
                         uint32_t* __restrict destination)
{
    for (int32_t x = 0; x < width; ++x)
        destination[x] = table[source[x]];
}

} // namespace

void ExpandRowToXrgb(const uint8_t* source, const DisplayPixelFormat& format, const DisplayPaletteEntry* palette,
                     int32_t width, uint32_t* destination)
{
    // Source bytes are read in little-endian order. The destination needs room for width pixels,
    // and the source must hold a whole row of them.
    switch (format.bitsPerPixel) {
    case 8: {
        // The palette is packed into 0x00RRGGBB once per row, so each pixel costs a single lookup.
        // Without a palette the row comes out black.
        uint32_t table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = palette ? (uint32_t(palette[i].red) << 16 | uint32_t(palette[i].green) << 8 | palette[i].blue)
                               : 0;
        ExpandThroughTable8(source, table, width, destination);
        break;
    }
    case 16: {
        const bool standardBlue = format.blueMask == 0x1F;
        if (standardBlue && format.redMask == 0xF800 && format.greenMask == 0x7E0) {
            Expand16<true>(source, width, destination);
        } else if (standardBlue && format.redMask == 0x7C00 && format.greenMask == 0x3E0) {
            Expand16<false>(source, width, destination);
        } else if (const uint32_t* table = TableFor16(format)) {
            ExpandThroughTable16(source, table, width, destination);
        } else {
            // Reached when the four table slots are taken by other layouts: the same result as a
            // table, computed for each pixel.
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t v = uint32_t(source[2 * x]) | uint32_t(source[2 * x + 1]) << 8;
                destination[x] = ChannelTo8(v, format.redMask) << 16 | ChannelTo8(v, format.greenMask) << 8 |
                                 ChannelTo8(v, format.blueMask);
            }
        }
        break;
    }
    case 24:
    case 32: {
        const uint32_t bytes = format.bitsPerPixel / 8;
        const bool plain = format.redMask == 0xFF0000 && format.greenMask == 0xFF00 && format.blueMask == 0xFF;
        if (plain && bytes == 4) {
            // The common 32-bit layout only loses its top byte.
            ExpandPlain32(source, width, destination);
            break;
        }
        if (plain) {
            ExpandPlain24(source, width, destination);
            break;
        }
        // Handles 24- and 32-bit rows with other masks, for instance red and blue exchanged. The
        // pixel is put together from single bytes so that a 24-bit row is not read past its end.
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = source + size_t(x) * bytes;
            uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            if (bytes == 4)
                v |= uint32_t(p[3]) << 24;
            destination[x] = plain ? (v & 0xFFFFFF)
                                   : (ChannelTo8(v, format.redMask) << 16 | ChannelTo8(v, format.greenMask) << 8 |
                                      ChannelTo8(v, format.blueMask));
        }
        break;
    }
    default:
        // An unknown depth gives a black row instead of leaving old pixels in the frame.
        std::memset(destination, 0, size_t(width) * 4);
        break;
    }
}

namespace detail {

void PresentPixels(WindowHandle window, const uint8_t* pixels, int32_t pitch, const DisplayPixelFormat& format,
                   const DisplayPaletteEntry* palette, const DisplayRect& rect, const uint8_t* gamma)
{
    Guard guard(DisplayMutex());
    // The early returns leave the previous frame and its count as they were.
    if (!IsWindowAlive(window) || !pixels)
        return;
    PresentedFrame& frame = window->frame;
    // The rectangle is not clipped here: the caller must pass one that lies inside the pixel
    // buffer.
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0)
        return;
    frame.width = w;
    frame.height = h;
    frame.pixels.resize(size_t(w) * size_t(h));
    const uint32_t bytes = format.bitsPerPixel / 8;
    // Source rows are pitch bytes apart, while frame rows are packed. For a 16-bit surface with
    // pitch 1280, left 10 and top 2, reading starts at 2 x 1280 + 10 x 2 = byte 2580.
    for (int32_t row = 0; row < h; ++row)
        ExpandRowToXrgb(pixels + size_t(rect.top + row) * size_t(pitch) + size_t(rect.left) * bytes, format, palette,
                        w, frame.pixels.data() + size_t(row) * size_t(w));
    // The table holds 256 bytes each for red, green and blue, hence the offsets 0, 256 and 512. It
    // is applied after expansion, so it works alike at every depth. Null skips the pass.
    if (gamma) {
        for (uint32_t& p : frame.pixels)
            p = uint32_t(gamma[(p >> 16) & 0xFF]) << 16 | uint32_t(gamma[256 + ((p >> 8) & 0xFF)]) << 8 |
                gamma[512 + (p & 0xFF)];
    }
    ++frame.count;
    if (window->sdlWindow) {
        // SDL rendering belongs to the thread that owns the window. A present from another thread
        // just marks the frame as waiting; an upload on the owner's thread clears the mark, since
        // it shows the newest frame.
        if (std::this_thread::get_id() == window->owner) {
            window->uploadPending = false;
            SdlUploadFrame(*window);
        } else {
            window->uploadPending = true;
        }
    }
}

} // namespace detail

bool GetPresentedFrame(WindowHandle window, PresentedFrame& frame)
{
    Guard guard(detail::DisplayMutex());
    if (!IsWindowAlive(window))
        return false;
    // A full copy made under the lock, so the caller can read it while other threads go on
    // presenting.
    frame = window->frame;
    return true;
}

uint64_t GetPresentCount(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    // A dead window and one that has had no present both answer 0.
    return IsWindowAlive(window) ? window->frame.count : 0;
}

namespace {

// libpng reports errors by longjmp: this function keeps no local that
// changes after the setjmp.
bool WritePngRows(png_structp png, png_infop info, FILE* file, const PresentedFrame& frame, uint8_t* row)
{
    // An error in the libpng calls below jumps back here and returns false. The file, the structs
    // and the row buffer belong to the caller, which frees them on both paths.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, uint32_t(frame.width), uint32_t(frame.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint32_t* src = frame.pixels.data() + size_t(y) * size_t(frame.width);
        for (int32_t x = 0; x < frame.width; ++x) {
            // The PNG wants bytes in the order red, green, blue: 0x00112233 is written as 11 22
            // 33.
            row[3 * x] = uint8_t(src[x] >> 16);
            row[3 * x + 1] = uint8_t(src[x] >> 8);
            row[3 * x + 2] = uint8_t(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool WritePresentedFramePng(WindowHandle window, const char* path)
{
    // Works on a copy, so the display lock is not held during the slow file writing.
    PresentedFrame frame;
    if (!path || !GetPresentedFrame(window, frame) || frame.width <= 0 || frame.height <= 0)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    // With no error handlers given, libpng uses its default one, which jumps to the setjmp in
    // WritePngRows.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Allocated here and not in WritePngRows, so that the longjmp does not skip the vector's
    // destructor.
    std::vector<uint8_t> row(size_t(frame.width) * 3);
    bool ok = png && info && WritePngRows(png, info, file, frame, row.data());
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that the file is closed even when writing failed. Its result counts
    // too, because buffered data may fail to reach the disk only at this point.
    ok = (std::fclose(file) == 0) && ok;
    // A partial file is deleted. Whatever stood at the path before was already truncated by the
    // open.
    if (!ok)
        std::remove(path);
    return ok;
}

} // namespace platform
