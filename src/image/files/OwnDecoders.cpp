// Which of our own decoders a file is for, and the common steps around them:
// the file read whole, the picture turned into ours.

#include "image/files/OwnDecoders.h"

#include "image/files/HeifDecoder.h"
#include "image/files/ImageConversion.h"
#include "image/files/JxlDecoder.h"
#include "image/files/PsdDecoder.h"
#include "image/files/TgaDecoder.h"
#include "image/files/WebpCodec.h"

#include <string_view>

#include <sys/stat.h>

namespace {

enum class EOwnFormat { None, Webp, Heif, Jxl, Psd, Tga };

// The first bytes read to tell a format and, for most, its size.
constexpr qint64 kHeadBytes = 4096;
// The footer of a TGA 2.0 file.
constexpr qint64 kTgaFooterBytes = 26;

// A view without a copy: it holds only while the array lives and is not changed.
std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// Reads from the file's current position and leaves the bytes in head for the caller, who takes
// the size from them. TGA comes last because it has no signature at its start, so the formats that
// are recognised by their first bytes must be ruled out before it.
EOwnFormat FindFormat(QFile& file, const std::string& path, QByteArray& head)
{
    head = file.read(kHeadBytes);
    if (LooksLikeWebp(View(head)))
        return EOwnFormat::Webp;
    if (LooksLikeHeif(View(head)))
        return EOwnFormat::Heif;
    if (LooksLikeJxl(View(head)))
        return EOwnFormat::Jxl;
    if (LooksLikePsd(View(head)))
        return EOwnFormat::Psd;
    // The name alone does not make a TGA: a header that gives no size ends the search here,
    // whatever the file is called.
    if (!TgaSize(View(head)))
        return EOwnFormat::None;
    if (HasTgaName(path))
        return EOwnFormat::Tga;
    // Without the name, the footer of TGA 2.0 tells it.
    const qint64 size = file.size();
    // A file under 44 bytes (18 + 26) is turned down before the seek. The signature is the last
    // thing in the footer, so only that many bytes are read from the end.
    if (size < 18 + kTgaFooterBytes || !file.seek(size - qint64(kTgaFooterSignature.size())))
        return EOwnFormat::None;
    const QByteArray footer = file.read(qint64(kTgaFooterSignature.size()));
    return View(footer) == kTgaFooterSignature ? EOwnFormat::Tga : EOwnFormat::None;
}

// Bytes per pixel held beside the result while decoding: the decoder's own
// pictures.
int64_t DecoderBytesPerPixel(EOwnFormat format)
{
    switch (format) {
    case EOwnFormat::Heif:
        return kHeifDecoderBytesPerPixel;
    case EOwnFormat::Jxl:
        return kJxlDecoderBytesPerPixel;
    default:
        return 4; // the 32-bit picture the decoder writes
    }
}

// The empty image, not a null pointer, stands for failure. Returned from DecodeOwnFormat it fills
// the optional, so the file counts as handled and is not passed on to Qt's readers.
std::unique_ptr<CImageBuffer> Fail(ELoadError reason, ELoadError* error)
{
    if (error)
        *error = reason;
    return CImageBuffer::CreateEmptyImage();
}

// The whole file, or nothing when it cannot be read (or memory is short).
std::optional<QByteArray> ReadWhole(QFile& file, ELoadError& error)
{
    // FindFormat has moved the position, to the end of the head or into the footer.
    if (!file.seek(0)) {
        error = ELoadError::NotReadable;
        return std::nullopt;
    }
    const qint64 size = file.size();
    QByteArray bytes;
    try {
        bytes.resize(qsizetype(size));
    } catch (const std::bad_alloc&) {
        error = ELoadError::OutOfMemory;
        return std::nullopt;
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(bytes.data() + done, size - done);
        // Reaching the end before size bytes have come, as when the file shrinks meanwhile, is a
        // failure too; a partial file is never handed on.
        if (got <= 0) {
            error = ELoadError::NotReadable;
            return std::nullopt;
        }
        done += got;
    }
    return bytes;
}

} // namespace

