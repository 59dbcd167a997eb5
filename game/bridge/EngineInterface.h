#pragma once
// CEngineInterface: the game-side face of the 3-D engine that the game
// manager holds (the engine bridge in front of the 3-D engine). The world
// reaches it through its game manager for notices, resources, effects,
// lights and the camera.
//
// Declared here with the operations the world calls; every body is the
// "nothing here" answer (0, null, nothing done). The engine-bridge issue
// implements them in its derived classes.
#include <cstdint>

#include "game/loop/GameManagerInterface.h"
#include "library/Vector.h"

struct GameMessage;
struct PlayerCommand;
class CCamera;
class CEffect;

class CEngineInterface : public CGameManagerInterface {
public:
    // Commands: whether the engine side claims a command type, and its
    // handling of a claimed command (camera and view commands act at once
    // on this machine).
    virtual int32_t HandlesWorldMessage(int32_t type);
    virtual int32_t ProcessWorldMessage(const PlayerCommand& command);
    // A notice of the world; the world ignores the answer.
    virtual int32_t ProcessEngineMessage(const GameMessage& message);
    // Loads the named engine resource of a kind for the level; nonzero and
    // the handle when it was loaded, else 0.
    virtual int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle,
                                       int32_t preload, int32_t reserved);
    // Shows a value effect for the local player.
    virtual void ShowLocalPlayerEffect(uint16_t player, const CFixedVector& position, int32_t value, int32_t flag);
    // Left empty by the engine side; the level reader passes the level's
    // creature types.
    virtual void Spare28(int32_t count, const uint8_t* creatureTypeIds);
    // The prefix (at most 31 characters) of the level's engine resources.
    virtual void SetResourcePrefix(const char* prefix);
    // Visual effects; each answers 1 and the first effect made, or 0.
    virtual int32_t CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                          const CFixedVector& secondPosition, int16_t yaw, CEffect** out);
    virtual int32_t CreateEffectAt(int32_t effectId, uint16_t player, const CFixedVector& position, int16_t yaw,
                                   CEffect** out);
    virtual int32_t CreateEffect(int32_t effectId, uint16_t player, const CFixedVector& position,
                                 const CFixedVector& secondPosition, int16_t yaw, CEffect** out);
    virtual void DestroyEffect(CEffect* effect);
    // Lights: nonzero on success.
    virtual int32_t CreateLight(const CFixedVector& position, int32_t red, int32_t green, int32_t blue,
                                int32_t intensity, int32_t radius, uint32_t flags, void** light);
    virtual void RemoveLightAtPoint(const CFixedVector& position);
    virtual void RecalculateTileLighting(int32_t column, int32_t row, int32_t flag);
    // The camera mode (1..18; 1, 2 and 10 first person, 7 map view, 18
    // scripted path) and the camera; 0 and null here.
    virtual int32_t GetCameraMode();
    virtual CCamera* GetCamera();
    // Nonzero when the bridge flags the tile (the minimap shows code 13).
    virtual int32_t TestTileCellFlag(int32_t column, int32_t row);
};
