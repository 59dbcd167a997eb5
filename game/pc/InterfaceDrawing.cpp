// What the interface draws over the 3-D view each frame, in its fixed
// order: the attack overlay, the chat lines and player list, the level-end
// text or the path subtitle, the full-screen map or the GUI pass, the
// camera no-go icon, the tool icon and the hand's contents at the pointer,
// the reward presentation. Also the chat records that arrive from the
// other machines and the first-person screen filters.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/EngineInterface.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/gui/GuiSprites.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/RenderInfo.h"
#include "game/world/Tag.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/SystemServices.h"
#include "library/gfx/TextRender.h"
#include "platform/net/ZKRPlay.h"
#include "sound/SpeechSystem.h"

// Static, so the chosen filter is shared by all interface objects and lasts between calls; 0 means
// no filter.
int32_t CDefaultPlayerInterface::FirstPersonFilterSprite = 0;

namespace {

constexpr int32_t kChatRecordSize = 262;      // recipient word, colour, 128 wide characters
constexpr int32_t kMultiplayerMode = 3;
constexpr int32_t kPetDungeonMode = 4;
constexpr int32_t kSingleLevelMode = 1;
constexpr int32_t kCameraModeFullScreenMap = 7;
constexpr int32_t kCameraModePathPlayback = 18;
constexpr int32_t kObjectiveWindow = 33;
constexpr int32_t kLevelWonText = 1643;
constexpr int32_t kLevelEndText = 2901;
constexpr int32_t kSubtitleWaitMs = 8000;
constexpr int32_t kSubtitleMsPerPixel = 200;
constexpr int32_t kHandSlotSize = 32;         // pixels
constexpr int32_t kHandSlots = 8;
constexpr int32_t kOverflowSprite = 70;
constexpr int32_t kFrozenFilterSprite = 112;
constexpr int32_t kHeldAnimation = 11;
constexpr int32_t kHandIconAnimation = 49;    // the creature type's small portrait serves as its hand icon
constexpr uint32_t kObjectHeldLikeCreature = 0x40;
constexpr int32_t kSpriteKind = 2;
constexpr uint32_t kWhite = 0xFFFFFFu;

// Slots 0 to 7, then the overflow sign (pixels from the hand's origin).
constexpr QvPoint kHandSlotOffsets[kHandSlots + 1] = {{0, 0},  {32, 0},  {64, 0},  {96, 0},  {0, 32},
                                                      {32, 32}, {64, 32}, {96, 32}, {128, 32}};

uint32_t ChatCodeColour(uint16_t code)
{
    switch (code) {
    case 0x8181: return 0xFF0000u;
    case 0x8282: return 0x0000FFu;
    case 0x8383: return 0x00FF00u;
    // Any code not listed is shown in white, including the 0 of a cleared line.
    default: return kWhite;
    }
}

// The display's current screen size (640 x 480 before a mode is set).
void ScreenSize(int32_t& width, int32_t& height)
{
    // The fallback also keeps positions scaled from the screen size from collapsing to 0.
    const QvDisplayMode& mode = GetDisplay().CurrentMode();
    width = mode.width > 0 ? mode.width : 640;
    height = mode.height > 0 ? mode.height : 480;
}

// A sprite record sized in screen pixels at (x, y), in white.
void QueueSized(CEngineInterface* engine, const AnimationRecord& sprite, int32_t x, int32_t y, int32_t width,
                int32_t height, int32_t layer)
{
    // Only kinds 1 to 3 are sized here, with the width at parameter offset 0 and the height at 4.
    // Records of other kinds are not drawn.
    if (!engine || sprite.Kind < 1 || sprite.Kind > 3)
        return;
    // The size is set on a copy, since the record passed in may belong to the sprite table or a
    // creature type and is used again at other sizes.
    AnimationRecord sized = sprite;
    sized.SetParameterU32(0, uint32_t(width));
    sized.SetParameterU32(4, uint32_t(height));
    CRenderInfo info;
    info.SetAnimation(&sized, 4096, 0, 1);
    for (uint8_t& channel : info.Tint)
        channel = 255;
    engine->CreatePrimitive2D(x, y, float(layer), &info);
}

// The offset from the pointer grows with the screen: (82, 10) at 640 x 480 and (164, 20) at 1280 x
// 960. The slots laid out from this point keep their 32 pixels at any size.
QvPoint HandOrigin(int32_t x, int32_t y)
{
    int32_t width = 0;
    int32_t height = 0;
    ScreenSize(width, height);
    return QvPoint{x + width * 82 / 640, y + height * 10 / 480};
}

} // namespace

