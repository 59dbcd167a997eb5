#include "game/creatures/Creature.h"

#include <algorithm>

#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

constexpr int32_t kLevelTableHeight = 0;
constexpr int32_t kLevelTableMaxHealth = 1;

// A value at an experience level: the base at level 1, else base x the
// level table's percentage / 100, truncated toward zero.
int32_t LevelScaled(int32_t base, int32_t table, int32_t level)
{
    if (level <= 1 || level > 10)
        return base;
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t percent = globals ? globals->LevelPercentages[table][level - 2] : 100;
    return int32_t(int64_t(base) * percent / 100);
}

// The blocks of the record that their own issues fill: written as zeros of
// their stored sizes, skipped on load.
constexpr int32_t kDeferredBlocksBeforePilot = kCreatureStateBlockSize + kCreatureFightBlockSize;
constexpr int32_t kDeferredBlocksAfterPilot = kCreatureOwnBlockSize;
// Where the pilot lies in the record after the manager's header.
constexpr int32_t kPilotOffset = kPositionBlockSize + kPhysicalPartSize + kMovingPartSize + kDeferredBlocksBeforePilot;

} // namespace

void CCreature::Init(const CFixedVector& position, uint16_t player, CreatureTypeData* type)
{
    // The creature's own fields start as a new record's; the pool reuses
    // records, so nothing of an earlier life may stay.
    const uint8_t typeId = TypeId;
    RoomNode = TagLink{};
    PlayerTorturedCreatureTypeListNode = TagLink{};
    BattleNode = TagLink{};
    IsInBattleFlag = 0;
    CanLeaveBattleAt = 0;
    RoomId = 0;
    MovementMode = 0;
    CarryingId = 0;
    DraggingId = 0;
    BeingDragged = 0;
    MyLeadersId = 0;
    PositionInParty = 0;
    PrisonOwner = 0;
    PossessedNumberOfFollowers = 0;
    Flags = 0;
    Flags2 = 0;
    AttackTarget = 0;
    GoldHeld = 0;
    Level = 1;
    GoodJob = 0;
    GoodAttackPlayerId = 0;
    GoodJobData = 0;
    PartyId = kNoParty;
    WanderRadius = 0;
    TriggerRoot = 0;
    TriggerRootRepeatCount = 0;
    ArmourTimer = InvulnerableTimer = FreezeTimer = TurncoatTimer = 0;
    FearedTimer = FearedSeverity = FearedByCreatureId = 0;
    FlagsByte = 0;
    SneakingAs = 0;
    HighPriorityBody = 0;
    Scale = 4096;
    CreatureDying = 0;
    IsTool = 0;
    Fight = CreatureFightRecord{};
    State = CState{};
    State.Creature = this;

    CMovingThing::Init(kThingCreature);
    TypeId = typeId;
    TypeData = type;
    MoveTo(position);
    LastPosition = Position;
    AddToMapWho(kMapWhoOnTile);
    SetPlayer(player);
    Health = GetMaxHealth();
    RenderInfo.SetOwnerTag(TagId);
    Pilot.Reset();
    Pilot.SetPositionAndVelocity(Position.x, Position.y, 0, 0);
}

uint16_t CCreature::Release()
{
    RenderInfo.SetOwnerTag(0);
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

uint16_t CCreature::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyCreature(TagId) : 0;
}

int32_t CCreature::Remove()
{
    Flags &= ~kCreatureDeadBodyOnDestroy;
    Destroy();
    return 1;
}

int32_t CCreature::RestoreLinks()
{
    // The record's animations come back with the creature type's records
    // (none yet); the room and state links with the rooms and the state
    // machine. A creature in a hand is off the map.
    if (Flags & kCreatureInHand)
        RemoveFromMapWho();
    return 1;
}

void CCreature::SetOwner(uint16_t playerTag)
{
    SetPlayer(playerTag);
}

