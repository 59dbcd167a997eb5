#pragma once
// CState: a creature's state machine. A creature is always in one of the
// 279 states (0 the empty state, 1 the idle fall-back); each state has a row
// in the state table (handler, text id, class, group, flags) and belongs to
// one of 32 groups whose enter, process and exit handlers run when a
// creature comes into, stays in and leaves the group.
//
// The record also holds the creature's anger, hunger and sleep bookkeeping,
// its job memory and the data of its current utility (movement) state; the
// members from CurrentState to TorturingTargetPositionY form the 273-byte
// state block of the saved creature record, little-endian, without gaps.
//
// Everything runs inside the world's game turn on the main thread. Game
// turns are values of the world's game turn.
//
// CurrentState keeps the name the world and thing code use; the block and
// the dump call it CurrentStateId.
#include <cstdint>
#include <vector>

#include "game/creatures/AngerRecord.h"
#include "game/creatures/StateData.h"
#include "library/Vector.h"

class CCreature;
class CObject;
class CWorld;
class CRoom;
class CThing;
struct CFixedVector;
struct MapElement;
class CPlayer;
class TaskStack;
class ByteReader;
class ByteWriter;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kCreatureStateCount = 279;   // state ids 0..278
inline constexpr int32_t kStateGroupCount = 32;
inline constexpr int32_t kStateBlockSize = 273;
inline constexpr int32_t kUtilityStateDataSize = 22;

// State ids and groups the creature code names.
inline constexpr int32_t kCreatureStateEmpty = 0;
inline constexpr int32_t kCreatureStateIdle = 1;
inline constexpr int32_t kStateGroupUngrouped = 0;
inline constexpr int32_t kStateGroupIdle = 1;
inline constexpr int32_t kStateGroupUtility = 2;
inline constexpr int32_t kStateGroupWorker = 3;
inline constexpr int32_t kStateGroupImprisoned = 14;
inline constexpr int32_t kStateGroupTortured = 15;
inline constexpr int32_t kStateGroupFighting = 22;
inline constexpr int32_t kStateGroupDying = 23;
inline constexpr int32_t kStateGroupCallToArms = 25;

// State flag bits.
inline constexpr uint8_t kStateFlagSteer = 0x01;
inline constexpr uint8_t kStateFlagNoMoodJob = 0x02;
inline constexpr uint8_t kStateFlagNotAttackable = 0x04;
inline constexpr uint8_t kStateFlagNoHunger = 0x08;
inline constexpr uint8_t kStateFlagNoSleepRenewal = 0x10;
inline constexpr uint8_t kStateFlagNotAvailableToFight = 0x40;

// State classes the code tests.
inline constexpr uint8_t kStateClassBlocksNeeds = 1;
inline constexpr uint8_t kStateClassNeverInterrupted = 7;

// Movement flags the walks' callers pass: bit 0, a hero or a party leader
// may send its party along; bit 7, the walk asks for every door on its way
// to be checked.
inline constexpr int32_t kMoveMaySendParty = 0x01;
inline constexpr int32_t kMoveCheckAllDoors = 0x80;

class CState;
using StateHandler = int32_t (CState::*)();

// One row of the state table.
struct StateDescriptor {
    StateHandler Handler = nullptr;   // null only for state 0
    int32_t StateId = 0;
    uint16_t TextId = 0;              // row of the game text naming the activity
    uint8_t StateClass = 0;
    uint8_t GroupId = 0;
    uint8_t Flags = 0;                // kStateFlag* bits
};

// One row of the state-group table.
struct StateGroupDescriptor {
    uint32_t Bit = 0;                 // 1 << GroupId
    StateHandler EnterHandler = nullptr;
    StateHandler ProcessHandler = nullptr;
    StateHandler ExitHandler = nullptr;
    uint32_t AllowedFromGroups = 0;   // 0 = from any group
    int32_t GroupId = 0;
    int32_t DisplayIndex = 0;         // activity picture index
};

// Filled once by static initialisation; read-only afterwards.
extern StateDescriptor StateTable[kCreatureStateCount];
extern StateGroupDescriptor StateGroupTable[kStateGroupCount];
void BuildStateTable();
void BuildStateGroupTable();
// The permission rule's answers for every pair of states, worked out from
// the two tables (after them).
void BuildStatePermissionTable();

