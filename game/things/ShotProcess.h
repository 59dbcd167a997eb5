#pragma once
// The shot processes: what a shot type does besides flying and hitting
// (heal, haste, freeze, summon, home on a target...). The table maps a
// process id 1..39 (ShotTypeData::ProcessId) to its handler; the handler
// returns 1 to keep the shot alive and 0 when the shot is done.
//
// The table holds 40 records: record i (0..38) is process id i + 1, and a
// 40th with id 0 and no handler closes it. It is filled once, before main,
// by a static initialiser (BuildTable), and read only afterwards.
//
// A handler that acts on a target checks that TargetThing is alive and of
// the kind it needs; every random draw uses the world's seed with the
// source name "ShotProcess".
#include <cstdint>

class CShot;

using ShotProcessHandler = int32_t (*)(CShot& shot);

struct ShotProcessRecord {
    uint8_t Id = 0;
    ShotProcessHandler Handler = nullptr;
};

inline constexpr int32_t kShotProcessTableSize = 40;

namespace ShotProcess {

// Fills the table (run by the static initialiser; calling it again fills
// it with the same records).
void BuildTable();
const ShotProcessRecord* GetTable();
// The handler of a process id, or null for 0 and ids above 39.
ShotProcessHandler GetHandler(uint8_t id);

int32_t SummonCreatures(CShot& shot);        // 1
int32_t CreateObjectAtTarget(CShot& shot);   // 2
int32_t HealCreature(CShot& shot);           // 3
int32_t ChangeCreatureSpeed(CShot& shot);    // 4
int32_t SetArmour(CShot& shot);              // 5
int32_t TransferManaAndHeal(CShot& shot);    // 6
int32_t ChangeExperience(CShot& shot);       // 7
int32_t AddHunger(CShot& shot);              // 8
int32_t StrikeTarget(CShot& shot);           // 9
int32_t MakeInvulnerable(CShot& shot);       // 10
int32_t FreezeCreature(CShot& shot);         // 11
int32_t ReportToPlayer(CShot& shot);         // 12
int32_t MakeTurncoat(CShot& shot);           // 13
int32_t ConcealCreature(CShot& shot);        // 14
int32_t TurnIntoChicken(CShot& shot);        // 15
int32_t MakeScapegoat(CShot& shot);          // 16
int32_t Whirlwind(CShot& shot);              // 17
int32_t RaiseDead(CShot& shot);              // 18
int32_t MakeObedient(CShot& shot);           // 19
int32_t MakeInvisible(CShot& shot);          // 20
int32_t DoNothing(CShot& shot);              // 21
int32_t RollBoulder(CShot& shot);            // 22
int32_t ScaleCreatureSpeed(CShot& shot);     // 23
int32_t ConvertCreature(CShot& shot);        // 24
int32_t SightOfEvil(CShot& shot);            // 25
int32_t Possess(CShot& shot);                // 26
int32_t CreateDisturbance(CShot& shot);      // 27
int32_t HomeOnTarget(CShot& shot);           // 28
int32_t KnockDownCreature(CShot& shot);      // 29
int32_t Shockwave(CShot& shot);              // 30
int32_t Tremor(CShot& shot);                 // 31
int32_t ScareOnly(CShot& shot);              // 32
int32_t SummonReaper(CShot& shot);           // 33
int32_t FollowTarget(CShot& shot);           // 34
int32_t DrainHealth(CShot& shot);            // 35
int32_t SummonCreature(CShot& shot);         // 36
int32_t SlowArea(CShot& shot);               // 37
int32_t PoisonCreature(CShot& shot);         // 38
int32_t SpawnTrapBreaker(CShot& shot);       // 39

} // namespace ShotProcess
