/*
 * Checks how the pool divides rows into parts, how many threads and parts it settles on, and that
 * a call returns only once its rows are done. The pool's settings are static and outlive a test,
 * so tests that change them in this process hold a guard that resets them at the end. The affinity
 * test works in a child process instead, because it also changes the processor mask and the
 * environment. The last test covers the arithmetic that turns a CPU quota into a processor count.
 */
#include "image/RowPool.h"

#include "files/ChildProcess.h"
#include "image/ProcessorAllowance.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Restores the pool's settings after a test.
struct CPoolSettings {
    // A destructor does this because a failed ASSERT returns from the test early, and the next
    // test would otherwise inherit its settings.
    ~CPoolSettings()
    {
        CRowPool::SetThreadCount(0);
        CRowPool::SetMinParallelWork(-1);
    }
};

} // namespace

TEST(RowPool, PartsCoverTheRowsOnceInOrder)
{
    for (int32_t rows : {1, 2, 7, 100, 1000})
        for (int32_t parts : {1, 2, 3, 8}) {
            EXPECT_EQ(CRowPool::PartBegin(rows, parts, 0), 0);
            EXPECT_EQ(CRowPool::PartBegin(rows, parts, parts), rows);
            // Neighbouring bounds may be equal: 1 row in 8 parts leaves some parts empty, but none
            // may run backwards.
            for (int32_t p = 0; p < parts; ++p)
                EXPECT_LE(CRowPool::PartBegin(rows, parts, p), CRowPool::PartBegin(rows, parts, p + 1));
        }
    // INT32_MAX * 6 is 12884901882, too large for 32 bits, so the product must be formed in 64
    // bits before dividing; the result is 1840700268.
    EXPECT_EQ(CRowPool::PartBegin(INT32_MAX, 7, 6), static_cast<int32_t>(int64_t(INT32_MAX) * 6 / 7));
}

TEST(RowPool, PartCountFollowsSettings)
{
    CPoolSettings restore;
    CRowPool::SetThreadCount(1);
    EXPECT_EQ(CRowPool::ThreadCount(), 1);
    EXPECT_EQ(CRowPool::PartCount(3000, 16000), 1);
    CRowPool::SetThreadCount(2);
    EXPECT_EQ(CRowPool::PartCount(3000, 16000, 1), 2);
    // Two threads with four parts each give 8; the next case has only 3 rows, which caps the count
    // at 3.
    EXPECT_EQ(CRowPool::PartCount(3000, 16000, 4), 8);
    EXPECT_EQ(CRowPool::PartCount(3, 1 << 20, 4), 3);
    EXPECT_EQ(CRowPool::PartCount(1, INT64_MAX), 1);
    // Small jobs run inline, without overflow for any figures.
    EXPECT_EQ(CRowPool::PartCount(10, 10), 1);
    EXPECT_GT(CRowPool::PartCount(INT32_MAX, INT64_MAX), 1);
    // With no minimum, the same 10 by 10 job that stayed whole above is split.
    CRowPool::SetMinParallelWork(0);
    EXPECT_EQ(CRowPool::PartCount(10, 10, 1), 2);
}

TEST(RowPool, EveryRowRunsOnceAndTheCallWaitsForAll)
{
    CPoolSettings restore;
    CRowPool::SetMinParallelWork(0);
    // The count falls and then rises again, so the pool is resized in both directions between
    // calls.
    for (int32_t threads : {3, 1, 2}) {
        CRowPool::SetThreadCount(threads);
        for (int32_t rows : {1, 5, 64, 999}) {
            std::vector<int> visits(rows, 0);
            std::mutex mutex;
            std::set<std::thread::id> seen;
            CRowPool::RunRows(rows, 1, [&](int32_t begin, int32_t end) {
                for (int32_t y = begin; y < end; ++y)
                    ++visits[y]; // parts own their rows: no lock needed
                // Long enough that a second thread gets a part.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Unlike the row counters, the set is shared by all parts.
                std::lock_guard<std::mutex> lock(mutex);
                seen.insert(std::this_thread::get_id());
            });
            // Reading the counters without a lock relies on the call having waited for every part.
            for (int32_t y = 0; y < rows; ++y)
                ASSERT_EQ(visits[y], 1) << "row " << y << " of " << rows << ", threads " << threads;
            // Only an upper bound, since scheduling may let fewer threads take all the parts.
            EXPECT_LE(static_cast<int32_t>(seen.size()), threads);
            if (threads == 1) {
                EXPECT_EQ(*seen.begin(), std::this_thread::get_id());
            }
        }
    }
}

