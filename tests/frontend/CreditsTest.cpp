// The credits roller: its table, the roll's timing and wrap, and the
// positions and texts a frame draws, recorded by a painter with fixed
// metrics (8 pixels per byte, 16 per line). Then the front end's hooks:
// entering and the back button restart the roll, and the gadget's draw
// callback rolls by the front end's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontEndSupport.h"
#include "frontend/Credits.h"
#include "frontend/FrontEndScreens.h"
#include "game/gui/Gadget.h"

namespace credits_test {

constexpr int32_t kLine = 16;
constexpr int32_t kCharWidth = 8;
// The credits box of the 640 x 480 front end (450 x 294 pixels).
constexpr QvRect kBox{95, 120, 545, 414};

struct Drawn {
    std::string text;
    QvRect rect;
    int32_t alignment = 0;
};

// Texts are one 16-pixel line per "\n"-separated line, 8 pixels per byte of
// the longest; names convert when they are plain ASCII.
class RecordingPainter : public CreditsPainter {
public:
    int32_t LineHeight() override { return kLine; }
    const char* RoleText(int32_t textId) override
    {
        roles.push_back("role " + std::to_string(textId));
        if (textId == kTallRole)
            roles.back() = "two\nlines";
        return roles.back().c_str();
    }
    bool ConvertName(const char16_t* name, char* buffer, size_t size) override
    {
        size_t n = 0;
        for (; name[n]; ++n) {
            if (name[n] > 0x7F || n + 1 >= size)
                return false;
            buffer[n] = static_cast<char>(name[n]);
        }
        buffer[n] = 0;
        return true;
    }
    QvRect Measure(const QvRect& rect, const char* text, int32_t alignment) override
    {
        int32_t lines = 1, longest = 0, current = 0;
        for (const char* c = text; *c; ++c) {
            if (*c == '\n') {
                ++lines;
                current = 0;
            } else if (++current > longest) {
                longest = current;
            }
        }
        const int32_t width = longest * kCharWidth;
        const int32_t left = alignment == 1 ? rect.right - width : rect.left;
        return QvRect{left, rect.top, left + width, rect.top + lines * kLine};
    }
    QvRect Draw(const QvRect& rect, const char* text, int32_t alignment) override
    {
        drawn.push_back(Drawn{text, rect, alignment});
        return Measure(rect, text, alignment);
    }

