#pragma once

#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/MemoryAdmission.h"
#include "view/WorkerWait.h"

#include <memory>
#include <string>

class QWidget;

// The caption of the progress dialog.
extern const char* const kOpenProgressText;

// Checks the room for `copies` images of path's picture and then decodes it,
// both on a worker thread, while the event loop keeps the windows painted (but
// takes no input): nothing here waits for the file. When that takes longer
// than kWorkerDialogDelayMs a modal dialog shows the bytes read and offers
// キャンセル; a cancelled open returns null with *pbCancelled set. A picture
// that does not fit is not decoded: null with *pRoom telling why. Otherwise
// as LoadImageFile (a damaged file's partial picture with *pDamage), and with
// pMetadata the file's metadata and colour profile, read on the worker too.
std::unique_ptr<CImageBuffer> DecodeWithProgress(QWidget* pOwner, const std::string& path, int copies,
                                                 CMemoryRoom* pRoom, ELoadError* pError, bool* pbCancelled,
                                                 CDecodeDamage* pDamage, CImageMetadata* pMetadata = nullptr);
