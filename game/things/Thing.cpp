/*
 * Implements the shared base of the game's things: their membership of tag lists, their place on
 * the map, their saved records, and the filters that judge search candidates. A thing can be in
 * three lists at once, one per kind, one per owning player and one per map tile, each with its own
 * link node. Init enters the kind list, SetPlayer the owner's and AddToMapWho the tile's. The tile
 * list is found from Position, so a thing on the map must move through SetPosition or
 * MoveToWithoutFloorCheck. The physical and moving classes extend the same record, each appending
 * its part after the base's.
 */
#include "game/things/Thing.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/FightSupport.h"
#include "game/players/Player.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/things/DoorTypeData.h"
#include "game/loop/GameManager.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"

namespace {

// A creature's move is told to the fight code's grid of creatures (which
// keeps each one's cell for the victim searches).
void NoteMoved(const CThing& thing)
{
    // The cast relies on Type alone, so the creature kind may be set only on a real CCreature.
    if (thing.Type == kThingCreature)
        fight::NoteCreatureMoved(static_cast<const CCreature&>(thing));
}

CMap* OpenThingMap()
{
    return thingmap::OpenMap();
}

// The sign tests come first because the shifted value is compared as unsigned. A cell is 4096
// units wide, so x 8191 is in cell 1 and x 8192 in cell 2.
bool IsOnMap(const CMap& map, const CFixedVector& p)
{
    return p.x >= 0 && p.y >= 0 && uint32_t(p.x >> 12) < map.Width && uint32_t(p.y >> 12) < map.Height;
}

// Keeps a point's x and y inside the map (z as it is).
CFixedVector ClampToMap(const CMap& map, const CFixedVector& p)
{
    CFixedVector c = p;
    // The last unit inside the map: a width of 85 cells gives 85 * 4096 - 1 = 348159, which is
    // still in cell 84. The 64-bit product cannot overflow for a large width.
    const int64_t maxX = int64_t(map.Width) * 4096 - 1;
    const int64_t maxY = int64_t(map.Height) * 4096 - 1;
    c.x = int32_t(c.x < 0 ? 0 : c.x > maxX ? maxX : c.x);
    c.y = int32_t(c.y < 0 ? 0 : c.y > maxY ? maxY : c.y);
    return c;
}

// Does no range check; callers pass a point that is on the map.
MapElement* TileOf(CMap& map, const CFixedVector& p)
{
    return map.GetMapElement(uint32_t(p.x >> 12), uint32_t(p.y >> 12));
}

// The tag is tested for life before the table is read, so a PlayerId left over from a destroyed
// player gives null.
CPlayer* LivePlayerOf(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CPlayer>(ThingTagTable[tag]) : nullptr;
}

// The creature type a player's counts are kept under.
uint8_t CountedCreatureType(const CThing* thing)
{
    return static_cast<const CCreature*>(thing)->TypeId;
}

// Judged afresh when a chicken joins and when it leaves a player, so a change of its free-range
// state in between must correct FreeRangeChickenCount as well.
bool IsFreeRangeChicken(const CThing* thing)
{
    if (thing->Type != kThingObject)
        return false;
    const CObject* object = static_cast<const CObject*>(thing);
    return object->TypeId == kObjectTypeChicken && object->GetChickenFreeRange() != 0;
}

} // namespace

CThing::CThing()
{
    // Added with OR so that class bits set by a base constructor stay.
    TagClass |= kTagClass;
}

// Raised whenever a player's creature list may have changed, sometimes also when it has not. Only
// a change of the value means something, not its size.
uint32_t PlayerCreatureListEdits = 0;

CThing::~CThing()
{
    // A thing destroyed while still in its owner's list ends that list at
    // its tag from now on.
    if (PlayerId != 0)
        ++PlayerCreatureListEdits;
}

// Null when the thing has no player or the player is gone, so callers must test the result.
CPlayer* CThing::GetOwner() const
{
    return LivePlayerOf(PlayerId);
}

