#pragma once
// CPlayer: one side of a game (1 the hero side, 2 neutral, 3 to 7 the
// Umbrex players). Declared here with the fields and operations the world
// core reads and calls; the players issue completes the record (its tables,
// money and mana rules, hand, instances, computer player, saving).
#include <cstdint>

#include "game/players/TaskStack.h"
#include "game/things/Thing.h"
#include "game/world/Tag.h"
#include "game/world/TriggerNode.h"

class PlayerManager;
class CCreature;
class CRoom;

// The creature pool of a player side: creature counts by type.
class CCreaturePool {
public:
    void ClearType(uint8_t creatureType) { Counts[creatureType] = 0; }
    void AddCreatures(uint8_t creatureType, int32_t count) { Counts[creatureType] += count; }
    int32_t GetCount(uint8_t creatureType) const { return Counts[creatureType]; }

    int32_t Counts[256] = {};
};

// The availability codes of one kind of type, by type id: 3 available, 2
// researchable, 1 not available (also the answer for a type never set).
struct AvailabilityTable {
    uint8_t Codes[256];
    AvailabilityTable() { Clear(); }
    void Clear()
    {
        for (uint8_t& code : Codes)
            code = 1;
    }
};

// PlayerFlags bits the world reads and writes.
inline constexpr uint32_t kPlayerFlagHoldsThrowable = 1u << 1;   // the possessed creature holds an object to throw
inline constexpr uint32_t kPlayerFlagProtectHeart = 1u << 4;
inline constexpr uint32_t kPlayerFlagThirdPersonPossess = 1u << 7;
inline constexpr uint32_t kPlayerFlagPortalsOpen = 1u << 10;
inline constexpr uint32_t kPlayerFlagLeftGame = 1u << 13;  // the local player has left the game
inline constexpr uint32_t kPlayerFlagActive = 1u << 15;

inline constexpr int32_t kPlayerHandSize = 64;
inline constexpr int32_t kPlayerNameLength = 32;

