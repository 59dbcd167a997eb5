#pragma once
// Voices: one playing (or waiting) sound each. A voice holds the sample
// record it came from, the variation and entry chosen for it, its position
// relative to the listener, its running priority and its handle, and turns
// them into play descriptors for the sound output.
//
// Kinds (chosen by the sample's flags): 3 a single entry; 2, 1 and 5
// continuous streams whose next part is the next variation in order, one
// found by the links and parameter slot 0, or one chosen by weight; 4 and 6
// chains of pooled parts (7 and 9) each started on its own; 8 the deferred
// voices that the voice-start thread starts.
//
// Threads: the game thread runs everything but two call-backs: NextPart
// and DeviceDone come from the stream thread under a channel's lock (or
// from whichever thread stops or steals the channel). They check the
// voice's handle first and touch only atomics (the flags, the variation
// and entry of a continuous voice, the parameter values), and never take
// the voice manager's lock.
#include <atomic>
#include <cstdint>

#include "sound/PlayRequest.h"
#include "sound/SoundDatabase.h"
#include "sound/VoiceDescriptor.h"

class SoundOutput;

class Voice : public SoundProvider {
public:
    enum Flags : uint32_t {
        kStarted = 0x1,
        kNoTimeEnd = 0x2,      // looped and sequence samples
        kLooped = 0x4,
        kNotPositioned = 0x8,
        kFinished = 0x10,      // freed at the next update
        kChainEnded = 0x40,
        kNoPart = 0x100,       // a linked choice found no link
        kDistanceGiven = 0x200,
        kStopRequested = 0x800,
        kInstrument = 0x1000,
        kFading = 0x2000,
    };
    static constexpr uint8_t kNoLinkValue = 127;

    Voice() = default;
    virtual ~Voice() = default;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // SoundProvider.
    void NextPart(uint32_t chainId, uint32_t handle) override;
    void DeviceDone(uint32_t chainId, uint32_t handle, int32_t keep) override;

    // Stops it on the device (parts too); the voice is then destroyed.
    virtual void Release();
    // 0, or -1 when no variation or entry could be chosen.
    virtual int32_t Setup(const SfxBankRecord* bank, const SfxSampleRecord* sample, const float position[3],
                          float distanceOverride, uint32_t handle, uint32_t now,
                          const SfxVariation* variation = nullptr);
    virtual void Start(uint32_t now);
    virtual void Stop();
    // The squared distance from the listener (world units); sets the
    // running priority.
    virtual float UpdateDistance(const float* listener, uint32_t now);
    // 1 while the voice lives.
    virtual int32_t Move(const float position[3], uint32_t now);
    virtual void ReleaseChildren() {}
    virtual void FadeStep();
    virtual void FadeOut(uint8_t fade);
    // 1 with the descriptor filled, 0 when the voice cannot start now.
    virtual int32_t FillDescriptor(uint32_t now, VoiceDescriptor* descriptor);
    virtual uint32_t ChooseInterval();
    virtual int32_t GetKind() const = 0;
    virtual const SfxVariation* ChooseVariation();

    // Volume (percent) and pitch from the variation's ranges and the
    // parameter slots that drive them.
    int32_t Volume() const;
    int32_t Pitch() const;
    // Sends volume and pitch to a started voice.
    void SendVolumeAndPitch();
    // Parameter slots whose id matches take the value; true when any did.
    bool SetParameter(uint32_t id, uint8_t value);

