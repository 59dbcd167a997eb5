/*
 * Ties the sound output, the voice manager and the bank database into one system and lets command
 * objects drive it. Startup opens the output before it creates the voices, and Shutdown takes them
 * down in reverse. Play checks a request against bank, category, priority and output before it
 * reaches the voice manager. GameAudioSystem adds room ambience and a game-specific output by
 * overriding virtual methods, so the commands work on either class. Results are 0 or -1, written
 * through the result pointer, which is also returned.
 */
#include "sound/AudioSystem.h"

#include <string>

#include "library/SineTable.h"
#include "sound/RoomAmbience.h"
#include "sound/RoomGrid.h"
#include "sound/SoundOutput.h"
#include "sound/SysCommand.h"
#include "sound/VoiceManager.h"

namespace {

// The pointer must not be null, since the value is written without a test.
int32_t* Answer(int32_t* result, int32_t value)
{
    *result = value;
    return result;
}

// The sample record of an id in a bank; null when the bank has none.
const SfxSampleRecord* FindSample(const SfxBankRecord& bank, uint32_t id)
{
    // Among duplicate ids the first wins. The answer points into the bank's own array and is good
    // only as long as that array.
    for (uint32_t i = 0; bank.samples && i < bank.sampleCount; ++i)
        if (bank.samples[i].id == id)
            return &bank.samples[i];
    return nullptr;
}

} // namespace

QvAudioSystem::QvAudioSystem() = default;

QvAudioSystem::~QvAudioSystem()
{
    int32_t r;
    // Inside a destructor this runs this class's Shutdown, not an override, so a derived class
    // must clean up its own members.
    Shutdown(&r);
}

SoundOutput* QvAudioSystem::CreateOutput()
{
    return new SoundOutput;
}

// Calling this on a running system shuts it down and answers -1; the next call can then start it
// afresh.
int32_t* QvAudioSystem::Startup(int32_t* result, const char* rootFolder)
{
    if (m_output) {
        Shutdown(result);
        // Shutdown has written 0 to the result, so the failure must be written after it.
        return Answer(result, -1);
    }
    m_output = CreateOutput();
    m_output->Open(result, rootFolder, m_channelCount);
    if (*result != 0) {
        Shutdown(result);
        return Answer(result, -1);
    }
    // Made current only once it has opened, and before the voice manager is constructed.
    SoundOutput::SetCurrent(m_output);
    m_voices = new VoiceManager(m_channelCount, m_listener);
    return Answer(result, 0);
}

// Also works on a system that never started or only half started, because Startup uses it to undo
// a failed Open.
int32_t* QvAudioSystem::Shutdown(int32_t* result)
{
    // The voices go first, so that the voice-start thread has ended and
    // every voice has left its channel before the output closes.
    delete m_voices;
    m_voices = nullptr;
    if (m_output) {
        // Another system's output may be the current one by now; that one is left in place.
        if (SoundOutput::Current() == m_output)
            SoundOutput::SetCurrent(nullptr);
        m_output->Close();
        delete m_output;
        m_output = nullptr;
    }
    return Answer(result, 0);
}

int32_t* QvAudioSystem::LoadBankDirectory(int32_t* result, const char* directory, const char* bankName,
                                          SoundBankHandle* handle)
{
    // Zeroed first, so the early failures below do not leave an old handle with the caller.
    if (handle)
        *handle = 0;
    if (!m_output || !bankName)
        return Answer(result, -1);
    // The two parts are joined without a separator: "sfx/" and "level1/" give "sfx/level1/". A
    // null directory means the root folder itself.
    const std::string folder = m_output->SoundRootFolder() + (directory ? directory : "");
    SoundBankHandle loaded = 0;
    SoundDatabase::Instance().LoadBank(result, folder.c_str(), bankName, &loaded);
    if (handle)
        *handle = loaded;
    return result;
}

void QvAudioSystem::Update()
{
    if (!m_voices || !m_output)
        return;
    m_output->FrameService();
    m_voices->Update(m_listener, m_output->GetAudibleRange());
}

