/*
 * Picks the point lights that reach a place and adds up their colour there. A caller gathers a bit
 * mask from a light list, has the masked lights copied into a compact set, and evaluates that set
 * as often as it needs. Bit i of the mask stands for slot i of the list, so the list must not
 * change until the set is filled. World-space sets are attenuated at evaluation, while mesh-local
 * sets carry an attenuation worked out once at the mesh centre and go with LightMeshVertex.
 */
#include "engine/LightSet.h"

#include <cmath>
#include <limits>

#include "engine/EngineRounding.h"

namespace {

struct FalloffTable {
    float Entry[kLightFalloffEntries];
    FalloffTable()
    {
        // k is 0 for squared distances under 1/16, where 16/k has no value; with infinity a
        // positive strength ends as the whole colour in AddScaled.
        Entry[0] = std::numeric_limits<float>::infinity();
        for (int32_t k = 1; k < kLightFalloffEntries; ++k)
            Entry[k] = 0.25f + 16.0f / float(k);
    }
};

const FalloffTable g_falloff; // filled at program start

const LightList g_emptyLights{};

int32_t ListCount(const LightList& list, int32_t* staticCount)
{
    const int32_t s =
        list.StaticCount < 0 ? 0 : (list.StaticCount > kLightListEntries ? kLightListEntries : list.StaticCount);
    // Static lights take their slots first: 12 static and 20 dynamic lights give 24, so the last 8
    // dynamic ones are left out.
    int32_t total = s + (list.DynamicCount < 0 ? 0 : list.DynamicCount);
    if (total > kLightListEntries)
        total = kLightListEntries;
    *staticCount = s;
    return total;
}

float DistanceSquared(const float* a, const Vector3& b)
{
    const float dx = b.x - a[0], dy = b.y - a[1], dz = b.z - a[2];
    return dx * dx + dy * dy + dz * dz;
}

// Adds k x colour, or the whole colour when k passes 1; nothing when k is
// not a number.
void AddScaled(Vector3& colour, const LightSetEntry& e, float k)
{
    // Infinite falloff times a zero strength is not a number, and adding it once would spoil the
    // sum for the remaining lights too.
    if (std::isnan(k))
        return;
    if (k > 1.0f) {
        colour.x += e.Colour[0];
        colour.y += e.Colour[1];
        colour.z += e.Colour[2];
    } else {
        colour.x += k * e.Colour[0];
        colour.y += k * e.Colour[1];
        colour.z += k * e.Colour[2];
    }
}

} // namespace

const LightList& GetEmptyLightList()
{
    return g_emptyLights;
}

float LightFalloff(float d2)
{
    const int32_t k = EngineRoundDownIndex(16.0f * d2);
    // The table serves k up to 255; farther lights use the same formula directly. At d2 = 4, k is
    // 64 and the falloff is 0.25 + 0.25 = 0.5.
    return k < kLightFalloffEntries ? g_falloff.Entry[k] : 0.25f + 16.0f / float(k);
}

uint32_t GatherLightMask(const LightList& list, float x, float y, float z, float radius, uint32_t query)
{
    int32_t staticCount = 0;
    int32_t end = ListCount(list, &staticCount);
    int32_t index = 0;
    uint32_t bit = 1;
    if (query & kLightQueryDynamic) {
        index = staticCount;
        // Bits number slots of the whole list, so with 5 static lights the first dynamic one is
        // bit 5. A query holding both the dynamic and the static-only bit leaves an empty range
        // and a mask of 0.
        bit = 1u << staticCount;
    }
    if (query & kLightStaticOnly)
        end = staticCount;
    uint32_t mask = 0;
    for (; index < end; ++index, bit <<= 1) {
        const EngineLight* light = list.Lights[index];
        if (!light || (light->TypeFlags & query) != query)
            continue;
        const float dx = x - light->Position.x, dy = y - light->Position.y, dz = z - light->Position.z;
        const float reach = light->Radius + radius;
        // Negative only: touching spheres do not overlap, and a difference
        // that is not a number selects nothing.
        if (dx * dx + dy * dy + dz * dz - reach * reach < 0.0f)
            mask |= bit;
    }
    return mask;
}

