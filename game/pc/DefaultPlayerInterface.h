#pragma once
// CDefaultPlayerInterface: the local player's in-game interface. It builds
// its GUI, buffers and console commands on attach (undoing every step done
// when a later one fails), turns keys, buttons, edge scrolling, level-end
// keys and idle time into player commands once a frame, and releases
// everything on detach. The world changes only through the commands it
// issues, except the level-end Esc's continue-key word, which is the
// interface's own here.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "game/gui/GuiManager.h"
#include "game/pc/Ime.h"
#include "game/pc/PlayerCursor.h"
#include "game/pc/PlayerInterface.h"
#include "game/pc/TextBitmap.h"
#include "game/things/RenderInfo.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/world/ResourceReference.h"
#include "library/Box.h"
#include "library/CommandList.h"
#include "library/FilePath.h"
#include "library/gfx/InputEvents.h"
#include "library/gfx/Surface.h"
#include "library/gfx/TextRender.h"

class CCamera;
class CFileManager;
class CCreature;
struct CreatureTypeData;
class CObject;
struct CFixedVector;
struct GuiSpriteSet;
class CPlayer;
class CWorld;
struct ZKRPlayGuaranteedResult;
struct Matrix3;

inline constexpr int32_t kWorkBufferBytes = 49152;
inline constexpr int32_t kMinimapColourBytes = 2196;     // 549 words
inline constexpr int32_t kPendingHandEntries = 65;
inline constexpr int32_t kPendingHandEntryBytes = 54;
inline constexpr int32_t kChatLineCount = 3;
inline constexpr int32_t kChatLineBytes = 262;           // expiry, colour, 128 wide characters
inline constexpr int32_t kChatTextCharacters = 128;      // the last is always NUL
inline constexpr uint32_t kChatLineLifeMs = 30000;
inline constexpr uint32_t kIdleHintMs = 160000;
inline constexpr uint32_t kIdleLookMs = 180000;
inline constexpr uint32_t kIdleLookEveryMs = 15000;
inline constexpr int32_t kEdgeScrollPixels = 5;
inline constexpr int32_t kScrollAccumulatorLimit = 6;
inline constexpr int32_t kIdleHintCommand = 65;           // world command: queue message 89
inline constexpr int32_t kIdleHintMessage = 89;

// One chat line as it is shown (and as a peer sends it).
struct ChatLine {
    uint32_t Expiry = 0;   // ms of the timer
    uint16_t Colour = 0;   // colour code
    char16_t Text[kChatTextCharacters] = {};
};

class CDefaultPlayerInterface : public CPlayerInterface {
public:
    CDefaultPlayerInterface();
    ~CDefaultPlayerInterface() override;

    int32_t Attach(uint16_t localPlayerId) override;
    void StartPlay() override;
    void Detach() override;
    int32_t ProcessInput(int32_t active) override;
    int32_t CanPlayerAct() override;
    virtual int32_t RebuildGui();
    int32_t DestroyGui() override;
    int32_t CreateGui() override;
    virtual int32_t IsGuiEnabled() { return GuiEnabled; }
    virtual void EnableGui() { GuiEnabled = 1; }
    virtual void DisableGui() { GuiEnabled = 0; }
    virtual void SetInputSuspended(int32_t value) { InputSuspended = value; }
    int32_t SetFlagBit0(int32_t value) override;
    void ShowMessageText(uint16_t colour, const char16_t* text) override;

    // Counts the command and queues it with the game manager; 0 when the
    // ring is full or no manager is attached.
    int32_t IssueCommand(const PlayerCommand& command);
    int32_t IssueCommand(int32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0);
    // Formats "<name>: <text>" (at most 127 characters) and sends the chat
    // record to every machine; receivers keep it when their number is in
    // the mask. 1 when sent.
    int32_t SendChatMessage(int32_t recipientMask, uint16_t colour, const char16_t* text);
    // "<name>: <text>" into out (128 characters, the unused ones 0): the
    // name at most 32 characters, the whole at most 127.
    static void FormatChatLine(char16_t* out, const char16_t* name, const char16_t* text);
    // The 262-byte record: recipient word, colour code, 128 wide characters.
    static void EncodeChatRecord(uint8_t* out, uint32_t recipients, uint16_t colour, const char16_t* text);

    // The callbacks the input facade calls while it is polled.
    void OnKey(uint32_t key, uint32_t pressed, uint32_t modifiers);
    void OnMouseButton(uint32_t button, uint32_t pressed, int32_t x, int32_t y);
    void OnGuiKey(uint32_t event, uint32_t value);

    // Key tests against the player's key table (scan codes; modifiers 1
    // shift, 2 ctrl, 4 alt).
    static int32_t IsActionKey(uint32_t key, int32_t action, uint32_t modifiers, int32_t anyModifiers);
    static int32_t IsActionHeld(int32_t action, uint32_t modifiers, int32_t anyModifiers);

    // Allocation of the attach buffers (a test may refuse one).
    virtual uint8_t* AllocateBuffer(int32_t bytes);

    // --- Pointer: cursor and highlight, the hand's pending list, map tools ---
    // Cursor set-up at attach (flags bit 3, images, freeze, colour key) and
    // the release of images and icons at detach.
    void SetUpCursors();
    // Loads every state's image scaled to the screen, then the tool icons:
    // 0, -1 when an image fails (the rest stay without images), 0 with a
    // missing icon.
    int32_t LoadCursorImages(int32_t screenWidth, int32_t screenHeight);
    void FreeCursorImages();
    // Animates the three cursors, hands the highlight to the bridge and
    // the shown state's frame to the display's cursor.
    void ShowCursor();
    // The state shown: override, else tool, else hand cursor.
    int32_t ShownCursorState() const;
    // Each input pass: the pick under the pointer, the hover highlight and,
    // with decide, the cursor decision.
    void PickUnderPointer(int32_t decide);
    // The pick record at a screen point (tiles included while the tool
    // acts on tiles).
    void PickAt(int32_t x, int32_t y);
    void DecideCursor();
    void DecideHandCursor();
    void DecideSpellCursor();
    void UpdateHoverHighlight(uint32_t now);
    // The hand's pending list.
    int32_t PickUpThing(uint16_t thing, int32_t send);
    int32_t CanPickUpMore();
    int32_t IsInHandOrPending(uint16_t thing);
    int32_t HasThingToDrop();
    uint16_t GetThingShownInHand();
    int32_t CanDropThingAt(uint16_t thing, int32_t column, int32_t row);
    int32_t SendDrop(uint16_t thing, const PickResult& pick);
    void MaintainPendingHand();
    // The right click's drop of the hand's first thing at the pick.
    void DropFromHand(const PickResult& pick);
    PendingHandEntry GetPendingEntry(int32_t index) const;
    void SetPendingEntry(int32_t index, const PendingHandEntry& entry);
    void RemovePendingEntry(int32_t index);
    // Map tools.
    void LeftClick(int32_t pressed, const PickResult& pick);
    void RightClick(int32_t pressed, const PickResult& pick);
    void CancelTool();
    void AbortDrag();
    void ActivateSpecialObject(uint8_t objectType, uint16_t objectTag);
    // The far corner of a drag from (startColumn, startRow) toward (column,
    // row), each axis limited to the maximum drag size.
    static void LimitDragCorner(int32_t startColumn, int32_t startRow, int32_t column, int32_t row,
                                int32_t maxSize, int32_t* outColumn, int32_t* outRow);
    // The maximum drag size of the game's global values (tiles).
    int32_t MaxDragSize() const;

