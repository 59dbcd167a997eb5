/*
 * Sits between the game and the next engine interface: a command or message first runs the
 * bridge's own handler, looked up by number in a table, and is then passed on to Next. Other
 * operations are either forwarded to Next or answered from the bridge's camera, cell map and the
 * game's world. Connect must succeed first, as it fills the tables, makes the heaps and sets Next;
 * Attach then loads definitions and textures through Next. Detach undoes Attach, and Disconnect
 * drops the heaps and Next. Queries about the world go through GameManager, which may be null.
 */
#include "game/bridge/Bridge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/ProceduralThing.h"
#include "engine/ProceduralTileMesh.h"
#include "game/loop/GameManager.h"
#include "game/pc/PlayerInterface.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Surface.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"

namespace {

// Does not own the bridge. Connect sets it only after both heaps are made, and Disconnect and the
// destructor clear it only if it still points to the bridge concerned.
CBridge* g_connectedBridge = nullptr;

QvBox ToBox(const QvRect& rect)
{
    return QvBox{rect.left, rect.top, rect.right, rect.bottom};
}

// A reference to one of the bridge's own textures: its scale words, the
// 16-bit value (kinds 1 to 3), kind, flag word and texture; valid because
// the kind is not 0.
void FillReference(ResourceReference& reference, int32_t kind, uint32_t texture, uint32_t flagWord, uint16_t value)
{
    reference.Clear();
    reference.SetParameterU32(0, 4096);
    // Kinds above 3 keep what Clear left in these two parameters and ignore value; the torch
    // flame, kind 5, takes this path.
    if (kind <= 3) {
        reference.SetParameterU32(4, 4096);
        reference.SetParameterU16(8, value);
    }
    reference.Kind = uint8_t(kind);
    // Bit 0 is set whatever the caller passes, so the wall torch's flag word 4 is stored as 5.
    reference.Flags = flagWord | 1u;
    reference.Handle = texture;
}

// Null when no game manager is set or it has no world, so callers test the result before using it.
CWorld* WorldOf(const CBridge& bridge)
{
    return bridge.GameManager ? bridge.GameManager->World : nullptr;
}

} // namespace

// The player-command handlers are in BridgeCommands.cpp and the
// engine-message handlers in BridgeMessages.cpp.

CBridge& GetBridge()
{
    // Built on the first call and destroyed at program exit, which is when its destructor runs.
    static CBridge bridge;
    return bridge;
}

CBridge* GetConnectedBridge()
{
    return g_connectedBridge;
}

CBridge::CBridge() = default;

CBridge::~CBridge()
{
    // The bridge-thing registry is not a member of the bridge, so a bridge that is not the
    // connected one must leave it alone.
    if (g_connectedBridge == this) {
        g_connectedBridge = nullptr;
        BridgeThings::Reset();
    }
    FreeDigitTextures();
    // The list entries live in EffectHeap, so the heads are dropped without a walk before the
    // heap's memory goes.
    EffectList = nullptr;
    LightList = nullptr;
    FreeBridgeMap();
    SecondHeap.Destroy();
    EffectHeap.Destroy();
}

// ---------------------------------------------------------------------------
// Connection.

