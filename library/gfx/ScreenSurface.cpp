/*
 * Wraps display surfaces for drawing: creates off-screen ones, locks, fills and blits them, and
 * restores them when their memory is lost. A QvScreenSurface pairs the display's surface pointer
 * with a cached description, which fills and blits refresh through GetScreenSurfaceDesc before
 * relying on size or depth. Locking refreshes the same cache from the lock's own result, and that
 * is how the pixel address gets there. Off-screen creation depends on the device remembered by the
 * current screen mode, so a mode must be set first. OffscreenSurfaceHolder adds ownership on top
 * of these free functions.
 */
#include "library/gfx/ScreenSurface.h"

#include "library/gfx/Screen.h"

using namespace platform;

namespace {

DisplayRect ToDisplayRect(const QvRect& r)
{
    return DisplayRect{r.left, r.top, r.right, r.bottom};
}

DisplayRect WholeOf(const QvSurface& desc)
{
    return DisplayRect{0, 0, desc.width, desc.height};
}

// Sets the source's colour key for a keyed blit: the key index at 8 bits,
// else the key colour in the source's format.
void SetSourceColourKey(QvScreenSurface& source)
{
    // Reads the cached depth, so the caller must have refreshed the source's description first;
    // both blit functions do. The same value is passed as both ends of the key range, so exactly
    // one colour is transparent.
    uint32_t key = source.desc.format.bitsPerPixel == 8 ? source.keyIndex
                                                         : ScreenSurfaceColourValue(source, source.keyColour);
    source.surface->SetColorKey(DDCKEY_SRCBLT, key, key);
}

} // namespace

// Resets the drawing state but leaves the surface pointer, cached description and key fields
// alone; the two sizes are ignored. An 8-bit surface points at the program's shared palette
// instead of owning one.
void InitScreenSurface(QvScreenSurface& surface, int32_t, int32_t, uint32_t bitsPerPixel, uint32_t creationFlags)
{
    surface.drawFlags = 0;
    surface.blendTable = nullptr;
    surface.reserved = 0;
    surface.palette = bitsPerPixel == 8 ? GetLibraryPalette() : nullptr;
    surface.creationFlags = creationFlags;
}

uint32_t ScreenSurfaceColourValue(QvScreenSurface& surface, uint32_t colour)
{
    const QvSurface& desc = GetScreenSurfaceDesc(surface);
    ChannelShift shifts[4];
    SetChannelShifts(desc.format, shifts);
    uint32_t value = 0;
    // Each shift places one channel where the surface's masks want it, and OR joins the four parts
    // into one pixel value.
    for (const ChannelShift& shift : shifts)
        value |= shift.Apply(colour);
    return value;
}

// Overwrites the surface pointer without releasing an earlier one, so release that first, as
// OffscreenSurfaceHolder::Create does. On failure the surface is left untouched.
int CreateOffscreenSurface(int32_t width, int32_t height, uint32_t caps, QvScreenSurface& surface)
{
    DisplayDevice* device = GetOffscreenSurfaceDevice();
    if (!device || width <= 0 || height <= 0)
        return -1;
    DisplaySurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.caps = caps | DDSCAPS_OFFSCREENPLAIN;
    DisplaySurface* made = nullptr;
    if (device->CreateSurface(desc, &made) != DD_OK)
        return -1;
    surface.surface = made;
    DisplaySurfaceDesc actual;
    // No pixel format was requested, so the depth is read back from the surface made; it decides
    // whether a palette is attached.
    made->GetSurfaceDesc(actual);
    InitScreenSurface(surface, width, height, actual.format.bitsPerPixel, 0);
    return 0;
}

int ReleaseScreenSurface(QvScreenSurface& surface)
{
    if (surface.surface)
        surface.surface->Release();
    // Clearing the pointer makes a second release harmless and lets the other functions see that
    // there is no surface. The cached description stays.
    surface.surface = nullptr;
    return 0;
}

// Returns 0 only when a lost surface could not be restored; having no surface, or one that is not
// lost, counts as 1. Restoring brings back the memory but not the picture, so the contents must be
// drawn again.
int RestoreScreenSurface(QvScreenSurface& surface)
{
    if (!surface.surface)
        return 1;
    if (surface.surface->IsLost() == DDERR_SURFACELOST)
        return surface.surface->Restore() == DD_OK ? 1 : 0;
    return 1;
}

