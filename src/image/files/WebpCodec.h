#pragma once

#include "image/ImageBuffer.h"
#include "image/files/ImageFiles.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string_view>

class CMemorySink;

// WebP through libwebp itself: no Qt plugin needed.

// Whether the bytes start as a WebP file does ("RIFF", a size, "WEBP").
bool LooksLikeWebp(std::string_view head);
// The canvas size the header declares (from the first 64 bytes or so); nothing
// when it cannot be told.
std::optional<QSize> WebpSize(std::string_view head);
// The picture (the first frame of an animation), in Qt's ARGB32 with straight
// alpha; the null picture with error set when the file is damaged, too large
// or memory is short.
QImage DecodeWebp(std::string_view file, ELoadError& error);

// The largest side libwebp can write.
constexpr int32_t kMaxWebpSide = 16383;
// Encodes the image: lossy at quality 0..100, lossless for any other quality
// (kLosslessQuality).
ESaveError EncodeWebp(const CImageBuffer& image, int quality, CMemorySink& sink);