int32_t CBridge::Connect(CEngineInterface* next)
{
    // A null argument is refused before anything is touched, so an existing connection survives
    // the call.
    if (!next)
        return 0;
    // Tearing down the old connection first releases its heaps and unhooks the old engine before
    // new ones are made.
    if (Connected)
        Disconnect();
    // Slots start as null because dispatch takes null to mean that the bridge has no handler.
    std::fill(std::begin(MessageTable), std::end(MessageTable), nullptr);
    // Id 0 ends the list, so type or id 0 cannot have a handler. The unsigned comparison drops
    // negative ids as well as large ones: -1 becomes 4294967295.
    for (const BridgeMessageEntry* entry = kBridgeMessageHandlers; entry->Id != 0; ++entry)
        if (uint32_t(entry->Id) < uint32_t(kBridgeMessageTableSize))
            MessageTable[entry->Id] = entry->Handler;
    std::fill(std::begin(CommandTable), std::end(CommandTable), nullptr);
    for (const BridgeCommandEntry* entry = kBridgeCommandHandlers; entry->Type != 0; ++entry)
        if (uint32_t(entry->Type) < uint32_t(kBridgeCommandTableSize))
            CommandTable[entry->Type] = entry->Handler;
    EffectList = nullptr;
    LightList = nullptr;
    BridgeThings::Reset();
    Seed = 1;
    // The engine's display-side seeds and shared animation start afresh
    // with each connection too, so that what a game shows never depends on
    // what an earlier game in the same process drew.
    EngineMeshSeed() = 1;
    GetProceduralThingState() = ProceduralThingState{};
    // Trails are kept by thing tag across frames; an earlier game's trail
    // under a tag this game reuses would be drawn on into it.
    ForgetThingTrails();
    FrameCounter = 0;
    BlinkTimer = 0;
    RevealCircle = 0;
    FreeTileSeed = 1;
    Ambient = AmbientRecord{};
    Ambient.Attached = 0;
    Camera.Bridge = this;
    Camera.Reset();
    const QvDisplayMode& mode = GetDisplay().CurrentMode();
    // The view rectangles start as the whole display mode; SetViewport and SetAlternateViewport
    // change them later.
    const QvBox screen{0, 0, mode.width, mode.height};
    Camera.SetViewRect(screen);
    Camera.SetCloseViewRect(screen);
    Camera.SetViewRectNow(screen);
    HandLight = 0;
    LevelLight1 = 0;
    LevelLight2 = 0;
    // Nothing is left connected when a heap cannot be made.
    if (!EffectHeap.Create(EffectHeapBytes) || !SecondHeap.Create(SecondHeapBytes)) {
        // The || does not try the second heap once the first has failed, so Destroy is also called
        // here on a heap that was not made.
        EffectHeap.Destroy();
        SecondHeap.Destroy();
        std::fill(std::begin(MessageTable), std::end(MessageTable), nullptr);
        std::fill(std::begin(CommandTable), std::end(CommandTable), nullptr);
        Camera.Bridge = nullptr;
        return 0;
    }
    // The links are made last, so a failed Connect leaves next without a pointer back to this
    // bridge and Connected at 0.
    Next = next;
    next->OuterInterface = this;
    g_connectedBridge = this;
    Connected = 1;
    return 1;
}

void CBridge::Disconnect()
{
    if (g_connectedBridge == this)
        g_connectedBridge = nullptr;
    std::fill(std::begin(MessageTable), std::end(MessageTable), nullptr);
    std::fill(std::begin(CommandTable), std::end(CommandTable), nullptr);
    // Another interface may have put itself in front of Next meanwhile; its link is left as it is.
    if (Next && Next->OuterInterface == this)
        Next->OuterInterface = nullptr;
    // The heap goes whole: every effect and light in it goes with it.
    EffectHeap.Destroy();
    SecondHeap.Destroy();
    EffectList = nullptr;
    LightList = nullptr;
    // These are handles into the registry that is reset below, so they must not outlive it.
    HandLight = LevelLight1 = LevelLight2 = TorchLight = 0;
    BridgeThings::Reset();
    FreeBridgeMap();
    Next = nullptr;
    Connected = 0;
}

