#pragma once
// CFrontEndComponent: the run mode of the menus and screens before and
// between games, and the front end shown over its own 3-D level. Declared
// here with what the game component reaches: it is registered as
// kFrontEndComponent and installed as the front-end scene. Until the front
// end is built its Enter refuses with one log line, so a start over the
// front end's level ends cleanly. Of its scene, only what the world's rules
// rely on is there: the world that loads the scene's level is handed to it,
// and starting the scene puts the gate's creature in place.
#include "game/loop/FrontEndScene.h"
#include "library/Component.h"

class CWorld;

class CFrontEndComponent : public CComponent, public CFrontEndScene {
public:
    // 1.
    int Init() override;
    void Shutdown() override {}
    // 0: nothing to show yet.
    int Enter() override;
    void Leave() override {}
    // None.
    CComponent* Run() override;

    // A null engine ends the game: the world goes with it.
    void SetEngineInterface(CEngineInterface* engine) override;
    // The gate over the scene's creature tile shows the player's progress:
    // CWorld::PlaceFrontEndGateCreature.
    void StartScene() override;
    void RunFrame() override {}
    void Draw() override {}

    // The world that has just loaded the scene's level (installed as the
    // world's front-end scene hook).
    void TakeWorld(CWorld* world) { m_world = world; }
    CWorld* SceneWorld() const { return m_world; }

private:
    CEngineInterface* m_engine = nullptr;
    CWorld* m_world = nullptr;
};

// The program's front end, registered as kFrontEndComponent and installed
// as the front-end scene.
CFrontEndComponent& GetFrontEndComponent();
