// The overhead icons: the nine tables, the health entries, the icon state
// and its 333 ms cadence, the job icons, the special index, the raised
// positions and the pulse colour.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/OverheadIcons.h"
#include "engine/PCEngineInterface.h"
#include "engine/UnlitProceduralMesh.h"
#include "tests/engine/WorldPrimitiveHarness.h"
#include "tools/SampleIcons.h"

namespace overheadicon_test {

// Registers itself as the engine's tile sink while it lives, so whatever a draw adds reaches the
// test. Dynamic primitives are kept and owned here. The destructor sets the sink to null rather
// than to an earlier one, so two instances must not overlap: a test that needs several lets one go
// out of scope before it makes the next.
struct IconTile : EngineTileSink {
    std::vector<CEngineDynamicPrimitive*> Dynamic;
    IconTile() { SetEngineTileSink(this); }
    ~IconTile() override
    {
        // Unregistering comes first, so nothing can be added to the list while it is being
        // released.
        SetEngineTileSink(nullptr);
        Clear();
    }
    void Clear()
    {
        for (auto* p : Dynamic)
            p->Destructor(1);
        // The pointers are dropped as soon as Destructor has run on them, because they must not be
        // used again. A test also calls Clear between two draws to count the second one alone.
        Dynamic.clear();
    }
    void AddDynamicPrimitive(CEngineDynamicPrimitive* p) override { Dynamic.push_back(p); }
    // Static primitives and lights are handed over as well, but no test looks at them, so they are
    // released on arrival instead of piling up.
    void AddStaticPrimitive(CEngineStaticPrimitive* p) override { p->Destructor(1); }
    void AddStaticLight(EngineLight* l) override { FreeEngineLight(l); }
    void AddThingLight(EngineLight* l) override { FreeEngineLight(l); }
    // Keeps the order in which the sprites were added, which matters to the test that reads the
    // first one. The pointers still belong to Dynamic and become invalid at the next Clear or when
    // the IconTile ends.
    std::vector<CEngineSprite*> Sprites() const
    {
        std::vector<CEngineSprite*> out;
        for (auto* p : Dynamic)
            if (auto* s = dynamic_cast<CEngineSprite*>(p))
                out.push_back(s);
        return out;
    }
    int32_t Rings() const
    {
        int32_t n = 0;
        // Each successful cast adds true as 1, so the sum is the number of ring meshes.
        for (auto* p : Dynamic)
            n += dynamic_cast<CEngineUnlitProceduralMesh*>(p) != nullptr;
        return n;
    }
};

// A front interface that answers every name with a handle of its own,
// except the names it is told to refuse.
struct IconLoader : CEngineInterface {
    // Names and Kinds grow together, one entry per request in request order. Refused requests are
    // recorded too, so the size of Names counts attempts and not successes.
    std::vector<std::string> Names;
    std::vector<int32_t> Kinds;
    std::vector<std::string> Refused;
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t, uint32_t* handle, int32_t,
                               int32_t) override
    {
        Names.push_back(name);
        Kinds.push_back(kind);
        // A refused name answers 0 and leaves the handle untouched. It still uses up a number: if
        // the second request is refused, the third gets handle 3.
        for (const std::string& r : Refused)
            if (r == name)
                return 0;
        *handle = uint32_t(Names.size());
        return 1;
    }
};

// The base case the tests start from: an unhurt creature of level 1 with no mood, need or special
// condition set here. Tests change only the facts they are about, so a new default here shifts the
// expected icons in many of them.
EngineIconFacts Creature(int32_t health = 100, int32_t maximum = 100)
{
    EngineIconFacts facts;
    facts.ShowHealth = true;
    facts.ThingKind = kEngineThingCreature;
    // The adaptor keeps its icon state by tag. Two draws with tag 40 continue one state, while a
    // new tag starts again from state 0.
    facts.Tag = 40;
    facts.Health = health;
    facts.MaxHealth = maximum;
    facts.Level = 1;
    facts.Position = CFixedVector{8192, 8192, 0};
    // Both positions are equal, so the creature stands still and its icon height depends on the
    // raise alone.
    facts.LastPosition = facts.Position;
    facts.OwnerColour[0] = 200;
    facts.OwnerColour[1] = 100;
    facts.OwnerColour[2] = 50;
    return facts;
}

