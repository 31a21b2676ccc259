#pragma once

#include "image/ImageBuffer.h"

#include <QImage>

#include <memory>

// Between Qt's images and ours.
//
// QImage -> CImageBuffer: every format Qt hands back becomes blue, green, red and
// a zero byte 3. Transparency is flattened onto black, each channel rounded to
// the nearest value:
//   formats without alpha: the colour as it is (16-bit: round(c / 257))
//   8-bit straight alpha:  c' = round(c * a / 255)            = (c * a + 127) / 255
//   16-bit straight alpha: c' = round(c * a / (65535 * 257))  (16-bit c and a)
//   premultiplied formats: c' = the premultiplied value (8-bit, or round(c / 257))
// Formats with more than 8 bits per channel go through the 16-bit rule, the
// others through the 8-bit one; opaque pixels keep their colour exactly.
// Null when the pixels cannot be allocated (or the QImage is null).
std::unique_ptr<CImageBuffer> ImageFromQImage(const QImage& image);

// Formats a reader may decode straight into a CImageBuffer's pixel memory
// (wrapped top row first): 32-bit pixels in our byte order.
bool CanDecodeInPlace(QImage::Format format);
// Finishes such a decode in place: decoded is the picture wrapping image's
// memory (in one of CanDecodeInPlace's formats); rows are put bottom-up and each
// pixel mixed by the rule above. The result is what ImageFromQImage gives for
// the decoded picture.
void FinishInPlaceDecode(CImageBuffer& image, const QImage& decoded);

// Opaque 32-bit pixels in our byte order from from to to (which may be the
// same row): blue, green and red as they are, the fourth byte zero.
void CopyOpaquePixels(const uint8_t* from, uint8_t* to, int32_t width);

// CImageBuffer -> QImage::Format_RGB32, top row first, byte 3 set to 0xFF as
// that format requires. A null QImage when it cannot be allocated.
QImage QImageFromImage(const CImageBuffer& image);
