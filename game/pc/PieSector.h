#pragma once
// Textured pie sectors of a square, queued as engine 2-D meshes: the head-up
// heart, the possession display's recharge icons and the panel's charging
// cells draw their dials with them.
#include <cstdint>

// A pie sector as a fan from the square's centre: at most the centre, two
// ends and five corners.
struct PieSectorMesh {
    float X[8] = {};
    float Y[8] = {};
    float U[8] = {};
    float V[8] = {};
    int32_t VertexCount = 0;
    int32_t StartSide = 0;     // 0 bottom, 1 right, 2 top, 3 left
    int32_t EndSide = 0;
};

// The fan of the sector of the square (x, y, size in pixels) from angle
// from to angle to (radians; 0 down the screen, pi/2 to the right).
void BuildPieSector(float x, float y, float size, float from, float to, PieSectorMesh& mesh);
// Queues the sector with a depth (0..1), an engine texture index, a tint
// (three floats 0..1) and primitive flags.
void DrawPieSector(float x, float y, float size, float from, float to, float depth, int32_t texture,
                   const float tint[3], uint32_t flags);
// value mod 2048 into a 16-bit angle word.
inline void SetWrappedAngle(uint16_t& word, int32_t value)
{
    word = uint16_t(value & 2047);
}
