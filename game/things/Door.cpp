#include "game/things/Door.h"

#include <algorithm>

#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/ByteStream.h"
#include "library/IntMath.h"
#include "library/Log.h"
#include "library/SineTable.h"

namespace {

// Samples of the door type's bank.
constexpr int32_t kSamplePlaced = 242;
constexpr int32_t kSampleDestroyed = 244;
constexpr int32_t kSampleOpens = 231;
constexpr int32_t kSampleCloses = 232;
constexpr int32_t kSampleLocked = 233;
constexpr int32_t kSampleUnlocked = 234;
constexpr int32_t kSampleShoots = 235;

using worldcommand::LiveObject;
constexpr int32_t kPushForce = 128;
constexpr int32_t kLockedPushSpeed = 8192;
constexpr uint32_t kCreatureTypeFlagBit0 = 1u << 0;
constexpr int32_t kGroupFighting = 22;
// The blueprint looks (engine materials).
constexpr int32_t kBlueprintMaterial = 1;
// Game seconds a picked lock stands open when no level is attached (the
// level's value otherwise).
constexpr int32_t kLockPickSeconds = 10;

CWorld* World()
{
    return GetCurrentWorld();
}

int32_t Now()
{
    CWorld* world = World();
    return world ? int32_t(world->GetGameTurn()) : 0;
}

MapElement* TileOf(const CFixedVector& p)
{
    CWorld* world = World();
    if (!world || !thingmap::IsOnMap(p))
        return nullptr;
    return world->GetMapElement(p.x >> 12, p.y >> 12);
}

void SendTileMessage(int32_t id, int32_t column, int32_t row, int32_t second, int32_t third)
{
    CWorld* world = World();
    if (!world)
        return;
    GameMessage message;
    message.Id = id;
    message.Param1 = column | (row << 16);
    message.Param2 = second;
    message.Param3 = third;
    world->SendEngineMessage(message);
}

template <class Visit>
void ForEachCreatureOnTile(int32_t column, int32_t row, Visit&& visit)
{
    CWorld* world = World();
    if (!world || !world->Map.IsTileOnMap(column, row))
        return;
    MapElement* element = world->GetMapElement(column, row);
    WalkTagList<CThing>(element->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (thing->Type == kThingCreature)
            visit(*static_cast<CCreature*>(thing));
    });
}

// The frame change of a starting door animation: 4096 x 4096 over the
// record's turns for the whole animation; 4095 when that is 0.
int32_t DoorFrameChange(const AnimationRecord& record)
{
    const uint32_t frames = AnimationFrameCount(record);
    const uint32_t main = AnimationMainFrameCount(record);
    const uint32_t turns = frames == 0 ? 0u : (main * uint32_t(GetTurnsPerSecond())) / frames;
    return turns == 0 ? 4095 : int32_t((4096u * 4096u) / turns);
}

} // namespace

// --- Lifecycle ---

void CDoor::Init(const CFixedVector& position, uint16_t player, int32_t direction, bool loading)
{
    CPhysicalThing::Init(kThingDoor);
    CWorld* world = World();
    TypeData = world ? world->GetDoorType(TypeId) : nullptr;
    MoveTo(position);
    AddToMapWho(0);
    SetPlayer(player);
    Health = TypeData ? TypeData->MaxHealth : 0;
    DoorPosition = 8192;
    LightId = 0;
    KeyLockedObjectTag = 0;
    FrameObjectTag = 0;
    TimeSinceLastShot = Now();
    Blueprint = 1;
    DoorOpen = 0;
    DoorLock = 0;
    LockPickedTimer = 0;
    NextHealthGainTick = 0;
    Orientation = uint8_t(direction);
    RenderInfo.SetOwnerTag(TagId);
    if (TypeData) {
        const int32_t standing = (TypeData->Flags & kDoorFlagNoOpening) ? 2 : 4;
        RenderInfo.SetAnimation(&TypeData->Animations[standing], 4096, 1, 1);
    }
    Angle = direction == 1 ? 0 : 512;
    if (!loading && thingmap::IsOnMap(Position)) {
        UpdateTileFlags(this, 0);
        MapElement* tile = TileOf(Position);
        tile->OwnerWord = uint16_t(tile->OwnerWord | kOwnerDoor);
        SendTileMessage(kMessageTileChanged, Position.x >> 12, Position.y >> 12, 1, 0);
    }
    UpdateAppearance();
    SoundHandle = 0;
    SecondSoundHandle = PlayThingSample(0, TypeData ? TypeData->SoundBank : 0, kSamplePlaced, Position);
}