// The handle passed in is the sound the caller already has, or 0. Each refusal gives it back
// unchanged; only PlayNow supplies another one.
SoundHandle QvAudioSystem::Play(SoundHandle handle, const PlayRequest& request)
{
    if (!m_voices || !m_output)
        return handle;
    SoundDatabase& db = SoundDatabase::Instance();
    const SfxBankRecord* bank = db.GetBank(request.bank);
    if (!bank || !m_output->CategoryAllowed(bank->categoryMask))
        return handle;
    if (request.bank == 0 || request.sampleId == 0)
        return handle;
    const SfxSampleRecord* sample = FindSample(*bank, request.sampleId);
    if (!sample || sample->variationCount == 0)
        return handle;
    if (handle != 0) {
        // A handle whose voice is gone is treated like 0, and the new sound competes with nothing.
        if (Voice* old = m_voices->Find(handle)) {
            // The old sound keeps playing unless the new one matters more.
            if ((old->Priority() >> 16) >= (sample->priority & 0xFFFFu))
                return handle;
            m_voices->RequestStop(handle);
        }
    }
    if (m_output->IsBusy() || !m_output->CanPlay(request, *sample))
        return handle;
    if (sample->flags & kSampleDeferred) {
        m_voices->PlayDeferred(bank, sample, request);
        // Deferred playing yields no handle here, so the caller keeps the one it had.
        return handle;
    }
    return m_voices->PlayNow(bank, sample, request);
}

int32_t* QvAudioSystem::StopEffects(int32_t* result)
{
    if (!m_output)
        return Answer(result, -1);
    return m_output->StopCategory(result, SoundOutput::kEffects);
}

int32_t* QvAudioSystem::ExecuteCommand(int32_t* result, const QvSysCommand& command)
{
    return command.Execute(result, this);
}

// Handle 0 stands for no voice and is answered with 0, as it is before Startup.
SoundHandle QvAudioSystem::SetVoiceParameter(SoundHandle handle, uint32_t id, uint32_t value)
{
    if (handle == 0 || !m_voices)
        return 0;
    return m_voices->SetParameter(handle, id, value);
}

SoundHandle QvAudioSystem::MoveVoice(SoundHandle handle, const float position[3])
{
    if (handle == 0 || !m_voices)
        return 0;
    return m_voices->Move(handle, position);
}

int32_t* QvAudioSystem::UpdateRoomAmbience(int32_t* result, int32_t, int32_t, const uint16_t*)
{
    // The base system has no room ambience and reports failure; GameAudioSystem overrides this.
    return Answer(result, -1);
}

int32_t* QvAudioSystem::SetHandPosition(int32_t* result, float, float)
{
    return Answer(result, -1);
}

int32_t* QvAudioSystem::SetView(int32_t* result, SoundBankHandle)
{
    // Accepts the view without using it, provided that an output exists.
    return Answer(result, m_output ? 0 : -1);
}

// ---------------------------------------------------------------------------

GameAudioSystem::GameAudioSystem() = default;

GameAudioSystem::~GameAudioSystem()
{
    // The base destructor can no longer reach the Shutdown override below, so the ambience is
    // dropped here, while the voices and the output still exist.
    m_ambience.reset();
}

int32_t* GameAudioSystem::Shutdown(int32_t* result)
{
    // The ambience manager was given a pointer to this system, so it goes before the voices and
    // the output do.
    m_ambience.reset();
    return QvAudioSystem::Shutdown(result);
}

int32_t* GameAudioSystem::StopEffects(int32_t* result)
{
    if (!m_ambience)
        return Answer(result, -1);
    // The ambience is stopped first, then the effects category of the output.
    m_ambience->StopAll();
    return QvAudioSystem::StopEffects(result);
}

// Called from Startup. Creating the ambience here ties it to the output: both are made on each
// start, and Shutdown removes both, also after a failed Open.
SoundOutput* GameAudioSystem::CreateOutput()
{
    m_ambience = std::make_unique<RoomAmbienceManager>(this);
    return new GameSoundOutput;
}

