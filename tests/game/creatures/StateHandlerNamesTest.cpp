// The state table maps every state id to its handler: each named handler
// at its own id, the shared handlers at each of theirs, and a handler for
// every id but the empty state 0.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"

namespace {

// Checks the table of creature states in two ways: a written list ties chosen ids to their
// handlers, and a walk over the whole table looks for gaps. The list notices a handler that moved
// to another id, the walk an id that has none, even one the list does not name. Both also require
// a row's StateId to equal its index, since the table is indexed directly by state id.
struct NamedStateRow {
    int32_t State;
    StateHandler Handler;
};

} // namespace

TEST(StateHandlerNames, EveryNamedStateIdMapsToItsHandler)
{
    // Rows stand for themselves and need no order. A shared handler is listed once per id, as
    // WaitForInstance is for 95, 211, 252, 260, 264 and 268, so moving one of those ids to a
    // handler of its own means changing its row here as well.
    const NamedStateRow rows[] = {
        {86, &CState::WanderInArea}, {87, &CState::WanderNearby}, {137, &CState::PitEnter},
        {138, &CState::PitCheckFloor}, {139, &CState::PitFight}, {140, &CState::PitAfterFight},
        {141, &CState::PitRecheck}, {142, &CState::PitChooseSpot}, {143, &CState::PitWatch},
        {144, &CState::PitCheer}, {145, &CState::CasinoChooseGame}, {146, &CState::CasinoAtBar},
        {147, &CState::CasinoDrinking}, {148, &CState::CasinoAtTable}, {149, &CState::CasinoPlaying},
        {150, &CState::CasinoWander}, {151, &CState::CasinoWanderPlay}, {152, &CState::CasinoWinnerCelebrate},
        {153, &CState::CasinoDance}, {154, &CState::CasinoLeave}, {155, &CState::CasinoWinnerGoToTreasury},
        {156, &CState::CasinoWinnerAtTreasury}, {157, &CState::CasinoWinnerCollect},
        {158, &CState::ClockPartyDance}, {160, &CState::RaidLibraryGo}, {161, &CState::RaidLibraryFindItem},
        {162, &CState::RaidLibraryTake}, {163, &CState::RaidTreasuryGo}, {164, &CState::RaidTreasuryFindPile},
        {165, &CState::RaidTreasuryTake}, {166, &CState::RaidWorkshopGo}, {167, &CState::RaidWorkshopFindCrate},
        {168, &CState::RaidWorkshopTake}, {169, &CState::EscapeWithLoot}, {170, &CState::StealGoldFindPile},
        {171, &CState::StealGoldTake}, {172, &CState::StealGoldHome}, {179, &CState::RaidGoToRoom},
        {180, &CState::RaidStrikeRoom}, {181, &CState::RaidNextRoomTile}, {182, &CState::RaidFindWallAgain},
        {183, &CState::RaidFindWall}, {184, &CState::RaidAtWall}, {185, &CState::RaidStrikeWall},
        {190, &CState::CallToArmsGo}, {191, &CState::CallToArmsArrive}, {192, &CState::CallToArmsGather},
        {204, &CState::GoToTrap}, {207, &CState::PauseBrieflyWithInstance}, {208, &CState::PauseBriefly},
        {209, &CState::FallDown}, {210, &CState::Collapse}, {212, &CState::PauseAWhile},
        {213, &CState::PauseAWhileWithMoodSound}, {214, &CState::FallToFloor}, {215, &CState::StepOutOfRoom},
        {218, &CState::StayFrozen}, {219, &CState::GoToAlarm}, {243, &CState::SeekLandOffLava},
        {244, &CState::LeaveLava}, {245, &CState::GrowToFullSize}, {247, &CState::HeldByPossessedCreature},
        {249, &CState::ThrownSliding}, {250, &CState::IdleAfterDrop}, {257, &CState::GetUp},
        {263, &CState::GetUpFromCollapse}, {267, &CState::StrikeRoomHere}, {272, &CState::FrontEndIdle},
        {274, &CState::GoToCrypt}, {275, &CState::LieInCrypt}, {276, &CState::WaitAtCrypt},
        {1, &CState::spIdle}, {2, &CState::spIdleTimed}, {89, &CState::spPlayerIdle}, {90, &CState::spHeroIdle},
        {226, &CState::spDoGoodJob},
        {95, &CState::WaitForInstance}, {211, &CState::WaitForInstance}, {252, &CState::WaitForInstance},
        {260, &CState::WaitForInstance}, {264, &CState::WaitForInstance}, {268, &CState::WaitForInstance},
    };
    for (const NamedStateRow& row : rows) {
        // These two are assertions because the id is used as an index right after; a bad one must
        // end the test before it reads outside the table.
        ASSERT_GE(row.State, 0);
        ASSERT_LT(row.State, kCreatureStateCount);
        EXPECT_TRUE(StateTable[row.State].Handler == row.Handler) << "state " << row.State;
        EXPECT_EQ(StateTable[row.State].StateId, row.State);
    }
}

TEST(StateHandlerNames, EveryStateButTheEmptyOneHasAHandler)
{
    // State 0 has no handler at all, so whatever runs a state's handler has to check for null
    // there.
    EXPECT_TRUE(StateTable[0].Handler == nullptr);
    for (int32_t id = 1; id < kCreatureStateCount; ++id) {
        EXPECT_TRUE(StateTable[id].Handler != nullptr) << "state " << id;
        // A row left out or entered twice would shift those after it by one; each would still have
        // a handler, but its StateId would no longer match its index.
        EXPECT_EQ(StateTable[id].StateId, id);
    }
}