// Wipes the links instead of unlinking, so the thing must already be out of its lists; otherwise
// its neighbours would go on naming it. A kind outside the range is stored, but the thing enters
// no kind list.
void CThing::Init(int32_t kind)
{
    // This test has to come before the links are cleared below, while they still show that an
    // owner's list is about to be cut.
    if (PlayerId != 0 || PlayerNode.Previous != 0 || PlayerNode.Next != 0)
        ++PlayerCreatureListEdits;
    Type = kind;
    MapWhoType = kMapWhoOffMap;
    TypeNode = TagLink{};
    MapWhoNode = TagLink{};
    PlayerNode = TagLink{};
    Position = CFixedVector{};
    // Comes after Type and Position are set, since NoteMoved looks at Type and hands on the
    // creature at its new place.
    NoteMoved(*this);
    FloorHeight = 0;
    PlayerId = 0;
    if (kind >= 0 && kind < kThingKindCount) {
        if (ThingManager* manager = GetThingManager())
            InsertTagListHead(manager->ThingsList[kind], this, &CThing::TypeNode);
    }
}

// Leaves the kind list only. Call RemoveFromMapWho and RemoveFromPlayer before it, because both
// look at Type, which is overwritten here.
uint16_t CThing::Release()
{
    if (Type < 0 || Type >= kThingKindCount) {
        Type = kThingInNoList;
        return 0;
    }
    // Read before the unlinking clears it, so that a caller walking the kind list can go on from
    // the returned tag.
    const uint16_t next = TypeNode.Next;
    if (ThingManager* manager = GetThingManager())
        RemoveFromTagList(manager->ThingsList[Type], this, &CThing::TypeNode);
    TypeNode = TagLink{};
    Type = kThingInNoList;
    return next;
}

// Leaves the old owner first, so naming the same player again only moves the thing to the head of
// the list and the counts come out unchanged. Type, and a creature's TypeId, must be set before
// the call because they choose the list and the counters. Tag 0 simply leaves the thing without an
// owner.
void CThing::SetPlayer(uint16_t playerTag)
{
    RemoveFromPlayer();
    CPlayer* player = LivePlayerOf(playerTag);
    if (!player) {
        if (playerTag != 0)
            LogMessage("CThing::SetPlayer: thing %d: tag %d names no live player; it stays without one\n", TagId,
                       playerTag);
        return;
    }
    // The owner's lists and totals are indexed by kind, so a thing of no valid kind stays unowned.
    if (Type < 0 || Type >= kThingKindCount)
        return;
    InsertTagListHead(player->ThingsOwnedList[Type], this, &CThing::PlayerNode);
    if (Type == kThingCreature)
        ++PlayerCreatureListEdits;
    ++player->TotalNumberOfOwnedThings[Type];
    PlayerId = playerTag;
    if (Type == kThingCreature) {
        int32_t& count = player->GetPlayerCreatureInfo(CountedCreatureType(this))->Count;
        // Only the step from 0 to 1 brings in a new creature type: a second creature of the same
        // type makes the count 2 and leaves NumberOfCreatureTypes alone.
        if (++count == 1)
            ++player->NumberOfCreatureTypes;
    } else if (IsFreeRangeChicken(this)) {
        ++player->FreeRangeChickenCount;
    }
}

// Undoes what SetPlayer did, in the owner's list and in each counter. If the player is no longer
// alive, only the thing's own link and PlayerId are cleared.
void CThing::RemoveFromPlayer()
{
    if (PlayerId == 0)
        return;
    CPlayer* player = LivePlayerOf(PlayerId);
    if (player && Type >= 0 && Type < kThingKindCount) {
        RemoveFromTagList(player->ThingsOwnedList[Type], this, &CThing::PlayerNode);
        --player->TotalNumberOfOwnedThings[Type];
        if (Type == kThingCreature) {
            int32_t& count = player->GetPlayerCreatureInfo(CountedCreatureType(this))->Count;
            // The type count falls only when the last creature of a type goes: 2 to 1 leaves it, 1
            // to 0 lowers it. The tests above zero keep either count from turning negative.
            if (count > 0 && --count == 0 && player->NumberOfCreatureTypes > 0)
                --player->NumberOfCreatureTypes;
        } else if (IsFreeRangeChicken(this) && player->FreeRangeChickenCount > 0) {
            --player->FreeRangeChickenCount;
        }
    }
    // Clearing the links of a thing still in a list cuts that list too.
    if (Type == kThingCreature || Type < 0 || Type >= kThingKindCount)
        ++PlayerCreatureListEdits;
    PlayerNode = TagLink{};
    PlayerId = 0;
}

