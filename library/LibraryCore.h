#pragma once
// The library core that every component's run loop leans on: the
// application instance, main window, name and icon, the close request, the
// window-procedure hook and the window-message pump; and the base of the
// library's typed data items.
#include <cstdint>

#include "platform/Display.h"
#include "platform/Window.h"

// The application instance (an opaque handle kept for window classes and
// icon loading).
using AppInstance = void*;
void SetAppInstance(AppInstance instance);
AppInstance GetAppInstance();

// The library's main window: message boxes, cooperative levels, input.
void SetMainWindow(platform::WindowHandle window);
platform::WindowHandle GetMainWindow();

// Up to 63 characters of name (plus terminator), or "Marlpike" when name is
// null. Result 0 through result (when given) and as the return value.
int SetAppName(int* result, const char* name);
const char* GetAppName();

// The icon resource id of window classes (1000 at start-up).
int SetAppIconId(int* result, uint16_t id);
uint16_t GetAppIconId();

// Set by the screen window on a close message and by the console's quit
// command; every component's run loop reads it.
void SetCloseRequested(int32_t requested);
int32_t IsCloseRequested();

// The application's window procedure, called by the library's window
// procedures for every message they do not handle themselves; null means
// default handling.
void SetWindowProcHook(platform::WindowProc hook);
platform::WindowProc GetWindowProcHook();

// Takes waiting window messages of the thread and dispatches them
// (translate, then dispatch), at most 2000 per call, so that a flood of
// messages cannot starve a frame; the rest wait for the next call.
constexpr int kMaxMessagesPerPump = 2000;
void PumpMessages();

struct DesktopMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};
// The desktop's resolution and depth; mode is left unchanged when the
// desktop cannot be read.
void GetDesktopMode(DesktopMode& mode);

namespace FileSystem {
class QvFile;
}

// Base of the library's typed data items: an owned data block and its size.
// Loading and checking belong to the item types (they read through the
// file layer).
class QvWItemBase {
public:
    QvWItemBase() = default;
    virtual ~QvWItemBase();
    QvWItemBase(const QvWItemBase&) = delete;
    QvWItemBase& operator=(const QvWItemBase&) = delete;

    // Deletes the data block when there is one; data = null, size = 0.
    virtual void Free();
    // True when the file's position is valid and stable.
    virtual bool Check(FileSystem::QvFile* file) = 0;
    // Frees the current data and reads the whole file; 0 or -1 as result.
    virtual int Load(int* result, FileSystem::QvFile* file) = 0;

    uint8_t* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }

protected:
    // Takes ownership of a block made with new[].
    void Adopt(uint8_t* data, uint32_t size);

    // What QvWType's Load and Check do, shared by every item type.
    int LoadWholeFile(int* result, FileSystem::QvFile* file);
    static bool IsFilePositionSound(FileSystem::QvFile* file);

    uint8_t* m_data = nullptr; // owned, may be null
    uint32_t m_size = 0;       // bytes
};

// A typed data item whose data is a whole file read into one block.
//   Load: frees the current data, reads the file's GetSize bytes into a new
//     block; 0 when all of them were read (data and size kept), else -1 with
//     nothing kept (also for an empty file or a failed allocation).
//   Check: true when the file's Tell is not -1 and equals what a seek by 0
//     from the current position reports.
template <class T> class QvWType : public QvWItemBase {
public:
    bool Check(FileSystem::QvFile* file) override { return IsFilePositionSound(file); }
    int Load(int* result, FileSystem::QvFile* file) override { return LoadWholeFile(result, file); }
};

// The palette item: 256 entries of {red, green, blue, flags} as a file holds them.
struct QvPalette;
using QvPaletteItem = QvWType<QvPalette>;
