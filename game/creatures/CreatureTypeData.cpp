/*
 * Turns one packed creature definition record into the ready-to-use values of a creature type,
 * then answers queries about that type. Build must run first: it resets the object, reads through
 * a Reader that honours the presence words, converts times and rates to game turns, and resolves
 * sound banks and animations by name. SetOverride can replace single values afterwards, and
 * another Build discards those replacements. The getters work on the built state, while melee
 * damage and work rate also take percentages from the global variables at call time. Localized
 * names sit in a separate global table filled from a disc file, and FormatDescription builds its
 * text from string table rows chosen by category.
 */
#include "game/creatures/CreatureTypeData.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/bridge/EngineInterface.h"
#include "game/bridge/Fixed.h"
#include "game/creatures/Creature.h"
#include "game/things/ThingManager.h"
#include "game/world/CreatureDefinition.h"
#include "game/world/DefinitionResources.h"
#include "game/world/GlobalVariables.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/StringTable.h"
#include "library/TextFormat.h"
#include "library/TextSystem.h"

// Shared by the whole program rather than owned by a type. Each row that
// ReadLocalizedCreatureNames fills is cut to leave room for a terminator and padded with zeros, so
// it can be read as a zero-terminated string.
char16_t LocalizedCreatureNames[kLocalizedNameCount][kLocalizedNameLength] = {};

namespace {

// Where the creature definition keeps each value the builder reads: the
// stored offset (in the record's values, after the 252 presence words) and
// the width in bytes. A property's presence word is word N of the callback
// record. The placement fills the record's anonymous runs in property
// order: 32-bit values at 3744 (eighteen), 3820 (four), 3310 and 3314 (the
// possession cost, property 79, read in its low 16 bits); 16-bit
// values at 3854 (eight), 3872 (seventeen), 3844 (four), 3816, 3325, 3308,
// 3840, 4043, 4223 and 5343; bytes at 3388, 3842, 3909, 3912 and 3916.
struct Field {
    int16_t Property;   // presence word; -1 for a value without one
    int16_t Offset;
    // Reader::Raw treats 1 and 2 as byte and 16-bit reads and anything else as a 32-bit read, so a
    // wrong width here silently pulls in neighbouring bytes.
    int8_t Width;
};

constexpr Field kSpeed0{60, 3744, 4}, kSpeed1{61, 3748, 4}, kSpeed2{62, 3752, 4};
constexpr Field kReach{105, 3756, 4}, kPossessedWork{104, 3760, 4}, kMeleeRecharge{106, 3764, 4};
// The two -1 entries have no presence word to test, so their stored value is always taken, even
// when it is 0.
constexpr Field kHunger{82, 3768, 4}, kTimeA{-1, 3772, 4}, kSleep{-1, 3776, 4};
constexpr Field kTime120{120, 3780, 4}, kTime121{121, 3784, 4}, kTime122{122, 3788, 4}, kTime123{123, 3792, 4};
constexpr Field kP125{125, 3796, 4}, kReveal{81, 3800, 4}, kP108{108, 3804, 4};
constexpr Field kSight{-1, 3808, 4}, kSecondDistance{-1, 3812, 4};
constexpr Field kP136{136, 3820, 4}, kP139{139, 3824, 4}, kP140{140, 3828, 4}, kP147{147, 3832, 4};
constexpr Field kTypeFlags{146, 3836, 4};
constexpr Field kP144{144, 3310, 2}, kPossessionCost{79, 3314, 2};
constexpr Field kMelee{103, 3854, 2}, kSlap{64, 3856, 2}, kP58{58, 3858, 2}, kScale{131, 3860, 2};
constexpr Field kWidth{54, 3862, 2}, kHeight{55, 3864, 2}, kViewHeight{56, 3866, 2}, kP59{59, 3868, 2};
constexpr Field kMaxHealth{70, 3852, 2}, kMaxGold{77, 3870, 2};
constexpr Field kFood{71, 3872, 2}, kFear{72, 3874, 2}, kThreat{73, 3876, 2}, kPay{76, 3878, 2};
constexpr Field kTurnRate{78, 3880, 2}, kP74{74, 3882, 2}, kRegen{87, 3884, 2}, kNameText{89, 3886, 2};
constexpr Field kDescText{91, 3888, 2}, kExpPerLevel{65, 3890, 2};
// The order matters: Build copies entry i to ExperienceRates[i], and SetOverride kinds 15 to 18
// address the same four slots.
constexpr Field kExp[4] = {{66, 3892, 2}, {67, 3894, 2}, {68, 3896, 2}, {69, 3898, 2}};
constexpr Field kP86{86, 3900, 2};
// The third offset does not follow the first two, which is why all three are written out instead
// of being computed from a base.
constexpr Field kAnger[3] = {{110, 3902, 2}, {111, 3904, 2}, {112, 3844, 2}};
constexpr Field kJobless{113, 3846, 2}, kSlapAnger{114, 3848, 2}, kP115{115, 3850, 2};
constexpr Field kP116{116, 3816, 2}, kP126{126, 3818, 2};
constexpr Field kUnhappy{97, 3325, 2}, kSlapEffect{99, 3327, 2}, kRegenEffect{88, 3308, 2};
constexpr Field kArrivalEffect{100, 3840, 2}, kDeathEffect{101, 4043, 2};
constexpr Field kP132{132, 4223, 2}, kP137{137, 4225, 2}, kP138{138, 5343, 2};
constexpr Field kP107{107, 3388, 1}, kHungerValue{83, 3389, 1}, kRoomValue{95, 3390, 1};
constexpr Field kDisplayCategory{118, 3842, 1}, kFightCategory{119, 3843, 1};
constexpr Field kP129{129, 3909, 1};
constexpr Field kHitEffect{130, 3912, 1}, kP135{135, 3913, 1}, kLair{96, 3914, 1};
constexpr Field kMeleeHitEffect{102, 3916, 1}, kP98{98, 3917, 1}, kP141{141, 3918, 1}, kP142{142, 3919, 1};
constexpr Field kDirection{-1, 3920, 1}, kSightRadius{-1, 3921, 1}, kDropFlags{-1, 3922, 1};
// Width 0 marks a block rather than a number. Build uses only the property and the offset, copying
// the bytes straight into LightDescriptor; Get and Raw are not meant for this entry.
constexpr Field kLight{53, 3476, 0};

// Resource descriptions of the animations 37..52 and of the torture
// animation; ids 1..36 are at 32 + 84 x id.
constexpr int16_t kAnimation37to41[] = {3140, 3224, 3392, 3959, 4049};
// These descriptions are not evenly spaced, so each needs its own offset. Entry k belongs to
// animation 48 + k.
constexpr int16_t kAnimation48to52[] = {4135, 4815, 5091, 5175, 5259};
// Six descriptions in a row, 84 bytes apart: animation 42 is at 4227, 43 at 4311 and 47 at 4227 +
// 84 x 5 = 4647.
constexpr int32_t kAnimation42to47 = 4227;
constexpr int32_t kTortureResource = 5361;
constexpr int32_t kTortureFrameCounts = 3321;   // main and kind-6 frame counts, 16-bit each
// Sound bank names.
constexpr int32_t kSoundBankName = 3351;
constexpr int32_t kSecondSoundBankName = 3926;
// Both bank flags are stored among the values, not among the presence words, so Build reads them
// directly instead of asking Reader::Present. A zero flag means that the bank is not loaded.
constexpr int32_t kSoundBankFlag = 3329;
constexpr int32_t kSecondSoundBankFlag = 3383;
constexpr int32_t kAnimationOffset0 = 3732;

// Pairs the presence words with the stored values of one definition. It keeps the caller's pointer
// without copying the record through it, so the record has to stay alive as long as the Reader
// does.
class Reader {
public:
    Reader(const uint8_t* callbackRecord) : m_record(callbackRecord), m_definition(callbackRecord) {}

