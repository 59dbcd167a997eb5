#pragma once
// CActionPoint: thing kind 5, a rectangle of tiles that the level names by
// its id byte: the level script tests what is inside it, creatures use it as
// a waypoint, and it may carry a trigger tree of its own. Not physical, no
// owner, in no tile list; its Position stays (0, 0, 0).
//
// Built here: the record, its creation, saving, checksum and dump, which
// the world core's timed areas and queries rely on. The trigger walk of its
// turn and the area queries of the level script come with the action
// points' own issue; until then its turn does nothing.
#include <cstdint>

#include "game/things/Thing.h"

// The saved record: Id, TopLeft, BottomRight, then the tag and position
// block, then the point's own 9 bytes.
inline constexpr int32_t kActionPointHeaderSize = 1 + 4 + 4 + 2;
inline constexpr int32_t kActionPointOwnSize = 9;
inline constexpr int32_t kActionPointRecordSize =
    kActionPointHeaderSize + kPositionBlockSize + kActionPointOwnSize;   // 34

class CActionPoint : public CThing {
public:
    CActionPoint() = default;

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    // The point's trigger tree is walked once the trigger walk lands: 1.
    int32_t Process() override { return 1; }
    void SetOwner(uint16_t) override {}
    uint16_t Destroy() override;
    void Dump() override;

    // The manager's init: the rectangle set, every other field 0. The
    // manager stores Id.
    void Init(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
    uint16_t Release() { return CThing::Release(); }

    // A non-zero id becomes the root, with the repeat byte of that When node.
    void SetTriggerRoot(int16_t id);

    // --- Fields, in order ---
    uint16_t CreaturesPassedThrough = 0;
    uint16_t WaitTimer = 0;      // game turns
    uint8_t Flags = 0;           // bits 0, 2, 3, 4, 5 from the level (bit 5: flagged)
    uint8_t NextWaypointId = 0;  // the next point of a waypoint chain, 0 for none
    int16_t TriggerRoot = 0;     // first node of the point's tree, 0 for none
    uint8_t TriggerRootRepeatCount = 0;
    uint8_t Id = 0;              // the level's id
    // The rectangle in tiles, both corners inclusive: TopLeft (X1, Y1) and
    // BottomRight (X2, Y2).
    uint16_t X1 = 0;
    uint16_t Y1 = 0;
    uint16_t X2 = 0;
    uint16_t Y2 = 0;
};
