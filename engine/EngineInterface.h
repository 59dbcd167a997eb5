#pragma once
// The interfaces the game manager, the engine bridge and the 3-D engine
// share:
// - CGameManagerInterface, the base of the four interfaces the game manager
//   connects;
// - GameMessage, the world's notices to the engine interface, and
//   PlayerCommand, the player command the engine interface may claim;
// - RenderTime, what a frame is drawn for;
// - PickResult, the answer of a screen pick;
// - CEngineInterface, the engine interface the game manager holds (64
//   operations in a fixed order, so that the bridge forwards slot for slot);
// - CBridgeInterface, the bridge's own twelve operations that the 3-D engine
//   calls back.
// Nothing here includes the game: the game's types appear only as
// forward-declared pointers that the engine passes through.
#include <cstddef>
#include <cstdint>

#include "library/Box.h"
#include "library/Vector.h"

class CGameManager;

// ---------------------------------------------------------------------------
// CGameManagerInterface: the common base of the four interfaces that the
// game manager connects (world, engine, turn source, player interface). Each
// holds a back pointer to the game manager, set when the manager attaches it
// and cleared when it detaches it; the interfaces reach the game turn, the
// other interfaces and the command ring only through this pointer.
class CGameManagerInterface {
public:
    CGameManagerInterface() = default;
    virtual ~CGameManagerInterface() = default;
    CGameManagerInterface(const CGameManagerInterface&) = delete;
    CGameManagerInterface& operator=(const CGameManagerInterface&) = delete;

    CGameManager* GameManager = nullptr;  // null until attached
};

// ---------------------------------------------------------------------------
// GameMessage: the one-way notice from the game to the engine interface:
// three 32-bit parameters and a message id (world messages below 138, engine
// messages 1 to 22). It is built on the sender's stack for each notice and
// not kept after the call.
struct GameMessage {
    int32_t Param1 = 0;
    int32_t Param2 = 0;
    int32_t Param3 = 0;
    int32_t Id = 0;
};

// Notice ids that the world core sends.
inline constexpr int32_t kMessageMapOpened = 1;        // width, height, 0
inline constexpr int32_t kMessageMapClosed = 2;        // 0, 0, 0
inline constexpr int32_t kMessageTileChanged = 3;      // tile word, 1 (0: only a damage stage), 0
inline constexpr int32_t kMessageTileLighting = 4;     // tile word, 1, 0
inline constexpr int32_t kMessageAreaChanged = 6;      // top-left tile word, size word, 0
inline constexpr int32_t kMessageLevelStart = 7;       // 1 level file, 0 saved game; 0, 0
inline constexpr int32_t kMessageResetTileCell = 14;   // column, row, 0
inline constexpr int32_t kMessageDoorOnTile = 17;      // tile word, 1, owner tag

// A tile position word: (row << 16) | column, each an unsigned 16-bit tile
// coordinate.
inline int32_t PackTileWord(int32_t column, int32_t row)
{
    return int32_t((uint32_t(uint16_t(row)) << 16) | uint16_t(column));
}
// A rectangle's size word, both bounds inclusive:
// ((bottom - top + 1) << 16) | (right - left + 1). Only the low 16 bits of
// each size are kept, so the sizes are taken modulo 2^32: a saved game's or
// a level's rectangle may span more than a 32-bit size holds.
inline int32_t PackSizeWord(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return PackTileWord(int32_t(uint32_t(right) - uint32_t(left) + 1u),
                        int32_t(uint32_t(bottom) - uint32_t(top) + 1u));
}

// ---------------------------------------------------------------------------
// One player command, 18 bytes when stored: three signed parameters, the
// command type and the tag id of the player it acts for. Types 0..137 are
// shared by the world and the engine interface; 117 marks a machine that has
// gone out of sync. The type is kept signed as stored, and every table lookup
// compares it unsigned, so a negative type names no handler.
struct PlayerCommand {
    int32_t Param1 = 0;
    int32_t Param2 = 0;
    int32_t Param3 = 0;
    int32_t Type = 0;
    uint16_t Player = 0;  // tag id of the acting player
};

// The player command with which the 3-D engine flushes its tile cache: every
// built tile is rebuilt at its next refresh (the camera sends it when the
// view changes between ground and map forms).
constexpr int32_t kEngineCommandFlushTiles = 103;

