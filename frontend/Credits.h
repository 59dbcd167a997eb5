#pragma once
// The credits roller of the credits window (window 40): a fixed list of
// credit lines that rolls upwards through the text gadget 588, one pixel per
// 25 ms and at least one pixel per drawn frame, restarting below the box
// once the last line has left its top.
//
// An entry's name decides its kind: "*" a blank line, "=" a heading that
// shows its role text, anything else a person shown with the role text (role
// 0: none).
#include <cstddef>
#include <cstdint>

#include "library/gfx/Surface.h"

class CButton;

struct CreditEntry {
    const char16_t* Name = nullptr;   // null in the terminator
    int32_t Role = 0;                 // text id; 0 none
};

inline constexpr int32_t kCreditEntryCount = 194;
// Where the first line starts: one box height (pixels at 640 x 480) below
// the box top, so it enters from the bottom edge.
inline constexpr int32_t kCreditsStartOffset = -294;
// Milliseconds per pixel of roll.
inline constexpr uint32_t kCreditsMsPerPixel = 25;
// The role text's right edge lies this many pixels inside its rectangle.
inline constexpr int32_t kCreditsRoleInset = 5;
// Pixels between a name's right edge and its role rectangle.
inline constexpr int32_t kCreditsRoleGap = 16;
// Converted names are cut to this many bytes, terminator included.
inline constexpr size_t kCreditsNameBytes = 512;
// The front end's font of the credit lines.
inline constexpr int kCreditsFont = 3;

// kCreditEntryCount entries and the terminator {null, 0}.
const CreditEntry* CreditEntries();

struct CreditsRoller {
    int32_t FirstEntry = 0;          // index of the entry at the roll's top
    uint32_t PreviousDrawTime = 0;   // ms; 0 before the first frame
    // Pixels by which the first entry's top lies above the box top
    // (negative while it is still below).
    int32_t Offset = kCreditsStartOffset;
};

// The front end's roller.
CreditsRoller& Credits();
void RestartCredits(CreditsRoller& roller);
// Restarts the front end's roller: called on entering the front end and by
// the credits window's back button, so every visit starts afresh.
void RestartCredits();

// What a credits frame draws with: the font's line height, texts, and
// text laid out (measured) or drawn inside a rectangle. Alignment 0 left,
// 1 right; the boxes are the text's bounding boxes in screen pixels.
class CreditsPainter {
public:
    virtual ~CreditsPainter() = default;
    virtual int32_t LineHeight() = 0;
    // The role's text; null when it has none.
    virtual const char* RoleText(int32_t textId) = 0;
    // The name as the renderer's text; false when it cannot be converted.
    virtual bool ConvertName(const char16_t* name, char* buffer, size_t size) = 0;
    virtual QvRect Measure(const QvRect& rect, const char* text, int32_t alignment) = 0;
    virtual QvRect Draw(const QvRect& rect, const char* text, int32_t alignment) = 0;
};

// One frame of the roll in box (screen pixels) at time now (ms): advances
// the roller, then draws from its first entry down until the box bottom.
void DrawCreditsFrame(CreditsRoller& roller, const CreditEntry* entries, const QvRect& box, uint32_t now,
                      CreditsPainter& painter);

// Draws with the front end's font 3 into the display's drawing surface:
// names converted by the text system, role texts from the main text table.
class CreditsFontPainter : public CreditsPainter {
public:
    explicit CreditsFontPainter(int fontSlot = kCreditsFont);
    int32_t LineHeight() override;
    const char* RoleText(int32_t textId) override;
    bool ConvertName(const char16_t* name, char* buffer, size_t size) override;
    QvRect Measure(const QvRect& rect, const char* text, int32_t alignment) override;
    QvRect Draw(const QvRect& rect, const char* text, int32_t alignment) override;

private:
    int m_fontSlot;
};

// The credits gadget's draw callback (owner: the front end): one frame of
// the front end's roller in the gadget's screen box, clipped to it, in the
// highlight colour on the flat front end, else in grey.
void DrawCredits(CButton* gadget, void* owner);
