// The shot's life: creation, launch, the per-turn process, sub-shots, the
// event dispatch to the shot processes, the end, the record and the dump.
// The hit test and the damage rules are in ShotHits.cpp, the processes in
// ShotProcess.cpp.
#include "game/things/Shot.h"

#include <algorithm>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/bridge/BridgeThingFollow.h"
#include "game/bridge/Effect.h"
#include "game/loop/GameManager.h"
#include "game/things/ShotMath.h"
#include "game/things/ShotProcess.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/IntMath.h"
#include "library/Log.h"
#include "library/SineTable.h"
#include "sound/SoundSystem.h"

namespace {

// The product is formed in 64 bits and 16 fraction bits are dropped, so a table value of 65536
// keeps the value whole: 1600 with 32768 gives 800.
int32_t Product16(int64_t value, int32_t table)
{
    return int32_t((value * table) >> 16);
}

} // namespace

// --- Small helpers ---

CThing* CShot::LiveThing(uint16_t tag)
{
    // A kept tag can outlive its thing, so the alive check has to come before the table lookup.
    // Tag 0 means no thing.
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}

CCreature* CShot::LiveCreature(uint16_t tag)
{
    CThing* thing = LiveThing(tag);
    return thing && thing->Type == kThingCreature ? static_cast<CCreature*>(thing) : nullptr;
}

void CShot::PlaySample(int32_t sample)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !TypeData)
        return;
    const int32_t at[3] = {Position.x, Position.y, Position.z};
    // The old handle goes in and the new one replaces it, so SoundHandle follows just the latest
    // sample played here. Process moves that sound along with the shot.
    SoundHandle = sound->PlaySoundAt(SoundHandle, TypeData->SoundBank, sample, at);
}

CEffect* CShot::CreateEffectHere(uint16_t effect)
{
    CWorld* world = GetCurrentWorld();
    CEffect* made = nullptr;
    if (effect != 0 && world && !world->CreateEffectAt(effect, PlayerId, Position, int16_t(Angle), &made))
        made = nullptr;
    return made;
}

// --- Slots ---

uint16_t CShot::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyShot(TagId) : 0;
}

int32_t CShot::Remove()
{
    // The manager empties itself before a saved game is read: the shot goes
    // without its end-of-life area damage.
    m_quietRelease = true;
    Destroy();
    return 1;
}

int32_t CShot::GetWidth()
{
    // Size is half the extent: a Size of 100 gives a width of 200. GetHeight uses the same rule.
    return TypeData ? 2 * int32_t(TypeData->Size) : 0;
}

int32_t CShot::GetHeight()
{
    return TypeData ? 2 * int32_t(TypeData->Size) : 0;
}

int32_t CShot::IgnoresWallHits()
{
    return TypeData && (TypeData->Flags & kShotBounces) ? 1 : 0;
}

int32_t CShot::IsLobbed()
{
    return TypeData && (TypeData->Flags & kShotLobbed) ? 1 : 0;
}

int32_t CShot::IsFlying()
{
    // A type without mass counts as flying, and so does a shot without a type record.
    return !TypeData || TypeData->Mass == 0 ? 1 : 0;
}

// --- Creation and launch ---

