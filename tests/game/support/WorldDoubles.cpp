/*
 * Implements the recording doubles: each call is stored in the double's own lists or counters and
 * answered with a fixed or counted result, without doing any real work. Many calls also add a
 * short text to the journal, if one was given; doubles sharing a journal thereby put their events
 * in one order, which a test can query by exact text.
 */
#include "game/support/WorldDoubles.h"

#include "game/loop/TurnPacket.h"
#include "sound/SysCommand.h"

namespace gametest {

int32_t Journal::IndexOf(const std::string& text) const
{
    // The whole text must match, so "effect 1" does not find "effect 12". A missing event gives
    // -1, which is below every real index, so check for it before comparing two positions.
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i] == text)
            return int32_t(i);
    return -1;
}

int32_t RecordingEngine::HandlesWorldMessage(int32_t type)
{
    return type == claimType ? 1 : 0;
}

int32_t RecordingEngine::ProcessWorldMessage(const PlayerCommand& command)
{
    claimedCommands.push_back(command.Type);
    // The journal is optional and not owned; it must outlive the double.
    if (m_journal)
        m_journal->Add("engine command " + std::to_string(command.Type));
    return 1;
}

int32_t RecordingEngine::ProcessEngineMessage(const GameMessage& message)
{
    messages.push_back(message);
    if (m_journal)
        m_journal->Add("notice " + std::to_string(message.Id));
    return 7;
}

int32_t RecordingEngine::LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle,
                                            int32_t, int32_t)
{
    // Recorded before the failure test, so a failed load is listed too and uses up a number: if
    // the second load fails, the third still gets handle 1003.
    resources.push_back(Resource{name, kind, flags});
    if (name == failResource) {
        if (handle)
            *handle = 0;
        return 0;
    }
    if (handle)
        *handle = uint32_t(1000 + resources.size());
    return 1;
}

int32_t RecordingEngine::CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                               const CFixedVector& secondPosition, int16_t yaw, CEffect** out)
{
    // No visibility is tested; the effect is recorded as if made directly.
    return CreateEffect(effectId, player, position, secondPosition, yaw, out);
}

int32_t RecordingEngine::CreateEffect(int32_t effectId, uint16_t player, const CFixedVector& position,
                                      const CFixedVector&, int16_t yaw, CEffect** out)
{
    // Both lists grow together, so one index gives an effect's id and its place.
    effects.push_back(effectId);
    effectPlaces.push_back(EffectPlace{player, position, yaw});
    if (m_journal)
        m_journal->Add("effect " + std::to_string(effectId));
    // The call reports success yet hands back no effect, so callers must cope with null.
    if (out)
        *out = nullptr;
    return 1;
}

void RecordingEngine::DestroyEffect(CEffect*)
{
    ++destroyed;
}

SoundBankHandle RecordingSound::LoadSoundBank(const char* directory, const char* bankName)
{
    // A null part becomes empty text, so a null directory with bank "a" is stored as "|a".
    banks.push_back(std::string(directory ? directory : "") + "|" + (bankName ? bankName : ""));
    return SoundBankHandle(50 + banks.size());
}

SoundHandle RecordingSound::PlaySoundAt(SoundHandle handle, SoundBankHandle bank, int32_t sample,
                                        const int32_t position[3])
{
    played.push_back(Played{handle, bank, sample, position[0], position[1], position[2]});
    if (m_journal)
        m_journal->Add("sample " + std::to_string(sample));
    // Each call gets a new handle, counting up from 100 by default, even when an old handle was
    // passed in.
    return nextHandle++;
}

SoundHandle RecordingSound::MoveSound(SoundHandle handle, const int32_t*)
{
    moved.push_back(int32_t(handle));
    return handle;
}

int32_t* RecordingSound::ExecuteCommand(int32_t* result, const QvSysCommand& command)
{
    commands.push_back(int32_t(command.CommandKind));
    if (result)
        *result = 0;
    return result;
}

void RecordingSound::RaiseMusicLevel(int32_t level)
{
    musicLevels.push_back(level);
    if (m_journal)
        m_journal->Add("music " + std::to_string(level));
}

void RecordingPlayerInterface::OpenTextWindow()
{
    ++textWindows;
    if (m_journal)
        m_journal->Add("text window");
}

void RecordingPlayerInterface::ShowBattleAlert()
{
    ++battleAlerts;
    if (m_journal)
        m_journal->Add("battle alert");
}

} // namespace gametest
