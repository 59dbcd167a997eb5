#pragma once
// What the world's things keep of the bridge's lights and effects: a 16-bit
// handle each (0 none), looked up at every use, so that a light or effect
// the bridge ended (or whose slot it reused) reads as gone and its handle
// is cleared. Nothing here touches the simulation: without a bridge every
// handle stays 0.
#include <cstdint>

#include "library/Vector.h"

class CEffect;
class CEngineInterface;

namespace BridgeFollow {

// A light from a thing type's 24-byte light descriptor at a position, with
// the value (intensity) and player; its handle, or 0.
uint16_t CreateLight(CEngineInterface* engine, const CFixedVector& position, const uint8_t* descriptor,
                     int32_t value, uint16_t player);
// Moves the light to position + the descriptor's offset (its first three
// words); a gone light clears the handle.
void MoveLight(uint16_t& light, const CFixedVector& position, const uint8_t* descriptor);
// Shows the light with the descriptor's radius (two thirds of its fourth
// word, as at creation), or hides it (radius 0).
void ShowLight(uint16_t light, const uint8_t* descriptor, bool shown);
// Ends the light through the engine and clears the handle.
void DestroyLight(CEngineInterface* engine, uint16_t& light);
// Lets the light run out over a countdown of ticks and clears the handle.
void FadeLight(uint16_t& light, int32_t countdown);

// The handle of an effect (0 for none).
uint16_t KeepEffect(const CEffect* effect);
// Moves a kept effect; a gone effect clears the handle.
void MoveEffect(uint16_t& effect, const CFixedVector& position);
// Finishes a kept effect (it ends once its elements are gone), lets go of
// the thing it followed, and clears the handle.
void FinishEffect(uint16_t& effect);
// The kept effect itself, or null when gone.
CEffect* GetEffect(uint16_t effect);
// Makes a just-made effect (null: nothing) follow a thing by its tag, at a
// mesh point id of it (0 for none).
void AttachEffect(CEffect* effect, uint16_t tag, int32_t meshPoint);
// Sets a just-made effect's parameter word (its displayed value).
void SetEffectValue(CEffect* effect, int32_t value);

} // namespace BridgeFollow