TEST(OverheadIconTablesTest, EntriesLoadUnderTheirNames)
{
    IconLoader loader;
    // One picture is refused to show that a missing icon does not fail the whole set-up:
    // InitIconTables still succeeds and only that entry, number 1 of the mood table, stays
    // invalid.
    loader.Refused = {"Gui\\Moods\\SM-Sad"};
    CRenderAdaptor adaptor;
    ASSERT_TRUE(adaptor.InitIconTables(&loader, nullptr));
    int32_t total = 0;
    for (int32_t size : kIconTableSizes)
        total += size;
    // One request per table entry, with the refused one counted and not repeated.
    EXPECT_EQ(int32_t(loader.Names.size()), total);
    // The name may lie in the local buffer, which ends with the call, so it is copied into a
    // string before returning.
    const auto name = [](int32_t table, int32_t entry) {
        char buffer[64];
        return std::string(IconEntryName(table, entry, buffer, int32_t(sizeof buffer)));
    };
    // The health names count down as the entries go up: entry 0 is H-05 and entry 5 is H-00. The
    // level names count up from one, so entry 9 is SL-10.
    EXPECT_EQ(name(kIconHealth, 0), "Gui\\Moods\\H-05");
    EXPECT_EQ(name(kIconHealth, 5), "Gui\\Moods\\H-00");
    EXPECT_EQ(name(kIconLevelA, 0), "Gui\\Moods\\SL-01");
    EXPECT_EQ(name(kIconLevelB, 9), "Gui\\Moods\\SL-10");
    EXPECT_EQ(name(kIconNeeds, 5), "Gui\\Moods\\SJ-Mistreat");
    EXPECT_EQ(name(kIconJobs, 10), "Gui\\Moods\\SJ-Sulk");
    EXPECT_EQ(name(kIconWorkerJobs, 5), "Gui\\Moods\\SJ-Take_Crate");
    EXPECT_EQ(name(kIconSpecial, 10), "Gui\\Moods\\Objective-2");
    EXPECT_EQ(name(kIconMoney, 0), "Dollar");
    EXPECT_EQ(name(kIconMood, 3), "");   // outside its table
    EXPECT_EQ(loader.Kinds.back(), 6);    // the money mesh
    EXPECT_EQ(loader.Kinds.front(), 2);
    EXPECT_FALSE(adaptor.Tables[kIconMood][1].Valid);
    EXPECT_TRUE(adaptor.Tables[kIconMood][0].Valid);
    // Special entries 0, 6 and 10 are twice the size of entry 1, 8192 against 4096.
    EXPECT_EQ(adaptor.Tables[kIconSpecial][0].SizeX, 8192);
    EXPECT_EQ(adaptor.Tables[kIconSpecial][6].SizeX, 8192);
    EXPECT_EQ(adaptor.Tables[kIconSpecial][10].SizeY, 8192);
    EXPECT_EQ(adaptor.Tables[kIconSpecial][1].SizeX, 4096);
    // Releasing must clear both the entries and the Loaded flag, otherwise a later draw would take
    // the old handles for valid ones.
    adaptor.ReleaseIconTables();
    EXPECT_FALSE(adaptor.Tables[kIconMood][0].Valid);
    EXPECT_FALSE(adaptor.Loaded);
}

TEST(OverheadIconTablesTest, TheSampleSetHoldsEveryTexturedEntryOnce)
{
    std::set<std::string> names;
    std::set<std::vector<uint16_t>> pictures;
    for (const tools::SampleIcon& icon : tools::SampleIconPictures()) {
        // The second member of the insert result is false for a duplicate, so a repeated name
        // fails here, and a repeated picture fails on the next line even if its name is new.
        EXPECT_TRUE(names.insert(icon.name).second) << icon.name;
        EXPECT_TRUE(pictures.insert(icon.image.samples).second) << icon.name << " looks like another";
        EXPECT_EQ(icon.image.width, tools::kSampleIconSize);
    }
    for (int32_t table = 0; table < kIconTableCount; ++table) {
        // The money entry is loaded as a mesh, so it has no picture in the sample set.
        if (table == kIconMoney)
            continue;
        for (int32_t entry = 0; entry < kIconTableSizes[table]; ++entry) {
            char buffer[64];
            const std::string name = IconEntryName(table, entry, buffer, int32_t(sizeof buffer));
            // The sample names carry the file ending, while IconEntryName gives the bare resource
            // name.
            EXPECT_EQ(names.count(name + ".png"), 1u) << name;
        }
    }
}