// A room placement or room sale waiting for the player's update: kind (the
// room type of a placement, 5 for a sale), the two corners as packed tiles
// (signed 16-bit x low, y high) and the game turn it was asked for. Kind 0
// marks a free slot.
struct PendingRoomWork {
    int32_t Kind = 0;
    int32_t Corner1 = 0;
    int32_t Corner2 = 0;
    uint32_t Turn = 0;
};
inline constexpr int32_t kPendingRoomWorkSlots = 2;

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

    // The per-turn update (triggers, room placement, computer player, ...).
    void ProcessTurn();
    // The pay-day check of the turn.
    void ProcessPayDay();
    // Ends the player's game: 2 won, 3 lost; nothing when a status is set.
    void SetStatus(int32_t status);
    // The sum of the strength value of the player's creatures' types.
    int32_t GetCreatureStrength();
    // The player itself counts as allied.
    int32_t IsAlliedWith(uint16_t otherTag);
    int32_t IsEnemyOf(uint16_t otherTag);
    // The tag of the thing at that place in the hand; 0 (and out 0) when
    // the index is not below the number held.
    int32_t GetThingInHand(int32_t index, uint16_t* tag);
    // Copies at most 31 characters.
    void SetName(const char16_t* name);
    // The player's part of the synchronisation checksum.
    uint32_t GetChecksum();

    // Operations the world core calls. Their behaviour comes with the
    // players issue; until then they keep the fields named here and
    // otherwise change nothing (answering 0, a refusal).
    void ApplyGameResult();
    void SetDungeonHeartPosition(int32_t column, int32_t row);
    void GetDungeonHeartPosition(uint16_t* column, uint16_t* row) const;
    void ExtendOwnedArea(int32_t column, int32_t row);
    void DamageDungeonHeart(int32_t amount, uint16_t causePlayer);
    void UpdatePortalAttraction() {}
    void TurnComputerPlayerOn() { ComputerPlayerOn = 1; }
    void StartComputerPlayer() {}
    int32_t SetComputerPlayerPreset(int32_t preset);
    void SetComputerPlayerSettings(const uint8_t* block) { (void)block; }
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
    void SetRoomAvailability(uint8_t type, int32_t code) { RoomAvailability.Codes[type] = uint8_t(code); }
    void SetCreatureAvailability(uint8_t type, int32_t code) { CreatureAvailability.Codes[type] = uint8_t(code); }
    void SetDoorAvailability(uint8_t type, int32_t code) { DoorAvailability.Codes[type] = uint8_t(code); }
    void SetTrapAvailability(uint8_t type, int32_t code) { TrapAvailability.Codes[type] = uint8_t(code); }
    void SetUmbrexSpellAvailability(uint8_t type, int32_t code) { SpellAvailability.Codes[type] = uint8_t(code); }
    int32_t GetRoomAvailability(uint8_t type) const { return RoomAvailability.Codes[type]; }
    int32_t GetDoorAvailability(uint8_t type) const { return DoorAvailability.Codes[type]; }
    int32_t GetTrapAvailability(uint8_t type) const { return TrapAvailability.Codes[type]; }
    int32_t GetUmbrexSpellAvailability(uint8_t type) const { return SpellAvailability.Codes[type]; }
    void SetCreatureTypeArrived(uint8_t type) { CreatureArrived[type] = 1; }
    int32_t GetNumberOfCreaturesOfType(uint8_t type);
    int32_t CountRoomsOfType(uint8_t type) const { (void)type; return 0; }
    int32_t GetRoomAreaOfType(uint8_t type) const { (void)type; return 0; }
    int32_t GetNumberOfRoomsOfType(uint8_t type) const { (void)type; return 0; }
    CRoom* FindNearestRoomOfType(uint8_t type, const CFixedVector& position);
    int32_t CountDoorsOfType(uint8_t type);
    int32_t CountTrapsOfType(uint8_t type);
    int32_t CanCastUmbrexSpellAtPoint(uint8_t spell, int32_t x, int32_t y);
    int32_t CanCastUmbrexSpellOnCreature(uint8_t spell, uint16_t creature);
    int32_t CanCastUmbrexSpellOnObject(uint8_t spell, uint16_t object);
    int32_t CastUmbrexSpellAtPoint(uint8_t spell, const CFixedVector& point, int32_t flags);
    int32_t CastUmbrexSpellOnCreature(uint8_t spell, uint16_t creature, int32_t flags);
    int32_t CastUmbrexSpellOnObject(uint8_t spell, uint16_t object, int32_t flags);
    void ResetLevelCounters() {}
    int32_t AddToValue(int32_t amount);
    int32_t StartInstance(int32_t type, int32_t data1, int32_t data2, int32_t data3);
    int32_t PrepareCreatureForHand(CCreature* creature);
    int32_t PutThingInHand(int32_t preparation, uint16_t thing);
    // Record the work in the first free of the two slots (1), or answer 0
    // when both are taken. The players issue adds the cost check of a
    // placement, its message 55 and the update that does the work.
    int32_t StartRoomPlacement(uint8_t roomType, int32_t corner1, int32_t corner2);
    int32_t StartRoomAreaSale(int32_t kind, int32_t corner1, int32_t corner2);
    int32_t BuildRoomTile(int32_t column, int32_t row, uint8_t roomType, uint32_t turn, int32_t flags1,
                          int32_t flags2, int32_t flags3);
    int32_t SellRoomTile(int32_t column, int32_t row, int32_t refund);
    int32_t PlaceDoor(int32_t column, int32_t row, uint8_t type);
    int32_t PlaceTrap(int32_t column, int32_t row, uint8_t type);
    int32_t SellDoor(int32_t column, int32_t row);
    int32_t SellTrap(int32_t column, int32_t row);
    // Changes the money; a withdrawal without the direct flag takes gold
    // from the treasure rooms and answers the amount taken (a positive
    // number). Until the treasure rooms land, a withdrawal takes at most
    // the player's Money from Money itself, so that gold moved between
    // players is neither made nor lost; the sum saturates at the 32-bit
    // limits.
    int32_t AddMoney(int32_t amount, int32_t direct, int32_t column, int32_t row);
    // Changes CurrentMana, saturating at the 32-bit limits.
    void AddMana(int32_t amount);
    void SetCreaturePossessed(int32_t a, int32_t b);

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
    // The sum of the level-scaled threat of the player's creatures within
    // radius world units of the position (planar squared distance, 64-bit).
    // Every caller passes withTraps 0; which trap value would count with it
    // set belongs to the players' own work, so none is added yet.
    int32_t GetThreatNear(const CFixedVector& position, int32_t radius, int32_t withTraps);
    // A random room of any type but 8, 17 and 22: the rooms issue chooses
    // it; none until then (no Random is drawn).
    CRoom* ChooseRandomRoom() { return nullptr; }
    // Signed counts the room code keeps from creatures of types 8 and 42
    // working in the player's rooms: each point adds 30%, respectively 40%,
    // to the threat its creatures spread.
    int8_t ThreatBoostCounts[2] = {};

    uint16_t ThingsOwnedList[kThingKindCount] = {};        // heads by thing kind
    int32_t TotalNumberOfOwnedThings[kThingKindCount] = {};
    // Kept by the thing base as things join and leave the player.
    int32_t CreatureCountByType[256] = {};                // the creature counts of SPlayerCreatureInfo
    uint8_t NumberOfCreatureTypes = 0;                    // types with at least one creature
    uint8_t FreeRangeChickenCount = 0;
    // Kept by the room code; read by the health and fear rules.
    uint8_t FearReductionCount = 0;                       // each point takes a tenth off fear
    uint8_t DamageReductionCount = 0;                     // the count kept for creature type 19: 8/128 less damage each
    uint16_t RoomList = 0;
    TagLink PlayerManagerNode;                            // the manager's live or free list
    uint32_t PlayerFlags = 0;
    int32_t Money = 0;
    int32_t CurrentMana = 0;
    uint16_t ThingInHand[kPlayerHandSize] = {};
    uint16_t KilledByPlayerId = 0;
    // Statistics the level script reads (kept by the creature and player
    // code): creatures of this player killed, enemy creatures it killed,
    // gold it mined, and its kills of each player number's creatures.
    int32_t OwnCreaturesKilled = 0;
    int32_t EnemyCreaturesKilled = 0;
    int32_t GoldMined = 0;
    int32_t CreaturesKilled[8] = {};
    uint16_t CreaturePossessed = 0;
    uint16_t CreatureHeldInPossession = 0;
    int32_t Status = kPlayerStatusPlaying;
    // The local player's objective, which triggers set on this machine
    // only: it stays out of the checksum.
    uint16_t ObjectiveTextId = 0;
    uint8_t Ally[8] = {};
    uint8_t OfferedAllyTo[8] = {};
    uint8_t ObjectiveActionPointId = 0;
    uint8_t NumberOfThingsInHand = 0;
    uint8_t MaxNumberOfThingsInHand = 0;
    uint16_t DungeonHeartPosition[2] = {1, 1};
    int32_t NumberOfSlaps = 0;
    // Per-message repeat limits the message queue keeps (entries 0..3, 5, 6
    // in use: flags, or game turns before which the message stays quiet).
    int32_t MessageRepeatState[32] = {};
    char16_t Name[kPlayerNameLength] = {};
    int16_t TriggerRoot = 0;
    int16_t TriggerRootRepeatCount = 0;
    int32_t MaxManaGainPerSecond = 0;
    int32_t ManaGainPerSecond = 0;
    int32_t DungeonArea = 0;                              // tiles the player owns
    uint8_t NumberOfRooms = 0;
    uint8_t Number = 0;                                   // 1..7
    uint8_t SpecialsCount = 0;                            // specials placed for the player
    uint8_t ComputerPlayerOn = 0;
    int32_t OwnedArea[4] = {};                            // min column, min row, max column, max row
    int32_t StoredValue = 0;                              // the value of AddToValue
    CCreaturePool CreaturePool;
    AvailabilityTable RoomAvailability;
    AvailabilityTable CreatureAvailability;
    AvailabilityTable DoorAvailability;
    AvailabilityTable TrapAvailability;
    AvailabilityTable SpellAvailability;
    uint8_t CreatureArrived[256] = {};
    PlayerManager* Manager = nullptr;
    uint8_t SecondSpecialsCount = 0;                      // specials of object type 129 placed for the player
    ManufactureList Manufacture;                          // door and trap orders
    BlueprintList Blueprints;                             // doors and traps waiting to be built
    PendingRoomWork RoomPlacements[kPendingRoomWorkSlots];
    PendingRoomWork RoomSales[kPendingRoomWorkSlots];
    // The worker tasks; open for the Umbrex players (numbers 3 to 7)
    // between Init and Release, closed (refusing every task) for the hero
    // side and the neutral player.
    TaskStack Tasks;

    // --- What the work instances ask of a player (declared for the players issue) ---
    // After a room has passed to this player (a creature claimed it): the
    // merge with the player's rooms of the same type beside it; always 1.
    int32_t MergeTakenOverRoom(CRoom* room) { (void)room; return 1; }

    // Objects: what the object rules ask of a player. The players issue
    // gives them their behaviour; until then the calls change nothing and
    // the queries answer "none".
    void ReleaseFreeRangeChicken() {}
    void SetKilledBy(uint16_t player, uint32_t turn) { (void)player, (void)turn; }
    void SetCallToArms(int32_t column, int32_t row, uint16_t object) { (void)column, (void)row, (void)object; }
    void EndCallToArms() {}
    int32_t IsThingInHand(uint16_t tag) const
    {
        for (int32_t i = 0; i < NumberOfThingsInHand && i < kPlayerHandSize; ++i)
            if (ThingInHand[i] == tag)
                return 1;
        return 0;
    }
    int32_t DestructorEffectCount = 0;   // destructor objects (type 98) at work
    int32_t HeartPlugRemoved = 0;
    int32_t OneShotManaGain = 0;
    uint8_t SpecialsTaken = 0;           // specials this player took (wrapping)

    // --- What a creature's turn, needs and group handlers ask of a player ---
    // The players issue keeps these values; until then they read as none.
    // Flag-word bits: the call to arms is on (bit 2); the game-won
    // sequence, which also gates the music (bit 6).
    static constexpr uint32_t kFlagCallToArmsOn = 1u << 2;
    static constexpr uint32_t kFlagGameWonSequence = 1u << 6;
    int32_t IsCallToArmsOn() const { return (PlayerFlags & kFlagCallToArmsOn) ? 1 : 0; }
    // The call-to-arms tile (none yet: the heart's tile).
    void GetCallToArmsTile(int32_t* column, int32_t* row) const
    {
        *column = DungeonHeartPosition[0];
        *row = DungeonHeartPosition[1];
    }
    // 1 when the amount is 0 or CurrentMana is at least the amount.
    int32_t HasEnoughMana(int32_t amount) const { return amount == 0 || CurrentMana >= amount ? 1 : 0; }
    // The work bonus and speed bonus bytes (points; 0 or below: none).
    int32_t GetWorkBonus() const { return WorkBonus; }
    int32_t GetSpeedBonus() const { return SpeedBonus; }
    int32_t GetDiscoInfernoCount() const { return 0; }
    void AddOneShotManaGain(int32_t) {}

    // --- What traps and doors ask of a player ---
    // Declared for the players issue, which keeps the upkeep, the warnings,
    // the threat sums and the alarm test; until then they change nothing
    // and answer none (0).
    void AddTrapUpkeep(int32_t manaPerSecond) { (void)manaPerSecond; }
    void RemoveTrapUpkeep(int32_t manaPerSecond) { (void)manaPerSecond; }
    void AddOneShotManaLoss(int32_t amount) { (void)amount; }
    void WarnNotEnoughManaForTraps() {}
    // The threat of the player's creatures within radius world units of a point.
    int32_t GetThreatNear(const CFixedVector& point, int32_t radius) const { (void)point, (void)radius; return 0; }
    // 1 when one of the player's creatures already answers an alarm (states
    // 251 and 254) with its goal within radius world units of the point.
    int32_t IsAnsweringAlarmNear(const CFixedVector& point, int32_t radius) const
    {
        (void)point, (void)radius;
        return 0;
    }

    void ChangeManufacturingCreatures(int32_t) {}
    void AddResearchPoints(int32_t, CCreature*) {}
    void AddManufacturePoints(int32_t, CCreature*) {}
    // One of the player's rooms of a type that is not destroyed, chosen
    // uniformly with Random (no draw when there is none); null when none.
    CRoom* ChooseRandomRoomOfType(uint8_t type);
    void StartCasinoBigWin(CCreature*) {}
    void FlagCreaturesInSight(CCreature*) {}

    // --- What the hand, death and change of owner ask of a player ---
    // Declared until the players and rooms land: no rescue, no triggers.
    // The rooms' rescue test of a creature about to die: 1 when a rescue
    // may be tried.
    int32_t PassesRoomRescueTest(CCreature*) { return 0; }
    // Runs the player's triggers of an event type (59 creature put down,
    // 60 slap).
    void FireEventTriggers(int32_t) {}
    void AddImpUpkeep() {}
    void RemoveImpUpkeep() {}
    // Starts the pay-day timer and sets its flag (bit 9).
    void StartPayDayTimer() {}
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