uint16_t CDoor::Release()
{
    SoundHandle = PlayThingSample(SoundHandle, TypeData ? TypeData->SoundBank : 0, kSampleDestroyed, Position);
    SecondSoundHandle = 0;
    RenderInfo.SetOwnerTag(0);
    CWorld* world = World();
    MapElement* tile = TileOf(Position);
    if (world && !world->IsGameOver() && tile) {
        const int32_t column = Position.x >> 12;
        const int32_t row = Position.y >> 12;
        tile->OwnerWord = uint16_t(tile->OwnerWord & ~kOwnerDoor);
        SendTileMessage(kMessageTileChanged, column, row, 1, 0);
        if (CObject* frame = LiveObject(FrameObjectTag))
            frame->Kill();
        FrameObjectTag = 0;
        if (TypeData && (TypeData->Flags & kDoorFlagHidden)) {
            SendTileMessage(kMessageDoorOnTile, column, row, 0, PlayerId);
            world->Map.SetDoorFlag(column, row, 0);
        }
    }
    LightId = 0;
    UpdateTileFlags(this, 0);
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

uint16_t CDoor::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyDoor(TagId) : 0;
}

int32_t CDoor::Remove()
{
    Destroy();
    return 1;
}

int32_t CDoor::RestoreLinks()
{
    // The tile's door bit comes back with a saved map; a thing block read
    // on its own (its release cleared the bit) needs it set again.
    if (MapElement* tile = thingmap::IsOnMap(Position) ? TileOf(Position) : nullptr)
        tile->OwnerWord = uint16_t(tile->OwnerWord | kOwnerDoor);
    // An open door leaves its tile passable, as its turn does while open.
    UpdateTileFlags(this, (Blueprint || DoorOpen) ? 0 : 1);
    UpdateAppearance();
    return 1;
}

void CDoor::SetOwner(uint16_t playerTag)
{
    UpdateTileFlags(this, 0);
    RemoveFromPlayer();
    SetPlayer(playerTag);
    UpdateTileFlags(this, Blueprint ? 0 : 1);
}

// --- Tile byte, lock, looks ---

void CDoor::SetBlueprint(CDoor* door, int32_t flag)
{
    if (!door)
        return;
    door->Blueprint = flag;
    UpdateTileFlags(door, flag ? 0 : 1);
    door->UpdateAppearance();
}

void CDoor::UpdateTileFlags(CDoor* door, int32_t closed)
{
    if (!door || !thingmap::IsOnMap(door->Position))
        return;
    CWorld* world = World();
    const int32_t column = door->Position.x >> 12;
    const int32_t row = door->Position.y >> 12;
    if (closed) {
        const CPlayer* owner = door->GetOwner();
        uint8_t shape = uint8_t((owner ? owner->Number & 15 : 0) << 4);
        if ((door->TypeData && (door->TypeData->Flags & kDoorFlagNoOpening)) || door->DoorLock != 0)
            shape |= 4;
        if (world->Map.HasDoorFlag(column, row))
            shape |= 2;
        SetNavigationTileShape(column, row, shape);
    } else if (GetNavigationTileShape(column, row) >= 16) {
        SetNavigationTileShape(column, row, kShapeFloor);
    }
}

void CDoor::SetLocked(CDoor* door, int32_t lock)
{
    if (!door || door->Blueprint || lock < 0 || lock > kDoorLocked)
        return;
    door->SoundHandle = PlayThingSample(door->SoundHandle, door->TypeData ? door->TypeData->SoundBank : 0,
                                        lock ? kSampleLocked : kSampleUnlocked, door->Position);
    door->DoorLock = lock;
    if (!thingmap::IsOnMap(door->Position))
        return;
    const int32_t column = door->Position.x >> 12;
    const int32_t row = door->Position.y >> 12;
    const uint8_t shape = GetNavigationTileShape(column, row);
    // Only a closed door's byte carries the lock bit.
    if (shape >= 16)
        SetNavigationTileShape(column, row, uint8_t(lock ? shape | 4 : shape & ~4));
}

