/*
 * Declares the abstract class through which callers query and drive a game world, along with two
 * small records and a callback type used in its signatures. Calls are virtual, so a caller needs
 * only this header and a pointer to the interface, while the derived world supplies the state and
 * the work. Many operations form families: each kind of type table has the same set for stepping
 * through ids, looking up a record, counting and taking a checksum. Yes or no answers and success
 * codes travel as int32_t, players and things as 16-bit tags, and type ids as single bytes.
 */
#pragma once
// CWorldInterface: the one face of the world that the rest of the program
// sees. The player interface, the engine bridge, the computer player and the
// creature, room and thing code read the world through it and change it
// only through player commands.
//
// The operations are declared in their interface order; the comment before
// each gives its position. Positions 0 to 222 are declared here, 223 to 229
// by CWorld. Every operation that is not abstract has a default body that
// does nothing and answers 0, a null pointer or a cleared out record (177
// answers 1); the world overrides nearly all of them. The positions 133,
// 154, 165, 180 and 200 are spares that keep the default in the world too.
#include <cstdint>

#include "game/loop/GameManagerInterface.h"
#include "library/Vector.h"

// The signatures below use these types only through pointers and references, so incomplete
// declarations are enough and their headers stay out of this one. A source file that reads a field
// must include the defining header itself. Keep struct or class as in the definition: the
// Microsoft compiler puts the keyword into the mangled name, so a mismatch can end in an
// unresolved symbol at link time.
struct PlayerCommand;
// Operation 6 takes the packet by const reference. The world's random draws take the address of
// one shared seed, so machines stay in step only while they process the same turns in the same
// order; an extra draw on one machine shifts the draws that follow it.
struct TurnPacket;
// One tile of the map. In the invasion code it gives the terrain type, the head tag of the list of
// things on the tile, and the next tile of a room's chain. Lookups by point or tile are tested for
// null there before a field is read, and new callers need the same test.
struct MapElement;
// Operation 160 starts a walk over one player's messages and 161 continues it from the record last
// returned. Because 162 also returns free records, a non-null answer from it does not prove that
// the message is in use.
struct PlayerMessage;
// Operation 184 writes into a record the caller provides, so the caller needs the full definition
// to make one.
struct TimedAreaRect;
// Asking, reading and clearing are three separate operations: 190, 191 and 192. The record is
// handed out as a pointer to const, so a reader cannot alter it through that pointer.
struct PendingWorldEvent;
// Operation 193 returns a bare pointer without a count, so its signature does not tell a caller
// how far it may read.
struct CTremor;
struct Battle;
// Reached by type id, by tile, or by a point in world units. A tile is 4096 units wide, so the
// invasion code gets the tile from a point by shifting right by 12: x = 10240 lies in column 2.
// Passing world units to the tile version, or tiles to the point version, compiles in part
// unnoticed where plain integers are used.
struct TerrainDefinition;
// Describes a type of room, not a room standing in the level. The latter is a CRoom, which the
// invasion code finds from a map element and whose TypeId it compares with the hero gate ids.
struct RoomDefinition;
// Shared by the creatures of one type; the invasion code reads MaxGold, MaxHealth, Speed and
// TypeFlags from it. That code draws ids as Random(count) + 1, so with 30 types it draws 1 to 30,
// and it treats 0 in a party record as an empty place. It also checks each looked-up record for
// null before testing its hero flag.
struct CreatureTypeData;
// Creature spells and the spells of the next type have separate tables, yet both use a plain
// uint8_t id. The compiler cannot catch an id passed to the wrong family of operations.
struct CreatureSpellType;
struct UmbrexSpellType;
// The record for a type of door, looked up by a byte id; a single door in the level is a CDoor.
struct DoorTypeData;
struct TrapTypeData;
struct ObjectTypeData;
struct ShotTypeData;
class PlayerManager;
// Operation 152 finds a player by 16-bit tag, which is not the player's number. The invasion code
// looks up player 3 with FindLivePlayerByNumber and then passes on that player's TagId, or 0 if
// there is none. It also allows for a null answer from 152: without a hero side, a party invasion
// logs a message and ends.
class CPlayer;
// Operations 205 to 207 take a creature by pointer but answer with a 16-bit tag, which has to be
// looked up before use. CWorld::CreateTriggerCreature returns a new creature through an out
// pointer that it clears first, so after a failure the caller finds null there instead of an old
// value.
class CCreature;
// Operations 135 and 136 pass the door back through a pointer to a pointer, as their return value
// is an int32_t answer. Do not keep such a pointer across game turns: a party invasion calls Kill
// on the doors and traps listed on its arrival tile.
class CDoor;
// Found by a byte id through operation 178, and the answer can be null. A party invasion then
// arrives at (0, 0); otherwise it takes the corner of the point's middle tile, so column 5 and row
// 7 give x = 20480 and y = 28672.
class CActionPoint;
class CEffectGenerator;
class CEffect;

