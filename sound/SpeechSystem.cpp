/*
 * Plays queued speech samples one at a time through the sound system and times the subtitles that
 * go with them. Say fills a speech queue and a subtitle queue, and Update starts and ends the
 * entries of both, each side with its own gap. While a speech plays, music and effects are lowered
 * to two thirds of their settings; its end or its cancelling restores them. Speech needs Init
 * first, but subtitles are queued and shown without it.
 */
#include "sound/SpeechSystem.h"

#include <climits>

#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/SystemServices.h"
#include "sound/SysCommand.h"

namespace {

CSpeechSystem& GlobalSpeechSystem()
{
    static CSpeechSystem speech;
    return speech;
}

CSpeechSystem* g_speechSystem = nullptr;

int32_t LevelMessageWideText(uint32_t row, char16_t* buffer, size_t count)
{
    return TextToWide(GetLevelMessageText(row), buffer, count);
}

// Never null, as SetSubtitleTextSource puts the default back for a null argument; DisplayTime
// calls it unchecked.
CSpeechSystem::SubtitleTextSource g_subtitleText = &LevelMessageWideText;

// The subtitle's text while it is measured.
char16_t g_subtitleBuffer[CSpeechSystem::kTextBufferLength];

int32_t RunSoundCommand(const QvSysCommand& command)
{
    int32_t result = -1;
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->ExecuteCommand(&result, command);
    return result;
}

void StopHandle(SoundHandle handle, uint32_t fade)
{
    if (handle == 0)
        return;
    if (fade != 0)
        RunSoundCommand(QvSysCommand::StopHandleWithFade(handle, fade));
    else
        RunSoundCommand(QvSysCommand::StopHandle(handle));
}

void SetMusicAndEffectsVolumes(int32_t music, int32_t effects)
{
    RunSoundCommand(QvSysCommand::SetMusicVolume(uint32_t(music)));
    RunSoundCommand(QvSysCommand::SetSFXVolume(uint32_t(effects)));
}

void RestoreVolumes()
{
    const CSoundSettings& settings = GetSettings().Sound;
    SetMusicAndEffectsVolumes(settings.MusicVolume, settings.SoundEffectVolume);
}

// True when more than the gap has passed since an end (0: none yet).
bool GapPassed(uint32_t lastEnd, uint32_t now)
{
    // Unsigned subtraction survives a wrap of the timer: an end at 0xFFFFFFF0 and a now of 0x10
    // are 32 ms apart.
    return lastEnd == 0 || now - lastEnd > CSpeechSystem::kGapMs;
}

} // namespace

CSpeechSystem& GetSpeechSystem()
{
    return g_speechSystem ? *g_speechSystem : GlobalSpeechSystem();
}

void SetSpeechSystem(CSpeechSystem* speech)
{
    g_speechSystem = speech;
}

void CSpeechSystem::SetSubtitleTextSource(SubtitleTextSource source)
{
    g_subtitleText = source ? source : &LevelMessageWideText;
}

uint32_t CSpeechSystem::DisplayTime(int32_t textId)
{
    // A missing text measures 0 characters; a long one at most 2,047.
    g_subtitleBuffer[0] = 0;
    if (!g_subtitleText(uint32_t(textId), g_subtitleBuffer, kTextBufferLength))
        return 0;
    // Ends the text even if the source filled the buffer to its last place, so the count below
    // stops.
    g_subtitleBuffer[kTextBufferLength - 1] = 0;
    uint32_t length = 0;
    while (g_subtitleBuffer[length] != 0)
        ++length;
    return kMsPerCharacter * length;
}

void CSpeechSystem::EmptyQueues()
{
    QueuedCount = 0;
    SubtitleCount = 0;
    // With 0 here the next subtitle need not wait for the gap. One already showing keeps its time,
    // since SubtitleShownUntil is left alone.
    LastSubtitleEnd = 0;
}

void CSpeechSystem::StopCurrent(uint32_t fade)
{
    // Leaves the Current fields set; Update clears them once the sound has ended, or the caller
    // does, as Cancel.
    StopHandle(CurrentHandle, fade);
}

