/*
 * Stands in for a DirectDraw-style display: surfaces are byte buffers in memory, blits and flips
 * work on those buffers, and a change to a primary surface is pushed to a window through
 * detail::PresentPixels. A caller sets the cooperative level first, then a mode if it wants full
 * screen, then makes the primary, because the later steps check the state the earlier ones leave
 * in the device. The display mutex is recursive, since the methods that lock it also call one
 * another.
 */
#include "platform/Display.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/WindowInternal.h"

namespace platform {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

bool g_use555 = false;
uint32_t g_createFailures = 0;
bool g_modeXPrimaries = false;
bool g_noPrimaryGamma = false;
// A width of 0 means that no override is set; the height and depth are not looked at for this.
DisplayModeDesc g_desktopOverride;

// Largest surface side the stand-in makes; keeps width x height x 4 far
// inside 32-bit pitch arithmetic.
constexpr uint32_t kMaxSurfaceSide = 16384;

constexpr uint32_t kDefaultDesktopWidth = 1280;
constexpr uint32_t kDefaultDesktopHeight = 1024;
constexpr uint32_t kDesktopBits = 16;

// The classic full-screen sizes offered up to the desktop's; 400x300 and
// 512x384 are the two smallest modes of the video settings.
constexpr DisplayModeDesc kModeSizes[] = {
    {400, 300, 0},  {512, 384, 0},   {640, 480, 0},   {800, 600, 0},   {1024, 768, 0},
    {1152, 864, 0}, {1280, 960, 0},  {1280, 1024, 0}, {1600, 1200, 0}, {1920, 1080, 0},
};
constexpr uint32_t kModeDepths[] = {8, 16, 24, 32};

bool IsValidDepth(uint32_t bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Alpha masks take no part. Two palettised formats match whatever palettes their surfaces hold, so
// a blit between them copies indices and not colours.
bool SameFormat(const DisplayPixelFormat& a, const DisplayPixelFormat& b)
{
    if (a.bitsPerPixel != b.bitsPerPixel || (a.palettised != 0) != (b.palettised != 0))
        return false;
    if (a.palettised)
        return true;
    return a.redMask == b.redMask && a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}

// Puts the pixel together from single bytes, lowest first, so p needs no alignment and three-byte
// pixels work too: the bytes 34 12 read as 0x1234.
uint32_t ReadPixel(const uint8_t* p, uint32_t bytes)
{
    switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

// Writes the low bytes of value and drops the rest: 0x12345678 in a two-byte pixel is stored as 78
// 56.
void WritePixel(uint8_t* p, uint32_t bytes, uint32_t value)
{
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// One row of an unstretched colour-keyed copy in pixels of type T (the
// machine is little-endian, as ReadPixel reads): a source pixel whose
// channel bits lie in [keyLow, keyHigh] leaves the destination as it was.
// Every destination pixel is written (the kept ones with their own value)
// so that the loop has no branch to mispredict on ragged keyed areas.
typedef uint16_t KeyLanes16 __attribute__((vector_size(16)));
typedef uint32_t KeyLanes32 __attribute__((vector_size(16)));
// Chooses the vector type whose lanes are as wide as the pixel: eight lanes for uint16_t, four for
// the 32-bit default. CopyKeyedRow asserts that the widths agree, so another pixel width would
// need its own specialisation.
template <typename T>
struct KeyLanesOf {
    using Type = KeyLanes32;
};
template <>
struct KeyLanesOf<uint16_t> {
    using Type = KeyLanes16;
};

// One stretched row: each destination pixel copies the source pixel whose
// byte offset the column table gives, unless it matches the key.
template <typename T>
void CopyStretchedRow(uint8_t* d, const uint8_t* srcRow, const int32_t* columns, int32_t count, bool keyed,
                      uint32_t keyMask, uint32_t keyLow, uint32_t keyHigh)
{
    for (int32_t i = 0; i < count; ++i, d += sizeof(T)) {
        T v;
        // The column offsets count from the start of the source row, not from the source
        // rectangle. memcpy is used because the rows are byte buffers and a direct load through a
        // T pointer would break the aliasing rules.
        std::memcpy(&v, srcRow + columns[i], sizeof(T));
        if (keyed) {
            const uint32_t masked = uint32_t(v) & keyMask;
            // The key is one range over the whole masked pixel value, both ends included. The
            // destination pointer moves on in the loop header, so a skipped pixel keeps its place.
            if (masked >= keyLow && masked <= keyHigh)
                continue;
        }
        std::memcpy(d, &v, sizeof(T));
    }
}

// Copies whole vectors first and leaves the remainder to a scalar loop: 19 pixels of 16 bits take
// two rounds of eight, then three single pixels. The two rows must not overlap, because a vector
// is read in full before any of it is written.
template <typename T>
void CopyKeyedRow(uint8_t* d, const uint8_t* s, int32_t count, uint32_t keyMask, uint32_t keyLow, uint32_t keyHigh)
{
    int32_t i = 0;
    if constexpr (sizeof(T) > 1) {
        // 16 bytes at a time in vector lanes of the pixel's width; the key
        // values fit the lanes (they are masked by the format's channels).
        using Lanes = typename KeyLanesOf<T>::Type;
        static_assert(sizeof(Lanes) == 16 && sizeof(Lanes{}[0]) == sizeof(T));
        constexpr int32_t kPerVector = int32_t(16 / sizeof(T));
        // Adding a scalar to a zero vector puts that value in each lane.
        const Lanes mask = Lanes{} + T(keyMask);
        const Lanes low = Lanes{} + T(keyLow);
        const Lanes high = Lanes{} + T(keyHigh);
        for (; i + kPerVector <= count; i += kPerVector) {
            Lanes from, to;
            // Rows may begin at any visible column, so a vector is loaded and stored with memcpy
            // instead of an aligned access.
            std::memcpy(&from, s + size_t(i) * sizeof(T), 16);
            std::memcpy(&to, d + size_t(i) * sizeof(T), 16);
            const Lanes keyed = from & mask;
            // A lane comparison gives all ones or all zeros. The result therefore serves as a bit
            // mask: where it is set the old destination pixel comes through, elsewhere the source
            // pixel.
            const Lanes inKey = Lanes((keyed >= low) & (keyed <= high));
            const Lanes out = (to & inKey) | (from & ~inKey);
            std::memcpy(d + size_t(i) * sizeof(T), &out, 16);
        }
    }
    // Takes the pixels that do not fill a vector. For 8-bit pixels the vector part is not built,
    // and this loop copies the whole row.
    for (; i < count; ++i) {
        T from, to;
        std::memcpy(&from, s + size_t(i) * sizeof(T), sizeof(T));
        std::memcpy(&to, d + size_t(i) * sizeof(T), sizeof(T));
        const uint32_t v = uint32_t(from) & keyMask;
        const T out = (v >= keyLow && v <= keyHigh) ? to : from;
        std::memcpy(d + size_t(i) * sizeof(T), &out, sizeof(T));
    }
}

// Clips rect to {0, 0, width, height}; false when nothing is left.
bool ClipRect(DisplayRect& rect, uint32_t width, uint32_t height)
{
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, int32_t(width));
    rect.bottom = std::min(rect.bottom, int32_t(height));
    return rect.left < rect.right && rect.top < rect.bottom;
}

// The right and bottom edges are exclusive, so right may equal the width. Empty rectangles pass as
// well; Blt returns early for them.
bool InsideSurface(const DisplayRect& rect, uint32_t width, uint32_t height)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
           rect.right <= int32_t(width) && rect.bottom <= int32_t(height);
}

} // namespace

namespace detail {
// The mutex is built on first use, so it is ready even for a call made during static
// initialisation. It has to be recursive: the last Release of a surface holds it while Detach
// releases the palette, which locks it again.
std::recursive_mutex& DisplayMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
} // namespace detail

DisplayPixelFormat DisplayFormatForDepth(uint32_t bits)
{
    DisplayPixelFormat f;
    f.bitsPerPixel = bits;
    switch (bits) {
    case 8: f.palettised = 1; break;
    case 16:
        // The 5-5-5 layout still reports 16 bits per pixel and leaves the top bit outside the
        // masks. Only formats made after the switch change; existing surfaces keep the masks they
        // were created with.
        if (g_use555) {
            f.redMask = 0x7C00;
            f.greenMask = 0x3E0;
        } else {
            f.redMask = 0xF800;
            f.greenMask = 0x7E0;
        }
        f.blueMask = 0x1F;
        break;
    // Depths 24 and 32 share the same channel masks, which cover the lower three bytes.
    default:
        f.redMask = 0xFF0000;
        f.greenMask = 0xFF00;
        f.blueMask = 0xFF;
        break;
    }
    return f;
}

void SetDisplay16BitLayout555(bool use555)
{
    Guard guard(detail::DisplayMutex());
    g_use555 = use555;
}

// A width of 0 takes the override away again, as GetDesktopDisplayMode tests nothing else.
void SetDesktopDisplayModeOverride(uint32_t width, uint32_t height, uint32_t bits)
{
    Guard guard(detail::DisplayMutex());
    g_desktopOverride = DisplayModeDesc{width, height, bits};
}

bool GetDesktopDisplayMode(DisplayModeDesc& mode)
{
    Guard guard(detail::DisplayMutex());
    if (g_desktopOverride.width != 0) {
        mode = g_desktopOverride;
        return true;
    }
    uint32_t w = kDefaultDesktopWidth, h = kDefaultDesktopHeight;
    if (ActiveDisplayBackend() == DisplayBackend::Sdl) {
        uint32_t sw = 0, sh = 0;
        // A real desktop below 640 x 480 in either direction is passed over in favour of the
        // default size. Only the size is taken from SDL; the depth stays at kDesktopBits.
        if (detail::SdlDesktopSize(sw, sh) && sw >= 640 && sh >= 480) {
            w = sw;
            h = sh;
        }
    }
    mode = DisplayModeDesc{w, h, kDesktopBits};
    return true;
}

// Fills in a grey ramp in which entry n has the level n. Entries past 255 are left untouched:
// first 250 with a count of 10 writes six entries.
void GetSystemPaletteEntries(uint32_t first, uint32_t count, DisplayPaletteEntry* entries)
{
    if (!entries)
        return;
    for (uint32_t i = 0; i < count && first + i < 256; ++i) {
        const uint8_t grey = uint8_t(first + i);
        entries[i] = DisplayPaletteEntry{grey, grey, grey, 0};
    }
}

void SimulateModeXPrimaries(bool modeX)
{
    Guard guard(detail::DisplayMutex());
    g_modeXPrimaries = modeX;
}

void SimulateNoPrimaryGamma(bool none)
{
    Guard guard(detail::DisplayMutex());
    g_noPrimaryGamma = none;
}

void SimulateDisplayDeviceCreateFailures(uint32_t count)
{
    Guard guard(detail::DisplayMutex());
    g_createFailures = count;
}

// ---- reference counting ---------------------------------------------------

uint32_t DisplayObject::AddRef()
{
    Guard guard(detail::DisplayMutex());
    return ++m_refs;
}

uint32_t DisplayObject::Release()
{
    Guard guard(detail::DisplayMutex());
    if (m_refs == 0)
        return 0;
    // The count is kept in a local because the object may be deleted before the return.
    uint32_t left = --m_refs;
    if (left == 0) {
        // The device must drop its pointer before Detach, since a surface clears m_device there
        // and could no longer be taken off the list.
        if (m_device)
            m_device->Disown(this);
        Detach();
        delete this;
    }
    return left;
}

uint32_t DisplayObject::RefCount() const
{
    Guard guard(detail::DisplayMutex());
    return m_refs;
}

// ---- palette and clipper --------------------------------------------------

HRESULT DisplayPalette::SetEntries(uint32_t first, uint32_t count, const DisplayPaletteEntry* entries)
{
    Guard guard(detail::DisplayMutex());
    if (!m_device)
        return DDERR_GENERIC;
    // The count is compared with what is left after first, because a sum could wrap: 10 plus
    // 0xFFFFFFFF gives 9 and would pass. The test of first comes before it so that the subtraction
    // cannot wrap either. First 256 with a count of 0 is accepted and copies nothing.
    if (!entries || first > 256 || count > 256 - first)
        return DDERR_INVALIDPARAMS;
    std::copy(entries, entries + count, m_entries + first);
    return DD_OK;
}

HRESULT DisplayPalette::GetEntries(uint32_t first, uint32_t count, DisplayPaletteEntry* entries) const
{
    Guard guard(detail::DisplayMutex());
    // m_failReads affects reading alone; SetEntries does not look at it.
    if (!m_device || m_failReads)
        return DDERR_GENERIC;
    if (!entries || first > 256 || count > 256 - first)
        return DDERR_INVALIDPARAMS;
    std::copy(m_entries + first, m_entries + first + count, entries);
    return DD_OK;
}

HRESULT DisplayClipper::SetWindow(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    if (!m_device)
        return DDERR_GENERIC;
    // A null window is accepted and takes the window off the clipper, after which PresentIfPrimary
    // falls back to the cooperative window.
    if (window && !IsWindowAlive(window))
        return DDERR_INVALIDPARAMS;
    m_window = window;
    return DD_OK;
}

// ---- device -----------------------------------------------------------------

HRESULT CreateDisplayDevice(const void* /*deviceGuid*/, DisplayDevice** out)
{
    Guard guard(detail::DisplayMutex());
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The count falls with each refusal: when it is 2, the next two calls fail and the third makes
    // a device.
    if (g_createFailures > 0) {
        --g_createFailures;
        return DDERR_GENERIC;
    }
    // Every device is the one display of the stand-in, whatever its GUID.
    *out = new (std::nothrow) DisplayDevice();
    return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

DisplayDevice::~DisplayDevice()
{
    // The device takes everything it made with it; the handles stay valid
    // (and answer errors) until their owners release them.
    std::vector<DisplayObject*> children;
    children.swap(m_children);
    for (DisplayObject* child : children) {
        child->m_device = nullptr;
        child->Detach();
    }
}

HRESULT DisplayDevice::GetCaps(DisplayCaps* driver, DisplayCaps* emulation) const
{
    Guard guard(detail::DisplayMutex());
    if (!driver && !emulation)
        return DDERR_INVALIDPARAMS;
    if (driver) {
        *driver = DisplayCaps{};
        // Every present goes through the stand-in's own conversion, which
        // applies a gamma ramp as cheaply as not.
        if (!g_noPrimaryGamma)
            driver->caps2 |= DDCAPS2_PRIMARYGAMMA;
    }
    if (emulation)
        *emulation = DisplayCaps{};
    return DD_OK;
}

// The list holds plain pointers and takes no reference, so a child must be removed through Disown
// before it is deleted. DisplayObject::Release does this.
void DisplayDevice::Own(DisplayObject* child)
{
    child->m_device = this;
    m_children.push_back(child);
}

void DisplayDevice::Disown(DisplayObject* child)
{
    // A child that is not in the list changes nothing here. Back buffers are such a case: they
    // point at the device, but only their front surface is listed.
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

// Offers each listed size that fits the desktop in both directions, in four depths; a 1280 x 1024
// desktop gives eight sizes and so 32 modes. A callback that returns false ends the listing, which
// still counts as success. No lock is taken around the callbacks here.
HRESULT DisplayDevice::EnumDisplayModes(EnumModesCallback callback, void* context)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    DisplayModeDesc desktop;
    GetDesktopDisplayMode(desktop);
    for (const DisplayModeDesc& size : kModeSizes) {
        if (size.width > desktop.width || size.height > desktop.height)
            continue;
        for (uint32_t bits : kModeDepths) {
            if (!callback(DisplayModeDesc{size.width, size.height, bits}, context))
                return DD_OK;
        }
    }
    return DD_OK;
}

HRESULT DisplayDevice::SetCooperativeLevel(WindowHandle window, uint32_t flags)
{
    Guard guard(detail::DisplayMutex());
    // Exclusive mode needs the full-screen flag and a live window. Normal mode may come with a
    // null window, but CreateSurface then refuses a primary surface.
    if (flags & DDSCL_EXCLUSIVE) {
        if (!(flags & DDSCL_FULLSCREEN) || !window || !IsWindowAlive(window))
            return DDERR_INVALIDPARAMS;
    } else if (!(flags & DDSCL_NORMAL)) {
        return DDERR_INVALIDPARAMS;
    }
    if (window && !IsWindowAlive(window))
        return DDERR_INVALIDPARAMS;
    m_coopWindow = window;
    m_coopFlags = flags;
    // Leaving exclusive mode gives the desktop its own mode back.
    if (!(flags & DDSCL_EXCLUSIVE))
        m_modeSet = false;
    return DD_OK;
}

HRESULT DisplayDevice::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits)
{
    Guard guard(detail::DisplayMutex());
    if (!(m_coopFlags & DDSCL_EXCLUSIVE))
        return DDERR_NOEXCLUSIVEMODE;
    // A mode is accepted only when EnumDisplayModes lists it, so both follow the same table and
    // desktop limit: on a 1280 x 1024 desktop 1600 x 1200 is refused. The callback captures
    // nothing, so the wanted mode and the answer travel through the context pointer.
    struct Wanted {
        DisplayModeDesc mode;
        bool listed = false;
    } wanted{DisplayModeDesc{width, height, bits}};
    EnumDisplayModes(
        [](const DisplayModeDesc& mode, void* context) {
            auto* want = static_cast<Wanted*>(context);
            if (mode.width == want->mode.width && mode.height == want->mode.height &&
                mode.bitsPerPixel == want->mode.bitsPerPixel) {
                want->listed = true;
                return false;
            }
            return true;
        },
        &wanted);
    if (!wanted.listed)
        return DDERR_INVALIDMODE;
    m_mode = DisplayModeDesc{width, height, bits};
    m_modeSet = true;
    // The real back end shows a mode as a window of the mode's size.
    if (m_coopWindow && m_coopWindow->sdlWindow) {
        // The new size goes into the window first, because the window is all that SdlSetWindowSize
        // is given.
        m_coopWindow->width = int32_t(width);
        m_coopWindow->height = int32_t(height);
        detail::SdlSetWindowSize(*m_coopWindow);
    }
    return DD_OK;
}

HRESULT DisplayDevice::RestoreDisplayMode()
{
    Guard guard(detail::DisplayMutex());
    // m_mode keeps its old value, but its readers test m_modeSet first and go back to the desktop
    // mode.
    m_modeSet = false;
    return DD_OK;
}

HRESULT DisplayDevice::GetDisplayMode(DisplayModeDesc& mode) const
{
    Guard guard(detail::DisplayMutex());
    if (m_modeSet) {
        mode = m_mode;
        return DD_OK;
    }
    GetDesktopDisplayMode(mode);
    return DD_OK;
}

void DisplayDevice::SimulateLoseAllSurfaces()
{
    Guard guard(detail::DisplayMutex());
    for (DisplayObject* child : m_children) {
        // Palettes and clippers in the list are skipped by the cast. Back buffers are not in the
        // list, so they are reached through the front's chain; the front stands in that chain too
        // and is simply marked twice.
        if (auto* surface = dynamic_cast<DisplaySurface*>(child)) {
            surface->m_lost = true;
            for (DisplaySurface* s : surface->m_chain)
                s->m_lost = true;
        }
    }
}

HRESULT DisplayDevice::CreatePalette(uint32_t caps, const DisplayPaletteEntry* entries, DisplayPalette** out)
{
    Guard guard(detail::DisplayMutex());
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!(caps & DDPCAPS_8BIT) || !entries)
        return DDERR_INVALIDPARAMS;
    auto* palette = new (std::nothrow) DisplayPalette();
    if (!palette)
        return DDERR_OUTOFMEMORY;
    // All 256 entries are read whatever the caller uses, so the array must hold that many.
    std::copy(entries, entries + 256, palette->m_entries);
    Own(palette);
    *out = palette;
    return DD_OK;
}