    // Negative properties count as present because they mark values without a presence word;
    // numbers past the last presence word count as absent, which keeps the read inside that table.
    // The words are 32 bits wide, so property 60 is tested at byte 240 of the record.
    bool Present(int32_t property) const
    {
        if (property < 0)
            return true;
        if (property >= kCreatureFlagCount)
            return false;
        return RecordU32(m_record, 4 * property) != 0;
    }
    // Reads the stored value without looking at its presence word. Callers that need an absent
    // property to read as 0 go through Get.
    uint32_t Raw(const Field& f) const
    {
        const uint8_t* v = m_definition.Values();
        switch (f.Width) {
        case 1: return v[f.Offset];
        case 2: return RecordU16(v, f.Offset);
        default: return RecordU32(v, f.Offset);
        }
    }
    // The value when present, else 0.
    uint32_t Get(const Field& f) const { return Present(f.Property) ? Raw(f) : 0; }
    const CreatureDefinitionRecord& Definition() const { return m_definition; }

private:
    const uint8_t* m_record;
    CreatureDefinitionRecord m_definition;
};

// Per-turn values: value / turns per second, 1 when that is 0 for a
// nonzero value.
uint32_t PerTurn(uint32_t value, int32_t tps)
{
    // The turn rate must not be zero. With 4 turns per second, 10 gives 2, 3 would give 0 and is
    // raised to 1, and 0 stays 0. The minimum keeps a small but nonzero rate from vanishing
    // altogether.
    const uint32_t q = value / uint32_t(tps);
    return q == 0 && value != 0 ? 1 : q;
}

// Times: value x turns per second / 4096, unsigned, truncating.
uint32_t Turns(uint32_t value, int32_t tps)
{
    // The value is in 1/4096ths of a second. At 4 turns per second, 6144 (1.5 seconds) gives 6144
    // x 4 / 4096 = 6 turns. The product is formed in 64 bits because a long time multiplied by the
    // turn rate could overflow 32.
    return uint32_t(uint64_t(value) * uint32_t(tps) / 4096u);
}

int32_t TileDistance(uint32_t value)
{
    // Rounds a 20.12 distance to the nearest whole number, halves upwards: 6144 (1.5) gives 2,
    // while 6143 gives 1. Widening to 64 bits first keeps the added half from overflowing near the
    // top of the range.
    return int32_t((int64_t(int32_t(value)) + 2048) >> 12);
}

// All three job lists share this conversion. The two 16-bit amounts become per-turn values with
// the minimum of 1, the weight byte is kept as it is, and only the low byte of the 32-bit value
// survives as the job id.
CreatureJobEntry JobFrom(uint32_t value, uint16_t first, uint16_t second, uint8_t byte, int32_t tps)
{
    CreatureJobEntry entry;
    entry.First = uint16_t(PerTurn(first, tps));
    entry.Second = uint16_t(PerTurn(second, tps));
    entry.Weight = byte;
    entry.JobId = uint8_t(value);
    return entry;
}

// Looks an animation up with the variant flags; true when it loaded.
bool LookUp(CEngineInterface* engine, const char* name, const ResourceParameters& p, uint32_t variants,
            uint32_t* handle)
{
    // A missing engine or an empty name counts as not loaded, without any call being made. Callers
    // therefore need no check of their own and can build a type with no engine at all, which then
    // simply has no animations.
    return engine && name[0] && engine->LoadResourceByName(name, p.Kind, p.Flags, handle, 1,
                                                           int32_t(variants)) != 0;
}

// Fills one record from the resource description at the given offset. If the description has kind
// 0 or its main resource does not load, the record is left as it was, which during Build means
// cleared.
void BuildAnimation(AnimationRecord& record, CEngineInterface* engine, const uint8_t* values, int32_t offset,
                    uint32_t variants)
{
    const ResourceDescription d = ResourceDescription::At(values, offset);
    if (d.Parameters.Kind == 0)
        return;
    uint32_t handle = 0;
    if (!LookUp(engine, d.Name, d.Parameters, variants, &handle))
        return;
    // Has to come before the two tests below, since they read the flags of the record and not
    // those of the description.
    record.Set(handle, d.Parameters);
    char variant[kResourceNameBufferSize];
    if (record.Flags & kAnimationHasStart) {
        std::snprintf(variant, sizeof variant, "%sStart", d.Name);
        uint32_t start = 0;
        // A start variant that fails to load is stored as 0 and does not undo the main animation;
        // the end variant below is handled the same way. Both are looked up under the main name
        // with a suffix and with the same variant flags.
        record.UserWord1 = LookUp(engine, variant, d.Parameters, variants, &start) ? start : 0;
    }
    if (record.Flags & kAnimationHasEnd) {
        std::snprintf(variant, sizeof variant, "%sEnd", d.Name);
        uint32_t end = 0;
        record.UserWord2 = LookUp(engine, variant, d.Parameters, variants, &end) ? end : 0;
    }
}

} // namespace

