// The head-up indicators over the view: the mana panel, the heart, the
// north pointer and the objective arrows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/EngineInterface.h"
#include "engine/EngineResources.h"
#include "engine/ScreenPrimitives.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/PieSector.h"
#include "game/things/RenderInfo.h"
#include "game/world/GlobalVariables.h"
#include "game/world/LevelEvents.h"
#include "game/world/MapElement.h"
#include "library/IntMath.h"
#include "library/SineTable.h"
#include "library/gfx/SystemServices.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/world/Tag.h"
#include "game/world/World.h"

namespace {

// FindHeartObject matches these two numbers against TypeId, the first on rooms and the second on
// the things inside such a room.
constexpr uint8_t kHeartRoomType = 5;
constexpr uint8_t kHeartObjectType = 13;

} // namespace

// Walks the local player's chain of rooms and, inside each room of the heart type, the chain of
// things placed there. The search doesn't stop at a match, so with several heart objects the last
// one met is returned. Without a world, a player or a match the result is null, and callers must
// be ready for that.
CObject* CDefaultPlayerInterface::FindHeartObject() const
{
    const CPlayer* player = World ? World->GetPlayer(LocalPlayer) : nullptr;
    if (!player)
        return nullptr;
    CObject* heart = nullptr;
    uint16_t roomTag = player->RoomList;
    // Tag 0 ends a chain. The count is a second stop: a chain that links back on itself ends after
    // kTagTableSize steps instead of hanging the frame.
    for (int32_t rooms = 0; roomTag != 0 && rooms < kTagTableSize; ++rooms) {
        const CRoom* room = TagCast<CRoom>(GetTaggedObject(roomTag));
        if (!room)
            break;
        if (room->TypeId == kHeartRoomType) {
            uint16_t tag = room->ThingList;
            for (int32_t things = 0; tag != 0 && things < kTagTableSize; ++things) {
                // A tag with no live object ends only this room's walk; the outer loop still goes
                // on to the next room.
                CObject* object = LiveObjectOfTag(tag);
                if (!object)
                    break;
                if (object->TypeId == kHeartObjectType)
                    heart = object;
                tag = object->AutoPlacedObjectNode.Next;
            }
        }
        roomTag = room->PlayerNode.Next;
    }
    return heart;
}


namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr int32_t kManaBackground0 = 76;
constexpr int32_t kManaBackground1 = 77;
constexpr int32_t kHeartBackground = 84;
constexpr int32_t kHeartHealth = 85;
constexpr int32_t kHeartAlarm = 166;
constexpr int32_t kNorthSprite = 36;
constexpr int32_t kArrowSprite = 38;
constexpr int32_t kObjectiveSprite = 165;
// UpdateObjectiveArrows points at a creature only while this bit of its Flags2 is set.
constexpr uint32_t kCreatureObjectiveFlag = 1u << 16;
constexpr int32_t kArrowMoveEvent = 241;
constexpr int32_t kManaEvent = 242;
// The level value whose triple is the heart alarm's length in turns.
constexpr int32_t kHeartAlarmLevelValue = 0;

const uint8_t kWhiteColour[4] = {255, 255, 255, 255};
const uint8_t kBlackColour[4] = {0, 0, 0, 255};

// The side of the square an angle's ray leaves through.
int32_t SideOf(float angle)
{
    // The bounds are the odd multiples of pi/4. Angle 0 points down the screen and angles grow
    // towards the right, so the sides are 0 down, 1 right, 2 up and 3 left; pi/2 gives 1. An angle
    // exactly on a corner belongs to the side before it. The input is expected within one turn
    // from 0, since whatever matches no range counts as side 0.
    if (angle > 0.7853982f && angle <= 2.3561945f)
        return 1;
    if (angle > 2.3561945f && angle <= 3.926991f)
        return 2;
    if (angle > 3.926991f && angle <= 5.497787f)
        return 3;
    return 0;
}

