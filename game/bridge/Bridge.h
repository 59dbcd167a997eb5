#pragma once
// CBridge: the game-side engine interface that the game manager attaches,
// in front of the 3-D engine. It acts at once on the player commands and
// engine messages its two tables name, keeps what is shown but not
// simulated (the camera, effects, lights, the bridge map, the effect
// definitions), and forwards every other operation, slot for slot, to the
// next engine interface. It is also what the engine reads of the game
// (CEngineWorldView).
#include <algorithm>
#include <cstdint>

#include <vector>

#include "engine/ColourRamp.h"
#include "engine/EngineInterface.h"
#include "engine/EngineWorldView.h"
#include "game/bridge/BridgeMap.h"
#include "game/bridge/Camera.h"
#include "game/bridge/Effect.h"
#include "game/bridge/EffectDescriptor.h"
#include "game/bridge/Light.h"
#include "game/bridge/WaterGrid.h"
#include "game/world/ResourceReference.h"
#include "library/SmallHeap.h"
#include "library/gfx/Surface.h"

class CBridge;

// A player-command handler and an engine-message handler of the bridge.
using BridgeCommandHandler = void (*)(CBridge& bridge, const PlayerCommand& command);
using BridgeMessageHandler = void (*)(CBridge& bridge, const GameMessage& message);

inline constexpr int32_t kBridgeCommandTableSize = 138;   // by player command type
inline constexpr int32_t kBridgeMessageTableSize = 23;    // by engine message id
// The effect and light heap: 1 MB, or enough for a full thing table of the
// largest bridge thing (with its 12-byte block header and the 8 bytes that
// align it, rounded to 4) when
// that is more, so that the thing table and not the heap bounds how many
// live at once.
inline constexpr size_t kBridgeLargestThing =
    std::max({sizeof(CEffect), sizeof(CEffectElement), sizeof(CLight)});
inline constexpr size_t kBridgeEffectHeapBytes =
    std::max<size_t>(1048576, size_t(kBridgeThingSlots) * ((kBridgeLargestThing + 8 + 12 + 3) / 4 * 4));
inline constexpr size_t kBridgeSecondHeapBytes = 16384;

// One pair of a handler list; a list ends with id 0.
struct BridgeCommandEntry {
    int32_t Type;
    BridgeCommandHandler Handler;
};
struct BridgeMessageEntry {
    int32_t Id;
    BridgeMessageHandler Handler;
};

// The handler lists Connect fills the tables from.
extern const BridgeCommandEntry kBridgeCommandHandlers[];
extern const BridgeMessageEntry kBridgeMessageHandlers[];

// An effect or effect-element definition table: records in ascending order
// of id, the count the file announced, and the sum of the records'
// checksum words.
template <class Record>
struct BridgeDefinitionTable {
    std::vector<Record> Records;   // Records.size() is the used count
    uint32_t Allocated = 0;
    uint32_t Checksum = 0;
    bool HasHeader = false;

    uint32_t Used() const { return uint32_t(Records.size()); }
    void Clear() { *this = BridgeDefinitionTable{}; }
    // The record of an id: from min(id - 1, used - 1) downward.
    const Record* Find(uint16_t id) const;
};

// A definition table's largest record count.
inline constexpr uint32_t kBridgeDefinitionTableLimit = 65535;

class CBridge : public CBridgeInterface, public CEngineWorldView {
public:
    CBridge();
    ~CBridge() override;

