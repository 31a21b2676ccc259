#include "BenchCases.h"

// Built without quorrel-cli (no GUI layers): nothing to run as a program.
std::string RegisterCliCases(const CBenchScene&)
{
    return {};
}

void PrintCliCases(FILE*) {}
