// A long open: decoded on a worker thread, its progress shown and cancellable.
#include "view/OpenProgress.h"

#include "image/files/ProgressDevice.h"
#include "platform/ModalNotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include <sys/stat.h>

const char* const kOpenProgressText = "画像を読み込んでいます…";

namespace {

// How often the waiting loop looks at the worker.
constexpr int kPollMs = 15;
constexpr int kProgressSteps = 1000;

int64_t FileBytes(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

int ProgressStep(int64_t nRead, int64_t nTotal)
{
    if (nTotal <= 0)
        return 0;
    // Readers may read the start of a file more than once: the count can pass the size.
    return static_cast<int>(std::min(nRead, nTotal) * kProgressSteps / nTotal);
}

// Keeps the windows open while the decode runs: a close would take the view
// away from under the open in progress. The progress dialog's own close is
// its cancel.
class CCloseBlocker : public QObject {
  public:
    CCloseBlocker() { qApp->installEventFilter(this); }
    ~CCloseBlocker() override { qApp->removeEventFilter(this); }
    CCloseBlocker(const CCloseBlocker&) = delete;
    CCloseBlocker& operator=(const CCloseBlocker&) = delete;

    QWidget* m_pAllowed = nullptr;

  protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::Close || pWatched == m_pAllowed)
            return false;
        pEvent->ignore();
        return true;
    }
};

} // namespace

std::unique_ptr<CImageBuffer> DecodeWithProgress(QWidget* pOwner, const std::string& path, ELoadError* pError,
                                                 bool* pbCancelled)
{
    *pbCancelled = false;
    CReadProgress progress;
    std::atomic<bool> bDone{false};
    std::unique_ptr<CImageBuffer> pImage;
    ELoadError eError = ELoadError::None;
    std::thread worker([&] {
        try {
            pImage = LoadImageFile(path, &eError, progress);
        } catch (const std::bad_alloc&) {
            pImage.reset();
        }
        bDone.store(true);
    });

    CCloseBlocker closeBlocker;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QProgressDialog* pDialog = nullptr;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (bDone.load() || (!pDialog && clock.elapsed() >= kOpenProgressDelayMs))
            loop.quit();
        else if (pDialog)
            pDialog->setValue(ProgressStep(progress.BytesRead(), FileBytes(path)));
    });
    poll.start();
    // Repaints go on; clicks and keys wait, as they would for a decode on this thread.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!bDone.load()) {
        CModalNotice::Announce(); // the dialog takes the mouse away
        QProgressDialog dialog(QString::fromUtf8(kOpenProgressText), QStringLiteral("キャンセル"), 0,
                               kProgressSteps, pOwner);
        dialog.setWindowTitle(QApplication::applicationDisplayName());
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
            progress.Cancel();
            loop.quit();
        });
        pDialog = &dialog;
        closeBlocker.m_pAllowed = &dialog;
        dialog.setValue(ProgressStep(progress.BytesRead(), FileBytes(path)));
        dialog.show();
        // The ordinary cursor over the dialog, so that キャンセル can be pointed at.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        loop.exec();
        QApplication::restoreOverrideCursor();
        pDialog = nullptr;
        closeBlocker.m_pAllowed = nullptr;
    }
    poll.stop();
    // After a cancel every read fails, so the decoder ends soon.
    worker.join();
    if (progress.IsCancelled()) {
        *pbCancelled = true;
        return nullptr;
    }
    if (pError)
        *pError = eError;
    return pImage;
}
