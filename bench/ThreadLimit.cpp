#include "ThreadLimit.h"

#if __has_include("compose/RowPool.h")
#include "compose/RowPool.h"

CThreadLimit::CThreadLimit(int32_t threads) : m_nPrevious(CRowPool::ThreadCount())
{
    CRowPool::SetThreadCount(threads);
}

CThreadLimit::~CThreadLimit()
{
    CRowPool::SetThreadCount(m_nPrevious);
}

bool CThreadLimit::IsAvailable()
{
    return true;
}

int32_t CThreadLimit::DefaultThreads()
{
    return CRowPool::ThreadCount();
}

#else
// No row pool yet: every kernel runs on the calling thread.
CThreadLimit::CThreadLimit(int32_t threads) : m_nPrevious(threads) {}

CThreadLimit::~CThreadLimit() = default;

bool CThreadLimit::IsAvailable()
{
    return false;
}

int32_t CThreadLimit::DefaultThreads()
{
    return 1;
}
#endif
