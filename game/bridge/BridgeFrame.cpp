// The bridge's frame update: once a rendered frame, before the 3-D engine
// draws, the colour ramp steps, dig marks catch up (multiplayer), changed
// areas are redrawn, the hand light and the torch sound follow the focus
// point, the highlighted thing is drawn highlighted, effects and lights
// tick 20 times a second, the water ripples, tremors throw dust, and the
// camera updates with its bump and shake.
//
// Presentation only: a frame reads the world and writes nothing the world
// saves, checksums or decides by. Its random draws use the bridge's own
// seeds. A headless game (no frames) and a windowed one (any number of
// frames between turns) run the same turns.
#include <algorithm>
#include <cmath>

#include "engine/PCEngineInterface.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeLinks.h"
#include "game/pc/PlayerInterface.h"
#include "game/things/Door.h"
#include "game/things/Trap.h"
#include "game/world/LevelEvents.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "library/Display.h"
#include "library/GameSettings.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"

using namespace bridgelinks;

namespace {

constexpr int32_t kMultiplayerGameMode = 3;
constexpr int32_t kTremorDustEffect = 44;
constexpr int32_t kTorchSample = 251;
constexpr int32_t kTorchVolumeParameter = 15;
constexpr int32_t kTorchSoundHeight = 4608;
// An 80 by 80 map has 6400 tiles, so UpkeepDigMarks needs 400 frames to come round to the same
// tile; a changed task can show its mark that much later.
constexpr int32_t kDigScanTilesPerFrame = 16;
constexpr uint32_t kEffectTickMilliseconds = 50;
constexpr uint32_t kMostTicksAtOnce = 1000;     // 50 s: a longer pause restarts the count
constexpr uint32_t kBlinkMilliseconds = 200;
constexpr int32_t kNearestTremorLimit = 20480;  // five tiles
constexpr int32_t kRevealMaxRadius = 7;
constexpr uint32_t kPlayerFlagEliminated = 1u << 19;

// The game turn the frame's rules measure by.
int32_t GameTurnOf(const CBridge& bridge)
{
    // Without a game manager the turn last handed to RenderFrame stands in, so the spans measured
    // here still have a turn to count by.
    return bridge.GameManager ? int32_t(bridge.GameManager->GameTurn) : bridge.CurrentTurn;
}

bool IsSingleTile(const QvBox& box)
{
    // Boxes are half-open: right and bottom lie one past the last tile, so left 4 and right 5 is
    // the single column 4.
    return box.right - box.left == 1 && box.bottom - box.top == 1;
}
bool IsEmpty(const QvBox& box)
{
    // A default box with all edges equal counts as empty, and so does an inverted one.
    return box.right <= box.left || box.bottom <= box.top;
}
bool SameBox(const QvBox& a, const QvBox& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A highlight box redrawn one tile wider each way, cut to the map.
void RedrawHighlight(CBridge& bridge, const QvBox& box, int32_t width, int32_t height)
{
    if (IsEmpty(box))
        return;
    // The edges are widened in 64 bits so that a box at the end of the 32-bit range cannot
    // overflow before it is cut to the map.
    const int64_t left = std::max<int64_t>(int64_t(box.left) - 1, 0);
    const int64_t top = std::max<int64_t>(int64_t(box.top) - 1, 0);
    const int64_t right = std::min<int64_t>(int64_t(box.right) + 1, width);
    const int64_t bottom = std::min<int64_t>(int64_t(box.bottom) + 1, height);
    // A box wholly off the map comes out of the cut with no width or height, and no change is sent
    // for it.
    if (right <= left || bottom <= top)
        return;
    // The call takes a corner and a size. Columns 3 to 5 (right exclusive) widen to 2 to 6 and are
    // sent as left 2, width 4.
    bridge.SendAreaChanged(int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
}

void StopTorchSound(CBridge& bridge)
{
    // A handle of 0 means no torch sound is held, which lets RenderFrame call this in every frame
    // of a mode that wants silence.
    if (bridge.TorchSound == 0)
        return;
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        int32_t result = 0;
        sound->ExecuteCommand(&result, QvSysCommand::StopHandle(bridge.TorchSound));
    }
    // The handle is forgotten even when there is no sound system to take the stop command, so a
    // later frame starts from a fresh one.
    bridge.TorchSound = 0;
}

// The nearest wall torch of the 3 x 3 tiles round the focus plays the torch
// sound, louder the nearer it is.
void UpdateTorchSound(CBridge& bridge, const CFixedVector& focus)
{
    CWorld* world = WorldOf(bridge);
    const CLight* nearest = nullptr;
    int64_t best = 0;
    const int32_t fx = focus.x >> 12;
    const int32_t fy = focus.y >> 12;
    // The world test sits in the loop condition: without a world no tile is visited, nearest stays
    // null, and the sound is stopped below.
    for (int32_t y = fy - 1; y <= fy + 1 && world; ++y) {
        for (int32_t x = fx - 1; x <= fx + 1; ++x) {
            // The tile must be on the world's map and also have a bridge cell; the focus may lie
            // at or beyond the map edge, so neighbours can miss either.
            const uint16_t* cell = world->IsTileOnMap(x, y) ? bridge.GetBridgeCell(x, y) : nullptr;
            if (!cell)
                continue;
            for (CBridgeThing* thing = BridgeThings::At(*cell & kBridgeCellThingMask); thing;
                 thing = BridgeThings::At(thing->TileNext)) {
                if (thing->Kind != kBridgeThingLight || !static_cast<CLight*>(thing)->IsTileLight())
                    continue;
                // The distance is read as unsigned before it is widened, so a value with the top
                // bit set counts as very far and not as negative.
                const int64_t d = uint32_t(focus.DistanceSquared2D(thing->Position));
                if (!nearest || d < best) {
                    nearest = static_cast<CLight*>(thing);
                    best = d;
                }
            }
        }
    }
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!nearest || !sound) {
        StopTorchSound(bridge);
        return;
    }
    const int32_t at[3] = {nearest->Position.x, nearest->Position.y, nearest->Position.z};
    // The handle held from the last frame goes in and the returned one is kept, both here and
    // after the volume call, so that StopTorchSound stops the handle now in use.
    bridge.TorchSound = sound->PlaySoundAt(bridge.TorchSound, bridge.TorchSoundBank, kTorchSample, at);
    // 75 a tile away, 0 from two tiles on (never below 0).
    const int32_t volume = int32_t(std::clamp<int64_t>(100 - ((best * 100) >> 14), 0, 100));
    bridge.TorchSound = sound->SetSoundParameter(bridge.TorchSound, kTorchVolumeParameter, volume);
}

// The dig marks of a multiplayer game follow the local player's dig tasks,
// sixteen tiles a frame.
void UpkeepDigMarks(CBridge& bridge)
{
    CWorld* world = WorldOf(bridge);
    int32_t width = 0, height = 0;
    bridge.MarkMapSize(width, height);
    if (!world || width <= 0 || height <= 0)
        return;
    // With no live local player each task reads as 0, so the scan clears marks and sets none.
    CPlayer* local = Live<CPlayer>(bridge.GetLocalPlayerId());
    for (int32_t i = 0; i < kDigScanTilesPerFrame; ++i) {
        // The scan position lives in the bridge and runs row by row across frames: past the last
        // column it goes to the next row, and past the last row back to the first.
        if (++bridge.ScanX >= width) {
            bridge.ScanX = 0;
            if (++bridge.ScanY >= height)
                bridge.ScanY = 0;
        }
        // The kept row may come from a larger map than the present one, so it is checked again
        // even when the column did not wrap.
        if (bridge.ScanY >= height || bridge.ScanY < 0)
            bridge.ScanY = 0;
        const int32_t x = bridge.ScanX;
        const int32_t y = bridge.ScanY;
        const int32_t task = local ? local->Tasks.FindTaskTypeAtPosition(x, y) : 0;
        const MapElement* element = world->IsTileOnMap(x, y) ? world->GetMapElement(x, y) : nullptr;
        const uint16_t* cell = bridge.GetBridgeCell(x, y);
        // Unrevealed tiles are passed over, so their mark stays as it is whatever the task list
        // says.
        if (!element || !cell || !(element->OwnerWord & kOwnerRevealed))
            continue;
        // SetTileMarks is called only where the mark and the task disagree. Task types 1 and 2
        // want a mark; another type, or no task, wants none.
        const bool marked = (*cell & kBridgeCellTileMark) != 0;
        if ((task == 1 || task == 2) && !marked)
            bridge.SetTileMarks(x, y, x, y, 1);
        else if (task != 1 && task != 2 && marked)
            bridge.SetTileMarks(x, y, x, y, 0);
    }
}

// The hand light stands at the focus point while the local player's hand
// shows.
void UpdateHandLight(CBridge& bridge, const CFixedVector& focus, int32_t canAct)
{
    CLight* light = bridge.FindLight(BridgeThings::FromHandle(bridge.HandLight));
    if (!light)
        return;
    CWorld* world = WorldOf(bridge);
    CPlayer* local = Live<CPlayer>(bridge.GetLocalPlayerId());
    // Only the visible bit is cleared; the other bits of the state byte belong to other uses and
    // must survive.
    auto hide = [&] { light->Render.StateByte &= uint8_t(~kRenderVisible); };
    // No hand while the local player is out of the game (eliminated) or
    // its game's result is being settled (a won, lost or beaten status).
    if (local && ((local->PlayerFlags & kPlayerFlagEliminated) || local->Status != kPlayerStatusPlaying)) {
        hide();
        bridge.SetHighlightBox(QvBox{}, 0);
        return;
    }
    const int32_t tx = focus.x >> 12;
    const int32_t ty = focus.y >> 12;
    // This test comes before the element look-up and the colour change below, which need a world
    // and a tile on the map.
    if (!world || !bridge.Camera.CanScroll() || !world->IsTileOnMap(tx, ty)) {
        hide();
        return;
    }
    const int32_t width = int32_t(world->GetMapWidth());
    const int32_t height = int32_t(world->GetMapHeight());
    // The outermost ring of tiles gets no hand light. A coordinate below 4096 is column or row 0,
    // and the last column and row are compared by tile number.
    if (focus.x < 4096 || focus.y < 4096 || tx == width - 1 || ty == height - 1) {
        hide();
        light->Colour[0] = light->Colour[1] = light->Colour[2] = 0;
        return;
    }
    light->SetPosition(focus);
    // A box larger than one tile hides the light; BuildTileBlockFull then outlines the selection
    // with its marker instead. An empty box hides it too.
    const bool show = canAct && IsSingleTile(bridge.Highlight.Box) && IsSingleTile(bridge.Highlight2.Box);
    if (show)
        light->Render.StateByte |= kRenderVisible;
    else
        hide();
    const MapElement* element = world->GetMapElement(tx, ty);
    // Over an unrevealed tile the light may stay visible but turns black, so it does not show what
    // lies there.
    const uint16_t level = element && (element->OwnerWord & kOwnerRevealed) ? 511 : 0;
    light->Colour[0] = light->Colour[1] = light->Colour[2] = level;
}

// Dust near every tremor: half the time a free tile near it, and half of
// those a dust effect.
void ThrowTremorDust(CBridge& bridge)
{
    CWorld* world = WorldOf(bridge);
    const CTremor* tremors = world ? world->GetTremors() : nullptr;
    if (!tremors)
        return;
    for (int32_t i = 0; i < kTremorCount; ++i) {
        const CTremor& tremor = tremors[i];
        // A radius of 0 marks a slot without a tremor, and it takes no random draw.
        if (tremor.Radius == 0)
            continue;
        if (Random(2, &bridge.Seed, __FILE__, __LINE__) != 0)
            continue;
        int32_t x = 0, y = 0;
        // The radius is cut down to whole tiles, so one below 4096 becomes 0 and only the tremor's
        // own tile and its eight neighbours are tried.
        if (!bridge.FindFreeTileNear(tremor.WorldX >> 12, tremor.WorldY >> 12, tremor.Radius >> 12, &x, &y))
            continue;
        if (Random(2, &bridge.Seed, __FILE__, __LINE__) == 0)
            bridge.CreateEffectAt(kTremorDustEffect, bridge.GetLocalPlayerId(),
                                  CFixedVector{TileCentre(x), TileCentre(y), 0}, 0, nullptr);
    }
}

} // namespace

