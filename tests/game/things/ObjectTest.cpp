// Objects: the record and its golden bytes, the type record's builder, the
// hand rules, gold, slaps, the call to arms, the state dispatch, food and
// the specials.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/ObjectDefinitionWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "library/ByteStream.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/SineTable.h"

using namespace thingtest;
using fixtures::MemoryFile;

namespace {

constexpr uint8_t kGold = 1;
// Type 3 carries gold like type 1, but its drawn size does not follow the amount.
constexpr uint8_t kBag = 3;
constexpr uint8_t kChicken = 9;
constexpr uint8_t kBanner = 10;
constexpr uint8_t kLair = 40;
constexpr uint8_t kCrateType = 50;
constexpr uint8_t kPushed = 60;   // initial state 2, which gives up at once
constexpr uint8_t kDial = 130;

// Fixture for the object tests. It registers the types with just the flags the rules look at, and
// has helpers to make objects, set tile owners and take the thing block through a save and a load.
class Objects : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        Type(kGold).Flags = 0x40 | 0x100;
        Type(kBag).Flags = 0x40 | 0x100;
        Type(kChicken).Flags = 0x100;
        Type(kChicken).Speed = 100;
        Type(kChicken).TurnStep = 64;
        Type(kBanner).Flags = 0x100;
        // The lair gets neither 0x40 nor 0x100; the pick-up table relies on this for its row about
        // a type without the hand flag.
        Type(kLair).Flags = 0x20;
        Type(kCrateType).Flags = 0x10 | 0x100;
        Type(kPushed).InitialState = 2;
        Type(kDial).Flags = 0;
        // Types 117 to 129 carry 0x4 and 0x8, type 140 only 0x4. The level dial, 130, has no flags
        // and so is no special.
        for (uint8_t special = 117; special <= 129; ++special)
            Type(special).Flags = 0x4 | 0x8;
        Type(140).Flags = 0x4;
    }
    // Adds the type before handing out its entry, so a test may name any id without preparing it.
    // The chicken's settings are made over several calls, which relies on a repeated add keeping
    // the fields set before.
    ObjectTypeData& Type(uint8_t id)
    {
        world->AddObjectType(id);
        return world->objectTypes[id];
    }
    // The check does not stop the test, as the function has to return a value: a failed creation
    // is reported here and returns null.
    CObject* Make(uint8_t type, uint16_t owner, int32_t x, int32_t y, int32_t z = 0)
    {
        CObject* object = nullptr;
        EXPECT_EQ(things().CreateObject(type, owner, CFixedVector{x, y, z}, &object), 1);
        return object;
    }
    void Own(int32_t tileX, int32_t tileY, uint16_t owner)
    {
        MapElement* e = world->Map.GetMapElement(uint32_t(tileX), uint32_t(tileY));
        // Only the owner bits are replaced; the word also carries other marks, such as the door
        // bit.
        e->OwnerWord = uint16_t((e->OwnerWord & ~kOwnerTagMask) | owner);
    }
    std::vector<uint8_t> SaveBlock()
    {
        MemoryFile file;
        EXPECT_EQ(things().Save(&file), 1);
        return file.Bytes();
    }
    int32_t LoadBlock(const std::vector<uint8_t>& bytes)
    {
        // Objects made before the load are gone after this call, so callers keep tags, not
        // pointers, and look the objects up again.
        EXPECT_EQ(things().RemoveAll(), 1);
        ResetTagHint();
        MemoryFile file(bytes);
        // The status bit is up only around the load itself. It has to come down again even when
        // the load fails, or later steps of the test would still run as if a saved game were being
        // read.
        world->Status |= kWorldReadingSavedGame;
        const int32_t result = things().Load(&file);
        world->Status &= uint8_t(~kWorldReadingSavedGame);
        // Links are restored only for a block that was read whole. The forced tag below is cleared
        // in both cases, so that objects made later get ordinary tags.
        if (result) {
            EXPECT_EQ(things().RestoreLinks(), 1);
        }
        ClearForcedTagId();
        return result;
    }
    // The player settings the specials change (the transferred creature,
    // the secret levels), put back when the test ends: later tests load
    // levels that read them.
    struct SettingsGuard {
        // This reference has to stay the first member: members are initialised in order of
        // declaration, and the ones below read through it.
        CPlayerSettings& now = GetSettings().Player;
        uint8_t transferId = now.TransferCreatureId;
        uint8_t transferLevel = now.TransferCreatureLevel;
        std::vector<int32_t> secret{std::begin(now.SecretLevels), std::end(now.SecretLevels)};
        uint8_t secretCount = now.SecretLevelCount;
        int32_t mode = GetSettings().Game.GameMode;
        // Runs on each way out of the test, also when a fatal check returns early.
        ~SettingsGuard()
        {
            now.TransferCreatureId = transferId;
            now.TransferCreatureLevel = transferLevel;
            std::copy(secret.begin(), secret.end(), std::begin(now.SecretLevels));
            now.SecretLevelCount = secretCount;
            GetSettings().Game.GameMode = mode;
        }
    };
    // The same draw the rules make next from the world's seed.
    uint32_t PeekRandom(uint32_t range) const
    {
        // Works on a copy, so looking ahead does not use up the draw. It must be called right
        // before the step whose first draw it foretells.
        uint32_t seed = world->GameSeed;
        return Random(range, &seed, "test", 0);
    }
};

} // namespace

// ---- The record ----

