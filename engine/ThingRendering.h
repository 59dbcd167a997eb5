#pragma once
// Things in the scene: while the tile code builds a tile, the bridge hands
// the engine the things standing on it; the engine turns each one's
// animation state into world primitives of the frame (sprites, quad planes,
// rigid, key-framed and procedural meshes), makes the lights they carry,
// and answers named points of their meshes. The engine reads nothing of the
// game: what it needs of a thing comes as plain values (EngineThingFacts)
// from its world view.
//
// Units: game positions in world units (4096 a tile, z up); angles 2048 a
// turn; scales 4096 = 1.0; engine positions in tiles with z down.
#include <cstdint>

#include "engine/LightSet.h"
#include "engine/ProceduralThing.h"
#include "library/Vector.h"

class CEngineStaticPrimitive;
class CEngineDynamicPrimitive;
class CPCEngineInterface;
class CRenderInfo;

// Thing kinds as the world numbers them; a bridge thing (effect, element,
// light) has none.
inline constexpr int32_t kEngineThingBridge = -1;
inline constexpr int32_t kEngineThingCreature = 0;
inline constexpr int32_t kEngineThingShot = 1;
inline constexpr int32_t kEngineThingObject = 2;
inline constexpr int32_t kEngineThingTrap = 3;
inline constexpr int32_t kEngineThingDoor = 4;
inline constexpr int32_t kEngineThingDeadBody = 6;

// Record flag bits the conversion reads.
inline constexpr uint32_t kThingRecordValid = 0x1;
inline constexpr uint32_t kThingRecordPhasePerDraw = 0x4;
inline constexpr uint32_t kThingRecordHalfHeight = 0x40;
inline constexpr uint32_t kThingRecordQuadPlane = 0x100;
inline constexpr uint32_t kThingRecordNoReduction = 0x200;
inline constexpr uint32_t kThingRecordTortureDetail = 0x40000;

// Pulse kinds of a render info.
inline constexpr uint8_t kThingPulseFirst = 0x1;
inline constexpr uint8_t kThingPulseSecond = 0x2;
inline constexpr uint8_t kThingPulseThird = 0x4;

// A light definition's kind that gives a light.
inline constexpr int32_t kThingLightKindPoint = 2;
// Light definition flag: a static light that takes the second type.
inline constexpr uint32_t kThingLightSecondType = 0x4000;

// What the engine reads of one thing (a world thing or a bridge thing).
struct EngineThingFacts {
    int32_t ThingKind = kEngineThingBridge;
    uint16_t Tag = 0;
    bool Physical = false;            // has a render state and a body in the scene
    bool Placed = false;              // the owner is known: the positions and facing are its
    // The game's part of the pick rule: false for objects of the unpickable
    // object flags, creatures whose type cannot be picked or that are out
    // of the world, and dead bodies. The engine adds its pick filter.
    bool Pickable = false;

    CFixedVector Position;            // this turn
    CFixedVector LastPosition;        // the previous turn
    int32_t Facing = 0;               // this turn, 2048 a turn
    int32_t LastFacing = 0;
    int32_t Pitch = 0;                // the render info's second and third angle
    int32_t Roll = 0;

    // The resource the render info plays; RecordKind 0 for none.
    uint8_t RecordKind = 0;           // 1-3 sprite, 4-5 mesh, 6 animated mesh, 7 procedural
    uint32_t RecordFlags = 0;         // kThingRecord* bits
    uint32_t Handle = 0;              // texture index or mesh cache index
    int32_t SizeX = 4096;             // sprite size, 4096 = a tile
    int32_t SizeY = 4096;
    int32_t ProceduralKind = 0;       // kind 7: the generator
    // Kind 7, the tile cursor frame: bits 0-4 the sides drawn, bit 5 the
    // second glow colour.
    uint8_t SideByte = 0;
    // Kind 7, lightning: what its owner and the shot's target and creature
    // are (the turn fraction is the frame's).
    LightningOwnerFacts Lightning;
    uint32_t PartMesh = 0;            // animated mesh: the mesh of the part playing
    uint32_t PartMeshes[3] = {};      // animated mesh: the start, main and end parts' meshes (0 none)
    // The last turn's advance crossed from one part of the animation into a
    // later one: 0 no, 1 start to main, 2 start through main to end, 3 main
    // to end. LastFrame is then in the first part, CurrentFrame in the last.
    int32_t PartCrossing = 0;
    int16_t Offset[3] = {};           // the type's render offset, world units

    // The render info.
    bool Visible = true;
    int32_t ScaleX = 4096;
    int32_t ScaleY = 4096;
    uint8_t Colour[4] = {255, 255, 255, 255};  // red, green, blue, alpha
    uint32_t RenderFlags = 0;         // primitive flags the render info asks for
    bool FloorShadow = false;
    uint8_t PulseFlags = 0;           // kThingPulse*
    int32_t PulsePeriod = 0;          // turns; 0 every turn
    int32_t PulseFirst = 0;
    int32_t PulseSecond = 0;
    bool Rotate = false;              // 2-D views: a rotatable sprite
    bool Perspective = false;         // 2-D views of animated meshes
    bool WideFlag = false;            // 2-D sprites: render flag 0x40
    int32_t Phase = 0;                // texture phase, 4096ths
    int32_t LastFrame = 0;            // 4096ths over the part playing
    int32_t CurrentFrame = 0;
    int32_t FloorHeight = 0;          // world units under the position

