#pragma once
// SoundOutput: between the audio engine with its voices and the sound
// device. It opens and closes the device, keeps the sample-data root, the
// four category enables and volumes (0 master, 1 music, 2 speech, 3
// effects), the sample quality, the QSound and environmental-reverb
// switches and the distance scale, decides whether a request may play, and
// turns voice starts, moves and stops into device calls.
//
// GameSoundOutput adds the hand position (its own sounds are heard near the
// hand only), the reverb of the room under a position (from the room grid)
// and a shorter audible range.
//
// Threads: the game thread calls everything; the voice-start thread starts
// deferred voices and the stream thread attaches next parts; the database
// asks the source context on all three.
#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/PlayRequest.h"
#include "sound/SoundDatabase.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceDescriptor.h"

// A reverb setting as sent to the device (an EAX 1.0 environment with its
// volume, decay time in seconds and damping, and the room's size in cells).
struct ReverbSetting {
    uint16_t environment = 0;
    float volume = 0.0f;
    float decayTime = 0.0f;
    float damping = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float depth = 0.0f;
    bool operator==(const ReverbSetting&) const = default;
};

class SoundOutput : public SoundSourceContext {
public:
    enum Flags : uint32_t {
        kReverbAvailable = 0x1,
        kReverbOn = 0x2,
        kBusy = 0x4,             // changing format: plays are refused
        kQSound = 0x8,
        kOwnEnvironment = 0x40,  // the driver keeps its own environment
    };
    enum Category : uint32_t { kMaster = 0, kMusic = 1, kSpeech = 2, kEffects = 3, kCategoryCount = 4 };

    SoundOutput();
    ~SoundOutput() override;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    virtual int32_t* Open(int32_t* result, const char* rootFolder, uint32_t channelCount);
    virtual int32_t* Reopen(int32_t* result, uint32_t channelCount);
    // The reverb send of a voice at a listener-relative position.
    virtual float GetReverbLevelAt(const float* position);
    // Squared world distance beyond which voices wait.
    virtual float GetAudibleRange();
    // 1 when the request may play.
    virtual int32_t CanPlay(const PlayRequest& request, const SfxSampleRecord& sample);
    virtual int32_t* FillOpenDescriptor(int32_t* result, SoundOpenDescriptor* descriptor, uint32_t channelCount);

    // Stops every voice, releases every bank file's source and the device.
    void Close();
    // The device drops its driver but stays (display changes).
    void Release();
    // Each frame: the device commits its pending changes.
    void FrameService();

    int32_t* SetVolume(int32_t* result, uint32_t category, float value);
    int32_t* StopCategory(int32_t* result, uint32_t category);
    // False when the mask asks for a switched-off category (bits 1 to 3), or
    // has bit 4.
    bool CategoryAllowed(uint32_t mask) const;
    void SetCategoryEnable(uint32_t category, uint8_t on);
    uint8_t CategoryEnable(uint32_t category) const { return category < kCategoryCount ? m_enables[category] : 0; }
    float CategoryVolume(uint32_t category) const { return category < kCategoryCount ? m_volumes[category] : 0.0f; }
    int32_t* PauseAll(int32_t* result);
    int32_t* ResumeAll(int32_t* result);
    int32_t* SetHeadphones(int32_t* result, uint32_t on);
    int32_t* SetQSound(int32_t* result, uint32_t on);
    int32_t* SetListenerDirection(int32_t* result, const float front[3]);
    int32_t* SetEnvironmentalReverb(int32_t* result, uint32_t on);
    // 1 low, 2 medium, 3 high; -1 for any other value.
    int32_t* SetQuality(int32_t* result, uint32_t quality);
    // Releases the data of the bank files only this bank uses.
    int32_t* FlushBank(int32_t* result, SoundBankHandle bank);
    // scale = divisor / world size.
    void SetDistanceScale(float worldSize, float divisor);

    // Voice services. A fresh voice: queued with its end notice, started
    // and activated; the id the voice keeps, 0 on failure.
    uint32_t StartVoice(VoiceDescriptor* descriptor);
    // The next part of a continuous voice on its running chain.
    uint32_t AttachNextPart(uint32_t chainId, VoiceDescriptor* descriptor);
    int32_t StopChannel(uint32_t id);
    int32_t UpdateChannel(uint32_t id, VoiceDescriptor* descriptor);
    const VoiceCategoryData* CategoryData(uint32_t mask, VoiceCategoryData* out) const;

    uint32_t GetFlags() const { return m_flags.load(std::memory_order_acquire); }
    bool IsBusy() const { return (GetFlags() & kBusy) != 0; }
    bool ReverbActive() const { return (GetFlags() & (kReverbAvailable | kReverbOn)) == (kReverbAvailable | kReverbOn); }
    float DistanceScale() const { return m_distanceScale; }
    uint32_t Quality() const { return m_quality.load(std::memory_order_acquire); }
    SoundDevice* Device() { return m_device; }

    // SoundSourceContext.
    SoundDevice* SourceDevice() override { return m_device; }
    std::string SoundRootFolder() override { return m_root; }
    uint32_t SourceQuality() override { return Quality(); }
    bool EnvironmentalReverbOn() override { return ReverbActive(); }

    // The engine's current output, through which voices reach it.
    static SoundOutput* Current();
    static void SetCurrent(SoundOutput* output);

protected:
    // Sends a reverb setting unless it equals the last one sent; the device's
    // answer (0 sent or equal, -1 refused or not active).
    int32_t SendReverb(const ReverbSetting& setting, bool always = false);
    void StopAllAndRelease();
    void SetFlag(uint32_t bit, bool on);
    uint32_t ModeBits() const;

    SoundDevice* m_device = nullptr;
    std::atomic<uint32_t> m_flags{kQSound};
    float m_distanceScale = 2.0f / 4096.0f;
    std::atomic<uint32_t> m_quality{2};
    std::string m_root;
    uint8_t m_enables[kCategoryCount] = {1, 1, 1, 1};
    float m_volumes[kCategoryCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    ReverbSetting m_reverbCache;
    bool m_reverbCached = false;
    const float m_origin[3] = {0.0f, 0.0f, 0.0f};
};

class GameSoundOutput : public SoundOutput {
public:
    int32_t* Open(int32_t* result, const char* rootFolder, uint32_t channelCount) override;
    int32_t* Reopen(int32_t* result, uint32_t channelCount) override;
    float GetReverbLevelAt(const float* position) override;
    float GetAudibleRange() override;
    int32_t CanPlay(const PlayRequest& request, const SfxSampleRecord& sample) override;
    int32_t* FillOpenDescriptor(int32_t* result, SoundOpenDescriptor* descriptor, uint32_t channelCount) override;

    // (x, 0, z) in the listener-relative audio plane.
    void SetHandPosition(float x, float z);
    // 0: the default reverb and per-position sends; a bank: the listener
    // reverb follows that bank's record (or the room under the listener).
    void SetView(SoundBankHandle bank);
    void SetSeed(uint32_t seed) { m_seed = seed; }
    SoundBankHandle ViewBank() const { return m_viewBank; }
    const ReverbSetting* LastReverb() const { return m_reverbCached ? &m_reverbCache : nullptr; }

    static constexpr float kAudibleRange = 603979776.0f; // 24,576 squared: six tiles

private:
    void ApplyDefaultReverb();

    std::mutex m_reverbLock; // the reverb cache, for the voice-start thread
    float m_hand[3] = {0.0f, 0.0f, 0.0f};
    bool m_viewSet = false;
    bool m_viewHasEnvironment = false;
    SoundBankHandle m_viewBank = 0;
    uint32_t m_seed = 0;
};
