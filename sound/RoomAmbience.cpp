/*
 * Each Update is one full pass: the grid is stored for RoomGrid's readers, Regroup sums it into
 * m_groups, a heap picks m_chosen from those, and m_sources is matched to the choice before
 * UpdateVoice moves or starts the voices. The order matters, because m_heap and m_chosen hold
 * pointers into m_groups that are good only until the next regrouping. Sources outlive the update
 * and are matched to groups by bank handle, so a running loop follows its group instead of
 * starting over.
 */
#include "sound/RoomAmbience.h"

#include <algorithm>
#include <cmath>

#include "sound/AudioSystem.h"
#include "sound/RoomGrid.h"
#include "sound/SoundOutput.h"
#include "sound/SysCommand.h"

namespace {

constexpr float kWorldUnitsPerCell = 4096.0f;
// Column and row of the listener's cell, the middle of 0..10.
constexpr float kCentreCell = 5.0f;
// A group's centre this many cells or fewer from the listener plays at the
// listener; a farther one is pulled in by as much.
constexpr float kPull = 2.0f;

bool HeavierLast(const RoomAmbienceManager::Group* a, const RoomAmbienceManager::Group* b)
{
    return a->weight < b->weight;
}

// Offsets are in cells: 1.5 gives 0, 3 gives 1 and -3 gives -1, so the result does not jump as a
// centre crosses the limit.
float PulledIn(float offset)
{
    if (std::fabs(offset) <= kPull)
        return 0.0f;
    return offset > 0.0f ? offset - kPull : offset + kPull;
}

} // namespace

RoomAmbienceManager::RoomAmbienceManager(QvAudioSystem* system) : m_system(system)
{
    // Growth beyond 16 leaves the heap's pointers intact, since they are taken only after grouping
    // is finished.
    m_heap.reserve(16);
    m_groups.reserve(16);
}

// Looks a bank up in the database once and answers later calls from m_bankCache; a bank without a
// record is kept there as having no loop.
bool RoomAmbienceManager::HasLoop(SoundBankHandle bank)
{
    for (const CachedBank& cached : m_bankCache)
        if (cached.bank == bank)
            return cached.hasLoop;
    CachedBank cached;
    cached.bank = bank;
    if (const SfxBankRecord* record = SoundDatabase::Instance().GetBank(bank)) {
        for (uint32_t i = 0; record->samples && i < record->sampleCount; ++i)
            if (record->samples[i].id == kFirstSample)
                cached.hasLoop = true;
    }
    m_bankCache.push_back(cached);
    return cached.hasLoop;
}

void RoomAmbienceManager::Regroup(const uint16_t* cells)
{
    m_groups.clear();
    for (uint32_t row = 0; row < RoomGrid::kSide; ++row) {
        for (uint32_t column = 0; column < RoomGrid::kSide; ++column) {
            const SoundBankHandle bank = cells[row * RoomGrid::kSide + column];
            if (bank == 0 || !HasLoop(bank))
                continue;
            Group* group = nullptr;
            for (Group& g : m_groups)
                if (g.bank == bank)
                    group = &g;
            if (!group) {
                // The new group's address is taken after push_back, which may move the whole
                // vector.
                m_groups.push_back(Group{});
                group = &m_groups.back();
                group->bank = bank;
            }
            ++group->count;
            group->sum[0] += float(column);
            group->sum[2] += float(row);
            // The centre cell adds 3 + 3 = 6 and a corner 1 + 1 = 2, so one centre cell outweighs
            // two corners.
            group->weight += kWeights[column] + kWeights[row];
        }
    }
    // Must come before Update takes pointers to the groups. The fixed order also makes ties in
    // weight fall the same way for the same groups.
    std::sort(m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) { return a.bank < b.bank; });
}

