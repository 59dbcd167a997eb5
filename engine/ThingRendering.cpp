// Things in the scene: the conversion of a thing's animation state into
// the frame's world primitives and lights, and the named points of its
// mesh. See ThingRendering.h for the units.
#include "engine/ThingRendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <new>

#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "engine/MeshResource.h"
#include "engine/PCEngineInterface.h"
#include "engine/ProceduralThing.h"
#include "engine/ScreenPrimitives.h"
#include "engine/StaticGeometry.h"
#include "engine/UnlitProceduralMesh.h"
#include "engine/VisibleTiles.h"
#include "engine/WorldPrimitives.h"
#include "library/Settings.h"
#include "library/SineTable.h"
#include "library/VideoSettings.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The visible tile set's record being built: where the frame's things go
// unless a test installs a receiver of its own. With no record being built
// the tile set frees what it is given at once.
class VisibleTileRecordSink : public EngineTileSink {
public:
    // The leading :: picks the free function of the same name. Without it the lookup would find
    // this member first and the call would recurse without end; the same holds for the three
    // methods below.
    void AddDynamicPrimitive(CEngineDynamicPrimitive* primitive) override { ::AddDynamicPrimitive(primitive); }
    void AddStaticPrimitive(CEngineStaticPrimitive* primitive) override { ::AddStaticPrimitive(primitive); }
    void AddStaticLight(EngineLight* light) override { ::AddStaticLight(light); }
    void AddThingLight(EngineLight* light) override { ::AddThingLight(light); }
};
VisibleTileRecordSink g_visibleTileSink;

// Borrowed, not owned: whoever installs a sink through SetEngineTileSink has to keep it alive
// until another takes its place.
EngineTileSink* g_tileSink = &g_visibleTileSink;

// World positions hold 4096 units to one engine unit, and the engine's z runs the other way:
// (8192, 4096, 2048) becomes (2.0, 1.0, -0.5). FindThingMeshPoint undoes this by hand, so the
// scale and the sign must change in both places together.
Vector3 ToEngine(const CFixedVector& p)
{
    return Vector3{float(p.x) / 4096.0f, float(p.y) / 4096.0f, -float(p.z) / 4096.0f};
}

// A game angle (2048 a turn) in engine radians.
float ToEngineAngle(int32_t angle)
{
    // The sign is reversed and the angle is not wrapped: 512 gives -pi/2, 2048 gives -2 pi rather
    // than 0.
    return -(float(angle) * kPi / 1024.0f);
}

// The offset is in world units and is added before any conversion, so its 16 bits reach from -8 to
// just under 8 engine units.
CFixedVector WithOffset(const CFixedVector& p, const int16_t offset[3])
{
    CFixedVector out = p;
    out.x += offset[0];
    out.y += offset[1];
    out.z += offset[2];
    return out;
}

Vector3 ColourOf(const EngineThingFacts& thing)
{
    return Vector3{float(thing.Colour[0]) / 255.0f, float(thing.Colour[1]) / 255.0f, float(thing.Colour[2]) / 255.0f};
}

float AlphaOf(const EngineThingFacts& thing)
{
    return float(thing.Colour[3]) / 255.0f;
}

bool IsDrawableRecord(const EngineThingFacts& thing, const ThingRenderSettings& settings)
{
    // Kind 0 stands for no record at all. The valid bit and the thing's own visibility must both
    // hold as well, whatever the settings say.
    if (thing.RecordKind == 0 || !(thing.RecordFlags & kThingRecordValid) || !thing.Visible)
        return false;
    return !((thing.RecordFlags & kThingRecordTortureDetail) && !settings.TortureDetails);
}

uint32_t RenderFlagsOf(const EngineThingFacts& thing)
{
    // Both flag words share one bit layout and are merged as they are. The record's no-reduction
    // bit also has to raise the primitive's own flag for it, hence the extra step.
    uint32_t flags = thing.RecordFlags | thing.RenderFlags;
    if (thing.RecordFlags & kThingRecordNoReduction)
        flags |= kPrimitiveNoReduction;
    return flags;
}

// Takes over the primitive: it goes to the sink or is destroyed here, so the caller must not touch
// it afterwards. Null is accepted, which lets callers pass the result of a creation straight in.
void GiveDynamic(CEngineDynamicPrimitive* primitive)
{
    if (!primitive)
        return;
    if (g_tileSink)
        g_tileSink->AddDynamicPrimitive(primitive);
    else
        primitive->Destructor(1);
}

void GiveStatic(CEngineStaticPrimitive* primitive)
{
    if (!primitive)
        return;
    if (g_tileSink)
        g_tileSink->AddStaticPrimitive(primitive);
    else
        primitive->Destructor(1);
}

// The generated meshes of a procedural thing become dynamic primitives of
// the tile.
class TileProceduralSink : public ProceduralMeshSink {
public:
    void AddMesh(const ProceduralMesh& mesh) override { GiveDynamic(CreateUnlitProceduralMesh(mesh, nullptr)); }
};

