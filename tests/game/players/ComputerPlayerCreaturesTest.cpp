// The computer player's creature handling: its hand moves (a full hand, a
// hand that refuses a prepared creature), the free level-ups, the room it
// makes for a researcher, and the turn's creature steps with their draws.
#include "game/players/ComputerPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/GoldRoomTestSupport.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace cpcreatures {

using namespace maptest;

// The creature type ids run from 1 to 5 without a gap because SetUp uses id - 1 as an index into
// its jobs table.
constexpr uint8_t kWorker = 1;
constexpr uint8_t kFighter = 2;    // jobs: training
constexpr uint8_t kScholar = 3;    // jobs: research
constexpr uint8_t kTorturer = 4;   // jobs: torture only
constexpr uint8_t kCrafter = 5;    // jobs: manufacture
constexpr uint32_t kMayBePickedUp = 1u << 1;
// A maximum of 100 lets the health numbers in the cases be read as percentages: 10 is a tenth, 40
// is below half.
constexpr int32_t kMaxHealth = 100;

// One step of the generator behind world->GameSeed, with the unsigned product wrapping at 32 bits.
// It has to match the library's own step exactly, or DrawsBetween can no longer follow the seed.
uint32_t NextSeed(uint32_t seed)
{
    return seed * 1664525u + 1013904223u;
}

// Counts draws by replaying the generator from the old seed until it meets the new one, so equal
// seeds give 0 and one step gives 1.
int32_t DrawsBetween(uint32_t before, uint32_t after)
{
    for (int32_t n = 0; n <= 200; ++n) {
        if (before == after)
            return n;
        before = NextSeed(before);
    }
    // More than 200 steps, or a seed changed by something other than a draw. No expected count is
    // negative, so -1 fails the comparison instead of looping on.
    return -1;
}

class ComputerPlayerCreatures : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use the world, the map and
        // the manager.
        CommandFixture::SetUp();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        OpenGrid(32, 24);
        // Rock fills the whole 32 x 24 grid first, then the claimed floor overwrites all but the
        // outermost ring, which stays as a border one tile wide.
        FillRect(0, 0, 31, 23, kRock, neutral);
        FillRect(1, 1, 30, 22, kClaimed, local);
        // Indexed by creature id - 1, so kScholar (3) gets jobs[2], which is 3, and kTorturer (4)
        // gets jobs[3], which is 7. The worker's 0 is a placeholder, since workers skip the job
        // lines below.
        const uint8_t jobs[] = {0, 4, 3, 7, 5};
        for (uint8_t id : {kWorker, kFighter, kScholar, kTorturer, kCrafter}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.TypeFlags = (id == kWorker ? kCreatureTypeWorker : 0) | kMayBePickedUp | (1u << 2);
            type.MaxHealth = kMaxHealth;
            type.Width = 400;
            type.Height = 600;
            type.MaxGold = 100;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
            type.Pay = 50;
            type.ExperiencePerLevel = 1000;
            if (id != kWorker) {
                type.JobPreferences[0].JobId = jobs[id - 1];
                type.JobPreferenceCount = 1;
            }
        }
        for (uint8_t type : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 16})
            DefineRoomType(type, kRoomFloor);
        // Turn 100 lies within the first 300 turns, where no creature counts as recently dropped
        // whatever its counter says. Tests that need a recent drop raise the turn to 1000.
        manager.GameTurn = 100;
        Local().TurnComputerPlayerOn();
        Local().MaxNumberOfThingsInHand = 64;
        // A fixed seed makes the draws repeat from run to run. Tests that depend on chance set
        // their own seeds over it.
        world->GameSeed = 4242;
    }
    // Dereferences the player's pointer, so it may be called only once SetUp has turned the
    // computer player on.
    ComputerPlayer& Cp() { return *Local().ComputerPlayer; }
    // Owner 0 stands for the local player. The creature starts in state 1 at full health, and many
    // tests read a later state of 1 as proof that nobody moved it.
    CCreature* Creature(uint8_t type, int32_t x, int32_t y, uint16_t owner = 0)
    {
        CCreature* c = AddCreature(type, owner ? owner : local, Centre(x), Centre(y));
        if (c) {
            c->State.SetState(1);
            c->State.Anger.State = 0;   // content: idle, not unhappy
            c->Health = kMaxHealth;
        }
        return c;
    }
    // A 3 x 3 room with its centre tile as CentrePos (an interior tile).
    CRoom* Room(uint8_t type, int32_t x0, int32_t y0)
    {
        // The square runs from x0 to x0 + 2 inclusive, so Room(2, 10, 10) has its centre at tile
        // (11, 11). The target columns 11 and 21 in the case tables come from this.
        CRoom* room = AddRoom(type, local, Square(x0, y0, x0 + 2, y0 + 2));
        room->CentrePos[0] = uint16_t(x0 + 1);
        room->CentrePos[1] = uint16_t(y0 + 1);
        Map().UpdateNeighbourMasks(x0 + 1, y0 + 1, 1);
        return room;
    }
    // Creatures of one case leave before the next.
    static void Remove(const std::vector<CCreature*>& creatures)
    {
        for (CCreature* c : creatures)
            c->Destroy();
    }
    // Where a dropped creature is expected: 256 units past the tile's centre on both axes. The
    // torture tile is the exception, where the position is the centre itself.
    static CFixedVector DropPoint(int32_t x, int32_t y) { return CFixedVector{Centre(x) + 256, Centre(y) + 256, 0}; }
    // Runs the call and returns how many random numbers it took from the world's seed. Anything
    // else inside the call that draws from that seed is counted too.
    int32_t Draws(const std::function<void()>& call)
    {
        const uint32_t before = world->GameSeed;
        call();
        return DrawsBetween(before, world->GameSeed);
    }
    static void ExpectLandedAt(const CCreature* c, const CFixedVector& at, const char* what)
    {
        // State 76 is what a creature shows right after the hand has dropped it, so this check
        // tells a real drop from a creature that merely stands at the right place.
        EXPECT_EQ(c->State.CurrentState, 76) << what;
        EXPECT_EQ(c->Position.x, at.x) << what;
        EXPECT_EQ(c->Position.y, at.y) << what;
    }
};