// A level objective: a 16-bit objective (a creature tag for most), a byte
// value and a further 32-bit word (the reached flag).
struct LevelObjective {
    // Where this holds a creature tag, it is a number to look up and not a pointer, so the record
    // does not keep the creature alive.
    uint16_t Objective = 0;
    // Holds 0 to 255, although operation 189 takes its byteValue as an int32_t. Keep arguments
    // within that range, since a plain narrowing of 300 would leave 44.
    uint8_t Value = 0;
    // Starts at 0, so a fresh record counts as not reached. Operation 187 gives a read-only view
    // of the record, while 188 gives a pointer through which this flag can be changed.
    int32_t Reached = 0;
};

// The view start tile, set when a saved game is read.
struct ViewStartTile {
    // Counted in tiles, not world units: column 10 begins at 10 * 4096 = 40960. The default (0, 0)
    // looks the same as a start on the first tile, so the values alone cannot show whether a start
    // was set. Operation 201 returns the record by value, and a copy taken before a load does not
    // follow the new level.
    uint16_t X = 0;
    uint16_t Y = 0;
};

// The loading callback: called with two progress values and its user value.
using WorldLoadingCallback = int32_t (*)(int32_t value1, int32_t value2, int32_t user);

// With the usual virtual tables, a call is bound to an operation's position, so the order of
// declaration is part of the contract. Inserting, removing or moving one shifts those after it,
// including the ones CWorld adds, and code built against the older order would call the wrong
// operation. The spares hold their positions for the same reason. A derived class must define
// every operation marked = 0 before it can be created; for the others a forgotten override goes
// unreported and the default answers. The virtual destructor lets a world be deleted through a
// pointer to this interface.
class CWorldInterface : public CGameManagerInterface {
public:
    // Runs only as part of building a derived object, since the abstract operations prevent
    // creating this class alone. The class adds no data members, so there is nothing here to set.
    // While a base constructor runs, virtual calls do not yet reach the derived world, so no
    // operation should be called from here expecting the world's answer.
    CWorldInterface() = default;

