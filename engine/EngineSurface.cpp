/*
 * Holds images as plain heap memory, as encoded data or as DirectDraw surfaces behind one base
 * class, and converts pixels between formats. Blit tries the target's CopyFrom, then the source's
 * DecodeTo, then locks both and copies rows; a nonzero answer ends that chain, even if no pixels
 * were written. EncodeFrom goes the other way and fills a compressed surface from a 32-bit one.
 * Surfaces keep only a pointer to their pixel format, which must outlive them.
 * ConvertImageToTexture works on raw image views instead, with one shift and mask per channel.
 */
#include "engine/EngineSurface.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "library/Log.h"
#include "library/image/CompressedImage.h"

namespace {

uint32_t CountBits(uint32_t mask)
{
    return uint32_t(std::popcount(mask));
}

// The compressed data of one level: alpha plane, YUV variant, no key masks.
constexpr uint32_t kSurfaceEncodeFlags = kEncodeAlpha | kEncodeYuv;

// The encoder's output, sized by its worst case for the largest image seen
// so far and shared by every compressed surface (one encode at a time).
std::vector<uint8_t>& EncodeBuffer()
{
    static std::vector<uint8_t> buffer;
    return buffer;
}

} // namespace

void EnginePixelFormat::SetFromDDPixelFormat(const platform::DDPixelFormat& format)
{
    Bits = format.RGBBitCount;
    BytesPerPixel = Bits / 8;
    RedMask = format.RBitMask;
    GreenMask = format.GBitMask;
    BlueMask = format.BBitMask;
    AlphaMask = format.RGBAlphaBitMask;
    // The number of set bits in a mask is the width of its channel: a red mask of 0xF800 gives 5.
    RedCount = CountBits(RedMask);
    GreenCount = CountBits(GreenMask);
    BlueCount = CountBits(BlueMask);
    AlphaCount = CountBits(AlphaMask);
    Bump = (format.Flags & platform::kDDPFBumpDuDv) ? 1 : 0;
    Format.Set(RedMask, GreenMask, BlueMask, AlphaMask, Bits, 0);
    DD = format;
    Valid = 1;
}

void EnginePixelFormat::SetFromMasks(uint32_t alphaMask, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                     uint32_t bits)
{
    Bits = bits;
    BytesPerPixel = bits / 8;
    RedMask = redMask;
    GreenMask = greenMask;
    BlueMask = blueMask;
    AlphaMask = alphaMask;
    RedCount = CountBits(redMask);
    GreenCount = CountBits(greenMask);
    BlueCount = CountBits(blueMask);
    AlphaCount = CountBits(alphaMask);
    Format.Set(redMask, greenMask, blueMask, alphaMask, bits, 0);
    // Only the bit count and the masks of DD are written here; its other fields keep what they
    // held.
    DD.RGBBitCount = bits;
    DD.RBitMask = redMask;
    DD.GBitMask = greenMask;
    DD.BBitMask = blueMask;
    DD.RGBAlphaBitMask = alphaMask;
    Bump = 0;
    Valid = 1;
}

// ---- Base ---------------------------------------------------------------------------------

CEngineSurfaceBase::CEngineSurfaceBase(int32_t width, int32_t height, const EnginePixelFormat* format)
    : Width(width), Height(height), Pitch(width * int32_t(format ? format->BytesPerPixel : 0)), Format(format)
{
}

// The value is one 16-bit pixel: its upper half is dropped and two bytes are written per pixel, so
// the surface must have a 16-bit format.
void CEngineSurfaceBase::Fill(uint32_t value)
{
    // Lock comes before Pitch is read, because a DirectDraw surface learns its real pitch only
    // when it is locked.
    uint8_t* pixels = Lock();
    if (!pixels)
        return;
    const uint16_t v = uint16_t(value);
    for (int32_t y = 0; y < Height; ++y) {
        uint8_t* row = pixels + size_t(y) * size_t(Pitch);
        for (int32_t x = 0; x < Width; ++x)
            std::memcpy(row + size_t(x) * 2, &v, 2);
    }
    Unlock(pixels);
}

