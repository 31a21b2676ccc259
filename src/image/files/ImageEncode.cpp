// Writing image files: the extension rule, the five encoders into memory, then
// the checked, atomic write of the encoded bytes. PNG and GIF are written by
// their libraries from our rows; BMP, JPEG and TIFF through Qt's writers.

#include "image/files/AtomicFile.h"
#include "image/files/ColourProfile.h"
#include "image/files/GifEncoder.h"
#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/MemorySink.h"
#include "image/files/PngEncoder.h"
#include "image/files/WebpCodec.h"

#include <QImageWriter>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// 96 dots per inch, the resolution saved images carry.
constexpr int kDotsPerMeter = 3780;

enum class EEncoder { None, Bmp, Jpeg, Png, Gif, Tiff, Webp };

// Exactly these MIME types; anything else ("image/tif", "image/") has no encoder.
EEncoder FindEncoder(const std::string& mimeType)
{
    if (mimeType == "image/bmp")
        return EEncoder::Bmp;
    if (mimeType == "image/jpeg")
        return EEncoder::Jpeg;
    if (mimeType == "image/png")
        return EEncoder::Png;
    if (mimeType == "image/gif")
        return EEncoder::Gif;
    if (mimeType == "image/tiff")
        return EEncoder::Tiff;
    if (mimeType == "image/webp")
        return EEncoder::Webp;
    return EEncoder::None;
}

const char* QtFormatName(EEncoder encoder)
{
    switch (encoder) {
    case EEncoder::Bmp:
        return "bmp";
    case EEncoder::Jpeg:
        return "jpeg";
    case EEncoder::Tiff:
        return "tiff";
    default:
        return nullptr;
    }
}

bool QtCanWrite(const char* format)
{
    return QImageWriter::supportedImageFormats().contains(format);
}

ESaveError EncodeWithQt(const QImage& picture, CMemorySink& sink, const char* format, int quality)
{
    QImageWriter writer(&sink, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (writer.write(picture))
        return ESaveError::None;
    // The sink only fails for want of memory; anything else is the encoder's.
    return sink.IsOutOfMemory() ? ESaveError::OutOfMemory : ESaveError::EncoderFailed;
}

// What BMP and TIFF files of the image take (3 bytes a pixel, and room for the
// headers and a TIFF's strip tables), so
// that the sink is allocated once; the compressed formats grow as they go.
qsizetype ExpectedSize(EEncoder encoder, const CImageBuffer& image)
{
    if (encoder != EEncoder::Bmp && encoder != EEncoder::Tiff)
        return 0;
    const int64_t rowBytes = (int64_t(image.GetWidth()) * 3 + 3) / 4 * 4;
    return qsizetype(rowBytes * image.GetHeight() + (1 << 20));
}

} // namespace

int PngQualityForLevel(int level)
{
    // Qt maps quality q to level (100 - q) * 9 / 91.
    return 100 - (std::clamp(level, 0, 9) * 91 + 8) / 9;
}

bool HasEncoder(const std::string& mimeType)
{
    const EEncoder encoder = FindEncoder(mimeType);
    if (encoder == EEncoder::None)
        return false;
    const char* format = QtFormatName(encoder);
    return !format || QtCanWrite(format);
}

std::string MimeTypeForFileName(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (extension == "jpg")
        return "image/jpeg";
    if (extension == "tif") // the common short name, so that a .tif file opened can be saved again
        return "image/tiff";
    return "image/" + extension;
}

namespace {

// Hands the encoder's pieces to the temporary file as they are ready, keeping none.
class CFileStream : public CPngStream {
  public:
    explicit CFileStream(CAtomicFile& file) : m_file(file) {}
    ESaveError Put(const void* data, size_t size) override { return m_file.Write(data, size); }
    bool KeepsBytes() const override { return false; }

