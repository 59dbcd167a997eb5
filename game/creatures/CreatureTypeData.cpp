#include "game/creatures/CreatureTypeData.h"

#include "game/world/CreatureDefinition.h"

void CreatureTypeData::Build(const uint8_t* callbackRecord, CWorld* /*world*/, CEngineInterface* /*engine*/)
{
    const CreatureDefinitionRecord record(callbackRecord);
    TypeId = record.GetBaseId();
    AlternateTypeId = record.GetOwnId();
    OrderKey = record.GetOrderKey();
    TypeFlags = record.GetTypeFlags();
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kCreatureCallbackSize));
}

void CreatureTypeData::SetProperty(int32_t, int32_t) {}