// The expected entries fit 1 + 4 * health / maximum, cut to 0..5, with a maximum below 1 taken as
// 1. For example 25 of 100 gives 2, 99 of 100 gives 4, and -60 of 100 gives -1, which becomes 0.
// The largest health value must still end at 5 and not wrap round in the multiplication. A
// creature out of the world gets 0 whatever its health.
TEST(OverheadIconRulesTest, HealthEntries)
{
    const struct {
        int32_t health, maximum;
        bool outOfWorld;
        int32_t entry;
    } cases[] = {
        {100, 100, false, 5}, {25, 100, false, 2}, {0, 100, false, 1},  {99, 100, false, 4},
        {-60, 100, false, 0}, {500, 100, false, 5}, {3, 0, false, 5},   {0, -4, false, 1},
        {2147483647, 1, false, 5}, {100, 100, true, 0},
    };
    for (const auto& c : cases) {
        EngineIconFacts facts = Creature(c.health, c.maximum);
        facts.OutOfWorld = c.outOfWorld;
        EXPECT_EQ(CRenderAdaptor::HealthEntry(facts), c.entry) << c.health << "/" << c.maximum;
    }
    // Flag 0x200000 is a creature's: a door with it shows its health.
    EngineIconFacts door = Creature(50, 100);
    door.ThingKind = kEngineThingDoor;
    door.OutOfWorld = true;
    EXPECT_EQ(CRenderAdaptor::HealthEntry(door), 3);
}

// The checks have an order, and the cases prove it by also setting the flag that comes next: out
// of the world with unconscious gives 1, not 2. The player-one test comes before them, so without
// an objective it answers -1 even when OutOfWorld is set. Role 0 is a real role with entry 7, so
// the default ObjectiveRole has to be a different value.
TEST(OverheadIconRulesTest, SpecialIndex)
{
    struct Case {
        const char* name;
        void (*set)(EngineIconFacts&);
        int32_t entry;
    } const cases[] = {
        {"nothing", [](EngineIconFacts&) {}, -1},
        {"player one, no objective", [](EngineIconFacts& f) { f.OfPlayerOne = true; f.OutOfWorld = true; }, -1},
        {"objective role 2", [](EngineIconFacts& f) { f.OfPlayerOne = true; f.ObjectiveRole = 2; }, 8},
        {"objective role 3", [](EngineIconFacts& f) { f.OfPlayerOne = true; f.ObjectiveRole = 3; }, 9},
        {"objective role 0", [](EngineIconFacts& f) { f.OfPlayerOne = true; f.ObjectiveRole = 0; }, 7},
        {"out of the world", [](EngineIconFacts& f) { f.OutOfWorld = true; f.Unconscious = true; }, 1},
        {"unconscious", [](EngineIconFacts& f) { f.Unconscious = true; f.StateFlag4000 = true; }, 2},
        {"leaving", [](EngineIconFacts& f) { f.StateFlag4000 = true; f.Afraid = true; }, 3},
        {"afraid", [](EngineIconFacts& f) { f.Afraid = true; f.FifthTest = true; }, 4},
        {"fifth test", [](EngineIconFacts& f) { f.FifthTest = true; }, 5},
    };
    for (const Case& c : cases) {
        // Fresh facts for each case, so no flag leaks into the next one.
        EngineIconFacts facts = Creature();
        c.set(facts);
        EXPECT_EQ(CRenderAdaptor::SpecialIndex(facts), c.entry) << c.name;
    }
}