// Position must be on the map already; both the placing and the moving code clamp it before they
// come here.
void CThing::LinkToTile()
{
    CMap* map = OpenThingMap();
    if (!map)
        return;
    MapElement* tile = TileOf(*map, Position);
    InsertTagListHead(tile->MapWhoHead, this, &CThing::MapWhoNode);
    // A list in order stays in order when its new head's tag is below the
    // old head's.
    if (MapWhoNode.Next != 0 && TagId > MapWhoNode.Next)
        tile->ThingListSorted = 0;
    // Objects are what the workers' block summary reads of a tile's list.
    if (Type == kThingObject)
        map->NoteWorkTile(tile, false);
}

// Finds the tile from Position, so it must run before Position changes. When that point is off the
// map the thing just drops its links.
void CThing::UnlinkFromTile()
{
    CMap* map = OpenThingMap();
    if (!map || !IsOnMap(*map, Position)) {
        MapWhoNode = TagLink{};
        return;
    }
    MapElement* tile = TileOf(*map, Position);
    // A first member is unlinked from the head only when the tile's head
    // really names it, so that a thing moved behind the list's back cannot
    // cut another tile's list.
    if (MapWhoNode.Previous == 0 && tile->MapWhoHead != TagId) {
        LogMessage("CThing::RemoveFromMapWho: thing %d is not at the head of its tile's list\n", TagId);
        MapWhoNode = TagLink{};
        return;
    }
    RemoveFromTagList(tile->MapWhoHead, this, &CThing::MapWhoNode);
    if (Type == kThingObject)
        map->NoteWorkTile(tile, false);
}

// Removing first makes it usable for a thing that is already on the map, which then changes to the
// given list type.
void CThing::AddToMapWho(int32_t list)
{
    RemoveFromMapWho();
    CMap* map = OpenThingMap();
    if (!map)
        return;  // no map open: the thing stays off the map
    if (!IsOnMap(*map, Position)) {
        LogMessage("CThing::AddToMapWho: thing %d at (%d, %d) is off the map; placed at its edge\n", TagId,
                   Position.x, Position.y);
        Position = ClampToMap(*map, Position);
    }
    // Set before SetPosition runs, which would otherwise take the thing for one off the map and
    // only copy the point.
    MapWhoType = list;
    LinkToTile();
    // The cell is the same, so nothing is relinked; the call is there to work out FloorHeight and
    // lift the thing if it lies below the floor.
    SetPosition(Position);
}

// Does nothing for a thing off the map, so it may be called twice. Position is left as it was.
void CThing::RemoveFromMapWho()
{
    if (MapWhoType == kMapWhoOffMap)
        return;
    UnlinkFromTile();
    MapWhoNode = TagLink{};
    MapWhoType = kMapWhoOffMap;
}

// Moves the thing, relinks it when it enters another cell, then fits its height to the floor and
// the upper limit. It returns 1 even when the point had to be clamped.
int32_t CThing::SetPosition(const CFixedVector& point)
{
    CMap* map = OpenThingMap();
    // Off the map the point is taken raw, with no clamping and no floor height; AddToMapWho makes
    // up for both later.
    if (MapWhoType == kMapWhoOffMap || !map) {
        Position = point;
        NoteMoved(*this);
        return 1;
    }
    CFixedVector p = point;
    if (!IsOnMap(*map, p)) {
        LogMessage("CThing::SetPosition: thing %d: (%d, %d) is off the map; kept at its edge\n", TagId, p.x, p.y);
        p = ClampToMap(*map, p);
    }
    // A move within one cell keeps the thing's place in the tile list, so the order of that list
    // does not change.
    if ((p.x >> 12) == (Position.x >> 12) && (p.y >> 12) == (Position.y >> 12)) {
        Position = p;
    } else {
        // The order matters: the unlinking needs the old Position to find the old tile, and the
        // linking needs the new one.
        UnlinkFromTile();
        Position = p;
        LinkToTile();
    }
    NoteMoved(*this);
    CWorld* world = GetCurrentWorld();
    FloorHeight = int16_t(world ? world->GetFloorHeightAtPoint(Position) : 0);
    // A thing below the floor is put on it. A shot that ignores wall hits then bounces, while
    // other moving things lose their vertical force so that they do not keep pushing downward.
    if (Position.z < FloorHeight) {
        Position.z = FloorHeight;
        if (Type == kThingShot && static_cast<CMovingThing*>(this)->IgnoresWallHits())
            BounceShotOnFloor(static_cast<CShot*>(this));
        else if (IsMoving())
            static_cast<CMovingThing*>(this)->ForceVelocity.z = 0;
    } else if (Position.z > kHighestPosition) {
        // Above the limit the height goes to kFallBackHeight, not to the limit itself.
        Position.z = kFallBackHeight;
    }
    return 1;
}

