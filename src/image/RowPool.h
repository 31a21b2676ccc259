#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

// Splits a range of rows [0, rows) into contiguous parts and runs the parts at
// the same time on a small pool of threads, made on first use and kept for the
// program's life. A call returns only when every part has finished, so a kernel
// that uses the pool stays synchronous for its caller.
//
// Rules for kernels: each part may write only its own rows (or its own slice of
// any other memory), and the result must not depend on how rows are split; then
// one thread and many give the same bytes. Parts are handed out in order to the
// calling thread and the workers as they become free, so a part count above the
// thread count evens out rows of uneven cost.
//
// Work runs inline on the calling thread when the pool is set to one thread,
// when the job is small (rows x work per row below the minimum parallel work),
// when the call is made from inside a part, or while another thread is using
// the pool.
//
// The thread count defaults to QUORREL_THREADS when that is a positive number,
// otherwise to the processors the process may use (AllowedProcessors: its
// affinity mask and its control group's CPU quota), read at the first call.
// Everything here is thread-safe.
class CRowPool {
  public:
    // Threads a call may use, the calling thread included (>= 1).
    static int32_t ThreadCount();
    // Sets the thread count (1 runs everything on the calling thread); 0 or a
    // negative value restores the default, read again. Meant for tests and benchmarks.
    static void SetThreadCount(int32_t count);
    // Jobs with rows x workPerRow below this run inline; a negative value
    // restores the default. Meant for tests, which use small images.
    static void SetMinParallelWork(int64_t work);

    // Number of parts RunRows would use for rows rows of about workPerRow units
    // each (bytes touched is a good unit): 1 for small jobs or one thread,
    // otherwise up to partsPerThread parts per thread, never more than rows.
    static int32_t PartCount(int32_t rows, int64_t workPerRow, int32_t partsPerThread = 4);
    // First row of part `part` of `parts` (part == parts gives rows).
    static int32_t PartBegin(int32_t rows, int32_t parts, int32_t part);

    // Runs fn(part, begin, end) for every part of [0, rows) split into parts
    // parts as PartBegin describes; returns when all are done.
    template <class F> static void RunParts(int32_t rows, int32_t parts, F&& fn)
    {
        using Fn = std::remove_reference_t<F>;
        Run(
            rows, parts,
            [](const void* context, int32_t part, int32_t begin, int32_t end) {
                (*static_cast<Fn*>(const_cast<void*>(context)))(part, begin, end);
            },
            std::addressof(fn));
    }

    // Runs fn(begin, end) over [0, rows) in PartCount(rows, workPerRow) parts.
    template <class F> static void RunRows(int32_t rows, int64_t workPerRow, F&& fn)
    {
        RunParts(rows, PartCount(rows, workPerRow),
                 [&fn](int32_t, int32_t begin, int32_t end) { fn(begin, end); });
    }

  private:
    using Thunk = void (*)(const void* context, int32_t part, int32_t begin, int32_t end);
    static void Run(int32_t rows, int32_t parts, Thunk thunk, const void* context);
};
