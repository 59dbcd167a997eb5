// The briefing of the sample set's "mpd2" and the skirmish level list at
// 640 x 480 drawn into the headless display's memory surface and compared
// exactly with the committed pictures (DEEPS_WRITE_GOLDEN=folder rewrites
// them): the pictures and thumbnail from the front-end files, the texts in
// a fixture face (the level's own texts are empty: no text system is open).
#include "FrontEndPicture.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/F4pmWriter.h"
#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelSelection.h"
#include "game/gui/ListBox.h"
#include "game/support/WorldTestSupport.h"
#include "library/DiscFileStorage.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontFace.h"
#include "tools/CatalogueLevels.h"

namespace level_briefing_picture_test {

// Printable ASCII glyphs of 7 x 11 pixels on a 14-pixel line; a byte
// decodes to its value - 1.
QvFontFace* MakeBriefingFace()
{
    fixtures::F4pmFont font;
    font.lineHeight = 14;
    // Covers the 95 codes from 32 to 126.
    for (uint16_t byte = 32; byte < 127; ++byte) {
        fixtures::F4pmGlyph g;
        // Stored one lower to match the decoding: 'A' is byte 65, so its glyph has code 64.
        g.code = static_cast<uint16_t>(byte - 1);
        g.character = byte;
        g.advance = byte == 32 ? 5 : 8;
        // The space has an advance of 5 but no pixels.
        if (byte != 32) {
            g.width = 7;
            g.height = 11;
            g.yOffset = 1;
            // Fills 77 coverage values row by row, 15 for a lit pixel and 0 for a blank one. Row 5
            // is solid, and elsewhere the pattern shifts with the byte: at x = 0, y = 0, 'A' (65 %
            // 5 = 0) is lit and 'B' (66 % 5 = 1) is blank. Neighbouring letters therefore differ,
            // and a wrong character changes the picture.
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 7; ++x)
                    g.coverage.push_back(static_cast<uint8_t>(((x * 3 + y + byte) % 5 == 0 || y == 5) ? 15 : 0));
        }
        font.glyphs.push_back(g);
    }
    const std::vector<uint8_t> bytes = fixtures::WriteF4pm(font);
    // Stays null if the load gives no face, which is what the callers assert on. The caller
    // releases the face.
    QvFontFace* face = nullptr;
    LoadFontFaceResource(bytes.data(), bytes.size(), nullptr, &face);
    return face;
}

// Gives each test its own level folder, art folder and folder for failed pictures, so a picture
// depends on files the test wrote itself.
class LevelBriefingPictureTest : public fetest::FrontEndPictureFixture {
protected:
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/frontend/FrontEndGolden"); }

    gametest::WorldEnvironment m_environment;
    fixtures::TempDir m_art;
    fixtures::TempDir m_failures;
};

TEST_F(LevelBriefingPictureTest, ThePetDungeonBriefingAt640x480)
{
    for (const fixtures::LevelHeaderSpec& spec : tools::CatalogueLevelSpecs())
        ASSERT_TRUE(tools::MakeCatalogueLevelFiles(spec).WriteAll(m_environment.Folder()));
    std::filesystem::create_directories(m_art.File("Obj_Shots"));
    // Members are named with backslashes, while the files on disk need forward slashes, so each
    // name is converted before it is written.
    for (const char* member : {"Obj_Shots\\mpd2-0.png", "Obj_Shots\\mpd2-1.png"}) {
        const std::vector<uint8_t> png = fixtures::EncodePng(tools::CataloguePicture(member));
        std::string file = member;
        std::replace(file.begin(), file.end(), '\\', '/');
        ASSERT_TRUE(fixtures::WriteFileBytes(m_art.File(file), png.data(), png.size()));
    }
    CFileManager& files = GetSettings().Paths.FrontEndFiles;
    // Drops whatever was mounted before, so the briefing's pictures can come just from this test's
    // folder.
    files.UnmountAll();
    QvDiscFileStorage storage;
    int32_t result = -1;
    ASSERT_EQ(storage.Open(&result, m_art.Path().c_str()), 0);
    files.Mount(&result, storage);
    QvFontFace* face = MakeBriefingFace();
    ASSERT_NE(face, nullptr);
    // The same face goes into each font slot this test sets; the slots are emptied again at the
    // end.
    for (int slot : {3, 7, 8})
        GetGlobalFont(slot)->SetFace(face);

    EnterWith(38);
    Frame(3);
    // The menu's second button: "mpd2".
    PointAt(38, 540);
    PressAndRelease();
    ASSERT_TRUE(Visible(7));
    ASSERT_FALSE(Visible(38));
    // Both flags set means that the two pictures written above were found and loaded; without this
    // check a missing one would show up merely as a picture mismatch.
    EXPECT_EQ(frontEnd().LevelPictureFlags[0], 1);
    EXPECT_EQ(frontEnd().LevelPictureFlags[1], 1);
    // Moves the pointer off the pressed button to a fixed spot, then runs a frame, so that the
    // drawing does not depend on where the press happened.
    MoveTo(2, 2);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "briefing_mpd2_640x480", DrawFrontEnd());

    // The front end is left first, then the slots let go of the face, and the face is released
    // last; releasing it earlier would leave the slots pointing at it.
    frontEnd().Leave();
    for (int slot : {3, 7, 8})
        GetGlobalFont(slot)->SetFace(nullptr);
    face->Release();
    files.UnmountAll();
}

