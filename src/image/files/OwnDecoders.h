#pragma once

#include "image/ImageBuffer.h"
#include "image/files/ImageFiles.h"

#include <QFile>

#include <memory>
#include <optional>
#include <string>

// The formats decoded by the file layer's own readers rather than Qt's
// plugins: WebP (libwebp), HEIC and AVIF (libheif), JPEG XL (libjxl), TGA
// and PSD's flattened composite (our own decoders). Each reads the whole file into memory first; each keeps
// the pixel limit and the memory check's figures.

// What the memory check needs of file (open; named path) when it is in one of
// these formats: nothing when it is none of them; otherwise the cost, or
// nothing in it when the size cannot be told or is over the limit (decoding
// says why). The file's position is left anywhere.
std::optional<std::optional<CDecodeCost>> PeekOwnDecodeCost(QFile& file, const std::string& path);

// Decodes file (named path; opened here when it is not open yet) when it is in
// one of these formats; nothing otherwise, for Qt's readers, the file's
// position left anywhere. The result is as LoadImageFile's.
std::optional<std::unique_ptr<CImageBuffer>> DecodeOwnFormat(QFile& file, const std::string& path,
                                                             ELoadError* error);
