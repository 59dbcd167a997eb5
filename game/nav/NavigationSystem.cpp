/*
 * Ties one world's navigation map to the steering code and answers route questions on it. Open
 * builds the map before registering the world's steering queries, and Close withdraws them before
 * freeing it. A route question passes its permissions through the shared g_NavigationMover, not as
 * search arguments.
 */
#include "game/nav/NavigationSystem.h"

#include "game/creatures/Behaviour.h"
#include "game/creatures/Steering.h"
#include "game/nav/CreatureNavigation.h"
#include "library/Log.h"

NavigationSystem::~NavigationSystem()
{
    Close();
}

int32_t NavigationSystem::Open(int32_t width, int32_t height, CWorld* world)
{
    Close();
    // Close has already run, so a failure here leaves the system closed with a null world and
    // nothing registered.
    if (!m_map.Open(width, height)) return 0;
    m_world = world;
    // The pilots' weighted behaviours, and the steering's world queries
    // answered from this world's map.
    SetUpBehaviourWeights();
    RegisterSteeringQueries(world);
    m_opened = 1;
    return 1;
}

void NavigationSystem::Close()
{
    // Needs m_world, so it comes before the reset below; on a system never opened it passes null.
    UnregisterSteeringQueries(m_world);
    m_map.Close();
    m_world = nullptr;
    m_opened = 0;
    m_editedSinceRebuild = 0;
}

int32_t NavigationSystem::IsTileShapeBlocked(int32_t column, int32_t row) const
{
    if (!m_map.IsOpen() || column < 0 || row < 0 || column >= m_map.Width() || row >= m_map.Height()) return 0;
    // Byte 15 gives 0, byte 16 gives 1.
    return m_map.GetTileShape(column, row) > 15 ? 1 : 0;
}

int32_t NavigationSystem::IsRouteAvailable(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                                           uint16_t playerTag, int32_t ignoringDoors, int32_t ignoringLockedRegion,
                                           int32_t mayEnterClass3, int32_t checkingAllDoors)
{
    // A reference to the global: these settings stay in place after the call returns.
    NavigationMover& mover = g_NavigationMover;
    mover.Player = GetNavigationPlayerNumber(playerTag);
    mover.IgnoringDoors = ignoringDoors;
    mover.IgnoringLockedRegion = ignoringLockedRegion;
    mover.MayEnterClass3 = mayEnterClass3;
    mover.CheckingAllDoors = checkingAllDoors;
    // A map-level question carries no class 1 ability; rather than inherit
    // whatever the previous query left, it never assumes one.
    mover.MayEnterClass1 = 0;
    // Shifting by 4 turns 4096 units a tile into the map's 256: 6144, tile 1.5, becomes 384. Only
    // the result's truth is returned; m_path is scratch.
    return m_map.FindNavigationPath(m_path, fromX >> 4, fromY >> 4, toX >> 4, toY >> 4, kNavRouteMode) ? 1 : 0;
}

void NavigationSystem::Dump() const
{
    LogMessage("  NavigationSystem:\n");
    LogMessage("    Opened %d\n", m_opened);
    LogMessage("    NavigationSystemMap Checksum %d\n", static_cast<int32_t>(m_map.GetChecksum()));
    LogMessage("  NavigationSystemMap:\n");
    LogMessage("    Opened %d\n", m_map.GetOpened());
    LogMessage("    Size (%d,%d)\n", m_map.Width(), m_map.Height());
}
