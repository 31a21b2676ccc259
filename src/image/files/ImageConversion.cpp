#include "image/files/ImageConversion.h"

#include "image/PixelMemory.h"
#include "image/RowPool.h"
#include "image/files/DecodeTarget.h"

#include <QPixelFormat>
#include <QRgba64>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

static_assert(std::endian::native == std::endian::little,
              "QImage::Format_ARGB32 is read as bytes blue, green, red, alpha");

namespace {

// How the decoded pixels are read: the working format a band of rows is
// converted to, and the rule that takes a pixel of it to ours. Formats without
// alpha are opaque whatever their padding bits hold.
enum class EMixRule { Opaque8, Straight8, Premultiplied8, Opaque16, Straight16, Premultiplied16 };

bool HasDeepChannels(QImage::Format format)
{
    switch (format) {
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

EMixRule RuleFor(const QImage& image)
{
    const bool deep = HasDeepChannels(image.format());
    if (!image.hasAlphaChannel())
        return deep ? EMixRule::Opaque16 : EMixRule::Opaque8;
    const bool premultiplied = image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
    if (deep)
        return premultiplied ? EMixRule::Premultiplied16 : EMixRule::Straight16;
    return premultiplied ? EMixRule::Premultiplied8 : EMixRule::Straight8;
}

QImage::Format WorkingFormat(EMixRule rule)
{
    switch (rule) {
    case EMixRule::Opaque8:
        return QImage::Format_RGB32;
    case EMixRule::Straight8:
        return QImage::Format_ARGB32;
    case EMixRule::Premultiplied8:
        return QImage::Format_ARGB32_Premultiplied;
    case EMixRule::Opaque16:
        return QImage::Format_RGBX64;
    case EMixRule::Straight16:
        return QImage::Format_RGBA64;
    case EMixRule::Premultiplied16:
        return QImage::Format_RGBA64_Premultiplied;
    }
    return QImage::Format_ARGB32;
}

// One row of the working format into one row of ours.
void MixRow(EMixRule rule, const uchar* from, uint8_t* to, int32_t width)
{
    constexpr uint64_t kDeep = 65535u * 257u; // 16-bit colour times 16-bit alpha -> 8 bits
    switch (rule) {
    case EMixRule::Straight8:
        for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
            const uint32_t a = from[3];
            to[0] = static_cast<uint8_t>((from[0] * a + 127) / 255);
            to[1] = static_cast<uint8_t>((from[1] * a + 127) / 255);
            to[2] = static_cast<uint8_t>((from[2] * a + 127) / 255);
            to[3] = 0;
        }
        break;
    case EMixRule::Opaque8:
    case EMixRule::Premultiplied8:
        CopyOpaquePixels(from, to, width);
        break;
    case EMixRule::Straight16: {
        const QRgba64* p = reinterpret_cast<const QRgba64*>(from);
        for (int32_t x = 0; x < width; ++x, ++p, to += 4) {
            const uint64_t a = p->alpha();
            to[0] = static_cast<uint8_t>((p->blue() * a + kDeep / 2) / kDeep);
            to[1] = static_cast<uint8_t>((p->green() * a + kDeep / 2) / kDeep);
            to[2] = static_cast<uint8_t>((p->red() * a + kDeep / 2) / kDeep);
            to[3] = 0;
        }
        break;
    }
    case EMixRule::Opaque16:
    case EMixRule::Premultiplied16: {
        const QRgba64* p = reinterpret_cast<const QRgba64*>(from);
        for (int32_t x = 0; x < width; ++x, ++p, to += 4) {
            to[0] = static_cast<uint8_t>((p->blue() + 128u) / 257u);
            to[1] = static_cast<uint8_t>((p->green() + 128u) / 257u);
            to[2] = static_cast<uint8_t>((p->red() + 128u) / 257u);
            to[3] = 0;
        }
        break;
    }
    }
}

} // namespace

void CopyOpaquePixels(const uint8_t* from, uint8_t* to, int32_t width)
{
    // A whole pixel at a time (little-endian), which the compiler does many at a time.
    for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, from, 4);
        pixel &= 0x00FFFFFFu;
        std::memcpy(to, &pixel, 4);
    }
}