void CShot::Init(const CFixedVector& position, uint16_t angle, uint16_t player, int32_t launchSound)
{
    CMovingThing::Init(kThingShot);
    CWorld* world = GetCurrentWorld();
    // TypeData may stay null for an unknown TypeId. The code below then falls back to zeros, and
    // the first Process call ends the shot.
    TypeData = world ? world->GetShotType(TypeId) : nullptr;
    SetPlayer(player);
    MoveTo(position);
    // Copied from Position after MoveTo, not from the argument, so both fields agree even if the
    // move adjusted the point.
    LastPosition = Position;
    LastAngle = angle;
    Angle = angle;
    ForceVelocity = CFixedVector{};
    TransitiveVelocity = CFixedVector{};
    AirFriction = TypeData ? TypeData->AirFriction : 0;
    AddToMapWho(kMapWhoOnTile);

    Age = 0;
    Health = TypeData ? TypeData->Life : 0;
    Data1 = TypeData ? TypeData->DefaultData1 : 0;
    Data2 = TypeData ? TypeData->DefaultData2 : 0;
    MaxRange = 0;
    CastBy = 0;
    CastByThingId = 0;
    ForceCollision = 0;
    TargetPosition = CFixedVector{};
    TargetThing = 0;
    SetSpeed(TypeData ? TypeData->Speed : 0);

    if (TypeData)
        RenderInfo.SetAnimation(&TypeData->Animation, 0, 0, 0);
    RenderInfo.SetOwnerTag(TagId);

    ProcessedAtStart = 0;
    SightOfEvilProcessed = 0;
    // 5, 6: the light and the flight effect that travel with the shot
    // (presentation: the bridge's; without one the ids stay 0).
    LightId = 0;
    EffectId = 0;
    if (TypeData && world && world->GameManager)
        LightId = BridgeFollow::CreateLight(world->GameManager->Engine, Position, TypeData->LightParameters, 128,
                                            player);
    if (TypeData && TypeData->FlightEffect != 0 && world) {
        CEffect* flight = nullptr;
        world->CreateEffect(TypeData->FlightEffect, player, Position, Position, int16_t(angle), &flight);
        EffectId = BridgeFollow::KeepEffect(flight);
        // The effect gets the shot's tag, not a pointer to the shot. The lookup through EffectId
        // also covers the case where no effect was made.
        if (CEffect* kept = BridgeFollow::GetEffect(EffectId))
            kept->AttachedThing = TagId;
    }

    CastByPosessed = 0;
    StartPosition = CFixedVector{};
    SniperMode = 0;
    LastBounceSpeed = 0;
    m_quietRelease = false;
    SoundHandle = 0;
    if (launchSound)
        PlaySample(kShotSampleLaunch);
    if (CSoundSystemInterface* sound = GetSoundSystem(); sound && TypeData) {
        const int32_t at[3] = {Position.x, Position.y, Position.z};
        // The flight sample starts whatever launchSound says. It has its own handle, so it neither
        // replaces the launch sample nor is replaced by later PlaySample calls.
        SecondSoundHandle = sound->PlaySoundAt(SecondSoundHandle, TypeData->SoundBank, kShotSampleFlight, at);
    }
}

void CShot::SetTargetPosition(const CFixedVector& point)
{
    TargetPosition = point;
}

void CShot::SetVelocity(const CFixedVector& velocity)
{
    ForceVelocity = velocity;
}

// Splits the aim into a yaw from the x and y distances and a pitch from the horizontal distance
// and the height difference, then turns both into ForceVelocity. TargetPosition is not touched, so
// a caller that needs it set must also call SetTargetPosition.
void CShot::LaunchTowards(const CFixedVector& point)
{
    // ForceVelocity counts sixteenths of a world unit, hence the factor: a type speed of 100
    // becomes 1600 a turn.
    const int64_t speed = int64_t(TypeData ? TypeData->Speed : 0) * 16;
    // The differences are taken in 64 bits because two far-apart 32-bit coordinates could
    // overflow. They are saturated before the arctangent, which takes 32-bit values.
    const int64_t dx = int64_t(point.x) - Position.x;
    const int64_t dy = int64_t(point.y) - Position.y;
    const int32_t yaw = IntArcTan2(SaturateToInt32(dx), SaturateToInt32(dy)) & 2047;
    const int64_t h = int64_t(shotmath::IntSqrt64(uint64_t(shotmath::DistanceSquared(dx, dy))));
    const int32_t pitch = IntArcTan2(SaturateToInt32(h * 64), SaturateToInt32(int64_t(Position.z) - point.z));
    CFixedVector v;
    // Yaw 0 heads towards negative y. The horizontal parts use the full speed whatever the pitch,
    // which affects z alone.
    v.x = Product16(speed, SineOf(yaw));
    v.y = -Product16(speed, CosineOf(yaw));
    v.z = Product16(speed, CosineOf(pitch));
    // A lobbed shot gets a fixed extra 1024 on z, which is 64 world units a turn, on top of the
    // aimed value.
    if (IsLobbed())
        v.z += 1024;
    SetVelocity(v);
    LastAngle = uint16_t(yaw);
    Angle = uint16_t(yaw);
}

CShot* CShot::CreateSubShot(uint8_t typeId, uint16_t angle)
{
    ThingManager* manager = GetThingManager();
    CShot* shot = nullptr;
    if (!manager || !manager->CreateShot(typeId, PlayerId, Position, angle, &shot, 1))
        return nullptr;
    shot->SetTargetPosition(TargetPosition);
    // Init has already filled Data1 and Data2 with the defaults of the new type, and the parent's
    // values replace them here. Velocity, MaxRange and CastBy are not passed on.
    shot->Data1 = Data1;
    shot->Data2 = Data2;
    shot->CastByThingId = CastByThingId;
    shot->TargetThing = TargetThing;
    shot->CastByPosessed = CastByPosessed;
    return shot;
}

// --- The turn ---

int32_t CShot::RunProcess(uint32_t event)
{
    // ProcessEvents is a bit mask: a value of 66 runs the process at kShotOnStart (64) and
    // kShotOnTurn (2). An event that is not asked for, or a process without a handler, returns 1
    // and so never ends the shot.
    if (!TypeData || (TypeData->ProcessEvents & event) == 0)
        return 1;
    const ShotProcessHandler handler = ShotProcess::GetHandler(TypeData->GetProcessId());
    if (!handler)
        return 1;
    return handler(*this) == 0 ? 0 : 1;
}

