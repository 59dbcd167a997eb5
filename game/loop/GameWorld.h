#pragma once
// The program's one world, built on first use and kept for the whole run
// (the game component attaches it for every game).
class CWorld;

CWorld& GetGameWorld();
