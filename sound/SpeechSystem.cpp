#include "sound/SpeechSystem.h"

namespace {

CSpeechSystem& GlobalSpeechSystem()
{
    static CSpeechSystem speech;
    return speech;
}

CSpeechSystem* g_speechSystem = nullptr;

} // namespace

CSpeechSystem& GetSpeechSystem()
{
    return g_speechSystem ? *g_speechSystem : GlobalSpeechSystem();
}

void SetSpeechSystem(CSpeechSystem* speech)
{
    g_speechSystem = speech;
}

int32_t CSpeechSystem::Init()
{
    QueuedCount = 0;
    return 0;
}

void CSpeechSystem::Shutdown()
{
    FlushAll();
    Initialised = 0;
}

void CSpeechSystem::FlushAll()
{
    QueuedCount = 0;
}

void CSpeechSystem::StopAndFlush()
{
    FlushAll();
}

void CSpeechSystem::Update(int32_t) {}
