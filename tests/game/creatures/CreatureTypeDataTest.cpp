// The creature type record: the builder's conversions, the lists, the
// animation fall-back, level scaling, overrides and the localized names.
#include <gtest/gtest.h>

#include "fixtures/CreatureDefinitionWriter.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingTestSupport.h"
#include "library/Settings.h"

using namespace thingtest;
using fixtures::CreatureDefinitionSpec;

namespace {

// Built turns a spec into the byte form that Build reads, so the expectations in these tests cover
// the writer and the builder together. The engine is optional, because only the animation test
// needs resources looked up.
class TypeData : public ThingWorld {
protected:
    CreatureTypeData Built(const CreatureDefinitionSpec& spec, CEngineInterface* engine = nullptr)
    {
        const std::vector<uint8_t> callback =
            fixtures::CreatureCallbackBytes(fixtures::CreatureDefinitionBytes(spec));
        CreatureTypeData type;
        type.Build(callback.data(), world, engine);
        return type;
    }
};

} // namespace

TEST_F(TypeData, TheBuilderConvertsToTurnsAndTiles)
{
    CreatureDefinitionSpec spec;
    spec.baseId = 12;
    spec.ownId = 40;
    // Each pair is a property number and its raw value. Times and rates are converted at four
    // turns a second, and distances are fixed point with 4096 to a tile. For example, property 62
    // gives 0x50000 / 4 = 0x14000, of which 16 bits keep 0x4000.
    spec.values = {
        {60, 3}, {61, 0}, {62, 0x50000}, {70, 250}, {77, 800}, {54, 700}, {55, 1200}, {87, 3}, {66, 9},
        {106, 4096 * 3}, {97, 50}, {fixtures::kCreatureSightDistance, 4096 * 5 + 2048},
        {fixtures::kCreatureSleepTime, 30}, {146, 1u << 13}, {103, 25}, {73, 60}, {79, 45}, {144, 0x1234},
    };
    spec.jobs = {{3, 8, 0, 5}, {0, 0, 0, 0}};
    spec.spells = {{7, 2, 4096 * 2}};
    const CreatureTypeData t = Built(spec);
    EXPECT_EQ(t.TypeId, 12);
    EXPECT_EQ(t.GetTypeId(), 12);
    EXPECT_EQ(t.MovementSpeeds[0], 1) << "3 at 4 turns a second: the minimum of 1";
    EXPECT_EQ(t.MovementSpeeds[1], 0) << "0 stays 0";
    EXPECT_EQ(t.MovementSpeeds[2], 0x4000) << "the low 16 bits of the quotient";
    EXPECT_EQ(t.MaxHealth, 250);
    EXPECT_EQ(t.MaxGold, 800);
    EXPECT_EQ(t.PossessionCost, 45) << "beside the 16-bit value at 3310";
    EXPECT_EQ(t.Property144, 0x1234);
    EXPECT_EQ(t.Width, 700);
    EXPECT_EQ(t.Height, 1200);
    // 3 / 4 truncates to 0 and stays there, while the same raw 3 as a movement speed is raised to
    // 1.
    EXPECT_EQ(t.RegenerationRate, 0) << "regeneration has no minimum of 1";
    // 9 / 4 = 2, truncated.
    EXPECT_EQ(t.ExperienceRates[0], 2);
    // 4096 * 3 is three seconds in fixed point, so 3 x 4 = 12 turns.
    EXPECT_EQ(t.MeleeRechargeTurns, 12);
    // The raw 50 is a percentage of the anger range: 32767 x 50 / 100 = 16383, truncated.
    EXPECT_EQ(t.UnhappyThreshold, 16383);
    EXPECT_EQ(t.SightDistance, 6) << "(value + 2048) >> 12";
    EXPECT_EQ(t.SleepTurns, 120);
    EXPECT_EQ(t.TypeFlags, 1u << 13);
    // The reader marks every entry of a stored record present, so every
    // list is full; the entries the definition leaves empty are zeros.
    EXPECT_EQ(t.JobPreferenceCount, 3);
    EXPECT_EQ(t.GetJobEntry(0).JobId, 3);
    // The job's raw 8 is divided by the four turns a second, which gives 2, while its weight of 5
    // is kept as it is.
    EXPECT_EQ(t.GetJobEntry(0).First, 2);
    EXPECT_EQ(t.GetJobEntry(0).Weight, 5);
    EXPECT_EQ(t.GetJobEntry(1).JobId, 0);
    EXPECT_EQ(t.GetJobEntry(3).JobId, 0) << "beyond the count: the shared zero entry";
    EXPECT_EQ(t.SpellSlotCount, 3);
    EXPECT_EQ(t.GetSpellSlot(0).SpellId, 7);
    // 4096 * 2 is two seconds, hence eight turns.
    EXPECT_EQ(t.GetSpellSlot(0).RechargeTurns, 8u);
    EXPECT_EQ(t.GetSpellSlot(3).SpellId, 0);
    EXPECT_EQ(t.GetAnimationOffset(8).x, 0);
    EXPECT_EQ(t.GetAbilityKind(2), 0);
    EXPECT_EQ(t.HasListedId(0), 0);
    EXPECT_NE(t.DefinitionChecksum, 0u);

    // Bit 27 of property 146 makes GetTypeId answer with ownId (40) instead of baseId (12).
    spec.values[146] = 1u << 27;
    const CreatureTypeData substitute = Built(spec);
    EXPECT_EQ(substitute.GetTypeId(), 40) << "a substitute type answers to its own id";
}