// Effects that control points ask for go to the front interface.
class FrontEffectSink : public ProceduralEffectSink {
public:
    explicit FrontEffectSink(CEngineInterface* front) : m_front(front) {}
    void CreateEffectAt(int32_t effectId, int32_t x, int32_t y, int32_t z) override
    {
        // Without a front interface the effect is dropped, while the meshes the generators make
        // still reach the tile.
        if (m_front)
            m_front->CreateEffectAt(effectId, 0, CFixedVector{x, y, z}, 0, nullptr);
    }

private:
    CEngineInterface* m_front;
};

// The render flags and value a pulse adds to a mesh this turn.
uint32_t PulseMode(const EngineThingFacts& thing, int32_t gameTurn)
{
    if (thing.PulseFlags == 0)
        return 0;
    // A period of zero or less pulses on every turn; a period of 8 pulses on turns 0, 8, 16 and so
    // on, and the turns between add nothing.
    if (thing.PulsePeriod > 0 && gameTurn % thing.PulsePeriod != 0)
        return 0;
    // The first matching flag wins, so a thing with several pulse flags gets one value. The caller
    // ORs the value into the render flags; 1536 is 1024 + 512 and so contains the first pulse's
    // bit too.
    if (thing.PulseFlags & kThingPulseFirst)
        return 512;
    if (thing.PulseFlags & kThingPulseSecond)
        return 1536;
    if (thing.PulseFlags & kThingPulseThird)
        return 256;
    return 0;
}

// The control points of a mesh primitive, handed to the generators.
void ApplyControlPoints(CPCEngineInterface& engine, CEngineDynamicMesh& mesh, const EngineThingFacts& thing,
                        const ThingRenderSettings& settings)
{
    // Goes on when the flag byte is 8 or more, or when one of the low four effect bits is set. A
    // byte of 7 with effect flags 0x10 stops here, before any point is computed.
    if (!(thing.RenderFlagByte > 7 || (thing.EffectFlags & 0xF) != 0))
        return;
    // The cap matches the two stack arrays below; points from the 65th on are ignored. Raise all
    // three numbers together.
    const int32_t count = std::min(mesh.GetPointCount(), 64);
    if (count <= 0)
        return;
    Vector3 points[64];
    int32_t ids[64];
    for (int32_t i = 0; i < count; ++i) {
        mesh.GetPointPosition(points[i], i);
        ids[i] = mesh.GetPointId(i);
    }
    // The context keeps a pointer to this sink, and the input below points into the local arrays,
    // so all of them must live until ApplyMeshControlPoints returns.
    TileProceduralSink sink;
    const ProceduralContext context = MakeProceduralContext(engine, &sink);
    FrontEffectSink effects(engine.FrontInterface);
    MeshControlInput input;
    input.Points = points;
    input.Ids = ids;
    input.Count = count;
    input.RenderFlagByte = thing.RenderFlagByte;
    input.EffectFlags = thing.EffectFlags;
    input.MachineSpecLevel = settings.MachineSpecLevel;
    input.ThingClass = thing.ThingKind;
    input.Tag = thing.Tag;
    input.WaterTerrain = thing.WaterTerrain;
    // Negated and scaled like the z of ToEngine, so that it compares directly with the heights of
    // the points.
    input.FloorHeight = -float(thing.FloorHeight) / 4096.0f;
    input.Frame = GetEngineFrameTiming().FrameStamp;
    ApplyMeshControlPoints(context, &effects, input);
}

// 1.0 as the animation phase of a part at 4096ths.
float FramePhase(int32_t frame)
{
    return float(frame) / 4096.0f;
}

} // namespace

// Completes a raw light type with bits that depend on its low three: 0x20 when bit 0 is clear,
// 0x80 when bit 0 or 1 is set and 0x40 otherwise, 0x100 when bit 2 is clear. Type 17 becomes 17 +
// 0x80 + 0x100 = 0x191, type 4 becomes 4 + 0x20 + 0x40 = 0x64. The bits are added, not ORed, so a
// completed value must not be passed in again: the sums would carry into other bits.
uint32_t SetLightType(uint32_t type)
{
    uint32_t out = type;
    if (!(type & 1u))
        out += 0x20;
    out += (type & 3u) ? 0x80 : 0x40;
    if (!(type & 4u))
        out += 0x100;
    return out;
}

void SetEngineTileSink(EngineTileSink* sink)
{
    // Null brings back the visible tile set's record, so the pointer stays usable after a receiver
    // is taken out.
    g_tileSink = sink ? sink : &g_visibleTileSink;
}

EngineTileSink* GetEngineTileSink()
{
    return g_tileSink;
}

// Counterpart of MakeThingLight, which builds the light with placement new in engine heap memory:
// the destructor has to be run by hand before the block goes back to that heap. A plain delete
// would hand it to the wrong allocator.
void FreeEngineLight(EngineLight* light)
{
    if (light) {
        light->~EngineLight();
        EngineFree(light);
    }
}

