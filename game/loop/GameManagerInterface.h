#pragma once
// CGameManagerInterface: the common base of the four interfaces that the
// game manager connects (world, engine, turn source, player interface). Each
// holds a back pointer to the game manager, set when the manager attaches it
// and cleared when it detaches it; the interfaces reach the game turn, the
// other interfaces and the command ring only through this pointer.
class CGameManager;

class CGameManagerInterface {
public:
    CGameManagerInterface() = default;
    virtual ~CGameManagerInterface() = default;
    CGameManagerInterface(const CGameManagerInterface&) = delete;
    CGameManagerInterface& operator=(const CGameManagerInterface&) = delete;

    CGameManager* GameManager = nullptr;  // null until attached
};