HRESULT DisplayDevice::CreateClipper(DisplayClipper** out)
{
    Guard guard(detail::DisplayMutex());
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = new (std::nothrow) DisplayClipper();
    if (!*out)
        return DDERR_OUTOFMEMORY;
    Own(*out);
    return DD_OK;
}

HRESULT DisplayDevice::CreateSurface(const DisplaySurfaceDesc& desc, DisplaySurface** out)
{
    Guard guard(detail::DisplayMutex());
    if (!out || !(desc.flags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    uint32_t width = 0, height = 0;
    DisplayPixelFormat format;
    const bool primary = (desc.caps & DDSCAPS_PRIMARYSURFACE) != 0;
    // A flip request without the primary flag makes no chain; the surface is then built as a
    // single one from the caller's size.
    const bool chain = primary && (desc.caps & DDSCAPS_FLIP);
    uint32_t backBuffers = 0;
    const bool exclusive = (m_coopFlags & DDSCL_EXCLUSIVE) != 0;
    if (primary) {
        // A primary takes its size and format from the display, and the caller's width, height and
        // pixel format are not read. It follows the set mode only in exclusive mode and otherwise
        // covers the desktop.
        if (!m_coopWindow)
            return DDERR_NOEXCLUSIVEMODE;
        DisplayModeDesc shown;
        if (exclusive && m_modeSet)
            shown = m_mode;
        else
            GetDesktopDisplayMode(shown);
        width = shown.width;
        height = shown.height;
        format = DisplayFormatForDepth(shown.bitsPerPixel);
        if (chain) {
            if (!exclusive || !(desc.caps & DDSCAPS_COMPLEX))
                return DDERR_NOEXCLUSIVEMODE;
            // Without the count flag a chain gets one back buffer; an explicit count must be from
            // 1 to 3.
            backBuffers = (desc.flags & DDSD_BACKBUFFERCOUNT) ? desc.backBufferCount : 1;
            if (backBuffers < 1 || backBuffers > 3)
                return DDERR_INVALIDPARAMS;
        }
    } else {
        if (!(desc.flags & DDSD_WIDTH) || !(desc.flags & DDSD_HEIGHT))
            return DDERR_INVALIDPARAMS;
        width = desc.width;
        height = desc.height;
        if (desc.flags & DDSD_PIXELFORMAT) {
            format = desc.format;
        } else {
            DisplayModeDesc shown;
            GetDisplayMode(shown);
            format = DisplayFormatForDepth(shown.bitsPerPixel);
        }
    }
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
        !IsValidDepth(format.bitsPerPixel))
        return DDERR_INVALIDPARAMS;
    // A caller may describe an 8-bit format without the palettised flag. Setting it here lets
    // SameFormat match such a surface with one made by DisplayFormatForDepth.
    if (format.bitsPerPixel == 8)
        format.palettised = 1;

    // As an example of the rounding below, 101 pixels of 24 bits need 303 bytes, and (303 + 7)
    // with its low three bits cleared gives a pitch of 304.
    const uint32_t bytes = format.bitsPerPixel / 8;
    // Rows start on 8-byte boundaries, so the pitch often exceeds
    // width x bytes per pixel, as on real display memory.
    const int32_t pitch = int32_t((width * bytes + 7) & ~7u);

    // Remembers each surface as it is made, so that a failure part way through a chain can free
    // the front and the earlier back buffers. Undo deletes them directly; the front is not yet in
    // the device's list and the caller has been given nothing.
    std::vector<DisplaySurface*> made;
    auto makeOne = [&](uint32_t caps) -> DisplaySurface* {
        auto* s = new (std::nothrow) DisplaySurface();
        if (!s)
            return nullptr;
        s->m_desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        s->m_desc.width = width;
        s->m_desc.height = height;
        s->m_desc.pitch = pitch;
        s->m_desc.format = format;
        s->m_desc.caps = caps;
        try {
            // The no-throw new covers only the object itself. The pixel buffer reports a lack of
            // memory by an exception, which is turned into the same null result.
            s->m_pixels.assign(size_t(pitch) * height, 0);
        } catch (const std::bad_alloc&) {
            delete s;
            return nullptr;
        }
        made.push_back(s);
        return s;
    };
    auto undo = [&]() {
        for (DisplaySurface* s : made)
            delete s;
        return DDERR_OUTOFMEMORY;
    };

    uint32_t caps = desc.caps;
    if (primary) {
        if (chain)
            caps |= DDSCAPS_FRONTBUFFER;
        caps |= DDSCAPS_VIDEOMEMORY;
        if (g_modeXPrimaries && exclusive)
            caps |= DDSCAPS_MODEX;
    } else if (!(caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY))) {
        caps |= DDSCAPS_VIDEOMEMORY;
    }
    DisplaySurface* first = makeOne(caps);
    if (!first)
        return undo();
    if (chain) {
        // Index 0 is the front itself and the back buffers follow from 1, which is why Detach and
        // Restore start their loops at 1. Only the front has a chain; a back buffer's own stays
        // empty, so Flip on one answers DDERR_NOTFLIPPABLE.
        first->m_chain.push_back(first);
        for (uint32_t i = 0; i < backBuffers; ++i) {
            uint32_t backCaps = DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY | (desc.caps & DDSCAPS_3DDEVICE);
            if (i == 0)
                backCaps |= DDSCAPS_BACKBUFFER;
            DisplaySurface* back = makeOne(backCaps);
            if (!back)
                return undo();
            back->m_chainOwner = first;
            // A back buffer gets the device pointer, or its methods would report it lost, but it
            // is not passed to Own. Its lifetime hangs on the front surface.
            back->m_device = this;
            first->m_chain.push_back(back);
        }
    }
    Own(first);
    *out = first;
    return DD_OK;
}

