// The computer player's turn: the countdowns, the messages, the event
// tasks, the creature and spell steps and the task machine, with the
// action budget that each step spends.
#include "game/players/ComputerPlayer.h"

// ---- Attack and defence, creature handling, spells and specials ----------
// Declared bodies: each waits for the computer player's attack, creature
// and magic work, and answers what lets the turn go on without it.

// Waits for the attack reactions: counts the message as dealt with and
// queues no event.
int32_t ComputerPlayer::ReactToAttack(PlayerMessage*)
{
    return 1;
}

// Waits for the attack reactions: as ReactToAttack.
int32_t ComputerPlayer::ReactToRoomAttack(PlayerMessage*)
{
    return 1;
}

// Waits for the reinforcing and pulling out of creatures: finishes the
// head event and spends the budget, so the turn's event loop ends.
uint8_t ComputerPlayer::RespondToAttack(uint8_t)
{
    if (NumberOfEventTasks != 0) {
        CurrentEventTask = (CurrentEventTask + 1) % kComputerPlayerEventSlots;
        NumberOfEventTasks = NumberOfEventTasks - 1;
    }
    return 0;
}

// Waits for the attack work.
uint8_t ComputerPlayer::ProcessAttack(uint8_t budget)
{
    return budget;
}

// Waits for the attack work.
void ComputerPlayer::UpdateCallToArms() {}

// Waits for the attack work: starts no attack.
int32_t ComputerPlayer::DecideAttack()
{
    return 0;
}

// Waits for the creature handling.
uint8_t ComputerPlayer::RetreatInjuredCreatures(uint8_t budget)
{
    return budget;
}

// Waits for the creature handling: no creature is below the skill level.
int32_t ComputerPlayer::RaiseCreatureLevels()
{
    return 1;
}

// Waits for the creature handling.
uint8_t ComputerPlayer::TrainCreatures(uint8_t budget)
{
    return budget;
}

// Waits for the creature handling.
void ComputerPlayer::MakeRoomForResearcher() {}

// Waits for the creature handling.
uint8_t ComputerPlayer::PutCreaturesToWork(uint8_t budget)
{
    return budget;
}

// Waits for the creature handling.
uint8_t ComputerPlayer::SlapIdleCreatures(uint8_t budget)
{
    return budget;
}

// Waits for the creature handling.
uint8_t ComputerPlayer::HandlePrisoners(uint8_t budget)
{
    return budget;
}

// Waits for the creature handling: the message counts as dealt with.
int32_t ComputerPlayer::MakeCreatureHappy(PlayerMessage*)
{
    return 1;
}

// Waits for the creature handling: the message counts as dealt with.
int32_t ComputerPlayer::DisposeOfAngryCreature(uint16_t)
{
    return 1;
}

// Waits for the creature handling's job tests: no job is needed.
int32_t ComputerPlayer::IsResearchNeeded()
{
    return 0;
}

// Waits for the creature handling's job tests: no job is needed.
int32_t ComputerPlayer::IsTrainingNeeded()
{
    return 0;
}

// Waits for the spell work.
uint8_t ComputerPlayer::SupportFights(uint8_t budget)
{
    return budget;
}

// Waits for the specials work.
void ComputerPlayer::UseSpecials() {}

// Waits for the trap and door work.
uint8_t ComputerPlayer::PlaceTrapsAndDoors(uint8_t budget)
{
    return budget;
}

// Waits for the spell work.
uint8_t ComputerPlayer::CastSightOfEvil(uint8_t budget)
{
    return budget;
}
