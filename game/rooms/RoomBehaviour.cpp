// The room-type behaviour table: for each room type 1 to 26 the handlers
// the common room code calls at fixed points of a room's life, and the four
// state and job values the creature and object code read. A type without a
// record (0, or above 26) calls nothing and reads 0.
#include "game/rooms/RoomBehaviour.h"

#include "game/rooms/Room.h"

namespace {

using Event = RoomTypeBehaviour::Event;
using Turn = RoomTypeBehaviour::Turn;

// A null slot, which CallEvent skips without making a call.
constexpr Event kNo = nullptr;
// Not null, so unlike kNo the slot is filled and HandlerNone is called.
constexpr Event kNoOp = &CRoom::HandlerNone;
// Used in the OnCreate column alone, by types 2, 8, 9 and 17.
constexpr Event kSetF = &CRoom::SetFunctional;
// The counterpart of kSetF at creation, for types 6 and 12.
constexpr Event kClearF = &CRoom::HandlerClearFunctional;
// A null turn slot makes CRoom::OnProcessTurn answer 1 by itself.
constexpr Turn kNoTurn = nullptr;
// Here the answer comes from calling HandlerContinue.
constexpr Turn kOne = &CRoom::HandlerContinue;
// The gold store's release, shared by the treasury and the heart.
constexpr Event kGoldRelease = &CRoom::ReleaseGoldStore;

// Columns: OnCreate, OnRelease, OnChangeSize, OnChangeOwner, OnPostLoad,
// OnProcessTurn, then CreatureDropStateId, EnemyCreatureStateId,
// ObjectDropStateId, WorkJobId.
constexpr RoomTypeBehaviour kTable[kRoomTypeBehaviourCount] = {
    {1, &CRoom::TreasuryOnCreate, kGoldRelease, &CRoom::TreasuryOnChangeSize, &CRoom::TreasuryOnChangeOwner, kNo,
     &CRoom::TreasuryTurn, 188, 0, 5, 0},                                  // treasury
    {2, kSetF, &CRoom::LairOnRelease, &CRoom::LairOnChangeSize, &CRoom::LairOnChangeOwner, kNoOp, kOne, 79, 0, 0,
     0},                                                                   // lair
    {3, &CRoom::InitPortal, kNo, &CRoom::OnPortalChangeSize, &CRoom::ResetPortal, kNo, &CRoom::ProcessPortalTurn, 197,
     197, 52, 0},                                                          // portal
    {4, &CRoom::InitHatchery, kNoOp, &CRoom::OnHatcheryChangeSize, &CRoom::OnHatcheryChangeOwner, kNo,
     &CRoom::ProcessHatcheryTurn, 92, 0, 6, 2},                            // hatchery
    {5, &CRoom::InitHeart, kGoldRelease, kNoOp, kNo, kNo, &CRoom::ProcessHeartTurn, 71, 71, 5, 0},  // dungeon heart
    {6, kClearF, &CRoom::LibraryOnRelease, &CRoom::LibraryOnChangeSize, &CRoom::LibraryOnChangeOwner,
     &CRoom::LibraryOnPostLoad, &CRoom::LibraryTurn, 53, 0, 0, 3},       // library
    {7, &CRoom::TrainingOnCreate, &CRoom::TrainingOnRelease, &CRoom::UpdateTrainingRoom, &CRoom::TrainingOnRelease,
     kNo, &CRoom::TrainingTurn, 108, 0, 0, 4},                             // training room
    {8, kSetF, kNoOp, kNoOp, kNoOp, kNo, &CRoom::ProcessBridgeTurn, 0, 0, 0, 0},  // wooden bridge
    {9, kSetF, &CRoom::EmptyGuardPost, &CRoom::EmptyGuardPost, &CRoom::EmptyGuardPost, kNo,
     &CRoom::ProcessGuardPostTurn, 97, 0, 0, 6},                           // guard post
    {10, &CRoom::WorkshopOnCreate, &CRoom::WorkshopOnRelease, &CRoom::WorkshopOnChangeSize,
     &CRoom::WorkshopOnChangeOwner, kNoOp, &CRoom::WorkshopTurn, 63, 0, 0, 5},  // workshop
    {11, &CRoom::PrisonOnCreate, &CRoom::PrisonOnRelease, &CRoom::PrisonOnChangeSize, &CRoom::PrisonOnChangeOwner,
     kNo, &CRoom::UpdatePrisonDoor, 114, 114, 3, 22},                     // prison
    {12, kClearF, &CRoom::ReleaseTortureVictims, &CRoom::UpdateTortureRoom, &CRoom::ReleaseTortureVictims, kNo,
     &CRoom::TortureTurn, 130, 130, 0, 7},                                           // torture room
    {13, &CRoom::TempleOnCreate, &CRoom::TempleOnChange, &CRoom::TempleOnChange, &CRoom::TempleOnChange, kNo,
     &CRoom::TempleTurn, 101, 101, 4, 8},                                  // temple
    {14, &CRoom::InitGraveyard, &CRoom::ReleaseGraveyardBodies, &CRoom::OnGraveyardChangeSize,
     &CRoom::OnGraveyardChangeOwner, kNo, &CRoom::ProcessGraveyardTurn, 0, 0, 0, 0},  // graveyard
    {15, &CRoom::InitCasino, &CRoom::EmptyCasino, &CRoom::EmptyCasino, &CRoom::EmptyCasino, kNo,
     &CRoom::ProcessCasinoTurn, 145, 0, 0, 9},                             // casino
    {16, &CRoom::InitCombatPit, &CRoom::EmptyCombatPit, &CRoom::OnCombatPitChangeSize, &CRoom::EmptyCombatPit, kNo,
     &CRoom::ProcessCombatPitTurn, 137, 137, 0, 0},                        // combat pit
    {17, kSetF, kNoOp, kNoOp, kNoOp, kNo, kNoTurn, 0, 0, 0, 0},             // stone bridge
    {18, &CRoom::InitHeroGate, kNo, &CRoom::OnHeroGateChangeSize, kNo, kNo, kNoTurn, 0, 0, 0, 0},  // hero gate
    {19, &CRoom::InitHeroGate, kNo, &CRoom::UpdateHeroGateTile, kNo, kNo, kNoTurn, 0, 0, 0, 0},  // hero gate tile
    {20, kNo, kNo, kNo, kNo, kNo, kNoTurn, 0, 0, 0, 0},                     // no behaviour
    {21, &CRoom::FrontEndGateOnCreate, &CRoom::FrontEndGateOnRelease, &CRoom::BuildFrontEndGate, kNo, kNo,
     &CRoom::UpdateFrontEndGate, 0, 0, 0, 0},                              // front-end hero gate
    {22, kNo, kNo, kNo, kNo, kNo, kNoTurn, 0, 0, 0, 0},                     // bridge-like, no behaviour
    {23, kNo, kNo, kNo, kNo, kNo, kOne, 0, 0, 0, 0},                        // one handler
    {24, kNoOp, kNoOp, kNoOp, kNo, kNo, kNoTurn, 0, 0, 0, 0},               // mercenary gate
    {25, &CRoom::InitPortal, kNo, &CRoom::OnPortalChangeSize, &CRoom::ResetPortal, kNo, &CRoom::ProcessPortalTurn,
     197, 197, 52, 0},                                                     // hero portal (as the portal)
    {26, &CRoom::InitCrypt, &CRoom::ResetCrypt, &CRoom::ResetCrypt, &CRoom::ResetCrypt, kNo, kOne, 274, 0, 0,
     0},                                                                   // crypt
};

} // namespace