TEST_F(Objects, TheRecordIs188BytesInItsOrder)
{
    CObject* bag = Make(kBag, local, Centre(3), Centre(4));
    // Four different bytes, so a wrong byte order would show; the other fields get values that
    // differ from their neighbours.
    bag->GoldHeld = 0x01020304;
    bag->SetState(16);
    bag->StateAge = 7;
    bag->WhoGetsThisFromADrop = 0;
    bag->TriggerRoot = -5;
    bag->UtilityNewState = 9;
    bag->MoveToEndX = 11;
    bag->GameTicksToDestination = 0x1234;
    bag->MoveFlags = 3;
    bag->RenderInfo.Rotation[2] = -2;
    MemoryFile file;
    ASSERT_EQ(bag->Save(&file), 1);
    const std::vector<uint8_t>& b = file.Bytes();
    ASSERT_EQ(b.size(), 188u);
    ByteReader in(b.data(), b.size());
    EXPECT_EQ(in.U8(), kBag);
    EXPECT_EQ(in.U16(), bag->TagId);
    EXPECT_EQ(in.U16(), local);
    EXPECT_EQ(in.I32(), Centre(3));
    EXPECT_EQ(in.I32(), Centre(4));
    // The moving-thing record ends at 121, the three rotations follow.
    ByteReader rotations(b.data() + 117, 12);
    EXPECT_EQ(rotations.I32(), 0);
    EXPECT_EQ(rotations.I32(), 0);
    // The -2 has to come back as a full 32-bit number; a value widened without its sign would read
    // as a large positive one.
    EXPECT_EQ(rotations.I32(), -2) << "sign-extended";
    // The object's own part is 59 bytes: 18 up to the death effect, 18 of kind data (the gold's 4
    // and the 14 skipped), then 4 + 4 + 12 + 2 + 1 for the movement. With the 129 before it that
    // makes 188.
    ByteReader own(b.data() + 129, 59);
    EXPECT_EQ(own.U16(), 0);           // RoomId
    EXPECT_EQ(own.I32(), 16);          // StateId
    EXPECT_EQ(own.I32(), 7);           // StateAge
    EXPECT_EQ(own.U16(), 0);           // WhoGetsThisFromADrop
    EXPECT_EQ(own.I16(), -5);          // TriggerRoot
    EXPECT_EQ(own.U32(), 1u);          // EnableDeathEffect
    EXPECT_EQ(own.U32(), 0x01020304u); // the kind data: GoldHeld first
    own.Skip(14);
    EXPECT_EQ(own.I32(), 9);           // UtilityNewState
    EXPECT_EQ(own.I32(), 11);          // EndX
    own.Skip(12);
    EXPECT_EQ(own.U16(), 0x1234);
    EXPECT_EQ(own.U8(), 3);
}

TEST_F(Objects, SaveLoadSaveGivesTheSameBytesAndLeavesAutoPlacedObjectsOut)
{
    Make(kGold, neutral, Centre(2), Centre(2))->AddGoldHeld(700);
    CObject* chicken = Make(kChicken, local, Centre(5), Centre(6));
    chicken->SetState(8);
    chicken->SetKindU32(4, 12);
    Make(kBanner, local, Centre(7), Centre(7))->SetState(14);
    CObject* furniture = Make(kCrateType, local, Centre(8), Centre(8));
    // Furniture that was placed automatically is not written, which is why four objects are made
    // and three are counted below.
    furniture->AutoPlaced = 1;

    const std::vector<uint8_t> first = SaveBlock();
    // Section 194 (the fourth) holds three records of 188 bytes.
    ByteReader header(first.data() + 8 * 3, 8);
    EXPECT_EQ(header.I32(), 194);
    EXPECT_EQ(header.I32(), 3);
    // 64 bytes are taken up by headers of 8 bytes; with three records the block is 64 + 564 = 628
    // bytes.
    EXPECT_EQ(first.size(), 64u + 3 * 188u);

    ASSERT_EQ(LoadBlock(first), 1);
    EXPECT_EQ(things().GetCount(kThingObject), 3);
    // Comparing whole blocks covers all the saved fields at once, without naming them.
    EXPECT_EQ(SaveBlock(), first);
}

TEST_F(Objects, ALoadedObjectLeavesTheMapOnlyWhileAHandHoldsIt)
{
    // Dropped gold keeps its in-hand mark while it falls, on the map, until
    // it lands; gold of the neutral player in the local player's hand is
    // off the map.
    CObject* falling = Make(kGold, neutral, Centre(2), Centre(2), 4096 + 900);
    falling->AddGoldHeld(300);
    // The flag alone does not put an object in a hand. This one is in no player's list, so the
    // load must leave it on its tile.
    falling->ObjectFlagWord |= kObjectInHand;
    CObject* held = Make(kGold, neutral, Centre(4), Centre(4));
    held->AddGoldHeld(200);
    held->ObjectFlagWord |= kObjectInHand;
    held->RemoveFromMapWho();
    // The player's list is what tells the two apart: both objects carry the same flag, but only
    // this tag is found in a hand.
    player(local)->ThingInHand[0] = held->TagId;
    player(local)->NumberOfThingsInHand = 1;
    const uint16_t fallingTag = falling->TagId;
    const uint16_t heldTag = held->TagId;
    const CFixedVector at = falling->Position;
    const std::vector<uint8_t> block = SaveBlock();
    ASSERT_EQ(LoadBlock(block), 1);
    CObject* fallingAgain = LiveObjectOfTag(fallingTag);
    CObject* heldAgain = LiveObjectOfTag(heldTag);
    ASSERT_NE(fallingAgain, nullptr);
    ASSERT_NE(heldAgain, nullptr);
    EXPECT_EQ(fallingAgain->MapWhoType, kMapWhoOnTile);
    // It must still hang in the air after the load, not be set down on the floor.
    EXPECT_EQ(fallingAgain->Position.z, at.z);
    EXPECT_EQ(heldAgain->MapWhoType, kMapWhoOffMap);
    EXPECT_EQ(SaveBlock(), block);
    // The hand is emptied again, so the player's list names no object when the test is torn down.
    player(local)->NumberOfThingsInHand = 0;
    player(local)->ThingInHand[0] = 0;
}

TEST_F(Objects, ALoadKeepsAnObjectOffItsFloorWhereItWasSaved)
{
    // A room tile sold (or built) under an object changes its floor, and
    // the object settles only when the whole area is done: a save between
    // holds a chicken sunk below the floor now under it and a bag above
    // it, each with the floor height of where it last moved. Both are read
    // back as saved and saved again to the same bytes.
    CObject* sunk = Make(kChicken, local, Centre(5), Centre(6));
    CObject* raised = Make(kBag, local, Centre(3), Centre(4));
    // The floor under both, as play left it; the sale moved the chicken's
    // floor up by 512 and the building moved the bag's down by 409.
    const int16_t floor = sunk->FloorHeight;
    // Both objects must rest on the same floor at first, or the offsets below would not mean a
    // sunk and a raised object.
    ASSERT_EQ(sunk->Position.z, floor);
    ASSERT_EQ(raised->FloorHeight, floor);
    sunk->Position.z = floor - 512;
    // The height and the remembered floor move together, as they do for an object that rested on
    // the floor of that time.
    sunk->FloorHeight = int16_t(floor - 512);
    raised->Position.z = floor + 409;
    raised->FloorHeight = int16_t(floor + 409);
    const uint16_t sunkTag = sunk->TagId;
    const uint16_t raisedTag = raised->TagId;
    const std::vector<uint8_t> block = SaveBlock();
    ASSERT_EQ(LoadBlock(block), 1);
    CObject* sunkAgain = LiveObjectOfTag(sunkTag);
    CObject* raisedAgain = LiveObjectOfTag(raisedTag);
    ASSERT_NE(sunkAgain, nullptr);
    ASSERT_NE(raisedAgain, nullptr);
    EXPECT_EQ(sunkAgain->Position.x, Centre(5));
    EXPECT_EQ(sunkAgain->Position.y, Centre(6));
    EXPECT_EQ(sunkAgain->Position.z, floor - 512);
    EXPECT_EQ(sunkAgain->FloorHeight, floor - 512);
    EXPECT_EQ(sunkAgain->MapWhoType, kMapWhoOnTile);
    // The tile's list must lead to the object as well; a right position alone would leave it out
    // of searches by tile.
    EXPECT_EQ(world->Map.GetMapElement(5, 6)->MapWhoHead, sunkTag);
    EXPECT_EQ(raisedAgain->Position.z, floor + 409);
    EXPECT_EQ(raisedAgain->FloorHeight, floor + 409);
    EXPECT_EQ(world->Map.GetMapElement(3, 4)->MapWhoHead, raisedTag);
    EXPECT_EQ(SaveBlock(), block);
}