// ---- surfaces ---------------------------------------------------------------

void DisplaySurface::Detach()
{
    // Back buffers belong to the chain's front surface and go with it.
    if (!m_chain.empty()) {
        // The chain is moved out first, so m_chain is already empty while the back buffers are let
        // go.
        std::vector<DisplaySurface*> chain;
        chain.swap(m_chain);
        for (size_t i = 1; i < chain.size(); ++i) {
            DisplaySurface* back = chain[i];
            back->m_chainOwner = nullptr;
            // With the device pointer cleared, the Release below does not call Disown. That
            // Release gives up the chain's reference; a buffer that a caller got from
            // GetAttachedSurface lives on without pixels until the caller lets go.
            back->m_device = nullptr;
            back->Detach();
            back->Release();
        }
    }
    if (m_palette) {
        m_palette->Release();
        m_palette = nullptr;
    }
    if (m_clipper) {
        m_clipper->Release();
        m_clipper = nullptr;
    }
    m_device = nullptr;
    m_pixels.clear();
    // Clearing alone keeps the capacity. The surface object can outlive its device for as long as
    // somebody holds a reference, so the memory is asked back here.
    m_pixels.shrink_to_fit();
    m_lost = true;
}

HRESULT DisplaySurface::GetSurfaceDesc(DisplaySurfaceDesc& desc) const
{
    Guard guard(detail::DisplayMutex());
    if (!m_device)
        return DDERR_SURFACELOST;
    desc = m_desc;
    // Like the display it stands in for, a locked surface reports its pixels.
    desc.surface = m_lockCount > 0 ? const_cast<uint8_t*>(m_pixels.data()) : nullptr;
    // The chain counts the front as well: three entries mean two back buffers.
    desc.backBufferCount = m_chain.empty() ? 0 : uint32_t(m_chain.size() - 1);
    return DD_OK;
}