void CSpeechSystem::FlushBank()
{
    if (SpeechBank != 0)
        RunSoundCommand(QvSysCommand::FlushCatagory(SpeechBank));
}

int32_t CSpeechSystem::Init()
{
    Initialised = 1;
    QueuedCount = 0;
    StopCurrent(0);
    SubtitleCount = 0;
    LastSubtitleEnd = 0;
    if (CSoundSystemInterface* sound = GetSoundSystem())
        SpeechBank = sound->LoadSoundBank("SPEECH_MENTOR\\", "SPEECH_MENTOR");
    LastSpeechEnd = 0;
    SubtitleShownUntil = 0;
    return 1;
}

void CSpeechSystem::Shutdown()
{
    if (Initialised) {
        FlushBank();
        EmptyQueues();
        StopCurrent(0);
    }
    Initialised = 0;
}

void CSpeechSystem::FlushAll()
{
    if (!Initialised)
        return;
    FlushBank();
    // The handle stays until Update sees the speech ended.
    StopCurrent(0);
    EmptyQueues();
}

void CSpeechSystem::StopAndFlush()
{
    if (!Initialised)
        return;
    // The same steps as FlushAll, but the speech is stopped before its bank is flushed.
    StopCurrent(0);
    FlushBank();
    EmptyQueues();
}

void CSpeechSystem::Stop(uint32_t fade)
{
    if (!Initialised)
        return;
    QueuedCount = 0;
    StopCurrent(fade);
    SubtitleCount = 0;
    LastSubtitleEnd = 0;
}

int32_t CSpeechSystem::Say(int32_t sample, SoundBankHandle bank, int32_t value)
{
    // Neither its absolute value nor its text id (id - 1) exists.
    if (sample == INT32_MIN)
        return 0;
    // Queued ahead of the speech checks, so the subtitle does not depend on speech being on or the
    // sample being accepted. A full subtitle queue drops it without changing the answer.
    if (value != 0 && SubtitleCount < kQueueLength) {
        SubtitleRequest& subtitle = Subtitles[SubtitleCount++];
        subtitle.textId = sample - 1;
        subtitle.displayTime = DisplayTime(subtitle.textId);
    }
    // Nothing to play still answers 1; 0 is kept for a duplicate, a full queue or the refused id
    // above.
    if (!Initialised || !OnOff || bank == 0)
        return 1;
    for (int32_t i = 0; i < QueuedCount; ++i)
        if (Queue[i].sample == sample && Queue[i].bank == bank)
            return 0;
    if (QueuedCount >= kQueueLength)
        return 0;
    Queue[QueuedCount++] = SpeechRequest{sample, bank, value};
    return 1;
}

int32_t CSpeechSystem::CanQueue(int32_t sample, SoundBankHandle bank)
{
    // Looks at the playing and the waiting speech but not at the room left, so Say can still
    // answer 0 after a 1 from here.
    if (!Initialised || !OnOff || (sample == 0 && bank == 0))
        return 1;
    if (CurrentSample == sample && CurrentBank == bank)
        return 0;
    for (int32_t i = 0; i < QueuedCount; ++i)
        if (Queue[i].sample == sample && Queue[i].bank == bank)
            return 0;
    return 1;
}

void CSpeechSystem::Cancel(int32_t sample, SoundBankHandle bank, int32_t queuedOnly, uint32_t fade)
{
    if (!Initialised)
        return;
    // LastSpeechEnd is not touched on this path, so a cancelled speech starts no new gap for the
    // next one.
    if (!queuedOnly && CurrentBank != 0 && CurrentSample == sample && CurrentBank == bank) {
        StopCurrent(fade);
        CurrentHandle = 0;
        CurrentSample = 0;
        CurrentBank = 0;
        CurrentValue = 0;
        // No later end would raise them again: the volumes come back now.
        RestoreVolumes();
        return;
    }
    for (int32_t i = 0; i < QueuedCount; ++i) {
        if (Queue[i].sample == sample && Queue[i].bank == bank) {
            // Later entries move up and keep their order: cancelling B in A, B, C leaves A, C. Say
            // admits no pair twice, so the first match is the only one.
            for (int32_t j = i + 1; j < QueuedCount; ++j)
                Queue[j - 1] = Queue[j];
            --QueuedCount;
            return;
        }
    }
}

