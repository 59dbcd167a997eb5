#pragma once
// ComputerPlayer: the brain that plays one Umbrex side (player numbers 3 to
// 7) through the same player commands and player operations a human uses.
// It holds its working state (the task machine, the event-task ring, the
// dig and wall-hug walks, remembered gold and enemy breaches), its tuning
// (from a level's 160-byte settings block or one of nine presets) and the
// world and player it acts for.
//
// The record is saved as one 1,273-byte little-endian block, written and
// read field by field; the offsets of the saved block are given beside each
// field. The three bit words (state at 0, tuning A at 1202, tuning B at
// 1206) are kept as bit-fields of their stored widths, so an assignment
// keeps only the bits the block can hold. Tile values are map tile
// coordinates; "budget" is the turn's action count (0..255).
//
// Files: ComputerPlayer.cpp (record, settings, presets, save, load,
// checksum, dump), ComputerPlayerTurn.cpp (the turn, the messages and the
// task machine), ComputerPlayerRooms.cpp (room building),
// ComputerPlayerDigging.cpp (gold, digging and tunnels),
// ComputerPlayerAttack.cpp (attack and defence).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/Vector.h"

class ByteReader;
class ByteWriter;
class CCreature;
class CPlayer;
class CRoom;
class CWorld;
struct PlayerMessage;
namespace FileSystem {
class QvFile;
}

inline constexpr size_t kComputerPlayerRecordSize = 1273;
inline constexpr size_t kComputerPlayerSettingsBlockSize = 160;
inline constexpr int32_t kComputerPlayerPresetCount = 9;
inline constexpr int32_t kComputerPlayerEventSlots = 3;
inline constexpr int32_t kComputerPlayerGoldDeposits = 4;
inline constexpr int32_t kComputerPlayerBreaches = 16;
inline constexpr int32_t kComputerPlayerBreachTunnels = 8;
inline constexpr int32_t kComputerPlayerRoomListSize = 15;
inline constexpr int32_t kJobRoomCount = 10;
// Turns after which a task is dropped while TimesOut is set.
inline constexpr int32_t kComputerPlayerTaskTimeout = 1680;
// NextRoomToBuild: no room type is ready yet (an empty room-shaped area is
// dug while research goes on).
inline constexpr uint8_t kComputerPlayerResearchWait = 229;
// Room-type byte bit 7: make a room of the type bigger.
inline constexpr uint8_t kComputerPlayerBiggerRoom = 0x80;

// A tile as the record stores it.
struct ComputerPlayerTile {
    uint16_t X = 0;
    uint16_t Y = 0;
};

// One remembered gold area (8 bytes): its point and its summed value.
struct ComputerPlayerGoldDeposit {
    uint16_t X = 0;
    uint16_t Y = 0;
    int32_t Value = 0;
};

// The data of one event-task slot (8 bytes).
struct EventTaskData {
    int16_t Threat = 0;   // > 0 threat still to bring, < 0 minus the own threat to pull out
    int16_t Count = 0;
    uint16_t X = 0;       // the place's tile
    uint16_t Y = 0;
};

// A breach tunnel into an enemy's domain (8 bytes); Start.X 0 is a free
// record.
struct ComputerPlayerTunnel {
    ComputerPlayerTile Start;
    ComputerPlayerTile End;
};

// One enemy player's breaches (65 bytes).
struct ComputerPlayerBreach {
    ComputerPlayerTunnel Tunnels[kComputerPlayerBreachTunnels];
    uint8_t TunnelsLeft = 0;
};

class ComputerPlayer {
public:
    // Not attached: Opened clear, MaxBuildArea and CallToArmsPos 0.
    ComputerPlayer();

