/*
 * Tests the saved-game list against real files in a temporary folder. The tests write files with
 * chosen names and times, call Load with a folder, a pattern and a dated flag, then read the
 * entries back as bytes or as wide text. An entry is the file name, followed in a dated list by
 * the date and the time, with code 2 between the fields. Expected clock times hold only while a
 * SaveListZone is alive. The shared list outlives its test, so that test empties it again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"
#include "game/gui/SaveGameList.h"

namespace {

// Fixes the local time zone for one test (UTC+1, no summer time), so that the
// listed dates and times do not depend on the machine.
class SaveListZone {
public:
    SaveListZone()
    {
        // The text is copied because setenv may overwrite what getenv points to. m_had keeps an
        // unset TZ apart from an empty one, so that the destructor restores the right case.
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        // POSIX counts the offset westwards, so "UTC-1" is one hour ahead of UTC: 10:00 UTC is
        // listed as 11:00.
        setenv("TZ", "UTC-1", 1);
        tzset();
    }
    ~SaveListZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// Writes a file and sets its last-write time (seconds since 1970).
void WriteSaveListFile(const std::string& path, int64_t seconds)
{
    // A failed ASSERT leaves only this helper; the calling test runs on and meets the missing file
    // later.
    ASSERT_TRUE(fixtures::WriteFileBytes(path, "x", 1));
    timeval times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_usec = 0;
    // utimes takes the access time first and the last-write time second; both get the same value.
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Keeps the low byte of each unit, which is enough for the ASCII names compared here; null gives
// an empty string.
std::string SaveListNarrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(char(*text));
    return out;
}

// 2024-01-01 (a Monday) 10:00:00 UTC.
constexpr int64_t kSaveListMonday = 1704103200;
constexpr int64_t kSaveListDay = 86400;

} // namespace

TEST(SaveGameListTest, DatedListPutsTheNewestFirstAndUndatedKeepsFolderOrder)
{
    SaveListZone zone;
    fixtures::TempDir dir;
    WriteSaveListFile(dir.File("a.sav"), kSaveListMonday + 2 * kSaveListDay);     // Wednesday
    WriteSaveListFile(dir.File("b.SAV"), kSaveListMonday);                        // Monday
    // One day and 3661 seconds after Monday 10:00:00 UTC is Tuesday 11:01:01 UTC, listed as
    // 12:01:01 on 02/01/2024.
    WriteSaveListFile(dir.File("c.sav"), kSaveListMonday + kSaveListDay + 3661);  // Tuesday
    WriteSaveListFile(dir.File("notes.txt"), kSaveListMonday);

    SaveGameList list;
    ASSERT_EQ(list.Load(dir.Path().c_str(), "*.sav", 1), SaveGameList::kRead);
    ASSERT_EQ(list.GetCount(), 3);
    // The literals are split after \x02 because a hex escape takes in all the hex digits that
    // follow it, here those of the date.
    EXPECT_EQ(std::string(list.GetEntry(0)), "a.sav\x02" "03/01/2024\x02" "11:00:00");
    EXPECT_EQ(std::string(list.GetEntry(1)), "c.sav\x02" "02/01/2024\x02" "12:01:01");
    EXPECT_EQ(std::string(list.GetEntry(2)), "b.SAV\x02" "01/01/2024\x02" "11:00:00");
    EXPECT_EQ(list.GetEntry(3), nullptr);
    EXPECT_EQ(list.GetEntry(-1), nullptr);
    EXPECT_EQ(uint8_t(list.GetPacked().back()), kSaveListEnd);

    EXPECT_EQ(SaveListNarrow(SaveGameList::GetNameField(list.GetEntryName(1))), "c.sav");
    EXPECT_EQ(list.GetEntryName(3), nullptr);

    // Loading again replaces the old entries: the count stays 3 instead of growing to 6, and the
    // names now come without date and time.
    ASSERT_EQ(list.Load(dir.Path().c_str(), "*.sav", 0), SaveGameList::kRead);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(std::string(list.GetEntry(0)), "a.sav");
    EXPECT_EQ(std::string(list.GetEntry(1)), "b.SAV");
    EXPECT_EQ(std::string(list.GetEntry(2)), "c.sav");

    list.FreeData();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetEntry(0), nullptr);
}

TEST(SaveGameListTest, HiddenFilesFoldersAndUnplainNamesAreLeftOut)
{
    fixtures::TempDir dir;
    WriteSaveListFile(dir.File(".hidden.sav"), kSaveListMonday);
    ASSERT_EQ(::mkdir(dir.File("folder.sav").c_str(), 0755), 0);
    WriteSaveListFile(dir.File("tab\tname.sav"), kSaveListMonday);
    WriteSaveListFile(dir.File("\xC3\xA9t\xC3\xA9.sav"), kSaveListMonday);   // "été": in the code page
    WriteSaveListFile(dir.File("\xE4\xB8\xAD.sav"), kSaveListMonday);        // no byte in the code page
    WriteSaveListFile(dir.File("\xC3\xBF.sav"), kSaveListMonday);            // 255 ends the list
    WriteSaveListFile(dir.File("ro.sav"), kSaveListMonday);
    // A save without write permission must still be listed.
    ASSERT_EQ(::chmod(dir.File("ro.sav").c_str(), 0444), 0);

    fixtures::LogCapture logs;
    SaveGameList list;
    ASSERT_EQ(list.Load(dir.Path().c_str(), "*.sav", 0), SaveGameList::kRead);
    // Names compare by byte: 'r' is 0x72 and the first UTF-8 byte of "é" is 0xC3, so ro.sav comes
    // first.
    ASSERT_EQ(list.GetCount(), 2);
    // Folder order is the order of the system's (UTF-8) names.
    EXPECT_EQ(std::string(list.GetEntry(0)), "ro.sav");
    EXPECT_EQ(std::string(list.GetEntry(1)), "\xE9t\xE9.sav");
    EXPECT_EQ(list.GetEntryName(1)[0], u'\u00e9');
    // Five of the seven entries are missing from the list but only three lines are logged, so some
    // are dropped silently.
    EXPECT_EQ(logs.CountLines("left out"), 3);
}

TEST(SaveGameListTest, AnswersTwoForAFolderThatCannotBeListedAndZeroForNothingToRead)
{
    fixtures::TempDir dir;
    SaveGameList list;
    EXPECT_EQ(list.Load(dir.File("missing/").c_str(), "*.sav", 1), SaveGameList::kListingFailed);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Succeeded(), 0);
    EXPECT_EQ(list.Load(nullptr, "*.sav", 1), SaveGameList::kNothingRead);
    EXPECT_EQ(list.Load(dir.Path().c_str(), "", 1), SaveGameList::kNothingRead);
    // This folder does not exist either, yet the answer is kNothingRead and not kListingFailed:
    // the length is refused before any listing is tried.
    std::string longFolder = dir.Path() + std::string(300, 'a') + "/";
    EXPECT_EQ(list.Load(longFolder.c_str(), "*.sav", 1), SaveGameList::kNothingRead);

    // An empty folder is read: an empty list.
    EXPECT_EQ(list.Load(dir.Path().c_str(), "*.sav", 1), SaveGameList::kRead);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Succeeded(), 1);
}

TEST(SaveGameListTest, TextsStopAt259CharactersAndTheNameFieldAtTheFirstCode)
{
    std::u16string longText(400, u'n');
    const char16_t* field = SaveGameList::GetNameField(longText.c_str());
    EXPECT_EQ(std::u16string(field).size(), kSaveListTextCharacters - 1);
    EXPECT_EQ(std::u16string(SaveGameList::GetNameField(u"name.sav\x02" u"01/01/2024")), u"name.sav");
    EXPECT_EQ(std::u16string(SaveGameList::GetNameField(nullptr)), u"");

    fixtures::TempDir dir;
    // 251 + 4 = 255 characters, the longest file name common Linux file systems accept. With two
    // separators, a date of 10 and a time of 8 the entry would need 275, so the cut at 259 falls
    // in the date and leaves the name whole.
    std::string name(251, 'L');
    name += ".sav";
    WriteSaveListFile(dir.File(name), kSaveListMonday);
    SaveGameList list;
    ASSERT_EQ(list.Load(dir.Path().c_str(), "*.sav", 1), SaveGameList::kRead);
    ASSERT_EQ(list.GetCount(), 1);
    // 255 name characters and the date and time: the wide entry is cut.
    EXPECT_EQ(std::u16string(list.GetEntryName(0)).size(), kSaveListTextCharacters - 1);
    EXPECT_EQ(std::u16string(SaveGameList::GetNameField(list.GetEntryName(0))).size(), 255u);
}

TEST(SaveGameListTest, FileTimesAreTicksSince1601)
{
    EXPECT_EQ(FileTimeTicks(0, 0), 116444736000000000ull);
    // A tick is 100 nanoseconds: one second adds 10,000,000 ticks and 250 nanoseconds add 2, the
    // rest being dropped.
    EXPECT_EQ(FileTimeTicks(1, 250), 116444736010000002ull);
    // One second before 1601 gives 0 instead of wrapping round to a huge unsigned value.
    EXPECT_EQ(FileTimeTicks(-11644473601LL, 0), 0u);
}

TEST(SaveGameListTest, SharedListCountsItsEntries)
{
    fixtures::TempDir dir;
    WriteSaveListFile(dir.File("one.sav"), kSaveListMonday);
    ASSERT_EQ(SharedSaveGameList().Load(dir.Path().c_str(), "*.sav", 1), SaveGameList::kRead);
    EXPECT_EQ(CountSavedGames(), 1);
    SharedSaveGameList().FreeData();
    EXPECT_EQ(CountSavedGames(), 0);
}
