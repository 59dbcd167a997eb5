/*
 * Turns the callback record of one terrain type into a filled TerrainDefinition. Build first
 * copies the simulation values by their stored offsets, then loads sound banks, then picks engine
 * resources by the terrain's flags and id, and last derives the extra flags from what was read.
 * The resource steps read fields set earlier in the same call, so the order of these stages
 * matters. GetNameText is independent of loading and looks the name up by the stored text id at
 * each call.
 */
#include "game/world/TerrainDefinition.h"

#include "game/bridge/EngineInterface.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "library/TextSystem.h"

#include <algorithm>
#include <cstdio>

namespace {

// Stored offsets of the four resource descriptions.
constexpr int32_t kResourceAt[4] = {32, 116, 200, 284};
// The light block takes 24 bytes, 368 to 391, and ends right where the value stored at 392 begins.
constexpr int32_t kLightAt = 368;
constexpr uint8_t kTempleTerrainId = 22;  // gets the waterless temple ambience as its alternative
constexpr uint8_t kClaimedFloorTerrainId = 31;
constexpr uint8_t kWallTerrainId = 27;
constexpr uint8_t kPlainTerrainId = 2;

// Loads "<name><suffix>" with a description's kind and flags into a variant
// reference (no start or end forms).
void LoadNamedVariant(CEngineInterface* engine, ResourceReference& variant, const ResourceDescription& description,
                      const char* suffix)
{
    // snprintf cuts a joined name that would not fit and still terminates it.
    char name[kResourceNameBufferSize];
    std::snprintf(name, sizeof name, "%s%s", description.Name, suffix);
    LoadDefinitionResource(engine, variant, name, description.Parameters, false);
}

} // namespace