    uint32_t Handle() const { return m_handle.load(std::memory_order_acquire); }
    uint32_t FlagsNow() const { return m_flags.load(std::memory_order_acquire); }
    void AddFlags(uint32_t bits) { m_flags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearFlags(uint32_t bits) { m_flags.fetch_and(~bits, std::memory_order_acq_rel); }
    uint32_t Priority() const { return m_priority; }
    uint32_t DeviceId() const { return m_deviceId.load(std::memory_order_acquire); }
    uint32_t EndTime() const { return m_endTime; }
    uint32_t Interval() const { return m_interval; }
    const SfxSampleRecord* Sample() const { return m_sample; }
    const SfxVariation* CurrentVariation() const { return m_variation.load(std::memory_order_acquire); }
    const SfxEntry* CurrentEntry() const { return m_entry.load(std::memory_order_acquire); }
    uint8_t ParameterValue(int slot) const { return m_params[slot].load(std::memory_order_acquire); }
    uint8_t FadeValue() const { return m_fade; }
    void SetStartFraction(float fraction) { m_startFraction = fraction; }
    // True once the voice may be released by time.
    bool TimedOut(uint32_t now) const;

    Voice* nextVoice = nullptr; // list links (chain parts, pools)

protected:
    // Choices by weight, by links from a variation (slot 0's value) and in
    // order; null when none.
    const SfxVariation* VariationByWeight() const;
    const SfxVariation* VariationByLinks(const SfxVariation* from);
    const SfxVariation* VariationInOrder(const SfxVariation* from) const;
    static const SfxEntry* EntryByWeight(const SfxVariation* variation);
    uint32_t StartOnDevice(uint32_t now, bool notify);
    void SendPosition();
    SoundOutput* Output() const;

    const SfxSampleRecord* m_sample = nullptr;
    std::atomic<const SfxVariation*> m_variation{nullptr};
    std::atomic<const SfxEntry*> m_entry{nullptr};
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    uint32_t m_endTime = 0;
    uint32_t m_priority = 0;
    std::atomic<uint32_t> m_deviceId{0};
    std::atomic<uint32_t> m_flags{0};
    float m_startFraction = 0.0f;
    uint16_t m_category = 0;
    uint8_t m_paramIds[4] = {0, 0, 0, 0};
    std::atomic<uint8_t> m_params[4] = {0, 0, 0, 0};
    uint32_t m_interval = 0;
    float m_distanceOverride = 0.0f;
    uint8_t m_fade = 0;
    std::atomic<uint32_t> m_handle{0};
    // What the descriptor points at while the device reads it.
    float m_scaled[3] = {0.0f, 0.0f, 0.0f};
    VoiceCategoryData m_categoryData;
};

// Kind 3: one entry of one variation.
class SingleVoice : public Voice {
public:
    int32_t GetKind() const override { return 3; }
};

// Kind 8: started by the voice-start thread; no handle reaches the caller
// and the device reports no end to it.
class DeferredVoice : public Voice {
public:
    int32_t GetKind() const override { return 8; }
    void Start(uint32_t now) override;
};

// Continuous kinds: the parts follow each other on one device voice.
class StreamVoice : public Voice {
public:
    void NextPart(uint32_t chainId, uint32_t handle) override;
    int32_t FillDescriptor(uint32_t now, VoiceDescriptor* descriptor) override;
    void DeviceDone(uint32_t chainId, uint32_t handle, int32_t keep) override;

protected:
    // The variation after the current one; null ends the stream.
    virtual const SfxVariation* ChooseNext(const SfxVariation* current) = 0;
};

class OrderedStreamVoice : public StreamVoice {
public:
    int32_t GetKind() const override { return 2; }
    // The first part is the first variation.
    const SfxVariation* ChooseVariation() override { return VariationInOrder(nullptr); }

protected:
    const SfxVariation* ChooseNext(const SfxVariation* current) override { return VariationInOrder(current); }
};

class LinkedStreamVoice : public StreamVoice {
public:
    int32_t GetKind() const override { return 1; }
    int32_t Move(const float position[3], uint32_t now) override;

protected:
    const SfxVariation* ChooseNext(const SfxVariation* current) override { return VariationByLinks(current); }
};

class RandomStreamVoice : public StreamVoice {
public:
    int32_t GetKind() const override { return 5; }

protected:
    const SfxVariation* ChooseNext(const SfxVariation*) override { return VariationByWeight(); }
};

// A part of a chain: started on its own; its successor's variation comes
// from the links (kind 9) or by weight (kind 7).
class ChainPart : public Voice {
public:
    int32_t GetKind() const override { return 7; }
    virtual const SfxVariation* ChooseNextVariation(uint8_t slot0Value);
    // Finished once its interval plus 250 ms have passed since its start.
    bool PartFinished(uint32_t now) const;
    bool WasFading() const { return (FlagsNow() & kFading) != 0; }
    void Inherit(const Voice& parent, uint32_t flags, uint32_t priority);
    void Place(const float position[3]);
    void SetVariationForLinks(uint8_t slot0Value) { m_params[0].store(slot0Value); }
};

class LinkedChainPart : public ChainPart {
public:
    int32_t GetKind() const override { return 9; }
    const SfxVariation* ChooseNextVariation(uint8_t slot0Value) override;
};

// Kinds 4 and 6: the parent never plays itself; it walks its parts.
class ChainVoice : public Voice {
public:
    ~ChainVoice() override;
    int32_t GetKind() const override { return 4; }
    void Release() override;
    void Start(uint32_t now) override;
    void Stop() override;
    float UpdateDistance(const float* listener, uint32_t now) override;
    int32_t Move(const float position[3], uint32_t now) override;
    void ReleaseChildren() override;
    void FadeStep() override;
    void FadeOut(uint8_t fade) override;
    uint32_t PartCount() const;
    ChainPart* CurrentPart() const { return m_last; }

protected:
    virtual ChainPart* CreatePart();
    virtual void DestroyPart(ChainPart* part);
    // A started part from a variation; null when it could not start.
    ChainPart* StartPart(const SfxVariation* variation, uint32_t now);

    ChainPart* m_first = nullptr; // the child voices, oldest first
    ChainPart* m_last = nullptr;
};

class LinkedChainVoice : public ChainVoice {
public:
    int32_t GetKind() const override { return 6; }

protected:
    ChainPart* CreatePart() override;
    void DestroyPart(ChainPart* part) override;
};

// Free-list sizes of the part pools (for tests and the benchmark).
uint32_t ChainPartPoolSize();
uint32_t LinkedChainPartPoolSize();
