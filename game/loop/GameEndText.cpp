/*
 * Gives the end-text id shared across the game loop its storage, starting at 0 so that no text is
 * pending.
 */
#include "game/loop/GameEndText.h"

int32_t GameEndTextId = 0;