TEST_F(ComputerPlayerCreatures, AHandMoveChecksTheHandFirstAndNeverLeavesACreatureHalfTaken)
{
    // A full hand is not tried: the creature keeps its state.
    CCreature* a = Creature(kFighter, 4, 4);
    // With a limit of 0 even an empty hand counts as full, so nothing has to be picked up to set
    // up the case.
    Local().MaxNumberOfThingsInHand = 0;
    EXPECT_EQ(Cp().HandHasRoom(), 0);
    EXPECT_EQ(Cp().MoveCreatureByHand(a, DropPoint(8, 8)), 0);
    EXPECT_EQ(a->State.CurrentState, 1);
    // The untouched tick shows that the refusal came before the preparation. State 1 alone could
    // also mean prepared and then put back, as happens to the spy below.
    EXPECT_EQ(a->PickupTick, 0) << "not prepared";
    Local().MaxNumberOfThingsInHand = 64;

    // An enemy's creature disguised as ours is prepared, then refused by the
    // hand: it goes back to state 1 instead of floating in state 75.
    CCreature* spy = Creature(kFighter, 5, 5, enemy);
    spy->SneakingAs = local;
    EXPECT_EQ(Cp().PickUpCreature(spy), 0);
    EXPECT_EQ(spy->State.CurrentState, 1);
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);

    // An ordinary move takes and drops at once, from the top of the hand.
    EXPECT_EQ(Cp().MoveCreatureByHand(a, DropPoint(8, 8)), 1);
    ExpectLandedAt(a, DropPoint(8, 8), "moved");
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);
    EXPECT_FALSE(a->Flags & kCreatureInHand);
}

TEST_F(ComputerPlayerCreatures, RecentlyDroppedOnlyAfterTheFirst300Turns)
{
    struct Case {
        uint32_t turn;
        uint16_t counter;
        int32_t recent;
    };
    // The cases pin both limits at 300. Turn 300 gives 0 even with counter 0, while at turn 301 a
    // counter of 300 still counts as recent and 301 no longer does.
    const Case cases[] = {{300, 0, 0}, {301, 0, 1}, {301, 300, 1}, {301, 301, 0}, {5000, 10, 1}};
    CCreature* c = Creature(kFighter, 4, 4);
    for (const Case& k : cases) {
        manager.GameTurn = k.turn;
        c->LastDroppedCounter = k.counter;
        EXPECT_EQ(Cp().IsRecentlyDropped(*c), k.recent) << k.turn << " " << k.counter;
    }
}