    // --- Control panel: pages, drawing and the creature page ---
    // Queues player command 114 with (value1, value2, 0): level scripts
    // follow the player's GUI presses through it.
    int32_t IssueGuiEventCommand(int32_t value1, int32_t value2);
    // How many items each page lists now (walked in panel order).
    int32_t CountListedRooms();
    int32_t CountListedSpells();             // spells, then the specials
    int32_t CountListedDoors();
    int32_t CountListedTraps();
    // The type at a 1-based panel index: 1 with type set, or 0 with type 0.
    int32_t FindRoomTypeAtPanelIndex(int32_t index, uint8_t& type);
    int32_t FindSpellTypeAtPanelIndex(int32_t index, uint8_t& type);
    int32_t FindDoorTypeAtPanelIndex(int32_t index, uint8_t& type);
    int32_t FindTrapTypeAtPanelIndex(int32_t index, uint8_t& type);
    // The special objects listed after the spells: objects of a type with
    // flag value 4 lying in the player's rooms of type 6.
    int32_t CountSpecials(CPlayer* player);
    int32_t IsSpecialPanelIndex(int32_t index);
    // The tag of the special at a spells-page index, 0 none.
    uint16_t FindSpecialAtPanelIndex(int32_t index);
    // The listed spells only (no specials).
    int32_t CountListedSpellTypes();
    void LayoutPanel();
    void LayoutPanelPages();
    void LayoutPanelGrid(CWindow* window);
    void PlacePanel();
    // Queues command 4 with the point's tile when the point is on the map.
    void MoveViewToPoint(const CFixedVector& point);
    void ViewNextRoomOfType(uint8_t type);
    void ViewNextDoorOfType(uint8_t type);
    void ViewNextTrapOfType(uint8_t type);
    // Key actions 39 (view the heart) and 42 (the next room of type 3); 1
    // when the key was one of them.
    int32_t PanelViewKey(uint32_t key, uint32_t modifiers);
    // Clears the world's pending tutorial event when it is (kind, value).
    void ClearTutorialEvent(int32_t kind, int32_t value);
    // Creature page.
    void CountPanelCreatures();
    static int32_t IsCreatureInCategory(uint8_t type, int32_t activity, int32_t category, const CCreature& creature);
    void LayoutCreatureWindows(int32_t firstWindow, int32_t windowCount, int32_t rowHeight, int32_t cellHeight);
    void PickUpNextCreatureOfType(int32_t column, int32_t category);
    void ViewNextCreatureOfType(uint8_t type);
    void ViewNextCreatureInCategory(uint8_t type, int32_t category);
    // The creature type of a creature-page column (0 none).
    uint8_t PanelColumnType(int32_t column) const;
    // Drawing.
    int32_t LoadDigitSprites();
    void DrawNumber(int64_t value, int32_t x, int32_t y, const uint8_t colour[4], int32_t rightAlign,
                    int32_t fieldDigits, int32_t large);
    void DrawManaNumber(int32_t value, int32_t x, int32_t y, const uint8_t colour[4], int32_t signKind);
    void DrawPayDayClock(int32_t x, int32_t y);
    // A sprite over a virtual rectangle in a colour (red, green, blue,
    // alpha) at a layer 1 to 9; flag 8 adds it. Nothing for a reference
    // that names no resource.
    void DrawPanelSprite(const ResourceReference& sprite, const QvRect& rect, const uint8_t colour[4], uint32_t flags,
                         int32_t layer);
    // GUI sprite set entry, or none.
    const ResourceReference* GuiSprite(int32_t index) const;
    void DrawBar(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t marked);
    void DrawFramedBox(const QvRect& screen, int32_t layer);
    // The tutorial flash phase: (ms / 500) mod 2.
    static int32_t FlashPhase(uint32_t ms) { return int32_t((ms / 500) % 2); }

    // --- Input: the remaining frame steps and drawing of text bitmaps ---
    // The window tables' per-frame step: the panel's listed rooms and items
    // (the room and spell pages' counts) are counted again, and a change
    // is stored and rebuilds the GUI, whose pages build their cells once
    // per build.
    void UpdateInGameWindows();
    // The listed rooms and items as the room and spell pages count them
    // now (0 while the GUI is not built).
    void CountListedPanelItems(uint8_t& rooms, uint8_t& items);
    // The input method around a GUI text entry, on the main window: the
    // attach answers 1 when it attached (a failure is not tried again while
    // the same entry stays active), and the candidates of its open page.
    virtual int32_t AttachInputMethod();
    virtual void DetachInputMethod();
    virtual int32_t CountInputMethodCandidates();
    // Window 52, the candidate list: shown while the input method is
    // attached and has candidates (moved 160 units below the running text
    // entry when it is shown), hidden otherwise.
    void UpdateImeCandidateWindow();

