#pragma once

#include "image/files/ImageFiles.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string_view>

// Truevision TGA, read by our own code: colour-mapped (8-bit indices into a
// 15, 16, 24 or 32-bit map), true colour (15, 16, 24, 32 bits) and grey (8
// bits), each uncompressed or run-length encoded, with the origin at the
// bottom or the top, left or right. The alpha of 32-bit pixels (and the
// attribute bit of 16-bit ones) counts where the header declares alpha bits.
// The format has no signature: a file counts as TGA by its name or by the
// footer of TGA 2.0, and its header must make sense.

// The footer's signature, the last 18 of its 26 bytes.
constexpr std::string_view kTgaFooterSignature{"TRUEVISION-XFILE.\0", 18};
// Whether a file name ends in .tga, .icb, .vda or .vst (any case).
bool HasTgaName(std::string_view path);
// The size the 18-byte header declares, when the header is one we decode.
std::optional<QSize> TgaSize(std::string_view head);
// The picture in Qt's ARGB32 with straight alpha; the null picture with error
// set when the file is cut short, damaged, too large or memory is short.
QImage DecodeTga(std::string_view file, ELoadError& error);
