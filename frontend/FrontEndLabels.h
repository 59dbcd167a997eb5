#pragma once
// The front end's labels and the draw callbacks of its window table. Menu
// buttons and window titles are rendered once per entry with a glow and
// blended every frame; every other text is drawn live with the text
// renderer. Draw callbacks are called as (gadget, front end) by the GUI's
// draw pass, onto the locked draw surface.
#include <cstdint>

#include "frontend/FrontEndArt.h"

class CButton;
class CFrontEndComponent;

// The label strips of a window's menu buttons (click buttons drawn by
// DrawMenuButton with a label) into hover slot slot, in font font (1-9).
// Labels past the 30th are not built (one log line); their buttons draw
// nothing. 1, or 0 when nothing could be built.
int32_t BuildMenuLabelStrips(CFrontEndComponent& frontEnd, int32_t window, int32_t slot, int32_t font);
// The same for a window's text boxes drawn by DrawMenuButton, followed by
// the caller's entries.
int32_t BuildListLabelStrips(CFrontEndComponent& frontEnd, int32_t window, int32_t slot, const ListLabelEntry* entries,
                             int32_t count, int32_t font);
// Frees the strips of a slot and forgets its labels.
void FreeLabelStrips(int32_t slot);
// The 23 title labels; 0 when a surface cannot be allocated.
int32_t BuildTitleLabels();
void FreeTitleLabels();
// Renders a text with its glow into the record's glow surface; false when
// the font is not 1-9, the text draws nothing or its box cannot be cut.
bool RenderGlowLabel(GlowLabelRecord& record);

// Clears the hover fade of every button index.
void ResetLabelFade();

void DrawMenuButton(CButton* gadget, void* owner);
// Label index of a slot's strip (built with the front end's art) for the
// gadget, with its hover, sample and glow fade as DrawMenuButton draws them;
// nothing when that label is not built.
void DrawStripLabel(CButton* gadget, CFrontEndComponent& frontEnd, int32_t slot, int32_t index);
// The index of the label built in a slot for a gadget key and text id; -1
// when there is none (text id 0 included).
int32_t FindStripLabel(int32_t slot, int32_t gadgetKey, int32_t textId);
// Arg2: a title label index, or kWindowTitleLabel for the title of the
// gadget's window.
void DrawTitleLabel(CButton* gadget, void* owner);
inline constexpr int32_t kWindowTitleLabel = -1;
// The title label of a window (the table's title text of each window); -1
// for a window without one.
int32_t WindowTitleLabel(int32_t window);
void DrawLogo(CButton* gadget, void* owner);
void DrawConfirmButton(CButton* gadget, void* owner);
void DrawCancelButton(CButton* gadget, void* owner);
void DrawToggleBox(CButton* gadget, void* owner);
// GetText(Arg2) in font Font (2-7): colour by the high half of Options
// (1 pale, 2 orange, 3 grey, else the font's), alignment by its low half.
template <int32_t Font>
void DrawTextLabel(CButton* gadget, void* owner);
extern template void DrawTextLabel<2>(CButton*, void*);
extern template void DrawTextLabel<3>(CButton*, void*);
extern template void DrawTextLabel<4>(CButton*, void*);
extern template void DrawTextLabel<5>(CButton*, void*);
extern template void DrawTextLabel<6>(CButton*, void*);
extern template void DrawTextLabel<7>(CButton*, void*);
void DrawCustomMessage(CButton* gadget, void* owner);
void DrawStatusLine(CButton* gadget, void* owner);
void DrawFooterLine(CButton* gadget, void* owner);
void DrawLevelPicture(CButton* gadget, void* owner);