// Scales a base value by the level's percentage from one row of the global table. The row starts
// at level 2, so level 2 uses column 0 and level 10 column 8. Level 1, levels outside the table
// and unknown rows return the base unchanged, as do missing globals through the 100 percent
// default. A base of 200 at 150 percent gives 300; fractions are dropped.
int32_t GetLevelScaled(int32_t base, int32_t table, int32_t level)
{
    if (level <= 1 || level > 10 || table < 0 || table >= kLevelPercentageRows)
        return base;
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t percent = globals ? globals->LevelPercentages[table][level - 2] : 100;
    return int32_t(int64_t(base) * percent / 100);
}

// Accepts indices 0 to 31. A bad index or missing global variables yields 100, so a caller that
// multiplies by the result leaves its value unchanged.
int32_t GetModifierPercentage(int32_t index)
{
    if (index < 0 || index > 31)
        return 100;
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->ModifierPercentages[index] : 100;
}

CreatureTypeData::CreatureTypeData()
{
    for (AnimationRecord& record : Animations)
        record.Clear();
    TortureAnimation.Clear();
}

// Starts by assigning a fresh object, which matters twice: the list counters below are only ever
// incremented, and an animation that is absent or fails to load must end up as a cleared record.
// The turn rate is sampled once here, so the converted values belong to that rate and need another
// Build if it changes.
void CreatureTypeData::Build(const uint8_t* callbackRecord, CWorld* /*world*/, CEngineInterface* engine)
{
    *this = CreatureTypeData();
    const Reader r(callbackRecord);
    const CreatureDefinitionRecord& def = r.Definition();
    const uint8_t* values = def.Values();
    const int32_t tps = GetTurnsPerSecond();

    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kCreatureCallbackSize));
    TypeId = def.GetBaseId();
    AlternateTypeId = def.GetOwnId();
    OrderKey = def.GetOrderKey();
    TypeFlags = r.Get(kTypeFlags);

    // Speeds keep the low 16 bits of the per-turn quotient.
    MovementSpeeds[0] = int32_t(PerTurn(r.Get(kSpeed0), tps) & 0xFFFF);
    MovementSpeeds[1] = int32_t(PerTurn(r.Get(kSpeed1), tps) & 0xFFFF);
    MovementSpeeds[2] = int32_t(PerTurn(r.Get(kSpeed2), tps) & 0xFFFF);
    // The current speed starts as the first movement speed. SetOverride kind 21 updates the two
    // together for the same reason.
    Speed = MovementSpeeds[0];
    Property105 = int32_t(r.Get(kReach));
    MeleeDamage = uint16_t(r.Get(kMelee));
    PossessedWorkRate = int32_t(Turns(r.Get(kPossessedWork), tps));
    MeleeRechargeTurns = int32_t(Turns(r.Get(kMeleeRecharge), tps));
    Property82 = int32_t(Turns(r.Get(kHunger), tps));
    // This time and the next are stored in whole seconds, unlike the 1/4096ths that Turns expects,
    // so they are multiplied by the turn rate alone: 10 seconds at 4 turns per second give 40
    // turns.
    TimeValueA = int32_t(r.Get(kTimeA) * uint32_t(tps));
    SleepTurns = int32_t(uint32_t(tps) * r.Get(kSleep));
    Property107 = uint8_t(r.Get(kP107));
    SlapDamage = uint16_t(r.Get(kSlap));
    Property58 = uint16_t(r.Get(kP58));
    Scale = uint16_t(r.Get(kScale));
    Width = uint16_t(r.Get(kWidth));
    Height = uint16_t(r.Get(kHeight));
    ViewHeight = uint16_t(r.Get(kViewHeight));
    HungerValue = uint8_t(r.Get(kHungerValue));
    RoomValue = uint8_t(r.Get(kRoomValue));
    DisplayCategory = uint8_t(r.Get(kDisplayCategory));
    FightCategory = uint8_t(r.Get(kFightCategory));
    Property129 = uint8_t(r.Get(kP129));
    HitEffectKind = uint8_t(r.Get(kHitEffect));
    Property147 = r.Get(kP147);
    Property59 = uint16_t(r.Get(kP59));
    MaxHealth = uint16_t(r.Get(kMaxHealth));
    FoodHealth = uint16_t(r.Get(kFood));
    FearThreshold = uint16_t(r.Get(kFear));
    ThreatValue = uint16_t(r.Get(kThreat));
    Pay = uint16_t(r.Get(kPay));
    MaxGold = uint16_t(r.Get(kMaxGold));
    PossessionCost = uint16_t(r.Get(kPossessionCost));
    TurnRate = uint16_t(PerTurn(r.Get(kTurnRate), tps));
    Property74 = uint16_t(r.Get(kP74));
    // Regeneration is divided without the minimum of 1.
    RegenerationRate = uint16_t(r.Get(kRegen) / uint32_t(tps));
    NameTextId = uint16_t(r.Get(kNameText));
    DescriptionTextId = uint16_t(r.Get(kDescText));
    Property135 = uint8_t(r.Get(kP135));
    ExperiencePerLevel = uint16_t(r.Get(kExpPerLevel));
    for (int32_t i = 0; i < 4; ++i)
        ExperienceRates[i] = uint16_t(PerTurn(r.Get(kExp[i]), tps));
    Property86 = uint16_t(r.Get(kP86));
    for (int32_t i = 0; i < 3; ++i)
        AngerAmounts[i] = uint16_t(PerTurn(r.Get(kAnger[i]), tps));
    JoblessAnger = uint16_t(PerTurn(r.Get(kJobless), tps));
    SlapAnger = uint16_t(r.Get(kSlapAnger));
    Property115 = uint16_t(PerTurn(r.Get(kP115), tps));
    Property116 = uint16_t(r.Get(kP116));
    const Field times[4] = {kTime120, kTime121, kTime122, kTime123};
    for (int32_t i = 0; i < 4; ++i)
        Times120to123[i] = int32_t(Turns(r.Get(times[i]), tps));
    Property125 = int32_t(r.Get(kP125));
    Property126 = uint16_t(r.Get(kP126));
    DirectionOffset = int32_t(r.Get(kDirection)) * 256;
    // Maps a percentage onto 0 to 32767: 100 gives 32767, and 50 gives 1638350 / 100 = 16383 after
    // truncation.
    UnhappyThreshold = uint16_t(uint64_t(r.Get(kUnhappy)) * 32767u / 100u);
    Property108 = int32_t(Turns(r.Get(kP108), tps));
    LairKind = uint8_t(r.Get(kLair));
    SlapEffectId = uint16_t(r.Get(kSlapEffect));
    RegenerationEffectId = uint16_t(r.Get(kRegenEffect));
    ArrivalEffectId = uint16_t(r.Get(kArrivalEffect));
    DeathEffectId = uint16_t(r.Get(kDeathEffect));
    MeleeHitEffectId = uint8_t(r.Get(kMeleeHitEffect));
    SightDistance = TileDistance(r.Get(kSight));
    SecondDistance = TileDistance(r.Get(kSecondDistance));
    RevealRadius = int32_t(r.Get(kReveal));
    Property98 = uint8_t(r.Get(kP98));
    Property132 = uint16_t(r.Get(kP132));
    Property136 = r.Get(kP136);
    Property137 = int16_t(r.Get(kP137));
    Property138 = uint16_t(r.Get(kP138));
    Property139 = r.Get(kP139);
    Property140 = r.Get(kP140);
    Property141 = r.Get(kP141);
    Property142 = uint16_t(r.Get(kP142));
    Property144 = uint16_t(r.Get(kP144));
    SightRadius = uint8_t(r.Get(kSightRadius));
    DropFlags = uint8_t(r.Get(kDropFlags));
    // Copied from the field and not read from the record, so it has to stay below the assignment
    // of ThreatValue.
    Strength = ThreatValue;

    // The lists, entry by entry, skipping absent entries.
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray9Count; ++i) {
        if (!def.Array9Flag(i))
            continue;
        const uint32_t requirement = def.Array9Value(i);
        // The counter advances only for entries that are present, so the lists are packed: if
        // entries 0 and 2 exist, they land in slots 0 and 1. An index into these lists is
        // therefore not the index in the definition.
        CreatureAttractionRequirement& entry = AttractionRequirements[AttractionRequirementCount++];
        entry.Value = uint8_t(requirement);
        // One 32-bit value carries two numbers, in bits 0 to 7 and 16 to 23. For example,
        // 0x00020005 splits into 5 and 2.
        entry.ValueHigh = uint8_t(requirement >> 16);
        entry.Kind = def.Array9Byte(i);
    }
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray2Count; ++i) {
        if (!def.Array2Flag(i))
            continue;
        const uint8_t* slot = def.Array2Record(i);
        CreatureSpellSlot& entry = SpellSlots[SpellSlotCount++];
        for (int32_t k = 0; k < 3; ++k)
            entry.LaunchOffset[k] = int32_t(RecordU32(slot, 4 * k));
        entry.Flags = def.Array2Byte13(i);
        entry.RechargeTurns = Turns(def.Array2Value(i), tps);
        entry.SpellId = def.Array2Byte22(i);
        entry.LevelNeeded = def.Array2Byte23(i);
    }
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray4Count; ++i)
        if (def.Array4Flag(i))
            JobPreferences[JobPreferenceCount++] =
                JobFrom(def.Array4Value(i), def.Array4First16(i), def.Array4Second16(i), def.Array4Byte(i), tps);
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray5Count; ++i)
        if (def.Array5Flag(i))
            SecondJobList[SecondJobCount++] =
                JobFrom(def.Array5Value(i), def.Array5First16(i), def.Array5Second16(i), def.Array5Byte(i), tps);
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray6Count; ++i)
        if (def.Array6Flag(i))
            ThirdJobList[ThirdJobCount++] =
                JobFrom(def.Array6Value(i), def.Array6First16(i), def.Array6Second16(i), def.Array6Byte(i), tps);
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray3Count; ++i)
        if (def.Array3Flag(i))
            IdList[IdListCount++] = def.Array3First(i);
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray1Count; ++i) {
        if (def.Array1Flag(i)) {
            // Abilities keep their position from the definition instead of being packed, so a
            // present second ability stays at index 1 even when the first is absent. The footstep
            // frames further down keep their positions as well.
            AbilityKinds[i] = uint8_t(def.Array1First(i));
            AbilityValues[i] = int32_t(def.Array1Second(i));
        }
    }
    for (int32_t i = 0, n = 0; i < CreatureDefinitionRecord::kArray13Count; ++i)
        if (def.Array13Flag(i))
            ByteListA[n++] = def.Array13Byte(i);
    for (int32_t i = 0, n = 0; i < CreatureDefinitionRecord::kArray14Count; ++i)
        if (def.Array14Flag(i))
            ByteListB[n++] = def.Array14Byte(i);
    for (int32_t i = 0, n = 0; i < CreatureDefinitionRecord::kArray10Count; ++i)
        if (def.Array10Flag(i))
            TenWords[n++] = def.Array10Value(i);
    // The first offset has no presence word and is always read, as three consecutive 32-bit
    // values.
    AnimationOffsets[0] = CFixedVector{int32_t(RecordU32(values, kAnimationOffset0)),
                                       int32_t(RecordU32(values, kAnimationOffset0 + 4)),
                                       int32_t(RecordU32(values, kAnimationOffset0 + 8))};
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray11Count; ++i) {
        if (const uint8_t* offset = def.Array11Flag(i) ? def.Array11Record(i) : nullptr)
            AnimationOffsets[i + 1] = CFixedVector{int32_t(RecordU32(offset, 0)), int32_t(RecordU32(offset, 4)),
                                                   int32_t(RecordU32(offset, 8))};
    }
    for (int32_t i = 0; i < CreatureDefinitionRecord::kArray12Count; ++i) {
        if (def.Array12Flag(i)) {
            FootstepFrames[i][0] = def.Array12First(i);
            FootstepFrames[i][1] = def.Array12Second(i);
        }
    }

    if (r.Present(kLight.Property)) {
        // The block is copied byte for byte. If any of bytes 20 to 22 is nonzero, bit 0 is then
        // also set in the copy; the definition itself is left untouched.
        std::memcpy(LightDescriptor, values + kLight.Offset, sizeof LightDescriptor);
        if (LightDescriptor[20] || LightDescriptor[21] || LightDescriptor[22])
            LightDescriptor[16] |= 1;   // bit 0 of the flag word
    }

    // Sound banks.
    if (RecordU32(values, kSoundBankFlag))
        SoundBank = LoadDefinitionSoundBank(values, kSoundBankName);
    if (RecordU32(values, kSecondSoundBankFlag))
        SecondSoundBank = LoadDefinitionSoundBank(values, kSecondSoundBankName);

    // Animations: 1..36 in order, then 37..52 from their own places. A
    // substitute type asks for variant bit 0; without full torture detail
    // animations 17 and 25 of an ordinary type ask for the toned-down one.
    const uint32_t variants = (TypeFlags & kCreatureTypeSubstitute) ? 1u : 0u;
    const bool tonedDown = GetSettings().Video.TortureDetails == 0;
    auto flagsFor = [&](int32_t id) {
        uint32_t f = variants;
        // The bits combine: a substitute type that is not exempt asks for 1 | 2 = 3 for animation
        // 17 when the detail setting is off, and for 1 for animation 16.
        if ((id == 17 || id == 25) && !(TypeFlags & kCreatureTypeOneShotReaper) && tonedDown)
            f |= 2u;
        return f;
    };
    // Up to animation 47 the presence word has the same number as the animation. Id 0 is never
    // built, which leaves record 0 cleared as the last resort of GetAnimationIndex.
    for (int32_t id = 1; id <= 36; ++id)
        if (r.Present(id))
            BuildAnimation(Animations[id], engine, values, 32 + 84 * id, flagsFor(id));
    for (int32_t k = 0; k < 5; ++k)
        if (r.Present(37 + k))
            BuildAnimation(Animations[37 + k], engine, values, kAnimation37to41[k], flagsFor(37 + k));
    for (int32_t k = 0; k < 6; ++k)
        if (r.Present(42 + k))
            BuildAnimation(Animations[42 + k], engine, values, kAnimation42to47 + 84 * k, flagsFor(42 + k));
    for (int32_t k = 0; k < 5; ++k) {
        const int32_t id = 48 + k;
        // Two animations are announced by a presence word with a different number: 49 by word 50
        // and 50 by word 145. The others in this group, 48, 51 and 52, use their own number.
        const int32_t presence = id == 49 ? 50 : id == 50 ? 145 : id;
        if (r.Present(presence))
            BuildAnimation(Animations[id], engine, values, kAnimation48to52[k], flagsFor(id));
    }

    // The torture animation, built by hand as a kind-6 record.
    const ResourceDescription torture = ResourceDescription::At(values, kTortureResource);
    uint32_t handle = 0;
    ResourceParameters kind6;
    kind6.Kind = 6;
    // Looked up with the plain variant flags, so the toned-down bit is not requested here. The
    // result goes into a record of its own outside the numbered animations, which means
    // HasAnimation and GetAnimation do not cover it. On failure it stays cleared.
    if (torture.HasName() && LookUp(engine, torture.Name, kind6, variants, &handle)) {
        TortureAnimation.Clear();
        TortureAnimation.Kind = 6;
        TortureAnimation.Flags = kAnimationPresent;
        TortureAnimation.Handle = handle;
        TortureAnimation.SetParameterU32(0, 0);
        // The two counts are stored in the opposite order to their source: the first 16-bit value
        // goes to parameter offset 6 and the second, two bytes further on, to offset 4.
        TortureAnimation.SetParameterU16(6, RecordU16(values, kTortureFrameCounts));
        TortureAnimation.SetParameterU16(4, RecordU16(values, kTortureFrameCounts + 2));
    }
}