    // The light the thing carries.
    int32_t LightKind = 0;
    int32_t LightRadius = 0;          // world units
    uint32_t LightFlags = 0;
    bool LightMoving = false;
    int32_t LightColour[3] = {};      // 0 .. 255
    uint8_t LightIntensity = 0;       // 128 = 1.0

    // Control points.
    uint8_t RenderFlagByte = 0;
    uint32_t EffectFlags = 0;
    bool WaterTerrain = false;
};

// The light type word a type value gives: 0x20 added when bit 0 is clear,
// 0x80 when bit 0 or 1 is set (else 0x40), 0x100 when bit 2 is clear.
uint32_t SetLightType(uint32_t type);

// The tile record being built receives what the thing operations make.
// The receiver owns what it is given. By default it is the visible tile
// set's current record (engine/VisibleTiles.h), which frees what it is given
// when no record is being built; a test may install its own, and null puts
// the default back.
class EngineTileSink {
public:
    virtual ~EngineTileSink() = default;
    virtual void AddDynamicPrimitive(CEngineDynamicPrimitive* primitive) = 0;
    virtual void AddStaticPrimitive(CEngineStaticPrimitive* primitive) = 0;
    virtual void AddStaticLight(EngineLight* light) = 0;
    virtual void AddThingLight(EngineLight* light) = 0;
};
void SetEngineTileSink(EngineTileSink* sink);
EngineTileSink* GetEngineTileSink();
// Frees a light the engine made for a tile.
void FreeEngineLight(EngineLight* light);

// The settings the conversion reads, from the video settings unless a test
// sets them.
struct ThingRenderSettings {
    int32_t TortureDetails = 1;
    int32_t ShadowLevel = 0;
    int32_t CheapLighting = 0;
    int32_t MachineSpecLevel = 0;
};
ThingRenderSettings ReadThingRenderSettings();

// Where a thing is drawn from and to, and its frame.
struct ThingPlacement {
    CFixedVector LastPosition;
    CFixedVector Position;
    int32_t LastFacing = 0;
    int32_t Facing = 0;
    float Fraction = 0.0f;            // 0 .. 1 of the turn
    int32_t GameTurn = 0;
};

// Parts of an animation (EngineThingFacts::PartMeshes).
inline constexpr int32_t kThingPartStart = 0;
inline constexpr int32_t kThingPartMain = 1;
inline constexpr int32_t kThingPartEnd = 2;

// Where an animated mesh stands at a fraction (0 .. 1) of the turn while the
// turn's advance crossed into a later part (crossing 1 to 3 as in
// EngineThingFacts; frames in 4096ths of their part): the blend factor
// starts at the last frame's phase and advances with the fraction over the
// whole way (the rest of the first part, a part passed through, the current
// frame's phase of the last); each whole step of it moves on to the next
// part (at most two), and what is left, at most 1.0, is the phase in the
// part reached. False, and nothing written, when the turn crossed no part.
struct AnimationPartPoint {
    int32_t Part = kThingPartMain;
    float Phase = 0.0f;
};
bool BlendAnimationParts(int32_t crossing, int32_t lastFrame, int32_t currentFrame, float fraction,
                         AnimationPartPoint& out);

// The render info of a thing at a placement as dynamic primitives of the
// current tile; pickId names the thing for the pick (0 none). 1 when
// something was added.
int32_t AddRenderInfoToScene(CPCEngineInterface& engine, const EngineThingFacts& thing,
                             const ThingPlacement& placement, int32_t pickId, const ThingRenderSettings& settings);
// The render info as a static primitive of the current tile, with the
// packed colour's low three bytes as its second colour. 1 when added.
int32_t AddRenderInfoAsStatic(const EngineThingFacts& thing, uint32_t colour, const ThingRenderSettings& settings);
// The light a thing carries, made for the static list (staticLight) or the
// thing-light list; null when it has none (kind not 2, radius 0) or the
// heap is out. Between its two positions by fraction when it moves.
EngineLight* MakeThingLight(const EngineThingFacts& thing, bool staticLight, float fraction,
                            const ThingRenderSettings& settings);

// A named point of a thing's mesh, from the mesh's control points at the
// thing's turn state (its current frame; no blend between turns), turned
// by the thing's angles with the sine table, scaled, added to its position,
// truncated toward zero and clamped to the map (mapWidth x mapHeight
// tiles; no clamp when either is 0). 1 and the point; 0, a zero point and
// the mesh's point count when it has no such point; a point that is not a
// finite number answers 0 too.
int32_t FindThingMeshPoint(const EngineThingFacts& thing, int32_t pointId, int32_t mapWidth, int32_t mapHeight,
                           CFixedVector* position, int32_t* count);