TEST(RowPool, PartsGetTheirIndexAndBounds)
{
    CPoolSettings restore;
    CRowPool::SetThreadCount(2);
    std::vector<std::pair<int32_t, int32_t>> bounds(5);
    // Five parts are asked for outright, more than the two threads, and 103 rows do not divide
    // evenly among them. Each part writes only its own element of the presized vector.
    CRowPool::RunParts(103, 5, [&](int32_t part, int32_t begin, int32_t end) {
        bounds[part] = {begin, end};
    });
    for (int32_t p = 0; p < 5; ++p) {
        EXPECT_EQ(bounds[p].first, CRowPool::PartBegin(103, 5, p));
        EXPECT_EQ(bounds[p].second, CRowPool::PartBegin(103, 5, p + 1));
    }
}

TEST(RowPool, NestedAndConcurrentCallsRunInline)
{
    CPoolSettings restore;
    CRowPool::SetThreadCount(2);
    CRowPool::SetMinParallelWork(0);
    std::atomic<int> rows{0};
    CRowPool::RunRows(8, 1, [&](int32_t begin, int32_t end) {
        const std::thread::id outer = std::this_thread::get_id();
        CRowPool::RunRows(10, 1, [&](int32_t b, int32_t e) {
            EXPECT_EQ(std::this_thread::get_id(), outer);
            rows += e - b;
        });
        rows += end - begin;
    });
    // The outer parts add 8 between them, and each also runs the inner 10 rows once: two outer
    // parts would give 28.
    EXPECT_EQ(rows.load(), 8 + 10 * CRowPool::PartCount(8, 1));

    // Two threads calling at once both finish with every row done.
    std::atomic<int> total{0};
    auto job = [&total] {
        for (int i = 0; i < 50; ++i)
            CRowPool::RunRows(100, 1, [&total](int32_t b, int32_t e) { total += e - b; });
    };
    std::thread other(job);
    job();
    other.join();
    EXPECT_EQ(total.load(), 2 * 50 * 100);
}

TEST(RowPool, ThreadCountFollowsTheAffinityMask)
{
    const int32_t allowed = AllowedProcessors();
    ASSERT_GE(allowed, 1);
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    // The first one and the first two processors of this process's own mask.
    std::vector<int> cpus;
    // With a single processor in the mask, only the one-processor case runs.
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &mine))
            cpus.push_back(cpu);
    for (size_t count = 1; count <= cpus.size(); ++count) {
        const CChildResult child = RunInChild([&](std::string& report) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t i = 0; i < count; ++i)
                CPU_SET(cpus[i], &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) {
                report += "sched_setaffinity failed\n";
                return;
            }
            ::unsetenv("QUORREL_THREADS");
            CRowPool::SetThreadCount(0);
            // The allowance may already be below the mask's count, so the smaller figure is
            // expected.
            const int32_t expected = std::min<int32_t>(int32_t(count), allowed);
            Check(report, AllowedProcessors() == expected, "AllowedProcessors is not the mask's count");
            Check(report, CRowPool::ThreadCount() == expected, "the thread count is not the mask's count");
            Check(report, CRowPool::PartCount(3000, 16000, 1) == expected,
                  "the part count is not the mask's");
            // QUORREL_THREADS still chooses.
            ::setenv("QUORREL_THREADS", "5", 1);
            // Set again so that the count is chosen anew; 5 exceeds the at most two processors in
            // the mask, so it can only come from the variable.
            CRowPool::SetThreadCount(0);
            Check(report, CRowPool::ThreadCount() == 5, "QUORREL_THREADS no longer chooses");
        });
        // Checked apart from the report, which would also be empty if the child died before
        // writing to it.
        EXPECT_TRUE(child.bExited && child.nExitCode == 0);
        EXPECT_EQ(child.strReport, "") << "with " << count << " processor(s) in the mask";
    }
}

TEST(RowPool, CpuQuotaGivesWholeProcessorsRoundedUp)
{
    // Quota and period, with 0 for no limit or an unusable line. 150000 / 100000 is 1.5 and gives
    // 2; a quotient beyond 32 bits is held at INT32_MAX.
    const struct {
        const char* line;
        int32_t processors;
    } cases[] = {{"max 100000", 0},
                 {"200000 100000", 2},
                 {"150000 100000", 2},
                 {"50000 100000", 1},
                 {"100000 100000", 1},
                 {"", 0},
                 {"garbage", 0},
                 {"12x 100000", 0},
                 {"100000 0", 0},
                 {"-1 100000", 0},
                 {"9223372036854775807 1", INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(ProcessorsForCpuMax(c.line), c.processors) << "'" << c.line << "'";
    EXPECT_EQ(ProcessorsForQuota(-1, 100000), 0);
    EXPECT_EQ(ProcessorsForQuota(300000, 100000), 3);
    EXPECT_EQ(ProcessorsForQuota(300001, 100000), 4);
}
