#pragma once
// CPlayer: one side of a game (1 the hero side, 2 neutral, 3 to 7 the
// Umbrex players): its record, per-type tables, saved block, checksum and
// dump; its money, mana and upkeep (PlayerMoney.cpp). Its hand, instances
// and computer player are still declared with the answers the world core
// needs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/players/ComputerPlayer.h"
#include "game/players/ManufactureList.h"
#include "game/players/TaskStack.h"

class ByteReader;
class ByteWriter;
namespace FileSystem {
class QvFile;
}
#include "game/things/Thing.h"
#include "game/world/Tag.h"
#include "game/world/TriggerNode.h"

class PlayerManager;
class CCreature;
class CObject;
class CRoom;

class CWorld;

// The creature pool of a player side: how many creatures of each of the
// world's creature types its portals may still bring in. Its items are the
// world's creature types in the world's order (ascending type id), taken
// from the world whenever they are asked for, since a level defines its
// types after it makes its players; the numbers are kept by type id.
class CCreaturePool {
public:
    // Opens the pool on the world with every number 0 (also when already
    // open: the player's load starts from a fresh pool).
    int32_t Init(CWorld* world);
    void Close();
    int32_t Release()
    {
        if (Opened)
            Close();
        return 1;
    }
    int32_t PostLoad() { return 1; }
    int32_t HasCreaturesOfType(uint8_t creatureType) const;
    // A type the world does not define keeps its number outside the
    // items.
    void AddCreatures(uint8_t creatureType, int32_t count);
    int32_t TakeCreatures(uint8_t creatureType, int32_t count);
    int32_t ClearType(uint8_t creatureType);
    // The number of the type.
    int32_t GetCount(uint8_t creatureType) const;
    // The item count: the world's creature types (at most 255).
    int32_t GetNumberOfCreatureTypes() const;
    // The item count (4 bytes), then per item its type id (1) and number
    // (4); a load adds each number to the item of the same type and skips
    // types the world does not define. A count outside 0..255 is refused.
    void WriteBlock(ByteWriter& out) const;
    int32_t ReadBlock(ByteReader& in);
    uint32_t GetChecksum() const;
    void Dump() const;

    int32_t Opened = 0;
    CWorld* World = nullptr;

private:
    bool Holds(uint8_t creatureType) const;
    int32_t m_numbers[256] = {};          // by type id
};

// The player's statistics (68 bytes in the saved block).
struct Statistics {
    int32_t DungeonHeartsDestroyed = 0;
    int32_t EnemyCreaturesKilled = 0;
    int32_t HeroesDestroyed = 0;
    int32_t RoomsTakenOver = 0;
    int32_t RoomExtraPoints = 0;
    int32_t LandOwned = 0;
    int32_t GoldMined = 0;
    int32_t ManaStored = 0;
    int32_t ItemsManufactured = 0;
    int32_t CreaturesCommanded = 0;
    int32_t CreaturesConverted = 0;
    int32_t CreatureTraining = 0;
    uint8_t LevelWon = 0;
    int32_t OwnCreaturesKilled = 0;
    int32_t MoneySpent = 0;
    int32_t NumberOfThingsResearched = 0;
    int32_t TimeTaken = 0;
    int8_t SpecialsFound = 0;
    int8_t SpecialsMissed = 0;
    int8_t SecretLevelsMissed = 0;

    uint32_t GetChecksum() const;
    void Dump() const;
};

// The running player instance: its type and start turn and three values.
struct PlayerInstance {
    int32_t Type = 0;
    int32_t StartTime = 0;
    int32_t Data1 = 0;
    int32_t Data2 = 0;
    int32_t Data3 = 0;
};

// Portal bookkeeping of one creature type (18 bytes saved). Attraction
// values are 20.12 fixed point. The arrived flag of creature type t lives
// in entry t, whatever that entry's TypeId.
struct CreatureEntranceInfo {
    uint8_t TypeId = 0;
    uint8_t Arrived = 0;
    int32_t Attracted = 0;
    int32_t AttractionBoost = 0;
    int32_t Reserved = 0;           // saved, checksummed and dumped only
    int32_t SackPenalty = 0;
};
inline constexpr int32_t kEntranceRecordCount = 46;
inline constexpr int32_t kEntranceRecordsUsed = 44;

// A room placement or removal in progress (25 bytes saved). RoomTypeId 0
// marks a free record; a removal holds 5 while in use. The corners are
// tile columns and rows as the command gave them, unsorted.
struct PlayerRoomPlacmentInfo {
    uint8_t RoomTypeId = 0;
    int32_t StartX = 0;
    int32_t StartY = 0;
    int32_t EndX = 0;
    int32_t EndY = 0;
    uint16_t DisplayedCost = 0;      // tile costs counted so far (placements)
    int16_t CurrentMoveCount = 0;
    int32_t GameTickInitiated = 0;   // game turn

    // The sum of the seven fields.
    uint32_t GetChecksum() const;
};
inline constexpr int32_t kRoomWorkRecords = 3;

// One type's entry of the room, door, trap and Umbrex spell tables
// (availability 1 not available, 2 researchable, 3 available). The spell
// table alone uses the two turn fields.
struct PlayerTypeInfo {
    int32_t Availability = 1;
    int32_t Upgraded = 0;
    int32_t TimeLastCast = 0;        // game turn, 0 = never
    int32_t TimeLastChecked = 0;     // game turn
};

// One creature type's entry of the creature table.
struct SPlayerCreatureInfo {
    int32_t Availability = 1;
    int32_t Second = 1;              // neither read nor saved after Init
    int32_t Count = 0;               // the player's creatures of the type
};

// PlayerFlags bits the world reads and writes.
inline constexpr uint32_t kPlayerFlagHoldsThrowable = 1u << 1;   // the possessed creature holds an object to throw
inline constexpr uint32_t kPlayerFlagCanPopImps = 1u << 0;
inline constexpr uint32_t kPlayerFlagHeartPlugRemoved = 1u << 3;
inline constexpr uint32_t kPlayerFlagProtectHeart = 1u << 4;   // DungeonHeartIsInvulnerable
inline constexpr uint32_t kPlayerFlagThirdPersonPossess = 1u << 7;
inline constexpr uint32_t kPlayerFlagPortalsOpen = 1u << 10;
inline constexpr uint32_t kPlayerFlagLeftGame = 1u << 13;  // the local player has left the game
inline constexpr uint32_t kPlayerFlagActive = 1u << 15;
inline constexpr uint32_t kPlayerFlagWarnAboutLowMana = 1u << 8;
// What Init sets, and what it keeps (bits 23-31).
inline constexpr uint32_t kPlayerFlagsAtInit = (1u << 8) | (1u << 10) | (1u << 15);
inline constexpr uint32_t kPlayerFlagsKeptAtInit = 0xFF800000u;

