#pragma once
// QvA3DDriver: the output driver over a hardware 3-D audio library
// (platform/Audio3D.h): one 3-D source per channel fed by a double buffer,
// an event thread that refills the half that has just played, settings
// made on an idle channel kept pending until it plays, and a room.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Audio3D.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "sound/SoundDriver.h"

class StreamChannelTable;

class QvA3DDriver : public QvSoundDriver {
public:
    // table: gives the stream channel playing on a driver channel.
    explicit QvA3DDriver(StreamChannelTable* table);
    ~QvA3DDriver() override;

    void Update() override;
    int32_t* Open(int32_t* result, const QvDriverSettings* settings) override;
    void Close() override;
    int32_t* PlayChannel(int32_t* result, StreamChannel* stream, uint32_t channel) override;
    int32_t* StopChannel(int32_t* result, uint32_t channel) override;
    int32_t IsChannelActive(uint32_t channel) override;
    bool HasOwnEnvironment() override { return true; }
    // record: eight 32-bit fields, room width in the fifth, depth in the seventh.
    int32_t* SetEnvironment(int32_t* result, const float* record) override;
    int32_t* SetChannelSourceParameter(int32_t* result, uint32_t channel, int32_t value) override;
    int32_t* SetChannelDistance(int32_t* result, uint32_t channel, const QvDistanceRecord* record) override;
    // Reaches the source as (x, 0, z).
    int32_t* SetChannelPosition(int32_t* result, uint32_t channel, const float* position, int32_t, uint32_t,
                                uint32_t) override;
    int32_t* SetChannelVolume(int32_t* result, uint32_t channel, int32_t volume) override;
    int32_t* SetListenerPosition(int32_t* result, const float* previous, const float* current, int32_t,
                                 int32_t) override;
    int32_t* SetListenerOrientation(int32_t* result, const float* front, const float* up) override;
    int32_t* SetChannelPitch(int32_t* result, uint32_t baseRate, uint32_t channel, int32_t index) override;

    bool ThreadRunning() const { return m_threadInLoop.load(); }

private:
    enum Pending : uint32_t {
        kPendingPitch = 0x1,
        kPendingPosition = 0x2,
        kPendingDistances = 0x4,
        kPendingVolume = 0x8,
        kPendingParameter = 0x20,
        kSource3D = 0x40,
    };
    struct ChannelRecord {
        platform::Audio3DSource* source = nullptr;
        platform::CriticalSection lock;
        float position[3] = {0.0f, 0.0f, 0.0f};
        int32_t pitch = 0;
        QvDistanceRecord distances;
        int32_t volume = 0;
        uint32_t pending = 0;
        int32_t parameter = 0;
    };

    static uint32_t ThreadMain(void* user);
    void EventLoop();
    void Refill(uint32_t event);
    // Stops the channel's source and puts it on the retired list.
    void Retire(ChannelRecord& record);
    static void EmptyRetired();
    void ApplyDistances(ChannelRecord& r);

    StreamChannelTable* m_table;
    std::unique_ptr<platform::Audio3DRoot> m_root;
    float m_requested[2] = {0.0f, 0.0f}; // room width, depth
    float m_built[2] = {0.0f, 0.0f};
    std::unique_ptr<ChannelRecord[]> m_records;
    std::vector<std::unique_ptr<platform::Event>> m_events; // 2 x channels + 1, the quit event last
    platform::CriticalSection m_lock;
    platform::Thread m_thread;
    std::atomic<bool> m_threadRun{false};
    std::atomic<bool> m_threadInLoop{false};
};
