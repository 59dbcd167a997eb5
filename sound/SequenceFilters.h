#pragma once
// The filters that join one sound to the next and report the end:
//
// QvSequenceFilter asks its provider for the next part when its inner ends
// and goes on filling the buffer from it, then leaves the chain.
// QvOverlapFilter starts the next part before the current one ends (the
// overlap length before its end, or at once for a length of 0) and mixes
// the two, saturating; QvCrossfadeFilter mixes them with gains that cross
// from the old part to the new over the overlap. Both read the new part
// into a side buffer of one stream buffer, never more at once.
// QvEndNotifyFilter tells its provider once when the chain's end is
// notified.
//
// They keep the chain's identifier without handing it on; the sequence
// filter sets read flags bit 0 before it reads, the others pass the
// caller's flags on unchanged.
#include <cstdint>

#include "sound/AudioSource.h"
#include "sound/SourcePool.h"

class SoundProvider;

class QvSequenceFilter : public QvAudioSource {
    DEEPS_POOLED_SOURCE()
public:
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    void StoreParameters(VoiceDescriptor* descriptor) override;

    // How many next parts one Read takes at most: a provider that keeps
    // attaching parts that end at once must not hold the reading thread.
    static constexpr int kMaxPartsPerRead = 64;

protected:
    uint32_t m_user = 0;                 // the voice's handle
    SoundProvider* m_provider = nullptr; // the sequence owner
};

// The side buffer's size: one stream buffer.
constexpr uint32_t kOverlapSideBytes = 9216;

class QvOverlapFilter : public QvSequenceFilter {
public:
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;

    // The current inner becomes the previous source and the provider is
    // asked for the next; 1 when it attached one. 0 without a provider.
    virtual int32_t TakeNextSource();
    // Adds count samples of the new source onto the previous one's.
    virtual void MixInto(uint8_t* dest, const uint8_t* side, uint32_t samples);
    // Releases the previous source. 1 when no new source follows (the end);
    // else 0 and this filter has left the chain (it is deleted).
    virtual int32_t EndOverlap();

    uint32_t OverlapPoint() const { return m_overlapPoint; }
    bool InOverlap() const { return (m_state & kOverlapPhase) != 0; }

protected:
    ~QvOverlapFilter() override;

    enum : uint32_t {
        kOverlapPhase = 0x1,
        kPreviousEnded = 0x2,
        kFirstOverlapRead = 0x4,
    };

private:
    // One piece of at most kOverlapSideBytes in the overlap phase. *next
    // receives the new source when this filter left the chain.
    int32_t OverlapRead(uint8_t* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags,
                        QvAudioSource** next);

    QvAudioSource* m_previous = nullptr; // the part that is ending
    uint32_t m_delivered = 0;            // bytes delivered from the current source before the phase
    uint32_t m_state = 0;
    uint32_t m_overlapPoint = 0;         // bytes into the current source
    uint32_t m_skipLeft = 0;             // bytes before the new source joins in
    uint8_t m_side[kOverlapSideBytes];
};

class QvCrossfadeFilter : public QvOverlapFilter {
public:
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    void MixInto(uint8_t* dest, const uint8_t* side, uint32_t samples) override;

    float Step() const { return m_step; }

private:
    float m_step = 0.0f;         // gain per sample: the new part's rises from 0, the previous one's falls from 1
    uint32_t m_mixed = 0;        // samples crossfaded so far
    bool m_plain = true;         // no length to cross over (yet): mixed as the plain overlap
};

class QvEndNotifyFilter : public QvAudioSource {
    DEEPS_POOLED_SOURCE()
public:
    int32_t* Open(int32_t* result, VoiceDescriptor* descriptor) override;
    int32_t Read(void* buffer, uint32_t wanted, uint32_t* delivered, uint32_t* flags) override;
    void StoreParameters(VoiceDescriptor* descriptor) override;
    void NotifyEnd(int32_t value) override;

private:
    uint32_t m_user = 0;
    SoundProvider* m_provider = nullptr; // the callback owner
};