uint8_t CBridge::EffectRateFor(int32_t framesPerSecond)
{
    // The rate rises in a straight line from 50 at 0 frames a second to 255 at 14: 7 frames give
    // 50 + 102 = 152. Higher frame rates stay at 255 so the byte cannot wrap.
    const int64_t rate = 50 + int64_t(std::max(framesPerSecond, 0)) * 205 / 14;
    return uint8_t(std::clamp<int64_t>(rate, 50, 255));
}

int32_t CBridge::RenderFrame(const RenderTime* time)
{
    // The clock is read once, so blinking, ticks and water in this frame all measure by the same
    // moment.
    const uint32_t now = GetTimerMilliseconds();
    // 1. The turn drawn; a jump of five turns or more starts afresh.
    if (time) {
        CurrentTurn = time->RenderTurn;
        CurrentFraction = time->RenderFraction;
    }
    // Coming from turn 10, turn 14 still counts as continuous and turn 15 does not. After a jump
    // the last turn equals the current one, so BuildTileBlockFull does not look for animation
    // events across the gap.
    if (int64_t(LastRenderTurn) + 4 < CurrentTurn) {
        LastRenderTurn = CurrentTurn;
        LastRenderFraction = CurrentFraction;
    }
    // 2, 3.
    ColourRamp.Update(now);
    EffectRate = EffectRateFor(GetEngineFrameTiming().FramesPerSecond);
    CWorld* world = WorldOf(*this);
    int32_t width = 0, height = 0;
    MarkMapSize(width, height);
    // 4.
    if (GetSettings().Game.GameMode == kMultiplayerGameMode)
        UpkeepDigMarks(*this);
    // 5.
    if (CLight* torch = FindLight(BridgeThings::FromHandle(TorchLight)))
        torch->Render.Advance();
    // 6. The timed areas blink.
    for (int32_t i = 0; world && i < 4; ++i) {
        // The area's last column and row are inclusive, hence the + 1 in each size: X0 3 and X1 5
        // is three columns.
        TimedAreaRect area;
        if (world->IsTimedAreaActive(i) && world->GetTimedArea(&area, i))
            SendAreaChanged(area.X0, area.Y0, int32_t(int64_t(area.X1) - area.X0 + 1),
                            int32_t(int64_t(area.Y1) - area.Y0 + 1));
    }
    // 7. The highlight boxes: the area they left and the area they hold.
    if (Highlight.AccumulatedValid && !IsSingleTile(Highlight.Accumulated) &&
        !SameBox(Highlight.Accumulated, Highlight.Box)) {
        // The area left behind is redrawn once; dropping both valid flags keeps the next frame
        // from sending it again.
        RedrawHighlight(*this, Highlight.Accumulated, width, height);
        Highlight.AccumulatedValid = 0;
        Highlight2.AccumulatedValid = 0;
    }
    // The box held now is sent in each frame while it spans more than one tile. An empty box also
    // gets this far, and RedrawHighlight drops it.
    if (!IsSingleTile(Highlight.Box))
        RedrawHighlight(*this, Highlight.Box, width, height);
    // 8, 9, 10.
    if (HighlightThing != 0 && !Live<CThing>(HighlightThing))
        HighlightThing = 0;
    // The unsigned difference stays right when the millisecond timer wraps. The timer restarts at
    // now, so a long pause flips the state once and not several times.
    if (now - uint32_t(BlinkTimer) > kBlinkMilliseconds) {
        BlinkState ^= 1;
        BlinkTimer = int32_t(now);
    }
    // The area is sent even in the frame that ends the circle, since its tiles must be drawn once
    // more without it.
    if (RevealCircle) {
        if (GameTurnOf(*this) > RevealEnd)
            RevealCircle = 0;
        SendAreaChanged(RevealArea[0], RevealArea[1], RevealArea[2] - RevealArea[0], RevealArea[3] - RevealArea[1]);
    }
    // 11.
    CPlayerInterface* playerInterface = GameManager ? GameManager->PlayerInterface : nullptr;
    const int32_t canAct = playerInterface ? playerInterface->CanPlayerAct() : 0;
    // 12. The focus point: the highlighted thing, then by camera mode.
    CFixedVector focus{0, 0, 0};
    // This focus is only a starting value. Modes that find their own point overwrite it; mode 7,
    // or a mouse pick that misses, keeps it.
    if (CThing* thing = Live<CThing>(HighlightThing)) {
        focus = thing->Position;
        // The stamp is a turn three quarters of a second ahead: at 4 turns a second, 3 turns from
        // now. It is renewed each frame, so it runs out by itself once the highlight moves on.
        if (thing->Type == kThingCreature || thing->Type == kThingTrap || thing->Type == kThingDoor)
            if (CPhysicalThing* physical = TagCast<CPhysicalThing>(thing))
                physical->HighlightStamp = GameTurnOf(*this) + (3 * GetTurnsPerSecond()) / 4;
    }
    const bool frontEndScene = GetSettings().Game.FrontEndActive != 0;
    switch (Camera.Mode) {
    case 1:
        if (CCreature* creature = PossessedCreature(GetLocalPlayerId()))
            focus = CFixedVector{creature->Position.x, creature->Position.y, 4608};
        StopTorchSound(*this);
        break;
    // Mode 7 leaves both the focus and the torch sound as they are.
    case 7:
        break;
    case 2:
    case 10:
        // Mode 10 takes the camera's eye as focus only outside the front end; in a front-end scene
        // it falls through and picks with the mouse.
        if (Camera.Mode == 2 || !frontEndScene) {
            const CFixedVector eye = Camera.GetViewPosition();
            focus = CFixedVector{eye.x, eye.y, kTorchSoundHeight};
            UpdateTorchSound(*this, focus);
            break;
        }
        [[fallthrough]];
    default: {
        StopTorchSound(*this);
        int32_t mx = 0, my = 0;
        GetDisplay().GetMousePosition(mx, my);
        PickResult pick;
        const int32_t picked = frontEndScene ? PickScreenPoint2D(mx, my, pick) : PickScreenPoint(mx, my, canAct, pick);
        // On a miss with nothing highlighted the focus stays at 0, 0, 0, which UpdateHandLight
        // treats as a border tile and hides the light.
        if (picked)
            focus = CFixedVector{pick.WorldX, pick.WorldY, pick.Valid ? 7680 : 7168};
        break;
    }
    }
    // 14.
    UpdateHandLight(*this, focus, canAct);
    // 15. The highlighted thing drawn highlighted for this frame.
    SavedHighlightTag = 0;
    if (CPhysicalThing* thing = Live<CPhysicalThing>(HighlightThing)) {
        // The whole render state is copied before it is touched, and put back after Next has
        // drawn, so the highlight lasts for one frame's drawing only.
        SavedHighlightTag = HighlightThing;
        SavedHighlightRender = thing->RenderInfo;
        if (thing->RenderInfo.Animation && (thing->RenderInfo.Animation->Flags & 0x10000u)) {
            thing->RenderInfo.LastFrame = 4095;
            thing->RenderInfo.CurrentFrame = 4095;
        }
        thing->RenderInfo.Tint[0] = thing->RenderInfo.Tint[1] = thing->RenderInfo.Tint[2] = 255;
    }
    // 16, 17. Whole ticks of 50 ms; the water steps with them.
    uint32_t ticks = 0;
    // If 130 ms have passed, ticks is 2 and the tick time moves on by 100, leaving 30 ms for the
    // next frame. Setting it to now would lose that rest and slow the effects down.
    if (now - EffectTickTime > kEffectTickMilliseconds) {
        ticks = (now - EffectTickTime) / kEffectTickMilliseconds;
        EffectTickTime += ticks * kEffectTickMilliseconds;
        if (ticks > kMostTicksAtOnce) {
            ticks = kMostTicksAtOnce;
            EffectTickTime = now;
        }
    }
    if (ticks > 0 && !GetSettings().Video.SineWaveWater) {
        const CFixedVector eye = Camera.GetViewPosition();
        // The grid is moved under the eye before it steps, so the step works on the window that is
        // about to be drawn.
        WaterGrid.Recentre(eye.x >> 12, eye.y >> 12);
        WaterGrid.StepAt(now);
    }
    // 18, 19.
    Camera.Update(CurrentTurn, CurrentFraction);
    // The effects receive the number of ticks and catch up; the dust gets one chance per frame
    // with ticks, however many there were.
    if (ticks > 0) {
        UpdateEffects(int32_t(ticks));
        ThrowTremorDust(*this);
    }
    // 20. Bump and shake.
    CFixedVector offset{0, 0, -CameraBump};
    // The bump is zero or negative and climbs by 200 a frame. The offset above took its value
    // first, so -500 lifts the camera by 500, 300, 100 and then 0.
    CameraBump = std::min(CameraBump + 200, 0);
    ApplyShake(offset);
    // Bump and shake must both be in the offset by now, because Next draws the frame right below.
    Camera.SetOffset(offset);
    // 21, 22.
    const int32_t result = Next ? Next->RenderFrame(time) : 0;
    if (SavedHighlightTag != 0) {
        // The tag is looked up afresh because the thing may have gone while the frame was drawn;
        // its saved state is then simply dropped.
        if (CPhysicalThing* thing = Live<CPhysicalThing>(SavedHighlightTag))
            thing->RenderInfo = SavedHighlightRender;
        SavedHighlightTag = 0;
    }
    // 23.
    LastRenderTurn = CurrentTurn;
    // The last turn and fraction move on only after drawing, since BuildTileBlockFull measures its
    // event span from the previous frame's values.
    LastRenderFraction = CurrentFraction;
    ++FrameCounter;
    PreviousRenderTime = LastRenderTime;
    LastRenderTime = now;
    return result;
}

