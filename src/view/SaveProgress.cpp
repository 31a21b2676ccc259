// A long save: written on a worker thread, a busy dialog shown while it lasts.
#include "view/SaveProgress.h"

#include "image/files/ImageMetadata.h"

#include "view/WorkerWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressDialog>

#include <new>

const char* const kSaveProgressText = "画像を保存しています…";

namespace {

// A progress dialog in busy mode that stays until the save ends: it has no
// cancel button, and neither Escape nor the window manager closes it.
class CBusyDialog : public QProgressDialog {
  public:
    explicit CBusyDialog(QWidget* pOwner)
        : QProgressDialog(QString::fromUtf8(kSaveProgressText), QString(), 0, 0, pOwner)
    {
        setWindowTitle(QApplication::applicationDisplayName());
        setCancelButton(nullptr);
        setMinimumDuration(0);
        setAutoClose(false);
        setAutoReset(false);
    }

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* pEvent) override { pEvent->ignore(); }
};

} // namespace

ESaveError SaveWithBusyDialog(QWidget* pOwner, const CImageBuffer& image, const std::string& path,
                              const std::string& mimeType, int quality, const CImageMetadata* pMetadata,
                              std::vector<std::string>* pLeftOut)
{
    ESaveError eError = ESaveError::None;
    const auto save = [&] {
        try {
            eError = pMetadata ? SaveToFile(image, path, mimeType, quality, *pMetadata, pLeftOut)
                               : SaveToFile(image, path, mimeType, quality);
        } catch (const std::bad_alloc&) {
            eError = ESaveError::OutOfMemory;
        }
    };
    CWorkerDialog plan;
    plan.make = [pOwner] { return std::make_unique<CBusyDialog>(pOwner); };
    RunOnWorker(save, plan);
    return eError;
}
