// Decoding image files and the program's own bitmaps.

#include "image/PagesAhead.h"
#include "image/files/CmykJpeg.h"
#include "image/files/DeclaredSize.h"
#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/JpegRows.h"
#include "image/files/Orientation.h"
#include "image/files/ProgressDevice.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

#include <sys/stat.h>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitBitmapResources()
{
    Q_INIT_RESOURCE(quorrel);
}

namespace {

// Set while a decoder on this thread is refused memory by Qt's allocation limit.
thread_local bool t_bRefusedByLimit = false;
QtMessageHandler s_previousHandler = nullptr;

// Qt tells of an allocation refused for its limit only by a warning; this
// notes it for the decode that caused it and passes every message on.
void NoteAllocationRefusals(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("exceeds the current allocation limit")))
        t_bRefusedByLimit = true;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

void PrepareQtReaders()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        s_previousHandler = qInstallMessageHandler(NoteAllocationRefusals);
        InitBitmapResources();
    });
}

// Qt's allocation limit is one figure for the whole program; decodes take
// turns so that each runs under the limit made for it.
std::mutex s_decodeLock;

// The bytes per pixel of the picture the reader makes: Qt counts formats of
// fewer than 32 bits as 32-bit when it checks its limit, and an unknown format
// counts as 32-bit too.
int64_t DecodedBytesPerPixel(QImage::Format format)
{
    const int64_t bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return std::max<int64_t>(4, bits / 8);
}

// Qt refuses a picture of more bytes than the limit: a picture of exactly our
// pixel limit passes, one more row does not.
int AllocationLimitMb(QImage::Format format)
{
    return static_cast<int>(kMaxImagePixels * DecodedBytesPerPixel(format) >> 20);
}

// The format the reader announces. Qt's JPEG reader answers with an
// uninitialised value for a file without a frame header: anything outside the
// enumeration counts as unknown (and is never held in a QImage::Format).
QImage::Format AnnouncedFormat(QImageReader& reader)
{
    const int raw = static_cast<int>(reader.imageFormat());
    return raw > QImage::Format_Invalid && raw < QImage::NImageFormats ? static_cast<QImage::Format>(raw)
                                                                       : QImage::Format_Invalid;
}

bool WithinPixelLimit(const QSize& size)
{
    return int64_t(size.width()) * size.height() <= kMaxImagePixels;
}

// Whether the file's own header declares more pixels than the limit, for
// readers that refuse such a size without telling it.
bool DeclaresTooManyPixels(QIODevice* device)
{
    if (!device)
        return false;
    const QByteArray header = device->peek(kDeclaredSizeHeaderBytes);
    const std::optional<int64_t> pixels =
        DeclaredPixelCount(std::string_view(header.constData(), static_cast<size_t>(header.size())));
    return pixels && *pixels > kMaxImagePixels;
}

std::unique_ptr<CImageBuffer> Fail(ELoadError reason, ELoadError* error)
{
    if (error)
        *error = reason;
    return CImageBuffer::CreateEmptyImage();
}

// Why the reader failed: the device, a picture too large for the limits, or
// something that is no picture we can decode.
ELoadError FailureReason(QImageReader& reader)
{
    if (reader.error() == QImageReader::DeviceError)
        return ELoadError::NotReadable;
    if (t_bRefusedByLimit)
        return ELoadError::TooLarge;
    QIODevice* device = reader.device();
    if (device && (device->isOpen() || device->open(QIODevice::ReadOnly)) && device->seek(0) &&
        DeclaresTooManyPixels(device))
        return ELoadError::TooLarge;
    return ELoadError::NotAnImage;
}

// A JPEG the row reader takes, decoded straight into place: the top row is
// the last in memory, so the pages are made ready from the end back. Nothing
// (and the device where it was, for Qt's reader) for another kind of JPEG.
std::optional<std::unique_ptr<CImageBuffer>> DecodeJpegRows(QIODevice* device, ELoadError* error)
{
    if (!device)
        return std::nullopt;
    const qint64 start = device->pos();
    if (!device->seek(0))
        return std::nullopt;
    CJpegRowReader reader(*device);
    if (!reader.ReadHeader()) {
        if (!device->seek(start))
            return Fail(ELoadError::NotReadable, error);
        return std::nullopt;
    }
    if (!WithinPixelLimit(QSize(reader.Width(), reader.Height())))
        return Fail(ELoadError::TooLarge, error);
    std::unique_ptr<CImageBuffer> image = CImageBuffer::CreateShareableImage(reader.Width(), reader.Height());
    if (!image)
        return Fail(ELoadError::OutOfMemory, error);
    bool bDecoded = false;
    {
        CPagesAhead ahead(*image, CPagesAhead::EOrder::FromTopRow);
        bDecoded = reader.Decode([&image](int32_t y) { return image->GetRow(y); });
    }
    if (!bDecoded)
        return Fail(ELoadError::NotAnImage, error);
    if (error)
        *error = ELoadError::None;
    return image;
}

