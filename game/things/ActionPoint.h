#pragma once
// CActionPoint: thing kind 5, a rectangle of tiles that the level names by
// its id byte: the level script tests what is inside it, creatures use it as
// a waypoint, and it may carry a trigger tree of its own. Not physical, no
// owner, in no tile list; its Position stays (0, 0, 0).
//
// Its turn walks its own trigger tree with the level script's guarded walk
// (CWorld::WalkTriggers): conditions 39 to 42, 62, 69 and 70 count what
// lies in the rectangle, every other type goes to the world's evaluator.
// The rectangle is clamped to the map for every count.
#include <cstdint>

#include "game/things/Thing.h"
#include "game/world/TriggerNode.h"

// The saved record: Id, TopLeft, BottomRight, then the tag and position
// block, then the point's own 9 bytes.
inline constexpr int32_t kActionPointHeaderSize = 1 + 4 + 4 + 2;
inline constexpr int32_t kActionPointOwnSize = 9;
inline constexpr int32_t kActionPointRecordSize =
    kActionPointHeaderSize + kPositionBlockSize + kActionPointOwnSize;   // 34

class CActionPoint : public CThing {
public:
    static constexpr uint16_t kTagClass = kTagClassActionPoint;
    CActionPoint() { TagClass |= kTagClass; }

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    // Walks the point's trigger tree (nothing without TriggerRoot); 1.
    int32_t Process() override;
    void SetOwner(uint16_t) override {}
    uint16_t Destroy() override;
    void Dump() override;

    // The manager's init: the rectangle set, every other field 0. The
    // manager stores Id.
    void Init(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
    uint16_t Release() { return CThing::Release(); }

    // A non-zero id becomes the root, with the repeat byte of that When node.
    void SetTriggerRoot(int16_t id);
    void SetFlagBit0(int32_t on) { SetFlagBit(0, on); }
    void SetFlagBit2(int32_t on) { SetFlagBit(2, on); }
    void SetFlagBit3(int32_t on) { SetFlagBit(3, on); }
    void SetFlagBit4(int32_t on) { SetFlagBit(4, on); }
    void SetFlagBit5(int32_t on) { SetFlagBit(5, on); }

    // --- Area queries (over the rectangle clamped to the map) ---
    // 1 when both player number and sub-type are 0; 0 when the thing's
    // owner has another player number; with a sub-type a creature or an
    // object must have that type id and any other kind fails.
    static int32_t MatchesFilter(CThing* thing, int32_t playerNumber, int32_t subType);
    // Things of the kind in the tiles' lists that pass the filter.
    uint16_t CountThingsInArea(int32_t playerNumber, int32_t kind, int32_t subType) const;
    int32_t IsPossessedThingInArea(int32_t playerNumber, int32_t kind, int32_t subType) const;
    // Player index 1..7 of the world's table (another index counts
    // nothing when one is asked for); terrain 0: any.
    int32_t CountTilesInArea(int32_t playerIndex, int32_t terrain) const;
    int32_t CountTaskTilesInArea(int32_t playerIndex) const;
    int32_t CountSpecialTilesInArea() const;
    // Tiles of the rectangle on the map.
    int32_t CountAreaTiles() const;

    // The walk of the point's tree and its condition evaluator.
    int32_t EvaluateTriggers(int16_t id, int32_t repeat);
    int32_t EvaluateCondition(const TriggerWhen& node);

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

private:
    void SetFlagBit(int32_t bit, int32_t on) { Flags = uint8_t(on ? Flags | (1u << bit) : Flags & ~(1u << bit)); }
    // Visits each map tile of the rectangle, row by row; false when the
    // rectangle lies wholly off the map.
    template <class Visit>
    bool ForEachTile(Visit&& visit) const;
};
