/*
 * Gives a world that holds no data: no body here reads or writes a member, so calls can come in
 * any order and a setter never changes what its getter answers. Most answers agree with one
 * another, with counts of 0 beside null lookups and a map of 0 by 0 tiles. The functions that fill
 * a caller's record through out are the ones that write memory, and they hand the same pointer
 * back. IsTileMarked is the one query that answers 1.
 */
#include "game/world/WorldInterface.h"

#include "game/world/LevelEvents.h"

// The defaults of the world interface: nothing done, 0, null or a cleared
// out record.

CWorldInterface::~CWorldInterface() = default;

// Callers have to test the result before they use it, as with the other pointer lookups here.
PlayerManager* CWorldInterface::GetPlayerManager()
{
    return nullptr;
}

uint32_t CWorldInterface::GetGameSeed()
{
    return 0;
}

uint32_t CWorldInterface::ComputeChecksum()
{
    return 0;
}

void CWorldInterface::WriteWorldLog() {}

int32_t CWorldInterface::GetPotentialManaGain()
{
    return 0;
}

int32_t CWorldInterface::GetPotentialMaxMana()
{
    return 0;
}

// The callback is neither stored nor called, so code that waits for it to run would wait for ever.
// ClearLoadingCallback therefore has nothing to undo.
int32_t CWorldInterface::SetLoadingCallback(WorldLoadingCallback /*callback*/, int32_t /*user*/)
{
    return 0;
}

void CWorldInterface::ClearLoadingCallback() {}

// The terrain functions describe an empty set together: count 0, HasTerrainType 0 and
// GetTerrainType null for each id. Change them as a group, or a caller may be told that a type
// exists and then get null for it.
uint8_t CWorldInterface::GetFirstTerrainTypeId()
{
    return 0;
}

// The id passed in is ignored, so stepping from 0 gives 0 again. A walk by id must treat 0 as its
// end or it never leaves the loop, while a walk by index up to GetNumberOfTerrainTypes() runs zero
// times.
uint8_t CWorldInterface::GetNextTerrainTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousTerrainTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetTerrainTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasTerrainType(uint8_t /*id*/)
{
    return 0;
}

// Null is returned for each point, and the point is not read. GetTerrainTypeAtTile does the same
// for tile coordinates.
TerrainDefinition* CWorldInterface::GetTerrainTypeAtPoint(const CFixedVector& /*point*/)
{
    return nullptr;
}

TerrainDefinition* CWorldInterface::GetTerrainTypeAtTile(int32_t /*x*/, int32_t /*y*/)
{
    return nullptr;
}

TerrainDefinition* CWorldInterface::GetTerrainType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfTerrainTypes()
{
    return 0;
}

int32_t CWorldInterface::GetTerrainTypeCapacity()
{
    return 0;
}

// A constant, so two worlds that both use this default compare as equal. A match says nothing
// about their terrain types.
uint32_t CWorldInterface::GetTerrainTypeChecksum()
{
    return 0;
}

// Order 0 and order 5 both give id 0, so the result alone can't show whether the order was found.
// Passing it on to HasTerrainType gives 0.
uint8_t CWorldInterface::FindTerrainTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

// The room type functions follow the same pattern as the terrain ones: the ids stay at 0, and the
// lookup by id gives null.
uint8_t CWorldInterface::GetFirstRoomTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetNextRoomTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousRoomTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetRoomTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasRoomType(uint8_t /*id*/)
{
    return 0;
}

RoomDefinition* CWorldInterface::GetRoomType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfRoomTypes()
{
    return 0;
}

int32_t CWorldInterface::GetRoomTypeCapacity()
{
    return 0;
}

uint32_t CWorldInterface::GetRoomTypeChecksum()
{
    return 0;
}

uint8_t CWorldInterface::FindRoomTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

// Creature types have the same empty set, plus a second pair of lookups by base id further down.
uint8_t CWorldInterface::GetFirstCreatureTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetNextCreatureTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousCreatureTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetCreatureTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasCreatureType(uint8_t /*id*/)
{
    return 0;
}

