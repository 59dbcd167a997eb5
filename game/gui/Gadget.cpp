/*
 * Holds the base behaviour of windows and gadgets: filling them from descriptions, working out
 * their rectangles and testing points against them. Positions are stored as offsets and resolved
 * on each request, from gadget to window to parent window and finally the manager's top-level
 * area, so moving a window carries its contents along. Layout and hit tests work in virtual units,
 * and the manager converts to screen units for drawing. Gadgets reach the manager through their
 * window, which must be initialised with it first.
 */
#include "game/gui/Gadget.h"

#include "game/gui/GuiManager.h"

// Both flags are read in CButton::Init, so they must be set before the gadgets are initialised; a
// later change does not alter a ShowWindowId already stored.
uint8_t FrontEnd3DScene = 0;
uint8_t FrontEndDirectMenus = 0;

// ---- CWindow ----------------------------------------------------------------------------

void CWindow::Init(const WindowDescription& description, CGuiManager* manager)
{
    HitX = description.HitX;
    HitY = description.HitY;
    HitWidth = description.HitWidth;
    HitHeight = description.HitHeight;
    X = description.X;
    Y = description.Y;
    Width = description.Width;
    Height = description.Height;
    OnDraw = description.OnDraw;
    OnCount = description.OnCount;
    Arg1 = description.Arg1;
    Arg2 = description.Arg2;
    Arg3 = description.Arg3;
    Arg4 = description.Arg4;
    Arg5 = description.Arg5;
    Extra = description.Extra;
    Id = description.Id;
    Visible = description.Visible;
    Flags = description.Flags;
    Manager = manager;
    Hover = 0;
    // The links start out empty, so a parent, sibling or gadget list has to be attached after
    // Init. Running Init again on a window in use would drop them.
    Parent = nullptr;
    Next = nullptr;
    PassThrough = description.PassThrough;
    FirstGadget = nullptr;
    Extra2 = description.Extra2;
}

int32_t CWindow::Draw()
{
    QvRect rect, screen;
    GetRect(rect);
    if (Manager)
        Manager->VirtualToScreenRect(screen, rect);
    return 1;
}

// Recurses up the parent chain, so offsets add up: with a parent whose left edge is 100, an X of
// 20 and a Width of 50 give left 120 and right 170.
void CWindow::GetRect(QvRect& out) const
{
    QvRect parent;
    if (Parent)
        Parent->GetRect(parent);
    else if (Manager)
        parent = Manager->TopLevelArea();
    out.left = parent.left + X;
    out.top = parent.top + Y;
    out.right = out.left + Width;
    out.bottom = out.top + Height;
}

// The hit box is offset from the window's corner and is not clipped to the window, so it may be
// smaller or larger than the visible area.
void CWindow::GetHitRect(QvRect& out) const
{
    QvRect rect;
    GetRect(rect);
    out.left = rect.left + HitX;
    out.top = rect.top + HitY;
    out.right = rect.left + HitX + HitWidth;
    out.bottom = rect.top + HitY + HitHeight;
}

bool CWindow::HitTest(const QvPoint& point) const
{
    QvRect hit;
    GetHitRect(hit);
    // Right and bottom edges are excluded: left 10 and right 15 accept 10 to 14. Boxes that share
    // an edge therefore never both match, and an empty box matches nothing.
    return point.x >= hit.left && point.x < hit.right && point.y >= hit.top && point.y < hit.bottom;
}

// ---- CButton ----------------------------------------------------------------------------

