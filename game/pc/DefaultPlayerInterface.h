#pragma once
// CDefaultPlayerInterface: the local player's in-game interface. Declared
// here with its input step only: it polls the input, which pumps the window
// messages (so closing the window reaches the game), drops the events, and
// goes on; the hand, cursor, panels and their commands come with the
// interface itself.
#include <cstdint>

#include "game/pc/PlayerInterface.h"

class CDefaultPlayerInterface : public CPlayerInterface {
public:
    // Polls and drops the waiting input events; 1.
    int32_t ProcessInput(int32_t active) override;
};

// The program's one player interface.
CDefaultPlayerInterface& GetDefaultPlayerInterface();
