/*
 * Watches a rectangle of map tiles and lets level triggers depend on what is inside it. Process
 * starts at the trigger root and EvaluateTriggers walks its tree through a scope, which sends
 * conditions back to the point and actions to the world. EvaluateCondition answers the area
 * conditions with counts gathered by ForEachTile and leaves other conditions to the world. The
 * corners are tile columns and rows, both ends included. The root and its repeat count belong
 * together, and SetTriggerRoot looks the count up in the world's trigger table.
 */
#include "game/things/ActionPoint.h"

#include <algorithm>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/TriggerScope.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Log.h"

// The corners are kept as given and not sorted. With x1 greater than x2, or y1 greater than y2,
// the area has no tiles and its counts are 0.
void CActionPoint::Init(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2)
{
    CThing::Init(kThingActionPoint);
    CreaturesPassedThrough = 0;
    WaitTimer = 0;
    Flags = 0;
    NextWaypointId = 0;
    TriggerRoot = 0;
    TriggerRootRepeatCount = 0;
    X1 = x1;
    Y1 = y1;
    X2 = x2;
    Y2 = y2;
}

// An id of 0 is ignored and does not clear an earlier root. The world's trigger table must be
// filled before this call, or the repeat count stays 0.
void CActionPoint::SetTriggerRoot(int16_t id)
{
    if (id == 0)
        return;
    TriggerRoot = id;
    TriggerRootRepeatCount = 0;
    const CWorld* world = GetCurrentWorld();
    if (!world || !world->TriggerWhens)
        return;
    for (uint32_t i = 0; i < world->NumberOfUsedTriggerWhens && i < world->NumberOfTriggerWhens; ++i) {
        if (world->TriggerWhens[i].Id == id) {
            TriggerRootRepeatCount = world->TriggerWhens[i].RepeatCount;
            return;
        }
    }
}

int32_t CActionPoint::Remove()
{
    Destroy();
    return 1;
}

// The thing manager destroys the point by its tag, so nothing here touches a member after that
// call.
uint16_t CActionPoint::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyActionPoint(TagId) : 0;
}

// The order and widths of the fields are the file's format. Load begins at the position block, so
// the id and the four corners written ahead of it have to be consumed by whoever calls Load.
int32_t CActionPoint::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(Id);
    out.U16(X1);
    out.U16(Y1);
    out.U16(X2);
    out.U16(Y2);
    WriteThingPart(out, false);
    out.U16(CreaturesPassedThrough);
    out.U16(WaitTimer);
    out.U8(Flags);
    out.U8(NextWaypointId);
    out.I16(TriggerRoot);
    out.U8(TriggerRootRepeatCount);
    return WriteRecord(file, out);
}

int32_t CActionPoint::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kPositionBlockSize + kActionPointOwnSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    // The stored height is dropped. Members are assigned only after both reads succeeded, so a
    // failed load leaves the point as it was.
    point.z = 0;
    Position = point;
    CreaturesPassedThrough = in.U16();
    WaitTimer = in.U16();
    Flags = in.U8();
    NextWaypointId = in.U8();
    TriggerRoot = in.I16();
    TriggerRootRepeatCount = in.U8();
    return 1;
}

void CActionPoint::Dump()
{
    DumpThing();
    LogMessage("    CreaturesPassedThrough %d\n", CreaturesPassedThrough);
    LogMessage("    WaitTimer %d\n", WaitTimer);
    LogMessage("    Flags %d\n", Flags);
    LogMessage("    NextWaypointId %d\n", NextWaypointId);
    LogMessage("    TriggerRoot %d\n", TriggerRoot);
    LogMessage("    Id %d\n", Id);
    LogMessage("    TriggerRootRepeatCount %d\n", TriggerRootRepeatCount);
    LogMessage("    TopLeft (%d, %d)\n", X1, Y1);
    LogMessage("    BottomRight (%d, %d)\n", X2, Y2);
}

// --- Area queries ---