    // --- GUI set-up and frame pass, information line, head-up indicators, possession display ---
    static constexpr int32_t kObjectiveArrowCount = 6;
    static constexpr int32_t kViewEdgeCorners = 6;
    // An arrow at the edge of the view toward an off-screen objective.
    struct ObjectiveArrow {
        int32_t TargetX = 0;        // world units
        int32_t TargetY = 0;
        int32_t TargetZ = 4096;
        int32_t ScreenX = 0;        // the arrow's corner, pixels
        int32_t ScreenY = 0;
        uint16_t Angle = 0;         // 2048 a turn
        int32_t Sprite = 165;
    };
    // The possession display's layout in screen pixels.
    struct PossessionLayout {
        QvPoint B, T, A;
        int32_t X1 = 0, X2 = 0, L = 0;
        int32_t g = 0, iw = 0, ih = 0, d = 0;
        int32_t gy = 0, hy = 0;
        int32_t ms = 0, kw = 0, kh = 0;
        int32_t pw = 0, ph = 0, qx = 0, qy = 0;
        int32_t gh = 0;
    };
    // What the GUI needs besides its windows: sprite sets, the seventeen
    // text bitmaps and their first texts, panel state. Runs after the GUI
    // manager is built; DestroyGuiObjects frees what it made (each part only
    // when present), so both may run any number of times.
    void CreateGuiObjects();
    void DestroyGuiObjects();
    // The frame's GUI pass over the 3-D view (inside the engine's 2-D pass).
    void DrawGui();
    // Everything drawn over the view each frame (InterfaceDrawing.cpp).
    void Draw() override;
    void DrawPanelBand();
    void DrawCameraNoGoIcon();
    // Advances the four panel sparkles one frame (the interface's own seed).
    void AdvanceSparkles();
    // The creature type heading the creature page: the first type, in the
    // world's order, with type flag bits 0 and 7; the id reached after
    // stepping past every type when none has both.
    uint8_t FindLeadCreatureTypeId();
    // The named text bitmap, or none for a name that is not one of them.
    TextBitmap* FindGuiText(const char* name);
    // Queues a text bitmap's tiles at a screen point, layer given.
    void DrawGuiText(const TextBitmap& bitmap, int32_t x, int32_t y, int32_t layer);
    // The parts of the frame pass; a test records their order through
    // these. The information line is window 53's, drawn with the windows.
    virtual void DrawGuiWindows();
    virtual void DrawTooltipPass();
    // Ends by drawing the heart indicator at (0, 3).
    virtual void DrawManaPanel();
    virtual void DrawHeartIndicator(int32_t x, int32_t y);
    virtual void DrawObjectiveArrows();
    virtual void DrawMinimapPass();
    virtual void DrawNorthPointer();
    virtual void DrawPossessionDisplay();
    // Objective arrows: rebuilt once an update from the level objectives
    // that lie outside the view; a click on one (event 241) moves the view.
    void UpdateObjectiveArrows();
    int32_t ClickObjectiveArrow(int32_t x, int32_t y, int32_t event, int32_t enabled);
    int32_t IsOverObjectiveArrow(int32_t x, int32_t y) const;
    // Places an arrow for a target projected at (tx, ty) (pixels); 0 when
    // the segment from the view's centre meets no edge of the polygon.
    int32_t PlaceObjectiveArrow(ObjectiveArrow& arrow, int32_t tx, int32_t ty) const;
    void BuildViewEdgePolygon();
    // 1 when segment a0-a1 and segment b0-b1 cross strictly, with the
    // crossing in 1/256 pixel.
    static int32_t IntersectSegments(const QvPoint& a0, const QvPoint& a1, const QvPoint& b0, const QvPoint& b1,
                                     QvPoint& crossing);
    // The possession display's layout for the current screen size.
    PossessionLayout ComputePossessionLayout() const;
    // The health fill's width: the bar length L less d, by the health's
    // share of the maximum; 0 for a maximum of 0 or no health.
    static int32_t PossessionHealthFill(int32_t health, int32_t maximum, int32_t length, int32_t d);
    // The timed bar's fill width at now, or -1 when no bar shows (no end,
    // the end reached, or a span of 0 or less).
    static int32_t TimedBarFill(uint32_t now, uint32_t start, uint32_t end, int32_t iw, int32_t ih);
    // Sprite set allocation (a test may refuse it).
    virtual int32_t LoadGuiSpriteSet();
    // Information line and tooltips. The builders write GuiTextBuffer
    // (at most 511 characters and a NUL) and answer 1 when there is text.
    int32_t BuildPointedThingName();
    int32_t BuildPointedThingHelp();
    int32_t BuildPanelItemInfo();
    int32_t BuildGadgetHelp(const CButton* gadget);
    int32_t BuildPanelItemHelp(int32_t kind, int32_t index, int32_t tooltipId);
    uint32_t GetTooltipColour();
    // The last heart object (type 13) in the local player's heart rooms
    // (type 5), or none.
    CObject* FindHeartObject() const;
    void DrawTooltip();
    // The information line's scroll for a text of textWidth pixels in a
    // line of lineWidth pixels: one pixel a frame, turning at both ends.
    static void StepInfoLineScroll(int32_t textWidth, int32_t lineWidth, int32_t& scroll, int32_t& direction);
    // The tooltip's top-left for a text of (width, height) pixels next to
    // the pointer on a screen of (screenWidth, screenHeight).
    static QvPoint PlaceTooltip(const QvPoint& pointer, int32_t width, int32_t height, int32_t overGui,
                                int32_t screenWidth, int32_t screenHeight);
    // Draws the inline icon of rendered texts at the text position plus the
    // screen point of the bitmap being rendered (InlineOrigin).
    class CTextIconDraw : public QvFontRenderCallback {
    public:
        ~CTextIconDraw() override = default;
        int DrawInlineItem(uint8_t itemId, QvSurface* target, const QvRect& position, QvRect& advanceBox,
                           QvRect& inkBox) override;
        int MeasureInlineItem(uint8_t itemId, QvSurface* target, const QvRect& position, QvRect& advanceBox) override;
        CDefaultPlayerInterface* Owner = nullptr;
        QvPoint InlineOrigin;
    };

    // --- Minimap, message tabs and information windows ---
    // The colour table from "GUI\map\MapColours.png" (once at attach).
    void LoadMapColours();
    // A colour code's colour as blue, green, red, 0 and a 0 byte (5 bytes)
    // into out; answers out. The neutral player's codes flash by turn.
    uint8_t* GetMapColourBytes(uint8_t* out, uint32_t code);
    // A PNG into the surface (its old pixels freed), in format when given;
    // 0, or -1 with the failure text in MinimapErrorText.
    int32_t LoadPngToSurface(const char* name, QvSurface& surface, const QvPixelFormat* format);
    // The GUI's frame pass calls this once a frame, inside the 2-D pass:
    // rebuilds the picture when its turn is due and queues the disc.
    void DrawMinimap();
    void DrawWholeMapMinimap();
    void DrawMinimapDisc();
    // The camera's view as a frame over the whole-map disc.
    void DrawMinimapViewBox();
    // Creatures, traps, the call to arms and doors over the picture; the
    // map's rectangle of the whole-map picture, or the zoom and focus.
    void PaintMinimapSymbols(QvSurface& picture, int32_t zoom, int32_t focusX, int32_t focusY);
    // The minimap gadget's presses.
    void MinimapLeftPress();
    void MinimapRightPress();
    // Message tabs: the GUI's update calls UpdateMessageTabs once a frame
    // (after the panel's options handling); the set-up hides them.
    void UpdateMessageTabs();
    void HideMessageTabs();
    // The n-th message that shows a tab (wants one, not dismissed), or none.
    PlayerMessage* FindTabMessage(int32_t n);
    void MessageTabPress(int32_t n);
    void MessageTabRightPress(int32_t n);
    // The options menu, the ally window or the player information window
    // covers the message window.
    bool IsMessageWindowCovered();
    // Information windows. A player-information cell's text: the row
    // player's statistic k as "%d", or "%dK" of thousands above 999, or "-"
    // when the row player shares nothing of kind k with the local player.
    static void FormatPlayerInfoCell(char* out, size_t size, int32_t value, int32_t shared);
    const char* PlayerInfoCellText(int32_t kind, CPlayer& row, uint16_t localPlayer, char* out, size_t size);
    // The cell's text drawn with the default font into the bitmap at (x, y)
    // (bitmap pixels).
    void DrawPlayerInfoCell(int32_t kind, CPlayer& row, uint16_t localPlayer, int32_t x, int32_t y,
                            TextBitmap& bitmap);
    void PlayerInfoButtonPress();
    void FightButtonPress();
    // The text boxes' draw callbacks: window 40's message or event text, the
    // objective page (window 33), the general and first-fight texts
    // (windows 36 and 37, one rule: the text of textId re-rendered when the
    // scroll value differs from scroll) and the player information table
    // (window 38).
    void DrawEventMessageBox(CButton& box);
    void DrawObjectivePage(CButton& box);
    void DrawDialogText(CButton& box, const char* bitmapName, int32_t textId, int32_t& scroll);
    void DrawPlayerInfoTable(CButton& box);
    // The fight button: the arrow stretched over it, the fight sign at its
    // corner.
    void DrawFightSign(CButton& button);
    // The frame pass's tooltip step, after the windows are drawn, with the
    // information line's thing tag (0 when the pointer is over no thing or
    // tile): picks the text the tooltip window shows next.
    void SelectTooltipSource(uint16_t infoThingTag);

