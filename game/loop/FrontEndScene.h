#pragma once
// What the game component asks of the front end while the front end runs
// over its own 3-D level (the game settings' FrontEndActive). The front end
// implements it and installs itself; the game component reaches the front
// end's Enter, Leave, exit flag and chosen next component through the
// component registry (kFrontEndComponent), so game code never depends on
// the front end's own code.
class CEngineInterface;

class CFrontEndScene {
public:
    virtual ~CFrontEndScene() = default;
    // The engine interface the scene draws through (null after the game).
    virtual void SetEngineInterface(CEngineInterface* engine) = 0;
    // Starts the 3-D scene: cursor, buttons, title screen.
    virtual void StartScene() = 0;
    // One frame's work before the game's frame step: pointer input, the
    // GUI update, the current window's per-frame callback and the front
    // end's own per-frame logic.
    virtual void RunFrame() = 0;
    // After the game's frame step: serves the front end's own screenshot
    // request, then draws.
    virtual void Draw() = 0;
};

// The installed scene, null when none is.
void SetFrontEndScene(CFrontEndScene* scene);
CFrontEndScene* GetFrontEndScene();
