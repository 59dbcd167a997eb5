// The pointer's pictures and what it shows: the cursor table and its
// animators, the loading of the cursor images and tool icons, the pick
// under the pointer with the hover highlight, and the per-pass decision of
// cursors, highlight and feedback flags for each tool. Everything here is
// presentation: sounds and shakes draw from the interface's or the render
// info's own seeds, never the world's.
#include "game/pc/PlayerCursor.h"

#include <algorithm>

#include "game/bridge/Camera.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/things/DoorTypeData.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/TrapTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/SystemServices.h"
#include "library/image/GraphicFileLoader.h"
#include "sound/SoundSystem.h"

using worldcommand::LiveCreature;
using worldcommand::LiveDeadBody;
using worldcommand::LiveDoor;
using worldcommand::LiveObject;
using worldcommand::LiveRoom;
using worldcommand::LiveThing;
using worldcommand::LiveTrap;

namespace {

// Rows are indexed by cursor state, so their order must match the state numbers. Row 0 has no
// image and stands for "nothing shown". A row's frame count and rate set the length of a cycle:
// the 15 slap frames at 30 a second end after 500 ms. The handler decides what happens on leaving,
// on entering and at the end of a cycle.
constexpr CursorStateEntry kCursorTable[kCursorStateCount] = {
    {nullptr, 1, 0, 0, 0, 0, 1, &CursorPlainHandler},
    {"Point.png", 41, 82, 53, 2, 17, 30, &CursorPlainHandler},
    {"SmallPoint.png", 1, 42, 20, 2, 2, 1, &CursorPlainHandler},
    {"Idle.png", 1, 83, 39, 2, 4, 30, &CursorPlainHandler},
    {"PickAxeHold.png", 1, 84, 86, 4, 51, 1, &CursorPlainHandler},
    {"PickAxeTag.png", 1, 88, 65, 7, 30, 30, &CursorTagHandler},
    {"PickAxeHoldTagging.png", 1, 88, 65, 7, 30, 1, &CursorPlainHandler},
    {"HoldThing.png", 1, 74, 70, 8, 42, 15, &CursorHoldHandler},
    {"DropThing.png", 14, 88, 103, 2, 64, 30, &CursorHoldHandler},
    {"HoldGold.png", 1, 63, 43, -18, 7, 15, &CursorHoldHandler},
    {"DropGold.png", 16, 87, 95, 5, 59, 30, &CursorHoldHandler},
    {"Slap.png", 15, 126, 99, 2, 64, 30, &CursorSlapHandler},
    {"Idle.png", 1, 83, 39, 2, 4, 30, &CursorPlainHandler},
    {"SpellCast.png", 12, 87, 104, 1, 65, 30, &CursorCastHandler},
    {"SpellPossess.png", 6, 64, 64, 32, 32, 15, &CursorPlainHandler},
    {"SpellPossessNoGo.png", 1, 64, 64, 32, 32, 1, &CursorPlainHandler},
};

// An eliminated player picks nothing in PickUnderPointer, yet ShowCursor still gives them a
// pointer in multiplayer.
constexpr uint32_t kFlagEliminated = 1u << 19;
constexpr int32_t kPetLevelMode = 4;
constexpr int32_t kMultiplayerMode = 3;
// How long the last hovered creature can be highlighted again after the pick has lost it, which
// keeps the highlight from flickering when the pointer slips off for a moment.
constexpr uint32_t kHoverRestoreMs = 300;
constexpr int32_t kCreatureHoverSample = 202;   // 202..204 by anger state
constexpr int32_t kObjectHoverSample = 228;
// The torture device must lie this near the tile's centre: squared world
// units / 4096.
constexpr int64_t kDeviceReach = 2048;

bool IsPossessionMode(int32_t mode)
{
    return mode == 1 || mode == 2 || mode == 10 || mode == 11;
}

bool IsMainViewMode(int32_t mode)
{
    // Defined by exclusion: a mode counts as a main view unless it is 1, 2, 7, 10, 11 or 18, so a
    // new camera mode gets the tool decisions unless it is added here.
    return !IsPossessionMode(mode) && mode != 7 && mode != 18;
}

// A tile the pointer may start a dig tag on.
bool IsTaggableTile(const PickResult& pick)
{
    // For a map tile the low bit of Tag is a marker, not part of a thing's tag, so HitKind has to
    // be tested along with it.
    return pick.HitKind == kPickMapTile && (pick.Tag & 1);
}

// The animator's cursor to state, only when it shows another one: a
// request for the state already shown would restart its animation every
// pass and freeze it on its first frame.
void Request(CursorAnimator& animator, int32_t state)
{
    // The comparison is with the state on show, not with NextState. A change that a handler has
    // put off, such as leaving a slap in its first frames, is therefore asked for again on the
    // next pass until it takes effect.
    if (animator.State != state)
        animator.SetState(state, 0);
}

// Plays a sample of the hand's bank at the world point last picked, at a fixed height. Without an
// interface or a sound system it does nothing, so handlers can call it unchecked.
void PlayHandSample(CDefaultPlayerInterface* face, int32_t sample)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !face)
        return;
    const int32_t at[3] = {face->Pick.WorldX, face->Pick.WorldY, kCursorSoundHeight};
    sound->PlaySoundAt(0, sound->GetHandBank(), sample, at);
}

} // namespace

// LoadCursorImages puts entry i into ToolIcons[i], so the order here fixes which icon each index
// means.
const char* const kToolIconNames[kToolIconCount] = {
    "gui\\cursors\\I-Dig",         "gui\\cursors\\I-Dismiss",     "gui\\cursors\\I-Kill",
    "gui\\cursors\\I-Lv_up",       "gui\\cursors\\I-Max_Lv",      "gui\\cursors\\I-No_Go",
    "gui\\cursors\\I-Place_Door",  "gui\\cursors\\I-Place_Room",  "gui\\cursors\\I-Place_Trap",
    "gui\\cursors\\I-Query",       "gui\\cursors\\I-Resurrect",   "gui\\cursors\\I-Sell",
    "gui\\cursors\\I-Transfer",
};

