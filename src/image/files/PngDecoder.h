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
// the pixel limit, OutOfMemory, NotReadable where the device fails (a
// cancelled progress among them), NotAnImage for a broken signature or
// header, Damaged for a file cut or corrupt after its header before a row.
// A file that breaks after some rows of a picture that is not interlaced
// gives them, the rest black, with *damage telling how many; one that breaks
// after its last row (a checksum, the end) gives every row, and says so too.
std::unique_ptr<CImageBuffer> DecodePng(QIODevice& device, ELoadError* error, CDecodeDamage* damage);

// The most bytes a chunk may claim.
constexpr size_t kPngChunkBytesMax = size_t(4) << 20;
