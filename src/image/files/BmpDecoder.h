#pragma once

#include "image/ImageBuffer.h"
#include "image/files/ImageFiles.h"

#include <cstddef>
#include <memory>

class QIODevice;

// Whether the bytes begin as a BMP file does: "BM" and an information header
// of a size some version of the format has (OS/2 1.x and 2.x, Windows 3 to 5).
bool HasBmpSignature(const char* pData, size_t nBytes);

// Reads a BMP from the device's position (the start of the file): every
// header version, palettes of 1, 2, 4 and 8 bits, RLE4 and RLE8 (pixels a
// run-length stream skips are black), 16 and 32 bits with any contiguous bit
// fields (each channel v of n bits scaled to 8 as v * 255 / (2^n - 1) rounded
// to nearest; an alpha field mixes with black as PNG transparency does), 24
// bits, top-down and bottom-up rows. Every size and offset is checked against
// the file's length before a byte is read. On failure the empty image and
// *error set: TooLarge over the pixel limit, OutOfMemory, NotReadable when the
// device fails, Damaged for a file that ends before its first row, NotAnImage
// for anything else (an unknown header or compression, a palette index past
// the palette, a run-length code that leaves the picture). A file that ends
// after some rows gives them, the rest black, with *damage telling how many.
std::unique_ptr<CImageBuffer> DecodeBmp(QIODevice& device, ELoadError* error, CDecodeDamage* damage);