// ---- Chat records -------------------------------------------------------------

uint32_t CDefaultPlayerInterface::EncodeChatRecipients(uint32_t mask)
{
    // Bits 0 to 14 keep their place, bits 15 to 29 move up by one, and bits 15 and 31 of the
    // result are set in every word. Bits 30 and 31 of the mask are lost. Players 3 and 4, mask
    // 0x18, give 0x80008018.
    return (mask & 0x7FFFu) | (((mask & ~0x3FFFu) | 0xC0004000u) << 1);
}

// Undoes EncodeChatRecipients: it drops the two fixed bits and moves bits 16 to 30 back down by
// one. 0x80008018 gives 0x18 again, where bit n stands for player number n.
uint32_t CDefaultPlayerInterface::DecodeChatRecipients(uint32_t word)
{
    return (word & 0x7FFFu) | ((word >> 1) & 0x3FFF8000u);
}

// Checks and unpacks one record and puts it in QueuedChat; nothing is shown until
// TakeQueuedChatMessages collects it during Draw. Returns 1 when the message was queued and 0 when
// it was dropped. The lock covers both the slot and the count, so a reader cannot see a
// half-written line.
int32_t CDefaultPlayerInterface::ReceiveChatMessage(const ZKRPlayGuaranteedResult* record, uint32_t size)
{
    // A peer's record is only taken whole: delivered, and exactly the
    // record's size after the library's header.
    if (!record || record->status != ZKRPLAY_GUARANTEED_DELIVERED || !record->data ||
        size != kZKRPlayGuaranteedHeader + uint32_t(kChatRecordSize)) {
        // The header is subtracted only if size covers it, as the unsigned result would otherwise
        // wrap to a huge number.
        LogMessage("Chat message dropped: status %d, %u bytes\n", record ? record->status : -1,
                   size >= kZKRPlayGuaranteedHeader ? size - kZKRPlayGuaranteedHeader : 0u);
        return 0;
    }
    // The fields are put together byte by byte, low byte first, so neither the alignment of the
    // data nor the machine's byte order matters. The recipient word takes bytes 0 to 3, the colour
    // 4 and 5, and the text starts at 6; its 128th character ends at byte 261, the last of the
    // 262.
    const uint8_t* bytes = record->data;
    const uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
    std::lock_guard<std::mutex> guard(QueuedChat.Lock);
    // When the queue is full the newcomer is dropped and the waiting messages keep their order.
    if (QueuedChat.Count >= kChatQueueLength) {
        LogMessage("Chat message dropped: %d waiting\n", QueuedChat.Count);
        return 0;
    }
    ChatLine& line = QueuedChat.Records[QueuedChat.Count];
    QueuedChat.Recipients[QueuedChat.Count] = DecodeChatRecipients(word);
    // The slot is reused, so it is reset before filling. This also clears the expiry, which is set
    // only when the line is taken for display.
    line = ChatLine{};
    line.Colour = uint16_t(bytes[4] | bytes[5] << 8);
    for (int32_t i = 0; i < kChatTextCharacters; ++i)
        line.Text[i] = char16_t(bytes[6 + 2 * i] | bytes[7 + 2 * i] << 8);
    // The sender's text may fill all its characters, so the last one is overwritten to guarantee
    // an end for the drawing code.
    line.Text[kChatTextCharacters - 1] = 0;
    ++QueuedChat.Count;
    return 1;
}

