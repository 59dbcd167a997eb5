#pragma once
// QvQMixerDriver: the output driver over the sound mixer library
// (platform/WaveMix.h). Each channel streams through the mixer's buffers,
// whose fill callback reads the stream channel bound to it.
#include <cstdint>
#include <memory>

#include "platform/WaveMix.h"
#include "sound/SoundDriver.h"

class QvQMixerDriver : public QvSoundDriver {
public:
    QvQMixerDriver() = default;
    ~QvQMixerDriver() override;

    // The mixer renders its headless sinks here, up to the platform clock.
    void Update() override;
    intptr_t IsOpen() override { return m_mixer; }
    void* GetDirectSound() override;
    void* GetChannelBuffer(uint32_t channel) override;
    int32_t* SetOptions(int32_t* result, uint32_t flags) override;
    int32_t* Open(int32_t* result, const QvDriverSettings* settings) override;
    // Closes the session and forgets its wave handles, so that a re-open
    // never frees handles of a closed session.
    void Close() override;
    int32_t* Reserved(int32_t* result, uint32_t, uint32_t, uint32_t, uint32_t) override { return Fail(result); }
    int32_t* PlayChannel(int32_t* result, StreamChannel* stream, uint32_t channel) override;
    int32_t* StopChannel(int32_t* result, uint32_t channel) override;
    int32_t* PauseChannel(int32_t* result, uint32_t channel) override;
    int32_t* RestartChannel(int32_t* result, uint32_t channel) override;
    int32_t* StopAllChannels(int32_t* result) override;
    int32_t* PauseAllChannels(int32_t* result) override;
    int32_t* RestartAllChannels(int32_t* result) override;
    // Success without a re-open when the rate is already in force.
    int32_t* SetSampleRate(int32_t* result, uint32_t rateFlag) override;
    int32_t* SetChannelDistance(int32_t* result, uint32_t channel, const QvDistanceRecord* record) override;
    int32_t* SetSpeakerPlacement(int32_t* result, uint32_t value) override;
    int32_t* EnableChannel(int32_t* result, uint32_t channel, uint32_t voiceFlags) override;
    int32_t* SetSpeedOfSound(int32_t* result, float value) override;
    int32_t* SetPanRate(int32_t* result, uint32_t value) override;
    int32_t* SetChannelPosition(int32_t* result, uint32_t channel, const float* position, int32_t positioned,
                                uint32_t, uint32_t) override;
    int32_t* SetChannelCone(int32_t* result, uint32_t channel, const QvConeRecord* cone) override;
    // volume 0..127: mixer volume volume x 258, 32767 for 127.
    int32_t* SetChannelVolume(int32_t* result, uint32_t channel, int32_t volume) override;
    int32_t* SetListenerVelocity(int32_t* result, const float* previous, const float* current) override;
    int32_t* SetListenerPosition(int32_t* result, const float* previous, const float* current, int32_t first,
                                 int32_t velocityWanted) override;
    int32_t* SetListenerOrientation(int32_t* result, const float* front, const float* up) override;
    int32_t* SetChannelPitch(int32_t* result, uint32_t baseRate, uint32_t channel, int32_t index) override;
    int32_t* SetChannelFrequency(int32_t* result, uint32_t channel, uint32_t frequency) override;

    platform::QMixHandle Mixer() const { return m_mixer; }
    const platform::QMixConfig* Config() const { return m_config.get(); }

private:
    // The axis rule: (x, z, y) unless flag bit 0 says y is already up.
    platform::QMixVector Axes(const float* v) const;

    platform::QMixHandle m_mixer = 0;
    std::unique_ptr<platform::QMixWave[]> m_waves;     // one per channel
    std::unique_ptr<platform::QMixConfig> m_config;     // made by the first Open, kept
    std::unique_ptr<platform::QMixWaveFormat[]> m_formats; // each playing wave's format
};
