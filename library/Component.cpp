/*
 * Keeps a table of components by slot and drives the running one. Slots must be filled before
 * InitComponents walks them; RunComponentLoop then follows the pointers that Run returns and never
 * consults the table.
 */
#include "library/Component.h"

namespace {

// Zeroed before any constructor runs, so static objects can register in whatever order they are
// built.
CComponent* g_components[kComponentCount] = {};
bool g_componentsInitialised = false;

} // namespace

void CComponent::RequestExit()
{
    m_exit = 1;
    m_next = nullptr;
}

void CComponent::ClearExit()
{
    m_exit = 0;
    m_next = nullptr;
}

void CComponent::SwitchTo(CComponent* component)
{
    m_exit = 1;
    m_next = component;
}

void RegisterComponent(ComponentSlot slot, CComponent* component)
{
    if (slot >= 0 && slot < kComponentCount)
        g_components[slot] = component;
}

CComponent* GetRegisteredComponent(ComponentSlot slot)
{
    return (slot >= 0 && slot < kComponentCount) ? g_components[slot] : nullptr;
}

int InitComponents()
{
    for (CComponent* component : g_components) {
        // Components set up before the failing one stay initialised; no Shutdown is called here.
        if (component && component->Init() == 0)
            return 0;
    }
    g_componentsInitialised = true;
    return 1;
}

void ShutdownComponents()
{
    for (CComponent* component : g_components) {
        if (component)
            component->Shutdown();
    }
    g_componentsInitialised = false;
}

bool AreComponentsInitialised()
{
    return g_componentsInitialised;
}

void RunComponentLoop(CComponent* first)
{
    CComponent* current = first;
    while (current) {
        // A component that refuses gets neither Run nor Leave.
        if (current->Enter() == 0)
            return;
        CComponent* next = current->Run();
        current->Leave();
        current = next;
    }
}