TEST_F(LevelBriefingPictureTest, TheSkirmishLevelListAt640x480)
{
    for (const fixtures::LevelHeaderSpec& spec : tools::CatalogueLevelSpecs())
        ASSERT_TRUE(tools::MakeCatalogueLevelFiles(spec).WriteAll(m_environment.Folder()));
    // A second skirmish map of 40 x 24 for six players gives the list another row, with a shape
    // and player count of its own.
    fixtures::LevelHeaderSpec wide;
    wide.fileName = "Quarry";
    wide.flags = fixtures::kLevelFlagSkirmish;
    wide.players = 6;
    wide.width = 40;
    wide.height = 24;
    fixtures::LevelFileSet files;
    fixtures::AddLevelHeaderFiles(files, wide);
    ASSERT_TRUE(files.WriteAll(m_environment.Folder()));
    std::filesystem::create_directories(m_art.File("Maps/Thumbnails"));
    // One thumbnail is written, for level1, the map that is selected below.
    const std::vector<uint8_t> png = fixtures::EncodePng(tools::CataloguePicture("Maps\\Thumbnails\\level1144.png"));
    ASSERT_TRUE(fixtures::WriteFileBytes(m_art.File("Maps/Thumbnails/level1144.png"), png.data(), png.size()));
    CFileManager& art = GetSettings().Paths.FrontEndFiles;
    art.UnmountAll();
    QvDiscFileStorage storage;
    int32_t result = -1;
    ASSERT_EQ(storage.Open(&result, m_art.Path().c_str()), 0);
    art.Mount(&result, storage);
    QvFontFace* face = MakeBriefingFace();
    ASSERT_NE(face, nullptr);
    for (int slot : {2, 4, 5})
        GetGlobalFont(slot)->SetFace(face);

    EnterWith(9);
    Frame(3);
    PointAt(9, 454);
    PressAndRelease();
    ASSERT_TRUE(Visible(34));
    // The second row: "level1" (the list follows the folder's order).
    CButton* list = Gadget(34, 477);
    ASSERT_NE(list, nullptr);
    QvRect rect;
    list->GetScreenRect(rect);
    // The row height is asked of the list itself, so the press lands correctly whatever height the
    // face leads to.
    const int32_t height = static_cast<CListBox*>(list)->GetEffectiveRowHeight();
    // One and a half rows down is the middle of row 1: with a height of 20 that is 30 below the
    // top.
    MoveTo(rect.left + 20, rect.top + height + height / 2);
    PressAndRelease();
    // Confirms the selection before drawing, so a missed press fails here and not as an
    // unexplained picture difference.
    ASSERT_EQ(GetLevelCatalogue().SelectedListRow, 1);
    MoveTo(2, 2);
    Frame();
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "skirmish_level_list_640x480",
                                    DrawFrontEnd());

    frontEnd().Leave();
    for (int slot : {2, 4, 5})
        GetGlobalFont(slot)->SetFace(nullptr);
    face->Release();
    art.UnmountAll();
}

} // namespace level_briefing_picture_test
