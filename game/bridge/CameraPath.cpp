// Camera paths: recorded flights of key frames played in camera mode 18.
//
// A path file "EnginePath%d.xcs" is little-endian: a uint32 key count N, 12
// reserved bytes, then N keys of 56 bytes: position (3 floats, tiles from
// the path's origin, z growing downwards), orientation (9 floats, a
// row-major matrix in the file's axes), field of view (radians,
// horizontal) and a view value.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "game/bridge/Fixed.h"
#include "game/loop/GameManager.h"
#include "game/world/GlobalVariables.h"
#include "library/ByteStream.h"
#include "library/Display.h"
#include "library/FileManager.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"

namespace {

constexpr int32_t kModePath = 18;
constexpr int32_t kMultiplayerGameMode = 3;
constexpr float kPi = 3.14159265f;
// Fields of view stay strictly inside (0, pi).
constexpr float kSmallestFieldOfView = 1.0e-3f;

// The file's bytes, reused by every load.
QvByteBuffer& PathFileBuffer()
{
    // Made at the first load and kept. LoadPathBytes copies the keys into arrays of their own, so
    // a later load may overwrite these bytes.
    static QvByteBuffer buffer;
    return buffer;
}

int32_t ClampedTurnRate(int32_t rate)
{
    return std::clamp(rate, 2, 16);
}

// A float turned into an integer, clamped first so that it always fits.
int32_t TruncateToInt(double value)
{
    // Not-a-number is the one value unequal to itself. It would pass through std::clamp unchanged,
    // and converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

void CCamera::FreePath()
{
    m_pathPoints.reset();
    m_pathOrientations.reset();
    m_pathFieldsOfView.reset();
    m_pathViewValues.reset();
    PathPoints = nullptr;
    PathOrientations = nullptr;
    PathFieldsOfView = nullptr;
    PathViewValues = nullptr;
    PathPointCount = 0;
}

int32_t CCamera::LoadPathBytes(const uint8_t* data, size_t size)
{
    // The old path goes first, so a load that fails leaves the camera with no path rather than the
    // former one.
    FreePath();
    if (!data || size < size_t(kPathHeaderBytes)) {
        LogMessage("Camera path: the file is shorter than its header\n");
        return 0;
    }
    ByteReader in(data, size);
    // The test below divides the bytes left instead of multiplying the count, which could
    // overflow. A file of 128 bytes has room for two keys, so a count of 3 is refused. A count of
    // 0 passes and gives an empty path, which StepPath ends at its first call.
    const uint32_t count = in.U32();
    // The count must fit the bytes the file has.
    if (count > (size - size_t(kPathHeaderBytes)) / size_t(kPathKeyBytes) || count > uint32_t(INT32_MAX)) {
        LogMessage("Camera path: %u key frames do not fit the file's %zu bytes\n", count, size);
        return 0;
    }
    in.Seek(size_t(kPathHeaderBytes));
    // Local owners hold the new arrays until the last key is read, so an early return frees them
    // and leaves the members empty. The nothrow form gives null on failure, tested below.
    std::unique_ptr<float[][3]> points(new (std::nothrow) float[count][3]);
    std::unique_ptr<Matrix3[]> orientations(new (std::nothrow) Matrix3[count]);
    std::unique_ptr<float[]> fields(new (std::nothrow) float[count]);
    std::unique_ptr<float[]> values(new (std::nothrow) float[count]);
    if (!points || !orientations || !fields || !values) {
        LogMessage("Camera path: no memory for %u key frames\n", count);
        return 0;
    }
    auto readFloat = [&in]() {
        const uint32_t bits = in.U32();
        float value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    for (uint32_t k = 0; k < count; ++k) {
        float raw[14];
        for (float& value : raw)
            value = readFloat();
        // One bad value rejects the whole path. This must come before the clamp of the field of
        // view, which would let not-a-number through.
        for (float value : raw) {
            if (!std::isfinite(value)) {
                LogMessage("Camera path: key frame %u holds a value that is not a number\n", k);
                return 0;
            }
        }
        points[k][0] = raw[0];
        points[k][1] = raw[1];
        points[k][2] = raw[2];
        // The file's axes to the engine's: S x transpose(m) x S with
        // S = diag(-1, 1, 1).
        const float* m = raw + 3;
        // Transposing swaps row and column, and S flips the sign where just one of the two is 0.
        // So out.m[1] (row 0, column 1) is -m[3], while out.m[0] is flipped twice and keeps its
        // sign.
        Matrix3& out = orientations[k];
        out.m[0] = m[0];
        out.m[1] = -m[3];
        out.m[2] = -m[6];
        out.m[3] = -m[1];
        out.m[4] = m[4];
        out.m[5] = m[7];
        out.m[6] = -m[2];
        out.m[7] = m[5];
        out.m[8] = m[8];
        // The margin keeps tan(field / 2) finite and above zero where RestorePreviousMode divides
        // by it.
        fields[k] = std::clamp(raw[12], kSmallestFieldOfView, kPi - kSmallestFieldOfView);
        values[k] = raw[13];
    }
    m_pathPoints = std::move(points);
    m_pathOrientations = std::move(orientations);
    m_pathFieldsOfView = std::move(fields);
    m_pathViewValues = std::move(values);
    PathPoints = m_pathPoints.get();
    PathOrientations = m_pathOrientations.get();
    PathFieldsOfView = m_pathFieldsOfView.get();
    PathViewValues = m_pathViewValues.get();
    PathPointCount = int32_t(count);
    return 1;
}

int32_t CCamera::LoadPath(const char* name)
{
    FreePath();
    if (!name || !*name)
        return 0;
    QvByteBuffer& buffer = PathFileBuffer();
    int32_t result = 0;
    if (GetSettings().Paths.PathFiles.LoadFile(&result, &buffer, name) != 0 || !buffer.data) {
        LogMessage("Camera path: %s could not be read\n", name);
        return 0;
    }
    return LoadPathBytes(buffer.data.get(), size_t(std::max(buffer.size, 0)));
}

int32_t CCamera::PlayPath(int32_t number, int32_t x, int32_t y, int32_t flag)
{
    // Refused in these states, with the current mode as the result and the held path untouched.
    // Otherwise the result is 0 when the file gives no path and 1 once the flight has begun.
    if (IsGroundMode(Mode) || Mode == kModePath || IsBlending())
        return Mode;
    if (flag == 0)
        Flags |= kCameraPathGround;
    else
        Flags &= ~kCameraPathGround;
    char name[32];
    CameraPathFileName(name, sizeof name, number);
    if (!LoadPath(name))
        return 0;
    PathOffset[0] = float(x) + 0.5f;
    PathOffset[1] = float(y) + 0.5f;
    PathOffset[2] = 0.0f;
    // Every key stays over the map, from its floor to three tiles up.
    int32_t width = 0;
    int32_t height = 0;
    MapSize(width, height);
    if (width > 0 && height > 0) {
        for (int32_t k = 0; k < PathPointCount; ++k) {
            // The clamp works on map positions, then takes the offset off again because keys stay
            // relative. With x = 10 the offset is 10.5: a key at -12 lies at -1.5, is moved to 0
            // and stored as -10.5.
            float* point = m_pathPoints[k];
            point[0] = std::clamp(point[0] + PathOffset[0], 0.0f, float(width)) - PathOffset[0];
            point[1] = std::clamp(point[1] + PathOffset[1], 0.0f, float(height)) - PathOffset[1];
            point[2] = std::clamp(point[2] + PathOffset[2], -2.0f, 1.0f) - PathOffset[2];
        }
    }
    SetMode(kModePath, 0);
    PathIndex = (number >= 50 && number <= 99) ? 7 : 0;
    PathFraction = 0.5f;
    PathLastTime = GetTimerMilliseconds();
    if (!(Flags & kCameraPathNoLetterbox))
        RequestFullScreen(1);
    // Zero means that no rate was saved; RestorePreviousMode then leaves the manager's rate alone.
    PathSavedTurnRate = 0;
    CGameManager* manager = Bridge ? Bridge->GameManager : nullptr;
    if (manager && GetSettings().Game.GameMode != kMultiplayerGameMode) {
        // In multiplayer games the rate sets every machine's schedule.
        PathSavedTurnRate = manager->TurnsPerSecond;
        const GlobalVariables* variables = GetGlobalVariables();
        manager->TurnsPerSecond =
            ClampedTurnRate(variables ? variables->GameTicksPerSecond() : manager->TurnsPerSecond);
    }
    SyncRestFields();
    return 1;
}

void CCamera::StepPath(uint32_t now)
{
    // Unsigned subtraction stays right when the timer wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t dt = now - PathLastTime;
    PathLastTime = now;
    // 30 key frames a second.
    const double keys = double(dt) * 0.03;
    // Whole keys and the rest are added apart. 50 ms make 1.5 keys: from index 0 and fraction 0.5
    // the index goes to 1 and the fraction to 1.0, and the carry below gives index 2, fraction 0.
    const double whole = std::floor(keys);
    PathIndex = int32_t(std::min<int64_t>(int64_t(PathIndex) + int64_t(whole), INT32_MAX));
    PathFraction += float(keys - whole);
    if (PathFraction >= 1.0f) {
        PathFraction -= 1.0f;
        if (PathIndex < INT32_MAX)
            ++PathIndex;
    }
    if (PathIndex >= PathPointCount - 1)
        RestorePreviousMode();
}

// Ends the flight. The last key has to be read before FreePath drops it. The result is what
// SetMode returns for a deferred mode, or 0 when none waits.
int32_t CCamera::RestorePreviousMode()
{
    // A previous mode outside 1 to 17 gives mode 3.
    Mode = (PathPreviousMode >= 1 && PathPreviousMode <= 18 && PathPreviousMode != kModePath) ? PathPreviousMode : 3;
    if (Flags & kCameraPathNoLetterbox) {
        if (PathPointCount > 0) {
            // The view stays where the last key frame left it.
            const int32_t last = PathPointCount - 1;
            const float* key = PathPoints[last];
            // 4096 units make one tile. Taking z from 1 turns depth into height: a key at -2 ends
            // three tiles up, at 12288.
            Position.x = TruncateToInt((double(key[0]) + PathOffset[0]) * 4096.0);
            Position.y = TruncateToInt((double(key[1]) + PathOffset[1]) * 4096.0);
            Position.z = TruncateToInt((1.0 - (double(key[2]) + PathOffset[2])) * 4096.0);
            Distance = 0;
            Orientation = PathOrientations[last];
            ViewRadius = std::min(TruncateToInt(double(PathViewValues[last]) * 500.0), 8) * 4096;
            const int32_t width = GetDisplay().CurrentMode().width;
            // The focal length in pixels, then set against a base of 320. A screen 640 wide with a
            // view of 90 degrees gives 320, a ratio of 1.
            const double focal = double(width) / (2.0 * std::tan(double(PathFieldsOfView[last]) / 2.0));
            ProjectionScale = CFixed::Divide(TruncateToInt(focal * 4096.0), 320 * 4096);
        }
        Flags &= ~kCameraPathNoLetterbox;
    } else if (!(Flags & kCameraViewHidden)) {
        RequestFullScreen(0);
    } else if (!FrontEndRunning()) {
        ViewRectDuration = 0;
        ViewRectStartTime = 0;
        ViewRect = StartViewRect = TargetViewRect = QvBox{};
    }
    PathIndex = 0;
    // The played path is let go, so that the level script sees the camera
    // at rest again.
    FreePath();
    CGameManager* manager = Bridge ? Bridge->GameManager : nullptr;
    if (manager && PathSavedTurnRate != 0 && GetSettings().Game.GameMode != kMultiplayerGameMode)
        manager->TurnsPerSecond = ClampedTurnRate(PathSavedTurnRate);
    PathSavedTurnRate = 0;
    int32_t result = 0;
    if (DeferredMode != 0) {
        // The request is cleared before SetMode runs, so that it is spent once and cannot be found
        // again from inside that call.
        const int32_t mode = DeferredMode;
        const uint16_t thing = DeferredThing;
        DeferredMode = 0;
        DeferredThing = 0;
        result = SetMode(mode, thing);
    }
    SyncRestFields();
    return result;
}
