#include "game/things/DeadBody.h"

#include <algorithm>

#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ObjectSounds.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/things/Trap.h"
#include "game/world/MapElement.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

using worldcommand::LiveRoom;

constexpr int32_t kAnimationBody = 41;
constexpr uint8_t kBodyAnimationId = 7;
constexpr int32_t kSampleFlies = 338;
constexpr int32_t kSampleGone = 244;
constexpr int32_t kEffectSink = 329;
constexpr int32_t kEffectRot = 52;
constexpr int32_t kEffectGraveyard = 200;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomCombatPit = 16;
constexpr uint8_t kRoomGraveyard = 14;
constexpr uint32_t kTerrainNoRotEffect = 0x80;   // terrain flag bit 7
constexpr int32_t kSinkStep = 1024;
constexpr int32_t kSettleStep = 512;
// The engine's dead-body material.
constexpr int32_t kDeadBodyMaterial = 4;
// Game seconds a body lies outside a room before it is gone, when no level
// is attached (the level's value otherwise).
constexpr int32_t kDeadBodyLifetimeSeconds = 120;

CRoom* RoomUnder(const CFixedVector& p, MapElement** tileOut)
{
    CWorld* world = GetCurrentWorld();
    *tileOut = nullptr;
    if (!world || !thingmap::IsOnMap(p))
        return nullptr;
    MapElement* tile = world->GetMapElement(p.x >> 12, p.y >> 12);
    *tileOut = tile;
    return tile->GetRoom();
}

bool KeepsBodies(const CRoom* room)
{
    return room && (room->TypeId == kRoomPrison || room->TypeId == kRoomCombatPit);
}

} // namespace

void CDeadBody::LoadFliesBank()
{
    LoadObjectSoundBank();
}

void CDeadBody::Init(const CFixedVector& position, uint16_t angle, uint8_t level)
{
    CMovingThing::Init(kThingDeadBody);
    CWorld* world = GetCurrentWorld();
    TypeData = world ? world->GetCreatureType(CreatureTypeId) : nullptr;
    MoveTo(position);
    LastPosition = position;
    Angle = LastAngle = uint16_t(angle & 2047);
    AddToMapWho(0);
    SetPlayer(NeutralPlayerId);
    Health = GlobalSecondsAsTurns(kVariableDeadBodyLifetime, kDeadBodyLifetimeSeconds, GetTurnsPerSecond());
    // A level byte from the level data outside 1..10 is clamped.
    Level = uint8_t(std::clamp<int32_t>(level, 1, 10));
    RoomId = 0;
    RelocatingMode = kBodyLying;
    InfernoEffects = 0;
    FliesSound = 0;
    StopBeingDragged();
    if (TypeData)
        RenderInfo.SetAnimation(&TypeData->Animations[kAnimationBody], 4096, kBodyAnimationId, 0);
    RenderInfo.SetOwnerTag(TagId);
    RenderInfo.SetEffectOverride(kDeadBodyMaterial, 0, 0);
    RenderInfo.FlagBits = uint8_t(RenderInfo.FlagBits & ~kRenderLoop);
}

uint16_t CDeadBody::Release()
{
    RenderInfo.SetOwnerTag(0);
    FliesSound = PlayThingSample(FliesSound, ObjectFliesSoundBank, kSampleGone, Position);
    CWorld* world = GetCurrentWorld();
    if (world && !world->IsGameOver()) {
        MapElement* tile = nullptr;
        CRoom* room = RoomUnder(Position, &tile);
        if (room && room->TypeId == kRoomCombatPit && tile->IsRoomPlacementTile())
            world->CreateEffectAt(kEffectGraveyard, PlayerId, Position, 0, nullptr);
    }
    if (CRoom* room = LiveRoom(RoomId)) {
        // A body let go while a saved game is read (the world it is read
        // into empties its level's things) is cleared away, not decayed.
        if (room->TypeId == kRoomGraveyard && !(world && (world->Status & kWorldReadingSavedGame)))
            room->DecomposeBody(this);
        room->RemoveDeadBody(this);
    }
    RoomId = 0;
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

uint16_t CDeadBody::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyDeadBody(TagId) : 0;
}

int32_t CDeadBody::Remove()
{
    Destroy();
    return 1;
}

int32_t CDeadBody::RestoreLinks()
{
    RestoreRoomLink(this);
    return 1;
}

void CDeadBody::SetOwner(uint16_t playerTag)
{
    if (CRoom* room = LiveRoom(RoomId))
        room->RemoveDeadBody(this);
    RemoveFromPlayer();
    SetPlayer(playerTag);
}

int32_t CDeadBody::IsOnPlayerTile(uint16_t playerTag) const
{
    if (!thingmap::IsOnMap(Position))
        return 0;
    const uint16_t owner = thingmap::TileOwnerAt(Position);
    return owner == playerTag || owner == NeutralPlayerId ? 1 : 0;
}

