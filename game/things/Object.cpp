#include "game/things/Object.h"

#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"

// The objects' behaviour comes with their own issue; these keep the fields
// the world reads consistent and do nothing more.
uint16_t CObject::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyObject(TagId) : 0;
}

uint16_t CObject::Release()
{
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

int32_t CObject::IsFlying()
{
    return 1;
}

int32_t CObject::GetChickenFreeRange() const
{
    if (TypeId != kObjectTypeChicken)
        return 0;
    return int32_t(uint32_t(KindData[0]) | (uint32_t(KindData[1]) << 8) | (uint32_t(KindData[2]) << 16) |
                   (uint32_t(KindData[3]) << 24));
}

void CObject::SetUpAfterLoad(CObject*) {}

int32_t CObject::AddGoldHeld(CObject* object, int32_t amount)
{
    if (!object)
        return 0;
    int64_t gold = int64_t(object->GoldHeld) + amount;
    object->GoldHeld = gold < 0 ? 0 : int32_t(gold > INT32_MAX ? INT32_MAX : gold);
    return object->GoldHeld;
}

void CObject::SetState(CObject* object, int32_t state)
{
    if (!object)
        return;
    object->State = state;
    object->StateAge = 0;
}

void CObject::ActivateSpecial(CObject*, CPlayer*, int32_t) {}

void CObject::StartUseAnimation(CObject*) {}

void CObject::SetPossessed(CObject*, int32_t) {}
