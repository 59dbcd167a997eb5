#pragma once
// RoomAmbienceManager: rooms hum. Each game turn the map sends the 11 x 11
// grid of bank handles around the listener's tile; the manager groups the
// cells by bank (a bank counts only when it has the loop sample 746),
// weighs each group by how near the centre its cells lie, and keeps one or
// two looping voices (samples 746 and, from medium quality, 747) playing at
// the centre of each of the two heaviest groups. A group that drops out
// fades away.
//
// Owned by the game's audio system; game thread only.
#include <cstdint>
#include <vector>

#include "sound/PlayRequest.h"
#include "sound/SoundDatabase.h"

class QvAudioSystem;

struct AmbienceSource {
    SoundBankHandle bank = 0;  // 0 once a voice has ended: the source is on its way out
    SoundHandle first = 0;     // the sample-746 voice
    SoundHandle second = 0;    // the sample-747 voice
    float centre[3] = {0.0f, 0.0f, 0.0f}; // grid coordinates (column, 0, row)
};

class RoomAmbienceManager {
public:
    static constexpr uint32_t kFirstSample = 746;
    static constexpr uint32_t kSecondSample = 747;
    static constexpr uint32_t kDropFade = 70;  // percent kept per frame
    static constexpr uint32_t kSourcesKept = 2;
    static constexpr int32_t kWeights[11] = {1, 1, 1, 2, 2, 3, 2, 2, 1, 1, 1};

    explicit RoomAmbienceManager(QvAudioSystem* system);
    virtual ~RoomAmbienceManager() = default;
    RoomAmbienceManager(const RoomAmbienceManager&) = delete;
    RoomAmbienceManager& operator=(const RoomAmbienceManager&) = delete;

    // Stores the grid (row-major), regroups and updates the voices; 1. Only
    // an 11 x 11 grid is grouped: another leaves no group, so every source
    // fades out.
    int32_t Update(int32_t width, int32_t height, const uint16_t* cells);
    // Stops both voices of every source at once and forgets the sources.
    void StopAll();

    const std::vector<AmbienceSource>& Sources() const { return m_sources; }

    struct Group {
        SoundBankHandle bank = 0;
        uint32_t count = 0;
        float sum[3] = {0.0f, 0.0f, 0.0f};
        int32_t weight = 0;
    };
    // The groups of the last update, in ascending order of bank handle.
    const std::vector<Group>& Groups() const { return m_groups; }

private:
    struct CachedBank {
        SoundBankHandle bank = 0;
        bool hasLoop = false;  // the bank holds sample 746
    };

    bool HasLoop(SoundBankHandle bank);
    void Regroup(const uint16_t* cells);
    void UpdateVoice(AmbienceSource& source, SoundHandle* handle, uint32_t sample, const float position[3],
                     bool* gone);

    std::vector<AmbienceSource> m_sources;
    std::vector<CachedBank> m_bankCache;
    QvAudioSystem* m_system;
    uint32_t m_sourcesKept = kSourcesKept;
    std::vector<Group*> m_heap;
    std::vector<Group> m_groups;
    std::vector<const Group*> m_chosen;
};