// The job kind picks the icon. Kind 3 looks further at RoomJobState, and kind 16 at State, where
// 143 gives entry 7 and 142 gives entry 6. Kinds 1 and 21, and kind 3 with room state 23, have no
// job icon and fall back to the level table.
TEST(OverheadIconRulesTest, EveryJobIcon)
{
    const struct {
        int32_t kind, state, roomState;
        int32_t table, entry;
    } cases[] = {
        {3, 0, 13, kIconWorkerJobs, 0}, {3, 0, 14, kIconWorkerJobs, 0}, {3, 0, 25, kIconWorkerJobs, 0},
        {3, 0, 26, kIconWorkerJobs, 0}, {3, 0, 39, kIconWorkerJobs, 0}, {3, 0, 15, kIconWorkerJobs, 1},
        {3, 0, 20, kIconWorkerJobs, 1}, {3, 0, 21, kIconWorkerJobs, 2}, {3, 0, 22, kIconWorkerJobs, 2},
        {3, 0, 27, kIconWorkerJobs, 4}, {3, 0, 29, kIconWorkerJobs, 4}, {3, 0, 30, kIconWorkerJobs, 6},
        {3, 0, 31, kIconWorkerJobs, 6}, {3, 0, 33, kIconWorkerJobs, 6}, {3, 0, 32, kIconWorkerJobs, 5},
        {3, 0, 34, kIconWorkerJobs, 5}, {3, 0, 37, kIconWorkerJobs, 5}, {3, 0, 40, kIconWorkerJobs, 7},
        {3, 0, 41, kIconWorkerJobs, 7}, {3, 0, 42, kIconWorkerJobs, 8}, {3, 0, 44, kIconWorkerJobs, 8},
        {3, 0, 46, kIconWorkerJobs, 8}, {3, 0, 45, kIconWorkerJobs, 9}, {3, 0, 23, kIconLevelB, 2},
        {4, 0, 0, kIconJobs, 1},        {5, 0, 0, kIconJobs, 2},        {8, 0, 0, kIconNeeds, 1},
        {9, 0, 0, kIconNeeds, 2},       {10, 0, 0, kIconMood, 1},       {11, 0, 0, kIconJobs, 5},
        {12, 0, 0, kIconJobs, 4},       {13, 0, 0, kIconJobs, 3},       {15, 0, 0, kIconJobs, 8},
        {16, 143, 0, kIconJobs, 7},     {16, 142, 0, kIconJobs, 6},     {17, 0, 0, kIconJobs, 9},
        {20, 0, 0, kIconNeeds, 4},      {1, 0, 0, kIconLevelB, 2},      {21, 0, 0, kIconLevelB, 2},
    };
    for (const auto& c : cases) {
        EngineIconFacts facts = Creature();
        // Level 3 makes the fallback visible: its entry is the level minus one, so 2.
        facts.Level = 3;
        facts.JobKind = c.kind;
        facts.State = c.state;
        facts.RoomJobState = c.roomState;
        // Both start at -1, so an output that JobIcon leaves unset fails the comparison.
        int32_t table = -1;
        int32_t entry = -1;
        CRenderAdaptor::JobIcon(facts, table, entry);
        EXPECT_EQ(table, c.table) << c.kind << " " << c.roomState;
        EXPECT_EQ(entry, c.entry) << c.kind << " " << c.roomState;
    }
    EngineIconFacts counting = Creature();
    counting.JobKind = 4;
    // The flag changes the icon of job kind 4 from entry 1 to entry 0.
    counting.CountingBelowThreshold = true;
    int32_t table = -1;
    int32_t entry = -1;
    CRenderAdaptor::JobIcon(counting, table, entry);
    EXPECT_EQ(table, kIconJobs);
    EXPECT_EQ(entry, 0);
}

