#pragma once
// The sound mixer library stand-in: the mixer that the QMixer output driver
// calls, with the calls and arguments that driver makes (QSWaveMix...).
// Results follow the library's convention: 0 for success, nonzero for
// failure; handles are nonzero, 0 for none.
//
// Whatever rate a session is configured for (recorded only), it mixes at
// 44,100 Hz, stereo, 16-bit. A channel plays one wave: a stream whose fill
// callback is called for one buffer (the record's buffer size) at a time,
// and is played at its frequency (its format's rate until SetFrequency sets
// another; a frequency set while the channel is stopped holds for its next
// play, so that a pitch applied before a voice starts is heard). The arithmetic is integer, so that a test predicts the output
// exactly:
// - position: 16.16 fixed point in source frames, step = (frequency << 16)
//   / 44100 (truncated); a sample is s0 + (((s1 - s0) * fraction) >> 16),
//   shifts arithmetic (rounding down); past the last frame s1 = s0.
// - 8-bit data is (byte - 128) << 8; mono feeds both sides.
// - gains are Q15 (32768 = 1): volume v (0..32767) is (v * 32768 + 16383)
//   / 32767; a side's gain is ((volume gain * pan gain) >> 15) * distance
//   gain >> 15; a side's output is (sample * gain) >> 15; channels are summed
//   and the sum clamped to 16 bits.
// - pan: constant power by the azimuth a of the source in the listener's
//   frame (right = up x front): p = (sin a + 1) / 2, left cos(p pi/2), right
//   sin(p pi/2), each rounded to Q15 (a source at the head: a = 0).
//   SetPosition gives a vector already in the listener's frame (x right, y
//   up, z front) and pan only; SetSourcePosition gives a world position,
//   panned from the listener and attenuated by distance d: 1 up to the
//   minimum, minimum / (minimum + scale (d - minimum)) beyond, held from the
//   maximum on. A channel without either is at the head.
// - a change of a playing channel's gain (volume, pan, distance) moves
//   linearly over its pan rate (33 ms unless set), frame by frame:
//   start + (target - start) * k / frames; a play starts at its target.
// Speaker placement, speed of sound, options, cones and channel modes are
// recorded only.
//
// Sinks: DEEPS_AUDIO_WAV names a WAV file that receives the output; else a
// headless run (DEEPS_HEADLESS=1) uses a null sink; else SDL2 audio. The
// WAV and null sinks render on the thread that calls QSWaveMixPump, up to
// the platform clock's time since the session opened.
#include <cstddef>
#include <cstdint>

