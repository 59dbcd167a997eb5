// A creature's personal name and its name and information texts, formatted
// from the sample English language's rows: the row and its variables by
// the creature's player, the activity and mood, the level boss's name by
// level number and game mode, the localized names, and the 512-character
// buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "fixtures/TempDir.h"
#include "game/things/ThingTestSupport.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

using namespace thingtest;

namespace {

// The tests compare whole formatted strings, so wording, variables and their order are checked
// together. SetUp opens the text system on a generated language folder and gives the soldier type
// its name row and wage; Named then makes a creature with fixed name, blood group, gold and work
// values. NameOf and InfoOf format into a local buffer and return the result. A test varies the
// owner, type flags, state or settings between calls, since the text is formed anew each time.
constexpr uint8_t kNamedByLevel = 29;
constexpr uint16_t kTypeNameRow = 2868;    // "Morthag" in the sample language
constexpr uint16_t kNameIndex = 21;        // "Skix" in the names table
constexpr uint8_t kBloodGroup = 2;         // "Green"
constexpr int32_t kBufferLength = 512;     // the name and information buffers
constexpr int32_t kLanguageLocalizedNames = 17;

// Puts the settings a test changes back as they were.
class SettingsGuard {
public:
    SettingsGuard()
        : m_mode(GetSettings().Game.GameMode),
          m_level(GetSettings().Player.LevelNumber),
          m_language(GetSettings().Player.Language)
    {
    }
    ~SettingsGuard()
    {
        GetSettings().Game.GameMode = m_mode;
        GetSettings().Player.LevelNumber = m_level;
        GetSettings().Player.Language = m_language;
    }
    // A copy would write the saved values back a second time when it is destroyed.
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    int32_t m_mode;
    uint8_t m_level;
    uint16_t m_language;
};

class Names : public ThingWorld {
protected:
    // The language folder is made once: the tests only read it.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<fixtures::TempDir>();
        // A result of 0 means success. On failure the reason is kept in s_why, and each test then
        // reports it from SetUp.
        s_made = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_dir->Path()) / "English",
                                                  tools::kDefaultFontFolder, &s_why) == 0;
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    // The text system takes the language name from a function, not from a string.
    static const char* English() { return "English"; }

    void SetUp() override
    {
        ThingWorld::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(s_made) << s_why;
        // The folder and the language name have to be in place before the text system is opened,
        // as opening reads from them.
        SetTextFolder(s_dir->Path().c_str());
        SetTextLanguageNameSource(English);
        ASSERT_EQ(OpenTextSystem(), 1);
        CreatureTypeData& soldier = world->creatureTypes[kSoldier];
        soldier.NameTextId = kTypeNameRow;
        soldier.Pay = 75;
        soldier.UnhappyThreshold = 1000;   // content while no anger builds
    }
    void TearDown() override
    {
        // The text system is closed before its folder and name source are taken away.
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        ThingWorld::TearDown();
    }

    CCreature* Named(uint16_t owner, uint8_t type = kSoldier)
    {
        CCreature* c = Creature(owner, Centre(4), Centre(4), 0, type);
        if (c) {
            c->NameIndex = kNameIndex;
            c->BloodGroupIndex = kBloodGroup;
            c->GoldHeld = 250;
            c->WorkModifier = 4096;
            // With a modifier of 4096 this makes 6144, one and a half times the full rate, and the
            // name shows 151.
            c->WorkEnhancement = 2048;
        }
        return c;
    }
    static std::u16string NameOf(CCreature& c)
    {
        // The text is copied into the returned string before this buffer goes out of scope.
        char16_t buffer[kBufferLength];
        return c.GetName(buffer);
    }
    static std::u16string InfoOf(CCreature& c)
    {
        char16_t buffer[kBufferLength];
        return c.GetInfoText(buffer);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the settings come back
    // even when an assertion ends a test early.
    SettingsGuard settings;
    static std::unique_ptr<fixtures::TempDir> s_dir;
    static bool s_made;
    static std::string s_why;
};

std::unique_ptr<fixtures::TempDir> Names::s_dir;
bool Names::s_made = false;
std::string Names::s_why;

} // namespace

TEST_F(Names, TheRowAndItsVariablesFollowTheCreaturesPlayer)
{
    struct Case {
        const char* what;
        uint16_t owner;
        bool reaper;
        std::u16string name;
        std::u16string info;
    };
    // Only the player's own creature shows activity, mood and details. The reaper flag changes the
    // text for the local player alone; another player's creature gives an empty text either way.
    const Case cases[] = {
        {"hero", hero, false, u"Skix the Morthag", u"Skix the Morthag"},
        {"neutral", neutral, false, u"Morthag", u"Morthag"},
        {"own reaper", local, true, u"Morthag: the reaper of the dungeon", u"Morthag: the reaper of the dungeon"},
        {"own", local, false, u"Skix the Morthag: Idle (Content, works at 151)",
         u"Skix the Morthag\nBlood: Green  Wage: 75  Gold: 250"},
        {"another player's", enemy, false, u"", u""},
        {"another player's reaper", enemy, true, u"", u""},
    };
    for (const Case& c : cases) {
        uint32_t& flags = world->creatureTypes[kSoldier].TypeFlags;
        // The flag sits in the type, which all cases share, so it is set or cleared every time;
        // otherwise the reaper case would carry over into the next one.
        flags = c.reaper ? (flags | kCreatureTypeOneShotReaper) : (flags & ~kCreatureTypeOneShotReaper);
        CCreature* creature = Named(c.owner);
        ASSERT_NE(creature, nullptr);
        creature->State.CurrentState = 1;
        EXPECT_EQ(NameOf(*creature), c.name) << c.what;
        EXPECT_EQ(InfoOf(*creature), c.info) << c.what;
        things().DestroyCreature(creature->TagId);
    }
}

