#pragma once
// Helpers of the navigation tests: the mesh invariants, a tile-level
// breadth-first search to compare routes with, and small map makers.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/nav/NavigationSystemMap.h"

namespace navtest {

// Everything that must hold of the mesh between operations: orientation,
// neighbour symmetry, the counts and free lists, no constrained edge, width
// classes, the hull ring, region counts and each valid region exactly one
// connected set, each tile centre's byte, the doubled area per byte (15
// outside the map). With `exact` every triangle is also checked against every
// tile it overlaps.
::testing::AssertionResult CheckMesh(NavigationSystemMap& map, bool exact);

// Tiles a mover (the current g_NavigationMover) can reach from the start tile
// by 4-neighbour steps that pass IsNavigationCellPassable; 1 = reached.
std::vector<uint8_t> ReachableTiles(const NavigationSystemMap& map, int32_t sx, int32_t sy);

// Every tile whose interior the segment (1/256 tile) passes through is
// reached; running along a tile border or through a corner only touches.
::testing::AssertionResult LegStaysOnReachedTiles(const NavigationSystemMap& map, const std::vector<uint8_t>& reached,
                                                  int32_t ax, int32_t ay, int32_t bx, int32_t by);

// Writes bytes into the map without re-triangulating.
void LoadShapes(NavigationSystemMap& map, const std::vector<uint8_t>& shapes);

// A cave map: walls (8) around random open caves grown by a cellular
// automaton, with floors of class 0. Deterministic for a seed.
std::vector<uint8_t> MakeCaves(int32_t width, int32_t height, uint32_t seed, int wallPercent = 45);

// A checkerboard of two bytes, `a` on tiles with (x + y) even.
std::vector<uint8_t> MakeCheckerboard(int32_t width, int32_t height, uint8_t a, uint8_t b);

// A random shape byte drawn from the kinds the game writes: floor, wall,
// classes 1 and 3, the locked-region bit, doors of players 1..3 (locked or
// owner-only or neither).
uint8_t RandomShape(std::mt19937& rng);

// A random mover.
NavigationMover RandomMover(std::mt19937& rng);

// Whether two maps hold the same mesh slot by slot (links, shapes, width
// classes and region labels; the edge flags too with edgeFlags) and the
// same region table.
::testing::AssertionResult SameMeshAndRegions(const NavigationSystemMap& a, const NavigationSystemMap& b,
                                              bool edgeFlags = true);

} // namespace navtest
