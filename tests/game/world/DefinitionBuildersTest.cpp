// Terrain, creature spell and Umbrex spell types built from their
// definitions: values and conversions, the engine resources each asks the
// engine for (the game tests' recording engine), the sound banks (their
// recording sound system), and the derived bits.
#include "DefinitionTestDoubles.h"

#include "game/world/DefinitionRecords.h"
#include "fixtures/WorldDataWriter.h"

#include <gtest/gtest.h>

using fixtures::RecordBytes;
namespace wd = fixtures::worlddata;
using namespace definitiontest;

namespace {

// Builds a record in the form the Build methods read: flagCount 32-bit words, each holding 1 in
// its lowest byte, followed by the stored bytes. Stored offset n therefore lies at 4 * flagCount +
// n, and the words add exactly flagCount to a sum over the record's bytes.
std::vector<uint8_t> Callback(int32_t flagCount, const std::vector<uint8_t>& stored)
{
    std::vector<uint8_t> record(size_t(4 * flagCount), 0);
    for (int32_t f = 0; f < flagCount; ++f)
        record[size_t(4 * f)] = 1;
    record.insert(record.end(), stored.begin(), stored.end());
    return record;
}

// A terrain with its four resources named "R1".."R4" (kind 2, flags as
// given), its id and Flags.
RecordBytes TerrainStored(uint8_t id, uint32_t flags, uint32_t resourceFlags = 0)
{
    RecordBytes r(wd::kTerrainSize);
    r.U8(wd::kTerrainIdAt, id).U32(400, flags);
    // The four descriptions follow each other in steps of 84 bytes. Within one, the name takes the
    // first 64 bytes, the values start at 64 and the kind is the byte at 80; later tests patch
    // single fields by these distances.
    const int32_t at[4] = {32, 116, 200, 284};
    for (int32_t i = 0; i < 4; ++i)
        r.Resource(size_t(at[i]), "R" + std::to_string(i + 1), resourceFlags, 2);
    return r;
}

// Each test gets a fresh engine, sound recorder and set of globals, with 4 turns a second unless
// the test changes it. The member installed has to stand before banks, which is a reference to the
// list inside it, so clearing banks clears the recorder's own list.
class DefinitionBuildersTest : public ::testing::Test {
protected:
    gametest::RecordingEngine engine;
    InstalledSound installed;
    std::vector<std::string>& banks = installed.sound.banks;
    PublishedGlobals globals{4};

