// The flat campaign map's scene for its pictures: the sample map pictures
// in an archive mounted as the front-end files, a campaign whose level 6 opened
// levels 7 and 8, secret level 2 available, a full moon, and the map shown
// by the state machine.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "FrontEndPicture.h"
#include "fixtures/TempDir.h"
#include "frontend/CampaignMap.h"
#include "library/DataPaths.h"
#include "library/PlayerSettings.h"
#include "fixtures/WadWriter.h"
#include "tools/CampaignMapArt.h"

namespace fetest {

class FlatCampaignMapFixture : public FrontEndPictureFixture {
protected:
    void SetUp() override
    {
        FrontEndPictureFixture::SetUp();
        // The archive with the map's pictures only (the whole sample archive
        // takes seconds to encode).
        std::string why;
        fixtures::WadWriter wad;
        ASSERT_TRUE(tools::AddCampaignMapArt(wad, &why)) << why;
        std::filesystem::create_directories(std::filesystem::path(m_root.Path()) / "data");
        ASSERT_TRUE(wad.WriteTo((std::filesystem::path(m_root.Path()) / "data" / "FrontEnd.wad").string()));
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