TEST_F(Objects, APrisonDoorGoneWhileASavedGameIsReadLeavesItsTilesMark)
{
    // A read saved game gives its rooms' furniture back and keeps the
    // saved map's marks: the door the level made goes without its mark.
    Type(objecttype::kPrisonSwitch);
    MapElement* tile = world->Map.GetMapElement(3, 3);
    // The mark is set anew in both passes. The first leaves it standing, so the second starts from
    // the same state and shows the ordinary case, in which the door takes its mark along.
    for (const bool reading : {true, false}) {
        CObject* door = Make(objecttype::kPrisonSwitch, local, Centre(3), Centre(3));
        tile->OwnerWord = uint16_t(tile->OwnerWord | kOwnerDoor);
        if (reading)
            world->Status |= kWorldReadingSavedGame;
        things().DestroyObject(door->TagId);
        world->Status &= uint8_t(~kWorldReadingSavedGame);
        EXPECT_EQ((tile->OwnerWord & kOwnerDoor) != 0, reading);
    }
}

TEST_F(Objects, ALoadedChickenDrawsNothingFromTheSeed)
{
    CObject* chicken = Make(kChicken, local, Centre(5), Centre(6));
    // A new chicken's size lies from 4096 to 6143.
    EXPECT_GE(chicken->RenderInfo.Scale, 4096);
    EXPECT_LT(chicken->RenderInfo.Scale, 4096 + 2048);
    const std::vector<uint8_t> block = SaveBlock();
    const uint32_t seed = world->GameSeed;
    ASSERT_EQ(LoadBlock(block), 1);
    EXPECT_EQ(world->GameSeed, seed);
    CObject* loaded = LiveObjectOfTag(things().GetListHead(kThingObject));
    ASSERT_NE(loaded, nullptr);
    // A loaded chicken takes its size from its tag, so that reading a game leaves the seed alone.
    // Tag 2050 would give 4096 + 2 = 4098.
    EXPECT_EQ(loaded->RenderInfo.Scale, 4096 + loaded->TagId % 2048);
}

TEST_F(Objects, ABadStateFailsTheLoadWithOneLine)
{
    Make(kGold, neutral, Centre(2), Centre(2));
    std::vector<uint8_t> block = SaveBlock();
    // 32 bytes of headers, 129 up to the object's own part and 2 for the room make 163.
    const size_t state = 8 * 4 + 129 + 2;   // after the four headers, the record's StateId
    for (int32_t bad : {99, 59, -1}) {
        // A fresh copy for each value, so that one bad state is the only damage in the block.
        std::vector<uint8_t> copy = block;
        ByteWriter w;
        w.I32(bad);
        std::copy(w.Data().begin(), w.Data().end(), copy.begin() + ptrdiff_t(state));
        // The load is checked inside the capture, so the result and the logged line belong to the
        // same attempt.
        const std::string log = Logged([&] { EXPECT_EQ(LoadBlock(copy), 0) << bad; });
        EXPECT_NE(log.find("state " + std::to_string(bad) + " does not exist"), std::string::npos) << log;
    }
}

TEST_F(Objects, TheChecksumIsThePositionAlone)
{
    CObject* a = Make(kGold, local, Centre(3), Centre(3));
    // The two differ in type, owner, state, health and gold and share only their place, so equal
    // sums show that none of those count.
    CObject* b = Make(kBanner, enemy, Centre(3), Centre(3));
    b->SetState(14);
    b->Health = 5;
    a->AddGoldHeld(900);
    EXPECT_EQ(a->GetChecksum(), b->GetChecksum());
    EXPECT_EQ(a->GetChecksum(), uint32_t(Centre(3) * 2 + a->Position.z));
}

TEST_F(Objects, TheDumpNamesTheKindAndKeepsTheTwoBlanks)
{
    CObject* gold = Make(kGold, local, Centre(3), Centre(3));
    gold->AddGoldHeld(250);
    const std::string log = Logged([&] { gold->Dump(); });
    EXPECT_NE(log.find("    EnableDeathEffect  1\n"), std::string::npos);
    EXPECT_NE(log.find("      Gold:\n        GoldHeld 250\n"), std::string::npos);
    // State 18 is given to two types. The special keeps its own name while the other is named
    // after the state, so the type is tested before the state.
    CObject* spinner = Make(120, local, Centre(4), Centre(4));
    spinner->SetState(18);
    EXPECT_EQ(std::string(spinner->KindName()), "Special") << "the special test comes first";
    CObject* book = Make(kPushed, local, Centre(4), Centre(4));
    book->SetState(18);
    EXPECT_EQ(std::string(book->KindName()), "Spinning");
}

// ---- The type record ----

TEST_F(Objects, TheTypeRecordIsBuiltByPropertyNumber)
{
    // Speeds in a definition are per second and are divided by this value on building.
    GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
    struct Case {
        int64_t speed;
        uint16_t perTurn;
    } speeds[] = {{400, 100}, {3, 1}, {0, 0}, {9, 2}};
    for (const Case& c : speeds) {
        fixtures::ObjectDefinitionSpec spec;
        spec.typeId = 77;
        // The keys are property numbers: 13 is the width, 17 the speed, 19 the health, 25 the
        // effect, 27 the initial state and 31 the flags. The width is too big for 16 bits on
        // purpose, while the flags must keep all their 32.
        spec.values = {{13, 0x12345}, {17, c.speed}, {19, 250}, {27, 21}, {31, 0x4000140}, {25, 3}};
        ObjectTypeData type;
        type.Build(fixtures::ObjectCallbackBytes(fixtures::ObjectDefinitionBytes(spec)).data(), nullptr);
        EXPECT_EQ(type.TypeId, 77);
        EXPECT_EQ(type.Width, 0x2345) << "32-bit values are kept as 16 bits";
        EXPECT_EQ(type.Speed, c.perTurn) << c.speed;
        EXPECT_EQ(type.Health, 250);
        EXPECT_EQ(type.InitialState, 21);
        EXPECT_EQ(type.Flags, 0x4000140u);
        EXPECT_EQ(type.EffectId, 3);
    }
    // An absent property keeps its cleared value.
    fixtures::ObjectDefinitionSpec spec;
    spec.typeId = 5;
    spec.values = {{19, 250}};
    ObjectTypeData type;
    // The definition still holds 250 for property 19, but the second argument marks it as absent,
    // so the value must not be taken.
    type.Build(fixtures::ObjectCallbackBytes(fixtures::ObjectDefinitionBytes(spec), {19}).data(), nullptr);
    EXPECT_EQ(type.Health, 0);
}