// Where a ray from the centre at angle t meets the square of half side r.
void RayPoint(float t, int32_t side, float r, float& px, float& py)
{
    const float s = std::sin(t);
    const float c = std::cos(t);
    // The ray's direction is (sin t, cos t), so one coordinate is fixed at the side and the other
    // scaled to match. The side must be SideOf of the same angle: that keeps the divisor at about
    // 0.7 or more in size. For t = pi and r = 50 the side is 2, and the point is (0, -50).
    if (side == 1 || side == 3) {
        px = side == 1 ? r : -r;
        py = px * c / s;
    } else {
        py = side == 0 ? r : -r;
        px = py * s / c;
    }
}

// The corner after a side when walking the sides in order 0, 1, 2, 3
// (down, right, up, left): between side k and k + 1.
void CornerAfter(int32_t side, float r, float& px, float& py)
{
    // The mask lets a caller count on past 3: side 3 plus one step is 4, which is corner 0 again.
    switch (side & 3) {
    case 0: px = r; py = r; break;
    case 1: px = r; py = -r; break;
    case 2: px = -r; py = -r; break;
    default: px = -r; py = r; break;
    }
}

// The sign tells on which side of vector a the vector b lies, and 0 means they are parallel. The
// 64-bit parameters keep products of screen coordinates from overflowing.
int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    return ax * by - ay * bx;
}

