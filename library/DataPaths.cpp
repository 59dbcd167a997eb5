/*
 * Works out the data folders and mounts archives and loose folders on the file managers.
 * BuildDataPaths must set InstallPath first, since the mounts and the fallback for the movie
 * folder are built from it. MoviePath alone hangs on CDPath, which comes from a labelled disc or
 * else from InstallPath.
 */
#include "library/DataPaths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library/DiscFileStorage.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/StringHelpers.h"
#include "library/SystemInfo.h"
#include "library/WadFileStorage.h"

namespace {

// Formats pattern with one text into a 260-character field. A result that
// would not fit leaves the field empty and logs it: a cut path could name a
// different file.
bool FormatPath(char (&field)[260], const char* pattern, const char* text)
{
    // snprintf returns the length that the full text needs, so 260 or more means it was cut; 259
    // characters is the longest path that fits.
    int n = std::snprintf(field, sizeof field, pattern, text);
    if (n < 0 || static_cast<size_t>(n) >= sizeof field) {
        field[0] = 0;
        LogMessage("Path too long: %.64s...\n", text);
        return false;
    }
    return true;
}

// Goes through the fixed field so that the same length limit applies; on failure out keeps its old
// value.
bool FormatPath(std::string& out, const char* pattern, const char* text)
{
    char field[260];
    if (!FormatPath(field, pattern, text))
        return false;
    out = field;
    return true;
}

} // namespace

// local starts at -1, so a path that is too long counts as a failure and the manager is not
// touched. Mount is reached only when Open returns 0. result may be null, as the same value is
// returned.
int32_t MountWadArchive(int32_t* result, CFileManager& manager, const char* pattern, const char* installPath)
{
    int32_t local = -1;
    std::string path;
    if (FormatPath(path, pattern, installPath)) {
        QvWadFileStorage storage;
        if (storage.Open(&local, path.c_str(), 0) == 0)
            manager.Mount(&local, storage);
    }
    if (result)
        *result = local;
    return local;
}

int32_t MountDiscFolder(int32_t* result, CFileManager& manager, const char* pattern, const char* installPath)
{
    int32_t local = -1;
    std::string path;
    if (FormatPath(path, pattern, installPath)) {
        QvDiscFileStorage storage;
        if (storage.Open(&local, path.c_str()) == 0)
            manager.Mount(&local, storage);
    }
    if (result)
        *result = local;
    return local;
}

void CDataPaths::BuildDataPaths(const char* installPath)
{
    // The program's folder, with its trailing separator.
    if (!installPath)
        installPath = GetBaseDirectory();
    // A path of exactly the size of the field is already too long, because the terminator needs a
    // place.
    if (std::strlen(installPath) >= sizeof InstallPath) {
        LogMessage("Install path too long\n");
        installPath = "";
    }
    StringCopy(InstallPath, sizeof InstallPath, installPath);
    LogMessage("HD Path: %s\n", InstallPath);

    // Has to come after the copy into InstallPath, which is its fallback when no disc is found.
    FindMovieFolder();

    // The patterns add no separator of their own before "data", so InstallPath must end in one:
    // "C:\Game\" gives "C:\Game\data\editor\".
    FormatPath(EditorPath, "%sdata\\editor\\", InstallPath);
    FormatPath(SavePath, "%sdata\\Save\\", InstallPath);
    FormatPath(SettingsPath, "%sdata\\Settings\\", InstallPath);
    StringCopy(GlobalPath, sizeof GlobalPath, "GLOBAL\\");
    FormatPath(TextPath, "%sdata\\Text\\", InstallPath);
    FormatPath(TextureCachePath, "%s\\VrnTextureCache", InstallPath);
    FormatPath(SoundEffectsPath, "%sdata\\sound\\SFX\\", InstallPath);
    FormatPath(MusicPath, "%sdata\\sound\\Music\\", InstallPath);

    // A mount that fails leaves its manager empty; the subsystem that looks a
    // file up there reports the miss in its own way.
    int32_t result = 0;
    MountWadArchive(&result, MeshFiles, "%sdata\\Meshes.Wad", InstallPath);
    MountWadArchive(&result, EngineTextureFiles, "%sdata\\EngineTextures.wad", InstallPath);
    MountWadArchive(&result, SpriteFiles, "%sdata\\Sprite.Wad", InstallPath);
    MountWadArchive(&result, FrontEndFiles, "%sdata\\FrontEnd.wad", InstallPath);
    MountWadArchive(&result, PathFiles, "%sdata\\Paths.wad", InstallPath);
    MountDiscFolder(&result, EditorFiles, "%sdata\\editor", InstallPath);
    MountDiscFolder(&result, TextFiles, "%sdata\\text\\", InstallPath);
    MountDiscFolder(&result, TextureFiles, "%sdata\\Texture", InstallPath);
    MountDiscFolder(&result, PaletteFiles, "%sdata\\palette", InstallPath);
}

// A FindCdDrive hook, when set, replaces the search completely. Callers take a positive result as
// the drive letter; -1 means that the drives could not be listed.
char CDataPaths::FindDrive(const char* label)
{
    if (FindCdDrive)
        return FindCdDrive(label);
    int32_t result = 0;
    std::vector<std::string> drives;
    if (ListDrives(result, drives, kDriveCdRom) != 0)
        return -1;
    return FindDriveByVolumeLabel(drives, label);
}

void CDataPaths::FindMovieFolder()
{
    char drive = FindDrive("VRN");
    if (drive > 0) {
        // The letter D gives the root "D:\", from which SetCDPath makes "D:\data\Movies".
        char root[4] = {drive, ':', '\\', 0};
        SetCDPath(root);
        return;
    }
    // Asks for the disc only if the search gave 0 and a disc labelled VRN_KEY is present; a failed
    // listing goes straight to InstallPath.
    if (drive == 0 && FindDrive("VRN_KEY") > 0) {
        // Each accepted request searches the drives again. The loop ends when the disc turns up,
        // the hook returns false or no hook is set.
        while (AskForGameDisc && AskForGameDisc()) {
            drive = FindDrive("VRN");
            if (drive > 0) {
                char root[4] = {drive, ':', '\\', 0};
                SetCDPath(root);
                return;
            }
        }
    }
    SetCDPath(InstallPath);
}

void CDataPaths::SetCDPath(const char* path)
{
    // Clears both paths on failure, so that MoviePath cannot go on naming a folder from an earlier
    // call.
    if (!path || std::strlen(path) >= sizeof CDPath) {
        LogMessage("CD path too long\n");
        CDPath[0] = 0;
        MoviePath[0] = 0;
        return;
    }
    StringCopy(CDPath, sizeof CDPath, path);
    FormatPath(MoviePath, "%sdata\\Movies", CDPath);
}

// Adds loose folders to the five managers that BuildDataPaths gives a Wad archive. Call it after
// that method, since each path here starts with InstallPath.
void CDataPaths::MountPatchFolders()
{
    int32_t result = 0;
    MountDiscFolder(&result, MeshFiles, "%sdata\\Meshes", InstallPath);
    MountDiscFolder(&result, EngineTextureFiles, "%sdata\\EngineTextures", InstallPath);
    MountDiscFolder(&result, SpriteFiles, "%sdata\\sprite\\", InstallPath);
    MountDiscFolder(&result, PathFiles, "%sdata\\paths", InstallPath);
    MountDiscFolder(&result, FrontEndFiles, "%sdata\\frontend", InstallPath);
}