HRESULT DisplaySurface::IsLost() const
{
    Guard guard(detail::DisplayMutex());
    // A surface that has been detached from its device also reports lost, because Detach sets the
    // flag.
    return m_lost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT DisplaySurface::Restore()
{
    Guard guard(detail::DisplayMutex());
    if (!m_device)
        return DDERR_GENERIC;
    // A restored surface has its memory back; its old contents are gone.
    if (m_lost)
        std::fill(m_pixels.begin(), m_pixels.end(), uint8_t(0));
    m_lost = false;
    // Restoring the front restores its back buffers too, and only those that were lost are
    // cleared. Called on a back buffer, this loop finds an empty chain and the call affects that
    // buffer alone.
    for (size_t i = 1; i < m_chain.size(); ++i) {
        if (m_chain[i]->m_lost)
            std::fill(m_chain[i]->m_pixels.begin(), m_chain[i]->m_pixels.end(), uint8_t(0));
        m_chain[i]->m_lost = false;
    }
    return DD_OK;
}

HRESULT DisplaySurface::Lock(const DisplayRect* rect, DisplaySurfaceDesc& desc, uint32_t /*flags*/)
{
    Guard guard(detail::DisplayMutex());
    // Counted before the checks, so refused locks raise it as well. A new value says that the
    // pixels may have changed, not that they did.
    ++m_changes;
    if (!m_device || m_lost)
        return DDERR_SURFACELOST;
    DisplayRect area{0, 0, int32_t(m_desc.width), int32_t(m_desc.height)};
    if (rect) {
        if (!InsideSurface(*rect, m_desc.width, m_desc.height))
            return DDERR_INVALIDRECT;
        area = *rect;
    }
    // Locks nest: each successful call needs its own Unlock, and until the last one Blt and Flip
    // answer DDERR_SURFACEBUSY.
    ++m_lockCount;
    desc = m_desc;
    desc.backBufferCount = m_chain.empty() ? 0 : uint32_t(m_chain.size() - 1);
    // Points at the top left pixel of the area: with a pitch of 1280 and 16-bit pixels, left 10
    // and top 2 give 2 * 1280 + 10 * 2 = 2580 bytes. The size and pitch in desc stay those of the
    // whole surface.
    desc.surface = m_pixels.data() + size_t(area.top) * size_t(m_desc.pitch) +
                   size_t(area.left) * (m_desc.format.bitsPerPixel / 8);
    return DD_OK;
}

HRESULT DisplaySurface::Unlock(const void* /*pointer*/)
{
    Guard guard(detail::DisplayMutex());
    if (m_lockCount == 0)
        return DDERR_NOTLOCKED;
    --m_lockCount;
    // Only the last of several nested unlocks shows the surface, so a half-finished picture is not
    // presented.
    if (m_lockCount == 0)
        PresentIfPrimary();
    return DD_OK;
}

HRESULT DisplaySurface::SetColorKey(uint32_t flags, uint32_t low, uint32_t high)
{
    Guard guard(detail::DisplayMutex());
    if (!m_device)
        return DDERR_SURFACELOST;
    if (!(flags & DDCKEY_SRCBLT))
        return DDERR_UNSUPPORTED;
    // The bounds are stored as given. Blt masks them with the format's channels when this surface
    // is the source.
    m_hasKey = true;
    m_keyLow = low;
    m_keyHigh = high;
    return DD_OK;
}

HRESULT DisplaySurface::SetPalette(DisplayPalette* palette)
{
    Guard guard(detail::DisplayMutex());
    if (!m_device)
        return DDERR_SURFACELOST;
    // A null palette is accepted for any format and takes the present one off.
    if (!m_desc.format.palettised && palette)
        return DDERR_INVALIDPARAMS;
    // The new reference is taken before the old one is dropped. If the same palette is set again
    // and the surface holds its last reference, the other order would delete it first.
    if (palette)
        palette->AddRef();
    if (m_palette)
        m_palette->Release();
    m_palette = palette;
    return DD_OK;
}

HRESULT DisplaySurface::SetClipper(DisplayClipper* clipper)
{
    Guard guard(detail::DisplayMutex());
    if (!m_device)
        return DDERR_SURFACELOST;
    // Taken before the old one is released, for the same reason as in SetPalette.
    if (clipper)
        clipper->AddRef();
    if (m_clipper)
        m_clipper->Release();
    m_clipper = clipper;
    return DD_OK;
}

HRESULT DisplaySurface::GetAttachedSurface(uint32_t caps, DisplaySurface** out)
{
    Guard guard(detail::DisplayMutex());
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!m_device)
        return DDERR_SURFACELOST;
    // Only the first back buffer can be had this way. It comes with a reference of its own, which
    // the caller must release.
    if (m_chain.size() < 2 || !(caps & DDSCAPS_BACKBUFFER))
        return DDERR_NOTFOUND;
    *out = m_chain[1];
    m_chain[1]->AddRef();
    return DD_OK;
}