int32_t CEngineSurfaceBase::DecodeTo(CEngineSurfaceBase&, int32_t, int32_t)
{
    // 0 tells Blit that this kind of surface cannot do the job, so it tries the next way.
    return 0;
}

int32_t CEngineSurfaceBase::CopyFrom(CEngineSurfaceBase&, int32_t, int32_t)
{
    return 0;
}

uint8_t* CEngineSurfaceBase::Lock()
{
    return nullptr;
}

void CEngineSurfaceBase::Unlock(uint8_t*) {}

const uint8_t* CEngineSurfaceBase::GetData(size_t& size) const
{
    size = 0;
    return nullptr;
}

void CEngineSurfaceBase::Blit(CEngineSurfaceBase& source, int32_t x, int32_t y)
{
    if (CopyFrom(source, x, y))
        return;
    if (source.DecodeTo(*this, x, y))
        return;
    if (!source.CanLock() || !CanLock() || !Format || !source.Format ||
        Format->BytesPerPixel != source.Format->BytesPerPixel)
        return;
    // Whatever happens to the target's lock below, a source locked here is unlocked again at the
    // end.
    uint8_t* from = source.Lock();
    if (!from)
        return;
    uint8_t* to = Lock();
    if (to) {
        // Clipped to this surface.
        const int32_t bpp = int32_t(Format->BytesPerPixel);
        // With x = -3, a source 10 wide and a target 5 wide, left is 3 and right is min(10, 8) =
        // 8, so source columns 3 to 7 land in target columns 0 to 4.
        const int32_t left = std::max(0, -x);
        const int32_t top = std::max(0, -y);
        const int32_t right = std::min(source.Width, Width - x);
        const int32_t bottom = std::min(source.Height, Height - y);
        // Testing left < right keeps a negative width from turning into a huge size_t in the copy
        // when the images do not overlap.
        for (int32_t i = top; i < bottom && left < right; ++i)
            std::memcpy(to + size_t(y + i) * size_t(Pitch) + size_t(x + left) * size_t(bpp),
                        from + size_t(i) * size_t(source.Pitch) + size_t(left) * size_t(bpp),
                        size_t(right - left) * size_t(bpp));
        Unlock(to);
    }
    source.Unlock(from);
}

// ---- Plain --------------------------------------------------------------------------------

CEngineSurface::CEngineSurface(int32_t width, int32_t height, const EnginePixelFormat* format)
    : CEngineSurfaceBase(width, height, format)
{
    // Negative sizes are taken as 0 before the cast, where they would otherwise become enormous,
    // and a size of 0 allocates nothing.
    const size_t bytes = size_t(std::max(Pitch, 0)) * size_t(std::max(height, 0));
    if (bytes)
        m_pixels = static_cast<uint8_t*>(EngineAlloc(bytes));
}

CEngineSurface::~CEngineSurface()
{
    EngineFree(m_pixels);
}

const uint8_t* CEngineSurface::GetData(size_t& size) const
{
    // The base constructor sets Pitch to the width times the pixel size, so the rows are packed
    // and this product is the size of the pixel block.
    size = m_pixels ? size_t(Format ? Format->BytesPerPixel : 0) * size_t(Width) * size_t(Height) : 0;
    return m_pixels;
}

// ---- Compressed ---------------------------------------------------------------------------

CEngineCompressedSurface::CEngineCompressedSurface(int32_t width, int32_t height, const EnginePixelFormat* format,
                                                   size_t dataSize)
    : CEngineSurfaceBase(width, height, format)
{
    if (dataSize) {
        m_data = static_cast<uint8_t*>(EngineAlloc(dataSize));
        // The size stays 0 when the allocation fails, so GetData does not report bytes that are
        // not there.
        m_size = m_data ? dataSize : 0;
    }
}

