// Builds the benchmarks' precompiled header (BenchPrecompiled.h), which every
// benchmark program then reuses; the program itself is never run.
int main() { return 0; }