TEST_F(ComputerPlayerCreatures, FreeLevelUpsOnlyWhileFewAreBehind)
{
    struct Case {
        const char* what;
        uint8_t minimum;
        uint32_t skill;
        std::vector<uint8_t> levels;
        int32_t result;
        std::vector<uint8_t> after;
    };
    // A creature is behind when its level is below the skill level, and those behind rise one
    // level per call. With 1, 2, 2 behind level 3 they become 2, 3, 3, and the result is 0 because
    // one is still behind. With 2, 2 both reach 3 and the result is 1. Four of ten, or three of
    // three, are too many and nobody rises.
    const Case cases[] = {
        {"at most IAMinimumCreatures", 4, 3, {1, 1, 1, 1}, 0, {1, 1, 1, 1}},
        {"skill level 0", 2, 0, {1, 1, 1}, 1, {1, 1, 1}},
        {"4 of 10 behind level 3", 0, 3, {1, 1, 2, 2, 3, 3, 3, 4, 5, 6}, 0, {1, 1, 2, 2, 3, 3, 3, 4, 5, 6}},
        {"3 of 10 behind", 0, 3, {1, 2, 2, 3, 3, 3, 3, 4, 5, 6}, 0, {2, 3, 3, 3, 3, 3, 3, 4, 5, 6}},
        {"2 of 10 one level behind", 0, 3, {2, 2, 3, 3, 3, 3, 3, 4, 5, 6}, 1, {3, 3, 3, 3, 3, 3, 3, 4, 5, 6}},
        {"all behind", 0, 3, {1, 2, 2}, 0, {1, 2, 2}},
    };
    for (const Case& k : cases) {
        std::vector<CCreature*> made;
        for (size_t i = 0; i < k.levels.size(); ++i) {
            CCreature* c = Creature(kFighter, 2 + int32_t(i), 2);
            c->Level = k.levels[i];
            made.push_back(c);
        }
        // Workers neither count nor rise.
        CCreature* worker = Creature(kWorker, 2, 3);
        // At level 1 the worker would be behind in the cases with skill level 3. If it were
        // counted, the first case would have five creatures against a minimum of 4, and three of
        // ten behind would become four of eleven.
        worker->Level = 1;
        Cp().IAMinimumCreatures = k.minimum;
        Cp().IACreatureSkillLevel = k.skill;
        EXPECT_EQ(Cp().RaiseCreatureLevels(), k.result) << k.what;
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(made[i]->Level, k.after[i]) << k.what << " creature " << i;
        EXPECT_EQ(worker->Level, 1) << k.what;
        made.push_back(worker);
        // Survivors would be counted in the next case and shift its share of creatures behind.
        Remove(made);
    }
}

TEST_F(ComputerPlayerCreatures, ARoomIsMadeForAResearcherAtTheFullPortal)
{
    CRoom* portal = Room(3, 20, 10);
    struct Case {
        const char* what;
        int32_t scholars;
        uint8_t portalLimit;   // level value 73: creatures the one portal draws
        bool recent;
        bool moved;
    };
    const Case cases[] = {
        {"one researcher, portal full", 1, 0, false, true},
        {"two researchers", 2, 0, false, false},
        {"room left at the portal", 1, 5, false, false},
        {"the candidate was just dropped", 1, 0, true, false},
    };
    for (const Case& k : cases) {
        std::vector<CCreature*> made;
        for (int32_t i = 0; i < k.scholars; ++i)
            made.push_back(Creature(kScholar, 3 + i, 3));
        // The smallest score value, the later one of equals in list order,
        // makes room (a new creature heads its player's list).
        CCreature* strong = Creature(kFighter, 3, 5);
        CCreature* later = Creature(kCrafter, 4, 5);
        CCreature* first = Creature(kTorturer, 5, 5);
        world->GetCreatureType(kFighter)->Property98 = 9;
        world->GetCreatureType(kCrafter)->Property98 = 2;
        world->GetCreatureType(kTorturer)->Property98 = 2;
        GetGlobalVariables()->SetValue(73, k.portalLimit);
        // Turn 1000 with counter 5 is a recent drop. Turn 100 is too early for any drop to count,
        // whatever the counter.
        manager.GameTurn = k.recent ? 1000 : 100;
        // All three candidates get the same counter, so in the recent case there is no other
        // creature left to fall back on.
        for (CCreature* c : {strong, first, later})
            c->LastDroppedCounter = k.recent ? 5 : 1000;
        Cp().MakeRoomForResearcher();
        if (k.moved) {
            ExpectLandedAt(later, DropPoint(21, 11), k.what);
            EXPECT_EQ(first->State.CurrentState, 1) << k.what;
        } else {
            EXPECT_EQ(later->State.CurrentState, 1) << k.what;
        }
        EXPECT_EQ(strong->State.CurrentState, 1) << k.what;
        made.insert(made.end(), {strong, first, later});
        Remove(made);
    }
    // Without a portal nothing happens.
    portal->FlagByte |= 1;
    CCreature* lone = Creature(kFighter, 3, 5);
    manager.GameTurn = 100;
    GetGlobalVariables()->SetValue(73, 0);
    Cp().MakeRoomForResearcher();
    EXPECT_EQ(lone->State.CurrentState, 1);
}


// A creature unhappy for the reason of anger index k (the largest value).
void MakeUnhappy(CCreature* c, int32_t reason)
{
    // The other values are cleared first so that the chosen reason is the largest beyond doubt. In
    // these tests index 0 stands for pay, 1 for hunger, 2 for the lair and 3 for a job.
    for (int32_t i = 0; i < kAngerValueCount; ++i)
        c->State.Anger.Values[i] = 0;
    c->State.Anger.Values[reason] = 1000;
    // Creature() resets this state to 0, so MakeUnhappy must run after the creature is made.
    c->State.Anger.State = 1;
}

