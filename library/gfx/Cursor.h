#pragma once
// The software mouse cursor: one frame of a cursor image with a hot spot and
// a colour key, drawn by the library at the mouse stage's position.
//
// It draws itself into the draw surface just before each present and, with
// the background-restore option, takes itself out again afterwards. Between
// presents, mouse movement on the input thread redraws it on the front
// surface, at most once every 50 ms, saving and restoring the screen under
// it in off-screen layers. A redraw on the input thread writes only the
// front surface's pixels; the SDL window shows them at the main thread's
// next message pump (the display defers uploads made off that thread).
#include <cstdint>

#include "library/Box.h"
#include "library/Semaphore.h"
#include "library/gfx/Draw.h"
#include "library/gfx/InputEvents.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/Surface.h"

// The cursor's view of the library screen.
class QvCursorScreenView {
public:
    virtual ~QvCursorScreenView() = default;
    virtual QvScreenSurface* FrontSurface();
    virtual QvScreenSurface* DrawSurface();
    // {0, 0, width, height} of the current draw surface, or all 0 while the
    // screen has no display object.
    virtual QvBox* ScreenRect(QvBox* out);
    virtual int IsPageFlipping();
};

// Owns the three layers and does the drawing. Layer 0 holds the frame;
// layers 1 and 2 take turns holding the screen area under the cursor.
class QvCursorRenderer {
public:
    QvCursorRenderer() = default;
    virtual ~QvCursorRenderer();
    QvCursorRenderer(const QvCursorRenderer&) = delete;
    QvCursorRenderer& operator=(const QvCursorRenderer&) = delete;

    void Render(const QvPoint& position, QvScreenSurface* surface);
    void DrawForPresent(const QvPoint& position, QvScreenSurface* front, QvScreenSurface* draw, int restore,
                        int pageFlipping);
    void RestoreAfterPresent(QvScreenSurface* front, QvScreenSurface* draw, int restore, int pageFlipping);
    // Null image: no frame. A frame that is empty, inverted or not wholly
    // inside the image is refused with -1 and changes nothing.
    int32_t* SetImage(int32_t* out, QvScreenSurface* image, const QvRect* frame, const QvPoint& hotSpot);
    void SetColourKey(const QvColour& key);
    void ReleaseLayers();
    void SetScreenRect(const QvBox& rect) { m_screenRect = rect; }

    // State, for the controller and tests.
    int IsActive() const { return m_active; }
    int32_t SavedLayer() const { return m_savedLayer; }
    int32_t SaveLayer() const { return m_saveLayer; }
    int32_t OverlapFlag() const { return m_overlap; }
    const QvBox& LayerScreenRect(int layer) const { return m_layers[layer].screen; }
    const QvBox& LayerSourceRect(int layer) const { return m_layers[layer].source; }
    QvScreenSurface* LayerSurface(int layer) { return &m_holders[layer].surface; }
    int32_t LayerWidth() const { return m_layerWidth; }
    int32_t LayerHeight() const { return m_layerHeight; }

private:
    struct Layer {
        QvBox layer;    // where the data sits in the layer (top-left 0, 0)
        QvBox source;   // the part of the layer that is copied
        QvBox screen;   // where that part came from or goes to on its surface
        QvBox overlap;
        QvScreenSurface* surface = nullptr;
    };
    void ComputeRects(const QvPoint& p);
    bool SaveBackground();
    bool RestorePrevious();
    void DrawImage();
    void ApplyKey(QvScreenSurface& surface);

    uint8_t m_active = 0;
    QvColour m_key{0xFF000000u, 0};
    int32_t m_layerWidth = 0, m_layerHeight = 0;
    int32_t m_frameWidth = 0, m_frameHeight = 0; // 0: no image
    int32_t m_saveLayer = 0;
    int32_t m_savedLayer = 0;
    int32_t m_previousLayer = 0;
    int32_t m_overlap = 0;
    int32_t m_dirty = 0;
    QvBox m_screenRect;
    QvPoint m_hotSpotOffset;
    QvPoint m_lastPosition{0x7FFFFFFF, 0x7FFFFFFF};
    OffscreenSurfaceHolder m_holders[3];
    Layer m_layers[3];
};

// The one renderer, made on first use.
QvCursorRenderer* GetCursorRenderer();

class QvCursorController {
public:
    explicit QvCursorController(QvCursorScreenView* view) : m_view(view) {}
    virtual ~QvCursorController();
    QvCursorController(const QvCursorController&) = delete;
    QvCursorController& operator=(const QvCursorController&) = delete;

    void Init(const QvSharedPoint* position);
    // Redraws on the front surface after mouse movement (input thread).
    void Tick(uint32_t now);
    int32_t* SetImage(int32_t* out, QvScreenSurface* image, const QvRect* frame, const QvPoint& hotSpot);
    void SetColourKey(const QvColour& key);
    int OnEvent(int channel, void* data);

    void SetFrozen(int flag) { m_frozen = flag != 0; }
    void SetBackgroundRestore(int flag) { m_restore = flag != 0; }
    bool IsFrozen() const { return m_frozen; }
    bool BackgroundRestore() const { return m_restore; }
    QvCursorRenderer* Renderer() const { return m_renderer; }
    uint32_t NextRedrawTime() const { return m_nextRedraw; }
    // Waits for the drawing lock: without limit when blocking, else at most
    // 5 ms. True when taken; Unlock gives it back.
    bool TryLock(bool blocking);
    void Unlock();

private:
    QvCursorScreenView* m_view;
    QvSemaphore m_semaphore;
    std::atomic<bool> m_frozen{true};
    std::atomic<bool> m_restore{false};
    // Read by the input thread's redraw before it takes the lock, so both
    // are atomic; they change only under the lock.
    std::atomic<uint32_t> m_nextRedraw{0}; // milliseconds
    uint32_t m_interval = 50;   // milliseconds between movement redraws
    std::atomic<QvCursorRenderer*> m_renderer{nullptr};
    const QvSharedPoint* m_position = nullptr;
};

class QvSoftwareCursor : public QvEventListener {
public:
    explicit QvSoftwareCursor(QvCursorScreenView* view) : m_controller(view) {}
    ~QvSoftwareCursor() override;
    // Lock, renderer, position, screen rectangle; subscribes to channels 0, 1.
    void Init(const QvSharedPoint* position);
    int OnEvent(int channel, void* data) override;
    QvCursorController& Controller() { return m_controller; }

private:
    EventSubscription m_subscription;
    QvCursorController m_controller;
};