// An index out of range gives row 0, which has no image, so callers can use the returned reference
// without a check of their own.
const CursorStateEntry& GetCursorStateEntry(int32_t state)
{
    return kCursorTable[(state >= 0 && state < kCursorStateCount) ? state : 0];
}

// Scales one frame of a state and its hot spot from the reference screen to the real one. Each
// axis has its own ratio, so a screen of other proportions stretches the picture. A screen twice
// the reference width turns an 82 pixel frame into 164.
CursorScale ScaleCursorState(int32_t state, int32_t screenWidth, int32_t screenHeight)
{
    const CursorStateEntry& entry = GetCursorStateEntry(state);
    CursorScale scale;
    scale.FrameWidth = uint32_t(screenWidth) * uint32_t(entry.Width) / uint32_t(kCursorReferenceWidth);
    // This is the height of a single frame, already truncated. The loader multiplies it by the
    // frame count, and ShowCursor steps through the strip by the same number.
    scale.FrameHeight = uint32_t(screenHeight) * uint32_t(entry.Height) / uint32_t(kCursorReferenceHeight);
    // Signed division truncates toward zero: -18 at 1024 gives -28.
    scale.HotX = screenWidth * entry.HotX / kCursorReferenceWidth;
    scale.HotY = screenHeight * entry.HotY / kCursorReferenceHeight;
    return scale;
}

// ---- The pending entry's stored form -----------------------------------------

namespace {

// Stores the low byte first whatever the host's byte order and moves the caller's pointer on:
// 0x1234 is written as 34 12.
void PutU16(uint8_t*& at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at += 2;
}
// Low half first, so the four bytes are little-endian as well. Negative int32_t values pass
// through the unsigned cast and come back unchanged in Read.
void PutU32(uint8_t*& at, uint32_t v)
{
    PutU16(at, uint16_t(v));
    PutU16(at, uint16_t(v >> 16));
}
uint16_t GetU16(const uint8_t*& at)
{
    const uint16_t v = uint16_t(at[0] | (at[1] << 8));
    at += 2;
    return v;
}
uint32_t GetU32(const uint8_t*& at)
{
    // The low half needs a statement of its own. Within one expression C++ does not fix which
    // GetU16 call runs first, and the two halves could change places.
    const uint32_t low = GetU16(at);
    return low | (uint32_t(GetU16(at)) << 16);
}

} // namespace

// Reads 54 packed bytes, with no padding and no length passed in, so the caller must supply at
// least that many. Thing is at 0, Kind at 2, Owner at 6, PickedAt at 8, the drop flags at 12 and
// 16, DropPick from 20 and its Tag at 52.
void PendingHandEntry::Read(const uint8_t* bytes)
{
    const uint8_t* at = bytes;
    Thing = GetU16(at);
    Kind = int32_t(GetU32(at));
    Owner = GetU16(at);
    PickedAt = GetU32(at);
    DropRequested = int32_t(GetU32(at));
    DropSent = int32_t(GetU32(at));
    DropPick.ScreenX = int32_t(GetU32(at));
    DropPick.ScreenY = int32_t(GetU32(at));
    DropPick.TileX = int32_t(GetU32(at));
    DropPick.TileY = int32_t(GetU32(at));
    DropPick.WorldX = int32_t(GetU32(at));
    DropPick.WorldY = int32_t(GetU32(at));
    DropPick.Valid = int32_t(GetU32(at));
    DropPick.HitKind = int32_t(GetU32(at));
    DropPick.Tag = GetU16(at);
}

// Must list the same fields in the same order and widths as Read. A field added to one and not the
// other shifts everything stored after it.
void PendingHandEntry::Write(uint8_t* bytes) const
{
    uint8_t* at = bytes;
    PutU16(at, Thing);
    PutU32(at, uint32_t(Kind));
    PutU16(at, Owner);
    PutU32(at, PickedAt);
    PutU32(at, uint32_t(DropRequested));
    PutU32(at, uint32_t(DropSent));
    PutU32(at, uint32_t(DropPick.ScreenX));
    PutU32(at, uint32_t(DropPick.ScreenY));
    PutU32(at, uint32_t(DropPick.TileX));
    PutU32(at, uint32_t(DropPick.TileY));
    PutU32(at, uint32_t(DropPick.WorldX));
    PutU32(at, uint32_t(DropPick.WorldY));
    PutU32(at, uint32_t(DropPick.Valid));
    PutU32(at, uint32_t(DropPick.HitKind));
    PutU16(at, DropPick.Tag);
}

// ---- Animators ------------------------------------------------------------------

void CursorAnimator::Restart()
{
    // Frame is derived from StartTime, so both are reset together; otherwise a new state could be
    // drawn with the old state's frame before the next Animate.
    StartTime = GetTimerMilliseconds();
    Frame = 0;
}

// Carries out the change SetState has prepared. Handlers call it on kCursorLeave when they agree
// to go; a handler that does not call it keeps its state.
void CursorAnimator::Switch()
{
    State = NextState;
    Restart();
}

// Asks for a new state. Normally the current state's handler is told to leave and may put the
// change off, then the handler of whatever state results is told it was entered. A state out of
// range is ignored.
void CursorAnimator::SetState(int32_t state, int32_t immediate)
{
    if (state < 0 || state >= kCursorStateCount)
        return;
    // An immediate change bypasses the handlers: a slap is cut short, and no entering sound is
    // played.
    if (immediate) {
        State = state;
        NextState = state;
        Restart();
        return;
    }
    const CursorHandler leave = GetCursorStateEntry(State).Handler;
    if (!leave)
        return;
    // Has to be set before the leave call, because Switch copies NextState into State from inside
    // the handler.
    NextState = state;
    // A result of 0 means the handler gives up its state altogether, and the animator falls back
    // to DefaultState. Putting a change off is different: the slap handler returns 1 without
    // switching.
    if (!leave(*this, kCursorLeave)) {
        State = DefaultState;
        NextState = DefaultState;
    }
    // Looked up again because State has usually changed by now. If the leave was put off, it is
    // the old state's handler that gets the enter call.
    const CursorHandler enter = GetCursorStateEntry(State).Handler;
    if (enter && !enter(*this, kCursorEnter))
        State = DefaultState;
}