void CDoor::StartLockPickedTimer(CDoor* door)
{
    if (door)
        door->LockPickedTimer = GlobalSecondsAsTurns(kVariableLockPickTime, kLockPickSeconds, GetTurnsPerSecond());
}

void CDoor::UpdateAppearance()
{
    CWorld* world = World();
    const uint16_t local = world ? world->GetLocalPlayerId() : 0;
    CObject* frame = LiveObject(FrameObjectTag);
    if (Blueprint) {
        RenderInfo.StateByte = PlayerId == local ? uint8_t(RenderInfo.StateByte | kRenderVisible)
                                                 : uint8_t(RenderInfo.StateByte & ~kRenderVisible);
        const bool show = PlayerId == local || ((world ? world->GetGameTurn() : 0) & 1) == 0;
        if (show) {
            RenderInfo.SetEffectMaterial(kBlueprintMaterial, 0);
            if (frame)
                frame->RenderInfo.SetEffectMaterial(kBlueprintMaterial, 0);
        } else {
            RenderInfo.ClearEffectMaterial();
            if (frame)
                frame->RenderInfo.ClearEffectMaterial();
        }
        RenderInfo.Tint[3] = 255;
        return;
    }
    RenderInfo.StateByte = uint8_t(RenderInfo.StateByte | kRenderVisible);
    RenderInfo.ClearEffectMaterial();
    if (frame)
        frame->RenderInfo.ClearEffectMaterial();
    RenderInfo.Tint[3] = 128;
}

int32_t CDoor::ShouldShowHealth()
{
    if (!(RenderInfo.StateByte & kRenderVisible) || !RenderInfo.Animation ||
        !(RenderInfo.Animation->Flags & kAnimationPresent))
        return 0;
    CWorld* world = World();
    CPlayer* local = world ? world->GetPlayer(world->GetLocalPlayerId()) : nullptr;
    if (local && local->CreaturePossessed != 0)
        return IsEngineViewThing() ? 1 : 0;
    if (local && PlayerId != local->TagId && TypeData && (TypeData->Flags & kDoorFlagHidden) &&
        thingmap::IsOnMap(Position) && world->Map.HasDoorFlag(Position.x >> 12, Position.y >> 12))
        return 0;
    if (local && PlayerId == local->TagId)
        return CPhysicalThing::ShouldShowHealth();
    return 1;
}

// --- The turn ---

void CDoor::PushOutOfTile()
{
    CWorld* world = World();
    const int32_t column = Position.x >> 12;
    const int32_t row = Position.y >> 12;
    static constexpr int32_t kSides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    bool open[4];
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t x = column + kSides[i][0];
        const int32_t y = row + kSides[i][1];
        CFixedVector centre{x * 4096 + 2048, y * 4096 + 2048, 0};
        // Off the map a side is blocked.
        open[i] = !world->IsTileBlocked(x, y) && !world->Map.IsPointInDoorFrame(centre, nullptr);
    }
    CFixedVector push{column * 4096 + 2048, row * 4096 + 2048, 0};
    if (!open[0]) push.y -= 2048;
    if (!open[1]) push.x += 2048;
    if (!open[2]) push.y += 2048;
    if (!open[3]) push.x -= 2048;
    ForEachCreatureOnTile(column, row, [&](CCreature& creature) {
        int64_t dx = int64_t(creature.Position.x) - push.x;
        int64_t dy = int64_t(creature.Position.y) - push.y;
        if (!open[0] && !open[2])
            dy = 0;
        if (!open[3] && !open[1])
            dx = 0;
        CFixedVector force;
        const uint32_t length = IntSqrt(uint32_t(std::min<int64_t>(dx * dx + dy * dy, 0xFFFFFFFFll)));
        if (length == 0) {
            force.x = int32_t((int64_t(kPushForce) * SineOf(creature.Angle)) >> 16);
            force.y = int32_t(-((int64_t(kPushForce) * CosineOf(creature.Angle)) >> 16));
        } else {
            force.x = int32_t(dx * kPushForce / int64_t(length));
            force.y = int32_t(dy * kPushForce / int64_t(length));
        }
        creature.AddForceVelocity(force);
    });
}