// Moves like SetPosition, but leaves FloorHeight as it was and lets the thing lie below the floor.
// The upper limit still holds.
int32_t CThing::MoveToWithoutFloorCheck(const CFixedVector& point)
{
    CMap* map = OpenThingMap();
    if (MapWhoType == kMapWhoOffMap || !map) {
        // Off the map a position is only copied, as SetPosition does.
        Position = point;
        NoteMoved(*this);
        return 1;
    }
    {
        CFixedVector p = point;
        if (!IsOnMap(*map, p)) {
            LogMessage("CThing::MoveToWithoutFloorCheck: thing %d: (%d, %d) is off the map; kept at its edge\n",
                       TagId, p.x, p.y);
            p = ClampToMap(*map, p);
        }
        if ((p.x >> 12) == (Position.x >> 12) && (p.y >> 12) == (Position.y >> 12)) {
            Position = p;
        } else {
            UnlinkFromTile();
            Position = p;
            LinkToTile();
        }
        NoteMoved(*this);
    }
    if (Position.z > kHighestPosition)
        Position.z = kFallBackHeight;
    return 1;
}

int32_t CThing::IsTouching(CThing* other)
{
    return IsTouching(this, other);
}

// A box test that is not symmetric: only b is looked at as a door or a trap, so the order of the
// arguments matters. An open door or a blueprint touches nothing.
int32_t CThing::IsTouching(CThing* a, CThing* b)
{
    if (!a || !b)
        return 0;
    if (b->Type == kThingDoor) {
        const CDoor* door = static_cast<const CDoor*>(b);
        if (door->DoorOpen || door->Blueprint)
            return 0;
    }
    const int64_t wA = a->GetWidth();
    const int64_t hA = a->GetHeight();
    int64_t wB = b->GetWidth();
    int64_t hB = b->GetHeight();
    if (b->Type == kThingTrap) {
        CPlayer* owner = b->GetOwner();
        if (owner && owner->IsEnemyOf(a->PlayerId)) {
            const CTrap* trap = static_cast<const CTrap*>(b);
            // Against an enemy of its owner a trap counts as 2048 wide, half a cell, and as high
            // as its idle effect, in place of its own size.
            wB = 2048;
            hB = trap->TypeData ? trap->TypeData->IdleEffectHeight : 0;
        }
    }
    if (a == b)
        return 0;
    // Widths 256 and 2048 give a half of 1152, so a distance of 1151 touches and 1152 does not.
    // The heights are added whole. The sums are 64-bit so that far-apart coordinates cannot
    // overflow.
    const int64_t half = (wA + wB) / 2;
    const int64_t dx = std::llabs(int64_t(a->Position.x) - b->Position.x);
    const int64_t dy = std::llabs(int64_t(a->Position.y) - b->Position.y);
    const int64_t dz = std::llabs(int64_t(a->Position.z) - b->Position.z);
    return dx < half && dy < half && dz < hA + hB ? 1 : 0;
}

uint32_t CThing::GetChecksum()
{
    // Added as unsigned so that an overflow wraps instead of being undefined.
    return uint32_t(Position.x) + uint32_t(Position.y) + uint32_t(Position.z);
}

// A plain thing has no name, so the buffer becomes an empty string; a null buffer is handed back
// untouched. GetInfoText works the same way.
char16_t* CThing::GetName(char16_t* buffer)
{
    if (buffer)
        buffer[0] = 0;
    return buffer;
}

char16_t* CThing::GetInfoText(char16_t* buffer)
{
    if (buffer)
        buffer[0] = 0;
    return buffer;
}

void CThing::DumpThing()
{
    LogMessage("  Thing TagId %d\n", TagId);
    LogMessage("    Type %d\n", Type);
    LogMessage("    MapWhoType %d\n", MapWhoType);
    LogMessage("    TypeNode (%d, %d)\n", TypeNode.Previous, TypeNode.Next);
    LogMessage("    MapWhoNode (%d, %d)\n", MapWhoNode.Previous, MapWhoNode.Next);
    LogMessage("    PlayerNode (%d, %d)\n", PlayerNode.Previous, PlayerNode.Next);
    LogMessage("    Position (%d,%d,%d)\n", Position.x, Position.y, Position.z);
    LogMessage("    FloorHeight %d\n", FloorHeight);
    LogMessage("    PlayerId %d\n", PlayerId);
}