// Advances the picture by the clock and runs the handler's frame and cycle-end steps. ShowCursor
// calls it before it reads State, since a cycle end can change the state.
void CursorAnimator::Animate()
{
    const CursorStateEntry& entry = GetCursorStateEntry(State);
    const uint32_t now = GetTimerMilliseconds();
    // The frame comes from elapsed time, not from a count of passes, so a slow pass skips frames
    // and does not slow the animation. At 30 a second, 250 ms gives 7500 / 1000, frame 7. The
    // unsigned subtraction also holds across a wrap of the timer.
    Frame = (now - StartTime) * uint32_t(entry.FramesPerSecond) / 1000u;
    if (entry.Handler)
        entry.Handler(*this, kCursorFrame);
    // The row is looked up again here, as the frame step is free to change State and the entry
    // fetched above would then be the wrong one.
    if (Frame >= uint32_t(GetCursorStateEntry(State).Frames)) {
        // At the end of a cycle the handler may set a follow-up state and return 1, leave State
        // alone to loop, or return 0 to fall back to DefaultState.
        const CursorHandler end = GetCursorStateEntry(State).Handler;
        if (end && !end(*this, kCursorCycleEnd))
            State = DefaultState;
        Restart();
        // A looping state is entered anew on each cycle. The tag state does not repeat its sound
        // this way, because its cycle end has already moved on to a state with the plain handler.
        const CursorHandler enter = GetCursorStateEntry(State).Handler;
        if (enter && !enter(*this, kCursorEnter))
            State = DefaultState;
    }
}

// Leaves at once when asked and loops at the end of a cycle, since it returns 1 and does not touch
// State there.
int32_t CursorPlainHandler(CursorAnimator& animator, int32_t mode)
{
    if (mode == kCursorLeave)
        animator.Switch();
    return 1;
}

int32_t CursorTagHandler(CursorAnimator& animator, int32_t mode)
{
    switch (mode) {
    case kCursorLeave:
        animator.Switch();
        break;
    // Entering plays the tag sample twice over: once without a position from the bank of terrain
    // type 2, and once from the hand's bank at the picked point. The first is skipped if there is
    // no world or no such terrain.
    case kCursorEnter: {
        CDefaultPlayerInterface* face = animator.Interface;
        CSoundSystemInterface* sound = GetSoundSystem();
        if (face && sound) {
            if (face->World)
                if (const TerrainDefinition* terrain = face->World->GetTerrainType(2))
                    sound->PlaySound(0, terrain->SoundBank, kTagSample);
            PlayHandSample(face, kTagSample);
        }
        break;
    }
    // The swing plays once and then rests on the holding picture. State is set directly, so no
    // leave or enter call comes from here; Animate makes the enter call afterwards.
    case kCursorCycleEnd:
        animator.State = kCursorPickAxeHoldTagging;
        animator.NextState = kCursorPickAxeHoldTagging;
        animator.Restart();
        break;
    default:
        break;
    }
    return 1;
}

// Serves both the holding and the dropping pictures. At the end of a cycle it looks at what the
// hand shows now, so a drop animation passes to the holding picture for gold or for another thing,
// or ends if the hand is empty.
int32_t CursorHoldHandler(CursorAnimator& animator, int32_t mode)
{
    if (mode == kCursorLeave) {
        animator.Switch();
    } else if (mode == kCursorCycleEnd) {
        CDefaultPlayerInterface* face = animator.Interface;
        // A missing interface counts as an empty hand, and the 0 returned below sends the animator
        // to DefaultState.
        const uint16_t thing = face ? face->GetThingShownInHand() : 0;
        if (!thing)
            return 0;
        const CObject* object = LiveObject(thing);
        // A creature is not a live object, so it takes the plain holding picture.
        const bool gold = object && (object->TypeFlags() & objectflag::kGoldFlag);
        animator.State = gold ? kCursorHoldGold : kCursorHoldThing;
        animator.NextState = animator.State;
        animator.Restart();
    }
    return 1;
}

int32_t CursorSlapHandler(CursorAnimator& animator, int32_t mode)
{
    switch (mode) {
    case kCursorLeave:
        // A slap plays at least its first four frames.
        if (animator.State != kCursorSlap || animator.Frame > 3)
            animator.Switch();
        return 1;
    // The sample comes with the fourth frame, 100 ms in at 30 frames a second. The test is for
    // "past 2" and not "equal to 3" because a slow pass can skip frames, and SlapSamplePlayed
    // keeps later frames from repeating it.
    case kCursorFrame:
        if (!animator.SlapSamplePlayed && animator.Frame > 2) {
            animator.SlapSamplePlayed = 1;
            PlayHandSample(animator.Interface, kSlapSample);
        }
        return 1;
    // Returning 0 sends the animator to DefaultState, so a slap runs through once and does not
    // loop.
    case kCursorCycleEnd:
        animator.SlapSamplePlayed = 0;
        return 0;
    default:
        return 1;
    }
}

int32_t CursorCastHandler(CursorAnimator& animator, int32_t mode)
{
    if (mode == kCursorLeave) {
        animator.Switch();
    } else if (mode == kCursorCycleEnd) {
        CDefaultPlayerInterface* face = animator.Interface;
        if (!face)
            return 1;
        const uint8_t flags = face->Flags;
        if (face->World)
            face->World->GetUmbrexSpellType(uint8_t(face->DragStartColumn));
        // This runs inside an animator's own cycle end. If that animator is ToolCursor, SetState
        // calls this handler again with kCursorLeave, which only switches, so the nesting stops
        // there.
        if (face->ToolCursor.State != kCursorIdle2)
            face->ToolCursor.SetState(kCursorIdle2, 0);
        face->Flags = uint8_t((face->Flags & ~0x02u) | (flags & 0x02u));
    }
    return 1;
}

// ---- Images ---------------------------------------------------------------------