    // --- Record and settings (ComputerPlayer.cpp) ---
    // Stores both pointers and sets Opened; 1.
    int32_t Attach(CWorld* world, CPlayer* player);
    // Clears both pointers and Opened.
    void Detach();
    // Every state field 0 (Opened and bit 31 of both tuning words kept) and
    // the default tuning.
    void Reset();
    // Copies a 160-byte settings block (a level's 158 bytes and two zero
    // bytes), caps the creature skill level, fills every TunnelsLeft, adds
    // the start mana and sets Flags to 0xFFFF. A level's settings are read
    // before the level sets the player's mana cap: while the player's cap
    // is still 0 the start mana is held (StartManaDue) until
    // GiveStartMana, which the level load calls once the cap is set.
    void ApplySettings(const uint8_t* block);
    // Adds the held start mana (clamped to the player's cap) and clears it.
    void GiveStartMana();
    // Applies preset 0..8 (another number changes nothing and answers 0);
    // 1.
    int32_t ApplyPreset(int32_t preset);
    // Stores both pointers and chooses the three directions from the heart;
    // 1.
    int32_t Start(CWorld* world, CPlayer* player);
    // The 1,273-byte block. Save: 1, or 0 on a short write. Load reads into
    // a scratch record, refuses (0, one log line) a short block or one
    // whose walks could not end, and otherwise takes it whole, keeping this
    // object's world and player pointers.
    int32_t Save(FileSystem::QvFile* file) const;
    int32_t Load(FileSystem::QvFile* file);
    void WriteBlock(ByteWriter& out) const;
    int32_t ReadBlock(ByteReader& in);
    // The computer player's share of the player's checksum: the fields'
    // values, not their bytes.
    uint32_t GetChecksum() const;
    // The record into the world log, one line per field.
    void Dump() const;

    // --- The turn (ComputerPlayerTurn.cpp) ---
    // 0 without acting when the player has lost; else the turn's steps; 1.
    int32_t ProcessTurn();
    // Reacts to the player's queued messages and flags those dealt with.
    void ProcessMessages();
    // A message's request for a room type (bit 7 carried): 1 when the
    // message counts as dealt with.
    int32_t RequestRoom(uint8_t roomType);
    // Command 41 on the tile of every gold-digging task of the player.
    void UntagGoldTasks();
    // Issues a player command of this player at once (tiles packed y << 16 | x).
    int32_t IssueCommand(int32_t type, int32_t param1, int32_t param2, int32_t param3);

    // --- Attack and defence (ComputerPlayerAttack.cpp) ---
    // Messages 1, 6, 12, 47 (the attacked tile in Data1, Data2) and 34 (the
    // room's tag in Data2): 0 while three event tasks are queued (the
    // message stays), else 1; a tile off the map or a tag naming no live
    // room is dealt with and queues nothing.
    int32_t ReactToAttack(PlayerMessage* message);
    int32_t ReactToRoomAttack(PlayerMessage* message);
    // The head event (kind 1): creatures brought to its place or pulled
    // out; the budget left.
    uint8_t RespondToAttack(uint8_t budget);
    // The call to arms of an attack under way; the budget left.
    uint8_t ProcessAttack(uint8_t budget);
    // Removes the call to arms when its time is up or its fight is over.
    void UpdateCallToArms();
    // 1 when an attack was started (a breach tunnel, new or old).
    int32_t DecideAttack();
    // 1 when a rally point by an attacked enemy's heart was found.
    int32_t ChooseAttackRallyPoint();
    // The player's room farthest from its heart tile (the first of
    // equals), or null.
    CRoom* FindFarthestRoom();
    // --- Creature handling (ComputerPlayerCreatures.cpp) ---
    // The hand, moved without instances. A full hand is not tried; a
    // creature the hand still refuses after its preparation is set back to
    // state 1, so it never stays in the taken-into-hand state.
    // 1 while the hand holds fewer things than it may.
    int32_t HandHasRoom() const;
    // 1 when the creature is now in the hand.
    int32_t PickUpCreature(CCreature* creature);
    // Drops the top of the hand at the point with angle 0: 1 when dropped.
    int32_t DropFromHand(const CFixedVector& point);
    // PickUpCreature, then DropFromHand: 1 when the drop was made.
    int32_t MoveCreatureByHand(CCreature* creature, const CFixedVector& point);
    // Dropped by anybody within the last 300 turns (nobody during the
    // game's first 300 turns).
    int32_t IsRecentlyDropped(const CCreature& creature) const;
    // The centre of a tile moved by 256 in x and y, height 0 (world units).
    static CFixedVector DropPointOfTile(int32_t column, int32_t row);
    // The drop point of the room's centre tile.
    static CFixedVector DropPointOfRoom(const CRoom& room);
    // The reactions to hunger and to pay: 1 when food or gold was dropped
    // at the creature.
    int32_t FeedCreature(CCreature& creature);
    int32_t PayCreature(CCreature& creature);
    uint8_t RetreatInjuredCreatures(uint8_t budget);
    int32_t RaiseCreatureLevels();
    uint8_t TrainCreatures(uint8_t budget);
    void MakeRoomForResearcher();
    uint8_t PutCreaturesToWork(uint8_t budget);
    uint8_t SlapIdleCreatures(uint8_t budget);
    uint8_t HandlePrisoners(uint8_t budget);
    int32_t MakeCreatureHappy(PlayerMessage* message);
    int32_t DisposeOfAngryCreature(uint16_t creatureTag);
    int32_t IsResearchNeeded();
    int32_t IsTrainingNeeded();
    // --- Spells, traps, doors and specials (ComputerPlayerMagic.cpp) ---
    // The turn steps: the budget left.
    uint8_t SupportFights(uint8_t budget);
    // Activates the last special of the player's list on its own land.
    void UseSpecials();
    uint8_t PlaceTrapsAndDoors(uint8_t budget);
    uint8_t CastSightOfEvil(uint8_t budget);
    // A door or a trap at the tile: the budget left.
    uint8_t PlaceTrapOrDoor(uint8_t budget, int32_t x, int32_t y);
    // 1 when the open tile lies between two blocked tiles (neither tagged
    // for digging) across it, off the map's border.
    int32_t IsCorridorTile(int32_t x, int32_t y);
    // 1 when none of the player's doors and traps lies within the range
    // (tiles) of the tile's centre.
    int32_t IsAwayFromTrapsAndDoors(int32_t x, int32_t y, int32_t range);

