// The creature's saved record and its world-log dump. Every block is
// written and read field by field, little-endian, in member order:
//   TypeId (1), the moving-thing part (116), the state block (273), the
//   fight record (65), the pilot (274), the own block (369).
// A record is read whole and checked before anything of the creature
// changes, so a bad one leaves the creature as it was.
#include "game/creatures/Creature.h"

#include "game/creatures/CreatureTypeData.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

// Turns a creature into one flat record for a save file, rebuilds it from such a record and prints
// its state to the log. Save gathers the parts in a memory buffer and hands them over in one call.
// Load takes the bytes after the header into a local buffer, lets CheckRecord and trial reads of
// the state and pilot blocks accept them, and then fills the members from front to back. The fight
// and own blocks carry no field names or markers, so writer and reader must agree on order and
// width, and CheckRecord's fixed offsets must follow any change to either.
constexpr int32_t kHighestInstance = 80;
constexpr int32_t kHighestSpellNo = 2;
constexpr int32_t kHighestMovementMode = 2;
// The highest ordinary index; CheckRecord also lets kOwnElectrocuteAnimation (255) through, which
// lies outside this range on purpose.
constexpr int32_t kHighestElectrocuteIndex = 5;
constexpr int32_t kHighestLevel = 10;

// The accepted values are not one range: 0 to 4 and 15 pass, while 5 to 14 and anything negative
// or above 15 are refused.
bool ValidAttackType(int32_t type) { return (type >= 0 && type <= 4) || type == 15; }

// Takes 12 bytes, x first. The own block stores two vectors this way, and the offsets in
// CheckRecord count on that size.
void WriteVector(ByteWriter& out, const CFixedVector& v)
{
    out.I32(v.x);
    out.I32(v.y);
    out.I32(v.z);
}

CFixedVector ReadVector(ByteReader& in)
{
    CFixedVector v;
    v.x = in.I32();
    v.y = in.I32();
    v.z = in.I32();
    return v;
}

} // namespace

// --- Fight record ---

void CreatureFightRecord::Write(ByteWriter& out) const
{
    // The fixed fields take 33 of the block's 65 bytes, which leaves 32 for the two attacker
    // arrays, or 16 tags between them. Resizing either array therefore changes the record size and
    // moves the pilot and own blocks behind it.
    out.I32(AttackRangeSquared);
    out.U16(Attacking);
    // The arrays are written whole, with no count in front, so the block has the same length
    // however many attackers there are.
    for (uint16_t tag : RangeAttackers)
        out.U16(tag);
    for (uint16_t tag : MeleeAttackers)
        out.U16(tag);
    out.U16(TempFear);
    out.U16(CurrentFear);
    out.U8(OverThreatCounter);
    // Attack type and spell number travel together in this one byte. The getters take them apart
    // again, for the dump and for CheckRecord.
    out.U8(AttackTypeAndSpell);
    out.U16(OldFightPos[0]);
    out.U16(OldFightPos[1]);
    out.I32(OldFightTick);
    out.U8(BackOffTimer);
    out.U16(ThreatThing);
    out.U16(ThreatThingThreshold);
    out.U16(AvoidCreature);
    out.U16(AvoidCounter);
    out.U16(RetreatingCreature);
    out.U8(CreatureRetreatingCounter);
    out.U8(AvoidRetreatersCounter);
}

// Mirrors Write field by field and tests no values. CheckRecord calls it on a scratch record to
// test the attack type and spell number, and Load calls it on the creature's own record once those
// have passed.
void CreatureFightRecord::Read(ByteReader& in)
{
    AttackRangeSquared = in.I32();
    Attacking = in.U16();
    for (uint16_t& tag : RangeAttackers)
        tag = in.U16();
    for (uint16_t& tag : MeleeAttackers)
        tag = in.U16();
    TempFear = in.U16();
    CurrentFear = in.U16();
    OverThreatCounter = in.U8();
    AttackTypeAndSpell = in.U8();
    OldFightPos[0] = in.U16();
    OldFightPos[1] = in.U16();
    OldFightTick = in.I32();
    BackOffTimer = in.U8();
    ThreatThing = in.U16();
    ThreatThingThreshold = in.U16();
    AvoidCreature = in.U16();
    AvoidCounter = in.U16();
    RetreatingCreature = in.U16();
    CreatureRetreatingCounter = in.U8();
    AvoidRetreatersCounter = in.U8();
}