int32_t LockScreenSurface(QvScreenSurface& surface, uint8_t** pixels)
{
    if (!surface.surface)
        return DDERR_INVALIDPARAMS;
    DisplaySurfaceDesc desc;
    HRESULT hr = surface.surface->Lock(nullptr, desc, DDLOCK_WAIT);
    // A lost surface gets one restore and one more lock; a second failure goes back to the caller
    // as its display code.
    if (hr == DDERR_SURFACELOST && RestoreScreenSurface(surface) == 1)
        hr = surface.surface->Lock(nullptr, desc, DDLOCK_WAIT);
    if (hr < 0)
        return hr;
    // Caches the address and pitch of this lock. The address is valid only until
    // UnlockScreenSurface, though the cache keeps it afterwards.
    UpdateScreenSurfaceDesc(surface, desc);
    if (pixels)
        *pixels = static_cast<uint8_t*>(desc.surface);
    return 0;
}

int32_t UnlockScreenSurface(QvScreenSurface& surface)
{
    if (!surface.surface)
        return DDERR_INVALIDPARAMS;
    return surface.surface->Unlock(nullptr);
}

// With addReference nonzero the caller owns an extra reference and must release it; otherwise the
// pointer is only borrowed. May return null.
DisplaySurface* GetDirectDrawSurface(QvScreenSurface& surface, int addReference)
{
    if (addReference && surface.surface)
        surface.surface->AddRef();
    return surface.surface;
}

void UpdateScreenSurfaceDesc(QvScreenSurface& surface, const DisplaySurfaceDesc& desc)
{
    QvSurface& cached = surface.desc;
    cached.data = static_cast<uint8_t*>(desc.surface);
    cached.width = int32_t(desc.width);
    cached.height = int32_t(desc.height);
    cached.pitch = desc.pitch;
    cached.format.bitsPerPixel = desc.format.bitsPerPixel;
    if (desc.format.bitsPerPixel == 8) {
        // The masks of a palettised format mean nothing; they are kept.
        cached.format.palettised = 1;
    } else {
        cached.format.palettised = 0;
        cached.format.redMask = desc.format.redMask;
        cached.format.greenMask = desc.format.greenMask;
        cached.format.blueMask = desc.format.blueMask;
        cached.format.alphaMask = desc.format.alphaMask;
    }
}

// Returns a reference to the cache itself, so a later refresh changes what the caller sees.
// Without a surface, or when the query fails, the last known description is returned unchanged.
QvSurface& GetScreenSurfaceDesc(QvScreenSurface& surface)
{
    DisplaySurfaceDesc desc;
    if (!surface.surface || surface.surface->GetSurfaceDesc(desc) != DD_OK)
        return surface.desc;
    // A query may give no pixel address, so the one from the last lock is carried over instead of
    // being wiped by the update.
    if (!desc.surface)
        desc.surface = surface.desc.data;
    UpdateScreenSurfaceDesc(surface, desc);
    return surface.desc;
}

QvSurface& CopyScreenSurfaceDesc(QvSurface& destination, QvScreenSurface& surface)
{
    destination = GetScreenSurfaceDesc(surface);
    return destination;
}

void FromScreenSurface(QvSurface& destination, QvScreenSurface& surface)
{
    destination.format.bitsPerPixel = 0;
    destination.format.palettised = 0;
    destination.width = 0;
    destination.height = 0;
    const QvSurface& desc = GetScreenSurfaceDesc(surface);
    destination.format = desc.format;
    destination.data = desc.data;
    destination.width = desc.width;
    destination.height = desc.height;
    destination.pitch = desc.pitch;
}