int32_t CDefaultPlayerInterface::LoadCursorImages(int32_t screenWidth, int32_t screenHeight)
{
    // Releases the surfaces of an earlier load first, so that images can be loaded again for
    // another screen size. The result is 1 when everything loaded, 0 when an icon or the engine is
    // missing, and -1 when a cursor file fails.
    FreeCursorImages();
    CFileManager& files = GetSettings().Paths.SpriteFiles;
    const uint32_t kinds = uint32_t(GetSettings().Game.GetArtFileKinds());
    for (int32_t state = 0; state < kCursorStateCount; ++state) {
        const CursorStateEntry& entry = GetCursorStateEntry(state);
        // The state without an image keeps Loaded at 0, and ShowCursor then shows no pointer for
        // it.
        if (!entry.Image)
            continue;
        QvScreenSurface loaded;
        int32_t result = 0;
        if (LoadArtToSurface(&result, loaded, files, entry.Image, kinds) < 0 || result < 0)
            return -1;
        CursorImage& image = CursorImages[state];
        image.Scale = ScaleCursorState(state, screenWidth, screenHeight);
        const int32_t width = int32_t(image.Scale.FrameWidth);
        // The frames lie one below the other in a single strip. The frame is scaled and truncated
        // before the multiplication, so each frame starts on a whole multiple of its height: 53
        // pixels scaled by 1.5 give 79, and 41 frames give 3239 rather than 3259.
        const int32_t height = int32_t(image.Scale.FrameHeight) * entry.Frames;
        // If the surface cannot be created, only this state goes without a picture and the loop
        // carries on.
        if (width > 0 && height > 0 && CreateOffscreenSurface(width, height, 0, image.Surface) == 0) {
            QvRect to;
            to.Set(0, 0, width, height);
            QvSurface& source = GetScreenSurfaceDesc(loaded);
            QvRect from;
            from.Set(0, 0, source.width, source.height);
            BlitScreenSurfaceScaled(image.Surface, &to, loaded, &from, 0);
            image.Surface.keyColour = kCursorSpriteKey;
            image.Loaded = 1;
        }
        // The unscaled picture is needed only for the blit, so it is released whether or not the
        // scaled copy was made.
        if (loaded.surface)
            ReleaseScreenSurface(loaded);
    }
    CEngineInterface* engine = Engine();
    for (int32_t i = 0; i < kToolIconCount; ++i) {
        uint32_t handle = 0;
        // The first icon that fails ends the loading; the cursor images and the icons loaded
        // before it stay usable.
        if (!engine || !engine->LoadResourceByName(kToolIconNames[i], 2, 0, &handle, 1, 0))
            return 0;
        ToolIconSprite& icon = ToolIcons[i];
        icon = ToolIconSprite{};
        icon.Texture = handle;
        icon.Loaded = 1;
    }
    return 1;
}

void CDefaultPlayerInterface::FreeCursorImages()
{
    for (CursorImage& image : CursorImages) {
        if (image.Surface.surface)
            ReleaseScreenSurface(image.Surface);
        // The surface must be released before this, as the reset drops the only reference the
        // entry holds to it.
        image = CursorImage{};
    }
    for (ToolIconSprite& icon : ToolIcons)
        icon = ToolIconSprite{};
    // Makes the next SetUpCursors load the images again.
    CursorImagesLoaded = 0;
}

void CDefaultPlayerInterface::SetUpCursors()
{
    Flags |= 0x08;
    if (!CursorImagesLoaded) {
        // Images are scaled to the surface really drawn on. The configured size is used only while
        // that surface reports no size.
        const QvSurface& screen = GetDisplay().DrawSurfaceDesc();
        const int32_t width = screen.width > 0 ? screen.width : GetSettings().Video.ScreenWidth;
        const int32_t height = screen.height > 0 ? screen.height : GetSettings().Video.ScreenHeight;
        LoadCursorImages(width, height);
        // The display here never steps the cursor's frames itself.
        FreezeCursorAnimation(1);
        QvColour key;
        key.colour = 0xFF00FF00u;
        SetCursorColourKey(&key);
        // Has to come after the load, because LoadCursorImages clears this flag through
        // FreeCursorImages. The load's result is not looked at here; ShowCursor tests each image's
        // own Loaded.
        CursorImagesLoaded = 1;
    }
}

// The override cursor wins over the tool's, and the tool's over the hand's; state 0 means that
// layer has nothing to show. ShowCursor picks the animator by the same order, and the two must
// agree or the frame would come from another cursor than the image.
int32_t CDefaultPlayerInterface::ShownCursorState() const
{
    if (OverrideCursor.State != 0)
        return OverrideCursor.State;
    if (ToolCursor.State != 0)
        return ToolCursor.State;
    return HandCursor.State;
}

void CDefaultPlayerInterface::ShowCursor()
{
    int32_t result = 0;
    CPlayer* player = LocalPlayerRecord();
    const int32_t gameMode = GetSettings().Game.GameMode;
    // A player who is not playing still gets a pointer in pet level mode, or in multiplayer once
    // eliminated.
    const bool show = player && (player->Status == kPlayerStatusPlaying || gameMode == kPetLevelMode ||
                                 (gameMode == kMultiplayerMode && (player->PlayerFlags & kFlagEliminated)));
    if (!show) {
        SetCursorImage(&result, nullptr, nullptr, nullptr);
        return;
    }
    // All three animators are stepped, also those that are covered, so that their cycles end on
    // time and their sounds are played.
    HandCursor.Animate();
    ToolCursor.Animate();
    OverrideCursor.Animate();
    // The highlight goes to the engine before the tests that may hide the pointer, so it does not
    // depend on the pointer being visible.
    if (CEngineInterface* engine = Engine()) {
        engine->SetHighlightBox(HighlightRect, HighlightedThing);
        engine->SetHighlightBox2(HighlightRect, HighlightedThing);
        engine->HighlightStyle = (Flags & 0x10) ? 1 : 0;
    }
    const int32_t state = ShownCursorState();
    const CursorImage& image = CursorImages[state];
    // Bit 0x01 is DecideCursor's wish to hide the pointer. A state without a loaded picture ends
    // here too.
    if (!CursorImagesLoaded || (Flags & 0x01) || !CameraAcceptsInput() || !image.Loaded) {
        SetCursorImage(&result, nullptr, nullptr, nullptr);
        return;
    }
    const CursorAnimator& shown = OverrideCursor.State ? OverrideCursor : ToolCursor.State ? ToolCursor : HandCursor;
    const int32_t height = int32_t(image.Scale.FrameHeight);
    QvRect frame;
    // Cuts one frame out of the strip, with the bottom exclusive: frame 3 of a picture 79 high
    // covers rows 237 up to 316.
    frame.Set(0, int32_t(shown.Frame) * height, int32_t(image.Scale.FrameWidth), int32_t(shown.Frame + 1) * height);
    QvPoint hot{image.Scale.HotX, image.Scale.HotY};
    SetCursorImage(&result, const_cast<QvScreenSurface*>(&image.Surface), &frame, &hot);
}