// Empties the queue into local arrays under the lock and does the rest after releasing it, so a
// record arriving meanwhile waits only for the copying. The messages count as taken even if there
// is no local player; they are then lost.
void CDefaultPlayerInterface::TakeQueuedChatMessages()
{
    ChatLine records[kChatQueueLength];
    uint32_t recipients[kChatQueueLength];
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(QueuedChat.Lock);
        count = QueuedChat.Count;
        for (int32_t i = 0; i < count; ++i) {
            records[i] = QueuedChat.Records[i];
            recipients[i] = QueuedChat.Recipients[i];
        }
        QueuedChat.Count = 0;
    }
    const CPlayer* player = LocalPlayerRecord();
    if (!player)
        return;
    for (int32_t i = 0; i < count; ++i) {
        // The range test must come before the shift, because shifting a 32-bit value by 32 or more
        // is undefined. Messages whose mask lacks the local player's bit are skipped without a
        // trace.
        if (player->Number >= 32 || !(recipients[i] & (1u << player->Number)))
            continue;
        // The lines move up by one and the oldest, at index 0, falls out; index 2 is the newest.
        // The lifetime counts from this moment, not from the arrival, so waiting in the queue does
        // not shorten it.
        ChatLines[0] = ChatLines[1];
        ChatLines[1] = ChatLines[2];
        ChatLines[2] = records[i];
        ChatLines[2].Expiry = GetTimerMilliseconds() + kChatLineLifeMs;
        ChatRedraw = 1;
    }
}

// ---- The frame ------------------------------------------------------------------

void CDefaultPlayerInterface::DrawAttackOverlayStep()
{
    DrawAttackOverlay(Engine());
}

void CDefaultPlayerInterface::UpdateRewardShowStep()
{
    UpdateRewardShow();
}

void CDefaultPlayerInterface::Draw()
{
    // 1.
    CCamera* camera = Camera();
    CPlayer* player = LocalPlayerRecord();
    const int32_t mode = CameraMode();
    const int32_t gameMode = GetSettings().Game.GameMode;
    // Runs in every game mode and with any window open, so the queue is emptied even while the
    // chat lines are not drawn.
    TakeQueuedChatMessages();
    // 2.
    DrawAttackOverlayStep();
    // 3.
    const CWindow* objective = Gui.FindWindow(kObjectiveWindow);
    const bool objectiveOpen = objective && objective->Visible;
    // The options, the objective window and the ally window each hide the chat and the player
    // list, which would otherwise be drawn along with them.
    if (gameMode == kMultiplayerMode && !OptionsOpen && !objectiveOpen && !AllyWindowOpen) {
        DrawChatLines();
        if (Flags & 0x20)
            DrawPlayerList();
    }
    // 4.
    int32_t width = 0;
    int32_t height = 0;
    ScreenSize(width, height);
    // Once the player's status is set, the path subtitle is shut out, even if LevelEndTextId gives
    // 0 and nothing is drawn. Both texts share the Subtitle bitmap, so only one can be shown in a
    // frame.
    if (player && player->Status != 0 && gameMode != kPetDungeonMode) {
        if (const int32_t text = LevelEndTextId()) {
            const QvFont* font = GetGlobalFont(0);
            if (font)
                RenderTextToBitmap(Engine(), Subtitle, 0, 0, GetText(uint32_t(text)), kWhite, 0x44, 1, *font, 1);
            // The text goes into the bottom eighth of the screen: a height of 480 gives y 420.
            DrawTextBitmap(Subtitle, 0, height - height / 8, 0);
        }
    } else if (mode == kCameraModePathPlayback) {
        CSpeechSystem& speech = GetSpeechSystem();
        if (speech.HasSubtitle())
            DrawPathSubtitle(uint32_t(speech.GetSubtitleTextId()));
    }
    // 5.
    if (mode == kCameraModeFullScreenMap)
        DrawFullScreenMap();
    else
        DrawGui();
    // 6.
    if (camera && camera->LockCount != 0)
        DrawCameraNoGoIcon();
    // 7.
    int32_t x = 0;
    int32_t y = 0;
    // The pointer is read after the GUI pass and in screen pixels; DrawToolIcon derives its
    // positions from these.
    GetDisplay().GetMousePosition(x, y);
    DrawToolIcon(x, y);
    // 8.
    UpdateRewardShowStep();
}

// Returns 0 when no text is due. A winner in single-level mode gets kLevelWonText during path
// playback, and nothing at other times if ContinueKey is set. Any other winner gets kLevelWonText
// on a special level and kLevelEndText elsewhere. A status that is set but not won has a text only
// in multiplayer.
int32_t CDefaultPlayerInterface::LevelEndTextId() const
{
    const CPlayer* player = LocalPlayerRecord();
    const int32_t gameMode = GetSettings().Game.GameMode;
    if (!player || player->Status == 0 || gameMode == kPetDungeonMode)
        return 0;
    // The secret-level number names the special level being played.
    const bool special = GetSettings().Player.SecretLevelNumber != 0;
    if (player->Status == kPlayerStatusWon) {
        if (gameMode == kSingleLevelMode) {
            if (CameraMode() == kCameraModePathPlayback)
                return kLevelWonText;
            if (ContinueKey != 0)
                return 0;
        }
        return special ? kLevelWonText : kLevelEndText;
    }
    return gameMode == kMultiplayerMode ? kLevelEndText : 0;
}

