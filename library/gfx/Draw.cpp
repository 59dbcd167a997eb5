/*
 * Keeps one global drawing state and passes each figure to the routine table chosen for the
 * target's bit depth. A target has to be set first; that also resets the view to the whole surface
 * and the clip to the visible part of it. Setting a view resets the clip again, so a custom clip
 * goes in after the view. Most figure calls first test a bounding box against the clip and drop
 * what is plainly outside, while exact clipping is left to the table's routines. Without a target
 * the figure calls do nothing.
 */
#include "library/gfx/Draw.h"

#include <algorithm>

#include "library/Box.h"

#include "library/gfx/DrawRoutines.h"
#include "library/gfx/ScreenSurface.h"

namespace {

QvDrawState g_state;

// Forgetting the target clears only the surface pointer and leaves the table set, so the surface
// test is what stops drawing afterwards.
bool HasTarget()
{
    return g_state.surface != nullptr && g_state.table != nullptr;
}

// The corners may come in any order, because IsBoxVisible normalises its copy; DrawLine relies on
// this for lines running left or up.
bool BoxVisible(int32_t l, int32_t t, int32_t r, int32_t b)
{
    QvRect box{l, t, r, b};
    return IsBoxVisible(&box) != 0;
}

} // namespace

const QvDrawState& GetDrawState()
{
    return g_state;
}

void SetDrawSurface(QvSurface* surface)
{
    if (surface == nullptr) {
        g_state.surface = nullptr;
        return;
    }
    // The surface must be stored before SetDrawViewRect runs, since that function returns early
    // without one and reads size, pitch and data from it.
    g_state.surface = surface;
    g_state.origin = surface->data;
    SetDrawViewRect(nullptr);
    g_state.table = &DrawRoutinesForBits(surface->format.bitsPerPixel);
    SetChannelShifts(surface->format, g_state.shifts);
}

void SetDrawSurfaceWithModes(QvSurface* surface, uint32_t drawFlags, const uint8_t* blendTable,
                             const uint8_t* remapTable)
{
    if (surface == nullptr) {
        g_state.surface = nullptr;
        return;
    }
    // The modes stay in force until the next call here; plain SetDrawSurface changes the target
    // but keeps them.
    g_state.drawFlags = drawFlags;
    g_state.blendTable = blendTable;
    g_state.remapTable = remapTable;
    SetDrawSurface(surface);
}

void SetDrawScreenSurface(QvScreenSurface* surface)
{
    if (surface == nullptr) {
        g_state.surface = nullptr;
        return;
    }
    SetDrawSurfaceWithModes(&GetScreenSurfaceDesc(*surface), surface->drawFlags, surface->blendTable,
                            surface->remapTable);
}

// Returns 1 when some of the view lies on the surface, else 0. With a pitch of 640 and one byte
// per pixel, a view starting at (10, 5) puts the origin 5 * 640 + 10 = 3210 bytes past the surface
// data.
int SetDrawViewRect(const QvRect* rect)
{
    if (g_state.surface == nullptr)
        return 0;
    const QvSurface& s = *g_state.surface;
    if (rect != nullptr) {
        g_state.view = *rect;
        g_state.view.Normalise();
    } else {
        g_state.view = QvRect{0, 0, s.width, s.height};
    }
    // The origin may lie outside the pixels when the view does; the clip
    // keeps every drawn pixel inside the surface.
    g_state.origin = s.data + static_cast<ptrdiff_t>(g_state.view.top) * s.pitch +
                     static_cast<ptrdiff_t>(g_state.view.left) * static_cast<ptrdiff_t>(s.BytesPerPixel());
    // The clip is stored relative to the view's corner, so the old one would denote different
    // pixels once the view moves.
    return ResetClipRect();
}

// Intersects the request with the view, then with the surface, and returns 0 if nothing is left.
// Example: view {-20, 10, 100, 90} on a 64 by 48 surface with a null rect starts as {0, 0, 120,
// 80} and ends as {20, 0, 84, 38}.
int SetClipRect(const QvRect* rect)
{
    if (g_state.surface == nullptr)
        return 0;
    const QvSurface& s = *g_state.surface;
    const QvRect& v = g_state.view;
    // In 64 bits: a view far outside the surface must not wrap.
    const int64_t viewW = static_cast<int64_t>(v.right) - v.left, viewH = static_cast<int64_t>(v.bottom) - v.top;
    int64_t l = 0, t = 0, r = viewW, b = viewH;
    if (rect != nullptr) {
        QvRect n = *rect;
        n.Normalise();
        l = std::max<int64_t>(n.left, 0);
        t = std::max<int64_t>(n.top, 0);
        r = std::min<int64_t>(n.right, viewW);
        b = std::min<int64_t>(n.bottom, viewH);
        if (l >= r || t >= b) {
            // The steps below only raise l and t and lower r and b, so an empty request stays
            // empty.
            r = l;
            b = t;
        }
    }
    // In view coordinates the surface's left edge is at -v.left and its right edge at width -
    // v.left; the same holds vertically.
    l = std::max<int64_t>(l, -static_cast<int64_t>(v.left));
    t = std::max<int64_t>(t, -static_cast<int64_t>(v.top));
    r = std::min<int64_t>(r, static_cast<int64_t>(s.width) - v.left);
    b = std::min<int64_t>(b, static_cast<int64_t>(s.height) - v.top);
    if (l < r && t < b) {
        g_state.clip = QvRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                              static_cast<int32_t>(b)};
        return 1;
    }
    g_state.clip = QvRect{0, 0, 0, 0};
    return 0;
}

