/*
 * Turns a door definition record into the in-game door type, taking a field only when its presence
 * word is nonzero; fields left out keep the defaults set at the start of Build. The type id and
 * the panel order are read regardless. The refund for a sold door is worked out on demand from the
 * build cost and the level's global percentage.
 */
#include "game/things/DoorTypeData.h"

#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "game/world/GlobalVariables.h"

namespace {

constexpr int32_t kSellPercentage = 104;
// Where the stored record starts in the callback record.
constexpr int32_t kValues = 4 * kDoorFlagCount;

} // namespace

DoorTypeData::DoorTypeData()
{
    for (AnimationRecord& record : Animations)
        record.Clear();
}

void DoorTypeData::Build(const uint8_t* r, CEngineInterface* engine)
{
    *this = DoorTypeData();
    auto present = [r](int32_t field) { return RecordU32(r, 4 * field) != 0; };
    const uint8_t* v = r + kValues;
    for (int32_t i = 0; i < 5; ++i) {
        if (!present(1 + i))
            continue;
        // Description i has presence word 1 + i and starts at 32 + 84i: description 2 uses word 3
        // and byte 200 of the stored record, byte 316 of the callback record.
        const ResourceDescription d = ResourceDescription::At(v, 32 + 84 * i);
        if (d.Parameters.Kind != 0 && d.HasName())
            LoadDefinitionResource(engine, Animations[i], d.Name, d.Parameters, true);
    }
    if (present(7)) Flags = RecordU32(v, 536);
    if (present(8)) BuildCost = RecordU16(v, 540);
    if (present(9)) MaxHealth = RecordU16(v, 548);
    if (present(10)) TrapType = v[550];
    if (present(11)) LockObjectType = v[551];
    if (present(13)) NameTextId = RecordU16(v, 556);
    if (present(14)) DescriptionTextId = RecordU16(v, 558);
    if (present(15)) HealthGain = RecordU16(v, 562);
    if (present(16)) DeathEffect = RecordU16(v, 564);
    if (present(17)) ManufacturePoints = RecordU16(v, 566);
    // The id is the table's sort key, which the world reads whatever the presence word says.
    TypeId = v[kDoorIdOffset];
    OrderKey = v[kDoorOrderOffset];
    if (present(26)) MaterialKind = v[582];
    if (present(27)) CrateObjectType = v[583];
    if (present(28))
        SoundBank = LoadDefinitionSoundBank(v, 584);
    DefinitionChecksum = CallbackRecordChecksum(r, size_t(kDoorCallbackSize));
}

int32_t DoorTypeData::GetSellValue() const
{
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t percent = globals ? globals->GetU8(kSellPercentage) : 0;
    // Integer division drops the fraction: cost 75 at 50 percent gives 37. Without globals the
    // value is 0.
    return int32_t(BuildCost) * percent / 100;
}
