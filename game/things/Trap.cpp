/*
 * Runs a trap's existence outside its turn: setup as a blueprint, arming, change of owner,
 * release, look on screen, health bar and saved record. Init leaves a blueprint that costs
 * nothing; Arm clears that state and only then starts upkeep and the links between neighbouring
 * traps, which Release undoes for an armed trap. The link is a small counter in FlagByte, telling
 * a trap how many contact-triggered traps of its owner lie within one tile. Blueprint is the
 * working value and a FlagByte bit mirrors it, so code changing one must keep the other in step.
 */
#include "game/things/Trap.h"

#include <algorithm>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/things/TrapTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Log.h"
#include "sound/SoundSystem.h"

namespace {

// Samples of the trap's bank.
constexpr int32_t kSampleLasting = 242;
constexpr int32_t kSampleGone = 244;

// The range effects by Range 0..8; a larger Range shows entry 8, a
// negative one entry 0.
constexpr uint16_t kRangeEffects[9] = {249, 249, 250, 251, 252, 253, 261, 254, 255};

// The looks of a blueprint (materials of the engine side).
constexpr int32_t kBlueprintMaterialFirst = 1;
constexpr int32_t kBlueprintMaterialSecond = 2;
constexpr uint8_t kRoomTypeWorkshop = 10;
constexpr uint8_t kRoomTypeGuardPost = 9;

// The owner's first trap on a tile (only it takes part in the links).
CTrap* FirstOwnTrapOnTile(CWorld* world, int32_t column, int32_t row, uint16_t player)
{
    CThing* found = nullptr;
    MapElement* element = world->GetMapElement(column, row);
    if (!element || !element->FindThingOfKindAndId(kThingTrap, player, &found))
        return nullptr;
    return TagCast<CTrap>(found);
}

// Visits the owner's first trap of each tile within one tile of the trap
// (horizontal distance at most one tile), the trap itself excluded.
template <class Visit>
void ForEachNeighbourTrap(CTrap& trap, Visit&& visit)
{
    CWorld* world = GetCurrentWorld();
    if (!world || trap.Position.x < 0 || trap.Position.y < 0)
        return;
    const int32_t width = int32_t(world->Map.Width);
    const int32_t height = int32_t(world->Map.Height);
    const int32_t tx = trap.Position.x >> 12;
    const int32_t ty = trap.Position.y >> 12;
    // The 3 by 3 block of tiles is cut to the map. On the first column x0 stays 0, and min(tx + 2,
    // width) - 1 gives the last valid column: with width 85 and tx 84 it is 84, not 85.
    const int32_t x0 = trap.Position.x < 4096 ? 0 : tx - 1;
    const int32_t y0 = trap.Position.y < 4096 ? 0 : ty - 1;
    const int32_t x1 = std::min(tx + 2, width) - 1;
    const int32_t y1 = std::min(ty + 2, height) - 1;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            CTrap* other = FirstOwnTrapOnTile(world, x, y, trap.PlayerId);
            if (!other || other == &trap)
                continue;
            const int64_t dx = int64_t(other->Position.x) - trap.Position.x;
            const int64_t dy = int64_t(other->Position.y) - trap.Position.y;
            // Both sides are squared distances divided by 4096, so one tile is 4096. A trap
            // straight beside this one at 4096 units gives 4096 and counts; a diagonal one at 4096
            // by 4096 gives 8192 and does not.
            if (dx * dx / 4096 + dy * dy / 4096 <= 4096)
                visit(*other);
        }
    }
}

bool IsTriggerTrap(const CTrap& trap)
{
    return trap.TypeData && trap.TypeData->TriggerKind == kTriggerContact;
}

} // namespace

uint32_t PlayThingSample(uint32_t handle, uint32_t bank, int32_t sample, const CFixedVector& at)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    // Nothing plays without a sound system or bank, and the caller's handle comes back unchanged,
    // so the result can be stored without a test.
    if (!sound || bank == 0)
        return handle;
    const int32_t point[3] = {at.x, at.y, at.z};
    return sound->PlaySoundAt(handle, bank, sample, point);
}

uint32_t MoveThingSound(uint32_t handle, const CFixedVector& at)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || handle == 0)
        return handle;
    const int32_t point[3] = {at.x, at.y, at.z};
    return sound->MoveSound(handle, point);
}

// --- Lifecycle ---

