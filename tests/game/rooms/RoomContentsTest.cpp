// A room's contents, capacity, health and owner: creatures taken in within
// capacity, pit fighters and guard posts, tortured types, bodies in a
// graveyard, damage and repair, the change of owner and the re-linking of
// saved room links.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/creatures/State.h"
#include "game/things/Object.h"
#include "library/Log.h"
#include "tests/game/rooms/RoomRulesTestSupport.h"
#include "tests/game/support/MessageTestSupport.h"

namespace roomcontents {

// Each test builds rooms on a small world with the inherited helpers, calls the room methods under
// test, and then reads back counters, list heads and the tags held by rooms, creatures and
// objects. Capacities, health and prices are often written straight into the fields to reach an
// edge case, so the order of those writes and the calls after them matters. Lists are compared
// from head to tail, and the newest member comes first.
class RoomContents : public roomrules::RoomRulesFixture {
protected:
    // Walks the live messages of one id and counts those addressed to the player, so a message
    // sent to the wrong side does not satisfy a check. The result is 0 when none is queued.
    size_t Messages(int32_t id, uint16_t player)
    {
        size_t n = 0;
        for (const PlayerMessage* m : test::LiveMessages(world->MessageQueue, id))
            n += m->PlayerId == player ? 1 : 0;
        return n;
    }
};

// A soldier takes 2 places and a ghost none. With capacity 3 the first soldier fits, the second
// would need 4 and is refused, and the ghost still gets in.
TEST_F(RoomContents, CreaturesTakeTheirRoomSizeAndGiveItBack)
{
    CRoom* lair = Rect(kLair, 2, 2, 4, 2);   // capacity 3
    CCreature* a = Creature(kSoldier, local, 2, 2);
    CCreature* b = Creature(kSoldier, local, 3, 2);
    CCreature* ghost = Creature(kGhost, local, 4, 2);
    ASSERT_EQ(lair->AssignCreature(a), 1);
    EXPECT_EQ(lair->UsedCapacity, 2);
    EXPECT_EQ(lair->UsedCreatureCapacity, 2);
    EXPECT_EQ(a->RoomId, lair->TagId);
    // Assigning a creature to the room it is already in succeeds without counting it again, so
    // UsedCapacity stays 2 and not 4.
    EXPECT_EQ(lair->AssignCreature(a), 1) << "taken once";
    EXPECT_EQ(lair->UsedCapacity, 2);
    EXPECT_EQ(lair->AssignCreature(b), 0) << "2 + 2 > 3";
    EXPECT_EQ(b->RoomId, 0);
    EXPECT_EQ(lair->AssignCreature(ghost), 1) << "room size 0 always fits";
    EXPECT_EQ(Listed(lair->CreatureList, &CCreature::RoomNode), (std::vector<uint16_t>{ghost->TagId, a->TagId}));
    lair->RemoveCreature(a);
    EXPECT_EQ(lair->UsedCapacity, 0);
    EXPECT_EQ(a->RoomId, 0);
    // A remove of more than is used leaves the counters.
    lair->UsedCapacity = 1;
    lair->UsedCreatureCapacity = 1;
    // The boundary is inclusive: 1 used + 2 = 3 fills a capacity of 3 exactly and is accepted.
    ASSERT_EQ(lair->AssignCreature(b), 1);
    EXPECT_EQ(lair->UsedCapacity, 3);
    lair->UsedCapacity = 1;
    // The soldier would give back 2 with only 1 in use. The counter stays at 1 rather than
    // dropping below zero, yet the creature still leaves the list.
    lair->RemoveCreature(b);
    EXPECT_EQ(lair->UsedCapacity, 1);
    EXPECT_EQ(Listed(lair->CreatureList, &CCreature::RoomNode), (std::vector<uint16_t>{ghost->TagId}));
}

TEST_F(RoomContents, ACreatureAssignedElsewhereLeavesItsOldRoomFirst)
{
    CRoom* first = Rect(kLair, 2, 2, 4, 2);
    CRoom* second = Rect(kLair, 2, 5, 4, 5);
    CCreature* a = Creature(kSoldier, local, 2, 2);
    CCreature* b = Creature(kSoldier, local, 3, 2);
    // Two soldiers need 4 places, more than the 3 tiles allow, so the capacity is raised to have
    // both in the first room.
    first->TotalCapacity = 10;
    ASSERT_EQ(first->AssignCreature(a), 1);
    ASSERT_EQ(first->AssignCreature(b), 1);
    // No removal is called beforehand: the assignment itself unlinks the creature from the first
    // room and gives back its 2 places there, 4 down to 2. Without that, one creature would be
    // counted in two rooms.
    ASSERT_EQ(second->AssignCreature(a), 1);
    EXPECT_EQ(Listed(first->CreatureList, &CCreature::RoomNode), (std::vector<uint16_t>{b->TagId}));
    EXPECT_EQ(Listed(second->CreatureList, &CCreature::RoomNode), (std::vector<uint16_t>{a->TagId}));
    EXPECT_EQ(first->UsedCapacity, 2);
    EXPECT_EQ(second->UsedCapacity, 2);
}

TEST_F(RoomContents, APitFighterUsesNoCapacityEvenInAFullPit)
{
    CRoom* pit = Rect(kPit, 2, 2, 2, 2);
    pit->TotalCapacity = 0;
    CCreature* fighter = Creature(kSoldier, local, 2, 2);
    CCreature* watcher = Creature(kSoldier, local, 2, 2);
    // The flag must be set before the assignment. It is the only difference between the two
    // soldiers, so the watcher's refusal shows that the flag, not the creature type, waives the
    // capacity check.
    fighter->Flags |= kCreatureCombatPitFighter;
    EXPECT_EQ(pit->AssignCreature(fighter), 1);
    EXPECT_EQ(pit->UsedCapacity, 0);
    EXPECT_EQ(pit->AssignCreature(watcher), 0);
}

TEST_F(RoomContents, GuardPostsKeepPlacesForReturningGuardsAndWarnWhenAGuardIsAway)
{
    CRoom* post = Rect(kGuardPost, 2, 2, 4, 2);   // capacity 3
    CCreature* guard = Creature(kSoldier, local, 2, 2);
    CCreature* returning = Creature(kImp, local, 9, 9);
    CCreature* newcomer = Creature(kImp, local, 3, 2);
    // These two fields together reserve a place: the creature is not in the post, but its return
    // job names this room. An empty post then still takes one more, 0 + 1 + 1 <= 3.
    returning->State.ReturnToJobId = 6;
    returning->State.ReturnRoomTagId = post->TagId;
    EXPECT_EQ(post->HasCapacityFor(1), 1);
    ASSERT_EQ(post->AssignCreature(guard), 1);
    EXPECT_EQ(post->HasCapacityFor(1), 0) << "2 used + 1 + 1 reserved for the returning guard > 3";
    // Clearing the room tag ends the reservation, so the refusals below come from the used places
    // alone.
    returning->State.ReturnRoomTagId = 0;
    EXPECT_EQ(post->HasCapacityFor(0), 1);
    post->UsedCapacity = 3;
    // The guard stands on the post: the owner looks for another post and
    // warns when there is none.
    EXPECT_EQ(post->AssignCreature(newcomer), 0);
    EXPECT_GE(Messages(42, local), 1u);
    // A guard away from the post: the warning at once.
    guard->MoveToWithoutFloorCheck(CFixedVector{Centre(9), Centre(9), 0});
    EXPECT_EQ(post->AssignCreature(newcomer), 0);
    EXPECT_EQ(newcomer->RoomId, 0);
}

TEST_F(RoomContents, ThePrisonTakesOnlyCreaturesOnItsInteriorTiles)
{
    CRoom* prison = Rect(kPrison, 2, 2, 4, 4);
    // The huge capacity rules out a refusal for lack of room, leaving the tile under the creature
    // as the deciding condition.
    prison->TotalCapacity = 65535;
    // Only the middle tile of the 3 x 3 room is marked; the creature at 2, 2 stands on a corner of
    // the same room.
    MarkInterior(3, 3);
    CCreature* outside = Creature(kSoldier, enemy, 2, 2);
    CCreature* inside = Creature(kSoldier, enemy, 3, 3);
    const int32_t state = outside->State.CurrentState;
    EXPECT_EQ(prison->AssignCreature(outside), 0);
    EXPECT_EQ(outside->State.CurrentState, state) << "refused without more";
    EXPECT_EQ(prison->AssignCreature(inside), 1);
}

TEST_F(RoomContents, OneTorturedCreatureOfATypeIsListedForTheOwner)
{
    CRoom* torture = Rect(kTorture, 2, 2, 4, 2);
    CCreature* first = Creature(kSoldier, enemy, 2, 2);
    CCreature* second = Creature(kSoldier, enemy, 3, 2);
    CCreature* other = Creature(kBeast, enemy, 4, 2);
    ASSERT_EQ(torture->AssignCreature(first), 1);
    ASSERT_EQ(torture->AssignCreature(second), 0) << "capacity 3: 2 + 2";
    torture->TotalCapacity = 10;
    ASSERT_EQ(torture->AssignCreature(second), 1);
    ASSERT_EQ(torture->AssignCreature(other), 1);
    // The second soldier is in the room but not in this list, because its type is already
    // represented by the first. The beast, taken in last, stands at the head.
    EXPECT_EQ(Listed(P(local).TorturedCreatureTypeList, &CCreature::PlayerTorturedCreatureTypeListNode),
              (std::vector<uint16_t>{other->TagId, first->TagId}));
    // Removing the listed soldier drops its type from the list. The second soldier, though
    // assigned to the room, is not put in its place.
    torture->RemoveCreature(first);
    EXPECT_EQ(Listed(P(local).TorturedCreatureTypeList, &CCreature::PlayerTorturedCreatureTypeListNode),
              (std::vector<uint16_t>{other->TagId}))
        << "no creature of the type in the torture group any more";
}

TEST_F(RoomContents, MakeSpaceWalksOnPastCreaturesThatLeave)
{
    CRoom* library = Rect(kLibrary, 2, 2, 6, 2);
    library->TotalCapacity = 20;
    EXPECT_EQ(library->MakeSpace(1), 0) << "an empty room";
    // Researchers joined the library through their state group, so state 1
    // takes each of them out of the room (and clears its links).
    std::vector<CCreature*> researchers;
    for (int32_t x = 2; x <= 4; ++x) {
        CCreature* c = Creature(kSoldier, local, x, 2);
        // Entering this state assigns the creature to the library by itself, which is why there is
        // no AssignCreature call for the researchers.
        ASSERT_TRUE(c->SetState(56)) << x;
        ASSERT_EQ(c->RoomId, library->TagId) << x;
        researchers.push_back(c);
    }
    CCreature* ghost = Creature(kGhost, local, 5, 2);
    ASSERT_EQ(library->AssignCreature(ghost), 1);
    ASSERT_EQ(library->UsedCapacity, 6);
    // The places freed add up to 2, 4, then 6, and only the third reaches the 5 asked for, so all
    // three must go. Because leaving clears a creature's links, the walk cannot depend on the
    // links of one that has just left.
    EXPECT_EQ(library->MakeSpace(5), 1) << "the first to leave does not end the walk: 2 + 2 + 2 >= 5";
    EXPECT_EQ(researchers[0]->RoomId, 0);
    EXPECT_EQ(researchers[1]->RoomId, 0);
    EXPECT_EQ(researchers[2]->RoomId, 0);
    EXPECT_EQ(ghost->RoomId, library->TagId) << "room size 0 is passed over";
    // Only the ghost remains, and sending it away would free nothing, so even a single place
    // cannot be made.
    EXPECT_EQ(library->MakeSpace(1), 0);
}

TEST_F(RoomContents, HealthTableOfDamageRepairAndOwners)
{
    // One row is a starting health, a signed change and the player causing it. The expected health
    // is checked against the return value, and taken says whether the room passes to the enemy.
    struct Case {
        const char* name;
        int32_t health;
        int32_t amount;
        uint16_t by;
        int32_t health2;
        bool taken;
    };
    const uint16_t nobody = 4000;
    // The room has two tiles, so full health is 2 * kFull. Damage that brings it to 0 hands the
    // room to the attacker with 2 * kStart health, while 6 - 5 = 1 leaves the owner alone. With a
    // tag of no player there is nobody to take it, so health stops at 0. The last row would
    // overflow 32 bits if summed plainly.
    const Case cases[] = {
        {"5 health, 5 damage", 5, -5, enemy, 2 * kStart, true},
        {"6 health, 5 damage", 6, -5, enemy, 1, false},
        {"a tag that names no player", 3, -5, nobody, 0, false},
        {"repair stops at full", 2 * kFull - 3, 10, local, 2 * kFull, false},
        {"repair of 0 brings a too-healthy room down", 2 * kFull + 30, 0, local, 2 * kFull, false},
        {"saturating sum", INT32_MIN + 5, -100, nobody, 0, false},
    };
    for (const Case& c : cases) {
        CRoom* room = Rect(kLair, 2, 2, 3, 2);
        room->Health = c.health;
        EXPECT_EQ(room->ChangeHealth(c.by, c.amount), c.health2) << c.name;
        EXPECT_EQ(room->Owner, c.taken ? enemy : local) << c.name;
        EXPECT_EQ(room->IsDamagedAndOwnedBy(room->Owner), room->Health < 2 * kFull ? 1 : 0) << c.name;
        // The room is released so that the next row can build a new one on the same tiles.
        world->Rooms.ReleaseRoom(room->TagId);
    }
}

TEST_F(RoomContents, ChangeOwnerMovesTilesListsCountsAndMessages)
{
    CRoom* room = Rect(kLair, 2, 2, 3, 2);
    // The counts are set by hand so that the transfer shows on both sides, 1 to 0 for the loser
    // and 0 to 1 for the new owner.
    P(local).NumberOfRooms = 1;
    P(enemy).NumberOfRooms = 0;
    // A piece of furniture: it leaves the room and comes back for the new
    // owner.
    CObject* furniture = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kFood, local, CFixedVector{Centre(2), Centre(2), 0}, &furniture));
    furniture->AutoPlaced = 1;
    room->AddAutoPlacedObject(furniture);
    world->GetRoomType(kLair)->CostPerTile = 150;
    room->ChangeOwner(enemy);
    EXPECT_EQ(room->Owner, enemy);
    EXPECT_EQ(At(2, 2)->GetOwnerTag(), enemy);
    EXPECT_EQ(At(3, 2)->GetOwnerTag(), enemy);
    EXPECT_EQ(P(local).NumberOfRooms, 0);
    EXPECT_EQ(P(enemy).NumberOfRooms, 1);
    EXPECT_EQ(P(enemy).RoomList, room->TagId);
    EXPECT_EQ(P(local).RoomList, 0);
    EXPECT_EQ(P(enemy).Stats.RoomsTakenOver, 1);
    EXPECT_EQ(P(enemy).Stats.RoomExtraPoints, 3) << "2 x 150 / 100";
    EXPECT_EQ(room->ThingList, furniture->TagId);
    EXPECT_EQ(furniture->PlayerId, enemy);
    // Losing and gaining a room are separate messages: 35 goes to the old owner and 32 to the new
    // one.
    EXPECT_EQ(Messages(35, local), 1u);
    EXPECT_EQ(Messages(32, enemy), 1u);
    // The same owner again ends (its furniture does not change owner) and
    // still sends the messages and counts a room taken over.
    room->ChangeOwner(enemy);
    // Only the statistic grows on a repeat. The room count stays 1, since the room was already on
    // this player's list.
    EXPECT_EQ(P(enemy).Stats.RoomsTakenOver, 2);
    EXPECT_EQ(P(enemy).NumberOfRooms, 1);
    EXPECT_EQ(room->ThingList, furniture->TagId);
    // A tag that names no player: nothing.
    room->ChangeOwner(4000);
    EXPECT_EQ(room->Owner, enemy);
}

