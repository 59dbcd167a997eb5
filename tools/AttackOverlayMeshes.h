#pragma once
// The attack overlays' pictures: one animated mesh for each of the 22
// overlay names the in-game interface loads ("Bite" to
// "R-King-FGBS_Slash"): a thin stroke one unit long in the screen's plane
// (the interface scales it to its size in pixels), each at its own slant,
// sweeping across over 22 frames in a picture of the sample texture cache.
// Members of the sample mesh archive; the same bytes on every run.
#include <vector>

#include "tools/SampleMeshes.h"

namespace tools {

// The overlay names in the interface's order (index 1 to 22).
const std::vector<const char*>& AttackOverlayNames();

std::vector<SampleMesh> MakeAttackOverlayMeshes();

} // namespace tools