// The allowed-groups masks of the group table.
inline constexpr uint32_t kGroupsWorking = 0x8002383B;            // W: 0, 1, 3, 4, 5, 11, 12, 13, 17, 31
inline constexpr uint32_t kGroupsWorkingRest = 0x800A3C3B;        // W + 10, 19
inline constexpr uint32_t kGroupsWorkingRooms = 0x80123B7B;       // W + 6, 8, 9, 20
inline constexpr uint32_t kGroupsWorkingAll = 0x801A3F7B;         // W + 6, 8, 9, 10, 19, 20
inline constexpr uint32_t kGroupsUngroupedIdle = 0x3;             // 0, 1
inline constexpr uint32_t kGroupsAny = 0xFFFFFFFF;

class CState {
public:
    CState() { Anger.Init(); }
    virtual ~CState() = default;

    // --- Slots ---
    // The 273-byte block; 1 when the whole block moved, else 0. Load
    // answers 0, with one log line, for a state id above 278 or anger
    // outside its range, and then changes nothing.
    virtual int32_t Load(FileSystem::QvFile* file);
    virtual int32_t Save(FileSystem::QvFile* file);
    virtual int32_t OnRemove() { return 1; }
    virtual int32_t RestoreLinks() { return 1; }

    // The block through a byte writer and reader (the creature's record
    // writes its blocks this way).
    void WriteBlock(ByteWriter& out) const;
    bool ReadBlock(ByteReader& in);

    // Sets up a creature's state when it is made: state 1, the periodic
    // checks spread over eight turns by the creature's tag, Opened 1.
    void Init(CCreature* creature, CWorld* world);
    // State 1, then no creature or world, Opened 0.
    void Release();

    // The permission rule and the state change: 1 changed, 0 refused.
    // changedGroup, when given, receives 1 when group handlers ran.
    int32_t CanSetState(int32_t stateId) const;
    int32_t SetState(int32_t stateId, int32_t* changedGroup = nullptr);
    // The per-turn update: 1 only on a suspended turn.
    int32_t Process();

    // The group of a state id (0 for ids outside the table).
    static int32_t GetGroup(int32_t stateId);
    // The group of the current state, or of UtilityNewState while walking;
    // rawGroup, when given, receives the current state's own group.
    int32_t GetGroup(int32_t* rawGroup = nullptr) const;
    int32_t GetStateTextId() const;
    void SetStateBeforeUtilityState(int32_t stateId) { StateBeforeUtilityState = stateId; }
    int32_t GetActivityIndex() const;
    int32_t GetActivityIndexWithMood() const;
    void Dump() const;

    // --- Flight, following, anger and the knock-down ---
    // Flees from a disturbance at a tile (column, row) with a radius in
    // world units: to own land beyond the source on the creature's side, or
    // straight away from it (PatrolStates.cpp). 1 when the creature reacts.
    // The disturbance rules call it StartRunningAway.
    int32_t FleeFrom(int32_t column, int32_t row, int32_t radius);
    int32_t StartFollowingPossessed(uint16_t possessedTag);
    void AddAnger(int32_t kind, int32_t amount, int32_t source);
    void AddAngerPercent(int32_t kind, int32_t percent, int32_t reason);
    void MakeFurious();
    // Lengthens the current knock-down when the creature is hit (level
    // value 181 is the percentage of the turns left that is added).
    // The damage rules call the same operation AdjustKnockDownStart.
    void ExtendStun();
    // The knocked-down creature's slap step: a creature lying in state 255
    // whose fall animation has finished gets up at once (the result of
    // entering state 257, or 0 when the get-up instance failed); any other
    // case answers previous unchanged.
    int32_t GetUpWhenSlapped(int32_t previous);
    // Starts a fight with an enemy or neutral door beside the creature; 1
    // when a fight started.
    int32_t AttackNearbyDoor();
    // State 211 with the cheer instance; 1 when the cheer started.
    int32_t StartCheering();
    // States 255 and 256.
    int32_t LieStunned();
    // The landing of a creature dropped from the hand (state 76), which a
    // worker that fell to the floor (state 214) runs too.
    int32_t DropLanding();
    // State 88's turns to wait (utility data bytes 0-3).
    int32_t GetWaitFor() const
    {
        return int32_t(uint32_t(UtilityStateData[0]) | (uint32_t(UtilityStateData[1]) << 8) |
                       (uint32_t(UtilityStateData[2]) << 16) | (uint32_t(UtilityStateData[3]) << 24));
    }
    uint32_t ReduceHungerNeed(int32_t amount);
    void AddHungerNeed(int32_t amount);
    uint32_t ReduceSleepNeeded(int32_t amount);   // the lair's rules call it ReduceSleepNeed
    int32_t IsNeedBlocked();
    int32_t CheckNeutralClaim();
    void UpdateNeedAnger();
    int32_t CheckNeeds();
    int32_t ChooseAngryJob();
    int32_t ChooseUnhappyJob();
    int32_t ChooseHappyJob();
    // Sends a creature without a lair to the nearest lair room to make one
    // there: 1 when the walk started.
    int32_t TryToMakeLair();
    // The pay check: a creature owed gold goes to be paid (state 187); a
    // creature paid ahead, twice failed or owed nothing clears its skip
    // flag and stays. Always 0.
    int32_t TryToGetPaid();
    int32_t EnterDyingState();
    int32_t InitMovementToPosition(int32_t x, int32_t y, int32_t stateOnArrival, int32_t flags);
    int32_t SpurRoomMate();   // the research states call it DisturbRoommate
    int32_t DoIdleAction();

