// The program's entry. The game, front-end and network components are not
// built yet, so the program cannot start a game: it says so and fails (exit
// status 1), as it does when it cannot even write that line.
#include <cstdio>

int main(int, char**)
{
    std::printf("deeps: the game cannot start yet: its game, front-end and network components are not built.\n");
    std::fflush(stdout);
    return 1;
}
