#pragma once
// CEngineWorldView: everything the 3-D engine reads of the game (the camera,
// the map, the world's tile tests, the local player, the in-game
// interface), as plain values. The engine bridge implements it over the
// game; tests implement it with fixed answers. The engine includes nothing
// of the game.
#include <cstdint>

#include "engine/Matrix3.h"
#include "library/Vector.h"

struct ResourceReference;
struct EngineThingFacts;
struct EngineIconFacts;
class CRenderInfo;

// What a frame reads of the camera.
struct EngineCameraView {
    int32_t Mode = 0;  // 1..18; 0 none
    // The camera's viewport rectangle, screen pixels.
    int32_t ViewLeft = 0;
    int32_t ViewTop = 0;
    int32_t ViewRight = 0;
    int32_t ViewBottom = 0;
    // The point the camera looks from before it backs off by its distance:
    // target plus offset, game units (4096 a tile).
    CFixedVector Target;
    Matrix3 Orientation;     // the camera's matrix
    int32_t Distance = 0;    // game units
    int32_t Zoom = 0;        // 4096 = 1.0
    int32_t ViewRange = 0;   // game units
    int32_t LockCount = 0;   // nonzero while the camera is locked
    // Bits 0 to 3 of the frame's view flags, from the camera's mode
    // predicates (mode 2, 10 or 11; two further predicates; mode 2, 10,
    // 11 or 18).
    uint32_t ViewFlags = 0;
    // Mode 18: the two keys of the path around the current point, the
    // fraction between them and the offset added to both (tiles).
    struct PathKey {
        Vector3 Position;
        Matrix3 Orientation;
        float FieldOfView = 0.0f;  // radians
        float Range = 0.0f;
    };
    PathKey PathFrom;
    PathKey PathTo;
    float PathFraction = 0.0f;
    Vector3 PathOffset;
};

class CEngineWorldView {
public:
    virtual ~CEngineWorldView() = default;
    // The camera; false when there is none (nothing is drawn).
    virtual bool GetCameraView(EngineCameraView& out) = 0;
    // The world's map in tiles; 0 x 0 without one.
    virtual int32_t GetMapWidth() = 0;
    virtual int32_t GetMapHeight() = 0;
    virtual bool IsTileOnMap(int32_t column, int32_t row) = 0;
    virtual bool IsTileBlocked(int32_t column, int32_t row) = 0;
    // A tile's flag byte and owner word; false off the map.
    virtual bool GetTileFlags(int32_t column, int32_t row, uint8_t& flagByte, uint16_t& ownerWord) = 0;
    // The world's local player tag.
    virtual uint16_t GetWorldLocalPlayerId() = 0;
    // The in-game interface: whether its text window may show, and the
    // size of the map panel it records in camera mode 7 (0 x 0 until then).
    virtual int32_t IsTextWindowAllowed() = 0;
    virtual void GetMapPanelSize(int32_t& width, int32_t& height) = 0;
    // The engine texture the interface shows over the inset view in camera
    // mode 7; -1 for none.
    virtual int32_t GetMapPanelTexture() { return -1; }

    // What the generated tile meshes read. The defaults answer "nothing
    // here", so a view that does not draw generated tiles need not answer.
    // The engine texture index a resource reference carries (0 none).
    virtual uint32_t GetResourceHandle(const ResourceReference* resource)
    {
        (void)resource;
        return 0;
    }
    // A tile's room word (bits 12-15 shape the ceiling); false off the map.
    virtual bool GetTileRoomWord(int32_t column, int32_t row, uint16_t& roomWord)
    {
        (void)column, (void)row;
        roomWord = 0;
        return false;
    }
    // The eight wall-shape bytes of a tile's terrain: the x-y range, three
    // push bytes (one a wall layer), the z range, three lift bytes. False
    // off the map or without a terrain (all 0 then).
    virtual bool GetTileWallShape(int32_t column, int32_t row, uint8_t bytes[8])
    {
        (void)column, (void)row;
        for (int32_t i = 0; i < 8; ++i)
            bytes[i] = 0;
        return false;
    }
    // The world's point tests (game units, 4096 a tile).
    virtual bool IsPointObstructed(int32_t x, int32_t y, int32_t z)
    {
        (void)x, (void)y, (void)z;
        return false;
    }
    virtual bool IsPointBlocked(int32_t x, int32_t y, int32_t z)
    {
        (void)x, (void)y, (void)z;
        return false;
    }
    virtual bool IsDoorAtPoint(int32_t x, int32_t y, int32_t z)
    {
        (void)x, (void)y, (void)z;
        return false;
    }
    // The engine texture index of one of the two override textures of the
    // tile decorations (which 0: the first, of kind 2; 1: the second, of
    // kind 1); 0 none.
    virtual int32_t GetDecorationOverrideTexture(int32_t which)
    {
        (void)which;
        return 0;
    }
    // The pick's questions about things (by tag; the pick id of a thing's
    // mesh is its tag). The defaults know no thing.
    virtual bool IsThingAlive(uint16_t tag)
    {
        (void)tag;
        return false;
    }
    virtual bool IsThingCreature(uint16_t tag)
    {
        (void)tag;
        return false;
    }
    virtual bool IsThingObject(uint16_t tag)
    {
        (void)tag;
        return false;
    }
    // The thing nearest to a world point (game units) within half a tile,
    // with the pick filter; 0 none.
    virtual uint16_t PickThingNearPoint(int32_t x, int32_t y, int32_t filter)
    {
        (void)x, (void)y, (void)filter;
        return 0;
    }
    // The hit kind (2 to 7) of a thing picked over a map tile, exact when
    // the frame's primitives were hit exactly; 0 leaves the tile's result.
    virtual int32_t GetPickedThingKind(uint16_t tag, int32_t exact)
    {
        (void)tag, (void)exact;
        return 0;
    }
    // A world global variable's value (0 for an unknown id).
    virtual int32_t GetGlobalVariable(int32_t id)
    {
        (void)id;
        return 0;
    }

    // What the engine draws of a thing: the render info the tile code or
    // the interface handed it (a world thing's, a bridge thing's, or a
    // copy of the interface's own), with what its owner adds. False when
    // there is nothing to draw.
    virtual bool DescribeThing(CRenderInfo* thing, EngineThingFacts& out)
    {
        (void)thing, (void)out;
        return false;
    }
    // What the overhead icons of a creature, trap or door show; false for
    // a thing that shows none.
    virtual bool DescribeOverheadIcons(CRenderInfo* thing, EngineIconFacts& out)
    {
        (void)thing, (void)out;
        return false;
    }
};