    /* 0 */ virtual ~CWorldInterface();
    /* 1 */ virtual int32_t Attach() = 0;
    /* 2 */ virtual void Detach() = 0;
    /* 3 */ virtual void RemovePlayerFromGame(const PlayerCommand& command, int32_t quit) = 0;
    /* 4 */ virtual PlayerManager* GetPlayerManager();
    /* 5 */ virtual int32_t HandlesCommand(int32_t type) = 0;
    /* 6 */ virtual int32_t ProcessGameTurn(const TurnPacket& packet) = 0;
    /* 7 */ virtual int32_t LoadLevel(const char* levelName) = 0;
    /* 8 */ virtual int32_t QuickSave() = 0;
    /* 9 */ virtual int32_t QuickLoad() = 0;
    /* 10 */ virtual int32_t SaveGame(const char* fileName) = 0;
    /* 11 */ virtual int32_t LoadSavedGame(const char* fileName) = 0;
    /* 12 */ virtual uint32_t GetGameSeed();
    /* 13 */ virtual uint32_t ComputeChecksum();
    /* 14 */ virtual void WriteWorldLog();
    /* 15 */ virtual int32_t GetPotentialManaGain();
    /* 16 */ virtual int32_t GetPotentialMaxMana();
    /* 17 */ virtual int32_t SetLoadingCallback(WorldLoadingCallback callback, int32_t user);
    /* 18 */ virtual void ClearLoadingCallback();
    /* 19 */ virtual int32_t IsGameOver() = 0;
    /* 20 */ virtual void SetGameOver(int32_t value) = 0;
    /* 21 */ virtual uint8_t GetFirstTerrainTypeId();
    /* 22 */ virtual uint8_t GetNextTerrainTypeId(uint8_t id);
    /* 23 */ virtual uint8_t GetPreviousTerrainTypeId(uint8_t id);
    /* 24 */ virtual uint8_t GetTerrainTypeIdAt(int32_t index);
    /* 25 */ virtual int32_t HasTerrainType(uint8_t id);
    /* 26 */ virtual TerrainDefinition* GetTerrainTypeAtPoint(const CFixedVector& point);
    /* 27 */ virtual TerrainDefinition* GetTerrainTypeAtTile(int32_t x, int32_t y);
    /* 28 */ virtual TerrainDefinition* GetTerrainType(uint8_t id);
    /* 29 */ virtual int32_t GetNumberOfTerrainTypes();
    /* 30 */ virtual int32_t GetTerrainTypeCapacity();
    /* 31 */ virtual uint32_t GetTerrainTypeChecksum();
    /* 32 */ virtual uint8_t FindTerrainTypeIdByOrder(int32_t order);
    /* 33 */ virtual uint8_t GetFirstRoomTypeId();
    /* 34 */ virtual uint8_t GetNextRoomTypeId(uint8_t id);
    /* 35 */ virtual uint8_t GetPreviousRoomTypeId(uint8_t id);
    /* 36 */ virtual uint8_t GetRoomTypeIdAt(int32_t index);
    /* 37 */ virtual int32_t HasRoomType(uint8_t id);
    /* 38 */ virtual RoomDefinition* GetRoomType(uint8_t id);
    /* 39 */ virtual int32_t GetNumberOfRoomTypes();
    /* 40 */ virtual int32_t GetRoomTypeCapacity();
    /* 41 */ virtual uint32_t GetRoomTypeChecksum();
    /* 42 */ virtual uint8_t FindRoomTypeIdByOrder(int32_t order);
    /* 43 */ virtual uint8_t GetFirstCreatureTypeId();
    /* 44 */ virtual uint8_t GetNextCreatureTypeId(uint8_t id);
    /* 45 */ virtual uint8_t GetPreviousCreatureTypeId(uint8_t id);
    /* 46 */ virtual uint8_t GetCreatureTypeIdAt(int32_t index);
    /* 47 */ virtual int32_t HasCreatureType(uint8_t id);
    /* 48 */ virtual CreatureTypeData* GetCreatureType(uint8_t id);
    /* 49 */ virtual int32_t GetNumberOfCreatureTypes();
    /* 50 */ virtual int32_t GetCreatureTypeCapacity();
    /* 51 */ virtual uint32_t GetCreatureTypeChecksum();
    /* 52 */ virtual uint8_t FindCreatureTypeIdByOrder(int32_t order);
    /* 53 */ virtual uint8_t GetFirstCreatureSpellTypeId();
    /* 54 */ virtual uint8_t GetNextCreatureSpellTypeId(uint8_t id);
    /* 55 */ virtual uint8_t GetPreviousCreatureSpellTypeId(uint8_t id);
    /* 56 */ virtual uint8_t GetCreatureSpellTypeIdAt(int32_t index);
    /* 57 */ virtual int32_t HasCreatureSpellType(uint8_t id);
    /* 58 */ virtual CreatureSpellType* GetCreatureSpellType(uint8_t id);
    /* 59 */ virtual int32_t GetNumberOfCreatureSpellTypes();
    /* 60 */ virtual int32_t GetCreatureSpellTypeCapacity();
    /* 61 */ virtual uint32_t GetCreatureSpellTypeChecksum();
    /* 62 */ virtual uint8_t FindCreatureSpellTypeIdByOrder(int32_t order);
    /* 63 */ virtual uint8_t GetFirstUmbrexSpellTypeId();
    /* 64 */ virtual uint8_t GetNextUmbrexSpellTypeId(uint8_t id);
    /* 65 */ virtual uint8_t GetPreviousUmbrexSpellTypeId(uint8_t id);
    /* 66 */ virtual uint8_t GetUmbrexSpellTypeIdAt(int32_t index);
    /* 67 */ virtual int32_t HasUmbrexSpellType(uint8_t id);
    /* 68 */ virtual UmbrexSpellType* GetUmbrexSpellType(uint8_t id);
    /* 69 */ virtual int32_t GetNumberOfUmbrexSpellTypes();
    /* 70 */ virtual int32_t GetUmbrexSpellTypeCapacity();
    /* 71 */ virtual uint32_t GetUmbrexSpellTypeChecksum();
    /* 72 */ virtual uint8_t FindUmbrexSpellTypeIdByOrder(int32_t order);
    /* 73 */ virtual uint8_t GetFirstDoorTypeId();
    /* 74 */ virtual uint8_t GetNextDoorTypeId(uint8_t id);
    /* 75 */ virtual uint8_t GetPreviousDoorTypeId(uint8_t id);
    /* 76 */ virtual uint8_t GetDoorTypeIdAt(int32_t index);
    /* 77 */ virtual int32_t HasDoorType(uint8_t id);
    /* 78 */ virtual DoorTypeData* GetDoorType(uint8_t id);
    /* 79 */ virtual int32_t GetNumberOfDoorTypes();
    /* 80 */ virtual int32_t GetDoorTypeCapacity();
    /* 81 */ virtual uint32_t GetDoorTypeChecksum();
    /* 82 */ virtual uint8_t FindDoorTypeIdByOrder(int32_t order);
    /* 83 */ virtual uint8_t GetFirstTrapTypeId();
    /* 84 */ virtual uint8_t GetNextTrapTypeId(uint8_t id);
    /* 85 */ virtual uint8_t GetPreviousTrapTypeId(uint8_t id);
    /* 86 */ virtual uint8_t GetTrapTypeIdAt(int32_t index);
    /* 87 */ virtual int32_t HasTrapType(uint8_t id);
    /* 88 */ virtual TrapTypeData* GetTrapType(uint8_t id);
    /* 89 */ virtual int32_t GetNumberOfTrapTypes();
    /* 90 */ virtual int32_t GetTrapTypeCapacity();
    /* 91 */ virtual uint32_t GetTrapTypeChecksum();
    /* 92 */ virtual uint8_t FindTrapTypeIdByOrder(int32_t order);
    /* 93 */ virtual uint8_t GetFirstObjectTypeId();
    /* 94 */ virtual uint8_t GetNextObjectTypeId(uint8_t id);
    /* 95 */ virtual uint8_t GetPreviousObjectTypeId(uint8_t id);
    /* 96 */ virtual uint8_t GetObjectTypeIdAt(int32_t index);
    /* 97 */ virtual int32_t HasObjectType(uint8_t id);
    /* 98 */ virtual ObjectTypeData* GetObjectType(uint8_t id);
    /* 99 */ virtual int32_t GetNumberOfObjectTypes();
    /* 100 */ virtual int32_t GetObjectTypeCapacity();
    /* 101 */ virtual uint32_t GetObjectTypeChecksum();
    /* 102 */ virtual uint8_t FindObjectTypeIdByOrder(int32_t order);
    /* 103 */ virtual uint8_t GetFirstShotTypeId();
    /* 104 */ virtual uint8_t GetNextShotTypeId(uint8_t id);
    /* 105 */ virtual uint8_t GetPreviousShotTypeId(uint8_t id);
    /* 106 */ virtual uint8_t GetShotTypeIdAt(int32_t index);
    /* 107 */ virtual int32_t HasShotType(uint8_t id);
    /* 108 */ virtual ShotTypeData* GetShotType(uint8_t id);
    /* 109 */ virtual int32_t GetNumberOfShotTypes();
    /* 110 */ virtual int32_t GetShotTypeCapacity();
    /* 111 */ virtual uint32_t GetShotTypeChecksum();
    /* 112 */ virtual uint8_t FindShotTypeIdByOrder(int32_t order);
    /* 113 */ virtual uint8_t GetCreatureTypeBaseIdByOrder(int32_t order);
    /* 114 */ virtual CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id);
    /* 115 */ virtual uint32_t GetMapWidth();
    /* 116 */ virtual uint32_t GetMapHeight();
    /* 117 */ virtual MapElement* GetMapElementAtPoint(const CFixedVector& point);
    /* 118 */ virtual MapElement* GetMapElement(int32_t x, int32_t y);
    /* 119 */ virtual uint16_t* GetMapColourCodes();
    /* 120 */ virtual int32_t ComputeTileColourCode(int32_t x, int32_t y);
    /* 121 */ virtual int32_t UpdateTileColourCode(int32_t x, int32_t y);
    /* 122 */ virtual void UpdateColourCodesInRect(int32_t x, int32_t y, int32_t width, int32_t height);
    /* 123 */ virtual void SetWorldFlag1(int32_t value);
    /* 124 */ virtual void SetWorldFlag2(int32_t value);
    /* 125 */ virtual void RefreshColourCodesInRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t highlight);
    /* 126 */ virtual void RefreshTileColourCode(int32_t x, int32_t y, int32_t highlight);
    /* 127 */ virtual int32_t IsTileOnMap(int32_t x, int32_t y);
    /* 128 */ virtual int32_t IsPointOnMap(const CFixedVector& point);
    /* 129 */ virtual int32_t GetFloorHeightAtPoint(const CFixedVector& point);
    /* 130 */ virtual int32_t IsTileBlocked(int32_t x, int32_t y);
    /* 131 */ virtual int32_t IsPointBlocked(const CFixedVector& point);
    /* 132 */ virtual int32_t IsMapElementSolid(const MapElement* element);
    /* 133 */ virtual int32_t Spare133();
    /* 134 */ virtual int32_t IsPointObstructed(const CFixedVector& point);
    /* 135 */ virtual int32_t FindDoorOnTile(int32_t x, int32_t y, CDoor** door);
    /* 136 */ virtual int32_t FindDoorAtPoint(const CFixedVector& point, CDoor** door);
    /* 137 */ virtual int32_t IsRoomTile(int32_t x, int32_t y);
    /* 138 */ virtual int32_t IsPlayersRoomTile(int32_t x, int32_t y, uint16_t player);
    /* 139 */ virtual int32_t CanBuildRoomOnTile(int32_t x, int32_t y, uint16_t player, uint8_t roomType);
    /* 140 */ virtual int32_t CanDropCreatureOnTile(int32_t x, int32_t y, uint16_t player, uint8_t creatureType);
    /* 141 */ virtual int32_t CanDropObjectOnTile(int32_t x, int32_t y, uint16_t player, uint8_t objectType);
    /* 142 */ virtual int32_t IsOwnedOpenTile(int32_t x, int32_t y, uint16_t player, int32_t reserved);
    /* 143 */ virtual int32_t HasDoorOfTypeOnTile(int32_t x, int32_t y, uint16_t player);
    /* 144 */ virtual int32_t IsDoorOnTileStill(int32_t x, int32_t y);
    /* 145 */ virtual int32_t CanPlaceDoorOnTile(int32_t x, int32_t y, uint16_t player, int32_t anyOrientation);
    /* 146 */ virtual int32_t HasTrapOfTypeOnTile(int32_t x, int32_t y, uint16_t player);
    /* 147 */ virtual int32_t CanPlaceTrapOnTile(int32_t x, int32_t y, uint16_t player);
    /* 148 */ virtual int32_t GetUmbrexSpellCategoryValue(uint8_t spell);
    /* 149 */ virtual int32_t CanCastUmbrexSpellAtPoint(uint8_t spell, uint16_t player, int32_t value1, int32_t value2);
    /* 150 */ virtual int32_t CanCastUmbrexSpellOnCreature(uint8_t spell, uint16_t player, int32_t value1, int32_t value2);
    /* 151 */ virtual int32_t CanCastUmbrexSpellOnObject(uint8_t spell, uint16_t player, int32_t value1, int32_t value2);
    /* 152 */ virtual CPlayer* GetPlayer(uint16_t tag);
    /* 153 */ virtual uint16_t GetLocalPlayerId();
    /* 154 */ virtual void Spare154();
    /* 155 */ virtual int32_t HasThingsInHand(uint16_t player);
    /* 156 */ virtual int32_t GetNumberOfThingsInHand(uint16_t player);
    /* 157 */ virtual int32_t GetThingInHand(uint16_t player, int32_t index, uint16_t* thing);
    /* 158 */ virtual int32_t IsThingInPlayersHand(uint16_t player, uint16_t thing);
    /* 159 */ virtual int32_t CanPickUpMore(uint16_t player);
    /* 160 */ virtual PlayerMessage* FindFirstMessageOfPlayer(uint16_t player);
    /* 161 */ virtual PlayerMessage* FindNextMessageOfPlayer(PlayerMessage* message);
    // The queue's record with that Id (1..255), live or free.
    /* 162 */ virtual PlayerMessage* GetMessageDefinition(int32_t id);
    /* 163 */ virtual PlayerMessage* FindMessageByUniqueId(int32_t uniqueId);
    /* 164 */ virtual uint32_t GetPlayerColour(uint16_t player, int32_t shade) = 0;
    /* 165 */ virtual void Spare165(int32_t player, int32_t shade, uint32_t colour);
    /* 166 */ virtual uint32_t GetFlashingColour(int32_t shade) = 0;
    /* 167 */ virtual uint8_t* GetCreaturesOnLevel();
    /* 168 */ virtual int32_t GetWorldParameter(int32_t index);
    /* 169 */ virtual void SetWorldParameter(int32_t index, int32_t value);
    /* 170 */ virtual int32_t* GetWorldParameterValue(int32_t* out);
    /* 171 */ virtual int32_t GetWorldSetting(int32_t index);
    /* 172 */ virtual void SetWorldSetting(int32_t index, int32_t value);
    /* 173 */ virtual Battle* GetBattle(int32_t index);
    /* 174 */ virtual int32_t GetNextBattleWithLocalMember(int32_t index);
    /* 175 */ virtual uint8_t GetWaterTerrainTypeId();
    /* 176 */ virtual uint8_t GetLavaTerrainTypeId();
    /* 177 */ virtual int32_t IsTileMarked(int32_t x, int32_t y);
    /* 178 */ virtual CActionPoint* FindActionPointById(uint8_t id);
    /* 179 */ virtual CEffectGenerator* FindEffectGeneratorById(uint8_t id);
    /* 180 */ virtual int32_t Spare180();
    /* 181 */ virtual int32_t GetLevelTextId(int32_t index);
    /* 182 */ virtual int32_t IsInTimedArea(int32_t x, int32_t y);
    /* 183 */ virtual int32_t IsTimedAreaActive(int32_t index);
    /* 184 */ virtual TimedAreaRect* GetTimedArea(TimedAreaRect* out, int32_t index);
    /* 185 */ virtual int32_t GetInitialSpecialsOnLevelCount();
    /* 186 */ virtual uint8_t GetHornedReaperTypeId();
    /* 187 */ virtual const LevelObjective* GetLevelObjective(int32_t index) = 0;
    /* 188 */ virtual LevelObjective* GetLevelObjectiveForUpdate(int32_t index) = 0;
    /* 189 */ virtual void SetLevelObjective(int32_t index, int32_t value, int32_t byteValue);
    /* 190 */ virtual int32_t HasPendingWorldEvent();
    /* 191 */ virtual const PendingWorldEvent* GetPendingWorldEvent() = 0;
    /* 192 */ virtual void ClearPendingWorldEvent();
    /* 193 */ virtual CTremor* GetTremors();
    /* 194 */ virtual CFixedVector* FindRoute(CFixedVector* out, const CFixedVector& from, int32_t radius);
    /* 195 */ virtual int32_t IsPathClear(const CFixedVector& from, const CFixedVector& to, int32_t doorMode);
    /* 196 */ virtual uint8_t GetPreviousRewardId(int32_t index);
    /* 197 */ virtual uint8_t GetCurrentRewardId(int32_t index);
    /* 198 */ virtual uint8_t GetLevelIntroOverrideKind(int32_t index);
    /* 199 */ virtual uint16_t GetLevelIntroOverrideValue(int32_t index);
    /* 200 */ virtual void Spare200();
    /* 201 */ virtual ViewStartTile GetViewStartTile() = 0;
    /* 202 */ virtual const char* GetLevelName();
    /* 203 */ virtual void SetLevelName(const char* text);
    /* 204 */ virtual int32_t IsLevelTimeUp();
    /* 205 */ virtual uint16_t FindThingNearPoint(CCreature* creature, const CFixedVector& viewPoint, const int16_t angles[3]);
    /* 206 */ virtual uint16_t FindTargetInSight(CCreature* creature, const CFixedVector& viewPoint, const int16_t angles[3], int32_t enemies);
    /* 207 */ virtual uint16_t FindTargetInSightSimple(CCreature* creature, const CFixedVector& viewPoint, const int16_t angles[3]);
    /* 208 */ virtual int32_t GetLevelScore();
    /* 209 */ virtual int32_t AddToLevelScore(int32_t amount);
    /* 210 */ virtual int32_t IsLevelScoreSet();
    /* 211 */ virtual int32_t GetLevelTimeLimit();
    /* 212 */ virtual uint8_t GetLastFlaggedActionPointId();
    /* 213 */ virtual uint32_t GetMapGameTickLastUpdated();
    /* 214 */ virtual void ToggleContinualHeroInvasion();
    /* 215 */ virtual void SetContinualHeroInvasion(int32_t value);
    /* 216 */ virtual int32_t IsContinualHeroInvasion();
    /* 217 */ virtual uint16_t GetSpecialInfoPlayerId();
    /* 218 */ virtual void SetSpecialInfoPlayerId(uint16_t player);
    /* 219 */ virtual int32_t GetSpecialInfoMaximumSlaps();
    /* 220 */ virtual void SetSpecialInfoMaximumSlaps(int32_t value);
    /* 221 */ virtual uint8_t GetSpecialInfoNextRoomTypeId();
    /* 222 */ virtual void SetSpecialInfoNextRoomTypeId(uint8_t id);
};
