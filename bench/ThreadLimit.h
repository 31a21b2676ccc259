#pragma once

#include <cstdint>

// Limits the pixel kernels to a number of threads while it lives, so that the
// same case can be timed on one core and on every core. The kernels share rows
// across cores through the row pool; this sets its thread count and restores it.
class CThreadLimit {
  public:
    explicit CThreadLimit(int32_t threads);
    ~CThreadLimit();
    CThreadLimit(const CThreadLimit&) = delete;
    CThreadLimit& operator=(const CThreadLimit&) = delete;

    // Threads the kernels use when nothing limits them.
    static int32_t DefaultThreads();

  private:
    int32_t m_nPrevious = 0;
};