void CDoor::StartDoorAnimation(int32_t record, uint8_t id)
{
    const int32_t reached = RenderInfo.CurrentFrame;
    const AnimationRecord& animation = TypeData->Animations[record];
    RenderInfo.SetAnimation(&animation, 0, id, 1);
    RenderInfo.FlagBits = uint8_t(RenderInfo.FlagBits & ~kRenderLoop);
    RenderInfo.LastFrame = RenderInfo.CurrentFrame = 4096 - reached;
    RenderInfo.FrameChange = DoorFrameChange(animation);
}

bool CDoor::DecideOpen(int32_t& wantLock)
{
    if (LockPickedTimer > 0)
        return true;
    const int32_t column = Position.x >> 12;
    const int32_t row = Position.y >> 12;
    if (DoorLock == kDoorLocked) {
        wantLock = 1;
        ForEachCreatureOnTile(column, row, [&](CCreature& creature) {
            if (creature.IsDying())
                return;
            int32_t a = 0;
            if (Orientation == 0)
                a = (creature.Position.x & 4095) <= 2048 ? 1536 : 512;
            else
                a = (creature.Position.y & 4095) <= 2048 ? 0 : 1024;
            creature.ForceVelocity.x = int32_t((int64_t(kLockedPushSpeed) * SineOf(a)) >> 16);
            creature.ForceVelocity.y = int32_t(-((int64_t(kLockedPushSpeed) * CosineOf(a)) >> 16));
            creature.ForceVelocity.z = 0;
        });
        return false;
    }
    CPlayer* owner = GetOwner();
    if (!owner)
        return false;
    auto allowed = [&](CCreature& creature) {
        if (creature.PlayerId == NeutralPlayerId || creature.IsDying() || !owner->IsAlliedWith(creature.PlayerId))
            return false;
        const bool bit0 = creature.TypeData && (creature.TypeData->TypeFlags & kCreatureTypeFlagBit0);
        return DoorLock == 0 || (DoorLock == 1 && !bit0) || (DoorLock == 2 && bit0);
    };
    bool open = false;
    ForEachCreatureOnTile(column, row, [&](CCreature& creature) {
        if (DoorLock != 0 && creature.PlayerId != NeutralPlayerId && !creature.IsDying() &&
            owner->IsAlliedWith(creature.PlayerId))
            wantLock = 1;
        if (allowed(creature))
            open = true;
    });
    const int32_t dx = Orientation == 1 ? 0 : 1;
    const int32_t dy = Orientation == 1 ? 1 : 0;
    for (int32_t side = -1; side <= 1; side += 2)
        ForEachCreatureOnTile(column + side * dx, row + side * dy, [&](CCreature& creature) {
            if (allowed(creature))
                open = true;
        });
    return open;
}

void CDoor::UpdateLockObject(bool wanted)
{
    CObject* lock = LiveObject(KeyLockedObjectTag);
    if (!wanted) {
        if (lock)
            lock->Kill();
        KeyLockedObjectTag = 0;
        return;
    }
    if (lock)
        return;
    KeyLockedObjectTag = 0;
    ThingManager* manager = GetThingManager();
    CObject* made = nullptr;
    // A refused object leaves the door without one; it is tried again.
    if (!manager || !TypeData || !manager->CreateObject(TypeData->LockObjectType, PlayerId, Position, &made) || !made)
        return;
    made->Angle = Angle;
    made->LastAngle = Angle;
    KeyLockedObjectTag = made->TagId;
    MapElement* tile = TileOf(Position);
    if (tile && tile->HasDoorFlag())
        made->RenderInfo.StateByte = uint8_t(made->RenderInfo.StateByte & ~kRenderVisible);
}

