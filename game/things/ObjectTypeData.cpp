/*
 * Turns one object definition's callback record into the in-game type record. The callback record
 * starts with 4-byte presence words, and the stored values follow them. Build clears the record,
 * takes the checksum, then copies each value whose presence word is set, narrowing or converting
 * some on the way. The type id has to be read before the animations, because it decides which
 * resource names are loaded.
 */
#include "game/things/ObjectTypeData.h"

#include <cstdio>
#include <cstring>

#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "library/Log.h"
#include "library/Settings.h"

namespace {

bool Present(const uint8_t* callbackRecord, int32_t property)
{
    return property >= 0 && property < kObjectFlagCount && RecordFlag(callbackRecord, property) != 0;
}

// Which Animations entry a resource property fills (-1: none; property 5's
// resource is the engine side's alone).
int32_t AnimationEntryOf(int32_t property)
{
    // Properties 8 to 11 fill entries 4 to 7, so property 9 gives entry 5, which GetAnimation(1)
    // returns.
    switch (property) {
    case 3: return 3;
    case 4: return 0;
    case 6: return 1;
    case 7: return 2;
    case 8: case 9: case 10: case 11: return property - 4;
    default: return -1;
    }
}

// Loads one animation and its start and end variants, under an optional
// prefix ("g_" for the toned-down torture devices).
void BuildAnimation(AnimationRecord& record, CEngineInterface* engine, const uint8_t* values, int32_t offset,
                    const char* prefix)
{
    const ResourceDescription d = ResourceDescription::At(values, offset);
    // A description of kind 0, or a build without an engine, leaves the entry as Clear left it;
    // Build's other values do not depend on the engine.
    if (d.Parameters.Kind == 0 || !engine)
        return;
    char name[kResourceNameBufferSize];
    std::snprintf(name, sizeof name, "%s%s", prefix, d.Name);
    LoadDefinitionResource(engine, record, name, d.Parameters, true);
}

} // namespace

void ObjectTypeData::Clear()
{
    for (AnimationRecord& record : Animations)
        record.Clear();
    std::memset(LightDescriptor, 0, sizeof LightDescriptor);
    DefinitionChecksum = Flags = 0;
    Width = Height = Mass = AirFriction = Speed = TurnStep = Health = 0;
    Spare[0] = Spare[1] = 0;
    NameTextId = TooltipTextId = 0;
    SoundBank = 0;
    SpareByte = TypeId = StorageSize = 0;
    SlapEffectId = EffectId = DeathEffectId = 0;
    InitialState = Material = GiftValue = 0;
}

void ObjectTypeData::Build(const uint8_t* callbackRecord, CEngineInterface* engine)
{
    // Absent properties are skipped below, so without this a reused record would keep values of
    // the type it held before.
    Clear();
    const uint8_t* v = callbackRecord + 4 * kObjectFlagCount;
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kObjectCallbackSize));
    auto has = [&](int32_t property) { return Present(callbackRecord, property); };
    if (has(1))
        TypeId = v[objectdef::kTypeId];

    // Animations. The torture devices take their toned-down resources
    // unless the torture detail is full.
    for (int32_t property = 3; property <= 11; ++property) {
        const int32_t entry = AnimationEntryOf(property);
        if (entry < 0 || !has(property))
            continue;
        // Only the main animation has a toned-down variant; the other entries of the same types
        // load under their plain names.
        const bool toned = entry == kObjectMainAnimation &&
                           (TypeId == objecttype::kTortureWheel || TypeId == objecttype::kTorture61) &&
                           GetSettings().Video.TortureDetails != 1;
        BuildAnimation(Animations[entry], engine, v, objectdef::kResources + 84 * (property - 3), toned ? "g_" : "");
    }

    // The 32-bit sizes are kept as 16 bits.
    if (has(13)) Width = uint16_t(RecordU32(v, objectdef::kWide + 0));
    // The cast keeps the low 16 bits, so a stored 70000 would become 4464.
    if (has(14)) Height = uint16_t(RecordU32(v, objectdef::kWide + 4));
    if (has(15)) Mass = uint16_t(RecordU32(v, objectdef::kWide + 8));
    if (has(16)) AirFriction = uint16_t(RecordU32(v, objectdef::kWide + 12));
    if (has(17)) {
        // Per second in the definition, per game turn here; a slow but
        // moving type keeps 1.
        const uint32_t perSecond = RecordU32(v, objectdef::kWide + 16);
        // At 20 turns per second, 100 gives 5 and 10 gives 0, which is raised to 1; a stored 0
        // stays 0. The turn rate must not be 0.
        const uint32_t perTurn = perSecond / uint32_t(GetTurnsPerSecond());
        Speed = uint16_t(perTurn == 0 && perSecond != 0 ? 1 : perTurn);
    }
    // The order is that of properties 18 to 26 and of their stored offsets: i = 2 is property 20,
    // read at 844 into Spare[0]. Moving an entry would send a value to the wrong field.
    uint16_t* const shorts[9] = {&TurnStep, &Health, &Spare[0], &Spare[1], &NameTextId,
                                 &TooltipTextId, &SlapEffectId, &EffectId, &DeathEffectId};
    for (int32_t i = 0; i < 9; ++i)
        if (has(18 + i))
            *shorts[i] = RecordU16(v, objectdef::kShort + 2 * i);
    if (has(27)) {
        const uint8_t state = v[objectdef::kInitialState];
        // A state outside the table is logged and InitialState keeps the 0 from Clear.
        if (state >= kObjectStateCount)
            LogMessage("ObjectTypeData::Build: object type %d: initial state %d does not exist; none taken\n",
                       TypeId, state);
        else
            InitialState = state;
    }
    if (has(28)) StorageSize = v[objectdef::kBytes + 0];
    if (has(29)) SpareByte = v[objectdef::kBytes + 1];
    if (has(30)) Material = v[objectdef::kBytes + 2];
    if (has(31)) Flags = RecordU32(v, objectdef::kFlags);

    if (has(12)) {
        std::memcpy(LightDescriptor, v + objectdef::kLight, kLightDescriptorSize);
        // Works on the copy, so it must follow the memcpy. A nonzero byte among 20 to 22 forces
        // bit 0 of byte 16 on and leaves its other bits alone.
        if (LightDescriptor[20] | LightDescriptor[21] | LightDescriptor[22])
            LightDescriptor[16] |= 1;
    }
    if (has(2))
        SoundBank = LoadDefinitionSoundBank(v, objectdef::kSoundBankName);
}
