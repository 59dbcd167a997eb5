#pragma once
// CWorld: the deterministic game world. One object owns the managers of
// things, players and rooms, the tile map, the nine definition tables, the
// command table, the player message queue, the level's triggers and the
// level's own state, and advances them all by one game turn at a time.
//
// It is one of the four interfaces the game manager connects: attached at
// the start of a game, given one turn packet per game turn, asked for its
// random seed and checksum for the synchronisation check, detached at the
// end. Everything else reads the world through CWorldInterface and changes
// it only through player commands.
//
// The world changes only inside ProcessGameTurn (or ExecuteCommand called
// from inside a turn); every random draw uses Random with GameSeed. Two
// inputs stay local and outside the checksum: the real-time expiry of the
// pending world event and the clock notices (skipped in multiplayer).
//
// The operations are spread over files by family: World.cpp (construction,
// attach, detach, leaving players), WorldTurn.cpp (the game turn),
// WorldCommands.cpp (the command and level-variable tables),
// WorldQueries.cpp (the interface's level-state queries), WorldNotices.cpp,
// WorldBattles.cpp, WorldLevelEvents.cpp and WorldChecksum.cpp. Other game
// issues add their families in files of their own (definition tables,
// map queries, level load, commands, saved games).
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/players/ResearchOrder.h"
#include "game/rooms/RoomManager.h"
#include "game/things/ThingManager.h"
#include "game/world/Battle.h"
#include "game/world/GlobalVariables.h"
#include "game/world/InvasionParty.h"
#include "game/world/LevelEvents.h"
#include "game/world/Map.h"
#include "game/world/ResourceReference.h"
#include "game/world/TriggerIndex.h"
#include "game/world/TriggerNode.h"
#include "game/world/TriggerScope.h"
#include "game/world/WorldDataReader.h"
#include "game/world/WorldInterface.h"
#include "game/world/WorldSacrifice.h"
#include "game/world/WorldTypeTable.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/Surface.h"
#include "sound/SoundSystem.h"

struct GameMessage;
struct PlayerCommand;
struct TurnPacket;
class CWorld;

inline constexpr int32_t kWorldCommandCount = 138;       // command types 0..137
inline constexpr int32_t kSacrificeCombinationCount = 128;
inline constexpr int32_t kTriggerFlagCount = 128;
inline constexpr int32_t kTriggerTimerCount = 16;
// A tree walk stops after this many node visits (a chain that leads back
// to itself through enabled nodes would never end).
inline constexpr int32_t kTriggerWalkVisitLimit = 65536;
// The first word of the trigger block of saved games.
inline constexpr int32_t kTriggerBlockMagic = 210;
// Kinds of the one-line reports a trigger node makes once per level.
inline constexpr uint8_t kTriggerReportUnhandled = 0x1;   // a type no scope handles
inline constexpr uint8_t kTriggerReportBadIndex = 0x2;    // a flag, timer, party or player out of range
inline constexpr int32_t kCreatureOnLevelCount = 256;
inline constexpr int32_t kLevelNameLength = 32;
inline constexpr int32_t kLevelTextCount = 20;
inline constexpr int32_t kLevelTextBytes = 512;
inline constexpr int32_t kLevelTitleLength = 32;
inline constexpr int32_t kLevelTextIdCount = 7;
inline constexpr int32_t kRewardIdCount = 5;
inline constexpr int32_t kLevelIntroOverrideCount = 8;
inline constexpr int32_t kLevelObjectiveCount = 6;
inline constexpr int32_t kWorldParameterCount = 9;
inline constexpr int32_t kWorldSettingCount = 5;
inline constexpr int32_t kWorldTextureCount = 13;
inline constexpr int32_t kGeneratedSpecialFirstType = 117;   // object types 117..128
inline constexpr int32_t kGeneratedSpecialTypeCount = 12;
inline constexpr int32_t kLevelStateSize = 122;              // the level-state block of saved games

// World status byte.
inline constexpr uint8_t kWorldOpened = 0x01;
inline constexpr uint8_t kWorldResourceHeadersLoaded = 0x02;
inline constexpr uint8_t kWorldResourceTypesLoaded = 0x04;
inline constexpr uint8_t kWorldResourceLevelLoaded = 0x08;
inline constexpr uint8_t kWorldResourceDataValidated = 0x10;
inline constexpr uint8_t kWorldResourceDataValid = 0x20;
inline constexpr uint8_t kWorldLoadingLevel = 0x40;
inline constexpr uint8_t kWorldReadingSavedGame = 0x80;

// Level option byte.
inline constexpr uint8_t kLevelOptionAnger = 0x01;
inline constexpr uint8_t kLevelOptionAllMessages = 0x02;
inline constexpr uint8_t kLevelOptionBit2 = 0x04;
inline constexpr uint8_t kLevelOptionTimeUp = 0x08;
// Quiets a creature's arrival and leaving: no hero arrival sound, among
// others.
inline constexpr uint8_t kLevelOptionQuiet = 0x40;

// A command handler: a world operation given the command record; nonzero
// when done, 0 when refused.
using WorldCommandHandler = int32_t (CWorld::*)(const PlayerCommand& command);

// The target of an Umbrex spell check: a point (world units) for the point
// checks, a thing's tag for the thing checks.
struct UmbrexSpellTarget {
    CFixedVector Point;
    uint16_t Thing = 0;
};