// Replaces one built value. Only the low byte of the kind is looked at, so 256 acts like 0, and
// kinds without a case change nothing. Values are stored in the unit of the finished field,
// narrowed to its width, without the conversions Build applies; the exceptions are the two speeds,
// which are given per second.
void CreatureTypeData::SetOverride(int32_t kind, int32_t value)
{
    const int32_t tps = GetTurnsPerSecond();
    switch (uint8_t(kind)) {
    case 0: Height = uint16_t(value); break;
    case 1: MaxHealth = uint16_t(value); break;
    case 2: FearThreshold = uint16_t(value); break;
    case 3: ThreatValue = uint16_t(value); break;
    case 4: MeleeDamage = uint16_t(value); break;
    case 5: Pay = uint16_t(value); break;
    case 6: MaxGold = uint16_t(value); break;
    case 9: HungerValue = uint8_t(value); break;
    case 10: Property74 = uint16_t(value); break;
    case 12: Property98 = uint8_t(value); break;
    case 13: ExperiencePerLevel = uint16_t(value); break;
    case 15: ExperienceRates[0] = uint16_t(value); break;
    case 16: ExperienceRates[1] = uint16_t(value); break;
    case 17: ExperienceRates[2] = uint16_t(value); break;
    case 18: ExperienceRates[3] = uint16_t(value); break;
    case 19: Property86 = uint16_t(value); break;
    case 20: Property107 = uint8_t(value); break;
    // Divides by the turn rate without the minimum of 1 that PerTurn applies, so at 4 turns per
    // second a value of 3 gives a speed of 0. The quotient is kept as a signed 16-bit number.
    case 21: MovementSpeeds[0] = int32_t(int16_t(value / tps)); Speed = MovementSpeeds[0]; break;
    case 22: MovementSpeeds[1] = int32_t(int16_t(value / tps)); break;
    case 24: Property108 = int32_t(uint8_t(value)); break;
    case 26: Property125 = value; break;
    case 27: Property126 = uint16_t(value); break;
    case 28: RegenerationRate = uint16_t(value); break;
    case 29: Scale = uint16_t(value); break;
    case 30: SecondDistance = value; break;
    case 31: PossessedWorkRate = value; break;
    default: break;
    }
}

