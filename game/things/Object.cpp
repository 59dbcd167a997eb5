#include "game/things/Object.h"

// The objects' behaviour comes with the things issue; these keep the
// fields the world reads consistent and do nothing more.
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