TEST_F(Objects, AnInitialStateOutsideTheTableIsNoneWithOneLine)
{
    fixtures::ObjectDefinitionSpec spec;
    spec.typeId = 6;
    spec.values = {{27, 200}};
    ObjectTypeData type;
    const std::string log = Logged(
        [&] { type.Build(fixtures::ObjectCallbackBytes(fixtures::ObjectDefinitionBytes(spec)).data(), nullptr); });
    // An unknown state falls back to 0 and the type stays usable; only the log tells of it.
    EXPECT_EQ(type.InitialState, 0);
    EXPECT_NE(log.find("initial state 200 does not exist"), std::string::npos) << log;
}

// ---- Gold ----

TEST_F(Objects, GoldPilesAreDrawnByTheirGold)
{
    struct Case {
        int32_t gold;
        int32_t scale;
    } cases[] = {{0, 2048}, {4998, 4547}, {4999, 4547}, {5000, 4548}, {90000, 4548}};
    for (const Case& c : cases) {
        CObject* pile = Make(kGold, neutral, Centre(2), Centre(2));
        pile->AddGoldHeld(c.gold);
        EXPECT_EQ(pile->RenderInfo.Scale, c.scale) << c.gold;
        EXPECT_EQ(pile->RenderInfo.SecondScale, c.scale) << c.gold;
        pile->Destroy();
    }
    CObject* bag = Make(kBag, neutral, Centre(2), Centre(2));
    bag->AddGoldHeld(100);
    EXPECT_EQ(bag->RenderInfo.Scale, 4096) << "type 3 keeps its size";
}

TEST_F(Objects, AddGoldHeldStopsAtZeroAndAtTheTop)
{
    CObject* pile = Make(kGold, neutral, Centre(2), Centre(2));
    EXPECT_EQ(pile->AddGoldHeld(300), 300);
    EXPECT_EQ(pile->AddGoldHeld(-1000), 0);
    // The top is reached from an empty pile first; the next 5 would overflow a signed 32-bit sum
    // and must leave it unchanged.
    EXPECT_EQ(pile->AddGoldHeld(INT32_MAX), INT32_MAX);
    EXPECT_EQ(pile->AddGoldHeld(5), INT32_MAX);
}

TEST_F(Objects, DroppedGoldMergesOnlyStrictlyInsideItsThirds)
{
    struct Case {
        int32_t dropped;   // in-tile x of the dropped gold (y 700)
        int32_t pile;      // in-tile x of the pile (y 700)
        bool merges;
    } cases[] = {{700, 0, false},    {700, 1, true},     {700, 1363, true},  {700, 1364, false},
                 {1365, 1365, false}, {1365, 1366, true}, {2000, 2729, false}, {2730, 2731, true},
                 {4095, 4095, false}, {700, 2000, false}};
    for (const Case& c : cases) {
        CObject* pile = Make(kGold, neutral, 4 * 4096 + c.pile, 4 * 4096 + 700);
        pile->AddGoldHeld(100);
        CObject* gold = Make(kGold, local, 4 * 4096 + c.dropped, 4 * 4096 + 700);
        gold->AddGoldHeld(40);
        // State 1 is the drop. One turn of it decides on the merge and leaves the dropped gold in
        // state 16, merged or not.
        gold->SetState(1);
        gold->ProcessState();
        EXPECT_EQ(gold->GetState(), 16);
        // When nothing merges, the dropped gold itself passes from the local player to the neutral
        // one.
        EXPECT_EQ((c.merges ? pile : gold)->PlayerId, neutral) << "the pile that keeps the gold is the neutral's";
        EXPECT_EQ(int32_t(pile->GoldHeld), c.merges ? 140 : 100) << c.dropped << " on " << c.pile;
        EXPECT_EQ(gold->IsDead(), c.merges ? 1 : 0);
        EXPECT_EQ(gold->RenderInfo.StateByte & 1, 1);
        // Both are removed before the next row, as a pile left behind could take the next gold.
        pile->Destroy();
        gold->Destroy();
    }
}

TEST_F(Objects, GoldDroppedOnACreaturePaysHalf)
{
    CCreature* creature = Creature(local, Centre(6), Centre(6));
    creature->TypeData->MaxGold = 500;   // room in the purse for the pay
    creature->PaymentNeeded = 80;
    CObject* bag = Make(kBag, local, Centre(6), Centre(6));
    // An odd amount shows the rounding: half of 301 is 150, and the rest is lost with the bag. The
    // creature is owed only 80 but gets the whole half.
    bag->AddGoldHeld(301);
    bag->WhoGetsThisFromADrop = creature->TagId;
    bag->ObjectFlagWord |= kObjectInHand;
    bag->SetState(1);
    bag->ProcessState();
    EXPECT_EQ(creature->GoldHeld, 150);
    EXPECT_EQ(creature->PaymentNeeded, 0);
    EXPECT_TRUE(creature->Flags2 & kCreatureSkipNextPayment);
    EXPECT_EQ(bag->IsDead(), 1);
    EXPECT_EQ(bag->ObjectFlagWord & kObjectInHand, 0u);

    // A tag that no longer names a creature counts as none.
    CObject* second = Make(kBag, local, Centre(6), Centre(6));
    // The spent bag's tag stands for an out-of-date one. It must be cleared, and the second bag
    // then lands like any other instead of paying someone.
    second->WhoGetsThisFromADrop = bag->TagId;
    second->SetState(1);
    second->ProcessState();
    EXPECT_EQ(second->WhoGetsThisFromADrop, 0);
    EXPECT_EQ(second->GetState(), 16);
}

// ---- The hand ----