void CBridge::ApplyShake(CFixedVector& point)
{
    // CameraShake counts calls: each one uses up one and moves x and y by a separate draw from
    // -100 to 99. At 0 no random number is drawn.
    if (CameraShake <= 0)
        return;
    --CameraShake;
    point.x += int32_t(Random(200, &Seed, __FILE__, __LINE__)) - 100;
    point.y += int32_t(Random(200, &Seed, __FILE__, __LINE__)) - 100;
}

int32_t CBridge::SetRevealCircle(int32_t duration, int32_t x, int32_t y, int32_t radius)
{
    if (RevealCircle) {
        // The old circle's tiles are sent before its area is overwritten; otherwise they would
        // stay drawn as revealed. A duration of 0 or less thus serves to end a circle.
        SendAreaChanged(RevealArea[0], RevealArea[1], RevealArea[2] - RevealArea[0], RevealArea[3] - RevealArea[1]);
        RevealCircle = 0;
    }
    int32_t width = 0, height = 0;
    MarkMapSize(width, height);
    if (duration <= 0 || width <= 0 || height <= 0)
        return 0;
    RevealStart = GameTurnOf(*this);
    RevealEnd = int32_t(int64_t(RevealStart) + duration);
    // A negative radius or one above 7 becomes 7, not the nearest bound, so -1 asks for the
    // largest circle.
    const int32_t r = (radius < 0 || radius > kRevealMaxRadius) ? kRevealMaxRadius : radius;
    RevealRadius = r;
    // Clamping needs a width and height of at least 1, which the early return above has ensured.
    auto clampX = [width](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, width - 1)); };
    auto clampY = [height](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, height - 1)); };
    RevealRect = QvBox{clampX(int64_t(x) - r), clampY(int64_t(y) - r), clampX(int64_t(x) + r), clampY(int64_t(y) + r)};
    // The redrawn area is one tile wider than the circle's box on each side, cut to the map, so
    // the tiles at its border are rebuilt as well.
    RevealArea[0] = int16_t(clampX(int64_t(RevealRect.left) - 1));
    RevealArea[1] = int16_t(clampY(int64_t(RevealRect.top) - 1));
    RevealArea[2] = int16_t(clampX(int64_t(RevealRect.right) + 1));
    RevealArea[3] = int16_t(clampY(int64_t(RevealRect.bottom) + 1));
    // The flag is set before the area is sent, so a tile rebuilt from here on already finds the
    // circle active.
    RevealCircle = 1;
    SendAreaChanged(RevealArea[0], RevealArea[1], RevealArea[2] - RevealArea[0], RevealArea[3] - RevealArea[1]);
    return 0;
}

