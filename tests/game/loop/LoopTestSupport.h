#pragma once
// Shared helpers of the game-loop tests.
#include <string>

#include "fixtures/TempDir.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

namespace looptest {

// Sends the message log to a temporary folder for one test and reads it back;
// the folder set before (the test program's private one) comes back after.
class LogCapture {
public:
    LogCapture() : m_savedFolder(GetLogDirectory())
    {
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(m_dir.Path().c_str());
    }
    ~LogCapture()
    {
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(m_savedFolder.c_str());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far ("" when nothing was).
    std::string Text() const
    {
        std::string text;
        fixtures::ReadFileBytes(m_dir.File("MESSAGE.LOG"), text);
        return text;
    }
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
    // The number of lines logged after the log's header.
    int Lines() const
    {
        const std::string text = Text();
        int lines = 0;
        for (char c : text)
            lines += c == '\n';
        // The header is one line and a blank line.
        return lines >= 2 ? lines - 2 : 0;
    }

private:
    std::string m_savedFolder;
    fixtures::TempDir m_dir;
};

// Points the program's folder (where relative paths such as the recording
// folder resolve) at a temporary folder for one test.
class ProgramFolder {
public:
    ProgramFolder() : m_saved(GetBaseDirectory()) { SetBaseDirectory(m_dir.Path().c_str()); }
    ~ProgramFolder() { SetBaseDirectory(m_saved.c_str()); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::string File(const std::string& relative) const { return m_dir.File(relative); }

private:
    fixtures::TempDir m_dir;
    std::string m_saved;
};

} // namespace looptest