// Needs a successful Connect, and GameManager set beforehand, since the pointer is handed to Next
// here. Returns 0 if Next refuses, a definition file cannot be read or a digit texture is missing.
int32_t CBridge::Attach(CVideoSettings* video)
{
    // Emptied before Next is asked, so a refused attach does not leave an earlier attach's
    // definitions behind.
    EffectElements.Clear();
    Effects.Clear();
    if (!Next || !Next->Attach(video))
        return 0;
    ColourRamp.Reset();
    const int32_t gammaLevel = video ? video->GammaLevel : 4096;
    // 4096 stands for gamma 1.0, also used when video is null. A level of 8192 gives 2.0, while
    // 1024 gives 0.25 and is raised to 0.5.
    SetGamma(std::clamp(float(gammaLevel) / 4096.0f, 0.5f, 2.0f));
    TranslucentWater = video ? video->TranslucentWater : 0;
    Next->GameManager = GameManager;
    // The two effect definition files from the data folder, then the
    // digit textures.
    char fileName[320];
    const char* dataFolder = GetSettings().Paths.EditorPath;
    // snprintf returns the length the full name needs, so a result of 320 or more means the name
    // was cut; such a name is not opened.
    if (std::snprintf(fileName, sizeof fileName, "%sEffectElements.vwd", dataFolder) >= int(sizeof fileName) ||
        !LoadEffectFile(fileName))
        return 0;
    if (std::snprintf(fileName, sizeof fileName, "%sEffects.vwd", dataFolder) >= int(sizeof fileName) ||
        !LoadEffectFile(fileName))
        return 0;
    if (!LoadDigitTextures())
        return 0;
    // Set to 0 before each load, so that a load that writes no handle leaves 0 and not the
    // previous texture. Unlike the digit textures, these loads do not decide whether Attach
    // succeeds.
    uint32_t texture = 0;
    LoadResourceByName("Torch1", 5, 0x20000, &texture, 1, 0);
    TorchFlameTexture = texture;
    FillReference(TorchFlameReference, 5, texture, 0, 0);
    TorchSoundBank = 0;
    // The game may run without a sound system; the bank then stays 0.
    if (CSoundSystemInterface* sound = GetSoundSystem())
        TorchSoundBank = uint32_t(sound->LoadSoundBank("GLOBAL\\", "OBJECT_TORCH"));
    TorchSound = 0;
    texture = 0;
    LoadResourceByName("VTorch", 3, 0x20004, &texture, 1, 0);
    WallTorchTexture = texture;
    FillReference(WallTorchReference, 3, texture, 4, 20);
    texture = 0;
    LoadResourceByName("Ceiling", 1, 0x20000, &texture, 1, 0);
    CeilingTexture = texture;
    FillReference(CeilingReference, 1, texture, 0, 0);
    EffectTickTime = GetTimerMilliseconds();
    CameraBump = 0;
    LastRenderTurn = 0;
    LastRenderFraction = 0;
    CurrentTurn = 0;
    CurrentFraction = 0;
    LastRenderTime = 0;
    EffectsOff = 0;
    SetEngineTextureReduction(video ? video->TextureReductionLevel : 0);
    return 1;
}

// Undoes Attach only: the handler tables, the heaps and Next stay until Disconnect. It belongs
// before Disconnect, while the effects and lights still have their heap.
void CBridge::Detach()
{
    // Nothing may point into the tables once they go.
    DestroyAllEffectsAndLights();
    EffectElements.Clear();
    Effects.Clear();
    SetHighlightBox(QvBox{}, 0);
    SetHighlightBox2(QvBox{}, 0);
    HighlightStyle = 0;
    for (int32_t i = 0; i < 4; ++i)
        HighlightWords[i] = 0;
    HighlightWords[4] = 1;
    if (Next) {
        Next->Detach();
        // Cleared after Next's own Detach, which can therefore still reach the game manager.
        Next->GameManager = nullptr;
    }
    FreeDigitTextures();
}

// ---------------------------------------------------------------------------
// Dispatch.

int32_t CBridge::HandlesWorldMessage(int32_t type)
{
    // Answers for the pair: 1 if the bridge has a handler for the type, otherwise whatever Next
    // says.
    if (uint32_t(type) < uint32_t(kBridgeCommandTableSize) && CommandTable[type])
        return 1;
    return Next ? Next->HandlesWorldMessage(type) : 0;
}

// Both sides may act on one command, the bridge first. The result is 1 even when neither has a
// handler, so it does not tell whether the command was used.
int32_t CBridge::ProcessWorldMessage(const PlayerCommand& command)
{
    if (uint32_t(command.Type) < uint32_t(kBridgeCommandTableSize) && CommandTable[command.Type])
        CommandTable[command.Type](*this, command);
    if (Next && Next->HandlesWorldMessage(command.Type))
        Next->ProcessWorldMessage(command);
    return 1;
}

// Goes straight to Next and past CommandTable, so no bridge handler runs for it.
void CBridge::FlushTileCache()
{
    PlayerCommand flush;
    flush.Type = kEngineCommandFlushTiles;
    if (Next && Next->HandlesWorldMessage(flush.Type))
        Next->ProcessWorldMessage(flush);
}

// The bridge's handler runs first, so Next gets the message after the bridge's state has changed.
// Next is not asked whether it handles the id: message 23, one past the table, still reaches it.
int32_t CBridge::ProcessEngineMessage(const GameMessage& message)
{
    if (uint32_t(message.Id) < uint32_t(kBridgeMessageTableSize) && MessageTable[message.Id])
        MessageTable[message.Id](*this, message);
    if (Next)
        Next->ProcessEngineMessage(message);
    return 0;
}

// RenderFrame is in BridgeFrame.cpp.

void CBridge::SetViewport(const QvRect& rect)
{
    // Kept in the camera and not forwarded; the engine can read the camera's ViewRect through
    // GetCameraView.
    Camera.SetViewRectNow(ToBox(rect));
}

