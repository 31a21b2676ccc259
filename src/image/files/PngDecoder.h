#pragma once

#include "image/ImageBuffer.h"
#include "image/files/ImageFiles.h"

#include <cstddef>
#include <memory>

class QIODevice;

// Whether the bytes begin with the PNG signature.
bool HasPngSignature(const char* pData, size_t nBytes);

// Reads a PNG with libpng from the device's position: every colour type and
// bit depth, interlaced or not, a tRNS chunk as transparency. Each sample
// becomes 8 bits (a 16-bit sample v as (v + 128) / 257; smaller ones scaled
// to the full range) and transparency is mixed with black as ImageFromQImage
// mixes it: (c * a + 127) / 255 for 8-bit samples, at 16-bit precision for
// 16-bit ones. No gamma, colour profile, significant-bits or background chunk
// changes a pixel. Ancillary chunks are skipped unread, and no chunk may claim
// more than kPngChunkBytesMax bytes, so that a small file never costs more
// than its picture. On failure the empty image and *error set: TooLarge over
// the pixel limit, OutOfMemory, NotAnImage for a broken or cut file (the
// device's errors, a cancelled progress among them, included).
std::unique_ptr<CImageBuffer> DecodePng(QIODevice& device, ELoadError* error);

// The most bytes a chunk may claim.
constexpr size_t kPngChunkBytesMax = size_t(4) << 20;