    // --- Options menu and pages: settings, key bindings, camera slots ---
    static constexpr int32_t kVolumePreviewCount = 3;   // speech, music, effects
    // Opens the menu on its main page (window 22) or closes every page; the
    // single-player game is paused while it is open (commands 92).
    void ToggleOptions();
    // Shows or hides the objective page outside the menu.
    void ToggleObjective();
    // 1: keeps the event window's Visible and hides it; 0: gives it back.
    void SuppressEventWindow(int32_t flag);
    // The volume preview of a slider (0 speech, 1 music, 2 effects): one
    // sample while its thumb is held, stopped when it is let go.
    void PreviewVolume(class CVerticalSlider& slider, int32_t which);
    // Ends every running preview (the menu closes under a held thumb).
    void StopVolumePreviews();
    // Binds the key to the captured row of the key list; 1 when accepted
    // (the capture ends), 0 when refused (the capture stays).
    int32_t BindCapturedKey(uint32_t key, uint32_t modifiers);
    // Writes text row textId at the line's place in the options bitmap, with
    // the line's icon when it has one.
    void DrawOptionsLine(CButton& gadget, int32_t textId);
    void DrawOptionsIcon(CButton& gadget);
    // The quit line's text: 2913 for a player of the own campaign (flag bit
    // 22), whatever the flag 2914 in game mode 2 and 2915 in game mode 3,
    // else the line's own.
    static int32_t QuitLineText(int32_t textId, uint32_t playerFlags, int32_t gameMode);
    // The key list's rows into its own bitmap, then the bitmap.
    void DrawKeyList(CListBox& list);
    // The rows' backgrounds of an options list (the key list, the saved
    // games) as the list box lays the rows out, the row under the pointer
    // in the selected sprite, at layer 7.
    void DrawListRowBackgrounds(const CListBox& list, const QvRect& screen, int32_t rows, int32_t rowHeight,
                                int32_t scroll);
    void RenderKeyListTexts(CListBox& list, TextBitmap& bitmap, const QvFont& font, int32_t rowHeight, int32_t scroll,
                            int32_t height);
    // The options bitmap's texts of a page: a page's first line starts the
    // frame's texts (clear), its last line ends them (upload); the bitmap is
    // written again only when they differ from those it shows.
    void QueueOptionsText(int32_t x, int32_t y, const char* text, uint32_t colour, const QvFont& font, int32_t clear,
                          int32_t upload);
    // The next frame writes the options, key list and saved-game list
    // bitmaps whatever they show (they may be new or hold other texts).
    void ForgetShownOptionsTexts();
    // The user camera pages.
    void CameraSlotPress(int32_t slot);
    void CameraStorePress();
    void CameraBackPress();
    // The camera is in a first-person mode (mode class 1).
    bool IsFirstPersonCamera() const;
    // The value lines' presses and availability lines.
    void ToggleMusicSwitch();
    void ToggleSpeechSwitch();
    void ToggleEnvironmentMapping();
    void ToggleMessageTabs();
    void UpdateSoundAvailability(CButton& label);
    void UpdateGammaAvailability(CButton& label);
    void SyncGammaSlider(class CVerticalSlider& slider);
    void SyncGameSpeedSlider(class CVerticalSlider& slider);
    // The slider of a page (nth gadget of window), or none.
    class CVerticalSlider* PageSlider(int32_t window, int32_t n);

    // --- Load and save pages ---
    // Reads the saved-game folder into the shared list.
    void LoadSaveList();
    void LoadListPress(int32_t selected);
    void SaveListPress(int32_t selected);
    void SaveNameCommit();
    void DrawSaveList(CListBox& list);
    void DrawSaveName(class CTextInput& field);

    // --- Ally window, chat line, event dialog, talisman, alerts, script buttons, status boxes, won-level dialog ---
    // The ally window's toggle (also the ally tab's press and the window's
    // close button): closes an open player information window, then, in a
    // multiplayer game, shows or hides the ally window.
    void ToggleAllyWindowPress();
    // The nth other player (n 1 to 4): the live players in the player
    // manager's list order that are neither the hero, the neutral nor the
    // local player. None when there are fewer.
    CPlayer* NthOtherPlayer(int32_t n);
    void AllyRowFrame(CButton* row);
    void AllyRowSelect(int32_t n);
    void AllyButtonPress(int32_t n);
    void AllyChatPress(int32_t n);
    // What a share would give: percent (the slider, 1 to 100) of the local
    // player's mana (kind 1) or gold (kind 2), as 64-bit products; a
    // negative gold balance gives nothing.
    int32_t ShareAmount(int32_t kind, int32_t percent);
    // The share gadget's slider (two gadgets further on), or none.
    static int32_t ShareSliderValue(CButton* gadget);
    void SharePress(int32_t kind, CButton* gadget);
    void DrawAllyLabelGadget(CButton* gadget);
    void DrawAllyRowStateGadget(CButton* gadget);
    // The input method's composition text while it is attached; this
    // platform has none.
    virtual const char16_t* InputMethodComposition() { return nullptr; }
    // Opens (non-zero) or closes the chat entry line of window 21.
    void SetChatEntryOpen(int32_t open);
    void DrawChatLineGadget(CButton* gadget);
    // The chat line as shown: the typed text (at most 127 characters), then
    // as much of the composition as fits within 64 characters of the two
    // together (none once the text is longer). out holds 192 characters;
    // answers the length.
    static int32_t ComposeChatLine(char16_t* out, const char16_t* typed, const char16_t* composition);
    void ChatLineCommit();
    // Window 40 for a hand or query event: its mode (value; 0 hides it),
    // the event's kind and thing tag.
    void ShowEventWindow(int32_t value, int32_t kind, uint16_t tag);
    void EventClosePress();
    void EventGotoPress();
    // Clears the pending tutorial event when it names what the current
    // tool holds.
    void ClearMatchingWorldEvent();
    // The talisman may be used: no reaper of the player's is in play, and
    // either the level grants it (mode 1, player flag bit 12 clear) or the
    // spell has been used up.
    int32_t IsReaperTalismanReady();
    void ReaperTalismanPress();
    void ReaperTalismanFrame(CButton* gadget);
    void DrawReaperTalismanGadget(CButton* gadget);
    // The local player's first creature of a reaper type (type flag
    // 0x4000), or none.
    CCreature* FirstReaperCreature();
    void FightAlertFrame(CButton* gadget);
    void FightAlertRightPress();
    void CallToArmsFrame(CButton* gadget);
    void CallToArmsPress();
    void CallToArmsRightPress();
    void AlarmAlertFrame(CButton* gadget);
    void AlarmAlertRightPress();
    void ScriptButtonViewPress(int32_t keyId);
    // Windows 45-50: shown by their conditions and laid out in a row above
    // the panel, or in a column in first person; once a frame.
    void UpdateStatusBoxes();
    // Each visible box's drawing (the possession display calls it last).
    void DrawStatusBoxes();
    // The whole seconds a time limit in turns shows: rounded up; -1 without
    // turns per second.
    static int32_t StatusTimerSeconds(int32_t turns, int32_t turnsPerSecond);
    void DrawStatusBoxFrame(CButton* gadget);
    void DrawTimerBoxGadget(CButton* gadget);
    void DrawCountBox(CButton* gadget, int64_t value, int32_t fieldDigits);
    void DrawKingOfTheHillBoxGadget(CButton* gadget);
    void DrawNextRoomBoxGadget(CButton* gadget);
    void DrawWonLevelTextGadget(CButton* gadget);

