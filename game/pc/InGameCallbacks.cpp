#include "game/pc/InGameCallbacks.h"

#include "game/pc/DefaultPlayerInterface.h"

namespace {

// The one place where the GUI's opaque owner becomes the interface object:
// every in-game GUI is built with the interface as its owner. The bodies
// that do something go through it.
[[maybe_unused]] CDefaultPlayerInterface* InterfaceOf(void* owner)
{
    return static_cast<CDefaultPlayerInterface*>(owner);
}

} // namespace

// Panel and interface drawing: sprite buttons, tabs, frames, sliders, scroll bars and list rows.
void OnListRowFrame(CButton*, void*) {}


// Message tabs and the event message window.
void DrawEventMessageText(CButton*, void*) {}

// Information windows: dialogs, objective and player information.
void DrawFightButton(CButton*, void*) {}
void DrawFirstFightText(CButton*, void*) {}
void DrawGeneralText(CButton*, void*) {}
void DrawObjectiveText(CButton*, void*) {}
void DrawPlayerInfo(CButton*, void*) {}

