#pragma once
// The made seeds of the fuzz targets, by target format and file name (see
// SeedMaker.cpp). Each target's input layout is described at the top of
// its fuzz_<format>.cpp; the encoders here follow those descriptions.
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

struct Seed {
    std::string format;   // the target's format: fuzz_<format>, fuzz/corpus/<format>/
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> MakeSeeds();

// By target.
void AddSettingsSeeds(std::vector<Seed>& seeds);
void AddMemInfoSeeds(std::vector<Seed>& seeds);
void AddSettingsBlockSeeds(std::vector<Seed>& seeds);
void AddResourceSeeds(std::vector<Seed>& seeds);
void AddScriptedLevelSeeds(std::vector<Seed>& seeds);
void AddLevelSeeds(std::vector<Seed>& seeds);
void AddMpegAudioSeeds(std::vector<Seed>& seeds);
void AddFloatBlockSeeds(std::vector<Seed>& seeds);
void AddSoundMapSeeds(std::vector<Seed>& seeds);
void AddSoundBankSeeds(std::vector<Seed>& seeds);
void AddMessageQueueSeeds(std::vector<Seed>& seeds);
void AddLockstepMessageSeeds(std::vector<Seed>& seeds);
void AddPlayerBlockSeeds(std::vector<Seed>& seeds);
void AddComputerAttackSeeds(std::vector<Seed>& seeds);
void AddRoomBlockSeeds(std::vector<Seed>& seeds);
void AddSoundFontSeeds(std::vector<Seed>& seeds);
void AddTextureCacheSeeds(std::vector<Seed>& seeds);
void AddRoomRecordSeeds(std::vector<Seed>& seeds);
void AddBmpSeeds(std::vector<Seed>& seeds);
void AddTqiSeeds(std::vector<Seed>& seeds);
void AddSpriteBankSeeds(std::vector<Seed>& seeds);
void AddLevelHeaderSeeds(std::vector<Seed>& seeds);
void AddMeshSeeds(std::vector<Seed>& seeds);
void AddCameraPathSeeds(std::vector<Seed>& seeds);
void AddCameraBlockSeeds(std::vector<Seed>& seeds);
void AddEffectFileSeeds(std::vector<Seed>& seeds);
void AddBridgeMessageSeeds(std::vector<Seed>& seeds);
void AddTilePieceSeeds(std::vector<Seed>& seeds);
// False when a made seed failed its own check (reported on stderr).
bool ScriptedLevelSeedsOk();

} // namespace fuzzing
