#pragma once

#include "image/files/ImageFiles.h"

#include <string>
#include <vector>

class QWidget;

// The caption of the dialog that shows a long save.
extern const char* const kSaveProgressText;

// SaveToFile on a worker thread while the event loop keeps the windows
// painted (but takes no input, so the image stays as it is). When the save
// takes longer than kWorkerDialogDelayMs a modal dialog says that it is busy;
// it cannot be cancelled or closed. Given metadata, the file carries it
// (see ImageMetadata.h), the blocks left out named in pLeftOut.
class CImageMetadata;
ESaveError SaveWithBusyDialog(QWidget* pOwner, const CImageBuffer& image, const std::string& path,
                              const std::string& mimeType, int quality,
                              const CImageMetadata* pMetadata = nullptr,
                              std::vector<std::string>* pLeftOut = nullptr);