// ---------------------------------------------------------------------------
// What a frame is drawn for: the game turn and the time since that turn
// began, in 1/256 of a turn (above 256 while the game is behind, up to
// 1278 at 4 turns a second). The game manager owns the pair and passes its
// address to RenderFrame.
struct RenderTime {
    int32_t RenderTurn = 0;
    int32_t RenderFraction = 0;  // 1/256 of a turn
};

// What a screen pick found.
struct PickResult {
    int32_t ScreenX = 0;
    int32_t ScreenY = 0;
    int32_t TileX = 0;
    int32_t TileY = 0;
    int32_t WorldX = 0;   // 1/4096 tile
    int32_t WorldY = 0;
    // 1 after the ground pick; 0 when the lower plane's tile replaced it.
    int32_t Valid = 0;
    // 0 nothing, 1 map tile, 2 creature of the local player, 3 another
    // creature, 4 object, 5 door of the local player, 6 dead body, 7 trap of
    // the local player.
    int32_t HitKind = 0;
    // The thing's tag for kinds 2 to 7. For kind 1 the low byte holds flags:
    // bit 0 the tile is closed to the pick or its geometry is a wall, bit 1
    // the geometry's special bit.
    uint16_t Tag = 0;
};

inline constexpr int32_t kPickNothing = 0;
inline constexpr int32_t kPickMapTile = 1;

class CCamera;
class CEffect;
class CRenderInfo;
class CVideoSettings;
struct MapElement;
struct QvRect;
struct QvSurface;
struct ResourceReference;

// ---------------------------------------------------------------------------
// CEngineInterface: the game-side face of the 3-D engine that the game
// manager holds (the engine bridge in front of the 3-D engine). The world
// reaches it through its game manager for notices, resources, effects,
// lights and the camera.
//
// The base's operations answer "nothing here" (0, null, nothing done); its
// attach and frame operations succeed and draw nothing, so a game runs
// headless on the base. The bridge and the 3-D engine override them; their
// order is fixed (the bridge forwards slot for slot).
class CEngineInterface : public CGameManagerInterface {
public:
    CEngineInterface();
    ~CEngineInterface() override = default;

    // Set-up for a game with the video settings (the bridge attaches the
    // 3-D engine behind it and reads its effect definitions); 0 on failure.
    virtual int32_t Attach(CVideoSettings* video);
    virtual void Detach();
    // Commands: whether the engine side claims a command type, and its
    // handling of a claimed command (camera and view commands act at once
    // on this machine).
    virtual int32_t HandlesWorldMessage(int32_t type);
    virtual int32_t ProcessWorldMessage(const PlayerCommand& command);
    // A notice of the world; the world ignores the answer.
    virtual int32_t ProcessEngineMessage(const GameMessage& message);