void CBridge::SetAlternateViewport(const QvRect& rect)
{
    Camera.SetCloseViewRect(ToBox(rect));
}

// ---------------------------------------------------------------------------
// Forwarded, slot for slot.

int32_t CBridge::BeginFrame()
{
    // With no next interface the forwarded calls do nothing and answer 0, apart from those with a
    // fallback of their own.
    return Next ? Next->BeginFrame() : 0;
}

int32_t CBridge::EndFrame()
{
    return Next ? Next->EndFrame() : 0;
}

int32_t CBridge::Begin2D()
{
    return Next ? Next->Begin2D() : 0;
}

int32_t CBridge::End2D()
{
    return Next ? Next->End2D() : 0;
}

int32_t CBridge::PickScreenPoint(int32_t x, int32_t y, int32_t option, PickResult& result)
{
    // Without Next the base class decides what result holds, where a bare 0 would leave it as the
    // caller had it. The qualified call is not virtual, so it cannot come back to this override.
    return Next ? Next->PickScreenPoint(x, y, option, result) : CEngineInterface::PickScreenPoint(x, y, option, result);
}

int32_t CBridge::PickScreenPoint2D(int32_t x, int32_t y, PickResult& result)
{
    return Next ? Next->PickScreenPoint2D(x, y, result) : CEngineInterface::PickScreenPoint2D(x, y, result);
}

int32_t CBridge::Spare15(int32_t a, int32_t b, int32_t c)
{
    return Next ? Next->Spare15(a, b, c) : 0;
}

int32_t CBridge::LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle,
                                    int32_t option, int32_t meshFlags)
{
    if (!Next) {
        // Clears the caller's handle so that no stale value passes for a loaded resource; a null
        // handle is accepted here.
        if (handle)
            *handle = 0;
        return 0;
    }
    return Next->LoadResourceByName(name, kind, flags, handle, option, meshFlags);
}

int32_t CBridge::CreateTexture(const char* name, int32_t width, int32_t height, uint32_t flags, uint32_t* index)
{
    return Next ? Next->CreateTexture(name, width, height, flags, index)
                : CEngineInterface::CreateTexture(name, width, height, flags, index);
}

int32_t CBridge::CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* thing)
{
    return Next ? Next->CreatePrimitive2D(x, y, depth, thing) : 0;
}

void CBridge::Spare19(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    if (Next)
        Next->Spare19(a, b, c, d, e);
}

void CBridge::ShowLocalPlayerEffect(uint16_t player, const CFixedVector& position, int32_t value, int32_t flag)
{
    // Other players' events are dropped, and so are negative values; 0 is still shown.
    if (player != GetLocalPlayerId() || value < 0)
        return;
    CEffect* effect = nullptr;
    // Value is stored once the effect exists, so code that runs during creation does not see it.
    // Both the result and the pointer are tested before the write.
    if (CreateEffectAt(flag == 0 ? 22 : 364, player, position, 0, &effect) && effect)
        effect->Value = value;
}

int32_t CBridge::UpdateTexture(uint32_t texture, const QvSurface* surface, int32_t flag)
{
    return Next ? Next->UpdateTexture(texture, surface, flag) : 0;
}

void CBridge::Set2DViewport(const QvRect& rect)
{
    if (Next)
        Next->Set2DViewport(rect);
}

void CBridge::SetEnvironmentMapping(int32_t value)
{
    if (Next)
        Next->SetEnvironmentMapping(value);
}

int32_t CBridge::IsGammaControlAvailable()
{
    return Next ? Next->IsGammaControlAvailable() : 0;
}

void CBridge::SetGamma(float gamma)
{
    // Stored as given and not forwarded; Attach narrows its value to 0.5 to 2.0 before calling.
    Gamma = gamma;
    ColourRamp.SetGamma(gamma);
}

void CBridge::SetPickFilter(int32_t value)
{
    if (Next)
        Next->SetPickFilter(value);
}

int32_t CBridge::IsSphereVisible(const CFixedVector& position, int32_t radius)
{
    return Next ? Next->IsSphereVisible(position, radius) : 0;
}

void CBridge::Spare28(int32_t count, const uint8_t* creatureTypeIds)
{
    if (Next)
        Next->Spare28(count, creatureTypeIds);
}