void CTrap::Init(uint16_t player, const CFixedVector& position)
{
    CPhysicalThing::Init(kThingTrap);
    CWorld* world = GetCurrentWorld();
    // TypeId must be stored before this call, as TypeData and the settings taken from it below
    // depend on it. A null TypeData leaves Health at 0.
    TypeData = world ? world->GetTrapType(TypeId) : nullptr;
    SetPlayer(player);
    MoveTo(position);
    AddToMapWho(0);
    const int32_t now = world ? int32_t(world->GetGameTurn()) : 0;
    Health = TypeData ? TypeData->MaxHealth : 0;
    RechargeAtTime = 0;
    LastIdleTime = now;
    LastRangeShownTick = 0;
    ChargeTimeBeforeShot = 0;
    BeingDisarmed = 0;
    NearestRoom = 0;
    ThreatDuration = 0;
    Threat = 0;
    TriggeringTime = 0;
    TriggeringCreature = 0;
    NextHealthGainTick = 0;
    TickLastCalledFindLineOfSightTarget = 0;
    TagIdOfLastCallToFindLineOfSightTarget = 0;
    // This assignment also zeroes the link count and the invisible bit, so SetInvisible has to
    // come after it and UpdateVisibility after both.
    FlagByte = kTrapBlueprintBit;
    Blueprint = 1;
    SetInvisible(TypeData && (TypeData->Flags & kTrapFlagStartsInvisible));
    if (TypeData)
        RenderInfo.SetAnimation(&TypeData->Animations[2], 4096, 0, 0);
    RenderInfo.SetOwnerTag(TagId);
    UpdateVisibility();
    if (TypeData && (TypeData->Flags & kTrapFlagAlarm)) {
        CPlayer* owner = GetOwner();
        CRoom* room = owner ? owner->FindNearestRoomOfType(kRoomTypeGuardPost, Position) : nullptr;
        NearestRoom = room ? room->TagId : 0;
    }
    SoundHandle = 0;
    SecondSoundHandle = PlayThingSample(SecondSoundHandle, TypeData ? TypeData->SoundBank : 0, kSampleLasting,
                                        Position);
}

uint16_t CTrap::Release()
{
    SoundHandle = PlayThingSample(SoundHandle, TypeData ? TypeData->SoundBank : 0, kSampleGone, Position);
    SecondSoundHandle = 0;
    RenderInfo.SetOwnerTag(0);
    CWorld* world = GetCurrentWorld();
    // Upkeep and links are settled while the trap still has its owner and its tile, before the two
    // removals below. A blueprint never added upkeep, so taking some off would leave the owner's
    // total too low.
    if (world && !world->IsGameOver() && !Blueprint) {
        if (CPlayer* owner = GetOwner())
            owner->RemoveTrapUpkeep(TypeData ? TypeData->ManaUpkeep : 0);
        if (IsTriggerTrap(*this))
            RemoveFromNeighbourCounters();
    }
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

uint16_t CTrap::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyTrap(TagId) : 0;
}

int32_t CTrap::Remove()
{
    Destroy();
    return 1;
}

int32_t CTrap::RestoreLinks()
{
    // The saved record carries the link count inside FlagByte but not the owner's upkeep, so only
    // the upkeep is added again here.
    if (!Blueprint) {
        if (CPlayer* owner = GetOwner())
            owner->AddTrapUpkeep(TypeData ? TypeData->ManaUpkeep : 0);
    }
    return 1;
}

void CTrap::Arm(CTrap* trap)
{
    // A trap already armed is turned away, otherwise a second call would charge its upkeep twice
    // and raise its neighbours' counters again.
    if (!trap || !trap->Blueprint)
        return;
    trap->Blueprint = 0;
    trap->FlagByte = uint8_t(trap->FlagByte & ~kTrapBlueprintBit);
    trap->UpdateVisibility();
    // The counter lives on the traps that are not contact-triggered. A contact trap therefore
    // raises its neighbours' counters, while any other trap counts the contact traps around
    // itself, so the order in which neighbours are placed does not matter to this step.
    if (IsTriggerTrap(*trap))
        trap->AddToNeighbourCounters();
    else
        trap->CountTriggerTrapsInRange();
    if (CPlayer* owner = trap->GetOwner())
        owner->AddTrapUpkeep(trap->TypeData ? trap->TypeData->ManaUpkeep : 0);
}

void CTrap::SetOwner(uint16_t playerTag)
{
    // Only an armed trap costs upkeep, so only an armed one moves it.
    const int32_t upkeep = TypeData ? TypeData->ManaUpkeep : 0;
    if (!Blueprint) {
        if (CPlayer* owner = GetOwner())
            owner->RemoveTrapUpkeep(upkeep);
    }
    // GetOwner follows the current player, so the old owner's upkeep is taken off before this
    // point and the new owner's added after SetPlayer.
    RemoveFromPlayer();
    SetPlayer(playerTag);
    if (!Blueprint) {
        if (CPlayer* owner = GetOwner())
            owner->AddTrapUpkeep(upkeep);
    }
}

