/*
 * Carries out the sound driver's calls on one QSWaveMix session and reports through the result
 * pointer that each call hands back. Open creates the session and must come before any channel is
 * played; PlayChannel then ties a StreamChannel to a mixer channel, and the mixer pulls its data
 * through FillThunk. Close ends the session but keeps the configuration and the per-channel
 * arrays, which lets SetSampleRate re-open with the same channel count. World vectors pass through
 * Axes on their way to the mixer.
 */
#include "sound/QMixerDriver.h"

#include <cmath>

#include "sound/StreamChannel.h"

using namespace platform;

namespace {

// user is the StreamChannel that PlayChannel put in the stream record, so the stream must stay
// alive as long as the mixer can ask for data.
int32_t FillThunk(void* user, uint8_t* buffer, uint32_t bytes)
{
    return static_cast<StreamChannel*>(user)->Fill(buffer, bytes, WaveMixFillWaitMs());
}

// Null counts as not finite and is caught before the components are read.
bool Finite3(const float* v)
{
    return v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

QvQMixerDriver::~QvQMixerDriver() = default;

// Unless kDriverUpIsSecond is set, the second and third components change places: (1, 2, 3)
// becomes (1, 3, 2).
QMixVector QvQMixerDriver::Axes(const float* v) const
{
    if (m_flags & kDriverUpIsSecond)
        return {v[0], v[1], v[2]};
    return {v[0], v[2], v[1]};
}

void QvQMixerDriver::Update()
{
    if (m_mixer)
        QSWaveMixPump(m_mixer);
}

// Null while no session is open. SetSampleRate replaces the session, so a pointer fetched before
// it belongs to the old one.
void* QvQMixerDriver::GetDirectSound()
{
    return m_mixer ? QSWaveMixGetDirectSound(m_mixer) : nullptr;
}

void* QvQMixerDriver::GetChannelBuffer(uint32_t channel)
{
    return m_mixer ? QSWaveMixGetDirectSoundBuffer(m_mixer, int32_t(channel)) : nullptr;
}

// Translates the caller's bits to the mixer's, which are ordered differently: flags 0x6 give
// option 1 + 8 = 9.
int32_t* QvQMixerDriver::SetOptions(int32_t* result, uint32_t flags)
{
    uint32_t option = 0;
    if (flags & 0x4)
        option += 1;
    if (flags & 0x8)
        option += 2;
    if (flags & 0x2)
        option += 8;
    // This bit does not state a value but flips one kept in m_flags: two calls in a row that carry
    // it switch option 4 on and off again, or the reverse.
    if (flags & 0x10) {
        m_flags ^= kDriverOptionToggle;
        if (m_flags & kDriverOptionToggle)
            option += 4;
    }
    return QSWaveMixSetOptions(m_mixer, option, 0xFFFFFFFFu) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::Open(int32_t* result, const QvDriverSettings* settings)
{
    if (!settings)
        return Fail(result);
    // Only the first open reads the settings; later ones need a non-null pointer but keep the
    // first configuration and channel count.
    if (!m_config) {
        int32_t ignored;
        // The qualified call picks the base version, because this class's own override would close
        // the session and call Open again. Its answer does not matter here.
        QvSoundDriver::SetSampleRate(&ignored, settings->flags);
        m_channelCount = settings->channelCount;
        m_config = std::make_unique<QMixConfig>();
        m_config->words[0] = sizeof(QMixConfig);
        m_config->words[1] = (settings->flags & 0x100) ? 2 : 0;
        m_config->words[5] = m_channelCount;
        if (settings->flags2 & 0x2)
            m_config->words[9] = static_cast<uint32_t>(settings->window);
        for (int i = 10; i < 16; ++i)
            m_config->words[i] = m_channelCount;
    }
    // The arrays are made once, for the kept channel count. The handles start at 0, which
    // PlayChannel takes as no wave to free.
    if (!m_waves) {
        m_waves = std::make_unique<QMixWave[]>(m_channelCount);
        m_formats = std::make_unique<QMixWaveFormat[]>(m_channelCount);
    }
    // Set on each open, outside the block above, since the rate is the part that may change
    // between sessions.
    m_config->words[2] = (m_flags & kDriverRate11025) ? 11025 : 22050;
    m_mixer = QSWaveMixInitEx(m_config.get());
    if (!m_mixer)
        return Fail(result);
    if (QSWaveMixActivate(m_mixer, 1) != 0 || QSWaveMixOpenChannel(m_mixer, int32_t(m_channelCount), 2) != 0)
        return Fail(result);
    const QvDistanceRecord distance{1.0f, 200.0f, 1.0f};
    // The result serves as scratch here: a refused mapping does not fail the open, as Ok follows.
    SetChannelDistance(result, 0, &distance);
    return Ok(result);
}

// Does nothing to the mixer if no session is open, and copes with a call before the first Open.
// Clearing the wave handles matters for the next session, where PlayChannel would otherwise free a
// handle of the old one.
void QvQMixerDriver::Close()
{
    if (m_mixer)
        QSWaveMixCloseSession(m_mixer);
    m_mixer = 0;
    // The closed session's waves went with it.
    for (uint32_t i = 0; m_waves && i < m_channelCount; ++i)
        m_waves[i] = 0;
}

int32_t* QvQMixerDriver::PlayChannel(int32_t* result, StreamChannel* stream, uint32_t channel)
{
    if (!IsOpen() || !stream || channel >= m_channelCount)
        return Fail(result);
    QvWaveFormat wave;
    const QvFormatRecord record = stream->FormatRecord();
    GetWaveFormatEx(result, &record, &wave);
    // The format lives in the per-channel array rather than on the stack, so the pointer given to
    // the mixer stays valid after this call returns.
    QMixWaveFormat& format = m_formats[channel];
    format.formatTag = wave.formatTag;
    format.channels = wave.channels;
    format.samplesPerSec = wave.samplesPerSec;
    format.avgBytesPerSec = wave.avgBytesPerSec;
    format.blockAlign = wave.blockAlign;
    format.bitsPerSample = wave.bitsPerSample;
    format.extraSize = 0;
    const uint32_t mode = stream->ModeWord();
    QSWaveMixConfigureChannel(m_mixer, int32_t(channel), (mode & 0x1) ? 0x1030000u : 0x2030000u, &format, 0);
    // A stream that names no buffer size gets kStreamBlockBytes.
    QMixStreamRecord streamRecord{&format, stream->BufferSize() ? stream->BufferSize() : kStreamBlockBytes,
                                  &FillThunk, stream, 0};
    const QMixWave handle = QSWaveMixOpenWaveEx(m_mixer, &streamRecord, 17);
    if (!handle)
        return Fail(result);
    if (*EnableChannel(result, channel, mode) != 0)
        return Fail(result);
    // The old wave goes only after the new one is open and the channel enabled. A failure before
    // this point leaves m_waves with a handle that is still valid.
    if (m_waves[channel])
        QSWaveMixFreeWave(m_mixer, m_waves[channel]);
    m_waves[channel] = handle;
    // If the play is refused, the new wave is freed and its entry cleared, so that the next play
    // does not free it a second time.
    if (QSWaveMixPlayEx(m_mixer, int32_t(channel), 32, handle, 0, nullptr) != 0) {
        QSWaveMixFreeWave(m_mixer, handle);
        m_waves[channel] = 0;
        return Fail(result);
    }
    return Ok(result);
}

// The wave stays open after a stop; the next PlayChannel on this channel or Close releases it.
int32_t* QvQMixerDriver::StopChannel(int32_t* result, uint32_t channel)
{
    if (!IsOpen())
        return Fail(result);
    return QSWaveMixStopChannel(m_mixer, int32_t(channel), 0) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::PauseChannel(int32_t* result, uint32_t channel)
{
    if (!IsOpen())
        return Fail(result);
    return QSWaveMixPauseChannel(m_mixer, int32_t(channel), 0) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::RestartChannel(int32_t* result, uint32_t channel)
{
    if (!IsOpen())
        return Fail(result);
    return QSWaveMixRestartChannel(m_mixer, int32_t(channel), 0) == 0 ? Ok(result) : Fail(result);
}

// The flag kMixAllChannels takes the place of the 0 that the single-channel calls pass, and the
// channel number is just 0.
int32_t* QvQMixerDriver::StopAllChannels(int32_t* result)
{
    return QSWaveMixStopChannel(m_mixer, 0, kMixAllChannels) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::PauseAllChannels(int32_t* result)
{
    return QSWaveMixPauseChannel(m_mixer, 0, kMixAllChannels) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::RestartAllChannels(int32_t* result)
{
    return QSWaveMixRestartChannel(m_mixer, 0, kMixAllChannels) == 0 ? Ok(result) : Fail(result);
}

// The rate enters the mixer only through the configuration read at its start, so a change needs a
// new session. Whatever was playing ends with the old one and must be started again through
// PlayChannel.
int32_t* QvQMixerDriver::SetSampleRate(int32_t* result, uint32_t rateFlag)
{
    QvSoundDriver::SetSampleRate(result, rateFlag);
    if (*result != 0)
        return Ok(result); // already in force: nothing to re-open
    Close();
    QvDriverSettings defaults;
    defaults.channelCount = 10; // ignored: the kept configuration holds the first count
    return Open(result, &defaults);
}

int32_t* QvQMixerDriver::SetChannelDistance(int32_t* result, uint32_t channel, const QvDistanceRecord* record)
{
    if (!record)
        return Fail(result);
    const QMixDistanceMapping mapping{16, record->minDistance, record->maxDistance, record->scale};
    return QSWaveMixSetDistanceMapping(m_mixer, int32_t(channel), 0, &mapping) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::SetSpeakerPlacement(int32_t* result, uint32_t value)
{
    if (!IsOpen())
        return Fail(result);
    return QSWaveMixSetSpeakerPlacement(m_mixer, value) == 0 ? Ok(result) : Fail(result);
}

// PlayChannel passes the stream's mode word as voiceFlags. The mixer's mode is a sum of separate
// bits: at 22050 Hz, voiceFlags 0x14 give 0x100 + 1 + 2 + 4 = 0x107.
int32_t* QvQMixerDriver::EnableChannel(int32_t* result, uint32_t channel, uint32_t voiceFlags)
{
    QSWaveMixSetPanRate(m_mixer, int32_t(channel), 0, (voiceFlags & 0x4000) ? 500 : 33);
    uint32_t mode = (m_flags & kDriverRate11025) ? 0 : (m_flags & kDriverRate22050) ? 0x100 : 0x200;
    // This bit is inverted: the mixer's 1 is added when the voice flag is clear.
    if (!(voiceFlags & 0x1))
        mode += 1;
    if (voiceFlags & 0x4)
        mode += 2;
    if (voiceFlags & 0x8)
        mode += 8;
    if (voiceFlags & 0x10)
        mode += 4;
    if (voiceFlags & 0x40)
        mode += 16;
    return QSWaveMixEnableChannel(m_mixer, int32_t(channel), 8, mode) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::SetSpeedOfSound(int32_t* result, float value)
{
    if (!IsOpen())
        return Fail(result);
    return QSWaveMixSetSpeedOfSound(m_mixer, value, 0) == 0 ? Ok(result) : Fail(result);
}

// Applies to all channels at once, but a later EnableChannel sets its own channel back to 33 or
// 500.
int32_t* QvQMixerDriver::SetPanRate(int32_t* result, uint32_t value)
{
    if (!IsOpen())
        return Fail(result);
    return QSWaveMixSetPanRate(m_mixer, 0, kMixAllChannels, value) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::SetChannelPosition(int32_t* result, uint32_t channel, const float* position,
                                            int32_t positioned, uint32_t, uint32_t)
{
    if (channel >= m_channelCount || !position)
        return Fail(result);
    // A positioned channel takes a world vector, which is checked and brought into the mixer's
    // axes. Otherwise the three numbers go to a different mixer call without any reordering.
    if (positioned) {
        if (!Finite3(position))
            return Fail(result);
        const QMixVector v = Axes(position);
        return QSWaveMixSetSourcePosition(m_mixer, int32_t(channel), 0, &v) == 0 ? Ok(result) : Fail(result);
    }
    // Passed on unchanged; the mixer itself refuses what is not a number.
    const QMixVector v{position[0], position[1], position[2]};
    return QSWaveMixSetPosition(m_mixer, int32_t(channel), 0, &v) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::SetChannelCone(int32_t* result, uint32_t channel, const QvConeRecord* cone)
{
    if (!cone)
        return Fail(result);
    // The direction needs the same axis order as the positions, or the cone would point elsewhere.
    const QMixVector direction = Axes(cone->direction);
    return QSWaveMixSetSourceCone(m_mixer, int32_t(channel), 0, &direction, cone->value1, cone->value2) == 0
               ? Ok(result)
               : Fail(result);
}

int32_t* QvQMixerDriver::SetChannelVolume(int32_t* result, uint32_t channel, int32_t volume)
{
    if (!IsOpen() || channel >= m_channelCount || volume < 0 || volume > 127)
        return Fail(result);
    // Stretches 0..127 to 0..32767: 64 gives 16512. The top step is set by hand because 127 * 258
    // would stop at 32766.
    const int32_t mixerVolume = volume == 127 ? 32767 : volume * 258;
    return QSWaveMixSetVolume(m_mixer, int32_t(channel), 0, mixerVolume) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::SetListenerVelocity(int32_t* result, const float* previous, const float* current)
{
    if (!Finite3(previous) || !Finite3(current))
        return Fail(result);
    // The velocity is the plain difference of the two positions, with no time divided out, so its
    // size depends on how far apart the calls are.
    const float velocity[3] = {current[0] - previous[0], current[1] - previous[1], current[2] - previous[2]};
    const QMixVector v = Axes(velocity);
    return QSWaveMixSetListenerVelocity(m_mixer, &v, 0) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::SetListenerPosition(int32_t* result, const float* previous, const float* current,
                                             int32_t first, int32_t velocityWanted)
{
    if (!IsOpen())
        return Fail(result);
    // On the first call there is no earlier position to compare with, so previous is not read and
    // may be null. If the velocity fails, the position is not sent either.
    if (first == 0 && velocityWanted != 0 && *SetListenerVelocity(result, previous, current) != 0)
        return Fail(result);
    // Still needed here, because the check inside SetListenerVelocity is skipped when no velocity
    // is set.
    if (!Finite3(current))
        return Fail(result);
    const QMixVector v = Axes(current);
    return QSWaveMixSetListenerPosition(m_mixer, &v, 0) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::SetListenerOrientation(int32_t* result, const float* front, const float* up)
{
    // Both vectors are checked before the mixer sees either, since one call sets the pair.
    if (!IsOpen() || !Finite3(front) || !Finite3(up))
        return Fail(result);
    const QMixVector f = Axes(front);
    const QMixVector u = Axes(up);
    return QSWaveMixSetListenerOrientation(m_mixer, &f, &u, 0) == 0 ? Ok(result) : Fail(result);
}

int32_t* QvQMixerDriver::SetChannelPitch(int32_t* result, uint32_t baseRate, uint32_t channel, int32_t index)
{
    const float frequency = float(baseRate) * PitchRatio(index);
    // Index 0 takes baseRate itself and so avoids any float rounding. Otherwise the product is
    // rounded to whole Hz: 22050 at a ratio of 1.5 gives 33075.
    const uint32_t hz = index == 0 ? baseRate : uint32_t(std::lround(frequency));
    return QSWaveMixSetFrequency(m_mixer, int32_t(channel), 0, hz) == 0 ? Ok(result) : Fail(result);
}

// Sets the same mixer value as SetChannelPitch, so whichever is called last decides the channel's
// rate.
int32_t* QvQMixerDriver::SetChannelFrequency(int32_t* result, uint32_t channel, uint32_t frequency)
{
    return QSWaveMixSetFrequency(m_mixer, int32_t(channel), 0, frequency) == 0 ? Ok(result) : Fail(result);
}