namespace {

// Supplies one shared zero object per type, so that the getters below can return a reference even
// for a bad index. It lives until the program ends, so holding on to the reference is fine.
template <class T>
const T& Zero()
{
    static const T zero{};
    return zero;
}

} // namespace

// The limit is the number of entries Build found, not the capacity of the array. A caller can thus
// walk upwards from 0 and sees a zero entry once the packed list ends; the spell and job getters
// follow the same rule.
const CreatureAttractionRequirement& CreatureTypeData::GetAttractionRequirement(int32_t index) const
{
    return index >= 0 && index < AttractionRequirementCount ? AttractionRequirements[index]
                                                             : Zero<CreatureAttractionRequirement>();
}

const CreatureSpellSlot& CreatureTypeData::GetSpellSlot(int32_t index) const
{
    return index >= 0 && index < SpellSlotCount ? SpellSlots[index] : Zero<CreatureSpellSlot>();
}

const CreatureJobEntry& CreatureTypeData::GetJobEntry(int32_t index) const
{
    return index >= 0 && index < JobPreferenceCount ? JobPreferences[index] : Zero<CreatureJobEntry>();
}

const CreatureJobEntry& CreatureTypeData::GetSecondJobEntry(int32_t index) const
{
    return index >= 0 && index < SecondJobCount ? SecondJobList[index] : Zero<CreatureJobEntry>();
}

