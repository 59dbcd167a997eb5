#pragma once
// The performance report of a game, written when the game ends.
class CGameManager;

// The manager's Running = 0, then the timing counters of the game to the
// message log: calls, total, highest and average times of the navigation,
// the workers, the computer player, the world turns and the engine frames,
// and the workers' and computer player's shares of the world time. An
// average or share over nothing divides by 1.
void WritePerformanceReport(CGameManager& manager);
