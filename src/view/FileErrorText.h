#pragma once

#include "image/files/ImageFiles.h"

#include <QString>

// The editor's Japanese wording of why a file could not be opened or saved.
QString LoadErrorText(ELoadError eError);
QString SaveErrorText(ESaveError eError);

// The whole messages: the first line names the file, the second the reason.
QString OpenFailedMessage(const QString& path, ELoadError eError);
QString SaveFailedMessage(const QString& path, ESaveError eError);