// ---- Pick and hover -------------------------------------------------------------

void CDefaultPlayerInterface::PickUnderPointer(int32_t decide)
{
    CPlayer* player = LocalPlayerRecord();
    if (!player || (player->PlayerFlags & kFlagEliminated))
        return;
    int32_t x = 0;
    int32_t y = 0;
    GetDisplay().GetMousePosition(x, y);
    // The order matters: the hover highlight is worked out from this pick, and DecideCursor then
    // reads both and may replace the highlight.
    PickAt(x, y);
    if (player->Status == kPlayerStatusPlaying)
        UpdateHoverHighlight(GetTimerMilliseconds());
    if (decide)
        DecideCursor();
}

// Names the thing under the pointer in HighlightedThing, if the local player may act on it. When
// the pick finds nothing, a creature hovered a moment ago can be highlighted again.
void CDefaultPlayerInterface::UpdateHoverHighlight(uint32_t now)
{
    HighlightedThing = 0;
    if (!World)
        return;
    const uint32_t turn = World->GetGameTurn();
    // At least 1, because the turn is taken modulo this value below.
    const uint32_t perSecond = uint32_t(std::max(GetTurnsPerSecond(), 1));
    bool found = false;
    // Whether a thing of a pick kind is highlighted; with sounds, the hover
    // sounds of a turn are played once for the hovered thing.
    const auto consider = [&](int32_t kind, uint16_t tag, bool sounds) -> bool {
        switch (kind) {
        case 2:
        case 3: {
            CCreature* creature = LiveCreature(tag);
            if (!creature || !creature->CanBeSelectedBy(LocalPlayer))
                return false;
            HighlightedThing = tag;
            // Every three seconds of game turns: at 4 turns a second, turns 0, 12 and 24. Several
            // passes can fall into one turn, so the turn and thing last heard are remembered and
            // the sample is not played twice.
            if (kind == 2 && sounds && turn % (3 * perSecond) == 0 &&
                !(HoverSoundTurn == turn && HoverSoundThing == tag)) {
                HoverSoundTurn = turn;
                HoverSoundThing = tag;
                // Creatures with a room stay silent. The anger state is clamped to 0..2, which
                // keeps the sample within 202..204.
                if (creature->RoomId == 0) {
                    const int32_t anger = std::clamp(creature->State.Anger.State, 0, 2);
                    creature->PlaySample(kCreatureHoverSample + anger);
                }
            }
            return true;
        }
        case 4: {
            CObject* object = LiveObject(tag);
            if (!object)
                return false;
            if (object->TypeFlags() & objectflag::kSpecial) {
                // This comes before the ownership test below, so a special object reacts to the
                // pointer even when it may not be highlighted.
                if (sounds) {
                    object->RenderInfo.JitterAngles();
                    if (turn % perSecond != 0 && !(HoverObjectSoundTurn == turn && HoverObjectSoundThing == tag)) {
                        HoverObjectSoundTurn = turn;
                        HoverObjectSoundThing = tag;
                        if (CSoundSystemInterface* sound = GetSoundSystem()) {
                            const int32_t at[3] = {object->Position.x, object->Position.y, object->Position.z};
                            sound->PlaySoundAt(0, object->TypeData ? object->TypeData->SoundBank : 0,
                                               kObjectHoverSample, at);
                        }
                    }
                }
            }
            if (!object->IsOwnedOrOnTerritoryOf(LocalPlayer))
                return false;
            HighlightedThing = tag;
            return true;
        }
        // Doors and traps are highlighted whoever owns them; the tools check the owner themselves.
        case 5:
            if (!LiveDoor(tag))
                return false;
            HighlightedThing = tag;
            return true;
        case 7:
            if (!LiveTrap(tag))
                return false;
            HighlightedThing = tag;
            return true;
        case 6: {
            const CDeadBody* body = LiveDeadBody(tag);
            if (!body || !body->IsOnPlayerTile(LocalPlayer))
                return false;
            HighlightedThing = tag;
            return true;
        }
        default:
            return false;
        }
    };
    if (Pick.HitKind == kPickMapTile) {
        const TerrainDefinition* terrain = World->GetTerrainTypeAtTile(Pick.TileX, Pick.TileY);
        // Terrain with this flag counts as found although no thing is highlighted, which stops the
        // creature hovered before from being restored over it.
        found = terrain && (terrain->Flags & 1);
    } else if (Pick.HitKind >= 2 && Pick.HitKind <= 7) {
        found = consider(Pick.HitKind, Pick.Tag, true);
        // Only creatures are remembered for restoring; objects, doors, traps and bodies lose the
        // highlight at once.
        if (found && (Pick.HitKind == 2 || Pick.HitKind == 3)) {
            HoverThing = Pick.Tag;
            HoverTime = now;
            HoverKind = Pick.HitKind;
        }
    }
    // A creature last picked at 1000 ms can be restored up to and including 1300 ms. Restoring
    // does not renew HoverTime, so the period cannot extend itself.
    if (found || !HoverThing || now - HoverTime > kHoverRestoreMs || (Flags & 0x01) || InputSuspended)
        return;
    if (ToolState == 0 || ToolState == 5 || ToolState == 8 || ToolState == 10) {
        // The creature is tested again, since it may have died or become unselectable in the
        // meantime. Sounds are off because the pointer is no longer on it.
        if (!consider(HoverKind, HoverThing, false))
            HighlightedThing = 0;
    }
}

// ---- The decision ---------------------------------------------------------------