// Decodes what the reader points at; the first frame of a multi-frame file.
// No decoder allocates more than the pixel limit's worth of its own output
// format, whatever the header claims.
std::unique_ptr<CImageBuffer> Decode(QImageReader& reader, ELoadError* error)
{
    std::lock_guard<std::mutex> lock(s_decodeLock);
    t_bRefusedByLimit = false;
    // Until the reader tells its format, (some readers decode the whole picture
    // to tell its size or format) the limit is the pixel limit's own bytes.
    QImageReader::setAllocationLimit(AllocationLimitMb(QImage::Format_Invalid));
    // Pixels come as stored: the orientation is applied afterwards (LoadImageFile).
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return Fail(FailureReason(reader), error);
    const QSize announced = reader.size();
    if (announced.isValid() && !WithinPixelLimit(announced))
        return Fail(ELoadError::TooLarge, error);
    // Where the reader tells the size and a 32-bit format in advance, it decodes
    // straight into our pixel memory: no second full-size picture, whose fresh
    // pages can cost as much as the decode itself.
    std::unique_ptr<CImageBuffer> direct;
    QImage decoded;
    const QImage::Format format = AnnouncedFormat(reader);
    if (t_bRefusedByLimit)
        return Fail(ELoadError::TooLarge, error);
    QImageReader::setAllocationLimit(AllocationLimitMb(format));
    if (reader.format() == "jpeg" && format == QImage::Format_RGB32) {
        if (std::optional<std::unique_ptr<CImageBuffer>> rows = DecodeJpegRows(reader.device(), error))
            return std::move(*rows);
    }
    if (announced.isValid() && !announced.isEmpty() && CanDecodeInPlace(format)) {
        direct = CImageBuffer::CreateShareableImage(announced.width(), announced.height());
        if (!direct)
            return Fail(ELoadError::OutOfMemory, error);
        decoded = QImage(direct->GetBits(), announced.width(), announced.height(),
                         static_cast<qsizetype>(direct->GetRowBytes()), format);
    }
    // The decoder writes the memory from its first byte on; another core makes
    // the pages ready ahead of it. Stopped before direct can go.
    std::optional<CPagesAhead> ahead;
    if (direct)
        ahead.emplace(*direct);
    if (!reader.read(&decoded) || decoded.isNull())
        return Fail(FailureReason(reader), error);
    // A container may hold a larger picture than its header claims.
    if (!WithinPixelLimit(decoded.size()))
        return Fail(ELoadError::TooLarge, error);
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

// A JPEG decoder keeps the coefficients of a progressive file for the whole
// picture before it gives a row: two bytes for each sample of up to three
// full-size components. Counted for every JPEG, as the header does not say
// which kind a file is until its frame marker.
constexpr int64_t kJpegCoefficientBytesPerPixel = 6;

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::optional<CDecodeCost> PeekDecodeCost(const std::string& path)
{
    PrepareQtReaders();
    if (!IsRegularFile(path))
        return std::nullopt;
    std::lock_guard<std::mutex> lock(s_decodeLock);
    QImageReader::setAllocationLimit(AllocationLimitMb(QImage::Format_Invalid));
    QImageReader reader(QString::fromUtf8(path));
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    const bool bSized = size.isValid() && !size.isEmpty();
    if (bSized && !WithinPixelLimit(size))
        return std::nullopt;
    const QImage::Format format = AnnouncedFormat(reader);
    // A header may declare a larger picture than the reader reports (a GIF's
    // screen), also where the reader reports none (a GIF whose frame is empty).
    int64_t pixels = bSized ? int64_t(size.width()) * size.height() : 0;
    if (QIODevice* device = reader.device(); device && device->seek(0)) {
        const QByteArray header = device->peek(kDeclaredSizeHeaderBytes);
        const std::optional<int64_t> declared =
            DeclaredPixelCount(std::string_view(header.constData(), static_cast<size_t>(header.size())));
        if (declared && *declared > pixels) {
            if (*declared > kMaxImagePixels)
                return std::nullopt;
            pixels = *declared;
        }
    }
    if (pixels == 0)
        return std::nullopt;
    CDecodeCost cost;
    cost.nPixels = pixels;
    if (!CanDecodeInPlace(format))
        cost.nDecoderBytes = pixels * DecodedBytesPerPixel(format);
    if (reader.format() == "jpeg")
        cost.nDecoderBytes += pixels * kJpegCoefficientBytesPerPixel;
    return cost;
}

namespace {

// Decodes the file at path through the reader's own file, or through a
// counted one when progress is given.
std::unique_ptr<CImageBuffer> LoadFile(const std::string& path, ELoadError* error, CReadProgress* progress)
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
    if (!progress) {
        QImageReader reader(name);
        return Decode(reader, error);
    }
    // A QFile as the reader would make itself, so the name helps alike.
    CProgressFile file(name, *progress);
    QImageReader reader(&file);
    return Decode(reader, error);
}

// The decoded picture turned upright by the file's EXIF orientation; a CMYK
// JPEG with a profile decoded again through it.
std::unique_ptr<CImageBuffer> Upright(std::unique_ptr<CImageBuffer> image, const std::string& path,
                                      ELoadError* error)
{
    if (!image || image->IsEmpty())
        return image;
    const CImageMetadata metadata = ReadImageMetadata(path);
    if (metadata.Format() == "image/jpeg" && IsCmykProfile(metadata.FileProfile())) {
        if (std::unique_ptr<CImageBuffer> converted = DecodeCmykJpeg(path, metadata.FileProfile()))
            image = std::move(converted);
    }
    image = TurnUpright(std::move(image), metadata.Orientation());
    if (!image)
        return Fail(ELoadError::OutOfMemory, error);
    return image;
}

} // namespace

std::unique_ptr<CImageBuffer> LoadImageFile(const std::string& path, ELoadError* error)
{
    return Upright(LoadFile(path, error, nullptr), path, error);
}

std::unique_ptr<CImageBuffer> LoadImageFile(const std::string& path, ELoadError* error,
                                            CReadProgress& progress)
{
    return Upright(LoadFile(path, error, &progress), path, error);
}

std::unique_ptr<CImageBuffer> LoadImageFileAsStored(const std::string& path, ELoadError* error)
{
    return LoadFile(path, error, nullptr);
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
