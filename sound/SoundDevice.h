#pragma once
// SoundDevice: the sound output's handle on the hardware. It opens the
// output driver, owns the bank files (the source table) and the stream
// channel table, gives each starting voice a channel with its source chain,
// and fans the output's controls out to the channels.
//
// Threads: the game thread calls everything here; the stream thread refills
// channels and may attach a voice's next part (StartVoice with an id) while
// it holds that channel's lock; a driver's fill requests copy blocks out.
// Lock order: the table's, then a channel's; a channel is found from an
// id's index bits without the table's lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "library/RefCounted.h"
#include "sound/SourceFactory.h"
#include "sound/StreamChannel.h"

class QvSoundDriver;
class QvSoundFontManager;
struct VoiceDescriptor;

// The open descriptor the output fills.
struct SoundOpenDescriptor {
    uint32_t channelCount = 0;
    // 0x04, 0x08 processing, 0x10 option toggle (SetOptions); 0x20 keep 3-D
    // positions 3-D; 0x40 the world's second coordinate is up;
    // 0x200/0x400/0x800 output rate 11,025/22,050/44,100; 0x1000 query the
    // driver's own environment.
    uint32_t options = 0;
    uint32_t query = 0;         // 0x01 the DirectSound object, 0x80 current reverb
    // Flag 0x80: seven floats, the environment, volume, decay time in
    // seconds, damping, and the room's width, height and depth.
    uint8_t reverbValues[28] = {};
    uint32_t flags = 0;         // 0x04 listener position, 0x08 orientation, 0x10 headphones, 0x40/0x80 reverb
    const float* listenerPosition = nullptr;
    float front[3] = {0.0f, 0.0f, 1.0f};
    float top[3] = {0.0f, 1.0f, 0.0f};
    uint32_t headphones = 0;
    uint32_t reverbEnvironment = 0;
    void* directSound = nullptr; // query 0x01 answer
};

// Control actions and scopes.
enum SoundControl : uint32_t {
    kControlStop = 1,
    kControlPause = 2,
    kControlResume = 3,
    kScopeAll = 0x1,
    kScopeChannel = 0x2,
    kScopeCategory = 0x40,
};

// The process-wide flag that the decoders read: set by an 11,025 Hz output.
bool DecoderHalfRate();

class SoundDevice : public QvRefCounted, public SoundSourceLookup {
public:
    SoundDevice() = default;

    int32_t* Open(int32_t* result, SoundOpenDescriptor* descriptor);
    int32_t* Control(int32_t* result, uint32_t idOrMask, uint32_t action, uint32_t scope);
    int32_t* ApplyVoice(int32_t* result, uint32_t id, VoiceDescriptor* voice);
    uint32_t StartVoice(uint32_t id, VoiceDescriptor* voice);
    uint32_t QueueVoice(uint32_t id, VoiceDescriptor* voice);
    int32_t* Activate(int32_t* result, uint32_t id);

    // Each frame: the driver's update (which renders the headless sinks).
    void Commit();
    // Drops the driver and every chain; keeps the channel table.
    void ReleaseDriver();
    // A new driver for the kept table.
    int32_t* Reopen(int32_t* result, SoundOpenDescriptor* descriptor);
    int32_t* Query(int32_t* result, SoundOpenDescriptor* descriptor);
    // Applies an open descriptor to the open driver (a new rate, a reverb);
    // -1 when not open or when a reverb it carries is refused.
    int32_t* Apply(int32_t* result, SoundOpenDescriptor* descriptor);
    // Re-sends every channel's effective volume (after a category change).
    void RefreshVolumes();

    // The source table: handles are slot + 65,536, 0 none.
    uint32_t CreateSource(uint32_t kind, const char* path);
    int32_t* ReleaseSource(int32_t* result, uint32_t handle);
    uint32_t GetSourceEntryCount(uint32_t handle);
    int32_t GetSourceDurationMs(uint32_t handle, uint32_t index);
    int32_t SourceHasSampleData(uint32_t handle);
    int32_t SourceIsStreamed(uint32_t handle);
    QvBankDataFile* AcquireSource(uint32_t handle) override;

    bool IsOpenDevice() const { return (m_flags & kDeviceOpen) != 0; }
    QvSoundDriver* Driver() { return m_driver; }
    // The reverb interface's SoundFont manager (null when none initialised).
    QvSoundFontManager* SoundFont() { return m_soundFont; }
    StreamChannelTable* Channels() { return m_table; }
    // The channel an id names while a source of its chain carries the id.
    StreamChannel* LiveChannel(uint32_t id);
    // Voice volume x the category volumes, rounded.
    static int32_t EffectiveVolume(StreamChannel& channel);

protected:
    ~SoundDevice() override;

private:
    enum : uint32_t { kDeviceOpen = 0x1, kDeviceKeep3D = 0x2 };

    bool OpenDriver(SoundOpenDescriptor* descriptor);
    // 0, or -1 when the driver refuses the descriptor's reverb.
    int32_t ApplyDescriptor(SoundOpenDescriptor* descriptor);
    StreamChannel* TakeChannel(VoiceDescriptor* voice);
    void StopAndRelease(StreamChannel* channel);
    bool HasData(const VoiceDescriptor* voice);
    // A voice whose bank has no sample data: a SoundFont entry plays as a
    // note, without a channel.
    void PlayWithoutChannel(VoiceDescriptor* voice);
    void OpenSoundFont();

    float m_listener[3] = {0.0f, 0.0f, 0.0f};
    StreamChannelTable* m_table = nullptr;
    QvSoundDriver* m_driver = nullptr;
    // The SoundFont synthesiser's manager, for the device's whole life: the
    // SoundFont banks in the source table hold it (a driver release keeps
    // it, since it plays through no driver channel).
    QvSoundFontManager* m_soundFont = nullptr;
    std::mutex m_sourcesLock;
    std::vector<QvBankDataFile*> m_sources; // grown 10 slots at a time
    std::atomic<uint32_t> m_flags{0}; // read by the stream thread when a next part starts
};
