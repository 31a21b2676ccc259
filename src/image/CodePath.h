#pragma once

#include <vector>

// Which variant of the pixel kernels runs. The AVX2 variants are chosen once at
// start when the processor has AVX2, unless QUORREL_BASELINE=1 is set in the
// environment; every variant gives the same bytes.
enum class ECodePath { Baseline, Avx2 };

ECodePath ActiveCodePath();
// The code paths this machine can run, baseline first.
std::vector<ECodePath> AvailableCodePaths();
const char* CodePathName(ECodePath path);
// For tests and benchmarks: run every kernel through the given path from now on.
void SetActiveCodePath(ECodePath path);
