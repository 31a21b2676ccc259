#include "BenchCase.h"
#include "BenchCases.h"

#include <cstring>
#include <memory>

namespace {

// Two pixel buffers, both written before any timing (no page faults in it).
struct CCopyBuffers {
    size_t m_nBytes = 0;
    std::unique_ptr<uint8_t[]> m_pFrom;
    std::unique_ptr<uint8_t[]> m_pTo;
};

CCopyBuffers& Buffers()
{
    static CCopyBuffers buffers;
    return buffers;
}

void CopyOnce(CCopyBuffers& b)
{
    std::memcpy(b.m_pTo.get(), b.m_pFrom.get(), b.m_nBytes);
    benchmark::DoNotOptimize(b.m_pTo.get());
    benchmark::ClobberMemory();
}

} // namespace

// One memcpy of a whole pixel buffer. Reports through the summary reporter,
// which takes its median as the baseline of every ratio.
void RegisterBaseline(const CBenchScene& scene)
{
    CCopyBuffers& b = Buffers();
    b.m_nBytes = size_t(CBenchScene::kWidth) * CBenchScene::kHeight * CImageBuffer::kBytesPerPixel;
    b.m_pFrom.reset(new uint8_t[b.m_nBytes]);
    b.m_pTo.reset(new uint8_t[b.m_nBytes]);
    std::memcpy(b.m_pFrom.get(), scene.m_pPhoto->GetBits(), b.m_nBytes);
    std::memset(b.m_pTo.get(), 0, b.m_nBytes);
    CBenchResults::Get().SetBaselineBytes(double(b.m_nBytes));
    benchmark::RegisterBenchmark(BenchName::kMemcpy.c_str(),
                                 [&b](benchmark::State& state) {
                                     for (auto _ : state)
                                         CopyOnce(b);
                                     state.SetBytesProcessed(int64_t(state.iterations()) *
                                                             int64_t(b.m_nBytes));
                                 })
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true)
        ->UseRealTime()
        ->MinTime(kMinSecondsPerRepetition)
        ->Unit(benchmark::kMillisecond);
}

// The same memcpy once more at the end, as a case: far from 1.00 means the
// machine's speed changed during the run and the ratios are doubtful.
void RegisterBaselineCheck()
{
    CCaseInfo info;
    info.m_strName = BenchName::kMemcpy + "_again";
    AddCase(info, [] {
        CopyOnce(Buffers());
        return true;
    });
}