    // --- Interface drawing over the view: chat lines, player list, level-end texts, tool icon, hand ---
    // A chat record's recipient word for a mask of player numbers (bit n =
    // player n), and the mask back: bits 15 and 31 of a word are always
    // set, so a mask keeps bits 0 to 29.
    static uint32_t EncodeChatRecipients(uint32_t mask);
    static uint32_t DecodeChatRecipients(uint32_t word);
    // The session layer's guaranteed-send handler (network thread): a
    // delivered record of exactly 262 bytes is queued for the next Draw,
    // its last character forced to 0; anything else is dropped with one
    // log line. 1 when queued.
    int32_t ReceiveChatMessage(const ZKRPlayGuaranteedResult* record, uint32_t size);
    // Main thread: the queued records addressed to the local player's
    // number become chat lines (their 30 s counted from now).
    void TakeQueuedChatMessages();
    void DrawChatLines();
    void DrawPlayerList();
    // The level-end text id for this frame (1643 or 2901), 0 for none.
    int32_t LevelEndTextId() const;
    void DrawPathSubtitle(uint32_t textId);
    // The same with the subtitle's text given (GetAuxText's).
    void DrawPathSubtitleText(uint32_t textId, const char* text);
    // Tool icon and the hand's contents beside the pointer (screen pixels).
    void DrawToolIcon(int32_t x, int32_t y);
    // 1 with the no-go overlay's place in out, 0 when nothing was drawn.
    int32_t DrawHandContents(int32_t x, int32_t y, QvPoint* out);
    void DrawHandThing(uint16_t thing, int32_t x, int32_t y, int32_t slot);
    int32_t DrawSpellToolIcon(int32_t x, int32_t y, QvPoint* out);
    void DrawHeldThingAnimation(int32_t x, int32_t y);
    // The first-person filter of a creature type (0 keeps the stored one),
    // drawn when there is one; a GUI sprite over the whole screen.
    void SetFirstPersonFilter(uint8_t creatureType);
    void DrawFullScreenSprite(int32_t sprite);
    // The tool icon array's entry as a sprite record of 32 x 32 pixels.
    void QueueToolIcon(int32_t icon, int32_t x, int32_t y, int32_t layer);

private:
    // Steps of Draw that other parts of the interface fill.
    void DrawAttackOverlayStep();
    void UpdateRewardShowStep();

public:

    // --- Full-screen map ---
    // The "MapOverlay" texture's engine index, which the engine's frame
    // draws framing the inset view in the map; -1 before it is made.
    int32_t GetMapPanelTexture() override;
    // Attach's step: the 256 x 256 picture, then the overlay texture and
    // the sprites (a failed picture is not fatal: nothing more is loaded).
    void CreateFullScreenMapSurfaces();
    // "MapBack", "MapRock", then the room icons from type 22 down; 0 when
    // either picture fails (no icon is loaded then), else 1.
    int32_t LoadFullScreenMapSprites();
    void ReleaseFullScreenMapSurfaces();
    // Display messages: 2 the surfaces are about to go, 3 they are back.
    void OnDisplayMessage(int32_t kind);
    // A screen point to a map point in tiles (floating point), through the
    // map frame of the map's screen size.
    void ScreenToMapPoint(float* x, float* y, int32_t mapWidth, int32_t mapHeight) const;
    // Entering (key action 41, the minimap's right press) and leaving the
    // map: the camera command, then the world's display flag and colour
    // codes (this machine's own).
    void EnterFullScreenMap();
    void LeaveFullScreenMap();
    // A left button event on the map: the view moves to the tile (clamped
    // to the map) and the map is left.
    void FullScreenMapClick(int32_t x, int32_t y);
    // Draw's step 5 in camera mode 7.
    void DrawFullScreenMap();

    // --- Possession controls and attack overlays ---
    // The possessed creature's two abilities: at the key when the type's
    // delay is 0, else when their hold ends (TimedBarEnd).
    virtual void UseAbility();
    virtual void UseSecondAbility();
    // What one walking or free-camera step reads of the input: the time
    // (ms), the held actions and the mouse's movement (pixels).
    struct PossessionInput {
        uint32_t Now = 0;
        int32_t Up = 0, Down = 0, Left = 0, Right = 0;   // actions 16, 17, 18, 19
        int32_t Run = 0;                                 // action 5
        int32_t Creep = 0;                               // action 4
        int32_t Fast = 0;                                // action 21
        int32_t MouseX = 0, MouseY = 0;
    };
    // Reads the held actions and takes the mouse's movement; relaxed
    // allows any modifiers for the arrows.
    PossessionInput ReadPossessionInput(int32_t relaxed);
    // Camera mode 2, once a frame: the walking step with this frame's input.
    void PossessionMove();
    void PossessionStep(const PossessionInput& input);
    // Camera mode 10, once a frame.
    void FreeCameraControl();
    void FreeCameraStep(const PossessionInput& input);
    // Forgets the walking state (first step, bob and footsteps).
    static void ResetPossessionWalk();
    // Whether the possessed creature may enter a tile (sets the
    // navigation mover for it); a tile off the map never passes.
    int32_t IsTilePassableForPossessed(CCreature& creature, int32_t column, int32_t row);
    // A pressed key in camera modes 1 and 2.
    void PossessionKey(uint32_t key, uint32_t modifiers);
    void SelectAbilitySlot(int32_t slot);
    // Action 2: release the prison's captives, or use what is in front.
    void PossessionUse();
    void ReleasePrisoners();
    // Actions 10 (which 0) and 11 (which 1): at once or after the delay.
    void StartAbility(int32_t which);
    void ToggleZoom();
    void DropCarried();
    void PossessionAttack();
    // The packed position and view of types 26, 27, 30, 31 and 36: eye x
    // and y clamped to 20 bits, z to 14, the three angles to 11 bits; the
    // ability byte rides in Param3's bits 25 to 31 (type 26; 0 for the
    // others). Type 28's: x, y, z's low 16 bits and the yaw above them.
    static PlayerCommand PackPositionAndView(int32_t type, const CFixedVector& eye, const int16_t angles[3],
                                             uint8_t abilityByte);
    static PlayerCommand PackThrow(const CFixedVector& eye, int16_t yaw);
    // The possession values of the creature type (see PossessionControls.cpp).
    struct PossessionValues {
        int32_t EyeHeight = 0;          // world units
        int32_t CollisionRadius = 0;    // world units
        int32_t SwingAmplitude = 0;
        int32_t BobAmplitude = 0;
        int32_t StepRate = 0;
        int32_t ZoomFactor = 0;         // 4096 = 1
        int32_t OverlayMelee1 = 0, OverlayMelee2 = 0, OverlayFirst = 0, OverlaySecond = 0, OverlaySpell = 0;
        int32_t OverlaySpeed = 0;
        int32_t AbilityDelay[2] = {};   // ms
    };
    static PossessionValues GetPossessionValues(const CreatureTypeData& type);
    // Attack overlays.
    static constexpr int32_t kAttackOverlayCount = 23;   // index 0 always empty
    static const char* const kAttackOverlayNames[kAttackOverlayCount];
    struct AttackOverlaySet {
        int32_t Loaded = 0;
        uint32_t Handles[kAttackOverlayCount] = {};
        int32_t Shown = 0;              // index, 0 none
        int32_t Fading = 0;
        uint32_t Start = 0, End = 0, FadeStart = 0;   // ms
        AnimationRecord Record;
        CRenderInfo Info;
    };
    // Once: every named overlay through the bridge (kind 5); 0 and the
    // console line "Unable to Allocate Resource <name>" when one fails.
    int32_t LoadAttackOverlays(CEngineInterface* bridge);
    // Index 0 stops the overlay; speed 0 or an index above 22 shows none.
    // Lasts 22000 / speed ms (at least 1).
    void ShowAttackOverlay(int32_t index, int32_t speed);
    // The frame's overlay at the screen centre, layer 9; fades over 500 ms
    // after its end.
    void DrawAttackOverlay(CEngineInterface* engine);
    void ReleaseAttackOverlays();