int ResetClipRect()
{
    return SetClipRect(nullptr);
}

const QvRect* GetClipRect()
{
    return &g_state.clip;
}

// A null rectangle counts as invisible, which is why the rectangle calls can pass theirs on
// unchecked.
int IsBoxVisible(const QvRect* rect)
{
    if (rect == nullptr)
        return 0;
    // Both taken with inclusive right and bottom edges: generous by one
    // pixel, a quick rejection only; the routines clip exactly.
    QvBox box{rect->left, rect->top, rect->right, rect->bottom};
    box.Normalise();
    const QvBox clip{g_state.clip.left, g_state.clip.top, g_state.clip.right, g_state.clip.bottom};
    return box.Overlaps(clip);
}

// Null until a first target is set; after the target is forgotten it still returns the last table.
DrawRoutineTable* GetDrawRoutineTable()
{
    return g_state.table;
}

void PlotPixel(int32_t x, int32_t y, uint32_t colour, uint8_t index)
{
    if (HasTarget())
        g_state.table->PlotPixel(x, y, QvColour{colour, index});
}

void DrawRect(const QvRect* rect, uint32_t colour, uint8_t index)
{
    if (HasTarget() && IsBoxVisible(rect))
        g_state.table->DrawRect(rect, QvColour{colour, index});
}

void DrawRectOutline(const QvRect* rect, uint32_t colour, uint8_t index)
{
    if (HasTarget() && IsBoxVisible(rect))
        g_state.table->DrawRectOutline(rect, QvColour{colour, index});
}

void FillRect(const QvRect* rect, uint32_t colour, uint8_t index)
{
    if (HasTarget() && IsBoxVisible(rect))
        g_state.table->FillRect(rect, QvColour{colour, index});
}

// Null means the whole clip here, whereas FillRect draws nothing for null.
void FillRectOrClip(const QvRect* rect, uint32_t colour, uint8_t index)
{
    if (rect == nullptr) {
        // A copy: the routine must not see the clip change under it.
        const QvRect clip = g_state.clip;
        FillRect(&clip, colour, index);
    } else {
        FillRect(rect, colour, index);
    }
}

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, uint8_t index)
{
    if (HasTarget() && BoxVisible(x1, y1, x2, y2))
        g_state.table->DrawLine(x1, y1, x2, y2, QvColour{colour, index});
}

void DrawHorizontalLine(int32_t x, int32_t y, int32_t length, uint32_t colour, uint8_t index)
{
    // A negative length gives a reversed box that is normalised later: x = 50 with length -20 is
    // tested as 30 to 50.
    if (HasTarget() && BoxVisible(x, y, static_cast<int32_t>(static_cast<int64_t>(x) + length), y + 1))
        g_state.table->DrawHorizontalLine(x, y, length, QvColour{colour, index});
}

void DrawVerticalLine(int32_t x, int32_t y, int32_t length, uint32_t colour, uint8_t index)
{
    if (HasTarget() && BoxVisible(x, y, x + 1, static_cast<int32_t>(static_cast<int64_t>(y) + length)))
        g_state.table->DrawVerticalLine(x, y, length, QvColour{colour, index});
}

void DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, uint8_t index)
{
    // The circle reaches x + radius itself, so the inclusive edges of the visibility test matter:
    // centre 100 and radius 10 cover 90 to 110.
    if (HasTarget() && BoxVisible(x - radius, y - radius, x + radius, y + radius))
        g_state.table->DrawCircle(x, y, radius, QvColour{colour, index});
}

void DrawCircleOutline(int32_t x, int32_t y, int32_t radius, uint32_t colour, uint8_t index)
{
    if (HasTarget() && BoxVisible(x - radius, y - radius, x + radius, y + radius))
        g_state.table->DrawCircleOutline(x, y, radius, QvColour{colour, index});
}

void FillCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, uint8_t index)
{
    if (HasTarget() && BoxVisible(x - radius, y - radius, x + radius, y + radius))
        g_state.table->FillCircle(x, y, radius, QvColour{colour, index});
}

void DrawDebugText(int32_t x, int32_t y, const char* text, uint32_t colour, uint8_t index)
{
    // No box is tested, as the extent depends on the text; the table's routine gets the position
    // as given.
    if (HasTarget())
        g_state.table->DrawDebugText(x, y, text, QvColour{colour, index});
}

void DrawSpriteThroughTable(int32_t x, int32_t y, const QvRleSprite* sprite)
{
    if (HasTarget() && sprite != nullptr)
        g_state.table->DrawSprite(x, y, sprite);
}

void DrawSpriteSolidThroughTable(int32_t x, int32_t y, const QvRleSprite* sprite, uint32_t colour, uint8_t index)
{
    if (HasTarget() && sprite != nullptr)
        g_state.table->DrawSpriteSolid(x, y, sprite, QvColour{colour, index});
}