const CreatureJobEntry& CreatureTypeData::GetThirdJobEntry(int32_t index) const
{
    return index >= 0 && index < ThirdJobCount ? ThirdJobList[index] : Zero<CreatureJobEntry>();
}

const CFixedVector& CreatureTypeData::GetAnimationOffset(int32_t index) const
{
    return index >= 0 && index < kCreatureAnimationOffsetCount ? AnimationOffsets[index] : Zero<CFixedVector>();
}

// Returns 1 or 0. Id 0 is rejected up front, so it never matches, not even if a stored entry is 0.
int32_t CreatureTypeData::HasListedId(int32_t id) const
{
    if (id == 0)
        return 0;
    for (int32_t i = 0; i < IdListCount; ++i)
        if (IdList[i] == id)
            return 1;
    return 0;
}

int32_t CreatureTypeData::GetAbilityKind(int32_t index) const
{
    return index == 0 || index == 1 ? AbilityKinds[index] : 0;
}

int32_t CreatureTypeData::GetAbilityValue(int32_t index) const
{
    return index == 0 || index == 1 ? AbilityValues[index] : 0;
}

// Which bit is tested in the other type depends on this one: with bit 8 set here the other's bit 7
// is tested, otherwise its bit 8. Flags 0x100 here and 0x080 there give 1, while 0x100 on both
// sides gives 0. The test is therefore not symmetric in general.
int32_t CreatureTypeData::TestOtherTypeFlag(const CreatureTypeData& other) const
{
    const uint32_t bit = (TypeFlags & (1u << 8)) ? 7u : 8u;
    return (other.TypeFlags >> bit) & 1u ? 1 : 0;
}