// ---- gamma control ----------------------------------------------------------

HRESULT DisplaySurface::QueryGammaControl(DisplayGammaControl** out)
{
    Guard guard(detail::DisplayMutex());
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!(m_desc.caps & DDSCAPS_PRIMARYSURFACE) || g_noPrimaryGamma)
        return DD_E_NOINTERFACE;
    if (!m_device)
        return DDERR_SURFACELOST;
    auto* control = new (std::nothrow) DisplayGammaControl();
    if (!control)
        return DDERR_OUTOFMEMORY;
    // The control keeps the surface alive until its own Detach. It is not passed to Own, so the
    // device does not track it; once the device is gone the control finds the surface without one
    // and answers DDERR_SURFACELOST.
    AddRef();
    control->m_surface = this;
    *out = control;
    return DD_OK;
}

void DisplayGammaControl::Detach()
{
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
}

HRESULT DisplayGammaControl::GetGammaRamp(uint32_t /*flags*/, DisplayGammaRamp& ramp) const
{
    Guard guard(detail::DisplayMutex());
    if (!m_surface || !m_surface->m_device)
        return DDERR_SURFACELOST;
    if (m_surface->m_gammaSet) {
        ramp = m_surface->m_gammaRamp;
    } else {
        // Before a ramp is set the answer is the identity ramp. Its last entry is 255 * 256 =
        // 65280, whose high byte is 255, so handing this ramp back to SetGammaRamp leaves the
        // gamma inactive.
        for (int i = 0; i < 256; ++i)
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(i * 256);
    }
    return DD_OK;
}

