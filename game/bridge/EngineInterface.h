#pragma once
// CEngineInterface: the game-side face of the 3-D engine that the game
// manager holds (the engine bridge in front of the 3-D engine). The world
// reaches it through its game manager for notices, resources, effects,
// lights and the camera.
//
// Declared here with the operations the world and the game manager call.
// The world's operations answer "nothing here" (0, null, nothing done); the
// game manager's attach and frame operations succeed and draw nothing, so a
// game runs headless on the base. The engine-bridge issue implements them in
// its derived classes.
#include <cstdint>

#include "game/loop/GameManagerInterface.h"
#include "library/Vector.h"

struct GameMessage;
struct PlayerCommand;
class CCamera;
class CEffect;
class CVideoSettings;

// What a frame is drawn for: the game turn and the time since that turn
// began, in 1/256 of a turn (above 256 while the game is behind, up to
// 1278 at 4 turns a second). The game manager owns the pair and passes its
// address to RenderFrame.
struct RenderTime {
    int32_t RenderTurn = 0;
    int32_t RenderFraction = 0;  // 1/256 of a turn
};

class CEngineInterface : public CGameManagerInterface {
public:
    // Set-up for a game with the video settings (the bridge attaches the
    // 3-D engine behind it and reads its effect definitions); 0 on failure.
    virtual int32_t Attach(CVideoSettings* video);
    virtual void Detach();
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

    // One frame: BeginFrame, RenderFrame (the 3-D view for the turn and
    // fraction), Begin2D and End2D around the interface's overlay, EndFrame.
    // Each answers 0 on failure; a failed BeginFrame skips the frame, a
    // failed End2D or EndFrame ends the game.
    virtual int32_t BeginFrame();
    virtual int32_t RenderFrame(const RenderTime* time);
    virtual int32_t Begin2D();
    virtual int32_t End2D();
    virtual int32_t EndFrame();
    // The local player's and the viewed player's tags.
    virtual void SetLocalPlayerId(uint16_t id);
    virtual void SetViewPlayerId(uint16_t id);

    uint16_t LocalPlayerId = 0;
    uint16_t ViewPlayerId = 0;
};