// Null even for the ids that the functions above return, so an id from GetFirstCreatureTypeId
// still needs a null test after the lookup.
CreatureTypeData* CWorldInterface::GetCreatureType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfCreatureTypes()
{
    return 0;
}

int32_t CWorldInterface::GetCreatureTypeCapacity()
{
    return 0;
}

uint32_t CWorldInterface::GetCreatureTypeChecksum()
{
    return 0;
}

uint8_t CWorldInterface::FindCreatureTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

// Creature spells and Umbrex spells are two separate sets with separate result types, though both
// are empty here.
uint8_t CWorldInterface::GetFirstCreatureSpellTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetNextCreatureSpellTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousCreatureSpellTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetCreatureSpellTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasCreatureSpellType(uint8_t /*id*/)
{
    return 0;
}

CreatureSpellType* CWorldInterface::GetCreatureSpellType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfCreatureSpellTypes()
{
    return 0;
}

int32_t CWorldInterface::GetCreatureSpellTypeCapacity()
{
    return 0;
}

uint32_t CWorldInterface::GetCreatureSpellTypeChecksum()
{
    return 0;
}

uint8_t CWorldInterface::FindCreatureSpellTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

uint8_t CWorldInterface::GetFirstUmbrexSpellTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetNextUmbrexSpellTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousUmbrexSpellTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetUmbrexSpellTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasUmbrexSpellType(uint8_t /*id*/)
{
    return 0;
}

UmbrexSpellType* CWorldInterface::GetUmbrexSpellType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfUmbrexSpellTypes()
{
    return 0;
}

int32_t CWorldInterface::GetUmbrexSpellTypeCapacity()
{
    return 0;
}

uint32_t CWorldInterface::GetUmbrexSpellTypeChecksum()
{
    return 0;
}

uint8_t CWorldInterface::FindUmbrexSpellTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

// Door types: a capacity of 0 goes with the count of 0, so a table sized from
// GetDoorTypeCapacity() would have no entries.
uint8_t CWorldInterface::GetFirstDoorTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetNextDoorTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousDoorTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetDoorTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasDoorType(uint8_t /*id*/)
{
    return 0;
}

DoorTypeData* CWorldInterface::GetDoorType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfDoorTypes()
{
    return 0;
}

int32_t CWorldInterface::GetDoorTypeCapacity()
{
    return 0;
}

uint32_t CWorldInterface::GetDoorTypeChecksum()
{
    return 0;
}

uint8_t CWorldInterface::FindDoorTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

uint8_t CWorldInterface::GetFirstTrapTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetNextTrapTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousTrapTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetTrapTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasTrapType(uint8_t /*id*/)
{
    return 0;
}

TrapTypeData* CWorldInterface::GetTrapType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfTrapTypes()
{
    return 0;
}

int32_t CWorldInterface::GetTrapTypeCapacity()
{
    return 0;
}

uint32_t CWorldInterface::GetTrapTypeChecksum()
{
    return 0;
}

uint8_t CWorldInterface::FindTrapTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

uint8_t CWorldInterface::GetFirstObjectTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetNextObjectTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousObjectTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetObjectTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasObjectType(uint8_t /*id*/)
{
    return 0;
}

ObjectTypeData* CWorldInterface::GetObjectType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfObjectTypes()
{
    return 0;
}

int32_t CWorldInterface::GetObjectTypeCapacity()
{
    return 0;
}

uint32_t CWorldInterface::GetObjectTypeChecksum()
{
    return 0;
}

uint8_t CWorldInterface::FindObjectTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

uint8_t CWorldInterface::GetFirstShotTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetNextShotTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousShotTypeId(uint8_t /*id*/)
{
    return 0;
}

