/*
 * Overrides the row pool's thread count; nested limits must end innermost first.
 */
#include "ThreadLimit.h"

#include "image/RowPool.h"

CThreadLimit::CThreadLimit(int32_t threads) : m_nPrevious(CRowPool::ThreadCount())
{
    CRowPool::SetThreadCount(threads);
}

CThreadLimit::~CThreadLimit()
{
    CRowPool::SetThreadCount(m_nPrevious);
}

// Reads the current count, so call it outside any limit.
int32_t CThreadLimit::DefaultThreads()
{
    return CRowPool::ThreadCount();
}
