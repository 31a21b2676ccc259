#pragma once

#include "image/ImageBuffer.h"
#include "image/files/ImageFiles.h"

#include <cstddef>
#include <memory>

class QIODevice;

// Whether the bytes begin as a TIFF (or BigTIFF) file does, in either byte order.
bool HasTiffSignature(const char* pData, size_t nBytes);

// Reads the first picture of a TIFF with libtiff: every kind libtiff's RGBA
// reader takes (grey, palette, RGB, CMYK, YCbCr, CIE Lab, 1-bit fax of group 3
// and 4, stripped or tiled, any compression it has), at 8 bits a sample with
// transparency mixed with black; grey and RGB of 8 and 16 bits a sample
// (stored one pixel after the other, in strips) are read by us a row at a
// time, a 16-bit sample rounded as (v + 128) / 257 and mixed with black at
// 16-bit precision. Rows come as stored: an orientation tag is not applied. On failure the
// empty image and *error set: TooLarge over the pixel limit, OutOfMemory,
// NotReadable where the device fails, NotAnImage for a kind libtiff does not
// read, Damaged for a file whose directory cannot be read or that breaks
// before its first row. A file that breaks after some rows gives them, the
// rest black, with *damage telling how many.
std::unique_ptr<CImageBuffer> DecodeTiff(QIODevice& device, ELoadError* error, CDecodeDamage* damage);