namespace {

// The rectangle from the start to the limited far corner, as tiles with
// exclusive right and bottom.
QvBox DragBox(int32_t startColumn, int32_t startRow, int32_t column, int32_t row)
{
    // Works for a drag in any direction: a start at (5, 3) and a corner at (2, 7) give left 2, top
    // 3, right 6, bottom 8.
    QvBox box;
    box.left = std::min(startColumn, column);
    box.top = std::min(startRow, row);
    box.right = std::max(startColumn, column) + 1;
    box.bottom = std::max(startRow, row) + 1;
    return box;
}

// Uses the same exclusive right and bottom as DragBox, so one tile is a box of size 1 by 1.
QvBox TileBox(int32_t column, int32_t row)
{
    QvBox box;
    box.left = column;
    box.top = row;
    box.right = column + 1;
    box.bottom = row + 1;
    return box;
}

CRoom* RoomAtTile(CWorld& world, int32_t column, int32_t row)
{
    const MapElement* element = world.GetMapElement(column, row);
    return element ? LiveRoom(element->GetRoomTag()) : nullptr;
}

// The temple's pool: a tile of a room of type 13 whose tile value is 255.
bool IsTemplePoolTile(CWorld& world, int32_t column, int32_t row)
{
    const MapElement* element = world.GetMapElement(column, row);
    const CRoom* room = element ? LiveRoom(element->GetRoomTag()) : nullptr;
    return room && room->TypeId == 13 && element->NeighbourMask == 255;
}

int32_t SaturateCost(int64_t cost)
{
    // The range is symmetric, without the lowest int32_t, so that the caller can negate the result
    // without overflow.
    return int32_t(std::clamp<int64_t>(cost, -0x7FFFFFFF, 0x7FFFFFFF));
}

} // namespace