    // --- Reward tablets, alert tablets and the input method ---
    // One sparkle of a flying tablet (screen pixels, steps).
    struct TabletParticle {
        float X = 0.0f;
        float Y = 0.0f;
        float VelocityX = 0.0f;     // pixels a step
        float VelocityY = 0.0f;
        int32_t Life = 0;           // steps left; also its size in pixels
    };
    // A spinning tablet flying from its start to its target in 32 steps.
    struct FlyingTablet {
        float X = 0.0f, Y = 0.0f, Z = 0.0f;                    // screen pixels
        float TargetX = 0.0f, TargetY = 0.0f, TargetZ = 0.0f;
        float Scale = 0.0f;
        float TargetScale = 0.0f;
        int32_t Angles[3] = {};     // 2048 a turn
        int32_t Step = 0;
        std::vector<TabletParticle> Particles;
        ResourceReference Mesh;     // handle: the mesh cache index + 1
        uint16_t FramePosition = 0; // 1/4096 of the animation
        uint16_t FramesPerSecond = 0;
        uint16_t FrameCount = 0;
        uint8_t Timed = 0;          // animated by time (the alarm)
        uint8_t FrameSelected = 0;  // showing one frame (a reward's face)
        uint32_t StartTime = 0;     // ms
        uint32_t NextStepTime = 0;  // ms; 0 steps at once
        uint32_t HoldSeconds = 0;
        uint32_t EndTime = 0;       // ms; 0 not yet set
        int32_t Finished = 0;
    };
    // A row of the reward table: the line spoken for a previous and for a
    // current reward (text ids, 0 none) and the panel page (0 the creature
    // tab, 1 rooms, 2 spells, 3 workshop).
    struct RewardRow {
        int32_t Id;
        const char16_t* Name;
        uint16_t PreviousTextId;
        uint16_t CurrentTextId;
        uint32_t Flag;
    };
    static constexpr int32_t kRewardRowCount = 52;
    // The 52 rows, ended by a row of id -1.
    static const RewardRow* RewardTable();
    static const uint8_t* RewardPages();
    // The reward and alert operations.
    virtual int32_t ShowPreviousRewards();
    virtual int32_t ShowCurrentRewards();
    virtual int32_t IsRewardShowActive();
    virtual void ShowAlarmAlert(int32_t worldX, int32_t worldY);
    virtual void ShowFightAlert(int32_t worldX, int32_t worldY);
    virtual void ShowCallToArmsAlert(int32_t worldX, int32_t worldY);
    // A battle began for the local player: the fight alert.
    void ShowBattleAlert() override { ShowFightAlert(0, 0); }
    // The tablets' resources (attach; 0 when the alarm's mesh fails) and
    // their release (detach).
    int32_t LoadRewardResources();
    void FreeRewardResources();
    // The frame's reward show and alert tablets (from the interface's draw).
    void UpdateRewardShow();
    // Presents reward n (0 to 4) of the running list: 0 when the list has
    // ended; ids without a row are passed over.
    int32_t PresentReward(int32_t n);
    // Starts the previous level's (1) or the current level's (0) rewards
    // from the first; 1 when one is shown, else the show ends at once.
    int32_t StartRewardShow(int32_t previous);
    // One frame of a tablet: drawn, then stepped.
    void DrawTablet(FlyingTablet& tablet);
    void StepTablet(FlyingTablet& tablet);
    // Hands the tablet's mesh to the engine and answers its vertices' screen
    // points (the sparkles start there).
    virtual void QueueTabletMesh(const FlyingTablet& tablet, const Matrix3& rotation,
                                 std::vector<QvPoint>& vertices);
    // Queues one sparkle (size its life in pixels).
    virtual void QueueTabletSparkle(const TabletParticle& particle);
    // The flight targets: the screen centre of window 18's tab whose Param2
    // is value (else its first gadget), of window 43's gadget with the key
    // (else its first), of window 41's first gadget. 0 when there is none.
    int32_t GetPanelTabCentre(QvPoint& out, int32_t value);
    int32_t GetAlertButtonCentre(QvPoint& out, int32_t key);
    int32_t GetTalismanCentre(QvPoint& out);
    // Whether no scripted camera movement holds the view (modes 2, 10 and
    // 11 count as free; the path mode 18 never does).
    bool IsCameraFreeForRewards() const;



    // --- State (presentation only: never saved or checksummed) ---
    uint32_t IssuedCommandCount = 0;
    uint32_t SoundBanks[5] = {};         // two spare, then the three banks loaded on attach
    uint8_t InputPass = 0;               // 0..2 within one ProcessInput
    CWorld* World = nullptr;
    int32_t GuiEnabled = 0;
    uint32_t AnimationSeed = 0;
    int32_t InputSuspended = 0;
    int32_t LevelEndLock = 0;
    int32_t PathEndFlag = 0;
    uint8_t DragFlag = 0;
    int32_t KeyCaptureAction = 0;
    int32_t KeyCaptureFlag = 0;
    uint8_t ShownRoomCount = 0;
    uint8_t ShownItemCount = 0;
    uint8_t PendingHand[kPendingHandEntries][kPendingHandEntryBytes] = {};
    int32_t PendingHandCount = 0;
    PickResult Pick;
    uint16_t HighlightedThing = 0;
    CGuiManager Gui;
    int32_t GuiBuilt = 0;
    int32_t PointerOverGui = 0;
    uint8_t Flags = 0;                   // bit 0 tool cursor suppressed ... bit 5 player list shown
    InputCallbacks Callbacks;
    CCommandList Commands;
    CCommandList* PreviousCommandList = nullptr;
    uint8_t* WorkBuffer = nullptr;
    uint32_t MapTexture = 0;
    int32_t MapTextureWidth = 0;         // texture units
    int32_t MapTextureHeight = 0;
    uint8_t* MinimapColours = nullptr;
    // The possession ability byte: bit 0 melee selected; bits 1-2 the
    // ability mode (0 none, 1 first, 2 second); bits 3-7 the slot (0-2 a
    // spell slot, 3 the group action).
    uint8_t AbilityByte = 0;
    uint8_t EscResume = 0;
    // The map tool (shared by the pointer, the panel and the input step).
    int32_t ToolState = 0;               // 0 hand, 1 tag drag, 3 room, 4 sell, 5 special object on a target, 6 door, 7 trap, 8 spell, 10 query
    int32_t ReturnTool = 0;              // tool to return to when a tag drag ends (0, or 3 from the room tool)
    uint8_t SavedRoomType = 0;           // room type kept while a tag drag interrupts the room tool
    int32_t ToolValue = 0;               // cost (negative) or gain (positive) shown by the cursor
    int32_t DragStartColumn = 0;         // tools 6-8: low byte the chosen type; tool 5: low 16 bits the object's tag
    uint8_t SpecialObjectType = 0;       // tool 5: 127 or 140
    int32_t DragStartRow = 0;
    int32_t DragMode = 0;                // 0 none; 1 dragging (tag drag: 1 tag, 2 untag)
    uint8_t ToolRoomType = 0;            // the room tool's room type
    uint16_t QueriedCreature = 0;        // tag of the creature the query tool shows
    ChatLine ChatLines[kChatLineCount];
    int32_t ChatRedraw = 0;
    TextBitmap Subtitle;
    uint32_t LastSubtitleId = 0xFFFF;
    uint8_t GuiAnimation[12] = {};
    // Input state.
    int32_t ScrollX = 0;                 // accumulators, -6..6
    int32_t ScrollY = 0;
    uint32_t LastPassTime = 0;           // ms
    int32_t LastMouseX = 0;
    int32_t LastMouseY = 0;
    uint32_t LastActivityTime = 0;       // ms
    int32_t IdleHintGiven = 0;
    int32_t IdleLookArmed = 0;
    uint32_t IdleLookTime = 0;           // ms of the last look; 0 armed
    uint16_t LookedAtThing = 0;
    int32_t MouseLookArmed = 0;
    int32_t MouseLookX = 0;
    int32_t MouseLookY = 0;
    int32_t CtrlHeld = 0;
    int32_t ContinueKey = 0;             // the level-end Esc's key word (interface-local)
    int32_t LevelEndFlag20 = 0;          // the level-end Esc's "flag bit 20" (interface-local)
    int32_t OptionsOpen = 0;
    int32_t ChatEntryOpen = 0;
    int32_t ChatRecipients = 0;
    uint16_t ChatColour = 0;
    int32_t ChatOpenDeferred = 0;
    int32_t FrontEndReturnWindow = 0;
    int32_t PickFilter = 0;
    int32_t Attached = 0;

