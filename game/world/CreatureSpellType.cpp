/*
 * Turns a creature spell's callback record into its in-game form and works out how many game turns
 * the spell takes to recharge for a given caster. Build stores the recharge time already converted
 * to turns, and GetRechargeTurns scales that stored number with the global values as they stand at
 * each call.
 */
#include "game/world/CreatureSpellType.h"

#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "game/world/GlobalVariables.h"

namespace {

// The second of the record's two 84-byte resource descriptions: 32 bytes of name field plus 84 for
// the first description.
constexpr int32_t kResourceAt = 116;
// The level variable that scales a possessed caster's recharge.
constexpr int32_t kVariablePossessedRecharge = 210;
// The modifier percentage that scales the recharge of possessed and
// influenced casters.
constexpr int32_t kRechargeModifier = 31;

int32_t GameTicksPerSecond()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GameTicksPerSecond() : 0;
}

} // namespace

void CreatureSpellType::Build(const uint8_t* callbackRecord, CEngineInterface* engine)
{
    // The reader marks every field present, so every field is applied.
    const uint8_t* v = callbackRecord + 4 * kCreatureSpellFlagCount;
    const ResourceDescription resource = ResourceDescription::At(v, kResourceAt);
    LoadDefinitionResource(engine, Resource, resource.Name, resource.Parameters, true);
    Checksum = CallbackRecordChecksum(callbackRecord, size_t(kCreatureSpellCallbackSize));
    Values[0] = RecordU32(v, 200);
    Values[1] = RecordU32(v, 204);
    Values[2] = RecordU32(v, 212);
    Value216 = RecordU16(v, 216);
    // A stored 6144 is 1.5 seconds, so at 4 turns a second it gives 24576 >> 12 = 6 turns; without
    // global values the rate is 0 and so is the time.
    RechargeTime = DefinitionSecondsToTurns(RecordI32(v, 234), GameTicksPerSecond());
    Value208 = RecordU32(v, 208);
    const int32_t values16At[5] = {222, 220, 224, 226, 228};
    for (int32_t i = 0; i < 5; ++i)
        Values16[i] = RecordU16(v, values16At[i]);
    Value218 = RecordU16(v, 218);
    Id = v[kCreatureSpellIdOffset];
    Bytes[0] = v[231];
    Bytes[1] = v[238];
}

int32_t CreatureSpellType::GetRechargeTurns(SpellCasterPossession possession) const
{
    if (possession == SpellCasterPossession::None)
        return RechargeTime;
    const GlobalVariables* globals = GetGlobalVariables();
    const int64_t modifier = globals ? globals->ModifierPercentages[kRechargeModifier] : 100;
    // 20.12 fixed point throughout; every product and quotient truncates.
    int64_t time = int64_t(RechargeTime) << 12;
    if (possession == SpellCasterPossession::Possessed) {
        const int64_t variable = globals ? globals->GetU8(kVariablePossessedRecharge) : 0;
        time = (time * (((100 + modifier) << 12) / 100)) >> 12;
        // With 20 turns, a modifier of 0 and a variable of 33, the factor is 135168 / 100 = 1351
        // and the result 27020 >> 12 = 6 turns.
        time = (time * ((variable << 12) / 100)) >> 12;
    } else {
        time = (time * (((100 + modifier) << 12) / 200)) >> 12;
    }
    return int32_t(time >> 12);
}