TEST_F(Objects, PickUpRules)
{
    // Tile (2, 2) is the local player's and tile (3, 3) the enemy's; the tile column of the table
    // picks one of them.
    Own(2, 2, local);
    Own(3, 3, enemy);
    struct Case {
        const char* what;
        uint8_t type;
        uint16_t owner;
        int32_t tile;
        int32_t state;
        bool dragged;
        int32_t expected;
    } cases[] = {
        {"a neutral object on the player's tile", kGold, neutral, 2, 0, false, 1},
        {"a neutral object on another's tile", kGold, neutral, 3, 0, false, 0},
        {"the player's object on its own tile", kGold, local, 2, 0, false, 1},
        {"the player's object on another's tile", kGold, local, 3, 0, false, 0},
        {"another player's object", kGold, enemy, 2, 0, false, 0},
        {"a type without the hand flag", kLair, local, 2, 0, false, 0},
        {"a dragged object", kGold, local, 2, 0, true, 0},
        {"the level dial anywhere", kDial, enemy, 3, 0, false, 1},
        {"a banner at rest anywhere", kBanner, local, 3, 14, false, 1},
        {"a banner rising", kBanner, local, 2, 12, false, 0},
        {"a banner ending", kBanner, local, 2, 15, false, 0},
        {"a banner fading", kBanner, local, 2, 19, false, 0},
        {"a banner starting to fade", kBanner, local, 2, 20, false, 0},
    };
    for (const Case& c : cases) {
        CObject* object = Make(c.type, c.owner, Centre(c.tile), Centre(c.tile));
        // The state counts for the banner only: it can be taken at rest in state 14 but not while
        // it rises, ends or fades. The dial ignores both its owner and its tile.
        object->SetState(c.state);
        if (c.dragged)
            object->ObjectFlagWord |= kObjectBeingDragged;
        EXPECT_EQ(object->CanBePickedUpBy(local), c.expected) << c.what;
        // Gone before the next row, so that rows on the same tile do not meet.
        object->Destroy();
    }
    CObject* banner = Make(kBanner, local, Centre(2), Centre(2));
    banner->SetState(14);
    // Byte 5 of the kind data is the mark a slap leaves on a banner. It forbids the pick-up even
    // though the state still says at rest.
    banner->SetKindU8(5, 1);
    EXPECT_EQ(banner->CanBePickedUpBy(local), 0) << "a destroyed banner";
}

TEST_F(Objects, ALairInTheHandIsMarkedNotKilled)
{
    CCreature* creature = Creature(local, Centre(6), Centre(6));
    CObject* lair = Make(kLair, local, Centre(6), Centre(6));
    // The link runs both ways, by tag: the lair names its creature and the creature its lair. Both
    // ends must be cleared, or one would go on naming something it no longer belongs to.
    lair->SetKindU16(0, creature->TagId);
    creature->LairId = lair->TagId;
    player(local)->ThingInHand[0] = lair->TagId;
    player(local)->NumberOfThingsInHand = 1;
    lair->DestroyLair();
    EXPECT_EQ(lair->IsDead(), 0);
    // The mark in the kind data stands in for the death, as the hand still holds the lair's tag.
    EXPECT_EQ(lair->KindU32(2), 1u);
    EXPECT_EQ(lair->KindU16(0), 0);
    EXPECT_EQ(creature->LairId, 0);
    player(local)->NumberOfThingsInHand = 0;
    CObject* other = Make(kLair, local, Centre(7), Centre(7));
    // The same call kills a lair that no hand holds.
    other->DestroyLair();
    EXPECT_EQ(other->IsDead(), 1);
}

TEST_F(Objects, FreeRangeIsAChickensOnly)
{
    CObject* chicken = Make(kChicken, local, Centre(5), Centre(5));
    CObject* gold = Make(kGold, local, Centre(5), Centre(5));
    // A chicken counts as free range from its creation, without a call to the setter.
    EXPECT_EQ(chicken->GetChickenFreeRange(), 1);
    EXPECT_EQ(gold->GetChickenFreeRange(), 0);
    gold->SetChickenFreeRange(1);
    EXPECT_EQ(gold->GetChickenFreeRange(), 0);
    // The kind data is shared by all types and starts with the gold, so a chicken's setting
    // written into another type would change its amount.
    EXPECT_EQ(gold->GoldHeld, 0) << "the setter changes nothing for other types";
    // The player's count covers the chicken alone and is not moved by the refused setter.
    EXPECT_EQ(player(local)->FreeRangeChickenCount, 1);
}

// ---- Slaps ----

TEST_F(Objects, ASlapOnAFallingObjectOnlyCounts)
{
    // High above the floor and in the drop state: the slap is added to the player's count but
    // gives no push and no new state.
    CObject* gold = Make(kGold, local, Centre(5), Centre(5), 8192);
    gold->SetState(1);
    const CFixedVector before = gold->ForceVelocity;
    const int32_t slaps = player(local)->NumberOfSlaps;
    gold->Slap(512);
    EXPECT_EQ(player(local)->NumberOfSlaps, slaps + 1);
    EXPECT_EQ(gold->GetState(), 1);
    EXPECT_EQ(gold->ForceVelocity.x, before.x);

    CObject* other = Make(kGold, local, Centre(6), Centre(6));
    other->Slap(512);
    // At rest the same slap starts state 2 and pushes. Angles run to 2048 for a full turn with 0
    // pointing north, so 512 is east and the whole push lies on x.
    EXPECT_EQ(other->GetState(), 2);
    EXPECT_EQ(other->ForceVelocity.x, 16384) << "a push of 16384 along the angle";
    EXPECT_EQ(other->ForceVelocity.y, 0);
}

TEST_F(Objects, ASlappedBannerEndsOnce)
{
    CObject* banner = Make(kBanner, local, Centre(5), Centre(5));
    banner->SetState(14);
    banner->Slap(0);
    // The slap ends the banner by state 15 and leaves its mark in byte 5 of the kind data.
    EXPECT_EQ(banner->GetState(), 15);
    EXPECT_EQ(banner->KindU8(5), 1);
    // It is turned to 1024, half a circle from the slap's angle 0, while the push goes along the
    // slap itself, to the north.
    EXPECT_EQ(banner->Angle, 1024);
    EXPECT_EQ(banner->ForceVelocity.y, -16384);
    banner->Slap(0);
    EXPECT_EQ(banner->ForceVelocity.y, -16384) << "no second push";
    // Cancelling a banner that is already ending must not start the end anew.
    banner->CancelCallToArms();
    EXPECT_EQ(banner->GetState(), 15);
}

