#pragma once

#include "image/ImageBuffer.h"

#include <memory>
#include <string>

// A CMYK (or YCCK) JPEG decoded through its own CMYK profile (LittleCMS,
// relative colorimetric with black-point compensation) into sRGB pixels, the
// fourth byte zero. Files with an Adobe marker hold their inks inverted, as
// Photoshop writes them. Null for a file that is no CMYK JPEG, a profile that
// is no CMYK one, a picture over the pixel limit or a stream that breaks.
std::unique_ptr<CImageBuffer> DecodeCmykJpeg(const std::string& path, const std::string& cmykIcc);

// Whether the profile describes CMYK inks.
bool IsCmykProfile(const std::string& icc);