uint8_t CWorldInterface::GetShotTypeIdAt(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::HasShotType(uint8_t /*id*/)
{
    return 0;
}

ShotTypeData* CWorldInterface::GetShotType(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::GetNumberOfShotTypes()
{
    return 0;
}

int32_t CWorldInterface::GetShotTypeCapacity()
{
    return 0;
}

uint32_t CWorldInterface::GetShotTypeChecksum()
{
    return 0;
}

uint8_t CWorldInterface::FindShotTypeIdByOrder(int32_t /*order*/)
{
    return 0;
}

// Chained with the next function, order 3 gives base id 0, and base id 0 gives null.
uint8_t CWorldInterface::GetCreatureTypeBaseIdByOrder(int32_t /*order*/)
{
    return 0;
}

CreatureTypeData* CWorldInterface::GetCreatureTypeByBaseId(uint8_t /*id*/)
{
    return nullptr;
}

// Width and height are unsigned, so a bound written as width - 1 wraps from 0 to 4294967295. A
// test of the form x < width correctly lets no tile through.
uint32_t CWorldInterface::GetMapWidth()
{
    return 0;
}

uint32_t CWorldInterface::GetMapHeight()
{
    return 0;
}

// Null fits a map with no tiles, since IsPointOnMap answers 0 for each point as well.
MapElement* CWorldInterface::GetMapElementAtPoint(const CFixedVector& /*point*/)
{
    return nullptr;
}

MapElement* CWorldInterface::GetMapElement(int32_t /*x*/, int32_t /*y*/)
{
    return nullptr;
}

// There is no array behind this, so it must be tested for null before it is indexed by tile.
uint16_t* CWorldInterface::GetMapColourCodes()
{
    return nullptr;
}

int32_t CWorldInterface::ComputeTileColourCode(int32_t /*x*/, int32_t /*y*/)
{
    return 0;
}

// Nothing is stored: the 0 is a fixed answer, equal to that of ComputeTileColourCode for the same
// tile.
int32_t CWorldInterface::UpdateTileColourCode(int32_t /*x*/, int32_t /*y*/)
{
    return 0;
}

// The rectangle is not checked or clipped, so negative or oversized values are harmless in this
// body.
void CWorldInterface::UpdateColourCodesInRect(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/) {}

void CWorldInterface::SetWorldFlag1(int32_t /*value*/) {}

void CWorldInterface::SetWorldFlag2(int32_t /*value*/) {}

void CWorldInterface::RefreshColourCodesInRect(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/, int32_t /*highlight*/) {}

void CWorldInterface::RefreshTileColourCode(int32_t /*x*/, int32_t /*y*/, int32_t /*highlight*/) {}

int32_t CWorldInterface::IsTileOnMap(int32_t /*x*/, int32_t /*y*/)
{
    return 0;
}

int32_t CWorldInterface::IsPointOnMap(const CFixedVector& /*point*/)
{
    return 0;
}

// The 0 is a plain number, not an error mark. Whether the point lies on the map has to be asked
// through IsPointOnMap.
int32_t CWorldInterface::GetFloorHeightAtPoint(const CFixedVector& /*point*/)
{
    return 0;
}

// Not blocked does not mean usable: tile (4, 7) is reported here as not blocked, yet IsTileOnMap
// answers 0 for it. Callers need both tests.
int32_t CWorldInterface::IsTileBlocked(int32_t /*x*/, int32_t /*y*/)
{
    return 0;
}

int32_t CWorldInterface::IsPointBlocked(const CFixedVector& /*point*/)
{
    return 0;
}

// The element is not dereferenced, so null may be passed to this default.
int32_t CWorldInterface::IsMapElementSolid(const MapElement* /*element*/)
{
    return 0;
}

int32_t CWorldInterface::Spare133()
{
    return 0;
}

int32_t CWorldInterface::IsPointObstructed(const CFixedVector& /*point*/)
{
    return 0;
}

// The door pointer is left as it was, not set to null. A caller must look at the result first, or
// set its own variable to null before the call.
int32_t CWorldInterface::FindDoorOnTile(int32_t /*x*/, int32_t /*y*/, CDoor** /*door*/)
{
    return 0;
}

int32_t CWorldInterface::FindDoorAtPoint(const CFixedVector& /*point*/, CDoor** /*door*/)
{
    return 0;
}

int32_t CWorldInterface::IsRoomTile(int32_t /*x*/, int32_t /*y*/)
{
    return 0;
}

int32_t CWorldInterface::IsPlayersRoomTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/)
{
    return 0;
}

// This and the other Can functions for dropping, placing and casting answer 0, so each such action
// is refused whatever the player or type.
int32_t CWorldInterface::CanBuildRoomOnTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/, uint8_t /*roomType*/)
{
    return 0;
}