    // One frame: BeginFrame, RenderFrame (the 3-D view for the turn and
    // fraction), Begin2D and End2D around the interface's overlay, EndFrame.
    // Each answers 0 on failure; a failed BeginFrame skips the frame, a
    // failed End2D or EndFrame ends the game.
    virtual int32_t RenderFrame(const RenderTime* time);
    // The camera's view rectangle, at once and the close-up one (screen
    // pixels).
    virtual void SetViewport(const QvRect& rect);
    virtual void SetAlternateViewport(const QvRect& rect);
    virtual int32_t BeginFrame();
    virtual int32_t EndFrame();
    virtual int32_t Begin2D();
    virtual int32_t End2D();
    // What lies under a screen point: the 3-D scene (option 1 takes any
    // tile with geometry), or the frame's primitives only.
    virtual int32_t PickScreenPoint(int32_t x, int32_t y, int32_t option, PickResult& result);
    virtual int32_t PickScreenPoint2D(int32_t x, int32_t y, PickResult& result);
    virtual int32_t Spare15(int32_t, int32_t, int32_t);
    // Loads the named engine resource of a kind (1..9) for the level;
    // nonzero and the handle when the request was made, else 0. option 1
    // keeps it loaded; meshFlags bit 0 asks for a unique mesh, bit 1 for the
    // clean variant.
    virtual int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle,
                                       int32_t option, int32_t meshFlags);
    // A texture of a size under a name; 1 and its engine texture index.
    virtual int32_t CreateTexture(const char* name, int32_t width, int32_t height, uint32_t flags,
                                  uint32_t* index);
    // A 2-D view of a thing's current animation frame at a screen point.
    virtual int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* thing);
    virtual void Spare19(int32_t, int32_t, int32_t, int32_t, int32_t);
    // Shows a value effect for the local player.
    virtual void ShowLocalPlayerEffect(uint16_t player, const CFixedVector& position, int32_t value, int32_t flag);
    // Copies a surface into a texture's first level; flag 1 skips an
    // unchanged image.
    virtual int32_t UpdateTexture(uint32_t texture, const QvSurface* surface, int32_t flag);
    // The clip rectangle of 2-D primitives.
    virtual void Set2DViewport(const QvRect& rect);
    virtual void SetEnvironmentMapping(int32_t value);
    virtual int32_t IsGammaControlAvailable();
    // Gamma, 1.0 plain (0.5 .. 2.0).
    virtual void SetGamma(float gamma);
    virtual void SetPickFilter(int32_t value);
    // 1 when a sphere round a game position (radius in 1/4096 tile) reaches
    // into the view.
    virtual int32_t IsSphereVisible(const CFixedVector& position, int32_t radius);
    // Left empty by the engine side; the level reader passes the level's
    // creature types.
    virtual void Spare28(int32_t count, const uint8_t* creatureTypeIds);
    // The prefix (at most 31 characters) of the level's engine resources;
    // answers the kept length + 1.
    virtual int32_t SetResourcePrefix(const char* prefix);
    // The 3-D device: 1 when it is ready.
    virtual int32_t InitialiseDevice();
    virtual void ReleaseDevice();
    // Visual effects; each answers 1 and the first effect made, or 0.
    virtual int32_t CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                          const CFixedVector& secondPosition, int16_t yaw, CEffect** out);
    virtual int32_t CreateEffectAt(int32_t effectId, uint16_t player, const CFixedVector& position, int16_t yaw,
                                   CEffect** out);
    virtual int32_t CreateEffect(int32_t effectId, uint16_t player, const CFixedVector& position,
                                 const CFixedVector& secondPosition, int16_t yaw, CEffect** out);
    virtual void DestroyEffect(CEffect* effect);
    // Lights: nonzero on success. A thing's light comes from its type's
    // 24-byte light descriptor (offset x, y, z, radius, flags as 32-bit
    // words, then red, green, blue and a spare byte) with a value (the
    // light's intensity) and the player whose colour it may take.
    virtual int32_t CreateLightFromDescriptor(const CFixedVector& position, const uint8_t* descriptor,
                                              int32_t value, uint16_t player, void** light);
    virtual int32_t CreateLight(const CFixedVector& position, int32_t red, int32_t green, int32_t blue,
                                int32_t intensity, int32_t radius, uint32_t flags, void** light);
    virtual void DestroyLight(void* light);
    virtual void RemoveLightAtPoint(const CFixedVector& position);
    virtual void* GetFirstLight();
    virtual void RemoveLightsOnTile(int32_t column, int32_t row);
    virtual void RecalculateTileLighting(int32_t column, int32_t row, int32_t flag);
    // The local player's and the viewed player's tags.
    virtual uint16_t GetLocalPlayerId();
    virtual void SetLocalPlayerId(uint16_t id);
    virtual uint16_t GetViewPlayerId();
    virtual void SetViewPlayerId(uint16_t id);
    // The camera mode (1..18; 1, 2 and 10 first person, 7 map view, 18
    // scripted path) and the camera; 0 and null here.
    virtual int32_t GetCameraMode();
    virtual CCamera* GetCamera();
    // Nonzero when the bridge flags the tile (the minimap shows code 13).
    virtual int32_t TestTileCellFlag(int32_t column, int32_t row);
    // The screen point of a game position; 1.
    virtual int32_t WorldToScreen(const CFixedVector& position, int32_t* x, int32_t* y);
    virtual int32_t IsTileInRevealCircle(int32_t column, int32_t row);
    // The scene of a tile being built: things, their lights and tile meshes.
    virtual int32_t CreateElementLight(int32_t tileX, int32_t tileY, CRenderInfo* thing, int32_t noDraw,
                                       uint32_t colour);
    virtual int32_t AnimateThingMesh(int32_t tileX, int32_t tileY, CRenderInfo* thing, uint32_t colour);
    virtual int32_t CreateThingLight(int32_t tileX, int32_t tileY, CRenderInfo* thing, int32_t noDraw);
    virtual int32_t AddThingToScene(int32_t tileX, int32_t tileY, CRenderInfo* thing);
    virtual int32_t CreateTileMesh(int32_t tileX, int32_t tileY, uint32_t mesh, int32_t turn, int32_t quarter,
                                   uint32_t colour, uint32_t renderFlags, int32_t ignored, float texturePhase,
                                   int32_t kind);
    virtual int32_t CreateTileMarker(int32_t tileX, int32_t tileY, uint32_t mesh, int32_t turn, uint32_t colour,
                                     uint32_t renderFlags, int32_t ignored, float texturePhase, int32_t kind);
    virtual int32_t BuildTileMeshA(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                   const void* heightRecord, int32_t ignored1, int32_t ignored2, uint32_t colour,
                                   uint32_t flags);
    virtual int32_t BuildTileMeshB(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                   uint32_t colour, uint32_t flags);
    virtual int32_t BuildTileMeshC(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                   uint32_t colour, uint32_t flags);
    virtual int32_t BuildTileHeightMesh(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                        uint32_t colour);
    // A named point of a thing's mesh (game units) and the count of such
    // points.
    virtual int32_t GetEffectMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position, int32_t* count);
    virtual int32_t GetThingMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position, int32_t* count);

    // The highlighted areas (tiles; right and bottom exclusive). Each
    // setter first folds the box it replaces into the area's accumulated box
    // (the union while one is pending), so that the frame update can redraw
    // both, then stores the box; both store the thing tag into the one
    // shared field.
    void SetHighlightBox(const QvBox& box, uint16_t thing);
    void SetHighlightBox2(const QvBox& box, uint16_t thing);

    // The interface the bridge puts in front of this one (null when none).
    CEngineInterface* OuterInterface = nullptr;
    uint16_t LocalPlayerId = 0;
    uint16_t ViewPlayerId = 0;

    struct HighlightArea {
        QvBox Box;              // the current box
        int32_t AccumulatedValid = 0;
        QvBox Accumulated;      // boxes current before the last set
    };
    HighlightArea Highlight;
    uint16_t HighlightThing = 0;    // tag of the highlighted thing, 0 none
    int32_t HighlightStyle = 1;     // set by the in-game interface
    int32_t HighlightWords[5] = {};
    HighlightArea Highlight2;
};