// The two levels of optional differ: the outer one empty means no format of ours, the inner one
// empty means ours but without a usable size. The file must be open already, as it is not opened
// here.
std::optional<std::optional<CDecodeCost>> PeekOwnDecodeCost(QFile& file, const std::string& path)
{
    if (!file.isOpen() || !file.seek(0))
        return std::nullopt;
    QByteArray head;
    const EOwnFormat format = FindFormat(file, path, head);
    std::optional<QSize> size;
    switch (format) {
    case EOwnFormat::None:
        return std::nullopt;
    case EOwnFormat::Webp:
        size = WebpSize(View(head));
        break;
    case EOwnFormat::Jxl:
        size = JxlSize(View(head));
        break;
    case EOwnFormat::Tga:
        size = TgaSize(View(head));
        break;
    case EOwnFormat::Psd:
        size = PsdSize(View(head));
        break;
    case EOwnFormat::Heif: {
        // Its boxes may lie anywhere: the whole file.
        ELoadError error = ELoadError::None;
        // A failed read leaves size empty, so the cost is unknown; the error itself is dropped,
        // since decoding reads the file again and reports it.
        if (const std::optional<QByteArray> whole = ReadWhole(file, error))
            size = HeifSize(View(*whole));
        break;
    }
    }
    // Widened before multiplying: 100000 x 100000 is 10^10, more than 32 bits hold.
    if (!size || int64_t(size->width()) * size->height() > kMaxImagePixels)
        return std::optional<CDecodeCost>();
    CDecodeCost cost;
    cost.nPixels = int64_t(size->width()) * size->height();
    // What is held beside the result, which CheckRoomToOpen adds by its number of copies. A JPEG
    // XL file of 500,000 bytes with 1000 x 1000 pixels gives 20 x 1,000,000 + 500,000 =
    // 20,500,000.
    cost.nDecoderBytes = cost.nPixels * DecoderBytesPerPixel(format) + file.size();
    return std::optional<CDecodeCost>(cost);
}

std::optional<std::unique_ptr<CImageBuffer>> DecodeOwnFormat(QFile& file, const std::string& path,
                                                             ELoadError* error)
{
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray head;
    const EOwnFormat format = FindFormat(file, path, head);
    if (format == EOwnFormat::None)
        return std::nullopt;
    ELoadError reason = ELoadError::None;
    const std::optional<QByteArray> whole = ReadWhole(file, reason);
    // The decoders work on the bytes in memory, so the file is closed here whether the read
    // succeeded or not.
    file.close();
    if (!whole)
        return Fail(reason, error);
    QImage picture;
    switch (format) {
    case EOwnFormat::Webp:
        picture = DecodeWebp(View(*whole), reason);
        break;
    case EOwnFormat::Heif:
        picture = DecodeHeif(View(*whole), reason);
        break;
    case EOwnFormat::Jxl:
        picture = DecodeJxl(View(*whole), reason);
        break;
    case EOwnFormat::Psd:
        picture = DecodePsd(View(*whole), reason);
        break;
    // Only TGA is left, as None has returned above.
    default:
        picture = DecodeTga(View(*whole), reason);
        break;
    }
    // A decoder may return the null picture without giving a reason; the caller still gets an
    // error.
    if (picture.isNull())
        return Fail(reason == ELoadError::None ? ELoadError::NotAnImage : reason, error);
    // The limit is applied to the picture as decoded, since no size from the header is checked on
    // this path.
    if (int64_t(picture.width()) * picture.height() > kMaxImagePixels)
        return Fail(ELoadError::TooLarge, error);
    std::unique_ptr<CImageBuffer> image = ImageFromQImage(picture);
    if (!image)
        return Fail(ELoadError::OutOfMemory, error);
    if (error)
        *error = ELoadError::None;
    return image;
}