TEST_F(Objects, TheDialWrapsBothWays)
{
    struct Case {
        int32_t state;
        uint8_t from;
        uint8_t to;
    } cases[] = {{54, 29, 0}, {54, 3, 4}, {55, 0, 9}, {55, 5, 4}, {55, 25, 24}};
    for (const Case& c : cases) {
        CObject* dial = Make(kDial, local, Centre(5), Centre(5));
        dial->SetKindU8(0, c.from);
        dial->SetState(c.state);
        // The frame is set ahead so that the turn of the dial is over within one call.
        dial->RenderInfo.CurrentFrame = 4096;
        dial->ProcessState();
        EXPECT_EQ(dial->KindU8(0), c.to) << c.state << " from " << int32_t(c.from);
        EXPECT_EQ(dial->GetState(), 0);
        // The picture follows the number in steps of 408 from 136, so 4 is shown at 136 + 1632 =
        // 1768.
        EXPECT_EQ(dial->RenderInfo.Phase, 136 + 408 * c.to);
        dial->Destroy();
    }
}

// ---- The state machine ----

TEST_F(Objects, AGivenUpStateCostsOneTurn)
{
    CObject* object = Make(kPushed, local, Centre(5), Centre(5));
    EXPECT_EQ(object->GetState(), 2) << "the initial state from init";
    object->ProcessState();   // state 2 gives up
    EXPECT_EQ(object->GetState(), 0);
    object->ProcessState();   // takes the initial state, runs nothing
    EXPECT_EQ(object->GetState(), 2);
    // Taking up the initial state uses the whole call: its age is still 0, and it gives up only in
    // the next one.
    EXPECT_EQ(object->StateAge, 0);
    object->ProcessState();
    EXPECT_EQ(object->GetState(), 0);
}

TEST_F(Objects, TheCallToArmsPulsesEveryTpsPlusOneTurnsAndEveryThirdHasTheEffect)
{
    CObject* banner = Make(kBanner, local, Centre(5), Centre(5));
    banner->SetState(13);
    std::vector<uint32_t> pulses;
    std::vector<uint32_t> effects;
    for (int32_t i = 0; i < 20; ++i) {
        // Both values are read before the turn, as a pulse can be seen only by its change: the
        // tick at 0 moves on and the counter at 4 goes round from 2 to 0.
        const uint8_t counter = banner->KindU8(4);
        const uint32_t tick = banner->KindU32(0);
        driver->RunTurn();
        // The turn number has already moved on when RunTurn returns, so the turn just played is
        // one less.
        const uint32_t turn = driver->Manager().GameTurn - 1;
        if (banner->GetState() == 14 && banner->KindU32(0) != tick && i > 0) {
            pulses.push_back(turn);
            if (banner->KindU8(4) == 0 && counter == 2)
                effects.push_back(turn);
        }
    }
    // Twenty turns with pulses 5 apart leave room for three or more. The test stops here if not,
    // since the third is read below.
    ASSERT_GE(pulses.size(), 3u);
    for (size_t i = 1; i < pulses.size(); ++i)
        EXPECT_EQ(pulses[i] - pulses[i - 1], 5u) << "TPS + 1 turns apart";
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects[0], pulses[2]);
}

// ---- Food ----

TEST_F(Objects, AChickenFleesHalfATileFromACreatureButNotFromAWorker)
{
    struct Case {
        bool worker;
        int32_t z;
        bool flees;
    } cases[] = {{false, 0, true}, {true, 0, false}, {false, 3000, false}};
    for (const Case& c : cases) {
        // Bit 0 of the type's flags makes a worker. It is set or cleared per row, before the
        // creature is made.
        world->creatureTypes[kSoldier].TypeFlags = c.worker ? 1u : 0u;
        CCreature* creature = Creature(local, Centre(5), Centre(4), c.z);
        CObject* chicken = Make(kChicken, local, Centre(5), Centre(5));
        // Without this mark the chicken's present move could not be broken off, and no row would
        // flee.
        chicken->MoveFlags |= kObjectMoveInterruptable;
        EXPECT_EQ(chicken->FleeFromCreature(), c.flees ? 1 : 0);
        if (c.flees) {
            EXPECT_EQ(chicken->GetState(), 9);
            // State 9 is the move and 8 the state to take up on arrival, so the chicken goes back
            // to pecking.
            EXPECT_EQ(chicken->UtilityNewState, 8);
            EXPECT_EQ(chicken->MoveToEndX, Centre(5));
            EXPECT_EQ(chicken->MoveToEndY, Centre(5) + 2048) << "half a tile straight away";
        }
        // This is checked in all the rows, so that the setting also wins where the chicken fled a
        // moment ago.
        chicken->SetStayThere(1);
        EXPECT_EQ(chicken->FleeFromCreature(), 0) << "staying, it never flees";
        chicken->Destroy();
        creature->Destroy();
    }
    world->creatureTypes[kSoldier].TypeFlags = 0;
}

TEST_F(Objects, PeckingLasts8To23TurnsOr32)
{
    // The length is drawn at random, so a dozen chickens are tried and only the range is checked.
    for (int32_t i = 0; i < 12; ++i) {
        CObject* chicken = Make(kChicken, local, Centre(5), Centre(5));
        chicken->SetState(8);
        chicken->ProcessState();
        const int32_t left = chicken->Word(1) + 1;   // the first turn counted one down
        EXPECT_GE(left, 8);
        EXPECT_LE(left, 23);
        chicken->Destroy();
    }
    // The type flag 0x80 and the stay order come together here, and the count then reads 32 after
    // the first turn.
    Type(kChicken).Flags |= 0x80;
    CObject* stayer = Make(kChicken, local, Centre(5), Centre(5));
    stayer->SetStayThere(1);
    stayer->SetState(8);
    stayer->ProcessState();
    EXPECT_EQ(stayer->Word(1), 32);
}

TEST_F(Objects, WanderingTakesARoomTileOnlyOnTheFourthTry)
{
    // The chicken's tile and its east neighbour are the player's; the
    // neighbour is a room tile; the other neighbours belong to no one.
    Own(5, 5, local);
    Own(6, 5, local);
    MapElement* room = world->Map.GetMapElement(6, 5);
    // Any room tag will do; it only has to be there for the tile to count as a room tile.
    room->RoomWord = uint16_t((room->RoomWord & ~kOwnerTagMask) | 4000);
    int32_t moved = 0, stayed = 0;
    for (int32_t i = 0; i < 16; ++i) {
        CObject* chicken = Make(kChicken, local, Centre(5), Centre(5));
        chicken->SetState(10);
        const uint32_t start = PeekRandom(4);
        // The draw picks the first side and the others follow in turn, with east as side 1. Only a
        // start of 2 tries 2, 3, 0 and then 1, so east comes fourth and its room tile is allowed.
        const bool eastLast = (start + 3) % 4 == 1;
        chicken->ProcessState();
        if (eastLast) {
            ++moved;
            EXPECT_EQ(chicken->GetState(), 9);
            // The target lies in the middle third of the neighbour tile, 1365 to 2729 in, and so
            // keeps clear of its edges.
            EXPECT_GE(chicken->MoveToEndX, 6 * 4096 + 1365);
            EXPECT_LT(chicken->MoveToEndX, 6 * 4096 + 2730);
        } else {
            ++stayed;
            EXPECT_EQ(chicken->GetState(), 0);
        }
        chicken->Destroy();
    }
    // Both outcomes must have come up in the 16 tries, or one branch above would have gone
    // untested.
    EXPECT_GT(moved, 0);
    EXPECT_GT(stayed, 0);
}