int FillScreenSurface(QvScreenSurface& surface, const QvRect* rect, uint32_t colour, uint8_t paletteIndex,
                      uint32_t extraFlags)
{
    if (!surface.surface)
        return -1;
    const uint32_t bits = GetScreenSurfaceDesc(surface).format.bitsPerPixel;
    DisplayBltFx fx;
    switch (bits) {
    // At 8 bits only the palette index counts and the colour is ignored.
    case 8: fx.fillColour = paletteIndex; break;
    case 16: {
        const uint32_t value = ScreenSurfaceColourValue(surface, colour) & 0xFFFF;
        // The 16-bit pixel is repeated in both halves of the fill value: 0x1234 becomes
        // 0x12341234.
        fx.fillColour = value | value << 16;
        break;
    }
    // At 32 bits the colour is used as it stands, with no shifting to the surface's masks.
    case 32: fx.fillColour = colour; break;
    default: fx.fillColour = ScreenSurfaceColourValue(surface, colour); break;
    }
    DisplayRect area;
    const DisplayRect* target = nullptr;
    if (rect) {
        area = ToDisplayRect(*rect);
        target = &area;
    }
    // The extra flags are toggled, not added: passing DDBLT_WAIT turns waiting off, and passing
    // DDBLT_COLORFILL would remove the fill itself.
    const uint32_t flags = (DDBLT_COLORFILL | DDBLT_WAIT) ^ extraFlags;
    return surface.surface->Blt(target, nullptr, nullptr, flags, &fx) != DD_OK ? -1 : 0;
}

int BlitScreenSurface(QvScreenSurface& destination, int32_t x, int32_t y, QvScreenSurface& source,
                      const QvRect* sourceRect, uint32_t flags)
{
    if (!destination.surface || !source.surface)
        return -1;
    GetScreenSurfaceDesc(destination);
    const QvSurface& sourceDesc = GetScreenSurfaceDesc(source);
    DisplayRect area = sourceRect ? ToDisplayRect(*sourceRect) : WholeOf(sourceDesc);
    if (flags & DDBLTFAST_SRCCOLORKEY)
        SetSourceColourKey(source);
    // Waiting is the default and is toggled, so a caller that passes DDBLTFAST_WAIT gets a blit
    // that does not wait.
    HRESULT hr = destination.surface->BltFast(x, y, source.surface, &area, flags ^ DDBLTFAST_WAIT);
    // Both surfaces are restored because either may be the lost one. The blit is not repeated and
    // -1 is still returned, so the caller must redraw the contents and blit again.
    if (hr == DDERR_SURFACELOST) {
        RestoreScreenSurface(destination);
        RestoreScreenSurface(source);
    }
    return hr != DD_OK ? -1 : 0;
}

int BlitScreenSurfaceScaled(QvScreenSurface& destination, const QvRect* destinationRect, QvScreenSurface& source,
                            const QvRect* sourceRect, uint32_t flags)
{
    if (!destination.surface || !source.surface)
        return -1;
    const QvSurface& destinationDesc = GetScreenSurfaceDesc(destination);
    const QvSurface& sourceDesc = GetScreenSurfaceDesc(source);
    // A null rectangle means the whole surface; differing sizes make the blit stretch or shrink
    // the picture.
    DisplayRect to = destinationRect ? ToDisplayRect(*destinationRect) : WholeOf(destinationDesc);
    DisplayRect from = sourceRect ? ToDisplayRect(*sourceRect) : WholeOf(sourceDesc);
    // As in BlitScreenSurface, passing the wait flag switches waiting off.
    const uint32_t blitFlags = flags ^ DDBLT_WAIT;
    DisplayBltFx fx;
    if (flags & DDBLT_DDFX)
        fx.effects = DDBLTFX_NOTEARING;
    if (flags & DDBLT_KEYSRC)
        SetSourceColourKey(source);
    HRESULT hr = destination.surface->Blt(&to, source.surface, &from, blitFlags, &fx);
    if (hr == DDERR_SURFACELOST) {
        RestoreScreenSurface(destination);
        RestoreScreenSurface(source);
    }
    return hr != DD_OK ? -1 : 0;
}

OffscreenSurfaceHolder::~OffscreenSurfaceHolder()
{
    Release();
}

int OffscreenSurfaceHolder::Create(QvSize size, uint32_t caps)
{
    // The old surface goes first, so if creation then fails an owning holder ends up empty rather
    // than keeping its former surface.
    Release();
    if (CreateOffscreenSurface(size.width, size.height, caps, surface) != 0)
        return -1;
    created = 1;
    return 0;
}

void OffscreenSurfaceHolder::Release()
{
    // A holder marked notOwned never releases its surface, and its created flag stays set.
    // Clearing the flag otherwise makes repeated calls, including the destructor's, do nothing.
    if (created && !notOwned) {
        ReleaseScreenSurface(surface);
        created = 0;
    }
}
