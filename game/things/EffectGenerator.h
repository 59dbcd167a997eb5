#pragma once
// CEffectGenerator: thing kind 7, an invisible point placed by the level
// that now and then creates one of up to four visual effects at a random
// place of the rectangle that starts at it. Not physical, no owner, in no
// tile list; only the world's seed makes it part of the simulation.
#include <cstdint>

#include "game/things/Thing.h"

inline constexpr int32_t kEffectGeneratorEffectCount = 4;
// The saved record: Id, Width, Height, then the tag and position block,
// then the generator's own 18 bytes.
inline constexpr int32_t kEffectGeneratorHeaderSize = 1 + 2 + 2 + 2;
inline constexpr int32_t kEffectGeneratorOwnSize = 18;
inline constexpr int32_t kEffectGeneratorRecordSize =
    kEffectGeneratorHeaderSize + kPositionBlockSize + kEffectGeneratorOwnSize;   // 39

class CEffectGenerator : public CThing {
public:
    static constexpr uint16_t kTagClass = kTagClassEffectGenerator;
    CEffectGenerator() { TagClass |= kTagClass; }

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    // While active and due: picks an effect slot, a point of the rectangle
    // and an angle from the world's seed (in that order) and asks the world
    // for the effect, then waits Frequency game seconds. 1.
    int32_t Process() override;
    void SetOwner(uint16_t) override {}
    uint16_t Destroy() override;
    // Extent in tiles (the area search reads them as they are).
    int32_t GetWidth() override { return Width; }
    int32_t GetHeight() override { return Height; }
    void Dump() override;

    // The manager's init: placed (in no tile list), the size set, active,
    // everything else 0. The manager stores Id.
    void Init(const CFixedVector& position, int32_t width, int32_t height);
    // Out of the kind list; the tag that followed it.
    uint16_t Release() { return CThing::Release(); }

    // --- Fields, in order ---
    int32_t TickLastEffectGenerated = 0;   // the game turn before which no new effect is made
    uint16_t EffectIds[kEffectGeneratorEffectCount] = {};  // 0 = empty slot
    uint8_t Frequency = 0;                 // game seconds between two effects
    uint8_t Flags = 0;                     // kept for the level
    int32_t Active = 0;                    // 1 while the generator works
    uint16_t Width = 0;                    // tiles along x
    uint16_t Height = 0;                   // tiles along y
    uint8_t Id = 0;                        // the level's id
};