void CDoor::Shoot()
{
    CWorld* world = World();
    const int32_t column = Position.x >> 12;
    const int32_t row = Position.y >> 12;
    CCreature* found = nullptr;
    for (int32_t y = row - 2; y <= row + 2 && !found; ++y) {
        for (int32_t x = column - 2; x <= column + 2 && !found; ++x) {
            if (!world->Map.IsTileOnMap(x, y))
                continue;
            CFixedVector centre{x * 4096 + 2048, y * 4096 + 2048, Position.z};
            if (!world->Map.IsLineClear(Position, centre, 0, 1))
                continue;
            CThing* thing = nullptr;
            if (world->GetMapElement(x, y)->FindOtherPlayersCreature(PlayerId, &thing))
                found = TagCast<CCreature>(thing);
        }
    }
    if (!found || DoorOpen)
        return;
    // The trap type must exist: a door type may name one the level lacks.
    const TrapTypeData* trap = world->GetTrapType(TypeData->TrapType);
    if (!trap)
        return;
    CPlayer* owner = GetOwner();
    if (!owner || !owner->HasEnoughMana(trap->ManaCost)) {
        if (trap->NoManaEffect != 0)
            world->CreateEffectAt(trap->NoManaEffect, PlayerId, Position, int16_t(Angle), nullptr);
        return;
    }
    ThingManager* manager = GetThingManager();
    CFixedVector launch = Position;
    launch.z += 2048;
    CShot* shot = nullptr;
    // A refused shot costs nothing and does not reload.
    if (!manager || !manager->CreateShot(trap->ShotTypeId, PlayerId, launch, 0, &shot, 1) || !shot)
        return;
    if (shot->TypeData && (shot->TypeData->Flags & kShotTrapLaunches)) {
        CFixedVector aim = found->Position;
        aim.z += found->GetHeight() / 2;
        shot->LaunchTowards(aim);
    }
    shot->CastByThingId = TagId;
    shot->TargetThing = found->TagId;
    shot->SetTargetPosition(found->Position);
    shot->Data1 = trap->ShotData1;
    shot->Data2 = trap->ShotData2;
    SoundHandle = PlayThingSample(SoundHandle, trap->SoundBank, kSampleShoots, Position);
    owner->AddMana(-trap->ManaCost);
    owner->AddOneShotManaLoss(trap->ManaCost);
    TimeSinceLastShot = Now() + trap->RechargeTime;
}

void CDoor::RevealToEnemies()
{
    CWorld* world = World();
    CPlayer* owner = GetOwner();
    if (!owner)
        return;
    const int32_t column = Position.x >> 12;
    const int32_t row = Position.y >> 12;
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        if (!owner->IsEnemyOf(player->TagId))
            return;
        WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            CCreature& creature = *static_cast<CCreature*>(thing);
            const int64_t dx = int64_t(creature.Position.x) - Position.x;
            const int64_t dy = int64_t(creature.Position.y) - Position.y;
            if (!(dx * dx / 4096 + dy * dy / 4096 < 65536) || creature.State.GetGroup() == kGroupFighting ||
                !creature.IsAvailableToFight() || !thingmap::IsLineClear(creature.Position, Position))
                return;
            creature.AttackSpecificCreature(TagId);
            SendTileMessage(kMessageDoorOnTile, column, row, 0, PlayerId);
            world->Map.SetDoorFlag(column, row, 0);
            UpdateTileFlags(this, 1);
        });
    });
}

