// The computer player's turn: the countdowns, the messages, the event
// tasks, the creature and spell steps and the task machine, with the
// action budget that each step spends.
#include "game/players/ComputerPlayer.h"

#include "engine/EngineInterface.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/Vector.h"

namespace {

// Runs one turn of a computer-controlled player. A turn starts with a small action budget, which
// is passed by value through the steps in a fixed order. Each spending step returns what is left,
// so the earlier steps have first claim on it. Messages are read before any spending, because they
// set the fight flag and the queued room that later steps work from. What is left at the end
// drives a task machine whose state is kept in Task and so carries over from turn to turn. Orders
// to the world go out as commands stamped with the player's tag.
const char* const kSource = "Game/ComputerPlayer";

// Behaviour switches of Flags.
constexpr uint16_t kFlagPlanRooms = 1u << 0;
constexpr uint16_t kFlagGoForGold = 1u << 1;
constexpr uint16_t kFlagMoveCreatures = 1u << 2;
constexpr uint16_t kFlagReactToAttacks = 1u << 3;
constexpr uint16_t kFlagWorkersAndFights = 1u << 4;
constexpr uint16_t kFlagSlapIdle = 1u << 5;

constexpr int32_t kCommandUntagForDigging = 41;
constexpr uint8_t kWorkerCreatureType = 1;
constexpr uint8_t kSpellSummonWorker = 4;
constexpr uint8_t kRoomTypeLibrary = 6;
constexpr uint8_t kRoomTypeLair = 2;
constexpr uint8_t kRoomTypePortal = 3;
constexpr int32_t kAvailable = 3;
constexpr int32_t kResearchable = 2;
constexpr int32_t kEventRespondToAttack = 1;
// A message's ComputerPlayerFlags bit: the computer player has dealt with
// it.
constexpr uint16_t kMessageDealtWith = 1u << 0;
// BuildNewRoomWhenMoreSpaceRequired: 2 asks for no room at all.
constexpr uint32_t kNeverBuildMoreSpace = 2;

// World units: a tile is 4096, its centre 2048 in.
constexpr int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

// Puts y in the high half and x in the low half, so tile (5, 3) gives 3 * 65536 + 5 = 196613. The
// 16-bit casts keep a negative x from spilling its sign bits into y.
int32_t PackTile(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

} // namespace

// Without a world or a player nothing is sent and the result is 0; otherwise the result is
// whatever the world returns for the command.
int32_t ComputerPlayer::IssueCommand(int32_t type, int32_t param1, int32_t param2, int32_t param3)
{
    if (!World || !Player)
        return 0;
    PlayerCommand command;
    command.Type = type;
    command.Param1 = param1;
    command.Param2 = param2;
    command.Param3 = param3;
    command.Player = Player->TagId;
    return World->ExecuteCommand(command);
}

// Returns 0 without touching any state when the player is missing, beaten or lost, and 1 after a
// full turn. Countdowns, messages and specials run whatever the budget.
int32_t ComputerPlayer::ProcessTurn()
{
    // 1
    if (!World || !Player || Player->Status == kPlayerStatusBeaten || Player->Status == kPlayerStatusLost)
        return 0;
    // The draws here all go through the world's GameSeed, so adding, dropping or reordering one
    // can change the results of those after it.
    auto draw = [this](uint32_t range, int line) { return Random(range, &World->GameSeed, kSource, line); };
    const bool hasTaskStack = Player->Tasks.IsOpen() != 0;
    // Gold is wanted only while money is under the target and no valuable tile is already tagged.
    // Without an open task stack the tag count is not asked for and counts as none.
    auto goldTest = [&] {
        return (Flags & kFlagGoForGold) && Player->Money < int32_t(TendancyMoney) &&
               (!hasTaskStack || Player->Tasks.GetTaskCount(kTaskDigValuable) == 0);
    };
    // 2
    uint8_t budget = TendancySpeed;
    TaskTimeCounter += 1;
    // 3
    if (TimesOut && TaskTimeCounter > kComputerPlayerTaskTimeout) {
        // Dropping the task here, before the task machine runs, lets the same turn choose a new
        // one if budget remains.
        Task = 0;
        NextTask = 0;
        TaskTimeCounter = 0;
    }
    // 4
    if (UntagGoldCounter != 0) {
        // The tags are removed once, on the step from 1 to 0; a counter already at 0 stays idle.
        UntagGoldCounter = int16_t(UntagGoldCounter - 1);
        if (UntagGoldCounter == 0)
            UntagGoldTasks();
    }
    // 5
    if (CannotAttackCounter != 0)
        CannotAttackCounter -= 1;
    if (CallToArmsCounter != 0)
        CallToArmsCounter -= 1;
    // 6
    ProcessMessages();
    // 7: the event ring (only the response to an attack is a kind).
    if (NumberOfEventTasks != 0) {
        // The loop ends only when the budget or the ring is empty, so RespondToAttack must use up
        // one of them. An entry of another kind zeroes the budget and stays in the ring, which
        // stops all later spending this turn.
        while (budget > 0 && NumberOfEventTasks != 0) {
            if (EventTask[CurrentEventTask % kComputerPlayerEventSlots] == kEventRespondToAttack)
                budget = RespondToAttack(budget);
            else
                budget = 0;
        }
    }
    // 8
    if (budget > 0) {
        if (PlayersAttackedFlags != 0)
            budget = ProcessAttack(budget);
        if (budget > 0 && CallToArmsInUse)
            UpdateCallToArms();
        if (budget > 0)
            budget = RetreatInjuredCreatures(budget);
    }
    // 9
    UseSpecials();
    // 10 and 11 (with no budget left, step 10's draw below 50 skips on to
    // step 13, and step 11 draws nothing anyway).
    if (draw(100, __LINE__) < 50) {
        // Training is tried only when RaiseCreatureLevels reports 0.
        if (budget > 0 && RaiseCreatureLevels() == 0)
            budget = TrainCreatures(budget);
    }
    if (budget > 0 && draw(100, __LINE__) < 10)
        budget = PlaceTrapsAndDoors(budget);
    // 12
    if (budget > 0 && (Flags & kFlagWorkersAndFights)) {
        if (FightGoingOn) {
            budget = SupportFights(budget);
        } else {
            const int32_t workers = Player->GetNumberOfCreaturesOfType(kWorkerCreatureType);
            // A ratio of 0 sets no limit by area.
            const bool roomForMore =
                TilesPerImpRatio == 0 || workers < Player->DungeonArea / int32_t(TilesPerImpRatio);
            // Both limits must hold. With an area of 100 and a ratio of 30 the area allows 3
            // workers, so a third is summoned at 2 but no fourth at 3.
            if (workers < int32_t(MaximumImps) && roomForMore) {
                // The two separate draws pick one of the four tiles diagonal to the heart at a
                // distance of 2: a heart at (10, 10) gives (8, 8), (8, 12), (12, 8) or (12, 12).
                const int32_t dx = draw(2, __LINE__) != 0 ? -2 : 2;
                const int32_t dy = draw(2, __LINE__) != 0 ? -2 : 2;
                uint16_t heartX = 0;
                uint16_t heartY = 0;
                Player->GetDungeonHeartPosition(&heartX, &heartY);
                CFixedVector point;
                point.x = TileCentre(int32_t(heartX) + dx);
                point.y = TileCentre(int32_t(heartY) + dy);
                point.z = 0;
                // A unit is spent only if the cast succeeds; a failed one leaves the budget for
                // the steps below.
                if (Player->GetUmbrexSpellAvailability(kSpellSummonWorker) == kAvailable &&
                    Player->CastUmbrexSpellAtPoint(kSpellSummonWorker, point, 0))
                    budget = uint8_t(budget - 1);
            }
        }
    }
    // 13: the draw is made whatever the budget.
    if (draw(3, __LINE__) >= ProbabilityOfMovingCreatureForResearch && budget > 0 &&
        (Flags & kFlagMoveCreatures)) {
        const int32_t spellTypes = World->GetNumberOfUmbrexSpellTypes();
        // Spell numbers start at 1 and must fit the 8-bit argument, hence the stop at 255. One
        // researchable spell is enough reason to want a researcher, so the search ends at the
        // first.
        for (int32_t spell = 1; spell <= spellTypes && spell <= 255; ++spell) {
            if (Player->GetUmbrexSpellAvailability(uint8_t(spell)) != kResearchable)
                continue;
            CRoom* library = nullptr;
            if (Player->ChooseRandomRoomOfType(kRoomTypeLibrary, &library))
                MakeRoomForResearcher();
            break;
        }
        // While a response to an attack heads the ring, creatures are not sent back to work.
        const bool responding = NumberOfEventTasks != 0 &&
                                EventTask[CurrentEventTask % kComputerPlayerEventSlots] == kEventRespondToAttack;
        if (!responding)
            budget = PutCreaturesToWork(budget);
    }
    // 14
    if (budget > 0 && (Flags & kFlagSlapIdle))
        budget = SlapIdleCreatures(budget);
    // 15
    if (budget > 0)
        budget = HandlePrisoners(budget);
    // 16
    if (budget > 0 && UseSightOfEvil != 0)
        budget = CastSightOfEvil(budget);
    // 17: the task machine, one case per pass.
    while (budget > 0) {
        // A handler may change Task, and the next pass then continues with the new case in the
        // same turn. One that returns the budget unspent must change Task, or the loop would not
        // end.
        switch (Task) {
        case 0:
            budget = uint8_t(budget - 1);
            // Attack comes first, then a room, then gold. Gold is considered only if neither of
            // the others has set a task.
            if (DecideAttack() == 0 && (Flags & kFlagPlanRooms))
                PlanNextRoom();
            if (Task == 0 && goldTest())
                GoForGold();
            break;
        case 1: budget = ChooseRoomSite(budget); break;
        case 2: budget = TagRoomForDigging(budget); break;
        case 3: budget = BuildRoom(budget); break;
        case 4:
            budget = uint8_t(budget - 1);
            if (goldTest())
                GoForGold();
            // If GoForGold has set another task it is kept; otherwise the machine returns to
            // choosing afresh.
            if (Task == 4) {
                Task = 0;
                TaskTimeCounter = 0;
            }
            break;
        case 5: budget = StartTunnel(budget); break;
        case 6: budget = WorkTargetArea(budget); break;
        case 7: budget = DigTowardsTarget(budget); break;
        // This state waits: it ends the turn's work and leaves Task as it is, so something outside
        // the switch, such as the timeout, has to move it on.
        case 8: budget = 0; break;
        default:
            // An unknown state goes through case 4 next turn, which leads back to 0.
            Task = 4;
            TaskTimeCounter = 0;
            budget = 0;
            break;
        }
    }
    // 18
    return 1;
}

// Each handler's result decides a message's fate: nonzero marks it so later turns skip it, while 0
// leaves it to be tried again next turn.
void ComputerPlayer::ProcessMessages()
{
    if (!World || !Player)
        return;
    // Frees the single queue slot when it holds a plain portal. A portal queued with the bigger
    // bit does not compare equal and stays.
    auto clearPortalNote = [this] {
        if (NextRoomToBuildSet && NextRoomToBuild == kRoomTypePortal)
            NextRoomToBuildSet = 0;
    };
    // A room type asked for by a full room: bigger (bit 7) while new rooms
    // are not wanted for more space; with the setting 2, nothing.
    auto moreSpace = [this](uint8_t type, int32_t* dealt) {
        // With the setting at 0, type 2 becomes 130; RequestRoom masks the bit off for its checks
        // but queues the full value.
        if (BuildNewRoomWhenMoreSpaceRequired == 0)
            type = uint8_t(type | kComputerPlayerBiggerRoom);
        if (BuildNewRoomWhenMoreSpaceRequired == kNeverBuildMoreSpace)
            *dealt = 1;
        else
            *dealt = RequestRoom(type);
    };
    for (PlayerMessage* message = World->FindFirstMessageOfPlayer(Player->TagId); message;
         message = World->FindNextMessageOfPlayer(message)) {
        if (message->ComputerPlayerFlags & kMessageDealtWith)
            continue;
        int32_t dealt = 0;
        switch (message->MessageId) {
        case 1:
        case 6:
        case 12:
        case 47:
            if (Flags & kFlagReactToAttacks)
                dealt = ReactToAttack(message) != 0;
            // Raised even when reacting is switched off. The message then stays unmarked and
            // raises the flag again each turn it is found.
            FightGoingOn = 1;
            break;
        case 34:
            if (Flags & kFlagReactToAttacks)
                dealt = ReactToRoomAttack(message) != 0;
            FightGoingOn = 1;
            break;
        case 17:
            dealt = UnhappyCreaturesHappy ? MakeCreatureHappy(message) != 0 : 1;
            break;
        case 18:
            // Disposal wins when both settings are on; with neither, the message is closed at
            // once.
            if (AngryCreaturesDisposeOf)
                dealt = DisposeOfAngryCreature(uint16_t(message->Data2)) != 0;
            else if (AngryCreaturesHappy)
                dealt = MakeCreatureHappy(message) != 0;
            else
                dealt = 1;
            break;
        case 32:
            if (AutomaticallyBuildBiggerLairWhenPortalTakenOver && message->Data1 == kRoomTypePortal)
                moreSpace(kRoomTypeLair, &dealt);
            else
                dealt = 1;
            break;
        case 35:
            clearPortalNote();
            dealt = ChooseNextRoom() != 0;
            break;
        case 41:
            clearPortalNote();
            dealt = RequestRoom(uint8_t(message->Data1));
            break;
        case 42:
            clearPortalNote();
            // The gold tags go even if no room is requested afterwards, and again on each retry
            // while the queue slot is taken.
            UntagGoldTasks();
            moreSpace(uint8_t(message->Data1), &dealt);
            break;
        case 0:
        case 13:
        case 22:
        case 26:
            // Looked at again every turn; never dealt with.
            break;
        default:
            dealt = 1;
            break;
        }
        if (dealt)
            message->ComputerPlayerFlags = uint16_t(message->ComputerPlayerFlags | kMessageDealtWith);
    }
}

// A result of 1 means the request is finished, whether queued or dropped; 0 means the slot is
// taken and the caller should ask again.
int32_t ComputerPlayer::RequestRoom(uint8_t roomType)
{
    if (!Player)
        return 1;
    const uint8_t type = uint8_t(roomType & 0x7Fu);
    if (Player->GetRoomAvailability(type) != kAvailable)
        return 1;
    if (NextRoomToBuildSet)
        return 0;
    // Size is ignored here: while 130 is being built, a request for 2 is dropped as already under
    // way.
    if (type != (CurrentRoomToBuild & 0x7Fu)) {
        NextRoomToBuild = roomType;
        NextRoomToBuildSet = 1;
    }
    return 1;
}

void ComputerPlayer::UntagGoldTasks()
{
    if (!Player || !Player->Tasks.IsOpen())
        return;
    // The tiles are taken first: each command removes a task from the very
    // list being walked.
    ComputerPlayerTile tiles[kTaskSlotCount];
    int32_t count = 0;
    WorkerTask task;
    int32_t found = Player->Tasks.GetFirstTask(kTaskDigValuable, &task);
    // The count check keeps the walk inside the fixed array.
    while (found && count < kTaskSlotCount) {
        tiles[count++] = ComputerPlayerTile{task.X, task.Y};
        found = Player->Tasks.GetNextTask(task.Id, &task);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = PackTile(tiles[i].X, tiles[i].Y);
        IssueCommand(kCommandUntagForDigging, at, at, 0);
    }
}