TEST_F(Names, TheOwnNameShowsTheActivityTheMoodAndTheWorkRate)
{
    CCreature* creature = Named(local);
    ASSERT_NE(creature, nullptr);
    struct Case {
        int32_t state;
        int32_t anger;
        int32_t modifier, enhancement;
        std::u16string name;
    };
    // The rate shown is (modifier + enhancement) * 100 / 4096, rounded down, plus 1. So 4095 gives
    // 99 + 1 = 100, and two zeros still read as 1. Anger 0, 1 and 2 read as Content, Unhappy and
    // Angry.
    const Case cases[] = {
        {209, 0, 4096, 0, u"Skix the Morthag: Stunned (Content, works at 101)"},
        {216, 1, 0, 0, u"Skix the Morthag: Knocked out (Unhappy, works at 1)"},
        {82, 2, 2048, 2048, u"Skix the Morthag: Sleeping (Angry, works at 101)"},
        // A state without an activity of its own reads as idle.
        {272, 0, 4095, 0, u"Skix the Morthag: Idle (Content, works at 100)"},
    };
    for (const Case& c : cases) {
        creature->State.CurrentState = c.state;
        creature->State.Anger.State = c.anger;
        creature->WorkModifier = c.modifier;
        creature->WorkEnhancement = c.enhancement;
        EXPECT_EQ(NameOf(*creature), c.name) << "state " << c.state;
    }
    // No wage and no gold read as 0.
    world->creatureTypes[kSoldier].Pay = 0;
    creature->GoldHeld = 0;
    EXPECT_EQ(InfoOf(*creature), u"Skix the Morthag\nBlood: Green  Wage: 0  Gold: 0");
}

TEST_F(Names, TheLevelBossIsNamedByTheLevelInSingleLevelsOnly)
{
    world->AddCreatureType(kNamedByLevel, 10).NameTextId = kTypeNameRow;
    // Named sets the usual name index here too, but for this type the text does not use it.
    CCreature* boss = Named(hero, kNamedByLevel);
    ASSERT_NE(boss, nullptr);
    struct Case {
        int32_t mode;
        uint8_t level;
        std::u16string name;
    };
    // Levels 6 and 7 share one name. Level 6 in mode 2 falls back to the general title, which
    // shows that the mode is checked as well as the level.
    const Case cases[] = {
        {1, 1, u"Gorbash the Morthag"},
        {1, 6, u"Thrune the Morthag"},
        {1, 7, u"Thrune the Morthag"},
        {1, 20, u"Varn the Morthag"},
        {1, 12, u"The Lord of the Land the Morthag"},   // a level without a boss name of its own
        {2, 6, u"The Lord of the Land the Morthag"},    // skirmish
    };
    for (const Case& c : cases) {
        GetSettings().Game.GameMode = c.mode;
        GetSettings().Player.LevelNumber = c.level;
        EXPECT_EQ(NameOf(*boss), c.name) << "mode " << c.mode << " level " << int(c.level);
    }
}

TEST_F(Names, TheLocalizedNamesAreReadWithLanguageSeventeenAndCutToThirtyOneCharacters)
{
    CCreature* creature = Named(hero);
    ASSERT_NE(creature, nullptr);
    char16_t saved[kLocalizedNameLength];
    // The table of localized names is global, so the row is saved here and put back at the end for
    // the tests that follow.
    std::copy_n(LocalizedCreatureNames[kNameIndex], kLocalizedNameLength, saved);
    // The row is zeroed first because the copy below brings three letters and no terminator.
    std::fill_n(LocalizedCreatureNames[kNameIndex], kLocalizedNameLength, u'\0');
    std::copy_n(u"Zed", 3, LocalizedCreatureNames[kNameIndex]);
    GetSettings().Player.Language = kLanguageLocalizedNames;
    EXPECT_EQ(NameOf(*creature), u"Zed the Morthag");
    // A name that fills its whole row has no terminator of its own.
    std::fill_n(LocalizedCreatureNames[kNameIndex], kLocalizedNameLength, u'A');
    // One place of the row is given up for the terminator, so the last letter is cut and the
    // reader does not run on into the next row.
    EXPECT_EQ(NameOf(*creature), std::u16string(kLocalizedNameLength - 1, u'A') + u" the Morthag");
    // Other languages read the names table.
    GetSettings().Player.Language = 9;
    EXPECT_EQ(NameOf(*creature), u"Skix the Morthag");
    std::copy_n(saved, kLocalizedNameLength, LocalizedCreatureNames[kNameIndex]);
}

TEST_F(Names, NothingIsWrittenPastTheBuffersFiveHundredAndTwelveCharacters)
{
    CCreature* creature = Named(local);
    ASSERT_NE(creature, nullptr);
    for (int32_t info = 0; info < 2; ++info) {
        // The 64 extra characters hold a marker that must survive, so a write past the 512th shows
        // up without damaging other memory.
        char16_t buffer[kBufferLength + 64];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        const char16_t* text = info ? creature->GetInfoText(buffer) : creature->GetName(buffer);
        ASSERT_EQ(text, buffer);
        // The terminator must also lie within the first 512 characters.
        EXPECT_NE(std::find(buffer, buffer + kBufferLength, u'\0'), buffer + kBufferLength);
        EXPECT_TRUE(std::all_of(buffer + kBufferLength, std::end(buffer), [](char16_t ch) { return ch == u'#'; }));
    }
    // Without a text table the texts are empty.
    CloseTextSystem();
    // The creature belongs to the local player and had a text before, so the empty result comes
    // from the missing table and not from the owner.
    EXPECT_EQ(NameOf(*creature), u"");
    EXPECT_EQ(InfoOf(*creature), u"");
}