int32_t CTrap::GetStatus()
{
    if (Blueprint)
        return kTrapBlueprint;
    CWorld* world = GetCurrentWorld();
    const int32_t now = world ? int32_t(world->GetGameTurn()) : 0;
    // The comparison is strict: with RechargeAtTime 120 the trap still recharges on turn 119 and
    // passes this test on turn 120, the same turn on which Process lets it trigger again.
    if (RechargeAtTime > now)
        return kTrapRecharging;
    // The same two conditions decide in FireShot whether mana is taken. FireShot does not check
    // the balance itself, so its callers rely on this answer first.
    if (TypeData && (TypeData->Flags & kTrapFlagPaysPerShot) && PlayerId != GoodPlayerId) {
        CPlayer* owner = GetOwner();
        if (!owner || !owner->HasEnoughMana(TypeData->ManaCost))
            return kTrapNoMana;
    }
    if (BeingDisarmed != 0)
        return kTrapBeingDisarmed;
    return kTrapReady;
}

int32_t CTrap::IsRecharging()
{
    CWorld* world = GetCurrentWorld();
    const int32_t now = world ? int32_t(world->GetGameTurn()) : 0;
    // The turn equal to RechargeAtTime still counts here, whereas GetStatus no longer calls it
    // recharging.
    return RechargeAtTime >= now ? 1 : 0;
}

void CTrap::UpdateVisibility()
{
    CWorld* world = GetCurrentWorld();
    const uint16_t local = world ? world->GetLocalPlayerId() : 0;
    // Hiding from other players comes first and wins over the blueprint look; material and tint
    // stay as they were.
    if (PlayerId != local && IsInvisible()) {
        RenderInfo.StateByte = uint8_t(RenderInfo.StateByte & ~kRenderVisible);
        return;
    }
    if (Blueprint) {
        RenderInfo.StateByte = PlayerId == local ? uint8_t(RenderInfo.StateByte | kRenderVisible)
                                                 : uint8_t(RenderInfo.StateByte & ~kRenderVisible);
        CPlayer* owner = GetOwner();
        int32_t material = kBlueprintMaterialSecond;
        // Without a workshop the owner sees the material alternate with odd and even turns. The
        // flicker needs a call each turn, which Process makes for blueprints.
        if (!(owner && owner->GetNumberOfRoomsOfType(kRoomTypeWorkshop) > 0)) {
            const uint32_t turn = world ? world->GetGameTurn() : 0;
            material = (turn & 1) ? kBlueprintMaterialSecond : kBlueprintMaterialFirst;
        }
        RenderInfo.SetEffectMaterial(material, 0);
        RenderInfo.Tint[0] = RenderInfo.Tint[1] = RenderInfo.Tint[2] = 255;
        return;
    }
    RenderInfo.StateByte = uint8_t(RenderInfo.StateByte | kRenderVisible);
    RenderInfo.ClearEffectMaterial();
    RenderInfo.Tint[0] = RenderInfo.Tint[1] = RenderInfo.Tint[2] = 0;
}

void CTrap::Reveal()
{
    SetInvisible(0);
    UpdateVisibility();
}

void CTrap::ShowRange()
{
    CWorld* world = GetCurrentWorld();
    if (!world || !TypeData)
        return;
    const int32_t now = int32_t(world->GetGameTurn());
    // Shown on turn 100, the effect is refused up to turn 104 and allowed again from turn 105.
    if (!(LastRangeShownTick + 4 < now))
        return;
    const int32_t index = std::clamp(TypeData->Range, 0, 8);
    world->CreateEffectAt(kRangeEffects[index], PlayerId, Position, 0, nullptr);
    LastRangeShownTick = now;
}

// --- Trigger-trap links ---

void CTrap::AddToNeighbourCounters()
{
    // A nonzero counter stops the line-of-sight and pressure handlers from firing the neighbour by
    // itself, leaving it to the contact trap's wave.
    ForEachNeighbourTrap(*this, [](CTrap& other) {
        if (!IsTriggerTrap(other))
            other.SetTriggerTrapsInRange(other.TriggerTrapsInRange() + 1);  // 4 bits: wraps at 16
    });
}

void CTrap::RemoveFromNeighbourCounters()
{
    ForEachNeighbourTrap(*this, [](CTrap& other) {
        // The zero test matters because the counter has four bits: 0 - 1 would be masked to 15 and
        // keep the trap from triggering by itself.
        if (!IsTriggerTrap(other) && other.TriggerTrapsInRange() != 0)
            other.SetTriggerTrapsInRange(other.TriggerTrapsInRange() - 1);
    });
}

void CTrap::CountTriggerTrapsInRange()
{
    SetTriggerTrapsInRange(0);
    ForEachNeighbourTrap(*this, [this](CTrap& other) {
        if (IsTriggerTrap(other))
            SetTriggerTrapsInRange(TriggerTrapsInRange() + 1);
    });
}

