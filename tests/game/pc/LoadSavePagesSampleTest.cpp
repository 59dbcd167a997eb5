// Sample1 headless: a game saved through the save page under a typed name
// is listed on the load page, loaded through it and saved back with the
// same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fixtures/TempDir.h"
#include "game/gui/SaveGameList.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "tools/SampleLevel.h"

namespace {

// Holds a 640 x 480 display of 32 bits open for as long as the object lives, and keeps the five
// video settings it replaces so that the destructor can put them back. The test declares it after
// the scenario driver, so it closes before the driver goes.
class LoadSaveSampleDisplay {
public:
    LoadSaveSampleDisplay()
    {
        // The desktop mode, input state and device table are set up before Open, so that nothing
        // an earlier test left in these globals reaches this display.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        saved[0] = video.ScreenWidth;
        saved[1] = video.ScreenHeight;
        saved[2] = video.ScreenDepth;
        saved[3] = video.ScreenWindowed;
        saved[4] = video.EngineId;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        video.EngineId = 3;
        // A constructor cannot use ASSERT macros, so the result is kept here and the test asserts
        // it.
        open = GetDisplay().Open() == 1;
    }
    ~LoadSaveSampleDisplay()
    {
        // Closed first, while the settings it was opened with still stand; the resets and the old
        // settings follow.
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = saved[0];
        video.ScreenHeight = saved[1];
        video.ScreenDepth = saved[2];
        video.ScreenWindowed = saved[3];
        video.EngineId = saved[4];
    }
    bool open = false;
    int32_t saved[5] = {};
};

} // namespace

TEST(LoadSavePagesSample, ASavedGameIsListedLoadedAndSavedBackWithTheSameBytes)
{
    gametest::ScenarioDriver driver;
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
    driver.Run(5);

    LoadSaveSampleDisplay display;
    ASSERT_TRUE(display.open);
    fixtures::TempDir saves;
    // The save folder is a global setting. Its bytes are copied here and put back at the end,
    // since later tests share it.
    char savedPath[sizeof GetSettings().Paths.SavePath];
    std::memcpy(savedPath, GetSettings().Paths.SavePath, sizeof savedPath);
    std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s", saves.Path().c_str());

    // World and LocalPlayer are set before the table is built, because the build is handed this
    // interface.
    auto face = std::make_unique<CDefaultPlayerInterface>();
    face->World = &driver.World();
    face->LocalPlayer = driver.World().LocalPlayerId;
    ASSERT_EQ(face->Gui.CreateFromTable(GetInGameWindowTable(), face.get()), 1);

    // The save page: the name typed and committed with Enter.
    OnLoadSavePageOpen(0, 0, face.get());
    EXPECT_EQ(CountSaveListRows(nullptr, face.get()), 0);
    CTextInput* field = nullptr;
    // Walks the gadgets of window 24 until one has key 3 and is a text input. The cast gives null
    // for another kind of gadget with that key, and the walk goes on.
    for (CButton* g = face->Gui.FindWindow(24)->FirstGadget; g && !field; g = g->Next)
        if (g->KeyId == 3)
            field = dynamic_cast<CTextInput*>(g);
    ASSERT_NE(field, nullptr);
    field->SetText(u"Keep1");
    OnSaveNameCommit(0, 0, face.get());
    std::string first;
    ASSERT_TRUE(fixtures::ReadFileBytes(saves.File("Keep1.SAV"), first));
    // The size check keeps the byte comparison below from passing on two empty files.
    EXPECT_GT(first.size(), 1000u);

    // The load page lists it and asks for it; the input step loads it.
    OnLoadSavePageOpen(0, 0, face.get());
    ASSERT_EQ(CountSaveListRows(nullptr, face.get()), 1);
    EXPECT_EQ(std::u16string(GetSaveListRowText(nullptr, 0, face.get())), u"Keep1.SAV");
    OnLoadListPress(0, 0, face.get());
    ASSERT_EQ(face->LoadRequested, 1);
    EXPECT_EQ(std::string(face->SaveGamePath), saves.File("Keep1.SAV"));
    // The press only leaves a request and a path, so the test does the loading itself.
    ASSERT_EQ(driver.World().LoadSavedGame(face->SaveGamePath), 1) << driver.Environment().ReadMessageLog();

    // Saved back under a second name: the same bytes.
    field->SetText(u"Again");
    OnSaveNameCommit(0, 0, face.get());
    std::string second;
    ASSERT_TRUE(fixtures::ReadFileBytes(saves.File("Again.SAV"), second));
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes, not the whole files.
    EXPECT_TRUE(first == second) << first.size() << " and " << second.size() << " bytes";
    OnLoadSavePageOpen(0, 0, face.get());
    EXPECT_EQ(CountSaveListRows(nullptr, face.get()), 2);

    // The list's data and the gadgets are released while the interface and the display still
    // exist.
    SharedSaveGameList().FreeData();
    face->Gui.DeleteGadgets();
    face.reset();
    std::memcpy(GetSettings().Paths.SavePath, savedPath, sizeof savedPath);
}