// Prints the scalars first and the two attacker lists last, so the log order differs from the
// saved order. The 8-bit and 16-bit members can be printed with %d because variadic arguments of
// those types are promoted to int.
void CreatureFightRecord::Dump() const
{
    LogMessage("    Fight:\n");
    LogMessage("      AttackRangeSquared %d\n", AttackRangeSquared);
    LogMessage("      Attacking %d\n", Attacking);
    LogMessage("      TempFear %d\n", TempFear);
    LogMessage("      CurrentFear %d\n", CurrentFear);
    LogMessage("      OverThreatCounter %d\n", OverThreatCounter);
    LogMessage("      AttackType %d\n", GetAttackType());
    LogMessage("      SpellNo %d\n", GetSpellNo());
    LogMessage("      OldFightPos (%d, %d)\n", OldFightPos[0], OldFightPos[1]);
    LogMessage("      OldFightTick %d\n", OldFightTick);
    LogMessage("      BackOffTimer %d\n", BackOffTimer);
    LogMessage("      ThreatThing %d\n", ThreatThing);
    LogMessage("      ThreatThingThreshold %d\n", ThreatThingThreshold);
    LogMessage("      AvoidCreature %d\n", AvoidCreature);
    LogMessage("      AvoidCounter %d\n", AvoidCounter);
    LogMessage("      RetreatingCreature %d\n", RetreatingCreature);
    LogMessage("      CreatureRetreatingCounter %d\n", CreatureRetreatingCounter);
    LogMessage("      AvoidRetreatersCounter %d\n", AvoidRetreatersCounter);
    // The label, the tags and the line end are separate calls, which puts the whole array on one
    // log line.
    LogMessage("      RangeAttackers: ");
    for (uint16_t tag : RangeAttackers)
        LogMessage("%d ", tag);
    LogMessage("\n");
    LogMessage("      MeleeAttackers: ");
    for (uint16_t tag : MeleeAttackers)
        LogMessage("%d ", tag);
    LogMessage("\n");
}

// This record has no Write or Read of its own: WriteOwnBlock and ReadOwnBlock handle its members
// directly, as the first 34 bytes of the own block. A new member has to be added there as well as
// here.
void CreatureInstanceRecord::Dump() const
{
    LogMessage("    Instance:\n");
    LogMessage("      Target (%d, %d, %d)\n", Target.x, Target.y, Target.z);
    LogMessage("      Data1 %d\n", Data1);
    LogMessage("      Data2 %d\n", Data2);
    LogMessage("      Data3 %d\n", Data3);
    LogMessage("      StartTime %d\n", StartTime);
    LogMessage("      Type %d\n", Type);
    LogMessage("      Duo_Complete %d\n", Duo_Complete);
    LogMessage("      PlayCounter %d\n", PlayCounter);
}

// --- The own block (369 bytes) ---