int32_t CBridge::IsTileInRevealCircle(int32_t column, int32_t row)
{
    if (!RevealCircle || column < RevealRect.left || column >= RevealRect.right || row < RevealRect.top ||
        row >= RevealRect.bottom)
        return 0;
    const int64_t cx = (int64_t(RevealRect.left) + RevealRect.right) / 2;
    const int64_t cy = (int64_t(RevealRect.top) + RevealRect.bottom) / 2;
    // Distances are measured with 256 to a tile, so the full size of 1280 is five tiles.
    const int64_t dx = (column - cx) * 256;
    const int64_t dy = (row - cy) * 256;
    // The circle grows to five tiles over the span's first half and shrinks
    // again; a span too short to grow shows its full size while it lasts.
    const int64_t span = int64_t(RevealEnd) - RevealStart;
    int64_t u = int64_t(GameTurnOf(*this)) - RevealStart;
    // The full size is held for 16 turns in the middle. A span of 56 gives half 20: turn 10 has d
    // = 640, turns 20 to 36 have 1280, and turn 46 is back at 640.
    const int64_t half = (span - 16) / 2;
    int64_t d = 1280;
    if (half > 0) {
        if (u > span / 2)
            u = span - u;
        // After the span has ended u is negative, and the clamp turns it into size 0.
        u = std::clamp<int64_t>(u, 0, half);
        d = u * 1280 / half;
    }
    double e = 1.0;
    // At size 0 e stays 1.0, so not even the centre tile counts as inside.
    if (d != 0) {
        const uint32_t length = IntSqrt(uint32_t(dx * dx + dy * dy));
        e = double(std::max<int64_t>(int64_t(length) - (d - 512), 0)) / 512.0;
    }
    // At full size, four tiles away is length 1024: (1024 - 768) / 512 = 0.5, so a is 128 and the
    // tile is inside. Five tiles away gives e = 1.0, a is held at 255, and the tile is outside.
    const int32_t a = int32_t(std::min(e * 256.0, 255.0));
    return a == 255 ? 0 : 1;
}

