#pragma once
// CNetworkComponent: the network test console, a full-screen debug console
// for driving the network session layer by hand. Its typed commands list and
// set up services, find, create and join sessions, list and drop players,
// send chat and data, and start a multiplayer game by a guaranteed
// broadcast. It shares the program's console with the entry console.
//
// The session layer's handlers run on the library's network thread: they
// only queue their console lines and a game start under the component's own
// lock, and the main thread prints and applies them in each pass of Run, so
// no line is torn and the game settings are written on the main thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "library/CommandList.h"
#include "library/Component.h"
#include "library/gfx/InputEvents.h"
#include "platform/net/ZKRPlay.h"

class CNetworkComponent : public CComponent {
public:
    CNetworkComponent() = default;

    // Clears the input table and sets the key and character handlers; 1.
    int Init() override;
    void Shutdown() override {}
    // "Entered Network Component", the commands and the four session
    // handlers; 1.
    int Enter() override;
    // The console's previous command list back and the handler slots cleared.
    void Leave() override;
    // Passes until the exit flag is raised; the next component.
    CComponent* Run() override;

    // One pass of Run: input (typed commands run here), the handlers' queued
    // lines and game start, the screen, the close request.
    void RunPass();
    // The handlers' queued lines and game start, on the main thread.
    void ApplyQueued();

    // The input callback table's key (OnKeyEx) and character (OnMessage)
    // entries, for the input system and for tests.
    const InputCallbacks& Callbacks() const { return m_callbacks; }
    CCommandList& Commands() { return m_commands; }

    // The session layer's handlers (library thread).
    static void OnChat(uint32_t sender, const char16_t* text, void* context);
    static void OnData(const uint8_t* bytes, uint32_t length, uint32_t sender, void* context);
    static void OnGuaranteed(const ZKRPlayGuaranteedResult* record, uint32_t size, uint32_t sender, void* context);
    static void OnSystem(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context);

private:
    struct QueuedLine {
        bool wide = false;
        std::string narrow;
        std::u16string text;
    };
    void Queue(std::string line);
    void QueueWide(std::u16string line);
    void QueueStart();
    // GameMode 3, the local world player from the session position, and a
    // switch to the game component.
    void StartGame();

    InputCallbacks m_callbacks;
    CCommandList m_commands;
    CCommandList* m_keptList = nullptr;

    std::mutex m_queueLock;
    std::vector<QueuedLine> m_queue;   // under m_queueLock
    bool m_startQueued = false;        // under m_queueLock
};

// The program's network test component, registered as kNetworkComponent.
CNetworkComponent& GetNetworkComponent();