CEngineCompressedSurface::~CEngineCompressedSurface()
{
    EngineFree(m_data);
}

const uint8_t* CEngineCompressedSurface::GetData(size_t& size) const
{
    size = m_size;
    return m_data;
}

// Answers 0 only when the target cannot be locked or has no format. Later failures answer 1, which
// stops Blit from going on to the row copy.
int32_t CEngineCompressedSurface::DecodeTo(CEngineSurfaceBase& target, int32_t x, int32_t y)
{
    if (!target.CanLock() || !target.Format)
        return 0;
    // The whole image must fit the target at (x, y).
    if (x < 0 || y < 0 || Width <= 0 || Height <= 0 || x > target.Width - Width || y > target.Height - Height) {
        LogMessage("Engine: a %dx%d image does not fit a %dx%d surface at (%d, %d)\n", Width, Height, target.Width,
                   target.Height, x, y);
        return 1;
    }
    const EnginePixelFormat& f = *target.Format;
    // The decode call takes no masks; the decoder works from the tables set here, so this must
    // come before both the depth check and the decoding.
    SetupCompressedImageColourTables(f.RedMask, f.GreenMask, f.BlueMask, f.AlphaMask);
    if (uint32_t(CompressedImageOutputDepth()) != f.Bits) {
        LogMessage("Engine: cannot decode into a %u-bit surface\n", f.Bits);
        return 1;
    }
    uint8_t* pixels = target.Lock();
    if (!pixels)
        return 1;
    // Formed after Lock, which may have changed target.Pitch. For x = 2, y = 1, 2 bytes a pixel
    // and a pitch of 512 the offset is 4 + 512 = 516.
    uint8_t* destination = pixels + size_t(x) * f.BytesPerPixel + size_t(y) * size_t(target.Pitch);
    // Without data the target's pixels stay as they were, and the call still answers 1.
    if (m_data)
        DecodeCompressedImage(m_data, m_size, destination, target.Pitch, Width, Height);
    target.Unlock(pixels);
    return 1;
}

// Answers 0, with the old data kept, when the source does not suit. A larger source is accepted:
// its top left Width x Height part is encoded, stepping by the source's own pitch.
int32_t CEngineCompressedSurface::EncodeFrom(CEngineSurfaceBase& source, int32_t x, int32_t y)
{
    if (x != 0 || y != 0 || !source.CanLock() || !source.Format || source.Format->Bits != 32 ||
        source.Width < Width || source.Height < Height)
        return 0;
    // From here on the old data is gone, so any later failure leaves the surface empty although
    // the answer is 1.
    EngineFree(m_data);
    m_data = nullptr;
    m_size = 0;
    uint8_t* pixels = source.Lock();
    if (!pixels)
        return 1;
    const size_t bound = CompressedImageMaxSize(Width, Height, kSurfaceEncodeFlags);
    std::vector<uint8_t>& buffer = EncodeBuffer();
    // The buffer only grows, so encoding many images of similar size does not allocate each time.
    if (buffer.size() < bound)
        buffer.resize(bound);
    const size_t written = bound ? EncodeCompressedImage(pixels, buffer.data(), bound, Width, Height, source.Pitch,
                                                         0, kSurfaceEncodeFlags)
                                 : 0;
    if (written) {
        // The result moves into a block of exactly its own size, since the next encode overwrites
        // the shared buffer.
        m_data = static_cast<uint8_t*>(EngineAlloc(written));
        if (m_data) {
            std::memcpy(m_data, buffer.data(), written);
            m_size = written;
        }
    } else {
        LogMessage("Engine: a %dx%d image could not be encoded\n", Width, Height);
    }
    source.Unlock(pixels);
    return 1;
}

// ---- DirectDraw ---------------------------------------------------------------------------

