/*
 * Takes the processor count from the affinity mask, then lowers it to the tightest CPU quota found
 * among the control groups. Each quota file is reduced to its first line and converted to whole
 * processors. Zero means "no limit" throughout, so a file that cannot be opened leaves the count
 * as it was.
 */
#include "image/ProcessorAllowance.h"

#include "image/ControlGroups.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace {

// Empty when the file cannot be opened, which the parsers below turn into 0.
std::string FirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The quota of the control groups this process belongs to, in processors; 0 for none.
int32_t QuotaProcessors()
{
    int32_t least = 0;
    // Keeps the smallest positive limit; zeros are skipped, or an unlimited group would hide a
    // real quota.
    auto take = [&least](int32_t processors) {
        if (processors > 0 && (least == 0 || processors < least))
            least = processors;
    };
    for (const CCgroupFolder& cgroup : FindCgroupFolders("cpu")) {
        if (!cgroup.bVersion2) {
            int64_t quota = 0, period = 0;
            std::istringstream(FirstLine(cgroup.strFolder + "/cpu.cfs_quota_us")) >> quota;
            std::istringstream(FirstLine(cgroup.strFolder + "/cpu.cfs_period_us")) >> period;
            take(ProcessorsForQuota(quota, period));
            continue;
        }
        // cgroup v2: the group's own limit and every one above it apply.
        for (std::string folder = cgroup.strFolder; !folder.empty();
             folder = CgroupParent(folder, cgroup.strMountPoint))
            take(ProcessorsForCpuMax(FirstLine(folder + "/cpu.max")));
    }
    return least;
}

} // namespace

int32_t ProcessorsForQuota(int64_t quota, int64_t period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up without adding to quota first, which could overflow: 150000 / 100000 gives 1 + 1 =
    // 2.
    const int64_t processors = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<int32_t>(std::min<int64_t>(processors, std::numeric_limits<int32_t>::max()));
}

int32_t ProcessorsForCpuMax(const std::string& line)
{
    std::istringstream words(line);
    std::string quota;
    int64_t period = 0;
    if (!(words >> quota >> period) || quota == "max")
        return 0;
    std::istringstream number(quota);
    int64_t value = 0;
    // The whole word must be a number, so "150000x" counts as no limit.
    if (!(number >> value) || !number.eof())
        return 0;
    return ProcessorsForQuota(value, period);
}

int32_t AllowedProcessors()
{
    int32_t processors = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        processors = CPU_COUNT(&set);
    // The affinity call fails where the system's mask is larger than cpu_set_t.
    if (processors <= 0) {
        const unsigned all = std::thread::hardware_concurrency();
        processors = all == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(all, 1u << 16));
    }
    const int32_t quota = QuotaProcessors();
    if (quota > 0)
        processors = std::min(processors, quota);
    return std::max(processors, 1);
}