// Copies the values, so one thing's light, shadow and mesh all follow the same settings even if
// the player's choice changes later.
ThingRenderSettings ReadThingRenderSettings()
{
    const CVideoSettings& video = GetSettings().Video;
    ThingRenderSettings settings;
    settings.TortureDetails = video.TortureDetails;
    settings.ShadowLevel = video.ShadowLevel;
    settings.CheapLighting = video.CheapLighting;
    settings.MachineSpecLevel = video.MachineSpecLevel;
    return settings;
}

// Finds the part and phase at a moment of a turn in which the animation passed from one part to
// the next. The parts are laid end to end, each 1.0 long: the turn starts at the last frame's
// phase in the first part and ends at the current frame's phase one or two parts on. With crossing
// 2, last frame 3072, current frame 1024 and fraction 0.5, the line runs from 0.75 to 2.25; its
// middle, 1.5, is phase 0.5 of the second part.
bool BlendAnimationParts(int32_t crossing, int32_t lastFrame, int32_t currentFrame, float fraction,
                         AnimationPartPoint& out)
{
    int32_t first = kThingPartStart;
    int32_t steps = 1;
    switch (crossing) {
    case 1: break;
    case 2: steps = 2; break;
    case 3: first = kThingPartMain; break;
    // Any other value means no crossing; out stays untouched and the caller keeps its own phases.
    default: return false;
    }
    // Written so that a fraction that is not a number fails the comparison and counts as 0.
    const float t = fraction >= 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    const float from = FramePhase(lastFrame);
    const float to = float(steps) + FramePhase(currentFrame);
    float factor = from + t * (to - from);
    int32_t part = first;
    // The bound on part keeps the result at first + steps or below. The caller uses it as an index
    // into PartMeshes, which therefore needs entries up to kThingPartStart + 2 and kThingPartMain
    // + 1.
    while (part < first + steps && factor >= 1.0f) {
        factor -= 1.0f;
        ++part;
    }
    out.Part = part;
    // Catches what the loop leaves over: a current frame above 4096 would still give a phase
    // beyond 1.0 in the last part.
    out.Phase = std::clamp(factor, 0.0f, 1.0f);
    return true;
}

