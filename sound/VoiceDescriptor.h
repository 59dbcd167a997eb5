#pragma once
// VoiceDescriptor: what a voice asks of the sound device when it starts or
// changes a sound. The voices fill it, the device and every source's Open
// read it; the flag word says which fields are set. SoundProvider: the two
// call-backs a source chain makes to the voice that owns it.
#include <cstdint>

// The cone of a directed sound: its direction and two cone values that the
// output driver passes through unchanged.
struct VoiceCone {
    float direction[3] = {0.0f, 0.0f, 0.0f};
    uint32_t value1 = 0;
    uint32_t value2 = 0;
};

// The output's category volumes and the voice's category bits (0 to 3).
struct VoiceCategoryData {
    const float* volumes = nullptr; // 1.0 = unchanged
    int32_t count = 0;
    uint32_t mask = 0;
};

// The owner of a chain as its filters call it back, on the thread that
// reads the chain. NextPart may attach a new source to the source of the
// chain that carries chainId (SetInner); DeviceDone is told the value given
// to NotifyEnd (1 when the channel was taken by a voice of higher priority).
class SoundProvider {
public:
    virtual void NextPart(uint32_t chainId, uint32_t handle) = 0;
    virtual void DeviceDone(uint32_t chainId, uint32_t handle, int32_t keep) = 0;

protected:
    ~SoundProvider() = default;
};

// Flag-word bits: which descriptor fields are set.
enum VoiceFlag : uint32_t {
    kVoicePosition = 0x01,
    kVoiceVolume = 0x02,
    kVoiceSampleRecord = 0x04,
    kVoiceSourceHandle = 0x08,
    kVoicePan = 0x10,
    kVoicePitch = 0x20,
    kVoiceLoopCount = 0x40,
    kVoiceSampleNumber = 0x80,
    kVoiceCone = 0x100,
    kVoiceDistances = 0x200,
    kVoicePriority = 0x400,
    kVoiceSequenceOwner = 0x800,
    kVoiceHandle = 0x1000,
    kVoiceOverlapLength = 0x2000,
    kVoiceFadeLength = 0x8000,
    kVoiceCallbackOwner = 0x10000,
    kVoiceStartOffset = 0x20000,
    kVoiceReverbMix = 0x80000,
    kVoiceSourceParameter = 0x100000,
    kVoiceCategoryData = 0x200000,
    kVoiceFade = 0x400000,
};

// Mode-word bits: channel options.
enum VoiceMode : uint32_t {
    kModeNotPositioned = 0x01, // placed at the listener's head
    kModeOption02 = 0x02,      // driver channel options
    kModeOption08 = 0x08,
    kModeOption10 = 0x10,
    kModePositioned3D = 0x20,
    kModeOutput40 = 0x40, // always set by the output
    kModeOutput80 = 0x80,
    kModeInstrument = 0x200,
    kModeOverlap = 0x400,
    kModeCrossfade = 0x800,
    kModeFadeIn = 0x1000,
    kModeFadeOut = 0x2000,
};

// The loop count that plays for ever.
constexpr int32_t kLoopForever = 9999;

struct VoiceDescriptor {
    uint32_t sampleNumber = 0;            // 0x80: entry number within the bank file (1-based)
    uint32_t sourceHandle = 0;            // 0x08: the bank file's handle in the device's table
    const void* sampleRecord = nullptr;   // 0x04: the sample's record (instrument voices)
    uint32_t mode = 0;                    // VoiceMode bits
    uint32_t stolenChannelId = 0;         // written by the device: the taken channel's previous id
    uint32_t flags = 0;                   // VoiceFlag bits
    uint32_t overlapLength = 0;           // 0x2000: bytes
    uint32_t fadeLength = 0;              // 0x8000: bytes
    int32_t pan = 0;                      // 0x10
    int32_t pitch = 0;                    // 0x20: signed
    int32_t volume = 0;                   // 0x02: percent
    const float* position = nullptr;      // 0x01: three floats, scaled audio units
    const VoiceCone* cone = nullptr;      // 0x100
    float distances[3] = {0.0f, 0.0f, 0.0f}; // 0x200: minimum, maximum, scale
    int32_t priority = 0;                 // 0x400: running priority
    int32_t loopCount = 0;                // 0x40: plays; kLoopForever for looped voices
    uint32_t handle = 0;                  // 0x1000: the voice's handle, handed back to providers
    SoundProvider* sequenceOwner = nullptr; // 0x800: provides the next parts of a sequence
    SoundProvider* callbackOwner = nullptr; // 0x10000: told when the chain ends
    uint32_t startOffsetMs = 0;           // 0x20000: milliseconds into the entry
    float reverbMix = 0.0f;               // 0x80000: send level
    int32_t sourceParameter = 0;          // 0x100000
    const VoiceCategoryData* categoryData = nullptr; // 0x200000
    int32_t fade = 0;                     // 0x400000: percent of the volume kept per step
};