void CThing::Dump()
{
    DumpThing();
}

// --- Records ---

void CThing::WriteThingPart(ByteWriter& out, bool withPlayer) const
{
    // The Load methods start at x, so whoever reads a record must take the tag, and the player if
    // written, before calling them. The 14 bytes from x on are what ReadPositionBlock consumes.
    out.U16(TagId);
    if (withPlayer)
        out.U16(PlayerId);
    out.I32(Position.x);
    out.I32(Position.y);
    out.I32(Position.z);
    out.I16(FloorHeight);
}

bool CThing::ReadPositionBlock(ByteReader& in, CFixedVector& point) const
{
    point.x = in.I32();
    point.y = in.I32();
    point.z = in.I32();
    in.I16();  // the floor height is computed again at the new position
    CMap* map = OpenThingMap();
    // A saved point off the map fails the load instead of being clamped, and the thing's own
    // Position has not been touched yet.
    if (!map || !IsOnMap(*map, point)) {
        LogMessage("ThingManager::Load: thing %d: position (%d, %d) is off the map\n", TagId, point.x, point.y);
        return false;
    }
    return true;
}

int32_t CThing::WriteRecord(FileSystem::QvFile* file, const ByteWriter& record)
{
    int32_t result = 0;
    return FileWriteExact(&result, file, record.Data().data(), int32_t(record.Size())) == 1 ? 1 : 0;
}

// Callers fetch their whole record through one call, so a block that ends early is found before
// the thing is changed.
int32_t CThing::ReadRecord(FileSystem::QvFile* file, uint8_t* buffer, int32_t count) const
{
    int32_t result = 0;
    if (FileReadExact(&result, file, buffer, count) == 1)
        return 1;
    LogMessage("ThingManager::Load: the block ends inside the record of thing %d\n", TagId);
    return 0;
}

int32_t CThing::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    WriteThingPart(out, true);
    return WriteRecord(file, out);
}

int32_t CThing::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kPositionBlockSize];
    if (!ReadRecord(file, bytes, kPositionBlockSize))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    // Goes through SetPosition, so a thing already on the map moves to the right tile and gets a
    // fresh floor height.
    SetPosition(point);
    return 1;
}

// --- CPhysicalThing ---

void CPhysicalThing::Init(int32_t kind)
{
    CThing::Init(kind);
    ModifyingPlayerId = 0;
    ShowHealthUntil = 0;
    DamagedUntil = 0;
    Health = 0;
    Angle = 0;
    SoundHandle = 0;
    SecondSoundHandle = 0;
    RenderInfo.Reset();
}

int32_t CPhysicalThing::ShouldShowHealth()
{
    if (Type != kThingCreature && Type != kThingTrap && Type != kThingDoor)
        return 0;
    CWorld* world = GetCurrentWorld();
    const int64_t turn = world ? int64_t(world->GetGameTurn()) : 0;
    // The later of the two turns counts, and it is itself excluded: with 120 and 90 health shows
    // through turn 119. Without a world the turn is taken as 0.
    return turn < std::max(ShowHealthUntil, HighlightStamp) ? 1 : 0;
}

bool CPhysicalThing::IsEngineViewThing()
{
    CWorld* world = GetCurrentWorld();
    CEngineInterface* engine = world && world->GameManager ? world->GameManager->Engine : nullptr;
    // A HighlightThing of 0 means none, so it is ruled out before the tags are compared.
    return engine && engine->HighlightThing != 0 && engine->HighlightThing == TagId;
}

// ReadPhysicalPart must take the fields in this same order: 16 bytes, then the render info. The
// sound handles are not saved.
void CPhysicalThing::WritePhysicalPart(ByteWriter& out) const
{
    out.I32(Health);
    out.U16(Angle);
    out.U16(ModifyingPlayerId);
    out.I32(ShowHealthUntil);
    out.I32(DamagedUntil);
    RenderInfo.Save(out);
}

void CPhysicalThing::ReadPhysicalPart(ByteReader& in)
{
    Health = in.I32();
    Angle = in.U16();
    ModifyingPlayerId = in.U16();
    ShowHealthUntil = in.I32();
    DamagedUntil = in.I32();
    RenderInfo.Load(in);
}