// Turns one thing into a primitive according to its record kind: 4 to 6 are meshes, 1 to 3
// sprites, 7 a generated shape. The order of the tests matters, since the quad plane flag is
// looked at after the meshes but before the sprites and generated shapes, and overrides both of
// these. Answers 0 when nothing was made for the kind.
int32_t AddRenderInfoToScene(CPCEngineInterface& engine, const EngineThingFacts& thing,
                             const ThingPlacement& placement, int32_t pickId, const ThingRenderSettings& settings)
{
    if (!IsDrawableRecord(thing, settings))
        return 0;
    // Both ends of the turn get the same offset, so it shifts the whole path and does not bend it.
    const Vector3 previous = ToEngine(WithOffset(placement.LastPosition, thing.Offset));
    const Vector3 current = ToEngine(WithOffset(placement.Position, thing.Offset));
    // The 1024 is half a turn: a thing facing 0 is drawn at -pi. The static path and
    // FindThingMeshPoint add the same half turn and must stay in step.
    const float previousFacing = ToEngineAngle(placement.LastFacing + 1024);
    const float currentFacing = ToEngineAngle(placement.Facing + 1024);
    const Vector3 colour = ColourOf(thing);
    const float alpha = AlphaOf(thing);
    const float scaleX = float(thing.ScaleX) / 4096.0f;
    const float scaleY = float(thing.ScaleY) / 4096.0f;
    uint32_t flags = RenderFlagsOf(thing);
    const float phase = float(thing.Phase) / 4096.0f;

    const int32_t kind = thing.RecordKind;
    if (kind == 4 || kind == 5 || kind == 6) {
        // Declared outside the test below because shadowArgument points at it until the mesh has
        // been constructed.
        MeshShadowArgument shadow;
        const MeshShadowArgument* shadowArgument = nullptr;
        if (settings.ShadowLevel != 0 && thing.FloorShadow) {
            // Height is negated like any z, and the further 0.01 moves the shadow about 41 world
            // units towards greater heights, off the floor itself. A floor height of 4096 gives
            // -1.01.
            shadow.GroundHeight = -float(thing.FloorHeight) / 4096.0f - 0.01f;
            shadow.MaxLights = 3;
            shadowArgument = &shadow;
        }
        flags |= PulseMode(thing, placement.GameTurn);
        // Kind 4 stands upright: its pitch and roll are ignored. For the other kinds each angle is
        // passed as both the previous and the current value, so it stays constant through the
        // turn.
        const float pitch = kind == 4 ? 0.0f : ToEngineAngle(thing.Pitch);
        const float roll = kind == 4 ? 0.0f : ToEngineAngle(thing.Roll);
        CEngineDynamicMesh* mesh = nullptr;
        if (kind == 6) {
            // The part's own mesh has precedence; the record's handle serves when there is none.
            uint32_t part = thing.PartMesh ? thing.PartMesh : thing.Handle;
            float previousPhase = FramePhase(thing.LastFrame);
            float currentPhase = FramePhase(thing.CurrentFrame);
            AnimationPartPoint point;
            if (BlendAnimationParts(thing.PartCrossing, thing.LastFrame, thing.CurrentFrame, placement.Fraction,
                                    point)) {
                // The part reached at this moment of the turn, at this
                // frame's phase: the mesh has nothing left to interpolate.
                if (thing.PartMeshes[point.Part])
                    part = thing.PartMeshes[point.Part];
                previousPhase = currentPhase = point.Phase;
            }
            // ScaleX is passed for the first and the third axis, ScaleY for the second.
            // FindThingMeshPoint scales its points the same way, so that they stay on the drawn
            // mesh.
            mesh = NewWorldPrimitive<CEngineAnimMesh>(previous, current, pitch, pitch, roll, roll, previousFacing,
                                                      currentFacing, scaleX, scaleY, scaleX, previousPhase,
                                                      currentPhase, int32_t(part), pickId, flags, alpha, colour,
                                                      phase, shadowArgument, nullptr);
        } else {
            mesh = NewWorldPrimitive<CEngineDynamicMesh>(previous, current, pitch, pitch, roll, roll, previousFacing,
                                                         currentFacing, scaleX, scaleY, scaleX, int32_t(thing.Handle),
                                                         pickId, flags, alpha, colour, phase, shadowArgument, nullptr);
        }
        if (!mesh)
            return 0;
        // Must come before GiveDynamic: the sink takes the mesh over and may free it at once, and
        // the points are read from it here.
        ApplyControlPoints(engine, *mesh, thing, settings);
        GiveDynamic(mesh);
        return 1;
    }
    const int32_t texture = GetEngineTextureIndex(thing.Handle);
    if (thing.RecordFlags & kThingRecordQuadPlane) {
        // A quad plane takes a single position, so the move within the turn is resolved here;
        // meshes and sprites receive both ends instead.
        const Vector3 at = InterpolatePosition(previous, current, placement.Fraction);
        // Half the scaled side: a size of 8192 at scale 4096 is 2.0 engine units wide and gives
        // 1.0.
        const float halfSize = float(thing.SizeX) / 4096.0f * scaleX * 0.5f;
        GiveDynamic(NewWorldPrimitive<CEngineQuadPlane>(at, currentFacing, halfSize, colour, texture, phase, flags,
                                                        alpha));
        return 1;
    }
    if (kind >= 1 && kind <= 3) {
        const float width = float(thing.SizeX) / 4096.0f * scaleX;
        const float height = float(thing.SizeY) / 4096.0f * scaleY;
        // Half the height after scaling, so the shift follows the size drawn: a height of 2.0
        // gives -1.0.
        const float offsetY = (thing.RecordFlags & kThingRecordHalfHeight) ? -height * 0.5f : 0.0f;
        GiveDynamic(NewWorldPrimitive<CEngineSprite>(previous, current, previousFacing, currentFacing, width, height,
                                                     colour, texture, phase, 0.0f, offsetY, flags, alpha));
        return 1;
    }
    if (kind == 7) {
        // The generated meshes go through this sink to the tile while BuildProceduralThing runs,
        // so there is no primitive to hand over afterwards.
        TileProceduralSink sink;
        const ProceduralContext context = MakeProceduralContext(engine, &sink);
        ProceduralThingInput input;
        input.Kind = thing.ProceduralKind;
        input.Position = InterpolatePosition(previous, current, placement.Fraction);
        // A negative index must become 0 before the narrowing: -1 would otherwise turn into
        // texture 65535.
        input.Texture = uint16_t(std::max(texture, 0));
        input.SideByte = thing.SideByte;
        // A copy, since the facts are read-only and the ends of the lightning depend on how far
        // the turn has run.
        LightningOwnerFacts owner = thing.Lightning;
        owner.TurnFraction = placement.Fraction;
        input.Lightning = ResolveLightningEnds(thing.ProceduralKind, owner);
        BuildProceduralThing(context, input);
        return 1;
    }
    return 0;
}

