#pragma once

#include "image/ImageBuffer.h"
#include "image/files/ImageFiles.h"

#include <cstddef>
#include <memory>

class QIODevice;

// Whether the bytes begin as a GIF file does ("GIF87a" or "GIF89a").
bool HasGifSignature(const char* pData, size_t nBytes);

// Reads the first frame of a GIF with giflib onto its logical screen: where
// the frame does not cover the screen, the screen's background colour (black
// where the frame has a transparent colour); the frame's transparent colour,
// and an index past its colour map, black. A screen of no size takes the
// frame's. On failure the empty image and *error set: TooLarge over the pixel
// limit, OutOfMemory, NotReadable where the device fails, NotAnImage for a
// file with no frame, Damaged for one that breaks before the frame's first
// row. A frame that breaks after some rows gives them (the other rows of the
// frame black), with *damage telling how many rows of the picture are the file's.
std::unique_ptr<CImageBuffer> DecodeGif(QIODevice& device, ELoadError* error, CDecodeDamage* damage);
