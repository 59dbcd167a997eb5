#pragma once
// CPlayer: one side of a game (1 the hero side, 2 neutral, 3 to 7 the
// Umbrex players). Declared here with the fields and operations the world
// core reads and calls; the players issue completes the record (its tables,
// money and mana rules, hand, instances, computer player, saving).
#include <cstdint>

#include "game/things/Thing.h"
#include "game/world/Tag.h"

class PlayerManager;
class CCreature;

// PlayerFlags bits the world reads and writes.
inline constexpr uint32_t kPlayerFlagProtectHeart = 1u << 4;
inline constexpr uint32_t kPlayerFlagThirdPersonPossess = 1u << 7;
inline constexpr uint32_t kPlayerFlagPortalsOpen = 1u << 10;
inline constexpr uint32_t kPlayerFlagLeftGame = 1u << 13;  // the local player has left the game
inline constexpr uint32_t kPlayerFlagActive = 1u << 15;

inline constexpr int32_t kPlayerHandSize = 64;
inline constexpr int32_t kPlayerNameLength = 32;

// Game results (Status).
inline constexpr int32_t kPlayerStatusPlaying = 0;
inline constexpr int32_t kPlayerStatusBeaten = 1;
inline constexpr int32_t kPlayerStatusWon = 2;
inline constexpr int32_t kPlayerStatusLost = 3;

class CPlayer : public CTag {
public:
    CPlayer() = default;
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

    // Operations the tile map calls.
    // Runs the player's trigger nodes of an event type with two key values.
    void FireEventTriggers(int32_t eventType, int32_t key1, int32_t key2);
    // Removes the player's room tile (with the refund flag, pays it back);
    // nonzero when a tile was sold.
    int32_t SellRoomTile(int32_t column, int32_t row, int32_t refund);
    // Builds one room tile of a type for the player; nonzero when the tile
    // became part of a room.
    int32_t BuildRoomTile(int32_t column, int32_t row, uint8_t roomType, uint32_t gameTurn, int32_t flag1,
                          int32_t flag2, int32_t flag3);
    // The availability code of a room type; 1 when the type is missing.
    int32_t GetRoomAvailability(uint8_t roomType);

    uint16_t ThingsOwnedList[kThingKindCount] = {};        // heads by thing kind
    int32_t TotalNumberOfOwnedThings[kThingKindCount] = {};
    uint16_t RoomList = 0;
    TagLink PlayerManagerNode;                            // the manager's live or free list
    uint32_t PlayerFlags = 0;
    int32_t Money = 0;
    int32_t CurrentMana = 0;
    uint16_t ThingInHand[kPlayerHandSize] = {};
    uint16_t KilledByPlayerId = 0;
    uint16_t CreaturePossessed = 0;
    uint16_t CreatureHeldInPossession = 0;
    int32_t Status = kPlayerStatusPlaying;
    uint16_t ObjectiveTextId = 0;
    uint8_t Ally[8] = {};
    uint8_t OfferedAllyTo[8] = {};
    uint8_t ObjectiveActionPointId = 0;
    uint8_t NumberOfThingsInHand = 0;
    uint8_t MaxNumberOfThingsInHand = 0;
    uint16_t DungeonHeartPosition[2] = {1, 1};
    int32_t NumberOfSlaps = 0;
    char16_t Name[kPlayerNameLength] = {};
    int16_t TriggerRoot = 0;
    int16_t TriggerRootRepeatCount = 0;
    int32_t MaxManaGainPerSecond = 0;
    int32_t ManaGainPerSecond = 0;
    int32_t DungeonArea = 0;                              // tiles the player owns
    uint8_t NumberOfRooms = 0;
    uint8_t Number = 0;                                   // 1..7
    uint8_t SpecialsCount = 0;                            // specials placed for the player
    PlayerManager* Manager = nullptr;
};