// Places a thing once, at its current position and facing, with no previous state to blend from.
// Sprites (1 to 3) and meshes of kinds 4 and 5 are handled; animated meshes and generated shapes
// answer 0.
int32_t AddRenderInfoAsStatic(const EngineThingFacts& thing, uint32_t colour, const ThingRenderSettings& settings)
{
    if (!IsDrawableRecord(thing, settings))
        return 0;
    // The colour is packed with red in the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue.
    const Vector3 second{float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                         float((colour >> 16) & 0xFF) / 255.0f};
    const Vector3 position = ToEngine(WithOffset(thing.Position, thing.Offset));
    const uint32_t flags = RenderFlagsOf(thing);
    const float phase = float(thing.Phase) / 4096.0f;
    const float facing = ToEngineAngle(thing.Facing + 1024);
    const int32_t kind = thing.RecordKind;
    if (kind >= 1 && kind <= 3) {
        const float scaleX = float(thing.ScaleX) / 4096.0f;
        const float scaleY = float(thing.ScaleY) / 4096.0f;
        const float width = float(thing.SizeX) / 4096.0f * scaleX;
        const float height = float(thing.SizeY) / 4096.0f * scaleY;
        // A sprite has one colour: the second colour tints the first.
        const Vector3 base = ColourOf(thing);
        // A product per channel, so the second colour can darken the first but not brighten it:
        // 0.5 by 0.5 gives 0.25, and white leaves it unchanged.
        const Vector3 tinted{base.x * second.x, base.y * second.y, base.z * second.z};
        GiveStatic(NewWorldPrimitive<CEngineSprite>(position, facing, width, height, tinted,
                                                    GetEngineTextureIndex(thing.Handle), phase, 0.0f, 0.0f, flags,
                                                    AlphaOf(thing)));
        return 1;
    }
    if (kind == 4 || kind == 5) {
        Matrix3 rx, ry, rz, scale, product, rotation;
        scale.SetIdentity(1);
        // One scale for all three axes, taken from ScaleX; ScaleY is not read for static meshes.
        scale.m[0] = scale.m[4] = scale.m[8] = float(thing.ScaleX) / 4096.0f;
        rx.SetAxisRotation(0, kind == 4 ? 0.0f : ToEngineAngle(thing.Pitch));
        ry.SetAxisRotation(1, kind == 4 ? 0.0f : ToEngineAngle(thing.Roll));
        rz.SetAxisRotation(2, facing);
        // Multiply answers its second argument times the matrix it is called on, so the three
        // calls build scale, pitch, roll, facing in that order. Turns do not commute: swapping two
        // calls would tilt the mesh another way. The middle call uses product as operand and
        // result at once.
        rx.Multiply(product, scale);
        ry.Multiply(product, product);
        rz.Multiply(rotation, product);
        GiveStatic(NewWorldPrimitive<CEngineStaticMesh>(position, rotation, int32_t(thing.Handle), flags, second,
                                                        phase, nullptr));
        return 1;
    }
    return 0;
}

EngineLight* MakeThingLight(const EngineThingFacts& thing, bool staticLight, float fraction,
                            const ThingRenderSettings& settings)
{
    // The zero radius has to be refused here, because the inverse square below would divide by
    // zero.
    if (thing.LightKind != kThingLightKindPoint || thing.LightRadius == 0)
        return nullptr;
    // Memory comes from the engine heap and the caller owns the result: it goes to a sink or to
    // FreeEngineLight.
    void* memory = EngineAlloc(sizeof(EngineLight));
    if (!memory)
        return nullptr;
    EngineLight* light = new (memory) EngineLight();
    uint32_t type = 0;
    if (staticLight) {
        // Cheap lighting matters for the second type alone; other static lights get type 4 either
        // way.
        type = (thing.LightFlags & kThingLightSecondType) ? (settings.CheapLighting ? 20u : 18u) : 4u;
        light->Position = ToEngine(thing.Position);
    } else {
        type = settings.CheapLighting ? 21u : 17u;
        // A light not marked as moving takes its current position directly, whatever its last
        // position says.
        light->Position = thing.LightMoving
                              ? InterpolatePosition(ToEngine(thing.LastPosition), ToEngine(thing.Position), fraction)
                              : ToEngine(thing.Position);
    }
    light->TypeFlags = SetLightType(type);
    // A radius of 8192 gives 2.0, a square of 4.0 and an inverse square of 0.25. The three belong
    // together: whoever changes the radius must recompute the other two.
    light->Radius = float(thing.LightRadius) / 4096.0f;
    light->RadiusSquared = light->Radius * light->Radius;
    light->InverseRadiusSquared = 1.0f / light->RadiusSquared;
    for (int32_t i = 0; i < 3; ++i)
        light->Colour[i] = float(thing.LightColour[i]);
    // 128 is full strength, 1.0; 64 gives 0.5. The colour above keeps its raw scale and is not
    // divided.
    light->BaseIntensity = light->Intensity = float(thing.LightIntensity) / 128.0f;
    light->FlickerLevel = 1.0f;
    return light;
}

