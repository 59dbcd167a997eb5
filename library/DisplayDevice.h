#pragma once
// The device table: every display device the display layer reports, with
// its 3-D devices and its display modes. Start-up asks it whether hardware
// 3-D is possible, the display object picks a device from it and checks
// modes against it, and the video settings offer the modes a device has.
//
// The stand-in display layer reports one device: the primary display (the
// SDL display, or the headless one), without a GUID. Its 3-D devices come
// from the installed 3-D device source: the program installs the engine's
// OpenGL device at start-up (one hardware device when an OpenGL 3.3
// context is had); without a source the device has none, so no device is
// usable for hardware 3-D (tests, headless runs).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/RegistryKey.h"

struct DisplayModeRecord {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t palettised = 0;   // 1 for 8-bit palettised modes
};

// What a 3-D device reports about itself, before the table keeps it.
struct Device3DCaps {
    uint32_t flags = 0;              // nonzero: the description is valid (a hardware description reports some)
    uint32_t textureCaps = 0;        // bit 0: perspective-correct texturing
    uint32_t textureFilterCaps = 0;  // bit 1: bilinear filtering
    uint32_t zBufferBitDepths = 0;   // nonzero: the device has a z-buffer
};

struct Device3DReport {
    std::string description;
    std::string name;
    QvGuid guid;
    Device3DCaps hardware;
    Device3DCaps software;
};

struct Device3DRecord {
    char description[31] = "";  // up to 30 characters
    char name[81] = "";         // up to 80 characters
    QvGuid guid;
    Device3DCaps caps;          // the hardware description when it reports any flags, else the software one
    int32_t hardware = 0;
    int32_t perspectiveCorrect = 0;
    int32_t zBuffer = 0;
};

struct DisplayDeviceRecord {
    char name[31] = "";         // up to 30 characters
    char description[81] = "";  // up to 80 characters
    int32_t hasGuid = 0;        // 0 for the primary display driver
    QvGuid guid;
    std::vector<DisplayModeRecord> modes;
    std::vector<Device3DRecord> devices3D;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    int32_t voodoo = 0;         // an add-on 3dfx Voodoo or Voodoo2 card
    uint64_t videoMemory = 0;   // bytes; 0 when unknown
};

// What the display layer reports of one driver while the table is built.
struct DisplayDriverReport {
    std::string name;
    std::string description;
    int32_t hasGuid = 0;
    QvGuid guid;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint64_t videoMemory = 0;
    std::vector<Device3DReport> devices3D;
};

// 1 for the vendor 0x121A with device 1 or 2, else 0.
int32_t IsVoodooCard(uint32_t vendorId, uint32_t deviceId);

// Adds one driver to the table: its identifiers, the Voodoo flag and its 3-D
// devices, skipping the "Ramp" and "RGB Emulation" software devices.
void AddDisplayDevice(const DisplayDriverReport& driver);

// Fills the table once (nothing when it already holds devices).
void EnumerateDisplayDevices();
// Enumerates every device's display modes once.
void EnumerateDisplayModes();
bool DisplayModesEnumerated();

int32_t GetDisplayDeviceCount();
// Null when index is out of range.
const DisplayDeviceRecord* GetDisplayDevice(int32_t index);

// True when the device's first 3-D device is hardware with perspective-
// correct texturing, a z-buffer and bilinear filtering.
bool IsDisplayDeviceUsable(int32_t index);
// Enumerates the devices when the table is empty; the highest usable device
// index, or -1.
int32_t FindUsable3DDevice();
// True when the device lists width x height at bitsPerPixel (modes are
// enumerated first when they are not yet).
bool IsModeAvailable(int32_t index, int32_t width, int32_t height, int32_t bitsPerPixel);

// The device the display object has chosen (0 until it chooses); the video
// settings check modes against it.
void SetChosenDisplayDevice(int32_t index);
int32_t GetChosenDisplayDevice();

// The 3-D devices a driver offers, asked while the table is built. The
// program's 3-D device installs its source; without one no device has any.
using Device3DSource = std::function<std::vector<Device3DReport>(const DisplayDriverReport& driver)>;
void SetDevice3DSource(Device3DSource source);

// Test hooks: empty the table (it is built again on the next use), and
// replace it with given records (modes count as enumerated).
void ResetDisplayDeviceTable();
void SetDisplayDeviceTable(std::vector<DisplayDeviceRecord> devices);
