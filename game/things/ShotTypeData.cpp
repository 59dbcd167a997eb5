#include "game/things/ShotTypeData.h"

#include "game/world/DefinitionRecords.h"

void ShotTypeData::Build(const uint8_t* callbackRecord, CEngineInterface* /*engine*/)
{
    const uint8_t* v = callbackRecord + 4 * kShotFlagCount;
    TypeId = v[kShotIdOffset];
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kShotCallbackSize));
}
