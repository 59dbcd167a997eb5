// The possessed creature's controls: the walking step of camera mode 2
// (speed, head bob, footsteps, collision with the map), the free camera of
// mode 10, the possession keys, the abilities with their hold, and the
// attacks with their packed commands. Nothing here moves a creature: every
// step is a player command, which the engine side applies to the camera at
// once and the world to the creature in the next game turn.
//
// The creature type's possession values, by the type record's fields:
//   eye height        ViewHeight (16-bit)
//   collision radius  Property136 (32-bit, world units)
//   swing amplitude   Property139 (32-bit)
//   bob amplitude     Property140 (32-bit)
//   step rate         Property141 (32-bit)
//   zoom factor       ZoomFactor (32-bit, 4096 = 1; 0 unless a level sets it)
//   overlays          ByteListA: melee 1, melee 2, first ability;
//                     ByteListB: second ability, spell
//   overlay speed     Property132 (16-bit)
//   ability delays    AbilityValues (ms)
#include <algorithm>
#include <cstdlib>

#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationMover.h"
#include "game/nav/NavigationStep.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/SineTable.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"

namespace {

// Turns the keys and the mouse into player commands, while the walk, the chosen attack and a
// running hold are kept between calls. PossessionMove takes one snapshot of the input and
// PossessionStep works from it and from g_walk, so speed, sway and footsteps depend on the time
// since the last step. PossessionKey acts on single presses: some only rewrite AbilityByte, others
// start an ability at once or arm the timed hold. PossessionAttack later reads AbilityByte to pick
// the command it packs. Collision tests go through the global navigation mover, which has to be
// set for the creature first.
constexpr int32_t kWorldUnitsPerTile = 4096;
constexpr int32_t kMaxStepAmount = 4096;       // world units a step, each axis
constexpr int32_t kPointerRest = 100;          // where the pointer is put back (pixels)
constexpr uint32_t kBobTickMs = 50;
// The two feet start 1024 apart in a cycle of 2048, so they sound in turn. The values equal the
// marks 0x600 and 0x200 passed to the footstep lambda in PossessionStep, and both pairs have to
// change together.
constexpr int64_t kLeftFootStart = 1536;
constexpr int64_t kRightFootStart = 512;
constexpr int32_t kFootstepOffsetWalk = 0x30000;
constexpr int32_t kFootstepOffsetRun = 0x2000;
constexpr uint32_t kTypeViewTurnsCreature = 0x10000000u;
constexpr uint32_t kTypeEntersClass3 = 0x20u;
constexpr uint32_t kTypeEntersClass1 = 0x10u;
constexpr uint32_t kCreatureChecksAllDoors = 1u << 19;
constexpr int32_t kSampleLeftFoot = 818, kSampleRightFoot = 819;
constexpr int32_t kSampleLeftFootSplash = 823, kSampleRightFootSplash = 824;
constexpr uint8_t kRoomPortal = 3;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTemple = 13;
constexpr uint8_t kPortalCentrePart = 4;       // a portal tile's neighbour mask at its centre
constexpr uint8_t kTemplePoolPart = 255;       // a temple tile's neighbour mask in its pool
constexpr int32_t kZoomFactorMinimum = 8192;
constexpr int32_t kZoomMs = 300;
constexpr int32_t kGroupSlot = 3;

// The walking state: one instance that survives levels.
struct WalkState {
    int32_t Initialised = 0;
    uint32_t LastStepTime = 0;     // ms
    int32_t BobCounter = 0;
    // Tick number of the last step. The sideways sway is added only when the tick has changed, so
    // a high frame rate doesn't add it several times within 50 ms.
    int32_t PreviousBobCounter = 0;
    // Moved up to the present while a walker stands still, so the tick count of a new walk begins
    // at 0.
    uint32_t BobStart = 0;         // ms
    int64_t LeftFootThreshold = kLeftFootStart;
    int64_t RightFootThreshold = kRightFootStart;
};
WalkState g_walk;

// Gives null for tag 0 and for a tag that is no longer alive, before the table is read. Callers
// keep tags rather than pointers and look the creature up again on each call.
CCreature* LiveCreatureOf(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CCreature>(ThingTagTable[tag]);
}

int64_t Sign(int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The 16.16 sine table, products in 64 bits.
int64_t Sin(int64_t angle)
{
    // A full turn is 2048 units, and the mask wraps negative angles too: -512 becomes 1536, the
    // same direction.
    return SineOf(int32_t(angle & 2047));
}
int64_t Cos(int64_t angle)
{
    return CosineOf(int32_t(angle & 2047));
}

// An arithmetic shift right by 16 of a 64-bit product.
int64_t Shift16(int64_t v)
{
    // Rounds towards minus infinity, unlike a division: a product of -1 gives -1, not 0.
    return v >> 16;
}

const CRoom* RoomOf(const MapElement* element)
{
    if (!element)
        return nullptr;
    const uint16_t tag = element->GetRoomTag();
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CRoom>(ThingTagTable[tag]);
}

// The navigation mover of the possessed creature: its owner's number; a
// flying creature crosses both terrain classes.
void SetPossessedMover(CCreature& creature)
{
    // Overwrites the global mover as a whole, so no permission of an earlier creature stays
    // behind. The navigation calls in this code get no mover as an argument, which is why this has
    // to run before them.
    const uint32_t typeFlags = creature.TypeData ? creature.TypeData->TypeFlags : 0;
    const bool flies = creature.IsFlying() != 0;
    NavigationMover& mover = g_NavigationMover;
    mover = NavigationMover{};
    mover.Player = GetNavigationPlayerNumber(creature.PlayerId);
    mover.MayEnterClass3 = ((typeFlags & kTypeEntersClass3) || flies) ? 1 : 0;
    mover.MayEnterClass1 = ((typeFlags & kTypeEntersClass1) || flies) ? 1 : 0;
    mover.CheckingAllDoors = (creature.Flags & kCreatureChecksAllDoors) ? 1 : 0;
}

// A packed command from the local player.
int32_t IssueLocal(CDefaultPlayerInterface& face, PlayerCommand command)
{
    // The pack functions leave Player unset. It is filled in here, on the function's own copy of
    // the command, so packed commands have to go out this way.
    command.Player = face.LocalPlayer;
    return face.IssueCommand(command);
}

} // namespace

// ---- Values and packings ----------------------------------------------------------

CDefaultPlayerInterface::PossessionValues CDefaultPlayerInterface::GetPossessionValues(const CreatureTypeData& type)
{
    PossessionValues v;
    v.EyeHeight = type.ViewHeight;
    v.CollisionRadius = int32_t(type.Property136);
    v.SwingAmplitude = int32_t(type.Property139);
    v.BobAmplitude = int32_t(type.Property140);
    v.StepRate = int32_t(type.Property141);
    v.ZoomFactor = type.ZoomFactor;
    v.OverlayMelee1 = type.ByteListA[0];
    v.OverlayMelee2 = type.ByteListA[1];
    v.OverlayFirst = type.ByteListA[2];
    v.OverlaySecond = type.ByteListB[0];
    v.OverlaySpell = type.ByteListB[1];
    v.OverlaySpeed = type.Property132;
    v.AbilityDelay[0] = type.GetAbilityDelay(0);
    v.AbilityDelay[1] = type.GetAbilityDelay(1);
    return v;
}

// Packs a point and three angles into three parameters: x or y in bits 0 to 19 with an angle from
// bit 20, then z in bits 0 to 13 with the last angle from bit 14. For x = 0x12345 and a first
// angle of 512, Param1 is 0x20012345. The ability byte is used for type 26 alone.
PlayerCommand CDefaultPlayerInterface::PackPositionAndView(int32_t type, const CFixedVector& eye,
                                                           const int16_t angles[3], uint8_t abilityByte)
{
    // The world reads x and y from 20 bits, z from 14 and each angle from
    // 11: a point at the map's far edge or an angle out of range would
    // spill into the neighbouring field.
    const uint32_t x = uint32_t(std::clamp(eye.x, 0, 0xFFFFF));
    const uint32_t y = uint32_t(std::clamp(eye.y, 0, 0xFFFFF));
    const uint32_t z = uint32_t(std::clamp(eye.z, 0, 0x3FFF));
    PlayerCommand command;
    command.Type = type;
    command.Param1 = int32_t(x | ((uint32_t(angles[0]) & 2047u) << 20));
    command.Param2 = int32_t(y | ((uint32_t(angles[1]) & 2047u) << 20));
    uint32_t p3 = z | ((uint32_t(angles[2]) & 2047u) << 14);
    if (type == 26) {
        // Bit 0 (melee) moves to bit 2; the slot keeps bits 3 to 7.
        const uint32_t packed = (uint32_t(abilityByte) & 0xF8u) | ((uint32_t(abilityByte) & 1u) << 2);
        // Bits 1 and 2 of the ability byte are dropped on the way. Slot 2 is 0x10 in the byte and
        // lands on bit 29; melee lands on bit 27, clear of the angle that ends at bit 24.
        p3 |= packed << 25;
    }
    command.Param3 = int32_t(p3);
    return command;
}

// Here x and y have a parameter each and need no limit; only z and the yaw share one. With z =
// 0x1200 and yaw = 256, Param3 is 0x01001200.
PlayerCommand CDefaultPlayerInterface::PackThrow(const CFixedVector& eye, int16_t yaw)
{
    PlayerCommand command;
    command.Type = 28;
    command.Param1 = eye.x;
    command.Param2 = eye.y;
    command.Param3 = int32_t((uint32_t(eye.z) & 0xFFFFu) | ((uint32_t(yaw) & 2047u) << 16));
    return command;
}

// ---- The walking step ------------------------------------------------------------

void CDefaultPlayerInterface::ResetPossessionWalk()
{
    // Clearing Initialised makes the next step take its own time as the start. That step then
    // measures 0 ms, so the keys don't move the camera by the time that passed in between.
    g_walk = WalkState{};
}

// Reads the clock once, so that a whole step works with one time. The relaxed argument reaches the
// four direction keys only; creep, run and fast are tested with 1 in both camera modes.
CDefaultPlayerInterface::PossessionInput CDefaultPlayerInterface::ReadPossessionInput(int32_t relaxed)
{
    PossessionInput input;
    input.Now = GetTimerMilliseconds();
    const uint32_t modifiers = GetModifierKeys();
    input.Up = IsActionHeld(16, modifiers, relaxed);
    input.Down = IsActionHeld(17, modifiers, relaxed);
    input.Left = IsActionHeld(18, modifiers, relaxed);
    input.Right = IsActionHeld(19, modifiers, relaxed);
    input.Creep = IsActionHeld(4, modifiers, 1);
    input.Run = IsActionHeld(5, modifiers, 1);
    input.Fast = IsActionHeld(21, modifiers, 1);
    GetDisplay().GetMouseMovement(input.MouseX, input.MouseY);
    return input;
}

void CDefaultPlayerInterface::PossessionMove()
{
    PossessionStep(ReadPossessionInput(1));
}

void CDefaultPlayerInterface::FreeCameraControl()
{
    const uint32_t modifiers = GetModifierKeys();
    // The direction keys are relaxed only while action 20 or 21 is held, whereas PossessionMove
    // relaxes them at all times.
    const int32_t relaxed = (IsActionHeld(20, modifiers, 1) || IsActionHeld(21, modifiers, 1)) ? 1 : 0;
    FreeCameraStep(ReadPossessionInput(relaxed));
    // Has to follow the step, which has read the mouse movement by then. The pointer starts from
    // the same spot each time instead of drifting to a screen edge.
    GetDisplay().SetMousePosition(kPointerRest, kPointerRest);
}

// Moves by a fixed amount per call, without regard to elapsed time. Each held key sends its own
// command, so opposite keys send amounts that cancel out.
void CDefaultPlayerInterface::FreeCameraStep(const PossessionInput& input)
{
    const int32_t speed = input.Fast ? 2048 : 256;
    if (input.Left)
        IssueCommand(3, -speed, 0);
    if (input.Right)
        IssueCommand(3, speed, 0);
    if (input.Up)
        IssueCommand(3, 0, -speed);
    if (input.Down)
        IssueCommand(3, 0, speed);
    IssueCommand(9, 2 * input.MouseX);
    const int32_t tilt = 2 * input.MouseY;
    IssueCommand(9, 0, 0, GetSettings().Player.InvertMouse ? -tilt : tilt);
}

// Returns 1 if the creature may enter the tile, else 0. The map bounds come first because the
// later lookups use the coordinates, then navigation shape, blocked tiles and finally the rooms
// that refuse some or all of their tiles. A tile with no room passes the last test.
int32_t CDefaultPlayerInterface::IsTilePassableForPossessed(CCreature& creature, int32_t column, int32_t row)
{
    if (!World || !World->Map.Opened || !World->Map.IsTileOnMap(column, row))
        return 0;
    SetPossessedMover(creature);
    const uint8_t target = GetNavigationTileShape(column, row);
    if (target & kNavShapeNeverPassable)
        return 0;
    // The tile left is the creature's own, not the one under the eye: the creature follows the
    // camera a game turn later and may still stand behind it.
    const uint8_t own = GetNavigationTileShape(creature.Position.x >> 12, creature.Position.y >> 12);
    // Leaving a door's tile (an owner in the high bits) is not tested.
    if (own != target && !(own & 0xF0) && !IsNavigationCellPassable(own, target))
        return 0;
    if (World->IsTileBlocked(column, row))
        return 0;
    const MapElement* element = World->GetMapElement(column, row);
    if (const CRoom* room = RoomOf(element)) {
        switch (room->TypeId) {
        case 19:
        case 20:
        case 23:
            return 0;
        case kRoomPortal:
            // A portal is shut at its centre and a temple in its pool only; the rest of both rooms
            // can be walked on. The three room types above refuse every tile.
            if (element->NeighbourMask == kPortalCentrePart)
                return 0;
            break;
        case kRoomTemple:
            if (element->NeighbourMask == kTemplePoolPart)
                return 0;
            break;
        default:
            break;
        }
    }
    return 1;
}

// One step of the walk: input becomes a sideways and a forward amount, these are turned by the
// camera's yaw, stopped at walls, checked by navigation and sent as a new camera position. The
// view commands at the end go out even when the position is refused or nothing moved.
void CDefaultPlayerInterface::PossessionStep(const PossessionInput& input)
{
    CPlayer* player = LocalPlayerRecord();
    CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    CCamera* camera = Camera();
    // A frozen creature leaves LastStepTime untouched, so the first step after the thaw counts the
    // whole pause as elapsed. The limit in step 6 keeps that from becoming a leap across the map.
    if (!creature || !camera || !World || creature->FreezeTimer != 0)
        return;
    const CreatureTypeData* type = creature->TypeData;
    const PossessionValues values = type ? GetPossessionValues(*type) : PossessionValues{};
    const uint32_t now = input.Now;
    // 1.
    if (!g_walk.Initialised) {
        g_walk.Initialised = 1;
        g_walk.LastStepTime = now;
        g_walk.BobStart = now;
    }
    // Unsigned subtraction stays right when the millisecond timer wraps: from 0xFFFFFFF6 to 10 is
    // 20 ms.
    const uint32_t elapsed = now - g_walk.LastStepTime;
    // 2.
    const bool creeping = (creature->Flags & kCreatureCreeping) != 0;
    // Sent on a difference between key and creature flag, not on the key press. The flag follows
    // in the next game turn, so the same command can go out on several steps until then.
    if (input.Creep && !creeping)
        IssueCommand(34, 1);
    else if (!input.Creep && creeping)
        IssueCommand(34, 0);
    // 3. In 64 bits: after a long pause the product passes 32 bits; the
    //    clamp below takes it back to one step.
    const int32_t speedMode = creeping ? 2 : (input.Run ? 1 : 0);
    // Creeping wins over running, and it comes from the creature's flag, so the speed changes only
    // once the world has carried out the creep command.
    const int64_t speed = creature->GetSpeedForMovementMode(speedMode);
    const int64_t turnsPerSecond = GameManager ? GameManager->TurnsPerSecond : 4;
    // Speed is counted per game turn: 200 units at 4 turns a second over 50 ms give 200 * 4 * 50 /
    // 1000 = 40 units. A negative speed counts as 0.
    const int64_t l = std::max<int64_t>(0, speed) * turnsPerSecond * int64_t(elapsed) / 1000;
    const int32_t footOffset = input.Run ? kFootstepOffsetRun : kFootstepOffsetWalk;
    // 4.
    int64_t sideways = 0, forward = 0;
    bool moving = false, backwards = false;
    // While the creature prays or has movement flags set, the direction keys are ignored, but the
    // mouse still turns the view.
    if (!(creature->Flags & kCreaturePraying) && creature->PossessedMovementFlags == 0) {
        // Negative forward is ahead. With l = 60, left gives -40, back gives 30 and ahead gives
        // -60. Left and right together cancel out, yet moving stays true and the bob goes on;
        // ahead and back together give -30, half speed ahead.
        if (input.Left) {
            sideways = -(2 * l / 3);
            moving = true;
        }
        if (input.Right) {
            sideways += 2 * l / 3;
            moving = true;
        }
        if (input.Down) {
            forward = l / 2;
            backwards = true;
            moving = true;
        }
        if (input.Up) {
            forward -= l;
            moving = true;
        }
    }
    // 5.
    const bool flies = creature->IsFlying() != 0;
    int64_t counter = 0;
    if (moving || flies) {
        // Ticks of 50 ms since the walk began. A flier takes this branch even without a key, so it
        // bobs while it hovers.
        counter = int64_t((now - g_walk.BobStart) / kBobTickMs);
    } else {
        // Standing still restarts the rhythm and the foot thresholds together. Old thresholds from
        // a long walk would lie far above the new count and keep the feet silent.
        g_walk.BobStart = now;
        g_walk.LeftFootThreshold = kLeftFootStart;
        g_walk.RightFootThreshold = kRightFootStart;
    }
    const int64_t rate = values.StepRate;
    // One swing to each side takes 64 units of rate * counter. The sine peaks at 0x10000, so the
    // sway is at most a thirty-second of the amplitude: 1024 gives 32 units. A standing creature
    // has counter 0 and thus no sway.
    if (counter != g_walk.PreviousBobCounter && !flies)
        sideways += int64_t(values.SwingAmplitude) * Sin(((rate * counter) & 63) * 32) / 0x200000;
    // 6.
    sideways = std::clamp<int64_t>(sideways, -kMaxStepAmount, kMaxStepAmount);
    // About one tile a step. The collision in step 8 compares only the eye's tile with the target
    // tile, so a much longer step could pass over a wall between them.
    forward = std::clamp<int64_t>(forward, -kMaxStepAmount, kMaxStepAmount);
    // 7.
    if (sideways != 0 || forward != 0 || flies) {
        // Starts from the camera, which already has the earlier commands applied, and not from the
        // creature, which would pull the view back until its next turn.
        const CFixedVector eye = camera->GetViewPosition();
        const int64_t yaw = camera->Angles[CCamera::kYaw] & 2047;
        const int64_t pitch = camera->Angles[CCamera::kPitch] & 2047;
        // At yaw 0, ahead is towards smaller y. At yaw 512 the sine is 1 and the cosine 0, so a
        // forward of -100 gives dx = 100 and dy = 0.
        const int64_t dx = Shift16(sideways * Cos(yaw)) - Shift16(forward * Sin(yaw));
        const int64_t dy = Shift16(forward * Cos(yaw)) + Shift16(sideways * Sin(yaw));
        // Used by fliers only. The cosine is 0 at pitch 512, so there the flight is level; looking
        // away from it turns forward motion into climb or descent.
        const int64_t dz = Shift16(forward * Cos(pitch));
        const int64_t radius = values.CollisionRadius;
        const int64_t mapWidth = int64_t(World->Map.Width) * kWorldUnitsPerTile;
        const int64_t mapHeight = int64_t(World->Map.Height) * kWorldUnitsPerTile;
        // The target is pushed out by the radius in the direction of travel, so the creature's
        // edge meets the wall and not its eye. An axis without motion gets no radius. The far map
        // edge is allowed as a value, but its tile is off the map and tests as blocked.
        int64_t tx = std::clamp<int64_t>(eye.x + dx + radius * Sign(dx), 0, mapWidth);
        int64_t ty = std::clamp<int64_t>(eye.y + dy + radius * Sign(dy), 0, mapHeight);
        // 8. Collision with the map.
        const int32_t column = eye.x >> 12, row = eye.y >> 12;
        const int32_t targetColumn = int32_t(tx >> 12), targetRow = int32_t(ty >> 12);
        // Each axis is tested alone and then the diagonal tile, so a wall stops one axis while the
        // creature slides along the other. A tile that isn't left needs no test.
        const bool xBlocked =
            targetColumn != column && !IsTilePassableForPossessed(*creature, targetColumn, row);
        const bool yBlocked = targetRow != row && !IsTilePassableForPossessed(*creature, column, targetRow);
        const bool targetBlocked = (targetColumn != column || targetRow != row) &&
                                   !IsTilePassableForPossessed(*creature, targetColumn, targetRow);
        // Puts the target on the tile edge that was being crossed. From x = 10000 in column 2,
        // going right stops at 12288; with a radius of 300 taken off later the eye ends at 11988.
        // An eye already closer to the wall than its radius is pushed back.
        const auto boundaryX = [&] { tx = int64_t(kWorldUnitsPerTile) * (tx > eye.x ? column + 1 : column); };
        const auto boundaryY = [&] { ty = int64_t(kWorldUnitsPerTile) * (ty > eye.y ? row + 1 : row); };
        if (xBlocked && yBlocked) {
            boundaryX();
            boundaryY();
        } else if (xBlocked) {
            boundaryX();
        } else if (yBlocked) {
            boundaryY();
        } else if (targetBlocked) {
            // Only the corner tile is shut: the axis with the longer travel stops and the other
            // goes on. On a tie x stops.
            if (std::llabs(tx - eye.x) >= std::llabs(ty - eye.y))
                boundaryX();
            else
                boundaryY();
        }
        // 9. The radius comes off again; the navigation map has the last
        //    word, from the eye.
        tx -= radius * Sign(dx);
        ty -= radius * Sign(dy);
        int32_t x = 0, y = 0;
        // Needed even after the tests above, because they are skipped when the target lies in the
        // eye's own tile and the mover would then be whatever was set before.
        SetPossessedMover(*creature);
        ResolveNavigationStep(eye.x, eye.y, int32_t(tx), int32_t(ty), &x, &y, 0, &GetNavigationTileShape);
        const CFixedVector point{x, y, eye.z};
        // 10.
        if (!World->IsPointBlocked(point) && !World->IsDoorOnTileStill(x >> 12, y >> 12)) {
            // The bob's cycle is 32 units long, half that of the sway, so the view rises once for
            // each foot. The peak is an eighth of the amplitude: 400 gives 50 units.
            int64_t bob = int64_t(values.BobAmplitude) * Sin(((rate * counter) & 31) * 64) / 0x80000;
            if (backwards)
                bob /= 2;
            const int64_t floor = int64_t(World->GetFloorHeightAtPoint(point)) + values.EyeHeight;
            int64_t z = 0;
            if (flies) {
                // A flier keeps its height, lifted to eye level where the floor is higher, and
                // climbs from there. A walker's height is worked out afresh from the floor, so its
                // bob doesn't add up from step to step.
                z = std::max<int64_t>(eye.z, floor) + dz + bob;
                IssueCommand(2, x, y, int32_t(z));
            } else {
                z = floor + bob;
                IssueCommand(2, x, y, int32_t(z));
                // The same wave as the sideways sway, so both stay in phase; its peak is a 256th
                // of the amplitude.
                IssueCommand(128, int32_t(Sin(((rate * counter) & 63) * 32) * values.SwingAmplitude / 0x1000000));
                // Footsteps, left then right.
                const int64_t f = rate * (counter + 20) * 128 / 4;
                // In water the feet splash.
                const TerrainDefinition* terrain = World->GetTerrainTypeAtPoint(eye);
                const bool splash = terrain && (terrain->Flags & kTerrainWater);
                const auto footstep = [&](int64_t& threshold, int32_t sample, int32_t turn, int64_t mark) {
                    if (f - threshold <= 2048)
                        return;
                    // A quarter turn to the creature's left or right, so each foot is heard from
                    // its own side.
                    const int64_t a = (int64_t(creature->Angle) + turn) & 2047;
                    const int32_t at[3] = {int32_t(eye.x + Shift16(int64_t(footOffset) * Sin(a)) / 16),
                                           int32_t(eye.y - Shift16(int64_t(footOffset) * Cos(a)) / 16), eye.z};
                    if (CSoundSystemInterface* sound = GetSoundSystem())
                        sound->PlaySoundAt(0, type ? type->SoundBank : 0, sample, at);
                    // Snaps to the foot's mark in the current cycle rather than adding 2048. A
                    // late frame then doesn't shift the rhythm, and several missed cycles give one
                    // sound, not a burst.
                    threshold = (f & ~int64_t(0x7FF)) | mark;
                };
                footstep(g_walk.LeftFootThreshold, splash ? kSampleLeftFootSplash : kSampleLeftFoot, -512, 0x600);
                footstep(g_walk.RightFootThreshold, splash ? kSampleRightFootSplash : kSampleRightFoot, 512, 0x200);
            }
        }
    }
    // 11. The view, every step.
    IssueCommand(9, 2 * input.MouseX);
    if (type && (type->TypeFlags & kTypeViewTurnsCreature))
        IssueCommand(127, input.MouseX);
    const int32_t tilt = 2 * input.MouseY;
    IssueCommand(9, 0, 0, GetSettings().Player.InvertMouse ? tilt : -tilt);
    // 12.
    g_walk.PreviousBobCounter = int32_t(counter);
    // Stored even when the position was refused, so time spent against a wall isn't saved up for
    // one long step later.
    g_walk.LastStepTime = now;
}

// ---- Keys ------------------------------------------------------------------------------

void CDefaultPlayerInterface::PossessionKey(uint32_t key, uint32_t modifiers)
{
    CPlayer* player = LocalPlayerRecord();
    CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    if (!creature || creature->FreezeTimer != 0)
        return;
    if (IsActionKey(key, 6, modifiers, 0)) {
        // Bit 0 of AbilityByte is melee, bits 1 and 2 are the ability mode, and the slot starts at
        // bit 3. Choosing melee drops the mode but keeps the slot.
        AbilityByte = uint8_t((AbilityByte & ~0x06u) | 1u);
        return;
    }
    static constexpr int32_t kSlotActions[4] = {7, 8, 9, 12};
    for (int32_t slot = 0; slot < 4; ++slot) {
        if (IsActionKey(key, kSlotActions[slot], modifiers, 0)) {
            SelectAbilitySlot(slot);
            // Comes after the selection, which keeps the mode bits. They are cleared even if the
            // slot was refused, but a refused slot leaves melee selected.
            AbilityByte &= uint8_t(~0x06u);
            return;
        }
    }
    if (IsActionKey(key, 2, modifiers, 0))
        PossessionUse();
    else if (IsActionKey(key, 10, modifiers, 0))
        StartAbility(0);
    else if (IsActionKey(key, 11, modifiers, 0))
        StartAbility(1);
    else if (IsActionKey(key, 13, modifiers, 0))
        DropCarried();
    else if (IsActionKey(key, 1, modifiers, 0))
        ToggleZoom();
    else if (IsActionKey(key, 3, modifiers, 0))
        PossessionAttack();
}

// Writes the slot and clears melee. Slot 3 is taken without a check; slots 0 to 2 need a spell and
// a high enough level, or the byte stays as it was. Slot 2 chosen from melee turns 0x01 into 0x10.
void CDefaultPlayerInterface::SelectAbilitySlot(int32_t slot)
{
    if (slot == kGroupSlot) {
        AbilityByte = uint8_t((AbilityByte & 0x06u) | (uint32_t(kGroupSlot) << 3));
        return;
    }
    if (slot < 0 || slot > 2)
        return;
    CPlayer* player = LocalPlayerRecord();
    const CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    if (!creature || !creature->TypeData)
        return;
    const CreatureSpellSlot& spell = creature->TypeData->GetSpellSlot(slot);
    if (spell.SpellId != 0 && creature->Level >= spell.LevelNeeded)
        AbilityByte = uint8_t((AbilityByte & 0x06u) | (uint32_t(slot) << 3));
}

namespace {

// Wraps and doesn't clamp: -1 becomes 2047 and 2048 becomes 0.
int16_t ClampAngle(int16_t angle)
{
    return int16_t(angle & 2047);
}

} // namespace

void CDefaultPlayerInterface::PossessionUse()
{
    const CCamera* camera = Camera();
    if (!camera || !World)
        return;
    const CFixedVector eye = camera->GetViewPosition();
    if (const CRoom* room = RoomOf(World->GetMapElementAtPoint(eye)); room && room->TypeId == kRoomPrison) {
        // The eye chose this branch, but ReleasePrisoners tests the creature's own position, which
        // may trail it. If the creature is still outside the prison, nothing is sent at all.
        ReleasePrisoners();
        return;
    }
    const int16_t angles[3] = {ClampAngle(camera->Angles[0]), ClampAngle(camera->Angles[1]),
                               ClampAngle(camera->Angles[2])};
    IssueLocal(*this, PackPositionAndView(36, eye, angles, 0));
}

void CDefaultPlayerInterface::ReleasePrisoners()
{
    CPlayer* player = LocalPlayerRecord();
    const CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    if (!creature || !World)
        return;
    const CRoom* room = RoomOf(World->GetMapElementAtPoint(creature->Position));
    if (room && room->TypeId == kRoomPrison)
        IssueCommand(136, room->TagId);
}

void CDefaultPlayerInterface::StartAbility(int32_t which)
{
    // A nonzero end means a hold is running, and a second ability can't replace it. Without a
    // delay the ability runs at once; otherwise this function only sets the times and the kind for
    // the hold.
    if (TimedBarEnd != 0)
        return;
    CPlayer* player = LocalPlayerRecord();
    const CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    if (!creature || !creature->TypeData)
        return;
    const int32_t delay = creature->TypeData->GetAbilityDelay(which);
    if (delay == 0) {
        if (which == 0)
            UseAbility();
        else
            UseSecondAbility();
        return;
    }
    const uint32_t now = GetTimerMilliseconds();
    TimedBarStart = now;
    TimedBarEnd = now + uint32_t(delay);
    // 0 means no hold: a hold ending at 0 ends a millisecond later.
    if (TimedBarEnd == 0)
        TimedBarEnd = 1;
    TimedBarKind = which == 0 ? 1 : 2;
}

// Most kinds send their command straight away and show the first ability's overlay if none is up.
// Kind 1 only puts AbilityByte in mode 1, and the throw follows in PossessionAttack; unlisted
// kinds do nothing.
void CDefaultPlayerInterface::UseAbility()
{
    CPlayer* player = LocalPlayerRecord();
    CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    const CCamera* camera = Camera();
    if (!creature || !creature->TypeData || !camera || !World)
        return;
    const CFixedVector eye = camera->GetViewPosition();
    const int16_t angles[3] = {ClampAngle(camera->Angles[0]), ClampAngle(camera->Angles[1]),
                               ClampAngle(camera->Angles[2])};
    switch (creature->TypeData->GetAbilityKind(0)) {
    case 1:
        AbilityByte = 2;
        return;
    case 3:
        IssueLocal(*this, PackPositionAndView(30, eye, angles, 0));
        break;
    case 6:
        // This command takes tile numbers, not world units: x = 10000 becomes column 2.
        IssueCommand(29, eye.x / kWorldUnitsPerTile, eye.y / kWorldUnitsPerTile);
        break;
    case 7:
        IssueLocal(*this, PackPositionAndView(31, eye, angles, 0));
        break;
    case 9: {
        const uint16_t target = World->FindThingNearPoint(creature, eye, angles);
        IssueCommand(137, target, creature->TagId, 2000);
        break;
    }
    default:
        return;
    }
    if (AttackOverlays.Shown == 0) {
        const PossessionValues values = GetPossessionValues(*creature->TypeData);
        ShowAttackOverlay(values.OverlayFirst, values.OverlaySpeed);
    }
}

void CDefaultPlayerInterface::UseSecondAbility()
{
    CPlayer* player = LocalPlayerRecord();
    const CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    // Only arms mode 2 (4 >> 1 is 2) and clears melee and slot. PossessionAttack sends the command
    // itself.
    if (creature && creature->TypeData && creature->TypeData->GetAbilityKind(1) == 5)
        AbilityByte = 4;
}

void CDefaultPlayerInterface::ToggleZoom()
{
    CPlayer* player = LocalPlayerRecord();
    const CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    const CCamera* camera = Camera();
    if (!creature || !creature->TypeData || !camera)
        return;
    const PossessionValues values = GetPossessionValues(*creature->TypeData);
    // Less than a twofold zoom is refused, which also covers the default of 0.
    if (values.ZoomFactor < kZoomFactorMinimum)
        return;
    bool hasSpell = false;
    for (int32_t slot = 0; slot < 3 && !hasSpell; ++slot) {
        const CreatureSpellSlot& spell = creature->TypeData->GetSpellSlot(slot);
        hasSpell = spell.SpellId != 0 && creature->Level >= spell.LevelNeeded;
    }
    if (!hasSpell)
        return;
    if (creature->Flags & kCreatureSniperMode) {
        IssueCommand(14, camera->ProjectionScale, kZoomMs, 0);
        IssueCommand(39, 0);
    } else {
        // Whole multiples only: a factor of 10000 gives 2. The creature's flag, not a local one,
        // decides the direction of the toggle.
        IssueCommand(14, (values.ZoomFactor / 4096) * camera->ProjectionScale, kZoomMs, 0);
        IssueCommand(39, 1);
    }
}

void CDefaultPlayerInterface::DropCarried()
{
    IssueCommand(38, 0, 0, 0);
}

void CDefaultPlayerInterface::PossessionAttack()
{
    CPlayer* player = LocalPlayerRecord();
    CCreature* creature = player ? LiveCreatureOf(player->CreaturePossessed) : nullptr;
    const CCamera* camera = Camera();
    if (!creature || !camera || creature->FreezeTimer != 0 || (creature->Flags & kCreatureVampireIsBat))
        return;
    const CreatureTypeData* type = creature->TypeData;
    const PossessionValues values = type ? GetPossessionValues(*type) : PossessionValues{};
    const CFixedVector eye = camera->GetViewPosition();
    const int16_t angles[3] = {ClampAngle(camera->Angles[0]), ClampAngle(camera->Angles[1]),
                               ClampAngle(camera->Angles[2])};
    const auto showIfNone = [&](int32_t overlay) {
        // Overlay 0 means the type has none, and a running overlay isn't cut short by a new
        // attack.
        if (AttackOverlays.Shown == 0 && overlay != 0)
            ShowAttackOverlay(overlay, values.OverlaySpeed);
    };
    const int32_t kind0 = type ? type->GetAbilityKind(0) : 0;
    const int32_t kind1 = type ? type->GetAbilityKind(1) : 0;
    if (AbilityByte & 1) {
        if (creature->IsMeleeReady()) {
            int32_t overlay = values.OverlayMelee1;
            if (values.OverlayMelee2 != 0) {
                // Types with two melee overlays take turns. The switch flips only for a ready
                // blow, so presses during the recharge don't disturb the order.
                MeleeOverlayAlternate ^= 1;
                overlay = MeleeOverlayAlternate ? values.OverlayMelee2 : values.OverlayMelee1;
            }
            showIfNone(overlay);
        }
    } else {
        const int32_t mode = (AbilityByte >> 1) & 3;
        if (mode == 1) {
            // If the type lacks the ability that the mode stands for, control falls through to the
            // common attack command at the end, whose packing drops the mode bits.
            if (kind0 == 1) {
                IssueLocal(*this, PackThrow(eye, angles[0]));
                showIfNone(values.OverlayFirst);
                return;
            }
        } else if (mode == 2) {
            if (kind1 == 5) {
                IssueLocal(*this, PackPositionAndView(27, eye, angles, 0));
                showIfNone(values.OverlaySecond);
                return;
            }
        } else {
            const int32_t slot = AbilityByte >> 3;
            if (slot != kGroupSlot && creature->IsSpellReady(slot))
                showIfNone(values.OverlaySpell);
        }
    }
    // Sent whether or not the blow or spell is ready here; readiness above decides only about the
    // overlay.
    IssueLocal(*this, PackPositionAndView(26, eye, angles, AbilityByte));
}
