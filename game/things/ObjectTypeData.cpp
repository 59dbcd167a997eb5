#include "game/things/ObjectTypeData.h"

#include "game/world/DefinitionRecords.h"

void ObjectTypeData::Build(const uint8_t* callbackRecord, CEngineInterface* /*engine*/)
{
    const uint8_t* v = callbackRecord + 4 * kObjectFlagCount;
    TypeId = v[kObjectIdOffset];
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kObjectCallbackSize));
}