// Runs one turn in a fixed order: start event, range check, turn event, hit test, area damage,
// move, end, then presentation. A result of 0 means the shot is over at once, and the remaining
// steps are skipped.
int32_t CShot::Process()
{
    if (!TypeData)
        return 0;   // a shot whose type is gone ends
    const ShotTypeData& type = *TypeData;
    // The unsigned addition makes the largest Age wrap to the smallest negative value instead of
    // overflowing.
    Age = int32_t(uint32_t(Age) + 1u);   // a saved Age may stand anywhere
    // ProcessedAtStart is part of the saved record, so a loaded shot does not repeat its start
    // effect, damage or event. The result of the start event is ignored.
    if (!ProcessedAtStart) {
        CreateEffectHere(type.StartEffect);
        if (type.GetAreaKind() == 5)
            DamageAroundSquare();
        RunProcess(kShotOnStart);
        ProcessedAtStart = 1;
    }
    if (Health > 0) {
        // Taken before Move, so LastPosition and LastAngle hold the state at the start of this
        // turn.
        LastPosition = Position;
        LastAngle = Angle;
        if (MaxRange != 0) {
            // Exact squares; distances clamped below 2^31 keep the sum in
            // 64 bits (a saved StartPosition may lie anywhere).
            const int64_t dx = shotmath::ClampDistance(int64_t(Position.x) - StartPosition.x);
            const int64_t dy = shotmath::ClampDistance(int64_t(Position.y) - StartPosition.y);
            // Squares are compared, so no root is needed, and height does not count. With MaxRange
            // 8192 and 6000 on both axes, 67108864 is below 72000000 and the shot is killed. The
            // turn still goes on to the end handling below.
            if (uint64_t(int64_t(MaxRange) * MaxRange) < uint64_t(dx * dx) + uint64_t(dy * dy))
                Kill();
        }
        // A process that returns 0 here ends the shot before the hit test and the move, and
        // without the end effect or EndShot.
        if (!RunProcess(kShotOnTurn))
            return 0;
        TestHit();
        // A hit may have killed the shot or its type may end it: the area
        // damage and the step still run this turn, as they would for any
        // other kill during the turn.
        ApplyAreaDamage();
        if (!Move()) {
            CreateEffectHere(type.BlockedEffect);
            if (type.BlockedShot != 0)
                CreateSubShot(type.BlockedShot, Angle);
            PlaySample(kShotSampleBlocked);
            if (!RunProcess(kShotOnBlocked))
                return 0;
            // This exit comes before the end handling, so such a shot shows its blocked effect and
            // BlockedShot but makes no EndEffect or EndShot here.
            if (type.Flags & kShotKilledWhenBlocked) {
                Kill();
                return 0;
            }
        }
        // With a Life of 3, Health goes 2, 1, 0 and the end handling runs on the third turn.
        // Without the flag, Health does not count down.
        if (type.Flags & kShotLimitedLife)
            --Health;
        // Also catches a kill by the range check or the hit test earlier in the turn. It runs
        // once, because the next turn fails the Health test above.
        if (Health < 1) {
            PlaySample(kShotSampleEnd);
            CreateEffectHere(type.EndEffect);
            if (type.EndShot != 0)
                CreateSubShot(type.EndShot, Angle);
            if (!RunProcess(kShotOnEnd))
                return 0;
        }
    }
    // The light and the flight effect follow the shot (presentation).
    BridgeFollow::MoveLight(LightId, Position, type.LightParameters);
    BridgeFollow::MoveEffect(EffectId, Position);
    // The trail: a type without an interval makes none.
    if (type.TrailEffect != 0 && type.TrailInterval != 0 && Age % type.TrailInterval == 0) {
        if (CWorld* world = GetCurrentWorld())
            world->CreateEffectIfVisible(type.TrailEffect, PlayerId, Position, TargetPosition, int16_t(Angle),
                                         nullptr);
    }
    RenderInfo.Advance();
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        const int32_t at[3] = {Position.x, Position.y, Position.z};
        if (SoundHandle)
            SoundHandle = sound->MoveSound(SoundHandle, at);
        if (SecondSoundHandle)
            SecondSoundHandle = sound->MoveSound(SecondSoundHandle, at);
    }
    return 1;
}

// --- The end ---

