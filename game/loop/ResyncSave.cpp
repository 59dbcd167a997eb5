/*
 * Builds the path of a numbered resync save from the save folder and this computer's name, which
 * comes from an installed source function or else from the system.
 */
#include "game/loop/ResyncSave.h"

#include "library/Settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The longest computer name kept, in characters.
constexpr size_t kComputerNameLength = 260;

// While this is empty it tests false, and the host name is read instead.
ComputerNameSource g_computerNameSource;

bool ReadHostName(std::string& name)
{
    char buffer[kComputerNameLength + 1] = {};
    if (gethostname(buffer, kComputerNameLength) != 0)
        return false;
    // gethostname may leave a cut name without a terminator, hence the extra byte.
    buffer[kComputerNameLength] = 0;
    name = buffer;
    return true;
}

} // namespace

void SetComputerNameSource(ComputerNameSource source)
{
    g_computerNameSource = std::move(source);
}

std::string GetResyncComputerName()
{
    std::string name;
    const bool read = g_computerNameSource ? g_computerNameSource(name) : ReadHostName(name);
    // Names from an installed source pass the same checks as the host name.
    if (!read || name.size() > kComputerNameLength || !IsPlainFileName(name.c_str()))
        return "unknown";
    return name;
}

bool BuildResyncSavePath(int32_t fileNumber, char (&out)[kMaxPath])
{
    out[0] = 0;
    if (fileNumber < 1 || fileNumber > kResyncSaveFiles)
        return false;
    const std::string computer = GetResyncComputerName();
    const int written = std::snprintf(out, sizeof out, "%s%s(%s%d).%s", GetSettings().Paths.SavePath, "Resync",
                                      computer.c_str(), fileNumber, "nsav");
    if (written < 0 || size_t(written) >= sizeof out) {
        out[0] = 0;
        return false;
    }
    return true;
}