TEST_F(RoomContents, BridgesAddPointsButNoTakeOverAndNeutralRoomsSendTheirOwnMessage)
{
    CRoom* bridge = Rect(kBridge, 2, 2, 2, 2, neutral);
    P(neutral).NumberOfRooms = 255;
    world->GetRoomType(kBridge)->CostPerTile = 300;
    bridge->ChangeOwner(local);
    EXPECT_EQ(P(local).Stats.RoomsTakenOver, 0);
    // One tile at 300 gives 300 / 100 = 3 points, even though a bridge does not count as a room
    // taken over.
    EXPECT_EQ(P(local).Stats.RoomExtraPoints, 3);
    EXPECT_EQ(Messages(33, local), 1u) << "taken from the neutral player";
    EXPECT_EQ(P(neutral).NumberOfRooms, 254);
    // The count never goes below 0 nor past its width.
    P(local).NumberOfRooms = 0;
    // The local player owns the bridge while its count reads 0, so the loss has nothing to
    // subtract from and the count must stay at 0.
    bridge->ChangeOwner(neutral);
    EXPECT_EQ(P(local).NumberOfRooms, 0);
    // The limit is taken from the field's own type, so the check still tests the top value if the
    // field is widened.
    P(neutral).NumberOfRooms = std::numeric_limits<decltype(P(neutral).NumberOfRooms)>::max();
    CRoom* other = Rect(kLair, 5, 5, 5, 5);
    other->ChangeOwner(neutral);
    EXPECT_EQ(P(neutral).NumberOfRooms, std::numeric_limits<decltype(P(neutral).NumberOfRooms)>::max());
}