uint16_t CShot::Release()
{
    RenderInfo.SetOwnerTag(0);
    if (CSoundSystemInterface* sound = GetSoundSystem(); sound && TypeData) {
        const int32_t at[3] = {Position.x, Position.y, Position.z};
        SecondSoundHandle = sound->PlaySoundAt(SecondSoundHandle, TypeData->SoundBank, kShotSampleEnd, at);
    }
    CWorld* world = GetCurrentWorld();
    // The final damage of area kind 6 is dealt while the shot still belongs to its player and the
    // map, so both removals must stay below it.
    if (!m_quietRelease && world && !world->IsGameOver() && TypeData && TypeData->GetAreaKind() == 6)
        DamageAroundSquare();
    // 4, 5: the light fades out over five ticks; the flight effect ends
    // where it is, or goes at once for a type that asks it to.
    BridgeFollow::FadeLight(LightId, 5);
    CEffect* flight = BridgeFollow::GetEffect(EffectId);
    // Whether the effect is still running is noted before FinishEffect, which would change the
    // answer. Only an effect that was live is destroyed below.
    const bool live = flight && !flight->IsFinished();
    BridgeFollow::FinishEffect(EffectId);
    if (live && world && TypeData && (TypeData->Flags & kShotDestroyFlightEffect))
        world->DestroyEffect(flight);
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

// --- Record ---

void CShot::WriteOwnFields(ByteWriter& out) const
{
    // The order and widths must match ReadOwnFields exactly. Sixteen 32-bit and three 16-bit
    // values make the 70 bytes of kShotOwnFieldsSize, so a new field changes the record size too.
    out.I32(Age);
    out.I32(TargetPosition.x);
    out.I32(TargetPosition.y);
    out.I32(TargetPosition.z);
    out.I32(Data1);
    out.I32(Data2);
    out.U16(CastByThingId);
    out.U16(TargetThing);
    out.I32(ProcessedAtStart);
    out.I32(ForceCollision);
    out.I32(CastByPosessed);
    out.I32(MaxRange);
    out.I32(StartPosition.x);
    out.I32(StartPosition.y);
    out.I32(StartPosition.z);
    out.I32(SniperMode);
    out.I32(SightOfEvilProcessed);
    out.U16(CastBy);
    out.I32(LastBounceSpeed);
}

void CShot::ReadOwnFields(ByteReader& in)
{
    Age = in.I32();
    TargetPosition.x = in.I32();
    TargetPosition.y = in.I32();
    TargetPosition.z = in.I32();
    Data1 = in.I32();
    Data2 = in.I32();
    CastByThingId = in.U16();
    TargetThing = in.U16();
    ProcessedAtStart = in.I32();
    ForceCollision = in.I32();
    CastByPosessed = in.I32();
    MaxRange = in.I32();
    StartPosition.x = in.I32();
    StartPosition.y = in.I32();
    StartPosition.z = in.I32();
    SniperMode = in.I32();
    SightOfEvilProcessed = in.I32();
    CastBy = in.U16();
    LastBounceSpeed = in.I32();
}

int32_t CShot::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(TypeId);
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    WriteMovingPart(out);
    WriteOwnFields(out);
    return WriteRecord(file, out);
}

int32_t CShot::Load(FileSystem::QvFile* file)
{
    // The manager has already read the 5 header bytes, so 182 of the 187 remain. Save writes the
    // whole record, header included.
    uint8_t bytes[kShotSavedRecordSize - kShotHeaderSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    // SetPosition can bounce the shot off the floor, so it comes before the other parts are read
    // and the saved values have the last word.
    SetPosition(point);
    ReadPhysicalPart(in);
    ReadMovingPart(in);
    ReadOwnFields(in);
    return 1;
}

// LastBounceSpeed is saved but has no line here, so two equal dumps do not prove equal records.
void CShot::Dump()
{
    DumpMoving();
    LogMessage("    TypeId %d\n", TypeId);
    LogMessage("    Age %d\n", Age);
    LogMessage("    TargetPosition (%d, %d, %d)\n", TargetPosition.x, TargetPosition.y, TargetPosition.z);
    LogMessage("    Data1 %d\n", Data1);
    LogMessage("    Data2 %d\n", Data2);
    LogMessage("    CastByThingId %d\n", CastByThingId);
    LogMessage("    TargetThing %d\n", TargetThing);
    LogMessage("    ProcessedAtStart %d\n", ProcessedAtStart);
    LogMessage("    ForceCollision %d\n", ForceCollision);
    LogMessage("    CastByPosessed %d\n", CastByPosessed);
    LogMessage("    MaxRange %d\n", MaxRange);
    LogMessage("    StartPosition (%d, %d, %d)\n", StartPosition.x, StartPosition.y, StartPosition.z);
    LogMessage("    SniperMode %d\n", SniperMode);
    LogMessage("    SightOfEvilProcessed %d\n", SightOfEvilProcessed);
    LogMessage("    CastBy %d\n", CastBy);
}
