#pragma once

#include <cstdint>
#include <string>

// How many processors this process may keep busy at once: the processors of
// its CPU affinity mask (sched_getaffinity), fewer where its control group's CPU
// quota allows less (cgroup v2 cpu.max of its group and every group above it,
// or cgroup v1 cpu.cfs_quota_us / cpu.cfs_period_us, wherever the mount table
// says they are), rounded up. At least 1.
// Read afresh at every call.
int32_t AllowedProcessors();

// Processors a cpu.max line ("max 100000", "150000 100000") allows, rounded
// up; 0 for no limit or a line that cannot be read.
int32_t ProcessorsForCpuMax(const std::string& line);
// The same for cgroup v1's quota and period (a quota of -1: no limit).
int32_t ProcessorsForQuota(int64_t quota, int64_t period);