TEST_F(RoomContents, SetDestroyedOnlyForItsTypes)
{
    CRoom* treasury = Rect(kTreasury, 2, 2, 2, 2);
    CRoom* heart = Rect(kHeart, 4, 4, 4, 4);
    treasury->SetDestroyed(1);
    heart->SetDestroyed(1);
    EXPECT_EQ(treasury->IsDestroyed(), 0);
    EXPECT_EQ(heart->IsDestroyed(), 1);
    // 2 is binary 10: its lowest bit is clear, so this call undoes the destroyed state although
    // the argument is not zero.
    heart->SetDestroyed(2);
    EXPECT_EQ(heart->IsDestroyed(), 0) << "bit 0 of the flag";
}

TEST_F(RoomContents, GraveyardBodiesAreTakenAndLaidOnTheirTombstones)
{
    CRoom* graveyard = Rect(kGraveyard, 2, 2, 4, 2);
    graveyard->TotalCapacity = 4;   // two bodies of room size 2
    MarkInterior(2, 2);
    MarkInterior(3, 2);
    CObject* stone = AddObject(31, local, 3, 2);
    ASSERT_NE(stone, nullptr);
    CDeadBody* bare = Body(kSoldier, Centre(2), Centre(2));
    // Placed 100 units off the tile's centre so that being laid on the stone later shows as a
    // change of position.
    CDeadBody* laid = Body(kSoldier, Centre(3) + 100, Centre(2) + 100);
    EXPECT_EQ(graveyard->CanTakeDeadBodyAt(bare, bare->Position), 0) << "no tombstone";
    EXPECT_EQ(graveyard->CanTakeDeadBodyAt(laid, laid->Position), 1);
    // A nonzero value in this slot marks the tombstone as occupied; writing 0 back frees it again
    // for the steps below.
    stone->SetKindU32(0, 1);
    EXPECT_EQ(graveyard->CanTakeDeadBodyAt(laid, laid->Position), 0) << "the stone is in use";
    stone->SetKindU32(0, 0);
    // A body on a tile without a tombstone is taken and stays counted.
    EXPECT_EQ(graveyard->AddDeadBody(bare), 1);
    // AddDeadBody accepts the body that CanTakeDeadBodyAt refused: a missing tombstone prevents
    // laying it out, not taking it in. It uses 2 of the 4 places and passes to the room's owner.
    EXPECT_EQ(graveyard->UsedDeadBodyCapacity, 2);
    EXPECT_EQ(bare->PlayerId, local);
    EXPECT_EQ(graveyard->AddDeadBody(bare), 1) << "not taken twice";
    EXPECT_EQ(graveyard->UsedDeadBodyCapacity, 2);
    // A dragged body on the tombstone's tile is laid on it.
    laid->StartBeingDragged();
    EXPECT_EQ(graveyard->AddDeadBody(laid), 1);
    EXPECT_EQ(laid->Position.x, Centre(3));
    // A tile is 4096 units, so y is 8192 + 1024 = 9216, a quarter of the way into tile 2, while x
    // is moved to the tile's centre.
    EXPECT_EQ(laid->Position.y, 2 * 4096 + 1024);
    EXPECT_EQ(laid->Angle, 1024);
    EXPECT_EQ(graveyard->CanTakeDeadBodyAt(bare, laid->Position), 0) << "a body lies there";
    // Full: refused.
    CDeadBody* third = Body(kSoldier, Centre(4), Centre(2));
    // Two bodies already use all 4 places, and a third would need 6.
    EXPECT_EQ(graveyard->AddDeadBody(third), 0);
    EXPECT_EQ(third->RoomId, 0);
}

