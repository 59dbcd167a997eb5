/*
 * Collects the seeds of every target by handing one vector through the Add functions, which append
 * to it. Files are written later, in list order, so a repeated format and name would replace the
 * earlier file. ScriptedLevelSeedsOk reports a result only after MakeSeeds has run.
 */
#include "SeedFormats.h"

namespace fuzzing {

std::vector<Seed> MakeSeeds()
{
    std::vector<Seed> seeds;
    AddSettingsSeeds(seeds);
    AddMemInfoSeeds(seeds);
    AddSettingsBlockSeeds(seeds);
    AddResourceSeeds(seeds);
    AddScriptedLevelSeeds(seeds);
    AddLevelSeeds(seeds);
    AddMpegAudioSeeds(seeds);
    AddFloatBlockSeeds(seeds);
    AddSoundMapSeeds(seeds);
    AddSoundBankSeeds(seeds);
    AddMessageQueueSeeds(seeds);
    AddLockstepMessageSeeds(seeds);
    AddPlayerBlockSeeds(seeds);
    AddRoomBlockSeeds(seeds);
    AddSoundFontSeeds(seeds);
    AddTextureCacheSeeds(seeds);
    AddMeshSeeds(seeds);
    AddRoomRecordSeeds(seeds);
    AddBmpSeeds(seeds);
    AddTqiSeeds(seeds);
    AddSpriteBankSeeds(seeds);
    AddLevelHeaderSeeds(seeds);
    AddCameraPathSeeds(seeds);
    AddCameraBlockSeeds(seeds);
    AddEffectFileSeeds(seeds);
    AddBridgeMessageSeeds(seeds);
    AddTilePieceSeeds(seeds);
    AddComputerAttackSeeds(seeds);
    return seeds;
}

} // namespace fuzzing
