#include "image/MappingRelease.h"

#if defined(__linux__)
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Mappings from this size on are given back on the releasing thread.
constexpr size_t kReleaseLaterBytes = size_t(16) << 20;

struct CPendingMapping {
    void* pStart;
    size_t nLength;
    int nFile;
};

void ReleaseNow(const CPendingMapping& mapping)
{
    munmap(mapping.pStart, mapping.nLength);
    if (mapping.nFile >= 0)
        close(mapping.nFile);
}

class CReleaser {
  public:
    // False where the mapping must be given back by the caller.
    bool Hand(const CPendingMapping& mapping)
    {
        // A forked child has no releasing thread (and must not touch a lock
        // the parent's thread may have held at the fork).
        if (m_nOwner.load() != getpid())
            return false;
        try {
            std::lock_guard<std::mutex> guard(m_lock);
            m_pending.push_back(mapping);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_wake.notify_all();
        return true;
    }

    bool Wait()
    {
        if (m_nOwner.load() != getpid())
            return false;
        std::unique_lock<std::mutex> guard(m_lock);
        const bool bPending = !m_pending.empty() || m_bBusy;
        m_wake.wait(guard, [this] { return m_pending.empty() && !m_bBusy; });
        return bPending;
    }

    // The one releaser of the process, its thread started on first use; null
    // where no thread can be had. Never destroyed: its thread waits to the end.
    static CReleaser* Get()
    {
        static CReleaser* s_pReleaser = [] {
            auto* pReleaser = new (std::nothrow) CReleaser;
            if (pReleaser && !pReleaser->Start()) {
                delete pReleaser;
                pReleaser = nullptr;
            }
            return pReleaser;
        }();
        return s_pReleaser;
    }

  private:
    bool Start()
    {
        try {
            std::thread([this] { Run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        m_nOwner.store(getpid());
        return true;
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [this] { return !m_pending.empty(); });
            const CPendingMapping mapping = m_pending.front();
            m_pending.pop_front();
            m_bBusy = true;
            guard.unlock();
            ReleaseNow(mapping);
            guard.lock();
            m_bBusy = false;
            m_wake.notify_all();
        }
    }

    std::atomic<pid_t> m_nOwner{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<CPendingMapping> m_pending;
    bool m_bBusy = false;
};

} // namespace

void ReleaseMapping(void* start, size_t length, int file)
{
    const CPendingMapping mapping{start, length, file};
    CReleaser* pReleaser = length >= kReleaseLaterBytes ? CReleaser::Get() : nullptr;
    if (!pReleaser || !pReleaser->Hand(mapping))
        ReleaseNow(mapping);
}

bool WaitForReleasedMappings()
{
    CReleaser* pReleaser = CReleaser::Get();
    return pReleaser && pReleaser->Wait();
}

#else

// Nothing is mapped on its own here (see PixelMemory).
void ReleaseMapping(void*, size_t, int) {}
bool WaitForReleasedMappings() { return false; }

#endif