TEST_F(RoomContents, SavedRoomLinksRelinkOnceAndOnlyIntoRoomsInUse)
{
    CRoom* lair = Rect(kLair, 2, 2, 4, 2);
    CCreature* a = Creature(kSoldier, local, 2, 2);
    CCreature* b = Creature(kSoldier, local, 3, 2);
    CObject* food = AddObject(kFood, local, 2, 2);
    CDeadBody* body = Body(kSoldier, Centre(4), Centre(2));
    // The head of the free list is the tag of a pool room not in use, needed below as a link that
    // must be rejected.
    const uint16_t freeRoom = world->Rooms.FreeRoomList;
    // Relinks: capacity stays as saved.
    lair->UsedCapacity = 7;
    // Only the tag is set, as after reading a save: the creature names its room, but the room's
    // list does not hold it yet.
    a->RoomId = lair->TagId;
    RestoreRoomLink(a);
    EXPECT_EQ(lair->CreatureList, a->TagId);
    RestoreRoomLink(a);
    // The repeated call clears the creature's own tag but leaves it in the lair's list once;
    // linking it twice would corrupt the list.
    EXPECT_EQ(a->RoomId, 0) << "a second re-link is dropped";
    EXPECT_EQ(Listed(lair->CreatureList, &CCreature::RoomNode), (std::vector<uint16_t>{a->TagId}));
    b->RoomId = freeRoom;
    RestoreRoomLink(b);
    EXPECT_EQ(b->RoomId, 0) << "a free pool room";
    b->RoomId = body->TagId;
    RestoreRoomLink(b);
    EXPECT_EQ(b->RoomId, 0) << "a tag of no room";
    food->RoomId = lair->TagId;
    RestoreRoomLink(food);
    EXPECT_EQ(lair->ObjectList, food->TagId);
    food->AutoPlaced = 1;
    body->RoomId = lair->TagId;
    RestoreRoomLink(body);
    EXPECT_EQ(lair->DeadBodyList, body->TagId);
    EXPECT_EQ(body->RoomId, lair->TagId);
    EXPECT_EQ(body->PlayerId, local);
    EXPECT_EQ(lair->UsedCapacity, 7);
    RestoreRoomLink(body);
    EXPECT_EQ(body->RoomId, 0);
    EXPECT_EQ(lair->DeadBodyList, body->TagId) << "the list keeps its one link";
    // The body's RoomId is already 0 while the lair still lists it, so the removal is called on
    // the lair directly.
    lair->RemoveDeadBody(body);
}

TEST_F(RoomContents, TheLevelLoadHandsBodiesToTheGraveyardByTag)
{
    CRoom* graveyard = Rect(kGraveyard, 2, 2, 3, 2);
    CDeadBody* body = Body(kSoldier, Centre(2), Centre(2));
    // AddCreature takes a tag, and one that belongs to a body is routed to the body list instead
    // of the creature list. Unlike RestoreRoomLink, this path does count capacity, here 2.
    graveyard->AddCreature(body->TagId);
    EXPECT_EQ(graveyard->DeadBodyList, body->TagId);
    EXPECT_EQ(graveyard->CreatureList, 0);
    EXPECT_EQ(graveyard->UsedDeadBodyCapacity, 2);
}

} // namespace roomcontents