TEST_F(TypeData, AnimationsAndTheirFallBack)
{
    gametest::RecordingEngine engine;
    CreatureDefinitionSpec spec;
    spec.baseId = 5;
    // The 0x08 flag gives this animation a start part. The name searched for below, IdleStart, is
    // the animation's name with Start added.
    spec.animations[1] = {"Idle", 6, 0x08};
    spec.animations[9] = {"Dying", 6, 0};
    spec.animations[38] = {"Extra", 6, 0};
    const CreatureTypeData t = Built(spec, &engine);
    EXPECT_EQ(t.HasAnimation(1), 1);
    EXPECT_EQ(t.HasAnimation(17), 0);
    EXPECT_EQ(t.GetAnimationIndex(17), 9) << "17 falls back to 9";
    EXPECT_EQ(t.GetAnimationIndex(7), 0) << "7 has no substitute";
    EXPECT_EQ(t.GetAnimationIndex(37), 1) << "37..41 fall back to 1";
    EXPECT_EQ(t.GetAnimationIndex(38), 38);
    // Slot 3 falls back to 10 although slot 10 is empty too. The fall-back is a single step, so a
    // caller can still get the index of an animation that is not there.
    EXPECT_EQ(t.GetAnimationIndex(3), 10) << "the substitute is not checked again";
    EXPECT_EQ(&t.GetAnimation(17), &t.Animations[9]);
    bool start = false;
    for (const auto& r : engine.resources)
        start |= r.name == "IdleStart";
    EXPECT_TRUE(start) << "an animation with a start part looks up its start";
    const CreatureTypeData none = Built(spec, nullptr);
    EXPECT_EQ(none.HasAnimation(1), 0) << "without an engine nothing is looked up";
}

TEST_F(TypeData, LevelScaling)
{
    GlobalVariables* globals = GetGlobalVariables();
    // The tables begin at level 2, so the index is the level minus 2, and level 1 reads no entry.
    globals->LevelPercentages[kLevelTableMaxHealth][0] = 150;   // level 2
    globals->LevelPercentages[kLevelTableMaxHealth][8] = 1000;  // level 10
    globals->LevelPercentages[kLevelTablePay][0] = -50;
    EXPECT_EQ(GetLevelScaled(333, kLevelTableMaxHealth, 1), 333) << "level 1 is the base";
    // 333 x 150 / 100 = 499.5, cut to 499.
    EXPECT_EQ(GetLevelScaled(333, kLevelTableMaxHealth, 2), 499);
    EXPECT_EQ(GetLevelScaled(333, kLevelTableMaxHealth, 10), 3330);
    EXPECT_EQ(GetLevelScaled(333, kLevelTablePay, 2), -166) << "signed, truncating towards zero";
    // 2000000000 x 1000 does not fit in 32 bits. The quotient, 20000000000, does not either, so
    // the result is its low 32 bits.
    EXPECT_EQ(GetLevelScaled(2000000000, kLevelTableMaxHealth, 10), int32_t(int64_t(2000000000) * 10))
        << "the product in 64 bits, then cut";
    EXPECT_EQ(GetModifierPercentage(32), 100);
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->Level = 2;
    EXPECT_EQ(c->GetMaxHealth(), 150);
    world->creatureTypes[kSoldier].MeleeDamage = 40;
    EXPECT_EQ(world->creatureTypes[kSoldier].GetMeleeDamage(*c), 40);
    c->Flags2 |= kCreatureInfluencedByPossessed;
    EXPECT_EQ(world->creatureTypes[kSoldier].GetMeleeDamage(*c), 20) << "(100 + 0) / 200";
}