void CButton::Init(CWindow* window, const GadgetDescription& description, CButton* previous)
{
    Window = window;
    Group = description.Group;
    OnLeftPress = description.OnLeftPress;
    OnRightPress = description.OnRightPress;
    HidesWindow = description.HidesWindow;
    TooltipId = description.TooltipId;
    Anchor = description.Anchor;
    OnFrame = description.OnFrame;
    OnDraw = description.OnDraw;
    Arg1 = description.Arg1;
    Arg2 = description.Arg2;
    Arg3 = description.Arg3;
    Options = description.Options;
    SoundIndex = description.SoundIndex;
    Type = description.Type;
    KeyId = description.KeyId;
    X = description.X;
    Y = description.Y;
    Width = description.Width;
    Height = description.Height;
    HitLeft = description.HitX;
    HitTop = description.HitY;
    HitRight = description.HitX + description.HitWidth;
    HitBottom = description.HitY + description.HitHeight;
    State = 0;
    RightState = 0;
    Hover = 0;
    Enabled = 1;
    Next = nullptr;
    Previous = previous;
    // Joins the gadget to the end of the chain that radio buttons walk to find their group.
    // Window->FirstGadget is not touched here.
    if (previous)
        previous->Next = this;
    // Over the front end's 3-D scene its menus are reached through the scene,
    // not through the windows a gadget would show.
    const bool dropShow = FrontEnd3DScene != 0 && (description.Value2 & 0xFFFF) != 0 && FrontEndDirectMenus == 0 &&
                          description.HitX != 1;
    // An id of 0 makes ShowTargetWindow do nothing. With the scene on and direct menus off, a
    // Value2 of 5 and HitX of 0 drop the id, while HitX of 1 keeps it. Only the low 16 bits of
    // Value2 count, so 0x10000 keeps it too.
    ShowWindowId = dropShow ? 0 : description.ShowWindowId;
    // Kept last because it is virtual: an override may replace defaults set above, as the radio
    // button does with State.
    InitFromDescription(description);
}

int32_t CButton::Draw(void*) { return 1; }

CButton* CButton::MouseInput(void*) { return nullptr; }

void CButton::InitFromDescription(const GadgetDescription& description)
{
    Param1 = description.Value1;
    Param2 = description.Value2;
}

CGuiManager* CButton::Manager() const { return Window ? Window->Manager : nullptr; }

void CButton::GetRect(QvRect& out) const
{
    QvRect window;
    if (Window)
        Window->GetRect(window);
    // With a right or bottom anchor, X or Y is the distance inward from that edge. For a window
    // right edge of 640, X 10 and Width 100 give right 630 and left 530.
    if (Anchor & kAnchorRight) {
        out.right = window.right - X;
        out.left = out.right - Width;
    } else {
        out.left = window.left + X;
        out.right = out.left + Width;
    }
    if (Anchor & kAnchorBottom) {
        out.bottom = window.bottom - Y;
        out.top = out.bottom - Height;
    } else {
        out.top = window.top + Y;
        out.bottom = out.top + Height;
    }
}

void CButton::GetHitRect(QvRect& out) const
{
    // The hit box keeps its corners as offsets: its right edge lies HitX +
    // HitWidth beyond its left edge, as the tables are laid out for.
    QvRect rect;
    // Starting from the resolved rectangle means the hit box follows the anchoring as well.
    GetRect(rect);
    out.left = rect.left + HitLeft;
    out.top = rect.top + HitTop;
    out.right = rect.left + HitLeft + HitRight;
    out.bottom = rect.top + HitTop + HitBottom;
}

int32_t CButton::HitTest(const QvPoint& point) const
{
    QvRect hit;
    GetHitRect(hit);
    return point.x >= hit.left && point.x < hit.right && point.y >= hit.top && point.y < hit.bottom ? 1 : 0;
}

int32_t CButton::UpdateHover(const QvPoint& point)
{
    // The result is stored as well as returned, so Hover holds 0 or 1 from the latest call.
    Hover = HitTest(point);
    return Hover;
}

void CButton::GetScreenRect(QvRect& out) const
{
    QvRect rect;
    GetRect(rect);
    // Cleared first so that a gadget without a manager yields an empty rectangle instead of
    // leaving the caller's old values.
    out = {};
    if (CGuiManager* manager = Manager())
        manager->VirtualToScreenRect(out, rect);
}

void CButton::ShowTargetWindow(int32_t visible) const
{
    if (ShowWindowId == 0)
        return;
    if (CGuiManager* manager = Manager())
        if (CWindow* window = manager->FindWindow(ShowWindowId))
            window->Visible = visible;
}