namespace {

// (x, y) turned by angle (2048 a turn) with the sine table, 64-bit
// products, truncated toward zero.
void TurnBy(int64_t& x, int64_t& y, int32_t angle)
{
    const int64_t c = CosineOf(angle);
    const int64_t s = SineOf(angle);
    // Both results are computed before either is stored, since the second still needs the old x. A
    // quarter turn, 512, takes (4096, 0) to (0, 4096).
    const int64_t nx = (c * x - s * y) / kSineOne;
    const int64_t ny = (s * x + c * y) / kSineOne;
    x = nx;
    y = ny;
}

int32_t Clamp32(int64_t v, int64_t low, int64_t high)
{
    // Clamps while still in 64 bits; narrowing first would wrap a far coordinate round to the
    // other side.
    return int32_t(std::clamp(v, low, high));
}

// The mesh whose points the world is told: a clean variant ("g_" after any
// unique mark) answers with the points of its plain mesh when that one
// exists, so that the answer does not depend on "Use Blood".
int32_t PlainMeshOf(int32_t mesh)
{
    // The spelling is part of the mesh names and is compared letter by letter, so it must stay as
    // it is. The mark is kept in the plain name: "uniuquemeshg_imp" looks for "uniuquemeshimp",
    // "g_imp" for "imp".
    constexpr char kUnique[] = "uniuquemesh";
    const char* name = GetMeshCacheName(mesh);
    const bool unique = std::strncmp(name, kUnique, sizeof kUnique - 1) == 0;
    const char* rest = unique ? name + sizeof kUnique - 1 : name;
    // A name that ends right after "g_" has no plain form and answers with the mesh itself.
    if (std::strncmp(rest, "g_", 2) != 0 || rest[2] == '\0')
        return mesh;
    const std::string plain = (unique ? std::string(kUnique) : std::string()) + (rest + 2);
    const int32_t other = RegisterMeshResource(plain.c_str(), 0, 1, 0);
    if (other < 0 || other == mesh)
        return mesh;
    // Registering a name does not prove that the mesh exists, so it is fetched once as a test. The
    // fetch is paired with a release straight away, as only the index is returned.
    if (!GetMeshResource(other))
        return mesh;
    ReleaseMeshResource(other);
    return other;
}

} // namespace