int32_t CWorldInterface::CanDropCreatureOnTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/, uint8_t /*creatureType*/)
{
    return 0;
}

int32_t CWorldInterface::CanDropObjectOnTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/, uint8_t /*objectType*/)
{
    return 0;
}

int32_t CWorldInterface::IsOwnedOpenTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/, int32_t /*reserved*/)
{
    return 0;
}

int32_t CWorldInterface::HasDoorOfTypeOnTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/)
{
    return 0;
}

int32_t CWorldInterface::IsDoorOnTileStill(int32_t /*x*/, int32_t /*y*/)
{
    return 0;
}

int32_t CWorldInterface::CanPlaceDoorOnTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/, int32_t /*anyOrientation*/)
{
    return 0;
}

int32_t CWorldInterface::HasTrapOfTypeOnTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/)
{
    return 0;
}

int32_t CWorldInterface::CanPlaceTrapOnTile(int32_t /*x*/, int32_t /*y*/, uint16_t /*player*/)
{
    return 0;
}

int32_t CWorldInterface::GetUmbrexSpellCategoryValue(uint8_t /*spell*/)
{
    return 0;
}

int32_t CWorldInterface::CanCastUmbrexSpellAtPoint(uint8_t /*spell*/, uint16_t /*player*/, int32_t /*value1*/, int32_t /*value2*/)
{
    return 0;
}

int32_t CWorldInterface::CanCastUmbrexSpellOnCreature(uint8_t /*spell*/, uint16_t /*player*/, int32_t /*value1*/, int32_t /*value2*/)
{
    return 0;
}

int32_t CWorldInterface::CanCastUmbrexSpellOnObject(uint8_t /*spell*/, uint16_t /*player*/, int32_t /*value1*/, int32_t /*value2*/)
{
    return 0;
}

// Null for each tag, including the one from GetLocalPlayerId(), so a lookup of the local player
// needs a null test too.
CPlayer* CWorldInterface::GetPlayer(uint16_t /*tag*/)
{
    return nullptr;
}

uint16_t CWorldInterface::GetLocalPlayerId()
{
    return 0;
}

void CWorldInterface::Spare154() {}

int32_t CWorldInterface::HasThingsInHand(uint16_t /*player*/)
{
    return 0;
}

int32_t CWorldInterface::GetNumberOfThingsInHand(uint16_t /*player*/)
{
    return 0;
}

// The thing variable is not written when the answer is 0, so its old content must not be used.
int32_t CWorldInterface::GetThingInHand(uint16_t /*player*/, int32_t /*index*/, uint16_t* /*thing*/)
{
    return 0;
}

int32_t CWorldInterface::IsThingInPlayersHand(uint16_t /*player*/, uint16_t /*thing*/)
{
    return 0;
}

// Answers 0 although GetNumberOfThingsInHand is also 0, so a refusal here must not be read as a
// full hand.
int32_t CWorldInterface::CanPickUpMore(uint16_t /*player*/)
{
    return 0;
}

// A walk over messages ends before its first step, because null comes back at once.
// FindNextMessageOfPlayer also gives null and does not read its argument.
PlayerMessage* CWorldInterface::FindFirstMessageOfPlayer(uint16_t /*player*/)
{
    return nullptr;
}

PlayerMessage* CWorldInterface::FindNextMessageOfPlayer(PlayerMessage* /*message*/)
{
    return nullptr;
}