// State 0 is the hub: it leads to 4 for a special icon, 1 for a mood and 3 otherwise, while a hero
// and a worker in state 6, 12 or 50 stay at 0. State 1 goes on to 2 with a need and to 3 without
// one. States 2, 3 and 4 return to 0, so an unconscious creature alternates between 4 and 0.
TEST(OverheadIconRulesTest, IconStates)
{
    struct Case {
        const char* name;
        void (*set)(EngineIconFacts&);
        int32_t from, to;
    } const cases[] = {
        {"special", [](EngineIconFacts& f) { f.Unconscious = true; }, 0, 4},
        {"hero", [](EngineIconFacts& f) { f.HeroSide = true; f.HasMood = true; }, 0, 0},
        {"worker digging", [](EngineIconFacts& f) { f.Worker = true; f.State = 6; }, 0, 0},
        {"worker state 12", [](EngineIconFacts& f) { f.Worker = true; f.State = 12; }, 0, 0},
        {"worker state 50", [](EngineIconFacts& f) { f.Worker = true; f.State = 50; }, 0, 0},
        {"worker state 13", [](EngineIconFacts& f) { f.Worker = true; f.State = 13; }, 0, 3},
        {"moody", [](EngineIconFacts& f) { f.HasMood = true; }, 0, 1},
        {"no mood", [](EngineIconFacts&) {}, 0, 3},
        {"need", [](EngineIconFacts& f) { f.HasNeed = true; }, 1, 2},
        {"no need", [](EngineIconFacts&) {}, 1, 3},
        {"from 2", [](EngineIconFacts& f) { f.HasMood = true; }, 2, 0},
        {"from 3", [](EngineIconFacts&) {}, 3, 0},
        {"from 4", [](EngineIconFacts& f) { f.Unconscious = true; }, 4, 0},
    };
    for (const Case& c : cases) {
        EngineIconFacts facts = Creature();
        c.set(facts);
        EXPECT_EQ(CRenderAdaptor::NextIconState(facts, c.from), c.to) << c.name;
    }
}

class OverheadIconTest : public worldharness::WorldPrimitiveWorld {
protected:
    void SetUp() override
    {
        WorldPrimitiveWorld::SetUp();
        ASSERT_TRUE(adaptor.InitIconTables(&loader, nullptr));
    }
    // Draws one frame of icons at the given millisecond. What it adds goes to the IconTile in
    // scope, so a test makes one before calling this.
    void Show(const EngineIconFacts& facts, uint32_t now)
    {
        ThingPlacement frame;
        adaptor.AddOverheadIcons(engine, facts, frame, now, settings);
    }
    // Declared before the adaptor, so it is destroyed after it. Nothing is refused here, so the
    // tables load in full.
    IconLoader loader;
    CRenderAdaptor adaptor;
    CPCEngineInterface engine;
    ThingRenderSettings settings;
};

TEST_F(OverheadIconTest, TheIconStateChangesAtMostEvery333Milliseconds)
{
    IconTile tile;
    EngineIconFacts facts = Creature();
    facts.HasMood = true;
    facts.HasNeed = true;
    // The first draw of a tag changes its state at once, here from 0 to 1. The next change is due
    // 333 ms later, so 1332 is still too early and 1333 is the first moment that counts.
    Show(facts, 1000);
    EXPECT_EQ(adaptor.StateOf(40).State, 1);
    Show(facts, 1200);
    Show(facts, 1332);
    EXPECT_EQ(adaptor.StateOf(40).State, 1);
    Show(facts, 1333);
    EXPECT_EQ(adaptor.StateOf(40).State, 2);
    Show(facts, 1666);
    EXPECT_EQ(adaptor.StateOf(40).State, 0);
    // Each creature keeps its own state.
    EngineIconFacts other = facts;
    other.Tag = 41;
    Show(other, 1700);
    EXPECT_EQ(adaptor.StateOf(41).State, 1);
    EXPECT_EQ(adaptor.StateOf(40).State, 0);
}

TEST_F(OverheadIconTest, ALevelIconShowsItsRingAndAMoodIconDoesNot)
{
    IconTile tile;
    EngineIconFacts facts = Creature();
    facts.HeroSide = true;
    // Half of the full value 2048, so the ring is drawn as two sectors.
    facts.RingValue = 1024;
    Show(facts, 0);
    EXPECT_EQ(tile.Sprites().size(), 2u);  // health and level
    EXPECT_EQ(tile.Rings(), 2);            // filled part and the rest
    tile.Clear();
    facts.HeroSide = false;
    facts.HasMood = true;
    // A new tag is needed because the clock has not moved: tag 40 had its change at time 0 and
    // would stay in the level state for another 333 ms.
    facts.Tag = 50;
    Show(facts, 0);
    EXPECT_EQ(tile.Sprites().size(), 2u);  // health and mood
    EXPECT_EQ(tile.Rings(), 0);
    // A full ring has no second sector.
    tile.Clear();
    facts = Creature();
    facts.HeroSide = true;
    facts.Tag = 51;
    facts.RingValue = 2048;
    Show(facts, 0);
    EXPECT_EQ(tile.Rings(), 1);
}

