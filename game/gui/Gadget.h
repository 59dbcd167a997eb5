#pragma once
// The objects a GUI is made of: CGadget, the base that holds a rectangle and
// a hit box; CWindow, a window of a manager's list; CButton, the base of the
// thirteen gadget kinds. Every position is in virtual units (2560 x 1920).
#include <cstdint>

#include "game/gui/GuiDescriptions.h"
#include "library/gfx/Surface.h"

class CGuiManager;

class CGadget {
public:
    virtual ~CGadget() = default;
};

class CWindow : public CGadget {
public:
    // Copies the description's fields; no parent, not hovered, unlinked.
    void Init(const WindowDescription& description, CGuiManager* manager);
    // Computes the window's screen rectangle and draws nothing; 1.
    virtual int32_t Draw();

    // The window's rectangle: the parent's rectangle (the parent window's,
    // or the manager's top-level area) moved by X, Y, with Width and Height.
    void GetRect(QvRect& out) const;
    // {left + HitX, top + HitY, left + HitX + HitWidth, top + HitY + HitHeight}.
    void GetHitRect(QvRect& out) const;
    bool HitTest(const QvPoint& point) const;

    int32_t HitX = 0, HitY = 0, HitWidth = 0, HitHeight = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    WindowDrawCallback OnDraw = nullptr;
    WindowCountCallback OnCount = nullptr;
    int32_t Arg1 = 0, Arg2 = 0, Arg3 = 0, Arg4 = 0, Arg5 = 0;
    int32_t Extra = 0;
    int32_t Id = 0;
    int32_t Visible = 0;
    uint16_t Flags = 0;
    CGuiManager* Manager = nullptr;
    int32_t Hover = 0;               // the pointer was inside the hit rectangle at the last update
    CWindow* Parent = nullptr;       // none for the windows of a table
    CWindow* Previous = nullptr;
    CWindow* Next = nullptr;
    int32_t PassThrough = 0;
    CButton* FirstGadget = nullptr;
    uint16_t Extra2 = 0;
};

class CButton : public CGadget {
public:
    // Fills the common fields from the description, links the gadget after
    // previous (which may be none) and runs the kind's InitFromDescription.
    void Init(CWindow* window, const GadgetDescription& description, CButton* previous);

    // Draws nothing; 1. The owner's argument is the GUI's owner.
    virtual int32_t Draw(void* owner);
    // The gadget's answer to the manager's pointer and buttons: itself to
    // keep the capture, none to release it.
    virtual CButton* MouseInput(void* owner);
    // Param1 = Value1, Param2 = Value2.
    virtual void InitFromDescription(const GadgetDescription& description);

    // The absolute rectangle (Anchor measures X from the window's right edge
    // and Y from its bottom edge).
    void GetRect(QvRect& out) const;
    // {L + HitX, T + HitY, L + 2 HitX + HitWidth, T + 2 HitY + HitHeight} of
    // the rectangle {L, T, R, B}.
    void GetHitRect(QvRect& out) const;
    int32_t HitTest(const QvPoint& point) const;
    // Hover = whether the point lies in the hit rectangle; answers it.
    int32_t UpdateHover(const QvPoint& point);

    bool IsSlider() const { return Type == kGadgetVerticalSlider || Type == kGadgetHorizontalSlider; }
    CGuiManager* Manager() const;
    // The screen rectangle (pixels) of the gadget, through the manager.
    void GetScreenRect(QvRect& out) const;

    // Hit box {HitX, HitY, HitX + HitWidth, HitY + HitHeight}.
    int32_t HitLeft = 0, HitTop = 0, HitRight = 0, HitBottom = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    GadgetFrameCallback OnFrame = nullptr;
    GadgetDrawCallback OnDraw = nullptr;
    int32_t Arg1 = 0, Arg2 = 0, Arg3 = 0;
    int32_t Options = 0;
    int32_t SoundIndex = 0;
    uint8_t Group = 0;
    int32_t State = 0;               // by kind; 1 pressed for the plain buttons
    int32_t RightState = 0;
    int32_t Hover = 0;
    GadgetPressCallback OnLeftPress = nullptr;
    GadgetPressCallback OnRightPress = nullptr;
    CWindow* Window = nullptr;
    int32_t ShowWindowId = 0;
    int32_t HidesWindow = 0;
    // 1 takes the pointer; 0 neither takes it nor hovers; other values hover
    // without taking presses (3 draws disabled, 2 a placeholder label).
    int32_t Enabled = 1;
    uint16_t Anchor = 0;
    int32_t Param1 = 0;
    int32_t Param2 = 0;
    int32_t TooltipId = 0;
    int8_t Type = 0;
    int32_t KeyId = 0;
    CButton* Previous = nullptr;
    CButton* Next = nullptr;

protected:
    // Shows the window of ShowWindowId, or hides it (an unknown id: nothing).
    void ShowTargetWindow(int32_t visible) const;
};

// The two start-up flags that change how the front end's gadgets are built:
// while the first is set (the front end runs over its 3-D scene) and the
// second clear, a gadget whose Value2 has a low half and whose HitX is not 1
// shows no window when pressed. Both 0 at start.
extern uint8_t FrontEnd3DScene;
extern uint8_t FrontEndDirectMenus;