CEngineDDSurface::CEngineDDSurface(int32_t width, int32_t height, const EnginePixelFormat* format, uint32_t flags)
    : CEngineSurfaceBase(width, height, format), Flags(flags)
{
    // The device is remembered so that the destructor releases the surface on the one that created
    // it, even if the global state names another by then.
    m_device = GetEngineDeviceState().Device;
    if (m_device && format) {
        if (flags & kEngineDDSurfaceTexture)
            m_surface = m_device->CreateSurface(width, height, format->DD, platform::kDDSDMipTexture,
                                                platform::kDDSCapsVideoTexture);
        else
            m_surface = m_device->CreateSurface(width, height, format->DD, platform::kDDSDTexture,
                                                platform::kDDSCapsSystemTexture);
    }
    // A constructor has no return value, so this flag tells the caller about a missing device, a
    // missing format or a refused surface.
    if (!m_surface)
        CreationFailed = 1;
}

CEngineDDSurface::~CEngineDDSurface()
{
    if (m_surface && m_device)
        m_device->ReleaseSurface(m_surface);
}

int32_t CEngineDDSurface::CopyFrom(CEngineSurfaceBase& source, int32_t x, int32_t y)
{
    // Only a whole surface of equal size qualifies. Formats are compared by address, so two
    // separate objects with the same masks count as different.
    if (source.GetKind() != kEngineSurfaceDirectDraw || x != 0 || y != 0 || source.Width != Width ||
        source.Height != Height || source.Format != Format || !m_surface)
        return 0;
    CEngineDDSurface& from = static_cast<CEngineDDSurface&>(source);
    if (!from.m_surface)
        return 0;
    const int32_t result = m_surface->BltFast(*from.m_surface);
    if (result == platform::kDDErrSurfaceLost) {
        // The loss is recorded in the shared device state, and the answer 1 keeps Blit from trying
        // to lock the surfaces next.
        GetEngineDeviceState().DeviceLost = 1;
        return 1;
    }
    // Any other failure leaves the copy to the row copy.
    return result == 0 ? 1 : 0;
}

uint8_t* CEngineDDSurface::Lock()
{
    if (!m_surface)
        return nullptr;
    int32_t pitch = 0;
    uint8_t* pixels = m_surface->Lock(pitch);
    // DirectDraw chooses the row length, which can exceed the width times the pixel size, so the
    // constructor's value is replaced at each successful lock.
    if (pixels)
        Pitch = pitch;
    return pixels;
}

void CEngineDDSurface::Unlock(uint8_t*)
{
    if (m_surface)
        m_surface->Unlock();
}

// ---- Conversion ---------------------------------------------------------------------------

