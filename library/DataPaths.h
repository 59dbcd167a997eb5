#pragma once
// The data paths and the nine file managers of the data areas.
//
// Everything the program reads lives below its install folder (the folder of
// the running program). The paths keep the Windows-style patterns of the data
// layout ("%sdata\Save\" and so on); the file layer maps them when they reach
// the disc. Every path is a zero-terminated text of at most 260 characters;
// one that would not fit is left empty and logged, never cut.
#include <cstdint>
#include <functional>

#include "library/FileManager.h"

class CDataPaths {
public:
    // Builds nothing: BuildDataPaths does, once.
    CDataPaths() = default;
    CDataPaths(const CDataPaths&) = delete;
    CDataPaths& operator=(const CDataPaths&) = delete;

    // Takes installPath as the program's folder (null: the folder of the
    // running program), logs "HD Path: %s\n", finds the movie folder,
    // formats the data folders and mounts the five archives and four folders.
    // A missing archive or folder leaves its manager empty.
    void BuildDataPaths(const char* installPath = nullptr);

    // Looks for the game disc among the CD-ROM drives (by its volume label)
    // and otherwise takes the install folder for CDPath and MoviePath.
    void FindMovieFolder();
    // -CDPATH: CDPath = path, MoviePath = "%sdata\Movies" of it.
    void SetCDPath(const char* path);
    // -ENABLEFILEPATCHING: mounts loose folders in front of the archives, so
    // a file on disc replaces the archive member of the same name.
    void MountPatchFolders();

    char CDPath[260] = {};
    char InstallPath[260] = {};
    char SettingsPath[260] = {};
    char TextureCachePath[260] = {};
    char SavePath[260] = {};
    char GlobalPath[260] = {};
    char TextPath[260] = {};
    char SoundEffectsPath[260] = {};
    char MusicPath[260] = {};
    char EditorPath[260] = {};
    char MoviePath[260] = {};

    CFileManager MeshFiles;
    CFileManager EngineTextureFiles;
    CFileManager TextureFiles;
    CFileManager EditorFiles;
    CFileManager PaletteFiles;
    CFileManager SpriteFiles;
    CFileManager TextFiles;
    CFileManager PathFiles;
    CFileManager FrontEndFiles;

    // Asked when a drive labelled "VRN_KEY" is present but the game disc is
    // not: 1 to look again, 0 to go on without movies. The default answers 0
    // (there is no one to ask headless, and Linux reports no drives anyway).
    std::function<int()> AskForGameDisc;

    // The letter of the CD-ROM drive whose volume label is label (ignoring
    // case), 0 when none has it, -1 when the drives cannot be listed. The
    // default asks the system; tests replace it.
    std::function<char(const char* label)> FindCdDrive;

private:
    char FindDrive(const char* label);
};

// Formats pattern with installPath as its "%s" and opens a WAD archive (or
// a disc folder) there, mounting it into manager; 0, or the open's negative
// result (nothing is mounted).
int32_t MountWadArchive(int32_t* result, CFileManager& manager, const char* pattern, const char* installPath);
int32_t MountDiscFolder(int32_t* result, CFileManager& manager, const char* pattern, const char* installPath);