// Reports whether an animation was actually loaded, not merely listed in the definition, because
// the flag belongs to the built record. Ids out of range give 0.
int32_t CreatureTypeData::HasAnimation(int32_t id) const
{
    return id >= 0 && id < kCreatureAnimationCount && (Animations[id].Flags & kAnimationPresent) ? 1 : 0;
}

// Picks a replacement when the requested animation is missing. The replacement is not checked in
// turn: a missing 24 gives 4 even if 4 is missing too, and the caller then gets a cleared record.
// Ids without a replacement, including those out of range, end at 0, so the result can always be
// used as an index.
int32_t CreatureTypeData::GetAnimationIndex(int32_t id) const
{
    if (id >= 37 && id <= 41)
        return HasAnimation(id) ? id : 1;
    if (HasAnimation(id))
        return id;
    switch (id) {
    case 2: case 4: case 10: case 20: case 21: case 27: case 29: case 32: case 33: case 34: return 1;
    case 3: return 10;
    case 6: case 9: case 14: case 15: case 22: return 5;
    case 13: case 23: case 28: case 35: return 8;
    case 16: case 17: case 18: case 19: case 25: case 26: case 30: return 9;
    case 24: return 4;
    case 31: case 36: return 20;
    default: return 0;
    }
}

const AnimationRecord& CreatureTypeData::GetAnimation(int32_t id) const
{
    return Animations[GetAnimationIndex(id)];
}

namespace {

// The level's possession and combat-pit percentages. The global values do
// not carry them yet (they come with the possession issue); until then they
// read as 0, so a possessed creature works and hits at 1.0 and a follower
// of the possessed creature at 0.5.
struct PossessionPercentages {
    int32_t Attack = 0;
    int32_t Work = 0;
    // The default is 100 and not 0 because this one is used directly as a percentage, whereas the
    // others are added to 100.
    int32_t WorkSecond = 100;
    int32_t CombatPit = 0;
};

// The level's percentages (without an attached level: 0, 0, 100, 0).
PossessionPercentages GetPossessionPercentages()
{
    PossessionPercentages p;
    if (const GlobalVariables* globals = GetGlobalVariables()) {
        p.Attack = globals->GetI16(kVariablePossessedAttackPercent);
        p.Work = globals->GetI16(kVariablePossessedWorkPercent);
        p.WorkSecond = globals->GetU8(kVariablePossessedWorkSecond);
        p.CombatPit = globals->GetU8(kVariableCombatPitPercent);
    }
    return p;
}

// The factor (100 + percent) / divisor in 20.12, as the fixed-point steps
// give it.
int32_t PercentFactor(int32_t percent, int32_t divisor)
{
    // At 50 percent, a divisor of 100 gives 1.5 (6144) and a divisor of 200 gives 0.75 (3072), so
    // the latter is half the strength of the former.
    return CFixed::Divide(CFixed::Add(CFixed::FromInt(100), CFixed::FromInt(percent)), CFixed::FromInt(divisor));
}

} // namespace

// Scales the base damage by level first and by the creature's state second. The states exclude
// each other in the order tested: a possessed creature ignores the other two, and an influenced
// one ignores the combat pit percentage. In any other state the factor stays at 1.0.
int32_t CreatureTypeData::GetMeleeDamage(const CCreature& creature) const
{
    const PossessionPercentages p = GetPossessionPercentages();
    int32_t factor = CFixed::kOne;
    if (creature.Flags & kCreaturePossessed)
        factor = PercentFactor(p.Attack, 100);
    else if (creature.Flags2 & kCreatureInfluencedByPossessed)
        factor = PercentFactor(p.Attack, 200);
    else if (creature.Flags & kCreatureCombatPitFighter)
        factor = PercentFactor(p.CombatPit, 100);
    const int32_t base = GetLevelScaled(MeleeDamage, kLevelTableMeleeDamage, creature.Level);
    // The shift drops the fraction. A level-scaled base of 25 on an influenced creature with an
    // attack percentage of 50 gives 25 x 0.75 = 18.75, so 18.
    return CFixed::Multiply(CFixed::FromInt(base), factor) >> 12;
}

