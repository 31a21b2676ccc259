/*
 * Holds one process-wide plan of faults, a write limit and a count of calls for each kind. Setting
 * a fault fills a slot in the plan; TakeFileFault counts the call and compares the new count with
 * the slots. The plan has no lock, so it must not be changed while a save is using it.
 */
#include "image/files/FileFaults.h"

#include <array>
#include <atomic>
#include <csignal>

namespace {

// Relies on Rename being the last enumerator, as the counts are indexed by the enum's value.
constexpr size_t kCallKinds = size_t(EFileCall::Rename) + 1;
constexpr size_t kMaxFaults = 4;

struct CFault {
    EFileCall eCall = EFileCall::Access;
    int nAt = 0; // 0: none
    int nErrno = 0;
};

struct CFaultPlan {
    std::array<CFault, kMaxFaults> faults{};
    size_t nWriteLimit = 0;
    std::array<int, kCallKinds> counts{};
};

CFaultPlan s_plan;
// Read by saves on a worker thread.
std::atomic<int> s_nWriteDelayMs{0};

} // namespace

void SetFileFault(EFileCall eCall, int nAt, int nErrno)
{
    // Resetting the plan would also drop the write limit, so it is carried over. The delay lives
    // outside the plan and stays too.
    const size_t nLimit = s_plan.nWriteLimit;
    s_plan = CFaultPlan{};
    s_plan.nWriteLimit = nLimit;
    AddFileFault(eCall, nAt, nErrno);
}

void AddFileFault(EFileCall eCall, int nAt, int nErrno)
{
    for (CFault& fault : s_plan.faults)
        if (fault.nAt == 0) {
            fault = CFault{eCall, nAt, nErrno};
            return;
        }
}

void SetWriteLimit(size_t nBytes)
{
    s_plan.nWriteLimit = nBytes;
}

void SetWriteDelayMs(int nMilliseconds)
{
    s_nWriteDelayMs.store(nMilliseconds);
}

void ClearFileFaults()
{
    s_plan = CFaultPlan{};
    s_nWriteDelayMs.store(0);
}

int FileCallCount(EFileCall eCall)
{
    return s_plan.counts[size_t(eCall)];
}

int TakeFileFault(EFileCall eCall)
{
    // Counted before comparing, so the first call has number 1 and a fault with nAt 1 hits it.
    const int nCount = ++s_plan.counts[size_t(eCall)];
    for (const CFault& fault : s_plan.faults) {
        if (fault.nAt == 0 || fault.eCall != eCall || fault.nAt != nCount)
            continue;
        if (fault.nErrno != kFaultStop)
            return fault.nErrno;
        // Once continued, the loop goes on: another fault set for the same call can still return
        // its errno.
        std::raise(SIGSTOP);
    }
    return 0;
}

size_t WriteLimit()
{
    return s_plan.nWriteLimit;
}

int WriteDelayMs()
{
    return s_nWriteDelayMs.load();
}