// ---- Chat lines and the player list ----------------------------------------------

void CDefaultPlayerInterface::DrawChatLines()
{
    TextBitmap* bitmap = FindGuiText("Chat message history window Text");
    // 1.
    const uint32_t now = GetTimerMilliseconds();
    for (ChatLine& line : ChatLines) {
        if (line.Expiry <= now) {
            // An expiry of 0 marks an empty line, which the rendering loop below skips.
            line.Expiry = 0;
            ChatRedraw = 1;
        }
    }
    if (!bitmap)
        return;
    // 2.
    const QvFont* font = GetGlobalFont(0);
    // Without a font the flag stays set, so the lines are rendered as soon as a font is there.
    if (ChatRedraw && font) {
        ClearTextBitmap(*bitmap, 0);
        for (int32_t k = 0; k < kChatLineCount; ++k) {
            if (ChatLines[k].Expiry == 0)
                continue;
            QvPoint at;
            // These are positions inside the bitmap: the lines start 0, 56 and 112 virtual units
            // down. The bitmap itself is placed at virtual y 288 further below.
            Gui.VirtualToScreenPoint(at, QvPoint{80, 56 * k});
            RenderWideTextToBitmap(Engine(), *bitmap, at.x, at.y, ChatLines[k].Text, ChatCodeColour(ChatLines[k].Colour),
                                   0, 0, *font, 0);
        }
        UploadTextBitmap(Engine(), *bitmap);
        ChatRedraw = 0;
    }
    // 3.
    QvPoint at;
    Gui.VirtualToScreenPoint(at, QvPoint{0, 288});
    DrawTextBitmap(*bitmap, at.x, at.y, 0);
}

// Lists the live players from number 3 upward, so player 3 appears as "1: " on the first line. The
// line is taken from the number, and a missing player leaves a gap instead of moving the others
// up.
void CDefaultPlayerInterface::DrawPlayerList()
{
    TextBitmap* bitmap = FindGuiText("Player Name Text");
    const QvFont* font = GetGlobalFont(0);
    PlayerManager* players = World ? World->GetPlayerManager() : nullptr;
    if (!bitmap || !font)
        return;
    ClearTextBitmap(*bitmap, 0);
    const QvFontFace* face = font->PeekFace();
    const int32_t lineHeight = face ? int32_t(face->GetLineHeight()) : 0;
    for (int32_t number = 3; players && number <= kPlayerCount; ++number) {
        const CPlayer* player = players->FindLivePlayer(number);
        if (!player)
            continue;
        // The 16 extra characters hold the longest possible prefix, 15 characters, and the
        // terminator. The zeroed array ends the line without a separate step.
        char16_t line[kPlayerNameLength + 16] = {};
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%d: ", number - 2);
        int32_t length = 0;
        for (const char* c = prefix; *c; ++c)
            line[length++] = char16_t(*c);
        // The length bound matters for a name that fills its whole field and has no ending zero.
        for (int32_t i = 0; i < kPlayerNameLength && player->Name[i]; ++i)
            line[length++] = player->Name[i];
        RenderWideTextToBitmap(Engine(), *bitmap, 0, lineHeight * (number - 3), line, kWhite, 0, 0, *font, 1);
    }
    QvPoint at;
    Gui.VirtualToScreenPoint(at, QvPoint{80, 560});
    DrawTextBitmap(*bitmap, at.x, at.y, 0);
}

// ---- The path subtitle ------------------------------------------------------------

void CDefaultPlayerInterface::DrawPathSubtitle(uint32_t textId)
{
    DrawPathSubtitleText(textId, GetAuxText(textId));
}

