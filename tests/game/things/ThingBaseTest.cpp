/*
 * Checks what things share whatever their kind: moving between map tiles, the floor step,
 * ownership lists and counts, release, touching, search filters, the text dump and the checksum.
 * Most tests make creatures through the world fixture, then read back the linked lists by tag,
 * where the newest entry stands at the head. Doors, traps, objects and bodies are built on the
 * stack with just the fields a check needs, so they stand in no list. Distances are in units of
 * 4096 to a tile, and the test map is 16 tiles wide and high.
 */
#include "game/things/Thing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ThingTestSupport.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"

using namespace thingtest;

namespace {

class ThingBase : public ThingWorld {};

} // namespace

// Follows two creatures through the tile lists. A relink puts a thing at the head, so the order of
// a list shows whether a move took the thing out and put it back.
TEST_F(ThingBase, MovingWithinATileKeepsTheListsCrossingABorderGoesToTheHead)
{
    CCreature* a = Creature(local, Centre(1), Centre(1));
    CCreature* b = Creature(local, Centre(1) + 100, Centre(1));
    EXPECT_EQ(TileList(1, 1), (std::vector<uint16_t>{b->TagId, a->TagId})) << "newest first";
    // 1000 units each way from the centre stays inside the 4096-unit tile, so a is not relinked:
    // it stays second although it moved last.
    a->MoveTo(CFixedVector{Centre(1) - 1000, Centre(1) + 1000, 0});
    EXPECT_EQ(TileList(1, 1), (std::vector<uint16_t>{b->TagId, a->TagId}));
    a->MoveTo(CFixedVector{Centre(2), Centre(1), 0});
    EXPECT_EQ(TileList(1, 1), std::vector<uint16_t>{b->TagId});
    EXPECT_EQ(TileList(2, 1), std::vector<uint16_t>{a->TagId});
    // b arrives in tile (2, 1) after a and goes in front of it, so a's Previous link has to name
    // b.
    b->MoveTo(CFixedVector{Centre(2), Centre(1), 0});
    EXPECT_TRUE(TileList(1, 1).empty());
    EXPECT_EQ(TileList(2, 1), (std::vector<uint16_t>{b->TagId, a->TagId}));
    EXPECT_EQ(a->MapWhoNode.Previous, b->TagId);
    // Leaving the map unlinks the thing, marks it off the map and makes its list lookup answer 0.
    a->RemoveFromMapWho();
    EXPECT_EQ(TileList(2, 1), std::vector<uint16_t>{b->TagId});
    EXPECT_EQ(a->MapWhoType, kMapWhoOffMap);
    EXPECT_EQ(a->GetMapWhoList(), 0);
}

// Runs one creature through heights around a floor of 1000 and around the upper limit, then shows
// that a creature off the map gets neither correction.
TEST_F(ThingBase, TheFloorStepLiftsAndFlattensAndOffTheMapNothingHappens)
{
    world->SetFloorHeight(3, 3, 1000);
    struct Case {
        const char* name;
        int32_t z;
        int32_t forceZ;
        int32_t expectedZ;
        int32_t expectedForceZ;
    };
    // The upper limit counts from height 0 and not from the floor: 12288 is 3 * 4096 and stays
    // even over a floor of 1000, while 12289 drops to 2 * 4096 = 8192. Only the lift from below
    // clears the falling force.
    const Case cases[] = {
        {"below the floor: lifted, the fall stops", 200, -500, 1000, 0},
        {"on the floor: nothing changes", 1000, -500, 1000, -500},
        {"above the floor", 5000, -500, 5000, -500},
        {"three tiles up", 12288, -500, 12288, -500},
        {"above three tiles: set to two", 12289, -500, 8192, -500},
    };
    CCreature* creature = Creature(local, Centre(2), Centre(2));
    for (const Case& c : cases) {
        // Set again for each case, because the lift in the first one leaves it at 0.
        creature->ForceVelocity.z = c.forceZ;
        creature->MoveTo(CFixedVector{Centre(3), Centre(3), c.z});
        EXPECT_EQ(creature->Position.z, c.expectedZ) << c.name;
        EXPECT_EQ(creature->ForceVelocity.z, c.expectedForceZ) << c.name;
        EXPECT_EQ(creature->FloorHeight, 1000) << c.name;
    }
    // From here no correction applies: -300 is kept, FloorHeight still holds the 1000 of the last
    // floor step, and 20000 passes the height limit.
    creature->RemoveFromMapWho();
    creature->MoveTo(CFixedVector{Centre(5), Centre(5), -300});
    EXPECT_EQ(creature->Position.z, -300) << "off the map: no floor step";
    EXPECT_EQ(creature->FloorHeight, 1000);
    creature->MoveToWithoutFloorCheck(CFixedVector{Centre(5), Centre(5), 20000});
    EXPECT_EQ(creature->Position.z, 20000);
}

