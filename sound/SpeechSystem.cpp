#include "sound/SpeechSystem.h"

CSpeechSystem& GetSpeechSystem()
{
    static CSpeechSystem speech;
    return speech;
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
