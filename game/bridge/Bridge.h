#pragma once
// CBridge: the engine interface the game manager attaches, in front of the
// 3-D engine. Declared here with what the game component uses: connecting
// to and disconnecting from the engine, and the resource loads and the
// frame that it forwards to the engine (which draws nothing yet). The handlers of the world's messages,
// the camera and the effects come with the bridge itself.
#include <cstdint>

#include "game/bridge/EngineInterface.h"

class CPCEngineInterface;

class CBridge : public CEngineInterface {
public:
    // Stores the engine and puts the bridge in front of it; 1, or 0 when
    // no engine is given.
    virtual int32_t Connect(CPCEngineInterface* engine);
    // The reverse; nothing when not connected.
    virtual void Disconnect();
    bool IsConnected() const { return m_engine != nullptr; }

    // Forwarded to the engine; 0 without one.
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t preload,
                               int32_t reserved) override;
    int32_t BeginFrame() override;

private:
    CPCEngineInterface* m_engine = nullptr;
};

// The program's one bridge.
CBridge& GetBridge();
