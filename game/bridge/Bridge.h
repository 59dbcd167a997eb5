#pragma once
// CBridge: the game-side engine interface that the game manager attaches,
// in front of the 3-D engine. It acts at once on the player commands and
// engine messages its two tables name, keeps what is shown but not
// simulated (the camera, effects, lights, the bridge map, the effect
// definitions), and forwards every other operation, slot for slot, to the
// next engine interface. It is also what the engine reads of the game
// (CEngineWorldView).
#include <cstdint>

#include "engine/ColourRamp.h"
#include "engine/EngineInterface.h"
#include "engine/EngineWorldView.h"
#include "game/bridge/Camera.h"
#include "game/bridge/WaterGrid.h"
#include "game/world/ResourceReference.h"
#include "library/SmallHeap.h"

class CBridge;
class CBridgeThing;

// A player-command handler and an engine-message handler of the bridge.
using BridgeCommandHandler = void (*)(CBridge& bridge, const PlayerCommand& command);
using BridgeMessageHandler = void (*)(CBridge& bridge, const GameMessage& message);

inline constexpr int32_t kBridgeCommandTableSize = 138;   // by player command type
inline constexpr int32_t kBridgeMessageTableSize = 23;    // by engine message id
inline constexpr size_t kBridgeEffectHeapBytes = 1048576;  // effects and lights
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

// An effect or effect-element definition table's header.
struct BridgeDefinitionTable {
    void* Records = nullptr;
    uint32_t Allocated = 0;
    uint32_t Used = 0;
    uint32_t Checksum = 0;
};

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
    int32_t CreateLightFromDescriptor(int32_t descriptor, const CFixedVector& position, int32_t radius,
                                      uint32_t flags, void** light) override;
    int32_t CreateLight(const CFixedVector& position, int32_t red, int32_t green, int32_t blue, int32_t intensity,
                        int32_t radius, uint32_t flags, void** light) override;
    void DestroyLight(void* light) override;
    void RemoveLightAtPoint(const CFixedVector& position) override;
    void* GetFirstLight() override;
    void RemoveLightsOnTile(int32_t column, int32_t row) override;
    void RecalculateTileLighting(int32_t column, int32_t row, int32_t flag) override;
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
    const MapElement* GetMapTile(int32_t column, int32_t row) override;
    uint16_t* GetBridgeCellAtPoint(const CFixedVector& point) override;
    uint16_t* GetBridgeCell(int32_t column, int32_t row) override;
    int32_t BuildTileBlock(int32_t column, int32_t row, int32_t mode) override;
    int32_t BuildTileBlockFull(int32_t column, int32_t row, int32_t outside) override;
    void GetBridgeMapSize(int32_t* width, int32_t* height) override;
    int32_t FindNearestWorldPoint(int32_t column, int32_t row, int32_t* entry) override;

    // ---- CBridge's own ----
    virtual const char* GetResourcePrefix();
    // The effect-element and effect tables: record counts and a record by
    // index (null past the count).
    virtual int32_t GetEffectElementCount();
    virtual const void* GetEffectElement(int32_t index);
    virtual int32_t GetEffectCount();
    virtual const void* GetEffect(int32_t index);

    bool IsConnected() const { return Connected != 0; }
    CEngineInterface* GetNext() const { return Next; }

    // ---- CEngineWorldView: what the engine reads of the game ----
    bool GetCameraView(EngineCameraView& out) override;
    int32_t GetMapWidth() override;
    int32_t GetMapHeight() override;
    bool IsTileOnMap(int32_t column, int32_t row) override;
    bool IsTileBlocked(int32_t column, int32_t row) override;
    bool GetTileFlags(int32_t column, int32_t row, uint8_t& flagByte, uint16_t& ownerWord) override;
    uint16_t GetWorldLocalPlayerId() override;
    int32_t IsTextWindowAllowed() override;
    void GetMapPanelSize(int32_t& width, int32_t& height) override;
    // What the generated tile meshes read (game/bridge/BridgeTileView.cpp).
    uint32_t GetResourceHandle(const ResourceReference* resource) override;
    bool GetTileRoomWord(int32_t column, int32_t row, uint16_t& roomWord) override;
    bool GetTileWallShape(int32_t column, int32_t row, uint8_t bytes[8]) override;
    bool IsPointObstructed(int32_t x, int32_t y, int32_t z) override;
    bool IsPointBlocked(int32_t x, int32_t y, int32_t z) override;
    bool IsDoorAtPoint(int32_t x, int32_t y, int32_t z) override;
    int32_t GetGlobalVariable(int32_t id) override;

    // Members, in order.
    BridgeDefinitionTable EffectElements;
    BridgeDefinitionTable Effects;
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
    CBridgeThing* EffectList = nullptr;
    CBridgeThing* LightList = nullptr;
    // The level's permanent lights (bridge-thing indices, 0 none).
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

    // The two heaps' sizes in bytes (a test makes one fail with 0).
    size_t EffectHeapBytes = kBridgeEffectHeapBytes;
    size_t SecondHeapBytes = kBridgeSecondHeapBytes;
};

// The program's one bridge, and the connected one (null while none is).
CBridge& GetBridge();
CBridge* GetConnectedBridge();
