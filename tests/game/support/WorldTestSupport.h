#pragma once
// Shared set-up of the game tests: a private install folder (the base
// directory, with the "Data" folder a real install has, and the editor
// folder of the data paths below it, where levels are looked for) and a
// private log folder, all in a temporary folder that is removed afterwards.
#include <string>

#include "fixtures/TempDir.h"

namespace gametest {

class WorldEnvironment {
public:
    WorldEnvironment();
    ~WorldEnvironment();
    WorldEnvironment(const WorldEnvironment&) = delete;
    WorldEnvironment& operator=(const WorldEnvironment&) = delete;

    const std::string& Folder() const { return m_temp.Path(); }
    // The message log written since the environment was made.
    std::string ReadMessageLog() const;

private:
    fixtures::TempDir m_temp;
    std::string m_savedBase;
    std::string m_savedLogs;
    std::string m_savedEditorPath;
};

} // namespace gametest