HRESULT DisplayGammaControl::SetGammaRamp(uint32_t /*flags*/, const DisplayGammaRamp& ramp)
{
    Guard guard(detail::DisplayMutex());
    if (!m_surface || !m_surface->m_device)
        return DDERR_SURFACELOST;
    DisplaySurface& s = *m_surface;
    s.m_gammaRamp = ramp;
    s.m_gammaSet = true;
    const uint16_t* channels[3] = {ramp.red, ramp.green, ramp.blue};
    bool identity = true;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            // Only the high byte of a ramp value counts: 0x80FF becomes 128. The table holds red,
            // green and blue one after the other, so green level 10 is found at 256 + 10 = 266.
            const uint8_t level = uint8_t(channels[c][i] >> 8);
            s.m_gammaTable[c * 256 + i] = level;
            identity = identity && level == i;
        }
    }
    // For an identity ramp PresentIfPrimary passes no table at all. The test is made on the high
    // bytes, so a ramp of i * 257 counts as identity too.
    s.m_gammaActive = !identity;
    // The screen shows the new ramp at once, as a hardware ramp would.
    s.PresentIfPrimary();
    return DD_OK;
}

// Pixel-changing methods call this when they finish, and it returns quietly for surfaces that are
// not primary, lost or without a device. The caller must hold the display mutex, as none is taken
// here.
void DisplaySurface::PresentIfPrimary()
{
    if (!(m_desc.caps & DDSCAPS_PRIMARYSURFACE) || !m_device || m_lost)
        return;
    DisplayRect area{0, 0, int32_t(m_desc.width), int32_t(m_desc.height)};
    WindowHandle window = m_device->m_coopWindow;
    if (m_clipper && m_clipper->Window()) {
        // A windowed primary is the whole desktop: show the window's part.
        window = m_clipper->Window();
        int32_t x = 0, y = 0, w = 0, h = 0;
        // The client origin is turned into desktop coordinates: a client area of 640 x 480 at 100,
        // 50 gives the area 100, 50 to 740, 530. What lies off the desktop is then clipped away.
        if (!AppWindowClientToScreen(window, x, y) || !GetAppWindowClientRect(window, w, h))
            return;
        area = DisplayRect{x, y, x + w, y + h};
        if (!ClipRect(area, m_desc.width, m_desc.height))
            return;
    }
    // The window was only checked when it was set and may have been closed since.
    if (!window || !IsWindowAlive(window))
        return;
    const DisplayPaletteEntry* palette = m_palette ? m_palette->Entries() : nullptr;
    detail::PresentPixels(window, m_pixels.data(), m_desc.pitch, m_desc.format, palette, area,
                          m_gammaActive ? m_gammaTable : nullptr);
}