void CSpeechSystem::PlayNow(const SpeechRequest& request)
{
    const CSoundSettings& settings = GetSettings().Sound;
    // Worked out from the settings, not the current volumes, so speeches in a row do not sink them
    // further. Multiplying first loses less to rounding: 80 gives 160 / 3 = 53.
    SetMusicAndEffectsVolumes(2 * settings.MusicVolume / 3, 2 * settings.SoundEffectVolume / 3);
    PushRepeatLimiterMode(0);
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        // The sign only tells requests apart; CurrentSample keeps it for CanQueue and Cancel. Say
        // has refused INT32_MIN, whose negation would overflow.
        const int32_t magnitude = request.sample < 0 ? -request.sample : request.sample;
        CurrentHandle = sound->PlaySound(CurrentHandle, request.bank, magnitude);
    }
    PopRepeatLimiterMode();
    CurrentSample = request.sample;
    // Set even when the play answered 0: a bank without a handle is how Update recognises a speech
    // that never began.
    CurrentBank = request.bank;
    CurrentValue = request.value;
}

void CSpeechSystem::EndCurrent(uint32_t now)
{
    CurrentHandle = 0;
    CurrentSample = 0;
    CurrentBank = 0;
    CurrentValue = 0;
    LastSpeechEnd = now;
    RestoreVolumes();
}

void CSpeechSystem::Update(int32_t mayStart)
{
    const uint32_t now = GetTimerMilliseconds();
    if (Initialised) {
        if (CurrentHandle != 0) {
            CSoundSystemInterface* sound = GetSoundSystem();
            // Doubles as the poll for the end: 0 means the speech is over.
            CurrentHandle = sound ? sound->CentreSound(CurrentHandle) : 0;
            if (CurrentHandle == 0)
                EndCurrent(now);
        } else if (CurrentBank != 0) {
            // The play was refused or failed: nothing will end it later.
            EndCurrent(now);
        }
    }
    // A speech that ended just above has set LastSpeechEnd to now, so the next one waits for the
    // gap.
    if (Initialised && mayStart && QueuedCount > 0 && CurrentHandle == 0 && CurrentBank == 0 &&
        GapPassed(LastSpeechEnd, now)) {
        const SpeechRequest next = Queue[0];
        for (int32_t i = 1; i < QueuedCount; ++i)
            Queue[i - 1] = Queue[i];
        --QueuedCount;
        PlayNow(next);
    }

    // Taken as signed, the difference stays negative until the end time is reached, across a timer
    // wrap too.
    if (SubtitleShownUntil != 0 && int32_t(now - SubtitleShownUntil) > 0) {
        LastSubtitleEnd = now;
        SubtitleShownUntil = 0;
    }
    // Depends neither on mayStart nor on Init, unlike the speech above.
    if (SubtitleShownUntil == 0 && SubtitleCount > 0 && GapPassed(LastSubtitleEnd, now)) {
        CurrentSubtitleTextId = Subtitles[0].textId;
        SubtitleShownUntil = now + Subtitles[0].displayTime;
        for (int32_t i = 1; i < SubtitleCount; ++i)
            Subtitles[i - 1] = Subtitles[i];
        --SubtitleCount;
    }
}

int32_t CSpeechSystem::HasSubtitle() const
{
    // With speech on, the answer follows the sample being spoken and is the value given to Say,
    // not just 1; otherwise it follows the timed subtitle.
    if (OnOff && Initialised)
        return CurrentValue;
    return SubtitleShownUntil != 0 ? 1 : 0;
}

int32_t CSpeechSystem::GetSubtitleTextId() const
{
    // Gives -1 while nothing is spoken, as CurrentSample is then 0.
    if (OnOff && Initialised)
        return CurrentSample - 1;
    return CurrentSubtitleTextId;
}
