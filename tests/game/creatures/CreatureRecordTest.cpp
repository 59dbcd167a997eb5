// The creature record: its saved layout, save-load-save, the values a load
// refuses, the checksum and the dump.
#include <gtest/gtest.h>

#include "fixtures/CreatureBlockWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/things/ThingTestSupport.h"
#include "library/ByteStream.h"

using namespace thingtest;

namespace {

// Saves creatures into memory and loads them back, comparing the bytes with blocks built by
// separate fixture writers. Saved returns the whole record, LoadInto drops its first five bytes
// before calling Load, and Fields describes a valid record for an existing creature, in which the
// refusal test then spoils one value at a time. The last two tests leave the saved form and check
// the checksum and the text dump.
class CreatureRecord : public ThingWorld {
protected:
    CCreature* Make(int32_t tile = 3) { return Creature(local, Centre(tile), Centre(tile)); }

    static std::vector<uint8_t> Saved(CCreature* c)
    {
        fixtures::MemoryFile file;
        EXPECT_EQ(c->Save(&file), 1);
        return file.Bytes();
    }
    // Loads a whole saved record into c (skipping the manager's header).
    static int32_t LoadInto(CCreature* c, const std::vector<uint8_t>& record)
    {
        // The record must hold at least five bytes, or the start of this range would lie past its
        // end.
        fixtures::MemoryFile file(std::vector<uint8_t>(record.begin() + 5, record.end()));
        return c->Load(&file);
    }
    fixtures::CreatureRecordFields Fields(CCreature* c)
    {
        fixtures::CreatureRecordFields f;
        f.typeId = c->TypeId;
        f.tag = c->TagId;
        f.player = c->PlayerId;
        f.position = {c->Position.x, c->Position.y, c->Position.z, c->FloorHeight};
        // Differs from the 99 that the refusal test puts in the creature, so a load that had
        // already written health before refusing would be noticed.
        f.health = 50;
        return f;
    }
};

} // namespace

TEST_F(CreatureRecord, TheFightAndOwnBlocksLieAtTheirOffsets)
{
    CCreature* c = Make();
    c->Fight.AttackRangeSquared = -7;
    // The two bytes differ, so a swapped byte order would show; the negative values do the same
    // for the sign.
    c->Fight.RangeAttackers[7] = 0x0102;
    c->Fight.MeleeAttackers[0] = 0x0304;
    c->Fight.AttackTypeAndSpell = 0x21;
    c->Fight.AvoidRetreatersCounter = 9;
    c->Instance.Type = 80;
    c->Instance.PlayCounter = 3;
    c->GoldHeld = 1234;
    c->TriggerRoot = -3;
    c->FlyingHeightModifier = -360;
    c->TriggerShowHealthUntil = 77;
    const std::vector<uint8_t> bytes = Saved(c);
    // Stops the test on a wrong size, because the slices below would otherwise run past the end of
    // the vector.
    ASSERT_EQ(bytes.size(), 1098u);
    // The blocks follow one another: the fight block starts at 390, the pilot at 390 + 65 = 455
    // and the creature's own block at 455 + 274 = 729.
    const size_t fightAt = 1 + 116 + 273;
    fixtures::CreatureBlockFields fight;
    fight.Set("AttackRangeSquared", -7).Set("RangeAttackers7", 0x0102).Set("MeleeAttackers0", 0x0304);
    fight.Set("AttackTypeAndSpell", 0x21).Set("AvoidRetreatersCounter", 9);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + fightAt, bytes.begin() + fightAt + 65),
              fixtures::CreatureFightBlockBytes(fight));
    const size_t pilotAt = fightAt + 65;
    ByteWriter pilot;
    // The pilot's bytes come from its own Write, so this checks where the block lies and not how
    // it is laid out inside.
    c->Pilot.Write(pilot);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + pilotAt, bytes.begin() + pilotAt + 274), pilot.Data())
        << "the pilot's own record";
    const size_t ownAt = pilotAt + 274;
    // Reads a little-endian field from its highest byte down, without extending the sign. A
    // two-byte -3 therefore comes back as 0xFFFD and -360 as 65536 - 360 = 65176.
    auto own = [&](const char* name, int32_t width) {
        const size_t at = ownAt + size_t(fixtures::CreatureOwnBlockOffset(name));
        int64_t v = 0;
        for (int32_t i = width - 1; i >= 0; --i)
            v = (v << 8) | bytes[at + size_t(i)];
        return v;
    };
    EXPECT_EQ(own("Type", 4), 80);
    EXPECT_EQ(own("PlayCounter", 1), 3);
    EXPECT_EQ(own("GoldHeld", 4), 1234);
    EXPECT_EQ(own("TriggerRoot", 2), 0xFFFD);
    EXPECT_EQ(own("FlyingHeightModifier", 2), 0x10000 - 360);
    EXPECT_EQ(own("ShowHealthUntil", 4), 77);
    EXPECT_EQ(own("Level", 1), 1);
    EXPECT_EQ(own("CurrentElectrocuteArtDescriptorIndex", 1), 255);
    EXPECT_EQ(own("NameIndex", 2), c->NameIndex);
    EXPECT_EQ(own("GameTickInitialised", 4), c->GameTickInitialised);
    // The last field ends the block: 729 + 369 = 1098, the size of the whole record.
    EXPECT_EQ(fixtures::CreatureOwnBlockOffset("GameTickInitialised") + 4, 369);
}