// The lookup goes by position and never compares the record's own TypeId, so the rows of kTable
// must stay in type order without gaps: a row moved or left out would hand its neighbours'
// handlers to the wrong rooms. The result points into the static table, so it stays valid and is
// not the caller's to free.
const RoomTypeBehaviour* GetRoomTypeBehaviour(uint8_t typeId)
{
    // Zero must be turned away before the subtraction below, which would otherwise give index -1.
    if (typeId == 0 || typeId > kRoomTypeBehaviourCount)
        return nullptr;
    // Ids start at 1 and the array at 0: type 11 reads kTable[10], the prison row.
    return &kTable[typeId - 1];
}

namespace {

// The slot is a pointer to a data member that itself holds a member function pointer, so one
// function serves the five void events. OnProcessTurn has the type Turn and cannot pass through
// here. The room must not be null, since its TypeId is read at once.
void CallEvent(CRoom* room, Event RoomTypeBehaviour::*slot)
{
    // The type is looked up afresh on each call, so a changed TypeId takes effect at the next
    // event. The handler runs last, and the room is not touched here after it returns.
    if (const RoomTypeBehaviour* record = GetRoomTypeBehaviour(room->TypeId))
        if (Event handler = record->*slot)
            (room->*handler)();
}

} // namespace

void CRoom::OnCreate() { CallEvent(this, &RoomTypeBehaviour::OnCreate); }
void CRoom::OnRelease() { CallEvent(this, &RoomTypeBehaviour::OnRelease); }
void CRoom::OnChangeSize() { CallEvent(this, &RoomTypeBehaviour::OnChangeSize); }
// Types 7, 9, 12, 13, 15, 16 and 26 name the same handler here as for OnRelease, so a change to
// one of those handlers alters both events.
void CRoom::OnChangeOwner() { CallEvent(this, &RoomTypeBehaviour::OnChangeOwner); }
// Only the library (6) has a handler of its own here; types 2 and 10 call HandlerNone and the
// others have a null slot.
void CRoom::OnPostLoad() { CallEvent(this, &RoomTypeBehaviour::OnPostLoad); }

int32_t CRoom::OnProcessTurn()
{
    const RoomTypeBehaviour* record = GetRoomTypeBehaviour(TypeId);
    // A missing record or handler counts as "go on": a stone bridge (17) answers 1, where 0 would
    // read as a stop.
    if (!record || !record->OnProcessTurn)
        return 1;
    // The inner parentheses are needed because a call binds tighter than ->*. The handler's value
    // is passed back unchanged.
    return (this->*(record->OnProcessTurn))();
}

// A result of 0 does not tell a type without a record from one whose record holds 0, such as the
// graveyard (14).
int32_t CRoom::GetCreatureDropStateId() const
{
    const RoomTypeBehaviour* record = GetRoomTypeBehaviour(TypeId);
    return record ? record->CreatureDropStateId : 0;
}

// Nonzero for types 3, 5, 11, 12, 13, 16 and 25, and there equal to the owner's state: the prison
// gives 114 for both. A lair gives 79 to its owner's creature but 0 here.
int32_t CRoom::GetEnemyCreatureStateId() const
{
    const RoomTypeBehaviour* record = GetRoomTypeBehaviour(TypeId);
    return record ? record->EnemyCreatureStateId : 0;
}

// Different types may share a value: treasury and heart both give 5, and both portals give 52.
int32_t CRoom::GetObjectDropStateId() const
{
    const RoomTypeBehaviour* record = GetRoomTypeBehaviour(TypeId);
    return record ? record->ObjectDropStateId : 0;
}

// Job ids are numbered apart from room types: the hatchery is type 4 but offers job 2. A drop
// state does not imply a job either, as the heart has state 71 and job 0.
int32_t CRoom::GetWorkJobId() const
{
    const RoomTypeBehaviour* record = GetRoomTypeBehaviour(TypeId);
    return record ? record->WorkJobId : 0;
}
