#pragma once
// Screen surfaces: a display surface as the 2-D library sees it (the
// screen's primary and back buffers, off-screen surfaces of the front end,
// interface, cursor and loading screens), with the drawing state the 2-D
// drawing API takes over, a colour key and a cached QvSurface description.
//
// Results are 0 for success and -1 for failure unless stated; locks and
// unlocks give the display's own code. Blit and fill flags are combined with
// the default wait flag by exclusive-or: passing the wait flag turns waiting
// off.
#include <cstdint>

#include "library/gfx/PixelConverter.h"
#include "library/gfx/Surface.h"
#include "platform/Display.h"

struct QvScreenSurface {
    uint32_t drawFlags = 0;             // drawing-mode bits of the 2-D drawing API
    const uint8_t* blendTable = nullptr; // 256 x 256 blend table for 8-bit targets, or null
    int32_t reserved = 0;               // copied by SetDrawScreenSurface, read by nothing
    const uint8_t* remapTable = nullptr; // 256-byte palette remap table, or null
    uint32_t keyColour = 0;             // 0xAARRGGBB transparent colour of non-palettised surfaces
    uint8_t keyIndex = 0;               // transparent palette index of 8-bit surfaces
    QvPaletteEntry* palette = nullptr;  // the screen's library palette for 8-bit surfaces
    uint32_t creationFlags = 0;         // screen-mode flags for the screen's records; 0 off-screen
    int32_t spare = 0;
    platform::DisplaySurface* surface = nullptr; // the display surface, or null
    QvSurface desc;                     // cached description; data valid while locked
};

// Draw fields cleared; palette = the library palette at 8 bits, else null;
// the creation flags stored. Width and height are not stored.
void InitScreenSurface(QvScreenSurface& surface, int32_t width, int32_t height, uint32_t bitsPerPixel,
                       uint32_t creationFlags);
// An off-screen surface in the display's format, from the device that the
// current screen mode remembered. -1 without such a device or on failure.
int CreateOffscreenSurface(int32_t width, int32_t height, uint32_t caps, QvScreenSurface& surface);
// Releases the display surface (callers release only surfaces that hold
// one); returns 0.
int ReleaseScreenSurface(QvScreenSurface& surface);
// Locks the whole surface; on a lost surface that restores, locks once more.
int32_t LockScreenSurface(QvScreenSurface& surface, uint8_t** pixels);
int32_t UnlockScreenSurface(QvScreenSurface& surface);
// Colour fill of rect (null: the whole surface); not restored when lost.
int FillScreenSurface(QvScreenSurface& surface, const QvRect* rect, uint32_t colour, uint8_t paletteIndex,
                      uint32_t extraFlags);
// Unscaled blit; flag 1 uses the source colour key, 0x10 turns waiting off.
int BlitScreenSurface(QvScreenSurface& destination, int32_t x, int32_t y, QvScreenSurface& source,
                      const QvRect* sourceRect, uint32_t flags);
// Stretching blit; DDBLT_KEYSRC uses the source colour key, DDBLT_DDFX asks
// for no tearing, DDBLT_WAIT turns waiting off.
int BlitScreenSurfaceScaled(QvScreenSurface& destination, const QvRect* destinationRect, QvScreenSurface& source,
                            const QvRect* sourceRect, uint32_t flags);
// 0 when the surface was lost and its restore failed, else 1.
int RestoreScreenSurface(QvScreenSurface& surface);
platform::DisplaySurface* GetDirectDrawSurface(QvScreenSurface& surface, int addReference);
// Refreshes the cached description from the display and returns it.
QvSurface& GetScreenSurfaceDesc(QvScreenSurface& surface);
void UpdateScreenSurfaceDesc(QvScreenSurface& surface, const platform::DisplaySurfaceDesc& desc);
QvSurface& CopyScreenSurfaceDesc(QvSurface& destination, QvScreenSurface& surface);

// Clears the description's depth, palettised flag and size, then copies the
// screen surface's refreshed description into it.
void FromScreenSurface(QvSurface& destination, QvScreenSurface& surface);

// The pixel value of a 0xAARRGGBB colour in the surface's cached format,
// through the four channel shifts (colour keys and fills).
uint32_t ScreenSurfaceColourValue(QvScreenSurface& surface, uint32_t colour);

// An off-screen surface that releases itself; the software cursor keeps
// three for the screen areas that it saves.
class OffscreenSurfaceHolder {
public:
    OffscreenSurfaceHolder() = default;
    virtual ~OffscreenSurfaceHolder();
    OffscreenSurfaceHolder(const OffscreenSurfaceHolder&) = delete;
    OffscreenSurfaceHolder& operator=(const OffscreenSurfaceHolder&) = delete;

    // Release, then CreateOffscreenSurface; -1 leaves the holder released.
    int Create(QvSize size, uint32_t caps);
    // When created and owned: ReleaseScreenSurface, created = 0.
    void Release();

    QvScreenSurface surface;
    int32_t created = 0;
    int32_t notOwned = 0; // while set, Release leaves the surface alone
};