// Works like GetMeleeDamage but without level scaling or a combat pit case. The second work
// percentage applies to the possessed creature alone: a rate of 40 with percentages 50 and 50
// gives 40 x 1.5 x 0.5 = 30.
int32_t CreatureTypeData::GetPossessedWorkRate(const CCreature& creature) const
{
    const PossessionPercentages p = GetPossessionPercentages();
    int32_t factor = CFixed::kOne;
    if (creature.Flags & kCreaturePossessed)
        factor = CFixed::Multiply(PercentFactor(p.Work, 100),
                                  CFixed::Divide(CFixed::FromInt(p.WorkSecond), CFixed::FromInt(100)));
    else if (creature.Flags2 & kCreatureInfluencedByPossessed)
        factor = PercentFactor(p.Work, 200);
    return CFixed::Multiply(CFixed::FromInt(PossessedWorkRate), factor) >> 12;
}

// Parses consecutive zero-terminated names of little-endian 16-bit characters and returns how many
// rows it filled. Rows beyond that count keep their earlier contents.
int32_t ReadLocalizedCreatureNames(const uint8_t* bytes, size_t size)
{
    constexpr size_t kRead = 2 * kLocalizedNameLength;   // 64 bytes
    size_t position = 0;
    int32_t filled = 0;
    for (int32_t entry = 0; entry < kLocalizedNameCount; ++entry) {
        // A full 64 bytes must remain even if the next name is short, so a short name close to the
        // end of the data is not read. The position never passes the size, which keeps this
        // unsigned subtraction from wrapping around.
        if (size - position < kRead)
            break;   // the exact read fails: stop
        const uint8_t* read = bytes + position;
        int32_t n = 0;
        while (n < kLocalizedNameLength && (read[2 * n] | (read[2 * n + 1] << 8)) != 0)
            ++n;
        char16_t* name = LocalizedCreatureNames[entry];
        const int32_t kept = n < kLocalizedNameLength ? n : kLocalizedNameLength - 1;
        for (int32_t i = 0; i < kept; ++i)
            name[i] = char16_t(read[2 * i] | (read[2 * i + 1] << 8));
        // Clearing the whole rest of the row supplies the terminator and removes the tail of a
        // longer name from an earlier load.
        for (int32_t i = kept; i < kLocalizedNameLength; ++i)
            name[i] = 0;
        ++filled;
        if (n < kLocalizedNameLength) {
            // Moves past the characters and the terminator only, not past the 64 bytes examined: a
            // name of 3 characters advances by 8 bytes, so successive reads overlap.
            position += size_t(2 * (n + 1));
        } else {
            // No terminator within the 32 characters: the name is cut to
            // 31 and the next one starts after its terminator further on.
            size_t next = position + kRead;
            while (next + 1 < size && (bytes[next] | (bytes[next + 1] << 8)) != 0)
                next += 2;
            // The data ended before a terminator turned up, so there is no next name to find. The
            // cut name just stored has already been counted.
            if (next + 1 >= size)
                break;
            position = next + 2;
        }
    }
    return filled;
}

// Does nothing unless the language setting is 17. A missing, oddly sized or unreadable file leaves
// the name table as it was, and only the size problem is logged.
void LoadLocalizedCreatureNames()
{
    if (GetSettings().Player.Language != 17)
        return;
    char path[64];
    std::snprintf(path, sizeof path, "Data\\Text\\%s", "HXL.dat");
    if (!DiscFileExists(path))
        return;
    // A sane name file is at most 500 x 64 bytes; a much larger one is
    // refused rather than read whole.
    constexpr int32_t kLargest = 1 << 22;
    const int32_t length = DiscGetFileSize(path);
    if (length <= 0 || length > kLargest) {
        LogMessage("LoadLocalizedCreatureNames: %s has no usable size (%d bytes)\n", path, length);
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    int32_t result = 0;
    int32_t size = 0;
    if (!LoadWholeFile(&result, path, bytes.data(), length, &size) || size <= 0)
        return;
    // Passes on the size that the load reported instead of the length asked for, so parsing stops
    // at the bytes actually delivered.
    ReadLocalizedCreatureNames(bytes.data(), size_t(size));
}

int32_t CreatureTypeData::FormatDescription(char16_t* buffer) const
{
    return FormatDescription(GetTextTable(), buffer);
}

// Writes the type's description with the two category names inserted through tags 26 and 27. The
// buffer has to hold kDescriptionLength characters. Without a table both tags carry a null text.
int32_t CreatureTypeData::FormatDescription(const QvStringTable* table, char16_t* buffer) const
{
    // The category names' rows: display categories 1 to 3, fight categories
    // 1 to 4, and the row of any other value last.
    static constexpr uint32_t kDisplayRows[4] = {2419, 2417, 2420, 2418};
    static constexpr uint32_t kFightRows[5] = {2424, 2423, 2425, 2426, 2427};
    // Categories count from 1 and the rows from 0, hence the subtraction. Display category 1
    // selects row 2419, while 0 or 4 falls to the last entry, 2418; the fight category works
    // alike, with 2427 as its fallback.
    const uint32_t displayRow = kDisplayRows[DisplayCategory >= 1 && DisplayCategory <= 3 ? DisplayCategory - 1 : 3];
    const uint32_t fightRow = kFightRows[FightCategory >= 1 && FightCategory <= 4 ? FightCategory - 1 : 4];
    const QvMBStringVTag display(26, table ? table->GetText(displayRow) : nullptr);
    const QvMBStringVTag fight(27, table ? table->GetText(fightRow) : nullptr);
    return QvStringTable::FormatWide(table, buffer, kDescriptionLength, DescriptionTextId, &display, &fight);
}
