#pragma once
// Screen-space primitives: the pictures, rotated icons, textured triangle
// surfaces and small 3-D models that the in-game interface draws over the
// view. Each is a frame primitive: its factory builds it on the engine heap,
// pushes it on the frame primitive list and appends its batch entries at
// once; the batch builder draws it at present and it is freed after the
// present. Coordinates are screen pixels; z is the 2-D depth (times 0.1 the
// device depth).
#include <cstdint>

#include "engine/EnginePrimitive.h"
#include "engine/Matrix3.h"

class CMeshResourceBase;

// Two depth-queue steps nearer: the additive copy of a sprite.
inline constexpr float kScreenAdditiveCopyStep = 2.0f / 0.1f / 1024.0f;

class CEngine2DSprite : public CEngine2DQuadBase {
public:
    CEngine2DSprite(int16_t x, int16_t y, int16_t width, int16_t height, float z, float red, float green, float blue,
                    float alpha, uint32_t flags, const Clip2DRect& clip);
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;

    int16_t X = 0;
    int16_t Y = 0;
    int16_t Width = 0;
    int16_t Height = 0;
    float Z = 0.0f;
    float Red = 1.0f;    // 0 .. 1
    float Green = 1.0f;
    float Blue = 1.0f;
    float Alpha = 1.0f;
    uint32_t Flags = 0;
    // The 2-D clip rectangle current at creation, within the screen.
    int16_t ClipLeft = 0;
    int16_t ClipRight = 0;
    int16_t ClipTop = 0;
    int16_t ClipBottom = 0;
};

class CEngine2DRotatableSprite : public CEngine2DQuadBase {
public:
    CEngine2DRotatableSprite(int16_t x, int16_t y, int16_t width, int16_t height, float angle, float z,
                             const Vector3& colour, float alpha, uint32_t flags);
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;

    int16_t X = 0;       // centre
    int16_t Y = 0;
    int16_t Width = 0;
    int16_t Height = 0;
    float Angle = 0.0f;  // radians
    float Z = 0.0f;
    Vector3 Colour;      // 0 .. 255
    float Alpha = 1.0f;
    uint32_t Flags = 0;  // kept, not read
};

// A vertex of a 2-D mesh surface: screen position and texture coordinates.
struct Screen2DVertex {
    float X = 0.0f;
    float Y = 0.0f;
    float U = 0.0f;
    float V = 0.0f;
};

class CEngine2DMeshSurface : public CEngine2DPrimitive {
public:
    // Copies the arrays onto the engine heap; Valid() is false when the
    // heap could not hold them.
    CEngine2DMeshSurface(int32_t vertexCount, int32_t triangleCount, const Screen2DVertex* vertices,
                         const uint16_t (*triangles)[3], float z, const Vector3& colour, uint32_t flags);
    ~CEngine2DMeshSurface() override;
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;
    bool Valid() const { return Vertices || VertexCount == 0; }

    Screen2DVertex* Vertices = nullptr;
    uint16_t (*Triangles)[3] = nullptr;
    int32_t VertexCount = 0;
    int32_t TriangleCount = 0;
    float Z = 0.0f;
    Vector3 Colour;      // 0 .. 255
    uint32_t Flags = 0;
};

class CEngine2DStaticMesh : public CEngine2DMeshPrimitive {
public:
    CEngine2DStaticMesh(float x, float y, float z, const Matrix3& rotation, float scale, float depthScale,
                        int32_t meshIndex, const Vector3& colour);
    void Draw(uint16_t drawParameter, BatchEntry* entry) override;
    void GetPointPosition(Vector3& out, int32_t index) override;
    int32_t GetPointCount() override;
    int32_t GetPointId(int32_t index) override;

    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    Matrix3 Rotation;
    float Scale = 1.0f;
    float DepthScale = 1.0f;
    float Unused = 0.0f;
    Vector3 Colour;      // 0 .. 255
    int32_t Mesh = -1;   // mesh cache index

protected:
    // A group vertex's mesh-space position.
    virtual Vector3 VertexPosition(const CMeshResourceBase* resource, int32_t group, int32_t vertex) const;
    // Mesh space to screen; false when the point cannot be shown.
    virtual bool ToScreen(const Vector3& p, Vector3& screen) const;
};

class CEngine2DAnimMesh : public CEngine2DStaticMesh {
public:
    CEngine2DAnimMesh(float x, float y, float z, const Matrix3& rotation, float scale, float depthScale, float phase,
                      int32_t meshIndex, const Vector3& colour);

    float Phase = 0.0f;          // 0 .. 1 over the animation
    float FramePosition = 0.0f;  // frames
    int32_t FrameIndex = 0;

protected:
    Vector3 VertexPosition(const CMeshResourceBase* resource, int32_t group, int32_t vertex) const override;
};

class CEngineVirtualPerspective2DAnimMesh : public CEngine2DAnimMesh {
public:
    CEngineVirtualPerspective2DAnimMesh(int32_t x, int32_t y, float z, float eyeDistance, const Matrix3& rotation,
                                        float scale, float depthScale, float phase, int32_t meshIndex,
                                        const Vector3& colour);
    // Reports no points.
    void GetPointPosition(Vector3& out, int32_t index) override;
    int32_t GetPointCount() override;
    int32_t GetPointId(int32_t index) override;

    float EyeDistance = 0.0f;

protected:
    bool ToScreen(const Vector3& p, Vector3& screen) const override;
};

// The factories. Colours 0 .. 1; flags are primitive flags.
void CreateEngine2DSprite(int32_t x, int32_t y, int32_t width, int32_t height, float z, int32_t textureIndex,
                          float red, float green, float blue, float alpha, float texturePhase, uint32_t flags);
void CreateEngine2DRotatableSprite(int32_t x, int32_t y, int32_t width, int32_t height, float angle, float z,
                                   int32_t textureIndex, float red, float green, float blue, float alpha,
                                   float texturePhase, uint32_t flags);
void CreateEngine2DMeshSurface(int32_t vertexCount, int32_t triangleCount, const Screen2DVertex* vertices,
                               const uint16_t (*triangles)[3], float z, int32_t textureIndex, const Vector3& colour,
                               float texturePhase, uint32_t flags);
// The mesh factories answer the primitive (null when the heap is out).
CEngine2DMeshPrimitive* CreateEngine2DStaticMesh(int32_t x, int32_t y, float z, const Matrix3& rotation, float scale,
                                                 float depthScale, int32_t meshIndex, const Vector3& colour,
                                                 float texturePhase, float ignored);
CEngine2DMeshPrimitive* CreateEngine2DAnimMesh(int32_t x, int32_t y, float z, const Matrix3& rotation, float scale,
                                               float depthScale, float phase, int32_t meshIndex, const Vector3& colour,
                                               float texturePhase, float ignored);
CEngine2DMeshPrimitive* CreateEngineVirtualPerspective2DAnimMesh(int32_t x, int32_t y, float z, float eyeDistance,
                                                                 const Matrix3& rotation, float scale,
                                                                 float depthScale, float phase, int32_t meshIndex,
                                                                 const Vector3& colour, float texturePhase,
                                                                 float ignored);
