/*
 * Keeps the process-wide state that run loops and windows share, pumps window messages, and gives
 * data items their block handling. The setters and getters work on plain globals of this unit. A
 * data item owns one block at a time: a load drops the old block first, reads the file into a new
 * one and hands it to Adopt only when the read was complete.
 */
#include "library/LibraryCore.h"

#include <cstring>
#include <new>

#include "library/DiscFile.h"
#include "library/Stream.h"

namespace {

constexpr const char* kDefaultAppName = "Marlpike";
constexpr size_t kAppNameBytes = 64;

AppInstance g_instance = nullptr;
platform::WindowHandle g_mainWindow = nullptr;
char g_appName[kAppNameBytes] = "Marlpike";
uint16_t g_appIconId = 0;
int32_t g_closeRequested = 0;
platform::WindowProc g_windowProcHook = nullptr;

} // namespace

void SetAppInstance(AppInstance instance)
{
    g_instance = instance;
}

AppInstance GetAppInstance()
{
    return g_instance;
}

void SetMainWindow(platform::WindowHandle window)
{
    g_mainWindow = window;
}

platform::WindowHandle GetMainWindow()
{
    return g_mainWindow;
}

int SetAppName(int* result, const char* name)
{
    const char* source = name ? name : kDefaultAppName;
    // The limit of 63 leaves a place for the terminator, so a name of 70 characters keeps its
    // first 63.
    size_t length = strnlen(source, kAppNameBytes - 1);
    std::memcpy(g_appName, source, length);
    g_appName[length] = '\0';
    if (result)
        *result = 0;
    return 0;
}

const char* GetAppName()
{
    return g_appName;
}

int SetAppIconId(int* result, uint16_t id)
{
    g_appIconId = id;
    if (result)
        *result = 0;
    return 0;
}

uint16_t GetAppIconId()
{
    return g_appIconId;
}

void SetCloseRequested(int32_t requested)
{
    g_closeRequested = requested;
}

int32_t IsCloseRequested()
{
    return g_closeRequested;
}

void SetWindowProcHook(platform::WindowProc hook)
{
    g_windowProcHook = hook;
}

platform::WindowProc GetWindowProcHook()
{
    return g_windowProcHook;
}

void PumpMessages()
{
    platform::WindowMessage message;
    // The count bounds the work even when handling a message queues further ones.
    for (int dispatched = 0; dispatched < kMaxMessagesPerPump; ++dispatched) {
        if (!platform::PeekWindowMessage(message, true))
            return;
        platform::TranslateWindowMessage(message);
        platform::DispatchWindowMessage(message);
    }
}

void GetDesktopMode(DesktopMode& mode)
{
    platform::DisplayModeDesc desktop;
    if (!platform::GetDesktopDisplayMode(desktop))
        return;
    mode.width = int32_t(desktop.width);
    mode.height = int32_t(desktop.height);
    mode.bitsPerPixel = int32_t(desktop.bitsPerPixel);
}

QvWItemBase::~QvWItemBase()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

void QvWItemBase::Free()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

// The block must come from new[], because it is later released with delete[], and must not be the
// one already held, which is deleted here first.
void QvWItemBase::Adopt(uint8_t* data, uint32_t size)
{
    delete[] m_data;
    m_data = data;
    m_size = size;
}

int QvWItemBase::LoadWholeFile(int* result, FileSystem::QvFile* file)
{
    // Dropping the old data before anything can fail means that a failed load leaves the item
    // empty, not holding the previous file.
    Free();
    int answer = -1;
    const int32_t size = file ? file->GetSize() : -1;
    // A null file counts as size -1, so it fails here together with empty files and negative
    // sizes.
    if (size > 0) {
        auto* block = new (std::nothrow) uint8_t[static_cast<uint32_t>(size)];
        if (block != nullptr) {
            // A short read is a failure: the block is not adopted yet, so it has to be deleted
            // here.
            if (file->Read(block, size) == size) {
                Adopt(block, static_cast<uint32_t>(size));
                answer = 0;
            } else {
                delete[] block;
            }
        }
    }
    if (result)
        *result = answer;
    return answer;
}

bool QvWItemBase::IsFilePositionSound(FileSystem::QvFile* file)
{
    if (!file)
        return false;
    const int32_t position = file->Tell();
    // A seek by 0 from the current position should not move the file, so its answer has to match
    // Tell.
    return position != -1 && position == file->Seek(0, kSeekCurrent);
}