int32_t CDeadBody::Process()
{
    CWorld* world = GetCurrentWorld();
    if (!world)
        return 1;
    if (!BeingDragged) {
        LastPosition = Position;
        LastAngle = Angle;
        RenderInfo.Advance();
    }
    CPlayer* local = world->GetPlayer(world->GetLocalPlayerId());
    if (local && local->CreaturePossessed != 0) {
        FliesSound = FliesSound ? MoveThingSound(FliesSound, Position)
                                : PlayThingSample(0, ObjectFliesSoundBank, kSampleFlies, Position);
    }
    MapElement* tile = nullptr;
    CRoom* room = RoomUnder(Position, &tile);
    if (RelocatingMode == kBodySinking) {
        CFixedVector point = Position;
        point.z -= kSinkStep;
        if (point.z < 0) {
            RelocatingMode = kBodyRising;
            point.z = 0;
            int32_t column = 0;
            int32_t row = 0;
            if (KeepsBodies(room) && tile->IsRoomPlacementTile() && room->GetRandomFreeTilePosition(&column, &row)) {
                point.x = column * 4096 + 1024;
                point.y = row * 4096 + 1024;
                LastPosition = point;
                Angle = LastAngle = 768;
                MoveToWithoutFloorCheck(point);
                world->CreateEffectAt(kEffectSink, PlayerId, Position, 0, nullptr);
                return 1;
            }
        }
        MoveToWithoutFloorCheck(point);
        return 1;
    }
    if (RelocatingMode == kBodyRising) {
        CFixedVector point = Position;
        point.z = std::min(point.z + kSinkStep, 4096);
        if (point.z == 4096)
            RelocatingMode = kBodyLying;
        MoveToWithoutFloorCheck(point);
        return 1;
    }
    if (KeepsBodies(room) && tile->IsRoomPlacementTile()) {
        world->CreateEffectAt(kEffectSink, PlayerId, Position, 0, nullptr);
        RelocatingMode = kBodySinking;
        return 1;
    }
    if (TypeData) {
        const int32_t size = GetLevelScaled(TypeData->Scale, kLevelTableScale, Level);
        const int32_t scale = int32_t((int64_t(Level) + 15) * 256 * size / 4096);
        RenderInfo.Scale = RenderInfo.SecondScale = scale;
        RenderInfo.ScaleStep = RenderInfo.SecondScaleStep = 0;
    }
    const bool rotEffect = !(tile && (tile->GetTerrain().Flags & kTerrainNoRotEffect));
    if (rotEffect && ((world->GetGameTurn() - 6u * TagId) & 15u) == 0)
        world->CreateEffectAt(kEffectRot, PlayerId, Position, 0, nullptr);
    if (!BeingDragged) {
        if (tile && !room)
            --Health;
        const int32_t floor = world->GetFloorHeightAtPoint(Position);
        if (Position.z > floor) {
            CFixedVector point = Position;
            point.z = std::max(point.z - kSettleStep, floor);
            MoveTo(point);
        } else if (room && room->TypeId == kRoomGraveyard) {
            --Health;
        }
    }
    RenderInfo.Advance();
    return 1;
}

int32_t CDeadBody::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(CreatureTypeId);
    out.U8(Level);
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    WriteMovingPart(out);
    out.U16(RoomId);
    out.I32(RelocatingMode);
    out.I32(BeingDragged);
    out.I32(InfernoEffects);
    return WriteRecord(file, out);
}

int32_t CDeadBody::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kPositionBlockSize + kPhysicalPartSize + kMovingPartSize + kDeadBodyOwnSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    ByteReader own(bytes + sizeof bytes - kDeadBodyOwnSize, size_t(kDeadBodyOwnSize));
    own.Skip(2);
    const int32_t mode = own.I32();
    if (mode < kBodyLying || mode > kBodyRising) {
        LogMessage("CDeadBody::Load: body %d: Relocating Mode %d (0 to 2)\n", TagId, mode);
        return 0;
    }
    MoveToWithoutFloorCheck(point);
    // A body moves without a floor check while it sinks and rises, so its
    // floor height is the one of the tile where it last moved with one,
    // not always the one under it: the saved value stands (world units).
    FloorHeight = ByteReader(bytes + kPositionBlockSize - 2, 2).I16();
    ReadPhysicalPart(in);
    ReadMovingPart(in);
    RoomId = in.U16();
    RelocatingMode = in.I32();
    BeingDragged = in.I32();
    InfernoEffects = in.I32();
    return 1;
}

void CDeadBody::Dump()
{
    DumpPhysical();
    LogMessage("    RoomNode (%d, %d)\n", RoomNode.Previous, RoomNode.Next);
    LogMessage("    TypeId %d\n", CreatureTypeId);
    LogMessage("    Level %d\n", Level);
    LogMessage("    RoomId %d\n", RoomId);
    LogMessage("    Relocating Mode %d\n", RelocatingMode);
    LogMessage("    BeingDragged %d\n", BeingDragged);
    LogMessage("    InfernoEffects %d\n", InfernoEffects);
}