namespace {

constexpr uint32_t kTerrainCountedForOwner = 0x4;   // terrain flag bit 2
constexpr uint32_t kTerrainSpecial = 0x8;           // terrain flag bit 3

// The player of an index 1..7 of the world's table, or null.
CPlayer* PlayerOfIndex(int32_t index)
{
    CWorld* world = GetCurrentWorld();
    if (!world || index < 1 || index > 7)
        return nullptr;
    return world->Players.GetPlayerByNumber(index);
}

// Holds references only and lives for a single walk in EvaluateTriggers, so it must not be kept
// beyond that.
class ActionPointScope final : public TriggerScope {
public:
    explicit ActionPointScope(CActionPoint& point, CWorld& world) : m_point(point), m_world(world) {}
    int32_t EvaluateWhen(const TriggerWhen& node) override { return m_point.EvaluateCondition(node); }
    int32_t ExecuteAction(const TriggerAction& node) override { return m_world.ExecuteTriggerAction(node); }

private:
    CActionPoint& m_point;
    CWorld& m_world;
};

} // namespace

// The far corner is cut to the map: on a map 85 tiles wide an X2 of 90 ends at column 84. Without
// an open map nothing is visited and the answer is false, which leaves the callers' counts at 0.
template <class Visit>
bool CActionPoint::ForEachTile(Visit&& visit) const
{
    CWorld* world = GetCurrentWorld();
    if (!world || !world->Map.Opened || world->Map.Width == 0 || world->Map.Height == 0)
        return false;
    const int32_t x2 = std::min<int32_t>(X2, int32_t(world->Map.Width) - 1);
    const int32_t y2 = std::min<int32_t>(Y2, int32_t(world->Map.Height) - 1);
    for (int32_t y = Y1; y <= y2; ++y)
        for (int32_t x = X1; x <= x2; ++x)
            visit(*world->GetMapElement(x, y), x, y);
    return true;
}

// 0 stands for any player or any type. A thing without an owner fails when a player is asked for,
// and a thing that is neither creature nor object fails when a type is.
int32_t CActionPoint::MatchesFilter(CThing* thing, int32_t playerNumber, int32_t subType)
{
    if (!thing)
        return 0;
    if (playerNumber == 0 && subType == 0)
        return 1;
    if (playerNumber != 0) {
        const CPlayer* owner = thing->GetOwner();
        if (!owner || owner->Number != playerNumber)
            return 0;
    }
    if (subType != 0) {
        if (thing->Type == kThingCreature)
            return static_cast<CCreature*>(thing)->TypeId == subType ? 1 : 0;
        if (thing->Type == kThingObject)
            return static_cast<CObject*>(thing)->TypeId == subType ? 1 : 0;
        return 0;
    }
    return 1;
}

uint16_t CActionPoint::CountThingsInArea(int32_t playerNumber, int32_t kind, int32_t subType) const
{
    uint16_t count = 0;
    ForEachTile([&](MapElement& tile, int32_t, int32_t) {
        WalkTagList<CThing>(tile.MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            if (thing->Type == kind && MatchesFilter(thing, playerNumber, subType))
                ++count;
        });
    });
    return count;
}

int32_t CActionPoint::IsPossessedThingInArea(int32_t playerNumber, int32_t kind, int32_t subType) const
{
    int32_t found = 0;
    ForEachTile([&](MapElement& tile, int32_t, int32_t) {
        WalkTagList<CThing>(tile.MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            // The walk cannot be broken off, so once one possessed thing is found the remaining
            // visits return at once.
            if (found || thing->Type != kind || !MatchesFilter(thing, playerNumber, subType))
                return;
            if (thing->Type == kThingCreature && (static_cast<CCreature*>(thing)->Flags & kCreaturePossessed))
                found = 1;
            else if (thing->Type == kThingObject && (static_cast<CObject*>(thing)->ObjectFlagWord & kObjectPossessed))
                found = 1;
        });
    });
    return found;
}

