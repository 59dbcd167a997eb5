#pragma once
// Geometry generated every frame for some things instead of a mesh file:
// the pulse pyramid, lightning bolts, the glowing bar frame of the tile
// cursor, the ice rings, and what the control points of a mesh add (effects,
// arcs of lightning and trails). Everything here works on explicit inputs
// and hands its triangle lists to a sink as unlit meshes with colours baked
// into the vertices; the thing renderer turns a thing's render record into
// those inputs and the sink's meshes into the frame's unlit procedural
// primitives. A surface seen from both sides is two meshes of opposite
// windings.
//
// Units: engine positions in tiles (x, y; z down, so more negative is
// higher); colours 0.0 to 1.0; times in milliseconds of the engine timer.
#include <cstdint>
#include <vector>

#include "engine/Matrix3.h"
#include "engine/ProceduralTileMesh.h"

// Mesh flag: the positions are in view space, not world space.
inline constexpr uint32_t kProceduralViewSpace = 0x1000;

// The procedural kinds (the first word of a thing's resource record).
inline constexpr int32_t kProceduralPyramid = 1;
inline constexpr int32_t kProceduralLightning = 2;
inline constexpr int32_t kProceduralCursor = 3;
inline constexpr int32_t kProceduralIceRing = 4;
inline constexpr int32_t kProceduralIceRing2 = 6;
inline constexpr int32_t kProceduralLightning3 = 7;  // three bolts
inline constexpr int32_t kProceduralLightningUp = 8; // always the default end

struct ProceduralVertex {
    float U = 0.0f;
    float V = 0.0f;
    float Red = 1.0f;
    float Green = 1.0f;
    float Blue = 1.0f;
    float Spare = 0.0f;
    uint16_t Position = 0;  // index into the mesh's positions
};

struct ProceduralTriangle {
    uint16_t Vertices[3] = {};
    uint16_t Texture = 0;  // the first triangle's names the whole mesh's
};

// One generated triangle list. Every position has one vertex here.
struct ProceduralMesh {
    std::vector<Vector3> Positions;
    std::vector<ProceduralVertex> Vertices;
    std::vector<ProceduralTriangle> Triangles;
    uint32_t Flags = 0;

    void Clear();  // keeps the capacity
    // A position with its one vertex; answers its number.
    uint16_t AddPoint(const Vector3& position, float u, float v, float red, float green, float blue);
    void AddTriangle(uint16_t a, uint16_t b, uint16_t c, uint16_t texture);
    // Swaps the second and third vertex of every triangle.
    void ReverseWindings();
};

// Where the generated meshes of a frame go; the sink copies what it keeps.
class ProceduralMeshSink {
public:
    virtual ~ProceduralMeshSink() = default;
    virtual void AddMesh(const ProceduralMesh& mesh) = 0;
};

// Where control-point effects are made (the bridge's CreateEffectAt):
// position in game units (4096 a tile, z up).
class ProceduralEffectSink {
public:
    virtual ~ProceduralEffectSink() = default;
    virtual void CreateEffectAt(int32_t effectId, int32_t x, int32_t y, int32_t z) = 0;
};

// The diagonal of a map of that many tiles, in tiles.
float MapDiagonal(int32_t width, int32_t height);

// The frame's view: world to view space is transpose(Orientation) x
// (p - Eye); a view-space point (x, y, z) lands on the screen at
// centre + (x, y) x ProjectionScale / max(z, 0.1).
struct ProceduralView {
    Vector3 Eye;
    Matrix3 Orientation;
    float ProjectionScale = 1.0f;
    float CentreX = 0.0f;
    float CentreY = 0.0f;

    ProceduralView() { Orientation.SetIdentity(1); }
    Vector3 ToView(const Vector3& world) const;
};
// The view of the frame being drawn.
ProceduralView CurrentProceduralView();

// The built-in textures the generated meshes use.
struct ProceduralTextures {
    uint16_t Lightning = 0;
    uint16_t Cursor = 0;
    uint16_t IceRing = 0;
    uint16_t White = 0;  // trails
};

// What every generation needs of the frame.
struct ProceduralContext {
    ProceduralMeshSink* Sink = nullptr;
    ProceduralView View;
    ProceduralTextures Textures;
    // The map's diagonal in tiles (MapDiagonal): a longer bolt is not drawn.
    float MaxBoltLength = 0.0f;
    uint32_t NowMs = 0;
    // What the cursor lattice is shaped from (the world, the started flag,
    // the wall-lattice flags).
    TileMeshInputs Tiles;
};

class CPCEngineInterface;
// The context of the frame being drawn: the engine's view, its built-in
// textures, the map's diagonal and the engine timer. The thing renderer
// makes one per frame and hands each procedural thing's record and each
// mesh's control points to the functions below; its sink makes the unlit
// procedural primitives of the frame.
ProceduralContext MakeProceduralContext(CPCEngineInterface& engine, ProceduralMeshSink* sink);

// The animation state shared by every procedural thing of the engine.
struct ProceduralThingState {
    float PulseSize = 0.0f;     // pyramid, 0 .. 0.5
    float CursorGlow = 0.0f;    // 0 .. 1
    bool GlowRising = true;
    bool GlowTimeSet = false;
    uint32_t GlowTime = 0;      // ms of the glow's last update
    uint32_t ArcSeed = 1;       // the control-point arcs' Random seed
};
ProceduralThingState& GetProceduralThingState();

// ---- Lightning ends -------------------------------------------------------