int32_t CCreature::GetMaxHealth() const
{
    return TypeData ? LevelScaled(TypeData->MaxHealth, kLevelTableMaxHealth, Level) : 0;
}

int32_t CCreature::GetWidth()
{
    return TypeData ? TypeData->Width : 0;
}

int32_t CCreature::GetHeight()
{
    return TypeData ? LevelScaled(TypeData->Height, kLevelTableHeight, Level) : 0;
}

int32_t CCreature::IsFlying()
{
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    if (typeFlags & kCreatureTypeWorker)
        return (Flags & kCreatureHeldByPossessed) ? 1 : 0;
    switch (RenderInfo.AnimationId) {
    case 12:
    case 17:
    case 19:
    case 25:
    case 30:
        return 0;
    default:
        break;
    }
    if (State.CurrentState == 217 || State.CurrentState == 218)
        return 0;
    return (typeFlags & kCreatureTypeFlies) ? 1 : 0;
}

void CCreature::SetSpeed(int32_t value)
{
    // The pilot's speed limit (GetSpeed x 16) follows with the pilot.
    Speed = uint16_t(std::clamp(value, 0, 4095));
}

int32_t CCreature::WillDieInstantly() const
{
    return TypeId == 21 || TypeId == 28 || TypeId == 29 || (Flags2 & kCreatureDieInstantly) ? 1 : 0;
}

CRoom* CCreature::GetRoom() const
{
    return RoomId != 0 && IsTagAlive(RoomId) ? dynamic_cast<CRoom*>(ThingTagTable[RoomId]) : nullptr;
}

int32_t CCreature::CanReachTile(int32_t, int32_t, int32_t) const
{
    return 1;
}

void CCreature::AddFear(int32_t amount, uint16_t source)
{
    const CPlayer* owner = GetOwner();
    const int32_t reduction = owner ? owner->FearReductionCount : 0;
    if (reduction > 0)
        amount = int32_t(int64_t(10 - reduction) * amount * 10 / 100);
    Fight.TempFear = uint16_t(Fight.TempFear + amount);
    if (int32_t(Fight.ThreatThingThreshold) < amount)
        Fight.ThreatThing = source;
}

int32_t CCreature::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(TypeId);
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    WriteMovingPart(out);
    out.Zeros(size_t(kDeferredBlocksBeforePilot));
    Pilot.Write(out);
    out.Zeros(size_t(kDeferredBlocksAfterPilot));
    return WriteRecord(file, out);
}

int32_t CCreature::Load(FileSystem::QvFile* file)
{
    constexpr int32_t kSize = kCreatureSavedRecordSize - kCreatureHeaderSize;
    uint8_t bytes[kSize];
    if (!ReadRecord(file, bytes, kSize))
        return 0;
    ::Pilot pilot;
    ByteReader pilotIn(bytes + kPilotOffset, size_t(kCreaturePilotBlockSize));
    if (!pilot.Read(pilotIn))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    SetPosition(point);
    ReadPhysicalPart(in);
    ReadMovingPart(in);
    Pilot = pilot;
    return 1;
}

void CCreature::Dump()
{
    DumpMoving();
    Pilot.Dump();
    LogMessage("    RoomNode (%d, %d)\n", RoomNode.Previous, RoomNode.Next);
    LogMessage("    PlayerTorturedCreatureTypeListNode (%d, %d)\n", PlayerTorturedCreatureTypeListNode.Previous,
               PlayerTorturedCreatureTypeListNode.Next);
    LogMessage("    BattleNode (%d, %d)\n", BattleNode.Previous, BattleNode.Next);
    LogMessage("    FreeNode (%d,%d)\n", FreeNode.Previous, FreeNode.Next);
    LogMessage("    TypeId %d\n", TypeId);
    LogMessage("    IsInBattleFlag %d\n", IsInBattleFlag);
    LogMessage("    CanLeaveBattleAt %d\n", int32_t(CanLeaveBattleAt));
}

