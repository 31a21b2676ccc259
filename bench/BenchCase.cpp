/*
 * Wraps callbacks as Google Benchmark cases. Adding a case stores its description in the shared
 * CBenchResults and registers a lambda; when the library later calls that lambda, the callback is
 * looped, timed with a steady clock and the mean seconds per iteration become user counters.
 * Ratio, target and comparison are looked up at that moment, so the results they depend on have to
 * be recorded before the case runs.
 */
#include "BenchCase.h"

#include "ThreadLimit.h"

#include <chrono>
#include <memory>
#include <optional>

namespace {

// Ratio, target and comparisons of one repetition as user counters.
void ReportCounters(benchmark::State& state, const CCaseInfo& info, double seconds)
{
    const CBenchResults& results = CBenchResults::Get();
    // A baseline of 0 means it has not been measured; the counter is then left out instead of
    // dividing by zero.
    if (results.GetBaseline() > 0)
        state.counters["ratio"] = seconds / results.GetBaseline();
    if (const auto target = results.LimitOf(info.m_target))
        state.counters["target"] = *target;
    if (const auto other = results.CompareSecondsOf(info))
        state.counters["x_opencv"] = seconds / *other;
    if (info.m_dWork > 0)
        state.counters["G_" + info.m_strWorkUnit + "/s"] = info.m_dWork / seconds / 1e9;
}

void TimeCase(benchmark::State& state, const CCaseInfo& info, const std::function<bool()>& work,
              int32_t threads)
{
    // Declared outside the if so that the limit stays in force until the function returns, through
    // the whole loop.
    std::optional<CThreadLimit> limit;
    if (threads > 0)
        limit.emplace(threads);
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (auto _ : state) {
        // Only a flag is set here; the error is reported after the loop, and no counters are
        // written for a failed run.
        if (!work()) {
            failed = true;
            break;
        }
        benchmark::ClobberMemory();
    }
    if (failed) {
        state.SkipWithError("the engine could not get its working memory");
        return;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ReportCounters(state, info, elapsed.count() / static_cast<double>(state.iterations()));
}

void TimeSequence(benchmark::State& state, const CCaseInfo& info, const CSequence& sequence)
{
    // An empty m_begin counts as success. When it fails, neither the steps nor m_end run.
    if (sequence.m_begin && !sequence.m_begin()) {
        state.SkipWithError("the gesture could not start");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    int64_t step = 0;
    bool failed = false;
    for (auto _ : state) {
        if (!sequence.m_step(step++)) {
            failed = true;
            break;
        }
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Comes after elapsed is taken, so its time is not counted, and before the failure check, so a
    // gesture that began is also ended when a step fails.
    if (sequence.m_end)
        sequence.m_end();
    if (failed) {
        state.SkipWithError("a step of the gesture failed");
        return;
    }
    ReportCounters(state, info, elapsed.count() / static_cast<double>(state.iterations()));
}

benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* bench)
{
    return bench->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

benchmark::internal::Benchmark* AddCase(const CCaseInfo& info, std::function<bool()> work, int32_t threads)
{
    CBenchResults::Get().Describe(info);
    // Held by shared_ptr so that copies of the lambda share one callable and whatever state it
    // carries.
    auto shared = std::make_shared<std::function<bool()>>(std::move(work));
    return Configure(benchmark::RegisterBenchmark(info.m_strName.c_str(),
                                                  [info, shared, threads](benchmark::State& state) {
                                                      TimeCase(state, info, *shared, threads);
                                                  }))
        ->MinTime(kMinSecondsPerRepetition);
}

benchmark::internal::Benchmark* AddSequenceCase(const CCaseInfo& info, CSequence sequence)
{
    CBenchResults::Get().Describe(info);
    auto shared = std::make_shared<CSequence>(std::move(sequence));
    // The iteration count is fixed instead of a minimum time, so the step index stays within 0 ..
    // m_nSteps - 1. It is read from shared because sequence has been moved from.
    return Configure(benchmark::RegisterBenchmark(
                         info.m_strName.c_str(),
                         [info, shared](benchmark::State& state) { TimeSequence(state, info, *shared); }))
        ->Iterations(shared->m_nSteps);
}