PlayerMessage* CWorldInterface::GetMessageDefinition(int32_t /*id*/)
{
    return nullptr;
}

PlayerMessage* CWorldInterface::FindMessageByUniqueId(int32_t /*uniqueId*/)
{
    return nullptr;
}

void CWorldInterface::Spare165(int32_t /*player*/, int32_t /*shade*/, uint32_t /*colour*/) {}

uint8_t* CWorldInterface::GetCreaturesOnLevel()
{
    return nullptr;
}

int32_t CWorldInterface::GetWorldParameter(int32_t /*index*/)
{
    return 0;
}

// The value is dropped: after setting index 3 to 7, GetWorldParameter(3) still returns 0.
void CWorldInterface::SetWorldParameter(int32_t /*index*/, int32_t /*value*/) {}

// Unlike the door lookups, this does write its output, so the caller's variable is defined
// afterwards. A null out is allowed and comes back as null.
int32_t* CWorldInterface::GetWorldParameterValue(int32_t* out)
{
    if (out)
        *out = 0;
    return out;
}

int32_t CWorldInterface::GetWorldSetting(int32_t /*index*/)
{
    return 0;
}

void CWorldInterface::SetWorldSetting(int32_t /*index*/, int32_t /*value*/) {}

Battle* CWorldInterface::GetBattle(int32_t /*index*/)
{
    return nullptr;
}

// The 0 leads nowhere: GetBattle(0) is null, as it is for each other index.
int32_t CWorldInterface::GetNextBattleWithLocalMember(int32_t /*index*/)
{
    return 0;
}

// Water and lava share the id 0 here, which is also what GetFirstTerrainTypeId returns, so
// comparing ids can't tell them apart.
uint8_t CWorldInterface::GetWaterTerrainTypeId()
{
    return 0;
}

uint8_t CWorldInterface::GetLavaTerrainTypeId()
{
    return 0;
}

// The one answer in these defaults that is not 0 or null. It is 1 even for tiles that IsTileOnMap
// rejects, so keep it in mind before bringing it into line with its neighbours.
int32_t CWorldInterface::IsTileMarked(int32_t /*x*/, int32_t /*y*/)
{
    return 1;
}

CActionPoint* CWorldInterface::FindActionPointById(uint8_t /*id*/)
{
    return nullptr;
}

CEffectGenerator* CWorldInterface::FindEffectGeneratorById(uint8_t /*id*/)
{
    return nullptr;
}

int32_t CWorldInterface::Spare180()
{
    return 0;
}

int32_t CWorldInterface::GetLevelTextId(int32_t /*index*/)
{
    return 0;
}

int32_t CWorldInterface::IsInTimedArea(int32_t /*x*/, int32_t /*y*/)
{
    return 0;
}

int32_t CWorldInterface::IsTimedAreaActive(int32_t /*index*/)
{
    return 0;
}

// The whole record is replaced, so no field keeps an earlier value. The index is ignored, and a
// null out is skipped and returned as null.
TimedAreaRect* CWorldInterface::GetTimedArea(TimedAreaRect* out, int32_t /*index*/)
{
    if (out)
        *out = TimedAreaRect{};
    return out;
}

int32_t CWorldInterface::GetInitialSpecialsOnLevelCount()
{
    return 0;
}

// Looking this id up with GetCreatureType gives null, like any other id.
uint8_t CWorldInterface::GetHornedReaperTypeId()
{
    return 0;
}

void CWorldInterface::SetLevelObjective(int32_t /*index*/, int32_t /*value*/, int32_t /*byteValue*/) {}

int32_t CWorldInterface::HasPendingWorldEvent()
{
    return 0;
}

void CWorldInterface::ClearPendingWorldEvent() {}

CTremor* CWorldInterface::GetTremors()
{
    return nullptr;
}

