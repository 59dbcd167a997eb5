// The program's entry. The game, front-end and network components are not
// built yet, so the program cannot start a game: it says so and stops.
#include <cstdio>

int main(int, char**)
{
    std::printf("deeps: the game cannot start yet: its game, front-end and network components are not built.\n");
    return 0;
}
