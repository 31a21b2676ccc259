#pragma once

#include "image/files/ImageFiles.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string_view>

// Photoshop's PSD files, read by our own code: the flattened composite that
// Photoshop (and other writers, with "maximise compatibility") stores after
// the layers, never the layers themselves. Grey and RGB at 8 or 16 bits a
// channel, uncompressed or PackBits; the composite's transparency where the
// file marks its first extra channel as such. Other colour modes (bitmap,
// indexed, CMYK, Lab, multichannel, duotone), 1 and 32 bits, PSB (version 2)
// and ZIP-compressed composites are refused as not an image.

// Whether the bytes start as a PSD file does ("8BPS", version 1).
bool LooksLikePsd(std::string_view head);
// The size the 26-byte header declares, when it is one we decode.
std::optional<QSize> PsdSize(std::string_view head);
// The picture in Qt's ARGB32 with straight alpha; the null picture with error
// set when the file is cut short, damaged, too large or memory is short.
QImage DecodePsd(std::string_view file, ELoadError& error);