// --- Health bar ---

int32_t CTrap::ShouldShowHealth()
{
    if (!RenderInfo.Animation || !(RenderInfo.StateByte & kRenderVisible))
        return 0;
    CWorld* world = GetCurrentWorld();
    CPlayer* local = world ? world->GetPlayer(world->GetLocalPlayerId()) : nullptr;
    // While the local player possesses a creature, only the thing in the engine's view shows its
    // bar, whoever owns it.
    if (local && local->CreaturePossessed != 0)
        return IsEngineViewThing() ? 1 : 0;
    // The owner can see an invisible trap, yet it gets no bar until it is revealed.
    if (IsInvisible())
        return 0;
    if (local && PlayerId == local->TagId)
        return CPhysicalThing::ShouldShowHealth();
    return 1;
}

// --- Record ---

int32_t CTrap::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(TypeId);
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    out.I32(RechargeAtTime);
    out.I32(LastIdleTime);
    out.I32(NextHealthGainTick);
    out.U8(ChargeTimeBeforeShot);
    // Bit 5 is written from Blueprint rather than from FlagByte, and Load takes Blueprint back
    // from that bit. The order of writes here must match the reads in Load.
    out.U8(uint8_t(Blueprint ? FlagByte | kTrapBlueprintBit : FlagByte & ~kTrapBlueprintBit));
    out.U8(TriggeringTime);
    out.U8(ThreatDuration);
    out.I32(Threat);
    out.U16(NearestRoom);
    out.U16(BeingDisarmed);
    out.U16(TriggeringCreature);
    out.I32(TickLastCalledFindLineOfSightTarget);
    out.U16(TagIdOfLastCallToFindLineOfSightTarget);
    return WriteRecord(file, out);
}

int32_t CTrap::Load(FileSystem::QvFile* file)
{
    // The buffer leaves out the record's first five bytes: type, tag and owner.
    uint8_t bytes[kPositionBlockSize + kPhysicalPartSize + kTrapOwnSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    // A wave runs at most five turns (its reach would turn negative).
    const uint8_t triggeringTime = bytes[kPositionBlockSize + kPhysicalPartSize + 14];
    // The byte sits at offset 14 of the trap's own part, after three 4-byte and two 1-byte fields.
    // It is tested ahead of SetPosition, so a refused record changes nothing in the trap.
    if (triggeringTime > 5) {
        LogMessage("CTrap::Load: trap %d: TriggeringTime %d (at most 5)\n", TagId, triggeringTime);
        return 0;
    }
    SetPosition(point);
    ReadPhysicalPart(in);
    RechargeAtTime = in.I32();
    LastIdleTime = in.I32();
    NextHealthGainTick = in.I32();
    ChargeTimeBeforeShot = in.U8();
    FlagByte = in.U8();
    Blueprint = (FlagByte & kTrapBlueprintBit) ? 1 : 0;
    TriggeringTime = in.U8();
    ThreatDuration = in.U8();
    Threat = in.I32();
    NearestRoom = in.U16();
    BeingDisarmed = in.U16();
    TriggeringCreature = in.U16();
    TickLastCalledFindLineOfSightTarget = in.I32();
    TagIdOfLastCallToFindLineOfSightTarget = in.U16();
    // Comes last because the look depends on the flags and Blueprint just read.
    UpdateVisibility();
    return 1;
}

void CTrap::Dump()
{
    DumpPhysical();
    LogMessage("    TypeId %d\n", TypeId);
    LogMessage("    RechargeAtTime %d\n", RechargeAtTime);
    LogMessage("    LastIdleTime %d\n", LastIdleTime);
    LogMessage("    NextHealthGainTick %d\n", NextHealthGainTick);
    LogMessage("    ChargeTimeBeforeShot %d\n", ChargeTimeBeforeShot);
    LogMessage("    TriggerTrapsInRange %d\n", TriggerTrapsInRange());
    LogMessage("    Invisible %d\n", IsInvisible());
    LogMessage("    Blueprint %d\n", Blueprint);
    LogMessage("    TriggeringTime %d\n", TriggeringTime);
    LogMessage("    Threat %d\n", Threat);
    LogMessage("    ThreatDuration %d\n", ThreatDuration);
    LogMessage("    NearestRoom %d\n", NearestRoom);
    LogMessage("    BeingDisarmed %d\n", BeingDisarmed);
    LogMessage("    TriggeringCreature %d\n", TriggeringCreature);
    LogMessage("    TickLastCalledFindLineOfSightTarget %d\n", TickLastCalledFindLineOfSightTarget);
    LogMessage("    TagIdOfLastCallToFindLineOfSightTarget %d\n", TagIdOfLastCallToFindLineOfSightTarget);
}
