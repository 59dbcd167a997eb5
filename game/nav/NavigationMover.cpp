/*
 * Defines the shared mover record, which starts with every field zero.
 */
#include "game/nav/NavigationMover.h"

NavigationMover g_NavigationMover;