// An Umbrex spell target check: a world operation given the casting
// player's tag, the check flags and the target; 1 allowed, 0 refused.
using UmbrexSpellCheck = int32_t (CWorld::*)(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
inline constexpr int32_t kUmbrexSpellCheckCountA = 6;
inline constexpr int32_t kUmbrexSpellCheckCountB = 7;
// Check flags: the target tile must carry this machine's reveal mark; the
// creature checks of table B's entries 1 and 2 swap their meanings.
inline constexpr int32_t kSpellCheckRevealed = 0x2;
inline constexpr int32_t kSpellCheckSwap = 0x4;

// One record of the static command list; the list ends with type 0.
struct WorldCommandEntry {
    int32_t Type;
    WorldCommandHandler Handler;
};

// A level-variable record as the setters see it.
struct LevelVariableRecord {
    int32_t Id = 0;
    int32_t A = 0;
    int32_t B = 0;
    int32_t C = 0;
};

using LevelVariableSetter = int32_t (CWorld::*)(const LevelVariableRecord& record);

// One record of the static level-variable list; the list ends with id 0.
struct LevelVariableEntry {
    int32_t Id;
    LevelVariableSetter Setter;
};

// The static lists, filled by the issues that build the commands and the
// level variables (WorldCommandList.cpp, LevelVariableList.cpp).
extern const WorldCommandEntry WorldCommandList[];
extern const LevelVariableEntry LevelVariableList[];

// A level intro override: a kind byte and a 16-bit value.
struct LevelIntroOverride {
    uint8_t Kind = 0;
    uint16_t Value = 0;
};

// The tags of the neutral player (number 2) and of the hero side (number
// 1), set when the level's players are created.
extern uint16_t NeutralPlayerId;
extern uint16_t GoodPlayerId;

// The player colours: 8 player numbers x 3 shades of 32-bit colours,
// filled by the player code.
extern uint32_t PlayerColours[8][3];

// The world that code without a world at hand uses: the one the managers
// were last initialised for (null after detach).
CWorld* GetCurrentWorld();
void SetCurrentWorld(CWorld* world);

// The front end's 3-D scene takes a level that finished loading while the
// scene runs as a level (the game settings' FrontEndActive). The front end
// installs it; null (the default) takes nothing.
using FrontEndSceneHook = void (*)(CWorld* world);
void SetFrontEndSceneHook(FrontEndSceneHook hook);

class CWorld : public CWorldInterface {
public:
    CWorld();
    ~CWorld() override;

    // 1 Attach, 2 Detach, 3 RemovePlayerFromGame (World.cpp).
    int32_t Attach() override;
    void Detach() override;
    void RemovePlayerFromGame(const PlayerCommand& command, int32_t quit) override;
    // 4
    PlayerManager* GetPlayerManager() override { return &Players; }
    // 5 (WorldCommands.cpp)
    int32_t HandlesCommand(int32_t type) override;
    // 6 (WorldTurn.cpp)
    int32_t ProcessGameTurn(const TurnPacket& packet) override;
    // 7 (WorldLevelLoad.cpp); 8-11: saved games (WorldSave.cpp).
    int32_t LoadLevel(const char* levelName) override;
    int32_t QuickSave() override;
    int32_t QuickLoad() override;
    int32_t SaveGame(const char* fileName) override;
    int32_t LoadSavedGame(const char* fileName) override;
    // 12, 13 (WorldChecksum.cpp), 15, 16, 19, 20
    uint32_t GetGameSeed() override { return GameSeed; }
    uint32_t ComputeChecksum() override;
    // 14 (WorldLog.cpp): the world log, through the world log's sink.
    void WriteWorldLog() override;
    int32_t GetPotentialManaGain() override { return PotentialManaGain; }
    int32_t GetPotentialMaxMana() override { return PotentialMaxMana; }
    // 17, 18 (WorldLevelLoad.cpp): 0 and nothing changed when a callback
    // is already set.
    int32_t SetLoadingCallback(WorldLoadingCallback callback, int32_t user) override;
    void ClearLoadingCallback() override;
    int32_t IsGameOver() override { return GameOver; }
    void SetGameOver(int32_t value) override { GameOver = value; }

    // 115-147, 177, 194, 195, 213: the tile map (WorldMapQueries.cpp).
    uint32_t GetMapWidth() override;
    uint32_t GetMapHeight() override;
    MapElement* GetMapElementAtPoint(const CFixedVector& point) override;
    MapElement* GetMapElement(int32_t x, int32_t y) override;
    uint16_t* GetMapColourCodes() override;
    int32_t ComputeTileColourCode(int32_t x, int32_t y) override;
    int32_t UpdateTileColourCode(int32_t x, int32_t y) override;
    void UpdateColourCodesInRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetWorldFlag1(int32_t value) override { WorldFlag1 = value; }
    void SetWorldFlag2(int32_t value) override { WorldFlag2 = value; }
    void RefreshColourCodesInRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t highlight) override;
    void RefreshTileColourCode(int32_t x, int32_t y, int32_t highlight) override;
    int32_t IsTileOnMap(int32_t x, int32_t y) override;
    int32_t IsPointOnMap(const CFixedVector& point) override;
    int32_t GetFloorHeightAtPoint(const CFixedVector& point) override;
    int32_t IsTileBlocked(int32_t x, int32_t y) override;
    int32_t IsPointBlocked(const CFixedVector& point) override;
    int32_t IsMapElementSolid(const MapElement* element) override;
    int32_t IsPointObstructed(const CFixedVector& point) override;
    int32_t FindDoorOnTile(int32_t x, int32_t y, CDoor** door) override;
    int32_t FindDoorAtPoint(const CFixedVector& point, CDoor** door) override;
    int32_t IsRoomTile(int32_t x, int32_t y) override;
    int32_t IsPlayersRoomTile(int32_t x, int32_t y, uint16_t player) override;
    int32_t CanBuildRoomOnTile(int32_t x, int32_t y, uint16_t player, uint8_t roomType) override;
    int32_t CanDropCreatureOnTile(int32_t x, int32_t y, uint16_t player, uint8_t creatureType) override;
    int32_t CanDropObjectOnTile(int32_t x, int32_t y, uint16_t player, uint8_t objectType) override;
    int32_t IsOwnedOpenTile(int32_t x, int32_t y, uint16_t player, int32_t reserved) override;
    int32_t HasDoorOfTypeOnTile(int32_t x, int32_t y, uint16_t player) override;
    int32_t IsDoorOnTileStill(int32_t x, int32_t y) override;
    int32_t CanPlaceDoorOnTile(int32_t x, int32_t y, uint16_t player, int32_t anyOrientation) override;
    int32_t HasTrapOfTypeOnTile(int32_t x, int32_t y, uint16_t player) override;
    int32_t CanPlaceTrapOnTile(int32_t x, int32_t y, uint16_t player) override;
    int32_t IsTileMarked(int32_t x, int32_t y) override;
    CFixedVector* FindRoute(CFixedVector* out, const CFixedVector& from, int32_t radius) override;
    int32_t IsPathClear(const CFixedVector& from, const CFixedVector& to, int32_t doorMode) override;
    uint32_t GetMapGameTickLastUpdated() override { return Map.GameTickLastUpdated; }

    // 152-176, 178-193, 196-204, 208-212, 214-222 (WorldQueries.cpp,
    // WorldBattles.cpp, WorldLevelEvents.cpp)
    CPlayer* GetPlayer(uint16_t tag) override;
    uint16_t GetLocalPlayerId() override { return LocalPlayerId; }
    int32_t HasThingsInHand(uint16_t player) override;
    int32_t GetNumberOfThingsInHand(uint16_t player) override;
    int32_t GetThingInHand(uint16_t player, int32_t index, uint16_t* thing) override;
    int32_t IsThingInPlayersHand(uint16_t player, uint16_t thing) override;
    int32_t CanPickUpMore(uint16_t player) override;
    PlayerMessage* FindFirstMessageOfPlayer(uint16_t player) override;
    PlayerMessage* FindNextMessageOfPlayer(PlayerMessage* message) override;
    PlayerMessage* GetMessageDefinition(int32_t id) override;
    PlayerMessage* FindMessageByUniqueId(int32_t uniqueId) override;
    uint32_t GetPlayerColour(uint16_t player, int32_t shade) override;
    uint32_t GetFlashingColour(int32_t shade) override;
    uint8_t* GetCreaturesOnLevel() override { return CreatureOnLevelStorage; }
    int32_t GetWorldParameter(int32_t index) override;
    void SetWorldParameter(int32_t index, int32_t value) override;
    int32_t* GetWorldParameterValue(int32_t* out) override;
    int32_t GetWorldSetting(int32_t index) override;
    void SetWorldSetting(int32_t index, int32_t value) override;
    Battle* GetBattle(int32_t index) override;
    int32_t GetNextBattleWithLocalMember(int32_t index) override;
    uint8_t GetWaterTerrainTypeId() override { return WaterTerrainTypeId; }
    uint8_t GetLavaTerrainTypeId() override { return LavaTerrainTypeId; }
    CActionPoint* FindActionPointById(uint8_t id) override;   // the patrols call it FindActionPoint
    CEffectGenerator* FindEffectGeneratorById(uint8_t id) override;
    int32_t GetLevelTextId(int32_t index) override;
    int32_t IsInTimedArea(int32_t x, int32_t y) override;
    int32_t IsTimedAreaActive(int32_t index) override;
    TimedAreaRect* GetTimedArea(TimedAreaRect* out, int32_t index) override;
    int32_t GetInitialSpecialsOnLevelCount() override { return InitialSpecialsOnLevelCount; }
    uint8_t GetHornedReaperTypeId() override { return HornedReaperTypeId; }
    const LevelObjective* GetLevelObjective(int32_t index) override;
    LevelObjective* GetLevelObjectiveForUpdate(int32_t index) override;
    void SetLevelObjective(int32_t index, int32_t value, int32_t byteValue) override;
    int32_t HasPendingWorldEvent() override;
    const PendingWorldEvent* GetPendingWorldEvent() override { return &PendingEvent; }
    void ClearPendingWorldEvent() override;
    CTremor* GetTremors() override { return Tremors; }
    uint8_t GetPreviousRewardId(int32_t index) override;
    uint8_t GetCurrentRewardId(int32_t index) override;
    uint8_t GetLevelIntroOverrideKind(int32_t index) override;
    uint16_t GetLevelIntroOverrideValue(int32_t index) override;
    ViewStartTile GetViewStartTile() override { return ViewStart; }
    const char* GetLevelName() override { return LevelName; }
    void SetLevelName(const char* text) override;
    int32_t IsLevelTimeUp() override { return (LevelOptionByte & kLevelOptionTimeUp) ? 1 : 0; }   // the end of game calls it IsOptionBit3Set
    int32_t GetLevelScore() override { return LevelScore; }
    int32_t AddToLevelScore(int32_t amount) override;
    int32_t IsLevelScoreSet() override { return LevelScoreSet; }
    int32_t GetLevelTimeLimit() override { return LevelTimeLimit; }
    uint8_t GetLastFlaggedActionPointId() override;
    void ToggleContinualHeroInvasion() override { bContinualHeroInvasion = bContinualHeroInvasion ? 0 : 1; }
    void SetContinualHeroInvasion(int32_t value) override { bContinualHeroInvasion = value; }
    int32_t IsContinualHeroInvasion() override { return bContinualHeroInvasion; }
    uint16_t GetSpecialInfoPlayerId() override { return SpecialInfoPlayerId; }
    void SetSpecialInfoPlayerId(uint16_t player) override { SpecialInfoPlayerId = player; }
    int32_t GetSpecialInfoMaximumSlaps() override { return SpecialInfoMaximumSlaps; }
    void SetSpecialInfoMaximumSlaps(int32_t value) override { SpecialInfoMaximumSlaps = value; }
    uint8_t GetSpecialInfoNextRoomTypeId() override { return SpecialInfoNextRoomTypeId; }
    void SetSpecialInfoNextRoomTypeId(uint8_t id) override { SpecialInfoNextRoomTypeId = id; }

    // 21-114: the nine definition tables (WorldDefinitions.cpp).
    uint8_t GetFirstTerrainTypeId() override;
    uint8_t GetNextTerrainTypeId(uint8_t id) override;
    uint8_t GetPreviousTerrainTypeId(uint8_t id) override;
    uint8_t GetTerrainTypeIdAt(int32_t index) override;
    int32_t HasTerrainType(uint8_t id) override;
    TerrainDefinition* GetTerrainTypeAtPoint(const CFixedVector& point) override;   // elsewhere called GetTerrainDefinitionAtPoint
    TerrainDefinition* GetTerrainTypeAtTile(int32_t x, int32_t y) override;   // elsewhere called GetTerrainDefinitionAtTile
    TerrainDefinition* GetTerrainType(uint8_t id) override;   // elsewhere called GetTerrainDefinition
    int32_t GetNumberOfTerrainTypes() override;
    int32_t GetTerrainTypeCapacity() override;
    uint32_t GetTerrainTypeChecksum() override;
    uint8_t FindTerrainTypeIdByOrder(int32_t order) override;
    uint8_t GetFirstRoomTypeId() override;
    uint8_t GetNextRoomTypeId(uint8_t id) override;
    uint8_t GetPreviousRoomTypeId(uint8_t id) override;
    uint8_t GetRoomTypeIdAt(int32_t index) override;
    int32_t HasRoomType(uint8_t id) override;
    RoomDefinition* GetRoomType(uint8_t id) override;   // elsewhere called GetRoomDefinition
    int32_t GetNumberOfRoomTypes() override;
    int32_t GetRoomTypeCapacity() override;
    uint32_t GetRoomTypeChecksum() override;
    uint8_t FindRoomTypeIdByOrder(int32_t order) override;
    uint8_t GetFirstCreatureTypeId() override;
    uint8_t GetNextCreatureTypeId(uint8_t id) override;
    uint8_t GetPreviousCreatureTypeId(uint8_t id) override;
    uint8_t GetCreatureTypeIdAt(int32_t index) override;
    int32_t HasCreatureType(uint8_t id) override;
    CreatureTypeData* GetCreatureType(uint8_t id) override;   // the thing manager calls it LookUpCreatureType
    int32_t GetNumberOfCreatureTypes() override;
    int32_t GetCreatureTypeCapacity() override;
    uint32_t GetCreatureTypeChecksum() override;
    uint8_t FindCreatureTypeIdByOrder(int32_t order) override;
    uint8_t GetFirstCreatureSpellTypeId() override;
    uint8_t GetNextCreatureSpellTypeId(uint8_t id) override;
    uint8_t GetPreviousCreatureSpellTypeId(uint8_t id) override;
    uint8_t GetCreatureSpellTypeIdAt(int32_t index) override;
    int32_t HasCreatureSpellType(uint8_t id) override;
    CreatureSpellType* GetCreatureSpellType(uint8_t id) override;
    int32_t GetNumberOfCreatureSpellTypes() override;
    int32_t GetCreatureSpellTypeCapacity() override;
    uint32_t GetCreatureSpellTypeChecksum() override;
    uint8_t FindCreatureSpellTypeIdByOrder(int32_t order) override;
    uint8_t GetFirstUmbrexSpellTypeId() override;
    uint8_t GetNextUmbrexSpellTypeId(uint8_t id) override;
    uint8_t GetPreviousUmbrexSpellTypeId(uint8_t id) override;
    uint8_t GetUmbrexSpellTypeIdAt(int32_t index) override;
    int32_t HasUmbrexSpellType(uint8_t id) override;
    UmbrexSpellType* GetUmbrexSpellType(uint8_t id) override;   // elsewhere called GetUmbrexSpellDefinition
    int32_t GetNumberOfUmbrexSpellTypes() override;
    int32_t GetUmbrexSpellTypeCapacity() override;
    uint32_t GetUmbrexSpellTypeChecksum() override;
    uint8_t FindUmbrexSpellTypeIdByOrder(int32_t order) override;
    uint8_t GetFirstDoorTypeId() override;
    uint8_t GetNextDoorTypeId(uint8_t id) override;
    uint8_t GetPreviousDoorTypeId(uint8_t id) override;
    uint8_t GetDoorTypeIdAt(int32_t index) override;
    int32_t HasDoorType(uint8_t id) override;
    DoorTypeData* GetDoorType(uint8_t id) override;   // elsewhere called GetDoorDefinition
    int32_t GetNumberOfDoorTypes() override;
    int32_t GetDoorTypeCapacity() override;
    uint32_t GetDoorTypeChecksum() override;
    uint8_t FindDoorTypeIdByOrder(int32_t order) override;
    uint8_t GetFirstTrapTypeId() override;
    uint8_t GetNextTrapTypeId(uint8_t id) override;
    uint8_t GetPreviousTrapTypeId(uint8_t id) override;
    uint8_t GetTrapTypeIdAt(int32_t index) override;
    int32_t HasTrapType(uint8_t id) override;
    TrapTypeData* GetTrapType(uint8_t id) override;   // elsewhere called GetTrapDefinition
    int32_t GetNumberOfTrapTypes() override;
    int32_t GetTrapTypeCapacity() override;
    uint32_t GetTrapTypeChecksum() override;
    uint8_t FindTrapTypeIdByOrder(int32_t order) override;
    uint8_t GetFirstObjectTypeId() override;
    uint8_t GetNextObjectTypeId(uint8_t id) override;
    uint8_t GetPreviousObjectTypeId(uint8_t id) override;
    uint8_t GetObjectTypeIdAt(int32_t index) override;
    int32_t HasObjectType(uint8_t id) override;
    ObjectTypeData* GetObjectType(uint8_t id) override;   // elsewhere called GetObjectDefinition
    int32_t GetNumberOfObjectTypes() override;
    int32_t GetObjectTypeCapacity() override;
    uint32_t GetObjectTypeChecksum() override;
    uint8_t FindObjectTypeIdByOrder(int32_t order) override;
    uint8_t GetFirstShotTypeId() override;
    uint8_t GetNextShotTypeId(uint8_t id) override;
    uint8_t GetPreviousShotTypeId(uint8_t id) override;
    uint8_t GetShotTypeIdAt(int32_t index) override;
    int32_t HasShotType(uint8_t id) override;
    ShotTypeData* GetShotType(uint8_t id) override;
    int32_t GetNumberOfShotTypes() override;
    int32_t GetShotTypeCapacity() override;
    uint32_t GetShotTypeChecksum() override;
    uint8_t FindShotTypeIdByOrder(int32_t order) override;
    uint8_t GetCreatureTypeBaseIdByOrder(int32_t order) override;
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override;

    // 148-151 (WorldSpellChecks.cpp): the spell's table-B category flag,
    // and the player's own spell checks (0 for a tag that names no live
    // player).
    int32_t GetUmbrexSpellCategoryValue(uint8_t spell) override;
    int32_t CanCastUmbrexSpellAtPoint(uint8_t spell, uint16_t player, int32_t value1, int32_t value2) override;
    int32_t CanCastUmbrexSpellOnCreature(uint8_t spell, uint16_t player, int32_t value1, int32_t value2) override;
    int32_t CanCastUmbrexSpellOnObject(uint8_t spell, uint16_t player, int32_t value1, int32_t value2) override;
    // 205-207 (WorldPossession.cpp): the targeting queries of a possessed
    // creature; angles are yaw, pitch and a third angle, each masked to 11
    // bits. 0 when there is nothing.
    uint16_t FindThingNearPoint(CCreature* creature, const CFixedVector& viewPoint, const int16_t angles[3]) override;
    uint16_t FindTargetInSight(CCreature* creature, const CFixedVector& viewPoint, const int16_t angles[3],
                               int32_t enemies) override;
    uint16_t FindTargetInSightSimple(CCreature* creature, const CFixedVector& viewPoint,
                                     const int16_t angles[3]) override;

    // CWorld's own positions: 223 reads a saved game (WorldSave.cpp); 224
    // and 225 answer from the tile map (WorldMapQueries.cpp);
    // 226-229 forward to the engine interface (WorldNotices.cpp).
    /* 223 */ virtual int32_t ReadSavedGame(const char* fileName);
    /* 224 */ virtual int32_t IsTileObstructed(int32_t x, int32_t y);
    /* 225 */ virtual int32_t IsTileOwnedRoomOfKind(int32_t x, int32_t y, uint16_t player);
    /* 226 */ virtual int32_t CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                                    const CFixedVector& secondPosition, int16_t yaw, CEffect** effect);
    /* 227 */ virtual int32_t CreateEffectAt(int32_t effectId, uint16_t player, const CFixedVector& position,
                                             int16_t yaw, CEffect** effect);
    /* 228 */ virtual int32_t CreateEffect(int32_t effectId, uint16_t player, const CFixedVector& position,
                                           const CFixedVector& secondPosition, int16_t yaw, CEffect** effect);
    /* 229 */ virtual void DestroyEffect(CEffect* effect);

    // --- Non-virtual operations ---

    // The game manager's current game turn (the world keeps no counter of
    // its own); 0 while not attached.
    uint32_t GetGameTurn() const;
    // Hands a notice to the game manager for the engine interface; 1 when
    // there is no game manager or no engine interface.
    int32_t SendEngineMessage(const GameMessage& message);
    // The notice 6 for a rectangle of tiles (corners inclusive).
    void SendAreaChangedMessage(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Runs a command at once: the engine interface's claim first, then the
    // world's handler; the handler's result, 0 when there is none.
    int32_t ExecuteCommand(const PlayerCommand& command);
    // Clears the command table and copies a command list into it until the
    // record of type 0 (Attach uses WorldCommandList).
    void BuildCommandTable(const WorldCommandEntry* list);
    // The same for the level-variable setters (Attach uses LevelVariableList).
    void BuildLevelVariableTable(const LevelVariableEntry* list);
    // Dispatches a level-variable record to its setter; ignored for ids
    // outside the table or without a setter.
    void OnLevelVariable(const LevelVariableRecord& record);
    // The live player of the player manager's list that a command's tag
    // names, else null. Every handler of the command list starts with it
    // and, without a player, does nothing and answers 0, on both routes.
    CPlayer* GetCommandPlayer(const PlayerCommand& command);
    // Whether a command from a turn packet may run: in a multiplayer game
    // the cheats (but the local reveal of 75), terrain changes and the
    // quick save and load are refused, and so is every command of the hero
    // side or the neutral player.
    int32_t IsPacketCommandAllowed(const PlayerCommand& command);
    // Runs one command of a turn packet (the game turn drops the answer).
    int32_t RunPacketCommand(const PlayerCommand& command);

    // --- Command handlers (WorldCommandHandlers.cpp, WorldCommandCheats.cpp,
    // WorldCommandReload.cpp, WorldPossession.cpp, WorldTileSelection.cpp,
    // WorldSacrifice.cpp), by command type ---
    int32_t CmdLeaveGame(const PlayerCommand& command);              // 1
    int32_t CmdSetPossessionView(const PlayerCommand& command);      // 20
    int32_t CmdEndPossession(const PlayerCommand& command);          // 21
    int32_t CmdMovePossessed(const PlayerCommand& command);          // 25
    int32_t CmdPossessedAction(const PlayerCommand& command);        // 26
    int32_t CmdPossessedHypnotise(const PlayerCommand& command);     // 27
    int32_t CmdPossessedUse(const PlayerCommand& command);           // 28
    int32_t CmdPossessedSneakCheck(const PlayerCommand& command);    // 29
    int32_t CmdPossessedToggleBatForm(const PlayerCommand& command); // 30
    int32_t CmdPossessedTogglePraying(const PlayerCommand& command); // 31
    int32_t CmdNothing(const PlayerCommand& command);                // 32, 44
    int32_t CmdPossessedSetMovement(const PlayerCommand& command);   // 33
    int32_t CmdPossessedSetCreeping(const PlayerCommand& command);   // 34
    int32_t CmdPossessedDisarm(const PlayerCommand& command);        // 36
    int32_t CmdPossessedGather(const PlayerCommand& command);        // 37
    int32_t CmdPossessedDismiss(const PlayerCommand& command);       // 38
    int32_t CmdPossessedSetSniperMode(const PlayerCommand& command); // 39
    int32_t CmdSelectDigArea(const PlayerCommand& command);          // 40; TagAreaForDigging with flag 1
    int32_t CmdDeselectDigArea(const PlayerCommand& command);        // 41; TagAreaForDigging with flag 0
    int32_t CmdSelectConnectedArea(const PlayerCommand& command);    // 42; also called TagConnectedGold
    int32_t CmdChangeTerrain(const PlayerCommand& command);          // 43
    int32_t CmdAddGameSpeed(const PlayerCommand& command);           // 45
    int32_t CmdSetGameSpeed(const PlayerCommand& command);           // 46
    int32_t CmdPlaceRoom(const PlayerCommand& command);              // 47
    int32_t CmdSellRoomTile(const PlayerCommand& command);           // 48
    int32_t CmdSellRoomArea(const PlayerCommand& command);           // 49
    int32_t CmdPlaceDoor(const PlayerCommand& command);              // 50
    int32_t CmdSellDoor(const PlayerCommand& command);               // 51
    int32_t CmdPlaceTrap(const PlayerCommand& command);              // 52
    int32_t CmdSellTrap(const PlayerCommand& command);               // 53
    int32_t CmdCastSpellAtPoint(const PlayerCommand& command);       // 54
    int32_t CmdCastSpellOnCreature(const PlayerCommand& command);    // 55
    int32_t CmdCastSpellOnObject(const PlayerCommand& command);      // 56
    int32_t CmdPickUpCreature(const PlayerCommand& command);         // 57
    int32_t CmdGrabCreatures(const PlayerCommand& command);          // 58
    int32_t CmdPickUpObject(const PlayerCommand& command);           // 59
    int32_t CmdPickUpDeadBody(const PlayerCommand& command);         // 60
    int32_t CmdDropHand(const PlayerCommand& command);               // 61
    int32_t CmdSlapCreature(const PlayerCommand& command);           // 62
    int32_t CmdSlapObject(const PlayerCommand& command);             // 63
    int32_t CmdFireTrap(const PlayerCommand& command);               // 64
    int32_t CmdIdleHint(const PlayerCommand& command);               // 65
    int32_t CmdRewardShowEnded(const PlayerCommand& command);        // 86
    int32_t CmdCheatAll(const PlayerCommand& command);               // 66
    int32_t CmdCheatAddGold(const PlayerCommand& command);           // 67
    int32_t CmdCheatAddMana(const PlayerCommand& command);           // 68
    int32_t CmdCheatAllRooms(const PlayerCommand& command);          // 69
    int32_t CmdCheatAllTraps(const PlayerCommand& command);          // 70
    int32_t CmdCheatAllDoors(const PlayerCommand& command);          // 71
    int32_t CmdCheatAllSpells(const PlayerCommand& command);         // 72
    int32_t CmdCheatBuildTraps(const PlayerCommand& command);        // 73
    int32_t CmdCheatBuildDoors(const PlayerCommand& command);        // 74
    int32_t CmdCheatRevealMap(const PlayerCommand& command);         // 75
    int32_t CmdCheatProtectHeart(const PlayerCommand& command);      // 76
    int32_t CmdCheatClearInvulnerability(const PlayerCommand& command); // 77
    int32_t CmdCheatMaxLevels(const PlayerCommand& command);         // 78
    int32_t CmdCheatKillHeroCreatures(const PlayerCommand& command); // 79
    int32_t CmdCheatKillNeutralCreatures(const PlayerCommand& command); // 80
    int32_t CmdCheatKillEnemyCreatures(const PlayerCommand& command); // 81
    int32_t CmdCheatKillAllOthers(const PlayerCommand& command);     // 82
    int32_t CmdCheatDestroyHearts(const PlayerCommand& command);     // 83
    int32_t CmdCheatWinLevel(const PlayerCommand& command);          // 84
    int32_t CmdCheatLoseLevel(const PlayerCommand& command);         // 85
    int32_t CmdActivateSpecial(const PlayerCommand& command);        // 88
    int32_t CmdPause(const PlayerCommand& command);                  // 92
    int32_t CmdToggleDoorLock(const PlayerCommand& command);         // 93
    int32_t CmdQuickSave(const PlayerCommand& command);              // 100
    int32_t CmdQuickLoad(const PlayerCommand& command);              // 101
    int32_t CmdReloadLevel(const PlayerCommand& command);            // 102
    int32_t CmdTakeGold(const PlayerCommand& command);               // 105
    int32_t CmdSetHighPriorityBody(const PlayerCommand& command);    // 106
    int32_t CmdCasinoRoomObject(const PlayerCommand& command);       // 113
    int32_t CmdFirePlayerEvent(const PlayerCommand& command);        // 114
    int32_t CmdOfferAlliance(const PlayerCommand& command);          // 118
    int32_t CmdGiveMoney(const PlayerCommand& command);              // 119
    int32_t CmdGiveMana(const PlayerCommand& command);               // 120
    int32_t CmdRevealPlayerTiles(const PlayerCommand& command);      // 121
    int32_t CmdBreakAlliance(const PlayerCommand& command);          // 122
    int32_t CmdAcceptAlliance(const PlayerCommand& command);         // 123
    int32_t CmdTogglePrisonDoor(const PlayerCommand& command);       // 124
    int32_t CmdLeaveGameAndExit(const PlayerCommand& command);       // 125
    int32_t CmdAnimateObject(const PlayerCommand& command);          // 129
    int32_t CmdLevelDial(const PlayerCommand& command);              // 130
    int32_t CmdFinishLevel(const PlayerCommand& command);            // 134
    int32_t CmdSacrifice(const PlayerCommand& command);              // 135
    int32_t CmdReleasePrisoners(const PlayerCommand& command);       // 136
    int32_t CmdFrightenCreature(const PlayerCommand& command);       // 137

    // The level reload of command 102; 1, or 0 in a multiplayer game and
    // when a step fails.
    int32_t ReloadLevel();
    // The per-tile step of the dig selection (40): a door-flag tile gets a
    // task of type 11, a diggable tile one of type 2 (valuable) or 1; with
    // 20 or fewer free tasks the tile's look is reset (notice 14) instead.
    void SelectTileForDigging(CPlayer* player, int32_t x, int32_t y);   // also called TagTileForDigging

    // --- Possession helpers (WorldPossession.cpp) ---
    // The view cone: whether the direction from one point to another lies
    // strictly within 341 units (of 2048 a turn) of the angle.
    static int32_t InViewCone(int32_t angle, const CFixedVector& from, const CFixedVector& to);
    // Whether a possessed creature may use or strike a thing.
    int32_t CanPossessedInteract(CCreature* creature, CThing* thing);
    // The live creature or object a player possesses, else null.
    CCreature* GetPossessedCreature(CPlayer* player);

    // --- Umbrex spell target checks (WorldSpellChecks.cpp) ---
    // Dispatch by the spell's first (A) or second (B) target-handler byte;
    // 0 for an unknown spell, an index beyond the table or an empty entry.
    int32_t CallUmbrexSpellHandlerA(uint8_t spell, uint16_t player, int32_t flags, const UmbrexSpellTarget& target);   // the spells call it CheckUmbrexSpellTargetA
    int32_t CallUmbrexSpellHandlerB(uint8_t spell, uint16_t player, int32_t flags, const UmbrexSpellTarget& target);   // the spells call it CheckUmbrexSpellTargetB
    int32_t CheckOwnOrAlliedPoint(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckAlliedPoint(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckEnemyPoint(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckOpenPoint(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckAlways(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckOwnCreature(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckOtherCreature(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckNonNeutralCreature(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckPointOutsideOwnRoomParts(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    int32_t CheckSlappable(uint16_t player, int32_t flags, const UmbrexSpellTarget& target);
    // The room rule of the point checks for a tile on the map.
    int32_t CheckRoomRule(const MapElement& element, int32_t x, int32_t y, uint16_t player);

    // Definition tables (WorldDefinitions.cpp): the record callbacks of the
    // type pass, each given a callback record and the world as user value;
    // they answer 1 (a record beyond the table is dropped).
    static int32_t OnTerrainDefinition(const uint8_t* record, void* world);
    static int32_t OnRoomDefinition(const uint8_t* record, void* world);
    static int32_t OnCreatureDefinition(const uint8_t* record, void* world);
    static int32_t OnDoorDefinition(const uint8_t* record, void* world);
    static int32_t OnTrapDefinition(const uint8_t* record, void* world);
    static int32_t OnObjectDefinition(const uint8_t* record, void* world);
    static int32_t OnUmbrexSpellDefinition(const uint8_t* record, void* world);
    static int32_t OnCreatureSpellDefinition(const uint8_t* record, void* world);
    static int32_t OnShotDefinition(const uint8_t* record, void* world);
    // The id of the first room type whose floor terrain is the terrain id,
    // else 0.
    uint8_t FindRoomTypeIdByKey(uint8_t terrainId);

    // Level-state helpers.
    void ShowValueEffect(uint16_t player, const CFixedVector& position, int32_t value, int32_t flag);
    int32_t FindStrongestPlayer(CPlayer** out);   // the heroes call it FindBestListEntry
    void AddCreatureOnLevel(uint8_t typeId);
    int32_t CountCreaturesOnLevel() const;
    int32_t AddSacrificeCombination(const WorldSacrifice& combination);
    // Copies the party's members and trigger root into the party of its
    // index; nothing for an index outside the 24 parties.
    void SetInvasionParty(const InvasionParty& party);
    int32_t GetInvasionPartyCount(int32_t index) const;
    // Adds each byte, as a signed 8-bit value, to the level checksum.
    void AddToLevelChecksum(const void* bytes, int32_t count);
    int32_t CallLoadingCallback(int32_t value1, int32_t value2);
    void SetLevelTitle(const char16_t* text);
    void SetTriggerRoot(int16_t id) { TriggerRoot = id; }
    uint8_t GetLevelOptionByte() const { return LevelOptionByte; }

    // --- What the per-type creature effects ask of the world ---
    // A disturbance at a point (world units) lasting turns game turns over
    // a radius in world units: a tremor there (both kept to 16 bits, the
    // radius then to 20480).
    void AddDisturbance(const CFixedVector& point, int32_t turns, int32_t radius)
    {
        AddTremor(point.x, point.y, uint16_t(turns), uint32_t(uint16_t(radius)));
    }

    // --- Level load (WorldLevelLoad.cpp) ---
    // The four passes over a level's main file; name is the main file's
    // path. 1 or 0.
    int32_t ValidateResourceData(const char* name);
    int32_t LoadResourceHeaders(const char* name);
    int32_t LoadResourceTypes(const char* name);
    int32_t LoadResourceLevel(const char* name);
    int32_t ReadLevelMainFile(const char* name);
    // One listed file, read with the counting callbacks or with the
    // definition or level callbacks of the pass; 1 or 0, the reader's
    // result through result when given.
    int32_t CountResourceFile(const char* name, WorldDataResult* result = nullptr);
    int32_t ReadResourceFile(const char* name, WorldDataResult* result = nullptr);
    // Creates the nine definition tables from their counts; 1 when all
    // nine exist.
    int32_t AllocateTypeTables();
    // The finishing pass after the level files were read (also run for a
    // saved game, with LoadingLevel set); 1.
    int32_t FinishLevelLoad();
    // The game settings of skirmish and multiplayer games; 1.
    int32_t ApplyGameSettings();
    // Main-file callbacks (chunk 220), each given the world as user value.
    static int32_t OnLevelHeader(const uint8_t* header, void* world);
    static int32_t OnLevelInformation(const uint8_t* record, void* world);
    static int32_t OnLevelFileEntry(const uint8_t* record, void* world);
    static int32_t OnLevelCreatureType(const uint8_t* record, void* world);
    // The data-file reader's progress, handed to the loading callback.
    static int32_t OnLoadingProgress(int32_t code, int32_t hasCallback, void* world);

    // --- Saved games (WorldSave.cpp; the layout is in WorldSave.h) ---
    // Writes the blocks in order to an open file; 1, or 0 at the first
    // block that fails (the file is then incomplete).
    int32_t WriteSavedGame(FileSystem::QvFile* file);
    // Reads the blocks in order from an open file into this world: the
    // file's words, build text and level name are checked before anything
    // changes; then the level is read again and the blocks read over it.
    // 1 or 0; the forced tag id is off again on every exit.
    int32_t ReadSavedGameFile(FileSystem::QvFile* file);
    // Empties the world's dynamic state before a read; 1 or 0.
    int32_t ResetForSavedGame();
    // The work after a read (the owners' post-load passes, the level's
    // finishing pass, the saved level state, the game turn); 1 or 0.
    int32_t FinishSavedGameLoad();
    // Closes the research order when it is open.
    void ReleaseResearchOrder();
    // The level-state block, written from and read into the world.
    void WriteLevelStateBlock(uint8_t (&block)[kLevelStateSize]) const;
    void ReadLevelStateBlock(const uint8_t (&block)[kLevelStateSize]);
    // Before a saved game's level is read: the definition tables, the pass
    // bits, the level's creature list, the global values and the sacrifice
    // combinations emptied, as at attach.
    void ResetLevelDataForSavedGame();
    // The level's trigger file and the invasion parties of its things file
    // read again (the level checksum unchanged); 1 or 0.
    int32_t RereadLevelScript(const char* levelName);
    // Tremors and battles are not saved: the tremors, the battle records
    // and every creature's battle fields are cleared.
    void ClearTremorsAndBattles();

    // --- Loading screens (LoadingScreen.cpp) ---
    // Loads the loading picture for the display's size and copies it to
    // the display; a missing picture leaves the screen as it is.
    void ShowLoadingScreen();
    void FreeLoadingScreen();
    // Installs the loading callback of the game mode (multiplayer: the
    // players' bars, and the periodic progress messages).
    void StartLoadingProgress();   // the game component calls it BeginLoading
    // Frees the players' list, clears the callback and the multiplayer flag
    // and stops the progress messages of a multiplayer game.
    void EndLoadingProgress();   // the game component calls it EndLoading
    // Multiplayer: the players' bars again when the list can be built.
    void RedrawLoadingProgress();
    // Multiplayer: shows the loading screen and waits for every machine;
    // the turn source's answer (1 elsewhere).
    int32_t WaitForPlayersToLoad();   // the game component calls it WaitForAllPlayers
    // The session's players and their bars' rectangles; 1, or 0 when a
    // buffer cannot be had.
    int32_t BuildLoadingPlayerList();
    // Draws every player's bar and name.
    void DrawPlayersLoadingProgress();   // the game component calls it ShowPlayersLoading
    // The two loading callbacks (stage, a second value that is 0 for
    // nothing to draw, a user value they do not use: the 32-bit value
    // cannot carry the world, so the world that started the progress
    // draws) and the turn source's redraw callback.
    static int32_t SinglePlayerLoadingCallback(int32_t stage, int32_t value, int32_t user);
    static int32_t MultiplayerLoadingCallback(int32_t stage, int32_t value, int32_t user);
    static int32_t RedrawPlayersLoadingCallback(int32_t user);

    // --- Level records (LevelReader.cpp) ---
    // The header callback of the level kinds without one of their own: adds
    // the 28-byte header to the level checksum.
    static int32_t OnCommonHeader(const uint8_t* header, void* world);
    static int32_t OnMapHeader(const uint8_t* header, void* world);
    static int32_t OnMapTile(int32_t column, int32_t row, const uint8_t* record, void* world);
    static int32_t OnPlayerRecord(const uint8_t* record, void* world);
    static int32_t OnTriggerHeader(const uint8_t* header, void* world);
    static int32_t OnTriggerWhen(const uint8_t* record, void* world);
    static int32_t OnTriggerAction(const uint8_t* record, void* world);
    static int32_t OnLevelVariableRecord(const uint8_t* record, void* world);
    static int32_t OnNeutralCreature(const uint8_t* record, void* world);
    static int32_t OnHeroCreature(const uint8_t* record, void* world);
    static int32_t OnPlayerCreature(const uint8_t* record, void* world);
    static int32_t OnDoor(const uint8_t* record, void* world);
    static int32_t OnTrap(const uint8_t* record, void* world);
    static int32_t OnObject(const uint8_t* record, void* world);
    static int32_t OnActionPoint(const uint8_t* record, void* world);
    static int32_t OnInvasionParty(const uint8_t* record, void* world);
    static int32_t OnDeadBody(const uint8_t* record, void* world);
    static int32_t OnEffectGenerator(const uint8_t* record, void* world);
    static int32_t OnRoomSettings(const uint8_t* record, void* world);
    static int32_t OnCameraMode(const uint8_t* record, void* world);
    // Installs the level callbacks of the level pass (maps, players,
    // things, triggers, variables) with the world as user value.
    void InstallLevelCallbacks(WorldDataReader& reader);
    // The live player of a number (1..7), or null.
    CPlayer* FindLivePlayerByNumber(int32_t number);

    // --- Level variables (LevelVariables.cpp) ---
    int32_t SetCreaturePoolVariable(const LevelVariableRecord& record);
    int32_t SetAvailabilityVariable(const LevelVariableRecord& record);
    void ApplyAvailabilityToPlayer(CPlayer* player, int32_t kind, int32_t type, int32_t code);
    int32_t AddResearchVariable(const LevelVariableRecord& record);
    int32_t AddSacrificeVariable(const LevelVariableRecord& record);
    int32_t IgnoreVariable(const LevelVariableRecord& record);
    int32_t SetTimeVariable(const LevelVariableRecord& record);
    int32_t SetLevelVariable(const LevelVariableRecord& record);
    int32_t SetCreatureLevelPercentage(const LevelVariableRecord& record);
    int32_t SetPlayersAllied(const LevelVariableRecord& record);
    int32_t SetCreatureTypeProperty(const LevelVariableRecord& record);
    int32_t SetLevelPercentage(const LevelVariableRecord& record);

    // --- Trigger tables (WorldTriggers.cpp) ---
    // The first used node with that id (When ids are positive, Action ids
    // negative); null when no used node has it, so that an id naming no
    // node ends its chain. The index is the node's place in its table (0
    // when there is none).
    TriggerWhen* FindTriggerWhen(int16_t id);
    TriggerAction* FindTriggerAction(int16_t id, int32_t* index = nullptr);
    // Switches a subtree on or off (nothing for id 0): every When reached
    // through Child and Next links, and every Action reached through Next
    // links; each node once per call.
    void SetTriggersEnabled(int16_t id, int32_t enable);
    // Replaces both node tables by tables of these sizes (nodes cleared,
    // nothing used); 0 when one cannot be allocated (both are then empty).
    int32_t AllocateTriggerTables(int32_t whenCount, int32_t actionCount);
    // Frees both tables, clears the four counts, the flags and the timers.
    void ReleaseTriggers();
    // The post-load preparation: party and member trees switched off (on
    // a level's first load), and the trigger times turned from seconds
    // into game turns.
    void DisableInvasionPartyTriggers();
    void ConvertTriggerTimes();
    // The repeat value of the world's tree: the root node's RepeatCount, 0
    // when TriggerRoot names no node.
    void TakeTriggerRootRepeatCount();
    // The trigger block of a saved game (magic 210, the used counts, each
    // used When node's RepeatCount, each used Action node's Flags, the 128
    // flags and the 16 timers); 1, or 0 at the first short transfer. The
    // load reads into the tables the saved-game reader rebuilt from the
    // level and refuses a block whose magic or counts differ from them;
    // afterwards every When node is enabled exactly when its RepeatCount
    // is above 0.
    int32_t SaveTriggers(FileSystem::QvFile* file);
    int32_t LoadTriggers(FileSystem::QvFile* file);
    // The world log's lines of the used When nodes, then the used Action
    // nodes; and of the 128 flags and 16 timers.
    void DumpTriggerNodes();
    void DumpTriggerFlagsAndTimers();

    // --- Trigger walks (WorldTriggerWalk.cpp) ---
    // Walks a chain from id in the world scope (the world's tree and the
    // invasion parties' trees).
    void ProcessTriggers(int16_t id, uint8_t repeat);
    // The walk every scope uses: the chain from id, in Next order and depth
    // first; an enabled When whose condition holds walks its Child chain
    // with its own RepeatCount; an enabled Action that runs is disabled
    // when the chain's repeat value is 1 and then walks its Child chain
    // with the same repeat value. An explicit stack, no recursion; a walk
    // stops after kTriggerWalkVisitLimit node visits.
    void WalkTriggers(int16_t id, uint8_t repeat, TriggerScope& scope);
    // The event form: along the top-level chain from root (positive ids
    // only, each node once), every enabled When of that type runs its
    // Child chain with its RepeatCount without evaluating its condition;
    // type 53 matches only its two key bytes (keys 0 and 241 also toggle
    // the continual hero invasion).
    void FireTriggerEvents(int16_t root, int32_t eventType, int32_t key1, int32_t key2, TriggerScope& scope);

    // --- Trigger conditions and actions of the world scope ---
    // (WorldTriggerConditions.cpp, WorldTriggerActions.cpp) Nonzero when
    // the condition holds; nonzero when the action counts as run.
    int32_t EvaluateTriggerWhen(const TriggerWhen& node);
    int32_t ExecuteTriggerAction(const TriggerAction& node);
    // Action 22: the tile's terrain becomes the terrain for the player (a
    // room's floor is built as a room tile), then effect 326 shows it.
    void ChangeTerrainForTrigger(const TriggerAction& node, int32_t column, int32_t row, uint8_t terrain,
                                 uint8_t playerNumber);
    // One report line for a node (kind: a kTriggerReport* bit), the first
    // time only since the tables were made.
    void ReportTriggerWhen(const TriggerWhen& node, uint8_t kind, const char* text);
    void ReportTriggerAction(const TriggerAction& node, uint8_t kind, const char* text);
    // The number of defined members of a party (creature type not 0).
    int32_t CountDefinedPartyMembers(int32_t party) const;

    // --- The front end's scene (game/rooms/FrontEndGate.cpp) ---
    // On a front-end gate over tile (2, 9): whatever creature stands there
    // goes without a trace, and a creature for the player's pet-dungeon
    // progress (two to seven levels completed) takes its place.
    void PlaceFrontEndGateCreature();

    // --- Invasion parties and trigger-made creatures (WorldInvasion.cpp) ---
    // Creates a creature of a type for a player at a position (a hero-side
    // creature arrives through the hero gate it stands on); 1 and the
    // creature, 0 when none was made.
    int32_t CreateTriggerCreature(uint16_t playerTag, uint8_t creatureType, const CFixedVector& position,
                                  CCreature** out);
    // Brings party p (0-23) into the level at action point a; 1 when the
    // party is (or already was) on the level, 0 when a member could not be
    // made.
    int32_t StartPartyInvasion(int32_t party, uint8_t actionPointId, int32_t repeated);

    // Battles (WorldBattles.cpp).
    void ResetBattles();
    void ProcessBattles();
    void JoinNearestBattle(CCreature* creature);
    void RemoveFromBattle(CCreature* creature);   // the creatures call it FindCreatureListOwner

    // Level events (WorldLevelEvents.cpp).
    int32_t SetTimedArea(uint8_t key, uint16_t turns);
    void SetPendingWorldEvent(uint8_t kind, uint8_t value, uint32_t durationSeconds);
    void AddTremor(int32_t x, int32_t y, uint16_t duration, uint32_t radius);
    void PlaceGeneratedSpecial();
    void ProcessTremors();
    void PostClockMessages();
    // The bank of the tremor samples (Umbrex spell type 8's; 0 without it)
    // and a tile's terrain flags (0 without the terrain records).
    SoundBankHandle GetTremorSoundBank();
    uint32_t GetTerrainFlagsAtTile(int32_t x, int32_t y);

    // --- What the hand asks of the world ---
    // The level's slap force (a signed 16-bit value; x 16 it is the push in
    // 1/16 world unit per turn); 0, no push, unless the level sets it.
    int32_t GetSlapForce() const;

    // --- Members, in order ---
    ThingManager Things;
    PlayerManager Players;
    CRoomManager Rooms;
    CMap Map;
    int32_t WorldFlag1 = 0;          // written by SetWorldFlag1; read by no world code
    int32_t WorldFlag2 = 0;
    uint32_t GameSeed = 0;           // the seed of every Random draw of the game logic
    WorldTypeTable<TerrainDefinition> TerrainTypes;
    WorldTypeTable<RoomDefinition> RoomTypes;
    WorldTypeTable<CreatureTypeData> CreatureTypes;
    WorldTypeTable<DoorTypeData> DoorTypes;
    WorldTypeTable<TrapTypeData> TrapTypes;
    WorldTypeTable<ObjectTypeData> ObjectTypes;
    WorldTypeTable<UmbrexSpellType> UmbrexSpellTypes;
    WorldTypeTable<CreatureSpellType> CreatureSpellTypes;
    WorldTypeTable<ShotTypeData> ShotTypes;
    QvScreenSurface LoadingScreenPicture;
    int32_t LoadingScreenLoaded = 0;
    WorldCommandHandler CommandTable[kWorldCommandCount] = {};
    LevelVariableSetter LevelVariableTable[kLevelVariableCount] = {};
    PlayerMessageQueue MessageQueue;
    WorldSacrifice SacrificeCombinations[kSacrificeCombinationCount];
    uint8_t TriggerFlag[kTriggerFlagCount] = {};
    int32_t TriggerTimer[kTriggerTimerCount] = {};
    InvasionParty InvasionParties[kInvasionPartyCount];
    uint8_t InvasionPartyCount[kInvasionPartyCount] = {};
    // The creature type ids the level uses, ended by the first 0. Storage
    // [0] is a pad byte: GetCreaturesOnLevel answers the address one byte
    // before the list, so that entry 1 is its first id.
    uint8_t CreatureOnLevelStorage[kCreatureOnLevelCount + 1] = {};
    uint8_t* const CreatureOnLevel = CreatureOnLevelStorage + 1;
    uint32_t LevelSoundCategory = 0;
    uint8_t LevelNameByte1 = 0;
    char LevelName[kLevelNameLength + 1] = {};
    uint8_t LevelNameByte2 = 0;
    uint8_t UniqueCreatureTypeId = 0;
    uint8_t ClonedCreatureTypeId = 0;
    int32_t UniqueCreatureCreated = 0;
    ViewStartTile ViewStart;
    uint8_t Status = 0;              // kWorld* bits
    uint8_t ClockNoticeByte = 0;     // bit 0: the Saturday-night clock notice is on
    int32_t GameOver = 0;
    int32_t Detaching = 0;           // 1 while Detach runs
    // The level-state block (saved as one 122-byte block).
    uint16_t LocalPlayerId = 0;
    TimedAreaRect TimedAreas[kTimedAreaCount];
    uint8_t TimedAreaKeys[kTimedAreaCount] = {};
    uint16_t TimedAreaCounters[kTimedAreaCount] = {};
    PendingWorldEvent PendingEvent;
    uint32_t TimeToPlaceNextGeneratedSpecial = 0;   // game turn
    uint8_t CurrentNoOfGeneratedSpecialsOnLevel = 0;
    uint8_t HornedReaperTypeId = 0;
    uint8_t LevelOptionByte = 0;     // kLevelOption* bits
    int32_t LevelScore = 0;
    int32_t LevelScoreSet = 0;
    int32_t LevelTimeLimit = 0;      // turns left, 0 = none
    int32_t NumberOfNonUniqueCreatureDescriptors = 0;
    int32_t bContinualHeroInvasion = 0;
    uint16_t SpecialInfoPlayerId = 0;
    int32_t SpecialInfoMaximumSlaps = 0;
    uint8_t SpecialInfoNextRoomTypeId = 0;
    // End of the level-state block.
    // The level-state block of the saved game being read, kept from before
    // the level is read again until the finishing pass is done.
    uint8_t PendingLevelState[kLevelStateSize] = {};
    int32_t PendingLevelStateValid = 0;
    LevelObjective LevelObjectives[kLevelObjectiveCount];
    uint32_t LevelChecksum = 0;      // "Level" in the world log
    uint8_t LoadingLevelId = 0;
    CResearchOrder ResearchOrder;
    uint32_t SavedGameTurn = 0;
    TriggerWhen* TriggerWhens = nullptr;
    TriggerAction* TriggerActions = nullptr;
    int16_t TriggerRoot = 0;
    uint16_t NumberOfTriggerWhens = 0;
    uint16_t NumberOfUsedTriggerWhens = 0;
    uint16_t NumberOfTriggerActions = 0;
    uint16_t NumberOfUsedTriggerActions = 0;
    uint8_t TriggerRootRepeatCount = 0;
    // Derived from the node tables: the id lookup, the visit stamps, the
    // walk's frames and the reports already made.
    TriggerIndex TriggerLookup;
    uint8_t NumberOfSacrificeCombinations = 0;
    int32_t PotentialManaGain = 0;
    int32_t PotentialMaxMana = 0;
    char LevelTexts[kLevelTextCount][kLevelTextBytes] = {};
    char16_t LevelTitle[kLevelTitleLength] = {};
    int32_t LevelTextId[kLevelTextIdCount] = {};
    uint8_t PreviousRewardId[kRewardIdCount] = {};
    uint8_t CurrentRewardId[kRewardIdCount] = {};
    LevelIntroOverride LevelIntroOverrides[kLevelIntroOverrideCount];
    uint8_t WaterTerrainTypeId = 0;
    uint8_t LavaTerrainTypeId = 0;
    CTremor Tremors[kTremorCount];
    Battle Battles[kBattleCount];
    // The world's own engine resources.
    ResourceReference ElectrocuteReferences[6];
    uint32_t ElectrocuteHandles[2] = {};
    uint32_t DecayHandles[2] = {};
    ResourceReference DecayReferences[2];
    ResourceReference ResourceGroup30[30];
    ResourceReference ResourceGroup7[7];
    uint32_t TextureHandles[kWorldTextureCount] = {};
    int32_t WorldParameters[kWorldParameterCount] = {};
    int32_t WorldParameterValue = 0;
    int32_t WorldSettings[kWorldSettingCount] = {};
    WorldLoadingCallback LoadingCallback = nullptr;
    int32_t LoadingCallbackUser = 0;
    void* LoadingBuffers[2] = {};
    int32_t LoadingScreenCount = 0;
    int32_t MultiplayerLoading = 0;
    int32_t InitialSpecialsOnLevelCount = 0;
    SoundBankHandle SpeechBank = 0;
    SoundBankHandle EffectsBank = 0;
    int32_t AttachValue1 = 0;
    int32_t AttachValue2 = 0;
    // The minute of the last clock notice check (-1: none yet).
    int32_t LastClockMinute = -1;
    // 1 once the level's text window was opened at game turn 2 (a paused
    // game runs turn 2 more than once).
    int32_t TextWindowOpened = 0;
    // Level state the level information record fills.
    uint8_t SecretLevelNumber = 0;   // 1..16, 0 for an ordinary level
    uint16_t LevelValues[5] = {};
    SoundBankHandle LevelSoundBank = 0;
    // 1 once terrain 6's gold was scaled for the game settings: it is
    // scaled once for each reading of the definition tables.
    int32_t TerrainGoldScaled = 0;

private:
    // The window-message handler registered with the display: pauses all
    // sounds for event 1 and restarts them for 0.
    static void WindowMessageHandler(int32_t event, int32_t, int32_t, void* user);
    int32_t LoadEngineResources();
    void ClearLevelScriptState();
    void RunPacketCommands(const TurnPacket& packet);
    void CountDownTimedAreas();
    void ExpirePendingWorldEvent();
    void RunLevelTimeLimit();
    void RunTriggerTrees();
    void RunPayDays();
    int32_t LocalPlayerStillInGame();
    CPlayer* LivePlayer(uint16_t tag) const;
    // Finds the tile that a tremor shakes this turn; false when none.
    bool FindShakingTile(int32_t cx, int32_t cy, int32_t n, int32_t& outX, int32_t& outY);
};

// For the network turn source: the host stamps each command a peer sends
// with the tag of that peer's player, so that no peer acts for another. The
// peer's player number is 3 + its position among the players present when
// the game began (as the console and the lobby number the local player).
// 1 when the world has a live player of that number and the command was
// stamped, else 0 (the command is then to be dropped).
int32_t StampCommandSender(CWorld& world, PlayerCommand& command, int32_t position);

// Angles of 2048 units a turn: the distance between two angles (0..1024
// for angles in range) and whether b lies ahead of a by at most half a turn.
int32_t GetAngleDifference(int32_t a, int32_t b);
int32_t IsPositiveTurn(int32_t a, int32_t b);