int32_t CDoor::Process()
{
    CWorld* world = World();
    if (!world || !TypeData)
        return 1;
    const DoorTypeData& type = *TypeData;
    const int32_t now = Now();
    if (!IsDead() && now > NextHealthGainTick && type.HealthGain != 0) {
        const int32_t amount = std::min<int32_t>(int32_t(type.MaxHealth) - Health, type.HealthGain);
        if (amount != 0)
            ChangeHealth(amount, ModifyingPlayerId, 0);
        NextHealthGainTick += GetTurnsPerSecond();
    }
    if (Blueprint)
        UpdateAppearance();
    if (LockPickedTimer > 0)
        --LockPickedTimer;
    MapElement* tile = TileOf(Position);
    if (!tile || tile->GetOwnerTag() != PlayerId) {
        if (Blueprint) {
            if (CPlayer* owner = GetOwner())
                owner->Blueprints.Remove(TagId);
        }
        Health = 0;
    }
    if (!Blueprint && !DoorOpen && tile)
        PushOutOfTile();
    if (type.Flags & kDoorFlagNoOpening) {
        if (IsDead()) {
            if (type.DeathEffect != 0 && !Blueprint)
                world->CreateEffectAt(type.DeathEffect, PlayerId, Position, int16_t(Angle), nullptr);
        } else if (!Blueprint) {
            SoundHandle = MoveThingSound(SoundHandle, Position);
            SecondSoundHandle = MoveThingSound(SecondSoundHandle, Position);
        }
        return 1;
    }
    if (tile) {
        const int32_t column = Position.x >> 12;
        const int32_t row = Position.y >> 12;
        const bool walls = Orientation == 1
                               ? world->IsTileBlocked(column - 1, row) && world->IsTileBlocked(column + 1, row)
                               : world->IsTileBlocked(column, row - 1) && world->IsTileBlocked(column, row + 1);
        if (!walls)
            Kill();
    }
    if (IsDead()) {
        if (CObject* lock = LiveObject(KeyLockedObjectTag))
            lock->Kill();
        KeyLockedObjectTag = 0;
        if (type.DeathEffect != 0 && !Blueprint)
            world->CreateEffectAt(type.DeathEffect, PlayerId, Position, int16_t(Angle), nullptr);
        return 1;
    }
    if (DoorOpen && RenderInfo.AnimationId != 1)
        StartDoorAnimation(3, 1);
    else if (!DoorOpen && RenderInfo.AnimationId != 0)
        StartDoorAnimation(4, 0);
    else
        RenderInfo.Advance();
    if (!Blueprint) {
        int32_t wantLock = 0;
        const int32_t open = DecideOpen(wantLock) ? 1 : 0;
        if (open != DoorOpen) {
            DoorOpen = open;
            UpdateTileFlags(this, DoorOpen ? 0 : 1);
            SoundHandle = PlayThingSample(SoundHandle, type.SoundBank, DoorOpen ? kSampleOpens : kSampleCloses,
                                          Position);
        }
        UpdateLockObject(wantLock != 0);
    }
    if (type.TrapType != 0 && now >= TimeSinceLastShot && !Blueprint)
        Shoot();
    SoundHandle = MoveThingSound(SoundHandle, Position);
    SecondSoundHandle = MoveThingSound(SecondSoundHandle, Position);
    if (DoorOpen && !Blueprint && (type.Flags & kDoorFlagHidden))
        RevealToEnemies();
    return 1;
}

// --- Record ---

int32_t CDoor::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(TypeId);
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    out.U16(KeyLockedObjectTag);
    out.U16(FrameObjectTag);
    out.I32(TimeSinceLastShot);
    out.I32(Blueprint);
    out.I32(DoorOpen);
    out.I32(DoorLock);
    out.I32(LockPickedTimer);
    out.U8(Orientation);
    out.I32(NextHealthGainTick);
    return WriteRecord(file, out);
}

int32_t CDoor::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kPositionBlockSize + kPhysicalPartSize + kDoorOwnSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    ByteReader own(bytes + kPositionBlockSize + kPhysicalPartSize, size_t(kDoorOwnSize));
    own.Skip(16);
    const int32_t lock = own.I32();
    own.Skip(4);
    const uint8_t direction = own.U8();
    if (lock < 0 || lock > kDoorLocked || direction > 2) {
        LogMessage("CDoor::Load: door %d: DoorLock %d or DoorDirection %d out of range\n", TagId, lock, direction);
        return 0;
    }
    SetPosition(point);
    ReadPhysicalPart(in);
    KeyLockedObjectTag = in.U16();
    FrameObjectTag = in.U16();
    TimeSinceLastShot = in.I32();
    Blueprint = in.I32();
    DoorOpen = in.I32();
    DoorLock = in.I32();
    LockPickedTimer = in.I32();
    Orientation = in.U8();
    NextHealthGainTick = in.I32();
    return 1;
}

void CDoor::Dump()
{
    DumpPhysical();
    LogMessage("    TypeId %d\n", TypeId);
    LogMessage("    DoorPosition %d\n", DoorPosition);
    LogMessage("    KeyLockedObjectTag %d\n", KeyLockedObjectTag);
    LogMessage("    FrameObjectTag %d\n", FrameObjectTag);
    LogMessage("    TimeSinceLastShot %d\n", TimeSinceLastShot);
    LogMessage("    Blueprint %d\n", Blueprint);
    LogMessage("    DoorOpen %d\n", DoorOpen);
    LogMessage("    DoorLock %d\n", DoorLock);
    LogMessage("    LockPickedTimer %d\n", LockPickedTimer);
    LogMessage("    DoorDirection %d\n", Orientation);
    LogMessage("    NextHealthGainTick %d\n", NextHealthGainTick);
}