    // ---- CEngineInterface ----
    int32_t Attach(CVideoSettings* video) override;
    void Detach() override;
    int32_t HandlesWorldMessage(int32_t type) override;
    int32_t ProcessWorldMessage(const PlayerCommand& command) override;
    int32_t ProcessEngineMessage(const GameMessage& message) override;
    int32_t RenderFrame(const RenderTime* time) override;
    void SetViewport(const QvRect& rect) override;
    void SetAlternateViewport(const QvRect& rect) override;
    int32_t BeginFrame() override;
    int32_t EndFrame() override;
    int32_t Begin2D() override;
    int32_t End2D() override;
    int32_t PickScreenPoint(int32_t x, int32_t y, int32_t option, PickResult& result) override;
    int32_t PickScreenPoint2D(int32_t x, int32_t y, PickResult& result) override;
    int32_t Spare15(int32_t a, int32_t b, int32_t c) override;
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t option,
                               int32_t meshFlags) override;
    int32_t CreateTexture(const char* name, int32_t width, int32_t height, uint32_t flags,
                          uint32_t* index) override;
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* thing) override;
    void Spare19(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override;
    void ShowLocalPlayerEffect(uint16_t player, const CFixedVector& position, int32_t value, int32_t flag) override;
    int32_t UpdateTexture(uint32_t texture, const QvSurface* surface, int32_t flag) override;
    void Set2DViewport(const QvRect& rect) override;
    void SetEnvironmentMapping(int32_t value) override;
    int32_t IsGammaControlAvailable() override;
    void SetGamma(float gamma) override;
    void SetPickFilter(int32_t value) override;
    int32_t IsSphereVisible(const CFixedVector& position, int32_t radius) override;
    void Spare28(int32_t count, const uint8_t* creatureTypeIds) override;
    int32_t SetResourcePrefix(const char* prefix) override;
    int32_t InitialiseDevice() override;
    int32_t CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                  const CFixedVector& secondPosition, int16_t yaw, CEffect** out) override;
    int32_t CreateEffectAt(int32_t effectId, uint16_t player, const CFixedVector& position, int16_t yaw,
                           CEffect** out) override;
    int32_t CreateEffect(int32_t effectId, uint16_t player, const CFixedVector& position,
                         const CFixedVector& secondPosition, int16_t yaw, CEffect** out) override;
    void DestroyEffect(CEffect* effect) override;
    int32_t CreateLightFromDescriptor(const CFixedVector& position, const uint8_t* descriptor, int32_t value,
                                      uint16_t player, void** light) override;
    int32_t CreateLight(const CFixedVector& position, int32_t red, int32_t green, int32_t blue, int32_t intensity,
                        int32_t radius, uint32_t flags, void** light) override;
    void DestroyLight(void* light) override;
    void RemoveLightAtPoint(const CFixedVector& position) override;
    void* GetFirstLight() override;
    void RemoveLightsOnTile(int32_t column, int32_t row) override;
    void RecalculateTileLighting(int32_t column, int32_t row, int32_t flag) override;
    // The same for a tile already known to be on both maps: its bridge cell
    // and its world element (a whole rectangle's refresh asks for them
    // once).
    void RecalculateTileLightingOf(int32_t column, int32_t row, uint16_t* cell, const MapElement& element);
    uint16_t GetLocalPlayerId() override;
    void SetLocalPlayerId(uint16_t id) override;
    uint16_t GetViewPlayerId() override;
    void SetViewPlayerId(uint16_t id) override;
    int32_t GetCameraMode() override;
    CCamera* GetCamera() override;
    int32_t TestTileCellFlag(int32_t column, int32_t row) override;
    int32_t WorldToScreen(const CFixedVector& position, int32_t* x, int32_t* y) override;
    int32_t IsTileInRevealCircle(int32_t column, int32_t row) override;
    int32_t GetEffectMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position,
                               int32_t* count) override;
    int32_t GetThingMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position, int32_t* count) override;

    // ---- CBridgeInterface ----
    int32_t Connect(CEngineInterface* next) override;
    void Disconnect() override;
    const uint8_t* LoadMeshResource(const char* name, size_t* size) override;
    QvSurface* LoadBitmapResource(const char* name) override;
    int32_t GetTileGeometry(int32_t column, int32_t row) override;
    uint32_t GetTilePickFlags(int32_t column, int32_t row) override;
    const MapElement* GetMapTile(int32_t column, int32_t row) override;
    uint16_t* GetBridgeCellAtPoint(const CFixedVector& point) override;
    uint16_t* GetBridgeCell(int32_t column, int32_t row) override;
    int32_t BuildTileBlock(int32_t column, int32_t row, int32_t mode) override;
    int32_t BuildTileBlockFull(int32_t column, int32_t row, int32_t outside) override;
    void GetBridgeMapSize(int32_t* width, int32_t* height) override;
    int32_t FindNearestWorldPoint(int32_t column, int32_t row, int32_t* entry) override;

    // ---- CBridge's own ----
    virtual const char* GetResourcePrefix();

    // The definition tables, read at Attach: "%sEffectElements.vwd" then
    // "%sEffects.vwd" (the resource prefix in place of %s). 1 when the file
    // was read whole.
    int32_t LoadEffectFile(const char* name);
    // The queries, ten a table.
    uint16_t GetFirstEffectElementId();
    uint16_t GetNextEffectElementId(uint16_t id);
    uint16_t GetPreviousEffectElementId(uint16_t id);
    uint16_t GetEffectElementIdAt(int32_t index);
    uint16_t FindEffectElementIdByOrder(int32_t order);
    int32_t HasEffectElement(uint16_t id);
    const EffectElementDescriptor* FindEffectElement(uint16_t id);
    int32_t GetEffectElementCount();
    int32_t GetEffectElementCapacity();
    uint32_t GetEffectElementChecksum();
    uint16_t GetFirstEffectId();
    uint16_t GetNextEffectId(uint16_t id);
    uint16_t GetPreviousEffectId(uint16_t id);
    uint16_t GetEffectIdAt(int32_t index);
    uint16_t FindEffectIdByOrder(int32_t order);
    int32_t HasEffect(uint16_t id);
    const EffectDescriptor* FindEffect(uint16_t id);
    int32_t GetEffectCount();
    int32_t GetEffectCapacity();
    uint32_t GetEffectChecksum();

    // Advances every effect and light by n whole ticks of 50 ms and
    // destroys what finished: the effects' and lights' part of the frame
    // update.
    void UpdateEffects(int32_t n);
    // Destroys every effect and every light (level end).
    void DestroyAllEffectsAndLights();
    // The bridge map: one cell a tile, all 0; 0 when it cannot be made.
    int32_t CreateBridgeMap(int32_t width, int32_t height);
    void FreeBridgeMap();

    // Lights: a light from an effect's or a thing's light block (null when
    // the block has no light), the light a handle names, destroying through
    // a handle (which becomes 0).
    CLight* CreateLightFromBlock(const CFixedVector& position, const EffectLightBlock& block, int32_t intensity,
                                 uint16_t player);
    CLight* MakeLight(const CFixedVector& position, int32_t red, int32_t green, int32_t blue, int32_t intensity,
                      int32_t radius, uint32_t flags);
    void DestroyLightHandle(uint16_t& handle);
    CLight* FindLight(const void* light) const;
    // The first light of a point's tile list standing exactly at the point
    // (with one of flag's bits when flag is not 0).
    CLight* FindLightAtPoint(const CFixedVector& point, uint32_t flag);
    // A light that an effect or a permanent light slot keeps.
    bool IsKeptLight(const CLight* light) const;
    CEffect* FindEffectObject(const void* effect) const;
    // A block of the effect heap for a bridge thing, aligned to 8 bytes
    // (the heap aligns to 4), and its return; null when the heap is full.
    void* AllocThing(size_t size);
    void FreeThing(void* thing);

    // The resource loading (BridgeResources.cpp): the ten "InGameDigit%d"
    // textures (1 when all loaded; Attach fails otherwise) and their release;
    // one bitmap file into the shared buffer and BitmapSurface.
    int32_t LoadDigitTextures();
    void FreeDigitTextures();
    bool ReadBitmapFile(const char* fileName);
    QvSurface BitmapSurface;           // the last bitmap loaded; pixels in the shared buffer

    // ---- The world's engine messages (BridgeMessages.cpp) ----
    // A tile's look after the world changed it: a dig mark the tile can no
    // longer carry goes, its lights are recomputed, its room-surface mark
    // cleared and its minimap colour refreshed.
    void RefreshTile(int32_t column, int32_t row);
    // The redraw request for a rectangle of tiles: engine message 6 to this
    // bridge's own ProcessEngineMessage (so the engine sees it too).
    void SendAreaChanged(int32_t left, int32_t top, int32_t width, int32_t height);
    // The bridge-map size the message handlers and marks work on.
    void MarkMapSize(int32_t& width, int32_t& height);

    // ---- The local player's commands (BridgeCommands.cpp) ----
    // Writes value into the mark of every markable tile of a rectangle
    // (corners in any order; clipped to the map), then redraws it.
    void SetTileMarks(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Writes value into the marks of the connected valuable diggable tiles
    // from a start tile (a scan-line fill over at most 256 x 256 tiles).
    void SetConnectedTileMarks(int32_t x, int32_t y, int32_t value);
    // The room-placement feedback of a command of type 47: 1, or 0 when the
    // rectangle is too large for the scratch grid.
    int32_t ShowRoomPlacement(const PlayerCommand& command);

    // ---- The frame update's small operations (BridgeFrame.cpp) ----
    // A reveal circle of duration turns round a tile (radius capped at 7).
    int32_t SetRevealCircle(int32_t duration, int32_t x, int32_t y, int32_t radius);
    void StartCameraBump() { CameraBump = -1500; }
    // Frames of shake are added up to the 32-bit limit; none below 0.
    void AddShake(int32_t frames)
    {
        CameraShake = int32_t(std::clamp<int64_t>(int64_t(CameraShake) + frames, 0, INT32_MAX));
    }
    // Moves a point by the screen shake when frames of shake remain.
    void ApplyShake(CFixedVector& point);
    // A random unblocked tile near (x, y) within r tiles, from its own
    // seed: 1 and the tile, or 0.
    int32_t FindFreeTileNear(int32_t x, int32_t y, int32_t r, int32_t* outX, int32_t* outY);
    // The effect-rate byte for a frame rate: 50 .. 255.
    static uint8_t EffectRateFor(int32_t framesPerSecond);

    bool IsConnected() const { return Connected != 0; }
    CEngineInterface* GetNext() const { return Next; }
    // The 3-D engine's tile cache flush (its player command 103): every
    // tile it has built is rebuilt from the bridge at its next refresh.
    void FlushTileCache();

    // ---- The bridge map and the tile geometry (BridgeMap.cpp,
    // BridgeTilePieces.cpp, BridgeRoomPieces.cpp) ----
    // A world point whose x and y are not negative and whose tile lies on
    // the bridge map; a tile on it (unsigned comparison).
    int32_t IsPointOnBridgeMap(const CFixedVector& point) const;
    int32_t IsTileOnBridgeMap(int32_t column, int32_t row) const;
    // The tile mark (bit 13) and the door flag (bit 15) of a cell; off the
    // map a read answers 0 and a write is ignored.
    void SetTileMark(int32_t column, int32_t row, int32_t on);
    int32_t IsDoorCell(int32_t column, int32_t row);
    void SetDoorCell(int32_t column, int32_t row, int32_t on);
    // The tile's description into the one record, its address to out: 1,
    // or 0 off the map (out untouched).
    int32_t GetTileGeometry(int32_t column, int32_t row, TileGeometry** out);
    // The geometry pass (lightsOnly 0) or the lights of a tile outside the
    // visible set (1); the tile's terrain to terrainOut (may be null).
    int32_t BuildTileBlock(int32_t column, int32_t row, int32_t lightsOnly, const TerrainDefinition** terrainOut);
    // The pieces of a tile shown with a terrain.
    void BuildTilePieces(int32_t column, int32_t row, const TerrainDefinition* terrain, BridgeTilePieces& pieces);
    void BuildTerrainPieces(int32_t column, int32_t row, int32_t unseen, const TerrainDefinition& terrain,
                            BridgeTilePieces& pieces);
    void BuildBlobPieces(int32_t column, int32_t row, const TerrainDefinition& terrain, BridgeTilePieces& pieces,
                         uint8_t mask);
    void BuildWallQuarters(int32_t column, int32_t row, const TerrainDefinition& terrain, BridgeTilePieces& pieces);
    void BuildRoomPieces(int32_t column, int32_t row, const MapElement& tile, const TerrainDefinition& roomTerrain,
                         BridgeTilePieces& pieces);
    void BuildRoomWalls(int32_t column, int32_t row, const TerrainDefinition& roomTerrain, BridgeTilePieces& pieces);
    // The tile's light when its terrain emits one: 1 when nothing was to
    // submit or the engine took it, 0 when the engine refused it.
    int32_t ShowTileLight(int32_t column, int32_t row);
    // Seen: the tile is revealed (owner word bit 13), in the reveal circle,
    // or the camera is in a ground mode. Off the map: not seen.
    int32_t IsTileSeen(int32_t column, int32_t row);
    // Entry p (0..4) of a player's first (set 0) or second (set 1) wall
    // set; 0 for none.
    virtual uint32_t GetWallSetPiece(uint16_t owner, int32_t set, int32_t piece);

    // ---- CEngineWorldView: what the engine reads of the game ----
    bool GetCameraView(EngineCameraView& out) override;
    int32_t GetMapWidth() override;
    int32_t GetMapHeight() override;
    bool IsTileOnMap(int32_t column, int32_t row) override;
    bool IsTileBlocked(int32_t column, int32_t row) override;
    bool GetTileFlags(int32_t column, int32_t row, uint8_t& flagByte, uint16_t& ownerWord) override;
    uint16_t GetWorldLocalPlayerId() override;
    // What the engine's pick asks of the things under a screen point.
    bool IsThingAlive(uint16_t tag) override;
    bool IsThingCreature(uint16_t tag) override;
    bool IsThingObject(uint16_t tag) override;
    uint16_t PickThingNearPoint(int32_t x, int32_t y, int32_t filter) override;
    int32_t GetPickedThingKind(uint16_t tag, int32_t exact) override;
    int32_t IsTextWindowAllowed() override;
    void GetMapPanelSize(int32_t& width, int32_t& height) override;
    int32_t GetMapPanelTexture() override;
    // What the generated tile meshes read (game/bridge/BridgeTileView.cpp).
    uint32_t GetResourceHandle(const ResourceReference* resource) override;
    bool GetTileRoomWord(int32_t column, int32_t row, uint16_t& roomWord) override;
    bool GetTileWallShape(int32_t column, int32_t row, uint8_t bytes[8]) override;
    bool IsPointObstructed(int32_t x, int32_t y, int32_t z) override;
    bool IsPointBlocked(int32_t x, int32_t y, int32_t z) override;
    bool IsDoorAtPoint(int32_t x, int32_t y, int32_t z) override;
    int32_t GetGlobalVariable(int32_t id) override;
    // What the engine draws of a thing and of its overhead icons
    // (game/bridge/ThingView.cpp).
    bool DescribeThing(CRenderInfo* thing, EngineThingFacts& out) override;
    bool DescribeOverheadIcons(CRenderInfo* thing, EngineIconFacts& out) override;

    // Members, in order.
    BridgeDefinitionTable<EffectElementDescriptor> EffectElements;
    BridgeDefinitionTable<EffectDescriptor> Effects;
    int32_t FrameCounter = 0;          // +1 a rendered frame; 0 after Connect
    int32_t Connected = 0;
    CEngineInterface* Next = nullptr;  // receives the forwarded calls
    BridgeCommandHandler CommandTable[kBridgeCommandTableSize] = {};
    BridgeMessageHandler MessageTable[kBridgeMessageTableSize] = {};
    // The bridge map: one 16-bit cell a tile.
    int32_t MapAllocated = 0;
    uint16_t* MapCells = nullptr;
    int32_t MapWidth = 0;
    int32_t MapHeight = 0;
    CEffect* EffectList = nullptr;
    CLight* LightList = nullptr;
    // The level's permanent lights (bridge-thing handles, 0 none).
    uint16_t HandLight = 0;
    uint16_t LevelLight1 = 0;
    uint16_t LevelLight2 = 0;
    ResourceReference LightReferences[2];
    ResourceReference* DigitReferences = nullptr;
    // The torch resources.
    uint32_t TorchFlameTexture = 0;
    ResourceReference TorchFlameReference;
    uint32_t WallTorchTexture = 0;
    ResourceReference WallTorchReference;
    uint16_t TorchLight = 0;
    uint32_t TorchSoundBank = 0;
    uint32_t TorchSound = 0;           // 0 none playing
    uint32_t CeilingTexture = 0;
    ResourceReference CeilingReference;
    CCamera Camera;
    // The frame update's state.
    uint32_t EffectTickTime = 0;       // milliseconds
    int32_t CameraBump = 0;
    int32_t CameraShake = 0;
    int32_t BlinkTimer = 0;
    int32_t RevealCircle = 0;
    CSmallHeap EffectHeap;             // every effect and light
    CSmallHeap SecondHeap;             // made and destroyed with it; unused
    float Gamma = 1.0f;                // the colour ramp's gamma, 0.5 .. 2.0
    CColourRamp ColourRamp;            // reset at attach; takes SetGamma
    CWaterGrid WaterGrid;              // the rippling window round the camera
    int32_t LastRenderTurn = 0;
    int32_t LastRenderFraction = 0;    // 1/256 of a turn
    int32_t CurrentTurn = 0;
    int32_t CurrentFraction = 0;
    uint32_t LastRenderTime = 0;       // milliseconds
    char ResourcePrefix[32] = {};
    int32_t EffectsOff = 0;            // nonzero: CreateEffectIfVisible makes nothing
    uint32_t Seed = 0;                 // the bridge's own random seed
    uint8_t EffectRate = 255;          // 50 .. 255: scales the emitters that ask for it
    // The level's default torch look (colour 0..511, intensity, radius in
    // world units) until the world's global variables carry it.
    uint16_t DefaultTorchColour[3] = {255, 160, 64};
    int32_t DefaultTorchIntensity = 128;
    int32_t DefaultTorchRadius = 4096;

    // ---- The frame update, the commands and the messages ----
    int32_t MapReady = 0;              // set by level start, cleared by level end
    int32_t ScanX = 0;                 // the dig-mark upkeep's tile cursor
    int32_t ScanY = 0;
    int32_t BlinkState = 0;            // toggled every 200 ms
    uint32_t PreviousRenderTime = 0;   // milliseconds; the render before the last
    // The reveal circle: active flag, start and end turn, the tile
    // rectangle (right and bottom exclusive), the redraw area and the
    // radius in tiles (0 .. 7).
    int32_t RevealStart = 0;
    int32_t RevealEnd = 0;
    QvBox RevealRect;
    int16_t RevealArea[4] = {};        // left, top, right, bottom
    int32_t RevealRadius = 0;
    uint32_t FreeTileSeed = 1;         // FindFreeTileNear's own seed
    uint32_t LastFlashTint = 0;        // milliseconds of the last accepted tint 8
    int32_t FlashTintSeen = 0;
    // The ambient record: attached while a level's map exists; message 20
    // stores its values (nothing reads them further).
    struct AmbientRecord {
        int32_t Attached = 0;
        int32_t Active = 0;
        int32_t Interval = 0;          // milliseconds
        int32_t Id = 0;                // 0 stopped
        int32_t Value1 = 0;
        int32_t Value2 = 0;
        uint32_t Time = 0;             // milliseconds
    };
    AmbientRecord Ambient;
    // The highlighted thing's look, kept for the frame it is drawn
    // highlighted and restored exactly after it.
    uint16_t SavedHighlightTag = 0;
    CRenderInfo SavedHighlightRender;
    // The tile geometry's state.
    TileGeometry TileGeometryRecord;   // what GetTileGeometry fills
    int32_t TranslucentWater = 0;      // the video setting, taken at Attach
    // The sides of the selection rectangle the marker light shows on the
    // tile last submitted: bit 0 top, 1 bottom, 2 left, 3 right, plus 0x10,
    // plus 0x20 in the second highlight style.
    uint8_t SelectionMarkerSides = 0;
    // The shared wall sets by piece number (0..4): solid walls and other
    // walls, for a tile whose owner has no mesh of its own for the piece
    // (GetWallSetPiece asks the owner first).
    uint32_t WallSetPieces[2][5] = {};
    // Heart objects (type 13) whose pending sound was played, until their
    // pending bit is seen clear again, and the time of the last one
    // (milliseconds; shared by all of them).
    std::vector<uint16_t> SoundedHeartTags;
    uint32_t HeartSoundTime = 0;
    int32_t HeartSoundPlayed = 0;

    // The two heaps' sizes in bytes (a test makes one fail with 0).
    size_t EffectHeapBytes = kBridgeEffectHeapBytes;
    size_t SecondHeapBytes = kBridgeSecondHeapBytes;

    // ---- The players' torches (presentation, never saved) ----
    // A player's torch look, which starts as the level's, and the handles
    // of the wall torches the player's walls carry.
    struct PlayerTorch {
        uint16_t Player = 0;
        uint16_t Colour[3] = {};       // 0..511
        int32_t Radius = 0;            // world units
        int32_t Intensity = 0;
        ResourceReference Resource;    // drawn when OwnMesh is set
        int32_t OwnMesh = 0;
        int32_t PatternOn = 0;         // 0: the level's row and column rule
        int32_t RowPattern = 0;        // parity of the torch rows; negative: none
        int32_t ColumnPattern = 1;     // parity of the torch columns; negative: none
        std::vector<uint16_t> Lights;  // registered torch handles
    };
    std::vector<PlayerTorch> PlayerTorches;
    // The player's record, made from the level's look on first use; null
    // for player 0.
    PlayerTorch* GetPlayerTorch(uint16_t player);
    // The torch registry: a player's wall torch comes and goes.
    void RegisterTorchLight(uint16_t player, uint16_t light);
    void DropTorchLight(uint16_t player, uint16_t light);
    // The torch colour of a tile's owner, or the level's for an unowned
    // tile (0).
    void GetTorchColour(uint16_t owner, uint16_t colour[3]);
};

template <class Record>
const Record* BridgeDefinitionTable<Record>::Find(uint16_t id) const
{
    int64_t index = std::min<int64_t>(int64_t(id) - 1, int64_t(Records.size()) - 1);
    for (; index >= 0; --index) {
        const uint16_t here = Records[size_t(index)].Id;
        if (here == id)
            return &Records[size_t(index)];
        if (here < id)
            return nullptr;
    }
    return nullptr;
}

// The program's one bridge, and the connected one (null while none is).
CBridge& GetBridge();
CBridge* GetConnectedBridge();