// Measures and sets up a text once, when its id changes, and then only draws the bitmap or moves
// it on. LastSubtitleId remembers the text set up, so another text under the same id would not be
// noticed. A text that fits stands still; a taller one waits 8 seconds, then moves up one pixel
// every 200 ms until its end is visible and stays there.
void CDefaultPlayerInterface::DrawPathSubtitleText(uint32_t textId, const char* text)
{
    const QvFont* font = GetGlobalFont(0);
    if (!font || !Subtitle.Valid || !text)
        return;
    const uint32_t now = GetTimerMilliseconds();
    // 1.
    if (textId != LastSubtitleId) {
        QvTextRenderer renderer;
        QvRect box{0, 0, 0, 0};
        renderer.MeasureTextInRect(QvRect{0, 0, Subtitle.Width, Subtitle.Height}, text, *font, &box);
        const int32_t measured = box.bottom - box.top;
        // A text exactly as high as the bitmap takes the scrolling branch with an overflow of 0.
        // That branch renders nothing itself, because the scrolling step below does so in the same
        // call.
        if (measured < Subtitle.Height) {
            SubtitleScrolling = 0;
            RenderTextToBitmap(Engine(), Subtitle, 0, 0, text, kWhite, 0x44, 1, *font, 1);
        } else {
            SubtitleScrolling = 1;
            SubtitleScrollStart = now + kSubtitleWaitMs;
            // For a text 100 pixels high in a bitmap of 60 the overflow is 40. Three seconds after
            // scrolling starts, the offset is 3000 / 200 = 15.
            SubtitleOverflow = measured - Subtitle.Height;
        }
        SubtitleOffset = 0;
        LastSubtitleId = textId;
    }
    // 2.
    if (SubtitleScrolling) {
        // Signed: the start lies in the future for the first 8 s.
        const int32_t elapsed = int32_t(now - SubtitleScrollStart);
        int32_t offset = elapsed > 0 ? elapsed / kSubtitleMsPerPixel : 0;
        // The last step is clamped to the overflow and still rendered once. After that the flag is
        // off and later calls reuse the finished bitmap.
        if (offset > SubtitleOverflow) {
            offset = SubtitleOverflow;
            SubtitleScrolling = 0;
        }
        SubtitleOffset = offset;
        RenderTextToBitmap(Engine(), Subtitle, 0, -offset, text, kWhite, 0x14, 1, *font, 1);
    }
    // 3.
    int32_t width = 0;
    int32_t height = 0;
    ScreenSize(width, height);
    DrawTextBitmap(Subtitle, 0, height - height / 8, 0);
}

// ---- The tool icon and the hand -----------------------------------------------------

void CDefaultPlayerInterface::QueueToolIcon(int32_t icon, int32_t x, int32_t y, int32_t layer)
{
    // An index outside the table or an icon that is not loaded draws nothing, so callers need not
    // check first.
    if (icon < 0 || icon >= kToolIconCount || !ToolIcons[icon].Loaded)
        return;
    const ToolIconSprite& entry = ToolIcons[icon];
    ResourceParameters parameters;
    parameters.Kind = uint8_t(kSpriteKind);
    parameters.Value1 = entry.Width > 0 ? entry.Width : kHandSlotSize;
    parameters.Value2 = entry.Height > 0 ? entry.Height : kHandSlotSize;
    ResourceReference record;
    record.Set(entry.Texture, parameters);
    // The icon's flags are added to those that Set may have put in the record, not written over
    // them.
    record.Flags |= entry.Flags;
    QueueSized(Engine(), record, x, y, kHandSlotSize, kHandSlotSize, layer);
}