PlayerMessage UnhappyMessage(int32_t id, uint16_t creature)
{
    PlayerMessage m;
    // The tests use ids 17 and 18 for unhappy and angry creatures. The creature is named by its
    // tag in Data2, and a tag of 0 names none.
    m.MessageId = id;
    m.Data2 = creature;
    return m;
}

TEST_F(ComputerPlayerCreatures, AMessageWhoseCreatureIsContentOrGoneIsDealtWithAtOnce)
{
    CCreature* c = Creature(kScholar, 4, 4);
    Room(6, 10, 10);
    struct Case {
        const char* what;
        int32_t id;
        uint16_t tag;
        int32_t anger;
    };
    const Case cases[] = {
        {"another message", 5, c->TagId, 1},
        {"no creature", 17, 0, 1},
        {"anger gone before the message", 17, c->TagId, 0},
        {"anger gone, angry message", 18, c->TagId, 0},
    };
    for (const Case& k : cases) {
        MakeUnhappy(c, 3);
        c->State.Anger.State = k.anger;
        // Three busy event tasks make an unsolved complaint return 0, as the tests below show. A
        // result of 1 here therefore means the message was settled early, not put off.
        Cp().NumberOfEventTasks = 3;
        PlayerMessage m = UnhappyMessage(k.id, k.tag);
        EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().MakeCreatureHappy(&m), 1) << k.what; }), 0) << k.what;
        EXPECT_EQ(c->State.CurrentState, 1) << k.what;
    }
    EXPECT_EQ(Cp().DisposeOfAngryCreature(0), 1) << "a tag naming no creature";
}

TEST_F(ComputerPlayerCreatures, AnUnhappyCreatureGoesToItsLairOrToARoomOfItsJob)
{
    Room(2, 10, 10);
    Room(6, 20, 10);
    struct Case {
        const char* what;
        int32_t reason;
        bool recent;
        int32_t eventTasks;
        int32_t result;
        int32_t toX;   // the room's centre tile, 0 for staying
    };
    // A successful move returns 1 even with three event tasks busy. A creature dropped a moment
    // ago is left alone, and the result then depends on the event tasks: 1 with two of them, 0
    // with three.
    const Case cases[] = {
        {"lair", 2, false, 0, 1, 11},
        {"job", 3, false, 3, 1, 21},
        {"job, just dropped, room for events", 3, true, 2, 1, 0},
        {"job, just dropped, three events busy", 3, true, 3, 0, 0},
    };
    for (const Case& k : cases) {
        CCreature* c = Creature(kScholar, 4, 4);
        MakeUnhappy(c, k.reason);
        manager.GameTurn = k.recent ? 1000 : 100;
        c->LastDroppedCounter = k.recent ? 3 : 1000;
        Cp().NumberOfEventTasks = uint32_t(k.eventTasks);
        PlayerMessage m = UnhappyMessage(17, c->TagId);
        EXPECT_EQ(Cp().MakeCreatureHappy(&m), k.result) << k.what;
        if (k.toX)
            ExpectLandedAt(c, DropPoint(k.toX, 11), k.what);
        else
            EXPECT_EQ(c->State.CurrentState, 1) << k.what;
        Remove({c});
    }
}