void CCreature::WriteOwnBlock(ByteWriter& out) const
{
    // The own block starts with the instance record: 12 bytes of target, five 32-bit values and
    // two single bytes make 34. Type lands at 12 + 4 * 4 = 28, the offset CheckRecord uses for it.
    WriteVector(out, Instance.Target);
    out.I32(Instance.Data1);
    out.I32(Instance.Data2);
    out.I32(Instance.Data3);
    out.I32(Instance.StartTime);
    out.I32(Instance.Type);
    out.U8(Instance.Duo_Complete);
    out.U8(Instance.PlayCounter);
    out.I32(WorkModifier);
    out.I32(WorkEnhancement);
    out.U16(LairId);
    out.U16(RoomId);
    // Sits at offset 34 + 4 + 4 + 2 + 2 = 46 of the block, the sum spelled out in CheckRecord. A
    // field added or widened above it has to be added to that sum.
    out.I32(MovementMode);
    out.I32(ReloadSpeed);
    out.U16(CarryingId);
    out.U16(DraggingId);
    out.I32(BeingDragged);
    out.U16(PrisonOwner);
    out.I32(SkipScaleSetting);
    out.I32(Idle);
    out.U16(ReportingTo);
    out.I32(FearlessUntil);
    out.I32(MovementEnd);
    out.U16(MyLeadersId);
    out.U8(PositionInParty);
    out.I32(GetPaid);
    out.U32(Flags);
    out.U32(Flags2);
    out.I32(NextPossessionInfluenceTick);
    out.U16(CasinoBigWinnerGameTickRemaining);
    out.U16(CasinoBigWinnerWinnings);
    out.U8(CasinoBigWinnerSlappedCount);
    out.U16(HighPriorityBody);
    out.U16(AttackTarget);
    out.I32(GoldHeld);
    out.I32(ExperiencePoints);
    // Offset 118 of the block. CheckRecord reads the level there without walking the fields before
    // it, so nothing above may change width on its own.
    out.U8(Level);
    out.U16(CreatedAtMapX);
    out.U16(CreatedAtMapY);
    out.U8(KillsInCombatPit);
    out.I32(GoodJob);
    out.U16(GoodAttackPlayerId);
    out.I32(GoodJobData);
    out.I32(GoodTimeDelay);
    out.U8(PartyId);
    out.U8(WanderRadius);
    // The cast keeps the bit pattern of a negative value: -1 is written as 65535, and the reader's
    // I16 turns it back into -1.
    out.U16(uint16_t(TriggerRoot));
    // Three 32-bit values at offsets 142 to 153, again without a count. The array's length is thus
    // part of the format: a fourth entry would push the electrocution index from 320 to 324 and
    // the later checked fields along with it.
    for (int32_t t : TimeLastFiredSpell)
        out.I32(t);
    out.I32(TimeLastUsedMelee);
    out.I32(RebelDelay);
    out.U16(RebelTag);
    out.I32(RebelPos);
    out.I32(NumberOfFollowers);
    out.U16(AlarmPosition[0]);
    out.U16(AlarmPosition[1]);
    out.U16(TrapTagId);
    out.I32(DurationUntilAttemptingAnotherTrapDisarm);
    // Writes 22 values of 16 bits, 44 bytes from offset 182 to 225. The braced list needs elements
    // of a single type, so a member of another width cannot simply be slipped in. The order must
    // match the pointer list in ReadOwnBlock; swapping two names in one list alone would exchange
    // their values on load without any error.
    for (uint16_t v : {ArmourTimer, InvulnerableTimer, FreezeTimer, ConcealedTimer, ChickenTimer, ScapegoatTimer,
                       InvisibleTimer, ObedientTimer, TurncoatTimer, TurncoatPlayer, AngrySpecialTimer,
                       SpeedChangeTimer, CreatureAlertTimer, PoisonedTimer, PoisonedSeverity, PoisonedByPlayerId,
                       FearedTimer, FearedSeverity, FearedByCreatureId, OnFireCounter, OnFirePlayerId,
                       LastDroppedCounter})
        out.U16(v);
    out.U8(FlagsByte);
    out.I32(PaymentNeeded);
    out.U8(PaymentAttempts);
    out.U8(RevealCounter);
    out.U16(RevealPlayerId);
    out.U8(NBloodFootprints);
    out.U8(NWaterFootprints);
    // Signed like TriggerRoot, so it is cast here and read back with I16.
    out.U16(uint16_t(FlyingHeightModifier));
    out.U16(MoveFromWorkCounter);
    out.I32(FollowingPossessedDelay);
    out.U16(PossessedCreatureFollowing);
    out.I32(FollowingPossessedPos);
    out.I32(PossessedNumberOfFollowers);
    out.U8(PossessedMovementFlags);
    out.U16(ThrownDirection);
    out.I32(DamageFromWallHit);
    out.I32(WallHitFlipIt);
    WriteVector(out, OldForceVelocity);
    out.U16(SneakingAs);
    out.U16(SkeletonCreationTime);
    out.U16(HypnotisedCreature);
    out.U16(HypnotisedPrevOwner);
    // These eight bytes are carried through save and load unchanged and hold the place of the
    // fields after them. Dropping them would shift the electrocution, name and blood group offsets
    // by 8.
    out.I32(Reserved109[0]);
    out.I32(Reserved109[1]);
    out.I32(CountDownStartTick);
    out.I32(TriggerShowHealthUntil);
    out.I32(LastSlapTick);
    out.I32(PickupTick);
    out.I32(LastReactionTime);
    out.U16(LastReactionTarget);
    out.I32(HornyTick);
    out.U8(CurrentElectrocuteArtDescriptorIndex);
    out.U16(DrunkenTimer);
    out.U16(PossessedTargetTag);
    out.I32(PossessedTargetAttackTime);
    out.U8(SuckedByInferno);
    out.U16(WorkFasterTimer);
    out.U16(AttackCreatureHits);
    out.U16(NHypnotisedAttacks);
    out.U16(SpeedBlurTimer);
    out.I32(Scale);
    out.U16(LightningTimer);
    out.I32(LastHelloTime);
    out.U16(ReaperTimer);
    out.U16(PortalGeneratedFromId);
    out.U16(NameIndex);
    out.U8(BloodGroupIndex);
    out.I32(CasinoBigWinGameTick);
    out.U16(CasinoGamblingDuration);
    out.U16(TorturedDuration);
    // Still takes its byte at offset 363; the block's 369 bytes include it.
    out.U8(NotUsed);
    out.U8(TriggerRootRepeatCount);
    out.I32(GameTickInitialised);
}

