// Decoding image files and the program's own bitmaps.

#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitBitmapResources()
{
    Q_INIT_RESOURCE(quorrel);
}

namespace {

// Qt refuses by default to allocate more than 128 MB for one decoded image,
// counting the decoder's own output format: 8 bytes per pixel for 16-bit PNG and
// TIFF, 16 for 32-bit floating-point TIFF. Raise it so that every image within our
// own pixel limit decodes; our limit is checked against the size the reader
// reports before anything is decoded.
constexpr int64_t kLargestDecodedPixelBytes = 16;
constexpr int kQtAllocationLimitMb = static_cast<int>(kMaxImagePixels * kLargestDecodedPixelBytes >> 20);

void PrepareQtReaders()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        QImageReader::setAllocationLimit(kQtAllocationLimitMb);
        InitBitmapResources();
    });
}

bool WithinPixelLimit(const QSize& size)
{
    return int64_t(size.width()) * size.height() <= kMaxImagePixels;
}

std::unique_ptr<CImageBuffer> Fail(ELoadError reason, ELoadError* error)
{
    if (error)
        *error = reason;
    return CImageBuffer::CreateEmptyImage();
}

// Decodes what the reader points at; the first frame of a multi-frame file.
std::unique_ptr<CImageBuffer> Decode(QImageReader& reader, ELoadError* error)
{
    // Pixels come as stored: an orientation tag is not applied (the file's own pixel order counts).
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return Fail(reader.error() == QImageReader::DeviceError ? ELoadError::NotReadable
                                                                : ELoadError::NotAnImage,
                    error);
    const QSize announced = reader.size();
    if (announced.isValid() && !WithinPixelLimit(announced))
        return Fail(ELoadError::TooLarge, error);
    // Where the reader tells the size and a 32-bit format in advance, it decodes
    // straight into our pixel memory: no second full-size picture, whose fresh
    // pages can cost as much as the decode itself.
    std::unique_ptr<CImageBuffer> direct;
    QImage decoded;
    const QImage::Format format = reader.imageFormat();
    if (announced.isValid() && !announced.isEmpty() && CanDecodeInPlace(format)) {
        direct = CImageBuffer::CreateBlankImage(announced.width(), announced.height());
        if (!direct)
            return Fail(ELoadError::OutOfMemory, error);
        decoded = QImage(direct->GetBits(), announced.width(), announced.height(),
                         static_cast<qsizetype>(direct->GetRowBytes()), format);
    }
    if (!reader.read(&decoded) || decoded.isNull())
        return Fail(reader.error() == QImageReader::DeviceError ? ELoadError::NotReadable
                                                                : ELoadError::NotAnImage,
                    error);
    if (direct && decoded.constBits() == direct->GetBits() && decoded.size() == announced &&
        decoded.format() == format) {
        FinishInPlaceDecode(*direct, decoded);
        if (error)
            *error = ELoadError::None;
        return direct;
    }
    // The reader made a picture of its own: converted from there.
    direct.reset();
    std::unique_ptr<CImageBuffer> image = ImageFromQImage(decoded);
    if (!image)
        return Fail(ELoadError::OutOfMemory, error);
    if (error)
        *error = ELoadError::None;
    return image;
}

} // namespace

std::unique_ptr<CImageBuffer> LoadImageFile(const std::string& path, ELoadError* error)
{
    PrepareQtReaders();
    struct stat info {};
    if (path.empty())
        return Fail(ELoadError::NotFound, error);
    if (::stat(path.c_str(), &info) != 0)
        return Fail(errno == ENOENT || errno == ENOTDIR ? ELoadError::NotFound : ELoadError::NotReadable,
                    error);
    // Only regular files: a folder cannot be decoded, and reading a pipe or a device could wait forever.
    if (!S_ISREG(info.st_mode))
        return Fail(ELoadError::NotReadable, error);
    const QString name = QString::fromUtf8(path);
    {
        QFile probe(name);
        if (!probe.open(QIODevice::ReadOnly))
            return Fail(ELoadError::NotReadable, error);
    }
    // By name, so that the extension helps to pick the reader for formats that
    // cannot be told from their first bytes; the content decides otherwise.
    QImageReader reader(name);
    return Decode(reader, error);
}

std::unique_ptr<CImageBuffer> LoadImageResource(int resourceNumber)
{
    PrepareQtReaders();
    for (const char* suffix : {".bmp", ".png"}) {
        const QString name =
            QStringLiteral(":/res/") + QString::number(resourceNumber) + QLatin1String(suffix);
        if (QFile::exists(name)) {
            QImageReader reader(name);
            return Decode(reader, nullptr);
        }
    }
    return CImageBuffer::CreateEmptyImage();
}
