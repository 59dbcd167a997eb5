#pragma once
// CPCEngineInterface: the 3-D engine object behind the engine bridge.
// Declared here with what the game component and the bridge use of it: the
// bridge connects itself in front of it, and until the engine is built its
// frames draw nothing (BeginFrame answers 0, so the game manager skips the
// render). The engine's own interface table comes with the engine.
#include <cstdint>

class CEngineInterface;

class CPCEngineInterface {
public:
    // The engine interface in front of the engine (the bridge, once
    // connected); null while none is.
    CEngineInterface* FrontInterface = nullptr;

    // Every resource a level names counts as loaded (handle 0) until the
    // engine reads meshes and textures, so a game starts and plays; the
    // definitions' own values (animation lengths and the like) are kept
    // as with a real engine.
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t)
    {
        if (handle)
            *handle = 0;
        return 1;
    }
    // 0: nothing is drawn yet.
    int32_t BeginFrame() { return 0; }
};

// The program's one 3-D engine object.
inline CPCEngineInterface& GetPCEngineInterface()
{
    static CPCEngineInterface engine;
    return engine;
}
