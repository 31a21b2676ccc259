#include "BenchCase.h"
#include "BenchCases.h"

#include <cstring>
#include <memory>

// One memcpy of a whole pixel buffer between two buffers that have been
// written before (no page faults in the timing). Reports through the summary
// reporter, which takes its median as the baseline of every ratio.
void RegisterBaseline(const CBenchScene& scene)
{
    const size_t bytes = size_t(CBenchScene::kWidth) * CBenchScene::kHeight * CImageBuffer::kBytesPerPixel;
    CBenchResults::Get().SetBaselineBytes(double(bytes));
    std::shared_ptr<uint8_t[]> from(new uint8_t[bytes]);
    std::shared_ptr<uint8_t[]> to(new uint8_t[bytes]);
    if (scene.m_pPhoto)
        std::memcpy(from.get(), scene.m_pPhoto->GetBits(), bytes);
    else
        std::memset(from.get(), 0x5A, bytes);
    std::memset(to.get(), 0, bytes);
    benchmark::RegisterBenchmark(BenchName::kMemcpy.c_str(),
                                 [from, to, bytes](benchmark::State& state) {
                                     for (auto _ : state) {
                                         std::memcpy(to.get(), from.get(), bytes);
                                         benchmark::DoNotOptimize(to.get());
                                         benchmark::ClobberMemory();
                                     }
                                     state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
                                 })
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true)
        ->UseRealTime()
        ->MinTime(kMinSecondsPerRepetition)
        ->Unit(benchmark::kMillisecond);
}