int32_t CBridge::SetResourcePrefix(const char* prefix)
{
    // At most 31 characters, always terminated.
    const size_t length = prefix ? strnlen(prefix, sizeof ResourcePrefix - 1) : 0;
    // The empty literal stands in for a null prefix because memcpy must not be given a null
    // pointer, even for 0 bytes.
    std::memcpy(ResourcePrefix, prefix ? prefix : "", length);
    ResourcePrefix[length] = '\0';
    // Next gets the shortened copy, not the caller's string. Without Next the result counts the
    // terminator: "abc" gives 4, and a 40-character prefix, cut to 31, gives 32.
    return Next ? Next->SetResourcePrefix(ResourcePrefix) : int32_t(length) + 1;
}

const char* CBridge::GetResourcePrefix()
{
    return ResourcePrefix;
}

int32_t CBridge::InitialiseDevice()
{
    return Next ? Next->InitialiseDevice() : 0;
}

uint16_t CBridge::GetLocalPlayerId()
{
    // Next's id takes precedence; the bridge's own field is answered only while there is no Next.
    // GetWorldLocalPlayerId asks the world instead.
    return Next ? Next->GetLocalPlayerId() : LocalPlayerId;
}

void CBridge::SetLocalPlayerId(uint16_t id)
{
    // The id is kept by Next, so without one the call changes nothing.
    if (Next)
        Next->SetLocalPlayerId(id);
}

uint16_t CBridge::GetViewPlayerId()
{
    return Next ? Next->GetViewPlayerId() : ViewPlayerId;
}

void CBridge::SetViewPlayerId(uint16_t id)
{
    if (Next)
        Next->SetViewPlayerId(id);
}

int32_t CBridge::WorldToScreen(const CFixedVector& position, int32_t* x, int32_t* y)
{
    return Next ? Next->WorldToScreen(position, x, y) : CEngineInterface::WorldToScreen(position, x, y);
}

int32_t CBridge::GetEffectMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position, int32_t* count)
{
    return Next ? Next->GetEffectMeshPoint(thing, pointId, position, count)
                : CEngineInterface::GetEffectMeshPoint(thing, pointId, position, count);
}

int32_t CBridge::GetThingMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position, int32_t* count)
{
    return Next ? Next->GetThingMeshPoint(thing, pointId, position, count)
                : CEngineInterface::GetThingMeshPoint(thing, pointId, position, count);
}

// ---------------------------------------------------------------------------
// The bridge's own: effects, lights, camera, bridge map. Effects and lights
// are made once their tables are built; until then nothing is made.

int32_t CBridge::GetCameraMode()
{
    return Camera.Mode;
}

CCamera* CBridge::GetCamera()
{
    // Points to a member, so it stays valid as long as the bridge and must not be deleted.
    return &Camera;
}

const MapElement* CBridge::GetMapTile(int32_t column, int32_t row)
{
    CWorld* world = WorldOf(*this);
    // The world checks the coordinates before the element is fetched, so callers may ask for tiles
    // beyond the edge and need only test for null.
    return world && world->IsTileOnMap(column, row) ? world->GetMapElement(column, row) : nullptr;
}

uint16_t* CBridge::GetBridgeCellAtPoint(const CFixedVector& point)
{
    // A tile is 4096 units wide, so x = 10000 falls in column 2. The shift rounds downward: -1
    // gives column -1, which GetBridgeCell refuses, where a division would give 0.
    return GetBridgeCell(point.x >> 12, point.y >> 12);
}

uint16_t* CBridge::GetBridgeCell(int32_t column, int32_t row)
{
    if (!MapCells || column < 0 || row < 0 || column >= MapWidth || row >= MapHeight)
        return nullptr;
    // Cells lie row by row: on a map 85 wide, column 3 of row 2 is cell 173. The pointer leads
    // into the live map, so writes change it, and it ends with FreeBridgeMap.
    return MapCells + size_t(row) * size_t(MapWidth) + size_t(column);
}

void CBridge::GetBridgeMapSize(int32_t* width, int32_t* height)
{
    if (width)
        *width = MapWidth;
    if (height)
        *height = MapHeight;
}

// IsTileInRevealCircle and FindNearestWorldPoint are in BridgeFrame.cpp.

// ---------------------------------------------------------------------------
// What the engine reads of the game.

