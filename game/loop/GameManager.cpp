#include "game/loop/GameManager.h"

#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/world/World.h"

int32_t CGameManager::AttachWorld(CWorld* world)
{
    if (!world)
        return 0;
    world->GameManager = this;
    if (!world->Attach()) {
        world->GameManager = nullptr;
        return 0;
    }
    World = world;
    return 1;
}

void CGameManager::DetachWorld()
{
    if (!World)
        return;
    World->Detach();
    World->GameManager = nullptr;
    World = nullptr;
}

int32_t CGameManager::ForwardEngineMessage(const GameMessage& message)
{
    if (!Engine)
        return 1;
    ++ForwardedMessageCount;
    return Engine->ProcessEngineMessage(message);
}

void CGameManager::SetPaused(int32_t on)
{
    if (on) {
        if (!Paused) {
            PausedTurn = int32_t(GameTurn);
            Paused = 1;
        }
    } else if (Paused) {
        Paused = 0;
        GameTurn = uint32_t(PausedTurn);
    }
}
