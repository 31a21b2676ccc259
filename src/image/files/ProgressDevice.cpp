// Reading a file with its progress counted, and cancelling the read.
#include "image/files/ProgressDevice.h"

#include <chrono>
#include <thread>

namespace {

// Process-wide, so one setting applies to the reads of every CProgressFile, whichever thread makes
// them.
std::atomic<int> s_nReadDelayMs{0};
std::atomic<bool> s_bReadsHeld{false};

} // namespace

void CReadProgress::SetReadDelayMs(int nMilliseconds)
{
    s_nReadDelayMs.store(nMilliseconds);
}

int CReadProgress::ReadDelayMs()
{
    return s_nReadDelayMs.load();
}

void CReadProgress::HoldReads(bool bHold)
{
    s_bReadsHeld.store(bHold);
}

bool CReadProgress::ReadsHeld()
{
    return s_bReadsHeld.load();
}

// A cancel is looked for after the waits and before the file is touched, so one that comes while a
// read is delayed or held still fails that read with -1. A read already inside QFile::readData
// completes and is counted.
qint64 CProgressFile::readData(char* pData, qint64 nMaxBytes)
{
    if (const int nDelay = CReadProgress::ReadDelayMs(); nDelay > 0 && !m_progress.IsCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelay));
    while (CReadProgress::ReadsHeld() && !m_progress.IsCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (m_progress.IsCancelled()) {
        setErrorString(QStringLiteral("cancelled"));
        return -1;
    }
    const qint64 nRead = QFile::readData(pData, nMaxBytes);
    if (nRead > 0)
        m_progress.AddBytesRead(nRead);
    return nRead;
}