TEST_F(OverheadIconTest, EntriesOutsideTheirTablesDrawNothing)
{
    IconTile tile;
    EngineIconFacts facts = Creature();
    facts.HasMood = true;
    // The mood table has no entry 3, so the mood icon is dropped while the health icon is still
    // drawn.
    facts.Mood = 3;
    Show(facts, 0);
    EXPECT_EQ(tile.Sprites().size(), 1u);  // health only
    tile.Clear();
    facts = Creature();
    facts.Tag = 60;
    facts.HeroSide = true;
    // Level 11 asks for entry 10, one past the last level icon.
    facts.Level = 11;
    Show(facts, 0);
    EXPECT_EQ(tile.Sprites().size(), 1u);
}

// Counts sprites only, so each number is the sum of what is shown: the health icon, the icon of
// the current state, and a further one for a flagged creature or an objective. ShowHealth set to
// false removes the state icon as well, not just the health.
TEST_F(OverheadIconTest, WhoShowsWhichIcons)
{
    struct Case {
        const char* name;
        void (*set)(EngineIconFacts&);
        size_t sprites;
    } const cases[] = {
        {"hidden", [](EngineIconFacts& f) { f.ShowHealth = false; }, 0},
        {"special display: no health",
         [](EngineIconFacts& f) {
             f.HasSpecialDisplay = true;
             f.SpecialDisplay.Valid = true;
         },
         1},
        {"picked up: no health", [](EngineIconFacts& f) { f.PickedUpNotInHand = true; f.HeroSide = true; }, 1},
        {"slapped", [](EngineIconFacts& f) { f.SlapCount = 2; }, 2},
        {"flagged", [](EngineIconFacts& f) { f.FlaggedByLocalPlayer = true; f.HeroSide = true; }, 3},
        {"objective", [](EngineIconFacts& f) { f.OfPlayerOne = true; f.ObjectiveRole = 1; }, 3},
        {"door", [](EngineIconFacts& f) { f.ThingKind = kEngineThingDoor; }, 1},
        {"trap", [](EngineIconFacts& f) { f.ThingKind = kEngineThingTrap; }, 1},
    };
    // Each case takes its own tag, so it starts at state 0 and is not held back by the cadence of
    // the case before it.
    uint16_t tag = 100;
    for (const Case& c : cases) {
        IconTile tile;
        EngineIconFacts facts = Creature();
        facts.Tag = tag++;
        c.set(facts);
        Show(facts, 0);
        EXPECT_EQ(tile.Sprites().size(), c.sprites) << c.name;
    }
}