// Saved-block sizes and the table section headers.
inline constexpr size_t kPlayerRawBlockSize = 4136;
inline constexpr size_t kManufactureListSize = 2056;
inline constexpr size_t kBlueprintListSize = 264;
inline constexpr size_t kComputerPlayerBlockSize = 1273;
// The computer player's settings from the level: the level player record's
// 158 bytes from offset 8, then two zero bytes.
inline constexpr size_t kComputerPlayerSettingsLevelBytes = 158;
inline constexpr size_t kComputerPlayerSettingsSize = kComputerPlayerSettingsLevelBytes + 2;
inline constexpr int32_t kPlayerRoomHeader = 122;
inline constexpr int32_t kPlayerCreatureHeader = 172;
inline constexpr int32_t kPlayerDoorHeader = 142;
inline constexpr int32_t kPlayerTrapHeader = 132;
inline constexpr int32_t kPlayerSpellHeader = 152;

inline constexpr int32_t kPlayerHandSize = 64;
inline constexpr int32_t kPlayerNameLength = 32;
inline constexpr int32_t kPlayerCountInRecord = 7;

// Game results (Status).
inline constexpr int32_t kPlayerStatusPlaying = 0;
inline constexpr int32_t kPlayerStatusBeaten = 1;
inline constexpr int32_t kPlayerStatusWon = 2;
inline constexpr int32_t kPlayerStatusLost = 3;

class CPlayer : public CTag {
public:
    static constexpr uint16_t kTagClass = kTagClassPlayer;
    CPlayer() { TagClass |= kTagClass; }
    ~CPlayer() override = default;

    // Set-up when the level makes the player live, and release; 1 on
    // success.
    int32_t Init(PlayerManager* manager);
    void Release();

    // --- The player's turn (PlayerTurn.cpp) ---
    // The whole turn: the trigger tree, the hints, the neutral player's and
    // the hero side's own turns, the gold recount, the computer player, the
    // room objects, the fireworks and the update; 1.
    int32_t ProcessTurn();
    // The timed hint messages (level option bit 2, while Status is 0).
    void ProcessHints();
    // The lava bubbles of one random inner tile (none on maps narrower or
    // lower than 3 tiles).
    void ProcessNeutralTurn();
    // Graveyards (object 12) and prisons with torture rooms (object 11):
    // one object a 9 tiles, at most 16, a 5 % chance a turn each.
    void ProduceRoomObjects();
    // A beaten player's end, or worker regeneration, mana, wall erosion,
    // spell recharge, instances, room placement, research and the rescan; 1.
    int32_t Update();
    // Level variable 145 random tiles: the player's plain walls beside its
    // floor change health by level variable 146.
    void ErodeOwnedWalls();
    // The computer player's turn (while ComputerPlayerOn is set).
    void ProcessComputerPlayerTurn();
    // The research choice, the manufacture points' decay and the defeat
    // steps of the turn.
    void ChooseNextResearch();
    void DecayManufacturePoints();
    void ProcessDefeat();
    void ProcessDefeatWithDestructors();
    // The pay-day check of the turn.
    void ProcessPayDay();
    // --- The end of a game (EndOfGame.cpp) ---
    // Ends the player's game once (1 beaten by another player, 2 won, 3
    // lost; nothing when a status is set): statistics, result message,
    // campaign progress in the player settings, the victory sequence, score
    // and evil rating, and in skirmish and multiplayer games the others'
    // results.
    void SetStatus(int32_t status);
    // The mean level of the player's creatures in 20.12 (0 without any).
    int32_t GetAverageCreatureLevel();
    // 0..100 (0 on every level: its time and scale values are 0).
    int32_t GetLevelScore();
    // The reaper's walk to the gem, and the fireworks at the heart; neither
    // runs in a multiplayer game.
    void StartWonSequence();
    void StartShortWonSequence();
    // The sum of the strength value of the player's creatures' types.
    int32_t GetTotalCreatureValue();   // the world interface calls it GetCreatureStrength
    // The player itself counts as allied.
    int32_t IsAlliedWith(uint16_t otherTag);
    int32_t IsEnemyOf(uint16_t otherTag);
    // --- The hand (PlayerHand.cpp) ---
    // The tag of the thing at that place in the hand (0 the first picked
    // up); 0 (and out 0) when the index is not below the number held. Only
    // the first min(NumberOfThingsInHand, 64) entries count.
    int32_t GetThingInHand(int32_t index, uint16_t* tag);
    int32_t IsThingInHand(uint16_t tag) const;
    // Drops the top thing at a point with both facing angles; 0 when the
    // hand is empty or the point lies off the map (the hand unchanged), 1
    // otherwise (also when the entry named no live thing: it is dropped
    // from the hand).
    int32_t DropThingFromHand(const CFixedVector& position, int32_t angle);
    // Drops every held thing where it is and kills it.
    void DestroyThingsInHand();
    // After a saved game's things are read: 0 (and one log line) when a
    // held entry or the call-to-arms tag names a live thing of another
    // kind than the hand or the call holds (a tag of nothing alive is
    // only a stale entry, which play also leaves).
    int32_t CheckSavedHandTags() const;
    // Copies at most 31 characters.
    void SetName(const char16_t* name);
    // The player's part of the synchronisation checksum.
    uint32_t GetChecksum();

