#include "game/things/TrapTypeData.h"

#include "game/world/DefinitionRecords.h"

void TrapTypeData::Build(const uint8_t* callbackRecord, CEngineInterface* /*engine*/)
{
    const uint8_t* v = callbackRecord + 4 * kTrapFlagCount;
    TypeId = v[kTrapIdOffset];
    OrderKey = v[kTrapOrderOffset];
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kTrapCallbackSize));
}
