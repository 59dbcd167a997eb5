/*
 * Draws a cursor in software straight onto the screen surfaces and puts back what it covered.
 * QvSoftwareCursor receives display and present events and hands them to QvCursorController, which
 * uses a semaphore to keep timed redraws apart from presents and surface releases. The controller
 * drives one shared QvCursorRenderer, whose layer 0 holds the cursor picture while layers 1 and 2
 * take turns holding saved background. Each redraw saves the background at the new place, restores
 * the old place and then draws. Around a present the cursor is drawn into the new frame first, and
 * the draw surface can be restored afterwards.
 */
#include "library/gfx/Cursor.h"

#include <new>

#include "library/gfx/Screen.h"

namespace {

constexpr uint32_t kCopyPlain = 0;
constexpr uint32_t kCopyKeyed = 1;
constexpr uint32_t kSystemMemory = 0x800; // layers live in system memory

QvRect ToRect(const QvBox& box)
{
    QvRect r;
    r.Set(box.left, box.top, box.right, box.bottom);
    return r;
}

// Used to carry a box between screen, cursor picture and layer coordinates by the difference of
// their origins.
QvBox Moved(const QvBox& box, int32_t dx, int32_t dy)
{
    return QvBox{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

bool IsEmptyBox(const QvBox& b)
{
    return b.left >= b.right || b.top >= b.bottom;
}

// Copies rect of source onto destination at (x, y); 0 or -1.
int Copy(QvScreenSurface* destination, int32_t x, int32_t y, QvScreenSurface* source, const QvBox& rect,
         uint32_t flags)
{
    // Lets callers pass a surface that may be absent and get a plain failure.
    if (!destination || !source)
        return -1;
    const QvRect r = ToRect(rect);
    return BlitScreenSurface(*destination, x, y, *source, &r, flags);
}

// Channels to subscribe to, closed by the end marker.
const int32_t kCursorChannels[] = {kEventChannelDisplay, kEventChannelPresent, kChannelListEnd};

} // namespace

// ---- screen view ------------------------------------------------------------------------

QvScreenSurface* QvCursorScreenView::FrontSurface()
{
    return &GetPrimarySurface();
}

QvScreenSurface* QvCursorScreenView::DrawSurface()
{
    return GetCurrentDrawSurface();
}

// The box stays empty unless DirectDraw and a draw surface exist, and an empty screen box leaves
// the cursor nowhere to draw.
QvBox* QvCursorScreenView::ScreenRect(QvBox* out)
{
    *out = QvBox{};
    QvScreenSurface* draw = GetCurrentDrawSurface();
    if (GetDirectDraw(0) && draw && draw->surface) {
        const QvSurface& desc = GetScreenSurfaceDesc(*draw);
        *out = QvBox{0, 0, desc.width, desc.height};
    }
    return out;
}

int QvCursorScreenView::IsPageFlipping()
{
    return (GetPrimarySurface().creationFlags & kScreenPageFlip) ? 1 : 0;
}

// ---- renderer ---------------------------------------------------------------------------

namespace {
// Set when the one renderer has been destroyed at exit, so that a cursor
// destroyed after it does not reach it.
bool g_rendererGone = false;
} // namespace

// The address test means another instance being destroyed does not mark the shared one as gone.
QvCursorRenderer::~QvCursorRenderer()
{
    ReleaseLayers();
    if (this == GetCursorRenderer())
        g_rendererGone = true;
}

// Constructed on the first call, so its destruction at exit may come before that of a controller
// created earlier.
QvCursorRenderer* GetCursorRenderer()
{
    static QvCursorRenderer renderer;
    return &renderer;
}

// Forgets the saved background without putting it back on screen. With m_active at 0, Render draws
// nothing until SetImage creates the layers again.
void QvCursorRenderer::ReleaseLayers()
{
    m_savedLayer = 0;
    for (OffscreenSurfaceHolder& holder : m_holders)
        holder.Release();
    m_active = 0;
}

void QvCursorRenderer::ApplyKey(QvScreenSurface& surface)
{
    surface.keyColour = m_key.colour;
    surface.keyIndex = m_key.index;
}

void QvCursorRenderer::SetColourKey(const QvColour& key)
{
    // Kept even when no layers exist; SetImage applies it to the ones it creates.
    m_key = key;
    if (m_active)
        for (OffscreenSurfaceHolder& holder : m_holders)
            ApplyKey(holder.surface);
}

// Works out where the cursor falls and which part is visible. At (5, 3) with offset (-8, -8), a 32
// x 32 frame on a larger screen covers (0, 0)-(29, 27), taken from (3, 5)-(32, 32) of the picture.
void QvCursorRenderer::ComputeRects(const QvPoint& p)
{
    m_lastPosition = p;
    const int32_t left = p.x + m_hotSpotOffset.x;
    const int32_t top = p.y + m_hotSpotOffset.y;
    const QvBox whole{left, top, left + m_frameWidth, top + m_frameHeight};
    Layer& l0 = m_layers[0];
    whole.Intersect(l0.screen, m_screenRect);
    if (!whole.Overlaps(m_screenRect))
        l0.screen = QvBox{left, top, left, top};
    l0.source = Moved(l0.screen, -left, -top);
    if (!l0.surface)
        m_saveLayer = 0;
    // Nothing is visible: no background will be saved and no image drawn, but the old place can
    // still be restored.
    if (IsEmptyBox(l0.screen)) {
        m_saveLayer = 0;
        l0.surface = nullptr;
        m_overlap = 0;
        return;
    }
    m_overlap = 0;
    if (m_saveLayer && m_savedLayer && l0.screen.Overlaps(m_layers[m_savedLayer].screen))
        m_overlap = 1;
    if (m_overlap) {
        Layer& save = m_layers[m_saveLayer];
        Layer& saved = m_layers[m_savedLayer];
        QvBox i;
        // The shared area is found in screen coordinates, then expressed in each layer's own. Old
        // cursor at (100, 100), new at (110, 104), both 32 x 32 and unclipped: it starts at (0, 0)
        // in the new picture and at (10, 4) in the old background.
        l0.screen.Intersect(i, saved.screen);
        l0.overlap = Moved(i, -left, -top);
        save.overlap = Moved(l0.overlap, save.layer.left, save.layer.top);
        saved.overlap = Moved(i, saved.source.left - saved.screen.left, saved.source.top - saved.screen.top);
    }
}

bool QvCursorRenderer::SaveBackground()
{
    if (m_saveLayer == 0)
        return true;
    Layer& l0 = m_layers[0];
    Layer& save = m_layers[m_saveLayer];
    save.screen = l0.screen;
    save.source = Moved(l0.source, save.layer.left, save.layer.top);
    // Remembers which surface the pixels came from, so that they go back to the same one.
    save.surface = l0.surface;
    if (Copy(&m_holders[m_saveLayer].surface, save.source.left, save.source.top, l0.surface, save.screen,
             kCopyPlain) != 0) {
        m_saveLayer = 0;
        return false;
    }
    // The copy above picked up the old cursor where the two places overlap; those pixels are
    // replaced from the old saved background, which has no cursor in it.
    if (m_savedLayer && m_overlap) {
        Layer& saved = m_layers[m_savedLayer];
        if (Copy(&m_holders[m_saveLayer].surface, save.overlap.left, save.overlap.top,
                 &m_holders[m_savedLayer].surface, saved.overlap, kCopyPlain) != 0) {
            m_saveLayer = 0;
            return false;
        }
    }
    return true;
}

// Must run after SaveBackground, which reads the old background before this mixes the new cursor
// into it.
bool QvCursorRenderer::RestorePrevious()
{
    if (m_savedLayer == 0)
        return true;
    Layer& saved = m_layers[m_savedLayer];
    if (m_overlap) {
        // The part of the new cursor that falls inside the old area goes into
        // the old background first, so putting it back does not flash there.
        if (Copy(&m_holders[m_savedLayer].surface, saved.overlap.left, saved.overlap.top, &m_holders[0].surface,
                 m_layers[0].overlap, kCopyKeyed) != 0)
            return false;
    }
    return Copy(saved.surface, saved.screen.left, saved.screen.top, &m_holders[m_savedLayer].surface,
                saved.source, kCopyPlain) == 0;
}

void QvCursorRenderer::DrawImage()
{
    Layer& l0 = m_layers[0];
    if (l0.surface)
        Copy(l0.surface, l0.screen.left, l0.screen.top, &m_holders[0].surface, l0.source, kCopyKeyed);
}

void QvCursorRenderer::Render(const QvPoint& position, QvScreenSurface* surface)
{
    m_layers[0].surface = surface;
    if (!m_active)
        return;
    // Still drawn at this place with the same picture, so there is nothing to do. Without a saved
    // layer the cursor is redrawn even if it has not moved.
    if (m_savedLayer && position.x == m_lastPosition.x && position.y == m_lastPosition.y && !m_dirty)
        return;
    m_dirty = 0;
    ComputeRects(position);
    // Stops before touching the screen, since a cursor drawn without its background saved could
    // not be removed.
    if (!SaveBackground())
        return;
    RestorePrevious();
    DrawImage();
    const int32_t save = m_saveLayer;
    m_savedLayer = save;
    // The layer just filled must survive until the next restore, so the next save goes to the
    // other one. If nothing was saved, the choice avoids m_previousLayer, which a page flip still
    // needs.
    if (save == 1)
        m_saveLayer = 2;
    else if (save == 2)
        m_saveLayer = 1;
    else
        m_saveLayer = m_previousLayer == 2 ? 1 : 2;
}

void QvCursorRenderer::DrawForPresent(const QvPoint& position, QvScreenSurface*, QvScreenSurface* draw, int restore,
                                      int pageFlipping)
{
    // After a flip the former front becomes the draw surface, still showing the old cursor; this
    // layer holds what lies beneath it.
    if (restore && pageFlipping)
        m_previousLayer = m_savedLayer;
    // The draw surface holds a fresh frame: nothing of the cursor is there.
    m_savedLayer = 0;
    Render(position, draw);
}

void QvCursorRenderer::RestoreAfterPresent(QvScreenSurface* front, QvScreenSurface* draw, int restore,
                                           int pageFlipping)
{
    if (restore) {
        // A flip leaves the previous cursor on the draw surface, a blit leaves the one just drawn,
        // so each needs a different layer.
        const int32_t layer = pageFlipping ? m_previousLayer : m_savedLayer;
        if (layer)
            Copy(draw, m_layers[layer].screen.left, m_layers[layer].screen.top, &m_holders[layer].surface,
                 m_layers[layer].source, kCopyPlain);
    }
    // The presented picture, cursor included, is now on the front: the next
    // movement redraw restores the background there.
    if (m_savedLayer)
        m_layers[m_savedLayer].surface = front;
    m_previousLayer = 0;
}

int32_t* QvCursorRenderer::SetImage(int32_t* out, QvScreenSurface* image, const QvRect* frame,
                                    const QvPoint& hotSpot)
{
    if (!image) {
        // No image means a cursor of zero size; the layers stay allocated for the next picture.
        m_frameWidth = m_frameHeight = 0;
        *out = 0;
        return out;
    }
    // The frame must be a non-empty rectangle wholly inside the image.
    if (!frame || !image->surface) {
        *out = kInputInvalid;
        return out;
    }
    const QvSurface& desc = GetScreenSurfaceDesc(*image);
    if (frame->left < 0 || frame->top < 0 || frame->right <= frame->left || frame->bottom <= frame->top ||
        frame->right > desc.width || frame->bottom > desc.height) {
        *out = kInputInvalid;
        return out;
    }
    const int32_t width = frame->right - frame->left;
    const int32_t height = frame->bottom - frame->top;
    // Layers only grow, each side on its own: 32 x 32 followed by a 48 x 16 frame gives 48 x 32.
    if (width > m_layerWidth || height > m_layerHeight) {
        if (m_active && m_savedLayer) {
            // Takes the cursor off the screen: puts the saved background back
            // and draws nothing.
            const QvPoint at{m_layers[0].screen.left, m_layers[0].screen.top};
            // Forces Render past its unmoved test; the null surface then prevents both saving and
            // drawing.
            m_dirty = 1;
            Render(at, nullptr);
        }
        ReleaseLayers();
        if (width > m_layerWidth)
            m_layerWidth = width;
        if (height > m_layerHeight)
            m_layerHeight = height;
    }
    if (!m_active) {
        for (OffscreenSurfaceHolder& holder : m_holders) {
            // All layers or none: one failure releases those already made and leaves m_active at
            // 0.
            if (holder.Create(QvSize{m_layerWidth, m_layerHeight}, kSystemMemory) != 0) {
                for (OffscreenSurfaceHolder& made : m_holders)
                    made.Release();
                *out = -1;
                return out;
            }
            ApplyKey(holder.surface);
        }
        m_savedLayer = 0;
        m_saveLayer = 1;
        m_active = 1;
        m_previousLayer = 0;
    }
    for (Layer& layer : m_layers)
        layer.layer = QvBox{0, 0, m_layerWidth, m_layerHeight};
    m_frameWidth = width;
    m_frameHeight = height;
    // A plain copy keeps key-coloured pixels in layer 0, where the later keyed copies need them.
    if (BlitScreenSurface(m_holders[0].surface, 0, 0, *image, frame, kCopyPlain) != 0) {
        *out = -1;
        return out;
    }
    // Negated so that adding it to the pointer position gives the picture's top-left corner.
    m_hotSpotOffset = QvPoint{-hotSpot.x, -hotSpot.y};
    // A new picture has to be drawn even if the pointer stays still.
    m_dirty = 1;
    *out = 0;
    return out;
}

// ---- controller -------------------------------------------------------------------------

QvCursorController::~QvCursorController()
{
    // The flag is tested before the pointer is used, as the renderer may already have been
    // destroyed at exit.
    if (m_renderer && !g_rendererGone)
        m_renderer.load()->ReleaseLayers();
    m_renderer = nullptr;
}

// A non-blocking call still waits briefly and may return false; Unlock belongs only after a
// successful wait.
bool QvCursorController::TryLock(bool blocking)
{
    return m_semaphore.Handle().Wait(blocking ? platform::kWaitInfinite : 5);
}

void QvCursorController::Unlock()
{
    m_semaphore.Handle().Release(1);
}

void QvCursorController::Init(const QvSharedPoint* position)
{
    TryLock(true);
    m_renderer = GetCursorRenderer();
    // The pointer is kept and read at each redraw, so the point must outlive its use here.
    m_position = position;
    QvBox rect;
    m_renderer.load()->SetScreenRect(*m_view->ScreenRect(&rect));
    Unlock();
}

void QvCursorController::Tick(uint32_t now)
{
    if (!m_renderer || m_frozen.load())
        return;
    // The signed difference survives the clock wrapping: next redraw 0xFFFFFFF0 and now 0x10
    // differ by 32, so the redraw is due.
    if (int32_t(now - m_nextRedraw) <= 0)
        return;
    QvScreenSurface* surface = m_view->FrontSurface();
    if (!surface)
        return;
    // Gives up while a present holds the lock. m_nextRedraw is unchanged, so the next tick tries
    // again.
    if (!TryLock(false))
        return;
    // Read again under the lock: a surface release may have taken it.
    if (m_renderer && m_position) {
        const QvPoint position = *m_position;
        m_renderer.load()->Render(position, surface);
        m_nextRedraw = now + m_interval;
    }
    Unlock();
}

int32_t* QvCursorController::SetImage(int32_t* out, QvScreenSurface* image, const QvRect* frame,
                                      const QvPoint& hotSpot)
{
    TryLock(true);
    if (m_renderer)
        m_renderer.load()->SetImage(out, image, frame, hotSpot);
    else
        *out = 0;
    Unlock();
    // Comes after Unlock because Tick takes the lock itself. It shows the new picture at once if a
    // redraw is due.
    Tick(InputTimeMilliseconds());
    return out;
}

void QvCursorController::SetColourKey(const QvColour& key)
{
    if (m_renderer)
        m_renderer.load()->SetColourKey(key);
}

// Present events come in pairs: the one before takes the lock and the one after releases it,
// whether or not a renderer is attached.
int QvCursorController::OnEvent(int channel, void* data)
{
    if (!data)
        return 0;
    if (channel == kEventChannelPresent) {
        const PresentEvent* event = static_cast<const PresentEvent*>(data);
        if (event->kind == kPresentBeforeBlit || event->kind == kPresentBeforeFlip) {
            // Held until the present ends: no movement redraw may touch the
            // surfaces meanwhile.
            TryLock(true);
            if (m_renderer && m_position)
                m_renderer.load()->DrawForPresent(*m_position, m_view->FrontSurface(), m_view->DrawSurface(), m_restore,
                                           m_view->IsPageFlipping());
        } else if (event->kind == kPresentAfterBlit || event->kind == kPresentAfterFlip) {
            if (m_renderer)
                m_renderer.load()->RestoreAfterPresent(m_view->FrontSurface(), m_view->DrawSurface(), m_restore,
                                                m_view->IsPageFlipping());
            // The present has just drawn the cursor, so the next movement redraw waits a full
            // interval.
            m_nextRedraw = InputTimeMilliseconds() + m_interval;
            Unlock();
        }
    } else if (channel == kEventChannelDisplay) {
        const ScreenEvent* event = static_cast<const ScreenEvent*>(data);
        if (event->kind == kScreenEventRelease) {
            TryLock(true);
            QvCursorRenderer* renderer = m_renderer;
            // Detached under the lock, so a Tick that was waiting finds null when it checks again.
            m_renderer = nullptr;
            if (renderer)
                renderer->ReleaseLayers();
            Unlock();
        } else if (event->kind == kScreenEventModeSet) {
            TryLock(true);
            // Attaches the renderer again with the new screen size. Layers freed by a release are
            // not rebuilt here; that takes a SetImage.
            m_renderer = GetCursorRenderer();
            QvBox rect;
            m_renderer.load()->SetScreenRect(*m_view->ScreenRect(&rect));
            Unlock();
        }
    }
    return 0;
}

// ---- software cursor --------------------------------------------------------------------

QvSoftwareCursor::~QvSoftwareCursor()
{
    // Done before the members are destroyed, so that no event is delivered to a dead controller.
    m_subscription.Unsubscribe();
}

void QvSoftwareCursor::Init(const QvSharedPoint* position)
{
    // The controller is ready before the subscription starts, so the first event finds its
    // renderer and position set.
    m_controller.Init(position);
    m_subscription.Subscribe(kCursorChannels, this);
}

int QvSoftwareCursor::OnEvent(int channel, void* data)
{
    return m_controller.OnEvent(channel, data);
}