TEST_F(ComputerPlayerCreatures, HungerTakesTheHatcherysFoodOutOnlyWhenTheHandTookIt)
{
    constexpr uint8_t kFood = 9;
    DefineObjectType(kFood).Health = 100;
    CRoom* hatchery = Room(4, 10, 10);
    struct Case {
        const char* what;
        uint8_t handSize;
        int32_t eventTasks;
        int32_t result;
        bool fed;
    };
    // The fed case succeeds with three event tasks busy, so the count matters only when the food
    // could not be taken. With a full hand the same count of 3 turns the result into 0.
    const Case cases[] = {
        {"fed", 64, 3, 1, true},
        {"full hand", 0, 0, 1, false},
        {"full hand, three events busy", 0, 3, 0, false},
    };
    for (const Case& k : cases) {
        CCreature* c = Creature(kFighter, 4, 4);
        MakeUnhappy(c, 1);
        CObject* food = nullptr;
        ASSERT_TRUE(world->Things.CreateObject(kFood, local, CFixedVector{Centre(11), Centre(11), 0}, &food));
        food->Health = 100;
        // The food is linked into the hatchery by hand, and both sides are needed: the room's
        // object list and the object's RoomId.
        hatchery->ObjectList = 0;
        InsertTagListHead(hatchery->ObjectList, food, &CObject::RoomNode);
        food->RoomId = hatchery->TagId;
        Local().MaxNumberOfThingsInHand = k.handSize;
        Cp().NumberOfEventTasks = uint32_t(k.eventTasks);
        PlayerMessage m = UnhappyMessage(17, c->TagId);
        EXPECT_EQ(Cp().MakeCreatureHappy(&m), k.result) << k.what;
        if (k.fed) {
            // Feeding has three effects to check: the food has left the hatchery's list, lies
            // where the creature stands, and is reserved for that creature by its tag.
            EXPECT_EQ(hatchery->ObjectList, 0) << k.what;
            EXPECT_EQ(food->Position.x, c->Position.x) << k.what;
            EXPECT_EQ(food->WhoGetsThisFromADrop, c->TagId) << k.what;
        } else {
            // The food may leave the list only after the hand has accepted it. Otherwise it would
            // still lie in the hatchery without belonging to it.
            EXPECT_EQ(hatchery->ObjectList, food->TagId) << k.what << ": still the hatchery's";
            EXPECT_EQ(food->Position.x, Centre(11)) << k.what;
        }
        EXPECT_EQ(Local().NumberOfThingsInHand, 0) << k.what;
        Remove({c});
        food->Destroy();
        // The list holds a tag, so after the food is destroyed it must be cleared or it would name
        // an object that is gone.
        hatchery->ObjectList = 0;
    }
}

TEST_F(ComputerPlayerCreatures, AnAngryCreatureGoesToATempleElseToAPortal)
{
    struct Case {
        const char* what;
        bool temple;
        bool portal;
        uint32_t method;
        int32_t result;
        int32_t toX;
        int32_t draws;
    };
    // Picking the room costs one draw and picking an inner tile another. A 3 x 3 room has a single
    // inner tile, so methods 0 and 1 land on the same spot and the draw count alone tells them
    // apart. With no room to pick from, nothing is drawn.
    const Case cases[] = {
        {"temple's centre", true, true, 0, 1, 11, 1},
        {"temple's inner tile", true, true, 1, 1, 11, 2},
        {"portal", false, true, 0, 1, 21, 1},
        {"neither", false, false, 1, 0, 0, 0},
    };
    for (const Case& k : cases) {
        CRoom* temple = k.temple ? Room(13, 10, 10) : nullptr;
        CRoom* portal = k.portal ? Room(3, 20, 10) : nullptr;
        CCreature* c = Creature(kFighter, 4, 4);
        Cp().AngryDisposalMethod = k.method;
        int32_t result = -1;
        EXPECT_EQ(Draws([&] { result = Cp().DisposeOfAngryCreature(c->TagId); }), k.draws) << k.what;
        EXPECT_EQ(result, k.result) << k.what;
        if (k.toX)
            ExpectLandedAt(c, DropPoint(k.toX, 11), k.what);
        Remove({c});
        // Either pointer may be null, since a case builds only the rooms it asks for.
        for (CRoom* room : {temple, portal})
            if (room)
                room->FlagByte |= 1;   // destroyed: no longer chosen
    }
}

TEST_F(ComputerPlayerCreatures, InjuredCreaturesRetreatToALairOrBesideTheHeart)
{
    Room(5, 14, 14);
    // The heart is set on the centre of the room of type 5 built above, which covers tiles 14 to
    // 16 both ways.
    Local().SetDungeonHeartPosition(15, 15);
    // An ordinary creature retreats at health 10, under this limit of 20. A pit fighter follows
    // other rules: it leaves below half health, so at 40, or once its level reaches the skill
    // level of 4.
    Cp().BARetreatHealth = 20;
    Cp().IACreatureSkillLevel = 4;
    struct Case {
        const char* what;
        int32_t health;
        bool inRoom;
        bool pitFighter;
        uint8_t level;
        bool recent;
        bool lair;
        int32_t budgetLeft;   // of 3
        int32_t toX, toY;
    };
    const Case cases[] = {
        {"healthy", 100, false, false, 1, false, true, 3, 0, 0},
        {"hurt, idle", 10, false, false, 1, false, true, 2, 11, 11},
        {"hurt, no lair: beside the heart", 10, false, false, 1, false, false, 2, 15, 15},
        {"hurt, in a room", 10, true, false, 1, false, true, 3, 0, 0},
        {"hurt, just dropped", 10, false, false, 1, true, true, 3, 0, 0},
        {"a trained pit fighter at full health", 100, false, true, 4, false, true, 2, 11, 11},
        {"a pit fighter still learning", 100, false, true, 3, false, true, 3, 0, 0},
        {"a pit fighter below half health", 40, false, true, 1, false, true, 2, 11, 11},
    };
    for (const Case& k : cases) {
        CRoom* lair = k.lair ? Room(2, 10, 10) : nullptr;
        CCreature* c = Creature(kFighter, 4, 4);
        c->Health = k.health;
        c->Level = k.level;
        c->Health = k.health;
        if (k.pitFighter)
            c->Flags |= kCreatureCombatPitFighter;
        if (k.inRoom)
            c->RoomId = Room(6, 20, 4)->TagId;
        manager.GameTurn = k.recent ? 1000 : 100;
        c->LastDroppedCounter = k.recent ? 3 : 1000;
        // The argument is a budget of moves and the result is what is left of it, so one retreat
        // turns 3 into 2.
        EXPECT_EQ(Cp().RetreatInjuredCreatures(3), k.budgetLeft) << k.what;
        if (k.toX)
            ExpectLandedAt(c, DropPoint(k.toX, k.toY), k.what);
        else
            EXPECT_EQ(c->State.CurrentState, 1) << k.what;
        Remove({c});
        // Without this the lair would still be found in the next case, and the creature would not
        // be sent beside the heart.
        if (lair)
            lair->FlagByte |= 1;
    }
}

