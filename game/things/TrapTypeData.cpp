/*
 * Turns one trap's callback record into the typed fields the game uses, and derives a sell value
 * and a description text from them. Build starts from a fresh record, so a field whose presence
 * word is zero keeps its default instead of a value from an earlier build. Times pass through
 * SecondsToTurns and animations through BuildAnimation, while the other fields are plain copies at
 * fixed offsets. GetSellValue and both FormatDescription overloads read what Build stored, so
 * before it has run they work on zeros.
 */
#include "game/things/TrapTypeData.h"

#include "game/things/ThingManager.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "game/world/GlobalVariables.h"
#include "library/StringTable.h"
#include "library/TextFormat.h"
#include "library/TextSystem.h"

namespace {

// Offsets of the callback record: the presence word of a field, then its value.
constexpr int32_t kSellPercentage = 104;

// A time of the definition (seconds x 4096) in game turns, unsigned and
// truncating; the product is taken in 64 bits.
int32_t SecondsToTurns(uint32_t value, int32_t turnsPerSecond)
{
    // With 20 turns per second, a stored 6144 (1.5 seconds) gives 6144 x 20 / 4096 = 30 turns. A
    // time shorter than one turn becomes 0.
    return int32_t(uint32_t((uint64_t(value) * uint32_t(turnsPerSecond)) / 4096u));
}

void BuildAnimation(AnimationRecord& record, CEngineInterface* engine, const uint8_t* r, int32_t offset)
{
    const ResourceDescription d = ResourceDescription::At(r, offset);
    // A description without a kind or a name loads nothing, and the record stays as the
    // constructor cleared it.
    if (d.Parameters.Kind == 0 || !d.HasName())
        return;
    LoadDefinitionResource(engine, record, d.Name, d.Parameters, true);
}

} // namespace

TrapTypeData::TrapTypeData()
{
    for (AnimationRecord& record : Animations)
        record.Clear();
}

void TrapTypeData::Build(const uint8_t* r, CEngineInterface* engine)
{
    *this = TrapTypeData();
    const int32_t tps = GetTurnsPerSecond();
    auto present = [r](int32_t word) { return RecordU32(r, word) != 0; };
    // The id is the table's sort key, which the world reads whatever the presence word says.
    TypeId = r[692];
    if (present(72)) GoldCost = RecordU16(r, 666);
    if (present(32)) IdleEffectHeight = uint16_t(RecordU32(r, 620));
    if (present(80)) MaxHealth = RecordU16(r, 664);
    // Must follow the MaxHealth read; when that field is absent both stay 0.
    Health = MaxHealth;
    if (present(84)) HealthGain = RecordU16(r, 745);
    if (present(88)) ManaUpkeep = RecordU16(r, 682);
    if (present(52)) ManaCost = RecordI32(r, 636);
    // Animation entries: presence word, the 84-byte description.
    static constexpr int32_t kAnimations[4][2] = {{16, 284}, {24, 452}, {12, 200}, {28, 536}};
    // Slot order differs from record order: slot 2, for example, takes the description at 200, the
    // lowest offset of the four.
    for (int32_t i = 0; i < 4; ++i) {
        if (present(kAnimations[i][0]))
            BuildAnimation(Animations[i], engine, r, kAnimations[i][1]);
    }
    if (present(128)) TriggerKind = r[691];
    if (present(64)) Range = RecordI32(r, 644);
    if (present(104)) NameTextId = RecordU16(r, 688);
    if (present(108)) DescriptionTextId = RecordU16(r, 676);
    if (present(36)) RechargeTime = SecondsToTurns(RecordU32(r, 624), tps);
    if (present(40)) ChargeTime = SecondsToTurns(RecordU32(r, 628), tps);
    if (present(48)) ThreatTime = SecondsToTurns(RecordU32(r, 632), tps);
    if (present(68)) IdleEffectInterval = SecondsToTurns(RecordU32(r, 640), tps);
    if (present(44)) ThreatAmount = RecordU16(r, 658);
    if (present(140)) IdleEffect = RecordU16(r, 670);
    if (present(144)) NoManaEffect = RecordU16(r, 668);
    if (present(124)) DeathEffect = RecordU16(r, 672);
    if (present(132)) ShotTypeId = r[693];
    if (present(56)) ShotData1 = RecordI32(r, 648);
    if (present(60)) ShotData2 = RecordI32(r, 652);
    // The launch offset has no presence word of its own: always copied.
    for (int32_t i = 0; i < 3; ++i)
        ShotOffset[i] = RecordI32(r, 729 + 4 * i);
    if (present(164)) Flags = RecordU32(r, 660);
    if (present(76)) ManufacturePoints = RecordU16(r, 674);
    if (present(136)) Kind = r[694];
    if (present(92)) Value684 = RecordU16(r, 684);
    if (present(120)) CrateObjectType = r[690];
    if (present(100)) Value686 = RecordU16(r, 686);
    if (present(112)) Value678 = RecordU16(r, 678);
    if (present(116)) Value680 = RecordU16(r, 680);
    if (present(148)) Value727 = r[727];
    if (present(160)) Value741 = RecordI32(r, 741);
    if (present(152)) Value728 = r[728];
    // The order offset counts from the stored bytes, so the presence words, four bytes each, are
    // skipped first. Like TypeId, the key is read without a presence test.
    OrderKey = r[4 * kTrapFlagCount + kTrapOrderOffset];
    if (present(8)) {
        // The 32-character bank name is cut after 31 characters.
        uint8_t name[32] = {};
        // The loop stops at index 30, so name[31] keeps its zero and ends the string.
        for (int32_t i = 0; i < 31; ++i)
            name[i] = r[695 + i];
        SoundBank = LoadDefinitionSoundBank(name, 0);
    }
    // The sum covers the whole callback record, presence words included, so it also depends on
    // bytes that no field here copies.
    DefinitionChecksum = CallbackRecordChecksum(r, size_t(kTrapCallbackSize));
}

int32_t TrapTypeData::GetSellValue() const
{
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t percent = globals ? globals->GetU8(kSellPercentage) : 0;
    // Multiplying before dividing keeps the precision: 75 gold at 50 percent is 3750 / 100 = 37,
    // rounded down. Without global variables the percentage is 0, and so is the result.
    return int32_t(GoldCost) * percent / 100;
}

int32_t TrapTypeData::FormatDescription(char16_t* buffer) const
{
    return FormatDescription(GetTextTable(), buffer);
}

int32_t TrapTypeData::FormatDescription(const QvStringTable* table, char16_t* buffer) const
{
    // Id 0 is also what Build leaves when the description field is absent. This path never touches
    // the table.
    if (DescriptionTextId == 0) {
        buffer[0] = u' ';
        buffer[1] = 0;
        return 0;
    }
    // Both tags are passed by address, so they have to stay alive until FormatWide returns.
    const QvIntegerVTag cost(25, ManaCost), upkeep(24, ManaUpkeep);
    return QvStringTable::FormatWide(table, buffer, kDescriptionLength, DescriptionTextId, &cost, &upkeep);
}
