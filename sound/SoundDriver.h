#pragma once
// QvSoundDriver: the output driver's interface and the rules every driver
// shares (sample-rate bits, wave formats, the pitch ratio). A driver owns
// the connection to the sound library, its channels and the 3-D listener;
// it reads sample data only through the stream channel bound to a channel.
// Results are 0 for success and -1 for failure, through an out parameter.
#include <cstdint>

class StreamChannel;

// An 18-byte wave format (the 16-byte one lacks extraSize).
struct QvWaveFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// A stream channel's format: rate, bits, and the stereo flag (bit 0).
struct QvFormatRecord {
    uint16_t sampleRate = 0;
    uint8_t bitsPerSample = 0;
    uint8_t stereo = 0;
};

struct QvDistanceRecord {
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float scale = 0.0f;
};

struct QvConeRecord {
    float direction[3] = {0.0f, 0.0f, 0.0f};
    uint32_t value1 = 0;
    uint32_t value2 = 0;
};

// The open settings a driver reads.
struct QvDriverSettings {
    uint32_t channelCount = 0;
    uint32_t flags = 0;       // 0x100 configuration flag 2; 0x200/0x400/0x800 output rate
    uintptr_t window = 0;
    uint32_t flags2 = 0;      // bit 1: window is valid
};

// Driver flag-word bits.
enum QvDriverFlag : uint32_t {
    kDriverUpIsSecond = 0x1,      // clear: the QMixer driver exchanges y and z
    kDriverNoListenerYet = 0x2,
    kDriverRate11025 = 0x4,
    kDriverRate22050 = 0x8,
    kDriverRate44100 = 0x10,
    kDriverOptionToggle = 0x20,
    kDriverThreadRun = 0x40,
    kDriverThreadInLoop = 0x80,
    kDriverComInit = 0x100,
};

// Pitch indices are clamped to this: the tables hold 384 steps each way.
constexpr int32_t kMaxPitchIndex = 384;
// 2^(index / 96), from the single-precision tables; 1 for index 0.
float PitchRatio(int32_t index);

class QvSoundDriver {
public:
    QvSoundDriver() = default;
    virtual ~QvSoundDriver() = default;
    QvSoundDriver(const QvSoundDriver&) = delete;
    QvSoundDriver& operator=(const QvSoundDriver&) = delete;

    virtual void Update() {}
    virtual intptr_t IsOpen() { return 0; }
    virtual void* GetDirectSound() { return nullptr; }
    virtual void* GetChannelBuffer(uint32_t) { return nullptr; }
    virtual int32_t* SetOptions(int32_t* result, uint32_t) { return Fail(result); }
    virtual int32_t* Open(int32_t* result, const QvDriverSettings*) { return Fail(result); }
    virtual void Close() {}
    virtual int32_t* Reserved(int32_t* result, uint32_t, uint32_t, uint32_t, uint32_t) { return Fail(result); }
    virtual int32_t* PlayChannel(int32_t* result, StreamChannel*, uint32_t) { return Fail(result); }
    virtual int32_t* StopChannel(int32_t* result, uint32_t) { return Fail(result); }
    virtual int32_t* PauseChannel(int32_t* result, uint32_t) { return Fail(result); }
    virtual int32_t* RestartChannel(int32_t* result, uint32_t) { return Fail(result); }
    virtual int32_t* StopAllChannels(int32_t* result) { return Fail(result); }
    virtual int32_t* PauseAllChannels(int32_t* result) { return Fail(result); }
    virtual int32_t* RestartAllChannels(int32_t* result) { return Fail(result); }
    // The base rule: 0x200, 0x400, 0x800 ask for 11025, 22050, 44100 Hz
    // (tested in that order); -1 when that rate is already in force.
    virtual int32_t* SetSampleRate(int32_t* result, uint32_t rateFlag);
    virtual int32_t IsChannelActive(uint32_t) { return 0; }
    // No effect: no channel buffer carries a reverb property set here.
    virtual void SetChannelReverbMix(uint32_t, float) {}
    virtual bool HasOwnEnvironment() { return false; }
    virtual int32_t* SetEnvironment(int32_t* result, const float*) { return Fail(result); }
    virtual int32_t* SetChannelSourceParameter(int32_t* result, uint32_t, int32_t) { return Fail(result); }
    virtual uint32_t GetChannelCount() { return m_channelCount; }
    virtual uint32_t GetFlags() { return m_flags; }
    virtual void SetFlags(uint32_t bits) { m_flags |= bits; }
    virtual void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
    virtual int32_t* GetWaveFormatEx(int32_t* result, const QvFormatRecord* format, QvWaveFormat* out);
    virtual int32_t* GetPcmFormat(int32_t* result, const QvFormatRecord* format, QvWaveFormat* out);
    virtual int32_t* SetChannelDistance(int32_t* result, uint32_t, const QvDistanceRecord*) { return Fail(result); }
    virtual int32_t* SetSpeakerPlacement(int32_t* result, uint32_t) { return Fail(result); }
    virtual int32_t* EnableChannel(int32_t* result, uint32_t, uint32_t) { return Fail(result); }
    virtual int32_t* SetSpeedOfSound(int32_t* result, float) { return Fail(result); }
    virtual int32_t* SetPanRate(int32_t* result, uint32_t) { return Fail(result); }
    virtual int32_t* SetChannelPosition(int32_t* result, uint32_t, const float*, int32_t, uint32_t, uint32_t)
    {
        return Fail(result);
    }
    virtual int32_t* SetChannelCone(int32_t* result, uint32_t, const QvConeRecord*) { return Fail(result); }
    virtual int32_t* SetChannelVolume(int32_t* result, uint32_t, int32_t) { return Fail(result); }
    virtual int32_t* SetListenerVelocity(int32_t* result, const float*, const float*) { return Fail(result); }
    virtual int32_t* SetListenerPosition(int32_t* result, const float*, const float*, int32_t, int32_t)
    {
        return Fail(result);
    }
    virtual int32_t* SetListenerOrientation(int32_t* result, const float*, const float*) { return Fail(result); }
    virtual int32_t* SetChannelPitch(int32_t* result, uint32_t, uint32_t, int32_t) { return Fail(result); }
    virtual int32_t* SetChannelFrequency(int32_t* result, uint32_t, uint32_t) { return Fail(result); }

protected:
    static int32_t* Fail(int32_t* result)
    {
        *result = -1;
        return result;
    }
    static int32_t* Ok(int32_t* result)
    {
        *result = 0;
        return result;
    }

    uint32_t m_channelCount = 0;
    uint32_t m_flags = kDriverNoListenerYet | kDriverRate22050;
};