    // Idle states (StateIdle.cpp) and group handlers (StateGroups.cpp).
    int32_t spIdle();
    int32_t spIdleTimed();
    int32_t spIdleTimedAfterInstance();
    int32_t spIdleNeutral();
    int32_t spPlayerIdle();
    int32_t spHeroIdle();
    int32_t spDoGoodJob();
    int32_t EnterRoomGroup();
    int32_t ExitRoomGroup();
    int32_t ProcessResearch();
    int32_t EnterManufacture();
    int32_t ProcessManufacture();
    int32_t ExitManufacture();
    int32_t ProcessLair();
    int32_t ProcessSleep();
    int32_t ExitSleep();
    int32_t ProcessSulk();
    int32_t EnterPray();
    int32_t ProcessPray();
    int32_t EnterTraining();
    int32_t ProcessTraining();
    int32_t EnterPrison();
    int32_t ProcessPrison();
    int32_t EnterTorture();
    int32_t ProcessTorture();
    int32_t ExitTorture();
    int32_t EnterPitFight();
    int32_t EnterCasino();
    int32_t ProcessCasino();
    int32_t ExitCasino();
    int32_t EnterFight();
    int32_t ProcessFightExperience();
    int32_t ExitFight();
    int32_t ProcessReaper();
    int32_t EnterPitWatch();
    int32_t ProcessPitWatch();
    int32_t ExitUngrouped();
    // The utility movement and fighting states: they give up.
    int32_t spMoveTo();
    int32_t spMoveToRoom();
    int32_t spMoveWithinRangeOfThing();
    int32_t spMoveToForNTurns();
    int32_t spStartFighting();
    int32_t spFighting();
    int32_t spRetreatArrived();
    int32_t spBackOff();
    int32_t spFollowPossessed();
    int32_t spApproachDeadBody();
    int32_t spKeepUpWithPossessed();
    int32_t spHeroRecover();

    // Shared handlers of the table: give up at once, or stay doing nothing.
    int32_t spGiveUp() { return 0; }
    int32_t spDoNothing() { return 1; }
    int32_t ReturnOne() { return 1; }

