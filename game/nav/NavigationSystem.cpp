#include "game/nav/NavigationSystem.h"

#include <new>

#include "library/Log.h"

namespace {

// The navigation covers at most 256 x 256 tiles.
constexpr int32_t kMaxNavigationSize = 256;

} // namespace

NavigationSystem::~NavigationSystem()
{
    Close();
}

int32_t NavigationSystem::Open(int32_t width, int32_t height, CWorld* world)
{
    Close();
    if (width < 1 || height < 1 || width > kMaxNavigationSize || height > kMaxNavigationSize)
        return 0;
    m_shapes.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]());
    if (!m_shapes)
        return 0;
    m_width = width;
    m_height = height;
    m_world = world;
    m_opened = 1;
    return 1;
}

void NavigationSystem::Close()
{
    m_shapes.reset();
    m_width = 0;
    m_height = 0;
    m_world = nullptr;
    m_opened = 0;
}

void NavigationSystem::SetTileShape(int32_t column, int32_t row, uint8_t shape)
{
    if (IsOnMap(column, row))
        m_shapes[size_t(row) * size_t(m_width) + size_t(column)] = shape;
}

void NavigationSystem::SetTileShapeAndUpdate(int32_t column, int32_t row, uint8_t shape)
{
    // Without a mesh there is nothing to re-triangulate.
    SetTileShape(column, row, shape);
}

int32_t NavigationSystem::IsTileShapeBlocked(int32_t column, int32_t row) const
{
    return IsOnMap(column, row) && GetTileShape(column, row) > 15 ? 1 : 0;
}

void NavigationSystem::RetriangulateWholeMap() {}

int32_t NavigationSystem::IsRouteAvailable(int32_t, int32_t, int32_t, int32_t, uint16_t, int32_t, int32_t, int32_t,
                                           int32_t)
{
    return 0;
}

void NavigationSystem::Dump() const
{
    LogMessage("  NavigationSystem:\n");
    LogMessage("    Opened %d\n", m_opened);
    LogMessage("    NavigationSystemMap Checksum %d\n", static_cast<int32_t>(GetChecksum()));
}