  private:
    CAtomicFile& m_file;
};

// Saves the image as a PNG through CAtomicFile. Into a temporary file the bands
// are written while the later ones are still deflated; a file written in place
// is encoded whole first, so that its room is reserved before any of its old
// contents change. Where the unnamed file cannot be named, the image is encoded
// once more into a named one.
ESaveError SavePng(const CImageBuffer& image, const std::string& path, const std::string* pHeader = nullptr)
{
    return WriteFileAtomicallyWith(path, [&](CAtomicFile& file) {
        CPngBytes png;
        if (!file.IsInPlace()) {
            CFileStream stream(file);
            return EncodePng(image, png, DefaultPngSettings(), &stream, pHeader);
        }
        const ESaveError eError = EncodePng(image, png, DefaultPngSettings(), nullptr, pHeader);
        return eError == ESaveError::None ? file.WritePieces(png.Pieces()) : eError;
    });
}

// The blocks left out, added to warnings once each.
void AddLeftOut(const std::vector<std::string>& notes, std::vector<std::string>* warnings)
{
    if (warnings)
        for (const std::string& block : notes)
            if (std::find(warnings->begin(), warnings->end(), block) == warnings->end())
                warnings->push_back(block);
}

// Writes the encoded file (data, size) with metadata embedded, or as it is
// where there is nothing to embed; the blocks left out are added to warnings.
ESaveError WriteWithMetadata(const std::string& path, const char* data, size_t size,
                             const std::string& mimeType, const CImageMetadata& metadata,
                             const CImageBuffer& image, std::vector<std::string>* warnings)
{
    std::vector<std::string> notes;
    const std::optional<std::string> withMetadata =
        EmbedMetadata(data, size, mimeType, metadata, image.GetWidth(), image.GetHeight(), notes);
    AddLeftOut(notes, warnings);
    if (withMetadata)
        return WriteFileAtomically(path, withMetadata->data(), withMetadata->size());
    return WriteFileAtomically(path, data, size);
}

// A PNG's bytes before its image data with the metadata in: every chunk the
// metadata makes comes before the image data (after IHDR, or just before the
// first IDAT), so the file's header alone, closed by IEND, is what the
// metadata is embedded into, and the image data follows unchanged, the file
// byte for byte the one the metadata embedded into the whole file gives.
ESaveError PngHeaderWithMetadata(const CImageBuffer& image, const CImageMetadata& metadata,
                                 std::vector<std::string>* warnings, std::string& header)
{
    static const char kEnd[] = "\0\0\0\0IEND\xAE\x42\x60\x82";
    constexpr size_t kEndBytes = sizeof kEnd - 1;
    try {
        header = PngHeaderBytes(image.GetWidth(), image.GetHeight());
        if (header.empty())
            return ESaveError::EncoderFailed;
        const std::string closed = header + std::string(kEnd, kEndBytes);
        std::vector<std::string> notes;
        const std::optional<std::string> tagged = EmbedMetadata(
            closed.data(), closed.size(), "image/png", metadata, image.GetWidth(), image.GetHeight(), notes);
        AddLeftOut(notes, warnings);
        if (tagged && tagged->size() >= closed.size() &&
            tagged->compare(tagged->size() - kEndBytes, kEndBytes, kEnd, kEndBytes) == 0)
            header = tagged->substr(0, tagged->size() - kEndBytes);
    } catch (const std::bad_alloc&) {
        return ESaveError::OutOfMemory;
    }
    return ESaveError::None;
}

ESaveError EncodeAndWrite(const CImageBuffer& image, const std::string& path, const std::string& mimeType,
                          int quality, const CImageMetadata* metadata, std::vector<std::string>* warnings)
{
    if (!HasEncoder(mimeType))
        return ESaveError::NoEncoder;
    const EEncoder encoder = FindEncoder(mimeType);
    const char* format = QtFormatName(encoder);
    if (image.IsEmpty())
        return ESaveError::EncoderFailed;
    if (encoder == EEncoder::Gif && !FitsInGif(image))
        return ESaveError::TooLargeForFormat;

    // Qt's encoders take a QImage; it is made before the file, so that a lack of
    // memory leaves nothing to clean up.
    QImage picture;
    if (format) {
        picture = QImageFromImage(image);
        if (picture.isNull())
            return ESaveError::OutOfMemory;
        // A fixed 96 dpi: otherwise Qt writes the resolution of the screen of
        // whichever program saves (none for quorrel-cli), and the same image
        // saved by the editor and by quorrel-cli would give different files.
        picture.setDotsPerMeterX(kDotsPerMeter);
        picture.setDotsPerMeterY(kDotsPerMeter);
    }
    int qtQuality = -1;
    if (encoder == EEncoder::Jpeg)
        qtQuality = quality < 0 || quality > 100 ? 100 : quality;

    // PNG is written from the encoder's pieces, unjoined, while it is encoded;
    // metadata goes into its header.
    if (encoder == EEncoder::Png) {
        if (!metadata || (metadata->TagCount() == 0 && metadata->IccProfile().empty()))
            return SavePng(image, path);
        std::string header;
        const ESaveError result = PngHeaderWithMetadata(image, *metadata, warnings, header);
        return result == ESaveError::None ? SavePng(image, path, &header) : result;
    }

    // The whole file is encoded before anything is written: an encoder that
    // fails, or reports a write error only when it closes its output (TIFF),
    // then cannot leave a damaged file, and every write to the disk is checked.
    CMemorySink sink(ExpectedSize(encoder, image));
    const ESaveError result = format                      ? EncodeWithQt(picture, sink, format, qtQuality)
                              : encoder == EEncoder::Webp ? EncodeWebp(image, quality, sink)
                                                          : EncodeGif(image, sink);
    if (result != ESaveError::None)
        return result;
    picture = QImage(); // its memory is not needed while writing
    if (metadata)
        return WriteWithMetadata(path, sink.Bytes().constData(), size_t(sink.Bytes().size()), mimeType,
                                 *metadata, image, warnings);
    return WriteFileAtomically(path, sink.Bytes().constData(), size_t(sink.Bytes().size()));
}

} // namespace

ESaveError SaveToFile(const CImageBuffer& image, const std::string& path, const std::string& mimeType,
                      int quality)
{
    return EncodeAndWrite(image, path, mimeType, quality, nullptr, nullptr);
}

ESaveError SaveToFile(const CImageBuffer& image, const std::string& path, const std::string& mimeType,
                      int quality, const CImageMetadata& metadata, std::vector<std::string>* leftOut)
{
    if (leftOut)
        leftOut->insert(leftOut->end(), metadata.DamagedBlocks().begin(), metadata.DamagedBlocks().end());
    if (mimeType == "image/bmp" || mimeType == "image/gif") {
        if (std::unique_ptr<CColourTransform> toSrgb = CColourTransform::Create(metadata.IccProfile(), {})) {
            std::unique_ptr<CImageBuffer> converted = CImageBuffer::CreateCopy(image);
            if (!converted)
                return ESaveError::OutOfMemory;
            toSrgb->ApplyToImage(*converted);
            return EncodeAndWrite(*converted, path, mimeType, quality, nullptr, nullptr);
        }
    }
    return EncodeAndWrite(image, path, mimeType, quality, &metadata, leftOut);
}