    // Job rows (game/jobs): each gives up until its job issue, except the
    // shared ones named here.
    template <int32_t Id>
    int32_t spJobState();
    // The named job-state handlers; the state table maps each state id to
    // its handler (the number in each comment).
    // The small shared states: wandering, pauses, falls, lava, growth, alarms (game/jobs/SharedStates.cpp).
    int32_t WanderInArea();   // 86
    int32_t WanderNearby();   // 87
    int32_t PauseBrieflyWithInstance();   // 207
    int32_t PauseBriefly();   // 208
    int32_t FallDown();   // 209
    int32_t Collapse();   // 210
    int32_t PauseAWhile();   // 212
    int32_t PauseAWhileWithMoodSound();   // 213
    int32_t FallToFloor();   // 214
    int32_t StepOutOfRoom();   // 215
    int32_t StayFrozen();   // 218
    int32_t GoToAlarm();   // 219
    int32_t SeekLandOffLava();   // 243
    int32_t LeaveLava();   // 244
    int32_t GrowToFullSize();   // 245
    int32_t IdleAfterDrop();   // 250
    int32_t GetUp();   // 257
    int32_t GetUpFromCollapse();   // 263
    int32_t FrontEndIdle();   // 272
    // The combat pit (game/jobs/PitStates.cpp).
    int32_t PitEnter();   // 137
    int32_t PitCheckFloor();   // 138
    int32_t PitFight();   // 139
    int32_t PitAfterFight();   // 140
    int32_t PitRecheck();   // 141
    int32_t PitChooseSpot();   // 142
    int32_t PitWatch();   // 143
    int32_t PitCheer();   // 144
    // The casino (game/jobs/CasinoStates.cpp).
    int32_t CasinoChooseGame();   // 145
    int32_t CasinoAtBar();   // 146
    int32_t CasinoDrinking();   // 147
    int32_t CasinoAtTable();   // 148
    int32_t CasinoPlaying();   // 149
    int32_t CasinoWander();   // 150
    int32_t CasinoWanderPlay();   // 151
    int32_t CasinoWinnerCelebrate();   // 152
    int32_t CasinoDance();   // 153
    int32_t CasinoLeave();   // 154
    int32_t CasinoWinnerGoToTreasury();   // 155
    int32_t CasinoWinnerAtTreasury();   // 156
    int32_t CasinoWinnerCollect();   // 157
    // The walk to a game object on the tile of the point (A) or to the bar
    // on the point's tile (B); state 145 when there is none.
    int32_t CasinoWalkToGameA(const CFixedVector& at);
    int32_t CasinoWalkToGameB(const CFixedVector& at);
    int32_t ClockPartyDance();   // 158
    // The thieves' raids on libraries, treasuries and workshops (game/jobs/ThiefStates.cpp).
    int32_t RaidLibraryGo();   // 160
    int32_t RaidLibraryFindItem();   // 161
    int32_t RaidLibraryTake();   // 162
    int32_t RaidTreasuryGo();   // 163
    int32_t RaidTreasuryFindPile();   // 164
    int32_t RaidTreasuryTake();   // 165
    int32_t RaidWorkshopGo();   // 166
    int32_t RaidWorkshopFindCrate();   // 167
    int32_t RaidWorkshopTake();   // 168
    int32_t EscapeWithLoot();   // 169
    int32_t StealGoldFindPile();   // 170
    int32_t StealGoldTake();   // 171
    int32_t StealGoldHome();   // 172
    // The raids on rooms and walls, the trap walk and the strike (game/jobs/RaidStates.cpp).
    int32_t RaidGoToRoom();   // 179
    int32_t RaidStrikeRoom();   // 180
    int32_t RaidNextRoomTile();   // 181
    int32_t RaidFindWallAgain();   // 182
    int32_t RaidFindWall();   // 183
    int32_t RaidAtWall();   // 184
    int32_t RaidStrikeWall();   // 185
    int32_t GoToTrap();   // 204
    int32_t StrikeRoomHere();   // 267
    // The call to arms (game/jobs/CallToArmsStates.cpp).
    int32_t CallToArmsGo();   // 190
    int32_t CallToArmsArrive();   // 191
    int32_t CallToArmsGather();   // 192
    // A worker held by the possessed creature (game/jobs/PossessionStates.cpp).
    int32_t HeldByPossessedCreature();   // 247
    int32_t ThrownSliding();   // 249
    // The crypt (game/jobs/CryptStates.cpp).
    int32_t GoToCrypt();   // 274
    int32_t LieInCrypt();   // 275
    int32_t WaitAtCrypt();   // 276
    // States 95, 211, 252, 260, 264 and 268: stay while an instance runs.
    int32_t WaitForInstance();
    // Enters state 247 (held by the possessed creature) for a worker type;
    // 0 for any other type or when the state is refused.
    int32_t StartBeingHeld();
    // States 59 and 109.
    int32_t spSpurRoomMate() { return SpurRoomMate(); }
    // States 67 and 120.
    int32_t spJobSharedState();
    // Job starters, by job id (1..28; 20 and 21 have none): each answers
    // nonzero when the creature took the job. They give up until their job
    // issues.
    int32_t TryJobSleep();
    int32_t TryJobEat();
    int32_t TryJobResearch();
    // The research states 56 (at furniture) and 57 (elsewhere).
    int32_t ResearchAtSpot(int32_t stateId);
    // The tile of the research spot (job data SpotX, SpotY divided by 4096).
    void GetResearchSpotTile(int32_t* column, int32_t* row) const;
    int32_t TryJobTrain();
    int32_t TryJobManufacture();
    // The manufacture states' machine effects every period turns, and their
    // shared working step: 1 working on, 0 back to choosing (taken), -1
    // refused (ManufactureStates.cpp).
    void ShowMachineEffects(int32_t period);
    int32_t WorkMachine(int32_t period);
    int32_t TryJobGuard();
    int32_t TryJobTorture();         // job 7; the job list calls it TryJobTortureRoom
    int32_t TryJobPray();
    int32_t TryJobCasino();          // job 9; the job list calls it TryJobGamble
    int32_t TryJobLeave();           // job 10; the job list calls it TryJobEnter194
    int32_t TryJobRaidRooms();       // job 11; the job list calls it TryJobEnter179
    int32_t TryJobRaidWalls();       // job 12; the job list calls it TryJobEnter183
    int32_t TryJobRaidTreasury();    // job 13; the job list calls it TryJobEnter163
    int32_t TryJobRaidLibrary();     // job 14; the job list calls it TryJobEnter160
    int32_t TryJobSulk();
    int32_t TryJobRebel();
    int32_t TryJobRaidWorkshop();    // job 17; the job list calls it TryJobEnter166
    int32_t TryJobHuntCreatures();   // job 18; the job list calls it TryJobEnter177
    int32_t TryJobAttackHeart();     // job 19; the job list calls it TryJobEnter178
    int32_t TryJobWait();
    int32_t TryJobPatrol();
    int32_t TryJobExplore();
    int32_t TryJobStealGold();       // job 25; the job list calls it TryJobEnter170
    int32_t TryJobWatchPit();        // job 26; the job list calls it TryJobCombatPit
    int32_t StartVisitPrisonJob();   // job 27; the job list calls it TryJobWorkerTask
    int32_t TryJobCrypt();           // job 28; the job list calls it TryJobThrowing
    // The vanishing through a portal (state 196 and the drop on a portal):
    // the owner's events, the sack penalty, the notice; the gold is lost
    // and no body is left. Always 0 (LeaveStates.cpp).
    int32_t LeaveThroughPortal();
    // The starter of a job id, or null for an id without one.
    static StateHandler GetJobStarter(int32_t jobId);
    // Group handlers of the job code.
    int32_t ImpReleaseTask();
    int32_t ExitTrapDisarm();
    int32_t CallToArmsEnterGroup();
    int32_t CallToArmsExitGroup();
    int32_t ExitReaperGroup();

