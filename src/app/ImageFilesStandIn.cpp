// Temporary stand-in for the file layer until it is merged; deleted then.
#include "image/files/ImageFiles.h"

#include <QImage>
#include <QImageWriter>

#include <cmath>

namespace {

// Copies a Qt image into a new buffer. A null source, or a buffer that cannot be created, gives
// the empty image instead of a null pointer.
std::unique_ptr<CImageBuffer> FromQImage(const QImage& source)
{
    if (source.isNull())
        return CImageBuffer::CreateEmptyImage();
    // RGB32 guarantees one 32-bit word per pixel, which the cast below relies on.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    auto result = CImageBuffer::CreateBlankImage(image.width(), image.height());
    if (!result)
        return CImageBuffer::CreateEmptyImage();
    for (int y = 0; y < image.height(); ++y) {
        const auto* pSource = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        uint8_t* pDest = result->GetRow(y);
        // Stores blue, green, red: the word 0xFF102030 becomes 0x30, 0x20, 0x10. The fourth byte
        // keeps what CreateBlankImage put there.
        for (int x = 0; x < image.width(); ++x) {
            pDest[x * 4 + 0] = pSource[x] & 0xFF;
            pDest[x * 4 + 1] = (pSource[x] >> 8) & 0xFF;
            pDest[x * 4 + 2] = (pSource[x] >> 16) & 0xFF;
        }
    }
    return result;
}

QImage SoftDisc(int nSize, bool bMarks)
{
    QImage image(nSize, nSize, QImage::Format_RGB32);
    const double c = (nSize - 1) / 2.0;
    for (int y = 0; y < nSize; ++y)
        for (int x = 0; x < nSize; ++x) {
            // Distance from the centre as a share of half the size. Up to 0.35 the pixel is black,
            // then it fades to white. With nSize 8, pixel (0, 3) has d = 0.884 and v = 209; the
            // corner has d = 1.24 and is capped at 255.
            const double d = std::hypot(x - c, y - c) / (nSize / 2.0);
            const int v = d < 0.35 ? 0 : std::min(255, static_cast<int>((d - 0.35) / 0.65 * 255));
            image.setPixel(x, y, qRgb(v, v, v));
        }
    // Draws a red diagonal from the top right corner; for size 32 it runs from (31, 0) to (24, 7).
    if (bMarks)
        for (int i = 0; i < nSize / 4; ++i)
            image.setPixel(nSize - 1 - i, i, qRgb(255, 0, 0));
    return image;
}

} // namespace

// error may be null. A missing file and an undecodable one both give NotAnImage.
std::unique_ptr<CImageBuffer> LoadImageFile(const std::string& path, ELoadError* error)
{
    QImage image(QString::fromStdString(path));
    if (error)
        *error = image.isNull() ? ELoadError::NotAnImage : ELoadError::None;
    return FromQImage(image);
}

// Draws the picture on each call, and several numbers share one shape. An unknown number gives the
// empty image.
std::unique_ptr<CImageBuffer> LoadImageResource(int resourceNumber)
{
    switch (resourceNumber) {
    case 138:
    case 145:
        return FromQImage(SoftDisc(8, false));
    case 143:
    case 146:
        return FromQImage(SoftDisc(24, false));
    case 144:
    case 147:
        return FromQImage(SoftDisc(32, false));
    case 148:
    case 150:
    case 152:
        return FromQImage(SoftDisc(32, true));
    case 149:
        return FromQImage(SoftDisc(64, false));
    case 151:
        return FromQImage(SoftDisc(128, false));
    case 153:
        return FromQImage(SoftDisc(256, false));
    default:
        return CImageBuffer::CreateEmptyImage();
    }
}

// Uses the text after the last dot in lower case: "a.b.PNG" gives "image/png". Only "jpg" needs
// mapping, and a name without a dot gives "image/".
std::string MimeTypeForFileName(const std::string& fileName)
{
    const auto nDot = fileName.rfind('.');
    std::string ext = nDot == std::string::npos ? std::string() : fileName.substr(nDot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "jpg" ? "image/jpeg" : "image/" + ext;
}

ESaveError SaveToFile(const CImageBuffer& image, const std::string& path, const std::string& mimeType,
                      int quality)
{
    (void)image;
    (void)path;
    (void)mimeType;
    (void)quality;
    return ESaveError::NoEncoder;
}

const char* DescribeLoadError(ELoadError)
{
    return "";
}

const char* DescribeSaveError(ESaveError)
{
    return "";
}