// Chooses what goes with the pointer from ToolState: the hand's contents for 0, the spell for 8,
// otherwise a tool's icon and amount. In Flags, 0x01 hides all of it, 0x08 allows the hand's
// contents, 0x02 asks for the no-go sign and 0x04 holds that sign back. The sign also needs
// placed, so it does not appear without something to mark.
void CDefaultPlayerInterface::DrawToolIcon(int32_t x, int32_t y)
{
    if ((Flags & 0x01) || OptionsOpen == 1)
        return;
    int32_t width = 0;
    int32_t height = 0;
    ScreenSize(width, height);
    // 1.
    if (PointerOverGui)
        x -= width * 40 / 640;
    // 2.
    const QvPoint origin = HandOrigin(x, y);
    QvPoint noGo = origin;
    // The two helper methods shift noGo by (-2, 2) from the origin when they place something; a
    // plain tool icon keeps the origin itself.
    bool placed = false;
    // 3.
    if (ToolState == 0) {
        if ((Flags & 0x08) && !PointerOverGui) {
            placed = DrawHandContents(x, y, &noGo) != 0;
            // The large animation of the held thing is drawn only if the pointer is on nothing
            // that this player could pick up. The tag is tested for life before its object is
            // looked up, since the thing may have gone since the pick.
            bool pickable = false;
            if (Pick.HitKind == 2 || Pick.HitKind == 3) {
                if (IsTagAlive(Pick.Tag))
                    if (CCreature* creature = TagCast<CCreature>(GetTaggedObject(Pick.Tag)))
                        pickable = creature->CanBePickedUpBy(LocalPlayer) != 0;
            } else if (Pick.HitKind == 4) {
                if (IsTagAlive(Pick.Tag))
                    if (CObject* object = TagCast<CObject>(GetTaggedObject(Pick.Tag)))
                        pickable = object->CanBePickedUpBy(LocalPlayer) != 0;
            }
            if (!pickable)
                DrawHeldThingAnimation(x, y);
        }
    } else if (ToolState == 8) {
        // 4.
        placed = DrawSpellToolIcon(x, y, &noGo) != 0;
        if (PointerOverGui)
            Flags |= 0x02;
    } else {
        // 5.
        int32_t icon = -1;
        switch (ToolState) {
        case 3:
            // Over the GUI the room icon is shown in any case. Over the world it is left out on a
            // map tile whose tag has its lowest bit set.
            if (PointerOverGui || !(Pick.HitKind == kPickMapTile && (Pick.Tag & 1)))
                icon = kToolIconPlaceRoom;
            break;
        case 4: icon = kToolIconSell; break;
        case 5:
            icon = SpecialObjectType == 127 ? kToolIconKill : SpecialObjectType == 140 ? kToolIconTransfer : -1;
            break;
        case 6: icon = kToolIconPlaceDoor; break;
        case 7: icon = kToolIconPlaceTrap; break;
        case 10: icon = kToolIconQuery; break;
        default: break;
        }
        if (icon < 0)
            return;
        QueueToolIcon(icon, origin.x, origin.y, 1);
        placed = true;
        if (PointerOverGui)
            Flags |= 0x02;
        // A negative ToolValue is a cost and is drawn without its sign. The colour is (255, 128,
        // 128) while the player can pay and (255, 0, 0) when Money is below the cost; exactly
        // enough money still counts as payable. Widening to 64 bits before negating keeps the
        // lowest 32-bit value from overflowing.
        if (ToolValue != 0) {
            uint8_t colour[4] = {128, 255, 255, 255};
            if (ToolValue < 0) {
                const CPlayer* player = LocalPlayerRecord();
                const int64_t cost = -int64_t(ToolValue);
                const bool short_ = player && int64_t(player->Money) < cost;
                colour[0] = 255;
                colour[1] = short_ ? 0 : 128;
                colour[2] = short_ ? 0 : 128;
            }
            // DrawNumber places in virtual units.
            QvPoint at;
            // The offset of (30, 10) is added in screen pixels before the conversion, so the
            // number keeps the same distance from the icon at any resolution.
            Gui.ScreenToVirtualPoint(at, QvPoint{origin.x + 30, origin.y + 10});
            const int64_t value = ToolValue < 0 ? -int64_t(ToolValue) : int64_t(ToolValue);
            DrawNumber(value, at.x, at.y, colour, 0, 0, 0);
        }
    }
    // 6.
    if (placed && (Flags & 0x02) && !(Flags & 0x04))
        QueueToolIcon(kToolIconNoGo, noGo.x, noGo.y, 1);
}