    // --- Walks: the utility movement states 6 to 9 (StateMovement.cpp) ---
    // Points are world units; flags the movement flags of the pilot's
    // planning (kMoveMaySendParty, kMoveCheckAllDoors).
    int32_t CreatureInitMovement(CRoom* room, int32_t stateOnArrival, int32_t flags);
    int32_t InitMoveWithinRangeOfThing(CThing* thing, int32_t rangeSquared, int32_t stateAfter);
    int32_t CanMoveToPosition(const CFixedVector& point, int32_t flags);
    int32_t CanMoveToRoom(CRoom* room, int32_t flags);
    // The tunnel walks of the hero jobs (TunnelStates.cpp): state 186 set
    // for a target point (world units) or a room's first tile, with the
    // state to enter on arrival; 1 when state 186 was entered. A target off
    // the map is refused.
    int32_t StartTunnellingTo(const CFixedVector& point, int32_t stateOnArrival);
    int32_t StartTunnellingToRoom(CRoom* room, int32_t stateOnArrival);
    // --- Tunnelling (TunnelStates.cpp) ---
    // 1 when the creature's type digs (type flag bit 0) and state 186 may
    // be entered.
    int32_t CanTunnel() const;
    // The next tile of the tunnel into the job data; 1 when one was set.
    int32_t PlanTunnelStep();
    // The free tile beside the next tunnel tile from which to dig it; 1
    // when one was set.
    int32_t FindTunnelStandPoint();
    // Races a left-hand and a right-hand wall tracer from the start tile
    // to the goal tile round the obstacle lying in direction heading (0
    // north, 1 east, 2 south, 3 west): 1 when the left-hand one arrives
    // first. Both give up (0) after 4 x width x height rounds.
    int32_t RaceWallTracers(int32_t startColumn, int32_t startRow, int32_t goalColumn, int32_t goalRow,
                            int32_t heading) const;
    // --- Hero jobs (HeroStates.cpp) ---
    // The player under attack: the one GoodAttackPlayerId names (null when
    // that tag names no live player), else the live player whose
    // creatures' score values sum highest above 0 (the first of equals),
    // else null. Stores nothing.
    CPlayer* GetGoodAttackPlayer() const;
    // The utility data of the walk states, by field (little-endian in
    // UtilityStateData; the layout depends on the state).
    int32_t GetUtilityTargetX() const;
    int32_t GetUtilityTargetY() const;
    int32_t GetFailedMoveState() const;
    uint16_t GetUtilityRoomId() const { return uint16_t(UtilityStateData[0] | (UtilityStateData[1] << 8)); }
    uint8_t GetUtilityRoomTypeId() const { return UtilityStateData[2]; }
    uint16_t GetUtilityThingId() const;
    int32_t GetUtilityRangeSquared() const;
    int32_t GetUtilityReCalcNavCounter() const;
    int32_t GetUtilityTurnCounter() const;
    void SetUtilityTurnCounter(int32_t turns);