    // The record is a temporary that is gone once Build returns, so the terrain handed back may
    // not depend on pointers into it. A null engine is a valid argument and builds the terrain
    // without engine resources.
    TerrainDefinition BuildTerrain(const RecordBytes& stored, CEngineInterface* withEngine)
    {
        TerrainDefinition terrain;
        terrain.Build(Callback(kTerrainFlagCount, stored).data(), withEngine);
        return terrain;
    }
};

// ---- terrain ------------------------------------------------------------------

TEST_F(DefinitionBuildersTest, TerrainValuesComeFromTheirStoredPlaces)
{
    // The skip flag keeps engine loads out of this test, while the other two flags drive the
    // colour checks further down.
    RecordBytes r = TerrainStored(9, 0x80000 | 0x4000000 | kTerrainSkipResources);
    r.I32(368, -100).I32(372, 200).I32(376, 300).I32(380, 4096).U32(384, 0x800).U8(388, 0).U8(389, 0).U8(390, 0);
    r.U8(391, 0x5A);
    r.U32(392, 0xABCD1234).U32(396, 0x01020304).U16(404, 404).U16(406, 406).U16(408, 408);
    // Many fields hold their own offset as their value, so a field read from the wrong place shows
    // in the failure where it was read from.
    r.U16(410, uint16_t(-7)).U16(412, 3).U16(414, 30).U16(416, 416).U16(418, 2400).U16(420, 21).U16(422, 22);
    r.U16(424, 424).U16(426, 426).U16(428, 428);
    for (int32_t i = 0; i < 8; ++i)
        r.U8(size_t(462 + i), uint8_t(0x60 + i));
    // Fields are packed without padding: the 16-bit initial health sits at the odd offset 471, so
    // it cannot be read through an aligned structure.
    r.U16(471, 500).U8(473, 10).U8(474, 11).U8(475, 1).U8(476, 2).U8(477, 3).U8(478, 4);
    r.Text(479, "BANK", 32).U16(511, 900).U8(513, 5).U8(514, 6).U8(515, 7).Text(516, "FIRST", 32).U32(548, 548);
    const std::vector<uint8_t> record = Callback(kTerrainFlagCount, r);

    TerrainDefinition t;
    t.Build(record.data(), &engine);
    EXPECT_EQ(t.Light.X, -100);
    EXPECT_EQ(t.Light.Z, 300);
    EXPECT_EQ(t.Light.Radius, 4096);
    EXPECT_EQ(t.Light.Flags, 0x800u);  // no colour: bit 0 stays clear
    EXPECT_EQ(t.Light.Spare, 0x5A);
    // The checksum covers the whole callback record, the leading flag words included, and not just
    // the stored part.
    EXPECT_EQ(t.Checksum, CallbackRecordChecksum(record.data(), record.size()));
    EXPECT_EQ(t.Flags, 0x80000u | 0x4000000u | kTerrainSkipResources);
    // Just the low 16 bits are compared: 0xABCD1234 gives 0x1234.
    EXPECT_EQ(uint16_t(t.Value392), 0x1234);
    EXPECT_EQ(t.Value396, 0x01020304u);
    EXPECT_EQ(t.Value404, 404);
    // Stored as 0xFFF9 and read as a signed 16-bit value.
    EXPECT_EQ(t.SpecialValue, -7);
    EXPECT_EQ(t.ManaGainPerTile, 3);
    EXPECT_EQ(t.MaxManaGainPerTile, 30);
    EXPECT_EQ(t.NameTextId, 2400);
    EXPECT_EQ(t.EffectAtFullHealth, 21);
    EXPECT_EQ(t.EffectAtZeroHealth, 22);
    EXPECT_EQ(t.Value428, 428);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(t.Bytes[i], 0x60 + i);
    EXPECT_EQ(t.InitialHealth, 500);
    EXPECT_EQ(t.FullHealth, 900);
    EXPECT_EQ(t.Id, 9);
    EXPECT_EQ(t.TerrainAtFullHealth, 10);
    EXPECT_EQ(t.TerrainAtZeroHealth, 11);
    EXPECT_EQ(t.DamageStages, 4);
    // Flag 0x80000 lifts the first colour's red, 0x4000000 the second's green.
    EXPECT_EQ(t.FirstColour[0], 256);
    EXPECT_EQ(t.FirstColour[1], 2);
    EXPECT_EQ(t.FirstColour[2], 3);
    EXPECT_EQ(t.SecondColour[0], 5);
    // The lift adds 255 to the stored byte, so 1 becomes 256 above and 6 becomes 261 here. The
    // colour fields must be wider than a byte to hold this.
    EXPECT_EQ(t.SecondColour[1], 261);
    EXPECT_EQ(t.SecondColour[2], 7);
    EXPECT_EQ(t.Value548, 548u);
    // Sound banks from the folder "GLOBAL\", in record order.
    EXPECT_EQ(banks, (std::vector<std::string>{"GLOBAL\\|BANK", "GLOBAL\\|FIRST"}));
    EXPECT_NE(t.SoundBank, 0u);
    EXPECT_EQ(t.AlternativeAmbience, 0u);
    // Flag 0x2000 without 0x800 loads no resource.
    EXPECT_TRUE(engine.resources.empty());
}

TEST_F(DefinitionBuildersTest, TheTempleTerrainGetsTheWaterlessAmbience)
{
    // The ids on both sides of 22 are built too, to show that the extra ambience hangs on this one
    // id and not on a range.
    for (uint8_t id : {21, 22, 23}) {
        SCOPED_TRACE(int(id));
        // The recorder keeps adding to its list, so without this the counts of a later id would
        // include the banks of the earlier ones.
        banks.clear();
        TerrainDefinition t = BuildTerrain(TerrainStored(id, kTerrainSkipResources), &engine);
        const bool temple = id == 22;
        EXPECT_EQ(t.AlternativeAmbience != 0, temple);
        ASSERT_EQ(banks.size(), temple ? 3u : 2u);
        if (temple) {
            // The extra bank is requested between the two that a terrain asks for in any case,
            // hence index 1.
            EXPECT_EQ(banks[1], "GLOBAL\\|ROOM_TEMPLE_WATERLESS");
        }
    }
}

TEST_F(DefinitionBuildersTest, TerrainResourcesFollowTheFlagsAndTheId)
{
    // Each case lists the expected loads in order, repeats included. Numbered variants append a
    // digit from 0 to 7 to the first name, so "R10" is R1 with variant 0, and they replace the
    // four plain loads. The special ids 2, 27 and 31 put their extra loads in front of the plain
    // ones, while the liquids add theirs behind and do so even when the plain loads are skipped.
    struct Case {
        const char* what;
        uint8_t id;
        uint32_t flags;
        std::vector<std::string> loads;
    } cases[] = {
        {"plain", 5, 0, {"R1", "R2", "R3", "R4"}},
        {"numbered", 5, kTerrainNumberedVariants, {"R10", "R11", "R12", "R13", "R14", "R15", "R16", "R17"}},
        {"claimed floor", 31, 0, {"R1", "R1_CLAIMED", "R1", "R2", "R3", "R4"}},
        {"wall", 27, 0, {"R1 Wall", "R1 Top", "R1 Tagged", "R1", "R2", "R3", "R4"}},
        {"id 2", 2, 0, {"R1", "R1", "R2", "R3", "R4"}},
        {"skipped", 5, kTerrainSkipResources, {}},
        {"sides only", 5, kTerrainSkipResources | kTerrainSideResources, {"R2", "R4"}},
        // Water loads resource 3 twice and its solid form once.
        {"water", 5, kTerrainWater, {"R1", "R2", "R3", "R4", "R3", "R3SOLID"}},
        {"lava", 5, kTerrainLava, {"R1", "R2", "R3", "R4", "R3", "R3SOLID"}},
        {"both liquids", 5, kTerrainWater | kTerrainLava, {"R1", "R2", "R3", "R4", "R3", "R3SOLID", "R3", "R3SOLID"}},
        {"skipped water", 5, kTerrainSkipResources | kTerrainWater, {"R3", "R3SOLID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.resources.clear();
        BuildTerrain(TerrainStored(c.id, c.flags), &engine);
        EXPECT_EQ(LoadedNames(engine), c.loads);
    }
}

TEST_F(DefinitionBuildersTest, ResourceReferencesTakeTheHandleAndTheirStartAndEndForms)
{
    // Resources with flags 0x18 ask for their start and end forms.
    TerrainDefinition t = BuildTerrain(TerrainStored(5, 0, 0x18), &engine);
    // The two flag bits work separately: 0x8 asks for the start form and 0x10 for the end form.
    // With both set each resource takes three loads in a row, so resource index i has its main
    // handle at load 3 * i.
    EXPECT_EQ(LoadedNames(engine), (std::vector<std::string>{"R1", "R1Start", "R1End", "R2", "R2Start", "R2End", "R3",
                                                        "R3Start", "R3End", "R4", "R4Start", "R4End"}));
    // The start and end forms are requested with the same kind and flags as their main resource.
    for (const auto& call : engine.resources) {
        EXPECT_EQ(call.kind, 2);
        EXPECT_EQ(call.flags, 0x18u);
    }
    EXPECT_EQ(t.Resources[0].Handle, HandleOfLoad(0));
    EXPECT_EQ(t.Resources[0].UserWord1, HandleOfLoad(1));
    EXPECT_EQ(t.Resources[0].UserWord2, HandleOfLoad(2));
    EXPECT_EQ(t.Resources[0].Kind, 2);
    EXPECT_EQ(t.Resources[0].Flags, 0x19u);  // bit 0: a kind is set
    // Index 3 times three loads gives load 9.
    EXPECT_EQ(t.Resources[3].Handle, HandleOfLoad(9));
}

TEST_F(DefinitionBuildersTest, AResourceTheEngineCannotLoadLeavesItsReference)
{
    // Makes the main form of the second resource fail. Its reference must then stay wholly zero,
    // kind and flags included, so that it can't be taken for a loaded one, and the resources after
    // it must still load.
    engine.failResource = "R2";
    TerrainDefinition t = BuildTerrain(TerrainStored(5, 0, 0x10), &engine);
    EXPECT_EQ(t.Resources[1].Handle, 0u);
    EXPECT_EQ(t.Resources[1].Kind, 0);
    EXPECT_EQ(t.Resources[1].Flags, 0u);
    EXPECT_EQ(CountLoads(engine, "R2End"), 0u);  // its end form is not asked for
    EXPECT_NE(t.Resources[2].Handle, 0u);
    EXPECT_NE(t.Resources[2].UserWord2, 0u);

    // This time just the end form fails: the main handle is kept and the word for the end form
    // stays 0.
    engine.failResource = "R3End";
    t = BuildTerrain(TerrainStored(5, 0, 0x10), &engine);
    EXPECT_NE(t.Resources[2].Handle, 0u);
    EXPECT_EQ(t.Resources[2].UserWord2, 0u);
}

TEST_F(DefinitionBuildersTest, ResourcesOfKindZeroOrWithoutAnEngineAreNotLoaded)
{
    RecordBytes r = TerrainStored(5, kTerrainWater);
    // The kind byte lies 80 bytes into the description at 200. Clearing it also stops both liquid
    // loads, because water takes its resource and its solid form from this same description.
    r.U8(200 + 80, 0);  // resource 3 has no kind
    TerrainDefinition t = BuildTerrain(r, &engine);
    EXPECT_EQ(LoadedNames(engine), (std::vector<std::string>{"R1", "R2", "R4"}));
    EXPECT_EQ(t.Solid.Handle, 0u);

    engine.resources.clear();
    banks.clear();
    // Id 22 is used because it asks for three banks, which shows that even the extra ambience is
    // loaded with no engine present.
    t = BuildTerrain(TerrainStored(22, kTerrainWater), nullptr);
    EXPECT_TRUE(engine.resources.empty());
    EXPECT_EQ(t.Resources[0].Handle, 0u);
    // Sound banks do not need the engine.
    EXPECT_EQ(banks.size(), 3u);
    EXPECT_EQ(t.ExtraFlags & kTerrainExtraHasSideResources, 0);
}

TEST_F(DefinitionBuildersTest, TheSolidFormIsAKindOneReference)
{
    // Runs once without and once with flag 0x4, which decides whether the parameter byte is passed
    // on to the solid form.
    for (uint32_t flags : {0x0u, 0x4u}) {
        SCOPED_TRACE(flags);
        engine.resources.clear();
        RecordBytes r = TerrainStored(5, kTerrainLava | kTerrainSkipResources, flags);
        // Offset 276 is the fourth 32-bit value of the description at 200. Of 0x1234 only 0x34
        // reaches the solid form, and that only with flag 0x4.
        r.U16(200 + 64 + 12, 0x1234);  // resource 3's value 3: its low byte is the parameter
        TerrainDefinition t = BuildTerrain(r, &engine);
        // Skipping the plain loads leaves the liquid's own two, so index 1 is the solid form.
        ASSERT_EQ(engine.resources.size(), 2u);
        EXPECT_EQ(engine.resources[1].name, "R3SOLID");
        EXPECT_EQ(engine.resources[1].kind, 1);
        EXPECT_EQ(t.Solid.Handle, HandleOfLoad(1));
        EXPECT_EQ(t.Solid.Kind, 1);
        EXPECT_EQ(t.Solid.Flags, flags | 1u);
        EXPECT_EQ(t.Solid.ParameterU32(0), 4096u);
        EXPECT_EQ(t.Solid.ParameterU32(4), 4096u);
        EXPECT_EQ(t.Solid.ParameterU16(8), flags ? 0x34 : 0);
    }
}

// Bit 0x1 marks a claimable terrain: it isn't ownable, starts below full health and doesn't turn
// into itself at full health. Bit 0x2 marks side resources and depends on the engine, so the two
// bits can be set without each other.
TEST_F(DefinitionBuildersTest, TheDerivedBitsOfATerrain)
{
    struct Case {
        uint32_t flags;
        uint16_t initial, full;
        uint8_t atFull;
        bool withEngine;
        uint8_t extra;
    } cases[] = {
        {0, 50, 100, 0, true, 0x3},
        {0, 100, 100, 0, true, 0x2},  // initial health at full health: not claimable
        {0, 150, 100, 0, true, 0x2},
        {kTerrainOwnable, 50, 100, 0, true, 0x2},
        {0, 50, 100, 7, true, 0x2},   // turns into itself at full health
        {0, 50, 100, 0, false, 0x1},
    };
    for (const Case& c : cases) {
        // The id is 7, which is what makes a full-health terrain of 7 the case of turning into
        // itself.
        RecordBytes r = TerrainStored(7, c.flags);
        r.U16(471, c.initial).U16(511, c.full).U8(473, c.atFull);
        TerrainDefinition t = BuildTerrain(r, c.withEngine ? &engine : nullptr);
        EXPECT_EQ(t.ExtraFlags, c.extra) << c.flags << " " << c.initial << " " << int(c.atFull);
    }
    // Side resources need names for resources 2 and 3.
    RecordBytes r = TerrainStored(7, 0);
    // The equal health values already rule out bit 0x1, so a result of 0 shows that the change to
    // the second resource's name has taken bit 0x2 away.
    r.U16(471, 100).U16(511, 100).Text(116, "", 64);
    EXPECT_EQ(BuildTerrain(r, &engine).ExtraFlags, 0);
    // Any colour byte gives the light its bit 0.
    r.U8(368 + 22, 1);
    EXPECT_EQ(BuildTerrain(r, &engine).Light.Flags & 1u, 1u);
}

TEST_F(DefinitionBuildersTest, ALongResourceNameStaysInItsField)
{
    RecordBytes r = TerrainStored(31, 0);
    // The bytes after offset 95 belong to the resource's values, so a reader looking for a
    // terminator would run on into them. The copy has to stop after 64 characters by itself.
    r.Fill(32, 64, 'N');  // 64 characters, no terminator in the field
    BuildTerrain(r, &engine);
    ASSERT_GE(engine.resources.size(), 2u);
    EXPECT_EQ(engine.resources[0].name, std::string(64, 'N'));
    // The suffix makes the name 72 characters long, so a name is put together in more room than
    // its stored field has.
    EXPECT_EQ(engine.resources[1].name, std::string(64, 'N') + "_CLAIMED");
}

TEST_F(DefinitionBuildersTest, NameTextsAreEmptyWithoutTheirText)
{
    TerrainDefinition t;
    t.NameTextId = 60000;
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(t.GetNameText(buffer, 4), buffer);
    EXPECT_EQ(buffer[0], 0);
    UmbrexSpellType spell;
    // Filled again so that the zero checked below must come from the second call.
    buffer[0] = u'x';
    // With room for one character, only the terminator fits.
    EXPECT_EQ(spell.GetNameText(buffer, 1), buffer);
    EXPECT_EQ(buffer[0], 0);
    // A null buffer is handed back as it is, whatever length goes with it.
    EXPECT_EQ(spell.GetNameText(nullptr, 8), nullptr);
}

// ---- creature spells ----------------------------------------------------------

RecordBytes CreatureSpellStored(int32_t recharge)
{
    // Most values equal their offsets again. The resource has flag 0x8 alone, so it asks for a
    // start form and no end form.
    RecordBytes r(wd::kCreatureSpellSize);
    r.Resource(116, "Spell", 0x8, 3);
    r.Resource(32, "Unused", 0, 3);  // the first description is not the spell's resource
    r.U32(200, 200).U32(204, 204).U32(208, 208).U32(212, 212).U16(216, 216).U16(218, 0xFFFE);
    r.U16(220, 220).U16(222, 222).U16(224, 224).U16(226, 226).U16(228, 228);
    r.U8(230, 17).U8(231, 231).I32(234, recharge).U8(238, 238);
    return r;
}

TEST_F(DefinitionBuildersTest, ACreatureSpellTakesItsValuesAndItsRechargeInTurns)
{
    const std::vector<uint8_t> record = Callback(kCreatureSpellFlagCount, CreatureSpellStored(8192));
    CreatureSpellType spell;
    spell.Build(record.data(), &engine);
    EXPECT_EQ(spell.Id, 17);
    EXPECT_EQ(spell.Checksum, CallbackRecordChecksum(record.data(), record.size()));
    EXPECT_EQ(spell.Values[0], 200u);
    EXPECT_EQ(spell.Values[1], 204u);
    // The third entry comes from 212, not 208: the value between them has a field of its own, so
    // the array is not a straight copy of the stored run.
    EXPECT_EQ(spell.Values[2], 212u);
    EXPECT_EQ(spell.Value208, 208u);
    EXPECT_EQ(spell.Value216, 216);
    EXPECT_EQ(spell.Value218, 0xFFFEu);  // widened without sign
    EXPECT_EQ(spell.Values16[0], 222);
    // The first two entries are swapped against their stored order, 222 before 220.
    EXPECT_EQ(spell.Values16[1], 220);
    EXPECT_EQ(spell.Values16[4], 228);
    EXPECT_EQ(spell.Bytes[0], 231);
    EXPECT_EQ(spell.Bytes[1], 238);
    // 2.0 seconds at 4 turns a second.
    EXPECT_EQ(spell.RechargeTime, 8);
    EXPECT_EQ(LoadedNames(engine), (std::vector<std::string>{"Spell", "SpellStart"}));
    EXPECT_EQ(spell.Resource.Kind, 3);
}

// The spell is built once with a base of 8 turns and the globals change afterwards, so
// GetRechargeTurns has to read them at each call. A possessed caster gets 8 x (100 + P)% x V%: P =
// 50 and V = 100 give 12. An influenced caster gets a fixed half in place of V, so V = 0 still
// gives 4. Without possession the base is returned unchanged.
TEST_F(DefinitionBuildersTest, RechargeTurnsDependOnPossession)
{
    CreatureSpellType spell;
    spell.Build(Callback(kCreatureSpellFlagCount, CreatureSpellStored(8192)).data(), nullptr);
    struct Case {
        uint16_t modifier;  // P
        uint8_t variable;   // V
        SpellCasterPossession possession;
        int32_t turns;
    } cases[] = {
        {0, 50, SpellCasterPossession::Possessed, 4},
        {100, 50, SpellCasterPossession::Possessed, 8},
        {50, 100, SpellCasterPossession::Possessed, 12},
        {0, 50, SpellCasterPossession::None, 8},
        {0, 0, SpellCasterPossession::InfluencedByPossessed, 4},
        {100, 0, SpellCasterPossession::InfluencedByPossessed, 8},
        // 8 x 1.33 (5447 / 4096) x 0.33 (1351 / 4096): every step truncates.
        {33, 33, SpellCasterPossession::Possessed, 3},
    };
    for (const Case& c : cases) {
        globals.values.ModifierPercentages[31] = c.modifier;
        globals.values.SetValue(210, c.variable);
        EXPECT_EQ(spell.GetRechargeTurns(c.possession), c.turns)
            << c.modifier << " " << int(c.variable) << " " << int(c.possession);
    }
}

// Here the turn rate must be set before Build, since the conversion is done there and its result
// stored. Seconds have 12 fraction bits, so turns = ticks x seconds / 4096: 4 x 6144 gives 6, and
// 10 x 4097 = 40970 gives 10 with the rest dropped.
TEST_F(DefinitionBuildersTest, RechargeTimesConvertWithTheLevelsTurnsPerSecond)
{
    struct Case {
        int32_t ticks;
        int32_t seconds;
        int32_t turns;
    } cases[] = {
        {4, 8192, 8}, {4, 4096 + 2048, 6}, {10, 4096 + 1, 10}, {4, -8192, -8}, {0, 8192, 0},
        // The 32-bit product wraps: 2^20 seconds x 4096 turns a second.
        {4096, 1 << 20, 0},
    };
    for (const Case& c : cases) {
        globals.values.SetValue(kVariableGameTicksPerSecond, uint32_t(c.ticks));
        CreatureSpellType spell;
        spell.Build(Callback(kCreatureSpellFlagCount, CreatureSpellStored(c.seconds)).data(), nullptr);
        EXPECT_EQ(spell.RechargeTime, c.turns) << c.ticks << " " << c.seconds;
    }
}

// ---- Umbrex spells ------------------------------------------------------------

RecordBytes UmbrexSpellStored()
{
    // Three times are stored with 4096 as one second: 3.0 seconds at 204, 1.0 at 216 and 8.0 at
    // 273. The last one, 0x8000, has its top bit set and would turn negative if it were read as
    // signed.
    RecordBytes r(wd::kUmbrexSpellSize);
    r.Resource(32, "Cast", 0x100, 5).Resource(288, "Aura", 0x8, 6);
    r.U32(200, 200).I32(204, 4096 * 3).U32(208, 208).U32(212, 212).U16(216, 4096).U8(218, 4).U8(219, 9);
    r.U32(220, 220).U16(226, 226).U16(228, 228).U16(230, 230).U16(232, 2100).U16(234, 234).U16(236, 236);
    r.U8(238, 12).U8(239, 3).U8(240, 240).Text(241, "SPELLBANK", 32).U16(273, 0x8000).U8(275, 0x75);
    r.U32(276, 276).U32(280, 280).U32(284, 284).Text(372, "SECOND", 32).U8(404, 44).U8(405, 45);
    return r;
}

TEST_F(DefinitionBuildersTest, AnUmbrexSpellTakesItsValuesTimesAndResources)
{
    const std::vector<uint8_t> record = Callback(kUmbrexSpellFlagCount, UmbrexSpellStored());
    UmbrexSpellType spell;
    spell.Build(record.data(), &engine);
    EXPECT_EQ(spell.Id, 12);
    EXPECT_EQ(spell.OrderKey, 9);
    EXPECT_EQ(spell.HandlerIndexA, 3);
    // The two handler indices are stored apart and in reverse order, A in byte 239 and B in byte
    // 218.
    EXPECT_EQ(spell.HandlerIndexB, 4);
    EXPECT_EQ(spell.Bytes[0], 44);
    EXPECT_EQ(spell.Bytes[1], 45);
    EXPECT_EQ(spell.Checksum, CallbackRecordChecksum(record.data(), record.size()));
    EXPECT_EQ(spell.Value200, 200u);
    EXPECT_EQ(spell.Time, 12);  // 3.0 seconds at 4 turns a second
    EXPECT_EQ(spell.Byte240, 240);
    EXPECT_EQ(spell.Value208, 208u);
    EXPECT_EQ(spell.Value212, 212u);
    EXPECT_EQ(spell.Byte275, 0x75);
    EXPECT_EQ(spell.Value276, 276u);
    EXPECT_EQ(spell.Value280, 280u);
    EXPECT_EQ(spell.Value220, 220u);
    EXPECT_EQ(spell.Value284, 284u);
    EXPECT_EQ(spell.Value226, 226);
    // 1.0 second gives 4 turns; 8.0 seconds give 32, the whole product
    // (a 16-bit product would wrap to 0).
    EXPECT_EQ(spell.ShortTimes[0], 4);
    EXPECT_EQ(spell.ShortTimes[1], 32);
    EXPECT_EQ(spell.Value228, 228);
    EXPECT_EQ(spell.NameTextId, 2100);
    EXPECT_EQ(spell.Value236, 236);
    // The first resource is loaded with flag 0x80000 added.
    ASSERT_EQ(engine.resources.size(), 3u);
    EXPECT_EQ(engine.resources[0].name, "Cast");
    // The engine is asked with 0x100 | 0x80000. The reference checked below also has bit 0, which
    // is set once it has a kind and is not part of the request.
    EXPECT_EQ(engine.resources[0].flags, 0x80100u);
    EXPECT_EQ(engine.resources[0].kind, 5);
    EXPECT_EQ(spell.FirstResource.Flags, 0x80101u);
    EXPECT_EQ(engine.resources[1].name, "Aura");
    EXPECT_EQ(engine.resources[2].name, "AuraStart");
    // The loads are "Cast", "Aura" and "AuraStart", so the start form of the second resource is
    // load 2.
    EXPECT_EQ(spell.SecondResource.UserWord1, HandleOfLoad(2));
    EXPECT_EQ(banks, (std::vector<std::string>{"GLOBAL\\|SPELLBANK", "GLOBAL\\|SECOND"}));
}

TEST_F(DefinitionBuildersTest, ShortTimesStayWithinSixteenBits)
{
    globals.values.SetValue(kVariableGameTicksPerSecond, 8192);
    UmbrexSpellType spell;
    spell.Build(Callback(kUmbrexSpellFlagCount, UmbrexSpellStored()).data(), nullptr);
    EXPECT_EQ(spell.ShortTimes[0], 8192);   // 1.0 second
    EXPECT_EQ(spell.ShortTimes[1], 65535);  // 8.0 seconds: 65,536 turns, kept at the most the field holds
    // The variable is stored unsigned but converted as signed: -4 turns a second for 1.0 second
    // would give -4, which is held at 0 and not wrapped to 65532.
    globals.values.SetValue(kVariableGameTicksPerSecond, uint32_t(-4));
    // Building again into the same object must overwrite the 8192 left by the first build.
    spell.Build(Callback(kUmbrexSpellFlagCount, UmbrexSpellStored()).data(), nullptr);
    EXPECT_EQ(spell.ShortTimes[0], 0);
}

// ---- the other kinds' records ---------------------------------------------------

TEST_F(DefinitionBuildersTest, TheOtherKindsKeepTheirIdsOrderKeysAndChecksums)
{
    {
        const std::vector<uint8_t> record =
            Callback(kDoorFlagCount, RecordBytes(wd::kDoorSize).U8(wd::kDoorIdAt, 3).U8(wd::kDoorOrderAt, 4));
        DoorTypeData door;
        door.Build(record.data(), &engine);
        EXPECT_EQ(door.TypeId, 3);
        EXPECT_EQ(door.OrderKey, 4);
        // The checksum is the sum of the record's bytes: the flag words give one each, and the id
        // 3 and order key 4 add 7. The other kinds below follow the same sum, so setting another
        // byte in a record changes its expected number.
        EXPECT_EQ(door.DefinitionChecksum, uint32_t(kDoorFlagCount + 7));
    }
    {
        const std::vector<uint8_t> record =
            Callback(kTrapFlagCount, RecordBytes(wd::kTrapSize).U8(wd::kTrapIdAt, 5).U8(wd::kTrapOrderAt, 6));
        TrapTypeData trap;
        trap.Build(record.data(), &engine);
        EXPECT_EQ(trap.TypeId, 5);
        EXPECT_EQ(trap.OrderKey, 6);
        EXPECT_EQ(trap.DefinitionChecksum, uint32_t(kTrapFlagCount + 11));
    }
    {
        ObjectTypeData object;
        object.Build(Callback(kObjectFlagCount, RecordBytes(wd::kObjectSize).U8(wd::kObjectIdAt, 8)).data(), &engine);
        EXPECT_EQ(object.TypeId, 8);
        EXPECT_EQ(object.DefinitionChecksum, uint32_t(kObjectFlagCount + 8));
        ShotTypeData shot;
        shot.Build(Callback(kShotFlagCount, RecordBytes(wd::kShotSize).U8(wd::kShotIdAt, 9)).data(), &engine);
        EXPECT_EQ(shot.TypeId, 9);
        EXPECT_EQ(shot.DefinitionChecksum, uint32_t(kShotFlagCount + 9));
    }
    {
        CreatureTypeData creature;
        // A creature stores two ids. Both are kept, and the own-id bit in its type flags makes
        // GetTypeId answer 30 in place of the base id 2.
        creature.Build(Callback(kCreatureFlagCount, RecordBytes(wd::kCreatureSize)
                                                        .U8(wd::kCreatureBaseIdAt, 2)
                                                        .U8(wd::kCreatureOwnIdAt, 30)
                                                        .U8(wd::kCreatureOrderAt, 5)
                                                        .U32(wd::kCreatureTypeFlagsAt, kCreatureTypeFlagOwnId | 1))
                           .data(),
                       nullptr, &engine);
        EXPECT_EQ(creature.TypeId, 2);
        EXPECT_EQ(creature.AlternateTypeId, 30);
        EXPECT_EQ(creature.OrderKey, 5);
        EXPECT_EQ(creature.TypeFlags, kCreatureTypeFlagOwnId | 1);
        EXPECT_EQ(creature.GetTypeId(), 30);
        // After the ids and the order key, the 1 and the 8 are the bytes of the type flags: the
        // plain bit and the own-id bit.
        EXPECT_EQ(creature.DefinitionChecksum, uint32_t(kCreatureFlagCount + 2 + 30 + 5 + 1 + 8));
    }
    // The engine was passed to all five builds, so an empty list shows that none of them asked it
    // for a resource with these records.
    EXPECT_TRUE(engine.resources.empty());
}

} // namespace
