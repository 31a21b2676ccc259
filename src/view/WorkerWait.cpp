// Waiting for work on a worker thread with the windows painted, and a dialog
// once the wait is long.
#include "view/WorkerWait.h"

#include "platform/ModalNotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// How often the waiting loop looks at the worker.
constexpr int kPollMs = 15;

// Keeps the windows open and refuses drops while the work runs: a close
// would take the view away from under the work, and a dropped file would be
// opened while the work may still read the images it replaces. The dialog's
// own close is its business (a cancel, or nothing).
class CWaitGuard : public QObject {
  public:
    CWaitGuard() { qApp->installEventFilter(this); }
    ~CWaitGuard() override { qApp->removeEventFilter(this); }
    CWaitGuard(const CWaitGuard&) = delete;
    CWaitGuard& operator=(const CWaitGuard&) = delete;

    QWidget* m_pAllowed = nullptr;

  protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::Close:
            if (pWatched == m_pAllowed)
                return false;
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        pEvent->ignore();
        return true;
    }
};

} // namespace

void RunOnWorker(const std::function<void()>& work, const CWorkerDialog& plan)
{
    std::atomic<bool> bDone{false};
    QEventLoop loop;
    std::thread worker([&] {
        work();
        bDone.store(true);
        // Wakes the waiting loop at once rather than at its next look (the
        // worker is joined before the loop goes).
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });

    CWaitGuard guard;
    QElapsedTimer clock;
    clock.start();
    QProgressDialog* pDialog = nullptr;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (bDone.load() || (!pDialog && clock.elapsed() >= kWorkerDialogDelayMs))
            loop.quit();
        else if (pDialog && plan.update)
            plan.update(*pDialog);
    });
    poll.start();
    // Repaints go on; clicks and keys wait, as they would for work on this thread.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!bDone.load()) {
        CModalNotice::Announce(); // the dialog takes the mouse away
        const std::unique_ptr<QProgressDialog> pShown = plan.make();
        pShown->setWindowModality(Qt::ApplicationModal);
        QObject::connect(pShown.get(), &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        pDialog = pShown.get();
        guard.m_pAllowed = pDialog;
        if (plan.update)
            plan.update(*pDialog);
        pDialog->show();
        if (plan.bArrowCursor)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
        loop.exec();
        if (plan.bArrowCursor)
            QApplication::restoreOverrideCursor();
        pDialog = nullptr;
        guard.m_pAllowed = nullptr;
    }
    poll.stop();
    worker.join();
}