    // --- Room building (ComputerPlayerRooms.cpp) ---
    // 1 when a room type or the research wait was chosen; 0 when a choice
    // was already queued or nothing is left to build.
    int32_t ChooseNextRoom();
    // Task 0's room planning.
    void PlanNextRoom();
    // Tasks 1, 2 and 3: the budget left.
    uint8_t ChooseRoomSite(uint8_t budget);
    uint8_t TagRoomForDigging(uint8_t budget);
    uint8_t BuildRoom(uint8_t budget);
    // 1 when a site was found (and stored), else 0.
    int32_t FindRoomSite(ComputerPlayerTile start, int32_t area, int32_t side);
    // 1 when the room can grow (task 2 is set up), else 0.
    int32_t PlanRoomExtension(CRoom* room);
    // 1 and the tile when one of the player's own tiles was found on the
    // ring of the size round the centre.
    int32_t FindOwnTileOnRing(ComputerPlayerTile centre, int32_t size, ComputerPlayerTile* out);
    // By room type 0..23: the type next to which a new room is sited (0
    // none).
    static const uint8_t IdealRoomNeighbours[24];
    // By direction 0..3: the step (x, y) away from the start and the step
    // (x, y) across the room.
    static const int8_t RoomSiteDirections[4][4];

    // --- Digging, gold and tunnels (ComputerPlayerDigging.cpp) ---
    void GoForGold();
    void FindGoldDeposits();
    // Tasks 5, 6 and 7: the budget left.
    uint8_t StartTunnel(uint8_t budget);
    uint8_t WorkTargetArea(uint8_t budget);
    uint8_t DigTowardsTarget(uint8_t budget);
    // 1 when the tunnel has a new head; 0 when the target was reached on the
    // way or the wall walk came back to its start.
    int32_t AdvanceDig();
    // 1 to follow the wall on the left, 0 on the right.
    int32_t ChooseWallHugSide(ComputerPlayerTile start, ComputerPlayerTile end, ComputerPlayerTile target,
                              int32_t distance, int32_t heading);
    // 1 when the tile or one of its eight neighbours is on the map and owned
    // by an enemy of the player.
    int32_t IsNextToEnemyLand(ComputerPlayerTile tile);

