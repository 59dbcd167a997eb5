#pragma once
// CSpeechSystem: the mentor's speech queue with subtitles. Declared here
// with what start-up, the settings and the world call; the sound issue
// completes it (the speech bank, the queues, the playing speech).
#include <cstdint>

class CSpeechSystem {
public:
    CSpeechSystem() = default;
    virtual ~CSpeechSystem() = default;
    CSpeechSystem(const CSpeechSystem&) = delete;
    CSpeechSystem& operator=(const CSpeechSystem&) = delete;

    // Opens the mentor's speech bank and clears the queues; nonzero on
    // success. Without an audio engine there is no bank to open: 0.
    int32_t Init();
    // Flushes the bank, stops the current speech and clears the queues;
    // harmless when not initialised.
    void Shutdown();
    // Flushes the speech bank, stops the current speech and empties the
    // queues.
    void FlushAll();
    // The same, before a saved game is read.
    void StopAndFlush();
    // Once a game turn: notices the end of the current speech (and restores
    // the volumes it lowered), starts the next queued speech (at least
    // 1000 ms after the last) only when mayStart is nonzero, and advances
    // the subtitles. With no audio engine no speech plays, so nothing
    // changes.
    virtual void Update(int32_t mayStart);

    int32_t OnOff = 1;        // the speech switch of the sound settings
    int32_t Initialised = 0;
    int32_t QueuedCount = 0;  // speeches waiting
};

// The one global speech system. Tests may point it at a double of their
// own (SetSpeechSystem) and restore it (null restores the global object).
CSpeechSystem& GetSpeechSystem();
void SetSpeechSystem(CSpeechSystem* speech);
