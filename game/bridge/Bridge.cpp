#include "game/bridge/Bridge.h"

#include "engine/PCEngineInterface.h"

int32_t CBridge::Connect(CPCEngineInterface* engine)
{
    if (!engine)
        return 0;
    m_engine = engine;
    engine->FrontInterface = this;
    return 1;
}

void CBridge::Disconnect()
{
    if (!m_engine)
        return;
    if (m_engine->FrontInterface == this)
        m_engine->FrontInterface = nullptr;
    m_engine = nullptr;
}

int32_t CBridge::LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle,
                                    int32_t preload, int32_t reserved)
{
    if (!m_engine) {
        if (handle)
            *handle = 0;
        return 0;
    }
    return m_engine->LoadResourceByName(name, kind, flags, handle, preload, reserved);
}

int32_t CBridge::BeginFrame()
{
    return m_engine ? m_engine->BeginFrame() : 0;
}

CBridge& GetBridge()
{
    static CBridge bridge;
    return bridge;
}