// Draws the hand as two rows of four, newest first: the pending entries from the last one back,
// then the things the world has in the hand. Returns 0 and leaves out alone when there is nothing
// to show, which keeps the caller from drawing a no-go sign. The result depends on the first check
// only, so it is 1 even if the loops then skip everything.
int32_t CDefaultPlayerInterface::DrawHandContents(int32_t x, int32_t y, QvPoint* out)
{
    // 1.
    bool pendingShown = false;
    for (int32_t i = 0; i < PendingHandCount && !pendingShown; ++i)
        pendingShown = !GetPendingEntry(i).DropRequested;
    const bool worldHand = World && World->HasThingsInHand(LocalPlayer);
    if (!pendingShown && !worldHand)
        return 0;
    const QvPoint origin = HandOrigin(x, y);
    // 2.
    int32_t slot = 0;
    bool overflow = false;
    const auto place = [&](uint16_t thing) {
        if (overflow)
            return;
        // Of ten things, eight fill the slots, the ninth puts the overflow sign at offset (128,
        // 32), and the tenth is not reached because both loops stop on overflow.
        if (slot == kHandSlots) {
            overflow = true;
            if (const ResourceReference* sign = GuiSprite(kOverflowSprite))
                QueueSized(Engine(), *sign, origin.x + kHandSlotOffsets[kHandSlots].x,
                           origin.y + kHandSlotOffsets[kHandSlots].y, kHandSlotSize, kHandSlotSize, 1);
            return;
        }
        DrawHandThing(thing, x, y, slot++);
    };
    for (int32_t i = PendingHandCount - 1; i >= 0 && !overflow; --i) {
        const PendingHandEntry entry = GetPendingEntry(i);
        if (entry.DropRequested || !IsTagAlive(entry.Thing))
            continue;
        // A thing that has reached the world's hand is left to the second loop; without this test
        // it would take two slots.
        if (World && World->IsThingInPlayersHand(LocalPlayer, entry.Thing))
            continue;
        place(entry.Thing);
    }
    // worldHand is true only if World exists, so a count of 0 keeps the loop below from using a
    // null World.
    const int32_t held = worldHand ? World->GetNumberOfThingsInHand(LocalPlayer) : 0;
    for (int32_t i = held - 1; i >= 0 && !overflow; --i) {
        uint16_t thing = 0;
        if (!World->GetThingInHand(LocalPlayer, i, &thing) || thing == 0)
            continue;
        bool dropping = false;
        // The world may still list a thing that the player has let go. An entry with a drop
        // requested or already sent hides it, so the hand looks empty at once.
        for (int32_t k = 0; k < PendingHandCount && !dropping; ++k) {
            const PendingHandEntry entry = GetPendingEntry(k);
            dropping = entry.Thing == thing && (entry.DropRequested || entry.DropSent);
        }
        if (!dropping)
            place(thing);
    }
    // 3.
    if (out)
        *out = QvPoint{origin.x - 2, origin.y + 2};
    return 1;
}

void CDefaultPlayerInterface::DrawHandThing(uint16_t thing, int32_t x, int32_t y, int32_t slot)
{
    // slot may be kHandSlots itself, since the offset table has nine entries. The tag is tested
    // again because this method looks the thing up on its own.
    if (slot < 0 || slot > kHandSlots || !World || !IsTagAlive(thing))
        return;
    const QvPoint origin = HandOrigin(x, y);
    const int32_t left = origin.x + kHandSlotOffsets[slot].x;
    const int32_t top = origin.y + kHandSlotOffsets[slot].y;
    CTag* tagged = GetTaggedObject(thing);
    if (const CCreature* creature = TagCast<CCreature>(tagged)) {
        if (const CreatureTypeData* type = World->GetCreatureType(creature->TypeId))
            QueueSized(Engine(), type->Animations[kHandIconAnimation], left, top, kHandSlotSize, kHandSlotSize, 1);
        // Flag 0x04, which holds back the no-go sign in DrawToolIcon, puts the dismiss icon on a
        // creature here. Only the first slot gets it, which is the thing taken up last.
        if ((Flags & 0x04) && slot == 0)
            QueueToolIcon(kToolIconDismiss, left - 2, top, 1);
    } else if (const CObject* object = TagCast<CObject>(tagged)) {
        if (const ObjectTypeData* type = World->GetObjectType(object->TypeId))
            QueueSized(Engine(), *type->GetMainAnimation(), left, top, kHandSlotSize, kHandSlotSize, 1);
    }
}

int32_t CDefaultPlayerInterface::DrawSpellToolIcon(int32_t x, int32_t y, QvPoint* out)
{
    const QvPoint origin = HandOrigin(x, y);
    // While this tool is active, the low byte of DragStartColumn serves as the spell type's
    // number.
    const UmbrexSpellType* spell = World ? World->GetUmbrexSpellType(uint8_t(DragStartColumn & 0xFF)) : nullptr;
    if (spell)
        QueueSized(Engine(), spell->FirstResource, origin.x, origin.y, kHandSlotSize, kHandSlotSize, 1);
    if (out)
        *out = QvPoint{origin.x - 2, origin.y + 2};
    // Returns 1 even when no spell type is found, so the caller may still draw the no-go sign at
    // the point given.
    return 1;
}