    // --- The record, in its saved order (offsets of the saved block) ---
    // 0: state bits.
    uint32_t Opened : 1 = 0;
    uint32_t WallHug : 1 = 0;
    uint32_t WallHugLeft : 1 = 0;
    uint32_t FightGoingOn : 1 = 0;
    uint32_t NextRoomToBuildSet : 1 = 0;
    uint32_t AllRoomsBuilt : 1 = 0;
    uint32_t HaveBeenAttacked : 1 = 0;
    uint32_t CallToArmsInUse : 1 = 0;
    uint32_t gtDirection : 2 = 0;            // 0 smaller y, 1 smaller x, 2 larger y, 3 larger x
    uint32_t DefendDirection : 2 = 0;        // from the map centre towards the heart
    uint32_t OpenDirection : 2 = 0;
    uint32_t CurrentEventTask : 4 = 0;       // 0..2
    uint32_t NumberOfEventTasks : 4 = 0;     // 0..3
    uint32_t Task : 4 = 0;                   // 0..8
    uint32_t NextTask : 4 = 0;
    uint32_t TrapsStartFights : 1 = 0;
    uint32_t TimesOut : 1 = 0;
    int32_t TaskTimeCounter = 0;             // 4: turns in the current task
    uint16_t AttackingPlayerId = 0;          // 8: tag
    CWorld* World = nullptr;                 // 10: written 0, never read back
    CPlayer* Player = nullptr;               // 14: written 0, never read back
    int32_t MaxBuildArea[4] = {};            // 18: x0, y0, x1, y1 (tiles, inclusive)
    int32_t EventTask[kComputerPlayerEventSlots] = {};   // 34: kinds; 1 = RespondToAttack
    ComputerPlayerGoldDeposit GoldDeposits[kComputerPlayerGoldDeposits];  // 46
    int32_t CallToArmsPos[3] = {};           // 78: world units
    EventTaskData EventTaskInfo[kComputerPlayerEventSlots];               // 90
    ComputerPlayerTile DigRoomAt;            // 114
    ComputerPlayerTile DigRoomAtCurrent;     // 118
    ComputerPlayerTile WallHugStart;         // 122
    ComputerPlayerTile WallHugEnd;           // 126
    ComputerPlayerTile JoinPathStart;        // 130
    ComputerPlayerTile JoinPathEnd;          // 134
    int32_t WallHugDistance = 0;             // 138: squared tiles
    uint8_t WallHugHeading = 0;              // 142: 0 (0,-1), 1 (1,0), 2 (0,1), 3 (-1,0)
    int8_t DigDX = 0;                        // 143
    int8_t DigDY = 0;                        // 144
    uint8_t InnerLoopXOrY = 0;               // 145
    int8_t MaxX = 0;                         // 146
    int8_t MaxY = 0;                         // 147
    int8_t SquaresTarget = 0;                // 148
    int8_t SquaresCurrent = 0;               // 149
    uint16_t Flags = 0;                      // 150: behaviour switches
    uint8_t CurrentRoomToBuild = 0;          // 152: type, bit 7 "bigger"
    uint8_t NextRoomToBuild = 0;             // 153: 229 research wait, 3 portal / all built
    uint8_t CurrentGoldArea = 0;             // 154: index into GoldDeposits
    uint16_t PlayersAttackedFlags = 0;       // 155: bit n for player number n
    uint16_t FirstAttackFlag = 0;            // 157
    ComputerPlayerBreach EnemyBreaches[kComputerPlayerBreaches];          // 159
    uint16_t TendancyMoney = 0;              // 1199
    uint8_t TendancyType = 0;                // 1201
    // 1202: tuning bits A (bit 31 not used, kept).
    uint32_t CreateEmptyRoomShapeAreasWhenIdle : 1 = 0;
    uint32_t AutomaticallyBuildBiggerLairWhenPortalTakenOver : 1 = 0;
    uint32_t TilesLeftBetweenRooms : 4 = 0;
    uint32_t PlaceRoomsNextToIdeal : 1 = 0;
    uint32_t BuildNewRoomWhenMoreSpaceRequired : 2 = 0;
    uint32_t AggressiveVsDefensiveTrapPreference : 3 = 0;
    uint32_t TrapVsDoorPreference : 3 = 0;
    uint32_t DoorPreference : 2 = 0;
    uint32_t ProbabilityOfMovingCreatureForResearch : 2 = 0;
    uint32_t IACreatureSkillLevel : 4 = 0;
    uint32_t IAAllRoomsPlaced : 1 = 0;
    uint32_t IAAllSpellsResearched : 1 = 0;
    uint32_t IAOnlyAttackAttackers : 1 = 0;
    uint32_t AttackingVsDefensiveSpellPreference : 3 = 0;
    uint32_t BoulderTrapsOnLongCorridors : 1 = 0;
    uint32_t BARemoveIfCantReinforce : 1 = 0;
    uint32_t TuningABit31 : 1 = 0;
    // 1206: tuning bits B (bit 31 not used, kept).
    uint32_t UseUmbrexSpells : 3 = 0;
    uint32_t IAFirstStart : 2 = 0;
    uint32_t IAFirstEnd : 2 = 0;
    uint32_t SellRecentlyTakenOverRoom : 1 = 0;
    uint32_t CorridorStyle : 2 = 0;
    uint32_t BoulderTrapOnBreachRoute : 1 = 0;
    uint32_t BreachAtXPoints : 4 = 0;
    uint32_t UnhappyCreaturesHappy : 1 = 0;
    uint32_t AngryCreaturesHappy : 1 = 0;
    uint32_t AngryCreaturesDisposeOf : 1 = 0;
    uint32_t AngryDisposalMethod : 1 = 0;
    uint32_t UnwantedCreatureDisposeOf : 1 = 0;
    uint32_t UseSightOfEvil : 2 = 0;
    uint32_t LightningInWater : 1 = 0;
    uint32_t SpellPreference : 3 = 0;
    uint32_t CallToArmsUsage : 2 = 0;
    uint32_t ImprisonedCreatureAction : 2 = 0;
    uint32_t NeverAttack : 1 = 0;
    uint32_t TuningBBit31 : 1 = 0;
    // 1210: low 4 bits: 0, or the enemy's player number + 1 of the breach
    // tunnel being dug; the other bits are kept as they are.
    uint32_t BlibBlubBlob = 0;
    uint8_t MinimumRandomTimeBeforePlacingReseachedRoom = 0;  // 1214
    uint8_t DefaultRoomSize = 0;             // 1215: tiles
    uint8_t TrapAndDoorUsage = 0;            // 1216: percent
    uint8_t MaximumImps = 0;                 // 1217
    uint8_t TilesPerImpRatio = 0;            // 1218: owned tiles per worker (0 no limit)
    uint8_t ImprisonPercentage = 0;          // 1219
    uint8_t BARetreatHealth = 0;             // 1220
    uint8_t SpecialSearchChance = 0;         // 1221
    uint8_t RoomList[kComputerPlayerRoomListSize] = {};  // 1222: building order, 0 empty
    uint8_t SpecialFindChance = 0;           // 1237
    uint8_t Flexibility = 0;                 // 1238
    uint8_t IAMinimumCreatures = 0;          // 1239
    uint16_t IAThreatSuperiority = 0;        // 1240: percent
    uint16_t BAThreatSuperiority = 0;        // 1242: percent
    uint16_t BACallToArmsValue = 0;          // 1244
    uint8_t BuildLostRoomAfterMinimumTime = 0;  // 1246
    uint8_t SpecialRange = 0;                // 1247
    uint8_t NeutralRoomRangeFromHeart = 0;   // 1248: tiles
    uint8_t NeutralRoomRangeFromClaimedArea = 0;  // 1249: tiles
    uint8_t IAUseCreatures = 0;              // 1250: percent
    uint8_t TendancySpeed = 0;               // 1251: actions a turn
    uint8_t Openness = 0;                    // 1252
    uint16_t GoldValue = 0;                  // 1253
    uint16_t ManaValue = 0;                  // 1255
    uint16_t RemoveCallToArmsAfter = 0;      // 1257
    uint8_t RemoveCallToArmsEnemyCreatures = 0;  // 1259
    uint8_t RemoveCallToArmsWithinRange = 0;     // 1260
    uint8_t RemoveCallToArmsOwnCreatures = 0;    // 1261
    uint8_t WaitBeforeAttackingAgain = 0;    // 1262
    int32_t CallToArmsCounter = 0;           // 1263: turns
    int32_t CannotAttackCounter = 0;         // 1267: turns
    int16_t UntagGoldCounter = 0;            // 1271: turns
    // The start mana of a level's settings not yet given (see
    // ApplySettings); only between reading a level and its end. Not saved.
    int32_t StartManaDue = 0;

    // The three bit words as stored.
    uint32_t GetStateBits() const;
    void SetStateBits(uint32_t word);
    uint32_t GetTuningBitsA() const;
    void SetTuningBitsA(uint32_t word);
    uint32_t GetTuningBitsB() const;
    void SetTuningBitsB(uint32_t word);

    // FindGoldDeposits' work list and visited map, held for the largest map
    // so that the search never depends on an allocation during play.
    std::vector<uint32_t> GoldWorkList;
    std::vector<uint8_t> GoldVisited;
};

// A creature job's room and its test: by job id 0..9 (no entry above).
struct JobRoomEntry {
    uint8_t RoomType = 0;                    // 0 none
    int32_t (ComputerPlayer::*Test)() = nullptr;  // null: the constant answer
    int32_t Constant = 0;
};
extern const JobRoomEntry JobRooms[kJobRoomCount];