// Finds a named point of a thing's mesh in world units, repeating in integers the scaling, turns
// and offset the drawing applies. The outputs are cleared first, so a failure leaves the position
// cleared. The count is set before the id is looked up: an unknown id answers 0 but still tells
// how many points the mesh has.
int32_t FindThingMeshPoint(const EngineThingFacts& thing, int32_t pointId, int32_t mapWidth, int32_t mapHeight,
                           CFixedVector* position, int32_t* count)
{
    if (position)
        position->Clear();
    if (count)
        *count = 0;
    const int32_t kind = thing.RecordKind;
    // Visibility is not asked for here, so a hidden thing still answers with its points.
    if (kind < 4 || kind > 6 || !(thing.RecordFlags & kThingRecordValid))
        return 0;
    const int32_t mesh = PlainMeshOf(int32_t(kind == 6 && thing.PartMesh ? thing.PartMesh : thing.Handle));
    const int32_t points = GetMeshControlPointCount(mesh);
    if (count)
        *count = points;
    int32_t index = -1;
    // The first point with the id wins when several share it.
    for (int32_t i = 0; i < points && index < 0; ++i)
        if (GetMeshControlPointId(mesh, i) == pointId)
            index = i;
    if (index < 0)
        return 0;
    CMeshResourceBase* resource = GetMeshResource(mesh);
    if (!resource)
        return 0;
    Vector3 point;
    bool found = false;
    if (resource->GetKind() == CMeshResourceBase::kAnimated) {
        // The turn state: the current frame, no blend towards the next turn.
        const auto* anim = static_cast<const CAnimMeshResource*>(resource);
        float framePosition = 0.0f;
        int32_t frameIndex = 0;
        // Turns the phase into a frame position and index, which the callback below needs to look
        // up vertices as they stand in this frame.
        GetAnimationFrame(FramePhase(thing.CurrentFrame), anim->FrameCount, (anim->Flags & 1u) != 0, framePosition,
                          frameIndex);
        found = FindMeshControlPoint(resource, index, point, [&](int32_t sprite, int32_t vertex) {
            return anim->GetVertexPosition(sprite, framePosition, frameIndex, vertex);
        });
    } else {
        found = FindMeshControlPoint(resource, index, point, [](int32_t, int32_t) { return Vector3{}; });
    }
    // Released before the result is tested, so that the failing path gives the mesh back too.
    ReleaseMeshResource(mesh);
    if (!found)
        return 0;
    // Engine units back to world units: a point that is no finite number,
    // or too far out for 32 bits, is none.
    const double gx = double(point.x) * 4096.0;
    const double gy = double(point.y) * 4096.0;
    const double gz = -double(point.z) * 4096.0;
    constexpr double kLimit = 2147483647.0;
    // This test must come before the casts below: converting a value that is not finite or does
    // not fit an integer is undefined.
    if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(gz) || std::fabs(gx) > kLimit ||
        std::fabs(gy) > kLimit || std::fabs(gz) > kLimit)
        return 0;
    // The products need 64 bits: 1,000,000 at scale 8192 passes through 8,192,000,000 before it
    // comes down to 2,000,000. Scaling precedes the turns because the axes may have different
    // scales.
    int64_t x = int64_t(gx) * thing.ScaleX / 4096;
    int64_t y = int64_t(gy) * thing.ScaleY / 4096;
    int64_t z = int64_t(gz) * thing.ScaleX / 4096;
    if (kind != 4) {
        // Pitch about x, then roll about y, as the mesh is drawn.
        TurnBy(y, z, -thing.Pitch);
        // Passing z before x makes this a turn about y.
        TurnBy(z, x, -thing.Roll);
    }
    TurnBy(x, y, thing.Facing + 1024);
    // Added after scaling and turning, as in the drawing, where the offset belongs to the position
    // and does not rotate with the mesh.
    const CFixedVector at = WithOffset(thing.Position, thing.Offset);
    x += at.x;
    y += at.y;
    z += at.z;
    // With a known map the point is kept on it: a width of 128 allows x from 0 to 524287. If
    // either side is missing, the full 32-bit range applies to both axes.
    const int64_t maxX = mapWidth > 0 && mapHeight > 0 ? int64_t(mapWidth) * 4096 - 1 : INT32_MAX;
    const int64_t maxY = mapWidth > 0 && mapHeight > 0 ? int64_t(mapHeight) * 4096 - 1 : INT32_MAX;
    const int64_t minXY = mapWidth > 0 && mapHeight > 0 ? 0 : INT32_MIN;
    if (position) {
        position->x = Clamp32(x, minXY, maxX);
        position->y = Clamp32(y, minXY, maxY);
        position->z = Clamp32(z, INT32_MIN, INT32_MAX);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The engine interface's thing operations.

namespace {

// Joins the thing's two turn states with the view's progress through the turn and the turn being
// rendered; the latter decides in PulseMode whether a pulse shows.
ThingPlacement PlacementOf(const EngineThingFacts& thing, const CPCEngineInterface& engine)
{
    ThingPlacement placement;
    placement.LastPosition = thing.LastPosition;
    placement.Position = thing.Position;
    placement.LastFacing = thing.LastFacing;
    placement.Facing = thing.Facing;
    placement.Fraction = GetEngineView().SubTurnFraction;
    placement.GameTurn = engine.LastTiming.RenderTurn;
    return placement;
}

// Chooses the id a drawn thing can be picked by. Zero is given to things that cannot be picked, to
// bridges, and to creatures while the pick filter is on.
int32_t PickIdOf(const EngineThingFacts& thing, const CPCEngineInterface& engine)
{
    if (!thing.Pickable || thing.ThingKind == kEngineThingBridge)
        return 0;
    if (thing.ThingKind == kEngineThingCreature && engine.PickFilter)
        return 0;
    return thing.Tag;
}

// Passes ownership of the light on. Null is normal here: MakeThingLight answers it for each thing
// without a point light.
void GiveLight(EngineLight* light, bool staticLight)
{
    if (!light)
        return;
    EngineTileSink* sink = GetEngineTileSink();
    if (!sink)
        FreeEngineLight(light);
    else if (staticLight)
        sink->AddStaticLight(light);
    else
        sink->AddThingLight(light);
}

} // namespace

// Answers 1 for a placed thing even if nothing could be drawn for it, since the result of
// AddRenderInfoToScene is not used. Overhead icons are asked for separately and do not depend on
// the mesh or sprite.
int32_t CPCEngineInterface::AddThingToScene(int32_t, int32_t, CRenderInfo* thing)
{
    EngineThingFacts facts;
    // A render info whose thing the world does not know has no place.
    if (!thing || !WorldView || !WorldView->DescribeThing(thing, facts) || !facts.Placed)
        return 0;
    const ThingRenderSettings settings = ReadThingRenderSettings();
    const ThingPlacement placement = PlacementOf(facts, *this);
    AddRenderInfoToScene(*this, facts, placement, PickIdOf(facts, *this), settings);
    EngineIconFacts icons;
    if (WorldView->DescribeOverheadIcons(thing, icons))
        IconAdaptor.AddOverheadIcons(*this, icons, placement, CurrentRenderTime, settings);
    return 1;
}

int32_t CPCEngineInterface::AnimateThingMesh(int32_t, int32_t, CRenderInfo* thing, uint32_t colour)
{
    EngineThingFacts facts;
    // A render info whose thing the world does not know has no place.
    if (!thing || !WorldView || !WorldView->DescribeThing(thing, facts) || !facts.Placed)
        return 0;
    // The thing goes in as a static primitive tinted by the given colour, and only when it is
    // physical with a valid record; the answer is 1 in either case.
    if (facts.Physical && (facts.RecordFlags & kThingRecordValid))
        AddRenderInfoAsStatic(facts, colour, ReadThingRenderSettings());
    return 1;
}

int32_t CPCEngineInterface::CreateElementLight(int32_t, int32_t, CRenderInfo* thing, int32_t noDraw, uint32_t colour)
{
    EngineThingFacts facts;
    // A render info whose thing the world does not know has no place.
    if (!thing || !WorldView || !WorldView->DescribeThing(thing, facts) || !facts.Placed)
        return 0;
    const ThingRenderSettings settings = ReadThingRenderSettings();
    // The light is made before and apart from the drawing: noDraw leaves out the shape and keeps
    // the light.
    GiveLight(MakeThingLight(facts, true, GetEngineView().SubTurnFraction, settings), true);
    if (!noDraw)
        AddRenderInfoAsStatic(facts, colour, settings);
    return 1;
}

int32_t CPCEngineInterface::CreateThingLight(int32_t, int32_t, CRenderInfo* thing, int32_t noDraw)
{
    EngineThingFacts facts;
    // A render info whose thing the world does not know has no place.
    if (!thing || !WorldView || !WorldView->DescribeThing(thing, facts) || !facts.Placed)
        return 0;
    const ThingRenderSettings settings = ReadThingRenderSettings();
    // Unlike CreateElementLight, this light follows a moving thing through the turn, and the shape
    // goes in as a dynamic primitive with a pick id.
    GiveLight(MakeThingLight(facts, false, GetEngineView().SubTurnFraction, settings), false);
    if (!noDraw)
        AddRenderInfoToScene(*this, facts, PlacementOf(facts, *this), PickIdOf(facts, *this), settings);
    return 1;
}

int32_t CPCEngineInterface::GetThingMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position,
                                              int32_t* count)
{
    EngineThingFacts facts;
    // For a thing the world cannot describe or place, the base class decides the answer and the
    // outputs.
    if (!thing || !WorldView || !WorldView->DescribeThing(thing, facts) || !facts.Placed)
        return CEngineInterface::GetThingMeshPoint(thing, pointId, position, count);
    return FindThingMeshPoint(facts, pointId, WorldView->GetMapWidth(), WorldView->GetMapHeight(), position, count);
}