// Rebuilds the feedback of the pass from the pick and the tool. In Flags, 0x01 hides the pointer,
// 0x02 marks the action as impossible, 0x04 marks a dismissal, 0x08 shows the hand and 0x10
// selects the "possible" highlight style. The cases below mostly take "possible" back, so the
// reset must come first.
void CDefaultPlayerInterface::DecideCursor()
{
    CPlayer* player = LocalPlayerRecord();
    if (!player || !World)
        return;
    const int32_t mode = CameraMode();
    const CCamera* camera = Camera();
    // 1. Feedback flags start as "possible, show the hand".
    Flags = uint8_t((Flags & ~0x06u) | 0x18u);
    HighlightRect = QvBox{};
    const bool locked = camera && camera->LockCount > 0;
    // Open options keep the pointer visible even in a view or under a camera lock that would hide
    // it.
    if ((!IsMainViewMode(mode) || locked) && !OptionsOpen)
        Flags |= 0x01;
    else
        Flags &= uint8_t(~0x01u);
    // 2.
    MaintainPendingHand();
    // 3.
    if (!CameraAcceptsInput() || player->Status != kPlayerStatusPlaying) {
        HighlightedThing = 0;
        // Pet level mode keeps its pointer while the player is not playing.
        if (GetSettings().Game.GameMode != kPetLevelMode)
            Flags |= 0x01;
        if (PointerOverGui && !DragFlag)
            Request(OverrideCursor, kCursorSmallPoint);
    } else if (!PointerOverGui || DragFlag) {
        // 4. Possession's targets come with possession; the main views
        //    decide by tool.
        if (!IsPossessionMode(mode) && IsMainViewMode(mode)) {
            // Clears what an earlier tool or the GUI left in the override layer, but lets a slap
            // or a tag swing finish. Tool 0 is left out because DecideHandCursor makes its own
            // requests.
            if (ToolState != 0 && OverrideCursor.State != kCursorSlap && OverrideCursor.State != kCursorPickAxeTag)
                Request(OverrideCursor, 0);
            const int32_t column = Pick.TileX;
            const int32_t row = Pick.TileY;
            switch (ToolState) {
            case 0:
                DecideHandCursor();
                break;
            case 1: {
                int32_t farColumn = 0;
                int32_t farRow = 0;
                // The far corner is limited before the box is built, so the highlight shows the
                // area the drag size permits and not the whole way to the pointer.
                LimitDragCorner(DragStartColumn, DragStartRow, column, row, MaxDragSize(), &farColumn, &farRow);
                HighlightRect = DragBox(DragStartColumn, DragStartRow, farColumn, farRow);
                Flags &= uint8_t(~0x08u);
                break;
            }
            case 3: {
                // Over a tile that can be tagged, the room tool shows the pickaxe and skips the
                // cost; the tile is not judged as a place for a room.
                if (IsTaggableTile(Pick)) {
                    Request(OverrideCursor, kCursorPickAxeHold);
                    Flags &= uint8_t(~0x08u);
                    break;
                }
                Request(OverrideCursor, 0);
                if (ToolCursor.State == 0)
                    ToolCursor.SetState(kCursorPoint, 0);
                int64_t cost = 0;
                int32_t affordable = 0;
                if (DragMode == 1) {
                    int32_t farColumn = 0;
                    int32_t farRow = 0;
                    LimitDragCorner(DragStartColumn, DragStartRow, column, row, MaxDragSize(), &farColumn, &farRow);
                    HighlightRect = DragBox(DragStartColumn, DragStartRow, farColumn, farRow);
                    affordable = player->CanAffordRoomArea(ToolRoomType, DragStartColumn, DragStartRow, farColumn,
                                                           farRow, &cost);
                } else {
                    HighlightRect = TileBox(column, row);
                    affordable = player->CanAffordRoomArea(ToolRoomType, column, row, column, row, &cost);
                    const MapElement* element = World->GetMapElement(column, row);
                    const TerrainDefinition* terrain = World->GetTerrainTypeAtTile(column, row);
                    // Being able to pay is not enough for a single tile: the terrain must be free
                    // of flag 1 and the tile must have bit 0x20 set. The drag branch leaves the
                    // answer to CanAffordRoomArea.
                    if (!element || !terrain || (terrain->Flags & 1) || !(element->FlagByte & 0x20))
                        affordable = 0;
                }
                // Spending is shown as a negative value and selling as a positive one: a cost of
                // 300 becomes -300.
                ToolValue = -SaturateCost(cost);
                if (!affordable)
                    Flags = uint8_t((Flags & ~0x10u) | 0x02u);
                break;
            }
            case 4: {
                if (ToolCursor.State != kCursorPoint)
                    ToolCursor.SetState(kCursorPoint, 0);
                int32_t value = 0;
                if (DragMode == 1) {
                    int32_t farColumn = 0;
                    int32_t farRow = 0;
                    LimitDragCorner(DragStartColumn, DragStartRow, column, row, MaxDragSize(), &farColumn, &farRow);
                    HighlightRect = DragBox(DragStartColumn, DragStartRow, farColumn, farRow);
                    value = player->GetRoomSellValueOfArea(DragStartColumn, DragStartRow, farColumn, farRow);
                } else {
                    HighlightRect = TileBox(column, row);
                    // The sale is looked up in a fixed order: the player's own trap, then the
                    // player's own door, then the room on the tile. Only the first match gives the
                    // value, even if more of them share the tile.
                    CTrap* trap = nullptr;
                    if (const MapElement* element = World->GetMapElement(column, row)) {
                        uint16_t tag = element->MapWhoHead;
                        // The chain of things on the tile ends at tag 0. The guard bounds the walk
                        // by the size of the tag table, so a chain that loops cannot hang the
                        // game.
                        for (int32_t guard = 0; tag && guard < kTagTableSize; ++guard) {
                            CThing* thing = LiveThing(tag);
                            if (!thing)
                                break;
                            CTrap* candidate = LiveTrap(tag);
                            if (candidate && candidate->PlayerId == LocalPlayer) {
                                trap = candidate;
                                break;
                            }
                            tag = thing->MapWhoNode.Next;
                        }
                    }
                    CDoor* door = nullptr;
                    if (trap && trap->TypeData) {
                        value = trap->TypeData->GetSellValue();
                        HighlightedThing = trap->TagId;
                    } else if (World->FindDoorOnTile(column, row, &door) && door && door->PlayerId == LocalPlayer &&
                               door->TypeData) {
                        value = door->TypeData->GetSellValue();
                        HighlightedThing = door->TagId;
                    } else {
                        value = player->GetRoomSellValueOfArea(column, row, column, row);
                    }
                }
                ToolValue = value;
                // A tile or area worth nothing is marked as not possible.
                if (value <= 0)
                    Flags = uint8_t((Flags & ~0x10u) | 0x02u);
                break;
            }
            case 6:
            case 7: {
                if (ToolCursor.State != kCursorPoint)
                    ToolCursor.SetState(kCursorPoint, 0);
                HighlightRect = TileBox(column, row);
                bool possible = false;
                // Doors and traps need at least one room of type 10. Without it, or off the map,
                // neither the cost nor ToolValue is worked out and the placement stays impossible.
                if (player->CountRoomsOfType(10) >= 1 && World->IsTileOnMap(column, row)) {
                    // With these tools DragStartColumn holds the chosen door or trap type, not a
                    // column. DecideSpellCursor reads the spell from the same field.
                    const uint8_t type = uint8_t(DragStartColumn);
                    int32_t cost = 0;
                    uint32_t doorFlags = 0;
                    if (ToolState == 6) {
                        if (const DoorTypeData* door = World->GetDoorType(type)) {
                            cost = door->BuildCost;
                            doorFlags = door->Flags;
                        }
                    } else if (const TrapTypeData* trap = World->GetTrapType(type)) {
                        cost = trap->GoldCost;
                    }
                    ToolValue = -cost;
                    // Price comes first, then the tile: the world is asked about the placement
                    // only when the player can pay.
                    if (player->Money >= cost)
                        possible = ToolState == 6
                                       ? World->CanPlaceDoorOnTile(column, row, LocalPlayer, (doorFlags & 0x40) ? 1 : 0) != 0
                                       : World->CanPlaceTrapOnTile(column, row, LocalPlayer) != 0;
                }
                if (!possible)
                    Flags = uint8_t((Flags & ~0x10u) | 0x02u);
                break;
            }
            case 8:
                DecideSpellCursor();
                break;
            case 10: {
                if (ToolCursor.State != kCursorPoint)
                    ToolCursor.SetState(kCursorPoint, 0);
                // Drops what the hover highlighted, so that this tool marks only a creature
                // directly under the pointer, and only while none is being queried.
                HighlightedThing = 0;
                if (QueriedCreature == 0 && Pick.HitKind == 2 && LiveCreature(Pick.Tag))
                    HighlightedThing = Pick.Tag;
                break;
            }
            default:
                break;
            }
        }
    } else {
        // 5. Over the GUI.
        Request(OverrideCursor, kCursorSmallPoint);
        // These tools cannot act on the panel, so their action is marked as impossible there.
        if (ToolState == 3 || ToolState == 4 || ToolState == 6 || ToolState == 7 || ToolState == 8)
            Flags |= 0x02;
        HighlightedThing = 0;
    }
    // 6. A heart's crown over its unflagged heart room names the heart.
    if (const CObject* object = LiveObject(HighlightedThing); object && object->TypeId == 94) {
        // A tile is 4096 units wide, so the shift turns a position into a tile: 22528 >> 12 is 5.
        CRoom* room = RoomAtTile(*World, object->Position.x >> 12, object->Position.y >> 12);
        if (room && room->TypeId == 5 && !(room->FlagByte & 1)) {
            uint16_t tag = room->ThingList;
            // Walks the room's things until an object of type 86 is found. The walk also ends at
            // the first tag that is not a live object, and the guard bounds it if the list should
            // loop.
            for (int32_t guard = 0; tag && guard < kTagTableSize; ++guard) {
                const CObject* item = LiveObject(tag);
                if (!item)
                    break;
                if (item->TypeId == 86) {
                    HighlightedThing = tag;
                    break;
                }
                tag = item->AutoPlacedObjectNode.Next;
            }
        }
    }
}