int32_t CPhysicalThing::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    return WriteRecord(file, out);
}

int32_t CPhysicalThing::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kPositionBlockSize + kPhysicalPartSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    SetPosition(point);
    ReadPhysicalPart(in);
    return 1;
}

void CPhysicalThing::DumpPhysical()
{
    DumpThing();
    RenderInfo.Dump();
    LogMessage("    ModifyingPlayerId %d\n", ModifyingPlayerId);
    LogMessage("    Health %d\n", Health);
    LogMessage("    Angle %d\n", Angle);
}

void CPhysicalThing::Dump()
{
    DumpPhysical();
}

// Sums in 64 bits and stops at the ends of the 32-bit range: 2147483600 plus 100 gives 2147483647.
// It does not react to health falling to 0 or below.
void CPhysicalThing::AddHealthRaw(int32_t amount)
{
    Health = int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, int64_t(Health) + amount)));
}

// --- CMovingThing ---

void CMovingThing::Init(int32_t kind)
{
    CPhysicalThing::Init(kind);
    LastPosition = CFixedVector{};
    LastAngle = 0;
    ForceVelocity = CFixedVector{};
    TransitiveVelocity = CFixedVector{};
    Speed = 0;
    AirFriction = 0;
    Moving = 0;
}

// Compares with the stored FloorHeight, which SetPosition refreshes and MoveToWithoutFloorCheck
// does not. A height equal to the floor counts as landed.
int32_t CMovingThing::CheckLanded()
{
    if (FloorHeight < Position.z)
        return 0;
    ForceVelocity.z = 0;
    return 1;
}

// Writes 46 bytes, which kMovingPartSize must match, in the order ReadMovingPart takes them.
void CMovingThing::WriteMovingPart(ByteWriter& out) const
{
    out.I32(LastPosition.x);
    out.I32(LastPosition.y);
    out.I32(LastPosition.z);
    out.U16(LastAngle);
    out.I32(ForceVelocity.x);
    out.I32(ForceVelocity.y);
    out.I32(ForceVelocity.z);
    out.I32(TransitiveVelocity.x);
    out.I32(TransitiveVelocity.y);
    out.I32(TransitiveVelocity.z);
    out.U16(Speed);
    out.U16(AirFriction);
    out.I32(Moving);
}

void CMovingThing::ReadMovingPart(ByteReader& in)
{
    LastPosition.x = in.I32();
    LastPosition.y = in.I32();
    LastPosition.z = in.I32();
    LastAngle = in.U16();
    ForceVelocity.x = in.I32();
    ForceVelocity.y = in.I32();
    ForceVelocity.z = in.I32();
    TransitiveVelocity.x = in.I32();
    TransitiveVelocity.y = in.I32();
    TransitiveVelocity.z = in.I32();
    Speed = in.U16();
    AirFriction = in.U16();
    Moving = in.I32();
}

int32_t CMovingThing::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    WriteMovingPart(out);
    return WriteRecord(file, out);
}

int32_t CMovingThing::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kPositionBlockSize + kPhysicalPartSize + kMovingPartSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    // The position goes first because SetPosition may change ForceVelocity when the point is below
    // the floor; the saved velocity read afterwards replaces that.
    SetPosition(point);
    ReadPhysicalPart(in);
    ReadMovingPart(in);
    return 1;
}

void CMovingThing::DumpMoving()
{
    DumpPhysical();
    LogMessage("    LastPosition (%d, %d, %d)\n", LastPosition.x, LastPosition.y, LastPosition.z);
    LogMessage("    LastAngle %d\n", LastAngle);
    LogMessage("    ForceVelocity (%d, %d, %d)\n", ForceVelocity.x, ForceVelocity.y, ForceVelocity.z);
    LogMessage("    TransitiveVelocity (%d, %d, %d)\n", TransitiveVelocity.x, TransitiveVelocity.y,
               TransitiveVelocity.z);
    LogMessage("    Speed %d\n", Speed);
    LogMessage("    AirFriction %d\n", AirFriction);
    LogMessage("    Moving %d\n", Moving);
}

void CMovingThing::Dump()
{
    DumpMoving();
}

