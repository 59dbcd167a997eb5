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

int32_t CBridge::BeginFrame()
{
    return m_engine ? m_engine->BeginFrame() : 0;
}

CBridge& GetBridge()
{
    static CBridge bridge;
    return bridge;
}