// Decides for the hand itself: first whether the highlighted thing can be picked up or the tile
// tagged, then whether what the hand shows can be dropped on the tile. It relies on DecideCursor
// having reset Flags and on the highlight of this pass.
void CDefaultPlayerInterface::DecideHandCursor()
{
    const uint16_t highlighted = HighlightedThing;
    bool canPick = false;
    if (CCreature* creature = LiveCreature(highlighted))
        canPick = creature->CanBePickedUpBy(LocalPlayer) != 0;
    else if (CObject* object = LiveObject(highlighted))
        canPick = object->CanBePickedUpBy(LocalPlayer) != 0;
    if (!canPick) {
        // Tagging comes second to picking up: a thing that can be taken on a taggable tile gets
        // the hand. The early return skips the drop checks.
        if (IsTaggableTile(Pick)) {
            Request(OverrideCursor, kCursorPickAxeHold);
            Flags &= uint8_t(~0x08u);
            return;
        }
        Request(OverrideCursor, 0);
    } else {
        Request(OverrideCursor, kCursorIdle);
    }
    if (OverrideCursor.State == kCursorPickAxeTag)
        Flags &= uint8_t(~0x08u);
    if (Flags & 0x08) {
        const uint16_t thing = GetThingShownInHand();
        const int32_t column = Pick.TileX;
        const int32_t row = Pick.TileY;
        HighlightRect = TileBox(column, row);
        if (CCreature* creature = LiveCreature(thing)) {
            const MapElement* element = World->GetMapElement(column, row);
            CRoom* room = element ? LiveRoom(element->GetRoomTag()) : nullptr;
            // Dismissal is offered only for the player's own creatures, and only on one kind of
            // tile in a room.
            if (creature->PlayerId == LocalPlayer && room && element) {
                const uint32_t typeFlags = creature->TypeData ? creature->TypeData->TypeFlags : 0;
                // Creature types with either of these flag bits are dismissed on a tile of room
                // type 5 with mask 64, the others on a tile of room type 3 with mask 4.
                const bool heartKind = (typeFlags & 0x81u) != 0;
                const bool dismiss = heartKind ? (room->TypeId == 5 && element->NeighbourMask == 64)
                                               : (room->TypeId == 3 && element->NeighbourMask == 4);
                if (dismiss)
                    Flags |= 0x04;
            }
            // Comes after the dismissal test because it overrides it: where the creature cannot be
            // dropped, 0x04 is removed again.
            if (!CanDropThingAt(thing, column, row))
                Flags = uint8_t((Flags & ~0x04u) | 0x02u);
            if (room && room->TypeId == 12) {
                uint16_t device = 0;
                if (room->FindFreeTortureDeviceNear(column, row, &device) && device) {
                    if (const CThing* item = LiveThing(device)) {
                        const int64_t dx = int64_t(item->Position.x) - (int64_t(column) * 4096 + 2048);
                        const int64_t dy = int64_t(item->Position.y) - (int64_t(row) * 4096 + 2048);
                        // The distance is measured from the tile's centre. A device on the corner
                        // has dx = dy = 2048, and (2048 * 2048 * 2) / 4096 is exactly 2048, so the
                        // reach is half the tile's diagonal. The 64-bit values keep the squares
                        // from overflowing.
                        if ((dx * dx + dy * dy) / 4096 <= kDeviceReach)
                            HighlightedThing = device;
                    }
                }
            }
        } else if (CObject* object = LiveObject(thing)) {
            // An empty hand passes neither this branch nor the creature's, so 0x02 stays clear and
            // the tile is shown as possible.
            if (!World->CanDropObjectOnTile(column, row, LocalPlayer, object->TypeId))
                Flags |= 0x02;
        }
    }
    // Keeps the highlight style the exact opposite of "impossible" once all drop checks are done.
    if (Flags & 0x02)
        Flags &= uint8_t(~0x10u);
    else
        Flags |= 0x10;
}

void CDefaultPlayerInterface::DecideSpellCursor()
{
    const uint8_t spell = uint8_t(DragStartColumn);
    const int32_t castFlag = CtrlHeld ? 6 : 2;
    (void)castFlag;  // the world's checks take no flags
    bool allowed = false;
    // A non-zero category value sends the spell through the checks on the picked thing; otherwise
    // it is checked against a point on the map.
    if (World->GetUmbrexSpellCategoryValue(spell)) {
        const uint16_t tag = Pick.Tag;
        switch (Pick.HitKind) {
        case 2:
        case 3:
            allowed = LiveCreature(tag) && World->CanCastUmbrexSpellOnCreature(spell, LocalPlayer, tag, 0);
            break;
        case 4:
            allowed = LiveObject(tag) && World->CanCastUmbrexSpellOnObject(spell, LocalPlayer, tag, 0);
            break;
        // The temple's pool accepts these spells as well, although no thing is picked there.
        case kPickMapTile:
            allowed = IsTemplePoolTile(*World, Pick.TileX, Pick.TileY);
            break;
        default:
            break;
        }
        // Only a target the spell may be cast on is highlighted here.
        if (!allowed)
            Flags |= 0x02;
        else if (Pick.HitKind >= 2)
            HighlightedThing = tag;
        World->GetUmbrexSpellType(spell);
        // A casting animation in progress is left to run; its handler returns to this idle state
        // at the end of the cycle.
        if (ToolCursor.State != kCursorIdle2 && ToolCursor.State != kCursorSpellCast)
            ToolCursor.SetState(kCursorIdle2, 0);
    } else {
        // The map test comes first, so a pointer off the map is refused before the tile is looked
        // at. The pool accepts the spell without the world's check; elsewhere the world is asked
        // about the tile's centre, for column 5 at 5 * 4096 + 2048 = 22528.
        if (!World->IsTileOnMap(Pick.TileX, Pick.TileY))
            allowed = false;
        else if (IsTemplePoolTile(*World, Pick.TileX, Pick.TileY))
            allowed = true;
        else
            allowed = World->CanCastUmbrexSpellAtPoint(spell, LocalPlayer, Pick.TileX * 4096 + 2048,
                                                       Pick.TileY * 4096 + 2048) != 0;
        if (!allowed)
            Flags |= 0x02;
    }
    // Only the refusal needs handling, as DecideCursor has already set 0x10 for this pass.
    if (Flags & 0x02)
        Flags &= uint8_t(~0x10u);
}