namespace {

// One 16-bit channel: the top k bits of the source byte at bit position p
// of a 32-bit word, moved to the field at bit t: (word >> (p + 8 - k - t))
// masked by the field, without rounding; a negative shift is a left shift.
struct ChannelShift16 {
    int32_t shift = 0; // right shift; negative: left
    uint32_t mask = 0;
};

ChannelShift16 MakeShift(uint32_t mask, int32_t bytePosition)
{
    // A channel the format lacks keeps shift 0 and mask 0 and so adds nothing to the pixel.
    ChannelShift16 c;
    if (!mask)
        return c;
    const int32_t t = std::countr_zero(mask);
    // A field is capped at 8 bits because a source byte has no more to give.
    const int32_t k = std::min(8, std::popcount(mask));
    // Red byte at bit 16 into mask 0xF800: t = 11 and k = 5 give 16 + 8 - 5 - 11 = 8, so 0xFF0000
    // becomes 0xFF00 and, masked, 0xF800. A byte at bit 0 into mask 0xF000 gives 0 + 8 - 4 - 12 =
    // -8, a left shift by 8.
    c.shift = bytePosition + 8 - k - t;
    c.mask = mask & (((1u << k) - 1) << t);
    return c;
}

inline uint32_t Apply(uint32_t word, const ChannelShift16& c)
{
    // C++ leaves a shift by a negative count undefined, hence the two directions.
    return (c.shift >= 0 ? word >> c.shift : word << -c.shift) & c.mask;
}

// A row of 32-bit words (blue, green, red, alpha bytes) into 16-bit pixels.
// Written with uniform shifts so that the compiler can process many pixels
// at once.
void WordsTo16(uint16_t* out, const uint8_t* in, int32_t width, const ChannelShift16 (&c)[4], uint32_t setBits)
{
    // The vector code below has only a right shift, so a single channel that needs a left shift
    // sends the row to the plain loop at the end.
    const bool allRight = c[0].shift >= 0 && c[1].shift >= 0 && c[2].shift >= 0 && c[3].shift >= 0;
    if (allRight) {
        // Eight pixels a step: four shifted and masked fields per word,
        // combined, then packed to 16 bits (biased so the signed pack keeps
        // every value).
        const __m128i shifts[4] = {_mm_cvtsi32_si128(c[0].shift), _mm_cvtsi32_si128(c[1].shift),
                                   _mm_cvtsi32_si128(c[2].shift), _mm_cvtsi32_si128(c[3].shift)};
        const __m128i masks[4] = {_mm_set1_epi32(int32_t(c[0].mask)), _mm_set1_epi32(int32_t(c[1].mask)),
                                  _mm_set1_epi32(int32_t(c[2].mask)), _mm_set1_epi32(int32_t(c[3].mask))};
        const __m128i set = _mm_set1_epi32(int32_t(setBits));
        // _mm_packs_epi32 clamps to the signed 16-bit range, so 0xF800 would come out as 0x7FFF.
        // Less 0x8000 it is 0x7800, which fits, and flipping the top bit after the pack restores
        // 0xF800.
        const __m128i bias32 = _mm_set1_epi32(0x8000);
        const __m128i bias16 = _mm_set1_epi16(int16_t(0x8000));
        auto four = [&](const uint8_t* p) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i r = set;
            for (int k = 0; k < 4; ++k)
                r = _mm_or_si128(r, _mm_and_si128(_mm_srl_epi32(v, shifts[k]), masks[k]));
            return _mm_sub_epi32(r, bias32);
        };
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            // The first four pixels go in the low half and the next four in the high half, which
            // keeps them in order.
            const __m128i packed = _mm_xor_si128(_mm_packs_epi32(four(in + 4 * x), four(in + 4 * x + 16)), bias16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
        }
        const uint32_t s0 = uint32_t(c[0].shift), s1 = uint32_t(c[1].shift), s2 = uint32_t(c[2].shift),
                       s3 = uint32_t(c[3].shift);
        const uint32_t m0 = c[0].mask, m1 = c[1].mask, m2 = c[2].mask, m3 = c[3].mask;
        // Handles the up to seven pixels left over, with the same result per pixel: a width of 20
        // takes two steps of eight and then four single pixels.
        for (; x < width; ++x) {
            uint32_t v;
            std::memcpy(&v, in + 4 * x, 4);
            out[x] = uint16_t(((v >> s0) & m0) | ((v >> s1) & m1) | ((v >> s2) & m2) | ((v >> s3) & m3) | setBits);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        uint32_t v;
        std::memcpy(&v, in + 4 * x, 4);
        out[x] = uint16_t(Apply(v, c[0]) | Apply(v, c[1]) | Apply(v, c[2]) | Apply(v, c[3]) | setBits);
    }
}

} // namespace