    // --- Needs, moods and job choice (StateNeeds.cpp) ---
    // The job dispatcher: the starter of a job id 1..28 (none for 20, 21
    // or an id outside the range, which answer 0); only jobs 10 and 16
    // during the owner's call to arms; nothing while fighting.
    int32_t TryJob(int32_t jobId);
    // Whether TryJob would call the job's starter: not while fighting, only
    // jobs 10 and 16 during the owner's call to arms, and only ids with a
    // starter.
    int32_t MayTryJob(int32_t jobId) const;
    // A weighted choice from a job list of count entries (JobChoice.h)
    // with one Random (100) draw. 1 when a job was taken.
    int32_t ChooseJobByWeight(const struct CreatureJobEntry* list, int32_t count);
    int32_t TryRoomActivityJobs();
    // The group test of the permission rule alone, with the current group
    // standing for where the creature is: 1 when group may be entered.
    int32_t CanEnterGroup(int32_t group) const;
    // The level-scaled hunger amount of the creature's type.
    int32_t GetHungerAmount() const;
    // Joining the room under the creature (the room groups' shared step).
    int32_t JoinRoomUnderCreature();
    // --- Worker jobs (game/jobs/Worker*.cpp) ---
    // The worker's step when it reaches a new tile: a worker on its way to a
    // job more than two tiles off takes the claim request of the tile it
    // entered; 1 when it did.
    int32_t ImpCheckClaimOnTheWay();
    // State 10: the choice of the next job; 1, or 0 when even the idle
    // state cannot be entered.
    int32_t ImpFindWork();
    // The search for one task type within range (world units); 1 when a job
    // was taken.
    int32_t ImpTryTaskType(int32_t type, int32_t range);
    // Tries to take a job of the type at a tile; 1 when taken.
    int32_t ImpEvaluateTaskAtTile(int32_t type, int32_t column, int32_t row, MapElement* tile);
    using ImpTileTest = int32_t (CState::*)(int32_t column, int32_t row, MapElement* tile);
    // The ring search round a position: the centre tile, then the diamonds
    // at 1, 2, ... tiles, up to range / 4096 + 1; one Random(4) draw for the
    // start side even when the side chooser picks it.
    int32_t ImpSearchAround(ImpTileTest test, bool chooseSide, const CFixedVector& position, int32_t range);
    // The cheap tile conditions (a mask) without which the test can find no job.
    static uint32_t ImpTileNeeds(ImpTileTest test);
    int32_t ImpChooseSearchSide(int32_t column, int32_t row) const;
    int32_t ImpClassifyNeighbour(int32_t column, int32_t row) const;
    int32_t ImpFindDigTask(int32_t range);
    int32_t ImpFindDoorTask(int32_t range);
    int32_t ImpFindBlueprintTask();
    int32_t ImpFindBodyTask();
    int32_t ImpFindRescueTask();
    // Mode 0: any gold held; mode 1: full (capacity less level value 74).
    int32_t ImpHasGold(int32_t mode) const;
    int32_t ImpTakeGoldToTreasury();
    int32_t ImpTakeCrateTask(CObject* crate);
    int32_t ImpDeliverCrateFromWorkshop(CRoom* workshop);
    // Crate hauling (game/jobs/WorkerCrateHauling.cpp): a loose crate
    // dragged to a random free tile of the nearest reachable workshop with
    // space (1 when the worker drags it); a crate job recorded once the move
    // to the crate started; the pick-up at the crate of states 34 and 36.
    int32_t ImpStartCarryingCrate(CObject* crate);
    int32_t ImpTakeCrateJob(uint16_t taskId, int32_t taskType, int32_t column, int32_t row, CObject* crate,
                            uint8_t crateType);
    int32_t ImpPickUpCrate(uint32_t kind, int32_t arrival);
    // Sends the worker dragging a knocked-out creature to its lair (one of
    // the owner's) or to a prison's door (an enemy); 1 when it drags it.
    int32_t ImpStartCarryingCreature(CCreature* creature);
    // Sends the worker dragging a loose library item to the nearest
    // reachable library with a free place, or a crate to a workshop; 1 when
    // it drags it.
    int32_t ImpStartCarryingObject(CObject* object);
    // The worker's move: spells on setting off, a teleport for targets more
    // than two tiles away, else a walk; nonzero when on its way.
    int32_t ImpMoveTo(const CFixedVector& target, int32_t arrival, int32_t flags, int32_t noTeleport);

private:
    int32_t ImpEvaluateAnyType(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateLesser(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateDig(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateClaim(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateClaimRequest(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateReinforce(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateDoor(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateLooseGold(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateCarry(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateBlueprint(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateBody(int32_t column, int32_t row, MapElement* tile);
    int32_t ImpEvaluateRescue(int32_t column, int32_t row, MapElement* tile);
    // The body job of one neutral body (known: the owner's graveyards were
    // already found to have space); the rescue job of one creature; the
    // per-turn availability of a lair (2) or prison (11), 0 to 4.
    int32_t ImpTakeBody(class CDeadBody* body, bool known);
    int32_t ImpTakeRescue(CCreature& creature);
    int32_t ImpRoomAvailability(uint8_t type);
    bool ImpIsClaimCandidate(int32_t column, int32_t row, const MapElement& tile) const;
    int32_t ImpTakeClaim(uint16_t id, int32_t column, int32_t row, int32_t arrival);
    class CPlayer* ImpOwner() const;
    class TaskStack* ImpTasks() const;
    // The live creature holding a place of a task (its job record holds
    // that task), or null when the place is free.
    CCreature* ImpHolderOf(uint16_t taskId, int32_t slot, int32_t field) const;
    bool ImpMayDisplace(const CCreature& holder) const;
    void ImpRecordJob(uint16_t taskId, int32_t column, int32_t row, int32_t surface, int32_t slot, int32_t lastType,
                      int32_t field);
    void ImpClearPlace(int32_t type, int32_t slot, int32_t field);
    MapElement* ImpJobTile() const;
    int32_t ImpTaskIs(int32_t type) const;
    int32_t ImpLeaveJob(int32_t release);
    void ImpFinishTask(int32_t type);
    int32_t ImpClaimRequest(int32_t column, int32_t row);
    bool ImpWithinOneTile() const;
    int32_t ImpArriveAndTurn(int32_t type, int32_t working);
    // Scratch of the dig list search (not saved; capacity kept between
    // searches so that a search allocates nothing once warm).
    struct ImpMeasuredTask {
        int64_t d;
        int32_t seq;
        uint16_t id;
        int32_t type;
        int32_t x, y;
    };
    static std::vector<ImpMeasuredTask> m_impScratch;

public:

    // --- Fighting: withdrawal, after a kill, the services the fight asks of the jobs ---
    // Chooses a retreat point and starts the walk there (trace name
    // FightWithDrawState); 1 when the walk started.
    int32_t StartWithdraw();
    // The target died and no new one was found; 1 when something started.
    int32_t AfterKill();
    // The alarm run (game/jobs/GuardStates.cpp): 1 when the creature set
    // off to the nearest guard post to summon its guards.
    // The fight's threat rules call it StartAlarmRun.
    int32_t RaiseAlarm(const CFixedVector& threatPosition, int32_t excessThreat);
    // --- The guard post and the alarm (game/jobs/GuardStates.cpp) ---
    // The corner class 0..7 of a tile of the creature's guard post (stored
    // in the guard's corner field), or 8 for any other tile.
    int32_t ClassifyGuardTile(int32_t column, int32_t row);
    // 1 when a creature of the player raises or answers an alarm (states
    // 251, 254, or walking to them) whose point lies within 5 tiles.
    static int32_t FindAlarmRaiserNear(CPlayer* player, const CFixedVector& point);
    // The alarm point of a raiser, the goal of a guard running to answer,
    // else the creature's position.
    CFixedVector GetAlarmPoint() const;
    // Sets off to one of the post's guard-spot traps: 1 when it started.
    int32_t GoToGuardSpot();
    // A free tile of the creature's own player on the square ring of
    // `tiles` tiles round it, from a random place on: 1 and the tile's
    // centre (height 0), or 0 (HeroStates.cpp).
    int32_t FindHeroRandomPosition(int32_t tiles, CFixedVector& out);
    // The room wrecker's walk to its own tile's centre, to strike the room
    // there on arrival (state 267); 1 when the walk started
    // (RaidStates.cpp).
    int32_t StartStrikingRoomHere();
    // The dead body of states 259 and 260 (StateData bytes 0-1).
    static constexpr int32_t kDeadBodyWord = 0;

    // --- The knocked-out body (CreatureDeath.cpp) ---
    // The same operation as EnterDyingState: 1, or 0 when state 216 was
    // refused.
    int32_t EnterKnockedOutState();

    // --- Members, in order ---
    int32_t Opened = 0;
    CCreature* Creature = nullptr;    // not owned, not saved
    CWorld* World = nullptr;          // not owned, not saved
    // The state block starts here.
    int32_t CurrentState = 0;         // CurrentStateId, 0..278
    int32_t GameTickLastUpdated = 0;
    int32_t StartedAt = 0;
    int32_t Age = 0;                  // turns processed in the current state
    AngerRecord Anger;
    int32_t StateBeforeUtilityState = 0;
    int32_t SuspendTime = 0;          // turns on which Process does nothing
    int32_t LastAteTime = 0;
    uint32_t HungerNeed = 0;
    int32_t LastAttemptedHunger = 0;
    int32_t LastSleptTime = 0;
    uint32_t SleepNeeded = 0;
    int32_t LastAttemptedSleep = 0;
    int32_t PayCheckedTime = 0;
    int32_t CurrentlyDoingJobId = 0;  // 1..28, 0 none
    int32_t ReturnToJobId = 0;
    uint16_t ReturnRoomTagId = 0;
    int32_t DroppedToDoJobId = 0;
    int32_t InitiatedEndOfLevelGems = 0;
    int32_t DataStartedAt = 0;        // Data.StartedAt
    int32_t DataCarriedGold = 0;      // Data.CarriedGold
    int32_t DataTimerTick = 0;        // Data.TimerTick
    int32_t DataLastGameTickInterrupted = 0;
    int32_t DataIdleCounter = 0;
    uint16_t ImpTaskID = 0;           // ImpJobData.*
    int32_t ImpTaskPositionX = 0;
    int32_t ImpTaskPositionY = 0;
    uint16_t ImpTaskSurface = 0;
    uint16_t ImpTaskSlot = 0;
    uint8_t LastTaskType = 0;
    int32_t JustDropped = 0;
    uint8_t DroppedTask = 0;
    int32_t LastEvaluate = 0;
    uint8_t ScanningJob = 0;
    int32_t ScanningData = 0;
    StateData Data;                   // StateData, 56 bytes
    int32_t UtilityNewState = 0;      // the state to enter when the walk ends
    uint8_t UtilityStateData[kUtilityStateDataSize] = {};
    int32_t LastGameTickSuccessfullyChoseUnhappyJob = 0;
    int32_t LastGameTickSuccessfullyChoseHappyJob = 0;
    int32_t LastGameTickSuccessfullyChoseAngryJob = 0;
    int32_t LairCalculated = 0;       // per-turn caches of the job code
    int32_t LairAvailability = 0;
    uint16_t Lair = 0;
    int32_t PrisonCalculated = 0;
    int32_t PrisonAvailability = 0;
    uint16_t Prison = 0;
    int32_t TorturingTargetPositionX = 0;
    int32_t TorturingTargetPositionY = 0;

    // Performance statistics of the worker handlers (milliseconds); never
    // read by game logic.
    static uint32_t WorkerHandlerTime;
    static uint32_t WorkerHandlerMaximum;
    static uint32_t WorkerHandlerCalls;

    // A chicken landed on the creature: a hungry one eats it (one unit of
    // hunger, the type's healing), a sated one only loses its hunger
    // anger; a type with an eating animation takes the eating pose.
    void EatLandedFood(CObject* food);   // the chicken's state calls it EatFood

private:
    int32_t RunEnter(int32_t group);
    void RunExit(int32_t group);
    uint32_t CurrentTurn() const;
    bool IsHeroCreature() const;
    bool IsNeutralCreature() const;
    bool IsWorkerType() const;
    bool MoodJobBlocked() const;
    void DumpUtilityData() const;
};

// The byte offset of a state-block field, for the golden layout tests.
inline constexpr int32_t kStateBlockAngerAt = 16;
inline constexpr int32_t kStateBlockStateDataAt = 151;
inline constexpr int32_t kStateBlockUtilityNewStateAt = 207;
inline constexpr int32_t kStateBlockTorturingYAt = 269;