// Reads the block in the exact order of WriteOwnBlock, straight into the members. It does no range
// checks itself, so the caller must have run CheckRecord over the same bytes first. The result
// says only whether the reader is still in order, not whether the values make sense.
bool CCreature::ReadOwnBlock(ByteReader& in)
{
    // The instance is built in a local and assigned as a whole, so a member with no bytes in the
    // record takes what a newly made instance record holds and not what this creature had before.
    CreatureInstanceRecord instance;
    instance.Target = ReadVector(in);
    instance.Data1 = in.I32();
    instance.Data2 = in.I32();
    instance.Data3 = in.I32();
    instance.StartTime = in.I32();
    instance.Type = in.I32();
    instance.Duo_Complete = in.U8();
    instance.PlayCounter = in.U8();
    Instance = instance;
    WorkModifier = in.I32();
    WorkEnhancement = in.I32();
    LairId = in.U16();
    RoomId = in.U16();
    MovementMode = in.I32();
    ReloadSpeed = in.I32();
    CarryingId = in.U16();
    DraggingId = in.U16();
    BeingDragged = in.I32();
    PrisonOwner = in.U16();
    SkipScaleSetting = in.I32();
    Idle = in.I32();
    ReportingTo = in.U16();
    FearlessUntil = in.I32();
    MovementEnd = in.I32();
    MyLeadersId = in.U16();
    PositionInParty = in.U8();
    GetPaid = in.I32();
    Flags = in.U32();
    Flags2 = in.U32();
    NextPossessionInfluenceTick = in.I32();
    CasinoBigWinnerGameTickRemaining = in.U16();
    CasinoBigWinnerWinnings = in.U16();
    CasinoBigWinnerSlappedCount = in.U8();
    HighPriorityBody = in.U16();
    AttackTarget = in.U16();
    GoldHeld = in.I32();
    ExperiencePoints = in.I32();
    Level = in.U8();
    CreatedAtMapX = in.U16();
    CreatedAtMapY = in.U16();
    KillsInCombatPit = in.U8();
    GoodJob = in.I32();
    GoodAttackPlayerId = in.U16();
    GoodJobData = in.I32();
    GoodTimeDelay = in.I32();
    PartyId = in.U8();
    WanderRadius = in.U8();
    // Read as signed to undo the writer's cast; U16 would turn a saved -1 into 65535 before it is
    // stored.
    TriggerRoot = in.I16();
    for (int32_t& t : TimeLastFiredSpell)
        t = in.I32();
    TimeLastUsedMelee = in.I32();
    RebelDelay = in.I32();
    RebelTag = in.U16();
    RebelPos = in.I32();
    NumberOfFollowers = in.I32();
    AlarmPosition[0] = in.U16();
    AlarmPosition[1] = in.U16();
    TrapTagId = in.U16();
    DurationUntilAttemptingAnotherTrapDisarm = in.I32();
    // The list holds addresses because a braced list copies its elements: iterating over the
    // members themselves would fill the copies and leave the creature as it was.
    for (uint16_t* v : {&ArmourTimer, &InvulnerableTimer, &FreezeTimer, &ConcealedTimer, &ChickenTimer,
                        &ScapegoatTimer, &InvisibleTimer, &ObedientTimer, &TurncoatTimer, &TurncoatPlayer,
                        &AngrySpecialTimer, &SpeedChangeTimer, &CreatureAlertTimer, &PoisonedTimer,
                        &PoisonedSeverity, &PoisonedByPlayerId, &FearedTimer, &FearedSeverity, &FearedByCreatureId,
                        &OnFireCounter, &OnFirePlayerId, &LastDroppedCounter})
        *v = in.U16();
    FlagsByte = in.U8();
    PaymentNeeded = in.I32();
    PaymentAttempts = in.U8();
    RevealCounter = in.U8();
    RevealPlayerId = in.U16();
    NBloodFootprints = in.U8();
    NWaterFootprints = in.U8();
    FlyingHeightModifier = in.I16();
    MoveFromWorkCounter = in.U16();
    FollowingPossessedDelay = in.I32();
    PossessedCreatureFollowing = in.U16();
    FollowingPossessedPos = in.I32();
    PossessedNumberOfFollowers = in.I32();
    PossessedMovementFlags = in.U8();
    ThrownDirection = in.U16();
    DamageFromWallHit = in.I32();
    WallHitFlipIt = in.I32();
    OldForceVelocity = ReadVector(in);
    SneakingAs = in.U16();
    SkeletonCreationTime = in.U16();
    HypnotisedCreature = in.U16();
    HypnotisedPrevOwner = in.U16();
    Reserved109[0] = in.I32();
    Reserved109[1] = in.I32();
    CountDownStartTick = in.I32();
    TriggerShowHealthUntil = in.I32();
    LastSlapTick = in.I32();
    PickupTick = in.I32();
    LastReactionTime = in.I32();
    LastReactionTarget = in.U16();
    HornyTick = in.I32();
    CurrentElectrocuteArtDescriptorIndex = in.U8();
    DrunkenTimer = in.U16();
    PossessedTargetTag = in.U16();
    PossessedTargetAttackTime = in.I32();
    SuckedByInferno = in.U8();
    WorkFasterTimer = in.U16();
    AttackCreatureHits = in.U16();
    NHypnotisedAttacks = in.U16();
    SpeedBlurTimer = in.U16();
    Scale = in.I32();
    LightningTimer = in.U16();
    LastHelloTime = in.I32();
    ReaperTimer = in.U16();
    PortalGeneratedFromId = in.U16();
    NameIndex = in.U16();
    BloodGroupIndex = in.U8();
    CasinoBigWinGameTick = in.I32();
    CasinoGamblingDuration = in.U16();
    TorturedDuration = in.U16();
    NotUsed = in.U8();
    TriggerRootRepeatCount = in.U8();
    GameTickInitialised = in.I32();
    // CreatureDying has no bytes of its own in the block. It is rebuilt from the dying bit, so
    // this has to come after Flags is read; otherwise the two could disagree after a load.
    CreatureDying = (Flags & kCreatureFlagDying) ? 1 : 0;
    return in.Ok();
}

