#include "game/world/World.h"

// The level-variable setters by variable id, copied into the setter table
// when the world is attached and at a level reload; the list ends with id
// 0. The level-loading issue fills it.
const LevelVariableEntry LevelVariableList[] = {
    {0, nullptr},
};
