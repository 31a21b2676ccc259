#pragma once

#include "image/files/ImageFiles.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string_view>

// HEIF files, HEIC (HEVC) and AVIF (AV1), through libheif: the primary image,
// its pixels as stored (rotation and mirroring properties are not applied, as
// no orientation is applied to any other format), colour to 8 bits.

// Whether the bytes start as a HEIF file ("ftyp" with a HEIF brand).
bool LooksLikeHeif(std::string_view head);
// The primary image's size (of the whole file: HEIF's boxes may lie anywhere).
std::optional<QSize> HeifSize(std::string_view file);
// Bytes held beside the result per pixel at most: libheif's decoded planes,
// its interleaved picture and our copy of it.
constexpr int64_t kHeifDecoderBytesPerPixel = 12;
// The picture in Qt's RGBA8888 (straight alpha) or RGB888; the null picture
// with error set when the file is damaged, too large or memory is short.
QImage DecodeHeif(std::string_view file, ELoadError& error);
