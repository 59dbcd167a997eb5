/*
 * Redirects the library's global base directory, log directory and editor path into a temporary
 * folder for as long as one object lives, then puts the earlier values back.
 */
#include "game/support/WorldTestSupport.h"

#include <filesystem>

#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/StringHelpers.h"

namespace gametest {

// The initialisers run before the body, so the old paths are saved before it overwrites them.
WorldEnvironment::WorldEnvironment()
    : m_savedBase(GetBaseDirectory()), m_savedLogs(GetLogDirectory()),
      m_savedEditorPath(GetSettings().Paths.EditorPath)
{
    std::error_code ec;
    std::filesystem::create_directories(m_temp.Path() + "Data", ec);
    SetBaseDirectory(m_temp.Path().c_str());
    g_LibraryLogs.CloseLogs();
    SetLogDirectory(m_temp.Path().c_str());
    const std::string editor = m_temp.Path() + "data\\editor\\";
    StringCopy(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, editor.c_str());
}

WorldEnvironment::~WorldEnvironment()
{
    // m_temp is destroyed after this body, so logs close and paths are restored while the folder
    // exists.
    g_LibraryLogs.CloseLogs();
    SetLogDirectory(m_savedLogs.c_str());
    SetBaseDirectory(m_savedBase.c_str());
    StringCopy(GetSettings().Paths.EditorPath, sizeof GetSettings().Paths.EditorPath, m_savedEditorPath.c_str());
}

std::string WorldEnvironment::ReadMessageLog() const
{
    std::string text;
    fixtures::ReadFileBytes(m_temp.Path() + "MESSAGE.LOG", text);
    return text;
}

} // namespace gametest
