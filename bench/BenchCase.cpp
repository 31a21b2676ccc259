#include "BenchCase.h"

#include "ThreadLimit.h"

#include <chrono>
#include <memory>
#include <optional>

namespace {

void TimeCase(benchmark::State& state, const CCaseInfo& info, const std::function<bool()>& work,
              int32_t threads)
{
    std::optional<CThreadLimit> limit;
    if (threads > 0)
        limit.emplace(threads);
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (auto _ : state) {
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
    const double seconds = elapsed.count() / static_cast<double>(state.iterations());

    const CBenchResults& results = CBenchResults::Get();
    if (results.GetBaseline() > 0)
        state.counters["ratio"] = seconds / results.GetBaseline();
    if (const auto target = results.LimitOf(info.m_target))
        state.counters["target"] = *target;
    if (const auto other = results.CompareSecondsOf(info))
        state.counters["x_opencv"] = seconds / *other;
    if (info.m_dWork > 0)
        state.counters["G_" + info.m_strWorkUnit + "/s"] = info.m_dWork / seconds / 1e9;
}

} // namespace

benchmark::internal::Benchmark* AddCase(const CCaseInfo& info, std::function<bool()> work, int32_t threads)
{
    CBenchResults::Get().Describe(info);
    auto shared = std::make_shared<std::function<bool()>>(std::move(work));
    return benchmark::RegisterBenchmark(
               info.m_strName.c_str(),
               [info, shared, threads](benchmark::State& state) { TimeCase(state, info, *shared, threads); })
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true)
        ->UseRealTime()
        ->MinTime(kMinSecondsPerRepetition)
        ->Unit(benchmark::kMillisecond);
}