int32_t CPCEngineInterface::GetEffectMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position,
                                               int32_t* count)
{
    return GetThingMeshPoint(thing, pointId, position, count);
}

// Draws a thing's record on the screen, at the given x and y. The thing need not be placed in the
// world, so Placed is not tested. Kinds 1 to 3 become sprites, 5 and 6 meshes; the rest answer 0.
int32_t CPCEngineInterface::CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* thing)
{
    EngineThingFacts facts;
    if (!thing || !WorldView || !WorldView->DescribeThing(thing, facts))
        return 0;
    if (facts.RecordKind == 0 || !(facts.RecordFlags & kThingRecordValid) || !facts.Visible)
        return 0;
    const float z = depth * 0.1f;
    const int32_t kind = facts.RecordKind;
    const float red = float(facts.Colour[0]) / 255.0f;
    const float green = float(facts.Colour[1]) / 255.0f;
    const float blue = float(facts.Colour[2]) / 255.0f;
    const float alpha = float(facts.Colour[3]) / 255.0f;
    if (kind >= 1 && kind <= 3) {
        // 20.12 products, truncated toward zero.
        const int32_t width = int32_t(int64_t(facts.SizeX) * facts.ScaleX / 4096);
        const int32_t height = int32_t(int64_t(facts.SizeY) * facts.ScaleY / 4096);
        const int32_t texture = GetEngineTextureIndex(facts.Handle);
        // The facing is used as it is, without the half turn added in the scene.
        if (facts.Rotate) {
            CreateEngine2DRotatableSprite(x, y, width, height, ToEngineAngle(facts.Facing), z, texture, red, green,
                                          blue, alpha, 0.0f, facts.RecordFlags);
        } else {
            const uint32_t flags = facts.RecordFlags | (facts.WideFlag ? kPrimitiveSubmitTwice : 0u);
            CreateEngine2DSprite(x, y, width, height, z, texture, red, green, blue, alpha, 0.0f, flags);
        }
        return 1;
    }
    if (kind == 5 || kind == 6) {
        Matrix3 rx, ry, rz, product, rotation;
        // The axes have other roles than in the scene: facing turns about x and pitch about z,
        // while roll stays on y.
        rx.SetAxisRotation(0, ToEngineAngle(facts.Facing));
        ry.SetAxisRotation(1, ToEngineAngle(facts.Roll));
        rz.SetAxisRotation(2, ToEngineAngle(facts.Pitch));
        // Rx . Ry . Rz (Multiply answers b x this).
        ry.Multiply(product, rx);
        rz.Multiply(rotation, product);
        const Vector3 white{1.0f, 1.0f, 1.0f};
        // Passed on undivided, so 4096 arrives as 4096.0 and not as 1.0 as in the scene.
        const float scale = float(facts.ScaleX);
        const float phase = float(facts.Phase) / 4096.0f;
        if (kind == 5) {
            CreateEngine2DStaticMesh(x, y, z, rotation, scale, 0.05f, int32_t(facts.Handle), white, phase, 0.0f);
        } else {
            const uint32_t mesh = facts.PartMesh ? facts.PartMesh : facts.Handle;
            // Takes the current frame alone: there is no blend between turns or across animation
            // parts here.
            const float framePhase = FramePhase(facts.CurrentFrame);
            if (facts.Perspective)
                CreateEngineVirtualPerspective2DAnimMesh(x, y, z, 0.0f, rotation, scale, 0.05f, framePhase,
                                                         int32_t(mesh), white, phase, 0.0f);
            else
                CreateEngine2DAnimMesh(x, y, z, rotation, scale, 0.05f, framePhase, int32_t(mesh), white, phase,
                                       0.0f);
        }
        return 1;
    }
    return 0;
}
