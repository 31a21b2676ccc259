#pragma once

#include "image/files/ImageFiles.h"
#include "image/files/MemorySink.h"

// Encodes the image as a GIF into the sink with giflib. An image of
// at most 256 distinct colours gets exactly those colours as its palette (sorted,
// padded with black to a power of two), so it reads back unchanged; more colours
// are reduced to 256 by giflib's median cut. Sides above 65535 pixels do not fit.
ESaveError EncodeGif(const CImageBuffer& image, CMemorySink& sink);

// Whether a GIF can hold an image of this size.
bool FitsInGif(const CImageBuffer& image);