// Moves a creature below a raised floor without the floor check. It is still linked into its new
// tile and still held to the height limit, but it is not lifted and its FloorHeight is not
// refreshed.
TEST_F(ThingBase, WithoutTheFloorCheckOnlyTheHeightLimitHolds)
{
    world->SetFloorHeight(4, 4, 1000);
    CCreature* creature = Creature(local, Centre(2), Centre(2));
    // 200 lies under the floor of 1000 and stays. FloorHeight keeps the 0 of tile (2, 2), where
    // the creature was made.
    creature->MoveToWithoutFloorCheck(CFixedVector{Centre(4), Centre(4), 200});
    EXPECT_EQ(creature->Position.z, 200);
    EXPECT_EQ(creature->FloorHeight, 0) << "kept from the last floor step";
    EXPECT_EQ(TileList(4, 4), std::vector<uint16_t>{creature->TagId});
    // 13000 is over the limit of 12288, so it becomes 8192 here too.
    creature->MoveToWithoutFloorCheck(CFixedVector{Centre(4), Centre(4), 13000});
    EXPECT_EQ(creature->Position.z, 8192);
}

TEST_F(ThingBase, AnOffMapPointIsKeptAtTheMapsEdgeWithOneLogLine)
{
    CCreature* creature = Creature(local, Centre(2), Centre(2));
    // Both coordinates are out of range, yet one line is logged. x goes from -5 to 0 and y from 20
    // tiles to 16 * 4096 - 1 = 65535, the last unit of row 15, so the creature is listed in tile
    // (0, 15).
    const std::string log = Logged([&] { creature->MoveTo(CFixedVector{-5, 20 * kTile, 0}); });
    EXPECT_EQ(creature->Position.x, 0);
    EXPECT_EQ(creature->Position.y, 16 * kTile - 1);
    EXPECT_EQ(TileList(0, 15), std::vector<uint16_t>{creature->TagId});
    EXPECT_NE(log.find("is off the map"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// Ownership is a list per kind plus three counts: things per kind, creatures per type, and the
// number of different types owned. Each change of player has to keep all of them in step.
TEST_F(ThingBase, APlayerChangeMovesTheThingAndKeepsTheCounts)
{
    CCreature* a = Creature(local, Centre(1), Centre(1));
    CCreature* b = Creature(local, Centre(2), Centre(1));
    CPlayer* owner = player(local);
    EXPECT_EQ(owner->ThingsOwnedList[kThingCreature], b->TagId);
    // Setting the same player again takes the creature out and puts it back. The counts end where
    // they were, but a moves in front of b.
    a->SetPlayer(local);
    EXPECT_EQ(owner->ThingsOwnedList[kThingCreature], a->TagId) << "back at the head of the same list";
    EXPECT_EQ(a->PlayerNode.Next, b->TagId);
    EXPECT_EQ(owner->TotalNumberOfOwnedThings[kThingCreature], 2);
    EXPECT_EQ(owner->CreatureInfo[kSoldier].Count, 2);
    EXPECT_EQ(owner->NumberOfCreatureTypes, 1);

    // One soldier stays behind, so the old owner's count drops from 2 to 1, while the enemy gains
    // its first type.
    a->SetOwner(enemy);
    EXPECT_EQ(a->PlayerId, enemy);
    EXPECT_EQ(owner->ThingsOwnedList[kThingCreature], b->TagId);
    EXPECT_EQ(owner->CreatureInfo[kSoldier].Count, 1);
    EXPECT_EQ(player(enemy)->NumberOfCreatureTypes, 1);
    b->RemoveFromPlayer();
    EXPECT_EQ(owner->NumberOfCreatureTypes, 0) << "its last creature of the type left";
    EXPECT_EQ(owner->TotalNumberOfOwnedThings[kThingCreature], 0);
    EXPECT_EQ(b->PlayerId, 0);
    // PlayerId is already 0, so the second call must not count down again.
    b->RemoveFromPlayer();
    EXPECT_EQ(owner->TotalNumberOfOwnedThings[kThingCreature], 0) << "without a player nothing happens";

    // 3000 is refused with a log line, and the creature stays without an owner.
    const std::string log = Logged([&] { b->SetPlayer(3000); });
    EXPECT_EQ(b->PlayerId, 0) << "a tag that names no live player";
    EXPECT_NE(log.find("names no live player"), std::string::npos);
}

// The answer of a release is the tag of the next thing in the kind's list, or 0 at its end, which
// lets a loop destroy things while it walks the list.
TEST_F(ThingBase, ReleaseAnswersTheTagThatFollowed)
{
    CCreature* a = Creature(local, Centre(1), Centre(1));
    CCreature* b = Creature(local, Centre(2), Centre(1));
    CCreature* c = Creature(local, Centre(3), Centre(1));
    EXPECT_EQ(things().GetListHead(kThingCreature), c->TagId);
    // The list runs c, b, a, newest first. Taking b out of the middle answers a and joins c to a.
    EXPECT_EQ(things().DestroyCreature(b->TagId), a->TagId);
    EXPECT_EQ(c->TypeNode.Next, a->TagId);
    EXPECT_EQ(things().DestroyCreature(a->TagId), 0) << "the tail";
    // The pointer a can still be read after its release, so both a second destroy and a direct
    // Release can be tried; each answers 0.
    EXPECT_EQ(things().DestroyCreature(a->TagId), 0) << "a second time: no creature in play";
    EXPECT_EQ(a->Release(), 0) << "a thing of kind 9";
}

// Two things touch when they are closer than half the sum of their widths in x and y, and closer
// than the whole sum of their heights in z. All the comparisons are strict, so things exactly at
// the limit do not touch.
TEST_F(ThingBase, TheTouchTest)
{
    CCreature* a = Creature(local, Centre(5), Centre(5));    // 600 wide, 1000 high
    CCreature* b = Creature(enemy, Centre(5), Centre(5));
    struct Case {
        const char* name;
        int32_t dx;
        int32_t dy;
        int32_t dz;
        int32_t touching;
    };
    // With both creatures 600 wide and 1000 high the limits are (600 + 600) / 2 = 600 and 1000 +
    // 1000 = 2000. The negative dy shows that the sign of the distance does not matter.
    const Case cases[] = {
        {"same place", 0, 0, 0, 1},
        {"x just inside (wA + wB) / 2", 599, 0, 0, 1},
        {"x at (wA + wB) / 2", 600, 0, 0, 0},
        {"y at it, from below", 0, -600, 0, 0},
        {"z just inside hA + hB", 0, 0, 1999, 1},
        {"z at hA + hB", 0, 0, 2000, 0},
    };
    for (const Case& c : cases) {
        // Moves without the floor check, so that the height under test is not changed by a floor
        // step.
        b->MoveToWithoutFloorCheck(CFixedVector{Centre(5) + c.dx, Centre(5) + c.dy, c.dz});
        EXPECT_EQ(CThing::IsTouching(a, b), c.touching) << c.name;
    }
    EXPECT_EQ(a->IsTouching(a), 0) << "a thing never touches itself";

    // A door that is open or only planned touches nothing.
    CDoor door;
    door.Type = kThingDoor;
    door.Position = a->Position;
    EXPECT_EQ(CThing::IsTouching(a, &door), 1);
    door.DoorOpen = 1;
    EXPECT_EQ(CThing::IsTouching(a, &door), 0);
    // Closed again, so that the blueprint alone is what stops the touch.
    door.DoorOpen = 0;
    door.Blueprint = 1;
    EXPECT_EQ(CThing::IsTouching(a, &door), 0);

    // An enemy's trap counts 2048 wide and as high as its type.
    TrapTypeData trapType;
    trapType.IdleEffectHeight = 300;
    CTrap trap;
    trap.Type = kThingTrap;
    trap.TypeData = &trapType;
    trap.PlayerId = enemy;
    // The limit in x is (600 + 2048) / 2 = 1324, so 1300 is inside. In z it is 1000 + 300 = 1300,
    // so 1299 touches and one unit more does not.
    trap.Position = CFixedVector{a->Position.x + 1300, a->Position.y, a->Position.z + 1299};
    EXPECT_EQ(CThing::IsTouching(a, &trap), 1);
    trap.Position.z += 1;
    EXPECT_EQ(CThing::IsTouching(a, &trap), 0);
    // The trap is still 1300 away in x but level with the creature again, so only the lost width
    // can make the answer 0.
    trap.PlayerId = local;
    trap.Position.z = a->Position.z;
    EXPECT_EQ(CThing::IsTouching(a, &trap), 0) << "the own trap has no size";
}

// Each filter takes the searcher, a candidate and a third argument, 0 throughout, and answers 1
// for a candidate that fits. Candidates are changed step by step, so later lines build on the
// state left by earlier ones.
TEST_F(ThingBase, TheSearchFilters)
{
    CCreature* mine = Creature(local, Centre(5), Centre(5));
    CCreature* other = Creature(enemy, Centre(5), Centre(5));
    CCreature* friendOfMine = Creature(local, Centre(6), Centre(5));
    EXPECT_EQ(IsEnemyTarget(mine, other, 0), 1);
    EXPECT_EQ(IsEnemyTarget(mine, friendOfMine, 0), 0);
    EXPECT_EQ(IsFriendlyTarget(mine, friendOfMine, 0), 1);
    EXPECT_EQ(IsFriendlyTarget(mine, other, 0), 0);
    // The timer makes a creature of the searcher's own player count as an enemy target. It is
    // still running when the creature leaves the map below, which shows that being on the map is
    // required as well.
    friendOfMine->TurncoatTimer = 5;
    EXPECT_EQ(IsEnemyTarget(mine, friendOfMine, 0), 1) << "any creature under a turncoat spell";
    other->BeginDying();
    EXPECT_EQ(IsEnemyTarget(mine, other, 0), 0) << "a dying enemy";
    friendOfMine->RemoveFromMapWho();
    EXPECT_EQ(IsEnemyTarget(mine, friendOfMine, 0), 0) << "off the map";
    EXPECT_EQ(IsFriendlyTarget(mine, friendOfMine, 0), 0);

    // The declared kinds, standing in for the ones their issues build.
    DoorTypeData lowDoor;
    lowDoor.Flags = 0x40;
    CDoor door;
    door.Type = kThingDoor;
    door.MapWhoType = kMapWhoOnTile;
    // A door without type data passes both filters; the type flag 0x40 then takes it out of the
    // enemy search.
    EXPECT_EQ(IsEnemyTarget(mine, &door, 0), 1);
    EXPECT_EQ(IsFriendlyTarget(mine, &door, 0), 1);
    door.TypeData = &lowDoor;
    EXPECT_EQ(IsEnemyTarget(mine, &door, 0), 0);
    CTrap trap;
    trap.Type = kThingTrap;
    trap.MapWhoType = kMapWhoOnTile;
    // A new trap starts as a blueprint, so it is no target until Blueprint is cleared.
    EXPECT_EQ(IsEnemyTarget(mine, &trap, 0), 0) << "a blueprint";
    trap.Blueprint = 0;
    EXPECT_EQ(IsEnemyTarget(mine, &trap, 0), 1);
    EXPECT_EQ(IsFriendlyTarget(mine, &trap, 0), 0);
    CObject heart;
    heart.Type = kThingObject;
    heart.MapWhoType = kMapWhoOnTile;
    heart.TypeId = kObjectTypeOwnersHeart;
    heart.PlayerId = local;
    EXPECT_EQ(IsEnemyTarget(mine, &heart, 0), 0) << "the own heart";
    // The searcher here is already dying, which does not matter: the filter looks at the state of
    // the candidate.
    EXPECT_EQ(IsEnemyTarget(other, &heart, 0), 1);
    // The same object under another type id leaves the enemy search and is found by the object
    // filter, as long as it is on the map.
    heart.TypeId = kObjectTypeTrainingTarget;
    EXPECT_EQ(IsObjectType29OnMap(mine, &heart, 0), 1);
    EXPECT_EQ(IsEnemyTarget(mine, &heart, 0), 0);
    heart.MapWhoType = kMapWhoOffMap;
    EXPECT_EQ(IsObjectType29OnMap(mine, &heart, 0), 0);
    CDeadBody body;
    body.Type = kThingDeadBody;
    body.MapWhoType = kMapWhoOnTile;
    EXPECT_EQ(IsDeadBodyOnMap(mine, &body, 0), 1);
    // A creature on the map is refused because it is of the wrong kind.
    EXPECT_EQ(IsDeadBodyOnMap(mine, mine, 0), 0);
}

TEST_F(ThingBase, AMovingThingDumpsItsPartsInOrder)
{
    CCreature* creature = Creature(local, 100, 200, 300);
    // Taken off the map first, so the dump shows MapWhoType 2 and empty tile links.
    creature->RemoveFromMapWho();
    creature->ForceVelocity = CFixedVector{1, 2, 3};
    // Naming the class calls that level's dump directly, so an override in CCreature cannot add
    // its own lines.
    const std::string log = Logged([&] { creature->CMovingThing::Dump(); });
    // Compared as one string, so the order, the indents and even the spacing count: Position
    // prints without spaces after the commas, LastPosition with them. The tag is 455, and the list
    // links are 0 because no other creature exists.
    const std::string expected = "  Thing TagId 455\n"
                                 "    Type 0\n"
                                 "    MapWhoType 2\n"
                                 "    TypeNode (0, 0)\n"
                                 "    MapWhoNode (0, 0)\n"
                                 "    PlayerNode (0, 0)\n"
                                 "    Position (100,200,300)\n"
                                 "    FloorHeight 0\n"
                                 "    PlayerId 3\n"
                                 "    RenderInfo:\n"
                                 "      NextSpeed 4096\n"
                                 "      NextAnimationId 0\n"
                                 "      LastFrame 0\n"
                                 "      CurrentFrame 0\n"
                                 "      FrameChange 0\n"
                                 "      Speed 0\n"
                                 "      LastSpeed 0\n"
                                 "      AnimateUntilEndFrameChange 0\n"
                                 "      StradlingAnims 0\n"
                                 "      Loop 1\n"
                                 "      ReachedEnd 0\n"
                                 "      Wrapped 0\n"
                                 "      StopLooping 0\n"
                                 "      PlayingStartAnim 0\n"
                                 "      PlayingEndAnim 0\n"
                                 "      PlayingAlternativeAnim 0\n"
                                 "      AnimationId 0\n"
                                 "    ModifyingPlayerId 0\n"
                                 "    Health 100\n"
                                 "    Angle 0\n"
                                 "    LastPosition (100, 200, 300)\n"
                                 "    LastAngle 0\n"
                                 "    ForceVelocity (1, 2, 3)\n"
                                 "    TransitiveVelocity (0, 0, 0)\n"
                                 "    Speed 0\n"
                                 "    AirFriction 0\n"
                                 "    Moving 0\n";
    EXPECT_EQ(log, expected);
}

TEST_F(ThingBase, TheChecksumIsTheSumOfThePositionWrapping)
{
    CCreature* a = Creature(local, Centre(1), Centre(1), 5);
    CCreature* b = Creature(enemy, Centre(1), Centre(1), 5);
    b->Health = 3;
    b->Angle = 700;
    EXPECT_EQ(a->GetChecksum(), b->GetChecksum()) << "only the position counts";
    // INT32_MAX + 2 does not fit a signed sum; in 32 unsigned bits it is 2147483649. The position
    // is written directly, so the creature stays linked in tile (1, 1).
    a->Position = CFixedVector{INT32_MAX, 2, 0};
    EXPECT_EQ(a->GetChecksum(), uint32_t(INT32_MAX) + 2u);
    // Put back so that position and tile list agree again.
    a->Position = CFixedVector{Centre(1), Centre(1), 5};
}

// Covers the creature's short answers: speed kept within 0 to 4095, size and health scaled by
// level, flying, and instant death.
TEST_F(ThingBase, TheCreaturesSmallSlots)
{
    CCreature* creature = Creature(local, Centre(2), Centre(2));
    creature->SetSpeed(5000);
    EXPECT_EQ(creature->GetSpeed(), 4095);
    creature->SetSpeed(-3);
    EXPECT_EQ(creature->GetSpeed(), 0);

    EXPECT_EQ(creature->GetWidth(), 600);
    EXPECT_EQ(creature->GetHeight(), 1000);
    // The table holds percentages, one row per property: 1000 * 150 / 100 gives the height of 1500
    // below.
    GetGlobalVariables()->LevelPercentages[0][1] = 150;   // height at level 3
    creature->Level = 3;
    EXPECT_EQ(creature->GetHeight(), 1500);
    GetGlobalVariables()->LevelPercentages[1][1] = 250;   // maximum health at level 3
    EXPECT_EQ(creature->GetMaxHealth(), 250);

    struct Case {
        const char* name;
        uint32_t typeFlags;
        uint32_t flags;
        uint8_t animation;
        int32_t state;
        int32_t flying;
    };
    // The flying flag of the type is not enough: animation 12, state 217 or the worker flag each
    // cancel it. A worker held by a possessed creature counts as flying even without the flag.
    const Case cases[] = {
        {"a walker", 0, 0, 0, 0, 0},
        {"a flyer", kCreatureTypeFlies, 0, 0, 0, 1},
        {"a flyer in animation 12", kCreatureTypeFlies, 0, 12, 0, 0},
        {"a flyer in state 217", kCreatureTypeFlies, 0, 0, 217, 0},
        {"a worker", kCreatureTypeWorker | kCreatureTypeFlies, 0, 0, 0, 0},
        {"a worker held by a possessed creature", kCreatureTypeWorker, kCreatureHeldByPossessed, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // This writes to the type's own record and not to the creature, so it is set back to 0
        // after the loop.
        creature->TypeData->TypeFlags = c.typeFlags;
        creature->Flags = c.flags;
        creature->RenderInfo.AnimationId = c.animation;
        creature->State.CurrentState = c.state;
        EXPECT_EQ(creature->IsFlying(), c.flying) << c.name;
    }
    creature->TypeData->TypeFlags = 0;
    creature->Flags = 0;
    creature->State.CurrentState = 0;

    EXPECT_EQ(creature->WillDieInstantly(), 0);
    creature->Flags2 |= kCreatureDieInstantly;
    EXPECT_EQ(creature->WillDieInstantly(), 1);
    CCreature* reaper = Creature(local, Centre(3), Centre(2), 0, kFlyer);
    // Only the id changes; the type data is still the flyer's. The answer therefore comes from the
    // id 28, without the flag used above.
    reaper->TypeId = 28;
    EXPECT_EQ(reaper->WillDieInstantly(), 1);
    // Owners count creatures per type, so the creature gets back the id it was counted under.
    reaper->TypeId = kFlyer;
}