int32_t RoomAmbienceManager::Update(int32_t width, int32_t height, const uint16_t* cells)
{
    // A negative size changes nothing: the stored grid and the running voices stay as they are.
    if (width < 0 || height < 0)
        return 1;
    RoomGrid::Instance().Store(uint32_t(width), uint32_t(height), cells);

    // Regroup is skipped for other grid sizes, so the old groups must go here or their sources
    // would be kept.
    m_groups.clear();
    if (cells && width == int32_t(RoomGrid::kSide) && height == int32_t(RoomGrid::kSide))
        Regroup(cells);

    // The heaviest groups, by a max-heap over the groups in bank order.
    m_heap.clear();
    for (Group& group : m_groups) {
        m_heap.push_back(&group);
        std::push_heap(m_heap.begin(), m_heap.end(), HeavierLast);
    }
    m_chosen.clear();
    while (!m_heap.empty() && m_chosen.size() < m_sourcesKept) {
        std::pop_heap(m_heap.begin(), m_heap.end(), HeavierLast);
        m_chosen.push_back(m_heap.back());
        m_heap.pop_back();
    }
    const auto chosen = [this](SoundBankHandle bank) {
        for (const Group* group : m_chosen)
            if (group->bank == bank)
                return true;
        return false;
    };

    // Sources of banks no longer chosen fade away.
    int32_t result = 0;
    // A source whose bank was set to 0 by UpdateVoice also ends here, which fades its remaining
    // voice. The index stays put after an erase because the next source moves into its place.
    for (size_t i = 0; i < m_sources.size();) {
        AmbienceSource& source = m_sources[i];
        if (source.bank != 0 && chosen(source.bank)) {
            ++i;
            continue;
        }
        if (source.first)
            m_system->ExecuteCommand(&result, QvSysCommand::StopHandleWithFade(source.first, kDropFade));
        if (source.second)
            m_system->ExecuteCommand(&result, QvSysCommand::StopHandleWithFade(source.second, kDropFade));
        m_sources.erase(m_sources.begin() + ptrdiff_t(i));
    }

    for (const Group* group : m_chosen) {
        AmbienceSource* source = nullptr;
        for (AmbienceSource& s : m_sources)
            if (s.bank == group->bank)
                source = &s;
        if (!source) {
            m_sources.push_back(AmbienceSource{});
            source = &m_sources.back();
            source->bank = group->bank;
        }
        // The mean cell of the group: cells in columns 7 and 9 give 8. Axis 1 is never summed and
        // stays 0.
        for (int axis = 0; axis < 3; ++axis)
            source->centre[axis] = group->sum[axis] / float(group->count);
    }

    SoundOutput* output = m_system->Output();
    const bool secondVoice = output && output->Quality() >= 2;
    for (size_t i = 0; i < m_sources.size();) {
        AmbienceSource& source = m_sources[i];
        const float a = PulledIn(source.centre[0] - kCentreCell);
        const float b = PulledIn(source.centre[2] - kCentreCell);
        // The signs are opposite to the grid's, as in RoomGrid's cell lookup: a mean column of 8
        // is 3 cells off, pulled in to 1, and gives x = -4096.
        const float position[3] = {-a * kWorldUnitsPerCell, 0.0f, -b * kWorldUnitsPerCell};
        bool firstGone = false;
        // Starts as true so that, when no second voice is in use, the end of the first alone
        // removes the source.
        bool secondGone = true;
        UpdateVoice(source, &source.first, kFirstSample, position, &firstGone);
        if (secondVoice)
            UpdateVoice(source, &source.second, kSecondSample, position, &secondGone);
        if (firstGone && secondGone)
            m_sources.erase(m_sources.begin() + ptrdiff_t(i));
        else
            ++i;
    }
    return 1;
}

// Moves a running voice or starts a missing one. It sets gone only when the voice has ended or may
// not start, and otherwise leaves the caller's value.
void RoomAmbienceManager::UpdateVoice(AmbienceSource& source, SoundHandle* handle, uint32_t sample,
                                      const float position[3], bool* gone)
{
    if (*handle != 0) {
        *handle = m_system->MoveVoice(*handle, position);
        if (*handle == 0) {
            // The loop ended: the source does not start it again.
            source.bank = 0;
            *gone = true;
        }
        return;
    }
    // The source's other voice has ended, so this one is not started either.
    if (source.bank == 0) {
        *gone = true;
        return;
    }
    PlayRequest request;
    request.bank = source.bank;
    request.sampleId = sample;
    for (int axis = 0; axis < 3; ++axis)
        request.position[axis] = position[axis];
    // A refused play leaves 0 and is tried again at the next update.
    *handle = m_system->Play(0, request);
}

void RoomAmbienceManager::StopAll()
{
    int32_t result = 0;
    for (const AmbienceSource& source : m_sources) {
        if (source.first)
            m_system->ExecuteCommand(&result, QvSysCommand::StopHandle(source.first));
        if (source.second)
            m_system->ExecuteCommand(&result, QvSysCommand::StopHandle(source.second));
    }
    m_sources.clear();
}
