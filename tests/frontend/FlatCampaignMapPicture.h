// The flat campaign map's scene for its pictures: the sample front-end
// archive mounted as the front-end files, a campaign whose level 6 opened
// levels 7 and 8, secret level 2 available, a full moon, and the map shown
// by the state machine.
#pragma once

#include <string>

#include "FrontEndPicture.h"
#include "fixtures/TempDir.h"
#include "frontend/CampaignMap.h"
#include "library/DataPaths.h"
#include "library/PlayerSettings.h"
#include "tools/FrontEndPictures.h"

namespace fetest {

class FlatCampaignMapFixture : public FrontEndPictureFixture {
protected:
    void SetUp() override
    {
        FrontEndPictureFixture::SetUp();
        std::string why;
        ASSERT_EQ(tools::WriteFrontEndWad(m_root.Path(), &why), 0) << why;
        CFileManager& files = GetSettings().Paths.FrontEndFiles;
        files.UnmountAll();
        int32_t result = -1;
        const std::string root = m_root.Path() + "/";
        ASSERT_EQ(MountWadArchive(&result, files, "%sdata\\FrontEnd.wad", root.c_str()), 0);
        CPlayerSettings& player = GetSettings().Player;
        std::memcpy(m_secrets, player.SecretLevels, sizeof m_secrets);
        m_level = player.LevelNumber;
        SetMoonPhaseSource([] { return 0.0f; });
        ResetCampaignMapState();
    }
    void TearDown() override
    {
        CPlayerSettings& player = GetSettings().Player;
        std::memcpy(player.SecretLevels, m_secrets, sizeof m_secrets);
        player.LevelNumber = m_level;
        SetMoonPhaseSource(nullptr);
        FreeFlatCampaignArt();
        ResetCampaignMapState();
        GetSettings().Paths.FrontEndFiles.UnmountAll();
        FrontEndPictureFixture::TearDown();
    }
    // The map at the start of its reveal, the pointer away from every level.
    void ShowFlatMap()
    {
        ShowMainMenu();
        MoveTo(2, 2);
        CPlayerSettings& player = GetSettings().Player;
        for (int32_t level = 1; level <= 25; ++level)
            player.LevelStatus[level - 1] = level <= 6 ? 1 : level <= 8 ? 2 : 0;
        player.LevelStatus[3] = 3;   // a branch not taken
        for (int32_t& secret : player.SecretLevels)
            secret = 0;
        player.SecretLevels[1] = 1;
        player.LevelNumber = 7;
        ShowFrontEndWindow(frontEnd(), 0, 1);
        frontEnd().FrontEndWindowShown = 0;
        PrepareCampaignLevel(frontEnd());
        Frame();
    }

    fixtures::TempDir m_root;
    int32_t m_secrets[CPlayerSettings::kSecretLevels] = {};
    uint8_t m_level = 1;
};

} // namespace fetest