int32_t CBridge::FindNearestWorldPoint(int32_t column, int32_t row, int32_t* entry)
{
    // The entry is 0 when no tremor is found, which is also a valid index; together with a return
    // of 0 it does not tell whether slot 0 was meant.
    if (entry)
        *entry = 0;
    CWorld* world = WorldOf(*this);
    const CTremor* tremors = world ? world->GetTremors() : nullptr;
    if (!tremors)
        return 0;
    const int64_t px = int64_t(column) * 4096 + 2048;
    const int64_t py = int64_t(row) * 4096 + 2048;
    int32_t found = -1;
    int64_t best = 0;
    for (int32_t i = 0; i < kTremorCount; ++i) {
        if (tremors[i].Radius == 0)
            continue;
        const int64_t ax = std::llabs(tremors[i].WorldX - px);
        const int64_t ay = std::llabs(tremors[i].WorldY - py);
        // The distance is the longer side plus half the shorter, without a root. For 4 and 3 tiles
        // that is 16384 + 6144 = 22528, against a true 20480.
        const int64_t d = std::max(ax, ay) + std::min(ax, ay) / 2;
        // A tremor counts only if its own radius reaches the tile's centre; on equal distances the
        // lower slot wins.
        if (d >= tremors[i].Radius)
            continue;
        if (found < 0 || d < best) {
            found = i;
            best = d;
        }
    }
    if (found < 0)
        return 0;
    if (entry)
        *entry = found;
    // The entry may name a tremor although the result is 0: it reaches the tile but is farther off
    // than the limit.
    return best <= kNearestTremorLimit ? 1 : 0;
}

