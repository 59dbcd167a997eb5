#pragma once
// The reward and alert tablets' meshes of the sample set: "Tablet", a stone
// slab of 52 frames whose frame n shows the number n in bar digits on both
// faces (the reward ids' faces), and "Trap_Alarm(Rings)", a looping
// 16-frame ring that swells and shrinks. Made with the mesh writer; the
// same bytes on every run.
#include <vector>

#include "tools/SampleMeshes.h"

namespace tools {

inline constexpr int kTabletFrames = 52;
inline constexpr int kAlarmRingFrames = 16;

std::vector<SampleMesh> MakeTabletMeshes();

} // namespace tools
