#pragma once
// CEntryComponent: the developers' start screen. A black screen with the
// title "Entry Component", the hint "ESC.Quit", the debug console and a
// circle at the mouse pointer; typed commands start a game, the pet-dungeon
// mode, the front end or the network test component, drive the turn-packet
// recorder, list and set video modes, 3-D devices and engines, and choose
// the level. Its commands exist only between Enter and Leave; its console
// lines stay in the console. Main thread only.
#include <cstdint>

#include "library/CommandList.h"
#include "library/Component.h"
#include "library/LibraryCore.h"
#include "library/gfx/InputEvents.h"

class CEntryComponent : public CComponent {
public:
    // Sets up the input listener; 1.
    int Init() override;
    void Shutdown() override {}
    // Makes the component's command list the console's and registers the
    // commands (once, however often it is entered); 1.
    int Enter() override;
    // Empties the palette item, removes the commands and gives the console
    // its previous list back.
    void Leave() override;
    // Frames until the exit flag is set; the component to run next.
    CComponent* Run() override;

    // One pass of Run's loop: input, then the frame drawn and presented.
    void RunFrame();
    // The entry key handler: key-down events only. ESC ends the program,
    // Enter with modifier state 2 re-applies the screen mode, every other
    // key goes to the console.
    void HandleKey(uint32_t scanCode, uint32_t down, uint32_t modifiers);

    CCommandList& Commands() { return m_commands; }

    // Whether the processor has MMX (the software 3-D MMX engine); the
    // display object's processor record unless a test says otherwise.
    bool (*ProcessorHasMmx)() = nullptr;
    bool HasMmx() const;

    // Applied when an 8-bit video mode is chosen (256 entries of red,
    // green, blue and flags); nothing loads it yet.
    QvPaletteItem Palette;

private:
    InputCallbacks m_listener;
    CCommandList m_commands;
    CCommandList* m_previous = nullptr;
};

// The program's entry component.
CEntryComponent& GetEntryComponent();

// Scan codes the entry screen handles itself.
inline constexpr uint32_t kEntryScanEscape = 1;
inline constexpr uint32_t kEntryScanEnter = 28;
// The key event's modifier state that makes Enter re-apply the screen mode.
inline constexpr uint32_t kEntryResetModifiers = 2;
// Window message of a typed character.
inline constexpr uint32_t kEntryCharMessage = 258;