// ---------------------------------------------------------------------------
// CBridgeInterface: what the 3-D engine asks of the bridge in front of it
// (tile geometry, mesh and bitmap files, the bridge map), and the bridge's
// connection to the next engine interface.
class CBridgeInterface : public CEngineInterface {
public:
    // Puts the bridge in front of next; 1, or 0 when next is null or the
    // bridge's heaps cannot be made.
    virtual int32_t Connect(CEngineInterface* next) = 0;
    virtual void Disconnect() = 0;
    // A mesh file's bytes and their size, and a bitmap as a surface (null
    // when none).
    virtual const uint8_t* LoadMeshResource(const char* name, size_t* size) = 0;
    virtual QvSurface* LoadBitmapResource(const char* name) = 0;
    // The tile's geometry word (0: none) and its map element.
    virtual int32_t GetTileGeometry(int32_t column, int32_t row) = 0;
    // What the pick reports of a tile's geometry: bit 0 the geometry is a
    // wall (solid terrain or an obstructed tile), bit 1 the tile carries a
    // dig mark; 0 off the map or where the geometry says neither.
    virtual uint32_t GetTilePickFlags(int32_t column, int32_t row)
    {
        (void)column;
        (void)row;
        return 0;
    }
    virtual const MapElement* GetMapTile(int32_t column, int32_t row) = 0;
    // The bridge map's cell of a world point or of a tile; null off the map.
    virtual uint16_t* GetBridgeCellAtPoint(const CFixedVector& point) = 0;
    virtual uint16_t* GetBridgeCell(int32_t column, int32_t row) = 0;
    // A tile's static content (mode 0 drawing, 1 not) and its dynamic
    // content (outside 1 for a tile outside the visible set).
    virtual int32_t BuildTileBlock(int32_t column, int32_t row, int32_t mode) = 0;
    virtual int32_t BuildTileBlockFull(int32_t column, int32_t row, int32_t outside) = 0;
    virtual void GetBridgeMapSize(int32_t* width, int32_t* height) = 0;
    // The world's tremor nearest to a tile; 1 and its entry when one reaches
    // it.
    virtual int32_t FindNearestWorldPoint(int32_t column, int32_t row, int32_t* entry) = 0;
};