    static constexpr int32_t kTallRole = 77;
    std::vector<std::string> roles{};   // reserved so the returned texts stay put
    std::vector<Drawn> drawn;
    RecordingPainter() { roles.reserve(4096); }
};

// A roller whose next frame, drawn at 1000 ms, sits at offset and entry.
CreditsRoller RollerAt(int32_t offset, int32_t first = 0)
{
    CreditsRoller roller;
    roller.FirstEntry = first;
    roller.PreviousDrawTime = 1000;
    roller.Offset = offset;
    return roller;
}

TEST(CreditsTable, HoldsTheRolesInOrderWithTheirKinds)
{
    // {role, repeat}; -1 a blank line, -2 the heading.
    struct Run {
        int32_t role;
        int32_t repeat;
    };
    const Run runs[] = {
        {2733, 1}, {377, 1}, {379, 3}, {2734, 1}, {-1, 1}, {381, 1}, {402, 1}, {380, 10}, {416, 3}, {415, 4},
        {2735, 1}, {2737, 1}, {385, 2}, {-1, 1}, {2738, 1}, {2739, 1}, {2740, 3}, {-1, 1}, {2742, 1}, {374, 3},
        {-1, 1}, {2743, 1}, {2744, 1}, {2745, 1}, {388, 4}, {2746, 1}, {-1, 1}, {2748, 2}, {-1, 1}, {2749, 2},
        {-1, 1}, {2750, 1}, {-1, 1}, {2751, 1}, {401, 3}, {399, 1}, {2753, 1}, {-1, 1}, {2754, 1}, {2755, 1},
        {-1, 1}, {2756, 4}, {-1, 1}, {2757, 10}, {-1, 1}, {2758, 4}, {-1, 1}, {2759, 8}, {407, 4}, {-1, 1},
        {410, 12}, {-1, 1}, {406, 7}, {-1, 1}, {427, 3}, {-1, 1}, {398, 1}, {2762, 1}, {2763, 1}, {-1, 1},
        {405, 38}, {-1, 1}, {2766, 1}, {-1, 1}, {2767, 1}, {2768, 7}, {423, 4}, {-1, 1}, {407, 1}, {-1, 1},
        {-2, 1}, {0, 5},
    };
    const CreditEntry* entries = CreditEntries();
    int32_t index = 0, blanks = 0, people = 0, withRole = 0;
    for (const Run& run : runs)
        for (int32_t i = 0; i < run.repeat; ++i, ++index) {
            ASSERT_LT(index, kCreditEntryCount);
            const CreditEntry& entry = entries[index];
            ASSERT_NE(entry.Name, nullptr) << index;
            if (run.role == -1) {
                EXPECT_EQ(std::u16string(entry.Name), u"*") << index;
                EXPECT_EQ(entry.Role, 0) << index;
                ++blanks;
            } else if (run.role == -2) {
                EXPECT_EQ(entry.Name[0], u'=') << index;
                EXPECT_EQ(entry.Role, 429) << index;
            } else {
                EXPECT_NE(entry.Name[0], u'*') << index;
                EXPECT_NE(entry.Name[0], u'=') << index;
                EXPECT_GT(std::u16string(entry.Name).size(), 2u) << index;
                EXPECT_EQ(entry.Role, run.role) << index;
                ++people;
                withRole += entry.Role != 0;
            }
        }
    EXPECT_EQ(index, kCreditEntryCount);
    EXPECT_EQ(blanks, 22);
    EXPECT_EQ(people, 171);
    EXPECT_EQ(withRole, 166);
    EXPECT_EQ(entries[kCreditEntryCount].Name, nullptr);
    EXPECT_EQ(entries[kCreditEntryCount].Role, 0);
}

TEST(CreditsRoll, TheFirstFrameMovesOnePixelWhateverTimeHasPassed)
{
    for (uint32_t now : {1u, 25u, 1000u, 3600000u, 0xFFFFFFF0u}) {
        CreditsRoller roller;
        roller.Offset = 7;
        roller.FirstEntry = 5;
        RestartCredits(roller);
        EXPECT_EQ(roller.FirstEntry, 0);
        EXPECT_EQ(roller.PreviousDrawTime, 0u);
        EXPECT_EQ(roller.Offset, -294);
        RecordingPainter painter;
        DrawCreditsFrame(roller, CreditEntries(), kBox, now, painter);
        EXPECT_EQ(roller.Offset, -293) << now;
        EXPECT_EQ(roller.PreviousDrawTime, now);
    }
}

TEST(CreditsRoll, MovesOnePixelPer25MsAndAtLeastOnePerFrame)
{
    struct Case {
        uint32_t elapsed;   // ms since the previous frame
        int32_t pixels;
    };
    const Case cases[] = {{0, 1}, {24, 1}, {25, 1}, {49, 1}, {50, 2}, {99, 3}, {1000, 40}, {1024, 40}, {1025, 41}};
    for (const Case& c : cases) {
        CreditsRoller roller = RollerAt(-200);
        RecordingPainter painter;
        DrawCreditsFrame(roller, CreditEntries(), kBox, 1000 + c.elapsed, painter);
        EXPECT_EQ(roller.Offset, -200 + c.pixels) << c.elapsed;
        EXPECT_EQ(roller.FirstEntry, 0);
        EXPECT_EQ(roller.PreviousDrawTime, 1000 + c.elapsed);
    }
    // The remainders are dropped: two frames of 30 ms move 2, not 2.4 rounded.
    CreditsRoller roller = RollerAt(-200);
    RecordingPainter painter;
    DrawCreditsFrame(roller, CreditEntries(), kBox, 1030, painter);
    DrawCreditsFrame(roller, CreditEntries(), kBox, 1060, painter);
    EXPECT_EQ(roller.Offset, -198);
}

TEST(CreditsRoll, AStallScrollsSeveralWholeEntriesOneLineEach)
{
    // 40 pixels from offset 0: two lines of 16 leave, 8 pixels remain.
    CreditsRoller roller = RollerAt(0, 4);
    RecordingPainter painter;
    DrawCreditsFrame(roller, CreditEntries(), kBox, 2000, painter);
    EXPECT_EQ(roller.FirstEntry, 6);   // entry 6 is a blank line, counted like the others
    EXPECT_EQ(roller.Offset, 8);
    // The blank line at the top takes one line: the next name starts 16 below
    // the box top minus the offset.
    ASSERT_FALSE(painter.drawn.empty());
    EXPECT_EQ(painter.drawn[0].rect.top, kBox.top - 8 + kLine);
}

TEST(CreditsRoll, TheEndRestartsBelowTheBox)
{
    const int32_t last = kCreditEntryCount - 1;
    CreditsRoller roller = RollerAt(kLine - 1, last);
    RecordingPainter painter;
    DrawCreditsFrame(roller, CreditEntries(), kBox, 1025, painter);
    EXPECT_EQ(roller.FirstEntry, 0);
    EXPECT_EQ(roller.Offset, -294);
    EXPECT_EQ(roller.PreviousDrawTime, 1025u);
    // Only the first entry, at the box's bottom edge (clipped away).
    ASSERT_EQ(painter.drawn.size(), 2u);
    EXPECT_EQ(painter.drawn[0].rect.top, kBox.bottom);
    EXPECT_EQ(painter.drawn[1].text, "role 2733");
    // The frame after moves it in by the time passed.
    painter.drawn.clear();
    DrawCreditsFrame(roller, CreditEntries(), kBox, 1075, painter);
    EXPECT_EQ(roller.Offset, -292);
    EXPECT_EQ(painter.drawn[0].rect.top, kBox.bottom - 2);
    // Short of the end nothing wraps: the last entry stays at the top.
    CreditsRoller before = RollerAt(kLine - 2, last);
    DrawCreditsFrame(before, CreditEntries(), kBox, 1025, painter);
    EXPECT_EQ(before.FirstEntry, last);
    EXPECT_EQ(before.Offset, kLine - 1);
}

TEST(CreditsFrame, NamesLeftRolesRightAndBlankLinesDownToTheBoxBottom)
{
    CreditsRoller roller = RollerAt(-1);
    RecordingPainter painter;
    DrawCreditsFrame(roller, CreditEntries(), kBox, 1010, painter);
    ASSERT_EQ(roller.Offset, 0);
    const CreditEntry* entries = CreditEntries();
    std::string firstName;
    for (const char16_t* c = entries[0].Name; *c; ++c)
        firstName += static_cast<char>(*c);
    const int32_t nameWidth = static_cast<int32_t>(firstName.size()) * kCharWidth;

    ASSERT_GE(painter.drawn.size(), 2u);
    const Drawn& name = painter.drawn[0];
    EXPECT_EQ(name.text, firstName);
    EXPECT_EQ(name.alignment, 0);
    EXPECT_EQ(name.rect.left, kBox.left);
    EXPECT_EQ(name.rect.top, kBox.top);
    EXPECT_EQ(name.rect.right, kBox.right);
    EXPECT_EQ(name.rect.bottom, kBox.bottom);
    const Drawn& role = painter.drawn[1];
    EXPECT_EQ(role.text, "role 2733");
    EXPECT_EQ(role.alignment, 1);
    EXPECT_EQ(role.rect.left, kBox.left + nameWidth + 16);
    EXPECT_EQ(role.rect.top, kBox.top);
    EXPECT_EQ(role.rect.right, kBox.right - 5);
    EXPECT_EQ(role.rect.bottom, kBox.bottom);

    // Entries 0-5 are people one line apart, entry 6 a blank line: entry 7
    // lies 7 lines down. Names are drawn until one ends below the box.
    std::vector<int32_t> nameTops;
    for (const Drawn& d : painter.drawn)
        if (d.alignment == 0)
            nameTops.push_back(d.rect.top);
    ASSERT_GE(nameTops.size(), 8u);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(nameTops[i], kBox.top + i * kLine) << i;
    EXPECT_EQ(nameTops[6], kBox.top + 7 * kLine);
    // 294 pixels hold 18 lines and part of a 19th; the entry that passes
    // the bottom is the last drawn (18 names and the blank line).
    EXPECT_EQ(nameTops.size(), 18u);
    EXPECT_LE(nameTops.back(), kBox.bottom);
    EXPECT_GT(nameTops.back() + kLine, kBox.bottom);
}

TEST(CreditsFrame, HeadingsBlanksTallRolesAndUnconvertibleNames)
{
    const CreditEntry entries[] = {
        {u"=", 429},                       // heading: its role text, left-aligned
        {u"Ann Tallowick", 0},             // no role text
        {u"=", 0},                         // a heading without text takes no space
        {u"Bo Fenwhistle", RecordingPainter::kTallRole},
        {u"\u4E00 Quen", 5},               // cannot be converted: no space, nothing drawn
        {u"*", 0},
        {u"Cy Marrowby", 0},
        {nullptr, 0},
    };
    CreditsRoller roller = RollerAt(-1);
    RecordingPainter painter;
    DrawCreditsFrame(roller, entries, kBox, 1000, painter);
    ASSERT_EQ(painter.drawn.size(), 5u);
    EXPECT_EQ(painter.drawn[0].text, "role 429");
    EXPECT_EQ(painter.drawn[0].alignment, 0);
    EXPECT_EQ(painter.drawn[0].rect.top, kBox.top);
    EXPECT_EQ(painter.drawn[1].text, "Ann Tallowick");
    EXPECT_EQ(painter.drawn[1].rect.top, kBox.top + kLine);
    EXPECT_EQ(painter.drawn[2].text, "Bo Fenwhistle");
    EXPECT_EQ(painter.drawn[2].rect.top, kBox.top + 2 * kLine);
    EXPECT_EQ(painter.drawn[3].text, "two\nlines");
    EXPECT_EQ(painter.drawn[3].alignment, 1);
    // The two-line role sets the step; the blank line adds one more.
    EXPECT_EQ(painter.drawn[4].text, "Cy Marrowby");
    EXPECT_EQ(painter.drawn[4].rect.top, kBox.top + 2 * kLine + 2 * kLine + kLine);
}

TEST(CreditsFrame, TheHeadingOfTheTableIsFollowedByFiveNamesWithoutRoles)
{
    const CreditEntry* entries = CreditEntries();
    int32_t heading = -1;
    for (int32_t i = 0; i < kCreditEntryCount; ++i)
        if (entries[i].Name[0] == u'=')
            heading = i;
    ASSERT_EQ(heading, kCreditEntryCount - 6);
    CreditsRoller roller = RollerAt(-1, heading);
    RecordingPainter painter;
    DrawCreditsFrame(roller, entries, kBox, 1000, painter);
    ASSERT_EQ(painter.drawn.size(), 6u);
    EXPECT_EQ(painter.drawn[0].text, "role 429");
    EXPECT_EQ(painter.drawn[0].alignment, 0);
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(painter.drawn[i].alignment, 0);
        EXPECT_EQ(painter.drawn[i].rect.top, kBox.top + static_cast<int32_t>(i) * kLine);
    }
}