// Shows the world hand's last thing, the one DrawHandContents begins with in its second loop.
// Pending entries are not considered, so a thing just picked up appears here only once the world
// has it in the hand.
void CDefaultPlayerInterface::DrawHeldThingAnimation(int32_t x, int32_t y)
{
    if (!World || !World->HasThingsInHand(LocalPlayer))
        return;
    const int32_t count = World->GetNumberOfThingsInHand(LocalPlayer);
    uint16_t thing = 0;
    if (count <= 0 || !World->GetThingInHand(LocalPlayer, count - 1, &thing) || !IsTagAlive(thing))
        return;
    const AnimationRecord* animation = nullptr;
    CTag* tagged = GetTaggedObject(thing);
    if (const CCreature* creature = TagCast<CCreature>(tagged)) {
        if (const CreatureTypeData* type = World->GetCreatureType(creature->TypeId))
            animation = &type->GetAnimation(kHeldAnimation);
    } else if (const CObject* object = TagCast<CObject>(tagged)) {
        const ObjectTypeData* type = World->GetObjectType(object->TypeId);
        // An object with this flag leaves animation null and gets no large picture; its small one
        // in the hand is not affected.
        if (type && !(type->Flags & kObjectHeldLikeCreature))
            animation = type->GetMainAnimation();
    }
    CEngineInterface* engine = Engine();
    if (!animation || !engine || animation->Kind == 0)
        return;
    int32_t width = 0;
    int32_t height = 0;
    ScreenSize(width, height);
    // The picture is a square sized from the screen's width alone: 200 pixels at 640 and 400 at
    // 1280.
    const int32_t side = width * 200 / 640;
    // Sized on a copy, because the type's own record is shared by everything of that type.
    AnimationRecord sized = *animation;
    if (sized.Kind >= 1 && sized.Kind <= 3) {
        sized.SetParameterU32(0, uint32_t(side));
        sized.SetParameterU32(4, uint32_t(side));
    }
    // One cycle of 4096 steps lasts a second: 1250 ms gives 5120, and the remainder is 1024. The
    // product is formed in 64 bits, as a 32-bit one would overflow after about 17 minutes.
    const int32_t phase = int32_t((uint64_t(GetTimerMilliseconds()) * 4096 / 1000) % 4096);
    CRenderInfo info;
    info.SetAnimation(&sized, 4096, 0, 1);
    for (uint8_t& channel : info.Tint)
        channel = 255;
    info.Phase = phase;
    info.LastPhase = phase;
    info.Rotation[0] = 0x700;
    info.Rotation[1] = 0x100;
    info.Rotation[2] = 0;
    engine->CreatePrimitive2D(x, y, 1.0f, &info);
}

// ---- First-person filters -----------------------------------------------------------

void CDefaultPlayerInterface::SetFirstPersonFilter(uint8_t creatureType)
{
    // Type 0 chooses nothing and draws the filter set by an earlier call again. Any other type
    // replaces it, and one without a case sets 0, which ends the filter.
    if (creatureType != 0) {
        switch (creatureType) {
        case 12: FirstPersonFilterSprite = 110; break;
        case 13:
        case 28: FirstPersonFilterSprite = 107; break;
        case 22: FirstPersonFilterSprite = 108; break;
        case 25:
        case 30: FirstPersonFilterSprite = 109; break;
        default: FirstPersonFilterSprite = 0; break;
        }
    }
    if (FirstPersonFilterSprite != 0)
        DrawFullScreenSprite(FirstPersonFilterSprite);
}

void CDefaultPlayerInterface::DrawFullScreenSprite(int32_t sprite)
{
    const ResourceReference* record = GuiSprite(sprite);
    if (!record)
        return;
    // The size is refreshed first so that the sprite covers the whole screen after a change of
    // display mode.
    Gui.RefreshScreenSize();
    // The frozen filter goes on layer 8 and other sprites on 9, so the two do not compete for one
    // layer when both are queued.
    QueueSized(Engine(), *record, 0, 0, Gui.ScreenWidth, Gui.ScreenHeight, sprite == kFrozenFilterSprite ? 8 : 9);
}