int32_t CBridge::FindFreeTileNear(int32_t x, int32_t y, int32_t r, int32_t* outX, int32_t* outY)
{
    CWorld* world = WorldOf(*this);
    int32_t width = 0, height = 0;
    MarkMapSize(width, height);
    // With r at most 4096, n is at most 8193 and n * n still fits the 32-bit range of the draw.
    if (!world || r < 0 || r > 4096)
        return 0;
    // The eight neighbours are tried before the drawn tile itself, which comes last, so the result
    // can lie one tile outside the square of radius r.
    static constexpr int32_t kOffsets[9][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1}, {0, 1},
                                               {-1, 1}, {-1, 0}, {-1, -1}, {0, 0}};
    const int64_t n = 2 * int64_t(r) + 1;
    const int64_t d = Random(uint32_t(n * n), &FreeTileSeed, __FILE__, __LINE__);
    const int64_t half = n / 2;
    // One draw gives both coordinates. With r = 1, n is 3; a draw of 5 gives 5 % 3 - 1 = 1 and 5 /
    // 3 - 1 = 0, the tile one column to the right.
    const int64_t bx = x + d % n - half;
    const int64_t by = y + d / n - half;
    for (const auto& offset : kOffsets) {
        const int64_t tx = bx + offset[0];
        const int64_t ty = by + offset[1];
        if (tx < 0 || ty < 0 || tx >= width || ty >= height)
            continue;
        if (world->IsTileBlocked(int32_t(tx), int32_t(ty)))
            continue;
        if (outX)
            *outX = int32_t(tx);
        if (outY)
            *outY = int32_t(ty);
        return 1;
    }
    // On failure the outputs are left untouched, so callers must test the result before they use
    // them.
    return 0;
}