// The sums are made as unsigned because overflow of signed values is undefined.
// AddTransitiveVelocity does the same for the other velocity.
void CMovingThing::AddForceVelocity(const CFixedVector& v)
{
    ForceVelocity.x = int32_t(uint32_t(ForceVelocity.x) + uint32_t(v.x));
    ForceVelocity.y = int32_t(uint32_t(ForceVelocity.y) + uint32_t(v.y));
    ForceVelocity.z = int32_t(uint32_t(ForceVelocity.z) + uint32_t(v.z));
}

void CMovingThing::AddTransitiveVelocity(const CFixedVector& v)
{
    TransitiveVelocity.x = int32_t(uint32_t(TransitiveVelocity.x) + uint32_t(v.x));
    TransitiveVelocity.y = int32_t(uint32_t(TransitiveVelocity.y) + uint32_t(v.y));
    TransitiveVelocity.z = int32_t(uint32_t(TransitiveVelocity.z) + uint32_t(v.z));
}

// --- Search filters ---

namespace {

// The caller must have checked that the thing is a creature.
bool IsDyingCreature(const CThing* thing)
{
    return static_cast<const CCreature*>(thing)->IsDying();
}

// Doors and objects are judged alike by both target filters.
bool IsDoorOrObjectTarget(CThing* searcher, CThing* candidate)
{
    if (candidate->Type == kThingDoor) {
        const CDoor* door = static_cast<const CDoor*>(candidate);
        // A door without type data is treated as having no flags set.
        const uint32_t flags = door->TypeData ? door->TypeData->Flags : 0;
        return !(flags & 0x40) && !door->Blueprint && !door->DoorOpen;
    }
    if (candidate->Type == kThingObject) {
        const CObject* object = static_cast<const CObject*>(candidate);
        // A heart is a target only when it belongs to another player than the searcher; a boulder
        // is one whoever owns it.
        if (object->TypeId == kObjectTypeOwnersHeart)
            return object->PlayerId != searcher->PlayerId;
        return object->TypeId == kObjectTypeBoulder;
    }
    return false;
}

} // namespace

// A search filter: 1 accepts the candidate. Things off the map are refused, and the last argument
// is not used.
int32_t IsEnemyTarget(CThing* searcher, CThing* candidate, int32_t)
{
    if (!searcher || !candidate || candidate->MapWhoType == kMapWhoOffMap)
        return 0;
    switch (candidate->Type) {
    case kThingCreature: {
        const CCreature* creature = static_cast<const CCreature*>(candidate);
        // Tested before the owner, so a creature with this timer running is accepted whichever
        // player it belongs to.
        if (creature->TurncoatTimer != 0)
            return 1;
        CPlayer* owner = searcher->GetOwner();
        // A searcher without a live owner has no enemies, so it accepts no creature on this line.
        return owner && owner->IsEnemyOf(candidate->PlayerId) && !IsDyingCreature(candidate) ? 1 : 0;
    }
    case kThingTrap:
        // The trap's owner is not compared; only a blueprint is refused.
        return static_cast<const CTrap*>(candidate)->Blueprint ? 0 : 1;
    case kThingDoor:
    case kThingObject:
        return IsDoorOrObjectTarget(searcher, candidate) ? 1 : 0;
    default:
        return 0;
    }
}

int32_t IsFriendlyTarget(CThing* searcher, CThing* candidate, int32_t)
{
    if (!searcher || !candidate || candidate->MapWhoType == kMapWhoOffMap)
        return 0;
    switch (candidate->Type) {
    case kThingCreature:
        // Compares the tags directly, so two creatures without a player count as friends, and a
        // creature that searches also accepts itself.
        return candidate->PlayerId == searcher->PlayerId && !IsDyingCreature(candidate) ? 1 : 0;
    case kThingDoor:
    case kThingObject:
        return IsDoorOrObjectTarget(searcher, candidate) ? 1 : 0;
    default:
        return 0;
    }
}

// The searcher is not looked at and may be null, as in IsDeadBodyOnMap below.
int32_t IsObjectType29OnMap(CThing*, CThing* candidate, int32_t)
{
    return candidate && candidate->MapWhoType != kMapWhoOffMap && candidate->Type == kThingObject &&
                   static_cast<const CObject*>(candidate)->TypeId == kObjectTypeTrainingTarget
               ? 1
               : 0;
}

int32_t IsDeadBodyOnMap(CThing*, CThing* candidate, int32_t)
{
    return candidate && candidate->MapWhoType != kMapWhoOffMap && candidate->Type == kThingDeadBody ? 1 : 0;
}
