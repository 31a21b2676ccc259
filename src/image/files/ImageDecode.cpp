// Decoding image files and the program's own bitmaps.

#include "image/PagesAhead.h"
#include "image/files/BmpDecoder.h"
#include "image/files/CmykJpeg.h"
#include "image/files/DeclaredSize.h"
#include "image/files/DecodeTarget.h"
#include "image/files/GifDecoder.h"
#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/JpegRows.h"
#include "image/files/Orientation.h"
#include "image/files/OwnDecoders.h"
#include "image/files/PngDecoder.h"
#include "image/files/ProgressDevice.h"
#include "image/files/TiffDecoder.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int AllocationLimitMb(QImage::Format format);

void PrepareQtReaders()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        s_previousHandler = qInstallMessageHandler(NoteAllocationRefusals);
        InitBitmapResources();
        QImageReader::setAllocationLimit(AllocationLimitMb(QImage::Format_Invalid));
    });
}

// Qt's allocation limit is one figure for the whole program. It stays at the
// pixel limit's bytes of 32-bit pixels (kDefaultLimit), under which any number
// of decodes run at once (each holds the lock shared); a decode whose format
// needs another limit runs alone (holding it exclusively) and puts it back.
std::shared_mutex s_decodeLock;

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

// A decode's turn alone with Qt's allocation limit set for its format; the
// default limit goes back when it ends.
class CAloneWithLimit {
  public:
    CAloneWithLimit() = default;
    CAloneWithLimit(const CAloneWithLimit&) = delete;
    CAloneWithLimit& operator=(const CAloneWithLimit&) = delete;
    ~CAloneWithLimit()
    {
        if (m_lock.owns_lock())
            QImageReader::setAllocationLimit(AllocationLimitMb(QImage::Format_Invalid));
    }

    // Gives up the shared hold, waits for the others to finish, sets the limit.
    void Take(std::shared_lock<std::shared_mutex>& shared, int limitMb)
    {
        shared.unlock();
        m_lock = std::unique_lock<std::shared_mutex>(s_decodeLock);
        QImageReader::setAllocationLimit(limitMb);
    }

  private:
    std::unique_lock<std::shared_mutex> m_lock;
};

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
std::optional<std::unique_ptr<CImageBuffer>> DecodeJpegRows(QIODevice* device, ELoadError* error,
                                                            CDecodeDamage* damage)
{
    if (!device)
        return std::nullopt;
    const qint64 start = device->pos();
    if (!device->seek(0))
        return std::nullopt;
    CJpegRowReader reader(*device);
    if (!reader.ReadHeader()) {
        if (reader.RowsBeforeDamage() == 0)
            return Fail(ELoadError::Damaged, error); // cut or corrupt before the picture
        if (!device->seek(start))
            return Fail(ELoadError::NotReadable, error);
        return std::nullopt;
    }
    if (!WithinPixelLimit(QSize(reader.Width(), reader.Height())))
        return Fail(ELoadError::TooLarge, error);
    std::unique_ptr<CImageBuffer> image = CreateDecodeTarget(reader.Width(), reader.Height());
    if (!image)
        return Fail(ELoadError::OutOfMemory, error);
    bool bDecoded = false;
    {
        CPagesAhead ahead(*image, CPagesAhead::EOrder::FromTopRow);
        bDecoded = reader.Decode([&image](int32_t y) { return image->GetRow(y); });
    }
    if (!bDecoded)
        return Fail(ELoadError::NotAnImage, error);
    if (const int32_t rows = reader.RowsBeforeDamage(); rows >= 0) {
        if (rows == 0)
            return Fail(ELoadError::Damaged, error);
        for (int32_t y = rows; y < image->GetHeight(); ++y)
            std::memset(image->GetRow(y), 0, image->GetRowBytes());
        damage->nRowsRead = rows;
        damage->nRows = image->GetHeight();
    }
    if (error)
        *error = ELoadError::None;
    return image;
}

