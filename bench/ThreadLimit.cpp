#include "ThreadLimit.h"

// No row pool yet: every kernel runs on the calling thread.
CThreadLimit::CThreadLimit(int32_t threads)
{
    m_nPrevious = threads;
}

CThreadLimit::~CThreadLimit() = default;

bool CThreadLimit::IsAvailable()
{
    return false;
}

int32_t CThreadLimit::DefaultThreads()
{
    return 1;
}
