#include "image/RowPool.h"

#include "image/ProcessorAllowance.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kMaxThreads = 64;
// About a 512 x 512 image: below this, waking a worker costs more than it saves.
constexpr int64_t kDefaultMinParallelWork = int64_t(1) << 20;

int32_t DefaultThreadCount()
{
    if (const char* env = std::getenv("QUORREL_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(env, &end, 10);
        if (end != env && value > 0)
            return static_cast<int32_t>(std::min<long>(value, kMaxThreads));
    }
    // The processors this process may use, not the machine's: a process limited
    // to two cores gains nothing from more threads, and loses to their switching.
    return std::min(AllowedProcessors(), kMaxThreads);
}

std::atomic<int32_t> s_nThreadSetting{0};
// The default, read once (and again after SetThreadCount restores it); 0: not yet read.
std::atomic<int32_t> s_nDefaultThreads{0};
std::atomic<int64_t> s_nMinParallelWork{kDefaultMinParallelWork};
// Set while the current thread runs a part, so that nested calls run inline.
thread_local bool s_bInsidePart = false;

// One call's worth of parts. Lives on the calling thread's stack; the caller
// waits until no part is unfinished before it goes away.
struct CJob {
    void (*m_pfnThunk)(const void*, int32_t, int32_t, int32_t);
    const void* m_pContext;
    int32_t m_nRows;
    int32_t m_nParts;
    int32_t m_nNext;       // next part to hand out (guarded by the pool's mutex)
    int32_t m_nUnfinished; // parts handed out or not, not yet finished (guarded)
    int32_t m_nHelpers;    // workers that joined (guarded), at most m_nMaxHelpers
    int32_t m_nMaxHelpers; // keeps the thread count within the setting
};

void RunPart(const CJob& job, int32_t part)
{
    const int32_t begin = CRowPool::PartBegin(job.m_nRows, job.m_nParts, part);
    const int32_t end = CRowPool::PartBegin(job.m_nRows, job.m_nParts, part + 1);
    const bool wasInside = s_bInsidePart;
    s_bInsidePart = true;
    job.m_pfnThunk(job.m_pContext, part, begin, end);
    s_bInsidePart = wasInside;
}

class CWorkerPool {
  public:
    static CWorkerPool& Instance()
    {
        static CWorkerPool pool;
        return pool;
    }

    ~CWorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cvWork.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }

    // Returns false (doing nothing) when the pool is already in use.
    bool TryRun(CJob& job, int32_t threads)
    {
        bool idle = false;
        if (!m_bBusy.compare_exchange_strong(idle, true))
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        job.m_nMaxHelpers = std::min(threads, job.m_nParts) - 1;
        EnsureWorkers(job.m_nMaxHelpers);
        m_pJob = &job;
        lock.unlock();
        m_cvWork.notify_all();
        lock.lock();
        // The caller works too, so the job finishes even if no worker could be made.
        while (job.m_nNext < job.m_nParts) {
            const int32_t part = job.m_nNext++;
            lock.unlock();
            RunPart(job, part);
            lock.lock();
            --job.m_nUnfinished;
        }
        m_cvDone.wait(lock, [&job] { return job.m_nUnfinished == 0; });
        m_pJob = nullptr;
        lock.unlock();
        m_bBusy.store(false);
        return true;
    }

  private:
    CWorkerPool() = default;

    void EnsureWorkers(int32_t count)
    {
        while (static_cast<int32_t>(m_workers.size()) < count) {
            try {
                m_workers.emplace_back([this] { WorkerLoop(); });
            } catch (...) {
                return; // run with the workers we have
            }
        }
    }

    void WorkerLoop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_cvWork.wait(lock, [this] {
                return m_bStop || (m_pJob && m_pJob->m_nNext < m_pJob->m_nParts &&
                                   m_pJob->m_nHelpers < m_pJob->m_nMaxHelpers);
            });
            if (m_bStop)
                return;
            CJob* job = m_pJob;
            ++job->m_nHelpers;
            while (job->m_nNext < job->m_nParts) {
                const int32_t part = job->m_nNext++;
                lock.unlock();
                RunPart(*job, part);
                lock.lock();
                if (--job->m_nUnfinished == 0)
                    m_cvDone.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    std::vector<std::thread> m_workers;
    CJob* m_pJob = nullptr;
    bool m_bStop = false;
    std::atomic<bool> m_bBusy{false};
};

} // namespace

int32_t CRowPool::ThreadCount()
{
    const int32_t setting = s_nThreadSetting.load(std::memory_order_relaxed);
    if (setting > 0)
        return setting;
    int32_t defaultCount = s_nDefaultThreads.load(std::memory_order_relaxed);
    if (defaultCount == 0) {
        defaultCount = DefaultThreadCount();
        s_nDefaultThreads.store(defaultCount, std::memory_order_relaxed);
    }
    return defaultCount;
}

void CRowPool::SetThreadCount(int32_t count)
{
    if (count <= 0)
        s_nDefaultThreads.store(0, std::memory_order_relaxed); // read the allowance again
    s_nThreadSetting.store(count > 0 ? std::min(count, kMaxThreads) : 0, std::memory_order_relaxed);
}

void CRowPool::SetMinParallelWork(int64_t work)
{
    s_nMinParallelWork.store(work < 0 ? kDefaultMinParallelWork : work, std::memory_order_relaxed);
}

int32_t CRowPool::PartCount(int32_t rows, int64_t workPerRow, int32_t partsPerThread)
{
    const int32_t threads = ThreadCount();
    if (threads <= 1 || rows < 2)
        return 1;
    // rows x workPerRow < minWork, put so that nothing can overflow.
    const int64_t minWork = s_nMinParallelWork.load(std::memory_order_relaxed);
    if (minWork > 0 && workPerRow <= (minWork - 1) / rows)
        return 1;
    const int64_t parts = int64_t(threads) * std::max(partsPerThread, 1);
    return static_cast<int32_t>(std::min<int64_t>(parts, rows));
}

int32_t CRowPool::PartBegin(int32_t rows, int32_t parts, int32_t part)
{
    if (parts <= 0)
        return 0;
    return static_cast<int32_t>(int64_t(rows) * part / parts);
}

void CRowPool::Run(int32_t rows, int32_t parts, Thunk thunk, const void* context)
{
    if (rows <= 0)
        return;
    parts = std::clamp(parts, 1, rows);
    CJob job{thunk, context, rows, parts, 0, parts, 0, 0};
    const int32_t threads = ThreadCount();
    if (parts > 1 && threads > 1 && !s_bInsidePart && CWorkerPool::Instance().TryRun(job, threads))
        return;
    for (int32_t part = 0; part < parts; ++part)
        RunPart(job, part);
}