// A PNG (decoded by libpng), a BMP (by our decoder), a TIFF (by libtiff) or a GIF (by giflib), whatever the
// file's name; nothing, and the device at its start, for another kind of file.
std::optional<std::unique_ptr<CImageBuffer>> DecodeMainFormats(QIODevice* device, ELoadError* error,
                                                               CDecodeDamage* damage)
{
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)) || !device->seek(0))
        return std::nullopt;
    const QByteArray signature = device->peek(32);
    const auto nSignature = static_cast<size_t>(signature.size());
    if (HasBmpSignature(signature.constData(), nSignature))
        return DecodeBmp(*device, error, damage);
    if (HasTiffSignature(signature.constData(), nSignature))
        return DecodeTiff(*device, error, damage);
    if (HasGifSignature(signature.constData(), nSignature))
        return DecodeGif(*device, error, damage);
    if (!HasPngSignature(signature.constData(), nSignature))
        return std::nullopt;
    std::unique_ptr<CImageBuffer> image = DecodePng(*device, error, damage);
    if (image && image->IsEmpty() && error && *error == ELoadError::NotAnImage && device->seek(0) &&
        DeclaresTooManyPixels(device))
        *error = ELoadError::TooLarge;
    return image;
}

// Decodes what the reader points at; the first frame of a multi-frame file.
// No decoder allocates more than the pixel limit's worth of its own output
// format, whatever the header claims.
std::unique_ptr<CImageBuffer> Decode(QImageReader& reader, ELoadError* error, CDecodeDamage* damage)
{
    // Until the reader tells its format, (some readers decode the whole picture
    // to tell its size or format) the limit is the pixel limit's own bytes.
    std::shared_lock<std::shared_mutex> shared(s_decodeLock);
    CAloneWithLimit alone;
    t_bRefusedByLimit = false;
    // Pixels come as stored: the orientation is applied afterwards (LoadImageFile).
    reader.setAutoTransform(false);
    if (std::optional<std::unique_ptr<CImageBuffer>> main = DecodeMainFormats(reader.device(), error, damage))
        return std::move(*main);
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
    if (AllocationLimitMb(format) != AllocationLimitMb(QImage::Format_Invalid))
        alone.Take(shared, AllocationLimitMb(format));
    if (reader.format() == "jpeg") {
        if (std::optional<std::unique_ptr<CImageBuffer>> rows =
                DecodeJpegRows(reader.device(), error, damage))
            return std::move(*rows);
    }
    if (announced.isValid() && !announced.isEmpty() && CanDecodeInPlace(format)) {
        direct = CreateDecodeTarget(announced.width(), announced.height());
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

// Opens the file at path for reading into file, by the path's bytes as the
// system takes them (a name need not be UTF-8): None, or why not. Only
// regular files: a folder cannot be decoded, and reading a pipe or a device
// could wait forever (the open itself does not wait for a pipe's writer).
// The file keeps the name it was made with, whose extension helps Qt's
// readers to pick a format that cannot be told from its first bytes.
ELoadError OpenFileByBytes(const std::string& path, QFile& file)
{
    struct stat info {};
    if (path.empty())
        return ELoadError::NotFound;
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ELoadError::NotFound : ELoadError::NotReadable;
    if (!S_ISREG(info.st_mode))
        return ELoadError::NotReadable;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ELoadError::NotReadable;
    struct stat opened {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ELoadError::NotReadable;
    }
    return ELoadError::None;
}

// The file at path as a QFile, its reads counted in progress when given.
std::unique_ptr<QFile> FileFor(const std::string& path, CReadProgress* progress)
{
    const QString name = QString::fromUtf8(path); // for its extension only
    if (progress)
        return std::make_unique<CProgressFile>(name, *progress);
    return std::make_unique<QFile>(name);
}

std::optional<CDecodeCost> PeekCost(const std::string& path, CReadProgress* progress)
{
    PrepareQtReaders();
    const std::unique_ptr<QFile> file = FileFor(path, progress);
    if (OpenFileByBytes(path, *file) != ELoadError::None)
        return std::nullopt;
    if (std::optional<std::optional<CDecodeCost>> own = PeekOwnDecodeCost(*file, path))
        return *own;
    if (!file->seek(0))
        return std::nullopt;
    std::shared_lock<std::shared_mutex> shared(s_decodeLock);
    QImageReader reader(file.get());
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
    // libpng and our BMP decoder write into our picture a row at a time.
    if (!CanDecodeInPlace(format) && reader.format() != "png" && reader.format() != "bmp" &&
        reader.format() != "tiff" && reader.format() != "gif")
        cost.nDecoderBytes = pixels * DecodedBytesPerPixel(format);
    if (reader.format() == "jpeg")
        cost.nDecoderBytes += pixels * kJpegCoefficientBytesPerPixel;
    return cost;
}

} // namespace

std::optional<CDecodeCost> PeekDecodeCost(const std::string& path)
{
    return PeekCost(path, nullptr);
}

std::optional<CDecodeCost> PeekDecodeCost(const std::string& path, CReadProgress& progress)
{
    return PeekCost(path, &progress);
}

namespace {

// Decodes the file at path through the reader's own file, or through a
// counted one when progress is given.
std::unique_ptr<CImageBuffer> DecodeFile(const std::string& path, ELoadError* error, CReadProgress* progress,
                                         CDecodeDamage* damage)
{
    PrepareQtReaders();
    const std::unique_ptr<QFile> file = FileFor(path, progress);
    if (const ELoadError opened = OpenFileByBytes(path, *file); opened != ELoadError::None)
        return Fail(opened, error);
    // WebP, HEIC, AVIF, JPEG XL, TGA and PSD by the readers of OwnDecoders.
    if (std::optional<std::unique_ptr<CImageBuffer>> own = DecodeOwnFormat(*file, path, error))
        return std::move(*own);
    if (!file->seek(0))
        return Fail(ELoadError::NotReadable, error);
    // The extension of the file's name helps to pick the reader for formats
    // that cannot be told from their first bytes; the content decides otherwise.
    QImageReader reader(file.get());
    return Decode(reader, error, damage);
}

// A damaged file's partial picture goes only to a caller that asks for it.
std::unique_ptr<CImageBuffer> LoadFile(const std::string& path, ELoadError* error, CReadProgress* progress,
                                       CDecodeDamage* damage)
{
    CDecodeDamage found;
    std::unique_ptr<CImageBuffer> image = DecodeFile(path, error, progress, &found);
    if (image && !image->IsEmpty() && found.IsDamaged() && !damage) {
        image.reset();
        return Fail(ELoadError::Damaged, error);
    }
    if (damage)
        *damage = image && !image->IsEmpty() ? found : CDecodeDamage();
    return image;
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

std::unique_ptr<CImageBuffer> LoadImageFile(const std::string& path, ELoadError* error, CDecodeDamage* damage)
{
    return Upright(LoadFile(path, error, nullptr, damage), path, error);
}

std::unique_ptr<CImageBuffer> LoadImageFile(const std::string& path, ELoadError* error,
                                            CReadProgress& progress, CDecodeDamage* damage)
{
    return Upright(LoadFile(path, error, &progress, damage), path, error);
}

std::unique_ptr<CImageBuffer> LoadImageFileAsStored(const std::string& path, ELoadError* error,
                                                    CDecodeDamage* damage)
{
    return LoadFile(path, error, nullptr, damage);
}

std::unique_ptr<CImageBuffer> LoadImageFileAsStored(const std::string& path, ELoadError* error,
                                                    CReadProgress& progress, CDecodeDamage* damage)
{
    return LoadFile(path, error, &progress, damage);
}

std::unique_ptr<CImageBuffer> LoadImageResource(int resourceNumber)
{
    PrepareQtReaders();
    for (const char* suffix : {".bmp", ".png"}) {
        const QString name =
            QStringLiteral(":/res/") + QString::number(resourceNumber) + QLatin1String(suffix);
        if (QFile::exists(name)) {
            QImageReader reader(name);
            CDecodeDamage damage;
            return Decode(reader, nullptr, &damage);
        }
    }
    return CImageBuffer::CreateEmptyImage();
}