HRESULT DisplaySurface::Flip(DisplaySurface* target, uint32_t flags)
{
    Guard guard(detail::DisplayMutex());
    ++m_flipCalls;
    m_lastFlipFlags = flags;
    // The buffers swap their pixels: every surface of the chain changes.
    for (DisplaySurface* s : m_chain)
        ++s->m_changes;
    // A prepared result is returned before any check and moves no pixels, though the call and
    // change counters have already gone up.
    if (m_flipResultCount > 0) {
        --m_flipResultCount;
        return m_flipResult;
    }
    if (!m_device)
        return DDERR_SURFACELOST;
    if (m_chain.size() < 2)
        return DDERR_NOTFLIPPABLE;
    // The whole chain is checked before anything moves, so a refused flip leaves each buffer as it
    // was. A locked buffer must stay put because its pixels would pass to another surface while
    // the caller still writes through the pointer.
    for (DisplaySurface* s : m_chain) {
        if (s->m_lost)
            return DDERR_SURFACELOST;
        if (s->m_lockCount > 0)
            return DDERR_SURFACEBUSY;
    }
    if (!target || target == m_chain[1]) {
        // Every buffer moves one place towards the front; the old front
        // becomes the last back buffer.
        std::vector<uint8_t> front;
        // With contents A, B, C the front's A is taken out, the loop moves B and C forward, and A
        // goes in last: B, C, A. Only the vectors trade storage, which works because all buffers
        // of a chain share one size and pitch. The surface objects keep their places, so the
        // caller's back buffer pointer stays good.
        front.swap(m_chain[0]->m_pixels);
        for (size_t i = 0; i + 1 < m_chain.size(); ++i)
            m_chain[i]->m_pixels.swap(m_chain[i + 1]->m_pixels);
        m_chain.back()->m_pixels.swap(front);
    } else {
        // The search starts behind the front, so a surface cannot be flipped with itself. A found
        // target trades pixels with the front alone and the other buffers stay as they are.
        auto it = std::find(m_chain.begin() + 1, m_chain.end(), target);
        if (it == m_chain.end())
            return DDERR_NOTFLIPPABLE;
        m_pixels.swap(target->m_pixels);
    }
    PresentIfPrimary();
    return DD_OK;
}

bool DisplaySurface::Contains(int32_t x, int32_t y) const
{
    return x >= 0 && y >= 0 && x < int32_t(m_desc.width) && y < int32_t(m_desc.height);
}

HRESULT DisplaySurface::BltFast(int32_t x, int32_t y, DisplaySurface* source, const DisplayRect* sourceRect,
                                uint32_t flags)
{
    Guard guard(detail::DisplayMutex());
    ++m_changes;
    m_lastBltFlags = flags;
    if (!source)
        return DDERR_INVALIDPARAMS;
    if (!m_device || m_lost || !source->m_device || source->m_lost)
        return DDERR_SURFACELOST;
    DisplayRect src{0, 0, int32_t(source->m_desc.width), int32_t(source->m_desc.height)};
    if (sourceRect)
        src = *sourceRect;
    if (!InsideSurface(src, source->m_desc.width, source->m_desc.height))
        return DDERR_INVALIDRECT;
    DisplayRect dst{x, y, x + (src.right - src.left), y + (src.bottom - src.top)};
    // The destination must lie wholly inside the surface here even when a clipper is set, while
    // Blt would clip it.
    if (!InsideSurface(dst, m_desc.width, m_desc.height))
        return DDERR_INVALIDRECT;
    const uint32_t blitFlags = (flags & DDBLTFAST_SRCCOLORKEY) ? DDBLT_KEYSRC : 0;
    // Blt records its own flags, so the value the caller passed is put back afterwards. The change
    // counter is raised by both methods, twice for one call.
    const uint32_t saved = m_lastBltFlags;
    HRESULT hr = Blt(&dst, source, &src, blitFlags, nullptr);
    m_lastBltFlags = saved;
    return hr;
}

