/*
 * Renders the front end's button labels and window titles into surfaces ahead of time, then blends
 * or draws them from GUI draw callbacks. The Build functions measure a text, draw it, derive its
 * glow and keep the result in the shared art set, which also holds the hover fade. Draw callbacks
 * only read what was built, so building has to come first, and a label or title that was not built
 * draws nothing. Other texts pass through DrawLiveText at each draw. Code that redirects drawing
 * or clipping puts the earlier setting back before it returns.
 */
#include "frontend/FrontEndLabels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frontend/FrontEndComponent.h"
#include "game/gui/Buttons.h"
#include "game/gui/GadgetSounds.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/TextSystem.h"
#include "library/gfx/AlphaBlit.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"
#include "sound/SoundSystem.h"

// The position in this table is the title label index: it selects the surfaces and rectangle in
// the art set, and a gadget may carry it directly in Arg2. Reordering the entries therefore
// changes which title such a gadget shows. Text 71 is index 0 and text 140 is index 22.
const int32_t kTitleLabelIds[kTitleLabelCount] = {
    71, 1476, 1403, 2803, 96, 2802, 145, 73, 93, 2800, 94, 95, 98, 168, 162, 141, 149, 2729, 1478, 2801, 372, 1675, 140,
};

namespace {

// Label frames: the hit box is the measured text grown by this many pixels
// on each side, and a frame is as much larger again.
constexpr int32_t kHitMargin = 8;
// Together with kHitMargin this leaves 24 pixels on each side of the measured text, which is room
// for the glow to spread without being cut at the frame's edge.
constexpr int32_t kFrameMargin = 16;
// RenderGlowLabel's box around the drawn text, pixels.
constexpr int32_t kGlowMargin = 6;
constexpr int32_t kDefaultGlowRadius = 3;
// Titles wider than this in font 9 are rendered in font 8.
constexpr int32_t kTitleFont = 9, kNarrowTitleFont = 8, kWidestTitle = 629;
// The hover fade's countdown of drawn frames; it glows fully above this
// frame count and fades through the three part-glow frames below it.
constexpr int8_t kFadeStart = 8;
// Frames 0 to 2 hold the part glows and frame 3 the full glow, without the final text on top.
// Frames 4 and 5 hold the text alone, so a draw blends a glow frame first and a text frame over
// it.
constexpr int32_t kFullGlowFrame = 3, kGreyFrame = 4, kHighlightFrame = 5;
// Ordered by rising strength to match the countdown: DrawStripLabel shows frame countdown - 1, so
// countdown 3 gives 75 % and countdown 1 gives 25 %.
constexpr float kFadeFactors[3] = {0.25f, 0.5f, 0.75f};
// The address book's title gadget, its background tile and where it goes.
constexpr int32_t kAddressBookTitle = 432, kAddressBookTile = 14;
// Fixed position on the draw surface, not relative to the title gadget.
constexpr int32_t kAddressBookTileX = 70, kAddressBookTileY = 74;
// Indexed by StartupStatus. DrawStatusLine lets only 1 and 2 through, so entry 0 just keeps the
// indices aligned.
constexpr int32_t kStatusTexts[3] = {0, 2903, 2904};
constexpr int32_t kFooterText = 3020;
constexpr int32_t kLevelPictureX = 429, kLevelPictureY = 149;

// A callback called without an owner falls back to the global front end component.
CFrontEndComponent& Owner(void* owner)
{
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

// Alpha is set to full, so (255, 176, 51) becomes 0xFFFFB033.
uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

QvFontColour FontColour(const QvColour& colour)
{
    return QvFontColour{colour.colour, colour.index};
}

QvRect Grown(const QvRect& box, int32_t by)
{
    return QvRect{box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// The right and bottom edges are outside, so a point on the border between two touching rectangles
// belongs to one of them only.
bool Inside(const QvRect& rect, const QvPoint& point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The current draw target (the locked draw surface during the GUI's draw).
QvSurface* Target()
{
    return GetDrawState().surface;
}

// Does nothing without a draw target or when the image has no pixels, so callers can pass art that
// was not loaded. A null part passes no cut rectangle to the blit.
void Blend(const QvSurface& image, int32_t x, int32_t y, const QvRect* part = nullptr)
{
    QvSurface* target = Target();
    if (!target || !image.data)
        return;
    AlphaBlendBlit(*target, x, y, image, part, AlphaBlitBlend);
}

QvRect ScreenRect(const CButton* gadget)
{
    QvRect rect;
    gadget->GetScreenRect(rect);
    return rect;
}

// One text of a strip: what it says, the box it is laid out in and its
// alignment (0 left, 1 right, 2 centred; all vertically centred).
struct StripText {
    // Borrowed, not copied: the characters must stay valid until BuildStrips returns.
    const char* text;
    QvRect box;
    int32_t alignment;
    int32_t gadgetKey = 0;
    int32_t textId = 0;     // 0: inline text
};

// Lays text out (drawing when draw is set) in rect with its alignments;
// the box of what was laid out.
QvRect LayOut(const QvRect& rect, const char* text, const QvFont& font, int32_t horizontal, int32_t vertical,
              bool draw)
{
    // A negative alignment leaves the renderer's own default in place, which DrawTextLabel relies
    // on for styles it does not know.
    QvTextRenderer renderer;
    if (horizontal >= 0)
        renderer.SetHorizontalAlignment(horizontal);
    if (vertical >= 0)
        renderer.SetVerticalAlignment(vertical);
    QvRect box;
    if (draw) {
        // A failed draw reports an empty box, which RenderGlowLabel takes as nothing drawn.
        if (renderer.DrawTextInRect(rect, text, font, &box) != 0)
            box.Clear();
    } else {
        renderer.MeasureTextInRect(rect, text, font, &box);
    }
    return box;
}

// Vertical alignment codes. They are a separate set from the horizontal ones, where 2 means
// centred and 1 means right.
constexpr int32_t kMiddle = 2, kTop = 4;

// Works in two passes: the first measures each text to size one surface for the whole slot, the
// second cuts that surface into frames and renders them. The position of a text in the list
// becomes its label index. The old strip is freed first, so a build that fails leaves the slot
// empty and its buttons draw nothing.
int32_t BuildStrips(int32_t slot, const std::vector<StripText>& texts, int32_t fontNumber)
{
    FreeLabelStrips(slot);
    const QvFont* global = GetGlobalFont(fontNumber - 1);
    if (slot < 0 || slot >= kHoverSlots || !global)
        return 0;
    FrontEndArtSet& art = GetFrontEndArt();
    // A copy, because the antialiasing and colour changes below must not reach the global font
    // that other texts use.
    QvFont font = *global;
    font.DisableAntialiasing();

    const int32_t count = std::min<int32_t>(int32_t(texts.size()), kHoverButtons);
    if (int32_t(texts.size()) > kHoverButtons)
        LogMessage("Front end: %d labels for hover slot %d; those past %d are not built\n", int32_t(texts.size()),
                   slot, kHoverButtons);
    if (count == 0)
        return 0;
    struct Plan {
        QvRect measured;
        int32_t width, height, top;
    };
    std::vector<Plan> plans(static_cast<size_t>(count));
    int32_t stripWidth = 0, stripHeight = 0;
    for (int32_t n = 0; n < count; ++n) {
        const StripText& text = texts[size_t(n)];
        Plan& plan = plans[size_t(n)];
        plan.measured = LayOut(text.box, text.text, font, text.alignment, kMiddle, false);
        // A text measured at 100 by 20 pixels gets frames of 148 by 68.
        plan.width = plan.measured.Width() + 2 * (kHitMargin + kFrameMargin);
        plan.height = plan.measured.Height() + 2 * (kHitMargin + kFrameMargin);
        // Labels are stacked from top to bottom, each starting where the previous ones end, with
        // their frames side by side. The strip is as wide as its widest label needs.
        plan.top = stripHeight;
        stripWidth = std::max(stripWidth, plan.width * kLabelFrames);
        stripHeight += plan.height;
    }
    QvSurface& strip = art.Strips[slot];
    strip.Init(QvSize{stripWidth, stripHeight}, PixelFormatARGB8888, nullptr, 0);
    if (strip.Allocate() != 0) {
        strip = QvSurface();
        LogMessage("Front end: no memory for the label strip of hover slot %d\n", slot);
        return 0;
    }
    // Zero alpha makes the pixels transparent. Without this, whatever the allocation left behind
    // would be blended around the text.
    std::memset(strip.data, 0, size_t(strip.pitch) * size_t(strip.height));

    // Rendering redirects the draw surface into the frames, so the caller's surface is kept here
    // and put back after the last label.
    QvSurface* previous = GetDrawState().surface;
    for (int32_t n = 0; n < count; ++n) {
        const StripText& text = texts[size_t(n)];
        const Plan& plan = plans[size_t(n)];
        MenuLabel& label = art.Labels[slot][n];
        for (int32_t k = 0; k < kLabelFrames; ++k)
            strip.GetSubSurface(label.Frames[k],
                                QvRect{k * plan.width, plan.top, (k + 1) * plan.width, plan.top + plan.height});
        // The text is laid out again inside the frame with the same alignment, and the difference
        // between the two results gives Position. For a text 100 pixels wide at screen x 200,
        // centring puts it at 24 in its frame and the frame at 176, while left alignment puts it
        // at 8 and the frame at 192.
        const QvRect inner{kHitMargin, kHitMargin, plan.width - kHitMargin, plan.height - kHitMargin};
        const QvRect inFrame = LayOut(inner, text.text, font, text.alignment, kMiddle, false);
        font.SetColour(FontColour(art.TextColourGrey));
        SetDrawSurface(&label.Frames[kGreyFrame]);
        LayOut(inner, text.text, font, text.alignment, kMiddle, true);
        font.SetColour(FontColour(art.TextColourHighlight));
        SetDrawSurface(&label.Frames[kHighlightFrame]);
        LayOut(inner, text.text, font, text.alignment, kMiddle, true);
        int32_t result = 0;
        // The glow is made from the grey frame, so that text must already be drawn.
        art.Glow.Apply(&result, &label.Frames[kFullGlowFrame], &label.Frames[kGreyFrame], kDefaultGlowRadius,
                       art.TextColourGlow);
        // The part glows are scaled from the full one and so have to follow it.
        for (int32_t k = 0; k < kFullGlowFrame; ++k)
            art.Glow.ScaleAlpha(&result, &label.Frames[k], &label.Frames[kFullGlowFrame], kFadeFactors[k]);
        // The frame stands where its text lies over the measured text.
        label.Position = QvPoint{plan.measured.left - inFrame.left, plan.measured.top - inFrame.top};
        label.Hit = Grown(plan.measured, kHitMargin);
        label.GadgetKey = text.gadgetKey;
        label.TextId = text.textId;
        label.Built = 1;
    }
    SetDrawSurface(previous);
    return 1;
}

CWindow* FindWindow(CFrontEndComponent& frontEnd, int32_t id)
{
    return frontEnd.Gui.FindWindow(id);
}

// Never returns null: text id 0 or a missing text gives an empty string, so the entry still takes
// its place and the indices after it do not shift.
const char* LabelText(int32_t textId)
{
    const char* text = textId ? GetText(uint32_t(textId)) : nullptr;
    return text ? text : "";
}

// The live text drawers: text in font number (1-9) and colour in box.
void DrawLiveText(const QvRect& box, const char* text, int32_t fontNumber, const QvFontColour* colour,
                  int32_t horizontal, int32_t vertical, bool clip)
{
    const QvFont* global = GetGlobalFont(fontNumber - 1);
    if (!global || !text || !*text || !Target())
        return;
    QvFont font = *global;
    if (colour)
        font.SetColour(*colour);
    // Copied by value, since the clip rectangle is replaced below and has to be restored as it
    // was.
    const QvRect previousClip = *GetClipRect();
    if (clip)
        SetClipRect(&box);
    LayOut(box, text, font, horizontal, vertical, true);
    if (clip)
        SetClipRect(&previousClip);
}

} // namespace

int32_t TitleLabelIndex(int32_t textId)
{
    for (int32_t i = 0; i < kTitleLabelCount; ++i)
        if (kTitleLabelIds[i] == textId)
            return i;
    return -1;
}

// Goes through the text id instead of a literal index, so this mapping survives a reordering of
// kTitleLabelIds. Window 2 gives text 71 and index 0, window 9 gives text 141 and index 15.
int32_t WindowTitleLabel(int32_t window)
{
    switch (window) {
    case 2: return TitleLabelIndex(71);
    case 3: return TitleLabelIndex(149);
    case 4: return TitleLabelIndex(94);
    case 5: return TitleLabelIndex(93);
    case 6: return TitleLabelIndex(73);
    case 7: return TitleLabelIndex(1476);
    case 8: return TitleLabelIndex(145);
    case 9: return TitleLabelIndex(141);
    case 10: return TitleLabelIndex(162);
    case 11: return TitleLabelIndex(168);
    case 15: return TitleLabelIndex(96);
    case 16: return TitleLabelIndex(95);
    case 17: return TitleLabelIndex(98);
    case 18: return TitleLabelIndex(2802);
    case 26: case 27: case 42: case 45: return TitleLabelIndex(1478);
    case 30: return TitleLabelIndex(1403);
    case 33: case 34: return TitleLabelIndex(2800);
    case 35: return TitleLabelIndex(2803);
    case 38: case 48: return TitleLabelIndex(1675);
    case 39: return TitleLabelIndex(2729);
    case 40: return TitleLabelIndex(372);
    default: return -1;
    }
}

void FreeLabelStrips(int32_t slot)
{
    if (slot < 0 || slot >= kHoverSlots)
        return;
    // The label frames are cut from the strip, so they are reset together with it. The reset also
    // clears Built, which stops DrawStripLabel from blending them.
    FrontEndArtSet& art = GetFrontEndArt();
    art.Strips[slot].Free();
    art.Strips[slot] = QvSurface();
    for (MenuLabel& label : art.Labels[slot])
        label = MenuLabel();
}

int32_t BuildMenuLabelStrips(CFrontEndComponent& frontEnd, int32_t window, int32_t slot, int32_t font)
{
    std::vector<StripText> texts;
    CWindow* found = FindWindow(frontEnd, window);
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        // Skipped gadgets take no index. A button's Arg3 must therefore equal its position among
        // the buttons accepted here, because DrawMenuButton uses it to pick the label.
        if (gadget->Type != kGadgetClickButton || gadget->OnDraw != DrawMenuButton || gadget->Arg2 == 0)
            continue;
        // The low half of Options is the alignment and the high half is the hover slot: 0x00030002
        // means centred text in slot 3.
        texts.push_back(StripText{LabelText(gadget->Arg2), ScreenRect(gadget), gadget->Options & 0xFFFF,
                                  gadget->KeyId, gadget->Arg2});
    }
    return BuildStrips(slot, texts, font);
}

int32_t BuildListLabelStrips(CFrontEndComponent& frontEnd, int32_t window, int32_t slot, const ListLabelEntry* entries,
                             int32_t count, int32_t font)
{
    std::vector<StripText> texts;
    CWindow* found = FindWindow(frontEnd, window);
    // Text boxes come first and the caller's entries follow, so the index of an entry depends on
    // how many text boxes were accepted. Unlike menu buttons, a text box without a text id still
    // takes an index, with an empty label.
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->Type != kGadgetTextBox || gadget->OnDraw != DrawMenuButton)
            continue;
        texts.push_back(StripText{LabelText(gadget->Arg2), ScreenRect(gadget), gadget->Options & 0xFFFF,
                                  gadget->KeyId, gadget->Arg2});
    }
    for (int32_t i = 0; entries && i < count; ++i) {
        const ListLabelEntry& entry = entries[i];
        CButton* gadget = found ? found->FirstGadget : nullptr;
        while (gadget && gadget->KeyId != entry.GadgetKey)
            gadget = gadget->Next;
        // An entry whose gadget is not in the window is dropped, and later entries move up one
        // index. FindStripLabel finds the actual index of a label that has a text id.
        if (!gadget)
            continue;
        const char* text = entry.TextId ? LabelText(entry.TextId) : (entry.Text ? entry.Text : "");
        texts.push_back(StripText{text, ScreenRect(gadget), gadget->Options & 0xFFFF, entry.GadgetKey, entry.TextId});
    }
    return BuildStrips(slot, texts, font);
}

// The finished picture ends up in GlowSurface, while TextSurface only serves as scratch space for
// the glow. Both must be allocated, cleared and of matching layout, since the same rectangle is
// cut from each. Out is written only on success.
bool RenderGlowLabel(GlowLabelRecord& record)
{
    if (record.Font < 1 || record.Font > 9 || !record.GlowSurface || !record.TextSurface || !record.Text)
        return false;
    const QvFont* global = GetGlobalFont(record.Font - 1);
    if (!global)
        return false;
    FrontEndArtSet& art = GetFrontEndArt();
    QvFont font = *global;
    font.DisableAntialiasing();
    font.SetColour(QvFontColour{record.TextColour, 0});
    QvSurface* previous = GetDrawState().surface;
    SetDrawSurface(record.GlowSurface);
    const QvRect drawn = LayOut(record.Layout, record.Text, font, record.Alignment, kMiddle, true);
    bool done = false;
    if (!drawn.IsEmpty()) {
        // Widened so the glow has room, then limited to the surface so that both cuts stay within
        // it.
        QvRect out = Grown(drawn, kGlowMargin);
        QvRect::Intersect(out, QvRect{0, 0, record.GlowSurface->width, record.GlowSurface->height});
        QvSurface glowPart, textPart;
        if (record.GlowSurface->GetSubSurface(glowPart, out) == 0 &&
            record.TextSurface->GetSubSurface(textPart, out) == 0) {
            const QvColour glowColour =
                record.GlowColour ? QvColour{record.GlowColour, 0} : art.TextColourWarm;
            int32_t result = 0;
            // Three steps: the glow of the hard-edged text goes into the scratch part, a scale by
            // 1.0 brings it back at full strength, and the antialiased text is drawn on top. If
            // the glow fails, the copy is skipped and the text is still drawn.
            art.Glow.Apply(&result, &textPart, &glowPart, record.Radius ? record.Radius : kDefaultGlowRadius,
                           glowColour);
            if (result == 0)
                art.Glow.ScaleAlpha(&result, &glowPart, &textPart, 1.0f);
            font.EnableAntialiasing();
            LayOut(record.Layout, record.Text, font, record.Alignment, kMiddle, true);
            record.Out = out;
            done = true;
        }
    }
    SetDrawSurface(previous);
    return done;
}

void FreeTitleLabels()
{
    FrontEndArtSet& art = GetFrontEndArt();
    for (int32_t i = 0; i < kTitleLabelCount; ++i) {
        art.TitleGlow[i].Free();
        art.TitleGlow[i] = QvSurface();
        art.TitleText[i].Free();
        art.TitleText[i] = QvSurface();
        art.TitleRect[i].Clear();
    }
}

// Returns 0 only when memory runs out, after freeing the titles already made. A title whose text
// cannot be rendered keeps an empty rectangle, which DrawTitleLabel skips, and the build goes on.
int32_t BuildTitleLabels()
{
    FreeTitleLabels();
    FrontEndArtSet& art = GetFrontEndArt();
    for (int32_t i = 0; i < kTitleLabelCount; ++i) {
        QvSurface& glow = art.TitleGlow[i];
        QvSurface& text = art.TitleText[i];
        glow.Init(QvSize{kTitleLabelWidth, kTitleLabelHeight}, PixelFormatARGB8888, nullptr, 0);
        text.Init(QvSize{kTitleLabelWidth, kTitleLabelHeight}, PixelFormatARGB8888, nullptr, 0);
        if (glow.Allocate() != 0 || text.Allocate() != 0) {
            LogMessage("Front end: no memory for the title labels\n");
            FreeTitleLabels();
            return 0;
        }
        GlowLabelRecord record;
        record.Text = LabelText(kTitleLabelIds[i]);
        record.GlowSurface = &glow;
        record.TextSurface = &text;
        record.Layout = QvRect{0, 0, kTitleLabelWidth, kTitleLabelHeight};
        record.TextColour = Rgb(255, 176, 51);
        record.GlowColour = art.TextColourWarm.colour;
        record.Radius = kDefaultGlowRadius;
        record.Alignment = 2;
        // Tries the large font first and the narrow one only if the result is too wide. The width
        // compared includes the 6 pixel glow margin on each side: a 620 pixel text counts as 632
        // and is redone, provided the surface did not cut it. The second result is kept whatever
        // its width.
        for (int32_t font : {kTitleFont, kNarrowTitleFont}) {
            // The second try would otherwise draw over the pixels of the first.
            std::memset(glow.data, 0, size_t(glow.pitch) * size_t(glow.height));
            std::memset(text.data, 0, size_t(text.pitch) * size_t(text.height));
            record.Font = font;
            record.Out.Clear();
            if (!RenderGlowLabel(record) || record.Out.Width() <= kWidestTitle)
                break;
        }
        art.TitleRect[i] = record.Out;
    }
    return 1;
}

// The fade and sample state is kept per button index, not per slot. A fade still running would
// otherwise carry over to the label with the same index in another slot.
void ResetLabelFade()
{
    FrontEndArtSet& art = GetFrontEndArt();
    for (int32_t i = 0; i < kHoverButtons; ++i) {
        art.FadeCountdown[i] = -1;
        art.SamplePlayed[i] = 0;
    }
}

// ---- Draw callbacks ---------------------------------------------------------

int32_t FindStripLabel(int32_t slot, int32_t gadgetKey, int32_t textId)
{
    // Labels built from inline text are stored with id 0 and so cannot be found this way; the
    // caller has to know their index.
    if (slot < 0 || slot >= kHoverSlots || textId == 0)
        return -1;
    const FrontEndArtSet& art = GetFrontEndArt();
    for (int32_t n = 0; n < kHoverButtons; ++n) {
        const MenuLabel& label = art.Labels[slot][n];
        if (label.Built && label.GadgetKey == gadgetKey && label.TextId == textId)
            return n;
    }
    return -1;
}

void DrawMenuButton(CButton* gadget, void* owner)
{
    if (!gadget || !gadget->Enabled)
        return;
    // The high half of Options is the hover slot and the low half of Arg3 the label index, both
    // checked by DrawStripLabel.
    DrawStripLabel(gadget, Owner(owner), (gadget->Options >> 16) & 0xFFFF, gadget->Arg3 & 0xFFFF);
}

void DrawStripLabel(CButton* gadget, CFrontEndComponent& frontEnd, int32_t slot, int32_t index)
{
    if (!gadget || slot < 0 || slot >= kHoverSlots || index < 0 || index >= kHoverButtons)
        return;
    // Cleared before the Built test, so a label that has been freed does not keep reporting a
    // hover.
    frontEnd.HoverFlags[slot][index] = 0;
    FrontEndArtSet& art = GetFrontEndArt();
    const MenuLabel& label = art.Labels[slot][index];
    if (!label.Built)
        return;
    // The GUI's hover covers the whole gadget. The second test narrows it to the text and its
    // margin, so the empty part of a wide button does not light up.
    if (gadget->Hover && Inside(label.Hit, frontEnd.Gui.Pointer)) {
        if (!art.SamplePlayed[index]) {
            if (CSoundSystemInterface* sound = GetSoundSystem())
                sound->PlaySound(0, GetGadgetSoundTable()[kFrontEndBankSoundRow].BankHandle, kLabelHoverSample);
            // Set even without a sound system. It stays set until the fade has run out, so leaving
            // a label and returning during the fade restarts the glow without repeating the sound.
            art.SamplePlayed[index] = 1;
        }
        frontEnd.HoverFlags[slot][index] = 1;
        art.FadeCountdown[index] = kFadeStart;
    }
    // The glow follows the countdown before this frame's step: full while
    // hovered and for four frames after, then 75, 50 and 25 %.
    const int32_t countdown = art.FadeCountdown[index];
    // Hovering sets the countdown to 8. After the pointer leaves, 7 to 5 show the full glow here,
    // 4 reaches the same frame through countdown - 1, and 3 to 1 show the part glows.
    if (countdown > 4)
        Blend(label.Frames[kFullGlowFrame], label.Position.x, label.Position.y);
    else if (countdown >= 1)
        Blend(label.Frames[countdown - 1], label.Position.x, label.Position.y);
    Blend(label.Frames[frontEnd.HoverFlags[slot][index] ? kHighlightFrame : kGreyFrame], label.Position.x,
          label.Position.y);
    // At 0 no glow is drawn, and this step turns the countdown to -1 and allows the sound again.
    // An idle label simply stays at -1.
    if (countdown - 1 < 0) {
        art.FadeCountdown[index] = -1;
        art.SamplePlayed[index] = 0;
    } else {
        art.FadeCountdown[index] = int8_t(countdown - 1);
    }
}

void DrawTitleLabel(CButton* gadget, void* owner)
{
    if (!gadget)
        return;
    (void)owner;
    int32_t index = gadget->Arg2;
    // A window without a title gives -1, which the range test below rejects.
    if (index == kWindowTitleLabel)
        index = gadget->Window ? WindowTitleLabel(gadget->Window->Id) : -1;
    FrontEndArtSet& art = GetFrontEndArt();
    const QvRect box = ScreenRect(gadget);
    if (index >= 0 && index < kTitleLabelCount && art.TitleGlow[index].data && !art.TitleRect[index].IsEmpty()) {
        const QvRect& rect = art.TitleRect[index];
        // Only the rendered part is blended, centred across the gadget and level with its top. A
        // 400 pixel title in a gadget at x 100 that is 600 wide starts at 200.
        Blend(art.TitleGlow[index], box.left + (box.Width() - rect.Width()) / 2, box.top, &rect);
    }
    if (gadget->KeyId == kAddressBookTitle && art.TileLoaded[kAddressBookTile])
        Blend(art.Tiles[kAddressBookTile], kAddressBookTileX, kAddressBookTileY);
}

void DrawLogo(CButton* gadget, void*)
{
    if (!gadget)
        return;
    const QvRect box = ScreenRect(gadget);
    Blend(GetFrontEndArt().Logo, box.left, box.top);
}

namespace {

void DrawCornerButton(CButton* gadget, void* owner, int32_t first)
{
    if (!gadget || !Owner(owner).StartGameOverFrontEnd)
        return;
    const FrontEndArtSet& art = GetFrontEndArt();
    // Each button has three pictures in a row from first: normal, hovered and State 1. State 1
    // wins over hover.
    const int32_t which = gadget->State == 1 ? first + 2 : gadget->Hover ? first + 1 : first;
    const QvRect box = ScreenRect(gadget);
    Blend(art.Buttons[which], box.left, box.top);
}

} // namespace

void DrawConfirmButton(CButton* gadget, void* owner)
{
    DrawCornerButton(gadget, owner, kArtConfirm);
}

void DrawCancelButton(CButton* gadget, void* owner)
{
    DrawCornerButton(gadget, owner, kArtCancel);
}

void DrawToggleBox(CButton* gadget, void* owner)
{
    if (!gadget)
        return;
    const CFrontEndComponent& frontEnd = Owner(owner);
    // Outside the game-over front end, bits 1 and 4 must both be set: flags 7 draw the box, flags
    // 4 do not.
    if (!frontEnd.StartGameOverFrontEnd && (frontEnd.FrontEndFlags & 5) != 5)
        return;
    // CheckState exists only in the check box class, so the type is tested before the cast. Any
    // other gadget shows the unchecked pictures.
    const auto* box = gadget->Type == kGadgetCheckBox ? static_cast<const CCheckBoxButton*>(gadget) : nullptr;
    const int32_t first = box && box->CheckState ? kToggle1 : kToggle0;
    const int32_t which = gadget->State == 1 ? first + 2 : gadget->Hover ? first + 1 : first;
    const QvRect rect = ScreenRect(gadget);
    Blend(GetFrontEndArt().Toggles[which], rect.left, rect.top);
}

template <int32_t Font>
void DrawTextLabel(CButton* gadget, void*)
{
    if (!gadget || gadget->Arg2 == 0)
        return;
    const FrontEndArtSet& art = GetFrontEndArt();
    QvFontColour colour;
    const QvFontColour* chosen = &colour;
    switch ((gadget->Options >> 16) & 0xFFFF) {
    case 1: colour = FontColour(art.TextColourPale); break;
    case 2: colour = QvFontColour{Rgb(255, 176, 51), 0}; break;
    case 3: colour = FontColour(art.TextColourGrey); break;
    // A null colour makes DrawLiveText keep the font's own.
    default: chosen = nullptr; break;
    }
    int32_t horizontal = -1, vertical = -1;
    const int32_t style = gadget->Options & 0xFFFF;
    // Styles 0 to 2 are centred, left and right at middle height; 3 to 5 are left, right and
    // centred at the top. Style 4 is also the one drawn without clipping to the gadget, so its
    // text may run past the box.
    switch (style) {
    case 0: horizontal = 2; vertical = kMiddle; break;
    case 1: horizontal = 0; vertical = kMiddle; break;
    case 2: horizontal = 1; vertical = kMiddle; break;
    case 3: horizontal = 0; vertical = kTop; break;
    case 4: horizontal = 1; vertical = kTop; break;
    case 5: horizontal = 2; vertical = kTop; break;
    default: break;
    }
    DrawLiveText(ScreenRect(gadget), GetText(uint32_t(gadget->Arg2)), Font, chosen, horizontal, vertical,
                 style != 4);
}

// The template body is visible only in this source file, so a new font number needs a line here
// and a matching extern declaration in the header, or callers will not link.
template void DrawTextLabel<2>(CButton*, void*);
template void DrawTextLabel<3>(CButton*, void*);
template void DrawTextLabel<4>(CButton*, void*);
template void DrawTextLabel<5>(CButton*, void*);
template void DrawTextLabel<6>(CButton*, void*);
template void DrawTextLabel<7>(CButton*, void*);

void DrawCustomMessage(CButton* gadget, void* owner)
{
    if (!gadget)
        return;
    const CFrontEndComponent& frontEnd = Owner(owner);
    // The language's encoding takes up to two bytes a character.
    std::vector<char> text(frontEnd.MessageCustomText.size() * 2 + 1, 0);
    // A text that cannot be converted is not drawn at all.
    if (TextToNarrow(frontEnd.MessageCustomText.c_str(), text.data(), text.size()) != 1)
        return;
    const QvFontColour colour = FontColour(GetFrontEndArt().TextColourHighlight);
    DrawLiveText(ScreenRect(gadget), text.data(), 6, &colour, 2, kMiddle, true);
}

void DrawStatusLine(CButton* gadget, void*)
{
    const uint8_t status = GetFrontEndArt().StartupStatus;
    if (!gadget || (status != 1 && status != 2))
        return;
    // Status 1 is shown in yellow and status 2 in red.
    const QvFontColour colour{status == 1 ? Rgb(255, 255, 0) : Rgb(255, 0, 0), 0};
    DrawLiveText(ScreenRect(gadget), GetText(uint32_t(kStatusTexts[status])), 2, &colour, 2, kMiddle, true);
}

void DrawFooterLine(CButton* gadget, void*)
{
    if (!gadget)
        return;
    DrawLiveText(ScreenRect(gadget), GetText(uint32_t(kFooterText)), 2, nullptr, 0, kMiddle, true);
}

void DrawLevelPicture(CButton* gadget, void*)
{
    FrontEndArtSet& art = GetFrontEndArt();
    if (!gadget || art.SetupFocusMode < 1 || art.SetupFocusMode > 3 || !art.LevelPictureLoaded)
        return;
    CDisplay& display = GetDisplay();
    // The GUI draws with the surface locked, while this picture is copied by a surface blit. The
    // lock is released around the blit and taken again only if it was held, so the gadgets drawn
    // next find it as before.
    const bool locked = display.IsLocked();
    if (locked)
        display.UnlockScreen();
    if (QvScreenSurface* back = display.GetDrawSurface())
        BlitScreenSurface(*back, kLevelPictureX, kLevelPictureY, art.LevelPicture, nullptr, 0);
    if (locked)
        display.LockScreen();
}