void FillLightSet(LightSet& set, const LightList& list, uint32_t mask)
{
    int32_t staticCount = 0;
    const int32_t total = ListCount(list, &staticCount);
    set.Count = 0;
    for (int32_t i = 0; i < total; ++i) {
        const EngineLight* light = list.Lights[i];
        if (!(mask & (1u << i)) || !light)
            continue;
        LightSetEntry& e = set.Entries[set.Count++];
        e.Position[0] = light->Position.x;
        e.Position[1] = light->Position.y;
        e.Position[2] = light->Position.z;
        e.RadiusSquared = light->RadiusSquared;
        e.InverseRadiusSquared = light->InverseRadiusSquared;
        e.Attenuation = 0.0f;
        e.Intensity = light->Intensity;
        for (int c = 0; c < 3; ++c)
            e.Colour[c] = light->Colour[c];
    }
}

void FillMeshLocalLightSet(LightSet& set, const LightList& list, uint32_t mask, const Matrix3& meshMatrix,
                           const Vector3& centre)
{
    int32_t staticCount = 0;
    const int32_t total = ListCount(list, &staticCount);
    set.Count = 0;
    for (int32_t i = 0; i < total; ++i) {
        const EngineLight* light = list.Lights[i];
        if (!(mask & (1u << i)) || !light)
            continue;
        const Vector3 toLight{light->Position.x - centre.x, light->Position.y - centre.y,
                              light->Position.z - centre.z};
        const float d2 = toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z;
        if (!(d2 < light->RadiusSquared))
            continue;
        // A centre less than 0.25 from the light gives infinity, which passes the test below and
        // is settled per vertex by AddScaled.
        const float attenuation = (light->RadiusSquared - d2) * LightFalloff(d2) * light->InverseRadiusSquared;
        if (!(attenuation > 0.0f))
            continue;
        LightSetEntry& e = set.Entries[set.Count++];
        Vector3 local;
        // The offset from the centre is turned, not the world position, so LightMeshVertex needs
        // vertex offsets and normals in the mesh's own space.
        meshMatrix.Transform(toLight, local);
        e.Position[0] = local.x;
        e.Position[1] = local.y;
        e.Position[2] = local.z;
        e.RadiusSquared = light->RadiusSquared;
        e.InverseRadiusSquared = light->InverseRadiusSquared;
        e.Attenuation = attenuation;
        e.Intensity = light->Intensity;
        for (int c = 0; c < 3; ++c)
            e.Colour[c] = light->Colour[c];
    }
}

void LightPoint(const LightSet& set, Vector3& colour, const Vector3& point)
{
    for (int32_t i = 0; i < set.Count; ++i) {
        const LightSetEntry& e = set.Entries[i];
        const float d2 = DistanceSquared(e.Position, point);
        if (!(d2 < e.RadiusSquared))
            continue;
        AddScaled(colour, e, (e.RadiusSquared - d2) * LightFalloff(d2) * e.InverseRadiusSquared * e.Intensity);
    }
}

void LightVertex(const LightSet& set, Vector3& colour, const Vector3& position, const Vector3& normal)
{
    for (int32_t i = 0; i < set.Count; ++i) {
        const LightSetEntry& e = set.Entries[i];
        const float d2 = DistanceSquared(e.Position, position);
        if (!(d2 < e.RadiusSquared))
            continue;
        const float j = (e.RadiusSquared - d2) * LightFalloff(d2) * e.InverseRadiusSquared;
        // The vector to the light is not normalised, so its length counts. A light 2 units along a
        // unit normal, with squared radius 16 and intensity 1, gives j = 12 x 0.5 / 16 = 0.375 and
        // h = 2, so 0.75 of its colour is added.
        const float h = (normal.x * (e.Position[0] - position.x) + normal.y * (e.Position[1] - position.y) +
                         normal.z * (e.Position[2] - position.z)) *
                        e.Intensity;
        if (h < 0.0f)
            continue;
        AddScaled(colour, e, j * h);
    }
}

void LightMeshVertex(const LightSet& set, Vector3& colour, const Vector3& offset, const Vector3& normal)
{
    for (int32_t i = 0; i < set.Count; ++i) {
        const LightSetEntry& e = set.Entries[i];
        const float h = (normal.x * (e.Position[0] - offset.x) + normal.y * (e.Position[1] - offset.y) +
                         normal.z * (e.Position[2] - offset.z)) *
                        e.Intensity;
        // At h = 0 an infinite attenuation makes the product not a number, which AddScaled drops.
        if (h >= 0.0f)
            AddScaled(colour, e, e.Attenuation * h);
    }
}