namespace platform {

using QMixHandle = uint32_t;
using QMixWave = uint32_t;

constexpr uint32_t kMixRate = 44100; // Hz, whatever the configuration says

// The 64-byte configuration: word 0 its size (64), word 1 flags, word 2 the
// sampling rate, word 5 the channel count, word 9 a window, words 10..15
// the channel count again.
struct QMixConfig {
    uint32_t words[16] = {};
};

struct QMixWaveFormat {
    uint16_t formatTag = 1; // PCM
    uint16_t channels = 1;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// Writes bytes of sample data at buffer; answers nonzero while more data
// follows the bytes just written, 0 once the data has ended.
using QMixFillCallback = int32_t (*)(void* user, uint8_t* buffer, uint32_t bytes);

struct QMixStreamRecord {
    const QMixWaveFormat* format = nullptr;
    uint32_t bufferBytes = 0; // bytes per fill
    QMixFillCallback fill = nullptr;
    void* user = nullptr;
    uint32_t reserved = 0;
};

struct QMixVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct QMixDistanceMapping {
    uint32_t size = 16;
    float minDistance = 1.0f;
    float maxDistance = 200.0f;
    float scale = 1.0f;
};

// Flags of the channel calls: 1 = every channel (the channel is ignored).
constexpr uint32_t kMixAllChannels = 1;

QMixHandle QSWaveMixInitEx(const QMixConfig* config);
int32_t QSWaveMixActivate(QMixHandle mixer, int32_t activate);
int32_t QSWaveMixOpenChannel(QMixHandle mixer, int32_t count, int32_t flags);
int32_t QSWaveMixCloseSession(QMixHandle mixer);
int32_t QSWaveMixConfigureChannel(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixWaveFormat* format,
                                  int32_t unused);
QMixWave QSWaveMixOpenWaveEx(QMixHandle mixer, const QMixStreamRecord* stream, uint32_t flags);
int32_t QSWaveMixFreeWave(QMixHandle mixer, QMixWave wave);
int32_t QSWaveMixPlayEx(QMixHandle mixer, int32_t channel, uint32_t flags, QMixWave wave, int32_t loops,
                        const void* params);
int32_t QSWaveMixStopChannel(QMixHandle mixer, int32_t channel, uint32_t flags);
int32_t QSWaveMixPauseChannel(QMixHandle mixer, int32_t channel, uint32_t flags);
int32_t QSWaveMixRestartChannel(QMixHandle mixer, int32_t channel, uint32_t flags);
int32_t QSWaveMixSetVolume(QMixHandle mixer, int32_t channel, uint32_t flags, int32_t volume);
int32_t QSWaveMixSetFrequency(QMixHandle mixer, int32_t channel, uint32_t flags, uint32_t hz);
int32_t QSWaveMixSetPanRate(QMixHandle mixer, int32_t channel, uint32_t flags, uint32_t ms);
int32_t QSWaveMixEnableChannel(QMixHandle mixer, int32_t channel, uint32_t flags, uint32_t mode);
int32_t QSWaveMixSetOptions(QMixHandle mixer, uint32_t options, uint32_t mask);
int32_t QSWaveMixSetPosition(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixVector* position);
int32_t QSWaveMixSetSourcePosition(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixVector* position);
int32_t QSWaveMixSetSourceCone(QMixHandle mixer, int32_t channel, uint32_t flags, const QMixVector* direction,
                               uint32_t value1, uint32_t value2);
int32_t QSWaveMixSetDistanceMapping(QMixHandle mixer, int32_t channel, uint32_t flags,
                                    const QMixDistanceMapping* mapping);
int32_t QSWaveMixSetListenerPosition(QMixHandle mixer, const QMixVector* position, uint32_t flags);
int32_t QSWaveMixSetListenerVelocity(QMixHandle mixer, const QMixVector* velocity, uint32_t flags);
int32_t QSWaveMixSetListenerOrientation(QMixHandle mixer, const QMixVector* front, const QMixVector* up,
                                        uint32_t flags);
int32_t QSWaveMixSetSpeakerPlacement(QMixHandle mixer, uint32_t placement);
int32_t QSWaveMixSetSpeedOfSound(QMixHandle mixer, float speed, uint32_t flags);
// No DirectSound objects exist: both answer null.
void* QSWaveMixGetDirectSound(QMixHandle mixer);
void* QSWaveMixGetDirectSoundBuffer(QMixHandle mixer, int32_t channel);

// Renders the headless sinks up to the platform clock (nothing for SDL,
// whose own thread renders). 0, or nonzero for an unknown mixer.
int32_t QSWaveMixPump(QMixHandle mixer);

// What a session recorded, for tests and diagnostics.
struct QMixChannelState {
    QMixWave wave = 0;
    bool playing = false;
    bool paused = false;
    int32_t volume = 32767;
    uint32_t frequency = 0; // Hz; 0 until a wave plays or SetFrequency
    uint32_t panRateMs = 33;
    uint32_t configureFlags = 0;
    uint32_t enableMode = 0;
    bool placed = false; // SetSourcePosition (world) rather than SetPosition
    bool hasPosition = false;
    QMixVector position;
    QMixDistanceMapping distance;
    QMixVector coneDirection;
    uint32_t cone1 = 0;
    uint32_t cone2 = 0;
};
struct QMixSessionState {
    QMixConfig config;
    int32_t channelCount = 0;
    bool active = false;
    uint32_t options = 0;
    uint32_t speakerPlacement = 0;
    float speedOfSound = 0.0f;
    QMixVector listener;
    QMixVector velocity;
    QMixVector front{0.0f, 0.0f, 1.0f};
    QMixVector up{0.0f, 1.0f, 0.0f};
    uint64_t framesRendered = 0;
};
bool QSWaveMixQuerySession(QMixHandle mixer, QMixSessionState* state);
bool QSWaveMixQueryChannel(QMixHandle mixer, int32_t channel, QMixChannelState* state);

// The Q15 pan gains of a vector in the listener's frame (x right, z front),
// and the Q15 distance gain of a distance, as the mixer computes them.
void WaveMixPanGains(float right, float front, int32_t* left, int32_t* rightGain);
int32_t WaveMixDistanceGain(float distance, const QMixDistanceMapping& mapping);
// The Q15 gain of a volume 0..32767.
int32_t WaveMixVolumeGain(int32_t volume);

// How long a fill callback may wait for its data on the calling thread, in
// ms: one period on the SDL mixer thread, 5,000 on the threads that pump the
// headless sinks.
uint32_t WaveMixFillWaitMs();

// A source with no output of its own (the SoundFont synthesiser) whose
// stereo frames at 44,100 Hz every render adds into its mix, before the
// clamp: render(sum, count) adds count interleaved frames at 16-bit scale.
// Null removes it; the call waits for a render in progress.
void SetWaveMixExternalSource(void (*render)(int32_t* sum, size_t count));

// Where the mixer's log lines go (stderr when null).
void SetWaveMixLogHook(void (*hook)(const char* line));

} // namespace platform