    // Operations the world core calls. The game result folds into the
    // flags (GameWon, Eliminated, GameFinished), Status returns to 0 and
    // the player's creatures go idle (EndOfGame.cpp). The heart position
    // stores the tile and sets OwnedArea to it widened three tiles each way
    // (clamped by ExtendOwnedArea). Damage to the heart changes the heart
    // object's health through ChangeHeartHealth.
    void ApplyGameResult();
    void SetDungeonHeartPosition(int32_t column, int32_t row);
    void GetDungeonHeartPosition(uint16_t* column, uint16_t* row) const;
    void ExtendOwnedArea(int32_t column, int32_t row);
    // Widens the rectangle with every map tile the player owns, row by row.
    void ExtendOwnedAreaOverMap();
    // The rectangle as a load works it out: the level load's rectangle
    // widened with the tiles owned now. Play only widens it, so a player
    // that lost tiles has it rebuilt at the turn's end (CWorld's turn).
    void RebuildOwnedArea();
    // Every map tile the player owns is flagged changed, so it is drawn again.
    void RefreshOwnedTiles();
    void DamageDungeonHeart(int32_t amount, uint16_t causePlayer);
    // Changes the heart object's health for a player (none while the heart
    // is invulnerable) and its look: the health after, 0 without a heart.
    int32_t ChangeHeartHealth(int32_t amount, uint16_t changer);
    // Every owned non-room tile of OwnedArea goes to the new owner.
    void ReleaseOwnedTiles(uint16_t newOwner);
    // Marks the types that have just become attractable (boosted 10.0 when
    // it happens during play and the type wants no lair).
    void UpdateCreatureAttraction();   // the level load calls it UpdatePortalAttraction
    // A creature of the type through the player's first portal, even while
    // the portals are closed, raised a level at a time up to the level (the
    // highest a type reaches ends it); none without a portal or a creature.
    CCreature* CreateCreatureAtPortal(uint8_t creatureType, uint8_t level);
    // Level value 73 for one portal, 177 more for each further one; 0
    // without portals.
    int32_t GetPortalCreatureLimit() const;
    int32_t CountPortalLimitCreatures();
    int32_t MeetsAttractionRequirements(uint8_t creatureType);
    // A creature of the type walked out: its records are penalised 10.0.
    void SackCreatureType(uint8_t creatureType);
    // The computer player's glue. The hero side and the neutral player have
    // none: turning on does nothing and the others answer 0. Turning on
    // sets ComputerPlayerOn and resets the computer player to its defaults.
    void TurnComputerPlayerOn();
    // The computer player's start after the level has loaded: 1, or 0
    // without one.
    int32_t StartComputerPlayer();
    // Gives the computer player's held start mana once the level has set
    // the mana cap (nothing without a computer player).
    void GiveComputerPlayerStartMana();
    // Applies preset 0..8: 1, or 0 without a computer player or for
    // another number.
    int32_t SetComputerPlayerPreset(int32_t preset);
    // Keeps the level's settings of this player's computer player (block:
    // the level's 158 bytes, then two zero bytes; null clears them) and
    // applies them: 1, or 0 without a computer player or a block.
    int32_t SetComputerPlayerSettings(const uint8_t* block);
    uint8_t ComputerPlayerSettings[kComputerPlayerSettingsSize] = {};
    void SetTriggerRoot(int16_t id) { TriggerRoot = id; }
    // The player's trigger scope (PlayerTriggers.cpp). The walk of the
    // player's tree from id with a repeat value (the per-turn update passes
    // TriggerRoot and the root node's RepeatCount); the player's condition
    // evaluator and action executor, which hand the types they do not
    // handle to the world's; and the event form, which runs the When nodes
    // of one event type on the top-level chain of the player's tree.
    void ProcessTriggerTree(int16_t id, int32_t repeat);
    int32_t EvaluateTriggerWhen(const TriggerWhen& node);
    int32_t ExecuteTriggerAction(const TriggerAction& node);
    void FireEventTriggers(int32_t eventType, int32_t key1, int32_t key2);
    // Per-type tables. A type the world does not define answers the
    // defaults (availability 1, upgraded 0).
    void SetRoomAvailability(uint8_t type, int32_t code) { RoomInfo[type].Availability = code; }
    void SetCreatureAvailability(uint8_t type, int32_t code) { CreatureInfo[type].Availability = code; }
    void SetDoorAvailability(uint8_t type, int32_t code) { DoorInfo[type].Availability = code; }
    void SetTrapAvailability(uint8_t type, int32_t code) { TrapInfo[type].Availability = code; }
    void SetUmbrexSpellAvailability(uint8_t type, int32_t code) { UmbrexSpellInfo[type].Availability = code; }
    int32_t GetRoomAvailability(uint8_t type) const { return RoomInfo[type].Availability; }
    int32_t GetCreatureAvailability(uint8_t type) const { return CreatureInfo[type].Availability; }
    int32_t GetDoorAvailability(uint8_t type) const { return DoorInfo[type].Availability; }
    int32_t GetTrapAvailability(uint8_t type) const { return TrapInfo[type].Availability; }
    int32_t GetUmbrexSpellAvailability(uint8_t type) const { return UmbrexSpellInfo[type].Availability; }
    // The whole record of a type (every 8-bit type has one).
    SPlayerCreatureInfo* GetPlayerCreatureInfo(uint8_t type) { return &CreatureInfo[type]; }
    PlayerTypeInfo* GetUmbrexSpellInfo(uint8_t type) { return &UmbrexSpellInfo[type]; }
    void SetRoomUpgraded(uint8_t type, int32_t value) { RoomInfo[type].Upgraded = value; }
    void SetDoorUpgraded(uint8_t type, int32_t value) { DoorInfo[type].Upgraded = value; }
    void SetTrapUpgraded(uint8_t type, int32_t value) { TrapInfo[type].Upgraded = value; }
    void SetUmbrexSpellUpgraded(uint8_t type, int32_t value) { UmbrexSpellInfo[type].Upgraded = value; }
    int32_t GetRoomUpgraded(uint8_t type) const { return RoomInfo[type].Upgraded; }
    int32_t GetDoorUpgraded(uint8_t type) const { return DoorInfo[type].Upgraded; }
    int32_t GetTrapUpgraded(uint8_t type) const { return TrapInfo[type].Upgraded; }
    int32_t GetUmbrexSpellUpgraded(uint8_t type) const { return UmbrexSpellInfo[type].Upgraded; }
    // The arrived flag of a creature type: types 0..45 only (above, it
    // reads 0 and a write does nothing).
    void SetCreatureTypeArrived(uint8_t type)
    {
        if (type < kEntranceRecordCount)
            CreatureEntranceInfo[type].Arrived = 1;
    }
    int32_t HasCreatureTypeArrived(uint8_t type) const
    {
        return type < kEntranceRecordCount ? CreatureEntranceInfo[type].Arrived : 0;
    }
    int32_t GetNumberOfCreaturesOfType(uint8_t type);
    // --- Room searches (PlayerRoomSearches.cpp) ---
    // None changes a room. A search answers 1 and writes the room to out,
    // or 0 and leaves out as it was. Nearest means strictly nearer than the
    // best so far, measured from a tile centre (FirstSlab, CentrePos or
    // NavigationPos, as each says), so the first of equally near rooms in
    // the room list wins. A random pick draws one number in the range of
    // its candidates, none without a candidate.
    // The rooms of a type: their number (32 bits), the same cut to 8 bits,
    // and the sum of their Size.
    int32_t GetNumberOfRoomsOfType(uint8_t type) const;
    int32_t CountRoomsOfType(uint8_t type) const;
    int32_t GetRoomAreaOfType(uint8_t type) const;
    // Every room but bridges (types 8, 17, 22); FirstSlab.
    int32_t FindNearestRoom(const CFixedVector& position, CRoom** out);
    // Rooms whose type definition has flag 0x80; CentrePos.
    int32_t FindNearestFlaggedRoom(const CFixedVector& position, CRoom** out);
    // FirstSlab; with allPlayers, over every live player's rooms in the
    // manager's order. The pointer form: this player's, or null.
    int32_t FindNearestRoomOfType(uint8_t type, const CFixedVector& position, CRoom** out, int32_t allPlayers);
    CRoom* FindNearestRoomOfType(uint8_t type, const CFixedVector& position);
    // With space for n (a prison: SafeCreatureCapacity >= UsedCapacity + n
    // in 16 bits; others HasCapacityFor); FirstSlab.
    int32_t FindNearestRoomOfTypeWithSpace(uint8_t type, int32_t n, const CFixedVector& position, CRoom** out);
    // The nearest by NavigationPos that the creature's state can move to
    // (the route test only for a room that would be nearer); a prison also
    // needs Activation.
    int32_t FindNearestReachableRoomWithSpace(CCreature* creature, uint8_t type, int32_t n,
                                              const CFixedVector& position, CRoom** out, int32_t moveFlags);
    int32_t FindNearestReachableRoomOfType(CCreature* creature, uint8_t type, const CFixedVector& position,
                                           CRoom** out, int32_t moveFlags);
    // Treasuries holding gold; FirstSlab.
    int32_t FindNearestTreasuryWithGold(const CFixedVector& position, CRoom** out);
    // UsedCapacity at least n; FirstSlab.
    int32_t FindNearestRoomOfTypeWithCapacity(uint8_t type, int32_t n, const CFixedVector& position, CRoom** out);
    // The nearest reachable room (CentrePos, route flags 128) with space
    // for n whose occupants all get on with the creature; without one, the
    // nearest reachable room with such occupants.
    int32_t FindBestRoomForCreature(uint8_t type, int32_t n, const CFixedVector& position, CRoom** out,
                                    CCreature* creature);
    // One draw in NumberOfRooms over the list; an index that falls on a
    // bridge or past the list's end fails.
    int32_t ChooseRandomRoom(CRoom** out);
    CRoom* ChooseRandomRoom();
    // Uniform picks: rooms of the type not destroyed; with space for n;
    // with object space for n and creatures at work.
    int32_t ChooseRandomRoomOfType(uint8_t type, CRoom** out);
    CRoom* ChooseRandomRoomOfType(uint8_t type);
    int32_t ChooseRandomRoomOfTypeWithSpace(uint8_t type, int32_t n, CRoom** out);
    int32_t ChooseRandomWorkRoomOfType(uint8_t type, int32_t n, CRoom** out);
    // The free lair space (each lair's TotalCapacity - UsedCapacity in 16
    // bits) less the lair object size of every creature without a lair;
    // may be negative.
    int32_t GetSpareLairCapacity();
    // The nearest hatchery with food the creature can reach (from the
    // FirstSlab tile centres); none: messages 41, 43 or 42 while
    // hatcheries are available and no room is being placed or removed.
    int32_t FindHatcheryForCreature(const CFixedVector& position, CRoom** out, CCreature* creature);
    void SetFreeRangeChickenCount(int32_t count);
    // The nearest lair with space for the creature that it can reach,
    // preferring lairs without an incompatible creature; none: messages
    // 41, 43 or 42 (data 2) under the same conditions.
    int32_t FindLairRoom(const CFixedVector& point, CRoom** out, CCreature* creature);
    // The hints' round-up: every creature not in a state of priority 1 nor
    // in state 158 goes to state 1, then to state 158.
    void PutCreaturesInState158();
    int32_t GetNumberOfDoorsOfType(uint8_t type);   // the trigger conditions call it CountDoorsOfType
    int32_t GetNumberOfTrapsOfType(uint8_t type);   // the trigger conditions call it CountTrapsOfType
    // --- Umbrex spells (PlayerSpells.cpp) ---
    // Cast flags: bit 0 free (a cast at a point skips checks, payment and
    // recharge; a cast on a thing still checks and pays), bit 1 the point
    // checks read this machine's reveal marks, bit 2 swaps the creature
    // checks. Commands never pass bits 0 and 1.
    static constexpr int32_t kCastFree = 0x1;
    // The mana cost: the definition's, for the worker-summoning spell
    // multiplied by the workers above the free number (64-bit, saturated).
    int32_t GetUmbrexSpellCost(uint8_t spell);
    // Game turns until the spell is ready (0 when ready), and the share of
    // the recharge that has passed (0..100, 100 when ready).
    int32_t GetUmbrexSpellRechargeTime(uint8_t spell);
    int32_t GetUmbrexSpellRechargePercent(uint8_t spell);
    int32_t CanCastUmbrexSpellAtPoint(uint8_t spell, const CFixedVector& point, int32_t flags);
    int32_t CanCastUmbrexSpellOnCreature(uint8_t spell, uint16_t creature, int32_t flags);
    int32_t CanCastUmbrexSpellOnObject(uint8_t spell, uint16_t object, int32_t flags);
    // 1 when cast (also when the spell fires no shot), 0 otherwise.
    int32_t CastUmbrexSpellAtPoint(uint8_t spell, const CFixedVector& point, int32_t flags);
    // 1 when a shot was fired (and paid for), 0 otherwise.
    int32_t CastUmbrexSpellOnCreature(uint8_t spell, uint16_t creature, int32_t flags);
    int32_t CastUmbrexSpellOnObject(uint8_t spell, uint16_t object, int32_t flags);
    // --- Queries (PlayerStatistics.cpp) ---
    // The information panel's values of the player named by the tag (kinds
    // 1..10; any other kind, or a tag naming no live player, 0).
    int32_t GetStatisticValue(int32_t kind, uint16_t playerTag);
    void ResetLevelCounters() {}
    void ClearStatistics() { Stats = Statistics{}; }