TEST_F(CreatureRecord, SaveLoadSaveIsIdentical)
{
    CCreature* c = Make(3);
    c->State.SetState(190);
    c->State.Anger.Values[2] = 300;
    c->Fight.TempFear = 12;
    c->Level = 7;
    c->Flags2 |= kCreatureIsTool;
    c->BloodGroupIndex = 6;
    c->AlarmPosition[1] = 5;
    c->OldForceVelocity = CFixedVector{-1, 2, -3};
    const std::vector<uint8_t> first = Saved(c);
    // Made on another tile, so its position matches the first record only if the load really
    // brought it over.
    CCreature* d = Make(5);
    ASSERT_EQ(LoadInto(d, first), 1);
    std::vector<uint8_t> second = Saved(d);
    // The tag differs (another pool record); everything else is equal.
    second[1] = first[1];
    second[2] = first[2];
    EXPECT_EQ(second, first);
    EXPECT_EQ(d->State.CurrentState, 190);
    EXPECT_EQ(d->Level, 7);
}

TEST_F(CreatureRecord, LoadRefusesValuesOutOfRange)
{
    CCreature* c = Make();
    struct Case {
        const char* why;
        const char* member;
        int64_t value;
        bool own;   // else fight
    };
    // AttackTypeAndSpell packs two values, the attack type in the low four bits and the spell in
    // the high four: 0x05 is type 5 with spell 0, and 0x30 is type 0 with spell 3.
    const Case cases[] = {
        {"level 0", "Level", 0, true},
        {"level 11", "Level", 11, true},
        {"instance 81", "Type", 81, true},
        {"movement mode 3", "MovementMode", 3, true},
        {"name index 500", "NameIndex", 500, true},
        {"blood group 7", "BloodGroupIndex", 7, true},
        {"electrocution 6", "CurrentElectrocuteArtDescriptorIndex", 6, true},
        {"attack type 5", "AttackTypeAndSpell", 0x05, false},
        {"spell 3", "AttackTypeAndSpell", 0x30, false},
    };
    for (const Case& k : cases) {
        // Built afresh for each case, so the bad value of one case never carries over into the
        // next.
        fixtures::CreatureRecordFields f = Fields(c);
        fixtures::CreatureBlockFields block;
        block.Set(k.member, k.value);
        if (k.own)
            f.own = fixtures::CreatureOwnBlockBytes(block);
        else
            f.fight = fixtures::CreatureFightBlockBytes(block);
        // Set again each time, because it is the mark that shows whether the refused load touched
        // the creature.
        c->Health = 99;
        std::string log = Logged([&] { EXPECT_EQ(LoadInto(c, fixtures::CreatureRecordBytes(f)), 0) << k.why; });
        EXPECT_EQ(c->Health, 99) << k.why << " changes nothing";
        EXPECT_NE(log.find("CCreature::Load"), std::string::npos) << k.why;
    }
    const struct {
        const char* member;
        int64_t value;
        bool own;
    } accepted[] = {
        {"CurrentElectrocuteArtDescriptorIndex", 5, true}, {"Level", 10, true}, {"BloodGroupIndex", 6, true},
        {"AttackTypeAndSpell", 0x2F, false}, {"NameIndex", 499, true},
    };
    for (const auto& k : accepted) {
        fixtures::CreatureRecordFields f = Fields(c);
        fixtures::CreatureBlockFields block;
        block.Set(k.member, k.value);
        if (k.own)
            f.own = fixtures::CreatureOwnBlockBytes(block);
        else
            f.fight = fixtures::CreatureFightBlockBytes(block);
        EXPECT_EQ(LoadInto(c, fixtures::CreatureRecordBytes(f)), 1) << k.member << " " << k.value;
    }
    fixtures::CreatureRecordFields f = Fields(c);
    f.state = fixtures::CreatureStateBlockBytes(fixtures::CreatureBlockFields().Set("CurrentStateId", 300));
    EXPECT_EQ(LoadInto(c, fixtures::CreatureRecordBytes(f)), 0) << "a state id above 278";
    std::vector<uint8_t> shortRecord = fixtures::CreatureRecordBytes(Fields(c));
    // One byte short is enough: a load must fail when the data ends early, even if everything
    // before the end is valid.
    shortRecord.pop_back();
    EXPECT_EQ(LoadInto(c, shortRecord), 0) << "a short record";
}

