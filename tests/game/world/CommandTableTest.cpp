// The world's command table: which types it handles, the player every
// command needs, the multiplayer refusals of the packet route and the
// sender stamp of the network seam.
#include <gtest/gtest.h>

#include <set>

#include "game/world/CommandTestSupport.h"

namespace {

using namespace commandtest;

// Written out by hand, apart from WorldCommandList, so the tests compare the table with an
// independent copy. Adding or removing a table entry means changing this set and the two counts of
// 88 below.
const std::set<int32_t> kListedTypes = {
    1,  20, 21, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36,  37,  38,  39,  40,  41,  42,  43,  44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,  59,  60,  61,  62,  63,  64,  65,  66,  67,
    68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81,  82,  83,  84,  85,  86,  88,  92,  93,  100,
    101, 102, 105, 106, 113, 114, 118, 119, 120, 121, 122, 123, 124, 125, 129, 130, 134, 135, 136, 137,
};

class CommandTable : public CommandFixture {};

TEST_F(CommandTable, TheListHoldsEightyEightTypesOnceEndedByTypeZero)
{
    std::set<int32_t> seen;
    int32_t count = 0;
    const WorldCommandEntry* entry = WorldCommandList;
    // The loop stops on the entry of type 0, so the entry checked after it is the terminator
    // itself, which must carry no handler.
    for (; entry->Type != 0; ++entry) {
        EXPECT_TRUE(seen.insert(entry->Type).second) << "type " << entry->Type << " listed twice";
        EXPECT_NE(entry->Handler, nullptr) << entry->Type;
        // Counts entries, not distinct types, so a type listed twice raises this number while the
        // set stays the same size.
        ++count;
    }
    EXPECT_EQ(entry->Handler, nullptr);
    EXPECT_EQ(count, 88);
    EXPECT_EQ(seen, kListedTypes);
    // Types 32 and 44 share one handler.
    EXPECT_EQ(world->CommandTable[32], world->CommandTable[44]);
}

TEST_F(CommandTable, HandlesCommandAnswersOneForExactlyTheListAndTheOutOfSyncMarker)
{
    ASSERT_EQ(kListedTypes.size(), 88u);
    // The range runs past both ends of the list, whose types go from 1 to 137, so negative
    // numbers, 0 and large types must be answered with 0 and not looked up blindly.
    for (int32_t type = -3; type <= 300; ++type) {
        const int32_t expected = (kListedTypes.count(type) || type == kOutOfSyncCommandType) ? 1 : 0;
        EXPECT_EQ(world->HandlesCommand(type), expected) << type;
    }
}

// What a command may change: the world's checksum, the game speed and the
// players' own records.
struct Snapshot {
    uint32_t checksum;
    int32_t speed;
    uint32_t flags;
    int32_t money;
    int32_t mana;
    // Bit 0 is the local player's offer to player 4 and bit 1 the alliance with that player: an
    // offer alone gives 1, an offer with an alliance gives 3.
    uint8_t allies;
    int32_t freeTasks;
    int32_t status;
    uint32_t enemyFlags;
    // The defaulted comparison covers each field, so a field added here is compared at once, but
    // Take has to fill it in the same position.
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(CWorld& world, CGameManager& manager, CPlayer& local, CPlayer& enemy)
{
    return Snapshot{world.ComputeChecksum(), manager.TurnsPerSecond, local.PlayerFlags, local.Money,
                    local.CurrentMana, uint8_t(local.OfferedAllyTo[4] | (local.Ally[4] << 1)),
                    local.Tasks.GetFreeTaskCount(), local.Status, enemy.PlayerFlags};
}

TEST_F(CommandTable, NoHandlerRunsForACommandWithoutALivePlayerOfTheGame)
{
    OpenGrid(8, 8);
    FillRect(1, 1, 6, 6, kFloor, neutral);
    DefineCreatureType(1);
    CCreature* creature = AddCreature(1, local, Centre(2), Centre(2));
    ASSERT_NE(creature, nullptr);
    CRoom* room = AddRoom(0, local, {{3, 3}});
    // A player that left the manager's list keeps its tag alive.
    uint16_t released = 0;
    ASSERT_TRUE(world->Players.CreatePlayer(5, &released));
    world->Players.ReleasePlayer(released);
    ASSERT_TRUE(IsTagAlive(released));
    // Gives a command that wrongly ran something to spend, so that the snapshot would show it.
    Local().Money = 500;
    Local().CurrentMana = 500;

    // The creature, the room and the released player have live tags, so a check that merely finds
    // a living thing behind the tag would let them through. The sender must be a player that is
    // still in the game.
    const uint16_t strangers[] = {0, 4093, creature->TagId, room->TagId, released};
    const Snapshot before = Take(*world, manager, Local(), Enemy());
    for (int32_t type : kListedTypes) {
        for (uint16_t stranger : strangers) {
            // The parameters are plausible ones, a floor tile (2, 2), packed as 131074, and the
            // enemy's tag, so that the refusal comes from the sender and not from bad data.
            const PlayerCommand command = MakeCommand(type, stranger, TileWord(2, 2), enemy, 100);
            EXPECT_EQ(Execute(command), 0) << "type " << type << " player " << stranger;
            EXPECT_EQ(RunFromPacket(command), 0) << "type " << type << " player " << stranger;
        }
    }
    EXPECT_EQ(Take(*world, manager, Local(), Enemy()), before);
}

TEST_F(CommandTable, TypesThirtyTwoAndFortyFourAnswerOneAndChangeNothing)
{
    OpenGrid(4, 4);
    const Snapshot before = Take(*world, manager, Local(), Enemy());
    for (int32_t type : {32, 44}) {
        // An answer of 1 tells that the handler was reached, since a command without a valid
        // player gets 0.
        EXPECT_EQ(Execute(type, local, 46, 16, -1), 1);
        EXPECT_EQ(RunFromPacket(MakeCommand(type, local, 46, 16, -1)), 1);
    }
    EXPECT_EQ(Take(*world, manager, Local(), Enemy()), before);
}

TEST_F(CommandTable, TheIdleHintQueuesMessage89WithItsData)
{
    OpenGrid(4, 4);
    const int32_t before = world->MessageQueue.GetCount();
    EXPECT_EQ(RunFromPacket(MakeCommand(65, local, 9)), 1);
    ASSERT_EQ(world->MessageQueue.GetCount(), before + 1);
    // Messages are appended, so the count taken beforehand is the index of the new one.
    const PlayerMessage* message = world->MessageQueue.GetMessage(before);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->MessageId, 89);
    EXPECT_EQ(message->PlayerId, local);
    EXPECT_EQ(message->Data1, 9);
}

TEST_F(CommandTable, APacketSkipsTheOutOfSyncMarkerAndUnknownTypesAndRunsTheRest)
{
    OpenGrid(4, 4);
    TurnPacket packet;
    // The speed command stands last on purpose: speed 9 can only result if the loop goes on past
    // the four commands it skips.
    const PlayerCommand commands[] = {MakeCommand(117, local, 9), MakeCommand(2, local, 9),
                                      MakeCommand(200, local, 9), MakeCommand(-46, local, 9),
                                      MakeCommand(46, local, 9)};
    for (const PlayerCommand& command : commands)
        packet.Commands[packet.CommandCount++] = command;
    world->ProcessGameTurn(packet);
    EXPECT_EQ(manager.TurnsPerSecond, 9);
}

TEST_F(CommandTable, MultiplayerPacketsRefuseCheatsTerrainAndQuickSavesButNotTheLocalReveal)
{
    OpenGrid(8, 8);
    FillRect(1, 1, 6, 6, kFloor, neutral);
    GameModeGuard multiplayer(3);
    std::set<int32_t> refused = {43, 100, 101};
    // Adds 19 types, the twenty from 66 to 85 without 75, which makes 22 refused types in all.
    for (int32_t type = 66; type <= 85; ++type)
        if (type != 75)
            refused.insert(type);
    for (int32_t type = 0; type < kWorldCommandCount; ++type) {
        const PlayerCommand command = MakeCommand(type, local, 0, 0, 0);
        // Permission is separate from having a handler: unlisted types such as 0 and 2 are allowed
        // here as well.
        EXPECT_EQ(world->IsPacketCommandAllowed(command), refused.count(type) ? 0 : 1) << type;
    }
    // Refused on the packet route: nothing changes.
    const Snapshot before = Take(*world, manager, Local(), Enemy());
    EXPECT_EQ(RunFromPacket(MakeCommand(68, local, 1000)), 0);
    EXPECT_EQ(RunFromPacket(MakeCommand(76, local)), 0);
    EXPECT_EQ(RunFromPacket(MakeCommand(84, local)), 0);
    EXPECT_EQ(RunFromPacket(MakeCommand(43, local, TileWord(2, 2), kRock)), 0);
    EXPECT_EQ(Take(*world, manager, Local(), Enemy()), before);
    // Game logic runs alike on every machine: ExecuteCommand knows no
    // multiplayer refusal.
    Local().MaxMana = 100000;   // the heart's room for mana
    // Types 68 and 43 were refused as packet commands just above and now take effect, so the
    // refusal belongs to the packet route and not to their handlers.
    EXPECT_EQ(Execute(68, local, 1000), 1);
    EXPECT_EQ(Local().CurrentMana, 1000);
    EXPECT_EQ(Execute(43, local, TileWord(2, 2), kRock), 1);
    EXPECT_EQ(At(2, 2)->TerrainType, kRock);
}

TEST_F(CommandTable, MultiplayerPacketsRefuseTheHeroSideAndTheNeutralPlayer)
{
    OpenGrid(4, 4);
    {
        GameModeGuard multiplayer(3);
        EXPECT_EQ(RunFromPacket(MakeCommand(46, hero, 9)), 0);
        EXPECT_EQ(RunFromPacket(MakeCommand(46, neutral, 10)), 0);
        // Each call asks for a different speed, so the value tells which command took effect: 4
        // means that neither 9 nor 10 got through.
        EXPECT_EQ(manager.TurnsPerSecond, 4);
        EXPECT_EQ(RunFromPacket(MakeCommand(46, enemy, 11)), 1);
        EXPECT_EQ(manager.TurnsPerSecond, 11);
        EXPECT_EQ(Execute(46, neutral, 12), 1);
        EXPECT_EQ(manager.TurnsPerSecond, 12);
    }
    // Outside multiplayer games every player of the game acts.
    EXPECT_EQ(RunFromPacket(MakeCommand(46, hero, 5)), 1);
    EXPECT_EQ(manager.TurnsPerSecond, 5);
}

TEST_F(CommandTable, TheHostStampsEachCommandWithItsSendersPlayer)
{
    // Starts with the hero side's tag, which the stamp has to replace whatever the sender wrote
    // there.
    PlayerCommand command = MakeCommand(46, hero, 9);
    EXPECT_EQ(StampCommandSender(*world, command, 0), 1);
    EXPECT_EQ(command.Player, local);
    EXPECT_EQ(StampCommandSender(*world, command, 1), 1);
    EXPECT_EQ(command.Player, enemy);
    // Positions 0 and 1 are players 3 and 4; positions whose player this
    // game lacks, and positions outside the players.
    for (int32_t position : {2, 4, 5, -1, 1000}) {
        // Set again in each round, so that the last check proves a refused stamp leaves the
        // command's player as it was.
        command.Player = hero;
        EXPECT_EQ(StampCommandSender(*world, command, position), 0) << position;
        EXPECT_EQ(command.Player, hero);
    }
}

} // namespace