// What the thing renderer knows of a lightning thing's owner (kinds 2 and
// 7): whether it lives and its thing kind; for a shot (kind 1) its target's
// life, kind and position, and the creature it carries (game units).
struct LightningOwnerFacts {
    bool OwnerAlive = false;
    int32_t OwnerKind = -1;
    bool TargetAlive = false;
    int32_t TargetKind = -1;
    int32_t TargetX = 0, TargetY = 0, TargetZ = 0;
    bool CreatureAlive = false;  // the shot's creature tag names a living creature
    int32_t CreaturePreviousX = 0, CreaturePreviousY = 0;  // last turn
    int32_t CreatureX = 0, CreatureY = 0;                  // this turn
    float TurnFraction = 0.0f;   // 0 .. 1 of the turn
};

// Where a lightning thing's bolt goes. Off: the owner or its target is
// gone and nothing is drawn (the world's records are left as they are).
struct LightningEnds {
    bool Off = false;
    bool HasEnd = false;
    Vector3 End;          // engine units
    bool HasStart = false;
    float StartX = 0.0f;  // engine units; the thing's own height stays
    float StartY = 0.0f;
};
LightningEnds ResolveLightningEnds(int32_t kind, const LightningOwnerFacts& facts);

// ---- Things -----------------------------------------------------------------

struct ProceduralThingInput {
    int32_t Kind = 0;
    Vector3 Position;               // engine units
    uint16_t Texture = 0;           // the record's texture (pyramid)
    uint8_t SideByte = 0;           // cursor: bits 0-4 sides, bit 5 the second glow
    bool TallWalls = false;         // cursor: a wall-lattice flag is on (or the context's)
    // Cursor: 27 displacements given by the caller; none shapes the lattice
    // from the context once the engine has started (ShapeCursorLattice).
    const Vector3* LatticeShape = nullptr;
    LightningEnds Lightning;        // kinds 2 and 7
};

// Generates the thing's meshes by kind (1-4 and 6-8; others draw nothing).
void BuildProceduralThing(const ProceduralContext& context, const ProceduralThingInput& thing);

// One bolt between two view-space points with the given jaggedness (192 a
// lightning thing, 256 an arc). A non-finite end or a bolt longer than the
// context's MaxBoltLength draws nothing. Draws from the runtime generator.
void BuildLightningBolt(const ProceduralContext& context, const Vector3& start, const Vector3& end,
                        int32_t jaggedness);
// The nodes a bolt would be drawn through (after thinning), for tests:
// view-space points, the start first and the end last.
std::vector<Vector3> LightningBoltNodes(const ProceduralContext& context, const Vector3& start, const Vector3& end,
                                        int32_t jaggedness);

// The cursor frame's bars: lattice point a, lattice point b, side mask.
struct CursorBar {
    uint8_t A, B, Sides;
};
inline constexpr int32_t kCursorBarCount = 24;
extern const CursorBar kCursorBars[kCursorBarCount];
// The 27 points of the cursor lattice over a tile (index 9 l + 3 r + c).
void CursorLatticePoints(const Vector3& position, bool tallWalls, const Vector3* shape, Vector3 out[27]);
// The cursor lattice of a tile shaped like the tile's shaped wall block:
// level l of the lattice moves as layer l of the wall grid, all nine points
// of each level taking part. False (and no shape) until the engine has
// started.
bool ShapeCursorLattice(const TileMeshInputs& in, int32_t tileX, int32_t tileY, Vector3 shape[27]);

// ---- Control points ---------------------------------------------------------

// A recorded trail of control points: rows of samples, the oldest first.
inline constexpr int32_t kTrailRows = 8;
inline constexpr int32_t kTrailPoints = 16;
struct ProceduralTrail {
    int32_t Rows = 0;
    int32_t First = 0;       // ring index of the oldest row
    int32_t PointCount = 0;
    uint32_t LastFrame = 0;  // engine frame stamp of the last sample
    Vector3 Points[kTrailRows][kTrailPoints];

    void Reset();
    void Append(const Vector3* points, int32_t count, uint32_t frame);
    const Vector3* Row(int32_t i) const { return Points[(First + i) % kTrailRows]; }
};
// The engine's trails, by thing tag and trail type (1 or 2).
ProceduralTrail& GetThingTrail(uint32_t tag, int32_t type);
void ForgetThingTrails();

// Trail colours by type: 1 (0.5, 0, 0.35), 2 (0, 0.35, 0.35), else white.
void BuildTrailRibbon(const ProceduralContext& context, const ProceduralTrail& trail, int32_t type);

// Draws an arc of lightning between some pairs of the points (world
// units), each with the chance 1 in d of the engine's arc seed.
void ArcBetweenControlPoints(const ProceduralContext& context, const Vector3* points, const int32_t* ids,
                             int32_t count);

// What a mesh primitive and its thing give the control points.
struct MeshControlInput {
    const Vector3* Points = nullptr;  // world engine units, in control-point order
    const int32_t* Ids = nullptr;
    int32_t Count = 0;
    uint8_t RenderFlagByte = 0;       // the thing's render data flag byte
    uint32_t EffectFlags = 0;
    int32_t MachineSpecLevel = 0;
    int32_t ThingClass = -1;          // 0 a creature
    uint32_t Tag = 0;
    bool WaterTerrain = false;        // the terrain under the thing has the water flag
    float FloorHeight = 0.0f;         // engine z of the floor under the thing
    uint32_t Frame = 0;               // engine frame stamp
};
void ApplyMeshControlPoints(const ProceduralContext& context, ProceduralEffectSink* effects,
                            const MeshControlInput& mesh);
