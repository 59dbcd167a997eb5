#pragma once
// What every level the tools write shares: the path a level's file table
// lists a file under, and the write of a level's files into an install
// folder.
#include <filesystem>
#include <string>

#include "fixtures/WorldDataWriter.h"

namespace tools {

// The editor folder as a level's file table names it (with the
// backslashes the table keeps) followed by the file's relative path.
inline std::string Listed(const std::string& relative)
{
    return std::string("data\\editor\\") + relative;
}

// Writes a level's files under installFolder: 0, or 1 with why naming the
// level (what) and the file that could not be written.
inline int WriteLevelFolder(const fixtures::LevelFileSet& files, const std::filesystem::path& installFolder,
                            const char* what, std::string* why)
{
    std::string failed;
    if (files.WriteAll(installFolder.string(), &failed))
        return 0;
    if (why)
        *why = std::string("cannot write the ") + what + " at " + failed;
    return 1;
}

} // namespace tools