// ---- Specials ----

TEST_F(Objects, EachSpecialSendsItsMessage)
{
    const SettingsGuard guard;
    // The level option is set before any special is used, so the messages are not held back.
    world->LevelOptionByte |= kLevelOptionAllMessages;
    struct Case {
        uint8_t type;
        int32_t message;
    } cases[] = {{117, 2}, {118, 6}, {119, 7}, {120, 8}, {121, 10}, {122, 11}, {123, 12},
                 {125, 14}, {126, 15}, {128, 18}, {129, 17}};
    for (const Case& c : cases) {
        CObject* special = Make(c.type, neutral, Centre(8), Centre(8));
        const int32_t before = world->MessageQueue.GetCount();
        EXPECT_EQ(special->ActivateSpecial(player(local), 0), 1) << int32_t(c.type);
        // Fatal on purpose: the new message is read at index before, which exists only if the
        // queue grew by one.
        ASSERT_EQ(world->MessageQueue.GetCount(), before + 1) << int32_t(c.type);
        const PlayerMessage* m = world->MessageQueue.GetMessage(before);
        EXPECT_EQ(m->MessageId, 49);
        EXPECT_EQ(m->Data1, c.message) << int32_t(c.type);
        special->Destroy();
    }
    CObject* other = Make(130, neutral, Centre(8), Centre(8));
    Type(130);
    EXPECT_EQ(other->ActivateSpecial(player(local), 0), 0) << "not a special";
}

TEST_F(Objects, TheKillSpecialNeedsAnotherPlayersLiveCreature)
{
    CCreature* own = Creature(local, Centre(4), Centre(4));
    CCreature* foe = Creature(enemy, Centre(9), Centre(9));
    CObject* special = Make(127, neutral, Centre(8), Centre(8));
    // The refused targets come first, as a success would change the creatures: the player's own
    // creature, no creature at all, and a live tag that names an object.
    EXPECT_EQ(special->ActivateSpecial(player(local), own->TagId), 0);
    EXPECT_EQ(special->ActivateSpecial(player(local), 0), 0);
    EXPECT_EQ(special->ActivateSpecial(player(local), special->TagId), 0) << "an object's tag";
    EXPECT_GT(own->Health, 0);
    EXPECT_EQ(special->ActivateSpecial(player(local), foe->TagId), 1);
    EXPECT_LE(foe->Health, 0);
}

TEST_F(Objects, TheTransferSpecialTakesOnlyTheOwnersCreatureInGameMode1)
{
    const SettingsGuard guard;
    CGameSettings& game = GetSettings().Game;
    CCreature* own = Creature(local, Centre(4), Centre(4));
    CCreature* foe = Creature(enemy, Centre(9), Centre(9));
    CObject* special = Make(140, neutral, Centre(8), Centre(8));
    // The right creature is offered in the wrong mode first, so the mode alone is the reason for
    // the refusal.
    game.GameMode = 2;
    EXPECT_EQ(special->ActivateSpecial(player(local), own->TagId), 0);
    game.GameMode = 1;
    EXPECT_EQ(special->ActivateSpecial(player(local), foe->TagId), 0);
    EXPECT_EQ(special->ActivateSpecial(player(local), 0), 0);
    const int32_t messages = world->MessageQueue.GetCount();
    EXPECT_EQ(special->ActivateSpecial(player(local), own->TagId), 1);
    EXPECT_LE(own->Health, 0);
    // The creature leaves by dying but must not leave a body, so that flag has to be cleared
    // before it goes.
    EXPECT_EQ(own->Flags & kCreatureDeadBodyOnDestroy, 0u);
    EXPECT_EQ(GetSettings().Player.TransferCreatureId, kSoldier);
    EXPECT_EQ(world->MessageQueue.GetCount(), messages) << "no message";
}

TEST_F(Objects, TheWorkerSpecialMakesARingFromNorth)
{
    world->creatureTypes[kFlyer].TypeFlags |= 1;   // the worker type
    // Variable 188 is the number of workers. Four of them split the full turn of 2048 into steps
    // of 512, one for each main direction.
    GetGlobalVariables()->SetValue(188, 4);
    player(local)->DungeonHeartPosition[0] = 8;
    player(local)->DungeonHeartPosition[1] = 8;
    CObject* special = Make(124, neutral, Centre(2), Centre(2));
    EXPECT_EQ(special->ActivateSpecial(player(local), 0), 1);
    // The list starts with the newest creature, so the order found is the reverse of the order
    // made.
    std::vector<CFixedVector> made;
    for (uint16_t tag = things().GetListHead(kThingCreature); tag != 0;) {
        CCreature* c = LiveCreatureOfTag(tag);
        made.push_back(c->Position);
        EXPECT_EQ(c->TypeId, kFlyer);
        tag = c->TypeNode.Next;
    }
    ASSERT_EQ(made.size(), 4u);
    // Newest first: west, south, east, north.
    const int32_t c = Centre(8);
    EXPECT_EQ(made[3].x, c);
    // The ring stands two tiles (8192) from the centre of the heart's tile (8, 8), and the first
    // worker is the one to the north.
    EXPECT_EQ(made[3].y, c - 8192);
    EXPECT_EQ(made[2].x, c + 8192);
    EXPECT_EQ(made[1].y, c + 8192);
    EXPECT_EQ(made[0].x, c - 8192);

    // A count of 0 still uses up the special with success, and the four workers from before stay
    // the only creatures.
    GetGlobalVariables()->SetValue(188, 0);
    CObject* none = Make(124, neutral, Centre(2), Centre(2));
    EXPECT_EQ(none->ActivateSpecial(player(local), 0), 1) << "no workers, no division by 0";
    EXPECT_EQ(things().GetCount(kThingCreature), 4);
}