HRESULT DisplaySurface::Blt(const DisplayRect* destRect, DisplaySurface* source, const DisplayRect* sourceRect,
                            uint32_t flags, const DisplayBltFx* fx)
{
    Guard guard(detail::DisplayMutex());
    ++m_changes;
    m_lastBltFlags = flags;
    if (!m_device || m_lost)
        return DDERR_SURFACELOST;
    if (m_lockCount > 0)
        return DDERR_SURFACEBUSY;
    DisplayRect dst{0, 0, int32_t(m_desc.width), int32_t(m_desc.height)};
    if (destRect)
        dst = *destRect;
    if (dst.left > dst.right || dst.top > dst.bottom)
        return DDERR_INVALIDRECT;
    const uint32_t bytes = m_desc.format.bitsPerPixel / 8;
    const bool clipped = m_clipper != nullptr;
    // Without a clipper the destination must fit the surface; with one it may hang over the edge
    // and is cut to the surface's bounds.
    if (!clipped && !InsideSurface(dst, m_desc.width, m_desc.height))
        return DDERR_INVALIDRECT;
    // dst keeps its full size for the scaling while visible bounds the writing. For a destination
    // from -10 to 90 the first visible column is still the eleventh of 100, so clipping does not
    // shift or squeeze the picture.
    DisplayRect visible = dst;
    const bool anything = ClipRect(visible, m_desc.width, m_desc.height);

    // A fill needs no source, so it is dealt with before the source checks. The fill value is
    // noted even when nothing of the rectangle is visible.
    if (flags & DDBLT_COLORFILL) {
        if (!fx)
            return DDERR_INVALIDPARAMS;
        m_lastFillValue = fx->fillColour;
        if (anything) {
            for (int32_t row = visible.top; row < visible.bottom; ++row) {
                uint8_t* p = m_pixels.data() + size_t(row) * m_desc.pitch + size_t(visible.left) * bytes;
                for (int32_t col = visible.left; col < visible.right; ++col, p += bytes)
                    WritePixel(p, bytes, fx->fillColour);
            }
            PresentIfPrimary();
        }
        return DD_OK;
    }

    if (!source)
        return DDERR_INVALIDPARAMS;
    if (!source->m_device || source->m_lost)
        return DDERR_SURFACELOST;
    if (source->m_lockCount > 0)
        return DDERR_SURFACEBUSY;
    if (!SameFormat(source->m_desc.format, m_desc.format))
        return DDERR_UNSUPPORTED;
    DisplayRect src{0, 0, int32_t(source->m_desc.width), int32_t(source->m_desc.height)};
    if (sourceRect)
        src = *sourceRect;
    if (!InsideSurface(src, source->m_desc.width, source->m_desc.height))
        return DDERR_INVALIDRECT;
    // The products below need 64 bits: a clipped destination can begin far outside the surface,
    // and an offset of 100000, doubled and multiplied by a source width of 16384, is already
    // beyond 32-bit signed range.
    const int64_t srcW = src.right - src.left, srcH = src.bottom - src.top;
    const int64_t dstW = dst.right - dst.left, dstH = dst.bottom - dst.top;
    // Empty rectangles succeed without drawing. This also keeps a zero width or height out of the
    // divisions below.
    if (srcW == 0 || srcH == 0 || dstW == 0 || dstH == 0 || !anything)
        return DD_OK;

    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    if (keyed && !source->m_hasKey)
        return DDERR_INVALIDPARAMS;
    // Bits outside the format's channels (the X byte of a 32-bit pixel)
    // take no part in the key comparison.
    const DisplayPixelFormat& sf = source->m_desc.format;
    // In a 32-bit format without an alpha mask the pixel 0xFF00FF00 is compared as 0x00FF00. The
    // bounds are masked in the same way, so a key with stray high bits still matches.
    const uint32_t keyMask = sf.palettised ? 0xFFu : (sf.redMask | sf.greenMask | sf.blueMask | sf.alphaMask);
    const uint32_t keyLow = source->m_keyLow & keyMask, keyHigh = source->m_keyHigh & keyMask;
    // A blit within one surface reads from a copy, so overlapping areas
    // come out as if read before written.
    std::vector<uint8_t> copy;
    const uint8_t* srcPixels = source->m_pixels.data();
    // The whole surface is copied, however small the rectangle. The row copies rely on this too,
    // as memcpy does not allow overlapping areas.
    if (source == this) {
        copy = m_pixels;
        srcPixels = copy.data();
    }
    const int32_t srcPitch = source->m_desc.pitch;
    const bool stretched = srcW != dstW || srcH != dstH;
    // Three-byte pixels have no integer type for the row templates and go through the general loop
    // further down.
    if (stretched && (bytes == 1 || bytes == 2 || bytes == 4)) {
        // Nearest source column of each visible destination column, as a
        // byte offset in the row, worked out once for the whole blit; rows
        // that map to the same source row as the one before copy it when no
        // key leaves holes in it.
        const int32_t count = visible.right - visible.left;
        // Kept for each thread, so the table's memory is reused from blit to blit.
        thread_local std::vector<int32_t> columns;
        columns.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            // Maps pixel centres with whole numbers: two columns stretched to four read 0, 0, 1,
            // 1, and four shrunk to two read 1 and 3. The quotient stays below srcW, so the offset
            // cannot leave the source rectangle.
            const int64_t sx = src.left + ((int64_t(visible.left + i - dst.left) * 2 + 1) * srcW) / (dstW * 2);
            columns[size_t(i)] = int32_t(sx * bytes);
        }
        const uint8_t* previousSource = nullptr;
        const uint8_t* previousRow = nullptr;
        for (int32_t row = visible.top; row < visible.bottom; ++row) {
            const int64_t sy = src.top + ((int64_t(row - dst.top) * 2 + 1) * srcH) / (dstH * 2);
            const uint8_t* srcRow = srcPixels + size_t(sy) * srcPitch;
            uint8_t* d = m_pixels.data() + size_t(row) * m_desc.pitch + size_t(visible.left) * bytes;
            if (!keyed && srcRow == previousSource) {
                // When the height is doubled, every second row is such a copy. previousRow stays
                // on the row that was built, which holds the same pixels as its copies.
                std::memcpy(d, previousRow, size_t(count) * bytes);
                continue;
            }
            if (bytes == 1)
                CopyStretchedRow<uint8_t>(d, srcRow, columns.data(), count, keyed, keyMask, keyLow, keyHigh);
            else if (bytes == 2)
                CopyStretchedRow<uint16_t>(d, srcRow, columns.data(), count, keyed, keyMask, keyLow, keyHigh);
            else
                CopyStretchedRow<uint32_t>(d, srcRow, columns.data(), count, keyed, keyMask, keyLow, keyHigh);
            previousSource = srcRow;
            previousRow = d;
        }
        PresentIfPrimary();
        return DD_OK;
    }
    for (int32_t row = visible.top; row < visible.bottom; ++row) {
        // Nearest source row and column: the centre of each destination
        // pixel mapped back into the source rectangle.
        const int64_t sy = stretched ? src.top + ((int64_t(row - dst.top) * 2 + 1) * srcH) / (dstH * 2)
                                     : src.top + (row - dst.top);
        const uint8_t* srcRow = srcPixels + size_t(sy) * srcPitch;
        uint8_t* d = m_pixels.data() + size_t(row) * m_desc.pitch + size_t(visible.left) * bytes;
        // A plain copy needs no look at single pixels and moves the visible part of the row at
        // once, for any depth.
        if (!stretched && !keyed) {
            std::memcpy(d, srcRow + size_t(src.left + (visible.left - dst.left)) * bytes,
                        size_t(visible.right - visible.left) * bytes);
            continue;
        }
        if (!stretched && (bytes == 1 || bytes == 2 || bytes == 4)) {
            // The columns clipped off on the left are skipped in the source as well, so the
            // visible part starts at its matching pixel.
            const uint8_t* s = srcRow + size_t(src.left + (visible.left - dst.left)) * bytes;
            const int32_t count = visible.right - visible.left;
            if (bytes == 1)
                CopyKeyedRow<uint8_t>(d, s, count, keyMask, keyLow, keyHigh);
            else if (bytes == 2)
                CopyKeyedRow<uint16_t>(d, s, count, keyMask, keyLow, keyHigh);
            else
                CopyKeyedRow<uint32_t>(d, s, count, keyMask, keyLow, keyHigh);
            continue;
        }
        // Only three-byte pixels that are stretched or keyed come this far. A keyed-out pixel is
        // passed over, and the loop header still moves d to the next one.
        for (int32_t col = visible.left; col < visible.right; ++col, d += bytes) {
            const int64_t sx = stretched ? src.left + ((int64_t(col - dst.left) * 2 + 1) * srcW) / (dstW * 2)
                                         : src.left + (col - dst.left);
            const uint8_t* s = srcRow + size_t(sx) * bytes;
            if (keyed) {
                const uint32_t v = ReadPixel(s, bytes) & keyMask;
                if (v >= keyLow && v <= keyHigh)
                    continue;
            }
            std::memcpy(d, s, bytes);
        }
    }
    // Shown once after the last row, so the window gets the finished blit.
    PresentIfPrimary();
    return DD_OK;
}

} // namespace platform