int32_t Sign(int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

// Cuts a sector out of a square and stores it as a fan: the centre, the edge point at "from", the
// corners passed, the edge point at "to". The sector runs in the direction of growing angle. At
// most four corners are passed, so seven vertices are the most it makes, within the eight the mesh
// holds.
void BuildPieSector(float x, float y, float size, float from, float to, PieSectorMesh& mesh)
{
    mesh = PieSectorMesh{};
    const float r = size / 2.0f;
    const float cx = x + r;
    const float cy = y + r;
    // Whole turns are taken off only from above, so angles should not be negative on entry.
    while (from >= kTwoPi)
        from -= kTwoPi;
    while (to >= kTwoPi)
        to -= kTwoPi;
    mesh.StartSide = SideOf(from);
    mesh.EndSide = SideOf(to);
    // After the reduction "to" can be the smaller number although the sector runs forward through
    // angle 0. The added turn makes to - from the true width, which the corner count below needs.
    // The sides were taken before this, from the reduced angles.
    if (to < from)
        to += kTwoPi;
    auto add = [&](float px, float py) {
        if (mesh.VertexCount >= 8)
            return;
        mesh.X[mesh.VertexCount] = cx + px;
        mesh.Y[mesh.VertexCount] = cy + py;
        // Offsets from -r to r become texture coordinates from 0 to 1, so the picture stays fixed
        // to the square and a sector merely uncovers its part of it.
        mesh.U[mesh.VertexCount] = px / size + 0.5f;
        mesh.V[mesh.VertexCount] = py / size + 0.5f;
        ++mesh.VertexCount;
    };
    add(0.0f, 0.0f);
    float px = 0.0f;
    float py = 0.0f;
    RayPoint(from, mesh.StartSide, r, px, py);
    add(px, py);
    // The corners passed walking from the start side to the end side; a
    // sector wider than a half turn walks all four sides at least once.
    int32_t steps = (mesh.EndSide - mesh.StartSide + 4) % 4;
    if (steps == 0 && to - from > kPi)
        steps = 4;
    // For a sector from 1.5 pi to 3 pi the sides are 3 and 2, so steps is (2 - 3 + 4) % 4 = 3. The
    // corners added are lower left, lower right and upper right, which with the centre and two
    // edge points makes six vertices.
    for (int32_t i = 0; i < steps; ++i) {
        CornerAfter(mesh.StartSide + i, r, px, py);
        add(px, py);
    }
    RayPoint(to >= kTwoPi ? to - kTwoPi : to, mesh.EndSide, r, px, py);
    add(px, py);
}

// Draws the mesh of BuildPieSector as one surface. The tint is a single colour for the whole
// sector.
void DrawPieSector(float x, float y, float size, float from, float to, float depth, int32_t texture,
                   const float tint[3], uint32_t flags)
{
    PieSectorMesh mesh;
    BuildPieSector(x, y, size, from, to, mesh);
    if (mesh.VertexCount < 3)
        return;
    Screen2DVertex vertices[8];
    uint16_t triangles[6][3];
    for (int32_t i = 0; i < mesh.VertexCount; ++i)
        vertices[i] = Screen2DVertex{mesh.X[i], mesh.Y[i], mesh.U[i], mesh.V[i]};
    // Each triangle joins the centre, vertex 0, with two neighbouring rim vertices, so n vertices
    // give n - 2 triangles: six give four, and the limit of eight gives the six the array has room
    // for.
    const int32_t triangleCount = mesh.VertexCount - 2;
    for (int32_t i = 0; i < triangleCount; ++i) {
        triangles[i][0] = 0;
        triangles[i][1] = uint16_t(i + 1);
        triangles[i][2] = uint16_t(i + 2);
    }
    CreateEngine2DMeshSurface(mesh.VertexCount, triangleCount, vertices, triangles, depth, texture,
                              Vector3{tint[0], tint[1], tint[2]}, 0.0f, flags);
}

// Each half of the background is skipped by itself when its sprite is missing, and without a
// player only the numbers are left out.
void CDefaultPlayerInterface::DrawManaPanel()
{
    CPlayer* player = LocalPlayerRecord();
    // 1. The numbers blink while the tutorial points at them.
    bool hidden = false;
    if (World && World->HasPendingWorldEvent()) {
        const PendingWorldEvent* event = World->GetPendingWorldEvent();
        // The timer is cut into steps of 250 ms and the odd ones hide the numbers: at 300 ms the
        // step is 1 and they are gone, at 600 ms it is 2 and they are back.
        hidden = event && event->Kind == 0 && event->Value == kManaEvent && ((GetTimerMilliseconds() / 250) & 1);
    }
    // 2. The rectangle (0, 12)-(224, 124) moved right by 4 x 12 units, and
    //    again by its width.
    const QvRect virtualFirst{48, 12, 272, 124};
    const QvRect virtualSecond{272, 12, 496, 124};
    if (const ResourceReference* sprite = GuiSprite(kManaBackground0))
        DrawPanelSprite(*sprite, virtualFirst, kWhiteColour, 0, 8);
    if (const ResourceReference* sprite = GuiSprite(kManaBackground1))
        DrawPanelSprite(*sprite, virtualSecond, kWhiteColour, 0, 8);
    // 3.
    if (!hidden && player) {
        static const uint8_t kManaColour[4] = {0, 252, 156, 255};
        static const uint8_t kGainColour[4] = {50, 255, 50, 255};
        static const uint8_t kDrainColour[4] = {255, 50, 50, 255};
        DrawNumber(player->CurrentMana, 172, 32, kManaColour, 1, 7, 0);
        if (Gui.ScreenWidth > 600) {
            DrawManaNumber(player->GetPotentialManaGain(), 184, 88, kGainColour, 1);
            DrawManaNumber(player->GetManaCosts(), 360, 88, kDrainColour, 0);
        }
    }
    // 4.
    DrawHeartIndicator(0, 3);
}

// Layers the heart from a background, a flashing alarm and the health picture, which is whole or
// split in two sectors. The position is used as given, in screen units; only the size is scaled
// from virtual units.
void CDefaultPlayerInterface::DrawHeartIndicator(int32_t x, int32_t y)
{
    // 1.
    const CObject* heart = FindHeartObject();
    const GlobalVariables* globals = GetGlobalVariables();
    // A missing heart counts as health 0. It is drawn black, and if the last call saw health left,
    // the change to 0 starts the alarm like any other drop.
    const int32_t health = heart ? heart->Health : 0;
    const int32_t maximum = heart && globals ? globals->GetI32(kVariableHeartHealth) : 0;
    // 2.
    QvPoint side;
    // Only the x result is used, for width and height alike, so the heart stays square whatever
    // the screen's proportions.
    Gui.VirtualToScreenPoint(side, QvPoint{160, 0});
    const int32_t s = side.x;
    CEngineInterface* engine = Engine();
    auto sprite = [&](int32_t index, const uint8_t colour[4], int32_t layer) {
        const ResourceReference* reference = GuiSprite(index);
        if (!reference || !engine || reference->Kind < 1 || reference->Kind > 3)
            return;
        // The size is written into a copy, because the referenced sprite record is shared and must
        // keep its own values.
        AnimationRecord sized = *reference;
        sized.SetParameterU32(0, uint32_t(s));
        sized.SetParameterU32(4, uint32_t(s));
        CRenderInfo info;
        info.SetAnimation(&sized, 4096, 0, 1);
        for (int32_t i = 0; i < 4; ++i)
            info.Tint[i] = colour[i];
        engine->CreatePrimitive2D(x, y, float(layer), &info);
    };
    sprite(kHeartBackground, kWhiteColour, 2);
    // 3. The alarm: set when health drops, flashing on odd turns.
    const uint32_t turn = GameManager ? GameManager->GameTurn : 0;
    // Each drop sets the end anew rather than adding to it. With a level value of 20 and a drop on
    // turn 100 the alarm ends at turn 160, and the sprite shows on the odd turns up to 159. A
    // negative level value counts as 0 and gives no alarm.
    if (LastHeartHealth > health) {
        const int32_t length = World ? World->LevelValues[kHeartAlarmLevelValue] : 0;
        HeartAlarmUntil = turn + uint32_t(3 * std::max(length, 0));
    }
    if (turn < HeartAlarmUntil && (turn & 1))
        sprite(kHeartAlarm, kWhiteColour, 1);
    // 4. A maximum of 0 or less with health left shows the heart whole; the
    //    share is kept within a full turn.
    if (health <= 0) {
        sprite(kHeartHealth, kBlackColour, 3);
    } else if (health >= maximum) {
        sprite(kHeartHealth, kWhiteColour, 3);
    } else {
        const ResourceReference* reference = GuiSprite(kHeartHealth);
        // The two tests before leave 0 < health < maximum, so the divisor is positive and the
        // share lies between 0 and 1.
        const float share = float(health) / float(maximum);
        // 3 pi points straight up. At 750 of 1000 health the angle is 1.5 pi, which points left:
        // the white sector covers the three quarters from there through the bottom and right to
        // the top, and the black one the quarter between top and left. Lost health thus spreads
        // anticlockwise from the top.
        const float angle = 3.0f * kPi - 2.0f * kPi * share;
        const int32_t texture = reference ? GetEngineTextureIndex(reference->Handle) : -1;
        static const float kWhiteTint[3] = {1.0f, 1.0f, 1.0f};
        static const float kBlackTint[3] = {0.0f, 0.0f, 0.0f};
        DrawPieSector(float(x), float(y), float(s), angle, 3.0f * kPi, 0.3f, texture, kWhiteTint, 0);
        DrawPieSector(float(x), float(y), float(s), 3.0f * kPi, angle, 0.3f, texture, kBlackTint, 0);
    }
    // 5.
    LastHeartHealth = health;
}

// Moves the sprite round a circle by the negated camera yaw and turns the sprite by the same
// angle, so it stays aligned with the circle.
void CDefaultPlayerInterface::DrawNorthPointer()
{
    const CCamera* camera = Camera();
    const ResourceReference* reference = GuiSprite(kNorthSprite);
    CEngineInterface* engine = Engine();
    if (!camera || !reference || !engine || reference->Kind < 1 || reference->Kind > 3)
        return;
    const int32_t a = camera->Angles[CCamera::kYaw];
    QvPoint centre;
    Gui.VirtualToScreenPoint(centre, QvPoint{244, 1680});
    QvPoint radius;
    Gui.VirtualToScreenPoint(radius, QvPoint{0, 140});
    // One radius, from the vertical scale, serves both axes; taking each axis's own scale could
    // turn the circle into an ellipse.
    const int32_t r = radius.y;
    // At yaw 0 the sine is 0 and the cosine full, which puts the sprite straight above the centre:
    // screen y grows downwards, so the cosine part is subtracted. The product is formed in 64 bits
    // before the division to keep its precision. The 3 and 6 are fixed screen offsets, not scaled.
    const int32_t px = centre.x + int32_t(int64_t(r) * SineOf(-a) / kSineOne) - 3;
    const int32_t py = centre.y - int32_t(int64_t(r) * CosineOf(-a) / kSineOne) - 6;
    CRenderInfo info;
    info.SetAnimation(reference, 4096, 0, 1);
    // A full turn is 2048 units, and the mask brings the negated yaw into 0 to 2047: a yaw of 512
    // becomes 1536.
    info.Rotation[0] = int16_t((-a) & 2047);
    for (int32_t i = 0; i < 4; ++i)
        info.Tint[i] = 255;
    engine->CreatePrimitive2D(px, py, 7.0f, &info);
}

// --- Objective arrows ---------------------------------------------------------------

void CDefaultPlayerInterface::BuildViewEdgePolygon()
{
    // The corners run round the view in order, as neighbours must form edges. The bottom edge
    // follows PanelTop, and the step at the lower left leaves out the area where the north pointer
    // is drawn.
    const QvPoint corners[kViewEdgeCorners] = {{64, 224},          {2496, 224}, {2496, PanelTop - 64},
                                               {584, PanelTop - 64}, {544, 1400}, {64, 1360}};
    for (int32_t i = 0; i < kViewEdgeCorners; ++i)
        Gui.VirtualToScreenPoint(ViewEdgePolygon[i], corners[i]);
    // The first corner is repeated at the end, so that edge i is always points i and i + 1 without
    // a wrap.
    ViewEdgePolygon[kViewEdgeCorners] = ViewEdgePolygon[0];
}

// Returns 1 with the crossing in 1/256 units, or 0 with the crossing left untouched. Segments that
// merely touch at an end, or lie on one line, don't count as crossing.
int32_t CDefaultPlayerInterface::IntersectSegments(const QvPoint& a0, const QvPoint& a1, const QvPoint& b0,
                                                   const QvPoint& b1, QvPoint& crossing)
{
    // Strictly on opposite sides, each of the other.
    const int64_t ax = a1.x - a0.x, ay = a1.y - a0.y;
    const int64_t bx = b1.x - b0.x, by = b1.y - b0.y;
    // For a from (0, 0) to (10, 0) and b from (5, -5) to (5, 5) the signs are -1 and 1, then 1 and
    // -1: both pairs differ, so the segments cross.
    const int32_t s1 = Sign(Cross(ax, ay, b0.x - a0.x, b0.y - a0.y));
    const int32_t s2 = Sign(Cross(ax, ay, b1.x - a0.x, b1.y - a0.y));
    const int32_t s3 = Sign(Cross(bx, by, a0.x - b0.x, a0.y - b0.y));
    const int32_t s4 = Sign(Cross(bx, by, a1.x - b0.x, a1.y - b0.y));
    if (s1 == 0 || s2 == 0 || s3 == 0 || s4 == 0 || s1 == s2 || s3 == s4)
        return 0;
    // Each segment ordered by x, both moved to the first one's start.
    QvPoint p0 = a0, p1 = a1, q0 = b0, q1 = b1;
    if (p1.x < p0.x)
        std::swap(p0, p1);
    if (q1.x < q0.x)
        std::swap(q0, q1);
    const int64_t dx = p1.x - p0.x, dy = p1.y - p0.y;
    const int64_t ex = q1.x - q0.x, ey = q1.y - q0.y;
    const int64_t fx = q0.x - p0.x, fy = q0.y - p0.y;
    const int64_t determinant = Cross(dx, dy, ex, ey);
    if (determinant == 0)
        return 0;
    // p0 + t d = q0 + u e; t = (f x e) / (d x e), in 1/256.
    const int64_t numerator = Cross(fx, fy, ex, ey) * 256;
    // Multiplying before dividing keeps the fraction. In the example above the determinant is 100
    // and the numerator 50 * 256, so x is 10 * 12800 / 100 = 1280, which is 5 in 1/256 units.
    crossing.x = int32_t(int64_t(p0.x) * 256 + dx * numerator / determinant);
    crossing.y = int32_t(int64_t(p0.y) * 256 + dy * numerator / determinant);
    return 1;
}

// Sets the arrow's screen position where the line from the view's centre to the target crosses the
// view edge. A target inside the edge gives no crossing and returns 0, so something already in
// view gets no arrow. The first edge crossed, in polygon order, decides. ViewEdgePolygon must have
// been built for the current screen size.
int32_t CDefaultPlayerInterface::PlaceObjectiveArrow(ObjectiveArrow& arrow, int32_t tx, int32_t ty) const
{
    // The segment starts at the view's centre at any screen size.
    QvPoint centre;
    Gui.VirtualToScreenPoint(centre, QvPoint{1280, 960});
    const QvPoint target{tx, ty};
    for (int32_t i = 0; i < kViewEdgeCorners; ++i) {
        QvPoint crossing;
        if (IntersectSegments(centre, target, ViewEdgePolygon[i], ViewEdgePolygon[i + 1], crossing)) {
            // The crossing is turned from 1/256 units into pixels and moved to the sprite's upper
            // left: 25600 is pixel 100, stored as 79.
            arrow.ScreenX = crossing.x / 256 - 21;
            arrow.ScreenY = crossing.y / 256 - 21;
            return 1;
        }
    }
    return 0;
}

// Rebuilds the arrow list from the level's objectives. The polygon comes first because
// PlaceObjectiveArrow reads it, and the count is cleared before the early return so that no old
// arrows stay when the world, engine or camera is absent.
void CDefaultPlayerInterface::UpdateObjectiveArrows()
{
    BuildViewEdgePolygon();
    ObjectiveArrowCount = 0;
    CEngineInterface* engine = Engine();
    const CCamera* camera = Camera();
    if (!World || !engine || !camera)
        return;
    const CFixedVector focus = camera->GetViewPosition();
    const int32_t yaw = camera->Angles[CCamera::kYaw];
    for (int32_t i = 0; i < kObjectiveArrowCount; ++i) {
        const LevelObjective* objective = World->GetLevelObjective(i);
        if (!objective || objective->Objective == 0)
            continue;
        CFixedVector target;
        bool found = false;
        // The objective's number is tried as a creature tag first. A live creature without the
        // flag gets no arrow and is not tried as a player.
        if (const CCreature* creature = LiveCreatureOfTag(objective->Objective)) {
            if (creature->Flags2 & kCreatureObjectiveFlag) {
                target = creature->Position;
                found = true;
            }
        } else if (CPlayer* player = World->GetPlayer(objective->Objective)) {
            uint16_t column = 0, row = 0;
            player->GetDungeonHeartPosition(&column, &row);
            const MapElement* tile = World->IsTileOnMap(column, row) ? World->GetMapElement(column, row) : nullptr;
            // A player's heart is pointed at only while Status is 0 and its tile carries the
            // revealed bit.
            if (player->Status == 0 && tile && (tile->OwnerWord & kOwnerRevealed)) {
                // Tiles are 4096 units wide, and the added half aims at the middle: column 10
                // gives 43008.
                target = CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
                found = true;
            }
        }
        if (!found)
            continue;
        // The slot is filled before it is known to be needed. The count grows only when the arrow
        // is placed, so a rejected one is overwritten by the next and the list has no gaps.
        ObjectiveArrow& arrow = ObjectiveArrows[ObjectiveArrowCount];
        arrow = ObjectiveArrow{};
        arrow.TargetX = target.x;
        arrow.TargetY = target.y;
        arrow.TargetZ = 4096;
        arrow.Sprite = kObjectiveSprite;
        // The bearing from the view's focus to the target, less the yaw, gives the direction on
        // the screen. A bearing of 100 and a yaw of 300 make -200, which is why the result is
        // stored through SetWrappedAngle.
        SetWrappedAngle(arrow.Angle, (IntArcTan2(target.x - focus.x, target.y - focus.y) & 2047) - yaw);
        int32_t sx = 0, sy = 0;
        engine->WorldToScreen(CFixedVector{target.x, target.y, 4096}, &sx, &sy);
        if (PlaceObjectiveArrow(arrow, sx, sy))
            ++ObjectiveArrowCount;
    }
}

// Draws the list left by the last UpdateObjectiveArrows, two sprites for each entry. If one of the
// two is missing the other is still drawn.
void CDefaultPlayerInterface::DrawObjectiveArrows()
{
    CEngineInterface* engine = Engine();
    const ResourceReference* arrowSprite = GuiSprite(kArrowSprite);
    const ResourceReference* objectiveSprite = GuiSprite(kObjectiveSprite);
    if (!engine)
        return;
    QvPoint half;
    // The turning arrow is shifted by half of this size from the stored corner, while the
    // objective sprite uses the corner itself. Where 168 virtual units make 42 pixels, the shift
    // of 21 cancels the 21 PlaceObjectiveArrow took off.
    Gui.VirtualToScreenPoint(half, QvPoint{168, 168});
    for (int32_t i = 0; i < ObjectiveArrowCount && i < kObjectiveArrowCount; ++i) {
        const ObjectiveArrow& arrow = ObjectiveArrows[i];
        if (arrowSprite && arrowSprite->Kind >= 1 && arrowSprite->Kind <= 3) {
            CRenderInfo info;
            info.SetAnimation(arrowSprite, 4096, 0, 1);
            info.Rotation[0] = int16_t(arrow.Angle);
            for (int32_t c = 0; c < 4; ++c)
                info.Tint[c] = 255;
            engine->CreatePrimitive2D(arrow.ScreenX + half.x / 2, arrow.ScreenY + half.y / 2, 8.0f, &info);
        }
        if (objectiveSprite && objectiveSprite->Kind >= 1 && objectiveSprite->Kind <= 3) {
            CRenderInfo info;
            info.SetAnimation(objectiveSprite, 4096, 0, 1);
            for (int32_t c = 0; c < 4; ++c)
                info.Tint[c] = 255;
            engine->CreatePrimitive2D(arrow.ScreenX, arrow.ScreenY, 7.0f, &info);
        }
    }
}

// Returns the arrow's index plus one, so that 0 can mean none. Where arrows overlap, the earliest
// in the list wins.
int32_t CDefaultPlayerInterface::IsOverObjectiveArrow(int32_t x, int32_t y) const
{
    QvPoint d;
    // Of the two points only d.x and e.y are used, as the near and far bounds on both axes. The
    // near bound is inside the hit area and the far one is outside.
    Gui.VirtualToScreenPoint(d, QvPoint{32, 128});
    QvPoint e;
    Gui.VirtualToScreenPoint(e, QvPoint{0, 128});
    for (int32_t i = 0; i < ObjectiveArrowCount && i < kObjectiveArrowCount; ++i) {
        const ObjectiveArrow& arrow = ObjectiveArrows[i];
        if (arrow.ScreenX + d.x <= x && x < arrow.ScreenX + e.y && arrow.ScreenY + d.x <= y &&
            y < arrow.ScreenY + e.y)
            return i + 1;
    }
    return 0;
}

// Returns 1 for whatever event lands on an arrow while enabled, but the view moves only for
// kArrowMoveEvent.
int32_t CDefaultPlayerInterface::ClickObjectiveArrow(int32_t x, int32_t y, int32_t event, int32_t enabled)
{
    if (!enabled)
        return 0;
    const int32_t hit = IsOverObjectiveArrow(x, y);
    if (!hit)
        return 0;
    if (event == kArrowMoveEvent) {
        // The hit is one more than the index, hence the subtraction.
        const ObjectiveArrow& arrow = ObjectiveArrows[hit - 1];
        MoveViewToPoint(CFixedVector{arrow.TargetX, arrow.TargetY, arrow.TargetZ});
    }
    return 1;
}
