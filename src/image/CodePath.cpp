/*
 * Holds the process-wide choice of kernel variant in one atomic, set on first use from the
 * environment and the processor; readers and the setter share it, and AVX2 is never stored where
 * the processor lacks it.
 */
#include "image/CodePath.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool MachineHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

ECodePath ChooseAtStart()
{
    const char* forced = std::getenv("QUORREL_BASELINE");
    // Unset, empty and "0" force nothing; other text, even "no", selects the baseline.
    if (forced && std::strcmp(forced, "0") != 0 && *forced)
        return ECodePath::Baseline;
    return MachineHasAvx2() ? ECodePath::Avx2 : ECodePath::Baseline;
}

std::atomic<ECodePath>& Active()
{
    // Initialised on the first call, so later changes to the environment have no effect.
    static std::atomic<ECodePath> path{ChooseAtStart()};
    return path;
}

}  // namespace

ECodePath ActiveCodePath() { return Active().load(std::memory_order_relaxed); }

std::vector<ECodePath> AvailableCodePaths()
{
    std::vector<ECodePath> paths{ECodePath::Baseline};
    if (MachineHasAvx2())
        paths.push_back(ECodePath::Avx2);
    return paths;
}

const char* CodePathName(ECodePath path) { return path == ECodePath::Avx2 ? "avx2" : "baseline"; }

void SetActiveCodePath(ECodePath path)
{
    if (path == ECodePath::Avx2 && !MachineHasAvx2())
        path = ECodePath::Baseline;
    Active().store(path, std::memory_order_relaxed);
}