const ::Pilot* CCreature::GetAvoidCreaturePilot() const
{
    const uint16_t tag = Fight.AvoidCreature;
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    const CThing* thing = dynamic_cast<const CThing*>(ThingTagTable[tag]);
    if (thing == nullptr || thing->Type != kThingCreature)
        return nullptr;
    return &static_cast<const CCreature*>(thing)->Pilot;
}

int32_t CCreature::GetAvoidRange() const
{
    if (State.CurrentState == 8)
        return 1;
    if (GetAvoidCreaturePilot() == nullptr)
        return 0;
    const CCreature* avoided = static_cast<const CCreature*>(ThingTagTable[Fight.AvoidCreature]);
    return avoided->TypeData ? avoided->TypeData->SightDistance : 0;
}

void CCreature::GetFightMidpoint(CFixedVector& out) const
{
    out = Position;
    if (AttackTarget == 0 || !IsTagAlive(AttackTarget))
        return;
    // The tag may name a room or a player after a bad link: only a thing
    // has a position.
    const CThing* target = dynamic_cast<const CThing*>(ThingTagTable[AttackTarget]);
    if (!target || target->Type < 0 || target->Type >= kThingKindCount)
        return;
    // The halves are summed in 64 bits so that far-apart points do not wrap.
    out.x = int32_t((int64_t(Position.x) + target->Position.x) / 2);
    out.y = int32_t((int64_t(Position.y) + target->Position.y) / 2);
    out.z = int32_t((int64_t(Position.z) + target->Position.z) / 2);
}

void CCreature::FireTriggerEvent(int32_t) {}

void CCreature::SetTriggerRoot(int16_t id)
{
    TriggerRoot = id;
    TriggerRootRepeatCount = 0;
}

void CCreature::RevealMapAround() {}

void CCreature::LevelUp()
{
    if (Level < 10)
        ++Level;
}

void CCreature::LevelDown()
{
    if (Level > 1)
        --Level;
}

void CCreature::SetPossessed(int32_t) {}

int32_t CCreature::StartInstance(int32_t, uint16_t, int32_t, int32_t, int32_t)
{
    return 0;
}

void CCreature::CheckSneakDetection(int32_t, int32_t) {}

void CCreature::SetMovementMode(int32_t mode, int32_t)
{
    MovementMode = mode;
}

int32_t CCreature::PlanPathTo(const CFixedVector&, int32_t)
{
    return 0;
}

void CCreature::AddGold(int32_t amount)
{
    GoldHeld += amount;
}

void CCreature::SetGoodJob(int32_t job, uint16_t targetPlayer, int32_t data)
{
    GoodJob = job;
    GoodAttackPlayerId = targetPlayer;
    GoodJobData = data;
}

void CCreature::SetFlagsBit(int32_t bit, int32_t flag)
{
    if (bit < 0 || bit > 7)
        return;
    if (flag)
        FlagsByte = uint8_t(FlagsByte | (1u << bit));
    else
        FlagsByte = uint8_t(FlagsByte & ~(1u << bit));
}

int32_t CCreature::GetMinimumHealth() const
{
    return 0;
}

void CCreature::BeginDying()
{
    CreatureDying = 1;
}

int32_t CCreature::IsSpellReady(int32_t) const
{
    return 0;
}

int32_t CCreature::IsMeleeReady() const
{
    return 0;
}

int32_t CCreature::StartInstanceAt(int32_t, const CFixedVector&, int32_t, int32_t, int32_t)
{
    return 0;
}

void CCreature::ChangeSpeedTemporarily(int32_t, int32_t) {}

void CCreature::TakeObjectGift(int32_t, int32_t, const CFixedVector&) {}

void CCreature::StopAttackingSpecificCreature(uint16_t target)
{
    if (AttackTarget == target)
        AttackTarget = 0;
}