// The start point is not copied into the result: out is reset whatever from and radius hold. The
// returned pointer is simply out, so a non-null result does not mean that a route was found.
CFixedVector* CWorldInterface::FindRoute(CFixedVector* out, const CFixedVector& /*from*/, int32_t /*radius*/)
{
    if (out)
        *out = CFixedVector{};
    return out;
}

// Answers 0 even when both points are the same, as neither is read.
int32_t CWorldInterface::IsPathClear(const CFixedVector& /*from*/, const CFixedVector& /*to*/, int32_t /*doorMode*/)
{
    return 0;
}

uint8_t CWorldInterface::GetPreviousRewardId(int32_t /*index*/)
{
    return 0;
}

uint8_t CWorldInterface::GetCurrentRewardId(int32_t /*index*/)
{
    return 0;
}

uint8_t CWorldInterface::GetLevelIntroOverrideKind(int32_t /*index*/)
{
    return 0;
}

uint16_t CWorldInterface::GetLevelIntroOverrideValue(int32_t /*index*/)
{
    return 0;
}

void CWorldInterface::Spare200() {}

// Null rather than an empty string, so it must be tested before it goes to a string function.
// SetLevelName keeps nothing, and the result stays null after it.
const char* CWorldInterface::GetLevelName()
{
    return nullptr;
}

void CWorldInterface::SetLevelName(const char* /*text*/) {}

int32_t CWorldInterface::IsLevelTimeUp()
{
    return 0;
}

// As a parameter the array is just a pointer, so the 3 documents the expected length and is not
// enforced by the compiler.
uint16_t CWorldInterface::FindThingNearPoint(CCreature* /*creature*/, const CFixedVector& /*viewPoint*/, const int16_t /*angles*/[3])
{
    return 0;
}

uint16_t CWorldInterface::FindTargetInSight(CCreature* /*creature*/, const CFixedVector& /*viewPoint*/, const int16_t /*angles*/[3], int32_t /*enemies*/)
{
    return 0;
}

uint16_t CWorldInterface::FindTargetInSightSimple(CCreature* /*creature*/, const CFixedVector& /*viewPoint*/, const int16_t /*angles*/[3])
{
    return 0;
}

int32_t CWorldInterface::GetLevelScore()
{
    return 0;
}

// The amount is not added: after a call with 50 both this and GetLevelScore return 0, and
// IsLevelScoreSet still answers 0.
int32_t CWorldInterface::AddToLevelScore(int32_t /*amount*/)
{
    return 0;
}

int32_t CWorldInterface::IsLevelScoreSet()
{
    return 0;
}

// A limit of 0 goes with IsLevelTimeUp answering 0, so in these defaults a zero limit does not
// count as time run out.
int32_t CWorldInterface::GetLevelTimeLimit()
{
    return 0;
}

uint8_t CWorldInterface::GetLastFlaggedActionPointId()
{
    return 0;
}

uint32_t CWorldInterface::GetMapGameTickLastUpdated()
{
    return 0;
}

// No flag is kept to flip, so IsContinualHeroInvasion answers 0 after one toggle, after two, and
// after SetContinualHeroInvasion(1).
void CWorldInterface::ToggleContinualHeroInvasion() {}

void CWorldInterface::SetContinualHeroInvasion(int32_t /*value*/) {}

int32_t CWorldInterface::IsContinualHeroInvasion()
{
    return 0;
}

// The special info getters stay at 0 whatever their setters were given, so these pairs can't carry
// a value from one caller to another.
uint16_t CWorldInterface::GetSpecialInfoPlayerId()
{
    return 0;
}

void CWorldInterface::SetSpecialInfoPlayerId(uint16_t /*player*/) {}

int32_t CWorldInterface::GetSpecialInfoMaximumSlaps()
{
    return 0;
}

void CWorldInterface::SetSpecialInfoMaximumSlaps(int32_t /*value*/) {}

uint8_t CWorldInterface::GetSpecialInfoNextRoomTypeId()
{
    return 0;
}

void CWorldInterface::SetSpecialInfoNextRoomTypeId(uint8_t /*id*/) {}
