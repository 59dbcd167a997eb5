#pragma once
// Components: the program runs one mode at a time (debug entry console,
// game, front end, network test console), each a static CComponent. A
// running component hands over by recording the next component and raising
// its exit flag; the component loop leaves it and enters the next.
#include <cstdint>

class CComponent {
public:
    CComponent() = default;
    virtual ~CComponent() = default;
    CComponent(const CComponent&) = delete;
    CComponent& operator=(const CComponent&) = delete;

    // One-time set-up at start-up; nonzero on success.
    virtual int Init() = 0;
    // One-time release at exit.
    virtual void Shutdown() = 0;
    // The component becomes the running one; nonzero accepts, 0 refuses
    // (the component loop then ends). Every Enter calls ClearExit first.
    virtual int Enter() = 0;
    // Called after Run returns, before the next component is entered.
    virtual void Leave() = 0;
    // Runs until the exit flag is set; returns the next component (null:
    // the program ends).
    virtual CComponent* Run() = 0;

    // Exit flag = 1, next = null: the run loop ends and so does the program.
    void RequestExit();
    // Exit flag = 0, next = null.
    void ClearExit();
    // Exit flag = 1, next = component: the only way to hand over.
    void SwitchTo(CComponent* component);

    int32_t GetExitFlag() const { return m_exit; }
    CComponent* GetNextComponent() const { return m_next; }

protected:
    int32_t m_exit = 0;          // 0 or 1
    CComponent* m_next = nullptr; // the component that Run hands over to
};

// The four components in Init order. The component objects are static
// objects of later layers; each registers itself here before main runs
// (null slots are skipped).
enum ComponentSlot { kEntryComponent = 0, kGameComponent, kFrontEndComponent, kNetworkComponent, kComponentCount };
void RegisterComponent(ComponentSlot slot, CComponent* component);
CComponent* GetRegisteredComponent(ComponentSlot slot);

// Init of the entry, game, front-end and network components in that order;
// stops at the first that returns 0 (result 0). When all succeed, sets the
// components-initialised flag and returns 1.
int InitComponents();
// Shutdown of every component; clears the components-initialised flag.
void ShutdownComponents();
bool AreComponentsInitialised();

// The program's component loop: enter the current component (a refusal
// ends the loop), run it, leave it, and go on with the component that Run
// returned until there is none.
void RunComponentLoop(CComponent* first);
