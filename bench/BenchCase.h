#pragma once

#include "BenchResults.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

// Every figure is the median of this many repetitions, each at least this long.
constexpr int kRepetitions = 11;
constexpr double kMinSecondsPerRepetition = 0.1;

// Registers a timed case: work runs once per iteration (kept from being
// optimised away) on threads threads (0: as the program runs). Each
// repetition reports its ratio to the memcpy baseline and the target as user
// counters; the median goes into the summary.
// work returns false when the engine could not get its working memory; the case
// then stops with an error.
benchmark::internal::Benchmark* AddCase(const CCaseInfo& info, std::function<bool()> work,
                                        int32_t threads = 0);

// A gesture timed step by step: begin runs untimed before each repetition,
// then step(0) .. step(steps - 1) are timed, then end runs untimed. The
// figure is the time of one step. A false return from begin or step stops the
// case with an error.
struct CSequence {
    std::function<bool()> m_begin;
    std::function<bool(int64_t)> m_step;
    std::function<void()> m_end;
    int64_t m_nSteps = 1;
};
benchmark::internal::Benchmark* AddSequenceCase(const CCaseInfo& info, CSequence sequence);