TEST_F(TypeData, Overrides)
{
    CreatureTypeData t;
    t.SetOverride(15, 9);
    // The builder turned a raw 9 into 2 for this same field, whereas an override is taken as a
    // finished value.
    EXPECT_EQ(t.ExperienceRates[0], 9) << "stored unconverted";
    t.SetOverride(21, 400);
    EXPECT_EQ(t.MovementSpeeds[0], 100) << "value / turns per second";
    t.SetOverride(22, -8);
    // -8 / 4 = -2: an override keeps its sign and is not raised to the builder's minimum of 1.
    EXPECT_EQ(t.MovementSpeeds[1], -2);
    t.SetOverride(24, 0x1234);
    EXPECT_EQ(t.Property108, 0x34);
    t.SetOverride(1, 777);
    EXPECT_EQ(t.MaxHealth, 777);
    t.SetOverride(256 + 1, 5);
    EXPECT_EQ(t.MaxHealth, 5) << "the kind is taken as a byte";
    const CreatureTypeData before = t;
    // None of these kinds may touch the health or the pay, which are compared with the copy taken
    // just before.
    for (int32_t kind : {7, 8, 11, 14, 23, 25, 32, 200})
        t.SetOverride(kind, 12345);
    EXPECT_EQ(t.MaxHealth, before.MaxHealth);
    EXPECT_EQ(t.Pay, before.Pay);
}

TEST(LocalizedNames, ReadAsZeroTerminatedRuns)
{
    // The low byte goes first, so the buffer is little-endian UTF-16 whatever the host's byte
    // order is.
    auto utf16 = [](const std::u16string& text) {
        std::vector<uint8_t> bytes;
        for (char16_t ch : text) {
            bytes.push_back(uint8_t(ch));
            bytes.push_back(uint8_t(ch >> 8));
        }
        return bytes;
    };
    // The name table is global, so it is cleared first; otherwise names left from an earlier read
    // could satisfy the checks.
    for (auto& name : LocalizedCreatureNames)
        for (char16_t& ch : name)
            ch = 0;
    std::u16string text = u"Grub";
    text.push_back(0);
    text.push_back(0);   // an empty name
    text += u"Mortimer";
    text.push_back(0);
    text += std::u16string(40, u'x');   // no terminator in its 32 characters
    text.push_back(0);
    text += u"Tail";
    text.push_back(0);
    // Each read takes 64 bytes, which is 32 characters. Tail starts at character 56 and the text
    // would end at 61, so without this padding the read for it would run past the end and fail.
    text += std::u16string(40, 0);
    std::vector<uint8_t> bytes = utf16(text);
    const int32_t filled = ReadLocalizedCreatureNames(bytes.data(), bytes.size());
    EXPECT_EQ(std::u16string(LocalizedCreatureNames[0]), u"Grub");
    EXPECT_EQ(std::u16string(LocalizedCreatureNames[1]), u"");
    EXPECT_EQ(std::u16string(LocalizedCreatureNames[2]), u"Mortimer");
    EXPECT_EQ(std::u16string(LocalizedCreatureNames[3]), std::u16string(31, u'x')) << "cut to 31";
    EXPECT_EQ(std::u16string(LocalizedCreatureNames[4]), u"Tail") << "read on after the long name's end";
    EXPECT_GE(filled, 5);
    EXPECT_EQ(ReadLocalizedCreatureNames(bytes.data(), 10), 0) << "a read of 64 bytes fails";
}
