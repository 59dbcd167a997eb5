/*
 * Reads resource and sound bank names out of definition values and asks the engine or the sound
 * system to load them. The type builders first cut a description out with ResourceDescription::At,
 * then pass its name and parameters to LoadDefinitionResource, which fills the caller's reference.
 */
#include "game/world/DefinitionResources.h"

#include "game/bridge/EngineInterface.h"
#include "game/world/DefinitionRecords.h"

#include <cstdio>
#include <cstring>

ResourceDescription ResourceDescription::At(const uint8_t* values, int32_t offset)
{
    ResourceDescription description;
    std::memcpy(description.Name, values + offset, kResourceNameSize);
    // The array has one byte more than the stored field, so a name that uses all 64 characters
    // keeps its last one.
    description.Name[kResourceNameSize] = 0;
    description.Parameters = ResourceParameters::FromBytes(values + offset + kResourceNameSize);
    return description;
}

namespace {

// Loads "<name><suffix>" into a user word of the reference; the word stays
// as it was when the engine cannot load it.
void LoadVariant(CEngineInterface* engine, const char* name, const char* suffix, const ResourceParameters& parameters,
                 uint32_t& word)
{
    char full[kResourceNameBufferSize];
    // A full 64-character name with "Start" and the terminator takes 70 bytes, within the buffer's
    // 80.
    std::snprintf(full, sizeof full, "%s%s", name, suffix);
    uint32_t handle = 0;
    if (engine->LoadResourceByName(full, parameters.Kind, parameters.Flags, &handle, 1, 0))
        word = handle;
}

} // namespace

int32_t LoadDefinitionResource(CEngineInterface* engine, ResourceReference& reference, const char* name,
                               const ResourceParameters& parameters, bool withVariants)
{
    if (!engine || parameters.Kind == 0)
        return 0;
    uint32_t handle = 0;
    if (!engine->LoadResourceByName(name, parameters.Kind, parameters.Flags, &handle, 1, 0))
        return 0;
    // This must come before the variants, whose tests read the flags of the reference. A variant
    // that fails to load does not change the result of 1.
    reference.Set(handle, parameters);
    if (withVariants) {
        if (reference.Flags & 0x8)
            LoadVariant(engine, name, "Start", parameters, reference.UserWord1);
        if (reference.Flags & 0x10)
            LoadVariant(engine, name, "End", parameters, reference.UserWord2);
    }
    return 1;
}

SoundBankHandle LoadDefinitionSoundBank(const uint8_t* values, int32_t offset)
{
    char name[kNameFieldSize + 1];
    std::memcpy(name, values + offset, kNameFieldSize);
    name[kNameFieldSize] = 0;
    CSoundSystemInterface* sound = GetSoundSystem();
    return sound ? sound->LoadSoundBank("GLOBAL\\", name) : 0;
}
