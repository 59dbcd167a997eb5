#include "frontend/FrontEndComponent.h"

#include "game/world/World.h"
#include "library/Log.h"

int CFrontEndComponent::Init()
{
    return 1;
}

int CFrontEndComponent::Enter()
{
    ClearExit();
    LogMessage("Front end not available\n");
    return 0;
}

CComponent* CFrontEndComponent::Run()
{
    return nullptr;
}

void CFrontEndComponent::SetEngineInterface(CEngineInterface* engine)
{
    m_engine = engine;
    if (!engine)
        m_world = nullptr;
}

void CFrontEndComponent::StartScene()
{
    if (m_world)
        m_world->PlaceFrontEndGateCreature();
}

CFrontEndComponent& GetFrontEndComponent()
{
    static CFrontEndComponent component;
    return component;
}

namespace {

// Registered before main runs, whenever the program links the front end.
[[maybe_unused]] const bool g_registered = [] {
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    RegisterComponent(kFrontEndComponent, &frontEnd);
    SetFrontEndScene(&frontEnd);
    SetFrontEndSceneHook([](CWorld* world) { GetFrontEndComponent().TakeWorld(world); });
    return true;
}();

} // namespace