// --- Save and load ---

int32_t CCreature::Save(FileSystem::QvFile* file)
{
    // Everything is collected in memory first and reaches the file through the single WriteRecord
    // call, whose result is returned to the caller.
    ByteWriter out;
    // This byte belongs to the 5-byte header. The buffer that Load works on starts behind the
    // header, so Load does not read the type back.
    out.U8(TypeId);
    // The parts must go out in the order Load consumes them: thing, physical and moving part, then
    // state, fight, pilot and own block. The first 4 bytes of the moving-thing part complete the
    // header begun by TypeId, hence the \"- 4\" in the offsets of CheckRecord and Load.
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    WriteMovingPart(out);
    State.WriteBlock(out);
    Fight.Write(out);
    Pilot.Write(out);
    WriteOwnBlock(out);
    return WriteRecord(file, out);
}

namespace {

// Checks the values of a whole record before the creature takes any of
// them; the log line names the first bad one.
bool CheckRecord(uint16_t tag, const uint8_t* bytes, int32_t size)
{
    // Offsets within the record after the manager's 5-byte header.
    constexpr int32_t kState = kCreatureMovingPartSize - 4;
    // With the block sizes given at the top, the state block starts at 116 - 4 = 112, the fight
    // record at 112 + 273 = 385, the pilot at 450 and the own block at 724. The own block ends at
    // 1093, which is the 1098 bytes of the whole record less the 5 of the header.
    constexpr int32_t kFight = kState + kCreatureStateBlockSize;
    constexpr int32_t kOwn = kFight + kCreatureFightBlockSize + kCreaturePilotBlockSize;
    // The fight record is parsed into a scratch object, so the getters can unpack the attack type
    // and spell number while the creature's own record stays untouched.
    ByteReader fight(bytes + kFight, size_t(kCreatureFightBlockSize));
    CreatureFightRecord record;
    record.Read(fight);
    if (!ValidAttackType(record.GetAttackType()) || record.GetSpellNo() > kHighestSpellNo) {
        LogMessage("CCreature::Load: creature %d: attack type %d or spell %d out of range\n", tag,
                   record.GetAttackType(), record.GetSpellNo());
        return false;
    }
    // Own-block offsets of the ranged values.
    constexpr int32_t kMovementModeAt = 34 + 4 + 4 + 2 + 2;
    // This offset and the three below are counted by hand from the order in WriteOwnBlock, and the
    // compiler cannot notice when they go stale. A wrong one would test some other field's bytes
    // and refuse good records or pass bad ones.
    constexpr int32_t kLevelAt = 118;
    constexpr int32_t kElectrocuteAt = 320;
    constexpr int32_t kNameIndexAt = 352;
    constexpr int32_t kBloodGroupAt = 354;
    // Starts at the own block, so each Seek below takes an offset within that block and not within
    // the record. The length comes to 1093 - 724 = 369 bytes.
    ByteReader own(bytes + kOwn, size_t(size - kOwn));
    constexpr int32_t kInstanceTypeAt = 28;
    own.Seek(kInstanceTypeAt);
    const int32_t instance = own.I32();
    // The value is signed, so both ends need a test. The bounds also stand as plain text in the
    // log messages here and below, and have to be edited there when a limit constant changes.
    if (instance < 0 || instance > kHighestInstance) {
        LogMessage("CCreature::Load: creature %d: instance %d lies outside 0..80\n", tag, instance);
        return false;
    }
    own.Seek(kMovementModeAt);
    const int32_t movementMode = own.I32();
    own.Seek(kLevelAt);
    const int32_t level = own.U8();
    own.Seek(kElectrocuteAt);
    const int32_t electrocute = own.U8();
    own.Seek(kNameIndexAt);
    const int32_t nameIndex = own.U16();
    own.Seek(kBloodGroupAt);
    const int32_t bloodGroup = own.U8();
    if (movementMode < 0 || movementMode > kHighestMovementMode) {
        LogMessage("CCreature::Load: creature %d: movement mode %d lies outside 0..2\n", tag, movementMode);
        return false;
    }
    // The level is an unsigned byte, yet it needs a lower test too, because 0 is not a valid
    // level: 0 and 11 are refused, 1 and 10 pass.
    if (level < 1 || level > kHighestLevel) {
        LogMessage("CCreature::Load: creature %d: level %d lies outside 1..10\n", tag, level);
        return false;
    }
    // 255 is let through before the upper limit is applied; 6 to 254 are refused.
    if (electrocute != kOwnElectrocuteAnimation && electrocute > kHighestElectrocuteIndex) {
        LogMessage("CCreature::Load: creature %d: electrocution index %d is not 255 or 0..5\n", tag, electrocute);
        return false;
    }
    // Read as unsigned, so the upper end is enough. The names table holds the blood groups from
    // row 500 on, right behind the names, so an index of 500 would already point at a blood group
    // and not at a name.
    if (nameIndex >= kCreatureNameCount) {
        LogMessage("CCreature::Load: creature %d: name index %d lies above 499\n", tag, nameIndex);
        return false;
    }
    // The information text fetches row 500 + BloodGroupIndex without testing the index, so it
    // relies on this check: 0 to 6 give rows 500 to 506.
    if (bloodGroup >= kBloodGroupCount) {
        LogMessage("CCreature::Load: creature %d: blood group %d lies above 6\n", tag, bloodGroup);
        return false;
    }
    return true;
}

} // namespace