int32_t CActionPoint::CountTilesInArea(int32_t playerIndex, int32_t terrain) const
{
    // A player index outside 1..7 names no player: such a count is 0.
    const CPlayer* player = playerIndex != 0 ? PlayerOfIndex(playerIndex) : nullptr;
    if (playerIndex != 0 && !player)
        return 0;
    int32_t count = 0;
    ForEachTile([&](MapElement& tile, int32_t, int32_t) {
        // Four cases follow: terrain and player need both to match, terrain alone ignores
        // ownership, a player alone counts owned tiles whose terrain has the counting flag, and
        // neither counts every tile.
        const bool owned = player && tile.GetOwnerTag() == player->TagId;
        if (terrain != 0 && player)
            count += tile.TerrainType == terrain && owned ? 1 : 0;
        else if (terrain != 0)
            count += tile.TerrainType == terrain ? 1 : 0;
        else if (player)
            count += owned && (tile.GetTerrain().Flags & kTerrainCountedForOwner) ? 1 : 0;
        else
            ++count;
    });
    return count;
}

// Index 0 gives 0 here, unlike CountTilesInArea, where it stands for any player.
int32_t CActionPoint::CountTaskTilesInArea(int32_t playerIndex) const
{
    CPlayer* player = PlayerOfIndex(playerIndex);
    if (!player)
        return 0;
    int32_t count = 0;
    ForEachTile([&](MapElement&, int32_t x, int32_t y) {
        const int32_t type = player->Tasks.FindTaskTypeAtPosition(x, y);
        count += type == 1 || type == 2 ? 1 : 0;
    });
    return count;
}

int32_t CActionPoint::CountSpecialTilesInArea() const
{
    int32_t count = 0;
    ForEachTile([&](MapElement& tile, int32_t, int32_t) {
        count += (tile.GetTerrain().Flags & kTerrainSpecial) ? 1 : 0;
    });
    return count;
}

// Counts only tiles on the map: a 10 by 10 area with half its columns beyond the edge gives 50, so
// a comparison with the whole area can still be met there.
int32_t CActionPoint::CountAreaTiles() const
{
    int32_t count = 0;
    ForEachTile([&](MapElement&, int32_t, int32_t) { ++count; });
    return count;
}

// --- Triggers ---

int32_t CActionPoint::EvaluateCondition(const TriggerWhen& node)
{
    const TriggerParams p(node);
    switch (node.Type) {
    case 39:
        // A b3 of 6 selects objects and any other value creatures.
        return CompareTriggerValues(CountThingsInArea(p.b1, p.b3 == 6 ? kThingObject : kThingCreature, p.b2), p.Op(),
                                    p.v);
    case 40:
    case 42:
        return CompareTriggerValues(CountTilesInArea(p.b1, p.b2), p.Op(), p.v);
    case 41:
        // The operator and the right-hand side are fixed by the condition: the tiles found are
        // compared with the size of the area, and the node's own operator and value are not used.
        // Condition 69 works the same way with the special tiles.
        return CompareTriggerValues(CountTilesInArea(p.b1, p.b2), 3, CountAreaTiles());
    case 62:
        return CompareTriggerValues(CountTaskTilesInArea(p.b1), p.Op(), p.v);
    case 69:
        return CompareTriggerValues(CountTaskTilesInArea(p.b1), 5, CountSpecialTilesInArea());
    case 70:
        return IsPossessedThingInArea(p.b1, p.b3 == 6 ? kThingObject : kThingCreature, p.b2);
    default: {
        CWorld* world = GetCurrentWorld();
        return world ? world->EvaluateTriggerWhen(node) : 0;
    }
    }
}

// The result is 0 whether or not a trigger ran, so callers learn nothing from it. The repeat count
// is cut to 8 bits.
int32_t CActionPoint::EvaluateTriggers(int16_t id, int32_t repeat)
{
    CWorld* world = GetCurrentWorld();
    if (!world || id == 0)
        return 0;
    ActionPointScope scope(*this, *world);
    world->WalkTriggers(id, uint8_t(repeat), scope);
    return 0;
}

int32_t CActionPoint::Process()
{
    if (TriggerRoot != 0)
        EvaluateTriggers(TriggerRoot, TriggerRootRepeatCount);
    return 1;
}