TEST_F(CreatureRecord, ChecksumIsThePositionOnly)
{
    CCreature* a = Make(3);
    // On the same tile as the first creature, so the positions agree while tag, level, gold and
    // state differ.
    CCreature* b = Make(3);
    b->Level = 9;
    b->GoldHeld = 500;
    b->State.CurrentState = 200;
    EXPECT_EQ(a->GetChecksum(), b->GetChecksum());
    EXPECT_EQ(a->GetChecksum(), uint32_t(a->Position.x + a->Position.y + a->Position.z));
    // 5000 is above the limit, so the speed is held at 4095.
    a->SetSpeed(5000);
    EXPECT_EQ(a->GetSpeed(), 4095);
}

TEST_F(CreatureRecord, DumpLines)
{
    CCreature* c = Make();
    c->FreeNode = TagLink{3, 4};
    const std::string text = Logged([&] { c->Dump(); });
    // Each text includes its indentation and most include the line break, so a changed nesting
    // level fails too; the order of the lines is not checked.
    for (const char* line : {"    FreeNode (3,4)\n", "    RoomNode (0, 0)\n", "    State:\n      Opened 1\n",
                             "      CurrentStateId 1\n", "        Not in Utility State\n", "    Instance:\n",
                             "    WorkModifier 3276\n", "    FightProcessCounter ", "    AlarmPosition (0, 0)\n",
                             "    OldForceVelocity (0, 0, 0)\n", "    Flags 9\n", "    Fight:\n",
                             "      RangeAttackers: 0 0 0 0 0 0 0 0 \n", "    TimeLastFiredSpell: 0 0 0 \n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("EnteredObjectiveTile"), std::string::npos) << "Flags2 bit 16 has no line";
    EXPECT_EQ(text.find("RevealCounter"), std::string::npos);
    EXPECT_EQ(text.find("LightId"), std::string::npos);
}