// Works in two stages. Up to the pilot read everything goes into locals and a failure returns 0;
// from MoveToWithoutFloorCheck on the members are overwritten. A new check belongs in the first
// stage, or a refused record would leave the creature half changed. Returns 1 on success.
int32_t CCreature::Load(FileSystem::QvFile* file)
{
    // The header is not part of this buffer, so offset 0 is the start of the position block.
    constexpr int32_t kSize = kCreatureSavedRecordSize - kCreatureHeaderSize;
    uint8_t bytes[kSize];
    if (!ReadRecord(file, bytes, kSize))
        return 0;
    // The type is not taken from the record here, so the creature must already have one when Load
    // is called.
    if (!TypeData) {
        LogMessage("CCreature::Load: creature %d has no type\n", TagId);
        return 0;
    }
    if (!CheckRecord(TagId, bytes, kSize))
        return 0;
    // One reader walks the buffer from here to the end, and each part takes up where the last one
    // stopped. A part that consumed too few or too many bytes would misplace everything after it.
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    // The state block is checked before anything changes.
    ByteReader stateIn(bytes + in.Position() + kPhysicalPartSize + kMovingPartSize,
                       size_t(kCreatureStateBlockSize));
    // A trial copy: the reader stands just behind the position block, and adding the physical and
    // moving parts reaches the state block. The creature's own State reads the same bytes again
    // further down.
    CState state;
    if (!state.ReadBlock(stateIn))
        return 0;
    // Same layout as in CheckRecord: 112 + 273 + 65 = 450.
    constexpr int32_t kPilotAt = kCreatureMovingPartSize - 4 + kCreatureStateBlockSize + kCreatureFightBlockSize;
    ::Pilot pilot;
    ByteReader pilotIn(bytes + kPilotAt, size_t(kCreaturePilotBlockSize));
    if (!pilot.Read(pilotIn))
        return 0;
    // A creature that sinks as it dies or rises from a hero portal moves
    // without a floor check, below the floor under it, and keeps the floor
    // height of where it last moved with one: both stand as saved (world
    // units), or the load would lift it onto the floor.
    MoveToWithoutFloorCheck(point);
    // The floor height is the last two bytes of the position block, as a signed value. The main
    // reader has already passed them, so a separate small reader picks them out.
    FloorHeight = ByteReader(bytes + kPositionBlockSize - 2, 2).I16();
    ReadPhysicalPart(in);
    ReadMovingPart(in);
    // The result can be ignored, since the trial copy has already accepted these same bytes.
    State.ReadBlock(in);
    Fight.Read(in);
    // The pilot was read in full during the checks and is copied from that local, so the main
    // reader steps over its bytes to arrive at the own block.
    in.Skip(size_t(kCreaturePilotBlockSize));
    Pilot = pilot;
    if (!ReadOwnBlock(in))
        return 0;
    return in.Ok() ? 1 : 0;
}

// --- Dump ---

