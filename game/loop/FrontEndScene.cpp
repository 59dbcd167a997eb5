/*
 * Keeps the installed scene's pointer; it never deletes the scene.
 */
#include "game/loop/FrontEndScene.h"

namespace {
CFrontEndScene* g_scene = nullptr;
}

void SetFrontEndScene(CFrontEndScene* scene)
{
    g_scene = scene;
}

CFrontEndScene* GetFrontEndScene()
{
    return g_scene;
}
