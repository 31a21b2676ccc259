// A long open: decoded on a worker thread, its progress shown and cancellable.
#include "view/OpenProgress.h"

#include "image/files/ProgressDevice.h"
#include "view/WorkerWait.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>
#include <new>

#include <sys/stat.h>

const char* const kOpenProgressText = "画像を読み込んでいます…";

namespace {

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

} // namespace

std::unique_ptr<CImageBuffer> DecodeWithProgress(QWidget* pOwner, const std::string& path, int copies,
                                                 CMemoryRoom* pRoom, ELoadError* pError, bool* pbCancelled,
                                                 CDecodeDamage* pDamage, CImageMetadata* pMetadata)
{
    *pbCancelled = false;
    CReadProgress progress;
    std::unique_ptr<CImageBuffer> pImage;
    ELoadError eError = ELoadError::None;
    const auto decode = [&] {
        try {
            *pRoom = CheckRoomToOpen(path, copies, progress);
            if (pRoom->Fits())
                pImage = LoadImageFile(path, &eError, progress, pDamage);
            if (pMetadata && pImage && !pImage->IsEmpty())
                *pMetadata = ReadImageMetadata(path);
        } catch (const std::bad_alloc&) {
            pImage.reset();
        }
    };

    CWorkerDialog plan;
    plan.make = [&] {
        auto pDialog = std::make_unique<QProgressDialog>(
            QString::fromUtf8(kOpenProgressText), QStringLiteral("キャンセル"), 0, kProgressSteps, pOwner);
        pDialog->setWindowTitle(QApplication::applicationDisplayName());
        pDialog->setMinimumDuration(0);
        pDialog->setAutoClose(false);
        pDialog->setAutoReset(false);
        // After a cancel every read fails, so the decoder ends soon.
        QObject::connect(pDialog.get(), &QProgressDialog::canceled, [&progress] { progress.Cancel(); });
        return pDialog;
    };
    plan.update = [&](QProgressDialog& dialog) {
        dialog.setValue(ProgressStep(progress.BytesRead(), FileBytes(path)));
    };
    // The ordinary cursor over the dialog, so that キャンセル can be pointed at.
    plan.bArrowCursor = true;
    RunOnWorker(decode, plan);

    if (progress.IsCancelled()) {
        *pbCancelled = true;
        return nullptr;
    }
    if (pError)
        *pError = eError;
    return pImage;
}