class CreditsFrontEndTest : public fetest::FrontEndFixture {};

TEST_F(CreditsFrontEndTest, EnteringAndTheBackButtonRestartTheRoll)
{
    Credits() = RollerAt(5, 40);
    EnterWith(1);
    EXPECT_EQ(Credits().FirstEntry, 0);
    EXPECT_EQ(Credits().Offset, -294);
    EXPECT_EQ(Credits().PreviousDrawTime, 0u);

    Credits() = RollerAt(5, 40);
    FrontEndCommand(0, 98, &frontEnd());
    EXPECT_EQ(Credits().FirstEntry, 0);
    EXPECT_EQ(Credits().Offset, -294);
    EXPECT_EQ(Credits().PreviousDrawTime, 0u);
}

TEST_F(CreditsFrontEndTest, TheDrawCallbackRollsByTheClock)
{
    EnterWith(1);
    CButton* box = Gadget(40, 588);
    ASSERT_NE(box, nullptr);
    DrawCredits(box, &frontEnd());
    EXPECT_EQ(Credits().Offset, -293);
    clock->AdvanceMilliseconds(1000);
    DrawCredits(box, &frontEnd());
    EXPECT_EQ(Credits().Offset, -253);
    // Without a gadget or owner nothing moves.
    DrawCredits(nullptr, &frontEnd());
    DrawCredits(box, nullptr);
    EXPECT_EQ(Credits().Offset, -253);
    RestartCredits();
}

} // namespace credits_test