// The source's width and height set the extent and the destination's are not consulted, so its
// buffer and pitch must have room for them. A destination that is not 32-bit is written as 16-bit
// pixels.
void ConvertImageToTexture(const QvSurface& destination, const QvSurface& source)
{
    const uint32_t dBits = destination.format.bitsPerPixel;
    const uint32_t sBits = source.format.bitsPerPixel;
    if (!destination.data || !source.data || source.width <= 0 || source.height <= 0)
        return;
    const int32_t width = source.width;
    const int32_t height = source.height;
    const bool alphaBytes = sBits == 8 && source.format.alphaMask == 0xFF;
    const QvPixelFormat& f = destination.format;
    // Source bytes: blue at bit 0, green 8, red 16, alpha 24 of a word; an
    // alpha byte alone at bit 0.
    const ChannelShift16 colour[4] = {MakeShift(f.redMask, 16), MakeShift(f.greenMask, 8), MakeShift(f.blueMask, 0),
                                      MakeShift(f.alphaMask, 24)};
    // Here the alpha byte is the whole word and starts at bit 0, so colour[3] does not fit: for an
    // alpha mask of 0xF000 that one shifts right by 16, this one left by 8.
    const ChannelShift16 alphaOnly[4] = {{}, {}, {}, MakeShift(f.alphaMask, 0)};
    std::vector<uint8_t> words;
    // One row of scratch space, used again for each row, needed only when 24-bit pixels are
    // widened on the way to 16-bit ones.
    if (dBits != 32 && sBits == 24)
        words.resize(size_t(width) * 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source.data + size_t(y) * size_t(source.pitch);
        uint8_t* d = destination.data + size_t(y) * size_t(destination.pitch);
        if (dBits == 32) {
            if (sBits == 32) {
                // No masks are consulted for a 32-bit destination, so it must use the source's
                // byte order: blue, green, red, alpha.
                std::memcpy(d, s, size_t(width) * 4);
            } else if (sBits == 24) {
                for (int32_t x = 0; x < width; ++x) {
                    d[4 * x] = s[3 * x];
                    d[4 * x + 1] = s[3 * x + 1];
                    d[4 * x + 2] = s[3 * x + 2];
                    // A 24-bit source carries no alpha, so its pixels become opaque.
                    d[4 * x + 3] = 255;
                }
            } else if (alphaBytes) {
                for (int32_t x = 0; x < width; ++x) {
                    // The alpha goes to the top byte and the colour bytes become 0.
                    const uint32_t v = uint32_t(s[x]) << 24;
                    std::memcpy(d + 4 * x, &v, 4);
                }
            } else {
                // The formats are the same for every row, so an unsupported pair leaves at the
                // first one, before anything is written.
                return;
            }
            continue;
        }
        uint16_t* out = reinterpret_cast<uint16_t*>(d);
        if (sBits == 16) {
            // Copied as is, so both sides must share one 16-bit layout.
            std::memcpy(d, s, size_t(width) * 2);
        } else if (sBits == 32) {
            WordsTo16(out, s, width, colour, 0);
        } else if (sBits == 24) {
            // Widened to words first, then as the 32-bit path; every alpha
            // bit set.
            for (int32_t x = 0; x < width; ++x) {
                words[size_t(4 * x)] = s[3 * x];
                words[size_t(4 * x + 1)] = s[3 * x + 1];
                words[size_t(4 * x + 2)] = s[3 * x + 2];
                words[size_t(4 * x + 3)] = 0;
            }
            const ChannelShift16 rgb[4] = {colour[0], colour[1], colour[2], {}};
            // The empty fourth channel adds nothing; alpha comes from the set bits instead, so a
            // mask of 0x8000 turns on the top bit of each pixel. Cutting it to 16 bits keeps the
            // value within what the biased pack can hold.
            WordsTo16(out, words.data(), width, rgb, f.alphaMask & 0xFFFF);
        } else if (alphaBytes) {
            for (int32_t x = 0; x < width; ++x)
                out[x] = uint16_t(Apply(s[x], alphaOnly[3]));
        } else {
            return;
        }
    }
}

// The number of bits needed to write a value below 2^31: 0 gives 0, 1 gives 1, 255 gives 8 and 256
// gives 9.
int32_t BitLength(uint32_t value)
{
    for (int32_t i = 0; i < 32; ++i)
        if ((uint64_t(1) << i) > value)
            return i;
    return 0;
}
