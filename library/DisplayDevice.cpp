/*
 * Keeps one shared table of display devices, with each one's 3-D devices and screen modes, and
 * answers questions about it. The table is filled in two steps: the devices first, then the modes,
 * which are read by opening each listed device through the platform layer. FindUsable3DDevice and
 * IsModeAvailable run the steps they need themselves, while the plain getters read the table as it
 * stands. Each step does its work once, until ResetDisplayDeviceTable empties the table.
 */
#include "library/DisplayDevice.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Display.h"
#include "platform/Window.h"

namespace {

struct DeviceTable {
    std::vector<DisplayDeviceRecord> devices;
    bool modesEnumerated = false;
    int32_t chosen = 0;
    Device3DSource source3D;
};

DeviceTable& Table()
{
    static DeviceTable table;
    return table;
}

void CopyText(char* destination, size_t size, const std::string& text)
{
    // Text too long for the field is cut to size - 1 characters and still ends in a null.
    std::snprintf(destination, size, "%s", text.c_str());
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Enough video memory for the largest listed mode with a back buffer and a
// z-buffer, and never less than the 16 MB that the largest screen mode of
// the video settings asks for.
uint64_t VideoMemoryForModes(const std::vector<DisplayModeRecord>& modes)
{
    uint64_t largest = 0;
    for (const DisplayModeRecord& mode : modes) {
        // Bits are rounded up to whole bytes, so a 15-bit pixel counts as 2. Widening before
        // multiplying keeps the product in 64 bits.
        const uint64_t bytes = uint64_t(mode.width) * uint64_t(mode.height) * uint64_t((mode.bitsPerPixel + 7) / 8);
        if (bytes > largest)
            largest = bytes;
    }
    // 1920x1080 at 32 bits is 8,294,400 bytes, times 3 gives 24,883,200, above the floor of
    // 16,777,216. 640x480 at 16 bits needs only 1,843,200, so the floor is returned, as it is for
    // an empty list.
    const uint64_t needed = largest * 3;
    const uint64_t floor = 16ull << 20;
    return needed > floor ? needed : floor;
}

} // namespace

int32_t IsVoodooCard(uint32_t vendorId, uint32_t deviceId)
{
    return vendorId == 0x121A && (deviceId == 1 || deviceId == 2) ? 1 : 0;
}

void AddDisplayDevice(const DisplayDriverReport& driver)
{
    DisplayDeviceRecord record;
    CopyText(record.name, sizeof record.name, driver.name);
    CopyText(record.description, sizeof record.description, driver.description);
    record.hasGuid = driver.hasGuid;
    record.guid = driver.guid;
    record.vendorId = driver.vendorId;
    record.deviceId = driver.deviceId;
    record.voodoo = IsVoodooCard(driver.vendorId, driver.deviceId);
    record.videoMemory = driver.videoMemory;
    for (const Device3DReport& report : driver.devices3D) {
        // The software emulations are no use to the engine.
        if (Contains(report.description, "Ramp") || Contains(report.description, "RGB Emulation"))
            continue;
        Device3DRecord device;
        CopyText(device.description, sizeof device.description, report.description);
        CopyText(device.name, sizeof device.name, report.name);
        device.guid = report.guid;
        device.hardware = report.hardware.flags != 0 ? 1 : 0;
        // One capability set is chosen here, and the perspective and z-buffer tests below read
        // that set only.
        device.caps = device.hardware ? report.hardware : report.software;
        device.perspectiveCorrect = (device.caps.textureCaps & 1u) != 0 ? 1 : 0;
        device.zBuffer = device.caps.zBufferBitDepths != 0 ? 1 : 0;
        record.devices3D.push_back(device);
    }
    Table().devices.push_back(std::move(record));
}

void EnumerateDisplayDevices()
{
    DeviceTable& table = Table();
    // A table that already holds a record, even one added by AddDisplayDevice, gets no primary
    // entry.
    if (!table.devices.empty())
        return;
    DisplayDriverReport primary;
    primary.name = "display";
    primary.description =
        platform::ActiveDisplayBackend() == platform::DisplayBackend::Sdl ? "SDL display" : "Headless display";
    // Without a source the primary has no 3-D devices, so IsDisplayDeviceUsable rejects it.
    if (table.source3D)
        primary.devices3D = table.source3D(primary);
    AddDisplayDevice(primary);
}

void EnumerateDisplayModes()
{
    DeviceTable& table = Table();
    if (table.modesEnumerated)
        return;
    for (DisplayDeviceRecord& record : table.devices) {
        platform::DisplayDevice* device = nullptr;
        // A device that cannot be opened keeps the modes and memory it had, and is not tried again
        // before a reset.
        if (platform::CreateDisplayDevice(record.hasGuid ? &record.guid : nullptr, &device) != platform::DD_OK ||
            !device)
            continue;
        record.modes.clear();
        device->EnumDisplayModes(
            [](const platform::DisplayModeDesc& mode, void* context) {
                auto* modes = static_cast<std::vector<DisplayModeRecord>*>(context);
                modes->push_back(DisplayModeRecord{int32_t(mode.width), int32_t(mode.height),
                                                   int32_t(mode.bitsPerPixel), mode.bitsPerPixel == 8 ? 1 : 0});
                return true;
            },
            &record.modes);
        device->Release();
        // Zero means no amount was reported; the estimate needs the mode list just read.
        if (record.videoMemory == 0)
            record.videoMemory = VideoMemoryForModes(record.modes);
    }
    table.modesEnumerated = true;
}

bool DisplayModesEnumerated()
{
    return Table().modesEnumerated;
}

int32_t GetDisplayDeviceCount()
{
    return int32_t(Table().devices.size());
}

const DisplayDeviceRecord* GetDisplayDevice(int32_t index)
{
    DeviceTable& table = Table();
    if (index < 0 || index >= int32_t(table.devices.size()))
        return nullptr;
    // The pointer goes into the vector, so adding, resetting or replacing devices can invalidate
    // it.
    return &table.devices[size_t(index)];
}

bool IsDisplayDeviceUsable(int32_t index)
{
    const DisplayDeviceRecord* record = GetDisplayDevice(index);
    if (!record || record->devices3D.empty())
        return false;
    const Device3DRecord& first = record->devices3D.front();
    // Only the first 3-D device is judged, so the order in which they were reported matters.
    return first.hardware && first.perspectiveCorrect && first.zBuffer && (first.caps.textureFilterCaps & 2u) != 0;
}

int32_t FindUsable3DDevice()
{
    EnumerateDisplayDevices();
    // Searching from the end makes the highest index win: if 0 and 2 are usable, the result is 2.
    for (int32_t index = GetDisplayDeviceCount() - 1; index >= 0; --index) {
        if (IsDisplayDeviceUsable(index))
            return index;
    }
    return -1;
}

bool IsModeAvailable(int32_t index, int32_t width, int32_t height, int32_t bitsPerPixel)
{
    EnumerateDisplayDevices();
    EnumerateDisplayModes();
    const DisplayDeviceRecord* record = GetDisplayDevice(index);
    if (!record)
        return false;
    for (const DisplayModeRecord& mode : record->modes) {
        if (mode.width == width && mode.height == height && mode.bitsPerPixel == bitsPerPixel)
            return true;
    }
    return false;
}

void SetChosenDisplayDevice(int32_t index)
{
    Table().chosen = index;
}

int32_t GetChosenDisplayDevice()
{
    return Table().chosen;
}

void SetDevice3DSource(Device3DSource source)
{
    // Takes effect at the next enumeration that finds the table empty; records already listed keep
    // their 3-D devices.
    Table().source3D = std::move(source);
}

void ResetDisplayDeviceTable()
{
    // The installed 3-D source survives the reset and serves the next enumeration.
    DeviceTable& table = Table();
    table.devices.clear();
    table.modesEnumerated = false;
    table.chosen = 0;
}

void SetDisplayDeviceTable(std::vector<DisplayDeviceRecord> devices)
{
    DeviceTable& table = Table();
    table.devices = std::move(devices);
    // Marking the modes as read keeps EnumerateDisplayModes from replacing those supplied in the
    // records.
    table.modesEnumerated = true;
    table.chosen = 0;
}
