#pragma once
// Engine resources and sound banks named by definition records: the
// 84-byte resource description (a 64-character name and a 20-byte parameter
// block) read out of a callback record, and the loading rules the type
// builders share.
#include <cstdint>

#include "game/world/ResourceReference.h"
#include "sound/SoundSystem.h"

class CEngineInterface;

// Longest text a resource name makes with a suffix ("Start", "_CLAIMED",
// " Tagged", "SOLID", a digit), terminator included.
inline constexpr int32_t kResourceNameBufferSize = 80;

struct ResourceDescription {
    // The stored name, cut to its 64 characters and always terminated.
    char Name[64 + 1] = {};
    ResourceParameters Parameters;

    // The description whose name starts at the stored offset of a record's
    // values (its parameter block follows at offset + 64).
    static ResourceDescription At(const uint8_t* values, int32_t offset);
    bool HasName() const { return Name[0] != 0; }
};

// Loads the resource of that name with the parameters' kind and flags and,
// when it loads, sets the reference from the handle and the parameters.
// Nothing is loaded without an engine or with kind 0; a resource the engine
// cannot load leaves the reference as it was. With withVariants, a reference
// whose flags then have bit 3 also gets "<name>Start" (same kind and flags)
// in its first user word, and with bit 4 "<name>End" in its second. 1 when
// the resource itself loaded.
int32_t LoadDefinitionResource(CEngineInterface* engine, ResourceReference& reference, const char* name,
                               const ResourceParameters& parameters, bool withVariants);

// The sound bank of a definition: the 32-character name at a stored offset
// (terminated by the reader), loaded from the folder "GLOBAL\" through the
// global sound system; 0 when it does not load.
SoundBankHandle LoadDefinitionSoundBank(const uint8_t* values, int32_t offset);
