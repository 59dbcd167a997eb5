/*
 * Carries what the world wants announced or shown out to the engine. Messages go through the game
 * manager's ForwardEngineMessage, while effects go to the engine interface, which EngineOf looks
 * up again at each call, so no pointer to it is kept here. With no manager or no engine an effect
 * call does nothing, and the creating ones then answer 0; a message without a manager answers 1.
 */
#include "game/world/World.h"

#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/loop/GameManager.h"

int32_t CWorld::SendEngineMessage(const GameMessage& message)
{
    // Without a game manager (a world not attached) nothing is delivered,
    // as with a manager that has no engine interface.
    if (!GameManager)
        return 1;
    return GameManager->ForwardEngineMessage(message);
}

void CWorld::SendAreaChangedMessage(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    GameMessage message;
    // The area travels as two packed words, its first corner and a size worked out from both
    // corners.
    message.Param1 = PackTileWord(x0, y0);
    message.Param2 = PackSizeWord(x0, y0, x1, y1);
    message.Param3 = 0;
    message.Id = kMessageAreaChanged;
    SendEngineMessage(message);
}

namespace {

CEngineInterface* EngineOf(CGameManagerInterface* world)
{
    return world->GameManager ? world->GameManager->Engine : nullptr;
}

} // namespace

int32_t CWorld::CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                      const CFixedVector& secondPosition, int16_t yaw, CEffect** effect)
{
    CEngineInterface* engine = EngineOf(this);
    if (!engine) {
        // The out pointer is optional. It is cleared so that a caller testing it afterwards does
        // not read an uninitialised pointer.
        if (effect)
            *effect = nullptr;
        return 0;
    }
    return engine->CreateEffectIfVisible(effectId, player, position, secondPosition, yaw, effect);
}

int32_t CWorld::CreateEffectAt(int32_t effectId, uint16_t player, const CFixedVector& position, int16_t yaw,
                               CEffect** effect)
{
    // An effect at one place passes it as both positions.
    return CreateEffectIfVisible(effectId, player, position, position, yaw, effect);
}

int32_t CWorld::CreateEffect(int32_t effectId, uint16_t player, const CFixedVector& position,
                             const CFixedVector& secondPosition, int16_t yaw, CEffect** effect)
{
    CEngineInterface* engine = EngineOf(this);
    if (!engine) {
        if (effect)
            *effect = nullptr;
        return 0;
    }
    return engine->CreateEffect(effectId, player, position, secondPosition, yaw, effect);
}

void CWorld::DestroyEffect(CEffect* effect)
{
    if (CEngineInterface* engine = EngineOf(this))
        engine->DestroyEffect(effect);
}

void CWorld::ShowValueEffect(uint16_t player, const CFixedVector& position, int32_t value, int32_t flag)
{
    if (CEngineInterface* engine = EngineOf(this))
        engine->ShowLocalPlayerEffect(player, position, value, flag);
}
