#pragma once
// CFrontEndComponent: the run mode of the menus and screens before and
// between games, and the front end shown over its own 3-D level. Declared
// here with what the game component reaches: it is registered as
// kFrontEndComponent and installed as the front-end scene. Until the front
// end is built its Enter refuses with one log line, so a start over the
// front end's level ends cleanly; its scene calls do nothing.
#include "game/loop/FrontEndScene.h"
#include "library/Component.h"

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

    void SetEngineInterface(CEngineInterface* engine) override { m_engine = engine; }
    void StartScene() override {}
    void RunFrame() override {}
    void Draw() override {}

private:
    CEngineInterface* m_engine = nullptr;
};

// The program's front end, registered as kFrontEndComponent and installed
// as the front-end scene.
CFrontEndComponent& GetFrontEndComponent();