TEST_F(ComputerPlayerCreatures, TrainingSendsNobodyToTheRoomBeingBuilt)
{
    Room(7, 10, 10);
    Room(16, 20, 10);
    Cp().IACreatureSkillLevel = 4;
    // The pit-by-level case uses level 3, the same number as this value.
    GetGlobalVariables()->SetValue(126, 3);
    struct Case {
        const char* what;
        uint8_t building;
        uint8_t level;
        int32_t experience;
        int32_t budgetLeft;   // of 3
        int32_t toX;
    };
    // A fighter with 900 of the 1000 experience points for a level goes to the pit, one with 0 to
    // the training room. When its target is being built it stays where it is and costs nothing,
    // and the other room is not used instead.
    const Case cases[] = {
        {"to train", 0, 1, 0, 2, 11},
        {"to the pit by experience", 0, 1, 900, 2, 21},
        {"to the pit by level", 0, 3, 0, 2, 21},
        {"a pit being built", 16, 1, 900, 3, 0},
        {"a pit being built, bigger", 16 | 0x80, 3, 0, 3, 0},
        {"a training room being built", 7, 1, 0, 3, 0},
        {"a training room being built, to the pit", 7, 1, 900, 2, 21},
    };
    for (const Case& k : cases) {
        CCreature* c = Creature(kFighter, 4, 4);
        c->Level = k.level;
        // Read after the level is set, so the creature is at full health even if the maximum
        // depends on the level.
        c->Health = c->GetMaxHealth();
        c->ExperiencePoints = k.experience;
        Cp().CurrentRoomToBuild = k.building;
        EXPECT_EQ(Cp().TrainCreatures(3), k.budgetLeft) << k.what;
        if (k.toX)
            ExpectLandedAt(c, DropPoint(k.toX, 11), k.what);
        else
            EXPECT_EQ(c->State.CurrentState, 1) << k.what;
        Remove({c});
    }
}

TEST_F(ComputerPlayerCreatures, PrisonersOwnFirstAndNeverOntoABusyTortureTile)
{
    CRoom* prison = Room(11, 10, 10);
    Room(2, 20, 10);
    Room(12, 20, 16);
    auto imprison = [&](uint16_t owner) {
        CCreature* c = Creature(kFighter, 11, 11, owner);
        // Only a foreign creature gets the local player as its prison owner; one of our own keeps
        // 0.
        c->PrisonOwner = owner == local ? 0 : local;
        c->RoomId = prison->TagId;
        InsertTagListHead(prison->CreatureList, c, &CCreature::RoomNode);
        return c;
    };
    // The list's head is the last imprisoned: own, then an enemy's.
    CCreature* foe = imprison(enemy);
    CCreature* own = imprison(local);
    (void)foe;
    // The links are written out so that the order is certain: own at the head, then foe, then the
    // end of the list.
    prison->CreatureList = own->TagId;
    own->RoomNode.Next = foe->TagId;
    foe->RoomNode.Previous = own->TagId;
    foe->RoomNode.Next = 0;
    // Moving our own creature costs one unit of the budget of 2. Exactly two draws also show that
    // the call did not go on to roll the chance for the enemy's prisoner.
    EXPECT_EQ(Draws([&] { EXPECT_EQ(Cp().HandlePrisoners(2), 1); }), 2) << "the prison and the lair";
    ExpectLandedAt(own, DropPoint(21, 11), "own to the lair");
    // Own has left, so foe becomes the sole entry and the calls below can pick nobody else.
    prison->CreatureList = foe->TagId;
    foe->RoomNode.Previous = 0;

    // An enemy's prisoner with action 1 costs one unit when picked, and
    // moves nowhere.
    Cp().ImprisonedCreatureAction = 1;
    int32_t picked = 0;
    // At one chance in twenty, 200 seeds should give about 10 picks. The limits above 0 and below
    // 40 leave wide room around that, and the fixed seeds make the outcome repeatable.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        world->GameSeed = seed;
        const uint8_t left = Cp().HandlePrisoners(5);
        picked += left == 4;
        EXPECT_TRUE(left == 4 || left == 5);
        EXPECT_EQ(foe->State.CurrentState, 1);
    }
    EXPECT_GT(picked, 0);
    EXPECT_LT(picked, 40) << "one chance in twenty";

    // A torture tile where somebody is being tortured is not used.
    Cp().ImprisonedCreatureAction = 0;
    CCreature* victim = Creature(kFighter, 21, 17, enemy);
    // Tile (21, 17) is the only inner tile of the torture room, so a creature in state 136 there
    // blocks the whole room and foe must stay for all 200 seeds.
    victim->State.CurrentState = 136;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        world->GameSeed = seed;
        Cp().HandlePrisoners(5);
        EXPECT_EQ(foe->State.CurrentState, 1) << seed;
    }
    // The victim does not leave the tile, only the state changes. The tile is free again because
    // nobody is being tortured on it, not because it is empty.
    victim->State.CurrentState = 1;
    bool moved = false;
    for (uint32_t seed = 1; seed <= 200 && !moved; ++seed) {
        world->GameSeed = seed;
        Cp().HandlePrisoners(5);
        moved = foe->State.CurrentState == 76;
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(foe->Position.x, Centre(21)) << "the tile's centre itself";
    EXPECT_EQ(foe->Position.y, Centre(17));
}