void CCreature::Dump()
{
    // Prints live members and not the saved bytes, so the log also shows things WriteOwnBlock does
    // not store, such as the list nodes and the battle flag. In the other direction, RevealCounter
    // and TriggerShowHealthUntil are saved but not printed here.
    DumpMoving();
    Pilot.Dump();
    LogMessage("    RoomNode (%d, %d)\n", RoomNode.Previous, RoomNode.Next);
    LogMessage("    PlayerTorturedCreatureTypeListNode (%d, %d)\n", PlayerTorturedCreatureTypeListNode.Previous,
               PlayerTorturedCreatureTypeListNode.Next);
    LogMessage("    BattleNode (%d, %d)\n", BattleNode.Previous, BattleNode.Next);
    LogMessage("    FreeNode (%d,%d)\n", FreeNode.Previous, FreeNode.Next);
    State.Dump();
    LogMessage("    TypeId %d\n", TypeId);
    LogMessage("    IsInBattleFlag %d\n", IsInBattleFlag);
    LogMessage("    CanLeaveBattleAt %d\n", int32_t(CanLeaveBattleAt));
    Instance.Dump();
    // Takes every value as int32_t, so members of different widths and signs share one format.
    // Pairs and vectors need more than one number and call LogMessage directly.
    auto line = [](const char* name, int32_t value) { LogMessage("    %s %d\n", name, value); };
    line("WorkModifier", WorkModifier);
    line("WorkEnhancement", WorkEnhancement);
    line("LairId", LairId);
    line("RoomId", RoomId);
    line("MovementMode", MovementMode);
    line("ReloadSpeed", ReloadSpeed);
    line("CarryingId", CarryingId);
    line("DraggingId", DraggingId);
    line("BeingDragged", BeingDragged);
    line("PrisonOwner", PrisonOwner);
    line("SkipScaleSetting", SkipScaleSetting);
    line("Idle", Idle);
    line("ReportingTo", ReportingTo);
    line("FearlessUntil", FearlessUntil);
    line("MovementEnd", MovementEnd);
    line("MyLeadersId", MyLeadersId);
    line("PositionInParty", PositionInParty);
    line("GetPaid", GetPaid);
    // The index in this table is the bit number in Flags, so the entries must keep their places.
    // The three null entries after FightProcessCounter cover the rest of that counter's bits and
    // are skipped.
    static const char* const kFlags1[32] = {
        "InHand", "ContributesToPortalLimit", "AttackAbnormalTargets", "RebelActive", "RebelLeader",
        "DeadBodyOnDestroy", "LeaveNoTrace", "Possessed", "HeldByPossessed", "ThrownByPossessed",
        "BeingElectrocuted", "VampireIsBat", "Creeping", "Praying", "Leaving", "CombatPitFighter",
        "CannotLeaveHealthLoss", "IgnoringDoors", "IgnoringLockedRegion", "CheckingAllDoors", "CallToArmsOn",
        "CreatureDying", "FightProcessCounter", nullptr, nullptr, nullptr, "WasLastDroppedOnARoom",
        "ShouldDelayGetUp", "FlyingCreatureMovingUp", "LeavingLava", "SkeletonFromSkeletonArmy", "SniperMode"};
    for (int32_t bit = 0; bit < 32; ++bit) {
        if (!kFlags1[bit])
            continue;
        // The counter spans several bits, so it is fetched as a number. For a creature just
        // dropped off a room TryStartRoomWork stores 10, which prints as 10; testing the one bit
        // would give 0, the lowest bit of 10.
        if (bit == kCreatureFightProcessCounterShift)
            line(kFlags1[bit], int32_t(GetFightProcessCounter()));
        else
            line(kFlags1[bit], int32_t((Flags >> bit) & 1u));
    }
    // Indexed by bit number of Flags2 in the same way. Bit 16 has no name and is skipped, and the
    // bits from 21 up are not printed.
    static const char* const kFlags2[21] = {
        "IsHypnotised", "AnimBackwards", "CantBeResurrected", "InfluencedByPossessed", "HasBeenConverted",
        "SkipNextPayment", "IsAttackable", "DestroysRooms", "IsTool", "HasBeenKnockedOut", "DieInstantly",
        "PlayInstanceAnimation", "CasinoGamblingFearless", "TortureVoluntary", "IsHasted", "IsSlowed", nullptr,
        "IsOneShotReaper", "ReaperComplete", "Fleeing", "InWater"};
    for (int32_t bit = 0; bit < 21; ++bit)
        if (kFlags2[bit])
            line(kFlags2[bit], int32_t((Flags2 >> bit) & 1u));
    line("NextPossessionInfluenceTick", NextPossessionInfluenceTick);
    line("CasinoBigWinnerGameTickRemaining", CasinoBigWinnerGameTickRemaining);
    line("CasinoBigWinnerWinnings", CasinoBigWinnerWinnings);
    line("CasinoBigWinnerSlappedCount", CasinoBigWinnerSlappedCount);
    line("HighPriorityBody", HighPriorityBody);
    // The label differs from the member: this is AttackTarget of the own block, while
    // \"Attacking\" in the fight dump is a separate field of the fight record.
    line("AttackingId", AttackTarget);
    line("GoldHeld", GoldHeld);
    line("ExperiencePoints", ExperiencePoints);
    line("Level", Level);
    line("CreatedAtMapX", CreatedAtMapX);
    line("CreatedAtMapY", CreatedAtMapY);
    line("KillsInCombatPit", KillsInCombatPit);
    line("GoodJob", GoodJob);
    line("GoodAttackPlayerId", GoodAttackPlayerId);
    line("GoodJobData", GoodJobData);
    line("GoodTimeDelay", GoodTimeDelay);
    line("PartyId", PartyId);
    line("WanderRadius", WanderRadius);
    line("TriggerRoot", TriggerRoot);
    line("TimeLastUsedMelee", TimeLastUsedMelee);
    line("RebelDelay", RebelDelay);
    line("RebelTag", RebelTag);
    line("RebelPos", RebelPos);
    line("NumberOfFollowers", NumberOfFollowers);
    LogMessage("    AlarmPosition (%d, %d)\n", AlarmPosition[0], AlarmPosition[1]);
    line("TrapTagId", TrapTagId);
    line("DurationUntilAttemptingAnotherTrapDisarm", DurationUntilAttemptingAnotherTrapDisarm);
    line("ArmourTimer", ArmourTimer);
    line("InvulnerableTimer", InvulnerableTimer);
    line("FreezeTimer", FreezeTimer);
    line("ConcealedTimer", ConcealedTimer);
    line("ChickenTimer", ChickenTimer);
    line("ScapegoatTimer", ScapegoatTimer);
    line("InvisibleTimer", InvisibleTimer);
    line("ObedientTimer", ObedientTimer);
    line("TurncoatTimer", TurncoatTimer);
    line("TurncoatPlayer", TurncoatPlayer);
    line("AngrySpecialTimer", AngrySpecialTimer);
    line("SpeedChangeTimer", SpeedChangeTimer);
    line("CreatureAlertTimer", CreatureAlertTimer);
    line("PoisonedTimer", PoisonedTimer);
    line("PoisonedSeverity", PoisonedSeverity);
    line("PoisonedByPlayerId", PoisonedByPlayerId);
    line("FearedTimer", FearedTimer);
    line("FearedSeverity", FearedSeverity);
    line("FearedByCreatureId", FearedByCreatureId);
    line("OnFireCounter", OnFireCounter);
    line("OnFirePlayerId", OnFirePlayerId);
    line("LastDroppedCounter", LastDroppedCounter);
    // This \"Flags\" is the single byte FlagsByte; the 32-bit Flags word is the one printed bit by
    // bit above.
    line("Flags", FlagsByte);
    line("PaymentNeeded", PaymentNeeded);
    line("PaymentAttempts", PaymentAttempts);
    line("NBloodFootprints", NBloodFootprints);
    line("NWaterFootprints", NWaterFootprints);
    line("FlyingHeightModifier", FlyingHeightModifier);
    line("MoveFromWorkCounter", MoveFromWorkCounter);
    line("FollowingPossessedDelay", FollowingPossessedDelay);
    line("PossessedCreatureFollowing", PossessedCreatureFollowing);
    line("FollowingPossessedPos", FollowingPossessedPos);
    line("PossessedNumberOfFollowers", PossessedNumberOfFollowers);
    line("PossessedMovementFlags", PossessedMovementFlags);
    line("ThrownDirection", ThrownDirection);
    line("DamageFromWallHit", DamageFromWallHit);
    line("WallHitFlipIt", WallHitFlipIt);
    LogMessage("    OldForceVelocity (%d, %d, %d)\n", OldForceVelocity.x, OldForceVelocity.y, OldForceVelocity.z);
    line("SneakingAs", SneakingAs);
    line("SkeletonCreationTime", SkeletonCreationTime);
    line("HypnotisedCreature", HypnotisedCreature);
    line("HypnotisedPrevOwner", HypnotisedPrevOwner);
    line("CountDownStartTick", CountDownStartTick);
    line("LastSlapTick", LastSlapTick);
    line("PickupTick", PickupTick);
    line("LastReactionTime", LastReactionTime);
    line("LastReactionTarget", LastReactionTarget);
    line("HornyTick", HornyTick);
    line("CurrentElectrocuteArtDescriptorIndex", CurrentElectrocuteArtDescriptorIndex);
    line("DrunkenTimer", DrunkenTimer);
    line("PossessedTargetTag", PossessedTargetTag);
    line("PossessedTargetAttackTime", PossessedTargetAttackTime);
    line("SuckedByInferno", SuckedByInferno);
    line("WorkFasterTimer", WorkFasterTimer);
    line("AttackCreatureHits", AttackCreatureHits);
    line("NHypnotisedAttacks", NHypnotisedAttacks);
    line("SpeedBlurTimer", SpeedBlurTimer);
    line("Scale", Scale);
    line("LightningTimer", LightningTimer);
    line("LastHelloTime", LastHelloTime);
    line("ReaperTimer", ReaperTimer);
    line("PortalGeneratedFromId", PortalGeneratedFromId);
    line("NameIndex", NameIndex);
    line("BloodGroupIndex", BloodGroupIndex);
    line("CasinoBigWinGameTick", CasinoBigWinGameTick);
    line("CasinoGamblingDuration", CasinoGamblingDuration);
    line("TorturedDuration", TorturedDuration);
    line("NotUsed", NotUsed);
    line("TriggerRootRepeatCount", TriggerRootRepeatCount);
    line("GameTickInitialised", GameTickInitialised);
    Fight.Dump();
    LogMessage("    TimeLastFiredSpell: ");
    for (int32_t t : TimeLastFiredSpell)
        LogMessage("%d ", t);
    LogMessage("\n");
}
