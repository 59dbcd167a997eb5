#pragma once
// CGuiManager: one retained-mode GUI built from a WindowTable. It owns the
// windows and gadgets it builds, takes the owner's mouse-button and
// character events, updates hover, capture and presses once a frame, draws
// the visible windows and converts between the 2560 x 1920 virtual space and
// screen pixels. Main thread only; the owner pointer it is given is handed
// to every callback.
#include <cstdint>

#include "game/gui/Gadget.h"
#include "game/gui/GuiDescriptions.h"
#include "library/gfx/Surface.h"

class CTextInput;

inline constexpr int32_t kVirtualWidth = 2560;
inline constexpr int32_t kVirtualHeight = 1920;
// Mouse buttons as the input callbacks give them.
inline constexpr int32_t kGuiLeftButton = 240;
inline constexpr int32_t kGuiRightButton = 241;
inline constexpr int32_t kGuiMiddleButton = 242;

class CGuiManager {
public:
    CGuiManager();
    // Deletes whatever is still built.
    virtual ~CGuiManager();
    CGuiManager(const CGuiManager&) = delete;
    CGuiManager& operator=(const CGuiManager&) = delete;

    // Builds the GUI of the table; 1.
    int32_t CreateFromTable(WindowTable table, void* owner);
    // Builds the gadget of one record after previous; answers the last
    // gadget of the chain that follows (a text or list box appends its scroll
    // bar), none for a kind outside 0-12.
    CButton* CreateGadget(CWindow* window, const GadgetDescription& record, CButton* previous);
    // Builds the further items of a repeating window from its last record.
    void RepeatLastGadget(CWindow* window, CButton* last, const GadgetDescription& record, void* owner);
    // Deletes every window and gadget and ends a running entry.
    void DeleteGadgets();

    // Once a frame: answers UpdatePointerPosition taken at its start.
    int32_t Update(void* owner);
    // 1 when the pointer is over a window that takes it.
    int32_t UpdatePointerPosition();
    // x, y in screen pixels; state 1 down, 0 up. 1 when the GUI takes it.
    int32_t MouseButtonEvent(int32_t x, int32_t y, int32_t button, int32_t state);
    // One typed character while an entry runs.
    void KeyInput(char16_t character, void* owner);
    // Draws every visible window, the first of the table on top; 1.
    int32_t Draw(void* owner);

    // Copies a wide text into the edit buffer (at most 127 characters).
    void SetText(const char16_t* text);
    int32_t IsTextEntryActive() const { return TextEntryActive || NumberEntryActive ? 1 : 0; }
    // Ends a running text or number entry (its four flags cleared); the
    // text gadget keeps its own text. Owners drop the text focus with it.
    void EndEntry();
    // The first window with that Id; none when no window has it.
    CWindow* FindWindow(int32_t id) const;

    void GetPointerPosition(QvPoint& out);
    void VirtualToScreenPoint(QvPoint& out, const QvPoint& point) const;
    void ScreenToVirtualPoint(QvPoint& out, const QvPoint& point) const;
    void VirtualToScreenRect(QvRect& out, const QvRect& rect) const;

    // Plays the press (pressed 1) or release sample of row soundIndex +
    // partOffset; nothing for index 0, a zero sample or a row past the table.
    void PlayGadgetSound(int32_t pressed, int32_t soundIndex, int32_t partOffset);
    // Forgets the captured gadget, the pending click and the buttons.
    void ClearPressedGadget();

    CWindow* FirstWindow() const { return RootWindow.Next; }
    const QvRect& TopLevelArea() const { return m_topLevelArea; }
    // The owner last handed to CreateFromTable, Update or Draw.
    void* Owner() const { return m_owner; }
    // Re-reads the screen size from the display.
    void RefreshScreenSize();

    // Screen size in pixels; 0 before a mode is set.
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    int32_t PointerOverGui = 0;
    int32_t TextEntryActive = 0;
    int32_t NumberEntryActive = 0;
    int32_t ModalTextEntry = 0;      // a file-name entry that holds all pointer input
    int32_t AllowAnyCharacter = 0;   // lifts the file-name filter of a modal entry
    int32_t TextCommitted = 0;       // Enter ended the entry
    int32_t Spare = 0;
    CWindow RootWindow;              // heads the list; never drawn or tested
    CWindow* LastWindow = nullptr;
    CWindow* ProcessedWindow = nullptr;   // during update and draw, for the callbacks
    CButton* ActiveGadget = nullptr;      // the captured gadget
    CButton* HoveredGadget = nullptr;
    CButton* HoveredTooltipGadget = nullptr;
    QvPoint Pointer;                 // screen pixels
    QvPoint ClickPoint;              // virtual units
    int32_t PendingClick = 0;
    int32_t LeftButton = 0;          // 1 down
    int32_t RightButton = 0;
    int32_t MiddleButton = 0;
    char16_t EditBuffer[kGuiTextCapacity] = {};
    int32_t EditLength = 0;
    CTextInput* TextGadget = nullptr;     // the gadget of the running entry

private:
    void AppendCharacter(char16_t character);

    QvRect m_topLevelArea;
    void* m_owner = nullptr;
};
