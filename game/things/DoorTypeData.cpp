#include "game/things/DoorTypeData.h"

#include "game/world/DefinitionRecords.h"

void DoorTypeData::Build(const uint8_t* callbackRecord, CEngineInterface* /*engine*/)
{
    const uint8_t* v = callbackRecord + 4 * kDoorFlagCount;
    TypeId = v[kDoorIdOffset];
    OrderKey = v[kDoorOrderOffset];
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kDoorCallbackSize));
}