bool CanDecodeInPlace(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

void FinishInPlaceDecode(CImageBuffer& image, const QImage& decoded)
{
    const EMixRule rule = RuleFor(decoded);
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    const size_t rowBytes = image.GetRowBytes();
    // Memory row y holds picture row y; it belongs in memory row height - 1 - y.
    // Each pair of rows trades places through a row kept in the cache, mixed
    // on the way; the cores share the pairs (each writes only its own two rows).
    uint8_t* bits = image.GetBits();
    const int32_t pairs = (height + 1) / 2;
    CRowPool::RunRows(pairs, int64_t(rowBytes) * 4, [&](int32_t begin, int32_t end) {
        const std::unique_ptr<uint8_t[]> pHeld(new (std::nothrow) uint8_t[rowBytes]);
        uint8_t* held = pHeld.get();
        for (int32_t y = begin; y < end; ++y) {
            uint8_t* upper = bits + size_t(y) * rowBytes;
            uint8_t* lower = bits + size_t(height - 1 - y) * rowBytes;
            if (upper == lower) {
                MixRow(rule, upper, upper, width);
            } else if (held) {
                std::memcpy(held, upper, rowBytes);
                MixRow(rule, lower, upper, width);
                MixRow(rule, held, lower, width);
            } else {
                std::swap_ranges(upper, upper + rowBytes, lower);
                MixRow(rule, upper, upper, width);
                MixRow(rule, lower, lower, width);
            }
        }
    });
}

std::unique_ptr<CImageBuffer> ImageFromQImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    const int32_t width = image.width();
    const int32_t height = image.height();
    auto result = CreateDecodeTarget(width, height);
    if (!result)
        return nullptr;
    const EMixRule rule = RuleFor(image);
    const QImage::Format working = WorkingFormat(rule);
    if (image.format() == working) {
        for (int32_t y = 0; y < height; ++y)
            MixRow(rule, image.constScanLine(y), result->GetRow(y), width);
        return result;
    }
    // Other formats are converted a band of rows at a time, so that a large image
    // never needs a second full-size copy.
    const int64_t bytesPerRow = int64_t(width) * (HasDeepChannels(working) ? 8 : 4);
    const int32_t bandRows =
        static_cast<int32_t>(std::clamp<int64_t>((int64_t(4) << 20) / bytesPerRow, 1, height));
    for (int32_t top = 0; top < height; top += bandRows) {
        const int32_t rows = std::min(bandRows, height - top);
        // A view of the band's rows in the decoded image, without copying them.
        QImage band(image.constScanLine(top), width, rows, image.bytesPerLine(), image.format());
        if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
            image.format() == QImage::Format_MonoLSB)
            band.setColorTable(image.colorTable());
        const QImage converted = band.convertToFormat(working);
        if (converted.isNull())
            return nullptr;
        for (int32_t y = 0; y < rows; ++y)
            MixRow(rule, converted.constScanLine(y), result->GetRow(top + y), width);
    }
    return result;
}

QImage QImageFromImage(const CImageBuffer& image)
{
    if (image.IsEmpty())
        return QImage();
    // In our pixel memory rather than Qt's: a fresh full-size block of ordinary
    // pages can take longer to fault in than the encoder takes to run.
    const size_t rowBytes = image.GetRowBytes();
    PixelMemoryPtr memory = AllocatePixelMemory(image.GetByteCount());
    if (!memory)
        return QImage();
    QImage result(
        memory.get(), image.GetWidth(), image.GetHeight(), static_cast<qsizetype>(rowBytes),
        QImage::Format_RGB32, [](void* p) { CPixelMemoryDeleter()(static_cast<uint8_t*>(p)); }, memory.get());
    if (result.isNull())
        return result;
    memory.release(); // the picture frees it
    const int32_t width = image.GetWidth();
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        const uint8_t* from = image.GetRow(y);
        uchar* to = result.scanLine(y);
        for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0xFF;
        }
    }
    return result;
}
