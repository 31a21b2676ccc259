#pragma once

#include <cstdio>

class CEditorBench;

// The 100 MP cases (names begin with L100_); their images are made only when
// one of them runs.
void RegisterLargeCases(CEditorBench& bench);
// Their own table: ratios to the 400 MB memcpy, the memory figures, the targets.
void PrintLargeCases(FILE* out);
