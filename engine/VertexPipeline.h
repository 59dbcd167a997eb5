#pragma once
// The vertex pipeline: primitives bracket their geometry with BeginObject
// and EndObject and, in between, call the object's five callbacks. Vertices
// go into a scaled camera space in which the view is the pyramid |x| <= z,
// |y| <= z; the pipeline projects them (screen position, depth-buffer value,
// 1/z, plane codes, distance fog), rejects and back-face-culls triangles,
// hands partly visible ones to the clipper, numbers the vertices that are
// really used and writes them once into the batch streams, in the
// Direct3D-shaped or the software vertex format.
#include <cstdint>
#include <vector>

#include "engine/Matrix3.h"
#include "engine/PCEngineInterface.h"
#include "engine/RenderQueue.h"

// Plane codes of a projected vertex.
enum : uint8_t {
    kPlaneAbove = 0x1,   // y < -z (screen: above the top edge)
    kPlaneBelow = 0x2,   // y > z
    kPlaneLeft = 0x4,    // x < -z
    kPlaneRight = 0x8,   // x > z
    kPlaneBeyondFog = 0x20,
};
// Vertex flags.
enum : uint8_t {
    kVertexTransformed = 0x1,
    kVertexMustWrite = 0x2,
    kVertexPending = 0x4,    // belongs to a triangle waiting for the clipper
    kVertexEmitted = 0x8,    // belongs to an emitted triangle
    kVertexFogged = 0x10,
};

inline constexpr float kMaxDepthValue = 0.99993896f;  // 1 - 2^-14
inline constexpr uint32_t kMaxObjectVertices = 65536; // vertex numbers are 16-bit
inline constexpr int32_t kMaxPasses = 2;
inline constexpr int32_t kMaxTextures = 4;

struct ProjectedVertex {
    float X = 0.0f;        // camera space (screen space for screen vertices)
    float Y = 0.0f;
    float Z = 0.0f;
    float ScreenX = 0.0f;  // pixels
    float ScreenY = 0.0f;
    float Depth = 0.0f;    // 0 .. kMaxDepthValue
    float InverseZ = 0.0f;
    uint8_t Planes = 0;
    int32_t Output = -1;   // output index in the batch, -1 until used
    int32_t Fog = 0;       // 0..65535 for 0..1
};

struct DepthRange {
    float BucketScale = 0.0f;
    float BucketOffset = 0.0f;
    float Slope = 0.0f;     // linear: depth = slope x z + offset
    float Offset = 0.0f;
    float Base = 0.0f;      // hyperbolic: depth = base - scale / z
    float Scale = 0.0f;
};

// The five per-object callbacks (vertex numbers below the object's vertex
// count; colours three floats 0..255 per pass; coordinates two floats per
// texture level of the entry, in that level's own coordinates).
struct ObjectCallbacks {
    void (*Transform)(uint32_t n, const Vector3& position) = nullptr;
    void (*ViewTransform)(uint32_t n, const Vector3& position) = nullptr;
    void (*ScreenVertex)(uint32_t n, const Vector3& position) = nullptr;
    void (*Triangle)(uint32_t a, uint32_t b, uint32_t c) = nullptr;
    void (*Output)(uint32_t n, const float* colours, const float* coordinates) = nullptr;
};
extern ObjectCallbacks g_ObjectCallbacks;

void SetViewTransform(const ViewRecord& record);
void SetDepthRange(int32_t index, float nearZ, float farZ, float low, float high, bool hyperbolic);
const DepthRange& GetDepthRange(int32_t index);
void Set2DClipRect(float left, float right, float top, float bottom);
void InitVertexPipeline(const EngineDeviceRecord& record);
void ReleaseVertexPipeline();
void ResetVertexOutputIndices();

// orientation null: the view's own transform (position unused).
void BeginObject(BatchEntry* entry, bool perspective, const Matrix3* orientation, const Vector3& position,
                 float alpha, bool unclipped);
void EndObject();

// The callbacks themselves.
void TransformVertex(uint32_t n, const Vector3& position);
void TransformVertexUnclipped(uint32_t n, const Vector3& position);
void TransformViewVertex(uint32_t n, const Vector3& position);
void ScreenVertex(uint32_t n, const Vector3& position);
void ClipTestTriangle(uint32_t a, uint32_t b, uint32_t c);
void EmitTriangle(uint32_t a, uint32_t b, uint32_t c);
void OutputVertex(uint32_t n, const float* colours, const float* coordinates);
void WriteVertex(uint32_t n, const float* colours, const float* coordinates);

// Projection of a camera-space point into vertex n, with and without the
// four plane tests.
void ProjectVertexClipped(uint32_t n, const Vector3& camera);
void ProjectVertex(uint32_t n, const Vector3& camera);
// The depth-buffer value of a camera-space z in the object's range.
float ProjectDepth(float z);

// The clippers (run by EndObject for every pending triangle).
void ClipTriangle3D(uint32_t a, uint32_t b, uint32_t c);
void ClipTriangle2D(uint32_t a, uint32_t b, uint32_t c);
// Logs, once a frame, a triangle dropped for want of vertex numbers or
// batch room.
void ReportDroppedTriangle();

// The object under way, for the clipper and the tests.
struct ObjectState {
    BatchEntry* Entry = nullptr;
    int32_t Range = 0;
    bool Perspective = true;
    uint32_t Alpha = 0xFF000000u;   // alpha byte << 24
    uint32_t VertexCount = 0;       // the entry's, plus clip-made ones
    float PageTransform[kMaxTextures][4] = {};  // u scale, v scale, u offset, v offset
    std::vector<uint16_t> Pending;  // three vertex numbers a triangle
    bool DroppedThisFrame = false;  // a clip past the numbers was logged
    bool NegateDepth = false;       // the software depth parity, read at BeginObject
};
ObjectState& GetObjectState();
ProjectedVertex* GetProjectedVertices();
uint8_t* GetVertexFlags();
// Raw attributes of vertex n: colours (3 floats a pass), coordinates (2 a
// texture).
float* GetRawColours(uint32_t n);
float* GetRawCoordinates(uint32_t n);
// Makes room for vertex numbers below count; false beyond 16 bits.
bool ReserveObjectVertices(uint32_t count);
// The view state derived by SetViewTransform.
struct PipelineView {
    Vector3 Eye;
    Matrix3 ViewMatrix;
    Vector3 ViewTranslation;
    Matrix3 ObjectMatrix;
    Vector3 ObjectTranslation;
    bool ObjectIsView = true;
    float HalfWidth = 0.0f;
    float HalfHeight = 0.0f;
    float CentreX = 0.25f;   // screen centre + 0.25
    float CentreY = 0.25f;
    float FocalOverWidth = 0.0f;
    float FocalOverHeight = 0.0f;
    float FogEnd = 0.0f;
    float FogScale = 0.0f;
    bool Fog = false;
    float ClipLeft = 0.0f;
    float ClipRight = 0.0f;
    float ClipTop = 0.0f;
    float ClipBottom = 0.0f;
};
PipelineView& GetPipelineView();
// A new frame may log one more dropped clip.
void ResetVertexPipelineFrame();