    // Pointer state.
    CursorAnimator HandCursor;           // default state 1
    CursorAnimator ToolCursor;           // default state 0
    CursorAnimator OverrideCursor;       // default state 0
    CursorImage CursorImages[kCursorStateCount];
    ToolIconSprite ToolIcons[kToolIconCount];
    int32_t CursorImagesLoaded = 0;
    QvBox HighlightRect;                 // tiles; right and bottom exclusive; all 0 for none
    uint16_t HoverThing = 0;             // the last hovered thing
    uint32_t HoverTime = 0;              // ms when it was hovered
    int32_t HoverKind = 0;               // its pick kind
    // The game turn and thing of the last hover sound (once a turn each).
    uint32_t HoverSoundTurn = 0xFFFFFFFFu;
    uint16_t HoverSoundThing = 0;
    uint32_t HoverObjectSoundTurn = 0xFFFFFFFFu;
    uint16_t HoverObjectSoundThing = 0;

    // Control panel state.
    uint8_t PanelOpen = 0;
    int32_t PanelTop = 1772;             // virtual units
    uint8_t PinnedPageCount = 0;
    uint8_t PagePinned[4] = {};          // pages 1 to 4
    int32_t PageOpen[4] = {};            // pages to show again when the panel reopens
    // By page window 0 to 5.
    int32_t PageCells[6] = {};
    int32_t PageItemCount[6] = {};
    int32_t PageScroll[6] = {};          // first visible column
    int32_t PageColumns[6] = {};
    int32_t PageRows[6] = {};
    uint8_t DoorsListed = 0;
    uint8_t TrapsListed = 0;
    uint8_t RoomsListed = 0;
    uint8_t SpellsListed = 0;
    int32_t CreaturePanelMode = 0;       // 0 totals, 1 jobs, 2 fights, 3 moods
    int32_t HoveredItemKind = 6;         // 0 room, 1 spell or special, 2 door, 3 trap, 4 creature, 5 message tab, 6 none
    int32_t HoveredItemIndex = 0;
    uint16_t LastViewedRoomTag = 0;
    uint16_t LastViewedDoorTag = 0;
    uint16_t LastViewedTrapTag = 0;
    int8_t MinimapZoom = 0;              // -1 .. 4
    uint32_t SpellSelectSound = 0;       // handle of the last spell selection sample
    // Creature page: entry 0 is 0, entry 1 the lead type, then the listed
    // types; ids are bytes, so 256 entries hold every world.
    uint8_t LeadCreatureTypeId = 0;
    uint8_t PanelCreatureTypeCount = 0;  // the player's creature-type count, copied at each refill
    int32_t PanelCreatureTypeIds[256] = {};
    int32_t PanelCreatureRecords[256][28] = {};
    uint16_t LastPickedCreatureTags[256] = {};   // by creature type id
    uint16_t LastViewedCreatureTag = 0;
    // The GUI sprite set the GUI set-up loads (none until then).
    GuiSpriteSet* GuiSprites = nullptr;
    // Drawing: the four digit sets (normal, mana, low resolution, recharge).
    ResourceReference DigitSprites[4][10] = {};
    int32_t DigitSpritesLoaded = 0;
    int32_t PayDayWarningLatch = 0;
    int32_t LastFlashPhase = 0;

    // Further input state.
    uint32_t TimedBarEnd = 0;            // ms when the running ability hold ends; 0 none
    uint32_t TimedBarStart = 0;          // ms
    int32_t TimedBarKind = 0;            // 0 none, 1 first ability, 2 second ability
    uint32_t LastFollowTurn = 0;         // game turn of the last possession-follow command
    int32_t LoadRequested = 0;           // the load page chose SaveGamePath
    char SaveGamePath[kMaxPath] = {};
    int32_t InputMethodAttached = 0;     // the input-method word
    int32_t InputMethodTried = 0;        // an attach was tried for the running text entry

    // GUI set-up and head-up state.
    static constexpr int32_t kGuiTextCount = 17;
    TextBitmap GuiTexts[kGuiTextCount];  // in creation order (see GuiSetup.cpp)
    uint8_t PanelBandVisible = 0;
    int32_t GuiObjectsBuilt = 0;
    int32_t LastFightParty = -1;         // last-shown fighting party
    int32_t OptionsPageWord = 0;         // the second options-menu word (OptionsOpen the first)
    uint8_t OptionsByte = 0;
    int32_t AllyWindowOpen = 0;
    int32_t AllyPending = 0;
    int32_t ReaperWords[2] = {};         // read by the reaper-talisman window
    uint8_t ReaperByte = 0;
    int32_t GuiSpareWord = 0;
    int32_t PossessionWords[6] = {};
    int32_t MinimapClicked = 0;
    char16_t GuiTextBuffer[kTextBitmapWideLimit] = {};
    uint16_t InfoThingTag = 0;           // 4096 unrevealed tile; row + column + 1 a plain tile
    uint32_t TooltipShowTime = 0;        // ms
    int32_t TooltipFollowsGadget = 0;
    int32_t InfoLineScroll = 0;          // pixels
    int32_t InfoLineScrollDirection = 1;
    CTextIconDraw TextIconDraw;
    ObjectiveArrow ObjectiveArrows[kObjectiveArrowCount] = {};
    int32_t ObjectiveArrowCount = 0;
    QvPoint ViewEdgePolygon[kViewEdgeCorners + 1] = {};   // screen pixels, closed
    int32_t LastHeartHealth = 0;
    uint32_t HeartAlarmUntil = 0;        // game turn