// A creature is raised by its height plus level * 1536 / 10 rounded down, so 153 at level 1 and
// 1536 at level 10. Job 15 adds 640, the off-map test another 768 and the objective test 128. A
// trap of height 100 gets 612 and a door 2148, in both cases the height plus a fixed amount.
TEST_F(OverheadIconTest, IconsAreRaisedAboveTheThing)
{
    const struct {
        const char* name;
        int32_t kind, height, level, job;
        bool offMap, objectiveTest, doorRaised;
        int32_t raise;
    } cases[] = {
        {"creature level 1", kEngineThingCreature, 2000, 1, 0, false, false, false, 2000 + 153},
        {"creature level 10", kEngineThingCreature, 2000, 10, 0, false, false, false, 2000 + 1536},
        {"job 15", kEngineThingCreature, 0, 1, 15, false, false, false, 153 + 640},
        {"job 15 off", kEngineThingCreature, 0, 1, 15, true, false, false, 153 + 640 + 768},
        {"objective test", kEngineThingCreature, 0, 1, 0, false, true, false, 153 + 128},
        {"trap", kEngineThingTrap, 100, 1, 0, false, false, false, 612},
        {"door", kEngineThingDoor, 100, 1, 0, false, false, false, 2148},
        {"raised door", kEngineThingDoor, 100, 1, 0, false, false, true, 4348},
    };
    uint16_t tag = 200;
    for (const auto& c : cases) {
        IconTile tile;
        EngineIconFacts facts = Creature();
        facts.Tag = tag++;
        facts.ThingKind = c.kind;
        facts.Height = c.height;
        facts.Level = c.level;
        facts.JobKind = c.job;
        facts.OffMapElementTest = c.offMap;
        facts.ObjectiveTest = c.objectiveTest;
        facts.DoorRaised = c.doorRaised;
        Show(facts, 0);
        EXPECT_EQ(adaptor.IconHeightOffset, c.raise) << c.name;
        const auto sprites = tile.Sprites();
        ASSERT_FALSE(sprites.empty()) << c.name;
        // Engine z points down, so a raise becomes a negative z, with 4096 units to one tile: 2153
        // gives about -0.526.
        EXPECT_FLOAT_EQ(sprites[0]->Position.z, -float(c.raise) / 4096.0f) << c.name;
        // A quarter size, half that with the small-icon flag.
        EXPECT_FLOAT_EQ(sprites[0]->Width, 0.25f) << c.name;
    }
    // Made only after the loop, because the tiles inside it set the sink to null when they end.
    IconTile tile;
    EngineIconFacts small = Creature();
    small.IconSizeSmall = true;
    small.Tag = 300;
    Show(small, 0);
    ASSERT_FALSE(tile.Sprites().empty());
    EXPECT_FLOAT_EQ(tile.Sprites()[0]->Width, 0.125f);
    // The scale stays at 1024, a quarter of 4096, so the halving shows in the sprite's width and
    // not in IconScale.
    EXPECT_EQ(adaptor.IconScale, 1024);
}

TEST_F(OverheadIconTest, ThePulseCounterStepsEvery333Milliseconds)
{
    IconTile tile;
    EngineIconFacts facts = Creature();
    facts.HeroSide = true;
    facts.CyclingColours = true;
    // Each colour's red is ten times its index, so PulseColour tells which of the eight was used.
    for (int32_t i = 0; i < 8; ++i)
        facts.CycleColours[i][0] = uint8_t(10 * i);
    Show(facts, 0);
    EXPECT_EQ(adaptor.PulseCounter, 1);
    EXPECT_EQ(adaptor.PulseColour[0], 10);
    // After 7 the counter goes back to 1 and not to 0, so colour 0 does not appear in this run.
    const int32_t expected[] = {2, 3, 4, 5, 6, 7, 1, 2};
    for (int32_t step = 0; step < 8; ++step) {
        Show(facts, uint32_t(333 * (step + 1)));
        EXPECT_EQ(adaptor.PulseCounter, expected[step]) << step;
        EXPECT_EQ(adaptor.PulseColour[0], 10 * expected[step]) << step;
    }
    // Only 100 ms after the last step, so the counter must hold.
    Show(facts, 333 * 8 + 100);
    EXPECT_EQ(adaptor.PulseCounter, 2);
}

TEST_F(OverheadIconTest, AFlashingCreaturesColourRisesAndFallsInEachWindow)
{
    IconTile tile;
    EngineIconFacts facts = Creature();
    facts.HeroSide = true;
    facts.Flash = true;
    facts.OwnerColour[0] = 200;
    Show(facts, 0);  // the window 0 .. 333 begins
    // The values fit a whole percentage of the window, at * 100 / 333, that rises to 50 and falls
    // again, with 50 standing for the full colour. At 83 it is 24, so 200 * 24 / 50 = 96. At 250
    // it is 75, which mirrors to 25 and gives 100. The times stay below 333, because a later draw
    // would begin a new window.
    const struct {
        uint32_t at;
        uint8_t red;
    } cases[] = {{0, 0}, {83, 96}, {166, 196}, {250, 100}, {332, 4}};
    for (const auto& c : cases) {
        Show(facts, c.at);
        EXPECT_EQ(adaptor.PulseColour[0], c.red) << c.at;
    }
}

} // namespace overheadicon_test
