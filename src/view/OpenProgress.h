#pragma once

#include "image/files/ImageFiles.h"
#include "view/WorkerWait.h"

#include <memory>
#include <string>

class QWidget;

// The caption of the progress dialog.
extern const char* const kOpenProgressText;

// Decodes path on a worker thread while the event loop keeps the windows
// painted (but takes no input). When the decode takes longer than
// kWorkerDialogDelayMs a modal dialog shows the bytes read and offers
// キャンセル; a cancelled decode returns null with *pbCancelled set.
// Otherwise as LoadImageFile (a damaged file's partial picture with *pDamage).
std::unique_ptr<CImageBuffer> DecodeWithProgress(QWidget* pOwner, const std::string& path, ELoadError* pError,
                                                 bool* pbCancelled, CDecodeDamage* pDamage);