    // Minimap and message tab state.
    int32_t ClickPending = 0;
    int32_t ClickX = 0;                  // virtual units from the disc's centre, signed 16-bit
    int32_t ClickY = 0;
    int32_t FocusX = 0;                  // world units, the camera's focus at the last click
    int32_t FocusY = 0;
    int32_t MinimapSpareWord = 0;
    // The background picture the GUI set-up loads (128 x 128, 24-bit);
    // none, or one of another size or format, shows black.
    const QvSurface* MinimapBackground = nullptr;
    QvSurface MinimapBackgroundSurface;     // "Gui\Map\Map-bg.png", 24-bit, owned by the GUI set-up
    // The file manager LoadPngToSurface reads (none: the front end's files).
    CFileManager* PngFiles = nullptr;
    char MinimapErrorText[512] = {};     // failure texts nothing displays
    // The game turn of the last rebuild of each scale (whole map, zoomed),
    // shared by every interface object.
    static uint32_t MinimapBuiltTurn[2];
    // Message tabs by slot: 0 silent, 1 slide sound started, 2 sliding.
    uint8_t TabSoundState[16] = {};
    uint32_t TabSoundHandle[16] = {};
    PlayerMessage CurrentMessage;        // the message window 40 shows
    // 0 while window 40 shows a player message; else the event window's mode.
    int32_t MessageWindowMode = 0;
    int32_t EventKind = 0;
    uint16_t EventThingTag = 0;
    int32_t MessageTextScroll = -1;      // -1 renders at the next frame
    int32_t PlayerInfoOpen = 0;          // 1 while window 38 is shown
    int32_t ObjectiveScroll = 0;         // the text boxes' last scroll values
    int32_t GeneralTextScroll = 0;
    int32_t FirstFightScroll = 0;
    int32_t PlayerInfoScroll = 0;
    int32_t GeneralTextId = 0;           // whatever sets one sets its scroll to -1
    int32_t FirstFightTextId = 0;
    int16_t FirstFightTileX = 0;
    int16_t FirstFightTileY = 0;
    // The text window 40's text box shows: a copy, since the message
    // queue's own buffer is rewritten by its next text.
    char MessageBoxText[kPlayerMessageTextBytes] = {};
    // The tooltip's source: 0 none, -1 the help of the thing or tile under
    // the pointer, else a text id.
    int32_t TooltipCurrentId = 0;
    int32_t TooltipPendingId = 0;
    CButton* TooltipSourceGadget = nullptr;
    int32_t TooltipForced = 0;
    int32_t TooltipForcedId = 0;
    uint16_t TooltipThingTag = 0;

    // Options menu and pages state. The objective page's open word is
    // OptionsPageWord and the event window's saved Visible is OptionsByte
    // (both cleared when the GUI is built); the key capture is
    // KeyCaptureFlag with its list row in KeyCaptureAction.
    uint32_t VolumePreviewHandles[kVolumePreviewCount] = {};
    // The options bitmap's texts (bitmap pixels, colour ARGB).
    struct OptionsTextLine {
        int32_t X = 0;
        int32_t Y = 0;
        uint32_t Colour = 0;
        const QvFont* Font = nullptr;
        char Text[256] = {};
    };
    static constexpr int32_t kOptionsTextLines = 40;
    OptionsTextLine OptionsLines[kOptionsTextLines];       // this frame's, so far
    int32_t OptionsLineCount = 0;
    OptionsTextLine OptionsShownLines[kOptionsTextLines];  // what the bitmap shows
    int32_t OptionsShownLineCount = -1;                    // -1: nothing known
    const uint8_t* OptionsShownPixels = nullptr;           // the bitmap they were written into
    // What the key list's and the saved-game list's bitmaps show, so that an
    // unchanged list is not rendered again: scroll, row height, highlighted
    // row, the capture, and the bindings or the list's reading.
    struct ListBitmapState {
        int32_t Scroll = -1;
        int32_t RowHeight = 0;
        int32_t Highlight = -1;
        int32_t Capture = -1;
        uint32_t Contents = 0;
        const uint8_t* Pixels = nullptr;
    };
    ListBitmapState KeyListShown;
    uint8_t KeyListBindings[512] = {};
    int32_t SavedCameraMode = 0;         // the camera mode before a user camera was chosen
    uint8_t CameraSlot = 0;              // 0..2

    // Load and save pages state.
    ListBitmapState SaveListShown;

    // Ally window, chat line, event dialog, talisman, alert and status box state.
    int32_t SelectedAllyPlayer = 0;      // player tag chosen in the ally window, 0 none
    int32_t ObserverChat = 0;            // an eliminated player's chat was sent
    int32_t StatusBoxesShown = 0;        // 1 while at least one status box shows
    int32_t KingOfTheHillScroll = 0;     // pixels
    int32_t KingOfTheHillScrollDirection = 1;

    // Interface drawing state.
    // Chat records from the network thread, waiting for the next Draw.
    static constexpr int32_t kChatQueueLength = 8;
    struct ChatQueue {
        std::mutex Lock;
        ChatLine Records[kChatQueueLength];   // Expiry unused
        int32_t Count = 0;
        uint32_t Recipients[kChatQueueLength] = {};   // decoded masks
    };
    ChatQueue QueuedChat;
    // The subtitle scroller.
    int32_t SubtitleScrolling = 0;
    uint32_t SubtitleScrollStart = 0;    // ms
    int32_t SubtitleOverflow = 0;        // pixels
    int32_t SubtitleOffset = 0;          // pixels scrolled up
    // The first-person filter's GUI sprite (0 none), kept for the whole run.
    static int32_t FirstPersonFilterSprite;

    // Full-screen map state.
    uint32_t MapOverlayTexture = 0;      // the "MapOverlay" texture's handle, 0 none

    // Possession controls and attack overlay state.
    AttackOverlaySet AttackOverlays;
    int32_t MeleeOverlayAlternate = 0;   // 0/1

    // Reward tablet and input method state.
    int32_t RewardPrevious = 0;          // the previous level's list is shown
    int32_t RewardCurrent = 0;           // this level's list is shown
    int32_t RewardIndex = 0;             // 0..4
    int32_t RewardsDone = 0;
    int32_t RewardShowActive = 0;
    uint8_t RewardShownId = 0;
    int32_t PendingSpeechFlag = 0;
    int32_t PendingSpeechSample = 0;     // the line's text id + 1; 0 none
    uint32_t RewardEndTime = 0;          // ms when the current list ended
    uint8_t RewardShowEnded = 0;         // the end of the current show was handled
    int32_t FightAlertActive = 0;
    int32_t CallToArmsAlertActive = 0;
    int32_t AlarmAlertActive = 0;
    FlyingTablet RewardTablet;
    FlyingTablet FightTablet;
    FlyingTablet CallToArmsTablet;
    FlyingTablet AlarmTablet;
    ResourceReference TabletSparkle;
    uint32_t TabletSeed = 0;             // the sparkles' own random seed
    IME::CIME InputMethod;



private:
    // What Attach built, for the undo in detach order.
    enum AttachStep : uint32_t {
        kStepDisplayHandler = 1u << 0,
        kStepConsole = 1u << 1,
        kStepGui = 1u << 2,
        kStepSession = 1u << 3,
        kStepBanks = 1u << 4,
    };
    uint32_t m_built = 0;
    void ReleaseAll();
    CEngineInterface* Engine() const;
    CPlayer* LocalPlayerRecord() const;
    int32_t CameraMode() const;
    CCamera* Camera() const;
    bool CameraAcceptsInput() const;
    bool IsMultiplayer() const;
    void HeldKeys(uint32_t now);
    void Scroll(int32_t dx, int32_t dy, int32_t fast);
    void ViewKey(uint32_t key, uint32_t modifiers);
    void LevelEndKey(uint32_t key, uint32_t modifiers, CPlayer& player);
    void IdleCheck(uint32_t now);
    void IdleLook(uint32_t now);
    // The tile under the camera's focus is a torture room (type 12) where
    // more than 4 of the player's creatures of type 4 are being tortured.
    bool IsOverBusyTortureRoom() const;
    void OpenChat(int32_t recipients, uint16_t colour);
    // Bit n for each other player of number n allied with the local one.
    int32_t AlliesMask() const;
    int32_t ToggleGui();
};

// The program's one player interface.
CDefaultPlayerInterface& GetDefaultPlayerInterface();