int32_t* GameAudioSystem::UpdateRoomAmbience(int32_t* result, int32_t width, int32_t height, const uint16_t* cells)
{
    // Negative sizes are refused, while a zero size is passed on to the ambience manager.
    if (width < 0 || height < 0 || !m_ambience)
        return Answer(result, -1);
    m_ambience->Update(width, height, cells);
    return Answer(result, 0);
}

int32_t* GameAudioSystem::SetHandPosition(int32_t* result, float x, float z)
{
    auto* output = dynamic_cast<GameSoundOutput*>(m_output);
    // The cast gives null both when there is no output and when it is of another class, so one
    // test covers the two cases.
    if (!output)
        return Answer(result, -1);
    output->SetHandPosition(x, z);
    return Answer(result, 0);
}

int32_t* GameAudioSystem::SetView(int32_t* result, SoundBankHandle bank)
{
    auto* output = dynamic_cast<GameSoundOutput*>(m_output);
    if (!output)
        return Answer(result, -1);
    output->SetView(bank);
    return Answer(result, 0);
}

// ---------------------------------------------------------------------------
// The commands.

int32_t* QvSysCommand::Execute(int32_t* result, QvAudioSystem*) const
{
    // A command that does not override Execute reports failure.
    return Answer(result, -1);
}

int32_t* QvSysCommand::Process::Execute(int32_t* result, QvAudioSystem* system) const
{
    if (system)
        system->Update();
    // Answers 0 even without a system, unlike the commands below.
    return Answer(result, 0);
}

int32_t* QvSysCommand::PauseAll::Execute(int32_t* result, QvAudioSystem* system) const
{
    // The pattern of most commands below: with no system, or no output before Startup, they answer
    // -1 and do nothing.
    SoundOutput* output = system ? system->Output() : nullptr;
    return output ? output->PauseAll(result) : Answer(result, -1);
}

int32_t* QvSysCommand::RestartAll::Execute(int32_t* result, QvAudioSystem* system) const
{
    SoundOutput* output = system ? system->Output() : nullptr;
    return output ? output->ResumeAll(result) : Answer(result, -1);
}

int32_t* QvSysCommand::StopSFX::Execute(int32_t* result, QvAudioSystem* system) const
{
    return system ? system->StopEffects(result) : Answer(result, -1);
}

int32_t* QvSysCommand::SetNumberOfChannels::Execute(int32_t* result, QvAudioSystem* system) const
{
    if (!system)
        return Answer(result, -1);
    // Needs a system but no open output, so the command is accepted before Startup.
    system->SetChannelCount(Value);
    return Answer(result, 0);
}

int32_t* QvSysCommand::FlushCatagory::Execute(int32_t* result, QvAudioSystem* system) const
{
    SoundOutput* output = system ? system->Output() : nullptr;
    // The value is handed over as a bank, not as one of the volume categories.
    return output ? output->FlushBank(result, Value) : Answer(result, -1);
}

int32_t* QvSysCommand::SetHeadPhones::Execute(int32_t* result, QvAudioSystem* system) const
{
    SoundOutput* output = system ? system->Output() : nullptr;
    return output ? output->SetHeadphones(result, Value ? 1 : 0) : Answer(result, -1);
}

int32_t* QvSysCommand::SetQuality::Execute(int32_t* result, QvAudioSystem* system) const
{
    SoundOutput* output = system ? system->Output() : nullptr;
    return output ? output->SetQuality(result, Value) : Answer(result, -1);
}

int32_t* QvSysCommand::SetQSound::Execute(int32_t* result, QvAudioSystem* system) const
{
    SoundOutput* output = system ? system->Output() : nullptr;
    return output ? output->SetQSound(result, Value) : Answer(result, -1);
}

int32_t* QvSysCommand::SetEAX::Execute(int32_t* result, QvAudioSystem* system) const
{
    SoundOutput* output = system ? system->Output() : nullptr;
    return output ? output->SetEnvironmentalReverb(result, Value) : Answer(result, -1);
}

