#pragma once
// CSpeechSystem: the mentor's spoken messages, one after another, with
// their subtitles. A request waits in a queue of 16 until the previous
// speech has ended and more than a second has passed; while the mentor
// speaks, music and effects drop to two thirds of their settings. Subtitle
// requests wait in a queue of their own, which paces the texts by itself
// when speech is switched off or there is no sound device.
//
// It works only through the sound system's public operations and command
// objects. Times are GetTimerMilliseconds values compared as unsigned
// numbers. Game thread only.
#include <cstdint>

#include "sound/SoundSystem.h"

struct SpeechRequest {
    int32_t sample = 0;          // its absolute value is played
    SoundBankHandle bank = 0;
    int32_t value = 0;           // nonzero asks for a subtitle
};

struct SubtitleRequest {
    int32_t textId = 0;          // a level message row
    uint32_t displayTime = 0;    // milliseconds
};

class CSpeechSystem {
public:
    static constexpr int32_t kQueueLength = 16;
    static constexpr uint32_t kGapMs = 1000;          // more than this between items
    static constexpr uint32_t kMsPerCharacter = 96;
    static constexpr size_t kTextBufferLength = 2048; // characters, the terminator included

    CSpeechSystem() = default;
    virtual ~CSpeechSystem() = default;
    CSpeechSystem(const CSpeechSystem&) = delete;
    CSpeechSystem& operator=(const CSpeechSystem&) = delete;

    // Empties the queues, stops a current speech and opens the mentor's
    // speech bank; 1.
    int32_t Init();
    // Flushes the bank, stops the current speech and clears the queues;
    // harmless when not initialised.
    void Shutdown();
    // Flushes the speech bank, stops the current speech (its handle stays
    // until Update sees it ended) and empties the queues.
    void FlushAll();
    // The same, stopping before the flush (a level is loaded).
    void StopAndFlush();
    // Empties the queues and stops the current speech, fading it by fade
    // percent a frame when fade is nonzero.
    void Stop(uint32_t fade);
    // Queues a speech: 1 queued (or ignored: not initialised, not enabled,
    // bank 0), 0 refused (a duplicate, a full queue, the most negative id).
    // A nonzero value also queues its subtitle, whatever else happens.
    int32_t Say(int32_t sample, SoundBankHandle bank, int32_t value);
    // 0 when that sample of that bank plays or waits, else 1.
    int32_t CanQueue(int32_t sample, SoundBankHandle bank);
    // Stops the current speech when it is this one (and queuedOnly is 0),
    // else removes the first queued request for it.
    void Cancel(int32_t sample, SoundBankHandle bank, int32_t queuedOnly, uint32_t fade);
    // Once a frame: notices the end of the current speech (and restores the
    // volumes it lowered), starts the next queued speech when mayStart is
    // nonzero, and advances the subtitles.
    virtual void Update(int32_t mayStart);
    // While the subtitle of a speech or a queued subtitle is up: nonzero.
    int32_t HasSubtitle() const;
    int32_t GetSubtitleTextId() const;
    virtual void SetEnabled(int32_t on) { OnOff = on; }

    SoundBankHandle GetSpeechBank() const { return SpeechBank; }
    SoundHandle GetCurrentHandle() const { return CurrentHandle; }
    int32_t GetCurrentSample() const { return CurrentSample; }
    int32_t GetSubtitleCount() const { return SubtitleCount; }

    // Fills buffer (count characters) with the wide text of a level message
    // row; 0 when there is none. Tests replace it; null restores the text
    // tables.
    using SubtitleTextSource = int32_t (*)(uint32_t row, char16_t* buffer, size_t count);
    static void SetSubtitleTextSource(SubtitleTextSource source);

    int32_t Initialised = 0;
    SpeechRequest Queue[kQueueLength];
    int32_t QueuedCount = 0;     // speeches waiting
    SubtitleRequest Subtitles[kQueueLength];
    int32_t SubtitleCount = 0;
    SoundHandle CurrentHandle = 0;
    SoundBankHandle SpeechBank = 0; // "SPEECH_MENTOR"; callers pass it back to Say
    uint32_t LastSpeechEnd = 0;     // 0 = none yet
    uint32_t LastSubtitleEnd = 0;   // 0 = none yet
    int32_t OnOff = 1;              // the speech switch of the sound settings
    int32_t CurrentSample = 0;
    SoundBankHandle CurrentBank = 0;
    int32_t CurrentValue = 0;
    int32_t CurrentSubtitleTextId = 0;
    uint32_t SubtitleShownUntil = 0; // 0 = no subtitle shown

private:
    void PlayNow(const SpeechRequest& request);
    void StopCurrent(uint32_t fade);
    void EndCurrent(uint32_t now);
    void FlushBank();
    void EmptyQueues();
    static uint32_t DisplayTime(int32_t textId);
};

// The one global speech system. Tests may point it at a double of their
// own (SetSpeechSystem) and restore it (null restores the global object).
CSpeechSystem& GetSpeechSystem();
void SetSpeechSystem(CSpeechSystem* speech);