TEST_F(Objects, TheGoldSpecialLeavesWhatNoRoomTakesAsAPile)
{
    // Variable 27 is the amount. The test sets up no room to store gold, so all 1234 must turn up
    // in the pile.
    GetGlobalVariables()->SetValue(27, 1234);
    CObject* special = Make(121, neutral, Centre(8), Centre(8));
    EXPECT_EQ(special->ActivateSpecial(player(local), 0), 1);
    CObject* pile = nullptr;
    for (uint16_t tag = things().GetListHead(kThingObject); tag != 0;) {
        CObject* o = LiveObjectOfTag(tag);
        if (o->TypeId == kGold)
            pile = o;
        tag = o->TypeNode.Next;
    }
    // Fatal, since the lines below read through the pointer.
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(pile->GoldHeld, 1234);
    EXPECT_EQ(pile->PlayerId, neutral);
}

// ---- Triggers and use ----

TEST_F(Objects, PassingFromTheNeutralPlayerFiresEvent18Once)
{
    // When 1 (event 18) runs Action -1 (flag 5 += 1), whose child When 2 is
    // another event-18 node: inside the tree it counts as false, so Action
    // -2 (flag 6 += 1) never runs.
    ASSERT_TRUE(world->AllocateTriggerTables(2, 2));
    auto when = [&](int32_t i, int16_t id, int16_t child) {
        TriggerWhen& w = world->TriggerWhens[i];
        w.Id = id;
        w.Type = 18;
        w.RepeatCount = 255;
        w.Flags = TriggerNode::kEnabled;
        // The sign of a child tells its table: a positive number is the id of a When, a negative
        // one the id of an Action.
        w.Child = child;
    };
    auto action = [&](int32_t i, int16_t id, uint8_t flag, int16_t child) {
        TriggerAction& a = world->TriggerActions[i];
        a.Id = id;
        a.Type = 7;
        // The low byte is the flag's number and the next byte the operation; flag 5 gives 0x1205.
        a.Data1 = flag | (18 << 8);   // add the value
        a.Data2 = 1;
        a.Flags = TriggerNode::kEnabled;
        a.Child = child;
    };
    // Slots count from 0 and ids from 1, or from -1 for Actions, so slot 0 holds When 1 and Action
    // -1.
    when(0, 1, -1);
    when(1, 2, -2);
    action(0, -1, 5, 2);
    action(1, -2, 6, 0);
    world->NumberOfUsedTriggerWhens = 2;
    world->NumberOfUsedTriggerActions = 2;

    CObject* object = Make(kGold, neutral, Centre(3), Centre(3));
    object->TriggerRoot = 1;
    // The owner goes from neutral to a player, which is the one change that fires the event. The
    // next one, from player to player, must pass without it.
    object->SetOwner(local);
    EXPECT_EQ(world->TriggerFlag[5], 1);
    EXPECT_EQ(world->TriggerFlag[6], 0);
    object->SetOwner(enemy);
    EXPECT_EQ(world->TriggerFlag[5], 1) << "between two players nothing fires";
    EXPECT_EQ(object->PlayerId, enemy);
}

TEST_F(Objects, InUseLastsWhileTheUserMarksIt)
{
    CObject* seat = Make(kCrateType, local, Centre(3), Centre(3));
    CObject::MarkObjectsInUseOnTile(kCrateType, 3, 3);
    // The mark lasts for one turn of the object only: the first call in state 26 uses it up, and
    // the second finds none and drops to state 0.
    EXPECT_TRUE(seat->ObjectFlagWord & kObjectInUse);
    EXPECT_EQ(CObject::MarkObjectsInUseOnTile(kCrateType, 300, 3), 0) << "off the map";
    seat->SetState(26);
    seat->ProcessState();
    EXPECT_EQ(seat->RenderInfo.FrameChange, 2560);
    EXPECT_EQ(seat->GetState(), 26);
    seat->ProcessState();   // nobody marked it again
    EXPECT_EQ(seat->GetState(), 0);
}

TEST_F(Objects, ASlapOnTheDialSetsTheLevelsOfTheCreaturesOnItsTerrain)
{
    // The dial acts on creatures that stand on this terrain, so the tile under the creature is
    // changed before any is made.
    world->Map.GetMapElement(6, 6)->TerrainType = 35;
    struct Case {
        uint8_t setting;
        uint8_t level;
        bool marked;    // bit 8 of the creature's first flag word
        uint8_t after;
    } cases[] = {{3, 5, true, 3}, {3, 1, true, 3}, {0, 1, true, 10}, {9, 9, true, 9}, {3, 5, false, 5}};
    for (const Case& c : cases) {
        CCreature* creature = Creature(local, Centre(6), Centre(6));
        creature->Level = c.level;
        if (c.marked)
            creature->Flags |= 0x100;
        CObject* dial = Make(kDial, local, Centre(2), Centre(2));
        dial->SetKindU8(0, c.setting);
        dial->Slap(0);
        // The slap also starts the dial's step down, while the creatures get the number it showed
        // before that step.
        EXPECT_EQ(dial->GetState(), 55);
        EXPECT_EQ(creature->Level, c.after) << int32_t(c.setting) << " from " << int32_t(c.level);
        dial->Destroy();
        creature->Destroy();
    }
}

TEST_F(Objects, StartMoveToCountsTheTurnsWithoutDividingByZero)
{
    struct Case {
        uint16_t speed;
        int32_t answer;
        uint16_t turns;
    } cases[] = {{100, 1, 89}, {10, 1, 819}, {1, 1, 8191}, {0, 0, 0}};
    for (const Case& c : cases) {
        Type(kPushed).Speed = c.speed;
        CObject* object = Make(kPushed, local, Centre(3), Centre(3));
        // A speed of 0 is answered with 0, yet the state and the state to follow are set as in the
        // other rows; only the turn count stays 0.
        EXPECT_EQ(object->StartMoveTo(CFixedVector{Centre(5), Centre(3), 0}, 16, 0, 1), c.answer) << c.speed;
        EXPECT_EQ(object->GetState(), 9);
        EXPECT_EQ(object->UtilityNewState, 16);
        EXPECT_EQ(object->GameTicksToDestination, c.turns) << c.speed;
        if (c.answer) {
            // The step is a 16.16 product: due east the direction is 65536, a whole 1, so the step
            // per turn equals the speed.
            EXPECT_EQ(object->MoveToDX, int32_t((int64_t(65536) * c.speed) >> 16)) << "due east";
        }
        object->Destroy();
    }
    CObject* object = Make(kPushed, local, Centre(3), Centre(3));
    world->BlockTile(5, 3);
    EXPECT_EQ(object->StartMoveTo(CFixedVector{Centre(5), Centre(3), 0}, 16, 0, 1), 0) << "a blocked target";
    // A refused target leaves the object in its initial state 2, so the check for a blocked tile
    // comes before the state is changed.
    EXPECT_EQ(object->GetState(), 2);
}