int32_t* QvSysCommand::StopHandle::Execute(int32_t* result, QvAudioSystem* system) const
{
    VoiceManager* voices = system ? system->Voices() : nullptr;
    // Handle 0 names no voice, so it fails here without asking the voice manager.
    if (!voices || Value == 0)
        return Answer(result, -1);
    return voices->Stop(result, Value);
}

int32_t* QvSysCommand::StopHandleWithFade::Execute(int32_t* result, QvAudioSystem* system) const
{
    VoiceManager* voices = system ? system->Voices() : nullptr;
    if (!voices || Value == 0)
        return Answer(result, -1);
    // Limited before it is narrowed to 8 bits: a fade of 300 becomes 100, whereas the bare cast
    // would turn it into 44.
    return voices->StopWithFade(result, Value, uint8_t(Fade > 100 ? 100 : Fade));
}

namespace {

// The value counts hundredths: 100 reaches the output as 1.0 and 50 as 0.5.
int32_t* SetCategoryVolume(int32_t* result, QvAudioSystem* system, uint32_t category, uint32_t value)
{
    SoundOutput* output = system ? system->Output() : nullptr;
    return output ? output->SetVolume(result, category, float(value) * 0.01f) : Answer(result, -1);
}

} // namespace

int32_t* QvSysCommand::SetMasterVolume::Execute(int32_t* result, QvAudioSystem* system) const
{
    return SetCategoryVolume(result, system, SoundOutput::kMaster, Value);
}

int32_t* QvSysCommand::SetMusicVolume::Execute(int32_t* result, QvAudioSystem* system) const
{
    return SetCategoryVolume(result, system, SoundOutput::kMusic, Value);
}

int32_t* QvSysCommand::SetSpeechVolume::Execute(int32_t* result, QvAudioSystem* system) const
{
    return SetCategoryVolume(result, system, SoundOutput::kSpeech, Value);
}

int32_t* QvSysCommand::SetSFXVolume::Execute(int32_t* result, QvAudioSystem* system) const
{
    return SetCategoryVolume(result, system, SoundOutput::kEffects, Value);
}

int32_t* QvSysCommand::SetListenerDirection::Execute(int32_t* result, QvAudioSystem* system) const
{
    SoundOutput* output = system ? system->Output() : nullptr;
    if (!output)
        return Answer(result, -1);
    // Takes the low 16 bits as a signed angle, so 0xC000 becomes -16384. The resulting direction
    // is horizontal.
    const int32_t angle = int32_t(int16_t(Value));
    const float front[3] = {-float(SineOf(angle)), 0.0f, float(CosineOf(angle))};
    return output->SetListenerDirection(result, front);
}

int32_t* QvSysCommand::SetView::Execute(int32_t* result, QvAudioSystem* system) const
{
    // Goes through the system, not the output, because only GameAudioSystem knows the output class
    // that takes a view.
    return system ? system->SetView(result, Value) : Answer(result, -1);
}

int32_t* QvSysCommand::ToggleSFX::Execute(int32_t* result, QvAudioSystem* system) const
{
    SoundOutput* output = system ? system->Output() : nullptr;
    if (!output)
        return Answer(result, -1);
    // Sets the state and does not flip it: any nonzero value enables effects, 0 disables them.
    output->SetCategoryEnable(SoundOutput::kEffects, Value ? 1 : 0);
    return Answer(result, 0);
}

int32_t* QvSysCommand::UpdateRoomAmbience::Execute(int32_t* result, QvAudioSystem* system) const
{
    return system ? system->UpdateRoomAmbience(result, Width, Height, Cells) : Answer(result, -1);
}

int32_t* QvSysCommand::SetHandPosition::Execute(int32_t* result, QvAudioSystem* system) const
{
    // The command's Y arrives as the z argument of the system's method.
    return system ? system->SetHandPosition(result, X, Y) : Answer(result, -1);
}