    // The saved block: the number byte, the tag, the 4136-byte raw block,
    // the five table sections, the task stack (numbers 3-7), the creature
    // pool and the computer flag with the computer player's block. Load
    // starts after the tag, which the manager reads; it refuses a block
    // whose table headers or counts do not match this world's tables or
    // whose hand count is above 64.
    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file);
    void WriteBlock(ByteWriter& out) const;
    int32_t ReadBlock(ByteReader& in);
    void WriteRawBlock(ByteWriter& out) const;
    void ReadRawBlock(ByteReader& in);
    // What play holds that the player's block does not carry: the spells'
    // recharge clocks (TimeLastCast and TimeLastChecked, game turns, in the
    // world's spell-table order) and MaxManaGainPerSecond (mana per second).
    // The load rebuilds the cap from the tiles and zeroes the clocks, but
    // the checksum sums the clocks and the mana step reads the cap, so a
    // game read back would depart from the game that saved it. The saved
    // game's list-order block carries them after its lists.
    int32_t SpellClockCount() const;
    void WritePlayState(ByteWriter& out) const;
    // clocks: two per spell record; 0 (nothing changed) when the count is
    // not this world's spell count.
    int32_t RestorePlayState(int32_t maxManaGainPerSecond, const std::vector<int32_t>& clocks);
    void Dump() const;
    // Kill credit at a creature's death: the killer's counts (hero or enemy
    // kills, and its kills of the victim owner's number) and the owner's
    // lost creatures. heroKill: the dead creature's type is a hero type.
    static void CountKill(uint16_t killerTag, uint16_t ownerTag, int32_t heroKill);
    int32_t AddToValue(int32_t amount);
    // --- Player instances (PlayerInstances.cpp): the hand's timed actions
    // 1 pick up a creature, 2 an object, 3 a dead body, 4 drop, 5 slap a
    // creature, 6 slap an object. One runs at a time. ---
    // Ends the running instance first (0 when it may not be ended); a
    // refused start leaves no instance. Type is set after the start handler.
    int32_t StartInstance(int32_t type, int32_t data1, int32_t data2, int32_t data3);
    // Once a turn: ends a timed instance after its duration; 1.
    int32_t ProcessInstance();
    // Runs the end handler and clears; 0 when the instance may not be ended.
    int32_t EndInstance();
    void ClearInstance() { Instance = PlayerInstance{}; }
    // The handlers (Data1 a thing tag; Data2 the slap direction; Data3 the
    // drop's thing under the hand, bits 0-15, and angle, bits 16-26).
    int32_t StartPickUpCreature();
    int32_t StartPickUpObject();
    int32_t StartPickUpDeadBody();
    int32_t StartDrop();
    int32_t StartSlapCreature();
    int32_t StartSlapObject();
    int32_t TakeIntoHand();
    int32_t TakeCreatureInHand(CCreature* creature);   // the command table calls it PrepareCreatureForHand
    int32_t AddThingToHand(int32_t preparation, uint16_t thing);   // the command table calls it PutThingInHand
    // Record the work in the first free of the three records (1), or
    // answer 0 when all are taken. The corners are packed tiles (signed
    // 16-bit column low, row high).
    // A placement is refused (0) for a room type the world lacks, when no
    // record is free, or when the area holds no buildable tile or costs
    // more than Money (message 55 for areas larger than 2 x 3). A sale
    // stores its corners sorted; both walk from the end corner.
    int32_t StartRoomPlacement(uint8_t roomType, int32_t corner1, int32_t corner2);
    int32_t StartRoomRemoval(int32_t kind, int32_t corner1, int32_t corner2);   // the command table calls it StartRoomAreaSale
    // One diagonal of each placement (removal) record a turn
    // (PlayerRoomPlacement.cpp).
    void ProcessRoomPlacements();
    void ProcessRoomRemovals();
    int32_t IsPlacingRoom() const;
    int32_t IsRemovingRoom() const;
    // Nonzero when the rectangle (corners in any order, clamped into the
    // map) holds a tile the player may build on and Money covers the cost:
    // buildable tiles x CostPerTile, in 64 bits (0 when none qualifies).
    int32_t CanAffordRoomArea(uint8_t roomType, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t* cost);
    // Marks the tiles a bridge of the type may cover in the rectangle (the
    // buildable crossing tiles and the crossing tiles connected to them by
    // sides), one cell per tile row by row; the number marked. 0 when the
    // grid has fewer cells than the rectangle (clamped into the map).
    int32_t GetBridgeArea(uint8_t roomType, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, uint32_t* grid,
                          size_t cells);
    int32_t BuildRoomTile(int32_t column, int32_t row, uint8_t roomType, uint32_t turn, int32_t flags1,
                          int32_t flags2, int32_t flags3);
    // The computer player's single-tile build, bracketed by the area
    // placement and never short of money.
    int32_t BuildRoomTileNow(int32_t column, int32_t row, uint8_t roomType, int32_t free, int32_t skipTileTest);
    int32_t SellRoomTile(int32_t column, int32_t row, int32_t refund);
    // The gold selling the player's room tiles of the rectangle (corners in
    // any order, clamped into the map) would bring back.
    int32_t GetRoomSellValueOfArea(int32_t column0, int32_t row0, int32_t column1, int32_t row1);
    // The player's walking creatures stop and plan their way again.
    void ResetCreatureRoutes();
    int32_t PlaceDoor(int32_t column, int32_t row, uint8_t type);
    int32_t PlaceTrap(int32_t column, int32_t row, uint8_t type);
    int32_t SellDoor(int32_t column, int32_t row);
    int32_t SellTrap(int32_t column, int32_t row);
    // --- Manufacture (ManufacturePlacing.cpp, game/rooms/Workshop.cpp,
    // game/rooms/TrainingRoom.cpp) ---
    // Money minus the cost, MoneySpent plus it, the value shown at the tile.
    void PayForDoorOrTrap(uint16_t cost, int32_t column, int32_t row);
    // The first order's progress in percent (100 when it needs no points).
    int32_t GetManufactureProgressPercent() const;
    // The player's room of the type with creatures in it and object
    // capacity for size units nearest to the order's position.
    int32_t FindWorkshopForItem(const ManufactureItem& item, uint8_t roomType, uint16_t size, CRoom** out);
    // The workshop a creature should walk to (messages 41 to 44 when there
    // is none), and the training room (no messages).
    int32_t FindWorkshopForManufacture(const CFixedVector& point, CRoom** out, CCreature* creature);
    int32_t FindTrainingRoom(const CFixedVector& point, CRoom** out, CCreature* creature);
    // The nearest temple the creature may enter with room for it (no
    // messages).
    int32_t FindTemple(const CFixedVector& point, CRoom** out, CCreature* creature);
    // The nearest torture room with creatures in it that the creature may
    // enter; none: message 43 when one of them cannot be reached.
    int32_t FindOccupiedTortureRoom(const CFixedVector& point, CRoom** out, CCreature* creature);
    // The nearest torture room with room for twice the creature's size;
    // none: messages 41/99, 43, 42 or 44 as the library's search tells.
    int32_t FindTortureRoomWithSpace(const CFixedVector& point, CRoom** out, CCreature* creature);
    // --- Money, mana and upkeep (PlayerMoney.cpp) ---
    // Gold is physical: it lies in the gold rooms (the treasuries and the
    // hearts not destroyed, in RoomList order). A gain at a tile is spread
    // over those rooms pass by pass, and what they cannot hold lies at the
    // tile centre as neutral loose gold; a gain with the direct flag, or
    // without a tile (column or row 0), raises Money alone. Both answer 0.
    // A loss with the direct flag lowers Money alone and answers the amount;
    // otherwise it is drawn evenly from the gold rooms and answers what was
    // taken (at most the gold they hold). Money saturates at the 32-bit
    // limits.
    int32_t AddMoney(int32_t amount, int32_t direct, int32_t column, int32_t row);
    // Adds a signed amount to CurrentMana (in 64 bits): a gain is capped at
    // MaxMana, a loss raised to 0. The new CurrentMana.
    int32_t AddMana(int32_t amount);
    void AddMaxMana(int32_t amount);
    // Mana leaving per second: upkeeps, possession, call to arms, the
    // reaper and the second's one-off losses (clamped to 32 bits).
    int32_t GetManaCosts();
    // min(costs + basic + tile gain + one-off gains, MaxManaGainPerSecond).
    int32_t GetPotentialManaGain();
    // The once-a-second mana step with its warnings (from the player's
    // update).
    void ManaStep();
    // Dismisses one summoned worker when the player has more than the free
    // number.
    void PopImp();
    // The possession cost per second of the possessed creature; 0 (and
    // applies 0) when possession costs nothing.
    int32_t GetPossessionManaCost(int32_t* applies);
    // The call to arms' upkeep per second; 0 while it is not active (off,
    // its banner gone or in the hand) or not yet charging.
    int32_t GetCallToArmsManaCost();
    // The reaper's upkeep per second and the reaper (null when none pays).
    int32_t GetReaperManaCost(CCreature** reaper);
    // The tag of the first of the player's creatures of a reaper type (type
    // flag bit 14), 0 when none.
    uint16_t FindReaper();
    // The possessed creature (0: none); the second value (first person)
    // is the presentation's. The creature possessed before puts down what
    // it carries and drags.
    void SetCreaturePossessed(int32_t tag, int32_t firstPerson);

    // The cheat commands 67 to 85 (the world's command table calls them
    // for the command's player; PlayerCheats.cpp). Each does its whole
    // work with the operations the other subsystems declare.
    // 67: distributes the amount over the treasuries (room type 1) and the
    // dungeon hearts (type 5) not destroyed, in room-list order, each while
    // its gold is below its capacity; what finds no room is lost.
    void CheatAddGold(int32_t amount);
    // 68
    void CheatAddMana(int32_t amount) { AddMana(amount); }
    // 69 to 72: every room type (when the table is not empty), every trap
    // type without flag 0x8000, every door type without flag 0x80, every
    // Umbrex spell type becomes available (3).
    void CheatAllRooms();
    void CheatAllTraps();
    void CheatAllDoors();
    void CheatAllSpells();
    // 73, 74: every blueprint trap of the player is armed, every blueprint
    // door built, and each leaves the blueprint list.
    void CheatBuildTraps();
    void CheatBuildDoors();
    // 75: on the machine of the local player only, the whole map is
    // revealed.
    void CheatRevealMap();
    // 76: the dungeon heart takes no damage from now on.
    void CheatProtectHeart() { PlayerFlags |= kPlayerFlagProtectHeart; }
    // 77: every creature of the player loses its invulnerability.
    void CheatClearInvulnerability();
    // 78: every creature of the player rises level by level to 10.
    void CheatMaxLevels();
    // 79 to 81: every creature of the hero side, of the neutral player, or
    // of every other Umbrex player is killed.
    void CheatKillHeroCreatures();
    void CheatKillNeutralCreatures();
    void CheatKillEnemyCreatures();
    // 83: for every other Umbrex player, the first dungeon-heart object
    // (object type 13) of its object list is killed.
    void CheatDestroyHearts();
    // 84, 85
    void CheatWinLevel() { SetStatus(kPlayerStatusWon); }
    void CheatLoseLevel() { SetStatus(kPlayerStatusLost); }

    // --- What the fight code asks of a player ---
    // The sum of the level-scaled threat of the player's creatures on the
    // map (not in a hand) within radius world units of the position
    // (planar squared distance, 64-bit), plus, with withTraps, the type
    // threat of its traps there that are not short of mana.
    int32_t GetThreatNear(const CFixedVector& position, int32_t radius, int32_t withTraps);
    // Signed counts the room code keeps from creatures of types 8 and 42
    // working in the player's rooms: each point adds 30%, respectively 40%,
    // to the threat its creatures spread.
    int8_t ThreatBoostCounts[2] = {};

    uint16_t ThingsOwnedList[kThingKindCount] = {};        // heads by thing kind
    int32_t TotalNumberOfOwnedThings[kThingKindCount] = {};
    uint16_t RoomList = 0;
    TagLink PlayerManagerNode;                            // the manager's live or free list
    int32_t OwnedArea[4] = {};                            // min column, min row, max column, max row
    // Not saved: every load works both out again. LevelOwnedArea is the
    // rectangle the level load left (the heart's and the level's tiles), the
    // start of a rebuild; OwnedAreaLostTile marks a tile lost this turn.
    int32_t LevelOwnedArea[4] = {};
    bool OwnedAreaLostTile = false;
    uint16_t TorturedCreatureTypeList = 0;
    // The five per-type tables, by type id; the saved, checksummed and
    // dumped view walks the world's types of each kind in order.
    SPlayerCreatureInfo CreatureInfo[256];
    PlayerTypeInfo RoomInfo[256];
    PlayerTypeInfo DoorInfo[256];
    PlayerTypeInfo TrapInfo[256];
    PlayerTypeInfo UmbrexSpellInfo[256];

    // --- The raw block, in its saved order ---
    uint32_t PlayerFlags = 0;
    int32_t ImpProcessedCounter = 0;
    int32_t Money = 0;
    int32_t CurrentMana = 0;
    int32_t ManaIncreaseRate = 1;
    int32_t NumberOfManufacturingCreatures = 0;
    int32_t NumberOfResearchingCreatures = 0;
    int32_t LastScanTick = 0;                             // game turns
    int32_t PlayerScanTick = 0;
    int32_t ManaGainTick = 0;
    int32_t LastLowManaWarningTick = 0;
    int32_t ImpGenerateTick = -1;
    int32_t ImpPopScanTick = 0;
    int32_t LastTrapManaWarningTick = 0;
    int32_t LastNoManaWarningTick = 0;
    uint16_t ThingInHand[kPlayerHandSize] = {};
    uint16_t KilledByPlayerId = 0;
    uint16_t CreaturePossessed = 0;
    uint16_t CreatureHeldInPossession = 0;
    uint16_t CallToArmsTag = 0;
    uint16_t CallToArmsPosition[2] = {};                  // tile column, row
    int32_t CallToArmsManaTick = 0;
    Statistics Stats;
    PlayerInstance Instance;
    int32_t Status = kPlayerStatusPlaying;
    // The local player's objective, which triggers set on this machine
    // only: it stays out of the checksum.
    uint16_t ObjectiveTextId = 0;
    // This player's kills of the creatures of each player number (entry
    // number - 1).
    uint16_t CreaturesKilled[kPlayerCountInRecord] = {};
    uint8_t Ally[8] = {};                                 // by player number
    uint8_t OfferedAllyTo[8] = {};
    uint8_t ObjectiveActionPointId = 0;
    uint8_t NumberOfThingsInHand = 0;
    uint8_t MaxNumberOfThingsInHand = 0;
    uint8_t FreeRangeChickenCount = 0;
    PlayerRoomPlacmentInfo RoomPlacementInfo[kRoomWorkRecords];
    uint16_t CasinoBigWinnerGameTickRemaining = 0;
    int32_t ResearchCompleted = 0;
    int32_t ResearchPoint = 0;
    uint16_t ManufactureCompleted = 0;
    ManufactureList Manufacture;                          // door and trap orders
    BlueprintList Blueprints;                             // doors and traps waiting to be built
    int32_t HornyWorldEntrancePosition[3] = {};
    int32_t GemX = 0;
    int32_t GemY = 0;
    uint16_t GemId = 0;
    int32_t DungeonArea = 0;                              // tiles the player owns
    uint16_t DungeonHeartPosition[2] = {1, 1};
    uint8_t EntranceLastSackedCreatureTypeId = 0;
    int32_t LastLowManaMessageId = 0;
    uint8_t DestructorEffectCount = 0;                    // destructor objects (type 98) at work
    uint16_t ResearchProgressionObject = 0;
    int32_t LastPayDayTime = 0;
    int32_t WorldPayDayTime = 0;
    struct CreatureEntranceInfo CreatureEntranceInfo[kEntranceRecordCount];
    int32_t PossessedCreatureInitialGold = 0;
    PlayerRoomPlacmentInfo RoomRemovalInfo[kRoomWorkRecords];
    int32_t GameTickDied = 0;
    int32_t NumberOfSlaps = 0;
    char16_t Name[kPlayerNameLength] = {};
    int32_t DiscoInfernoCount = 0;
    // Per-message repeat limits the message queue keeps (entries 0..3, 5, 6
    // in use: flags, or game turns before which the message stays quiet).
    int32_t MessageRepeatState[32] = {};
    int32_t CreatureUsed[47] = {};
    int8_t CryptPowersPeopleActive[20] = {};

    // --- After the raw block ---
    uint32_t DefeatSoundHandle = 0;                       // presentation
    // Set in the turn once the current-reward show has ended; neither
    // saved nor summed (nothing reads it).
    uint32_t CurrentRewardsShown = 0;
    uint32_t ClaimedFloorMeshes[5] = {};                  // presentation
    uint32_t ClaimedTopMeshes[5] = {};                    // presentation
    int32_t MaintainImpManaPerSecond = 0;
    int32_t MaintainTrapManaPerSecond = 0;
    int16_t TriggerRoot = 0;
    int16_t TriggerRootRepeatCount = 0;
    int32_t MaxManaGainPerSecond = 0;
    int32_t ManaGainPerSecond = 0;
    int32_t BasicManaPerSecond = 0;
    int32_t MaxMana = 0;
    int32_t OneShotManaGain = 0;
    int32_t OneShotManaLoss = 0;
    uint16_t MaxCreatures = 0;
    uint8_t NumberOfCreatureTypes = 0;                    // types with at least one creature
    // The rooms in RoomList. 16 bits: the neutral player inherits beaten
    // players' rooms (up to the pool's 672); neither saved nor summed.
    uint16_t NumberOfRooms = 0;
    // Adds a signed change to NumberOfRooms, never below 0.
    void ChangeRoomCount(int32_t change)
    {
        const int32_t count = int32_t(NumberOfRooms) + change;
        NumberOfRooms = uint16_t(count < 0 ? 0 : count > 65535 ? 65535 : count);
    }
    uint8_t ComputerPlayerOn = 0;
    // The computer player of numbers 3 to 7 (made by Init); none for the
    // hero side and the neutral player.
    std::unique_ptr<::ComputerPlayer> ComputerPlayer;
    uint8_t ImpsWantARescan = 0;
    uint8_t Number = 0;                                   // 1..7
    PlayerManager* Manager = nullptr;
    CCreaturePool CreaturePool;
    int32_t FireworksTime = 0;
    int32_t HasWorkshop = 0;
    // The worker tasks; open for the Umbrex players (numbers 3 to 7)
    // between Init and Release, closed (refusing every task) for the hero
    // side and the neutral player.
    TaskStack Tasks;

    // --- Kept outside the saved block (room and object bookkeeping that
    // the rooms and specials rebuild) ---
    // Kept by the room code; read by the health and fear rules.
    uint8_t FearReductionCount = 0;                       // each point takes a tenth off fear
    uint8_t DamageReductionCount = 0;                     // the count kept for creature type 19: 8/128 less damage each
    uint8_t SpecialsCount = 0;                            // specials placed for the player
    uint8_t SecondSpecialsCount = 0;                      // specials of object type 129 placed for the player
    int32_t StoredValue = 0;                              // the value of AddToValue

    // After a room has passed to this player (a creature claimed it): the
    // merge with the player's rooms of the same type beside it; always 1.
    int32_t MergeTakenOverRoom(CRoom* room);

    // Objects: what the object rules ask of a player. The players issue
    // gives them their behaviour; until then the calls change nothing and
    // the queries answer "none".
    // 1 when the food object became (stopped being) free-ranging; the
    // count follows, never below 0.
    int32_t AddFreeRangeChicken(CObject* object);
    int32_t ReleaseFreeRangeChicken(CObject* object);
    // The map's count of owned tiles as tiles change owner.
    void AddDungeonArea(int32_t amount) { DungeonArea += amount; }
    void SetKilledByPlayer(uint16_t player, uint32_t turn);   // the heart object calls it SetKilledBy
    // Places or moves the call to arms (tile) with its object and calls
    // the player's fighting creatures to it; ends it with the creatures'
    // return to idle.
    void SetCallToArms(int32_t column, int32_t row, uint16_t object);
    void EndCallToArms();   // the call-to-arms object calls it ClearCallToArms
    // On with a live object not in the hand; pulsing: in object state 13
    // or 14 as well.
    int32_t IsCallToArmsActive() const;
    int32_t IsCallToArmsPulsing() const;
    // The mana step charges the call's upkeep from the turn this sets:
    // seconds = the spell's cost / its upkeep (none without an upkeep).
    void StartCallToArmsCharge();
    uint8_t SpecialsTaken = 0;           // specials this player took (wrapping)
    // The music track the sound system plays for the local player (1 to 3,
    // 0 counting as 1). Kept in memory only: no stored layout holds it and
    // nothing sets it yet, so the music is the first track.
    uint8_t MusicTrack = 0;

    // --- What a creature's turn, needs and group handlers ask of a player ---
    // The players issue keeps these values; until then they read as none.
    // Flag-word bits: the call to arms is on (bit 2); the game-won
    // sequence, which also gates the music (bit 6).
    static constexpr uint32_t kFlagCallToArmsOn = 1u << 2;
    static constexpr uint32_t kFlagGameWonSequence = 1u << 6;
    // Spell type 14 has been cast at a point (once a game; saved).
    static constexpr uint32_t kFlagUnlimitedSpellUsed = 1u << 12;
    int32_t IsCallToArmsOn() const { return (PlayerFlags & kFlagCallToArmsOn) ? 1 : 0; }
    // The call-to-arms tile.
    void GetCallToArmsTile(int32_t* column, int32_t* row) const;
    // 1 when the amount is 0 or CurrentMana is at least the amount.
    int32_t HasEnoughMana(int32_t amount) const { return amount == 0 || CurrentMana >= amount ? 1 : 0; }
    // The work bonus and speed bonus bytes (points; 0 or below: none).
    int32_t GetWorkBonus() const { return WorkBonus; }
    int32_t GetSpeedBonus() const { return SpeedBonus; }
    // The player's casinos in party mode.
    int32_t GetDiscoInfernoCount() const { return DiscoInfernoCount; }
    // The second's one-off mana changes, shown with the income (saturating).
    void AddOneShotManaGain(int32_t amount);

    // --- What traps and doors ask of a player ---
    // An armed trap's mana upkeep per second moves from ManaGainPerSecond
    // to MaintainTrapManaPerSecond, and back when it is disarmed.
    void AddTrapUpkeep(int32_t manaPerSecond);
    void RemoveTrapUpkeep(int32_t manaPerSecond);
    void AddOneShotManaLoss(int32_t amount);
    // Message 53 (data 1) at most once every 15 seconds.
    void WarnNotEnoughManaForTraps();
    // The threat of the player's creatures within radius world units of a
    // point, traps left out.
    int32_t GetThreatNear(const CFixedVector& point, int32_t radius) { return GetThreatNear(point, radius, 0); }
    // 1 when one of the player's creatures already answers an alarm (in or
    // walking to states 251 and 254) with its goal within radius world
    // units of the point (game/jobs/GuardStates.cpp).
    int32_t IsAnsweringAlarmNear(const CFixedVector& point, int32_t radius) const;

    void ChangeManufacturingCreatures(int32_t change);
    // Adds a worker's points to the first order (saturating at 65,535);
    // 1 when the order became a crate in a workshop.
    int32_t AddManufacturePoints(int32_t points, CCreature* creature);
    // The jackpot of a gambler: its casino's party and its winnings; nothing
    // while another creature of the player is the winner.
    void StartCasinoBigWin(CCreature* creature);
    // The casino a creature goes to gamble in: 1 and the room, else 0 (with
    // the message that says why).
    int32_t FindCasinoForCreature(const CFixedVector& position, CRoom** out, CCreature* creature);
    // The combat pit a creature goes to watch a fight in, or to train in:
    // 1 and the room, else 0 (with the message that says why).
    int32_t FindCombatPitToWatch(const CFixedVector& position, CRoom** out, CCreature* creature);
    int32_t FindCombatPitToTrain(const CFixedVector& position, CRoom** out, CCreature* creature);
    // 1 while the player's creatures of type flag bit 23 that are alive are
    // fewer than the summed capacity of the player's graveyards.
    int32_t CanRaiseGraveyardCreature();
    // Adds a change to the crypt power counter of an index (0..17), 8-bit,
    // never below 0.
    void ChangeCryptPower(int32_t index, int32_t change);
    // --- Research (PlayerResearch.cpp) ---
    // Adds a researcher's points (negative: takes them off, not below 0),
    // with the casino, torture and slap bonuses once a second; completes the
    // current item through a library when it is done. 1 when it completed
    // an item.
    int32_t AddResearchPoints(int32_t points, CCreature* creature);
    // 1 when item n of the world's order is researchable for the player
    // (availability 2; other research kinds always).
    int32_t IsResearchable(int32_t n) const;
    // 1 when item n is an Umbrex spell the player has (3), not upgraded,
    // whose definition offers an upgrade.
    int32_t IsSpellUpgradeDue(int32_t n) const;
    // Item ResearchPoint of the world's order, or null.
    const struct ResearchItem* GetCurrentResearchItem() const;
    int32_t GetResearchProgressPercent() const;
    // The library a researcher should go to (nearest reachable with a free
    // item place and space, a compatible one first): 1 and the room, else 0
    // with the player told why.
    int32_t FindLibraryForResearch(const CFixedVector& point, CRoom** out, CCreature* creature);
    // Marks the player's creatures the possessed creature sees as
    // influenced by it (all cleared when it is not possessed).
    void FlagCreaturesInSight(CCreature* creature);

    // --- What the hand, death and change of owner ask of a player ---
    // The rooms' rescue test of a creature about to die: 1 when a rescue
    // may be tried (the graveyards' limit of raised creatures).
    int32_t PassesRoomRescueTest(CCreature*) { return CanRaiseGraveyardCreature(); }
    // Runs the player's triggers of an event type (59 creature put down,
    // 60 slap) with keys 0, 0.
    void FireEventTriggers(int32_t eventType);
    // A summoned worker's upkeep (that of spell type 4) moves from
    // ManaGainPerSecond to MaintainImpManaPerSecond, and back when it goes.
    void AddImpUpkeep();
    void RemoveImpUpkeep();
    // Starts the pay-day timer and sets its flag (bit 9): the first pay day
    // comes level variable 51 seconds after this turn.
    void StartPayDayTimer();
    // WorldPayDayTime - the game turn: negative once due and before the
    // check; meaningless while the clock has not started (use the flag).
    int32_t GetTurnsUntilPayDay() const;
    // The wages of the player's creatures held by no enemy and not paid
    // ahead (GetPaid 0).
    int32_t GetTotalWages();
    static constexpr uint32_t kPlayerFlagPayDayTimer = 1u << 9;

    // --- What the strike and per-type effect instances ask of a player ---
    // The two attack-modifier bytes (which 0 or 1) that scale a melee blow's
    // damage; 0 for any other index.
    int32_t GetAttackModifier(int32_t which) const
    {
        return which == 0 || which == 1 ? AttackModifiers[which] : 0;
    }
    // The player's bonus bytes: work and speed bonus points (signed) and the
    // two attack modifiers. Nothing raises them yet; they start at 0.
    int8_t WorkBonus = 0;
    int8_t SpeedBonus = 0;
    uint8_t AttackModifiers[2] = {};
};

// A level's party of creatures, named by its index (the PartyId its
// members carry). No party record is kept, so the world has no GetParty:
// a party's members are found by their PartyId.
struct Party {
    // 1 when a creature of the player named by the tag is a member.
    static int32_t HasMemberOfPlayer(int32_t party, uint16_t playerTag);
};
