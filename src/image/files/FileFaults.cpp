#include "image/files/FileFaults.h"

#include <array>
#include <csignal>

namespace {

constexpr size_t kCallKinds = size_t(EFileCall::Rename) + 1;

struct CFaultPlan {
    EFileCall eCall = EFileCall::Access;
    int nAt = 0; // 0: no fault
    int nErrno = 0;
    size_t nWriteLimit = 0;
    std::array<int, kCallKinds> counts{};
};

CFaultPlan s_plan;

} // namespace

void SetFileFault(EFileCall eCall, int nAt, int nErrno)
{
    const size_t nLimit = s_plan.nWriteLimit;
    s_plan = CFaultPlan{eCall, nAt, nErrno, nLimit, {}};
}

void SetWriteLimit(size_t nBytes)
{
    s_plan.nWriteLimit = nBytes;
}

void ClearFileFaults()
{
    s_plan = CFaultPlan{};
}

int FileCallCount(EFileCall eCall)
{
    return s_plan.counts[size_t(eCall)];
}

int TakeFileFault(EFileCall eCall)
{
    const int nCount = ++s_plan.counts[size_t(eCall)];
    if (s_plan.nAt == 0 || eCall != s_plan.eCall || nCount != s_plan.nAt)
        return 0;
    if (s_plan.nErrno == kFaultStop) {
        std::raise(SIGSTOP);
        return 0;
    }
    return s_plan.nErrno;
}

size_t WriteLimit()
{
    return s_plan.nWriteLimit;
}