TEST_F(ComputerPlayerCreatures, PutCreaturesToWorkEmptiesTheHandIntoJobRoomsFirst)
{
    Room(12, 10, 10);   // torture
    Room(10, 20, 10);   // workshop
    // A torturer in the hand is dropped into a torture room.
    CCreature* held = Creature(kTorturer, 4, 4);
    ASSERT_EQ(Cp().PickUpCreature(held), 1);
    Cp().PutCreaturesToWork(1);
    ExpectLandedAt(held, DropPoint(11, 11), "from the hand");

    // A non-creature atop the hand spends the whole budget on it.
    constexpr uint8_t kCrate = 20;
    DefineObjectType(kCrate).Health = 100;
    CObject* crate = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kCrate, local, CFixedVector{Centre(5), Centre(5), 0}, &crate));
    crate->Health = 100;
    ASSERT_EQ(Local().AddThingToHand(1, crate->TagId), 1);
    // The crate cannot be put to work and stays on top of the hand, so the call returns 0 of its 4
    // units instead of reaching for idle creatures.
    EXPECT_EQ(Cp().PutCreaturesToWork(4), 0);
    EXPECT_EQ(Local().NumberOfThingsInHand, 1);
    // The crate has to leave the hand, or it would use up the budget in the loop below as well.
    Local().DropThingFromHand(CFixedVector{Centre(5), Centre(5), 0}, 0);

    // Idle creatures: a torturer is never taken for work; a crafter is, when
    // the draw is below 10, and stays in the hand.
    CCreature* torturer = Creature(kTorturer, 5, 4);
    CCreature* crafter = Creature(kCrafter, 6, 4);
    // The drop left this torturer in state 76. Back in state 1 it is idle again and serves as a
    // second torturer that must not be taken.
    held->SetState(1);
    manager.GameTurn = 100;
    bool taken = false;
    for (uint32_t seed = 1; seed <= 300 && !taken; ++seed) {
        world->GameSeed = seed;
        const uint8_t left = Cp().PutCreaturesToWork(2);
        EXPECT_EQ(torturer->State.CurrentState, 1) << seed;
        EXPECT_EQ(held->State.CurrentState, 1) << seed;
        taken = Local().IsThingInHand(crafter->TagId) != 0;
        // Taking the crafter costs one unit, so 2 becomes 1. Without a pick the budget comes back
        // whole.
        EXPECT_EQ(left, taken ? 1 : 2) << seed;
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(crafter->State.CurrentState, 78) << "held";
}

