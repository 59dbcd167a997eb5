#pragma once
// One text log. The file is opened for each line and closed again, so a log
// survives a crash up to its last line.
#include <cstdint>

#include "library/FilePath.h"

// Log flags.
constexpr uint32_t kLogCreate = 0x01;     // the first line of the run truncates the file
constexpr uint32_t kLogHeader = 0x02;     // the first line of the run is preceded by a header
constexpr uint32_t kLogHeaderDate = 0x04;
constexpr uint32_t kLogHeaderTime = 0x08;
constexpr uint32_t kLogLineDate = 0x10;   // date before every line
constexpr uint32_t kLogLineTime = 0x20;   // time before every line
constexpr uint32_t kLogStandard = 15;     // both library logs

class QvLogFile {
public:
    // Resolves the name against the log folder (absolute names stay as they
    // are); the part before its last separator must be an existing folder.
    // 0, or -1 (also for a name without a separator after resolving).
    int32_t Open(int32_t* result, const char* name, uint32_t flags);
    // Appends one line, written unchanged; 0, or -1 when the log is not open
    // or the file cannot be opened for writing.
    int32_t Write(int32_t* result, const char* line);
    // 0, or -1 when it was not open.
    int32_t Close(int32_t* result);
    bool IsOpen() const { return m_open != 0; }
    const char* Path() const { return m_path; }

private:
    int32_t m_open = 0;
    char m_path[kMaxPath] = "";
    uint32_t m_flags = 0;
    int32_t m_written = 0;
};

// The folder in which the library's logs are written: the program's folder
// unless set (tests point it at a temporary folder). A null or empty text
// restores the program's folder. Takes effect for logs opened afterwards.
void SetLogDirectory(const char* folder);
const char* GetLogDirectory();
