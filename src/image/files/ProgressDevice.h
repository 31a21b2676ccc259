#pragma once

#include <QFile>

#include <atomic>
#include <cstdint>

// How far a decode has read its file, and a way to stop it: shared between the
// thread that decodes and the one that shows the progress.
class CReadProgress {
  public:
    int64_t BytesRead() const { return m_nBytesRead.load(std::memory_order_relaxed); }
    // From here on every read of the file fails, so the decoder gives up.
    void Cancel() { m_bCancelled.store(true); }
    bool IsCancelled() const { return m_bCancelled.load(); }

    void AddBytesRead(int64_t nBytes) { m_nBytesRead.fetch_add(nBytes, std::memory_order_relaxed); }

    // Makes every read of a counted file wait this long first (0: none), so that
    // tests can make an open slow. Set only by tests.
    static void SetReadDelayMs(int nMilliseconds);
    static int ReadDelayMs();
    // While held, every read of a counted file waits (as on a stalled
    // network mount) until released or cancelled. Set only by tests.
    static void HoldReads(bool bHold);
    static bool ReadsHeld();

  private:
    std::atomic<int64_t> m_nBytesRead{0};
    std::atomic<bool> m_bCancelled{false};
};

// A file whose reads are counted in a CReadProgress and fail once it is
// cancelled. A QFile still, so that readers pick their format from the
// file's name as they do for a plain file.
class CProgressFile : public QFile {
  public:
    CProgressFile(const QString& name, CReadProgress& progress) : QFile(name), m_progress(progress) {}

  protected:
    qint64 readData(char* pData, qint64 nMaxBytes) override;

  private:
    CReadProgress& m_progress;
};