TEST_F(ComputerPlayerCreatures, IdleHealthyCreaturesAreSlappedOneInAHundred)
{
    CCreature* idle = Creature(kFighter, 4, 4);
    CCreature* hurt = Creature(kFighter, 5, 4);
    hurt->Health = kMaxHealth / 2;
    CCreature* sped = Creature(kFighter, 6, 4);
    sped->SpeedChangeTimer = 10;
    // The creature at half health and the one whose speed timer is running are passed over before
    // the roll, so they use up no random number.
    EXPECT_EQ(Draws([&] { Cp().SlapIdleCreatures(3); }), 1) << "one draw: the idle, healthy one";
    uint32_t seed = 1;
    for (;; ++seed) {
        // The search draws from a copy because Random advances the seed it is given. The loop
        // needs the starting value whose first draw is 0.
        uint32_t copy = seed;
        if (Random(100, &copy, "", 0) == 0)
            break;
    }
    // The idle creature's roll is the first and only draw of the call, so this seed makes it come
    // out as 0 and the slap is certain. It costs one unit of the 3.
    world->GameSeed = seed;
    EXPECT_EQ(Cp().SlapIdleCreatures(3), 2);
    EXPECT_EQ(Local().Instance.Type, 5) << "slapped through command 62";
    EXPECT_EQ(Local().Instance.Data1, idle->TagId);
}

// Pay: the gold reaches the creature through the hand, or stays with the
// player.
class ComputerPlayerPay : public goldtest::GoldFixture {
protected:
    void SetUp() override
    {
        GoldFixture::SetUp();
        manager.GameTurn = 100;
        CreatureTypeData& type = DefineCreatureType(kFighter);
        type.TypeFlags = kMayBePickedUp | (1u << 2);
        type.MaxHealth = kMaxHealth;
        type.Width = 400;
        type.Height = 600;
        type.Pay = 50;
        Local().TurnComputerPlayerOn();
        Local().MaxNumberOfThingsInHand = 64;
        // The treasury is built before the money is added, so that the 300 gold has a room to lie
        // in.
        treasury = Build(goldtest::kTreasury, 2, 2, 4, 4);
        Local().SetDungeonHeartPosition(8, 8);
        Local().AddMoney(300, 0, 8, 8);
        world->GameSeed = 99;
    }
    ComputerPlayer& Cp() { return *Local().ComputerPlayer; }
    CRoom* treasury = nullptr;
};

TEST_F(ComputerPlayerPay, GoldThatTheHandCannotHoldIsNeverTakenOrIsPaidBack)
{
    ASSERT_NE(treasury, nullptr);
    ASSERT_EQ(treasury->GetGoldTally(), 300);
    struct Case {
        const char* what;
        uint8_t handSize;
        int32_t goldHealth;   // 0: a fresh gold object counts as dead and the hand refuses it
        int32_t tally;
        int32_t dropped;
    };
    // Gold in the treasury and gold on the floor add up to 300 in each case: 250 + 50 after the
    // pay of 50, and 300 + 0 when the hand could not deliver it.
    const Case cases[] = {
        {"paid", 64, 100, 250, 50},
        {"full hand: nothing taken", 0, 100, 300, 0},
        {"the hand refuses the gold: paid back", 64, 0, 300, 0},
    };
    for (const Case& k : cases) {
        // Tops the treasury up to 300 again. After the paid case that is 50, after the other two
        // it is 0.
        Local().AddMoney(300 - treasury->GetGoldTally(), 0, 8, 8);
        ASSERT_EQ(treasury->GetGoldTally(), 300) << k.what;
        // Set on the object type, because the gold object is made during the call and the test
        // cannot reach it beforehand.
        world->GetObjectType(goldtest::kLooseGold)->Health = k.goldHealth;
        Local().MaxNumberOfThingsInHand = k.handSize;
        CCreature* c = AddCreature(kFighter, local, Centre(10), Centre(10));
        ASSERT_NE(c, nullptr);
        c->State.SetState(1);
        MakeUnhappy(c, 0);
        PlayerMessage m = UnhappyMessage(17, c->TagId);
        EXPECT_EQ(Cp().MakeCreatureHappy(&m), 1) << k.what;
        EXPECT_EQ(treasury->GetGoldTally(), k.tally) << k.what;
        EXPECT_EQ(GoldAt(10, 10, goldtest::kLooseGold), k.dropped) << k.what;
        EXPECT_EQ(Local().NumberOfThingsInHand, 0) << k.what;
        // Gold left on the tile would be added to the next case's count.
        for (CObject* gold : ObjectsAt(10, 10, goldtest::kLooseGold))
            gold->Destroy();
        c->Destroy();
        Sweep();
    }
}

TEST_F(ComputerPlayerCreatures, TrainingIsNeededWhileSomebodyIsBehind)
{
    // With a minimum of 0 the two creatures are enough for the free level-ups to be considered at
    // all.
    Cp().IAMinimumCreatures = 0;
    Cp().IACreatureSkillLevel = 2;
    CCreature* c = Creature(kFighter, 4, 4);
    c->Level = 1;
    Creature(kFighter, 5, 4)->Level = 1;
    EXPECT_EQ(Cp().IsTrainingNeeded(), 1) << "two of two behind: nobody rises";
    c->Level = 2;
    EXPECT_EQ(Cp().IsTrainingNeeded(), 0) << "one of two behind rises as the test decides";
}

} // namespace cpcreatures