bool CBridge::GetCameraView(EngineCameraView& out)
{
    // Starting from defaults keeps the path fields at their default values when the camera follows
    // no path.
    out = EngineCameraView{};
    out.Mode = Camera.Mode;
    out.ViewLeft = Camera.ViewRect.left;
    out.ViewTop = Camera.ViewRect.top;
    out.ViewRight = Camera.ViewRect.right;
    out.ViewBottom = Camera.ViewRect.bottom;
    out.Target = Camera.GetViewPosition();
    out.Orientation = Camera.Orientation;
    out.Distance = Camera.Distance;
    out.Zoom = Camera.ProjectionScale;
    out.ViewRange = Camera.ViewRadius;
    out.LockCount = Camera.LockCount;
    out.ViewFlags = Camera.GetViewFlags();
    if (Camera.PathPoints && Camera.PathPointCount > 0) {
        const int32_t last = Camera.PathPointCount - 1;
        // Keeps both keys inside the path. With 4 points, index 1 gives keys 1 and 2, and index 3
        // gives key 3 twice, so the view holds at the end instead of reading past it.
        const int32_t from = std::clamp(Camera.PathIndex, 0, last);
        const int32_t to = std::min(from + 1, last);
        // One index reads all four path arrays, so each needs PathPointCount entries; only
        // PathPoints is tested for null.
        auto key = [this](int32_t index) {
            EngineCameraView::PathKey k;
            k.Position = Vector3{Camera.PathPoints[index][0], Camera.PathPoints[index][1], Camera.PathPoints[index][2]};
            k.Orientation = Camera.PathOrientations[index];
            k.FieldOfView = Camera.PathFieldsOfView[index];
            k.Range = Camera.PathViewValues[index];
            return k;
        };
        out.PathFrom = key(from);
        out.PathTo = key(to);
        // The keys go out unblended together with the fraction, which leaves the interpolation to
        // the reader.
        out.PathFraction = Camera.PathFraction;
        out.PathOffset = Vector3{Camera.PathOffset[0], Camera.PathOffset[1], Camera.PathOffset[2]};
    }
    return true;
}

int32_t CBridge::GetMapWidth()
{
    CWorld* world = WorldOf(*this);
    // The world's own size, not the bridge map's, which GetBridgeMapSize returns.
    return world ? int32_t(world->GetMapWidth()) : 0;
}

int32_t CBridge::GetMapHeight()
{
    CWorld* world = WorldOf(*this);
    return world ? int32_t(world->GetMapHeight()) : 0;
}

bool CBridge::IsTileOnMap(int32_t column, int32_t row)
{
    CWorld* world = WorldOf(*this);
    return world && world->IsTileOnMap(column, row);
}

bool CBridge::IsTileBlocked(int32_t column, int32_t row)
{
    CWorld* world = WorldOf(*this);
    // Also false when there is no world, so false alone does not prove that the tile exists.
    return world && world->IsTileBlocked(column, row);
}

bool CBridge::GetTileFlags(int32_t column, int32_t row, uint8_t& flagByte, uint16_t& ownerWord)
{
    // Zeroed first, so a caller that ignores a false result reads 0 and not old values.
    flagByte = 0;
    ownerWord = 0;
    const MapElement* element = GetMapTile(column, row);
    if (!element)
        return false;
    flagByte = element->FlagByte;
    ownerWord = element->OwnerWord;
    return true;
}

uint16_t CBridge::GetWorldLocalPlayerId()
{
    CWorld* world = WorldOf(*this);
    return world ? world->GetLocalPlayerId() : 0;
}

int32_t CBridge::IsTextWindowAllowed()
{
    CPlayerInterface* playerInterface = GameManager ? GameManager->PlayerInterface : nullptr;
    return playerInterface ? playerInterface->IsTextWindowAllowed() : 0;
}

int32_t CBridge::GetMapPanelTexture()
{
    CPlayerInterface* playerInterface = GameManager ? GameManager->PlayerInterface : nullptr;
    // No panel is reported as -1, not 0, unlike the neighbouring queries.
    return playerInterface ? playerInterface->GetMapPanelTexture() : -1;
}

void CBridge::GetMapPanelSize(int32_t& width, int32_t& height)
{
    CPlayerInterface* playerInterface = GameManager ? GameManager->PlayerInterface : nullptr;
    // Both outputs are written in either case; 0 by 0 means there is no player interface.
    width = playerInterface ? playerInterface->MapPanelWidth : 0;
    height = playerInterface ? playerInterface->MapPanelHeight : 0;
}
