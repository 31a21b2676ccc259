#pragma once

#include "image/files/ImageFiles.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string_view>

// JPEG XL through libjxl: the first frame, its pixels as stored (the
// orientation field is not applied, as for every other format), 8 bits per
// channel.

// Whether the bytes start as a JPEG XL codestream or container does.
bool LooksLikeJxl(std::string_view head);
// The size the header declares (it lies in the first bytes).
std::optional<QSize> JxlSize(std::string_view head);
// Bytes held beside the result per pixel at most: libjxl's planes of floats
// and the 8-bit picture it writes.
constexpr int64_t kJxlDecoderBytesPerPixel = 20;
// The picture in Qt's RGBA8888 with straight alpha; the null picture with
// error set when the file is damaged, too large or memory is short.
QImage DecodeJxl(std::string_view file, ELoadError& error);