// The values start after kTerrainFlagCount 4-byte presence words, so v is the base of every stored
// offset below. Flags must be read before the colours and the resource branches, and Id before the
// ambience and variant choices.
void TerrainDefinition::Build(const uint8_t* callbackRecord, CEngineInterface* engine)
{
    // The reader marks every field present, so every field is applied.
    const uint8_t* v = callbackRecord + 4 * kTerrainFlagCount;

    Light.X = RecordI32(v, kLightAt);
    Light.Y = RecordI32(v, kLightAt + 4);
    Light.Z = RecordI32(v, kLightAt + 8);
    Light.Radius = RecordI32(v, kLightAt + 12);
    Light.Flags = RecordU32(v, kLightAt + 16);
    Light.Red = v[kLightAt + 20];
    Light.Green = v[kLightAt + 21];
    Light.Blue = v[kLightAt + 22];
    Light.Spare = v[kLightAt + 23];
    // A light with any colour counts as present even if the stored flags lack bit 0; an all-black
    // one keeps the bit as stored.
    if (Light.Red || Light.Green || Light.Blue)
        Light.Flags |= 1;

    // Summed from callbackRecord, not from v, so the presence words count too.
    Checksum = CallbackRecordChecksum(callbackRecord, size_t(kTerrainCallbackSize));
    Flags = RecordU32(v, 400);
    Value392 = RecordI16(v, 392);
    Value406 = RecordI16(v, 406);
    Value408 = RecordI16(v, 408);
    SpecialValue = RecordI16(v, 410);
    ManaGainPerTile = RecordI16(v, 412);
    MaxManaGainPerTile = RecordI16(v, 414);
    Value416 = RecordI16(v, 416);
    NameTextId = RecordU16(v, 418);
    Value424 = RecordI16(v, 424);
    Value426 = RecordI16(v, 426);
    Value428 = RecordI16(v, 428);
    for (int32_t i = 0; i < 8; ++i)
        Bytes[i] = v[462 + i];  // stored 462, 463-465, 466, 467-469
    Value404 = RecordU16(v, 404);
    InitialHealth = RecordU16(v, 471);
    FullHealth = RecordU16(v, 511);
    // Colour components above 255 are stored as a byte and a flag each.
    const uint32_t firstHigh[3] = {0x80000, 0x100000, 0x200000};
    const uint32_t secondHigh[3] = {0x2000000, 0x4000000, 0x8000000};
    for (int32_t c = 0; c < 3; ++c) {
        // A stored byte of 45 with its flag set gives 45 + 255 = 300; the largest result is 255 +
        // 255 = 510, which is why the fields are 16 bits wide.
        FirstColour[c] = uint16_t(v[475 + c] + ((Flags & firstHigh[c]) ? 255 : 0));
        SecondColour[c] = uint16_t(v[513 + c] + ((Flags & secondHigh[c]) ? 255 : 0));
    }
    Value548 = RecordU32(v, 548);
    Value396 = RecordU32(v, 396);
    DamageStages = v[478];
    Id = v[kTerrainIdOffset];
    TerrainAtFullHealth = v[473];
    TerrainAtZeroHealth = v[474];
    EffectAtFullHealth = RecordU16(v, 420);
    EffectAtZeroHealth = RecordU16(v, 422);

    CSoundSystemInterface* sound = GetSoundSystem();
    SoundBank = LoadDefinitionSoundBank(v, 479);
    // Stays 0 for every other terrain, and for this one too when there is no sound system.
    AlternativeAmbience =
        (Id == kTempleTerrainId && sound) ? sound->LoadSoundBank("GLOBAL\\", "ROOM_TEMPLE_WATERLESS") : 0;
    FirstPersonAmbience = LoadDefinitionSoundBank(v, 516);

    ResourceDescription resource[4];
    for (int32_t r = 0; r < 4; ++r)
        resource[r] = ResourceDescription::At(v, kResourceAt[r]);

    // This flag is tested first and wins over the two below: a terrain that has it loads none of
    // its four resources here, whatever else is set.
    if (Flags & kTerrainNumberedVariants) {
        // Eight numbered forms of resource 1, and nothing else.
        if (resource[0].HasName()) {
            for (int32_t n = 0; n < kVariantCount; ++n) {
                char suffix[8];
                // Numbers run from 0 to 7, so a resource named "Rock" would give "Rock0" to
                // "Rock7".
                std::snprintf(suffix, sizeof suffix, "%d", n);
                LoadNamedVariant(engine, Variants[n], resource[0], suffix);
            }
        }
    } else if (!(Flags & kTerrainSkipResources)) {
        if (Id == kClaimedFloorTerrainId) {
            LoadNamedVariant(engine, Variants[0], resource[0], "");
            LoadNamedVariant(engine, Variants[1], resource[0], "_CLAIMED");
        } else if (Id == kWallTerrainId) {
            LoadNamedVariant(engine, Variants[0], resource[0], " Wall");
            LoadNamedVariant(engine, Variants[1], resource[0], " Top");
            LoadNamedVariant(engine, Variants[2], resource[0], " Tagged");
        } else if (Id == kPlainTerrainId) {
            LoadNamedVariant(engine, Variants[0], resource[0], "");
        }
        // Reached by the three special ids as well: their variants come on top of the four
        // resources, not in place of them.
        for (int32_t r = 0; r < 4; ++r)
            LoadDefinitionResource(engine, Resources[r], resource[r].Name, resource[r].Parameters, true);
    } else if (Flags & kTerrainSideResources) {
        LoadDefinitionResource(engine, Resources[1], resource[1].Name, resource[1].Parameters, true);
        LoadDefinitionResource(engine, Resources[3], resource[3].Name, resource[3].Parameters, true);
    }

    // Water and lava: resource 3 again, then its solid form, each test on
    // its own (a terrain with both flags loads them twice).
    for (uint32_t liquid : {kTerrainWater, kTerrainLava}) {
        if (!(Flags & liquid))
            continue;
        // Stands outside the branches above, so a liquid terrain gets resource 3 even when its
        // flags skipped the usual loading.
        LoadDefinitionResource(engine, Resources[2], resource[2].Name, resource[2].Parameters, true);
        // Without an engine or a described resource there is nothing to derive a solid form from.
        if (!engine || resource[2].Parameters.Kind == 0)
            continue;
        // Loaded as kind 1 with the description's flags.
        char name[kResourceNameBufferSize];
        std::snprintf(name, sizeof name, "%sSOLID", resource[2].Name);
        uint32_t handle = 0;
        // On failure Solid is not touched, and the loop still goes on to the other liquid flag.
        if (!engine->LoadResourceByName(name, 1, resource[2].Parameters.Flags, &handle, 1, 0))
            continue;
        // A kind-1 reference with both scale values 4096 and, when bit 2 of
        // the flags is set, the parameter block's byte 12 as parameter.
        ResourceParameters solid;
        solid.Kind = 1;
        solid.Flags = resource[2].Parameters.Flags;
        solid.Value1 = 4096;
        solid.Value2 = 4096;
        // Only the low byte is kept: a Value3 of 0x0305 becomes 5.
        solid.Value3 = (solid.Flags & 0x4) ? uint16_t(resource[2].Parameters.Value3 & 0xFF) : 0;
        Solid.Set(handle, solid);
    }

    ExtraFlags = 0;
    // All three must hold: not ownable, starting below full health, and turning into a different
    // terrain at full health. With 500 of 1000 health and another id as TerrainAtFullHealth the
    // bit is set; starting at 1000 of 1000 it is not.
    if (!((Flags & kTerrainOwnable) || InitialHealth >= FullHealth || Id == TerrainAtFullHealth))
        ExtraFlags |= kTerrainExtraClaimableNeutralFloor;
    // Tests that both names exist, not that their loads succeeded.
    if (engine && resource[1].HasName() && resource[2].HasName())
        ExtraFlags |= kTerrainExtraHasSideResources;
}

char16_t* TerrainDefinition::GetNameText(char16_t* buffer, size_t capacity) const
{
    if (!buffer || capacity == 0)
        return buffer;
    // Terminated before the lookup, so a missing text leaves an empty string rather than old
    // buffer contents.
    buffer[0] = 0;
    const char* text = GetText(NameTextId);
    // A capacity of 500 is cut to 128, while one of 40 stays 40.
    if (text)
        TextToWide(text, buffer, std::min(capacity, kNameTextLength));
    return buffer;
}
